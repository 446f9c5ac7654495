/*
 * Fits one cubic to a run of nodules. FitRunCubic first stores the two end tangents in
 * m_startTangent and m_endTangent, which the fitters read, then settles short or straight runs
 * directly and leaves the rest to FitIterate. That loop alternates between solving the handle
 * lengths for the current parameters and moving the parameters, which are kept in each nodule's t.
 * MapSamples finally places the nodules' samples along the cubic. Nodule flags and chord lengths
 * must be final before a fit, because the tangents and starting parameters come from them.
 */
#include "geometry/contour_simp.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/core/alloc_guard.h"
#include "framework/geometry/geometry.h"
#include "geometry/baz_info.h"

namespace {

// The last pass cannot ask for another, so it either accepts its error or the fit fails.
constexpr int32_t kMaxIterations = 15;
constexpr double kHandleFloor = 0.005;  // shorter least-squares handles become 0
constexpr double kSingularDet = 1e-11;
constexpr double kTwoNoduleHandle = 0.39;
constexpr double kMinMappingDistance = 3.0;
constexpr double kParamSlack = 0.002;  // Newton steps may overshoot [0, 1] this far

struct Vec {
    double x;
    double y;
};

Vec Of(const FPoint& p) { return {p.x, p.y}; }
FPoint ToPoint(const Vec& v) { return {float(v.x), float(v.y)}; }
Vec Minus(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y}; }
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y; }

// Complex product and conjugate: s * s * conj(f) mirrors f in the line of s
// when s is a unit vector.
Vec Mul(const Vec& u, const Vec& w) { return {u.x * w.x - u.y * w.y, u.x * w.y + u.y * w.x}; }
Vec Conj(const Vec& w) { return {w.x, -w.y}; }
Vec Mirror(const Vec& s, const Vec& f) { return Mul(Mul(s, s), Conj(f)); }

// A zero vector comes back as zero instead of being divided by its length.
FPoint Normalised(const Vec& v) {
    const double length = std::hypot(v.x, v.y);
    if (length == 0.0)
        return {};
    return {float(v.x / length), float(v.y / length)};
}

FPoint Along(const FPoint& origin, const FPoint& direction, double distance) {
    FPoint out;
    UGeom::PointAlongVector(direction.x, direction.y, distance, origin.x, origin.y, out);
    return out;
}

// The power basis evaluated in double: B, B' and B''.
struct Basis {
    Vec a, b, c, d;

    explicit Basis(const CBezCubic& cubic) {
        FPoint fa, fb, fc, fd;
        CContourSimp::PowerBasis(cubic, fa, fb, fc, fd);
        a = Of(fa);
        b = Of(fb);
        c = Of(fc);
        d = Of(fd);
    }
    Vec At(double t) const {
        return {((a.x * t + b.x) * t + c.x) * t + d.x, ((a.y * t + b.y) * t + c.y) * t + d.y};
    }
    Vec Slope(double t) const {
        return {(3.0 * a.x * t + 2.0 * b.x) * t + c.x, (3.0 * a.y * t + 2.0 * b.y) * t + c.y};
    }
    Vec Bend(double t) const { return {6.0 * a.x * t + 2.0 * b.x, 6.0 * a.y * t + 2.0 * b.y}; }
};

}  // namespace

// Counts both ends and wraps past the end of the ring: with 10 nodules, 8 to 2 is 8, 9, 0, 1, 2,
// so 5. Equal ends mean the whole ring with its start counted twice, so 11.
int32_t CContourSimp::RunLength(int32_t from, int32_t to) const {
    const int32_t n = GetNoduleCount();
    if (to > from)
        return to - from + 1;
    if (to < from)
        return to - from + n + 1;
    return n + 1;
}

// Visits the n - 2 nodules strictly between the ends, in path order; n of 2 or less visits none.
template <class Visit> void CContourSimp::ForInterior(int32_t from, int32_t n, Visit&& visit) const {
    int32_t index = from;
    for (int32_t k = 0; k + 2 < n; ++k) {
        index = NextIndex(index);
        visit(index);
    }
}

