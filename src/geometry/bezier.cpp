#include "geometry/bezier.h"

#include <algorithm>
#include <cmath>

#include "framework/geometry/math_utils.h"
#include "framework/geometry/matrix.h"
#include "geometry/path_distance.h"

namespace {

// A piece of a cubic being flattened, widened to doubles.
struct WidePiece {
    double x[4];
    double y[4];
    int32_t depth;
};

constexpr int32_t kFlattenMaxDepth = 6;
// T = 3/64 L bounds |chord x (p0 - control)|, so controls pass within about
// 0.047 units of the chord's line.
constexpr double kFlatnessFactor = 0.046875;

WidePiece Widen(const CBezCubic& cubic) {
    return {{cubic.p0.x, cubic.c1.x, cubic.c2.x, cubic.p1.x},
            {cubic.p0.y, cubic.c1.y, cubic.c2.y, cubic.p1.y},
            0};
}

bool IsLineForm(const CBezCubic& cubic) {
    return cubic.p0.x == cubic.c1.x && cubic.p0.y == cubic.c1.y && cubic.c2.x == cubic.p1.x &&
           cubic.c2.y == cubic.p1.y;
}

bool IsLineForm(const WidePiece& piece) {
    return piece.x[0] == piece.x[1] && piece.y[0] == piece.y[1] && piece.x[2] == piece.x[3] &&
           piece.y[2] == piece.y[3];
}

// Both controls lie within T = 0.046875 * L of the line through the ends
// (T = L when coarse), L = max(|dx|, |dy|) + min(|dx|, |dy|) / 2 estimating
// the chord length. A zero chord never passes (T = -1).
bool IsFlat(const WidePiece& piece, bool coarse = false) {
    const double dx = piece.x[0] - piece.x[3];
    const double dy = piece.y[0] - piece.y[3];
    const double ux = piece.x[0] - piece.x[1];
    const double uy = piece.y[0] - piece.y[1];
    const double wx = piece.x[0] - piece.x[2];
    const double wy = piece.y[0] - piece.y[2];
    const double adx = std::fabs(dx);
    const double ady = std::fabs(dy);
    const double chord = std::max(adx, ady) + 0.5 * std::min(adx, ady);
    const double threshold = chord == 0.0 ? -1.0 : (coarse ? chord : kFlatnessFactor * chord);
    const double cross1 = dy * ux - dx * uy;
    const double cross2 = dy * wx - dx * wy;
    return std::fabs(cross1) <= threshold && std::fabs(cross2) <= threshold;
}

// de Casteljau at 0.5 on one coordinate: l1, r2, l2 and r1 are rounded to
// T before they are used again, h stays in double. Every input is read
// before an output is written.
template <class T>
void HalveCoordinate(const T (&v)[4], T (&left)[4], T (&right)[4]) {
    const T p0 = v[0];
    const T p1 = v[3];
    const T l1 = T((double(v[0]) + v[1]) * 0.5);
    const double h = (double(v[1]) + v[2]) * 0.5;
    const T r2 = T((double(v[2]) + v[3]) * 0.5);
    const T l2 = T((l1 + h) * 0.5);
    const T r1 = T((r2 + h) * 0.5);
    const T m = T((double(l2) + r1) * 0.5);
    left[0] = p0;
    left[1] = l1;
    left[2] = l2;
    left[3] = m;
    right[0] = m;
    right[1] = r1;
    right[2] = r2;
    right[3] = p1;
}

CBezCubic MakeCubic(const float (&x)[4], const float (&y)[4]) {
    return {{x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}, {x[3], y[3]}};
}

}  // namespace

