/*
 * Builds, combines, inverts and applies the row-vector transform. The setters work from copies or
 * a local matrix, so an operand may be the object being written and a refused call leaves the old
 * value in place. Points go through TransformPoint; rectangles become four-corner quads, from
 * which bounds, lengths and the size check are derived with the UGeom helpers. The length and
 * angle functions test for perspective first, because a projective transform has no single scale
 * or direction.
 */
#include "framework/geometry/matrix.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"

namespace {

// An absolute limit, not one relative to the entries: a uniform scale of 1e-7 has determinant
// 1e-14 and is refused as singular although it is invertible on paper.
constexpr double kSingularDeterminant = 1e-12;
constexpr double kParallelogramTolerance = 1e-12;
// HasNoPerspective squares this for m02 and m12, so they are snapped only up to 1e-6, while m22
// may be off by 0.001.
constexpr double kSnapPerspectiveTolerance = 0.001;
constexpr double kLinearTolerance = 0.01;
constexpr double kNearTranslationTolerance = 0.001;

}  // namespace

void CMatrix3x3::SetIdentity() noexcept {
    *this = CMatrix3x3();
}

void CMatrix3x3::SetToStaticIdentity() noexcept {
    *this = kIdentityMatrix;
}

void CMatrix3x3::SetValues(double a00, double a01, double a02, double a10, double a11,
                           double a12, double a20, double a21, double a22) noexcept {
    *this = CMatrix3x3(a00, a01, a02, a10, a11, a12, a20, a21, a22);
}

void CMatrix3x3::SetScale(double sx, double sy) noexcept {
    *this = CMatrix3x3(sx, 0.0, 0.0, 0.0, sy, 0.0, 0.0, 0.0, 1.0);
}

// The arguments are slopes, not angles, and kx lands in row 1 because it multiplies y: SetSkew(1,
// 0) takes (0, 2) to (2, 2).
void CMatrix3x3::SetSkew(double kx, double ky) noexcept {
    *this = CMatrix3x3(1.0, ky, 0.0, kx, 1.0, 0.0, 0.0, 0.0, 1.0);
}

void CMatrix3x3::SetTranslation(double tx, double ty) noexcept {
    *this = CMatrix3x3(1.0, 0.0, 0.0, 0.0, 1.0, 0.0, tx, ty, 1.0);
}

// A positive angle turns +x towards +y, which is clockwise on screen with y growing downwards; a
// quarter turn takes (1, 0) to (0, 1).
void CMatrix3x3::SetRotation(double radians) noexcept {
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    *this = CMatrix3x3(c, s, 0.0, -s, c, 0.0, 0.0, 0.0, 1.0);
}

void CMatrix3x3::SetProduct(const CMatrix3x3& first, const CMatrix3x3& second) noexcept {
    // Copies, so that this may be either operand.
    const CMatrix3x3 a = first;
    const CMatrix3x3 b = second;
    // Each entry is a row of a times a column of b. With points on the left, this order makes a
    // act first; swapping the operands changes the result.
    m00 = a.m00 * b.m00 + a.m01 * b.m10 + a.m02 * b.m20;
    m01 = a.m00 * b.m01 + a.m01 * b.m11 + a.m02 * b.m21;
    m02 = a.m00 * b.m02 + a.m01 * b.m12 + a.m02 * b.m22;
    m10 = a.m10 * b.m00 + a.m11 * b.m10 + a.m12 * b.m20;
    m11 = a.m10 * b.m01 + a.m11 * b.m11 + a.m12 * b.m21;
    m12 = a.m10 * b.m02 + a.m11 * b.m12 + a.m12 * b.m22;
    m20 = a.m20 * b.m00 + a.m21 * b.m10 + a.m22 * b.m20;
    m21 = a.m20 * b.m01 + a.m21 * b.m11 + a.m22 * b.m21;
    m22 = a.m20 * b.m02 + a.m21 * b.m12 + a.m22 * b.m22;
}