// True means the cubic can be used. The direct fits may still return true with samples.count 0
// when the samples could not be mapped, while the iterative fit fails in that case. Only the
// iterative fit writes worst, and it does so even when it fails.
bool CContourSimp::FitRunCubic(int32_t from, int32_t to, CBezCubic& cubic, CBazInfoSamples& samples,
                               int32_t& worst) {
    samples.count = 0;
    const int32_t n = RunLength(from, to);
    // Both tangents point into the run, the end one backward along the path, so a positive handle
    // length lies on the run's side at either end.
    GetTangents(from, nullptr, &m_startTangent);
    GetTangents(to, &m_endTangent, nullptr);
    if (n == 2) {
        FitTwoNodules(from, to, cubic);
        if (!MapSamples(from, to, n, cubic, samples))
            samples.count = 0;
        return true;
    }
    const bool cornerEnds = (GetNodule(from).flags & kCorner) != 0 && (GetNodule(to).flags & kCorner) != 0;
    // Only runs of 3 or 4 nodules get here. Three are always settled in this block; four that
    // stray from the chord go on to the iterative fit.
    if (n < 5 && cornerEnds) {
        bool fitted = false;
        if (InteriorOnChord(from, to)) {
            const FPoint a = GetNodule(from).Position();
            const FPoint b = GetNodule(to).Position();
            cubic = {a, a, b, b};
            fitted = true;
        } else if (n == 3) {
            FitThreeNodules(from, NextIndex(from), to, cubic);
            fitted = true;
        }
        if (fitted) {
            if (!MapSamples(from, to, n, cubic, samples))
                samples.count = 0;
            return true;
        }
    }
    // If no nodule between the ends matches the mask, m is the end itself and the tangents stay as
    // they are.
    const int32_t m = FindNextFlagged(to, from, kJoinKinds);
    if (m != to) {
        // At a corner end the tangent of the circular arc through the end and
        // the nearest classified nodule, whose own tangent is known.
        if ((GetNodule(from).flags & kCorner) != 0) {
            FPoint incoming;
            GetTangents(m, &incoming, nullptr);
            // The chord of an arc makes equal angles with the tangents at its two ends, so
            // mirroring the travel direction at m in the chord gives the one here. With chord (1,
            // 0) and travel (0.8, -0.6) at m, the start tangent is (0.8, 0.6).
            m_startTangent = Normalised(Mirror(Of(m_startTangent), {-incoming.x, -incoming.y}));
        }
        if ((GetNodule(to).flags & kCorner) != 0) {
            // Since m lies inside the run, this backward search also stops inside it and never
            // reaches the start.
            const int32_t p = FindPrevFlagged(from, to, kJoinKinds);
            FPoint outgoing;
            GetTangents(p, nullptr, &outgoing);
            m_endTangent = Normalised(Mirror(Of(m_endTangent), {-outgoing.x, -outgoing.y}));
        }
    }
    return FitIterate(from, to, n, cubic, samples, worst);
}

void CContourSimp::FitTwoNodules(int32_t from, int32_t to, CBezCubic& cubic) {
    const CNodule& a = GetNodule(from);
    const CNodule& b = GetNodule(to);
    cubic.p0 = a.Position();
    cubic.p1 = b.Position();
    // With no smooth end there is nothing to bend towards: both controls go on p1, a form
    // IsLineCubic recognises as a line.
    if ((a.flags & kSmooth) == 0 && (b.flags & kSmooth) == 0) {
        cubic.c1 = cubic.p1;
        cubic.c2 = cubic.p1;
        return;
    }
    const Vec s = Of(m_startTangent);
    const Vec e = Of(m_endTangent);
    // One end is smooth here, so a corner end takes the mirror image of the other end's tangent,
    // giving a symmetric arc. The copies s and e keep the inputs as they were before either member
    // is overwritten.
    if ((a.flags & kCorner) != 0)
        m_startTangent = ToPoint(Mirror(s, {-e.x, -e.y}));
    else if ((b.flags & kCorner) != 0)
        m_endTangent = ToPoint(Mirror(e, {-s.x, -s.y}));
    // Ends 10 apart get handles of 3.9 each.
    const double h = kTwoNoduleHandle * UGeom::PointDistance(cubic.p0, cubic.p1);
    cubic.c1 = Along(cubic.p0, m_startTangent, h);
    cubic.c2 = Along(cubic.p1, m_endTangent, h);
}