namespace UBezier {

// x(t) = a t^3 + b t^2 + c t + p0 with c = 3 (c1 - p0), b = 3 (c2 - c1) - c,
// a = p1 - b - c - p0; inner extremes are roots of 3a t^2 + 2b t + c.
void GetRange(double p0, double c1, double c2, double p1, float& minimum, float& maximum) {
    double low = p0 >= p1 ? p1 : p0;
    double high = p0 >= p1 ? p0 : p1;
    const bool controlsInside = c1 >= low && c1 <= high && c2 >= low && c2 <= high;
    if (!controlsInside) {
        const double c = 3.0 * (c1 - p0);
        const double b = 3.0 * (c2 - c1) - c;
        const double a = p1 - b - c - p0;
        double roots[2] = {0.0, 0.0};
        const int count = UMath::SolveQuadratic(3.0 * a, 2.0 * b, c, roots);
        for (int i = 0; i < count; ++i) {
            const double t = roots[i];
            if (!(t >= 0.0 && t <= 1.0))
                continue;
            const double v = ((a * t + b) * t + c) * t + p0;
            if (v < low)
                low = v;
            else if (v > high)
                high = v;
        }
    }
    minimum = float(low);
    maximum = float(high);
}

void GetBounds(const CBezCubic& cubic, FRect& bounds) {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    GetRange(cubic.p0.x, cubic.c1.x, cubic.c2.x, cubic.p1.x, left, right);
    GetRange(cubic.p0.y, cubic.c1.y, cubic.c2.y, cubic.p1.y, top, bottom);
    bounds = {left, top, right, bottom};
}

void Transform(CBezCubic& cubic, const CMatrix3x3* matrix) {
    if (matrix == nullptr)
        return;
    matrix->TransformPoint(cubic.p0, cubic.p0);
    matrix->TransformPoint(cubic.c1, cubic.c1);
    matrix->TransformPoint(cubic.c2, cubic.c2);
    matrix->TransformPoint(cubic.p1, cubic.p1);
}

bool IsFlatEnough(const CBezCubic& cubic, bool coarse) {
    return IsLineForm(cubic) || IsFlat(Widen(cubic), coarse);
}

bool IsSinglePoint(const CBezCubic& cubic) {
    return cubic.p0.x == cubic.c1.x && cubic.p0.y == cubic.c1.y && cubic.c1.x == cubic.c2.x &&
           cubic.c1.y == cubic.c2.y && cubic.c2.x == cubic.p1.x && cubic.c2.y == cubic.p1.y;
}

void SplitHalf(const CBezCubic& cubic, CBezCubic& left, CBezCubic& right) {
    // Copy first: either output may overlay the input.
    const CBezCubic in = cubic;
    if (IsLineForm(in)) {
        const FPoint m = {float((double(in.p0.x) + in.p1.x) * 0.5),
                          float((double(in.p0.y) + in.p1.y) * 0.5)};
        left = {in.p0, in.p0, m, m};
        right = {m, m, in.p1, in.p1};
        return;
    }
    const float x[4] = {in.p0.x, in.c1.x, in.c2.x, in.p1.x};
    const float y[4] = {in.p0.y, in.c1.y, in.c2.y, in.p1.y};
    float lx[4];
    float rx[4];
    float ly[4];
    float ry[4];
    HalveCoordinate(x, lx, rx);
    HalveCoordinate(y, ly, ry);
    left = MakeCubic(lx, ly);
    right = MakeCubic(rx, ry);
}

int32_t Subdivide(const CBezCubic& cubic, int32_t pieceLimit, CBezCubic* out) {
    if (pieceLimit < 1)
        return 0;
    out[0] = cubic;
    int32_t count = 1;
    // 64-bit doubling: a limit near INT32_MAX must not overflow the test.
    while (2 * int64_t(count) <= pieceLimit) {
        // From the back, so out[i] is read before out[2i] and out[2i + 1]
        // overwrite anything still needed; out[0] splits onto itself.
        for (int32_t i = count - 1; i >= 0; --i)
            SplitHalf(out[i], out[2 * i], out[2 * i + 1]);
        count *= 2;
    }
    return count;
}

int32_t Flatten(const CBezCubic& cubic, FPoint* out) {
    // Pending right halves have strictly increasing depths 1..6 from the
    // bottom, so six entries always suffice.
    WidePiece stack[kFlattenMaxDepth];
    int32_t pending = 0;
    int32_t count = 0;
    WidePiece piece = Widen(cubic);
    for (;;) {
        if (piece.depth >= kFlattenMaxDepth || IsLineForm(piece) || IsFlat(piece)) {
            out[count] = {float(piece.x[3]), float(piece.y[3])};
            ++count;
            if (pending == 0)
                return count;
            piece = stack[--pending];
            continue;
        }
        WidePiece left;
        WidePiece right;
        HalveCoordinate(piece.x, left.x, right.x);
        HalveCoordinate(piece.y, left.y, right.y);
        left.depth = piece.depth + 1;
        right.depth = piece.depth + 1;
        stack[pending++] = right;
        piece = left;
    }
}

double GetLength(const CBezCubic& cubic) {
    FPoint points[kFlattenBufferPoints] = {};
    const int32_t count = Flatten(cubic, points);
    double length = std::hypot(double(points[0].x) - cubic.p0.x, double(points[0].y) - cubic.p0.y);
    for (int32_t i = 1; i < count; ++i)
        length += std::hypot(double(points[i].x) - points[i - 1].x,
                             double(points[i].y) - points[i - 1].y);
    return length;
}

double FindNearestParam(const CBezCubic& cubic, const FPoint& point, double maxDistance) {
    if (IsSinglePoint(cubic)) {
        const double d = std::hypot(double(point.x) - cubic.p0.x, double(point.y) - cubic.p0.y);
        return d <= maxDistance ? 0.0 : -maxDistance;
    }
    float t = -100.0f;
    const EngineCubic copy = {cubic.p0, cubic.c1, cubic.c2, cubic.p1};
    const double distance = UPathEngine::DistanceToCurve(copy, point, t, float(maxDistance));
    if (distance >= maxDistance)
        return -distance;
    if (t < 0.0f || t > 1.0f)
        return -maxDistance;
    return t;
}

}  // namespace UBezier
