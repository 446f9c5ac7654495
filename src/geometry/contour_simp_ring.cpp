/*
 * Turns a source contour into a ring of classified nodules and answers the index and tangent
 * queries the fitting relies on. BuildNodules scans the segments for keys, then BuildPieces
 * appends nodules and classifies each join once the piece after it is known, carrying the last
 * nodule, a reference point and the previous kind from segment to segment. The ring is then closed
 * or left open, uneven joins are revisited and chord lengths measured. SetTolerance has to come
 * before building, because ClassifyJoin compares side lengths with the tolerance.
 */
#include "geometry/contour_simp.h"

#include <algorithm>
#include <cmath>

#include "framework/core/alloc_guard.h"
#include "framework/geometry/geometry.h"
#include "geometry/baz_info.h"

namespace {

constexpr double kShortSide = 0.005;    // joins with a shorter side are corners
constexpr double kUnevenRatio = 4.0;    // sides this many times apart are uneven
constexpr double kAxisRatio = 200.0;    // a tangent this close to an axis snaps to it
constexpr float kSameControl = 0.005f;  // a control this near its end gives no direction

// A box test per axis, not a distance.
bool NearInBoth(const FPoint& a, const FPoint& b) {
    return std::fabs(a.x - b.x) <= kSameControl && std::fabs(a.y - b.y) <= kSameControl;
}

// Unit vector, or the zero vector left alone.
FPoint Normalised(double x, double y) {
    const double length = std::hypot(x, y);
    if (length == 0.0)
        return {};
    return {float(x / length), float(y / length)};
}

double Length(const FPoint& v) { return std::hypot(double(v.x), double(v.y)); }

}  // namespace

// The corner angle is stored as the distance between two unit vectors that far apart, 2 sin(angle
// / 2): 60 degrees gives 1, 90 gives 1.414. Joins can then be tested without inverse trigonometry.
CContourSimp::CContourSimp(uint32_t stamp, int32_t capacity, double cornerAngle, bool keepOriginals)
    : m_stamp(stamp),
      m_cornerChord(std::sin(M_PI * (1.0 / 180.0) * cornerAngle * 0.5) * 2.0),
      m_keepOriginals(keepOriginals) {
    // A negative capacity would turn into a huge size_t, so it is raised to 0.
    UAlloc::TranslateBadAlloc([&] { m_nodules.reserve(size_t(std::max(capacity, 0))); });
}

void CContourSimp::SetTolerance(const FRect& controlBounds, double tolerance) {
    const double diagonal =
        std::hypot(double(controlBounds.right) - controlBounds.left, double(controlBounds.bottom) - controlBounds.top);
    // Handled first because std::max and std::min below would both pass a NaN first argument
    // through.
    if (std::isnan(tolerance))
        tolerance = 0.0;
    // Bounds of 30 by 40 have a diagonal of 50, so the tolerance ends up between 0 and 12.5.
    m_tolerance = std::min(std::max(tolerance, 0.0), 0.25 * diagonal);
    m_twiceDiagonal = 2.0 * diagonal;
}

// Returns an index because push_back may move the storage: a reference to a nodule must not be
// kept across this call.
int32_t CContourSimp::AppendNodule(const FPoint& point, const CBazInfo& sample, uint16_t flags, uint16_t seed) {
    CNodule nodule;
    nodule.x = point.x;
    nodule.y = point.y;
    nodule.sample = sample;
    nodule.flags = flags;
    nodule.seed = seed;
    UAlloc::TranslateBadAlloc([&] { m_nodules.push_back(nodule); });
    return GetNoduleCount() - 1;
}

// On an open ring the last nodule is its own successor, so a loop that steps with this needs its
// own bound. PrevIndex does the same at nodule 0.
int32_t CContourSimp::NextIndex(int32_t index) const {
    const int32_t n = GetNoduleCount();
    if (index + 1 < n)
        return index + 1;
    return m_closed ? 0 : n - 1;
}

int32_t CContourSimp::PrevIndex(int32_t index) const {
    if (index - 1 >= 0)
        return index - 1;
    return m_closed ? GetNoduleCount() - 1 : 0;
}

