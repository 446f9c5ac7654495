/*
 * Implements the reading side of a contour: index arithmetic, checked access to points and
 * segments, the walks, and the reporting of touched areas. Steps from one point to a neighbour go
 * through OffsetIndex, whose -1 marks the end of an open contour and either stops a loop or is
 * turned into an exception by GetPoint. Edits call ReportEdit once the points are changed; it
 * widens the run and passes it to the given calculator or to this contour's own CalcDirtyRect,
 * which ends in GrowDirtyRect.
 */
#include "geometry/contour.h"

#include <algorithm>

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"

TRkPtr<CContourDirtyRectIgnorer> CContourDirtyRectIgnorer::Create() {
    return RkAdopt(new (std::nothrow) CContourDirtyRectIgnorer());
}

CContourDirtyRectIgnorer& CContourDirtyRectIgnorer::Shared() {
    // Built on first use; callers borrow it for the call they pass it to.
    // Released when the library is unloaded, so a host that unloads the
    // library loses nothing.
    static const TRkPtr<CContourDirtyRectIgnorer> instance = Create();
    return *instance;
}

TRkPtr<CContour> CContour::Create(int32_t capacity, int32_t count) {
    if (capacity < 0 || count < 0)
        throw EBadParam();
    TRkPtr<CContour> contour = RkAdopt(new (std::nothrow) CContour());
    // Reserving the larger value makes both arguments work together: Create(8, 0) is empty with
    // room for 8, Create(2, 5) holds 5 points.
    UAlloc::TranslateBadAlloc([&] { contour->m_points.reserve(size_t(std::max(capacity, count))); });
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CBazInfoList> point = CBazInfoList::Create(nullptr, nullptr, 0);
        contour->m_points.push_back(std::move(point));  // reserved: cannot throw
    }
    return contour;
}

int32_t CContour::GetSegmentCount() const {
    const int32_t n = GetPointCount();
    // A lone point has no segment even when closed, although OffsetIndex would wrap it onto
    // itself.
    if (n < 2)
        return 0;
    return m_closed ? n : n - 1;
}

// In 64 bits, and wrapped with one remainder: an index near -2^31 on a small
// contour must neither overflow nor step n at a time.
int32_t CContour::OffsetIndex(int32_t index, int32_t delta, bool wrap, bool clamp) const {
    const int64_t n = GetPointCount();
    const int64_t r = int64_t(index) + delta;
    if (r >= 0 && r < n)
        return int32_t(r);
    if (m_closed && wrap) {
        // Avoids a remainder by zero. The 0 returned here is not a valid index, and GetPoint still
        // rejects it.
        if (n == 0)
            return 0;
        // The remainder takes the sign of r, so n is added before the second one: with n = 5, r =
        // -7 gives -2, then 3, and r = 7 gives 2, then 7, then 2.
        return int32_t(((r % n) + n) % n);
    }
    // Also reached on a closed contour when wrap is false. With 5 points, 7 becomes 4 and -3
    // becomes 0.
    if (clamp)
        return (n == 0 || r < 0) ? 0 : int32_t(n - 1);
    return -1;
}

TRkPtr<CBazInfoList> CContour::GetPoint(int32_t index) const {
    if (index < 0 || index >= GetPointCount())
        throw EArrayIndexOutOfBounds();
    const TRkPtr<CBazInfoList>& point = m_points[size_t(index)];
    if (!point)
        throw EInternalError();
    return point;
}

void CContour::GetBezPts(int32_t start, int32_t count, CBezPt* out) const {
    for (int64_t i = 0; i < count; ++i) {
        // i is 64 bits wide, so the sum cannot overflow and is checked before it is narrowed.
        // Records before a failing index have already been written to out.
        const int64_t index = start + i;
        if (index > INT32_MAX)
            throw EArrayIndexOutOfBounds();
        out[i] = GetPoint(int32_t(index))->GetBezPt();
    }
}

int32_t CContour::GetPointBazInfos(int32_t index, CBazInfo* out, uint16_t* seed) const {
    const TRkPtr<CBazInfoList> point = GetPoint(index);
    if (seed != nullptr)
        *seed = point->GetSeed();
    return point->GetBazInfos(out);
}

void CContour::ClearRealPts(int32_t index) {
    if (index >= 0 && index < GetPointCount() && m_points[size_t(index)])
        m_points[size_t(index)]->ClearRealPts();
}

