#include "geometry/contour_simp.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/core/alloc_guard.h"
#include "framework/geometry/geometry.h"
#include "geometry/baz_info_list.h"

namespace {

constexpr double kStraightFloor = 0.005;

}  // namespace

bool CContourSimp::IsLineSegment(const CBezPt& start, const CBezPt& end) {
    return UGeom::PointsEqual(end.predecessor, end.anchor) &&
           (UGeom::PointsEqual(start.successor, start.anchor) || UGeom::PointsEqual(start.successor, end.anchor));
}

bool CContourSimp::IsCubicStraight(const CBezCubic& cubic, double tolerance) {
    const double e = std::max(tolerance * 0.1, kStraightFloor);
    const double dx = double(cubic.p1.x) - cubic.p0.x;
    const double dy = double(cubic.p1.y) - cubic.p0.y;
    const double limit = e * std::hypot(dx, dy);
    const auto off = [&](const FPoint& c) {
        return std::fabs((double(c.x) - cubic.p0.x) * dy - (double(c.y) - cubic.p0.y) * dx);
    };
    return off(cubic.c1) <= limit && off(cubic.c2) <= limit;
}

TRkPtr<CContour> CContourSimp::Simplify(const CContour& source, int32_t start, int32_t count, uint32_t stamp,
                                        double tolerance, double cornerAngle, bool keepOriginals) {
    // NaN would make no join a corner; it counts as the smallest angle.
    cornerAngle = std::isnan(cornerAngle) ? 0.0 : std::min(std::max(cornerAngle, 0.0), 180.0);
    CContourSimp simp(stamp, source.GetPointCount(), cornerAngle, keepOriginals);
    FRect bounds = kEmptyFRect;
    source.GetControlBounds(bounds);
    simp.SetTolerance(bounds, tolerance);
    TRkPtr<CContour> clone = source.Clone();
    if (clone->GetPointCount() <= 2)
        return clone;
    const TRkPtr<IBezSegEnumeration> walk = clone->GetBezSegEnumeration(0, 0);
    while (walk->HasMore()) {
        CBezPt segmentStart;
        CBezPt segmentEnd;
        walk->Next(nullptr, segmentStart, segmentEnd);
        if (!IsLineSegment(segmentStart, segmentEnd))
            ++simp.m_curvedSegments;
    }
    const int32_t first = clone->OffsetIndex(start, 0, true);
    if (first < 0)
        return clone;
    simp.BuildNodules(*clone, first, std::min(clone->GetSegmentCount() + 1, count));
    if (simp.GetNoduleCount() <= 2)
        return clone;
    TRkPtr<CContour> result = simp.BuildOutput();
    const bool whole = clone->IsClosed() && simp.IsClosed();
    if (whole) {
        simp.m_result = result;
        simp.DropRepeatedEnd();
        simp.m_result = nullptr;
    }
    return result;
}

TRkPtr<CContour> CContourSimp::BuildOutput() {
    m_startPending = true;
    m_result = CContour::Create(0, 0);
    const int32_t n = GetNoduleCount();
    int32_t start = 0;
    int32_t end = n - 1;
    if (m_closed) {
        start = (GetNodule(0).flags & kCorner) != 0 ? 0 : FindNextFlagged(0, 0, kCorner);
        end = start;
    }
    int32_t from = start;
    int32_t to;
    do {
        to = FindNextFlagged(end, from, kCorner);
        FitRun(from, to);
        from = to;
    } while (to != end);
    TRkPtr<CContour> result = std::move(m_result);
    m_result = nullptr;
    return result;
}

int32_t CContourSimp::ChooseSplit(int32_t from, int32_t to, int32_t span) const {
    if (m_hasKeyPoints) {
        for (int32_t index = NextIndex(from); index != to; index = NextIndex(index))
            if ((GetNodule(index).flags & kKey) != 0)
                return index;
    }
    if ((from == to && (GetNodule(from).flags & kSmooth) != 0) || span > kLongRun)
        return MidIndex(from, to);
    return -1;
}

// The recursion "fit the left part, then go on with the right" unrolled:
// pending holds the right ends still to reach, the innermost on top, so
// segments come out in ring order and the depth costs heap, not stack.
void CContourSimp::FitRun(int32_t from, int32_t to) {
    std::vector<int32_t> pending;
    UAlloc::TranslateBadAlloc([&] { pending.push_back(to); });
    while (!pending.empty()) {
        const int32_t end = pending.back();
        int32_t span = end - from;
        if (span <= 0)
            span += GetNoduleCount();
        int32_t split = ChooseSplit(from, end, span);
        if (split < 0) {
            CBezCubic cubic;
            CBazInfoSamples samples;
            if (FitRunCubic(from, end, cubic, samples, split)) {
                EmitCubic(cubic, samples, from, end);
                pending.pop_back();
                from = end;
                continue;
            }
        }
        int32_t middle = RefineSplit(from, end, split);
        // Every split lies strictly inside its run, or the loop would not
        // end; the halfway nodule always does.
        if (!IsInside(from, end, middle))
            middle = MidIndex(from, end);
        UAlloc::TranslateBadAlloc([&] { pending.push_back(middle); });
    }
}

bool CContourSimp::IsInside(int32_t from, int32_t to, int32_t index) const {
    const int32_t n = GetNoduleCount();
    const int32_t span = RunLength(from, to) - 1;
    const int32_t offset = ((index - from) % n + n) % n;
    return index >= 0 && index < n && offset > 0 && offset < span;
}

