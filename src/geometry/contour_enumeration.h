#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"
#include "geometry/baz_info_list.h"
#include "geometry/point_enumeration.h"

class CContour;

// A polygon as a run of float points, for the scan converter.
class IDbPointArrayAccessor : public virtual IRkObject {
public:
    virtual int32_t GetCount() const = 0;
    // The index-th point; index must be below GetCount (checked in debug
    // builds only).
    virtual const FPoint* GetPoint(int32_t index) const = 0;
};

using ContourPoints = std::vector<TRkPtr<CBazInfoList>>;
using ContourArray = std::vector<TRkPtr<CContour>>;

// Walks of one contour's bezier points or segments over a snapshot of its
// point references: later insertions and deletions do not change the walk,
// changes to the point objects do. flags bit 0 cyclic (closed contours of 2
// or more points only; never ends by itself), bit 1 backward. first is true
// for point 0 and for the segment that starts at point 0.
class CContourEnumeration final : public CRkObject,
                                  public CBezPointEnumerationSide,
                                  public CBezSegEnumerationSide {
public:
    static constexpr uint32_t kCyclic = 1;
    static constexpr uint32_t kBackward = 2;

    static TRkPtr<CContourEnumeration> Create(const ContourPoints& points, int32_t start, bool closed,
                                              uint32_t flags);

    void Next(bool* first, CBezPt& point) override;
    void Next(bool* first, CBezPt& start, CBezPt& end) override;

protected:
    bool HasMorePoints() override;
    bool HasMoreSegments() override;

private:
    CContourEnumeration(int32_t start, int32_t count, bool closed, uint32_t flags);

    ContourPoints m_points;
    int32_t m_pointWrap;
    int32_t m_segmentWrap;
    int32_t m_pointCursor;
    int32_t m_segmentCursor;
    int32_t m_pointStop;
    int32_t m_segmentStop;
    int32_t m_last;
    int32_t m_step;
    bool m_cyclic;
    bool m_closingPending;
};

// Walks of one contour's flattened points or pairs, one segment at a time.
// The points of an open contour end with its last anchor; those of a closed
// one with its first anchor repeated. One point gives its anchor and no
// pair. first is true only for the very first element.
class CContourDbEnumeration final : public CRkObject,
                                    public CDbSegEnumerationSide,
                                    public CDbPointEnumerationSide {
public:
    static TRkPtr<CContourDbEnumeration> Create(const ContourPoints& points, bool closed);

    void Next(bool* first, CRealPt& point) override;
    void Next(bool* first, CRealPt& start, CRealPt& end) override;
    // Appends the points Next would still give, in order, as plain points:
    // each segment's flattening handed over whole, not a point per call.
    void AppendRemainingPoints(std::vector<FPoint>& out);

protected:
    bool HasMoreRealPoints() override;
    bool HasMoreRealSegments() override;

private:
    CContourDbEnumeration(int32_t count, bool closed);
    // The next segment's walk, or null at the end.
    TRkPtr<IDbPointEnumeration> ChoosePointWalk();
    TRkPtr<IDbSegEnumeration> ChooseSegmentWalk();

    ContourPoints m_points;
    TRkPtr<IDbPointEnumeration> m_pointWalk;
    TRkPtr<IDbSegEnumeration> m_segmentWalk;
    int32_t m_segmentCursor = 0;
    int32_t m_pointCursor = 0;
    int32_t m_lastIndex;
    // Each walk keeps its own closing flag, so one object may serve both.
    bool m_closingPointsPending;
    bool m_closingSegmentsPending;
    bool m_repeatFirstPending;
    bool m_singlePointPending;
    bool m_lastAnchorPending;
    bool m_firstPointPending = true;
    bool m_firstSegmentPending = true;
};

// The four walks over every contour of a list in order, passing over
// contours with nothing to give; first marks the start of each contour.
// Holds references to the contours, so the list may change or go away
// during the walk.
class CContourListEnum final : public CRkObject,
                               public CBezPointEnumerationSide,
                               public CBezSegEnumerationSide,
                               public CDbPointEnumerationSide,
                               public CDbSegEnumerationSide {
public:
    static TRkPtr<CContourListEnum> Create(const ContourArray& contours);

    void Next(bool* first, CBezPt& point) override;
    void Next(bool* first, CBezPt& start, CBezPt& end) override;
    void Next(bool* first, CRealPt& point) override;
    void Next(bool* first, CRealPt& start, CRealPt& end) override;

protected:
    bool HasMorePoints() override;
    bool HasMoreSegments() override;
    bool HasMoreRealPoints() override;
    bool HasMoreRealSegments() override;

private:
    CContourListEnum() = default;
    // The current walk of one kind with something left, moving on to later
    // contours as needed; null when none is left.
    template <class Walk, class MakeWalk>
    Walk* Current(TRkPtr<Walk>& walk, size_t& position, MakeWalk makeWalk);

    ContourArray m_contours;
    size_t m_bezPointPosition = 0;
    size_t m_bezSegmentPosition = 0;
    size_t m_realPointPosition = 0;
    size_t m_realSegmentPosition = 0;
    TRkPtr<IBezPointEnumeration> m_bezPoints;
    TRkPtr<IBezSegEnumeration> m_bezSegments;
    TRkPtr<IDbPointEnumeration> m_realPoints;
    TRkPtr<IDbSegEnumeration> m_realSegments;
};

// A growable polygon filled from flattened-point walks.
class CContourPtArray final : public CRkObject, public IDbPointArrayAccessor {
public:
    static constexpr int32_t kReservedPoints = 2048;

    // Filled from the walk when one is given (not closed).
    static TRkPtr<CContourPtArray> Create(IDbPointEnumeration* walk);
    // Appends every walked point; with close and at least one point walked,
    // the first of them once more.
    void AppendFrom(IDbPointEnumeration& walk, bool close);
    void Append(const FPoint& point);

    int32_t GetCount() const override { return int32_t(m_points.size()); }
    const FPoint* GetPoint(int32_t index) const override;

private:
    CContourPtArray();

    std::vector<FPoint> m_points;
};