// Rounds up and wraps: with 10 nodules, 2 to 5 gives 4 and 8 to 2 gives 0. Equal ends give the far
// side of the ring, 3 to 3 giving 8.
int32_t CContourSimp::MidIndex(int32_t from, int32_t to) const {
    const int32_t n = GetNoduleCount();
    if (to > from)
        return (from + to + 1) / 2;
    const int32_t m = (from + n + to + 1) / 2;
    return m >= n ? m - n : m;
}

// Bounded by the ring size: an open ring stops moving at its end.
int32_t CContourSimp::FindNextFlagged(int32_t stop, int32_t from, uint16_t mask) const {
    int32_t index = from;
    for (int32_t steps = 0; steps <= GetNoduleCount(); ++steps) {
        index = NextIndex(index);
        // Tested before the mask, so returning stop means that nothing in between matched,
        // whatever flags stop has. The starting nodule is not tested either, and from equal to
        // stop searches the whole ring.
        if (index == stop)
            return stop;
        if ((m_nodules[size_t(index)].flags & mask) != 0)
            return index;
    }
    return stop;
}

int32_t CContourSimp::FindPrevFlagged(int32_t stop, int32_t from, uint16_t mask) const {
    int32_t index = from;
    for (int32_t steps = 0; steps <= GetNoduleCount(); ++steps) {
        index = PrevIndex(index);
        if (index == stop)
            return stop;
        if ((m_nodules[size_t(index)].flags & mask) != 0)
            return index;
    }
    return stop;
}

// Accepts both straight forms the fitter writes: controls on their own ends, or both on p1. A
// straight cubic with its controls elsewhere along the chord counts as a curve.
bool CContourSimp::IsLineCubic(const CBezCubic& cubic) {
    if (!UGeom::PointsEqual(cubic.c2, cubic.p1))
        return false;
    return UGeom::PointsEqual(cubic.c1, cubic.p0) || UGeom::PointsEqual(cubic.c1, cubic.c2);
}

void CContourSimp::PowerBasis(const CBezCubic& cubic, FPoint& a, FPoint& b, FPoint& c, FPoint& d) {
    const auto basis = [](double p0, double c1, double c2, double p1, float& ka, float& kb, float& kc,
                          float& kd) {
        // Worked out in double and narrowed once at the end. For 0, 0, 9, 9 the coefficients are a
        // = -18, b = 27, c = 0, d = 0, which give 4.5 at t = 0.5.
        const double lc = 3.0 * (c1 - p0);
        const double lb = 3.0 * (c2 - c1) - lc;
        kd = float(p0);
        kc = float(lc);
        kb = float(lb);
        ka = float(p1 - lb - lc - p0);
    };
    basis(cubic.p0.x, cubic.c1.x, cubic.c2.x, cubic.p1.x, a.x, b.x, c.x, d.x);
    basis(cubic.p0.y, cubic.c1.y, cubic.c2.y, cubic.p1.y, a.y, b.y, c.y, d.y);
}

void CContourSimp::BuildNodules(const CContour& contour, int32_t start, int32_t count) {
    const int32_t points = contour.GetPointCount();
    int32_t segments = std::max(count - 1, 0);
    // An open contour has no segment at its last point.
    if (!contour.IsClosed())
        segments = std::min(segments, std::max(points - 1 - start, 0));
    // Keys need a pass of their own: only when the whole range has none does every classified join
    // count as a key, and that must be known before the first join. m_nodules has to be empty on
    // entry, as that is how BuildPieces recognises the first piece.
    m_hasKeyPoints = false;
    int32_t index = start;
    for (int32_t i = 0; i < segments && index >= 0; ++i) {
        uint8_t startKey = 0;
        uint8_t endKey = 0;
        contour.GetSegmentInfo(index, nullptr, nullptr, &startKey, &endKey, nullptr, nullptr);
        m_hasKeyPoints = m_hasKeyPoints || startKey != 0 || endKey != 0;
        index = contour.OffsetIndex(index, 1, true);
    }
    const bool noKeys = !m_hasKeyPoints;
    int32_t last = -1;
    FPoint reference;
    int32_t previousKind = 0;
    index = start;
    for (int32_t i = 0; i < segments && index >= 0; ++i) {
        BuildPieces(contour, index, noKeys, last, reference, previousKind);
        index = contour.OffsetIndex(index, 1, true);
    }
    // The order matters. Closing drops the duplicate end and settles the flags of nodule 0,
    // promotion reads neighbours' flags around the finished ring, and the chord of nodule 0
    // depends on which nodule now precedes it.
    CloseOrOpenRing(reference, previousKind);
    PromoteUnevenJoins();
    ComputeChordLengths();
}