int32_t CContourSimp::RefineSplit(int32_t from, int32_t to, int32_t candidate) const {
    const uint16_t mask = m_curvedSegments > 0 || m_hasKeyPoints ? kKey : uint16_t(kCorner | kUneven);
    if ((GetNodule(candidate).flags & mask) != 0)
        return candidate;
    int32_t back = candidate;
    int32_t ahead = candidate;
    bool backOpen = true;
    bool aheadOpen = true;
    while (backOpen || aheadOpen) {
        if (backOpen) {
            back = PrevIndex(back);
            if (back == from)
                backOpen = false;
            else if ((GetNodule(back).flags & mask) != 0)
                return back;
        }
        if (aheadOpen) {
            ahead = NextIndex(ahead);
            if (ahead == to)
                aheadOpen = false;
            else if ((GetNodule(ahead).flags & mask) != 0)
                return ahead;
        }
    }
    return candidate;
}

// A run that ends where it starts (the whole ring, or a loop between two
// corners at one position) has an empty chord, by which the straightness
// test calls every cubic straight, and a line back onto its start is
// dropped: such a run is written as a curve unless it is a single point.
void CContourSimp::EmitCubic(const CBezCubic& cubic, const CBazInfoSamples& samples, int32_t from, int32_t to) {
    IContourDirtyRectCalculator* ignorer = &CContourDirtyRectIgnorer::Shared();
    const CBazInfoSamples* run = samples.count > 0 ? &samples : nullptr;
    const CNodule& a = GetNodule(from);
    const CNodule& b = GetNodule(to);
    if (m_startPending) {
        m_result->MoveTo(cubic.p0, run, ignorer, nullptr, a.seed, a.seed == 0 ? &m_stamp : nullptr);
        if (a.sourceKey)
            m_result->GetPoint(m_result->GetPointCount() - 1)->SetKeyPoint();
        m_startPending = false;
    }
    const int32_t i0 = m_result->GetPointCount() - 1;
    const uint32_t* seedSource = b.seed == 0 ? &m_stamp : nullptr;
    const bool straight = UGeom::PointsEqual(cubic.p0, cubic.p1) ? UBezier::IsSinglePoint(cubic)
                                                                   : IsCubicStraight(cubic, m_tolerance);
    if (straight)
        m_result->LineTo(cubic.p1, run, ignorer, nullptr, b.seed, seedSource);
    else
        m_result->CurveTo(cubic.c1, cubic.c2, cubic.p1, run, ignorer, nullptr, b.seed, seedSource);
    const int32_t i1 = m_result->GetPointCount() - 1;
    if (b.sourceKey)
        m_result->GetPoint(i1)->SetKeyPoint();
    if (!m_keepOriginals)
        return;
    m_lastRun[0] = from;
    m_lastRun[1] = PrevIndex(to);
    m_result->SetPointRealPts(i0, MakeNoduleContour(from, PrevIndex(to)).Get());
    if (i1 != i0)
        m_result->SetPointRealPts(i1, MakeNoduleContour(to, to).Get());
}

TRkPtr<CContour> CContourSimp::MakeNoduleContour(int32_t from, int32_t to) const {
    TRkPtr<CContour> contour = CContour::Create(0, 0);
    const int32_t n = GetNoduleCount();
    const int32_t count = ((to - from) % n + n) % n + 1;
    int32_t index = from;
    for (int32_t k = 0; k < count; ++k) {
        const CNodule& nodule = GetNodule(index);
        CBezPt corner;
        corner.SetCornerFromPoint(nodule.Position());
        contour->InsertBezPts(contour->GetPointCount(), 1, &corner, &nodule.sample,
                              &CContourDirtyRectIgnorer::Shared(), nullptr, nodule.seed, nullptr);
        index = NextIndex(index);
    }
    return contour;
}

// A closed ring's last run ends on the nodule where the first began. The
// repeated point becomes the closing segment's end: the first point takes its
// incoming handle and the result is closed. A result of two points keeps
// both, as one point has no segment.
void CContourSimp::DropRepeatedEnd() {
    const int32_t n = m_result->GetPointCount();
    if (n <= 2) {
        m_result->SetClosed(true, false);
        return;
    }
    const TRkPtr<CBazInfoList> first = m_result->GetPoint(0);
    const TRkPtr<CBazInfoList> last = m_result->GetPoint(n - 1);
    if (!UGeom::PointsEqual(first->GetBezPt().anchor, last->GetBezPt().anchor)) {
        m_result->SetClosed(true, false);
        return;
    }
    CBezPt merged = first->GetBezPt();
    merged.predecessor = last->GetBezPt().predecessor;
    merged.UpdateSmooth();
    first->StoreBezPt(merged);
    if (last->IsKeyPoint())
        first->SetKeyPoint();
    // Deleting drops the flattened points of the point before; they still
    // stand for its segment, which now closes the contour.
    m_result->DeletePoints(n - 1, 1, false, &CContourDirtyRectIgnorer::Shared(), nullptr);
    if (m_keepOriginals)
        m_result->SetPointRealPts(n - 2, MakeNoduleContour(m_lastRun[0], m_lastRun[1]).Get());
    m_result->SetClosed(true, false);
}
