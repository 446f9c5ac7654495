#pragma once

#include <cstdint>

#include "document/look/brush_look.h"
#include "framework/geometry/geometry_types.h"
#include "framework/core/object.h"
#include "raster/mask.h"
#include "raster/stamp_kernels.h"

class CDbImage;
class CDbTexture;
class CProgressIndicator;

// Paints the dabs of a walk into a target: the tip mask of each dab (made
// or found in the tip store), shifted by its sub-pixel phase when the brush
// is anti-aliased, stamped with the dab's colour, opacity, blackness and
// texture. Everything is borrowed for the walk. A dab wholly outside the
// clip or the target paints nothing and the walk goes on.
class CBrushDabContext final : public IBrushDabSink {
public:
    // extent is the truncated larger side of the tip extent; shifted, the
    // mask tips are shifted into (anti-aliased brushes), may be null.
    CBrushDabContext(CDbBrushPathLook& look, CDbImage& target, int32_t extent, const uint32_t* tipColors,
                     uint32_t flow);

    const CDbTexture* texture = nullptr;
    const FPoint* textureOrigin = nullptr;
    CDbMask* shiftedMask = nullptr;
    // Grown by each dab painted, when given.
    FRect* painted = nullptr;
    const FRect* clip = nullptr;
    // Asked before every dab; EUserCanceled stops the walk.
    CProgressIndicator* progress = nullptr;

    bool Dab(const CBrushDab& dab) override { return PaintDab(dab); }
    bool PaintDab(const CBrushDab& dab);
    // Whether any dab reached the target.
    bool HasStamped() const { return m_stamped; }

private:
    CDbBrushPathLook& m_look;
    CDbImage& m_target;
    CStampParams m_params;
    int32_t m_extent;
    const uint32_t* m_tipColors;
    uint32_t m_flow;
    int32_t m_overlapCount;
    // The tip and phase the shifted mask holds; phase 32 when the last dab
    // went unshifted.
    TRkPtr<CDbMask> m_shiftedTip;
    int32_t m_phaseX = 32;
    int32_t m_phaseY = 32;
    bool m_stamped = false;
};

// The pixels a dab's tip is stamped over: from its corner (the centre less
// half the extent), rounded to a whole pixel for a hard tip, floored for an
// anti-aliased one with the remaining sixteenths as its phase (when asked),
// over the extent (one more for an anti-aliased tip).
IRect BrushDabPixels(const CBrushDab& dab, int32_t extent, bool antiAliased, uint32_t* phaseX, uint32_t* phaseY);
// The rectangle a dab counts for when measuring: its corner rounded out over
// the extent, grown to cover the pixels it is stamped over.
FRect BrushDabBounds(const CBrushDab& dab, int32_t extent, bool antiAliased);

// Unites every dab's rectangle into rect.
class CBrushBoundsSink final : public IBrushDabSink {
public:
    CBrushBoundsSink(FRect& rect, int32_t extent, bool antiAliased)
        : m_rect(rect), m_extent(extent), m_antiAliased(antiAliased) {}
    bool Dab(const CBrushDab& dab) override;

private:
    FRect& m_rect;
    int32_t m_extent;
    bool m_antiAliased;
};

// Stops at the first dab whose rectangle holds the point (an area without
// width and height) or meets the area.
class CBrushHitSink final : public IBrushDabSink {
public:
    CBrushHitSink(const FRect& area, int32_t extent, bool antiAliased)
        : m_area(area), m_extent(extent), m_antiAliased(antiAliased) {}
    bool Dab(const CBrushDab& dab) override;
    bool HasHit() const { return m_hit; }

private:
    FRect m_area;
    int32_t m_extent;
    bool m_antiAliased;
    bool m_hit = false;
};