// The quadratic through the middle nodule whose apex sits over it, raised to
// a cubic: its control Q lies twice the middle's distance off the chord.
void CContourSimp::FitThreeNodules(int32_t from, int32_t middle, int32_t to, CBezCubic& cubic) const {
    const Vec a = Of(GetNodule(from).Position());
    const Vec m = Of(GetNodule(middle).Position());
    const Vec b = Of(GetNodule(to).Position());
    const Vec chord = Minus(b, a);
    const double length = std::hypot(chord.x, chord.y);
    // Coinciding ends leave u zero, which makes h zero without a division.
    const Vec u = length == 0.0 ? chord : Vec{chord.x / length, chord.y / length};
    const Vec normal = {-chord.y, chord.x};
    // Cross product with the unit chord: the signed distance of the middle from the chord. For (0,
    // 0), (5, 2), (10, 0) it is 2, and moving the middle by that much again puts the apex at (5,
    // 4).
    const double h = u.x * (m.y - a.y) - u.y * (m.x - a.x);
    const FPoint apex = Along(ToPoint(m), ToPoint(normal), h);
    const Vec q = Of(apex);
    cubic.p0 = ToPoint(a);
    cubic.p1 = ToPoint(b);
    // Raising the degree puts each control two thirds of the way from its end to q. In the same
    // example they are (3.33, 2.67) and (6.67, 2.67), and the curve passes through (5, 2) at t =
    // 0.5.
    cubic.c1 = ToPoint({a.x + 2.0 / 3.0 * (q.x - a.x), a.y + 2.0 / 3.0 * (q.y - a.y)});
    cubic.c2 = ToPoint({b.x + 2.0 / 3.0 * (q.x - b.x), b.y + 2.0 / 3.0 * (q.y - b.y)});
}

bool CContourSimp::InteriorOnChord(int32_t from, int32_t to) const {
    const int32_t n = RunLength(from, to);
    const Vec a = Of(GetNodule(from).Position());
    const Vec chord = Minus(Of(GetNodule(to).Position()), a);
    const double length = std::hypot(chord.x, chord.y);
    const Vec u = length == 0.0 ? chord : Vec{chord.x / length, chord.y / length};
    // Half the tolerance, measured at right angles to the line through the ends; a run without
    // interior nodules passes.
    const double limit = m_tolerance * 0.5;
    bool on = true;
    ForInterior(from, n, [&](int32_t index) {
        const Vec p = Minus(Of(GetNodule(index).Position()), a);
        on = on && std::fabs(u.x * p.y - u.y * p.x) <= limit;
    });
    return on;
}