// One source segment: a piece per sample of its start point, curved pieces
// flattened into smooth nodules, every piece end a nodule of its own.
void CContourSimp::BuildPieces(const CContour& contour, int32_t segment, bool noKeys, int32_t& last,
                               FPoint& reference, int32_t& previousKind) {
    CBezCubic cubic;
    CBazInfoSamples samples;
    uint8_t startKey = 0;
    uint8_t endKey = 0;
    uint16_t startSeed = 0;
    uint16_t endSeed = 0;
    contour.GetSegmentInfo(segment, &cubic, &samples, &startKey, &endKey, &startSeed, &endSeed);
    // Four samples make three pieces, piece j running from sample j to j + 1.
    const int32_t k = std::max(int32_t(samples.count) - 1, 1);
    CBezCubic pieces[kMaxSegmentSamples];
    UBezier::Subdivide(cubic, k, pieces);
    const bool keyFlag = startKey != 0 || noKeys;
    // A segment of no length is dropped with the carried state untouched, so the next one is
    // classified against the last real direction. It is kept when the list is still empty.
    if (!m_nodules.empty() && k == 1 && UBezier::IsSinglePoint(pieces[0]))
        return;
    CRealPt records[kMaxRunSamples];
    for (int32_t j = 0; j < k; ++j) {
        const CBezCubic& piece = pieces[j];
        // Read before anything is appended, as the end of the loop body needs it again.
        const bool first = m_nodules.empty();
        if (first) {
            last = AppendNodule(piece.p0, samples.samples[0], kCorner, startSeed);
            GetNodule(last).sourceKey = startKey != 0;
            reference = piece.p0;
        }
        int32_t kind = 1;
        FPoint direction = piece.p1;
        if (IsLineCubic(piece)) {
            // Classifies the nodule where this piece starts, since both of its sides are now
            // known. For the very first nodule the reference is the nodule itself, so it comes out
            // as a corner until the ring is closed.
            ClassifyJoin(last, reference, piece.p1, previousKind, 1, keyFlag);
            reference = piece.p0;
        } else {
            kind = 2;
            // A control lying on its end gives no direction, so the other control is used; the
            // same goes for the reference below.
            direction = NearInBoth(piece.c1, piece.p0) ? piece.c2 : piece.c1;
            ClassifyJoin(last, reference, direction, previousKind, 2, keyFlag);
            uint16_t seed = startSeed;
            const int32_t r = UBazInfo::FlattenSegment(piece, samples.samples[j], samples.samples[j + 1], seed, records);
            // The first and last records are the piece's ends, which are nodules of their own:
            // five records add three.
            for (int32_t q = 1; q + 1 < r; ++q)
                AppendNodule(records[q].GetPoint(), records[q].GetBazInfo(), kSmooth, 0);
            reference = NearInBoth(piece.c2, piece.p1) ? piece.c1 : piece.c2;
        }
        // Flags stay 0 until the next piece or CloseOrOpenRing classifies this nodule. Its index
        // is saved because the next piece may append several more.
        last = AppendNodule(piece.p1, samples.samples[j + 1], 0, endSeed);
        GetNodule(last).sourceKey = j + 1 == k && endKey != 0;
        previousKind = kind;
        // Kept for the join at nodule 0, which can be classified only when the last piece is
        // known.
        if (first) {
            m_firstKind = kind;
            m_firstDirection = direction;
        }
    }
}