void CMatrix3x3::SetAdjugate(const CMatrix3x3& source) noexcept {
    // The copy is needed when source is this, since the later entries still read values the
    // earlier ones overwrite.
    const CMatrix3x3 s = source;
    m00 = s.m11 * s.m22 - s.m12 * s.m21;
    m01 = s.m02 * s.m21 - s.m01 * s.m22;
    m02 = s.m01 * s.m12 - s.m02 * s.m11;
    m10 = s.m12 * s.m20 - s.m10 * s.m22;
    m11 = s.m00 * s.m22 - s.m02 * s.m20;
    m12 = s.m02 * s.m10 - s.m00 * s.m12;
    m20 = s.m10 * s.m21 - s.m11 * s.m20;
    m21 = s.m01 * s.m20 - s.m00 * s.m21;
    m22 = s.m00 * s.m11 - s.m01 * s.m10;
}

bool CMatrix3x3::SetInverse(const CMatrix3x3& source) noexcept {
    const double det = source.Determinant();
    // A NaN or infinite determinant would make every entry NaN.
    if (!std::isfinite(det) || std::fabs(det) < kSingularDeterminant)
        return false;
    // Built aside so that source, which may be this, stays intact while it is read. DivideBy
    // cannot refuse here: the test above has excluded a zero determinant.
    CMatrix3x3 inverse;
    inverse.SetAdjugate(source);
    inverse.DivideBy(det);
    *this = inverse;
    return true;
}

bool CMatrix3x3::DivideBy(double s) noexcept {
    if (s == 0.0)
        return false;
    const double f = 1.0 / s;
    for (double* entry : {&m00, &m01, &m02, &m10, &m11, &m12, &m20, &m21, &m22})
        *entry *= f;
    return true;
}

// Row 2 is left alone, so the existing translation is not scaled; a scale placed after the
// transform would have to change it.
void CMatrix3x3::ScaleRows(double sx, double sy) noexcept {
    m00 *= sx;
    m01 *= sx;
    m02 *= sx;
    m10 *= sy;
    m11 *= sy;
    m12 *= sy;
}

void CMatrix3x3::PreFlipY() noexcept {
    ScaleRows(1.0, -1.0);
}

void CMatrix3x3::PreRotate(double radians) noexcept {
    CMatrix3x3 rotation;
    rotation.SetRotation(radians);
    SetProduct(rotation, *this);
}

// The offset passes through the existing linear part: on a matrix that scales by 2,
// PreTranslate(3, 0) adds 6 to m20.
void CMatrix3x3::PreTranslate(double tx, double ty) noexcept {
    // Row 2 of T x this, the only row a translation changes.
    m20 += tx * m00 + ty * m10;
    m21 += tx * m01 + ty * m11;
    m22 += tx * m02 + ty * m12;
}

