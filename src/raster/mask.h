#pragma once

#include <cstdint>

#include "framework/geometry/geometry_types.h"
#include "framework/core/object.h"
#include "raster/component_plane.h"
#include "raster/pixel_processor.h"
#include "raster/rect_utils.h"

class CMatrix3x3;
class ICompEnumerator;

// The 8-bit coverage or selection plane of the engine: element masks,
// coverage of filled outlines, soft edges of effects, brush dabs. Values run
// from 0 (outside) to 255 (fully inside) over a component plane placed in the
// common integer coordinate space; values outside the bounds count as 0.
// Beside the plane a mask records how its edge was softened (the edge
// fields), which the selection operations use to soften a new edge alike.
//
// A mask several holders see is written by none of them: every operation
// that computes values makes a new mask (sharing bytes copy-on-write where it
// can) or writes a destination given to it. Allocation failures throw
// EOutOfMem; value access clips silently to the bounds.
class CDbMask : public CRkObject {
public:
    enum EEdgeKind : uint32_t { kEdgeHard = 0, kEdgeShifted = 1, kEdgeBlurred = 2 };
    enum ESelectionMode : uint32_t {
        kSelectionExpand = 0,
        kSelectionContract = 1,
        kSelectionSoftBorder = 2,
        kSelectionSmooth = 3,
        kSelectionHardBorder = 4,
        kSelectionMaskArea = 5,
    };
    // Blur radii are capped here (and at the mask's size).
    static constexpr int32_t kMaxBlurRadius = 1024;

    // Every value = fill; edge fields 0. EOutOfMem above kMaxCompPlaneBytes.
    static TRkPtr<CDbMask> Create(const IRect& rect, uint8_t fill);
    // Shares this mask's bytes (copy-on-write) and edge fields.
    TRkPtr<CDbMask> CopyUntransformed() const;
    // True for this object; false for null; else equal bounds and values.
    bool Equals(const CDbMask* other) const;

    void SetShiftState(uint32_t kind, int32_t xRadius, int32_t yRadius);
    uint32_t GetEdgeKind() const { return m_edgeKind; }
    int32_t GetEdgeXRadius() const { return m_edgeXRadius; }
    int32_t GetEdgeYRadius() const { return m_edgeYRadius; }

    const IRect& GetBounds() const { return m_plane.GetBounds(); }
    void MoveTo(int32_t left, int32_t top) { m_plane.MoveTo(left, top); }
    void Offset(int32_t dx, int32_t dy) { m_plane.Offset(dx, dy); }
    const CCompPlane& GetPlane() const { return m_plane; }

    // The value access of CCompPlane.
    void GetValues(const IRect& rect, uint8_t* destination, uint32_t rowBytes) const {
        m_plane.GetValues(rect, destination, rowBytes);
    }
    void GetValuesFilled(const IRect& rect, uint8_t* destination, uint32_t rowBytes,
                         uint8_t outside) const {
        m_plane.GetValuesFilled(rect, destination, rowBytes, outside);
    }
    void SampleValues(const IRect& rect, double scale, uint8_t* destination, uint32_t rowBytes) const {
        m_plane.SampleValues(rect, scale, destination, rowBytes);
    }
    void SetValues(const IRect& rect, const uint8_t* source, uint32_t rowBytes) {
        m_plane.SetValues(rect, source, rowBytes);
    }
    void FillRect(const IRect& rect, uint8_t value) { m_plane.FillRect(rect, value); }
    void VisitValues(const IRect& rect, TValueReader& processor) const {
        m_plane.VisitValues(rect, processor);
    }
    void ModifyValues(const IRect& rect, TValueWriter& processor) {
        m_plane.ModifyValues(rect, processor);
    }

    // An enumerator over the values of rect rounded outwards and cut to the
    // bounds, in reading order (raster/mask_line_access.h); it holds this
    // mask. A rect outside the bounds gives an enumerator with no values.
    // Throws EOutOfMem.
    TRkPtr<ICompEnumerator> CreateCompEnumerator(const FRect& rect);

    // Writes count bytes into mask row top + row from column left + start,
    // clipped to the mask (a negative start drops the first -start bytes).
    void SetRowValues(int32_t row, const uint8_t* source, int32_t start, int32_t count);
    // The bounds of the values above threshold: {0, 0, 0, 0} for a mask
    // without area; {0x7FFFFFFF, 0x7FFFFFFF, 0x80000001, 0x80000001} (an
    // empty rectangle) when no value is above it.
    IRect GetBoundsAbove(uint8_t threshold) const;

