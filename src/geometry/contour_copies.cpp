/*
 * Copies, reverses, measures and flattens whole contours. The copying operations build a fresh
 * list of cloned points, and those that replace this contour's own points swap the list in only
 * when it is complete, so a failure midway leaves the old points in place. The measuring methods
 * walk the segments, turn each pair of neighbouring points into a cubic and leave the arithmetic
 * to UBezier.
 */
#include "geometry/contour.h"

#include <algorithm>

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/matrix.h"
#include "geometry/baz_info.h"

namespace {

// Uses the two handles that face each other: the start's successor and the end's predecessor. The
// outer handles belong to the adjoining segments.
CBezCubic SegmentCubic(const CBezPt& start, const CBezPt& end) {
    return {start.anchor, start.successor, end.predecessor, end.anchor};
}

}  // namespace

TRkPtr<CContour> CContour::CopyRange(const CMatrix3x3* matrix, int32_t start, int32_t count) const {
    TRkPtr<CContour> copy = Create(0, 0);
    const int32_t n = GetPointCount();
    int32_t index = OffsetIndex(start, 0);
    // An empty contour accepts any start and gives an empty copy.
    if (index < 0 && n >= 1)
        throw EBadParam();
    // Clamping first lets INT32_MAX mean every point, and the closed test below relies on the
    // clamped value.
    count = std::min(count, n);
    UAlloc::TranslateBadAlloc([&] { copy->m_points.reserve(size_t(std::max(count, 0))); });
    // An open contour ends the loop through index -1: from 5 points, start 3 with count 4 copies
    // only points 3 and 4.
    for (int32_t k = 0; k < count && index >= 0; ++k) {
        copy->m_points.push_back(GetPoint(index)->CloneTransformed(matrix));
        index = OffsetIndex(index, 1);
    }
    // A full copy of a closed contour stays closed from whichever point it starts; a partial one
    // is open, since its ends were not joined.
    copy->m_closed = count == n && m_closed;
    return copy;
}

TRkPtr<CContour> CContour::CloneTransformed(const CMatrix3x3* matrix) const {
    return CopyRange(matrix, 0, INT32_MAX);
}

// The clones are made before anything is released, so the source may be
// this contour and a failed clone leaves the points as they were.
void CContour::CopyFrom(const CContour* source) {
    if (source == nullptr)
        throw EInternalError();
    ContourPoints clones;
    UAlloc::TranslateBadAlloc([&] { clones.reserve(source->m_points.size()); });
    for (int32_t i = 0; i < source->GetPointCount(); ++i)
        clones.push_back(source->GetPoint(i)->Clone());
    m_points.swap(clones);
}

// Reversed, the segment a -> b becomes b -> a, which starts at b: b takes
// the run of a's segment backwards, that is b's own first sample (the run's
// end) followed by a's samples 1..k-1 in reverse order. The first point of
// an open contour has no segment into it and ends the reversed contour with
// its first sample alone. Flattened points of the old direction are dropped.
TRkPtr<CContour> CContour::Reversed() const {
    const int32_t n = GetPointCount();
    TRkPtr<CContour> reversed = Create(n, 0);
    reversed->m_closed = m_closed;
    for (int32_t i = n - 1; i >= 0; --i) {
        const CBazInfoList& original = *GetPoint(i);
        TRkPtr<CBazInfoList> point = original.Clone();
        CBezPt bezPt = point->GetBezPt();
        // The handle that led out of the point now leads into it.
        std::swap(bezPt.predecessor, bezPt.successor);
        point->StoreBezPt(bezPt);
        CBazInfo run[kMaxRunSamples];
        run[0] = original.GetFirstBazInfo();
        int32_t count = 1;
        // On a closed contour this wraps, so point 0 takes its samples from the closing segment.
        const int32_t previous = OffsetIndex(i, -1);
        if (previous >= 0) {
            CBazInfo before[kMaxSegmentSamples];
            const int32_t k = GetPoint(previous)->GetBazInfos(before);
            // If a holds s0, s1, s2 and b begins with t0, the old run is s0 s1 s2 t0. b now stores
            // t0, s2, s1; s0 is left out because it is a's own first sample and ends the run from
            // there.
            for (int32_t j = k - 1; j >= 1; --j)
                run[count++] = before[j];
        }
        point->SetBazInfosClearRealPts(count, run);
        reversed->m_points.push_back(std::move(point));
    }
    return reversed;
}