// Solves the mapping from the unit square to the quad, then folds in the step that moves the
// rectangle's left top to the origin and divides by its size. The result is assembled in m, and
// this is written only once nothing can fail any more.
bool CMatrix3x3::SetRectToQuad(const FRect* rect, const FQuad& quad) noexcept {
    // NaN turns count as convex; a non-finite corner would fill the matrix
    // with NaN.
    for (const FPoint& corner : quad.p) {
        if (!std::isfinite(corner.x) || !std::isfinite(corner.y))
            return false;
    }
    if (!UGeom::QuadIsConvex(quad))
        return false;
    double width = 1.0;
    double height = 1.0;
    double ox = 0.0;
    double oy = 0.0;
    if (rect) {
        // Widened before subtracting, so the difference is not rounded or overflowed as a float.
        // The size may be negative: an inverted rectangle is accepted as long as neither side is
        // zero.
        width = double(rect->right) - rect->left;
        height = double(rect->bottom) - rect->top;
        ox = -double(rect->left);
        oy = -double(rect->top);
        // The mapping divides by the size.
        if (width == 0.0 || height == 0.0 || !std::isfinite(width) || !std::isfinite(height))
            return false;
    }
    const double x0 = quad.p[0].x, y0 = quad.p[0].y;
    const double x1 = quad.p[1].x, y1 = quad.p[1].y;
    const double x2 = quad.p[2].x, y2 = quad.p[2].y;
    const double x3 = quad.p[3].x, y3 = quad.p[3].y;
    // (sx, sy) is p0 + p2 minus p1 + p3. It vanishes exactly when the diagonals share a midpoint,
    // that is for a parallelogram, where an affine matrix is enough.
    const double dx1 = x1 - x2, dx2 = x3 - x2, sx = x0 - x1 + x2 - x3;
    const double dy1 = y1 - y2, dy2 = y3 - y2, sy = y0 - y1 + y2 - y3;
    CMatrix3x3 m;
    if (std::fabs(sx) < kParallelogramTolerance && std::fabs(sy) < kParallelogramTolerance) {
        m.m00 = (x1 - x0) / width;
        m.m01 = (y1 - y0) / width;
        m.m02 = 0.0;
        m.m10 = (x2 - x1) / height;
        m.m11 = (y2 - y1) / height;
        m.m12 = 0.0;
        m.m22 = 1.0;
    } else {
        const double den = dx1 * dy2 - dy1 * dx2;
        if (std::fabs(den) < kParallelogramTolerance)
            return false;
        // Cramer's rule for g * (dx1, dy1) + h * (dx2, dy2) = (sx, sy); w is 1 + g at p1 and 1 + h
        // at p3. For the unit square onto (0, 0), (2, 0), (1, 1), (0, 1): s = (-1, 0), den = -1, g
        // = 0, h = 1. Then m00 = 2, m11 = 2, m12 = 1, and (1, 1) maps to (2, 2) with w = 2, giving
        // (1, 1).
        const double g = (sx * dy2 - sy * dx2) / den;
        const double h = (sy * dx1 - sx * dy1) / den;
        m.m00 = (x1 - x0 + g * x1) / width;
        m.m01 = (y1 - y0 + g * y1) / width;
        m.m02 = g / width;
        m.m10 = (x3 - x0 + h * x3) / height;
        m.m11 = (y3 - y0 + h * y3) / height;
        m.m12 = h / height;
        // Chosen so that w is exactly 1 at the rectangle's left top, which is why row 2 below can
        // start from p0 undivided.
        m.m22 = 1.0 + ox * g / width + oy * h / height;
    }
    // Needs the finished rows 0 and 1: this is the shift by (-left, -top) carried through them.
    m.m20 = x0 + ox * m.m00 + oy * m.m10;
    m.m21 = y0 + ox * m.m01 + oy * m.m11;
    if (m.HasNoPerspective(kSnapPerspectiveTolerance)) {
        m.m02 = 0.0;
        m.m12 = 0.0;
        m.m22 = 1.0;
    }
    *this = m;
    return true;
}

// For an affine matrix only the first two products remain, m00 * m11 - m10 * m01: the signed
// factor by which areas grow, negative when the transform mirrors.
double CMatrix3x3::Determinant() const noexcept {
    return m00 * m11 * m22 - m10 * m01 * m22 - m21 * m00 * m12 + m21 * m10 * m02 +
           m20 * m01 * m12 - m20 * m11 * m02;
}

bool CMatrix3x3::IsIdentity() const noexcept {
    return IsTranslation() && m20 == 0.0 && m21 == 0.0;
}

bool CMatrix3x3::IsTranslation() const noexcept {
    return m00 == 1.0 && m01 == 0.0 && m02 == 0.0 && m10 == 0.0 && m11 == 1.0 && m12 == 0.0 &&
           m22 == 1.0;
}

bool CMatrix3x3::IsIntegralTranslation() const noexcept {
    return IsTranslation() && IsIntegral(m20) && IsIntegral(m21);
}

bool CMatrix3x3::IsNearTranslation() const noexcept {
    const double t = kNearTranslationTolerance;
    return std::fabs(m00 - 1.0) < t && std::fabs(m01) < t && std::fabs(m02) < t &&
           std::fabs(m10) < t && std::fabs(m11 - 1.0) < t && std::fabs(m12) < t &&
           std::fabs(m22 - 1.0) < t;
}

// The column entries get the tighter, squared limit because coordinates multiply them: at
// tolerance 0.01, m02 may reach 0.0001, which at x = 100 already shifts w by 0.01. A NaN entry
// fails the comparisons and so counts as perspective.
bool CMatrix3x3::HasNoPerspective(double tolerance) const noexcept {
    const double squared = tolerance * tolerance;
    return std::fabs(m02) <= squared && std::fabs(m12) <= squared &&
           std::fabs(m22 - 1.0) <= tolerance;
}

// Negative whole numbers and infinities pass, since floor leaves them unchanged; NaN fails because
// it never equals itself.
bool CMatrix3x3::IsIntegral(double value) noexcept {
    return std::floor(value) == value;
}