    // Set operations: a new mask over the union of both bounds (or this
    // mask's bounds without other), values outside a mask counting 0; with
    // other given, the result takes other's edge fields.
    //   Intersect: Mul8(a, b), all 0 without other.  Unite: max(a, b).
    //   Subtract: max(a - b, 0).  ExclusiveOr: a xor b.
    TRkPtr<CDbMask> Intersect(const CDbMask* other) const;
    TRkPtr<CDbMask> Unite(const CDbMask* other) const;
    TRkPtr<CDbMask> Subtract(const CDbMask* other) const;
    TRkPtr<CDbMask> ExclusiveOr(const CDbMask* other) const;
    // 255 - a.
    TRkPtr<CDbMask> Invert() const;
    // Mul8(a, f) with f from the 2 x 2 tile {p0, p1 / p2, p3} anchored at the
    // top-left: even rows alternate p0, p1, odd rows p2, p3.
    TRkPtr<CDbMask> MultiplyByPattern(const uint8_t pattern[4]) const;

    // Separable tent filter with radii clamped to 0 .. kMaxBlurRadius and to
    // the mask's width and height: the result grows by the radii on each
    // side, each value floor(sum of (r + 1 - |d|) * v(d) / (r + 1)^2) along x,
    // then along y; edge fields (2, rx, ry). Radii (0, 0) give a plain copy.
    TRkPtr<CDbMask> CreateBlurred(int32_t xRadius, int32_t yRadius) const;
    // A copy, moved by the rounded offsets when the matrix is a translation
    // by whole numbers (EBadParam when they leave the 32-bit range). Other
    // matrices transform the values as the alpha of black pixels (a bitmap's
    // transformed copy with the flags of the "EditTransformMode"
    // preference); the new mask covers the result with fill 0 and plain edge
    // fields. Throws as UTransformPixels::Transform does.
    TRkPtr<CDbMask> CreateTransformed(const CMatrix3x3* matrix) const;
    // Moves the content right by T[xStep] / 255 and down by T[yStep] / 255
    // of a pixel (T[i] = round(i * 255 / 16); steps 0 .. 15, EBadParam
    // otherwise) with bilinear weights, replacing every value of destination
    // and setting its edge fields to (1, 0, 0). Destination must have this
    // mask's bounds (it may be this mask); other bounds throw EBadParam with
    // nothing changed, since part of it would keep its old values. False,
    // nothing changed, for a mask narrower or lower than 2.
    bool ShiftSubpixel(CDbMask& destination, uint32_t xStep, uint32_t yStep) const;

    // Expand, contract, border, smooth or threshold: blur a copy, cut it into
    // 0 and 255, and for some modes blur it again to match the old edge.
    TRkPtr<CDbMask> ModifySelection(int32_t amount, uint32_t mode, uint8_t level) const;

private:
    CDbMask(const IRect& rect, uint8_t fill);
    CDbMask(const CDbMask& other);

    // CreateTransformed for matrices that are not whole-pixel moves.
    TRkPtr<CDbMask> CreateTransformedValues(const CMatrix3x3& matrix) const;

    // One row of a set operation: out[i] from a[i] and b[i] (b null without
    // another mask); row counts from the result's top.
    using RowKernel = void (*)(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t width,
                               int64_t row, const uint8_t* parameter);
    TRkPtr<CDbMask> Combine(const CDbMask* other, RowKernel kernel, const uint8_t* parameter) const;

    CCompPlane m_plane;
    uint32_t m_edgeKind = kEdgeHard;
    int32_t m_edgeXRadius = 0;
    int32_t m_edgeYRadius = 0;
};

// Bounds of the values above a threshold (min x, min y, max x, max y).
class StCalcBoundsProcessor : public TValueReader {
public:
    explicit StCalcBoundsProcessor(uint8_t threshold) : m_threshold(threshold) {}
    bool Process(const IRect& run, const uint8_t* first, uint32_t rowBytes, bool uniform,
                 uint8_t value) override;
    // {min x, min y, max x + 1, max y + 1}; with no value above the
    // threshold {0x7FFFFFFF, 0x7FFFFFFF, 0x80000001, 0x80000001}.
    IRect GetBounds() const { return m_bounds.GetBounds(); }

private:
    uint8_t m_threshold;
    CBoundsAccumulator m_bounds;
};
