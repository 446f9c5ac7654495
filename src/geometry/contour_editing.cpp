/*
 * Edits one contour in place: it replaces, inserts, deletes, moves and selects bezier points, and
 * builds paths from move, line, curve and close steps. A point keeps the samples and flattened
 * points of the segment that leaves it, so an edit that reshapes a point also clears the flattened
 * points of the point before it. The path steps check their samples before changing anything, then
 * give the open end its outgoing handle, and then append the new point through InsertPointsWorker.
 * Edits that take a calculator pass it to ReportEdit with the affected range.
 */
#include "geometry/contour.h"

#include <algorithm>

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "geometry/baz_info.h"

namespace {

constexpr double kCollinearPercent = 0.1;

// A run handed to the path operations: at most 65 samples. Where the first
// count - 1 are stored whole (on the open end a segment leaves from), they
// must make a storable count; MoveTo and a first point keep one sample only.
void CheckSamples(const CBazInfoSamples* samples, bool startStoredWhole) {
    // A run of one sample needs no storable-count check, because SetLastSuccessor stores samples
    // on the open end only when the count is above 1.
    if (samples == nullptr || samples->count <= 1)
        return;
    if (samples->count > uint32_t(kMaxRunSamples))
        throw EBadParam();
    if (startStoredWhole && !UBazInfo::IsValidCount(int32_t(samples->count) - 1))
        throw EBadParam();
}

bool HasSamples(const CBazInfoSamples* samples) { return samples != nullptr && samples->count > 0; }

}  // namespace

void CContour::SetBezPts(int32_t start, int32_t count, const CBezPt* points,
                         IContourDirtyRectCalculator* calculator, FRect* rect) {
    if (start < 0 || count < 0)
        throw EBadParam();
    // The sum is taken in 64 bits, since start + count could overflow int32_t and slip past the
    // check.
    if (int64_t(start) + count > GetPointCount())
        throw EBadParam();
    if (count == 0) {
        ClearRealPts(OffsetIndex(start, -1));
        return;
    }
    // Reported once before and once after the change, so that rect can take in the old outline as
    // well as the new one.
    ReportEdit(calculator, rect, start, count);
    // The segment arriving at start is shaped by this point's incoming handle, but its flattened
    // points are kept by the point before, so they go stale too.
    ClearRealPts(OffsetIndex(start, -1));
    for (int32_t i = 0; i < count; ++i)
        GetPoint(start + i)->SetBezPt(points[i]);
    ReportEdit(calculator, rect, start, count);
}

// Seeds from a source: the low 16 bits of ((N * 16 + S) * 16 + index + k) in
// unsigned 32-bit arithmetic, N the count after the insertion and k counting
// from the last given point.
void CContour::InsertPointsWorker(int32_t index, int32_t count, const CBezPt* points,
                                  const CBazInfo* sample, IContourDirtyRectCalculator* calculator,
                                  FRect* rect, uint16_t seed, const uint32_t* seedSource,
                                  bool clearPrevious) {
    if (count < 0)
        throw EBadParam();
    const int32_t n = GetPointCount();
    // Keeps n + count within int32_t for the sum taken further down.
    if (int64_t(n) + count > INT32_MAX)
        throw EOutOfMem();
    // An index out of range is not an error here: with 4 points, -1 inserts at the front and 9
    // appends at 4.
    index = std::clamp(index, 0, n);
    if (count == 0) {
        if (clearPrevious)
            ClearRealPts(OffsetIndex(index, -1));
        return;
    }
    // The new points are built aside, so a failure while creating one leaves the contour and its
    // flattened points as they were.
    ContourPoints fresh;
    UAlloc::TranslateBadAlloc([&] { fresh.reserve(size_t(count)); });
    const uint32_t total = uint32_t(n + count);
    for (int32_t i = 0; i < count; ++i) {
        uint16_t pointSeed = seed;
        // A seed source overrides the seed argument. With 3 points, 2 more inserted at index 3 and
        // a source of 5, the base is (5 * 16 + 5) * 16 + 3 = 1363; the first new point has k = 1
        // and gets 1364, the second gets 1363.
        if (seedSource != nullptr) {
            const uint32_t k = uint32_t(count - 1 - i);
            pointSeed = uint16_t((total * 16u + *seedSource) * 16u + uint32_t(index) + k);
        }
        fresh.push_back(CBazInfoList::Create(&points[i], sample, pointSeed));
    }
    // The path steps pass false, which keeps the open end's flattened points; InsertBezPts passes
    // true, because a point put inside the contour splits an existing segment.
    if (clearPrevious)
        ClearRealPts(OffsetIndex(index, -1));
    UAlloc::TranslateBadAlloc([&] {
        m_points.insert(m_points.begin() + index, std::make_move_iterator(fresh.begin()),
                        std::make_move_iterator(fresh.end()));
    });
    // Comes after the insertion, because index and count name the new points only from here on.
    ReportEdit(calculator, rect, index, count);
}

