#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"
#include "geometry/baz_info_list.h"
#include "geometry/bez_point.h"
#include "geometry/bezier.h"
#include "geometry/contour_enumeration.h"

class CContour;
class CMatrix3x3;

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
    // The process-wide instance, borrowed for a call; released at unload.
    static CContourDirtyRectIgnorer& Shared();
    void CalcDirtyRect(const CContour&, int32_t, int32_t, FRect*) override {}

private:
    CContourDirtyRectIgnorer() = default;
};

// The path sink: outlines from the path engine, text or the reader are
// poured into a contour or a list through these.
class IBezAdder : public virtual IRkObject {
public:
    virtual void MoveTo(const FPoint& point) = 0;
    virtual void LineTo(const FPoint& point) = 0;
    virtual void CurveTo(const FPoint& control1, const FPoint& control2, const FPoint& end) = 0;
    virtual void ClosePath() = 0;
    virtual int32_t GetPointCount() const = 0;
};

// A run of bezier points, open or closed. Segment i runs from point i to
// point i + 1; a closed contour also has the closing segment from its last
// point to its first. Entries are never null in a contour built by the
// library; GetPoint refuses a null one with EInternalError.
//
// Edits report the points whose segments they change to a dirty-rectangle
// calculator (null: this contour's own CalcDirtyRect): the touched run and
// its neighbours on both sides, wrapping on a closed contour. Indexes are
// signed; every walk over count points steps with OffsetIndex and stops at
// the end of an open contour.
class CContour : public CRkObject,
                 public virtual IContourDirtyRectCalculator,
                 public virtual IBezAdder {
public:
    static constexpr uint32_t kWalkCyclic = CContourEnumeration::kCyclic;
    static constexpr uint32_t kWalkBackward = CContourEnumeration::kBackward;

    // Open, with room for max(capacity, count) points, holding count new
    // all-zero points. Negative values throw EBadParam.
    static TRkPtr<CContour> Create(int32_t capacity, int32_t count);
    static TRkPtr<CContour> CreateSized(int32_t count) { return Create(count, count); }

    int32_t GetPointCount() const override { return int32_t(m_points.size()); }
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
    void CalcDirtyRect(const CContour& contour, int32_t start, int32_t count, FRect* rect) override {
        GrowDirtyRect(contour, start, count, rect);
    }
    // The rule above, shared by every calculator that reports areas.
    static void GrowDirtyRect(const CContour& contour, int32_t start, int32_t count, FRect* rect);

    // Walks. A start below 0, or other than 0 and not below the point
    // (segment) count, throws EBadParam.
    TRkPtr<IBezPointEnumeration> GetBezPointEnumeration(int32_t start, uint32_t flags) const;
    TRkPtr<IBezSegEnumeration> GetBezSegEnumeration(int32_t start, uint32_t flags) const;
    TRkPtr<IDbPointEnumeration> GetDbPointEnumeration() const;
    TRkPtr<IDbSegEnumeration> GetDbSegEnumeration() const;
    // The flattened polygon, closed for a closed contour.
    TRkPtr<IDbPointArrayAccessor> GetPointArray() const;

    // Copies. CopyRange takes up to count points from start (wrapping on a
    // closed contour; EBadParam when start gives no index on a non-empty
    // contour); the copy is closed when it holds every point of a closed
    // contour. Flattened points survive only a pure translation.
    TRkPtr<CContour> CopyRange(const CMatrix3x3* matrix, int32_t start, int32_t count) const;
    TRkPtr<CContour> CloneTransformed(const CMatrix3x3* matrix) const;
    TRkPtr<CContour> Clone() const { return CloneTransformed(nullptr); }
    // Replaces the points by clones of source's (which may be this contour);
    // the closed flag stays. Null throws EInternalError.
    void CopyFrom(const CContour* source);
    // The same curve run the other way; each segment keeps its pen data,
    // reversed. Flattened points are dropped.
    TRkPtr<CContour> Reversed() const;

    // A refit of count points from start (0x7fffffff: all) with fewer
    // cubics: simplified at the "BezFitTolerance2" tolerance, then at tighter
    // ones down the preferences' schedule until the length stays within
    // "BezFitMaxPctLenDiff" of this contour's; the last try is returned
    // either way. stamp seeds new points; keepOriginals stores the replaced
    // points on each output point. This contour is not changed.
    TRkPtr<CContour> FitBeziers(uint32_t stamp, int32_t start, int32_t count, bool keepOriginals) const;

    // The tight bounds of the curve (of its transform when given), from the
    // empty rectangle.
    void GetBounds(const CMatrix3x3* matrix, FRect& out) const;
    // The bounds of every anchor and handle.
    void GetControlBounds(FRect& out) const;
    double GetLength() const;
    // True when every point has one and the same sample and no flattened
    // points (out: that sample); true for an empty contour, out untouched.
    bool GetUniformBazInfo(CBazInfo& out) const;
    void SetBazInfoAll(const CBazInfo& sample);
    bool AreAllPointsPlain() const;
    // Replaces curves by corner points at the flattened positions (a closed
    // contour keeps its first anchor repeated at the end), each with its
    // flattened sample and seed; markAnchors sets the key flag on the points
    // made from anchors. indexA and indexB, when given, are remapped from an
    // anchor index to the index of the point made from that anchor.
    void ConvertCurvesToPoints(bool markAnchors, int32_t* indexA, int32_t* indexB);

    // Editing. samples: a run whose first count - 1 samples belong to the
    // start of a segment and the last to its end (at most 65; where the start
    // part is stored, a count it cannot take throws EBadParam before anything
    // changes; MoveTo keeps the first sample only, and the first point of an
    // empty contour the last). seedSource, when given, makes seeds from its
    // value, the point count and the position. An edit at an index, even of
    // no points, drops the stored flattened points of the point before it
    // (the building operations excepted).
    void SetBezPts(int32_t start, int32_t count, const CBezPt* points,
                   IContourDirtyRectCalculator* calculator, FRect* rect);
    void InsertPointsWorker(int32_t index, int32_t count, const CBezPt* points, const CBazInfo* sample,
                            IContourDirtyRectCalculator* calculator, FRect* rect, uint16_t seed,
                            const uint32_t* seedSource, bool clearPrevious);
    void InsertBezPts(int32_t index, int32_t count, const CBezPt* points, const CBazInfo* sample,
                      IContourDirtyRectCalculator* calculator, FRect* rect, uint16_t seed,
                      const uint32_t* seedSource);
    // Not atomic: a run passing the end of an open contour (or outrunning a
    // closed one) throws EBadParam after removing what it could.
    void DeletePoints(int32_t start, int32_t count, bool mergeSamples,
                      IContourDirtyRectCalculator* calculator, FRect* rect);
    void SetPoint(int32_t index, const CBezPt& bezPt, int32_t sampleCount, const CBazInfo* samples,
                  uint16_t seed, const CContour* realPts);
    void SetPointBazInfos(int32_t index, int32_t count, const CBazInfo* samples, const uint16_t* seed,
                          IContourDirtyRectCalculator* calculator, FRect* rect);
    void SetPointBazInfosValue(int32_t index, int32_t count, const CBazInfo* samples, uint16_t seed,
                               IContourDirtyRectCalculator* calculator, FRect* rect) {
        SetPointBazInfos(index, count, samples, &seed, calculator, rect);
    }
    // The point stores one flattened point per point of source (its anchor,
    // first sample and seed); null drops them. Index outside: EBadParam.
    void SetPointRealPts(int32_t index, const CContour* source);
    // True when anything moved. A move of every point with mask 7 keeps the
    // flattened points; any other drops those of the touched segments.
    bool MovePoints(int32_t start, int32_t count, uint8_t parts, bool selectedOnly, double dx, double dy);
    void SetSelected(int32_t start, int32_t count, bool select);
    // Points whose anchor lies in the rectangle (edges included) are
    // selected, or toggled; returns how many. An inverted rectangle hits none.
    int32_t SelectInRect(const FRect& rect, bool toggle);
    int32_t CountSelected() const;
    // With merge, closing drops a last point that repeats the first.
    void SetClosed(bool closed, bool mergeEnds);

    void MoveTo(const FPoint& point, const CBazInfoSamples* samples,
                IContourDirtyRectCalculator* calculator, FRect* rect, uint16_t seed,
                const uint32_t* seedSource);
    void LineTo(const FPoint& point, const CBazInfoSamples* samples,
                IContourDirtyRectCalculator* calculator, FRect* rect, uint16_t seed,
                const uint32_t* seedSource);
    // Controls on the chord's line (within 0.1 percent) make a line.
    void CurveTo(const FPoint& control1, const FPoint& control2, const FPoint& end,
                 const CBazInfoSamples* samples, IContourDirtyRectCalculator* calculator, FRect* rect,
                 uint16_t seed, const uint32_t* seedSource);
    void ClosePath(IContourDirtyRectCalculator* calculator, FRect* rect, uint16_t seed,
                   const uint32_t* seedSource);

    // The sink: no samples, no reports, seed 0.
    void MoveTo(const FPoint& point) override;
    void LineTo(const FPoint& point) override;
    void CurveTo(const FPoint& control1, const FPoint& control2, const FPoint& end) override;
    void ClosePath() override;

protected:
    CContour() = default;

    // The entry itself (no reference added); index must be valid.
    CBazInfoList& PointAt(int32_t index) const { return *m_points[size_t(index)]; }
    // Reports the run of count points from start with a neighbour on each
    // side; nothing for an empty run.
    void ReportEdit(IContourDirtyRectCalculator* calculator, FRect* rect, int32_t start,
                    int32_t count);
    uint32_t SetLastSuccessor(const FPoint& successor, const CBazInfoSamples* samples);
    // Appends one point built by the path operations.
    void AppendBuiltPoint(const CBezPt& bezPt, const CBazInfoSamples* samples,
                          IContourDirtyRectCalculator* calculator, FRect* rect, uint16_t seed,
                          const uint32_t* seedSource);

    ContourPoints m_points;
    bool m_closed = false;
};