void CContour::GetSegmentInfo(int32_t index, CBezCubic* cubic, CBazInfoSamples* samples,
                              uint8_t* startKey, uint8_t* endKey, uint16_t* startSeed,
                              uint16_t* endSeed) const {
    const TRkPtr<CBazInfoList> start = GetPoint(index);
    // At the last point of an open contour OffsetIndex gives -1 and GetPoint throws, before any
    // output is written.
    const TRkPtr<CBazInfoList> end = GetPoint(OffsetIndex(index, 1));
    if (cubic != nullptr)
        *cubic = {start->GetBezPt().anchor, start->GetBezPt().successor, end->GetBezPt().predecessor,
                  end->GetBezPt().anchor};
    if (samples != nullptr) {
        const int32_t count = start->GetBazInfos(samples->samples);
        // The end's first sample closes the run: a start with 3 samples fills entries 0 to 2, this
        // goes to entry 3, and the count is 4.
        samples->samples[count] = end->GetFirstBazInfo();
        samples->count = uint32_t(count + 1);
    }
    if (startKey != nullptr)
        *startKey = start->IsKeyPoint() ? 1 : 0;
    if (endKey != nullptr)
        *endKey = end->IsKeyPoint() ? 1 : 0;
    if (startSeed != nullptr)
        *startSeed = start->GetSeed();
    if (endSeed != nullptr)
        *endSeed = end->GetSeed();
}

void CContour::GrowDirtyRect(const CContour& contour, int32_t start, int32_t count, FRect* rect) {
    if (rect == nullptr || count <= 0)
        return;
    const int32_t n = contour.GetPointCount();
    if (start < 0 || (start != 0 && start >= n))
        throw EBadParam();
    int32_t index = n == 0 ? -1 : start;
    // k < n stops a closed contour after one lap, and index -1 stops an open one at its end. On 4
    // closed points, start 3 with count 2 covers points 3 and 0.
    for (int32_t k = 0; k < count && k < n && index >= 0; ++k) {
        // GetPoint's temporary reference is gone after this line; the contour's own reference
        // keeps the point alive for the reads below.
        const CBezPt& bezPt = contour.GetPoint(index)->GetBezPt();
        UGeom::RectIncludePointExact(*rect, bezPt.predecessor);
        UGeom::RectIncludePointExact(*rect, bezPt.anchor);
        UGeom::RectIncludePointExact(*rect, bezPt.successor);
        index = contour.OffsetIndex(index, 1);
    }
}

TRkPtr<IBezPointEnumeration> CContour::GetBezPointEnumeration(int32_t start, uint32_t flags) const {
    if (start < 0 || (start != 0 && start >= GetPointCount()))
        throw EBadParam();
    return CContourEnumeration::Create(m_points, start, m_closed, flags);
}

TRkPtr<IBezSegEnumeration> CContour::GetBezSegEnumeration(int32_t start, uint32_t flags) const {
    // Checked against segments, not points: an open contour of 4 points accepts starts 0 to 2.
    if (start < 0 || (start != 0 && start >= GetSegmentCount()))
        throw EBadParam();
    return CContourEnumeration::Create(m_points, start, m_closed, flags);
}

TRkPtr<IDbPointEnumeration> CContour::GetDbPointEnumeration() const {
    return CContourDbEnumeration::Create(m_points, m_closed);
}

TRkPtr<IDbSegEnumeration> CContour::GetDbSegEnumeration() const {
    return CContourDbEnumeration::Create(m_points, m_closed);
}

TRkPtr<IDbPointArrayAccessor> CContour::GetPointArray() const {
    return CContourPtArray::Create(GetDbPointEnumeration().Get());
}

// The segments into and out of a touched point change with it, so the run
// grows by the point before and the point after (when there are such).
void CContour::ReportEdit(IContourDirtyRectCalculator* calculator, FRect* rect, int32_t start,
                          int32_t count) {
    const int32_t n = GetPointCount();
    if (count <= 0 || n == 0)
        return;
    // Wraps the start on a closed contour; on an open one a start outside the points reports
    // nothing.
    const int32_t first = OffsetIndex(start, 0);
    if (first < 0)
        return;
    const int32_t before = OffsetIndex(first, -1);
    const int32_t from = before >= 0 ? before : first;
    // Summed in 64 bits because a count near INT32_MAX plus two neighbours would overflow.
    const int64_t span = int64_t(count) + (before >= 0 ? 1 : 0) + 1;
    // An open contour ends the run at its last point.
    const int64_t room = m_closed ? n : n - from;
    // On 5 open points, an edit of point 4 starts at 3 with span 3 but room 2, so 3 and 4 are
    // reported. On 5 closed points, an edit of point 0 starts at 4 and reports 4, 0 and 1.
    const int32_t total = int32_t(std::min<int64_t>(span, room));
    (calculator ? *calculator : static_cast<IContourDirtyRectCalculator&>(*this))
        .CalcDirtyRect(*this, from, total, rect);
}