void CContour::InsertBezPts(int32_t index, int32_t count, const CBezPt* points, const CBazInfo* sample,
                            IContourDirtyRectCalculator* calculator, FRect* rect, uint16_t seed,
                            const uint32_t* seedSource) {
    InsertPointsWorker(index, count, points, sample, calculator, rect, seed, seedSource, true);
}

void CContour::DeletePoints(int32_t start, int32_t count, bool mergeSamples,
                            IContourDirtyRectCalculator* calculator, FRect* rect) {
    if (GetPointCount() == 0)
        throw EBadParam();
    const int32_t first = OffsetIndex(start, 0);
    if (first < 0)
        throw EBadParam();
    // Must come before the erasures, while the range still names the points that are going away.
    ReportEdit(calculator, rect, first, count);
    const int32_t previous = OffsetIndex(first, -1);
    if (mergeSamples && previous >= 0) {
        // Lengths are those before the deletion; merging changes samples only.
        CBazInfoList& kept = PointAt(previous);
        // length is the running length of everything already merged into the kept point's segment,
        // starting with its own segment up to the first deleted point.
        double length = kept.GetSegmentLength(PointAt(first));
        int32_t middle = first;
        int32_t end = OffsetIndex(middle, 1);
        for (int32_t k = 0; k < count && middle >= 0 && end >= 0; ++k) {
            const double total = length + PointAt(middle).GetSegmentLength(PointAt(end));
            // The share of the merged segment that lies before the join. If the kept segment is 30
            // long and the next one 10, split is 30 / 40 = 0.75; a further segment of 40 then
            // gives 40 / 80 = 0.5. A zero total would divide by zero, so it counts as 1.0.
            const double split = total <= 0.0 ? 1.0 : length / total;
            kept.MergeFollowingSegment(PointAt(middle), PointAt(end), split);
            length = total;
            middle = end;
            end = OffsetIndex(end, 1);
        }
    }
    // The previous point's segment will end at a different point. This is done first because each
    // erasure shifts the indices behind it.
    ClearRealPts(previous);
    int32_t current = first;
    for (int32_t k = 0; k < count; ++k) {
        if (current < 0 || current >= GetPointCount())
            throw EBadParam();
        // The next point slides into the same index, so current does not advance; OffsetIndex only
        // resolves it again for the shorter contour. A negative result throws only if more points
        // are still to be deleted.
        m_points.erase(m_points.begin() + current);
        current = OffsetIndex(current, 0);
    }
}

void CContour::SetPoint(int32_t index, const CBezPt& bezPt, int32_t sampleCount,
                        const CBazInfo* samples, uint16_t seed, const CContour* realPts) {
    const TRkPtr<CBazInfoList> point = GetPoint(index);
    // Checked before anything is stored, so a bad count leaves the point unchanged. Zero passes
    // without asking IsValidCount.
    if (sampleCount != 0 && !UBazInfo::IsValidCount(sampleCount))
        throw EBadParam();
    point->SetBezPt(bezPt);
    point->SetBazInfosClearRealPts(sampleCount, samples);
    point->SetSeed(seed);
    // Has to be last, since SetBazInfosClearRealPts above would drop flattened points stored
    // earlier.
    if (realPts != nullptr)
        SetPointRealPts(index, realPts);
}