void CContour::GetBounds(const CMatrix3x3* matrix, FRect& out) const {
    out = kEmptyFRect;
    const int32_t n = GetPointCount();
    // A single point has no segment to walk, so its box is the anchor alone, handles ignored.
    if (n == 1) {
        FPoint anchor = GetPoint(0)->GetBezPt().anchor;
        if (matrix != nullptr)
            matrix->TransformPoint(anchor, anchor);
        UGeom::RectIncludePointExact(out, anchor);
        return;
    }
    if (n < 2)
        return;
    const TRkPtr<IBezSegEnumeration> walk = GetBezSegEnumeration(0, 0);
    while (walk->HasMore()) {
        CBezPt start;
        CBezPt end;
        walk->Next(nullptr, start, end);
        CBezCubic cubic = SegmentCubic(start, end);
        // The curve is transformed before it is measured, because transforming a finished box
        // would not stay tight under a rotation.
        UBezier::Transform(cubic, matrix);
        FRect bounds;
        UBezier::GetBounds(cubic, bounds);
        UGeom::UnionRect(out, bounds);
    }
}

// Needs no derivative solving, but the box can exceed the one from GetBounds, since handles may
// lie off the curve.
void CContour::GetControlBounds(FRect& out) const {
    out = kEmptyFRect;
    for (int32_t i = 0; i < GetPointCount(); ++i) {
        const CBezPt& bezPt = PointAt(i).GetBezPt();
        UGeom::RectIncludePointExact(out, bezPt.predecessor);
        UGeom::RectIncludePointExact(out, bezPt.anchor);
        UGeom::RectIncludePointExact(out, bezPt.successor);
    }
}

double CContour::GetLength() const {
    if (GetPointCount() < 2)
        return 0.0;
    double length = 0.0;
    const TRkPtr<IBezSegEnumeration> walk = GetBezSegEnumeration(0, 0);
    while (walk->HasMore()) {
        CBezPt start;
        CBezPt end;
        walk->Next(nullptr, start, end);
        // Sums flattened polylines, so a curved segment counts slightly less than its true arc
        // length.
        length += UBezier::GetLength(SegmentCubic(start, end));
    }
    return length;
}

bool CContour::GetUniformBazInfo(CBazInfo& out) const {
    const int32_t n = GetPointCount();
    if (n == 0)
        return true;
    CBazInfo common;
    if (!GetPoint(0)->GetUniformBazInfo(common))
        return false;
    for (int32_t i = 1; i < n; ++i) {
        CBazInfo sample;
        if (!GetPoint(i)->GetUniformBazInfo(sample) || !(sample == common))
            return false;
    }
    // Written only once every point agrees, so a false result leaves out untouched.
    out = common;
    return true;
}

void CContour::SetBazInfoAll(const CBazInfo& sample) {
    for (int32_t i = 0; i < GetPointCount(); ++i)
        GetPoint(i)->SetSingleBazInfo(sample);
}

bool CContour::AreAllPointsPlain() const {
    for (int32_t i = 0; i < GetPointCount(); ++i)
        if (!GetPoint(i)->IsPlainCorner())
            return false;
    return true;
}

void CContour::ConvertCurvesToPoints(bool markAnchors, int32_t* indexA, int32_t* indexB) {
    // A contour of plain corners, or an empty one, is left as it is: both indexes stay valid and
    // markAnchors has no effect.
    if (AreAllPointsPlain())
        return;
    ContourPoints converted;
    // anchor counts the old anchors met so far, newIndex the points produced. With three flattened
    // points between anchors 0 and 1, anchor 1 arrives at newIndex 4, so an index of 1 becomes 4.
    int32_t anchor = 0;
    int32_t newIndex = 0;
    bool trackA = indexA != nullptr;
    bool trackB = indexB != nullptr;
    int32_t remappedA = trackA ? *indexA : 0;
    int32_t remappedB = trackB ? *indexB : 0;
    const TRkPtr<IDbPointEnumeration> walk = GetDbPointEnumeration();
    while (walk->HasMore()) {
        CRealPt record;
        walk->Next(nullptr, record);
        const bool isAnchor = (record.flags & CRealPt::kSegmentStart) != 0;
        CBezPt corner;
        corner.SetCornerFromPoint(record.GetPoint());
        const CBazInfo sample = record.GetBazInfo();
        TRkPtr<CBazInfoList> point = CBazInfoList::Create(&corner, &sample, record.seed);
        if (isAnchor && trackA && remappedA == anchor) {
            remappedA = newIndex;
            // Tracking stops at the first match. Otherwise the remapped value, now a new index
            // such as 4, would match again when the anchor count reached 4.
            trackA = false;
        }
        if (isAnchor && trackB && remappedB == anchor) {
            remappedB = newIndex;
            trackB = false;
        }
        if (markAnchors && isAnchor)
            point->SetKeyPoint();
        // The number of flattened points is not known beforehand, so each append may allocate and
        // is guarded.
        UAlloc::TranslateBadAlloc([&] { converted.push_back(std::move(point)); });
        ++newIndex;
        if (isAnchor)
            ++anchor;
    }
    // The points are exchanged and the caller's indexes written only after the whole walk, so an
    // exception before this changes neither. An index that matched no anchor is returned
    // unchanged.
    m_points.swap(converted);
    if (indexA != nullptr)
        *indexA = remappedA;
    if (indexB != nullptr)
        *indexB = remappedB;
}
