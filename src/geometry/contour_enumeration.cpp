/*
 * Walks contours as bezier points, bezier segments, flattened points or flattened pairs.
 * CContourEnumeration steps separate cursors for points and segments over one contour;
 * CContourDbEnumeration asks each point for a walk of the segment to the next and drains these in
 * turn; CContourListEnum chains such walks over several contours. In the last two, the HasMore
 * methods move on to the next walk that has something left, and Next calls them first, so it can
 * be used without asking beforehand. CContourPtArray collects flattened points into one polygon.
 */
#include "geometry/contour_enumeration.h"

#include <cassert>

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "geometry/contour.h"
#include "geometry/segment_enumeration.h"

CContourEnumeration::CContourEnumeration(int32_t start, int32_t count, bool closed, uint32_t flags)
    : m_pointCursor(start), m_segmentCursor(start), m_last(count - 1) {
    const bool backward = (flags & kBackward) != 0;
    m_step = backward ? -1 : 1;
    m_pointStop = backward ? -1 : count;
    // The ordinary segments run from index 0 to count - 2, and the one from the last point to
    // point 0 is handled apart. Forward with 4 points, the cursor gives 0, 1, 2 and stops at 3.
    m_segmentStop = backward ? -1 : count - 1;
    m_pointWrap = backward ? count - 1 : 0;
    // A backward round restarts at count - 2, because the closing segment from count - 1 has just
    // been given when the cursor wraps.
    m_segmentWrap = backward ? count - 2 : 0;
    m_cyclic = (flags & kCyclic) != 0 && closed && count >= 2;
    m_closingPending = closed && count >= 2;
    // Fewer than 2 points have no segment, so the segment walk starts at its stop; an empty
    // contour gets the same for points below.
    if (count < 2)
        m_segmentStop = start;
    if (count == 0)
        m_pointStop = start;
}

TRkPtr<CContourEnumeration> CContourEnumeration::Create(const ContourPoints& points, int32_t start,
                                                        bool closed, uint32_t flags) {
    TRkPtr<CContourEnumeration> walk = RkAdopt(
        new (std::nothrow) CContourEnumeration(start, int32_t(points.size()), closed, flags));
    UAlloc::TranslateBadAlloc([&] { walk->m_points = points; });
    return walk;
}

bool CContourEnumeration::HasMorePoints() { return m_cyclic || m_pointCursor != m_pointStop; }

void CContourEnumeration::Next(bool* first, CBezPt& point) {
    if (m_pointCursor == m_pointStop) {
        if (!m_cyclic)
            throw ENoSuchElement();
        // The wrap happens on the call after the last point, so the cursor may rest on the stop
        // value between calls.
        m_pointCursor = m_pointWrap;
    }
    if (first != nullptr)
        *first = m_pointCursor == 0;
    point = m_points[size_t(m_pointCursor)]->GetBezPt();
    m_pointCursor += m_step;
}

bool CContourEnumeration::HasMoreSegments() {
    return m_cyclic || m_segmentCursor != m_segmentStop || m_closingPending;
}

void CContourEnumeration::Next(bool* first, CBezPt& start, CBezPt& end) {
    if (m_segmentCursor == m_segmentStop) {
        // The closing segment comes at the stop value. A closed triangle walked from 0 gives 0-1,
        // 1-2 and then 2-0. A cyclic walk leaves the flag set, so the segment returns in each
        // round.
        if (!m_closingPending)
            throw ENoSuchElement();
        if (first != nullptr)
            *first = false;
        start = m_points[size_t(m_last)]->GetBezPt();
        end = m_points[0]->GetBezPt();
        if (m_cyclic)
            m_segmentCursor = m_segmentWrap;
        else
            m_closingPending = false;
        return;
    }
    if (first != nullptr)
        *first = m_segmentCursor == 0;
    // Segments keep their start-to-end direction in a backward walk too; only their order is
    // reversed. With 4 points, cursor 3 pairs point 3 with point 0.
    const int32_t next = m_segmentCursor == m_last ? 0 : m_segmentCursor + 1;
    start = m_points[size_t(m_segmentCursor)]->GetBezPt();
    end = m_points[size_t(next)]->GetBezPt();
    // A backward walk that starts on the closing segment has handed it out
    // here; it must not come again at the walk's end.
    if (m_segmentCursor == m_last && !m_cyclic)
        m_closingPending = false;
    m_segmentCursor += m_step;
}