bool CContourSimp::FitIterate(int32_t from, int32_t to, int32_t n, CBezCubic& cubic, CBazInfoSamples& samples,
                              int32_t& worst) {
    const double length = ChordParametrize(from, to);
    // Must be set before FitHandles, which limits both handles to it: no longer than the run's
    // polyline or twice the diagonal given to SetTolerance.
    m_handleCap = std::min(length, m_twiceDiagonal);
    // A polyline of length 80 with tolerance 1 starts with an abort limit of 10 and is accepted at
    // once at 0.1 or less.
    double abortError = std::max(length * 0.125, 2.0 * m_tolerance);
    const double goodError = m_tolerance * 0.1;
    double previous = abortError;
    bool accepted = false;
    for (int32_t iteration = 0; iteration < kMaxIterations && !accepted; ++iteration) {
        // The first pass uses the chord parameters; later ones shift them towards the cubic the
        // previous pass left in the argument.
        if (iteration > 0 && !Reparametrize(from, to, n, cubic))
            return false;
        FitHandles(from, to, n, cubic);
        const double error = MaxError(from, to, n, cubic, worst);
        if (error <= goodError) {
            accepted = true;
        } else if (error < 0.9 * previous && iteration < kMaxIterations - 1) {
            // The error fell by more than a tenth, so another pass is worth making even if the
            // tolerance is already met.
            previous = error;
        } else {
            // Progress has stalled. With tolerance 1 and abort limit 10, an error of 6 lowers the
            // limit to min(14 / 3, 6) = 4.67; if the next error is 5.8, it is neither below 5.4
            // nor within the limit, and the fit fails.
            previous = error;
            if (error <= m_tolerance)
                accepted = true;
            else if (error > abortError)
                return false;
            else
                abortError = std::min((4.0 * m_tolerance + abortError) / 3.0, error);
        }
    }
    return accepted && MapSamples(from, to, n, cubic, samples);
}

// A run whose nodules all coincide has no length: every t is 0.
double CContourSimp::ChordParametrize(int32_t from, int32_t to) {
    const int32_t n = RunLength(from, to);
    double total = 0.0;
    int32_t index = from;
    for (int32_t k = 1; k < n; ++k) {
        index = NextIndex(index);
        // A nodule's chord reaches back to its predecessor, so the chord of the run's first nodule
        // is left out. Chords 3, 1, 4 give t = 0.375, 0.5 and 1.
        total += GetNodule(index).chord;
    }
    const double scale = total > 0.0 ? 1.0 / total : 0.0;
    GetNodule(from).t = 0.0f;
    double s = 0.0;
    index = from;
    for (int32_t k = 1; k < n; ++k) {
        index = NextIndex(index);
        s += GetNodule(index).chord;
        GetNodule(index).t = float(s * scale);
    }
    return total;
}

// Least squares over the interior nodules for the handle lengths l1, l2 of
// B(t) = base(t) + 3 s^2 t l1 T0 + 3 s t^2 l2 T1, base the straight cubic.
void CContourSimp::FitHandles(int32_t from, int32_t to, int32_t n, CBezCubic& cubic) const {
    const FPoint pa = GetNodule(from).Position();
    const FPoint pb = GetNodule(to).Position();
    const Basis base(CBezCubic{pa, pa, pb, pb});
    const Vec t0 = Of(m_startTangent);
    const Vec t1 = Of(m_endTangent);
    double c00 = 0.0, c01 = 0.0, c11 = 0.0, x0 = 0.0, x1 = 0.0;
    ForInterior(from, n, [&](int32_t index) {
        const CNodule& nodule = GetNodule(index);
        const double t = nodule.t;
        const double s = 1.0 - t;
        const Vec a1 = {3.0 * s * s * t * t0.x, 3.0 * s * s * t * t0.y};
        const Vec a2 = {3.0 * s * t * t * t1.x, 3.0 * s * t * t * t1.y};
        const Vec r = Minus(Of(nodule.Position()), base.At(t));
        c00 += Dot(a1, a1);
        c01 += Dot(a1, a2);
        c11 += Dot(a2, a2);
        x0 += Dot(a1, r);
        x1 += Dot(a2, r);
    });
    // Zero when the two columns are proportional, for example with one interior nodule and
    // parallel tangents. The lengths are then undetermined and both stay at the cap.
    const double det = c00 * c11 - c01 * c01;
    double length1 = m_handleCap;
    double length2 = m_handleCap;
    if (std::fabs(det) >= kSingularDet) {
        length1 = (x0 * c11 - x1 * c01) / det;
        length2 = (c00 * x1 - c01 * x0) / det;
    }
    // The floor comes before the sign test below, so a tiny negative such as -0.004 becomes 0 and
    // does not discard the solution.
    for (double* length : {&length1, &length2}) {
        if (std::fabs(*length) < kHandleFloor)
            *length = 0.0;
        if (*length > m_handleCap)
            *length = m_handleCap;
    }
    // A negative length would point a handle out of the run. One such length replaces both by a
    // third of the end distance, since they were solved together.
    if (length1 < 0.0 || length2 < 0.0) {
        length1 = UGeom::PointDistance(pa, pb) / 3.0;
        length2 = length1;
    }
    cubic.p0 = pa;
    cubic.p1 = pb;
    cubic.c1 = Along(pa, m_startTangent, length1);
    cubic.c2 = Along(pb, m_endTangent, length2);
}