void CContour::SetPointBazInfos(int32_t index, int32_t count, const CBazInfo* samples,
                                const uint16_t* seed, IContourDirtyRectCalculator* calculator,
                                FRect* rect) {
    // A segment's run of samples ends with the one on its end point, so new samples here also
    // affect the segment that arrives at this point.
    ClearRealPts(OffsetIndex(index, -1));
    const TRkPtr<CBazInfoList> point = GetPoint(index);
    point->SetBazInfosClearRealPts(count, samples);
    if (seed != nullptr)
        point->SetSeed(*seed);
    ReportEdit(calculator, rect, index, 1);
}

void CContour::SetPointRealPts(int32_t index, const CContour* source) {
    if (index < 0 || index >= GetPointCount())
        throw EBadParam();
    if (source == nullptr) {
        ClearRealPts(index);
        return;
    }
    const int32_t count = source->GetPointCount();
    if (count > CBazInfoList::kMaxRealPts)
        throw EBadParam();
    std::vector<CRealPt> records;
    UAlloc::TranslateBadAlloc([&] { records.resize(size_t(count)); });
    for (int32_t j = 0; j < count; ++j) {
        // The source contour only carries data: each of its points becomes one flattened point
        // made of anchor, first sample and seed, and its handles are ignored.
        const CBazInfoList& point = source->PointAt(j);
        records[size_t(j)].SetFromBaz(point.GetBezPt().anchor, point.GetFirstBazInfo(), point.GetSeed());
    }
    GetPoint(index)->SetRealPts(count, records.data());
}

bool CContour::MovePoints(int32_t start, int32_t count, uint8_t parts, bool selectedOnly, double dx,
                          double dy) {
    if (dx == 0.0 && dy == 0.0)
        return false;
    int32_t index = OffsetIndex(start, 0);
    // When every part of every point shifts by the same amount, no segment changes shape, so the
    // flattened points need not be cleared. A partial move bends the segments at its edges.
    const bool wholeContour = index < 1 && count == GetPointCount() && parts == CBezPt::kMoveAll &&
                              !selectedOnly;
    index = std::max(index, 0);
    bool moved = false;
    for (int32_t k = 0; k < count && index >= 0; ++k) {
        const TRkPtr<CBazInfoList> point = GetPoint(index);
        if (!selectedOnly || point->GetBezPt().IsSelected()) {
            point->Offset(dx, dy, parts);
            if (!wholeContour) {
                // A moved point shapes two segments, the one arriving, kept by the point before,
                // and the one leaving, kept by the point itself.
                ClearRealPts(OffsetIndex(index, -1));
                point->ClearRealPts();
            }
            moved = true;
        }
        index = OffsetIndex(index, 1);
    }
    return moved;
}

// Only the flag bit changes, not the shape, so the flattened points stay and no dirty rect is
// reported.
void CContour::SetSelected(int32_t start, int32_t count, bool select) {
    int32_t index = std::max(OffsetIndex(start, 0), 0);
    for (int32_t k = 0; k < count && index >= 0; ++k) {
        const TRkPtr<CBazInfoList> point = GetPoint(index);
        CBezPt bezPt = point->GetBezPt();
        bezPt.flags = select ? (bezPt.flags | CBezPt::kSelected) : (bezPt.flags & ~CBezPt::kSelected);
        point->StoreBezPt(bezPt);
        index = OffsetIndex(index, 1);
    }
}