// With fewer than 2 points m_lastIndex is 0, so both cursors are at their end from the start and
// only the single-point flag can yield anything.
CContourDbEnumeration::CContourDbEnumeration(int32_t count, bool closed)
    : m_lastIndex(count >= 2 ? count - 1 : 0),
      m_closingPointsPending(closed && count >= 2),
      m_closingSegmentsPending(closed && count >= 2),
      m_repeatFirstPending(closed && count >= 2),
      m_singlePointPending(count == 1),
      m_lastAnchorPending(count >= 2) {}

TRkPtr<CContourDbEnumeration> CContourDbEnumeration::Create(const ContourPoints& points, bool closed) {
    TRkPtr<CContourDbEnumeration> walk =
        RkAdopt(new (std::nothrow) CContourDbEnumeration(int32_t(points.size()), closed));
    UAlloc::TranslateBadAlloc([&] { walk->m_points = points; });
    return walk;
}

// Each segment gives its points up to, not including, its end anchor; the
// walk ends with the last anchor alone, or the first one on a closed contour.
TRkPtr<IDbPointEnumeration> CContourDbEnumeration::ChoosePointWalk() {
    if (m_singlePointPending) {
        m_singlePointPending = false;
        return m_points[0]->GetDbPointEnumeration(nullptr);
    }
    // A closed contour of 3 points gives the walks 0-1, 1-2 and 2-0 and then anchor 0 alone; an
    // open one gives 0-1, 1-2 and anchor 2.
    if (m_pointCursor >= m_lastIndex) {
        if (m_closingPointsPending) {
            m_closingPointsPending = false;
            return m_points[size_t(m_pointCursor)]->GetDbPointEnumeration(m_points[0].Get());
        }
        if (m_lastAnchorPending) {
            m_lastAnchorPending = false;
            // m_repeatFirstPending is not cleared by the walk and serves as the mark of a closed
            // contour, since m_closingPointsPending is already false by now.
            const size_t anchor = m_repeatFirstPending ? 0 : size_t(m_lastIndex);
            return m_points[anchor]->GetDbPointEnumeration(nullptr);
        }
        return nullptr;
    }
    ++m_pointCursor;
    return m_points[size_t(m_pointCursor - 1)]->GetDbPointEnumeration(m_points[size_t(m_pointCursor)].Get());
}

TRkPtr<IDbSegEnumeration> CContourDbEnumeration::ChooseSegmentWalk() {
    if (m_segmentCursor >= m_lastIndex) {
        if (!m_closingSegmentsPending)
            return nullptr;
        m_closingSegmentsPending = false;
        return m_points[size_t(m_lastIndex)]->GetDbSegEnumeration(m_points[0].Get());
    }
    ++m_segmentCursor;
    return m_points[size_t(m_segmentCursor - 1)]->GetDbSegEnumeration(
        m_points[size_t(m_segmentCursor)].Get());
}

bool CContourDbEnumeration::HasMoreRealPoints() {
    // A loop, not a single test, because a chosen walk may be empty. After the end further calls
    // keep returning false, as the cursor and flags no longer change.
    while (!m_pointWalk || !m_pointWalk->HasMore()) {
        m_pointWalk = ChoosePointWalk();
        if (!m_pointWalk)
            return false;
    }
    return true;
}

void CContourDbEnumeration::Next(bool* first, CRealPt& point) {
    if (!HasMoreRealPoints())
        throw ENoSuchElement();
    if (first != nullptr)
        *first = m_firstPointPending;
    m_firstPointPending = false;
    m_pointWalk->Next(nullptr, point);
}

void CContourDbEnumeration::AppendRemainingPoints(std::vector<FPoint>& out) {
    while (HasMoreRealPoints()) {
        // Points taken in bulk count as given, so a later Next will not report first.
        m_firstPointPending = false;
        // The bulk call has to drain the walk, because the loop moves on only when that walk
        // reports nothing more.
        if (auto* pieces = dynamic_cast<CBezBazEnumeration*>(m_pointWalk.Get())) {
            pieces->AppendRemainingPoints(out);
            continue;
        }
        CRealPt point;
        m_pointWalk->Next(nullptr, point);
        out.push_back(point.GetPoint());
    }
}

bool CContourDbEnumeration::HasMoreRealSegments() {
    while (!m_segmentWalk || !m_segmentWalk->HasMore()) {
        m_segmentWalk = ChooseSegmentWalk();
        if (!m_segmentWalk)
            return false;
    }
    return true;
}

void CContourDbEnumeration::Next(bool* first, CRealPt& start, CRealPt& end) {
    if (!HasMoreRealSegments())
        throw ENoSuchElement();
    if (first != nullptr)
        *first = m_firstSegmentPending;
    m_firstSegmentPending = false;
    m_segmentWalk->Next(nullptr, start, end);
}