double CContourSimp::MaxError(int32_t from, int32_t to, int32_t n, const CBezCubic& cubic, int32_t& worst) const {
    // Gives worst a valid index even when no interior nodule has a distance above zero.
    worst = MidIndex(from, to);
    if (n <= 2)
        return 0.0;
    const Basis curve(cubic);
    double largest = 0.0;
    ForInterior(from, n, [&](int32_t index) {
        const CNodule& nodule = GetNodule(index);
        const Vec p = curve.At(nodule.t);
        // Measured at the nodule's own t, not at the nearest point of the curve, so it can exceed
        // the true distance but never fall below it.
        const double distance = std::hypot(p.x - nodule.x, p.y - nodule.y);
        if (distance > largest) {
            largest = distance;
            worst = index;
        }
    });
    return largest;
}

// One Newton step per interior nodule on d/dt |B(t) - P|^2 / 2.
bool CContourSimp::Reparametrize(int32_t from, int32_t, int32_t n, const CBezCubic& cubic) {
    const Basis curve(cubic);
    int32_t index = from;
    for (int32_t k = 0; k + 2 < n; ++k) {
        index = NextIndex(index);
        CNodule& nodule = GetNodule(index);
        const double t = nodule.t;
        const Vec e = Minus(curve.At(t), Of(nodule.Position()));
        const Vec slope = curve.Slope(t);
        const double num = Dot(e, slope);
        const double den = Dot(slope, slope) + Dot(e, curve.Bend(t));
        // Rejects steps of a whole parameter unit or more. The negated form also catches NaN and 0
        // / 0, which a plain >= test would let through.
        if (!(std::fabs(num) < std::fabs(den)))
            return false;
        nodule.t = float(t - num / den);
        // An overshoot to 1.001 is clamped to 1, while 1.003 fails the run. Nodules already
        // visited keep their new t on failure; FitIterate starts each fit by resetting them.
        if (nodule.t < -kParamSlack || nodule.t > 1.0 + kParamSlack)
            return false;
        nodule.t = std::clamp(nodule.t, 0.0f, 1.0f);
    }
    return true;
}

bool CContourSimp::MapSamples(int32_t from, int32_t, int32_t n, const CBezCubic& cubic,
                              CBazInfoSamples& samples) const {
    // A tolerance of 0.5 still searches within 3.
    const double reach = std::max(m_tolerance, kMinMappingDistance);
    std::vector<CBazInfo> run;
    std::vector<float> positions;
    UAlloc::TranslateBadAlloc([&] {
        run.resize(size_t(n));
        positions.resize(size_t(n));
    });
    int32_t index = from;
    for (int32_t k = 0; k < n; ++k) {
        const CNodule& nodule = GetNodule(index);
        const double t = UBezier::FindNearestParam(cubic, nodule.Position(), reach);
        if (t < 0.0)
            return false;
        run[size_t(k)] = nodule.sample;
        positions[size_t(k)] = float(t);
        index = NextIndex(index);
    }
    // Pinned because the search may land just inside an end, or at the wrong end when the cubic's
    // ends coincide.
    positions.front() = 0.0f;
    positions.back() = 1.0f;
    UBazInfo::Compress(run.data(), positions.data(), n, 0.0, 1.0, samples);
    return true;
}
