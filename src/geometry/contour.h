#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"
#include "geometry/baz_info_list.h"
#include "geometry/bez_point.h"
#include "geometry/bezier.h"

class CContour;

// Hears which points an edit of a contour touches: count points from start.
// rect, when given, is grown to cover them.
class IContourDirtyRectCalculator : public virtual IRkObject {
public:
    virtual void CalcDirtyRect(const CContour& contour, int32_t start, int32_t count, FRect* rect) = 0;
};

// Hears nothing: for callers whose edits need no area (the reader, the
// simplification, the adder operations of a contour).
class CContourDirtyRectIgnorer final : public CRkObject, public IContourDirtyRectCalculator {
public:
    static TRkPtr<CContourDirtyRectIgnorer> Create();
    // The process-wide instance; never released.
    static CContourDirtyRectIgnorer& Shared();
    void CalcDirtyRect(const CContour&, int32_t, int32_t, FRect*) override {}

private:
    CContourDirtyRectIgnorer() = default;
};

// A run of bezier points, open or closed. Segment i runs from point i to
// point i + 1; a closed contour also has the closing segment from its last
// point to its first. Entries are never null in a contour built by the
// library; GetPoint refuses a null one with EInternalError.
class CContour : public CRkObject, public virtual IContourDirtyRectCalculator {
public:
    // Open, with room for max(capacity, count) points, holding count new
    // all-zero points. Negative values throw EBadParam.
    static TRkPtr<CContour> Create(int32_t capacity, int32_t count);
    static TRkPtr<CContour> CreateSized(int32_t count) { return Create(count, count); }

    int32_t GetPointCount() const { return int32_t(m_points.size()); }
    // 0 below 2 points, else n - 1 open and n closed.
    int32_t GetSegmentCount() const;
    bool IsClosed() const { return m_closed; }

    // index + delta when inside 0..n-1; else wrapped on a closed contour
    // (0 when empty), else clamped to 0 or n - 1 when asked, else -1.
    int32_t OffsetIndex(int32_t index, int32_t delta, bool wrap = true, bool clamp = false) const;

    // The point, with a reference added. Outside 0..n-1 throws
    // EArrayIndexOutOfBounds; a null entry EInternalError.
    TRkPtr<CBazInfoList> GetPoint(int32_t index) const;
    // The records of count points from start; every index must be valid.
    void GetBezPts(int32_t start, int32_t count, CBezPt* out) const;
    // CBazInfoList::GetBazInfos of the point (so at least 1) and its seed.
    int32_t GetPointBazInfos(int32_t index, CBazInfo* out, uint16_t* seed) const;
    // Drops the point's flattened points; an index outside 0..n-1 (such as
    // -1 from OffsetIndex) is ignored.
    void ClearRealPts(int32_t index);
    // The segment from index to the next point: its cubic, its run of
    // samples (start's samples then end's first), both key flags and both
    // seeds, each written when asked. The last point of an open contour has
    // no segment: EArrayIndexOutOfBounds.
    void GetSegmentInfo(int32_t index, CBezCubic* cubic, CBazInfoSamples* samples, uint8_t* startKey,
                        uint8_t* endKey, uint16_t* startSeed, uint16_t* endSeed) const;

    // Grows rect by the three positions of count points from start, wrapping
    // past the end of a closed contour. Nothing without rect or for count <= 0;
    // a start outside the points throws EBadParam.
    void CalcDirtyRect(const CContour& contour, int32_t start, int32_t count, FRect* rect) override;

protected:
    CContour() = default;

    // The entry itself (no reference added); index must be valid.
    CBazInfoList& PointAt(int32_t index) const { return *m_points[size_t(index)]; }

    std::vector<TRkPtr<CBazInfoList>> m_points;
    bool m_closed = false;
};