TRkPtr<CContourListEnum> CContourListEnum::Create(const ContourArray& contours) {
    TRkPtr<CContourListEnum> walk = RkAdopt(new (std::nothrow) CContourListEnum());
    UAlloc::TranslateBadAlloc([&] { walk->m_contours = contours; });
    return walk;
}

template <class Walk, class MakeWalk>
Walk* CContourListEnum::Current(TRkPtr<Walk>& walk, size_t& position, MakeWalk makeWalk) {
    while (!walk || !walk->HasMore()) {
        walk = nullptr;
        if (position >= m_contours.size())
            return nullptr;
        // The position advances as the contour is taken, so it names the next one to visit. A
        // contour's walk is made only when its turn comes, and null entries are passed over.
        const TRkPtr<CContour>& contour = m_contours[position++];
        if (contour)
            walk = makeWalk(*contour);
    }
    return walk.Get();
}

bool CContourListEnum::HasMorePoints() {
    // The inner walk must be non-cyclic, or the list would never get past its first closed
    // contour.
    return Current(m_bezPoints, m_bezPointPosition,
                   [](const CContour& c) { return c.GetBezPointEnumeration(0, 0); }) != nullptr;
}

bool CContourListEnum::HasMoreSegments() {
    return Current(m_bezSegments, m_bezSegmentPosition,
                   [](const CContour& c) { return c.GetBezSegEnumeration(0, 0); }) != nullptr;
}

bool CContourListEnum::HasMoreRealPoints() {
    return Current(m_realPoints, m_realPointPosition,
                   [](const CContour& c) { return c.GetDbPointEnumeration(); }) != nullptr;
}

bool CContourListEnum::HasMoreRealSegments() {
    return Current(m_realSegments, m_realSegmentPosition,
                   [](const CContour& c) { return c.GetDbSegEnumeration(); }) != nullptr;
}

void CContourListEnum::Next(bool* first, CBezPt& point) {
    if (!HasMorePoints())
        throw ENoSuchElement();
    m_bezPoints->Next(first, point);
}

void CContourListEnum::Next(bool* first, CBezPt& start, CBezPt& end) {
    if (!HasMoreSegments())
        throw ENoSuchElement();
    m_bezSegments->Next(first, start, end);
}

void CContourListEnum::Next(bool* first, CRealPt& point) {
    if (!HasMoreRealPoints())
        throw ENoSuchElement();
    m_realPoints->Next(first, point);
}

void CContourListEnum::Next(bool* first, CRealPt& start, CRealPt& end) {
    if (!HasMoreRealSegments())
        throw ENoSuchElement();
    m_realSegments->Next(first, start, end);
}

CContourPtArray::CContourPtArray() {
    // Room taken up front lets polygons up to this size grow without reallocating.
    UAlloc::TranslateBadAlloc([&] { m_points.reserve(kReservedPoints); });
}

TRkPtr<CContourPtArray> CContourPtArray::Create(IDbPointEnumeration* walk) {
    TRkPtr<CContourPtArray> array =
        UAlloc::TranslateBadAlloc([&] { return RkAdopt(new (std::nothrow) CContourPtArray()); });
    if (walk != nullptr)
        array->AppendFrom(*walk, false);
    return array;
}

void CContourPtArray::AppendFrom(IDbPointEnumeration& walk, bool close) {
    // The array may already hold other points, so closing must repeat the first point of this
    // walk, not of the array. With 1 point stored and 4 walked, index 1 is repeated at index 5.
    const size_t firstIndex = m_points.size();
    // A contour's own walk hands over whole segments: the same points, in
    // bulk; any other walk (and the end of this one) point by point.
    if (auto* contourWalk = dynamic_cast<CContourDbEnumeration*>(&walk))
        UAlloc::TranslateBadAlloc([&] { contourWalk->AppendRemainingPoints(m_points); });
    while (walk.HasMore()) {
        CRealPt point;
        walk.Next(nullptr, point);
        Append(point.GetPoint());
    }
    if (close && m_points.size() > firstIndex) {
        const FPoint first = m_points[firstIndex];
        Append(first);
    }
}

void CContourPtArray::Append(const FPoint& point) {
    UAlloc::TranslateBadAlloc([&] { m_points.push_back(point); });
}

const FPoint* CContourPtArray::GetPoint(int32_t index) const {
    assert(index >= 0 && index < GetCount());
    // Points into the vector's storage, so a later Append may invalidate it.
    return &m_points[size_t(index)];
}