int32_t CContour::SelectInRect(const FRect& rect, bool toggle) {
    // Written as a negated test so that a NaN edge is refused along with an inverted rect. A rect
    // of zero size is accepted and can hit a point exactly on it, as all four edges are inclusive.
    if (!(rect.top <= rect.bottom && rect.left <= rect.right))
        return 0;
    int32_t hits = 0;
    for (const TRkPtr<CBazInfoList>& point : m_points) {
        CBezPt bezPt = point->GetBezPt();
        const FPoint& a = bezPt.anchor;
        if (!(a.x >= rect.left && a.x <= rect.right && a.y >= rect.top && a.y <= rect.bottom))
            continue;
        // Counts points inside the rect, not points left selected: a toggle that deselects a point
        // still adds one.
        ++hits;
        bezPt.flags = toggle ? (bezPt.flags ^ CBezPt::kSelected) : (bezPt.flags | CBezPt::kSelected);
        point->StoreBezPt(bezPt);
    }
    return hits;
}

int32_t CContour::CountSelected() const {
    int32_t selected = 0;
    // The walk must not be cyclic, or HasMore would stay true and the loop would not end.
    const TRkPtr<IBezPointEnumeration> walk = GetBezPointEnumeration(0, 0);
    while (walk->HasMore()) {
        CBezPt point;
        walk->Next(nullptr, point);
        if (point.IsSelected())
            ++selected;
    }
    return selected;
}

void CContour::SetClosed(bool closed, bool mergeEnds) {
    const int32_t n = GetPointCount();
    if (closed && mergeEnds && n >= 2) {
        const CBezPt first = PointAt(0).GetBezPt();
        const CBezPt last = PointAt(n - 1).GetBezPt();
        if (UGeom::PointsEqual(last.anchor, first.anchor)) {
            if (UGeom::PointsEqual(last.predecessor, first.predecessor)) {
                // Anchor and incoming handle both match, so the last point repeats the first; its
                // outgoing handle, samples and seed go with it.
                m_points.pop_back();
            } else if (UGeom::PointsEqual(first.predecessor, first.anchor)) {
                // The first point has no incoming handle of its own and can take over the last
                // one's. With both anchors at (0, 0) and the last point reached through control
                // (5, -5), point 0 gets predecessor (5, -5). If both have different handles, both
                // points stay.
                CBezPt merged = first;
                merged.predecessor = last.predecessor;
                SetBezPts(0, 1, &merged, &CContourDirtyRectIgnorer::Shared(), nullptr);
                m_points.pop_back();
            }
        }
    }
    m_closed = closed;
}

// The open end takes its new outgoing handle and the start samples of the
// run; its flattened points stay. Returns its selected bit for the point
// that follows it.
uint32_t CContour::SetLastSuccessor(const FPoint& successor, const CBazInfoSamples* samples) {
    // Needs at least one point; LineTo and CurveTo call it only when n >= 1.
    CBazInfoList& last = PointAt(GetPointCount() - 1);
    CBezPt bezPt = last.GetBezPt();
    bezPt.successor = successor;
    bezPt.UpdateSmooth();
    last.StoreBezPt(bezPt);
    if (samples != nullptr && samples->count > 1)
        last.SetBazInfos(int32_t(samples->count) - 1, samples->samples);
    return bezPt.flags & CBezPt::kSelected;
}

void CContour::AppendBuiltPoint(const CBezPt& bezPt, const CBazInfoSamples* samples,
                                IContourDirtyRectCalculator* calculator, FRect* rect, uint16_t seed,
                                const uint32_t* seedSource) {
    // The run's last sample goes to the new point, as SetLastSuccessor has stored those before it
    // on the old end. A run of one sample leaves the old end's samples alone.
    const CBazInfo* sample = HasSamples(samples) ? &samples->samples[samples->count - 1] : nullptr;
    InsertPointsWorker(GetPointCount(), 1, &bezPt, sample, calculator, rect, seed, seedSource, false);
}

void CContour::MoveTo(const FPoint& point, const CBazInfoSamples* samples,
                      IContourDirtyRectCalculator* calculator, FRect* rect, uint16_t seed,
                      const uint32_t* seedSource) {
    CheckSamples(samples, false);
    CBezPt corner;
    corner.SetCornerFromPoint(point);
    corner.UpdateSmooth();
    const CBazInfo* sample = HasSamples(samples) ? &samples->samples[0] : nullptr;
    // Appends to this same contour even if it already has points; starting a separate contour is
    // left to CContourList::MoveTo.
    InsertPointsWorker(GetPointCount(), 1, &corner, sample, calculator, rect, seed, seedSource, false);
}