void CContourSimp::CloseOrOpenRing(const FPoint& reference, int32_t previousKind) {
    const int32_t n = GetNoduleCount();
    m_closed = false;
    // A single nodule equals itself, so without n > 1 it would be popped and leave the ring empty.
    if (n > 1 && UGeom::PointsEqual(m_nodules.front().Position(), m_nodules.back().Position())) {
        m_closed = true;
        // Must precede the pop, which would lose a key held only by the duplicate.
        m_nodules.front().sourceKey = m_nodules.front().sourceKey || m_nodules.back().sourceKey;
        m_nodules.pop_back();
        ClassifyJoin(0, reference, m_firstDirection, previousKind, m_firstKind, true);
        return;
    }
    if (n == 0)
        return;
    // An open end has no join, so it becomes a corner but keeps its key flag.
    for (CNodule* end : {&m_nodules.front(), &m_nodules.back()})
        end->flags = uint16_t((end->flags & ~(kSmooth | kUneven)) | kCorner);
}

// An uneven join between two smooth nodules becomes smooth. Both neighbours must be smooth
// already, so one promotion cannot cause another and the visiting order has no effect.
void CContourSimp::PromoteUnevenJoins() {
    for (int32_t i = 0; i < GetNoduleCount(); ++i) {
        CNodule& nodule = GetNodule(i);
        if ((nodule.flags & kUneven) != 0 && (GetNodule(PrevIndex(i)).flags & kSmooth) != 0 &&
            (GetNodule(NextIndex(i)).flags & kSmooth) != 0)
            nodule.flags = uint16_t((nodule.flags & ~kUneven) | kSmooth);
    }
}

void CContourSimp::ComputeChordLengths() {
    const int32_t n = GetNoduleCount();
    for (int32_t i = 0; i < n; ++i) {
        CNodule& nodule = GetNodule(i);
        if (i == 0 && !m_closed) {
            nodule.chord = 0.0f;
            continue;
        }
        // On a closed ring nodule 0 holds the length of the closing edge; ChordParametrize needs
        // it for runs that wrap.
        const CNodule& previous = GetNodule(i == 0 ? n - 1 : i - 1);
        nodule.chord = float(std::hypot(double(nodule.x) - previous.x, double(nodule.y) - previous.y));
    }
}

// u and w both point backward along the path, so a straight continuation
// gives |u - w| = 0 and a full reversal 2; cornerChord is that distance for
// the corner angle.
void CContourSimp::ClassifyJoin(int32_t index, const FPoint& previous, const FPoint& next, int32_t inKind,
                                int32_t outKind, bool keyFlag) {
    if (index < 0)
        return;
    CNodule& nodule = GetNodule(index);
    const uint16_t key = keyFlag ? kKey : 0;
    // Kind 1 is a line and 2 a curve; 0, for no previous piece, is treated as a curve.
    inKind = inKind == 0 ? 2 : inKind;
    outKind = outKind == 0 ? 2 : outKind;
    const double l1 = std::hypot(double(previous.x) - nodule.x, double(previous.y) - nodule.y);
    const double l2 = std::hypot(double(nodule.x) - next.x, double(nodule.y) - next.y);
    if (l1 < kShortSide || l2 < kShortSide) {
        nodule.flags = kCorner | key;
        return;
    }
    const double ux = (double(previous.x) - nodule.x) / l1;
    const double uy = (double(previous.y) - nodule.y) / l1;
    const double wx = (double(nodule.x) - next.x) / l2;
    const double wy = (double(nodule.y) - next.y) / l2;
    const bool sharp = std::hypot(ux - wx, uy - wy) >= m_cornerChord;
    const bool curveIn = inKind == 2;
    const bool curveOut = outKind == 2;
    uint16_t flags = 0;
    if (sharp) {
        // Between two curves a sharp turn is always a corner. If a line is involved and both sides
        // are below the tolerance, the flags stay 0 and the join ends up smooth.
        if ((curveIn && curveOut) || l1 >= m_tolerance || l2 >= m_tolerance)
            flags = kCorner;
    } else if (!curveIn && !curveOut) {
        // Between two lines, sides of 10 and 2 are uneven since 4 * 2 < 10, while 10 and 3 are
        // smooth.
        if (kUnevenRatio * l2 < l1 || kUnevenRatio * l1 < l2)
            flags = kUneven;
    } else if (curveIn && !curveOut) {
        // Next to a curve only a long line counts, here one over four times the distance to the
        // curve's control. Two curves are never uneven.
        if (kUnevenRatio * l1 < l2)
            flags = kUneven;
    } else if (!curveIn && curveOut) {
        if (kUnevenRatio * l2 < l1)
            flags = kUneven;
    }
    if (flags == 0) {
        // The sum points along the middle of the two directions. A ratio of 200 means within about
        // 0.3 degrees of an axis; a full reversal sums to zero and gets no axis flag.
        const double sx = ux + wx;
        const double sy = uy + wy;
        flags = kSmooth;
        if (std::fabs(sy) > kAxisRatio * std::fabs(sx))
            flags |= kVertical;
        else if (std::fabs(sx) > kAxisRatio * std::fabs(sy))
            flags |= kHorizontal;
    }
    nodule.flags = uint16_t(flags | key);
}