void CMatrix3x3::TransformPoint(const FPoint& in, FPoint& out) const noexcept {
    const double x = in.x;
    const double y = in.y;
    // Rounded to float before the division by w, so a projective result is rounded twice; dividing
    // in doubles first could change the last bits.
    float mappedX = float(x * m00 + y * m10 + m20);
    float mappedY = float(x * m01 + y * m11 + m21);
    const double w = x * m02 + y * m12 + m22;
    if (w != 0.0 && w != 1.0) {
        const double f = 1.0 / w;
        mappedX = float(mappedX * f);
        mappedY = float(mappedY * f);
    }
    out = {mappedX, mappedY};
}

void CMatrix3x3::TransformVector(const FPoint& in, FPoint& out) const noexcept {
    // Read before out is written: TransformAngle passes the same point as input and output.
    const double x = in.x;
    const double y = in.y;
    out = {float(x * m00 + y * m10), float(x * m01 + y * m11)};
}

void CMatrix3x3::TransformRectCorners(const FRect& rect, FQuad& out) const noexcept {
    const FQuad corners = {{{rect.left, rect.top},
                            {rect.right, rect.top},
                            {rect.right, rect.bottom},
                            {rect.left, rect.bottom}}};
    TransformQuad(corners, out);
}

void CMatrix3x3::TransformQuad(const FQuad& in, FQuad& out) const noexcept {
    for (int i = 0; i < 4; ++i)
        TransformPoint(in.p[i], out.p[i]);
}

// The box around the mapped corners, so it can be larger than the shape: a unit square turned by
// 45 degrees gives a box about 1.414 on a side.
void CMatrix3x3::TransformRectBounds(const FRect& rect, FRect& out) const noexcept {
    FQuad mapped;
    TransformRectCorners(rect, mapped);
    UGeom::QuadBounds(mapped, out);
}

// An uneven scale gives the geometric mean of its factors: scaling by 2 and 8 turns length 10 into
// a 20 x 80 area, and sqrt(1600) is 40. The absolute value lets mirrored transforms through.
double CMatrix3x3::TransformLength(double length) const noexcept {
    if (!HasNoPerspective(kLinearTolerance))
        return length;
    const float side = float(length);
    FQuad mapped;
    TransformRectCorners({0.0f, 0.0f, side, side}, mapped);
    const double mappedLength = std::sqrt(std::fabs(UGeom::QuadSignedArea(mapped)));
    // Near-identity transforms keep the length exact.
    return std::fabs(mappedLength - length) >= kLinearTolerance ? mappedLength : length;
}

// The result is rounded to a whole degree and follows the range of Atan2Degrees, even for the
// identity: 30.4 comes back as 30, and 270 as -90.
double CMatrix3x3::TransformAngle(double degrees) const noexcept {
    if (!HasNoPerspective(kLinearTolerance))
        return degrees;
    const double radians = degrees * std::numbers::pi / 180.0;
    FPoint direction = {float(std::cos(radians)), float(std::sin(radians))};
    TransformVector(direction, direction);
    return UMath::AngleDegrees(direction.x, direction.y);
}

bool CMatrix3x3::SanitizeForRect(const FRect& rect, const CMatrix3x3& matrix,
                                 CMatrix3x3& out) noexcept {
    FQuad mapped;
    matrix.TransformRectCorners(rect, mapped);
    bool fits = false;
    if (UGeom::QuadIsConvex(mapped)) {
        FRect bounds;
        UGeom::QuadBounds(mapped, bounds);
        const double width = double(bounds.right) - bounds.left;
        const double height = double(bounds.bottom) - bounds.top;
        const double area = (double(rect.bottom) - rect.top) * (double(rect.right) - rect.left);
        // Size is judged on the bounding box. Bounds of 2000 x 500 cover 1000000, so a 100 x 100
        // source keeps its matrix (limit 1000000) and a 50 x 50 one loses it (limit 250000). Below
        // 1000 on both sides the growth is not tested.
        fits = (width < 1000.0 && height < 1000.0) ||
               (width <= 10000.0 && height <= 10000.0 && width * height <= 100.0 * area);
    }
    // Written last, after matrix has been read for the corners, so out may be the same object as
    // matrix.
    out = fits ? matrix : kIdentityMatrix;
    return !fits;
}