void CContour::LineTo(const FPoint& point, const CBazInfoSamples* samples,
                      IContourDirtyRectCalculator* calculator, FRect* rect, uint16_t seed,
                      const uint32_t* seedSource) {
    const int32_t n = GetPointCount();
    CheckSamples(samples, n >= 1);
    CBezPt corner;
    corner.SetCornerFromPoint(point);
    if (n >= 1) {
        // A line to where the path already stands is dropped, but only if the outgoing handle is
        // drawn in as well; a handle that sticks out still gets its end point.
        const CBezPt& lastBezPt = PointAt(n - 1).GetBezPt();
        if (UGeom::PointsEqual(lastBezPt.anchor, point) && UGeom::PointsEqual(lastBezPt.successor, point))
            return;
        // Setting the outgoing handle to the point's own anchor is what makes the segment
        // straight. The new point inherits the selected bit.
        corner.flags = SetLastSuccessor(lastBezPt.anchor, samples);
    }
    corner.UpdateSmooth();
    AppendBuiltPoint(corner, samples, calculator, rect, seed, seedSource);
}

void CContour::CurveTo(const FPoint& control1, const FPoint& control2, const FPoint& end,
                       const CBazInfoSamples* samples, IContourDirtyRectCalculator* calculator,
                       FRect* rect, uint16_t seed, const uint32_t* seedSource) {
    const int32_t n = GetPointCount();
    CheckSamples(samples, n >= 1);
    CBezPt curved;
    curved.predecessor = control2;
    curved.anchor = end;
    curved.successor = end;
    // On an empty contour control1 has no point to belong to and is dropped; the new point keeps
    // control2 as its incoming handle.
    if (n >= 1) {
        const CBezPt& lastBezPt = PointAt(n - 1).GetBezPt();
        // Both handles must lie close to the chord before the curve is stored as a line, which
        // discards them.
        if (UGeom::IsNearlyCollinear(lastBezPt.anchor, end, control1, kCollinearPercent) &&
            UGeom::IsNearlyCollinear(lastBezPt.anchor, end, control2, kCollinearPercent)) {
            LineTo(end, samples, calculator, rect, seed, seedSource);
            return;
        }
        curved.flags = SetLastSuccessor(control1, samples);
    }
    curved.UpdateSmooth();
    AppendBuiltPoint(curved, samples, calculator, rect, seed, seedSource);
}

void CContour::ClosePath(IContourDirtyRectCalculator* calculator, FRect* rect, uint16_t seed,
                         const uint32_t* seedSource) {
    if (GetPointCount() == 0 || m_closed)
        return;
    // With open corners (0, 0), (10, 0), (10, 10), this appends a fourth point at (0, 0), and
    // SetClosed then removes it as a duplicate, leaving 3 points. If a curve already ended at the
    // first anchor, LineTo adds nothing and SetClosed moves that curve's incoming handle to point
    // 0.
    LineTo(PointAt(0).GetBezPt().anchor, nullptr, calculator, rect, seed, seedSource);
    SetClosed(true, true);
}

void CContour::MoveTo(const FPoint& point) {
    MoveTo(point, nullptr, &CContourDirtyRectIgnorer::Shared(), nullptr, 0, nullptr);
}

void CContour::LineTo(const FPoint& point) {
    LineTo(point, nullptr, &CContourDirtyRectIgnorer::Shared(), nullptr, 0, nullptr);
}

void CContour::CurveTo(const FPoint& control1, const FPoint& control2, const FPoint& end) {
    CurveTo(control1, control2, end, nullptr, &CContourDirtyRectIgnorer::Shared(), nullptr, 0, nullptr);
}

void CContour::ClosePath() { ClosePath(&CContourDirtyRectIgnorer::Shared(), nullptr, 0, nullptr); }
