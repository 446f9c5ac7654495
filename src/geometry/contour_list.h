#pragma once

#include <cstdint>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"
#include "geometry/contour.h"
#include "geometry/contour_enumeration.h"

class CApuPath;
class CDbMask;
class CMatrix3x3;

// The geometry of a vector path: an ordered list of contours and a stamp
// from which the points its sink builds take their seeds. As a sink, every
// MoveTo starts a new contour and the other calls act on the last one (none:
// nothing happens); its edits report through the list's own calculator, so
// a derived class hears of each. Contours taken from another list by the
// shared operations stay shared until one list replaces them.
class CContourList : public CRkObject,
                     public virtual IBezAdder,
                     public virtual IContourDirtyRectCalculator {
public:
    using StampClock = uint32_t (*)();

    // Empty, stamped with the tick count, or with *stamp when given.
    static TRkPtr<CContourList> CreateWithStamp(const uint32_t* stamp);
    // The clock new lists take their stamp from (the platform tick count by
    // default); returns the one it replaces. Tests pin it.
    static StampClock SetStampClock(StampClock clock);

    // A new empty list of this kind, freshly stamped.
    virtual TRkPtr<CContourList> CreateEmpty() const;
    // CreateEmpty, then AssignShared(*this, empty) on it.
    virtual TRkPtr<CContourList> CloneShared(bool empty) const;
    // This list's contours become source's contour objects (none when
    // empty); the stamp becomes source's. Source may be this list.
    virtual void AssignShared(const CContourList& source, bool empty);
    // Transformed copies of source's contours; this list keeps its stamp.
    virtual void AssignTransformed(const CContourList& source, const CMatrix3x3* matrix, uint32_t unused);
    // Reversed copies of source's contours and source's stamp.
    virtual void AssignReversed(const CContourList& source);
    // An index outside the contours throws EArrayIndexOutOfBounds.
    virtual void RemoveContour(int32_t index);
    // CContour::MovePoints of all points with mask 7 on every contour; true
    // when anything moved.
    virtual bool MovePointsAll(double dx, double dy, bool selectedOnly);

    int32_t GetContourCount() const { return int32_t(m_contours.size()); }
    // With a reference added; outside the contours EArrayIndexOutOfBounds.
    TRkPtr<CContour> GetContour(int32_t index) const;
    const ContourArray& GetContours() const { return m_contours; }
    // Takes over the contour; null appends a new empty one.
    void AppendContour(TRkPtr<CContour> contour);
    TRkPtr<CContourList> ReversedCopy() const;
    TRkPtr<CContourList> SharedCopy() const { return CloneShared(false); }

    // The union of the contours' tight bounds, from the empty rectangle.
    void GetBounds(const CMatrix3x3* matrix, FRect& out) const;
    // One contour answers with its own walk (from 0, no flags); otherwise a
    // walk over all contours.
    TRkPtr<IBezSegEnumeration> GetBezSegEnumeration() const;
    TRkPtr<IDbSegEnumeration> GetDbSegEnumeration() const;
    // One contour: its own polygon. Otherwise one polygon of all contours,
    // each closed and bridged to and from (0, 0), whose even-odd fill is the
    // union of the contours' even-odd fills.
    TRkPtr<IDbPointArrayAccessor> GetPointArray() const;

    // Coverage of the list over bounds (the list's own bounds when null),
    // rounded out to whole pixels: one even-odd mask per contour, combined
    // by exclusive or, so overlapping contours cut holes in each other.
    // Bounds without area give an empty mask of {0, 0, 1, 1}.
    TRkPtr<CDbMask> MakeMask(bool antialias, const FRect* bounds) const;

    // An engine path of the contours (even-odd fill), each a cubic per
    // segment: every contour but the last is closed, the last too with
    // `closeAll` or when it ends on its start. Contours of fewer than two
    // points give nothing.
    TRkPtr<CApuPath> MakeApuPath(bool closeAll) const;
    // A list of this kind and stamp whose contours enclose the non-zero union
    // of these, with the uniform pen sample kept; this list itself when it
    // has no segment or the union leaves nothing.
    TRkPtr<CContourList> RemoveOverlaps() const;

    // Every contour in order replaced in place by its FitBeziers refit (the
    // list's stamp, all points): contour objects and closed flags stay, so
    // lists sharing a contour see the new points. A failure stops at its
    // contour, those before it already refitted.
    void RefitContours(bool keepOriginals);

    bool GetUniformBazInfo(CBazInfo& out) const;
    void SetBazInfoAll(const CBazInfo& sample);
    void SelectAll(bool select);
    int32_t CountSelected() const;
    int32_t GetTotalPointCount() const { return GetPointCount(); }
    uint32_t GetStamp() const { return m_stamp; }
    void SetStamp(uint32_t stamp) { m_stamp = stamp; }

    void MoveTo(const FPoint& point) override;
    void LineTo(const FPoint& point) override;
    void CurveTo(const FPoint& control1, const FPoint& control2, const FPoint& end) override;
    void ClosePath() override;
    int32_t GetPointCount() const override;

    void CalcDirtyRect(const CContour& contour, int32_t start, int32_t count, FRect* rect) override;

protected:
    explicit CContourList(uint32_t stamp) : m_stamp(stamp) {}
    static uint32_t NewStamp();
    // The last contour, or null without contours.
    CContour* LastContour() const { return m_contours.empty() ? nullptr : m_contours.back().Get(); }

    uint32_t m_stamp;
    ContourArray m_contours;
};