namespace {

// A smooth nodule's tangent snapped to the axis it was found close to.
FPoint Snapped(const CContourSimp::CNodule& nodule, FPoint chord) {
    if ((nodule.flags & CContourSimp::kSmooth) == 0)
        return chord;
    if ((nodule.flags & CContourSimp::kHorizontal) != 0)
        chord.y = 0.0f;
    else if ((nodule.flags & CContourSimp::kVertical) != 0)
        chord.x = 0.0f;
    return chord;
}

}  // namespace

FPoint CContourSimp::GetOutChord(int32_t index) const {
    const int32_t n = GetNoduleCount();
    if (n <= 1)
        return {};
    // The last nodule of an open ring has no successor and borrows the chord arriving at it.
    // GetInChord does the reverse at nodule 0; with at least two nodules the two cannot call each
    // other endlessly.
    if (!m_closed && index == n - 1)
        return GetInChord(index);
    int32_t j = NextIndex(index);
    // Skips nodules without flags, so the chord reaches the next classified one; the step bound
    // ends the walk if there is none.
    for (int32_t steps = 0; steps < n && m_nodules[size_t(j)].flags == 0; ++steps)
        j = NextIndex(j);
    const CNodule& from = GetNodule(index);
    const CNodule& to = GetNodule(j);
    return Snapped(from, {float(double(to.x) - from.x), float(double(to.y) - from.y)});
}

FPoint CContourSimp::GetInChord(int32_t index) const {
    const int32_t n = GetNoduleCount();
    if (n <= 1)
        return {};
    if (!m_closed && index == 0)
        return GetOutChord(index);
    int32_t j = PrevIndex(index);
    for (int32_t steps = 0; steps < n && m_nodules[size_t(j)].flags == 0; ++steps)
        j = PrevIndex(j);
    const CNodule& at = GetNodule(index);
    const CNodule& from = GetNodule(j);
    return Snapped(at, {float(double(at.x) - from.x), float(double(at.y) - from.y)});
}

// A zero sum (a smooth reversal) stays zero: normalising it would divide by
// zero.
void CContourSimp::GetTangents(int32_t index, FPoint* incoming, FPoint* outgoing) const {
    const FPoint in = GetInChord(index);
    const FPoint out = GetOutChord(index);
    const uint16_t flags = GetNodule(index).flags;
    const bool smooth = (flags & kSmooth) != 0;
    const bool uneven = (flags & kUneven) != 0;
    if (outgoing != nullptr) {
        double x = out.x;
        double y = out.y;
        // The chords are added before normalising, so the longer one weighs more: in (3, 0) and
        // out (0, 1) give the direction of (3, 1).
        if (smooth) {
            x += in.x;
            y += in.y;
        } else if (uneven) {
            const FPoint& longer = Length(out) > Length(in) ? out : in;
            x = longer.x;
            y = longer.y;
        }
        *outgoing = Normalised(x, y);
    }
    // Negated at the end, so it points back along the path; at a smooth nodule it is the exact
    // opposite of the outgoing tangent.
    if (incoming != nullptr) {
        double x = in.x;
        double y = in.y;
        if (smooth) {
            x += out.x;
            y += out.y;
        } else if (uneven) {
            const FPoint& longer = Length(in) > Length(out) ? in : out;
            x = longer.x;
            y = longer.y;
        }
        *incoming = Normalised(-x, -y);
    }
}
