/*
 * Turns single dabs into pixels, or into rectangles for measuring and hit testing. For each dab
 * the painting context finds the covered pixels, skips those outside the clip or target, fetches
 * the shared tip mask, places a private view of it and stamps it with colour, opacity and
 * blackness drawn from the dab's random seed. The bounds and hit sinks use the same corner
 * arithmetic, so what they report covers what is painted. Positions are in sixteenths of a pixel
 * until they are rounded to whole pixels.
 */
#include "appearance/brush_paint.h"

#include <algorithm>
#include <cmath>

#include "appearance/brush_dynamics.h"
#include "appearance/brush_mask_factory.h"
#include "appearance/brush_tip.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "framework/containers/progress.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "raster/mask.h"

namespace {

// Saturates, so a dab far outside the int32 range ends at the limit and does not wrap round into
// the image.
int32_t ToInt32(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

int32_t FloorToInt32(double value) {
    // Only NaN differs from itself; it becomes 0. Clamping before the cast matters because
    // converting an out-of-range double is undefined.
    if (!(value == value))
        return 0;
    return int32_t(std::clamp(std::floor(value), -2147483648.0, 2147483647.0));
}

int32_t CeilToInt32(double value) {
    if (!(value == value))
        return 0;
    return int32_t(std::clamp(std::ceil(value), -2147483648.0, 2147483647.0));
}

}  // namespace

// The overlap count is read once here, so the look's placement must be set before a context is
// made.
CBrushDabContext::CBrushDabContext(CDbBrushPathLook& look, CDbImage& target, int32_t extent,
                                   const uint32_t* tipColors, uint32_t flow)
    : m_look(look),
      m_target(target),
      m_extent(extent),
      m_tipColors(tipColors),
      m_flow(flow),
      m_overlapCount(look.GetOverlapCount()) {
    UCompositing::ClearStampParams(m_params);
}

bool CBrushDabContext::PaintDab(const CBrushDab& dab) {
    // A cancel leaves as an exception; the return value is true on every path.
    if (progress != nullptr)
        progress->CheckCancel();
    const CDbBrushParms& parms = m_look.GetParms();
    const bool antiAliased = parms.antiAliased != 0;

    uint32_t phaseX = 0;
    uint32_t phaseY = 0;
    IRect rect = BrushDabPixels(dab, m_extent, antiAliased, &phaseX, &phaseY);
    // Kept from before the clipping, because the mask has to be placed by its full corner. With
    // the clipped one the tip would slide along the clip's edge.
    const int32_t left = rect.left;
    const int32_t top = rect.top;
    if (clip != nullptr) {
        // The clip is rounded out: 10.2 to 20.7 becomes 10 to 21, so partly covered pixels are
        // painted.
        const IRect bounds = {FloorToInt32(clip->left), FloorToInt32(clip->top), CeilToInt32(clip->right),
                              CeilToInt32(clip->bottom)};
        UGeom::IntersectIntRect(rect, bounds);
        if (UGeom::IntRectIsEmpty(rect))
            return true;
    }
    // Only a test: the rectangle is not cut to the target, so the area added to painted can extend
    // past the image.
    if (!UGeom::IntRectsIntersect(rect, m_target.GetPixelBounds()))
        return true;

    // Every dab paints, also without a direction: an angle that follows
    // the stroke then takes no turn from it.
    CDbBrushMaskRuntimeParms key;
    int32_t random = dab.random;
    m_look.ComputeMaskParms(key, dab.pressure, dab.speed, dab.dirX, dab.dirY, random);
    const TRkPtr<CDbMask> tip = CDbBrushMaskFactory::Get()->GetMask(key)->GetImage();
    // Tips are shared by every stroke; a dab places a view of its own.
    TRkPtr<CDbMask> placed;
    const IRect& tipBounds = tip->GetBounds();
    if (antiAliased && shiftedMask != nullptr) {
        const IRect& shiftedBounds = shiftedMask->GetBounds();
        const bool sameSize = shiftedBounds.right - shiftedBounds.left == tipBounds.right - tipBounds.left &&
                              shiftedBounds.bottom - shiftedBounds.top == tipBounds.bottom - tipBounds.top;
        // Dabs of one tip at one phase (a straight stroke at whole-pixel
        // steps) share the shift made for the first of them.
        if (tip == m_shiftedTip && int32_t(phaseX) == m_phaseX && int32_t(phaseY) == m_phaseY) {
            placed = TRkPtr<CDbMask>(shiftedMask);
        } else if (sameSize) {
            // The previous dab left this mask at its own position, so it goes back to the tip's
            // origin before the shift.
            shiftedMask->MoveTo(tipBounds.left, tipBounds.top);
            if (tip->ShiftSubpixel(*shiftedMask, phaseX, phaseY)) {
                placed = TRkPtr<CDbMask>(shiftedMask);
                m_phaseX = int32_t(phaseX);
                m_phaseY = int32_t(phaseY);
                m_shiftedTip = tip;
            }
        }
    }
    // Reached by hard tips, and by anti-aliased ones that have no shifted mask, differ from it in
    // size or could not be shifted.
    if (!placed) {
        placed = tip->CopyUntransformed();
        // Real phases are 0 to 15, so 32 matches none, and a later dab cannot reuse what the
        // shifted mask now holds.
        m_phaseX = m_phaseY = 32;
        m_shiftedTip = nullptr;
    }
    placed->MoveTo(left, top);

    // A single tip varies its colour per dab; several tips use colours worked out beforehand, with
    // the index clamped into the array.
    const uint32_t colour = parms.tipCount == 1
                                ? m_look.VaryColor(m_tipColors[0], dab.pressure, dab.speed, dab.dirX, dab.dirY, &random)
                                : m_tipColors[std::clamp(dab.tipIndex, 0, CDbBrushRuntimeParms::kMaxTips - 1)];
    const uint8_t textureBlend = uint8_t(UBrushAmounts::PerMilleByte(parms.textureBlend));
    const uint8_t textureEdge = uint8_t(UBrushAmounts::PerMilleByte(parms.textureEdge));
    // VaryColor gets the seed's address and may advance it. Opacity and blackness then take one
    // further step each, so this order decides how a stroke looks: with random at 1 here, r1 is
    // 48271 and r2 is 182605794.
    const int32_t r1 = UBrushRandom::Next(random);
    const uint8_t opacity = m_look.ComputeOpacity(m_flow, dab.pressure, dab.speed, dab.dirX, dab.dirY, r1);
    const int32_t r2 = UBrushRandom::Next(r1);
    const uint8_t blackness = m_look.ComputeBlackness(dab.pressure, dab.speed, dab.dirX, dab.dirY, r2);
    // Decided on the bytes, not the per-mille fields: 3 per mille becomes 0 and uses no texture, 4
    // becomes 1 and does.
    const CDbTexture* dabTexture = textureBlend != 0 || textureEdge != 0 ? texture : nullptr;
    int32_t textureX = 0;
    int32_t textureY = 0;
    if (textureOrigin != nullptr) {
        textureX = FloorToInt32(textureOrigin->x);
        textureY = FloorToInt32(textureOrigin->y);
    }
    UCompositing::InitStampParams(m_params, colour, textureBlend, textureEdge, opacity, blackness, 51,
                                  m_overlapCount);
    if (parms.buildUp <= 1) {
        UImageUtils::StampBrushDab(m_target, rect, colour, *placed, parms.buildUp, dabTexture, textureX, textureY,
                                   &m_params);
        m_stamped = true;
    }
    if (painted != nullptr) {
        FRect area;
        UGeom::IntRectToFloat(area, rect);
        UGeom::UnionRect(*painted, area);
    }
    return true;
}

IRect BrushDabPixels(const CBrushDab& dab, int32_t extent, bool antiAliased, uint32_t* phaseX, uint32_t* phaseY) {
    // From the dab's centre to the corner of its tip.
    int64_t x16 = dab.x16 - int64_t(extent) * 8;
    int64_t y16 = dab.y16 - int64_t(extent) * 8;
    int64_t left = 0;
    int64_t top = 0;
    if (!antiAliased) {
        // An odd hard tip moves on by half a pixel: extent 5 centred at 10.0 has its corner at
        // 7.5, becomes 8.0 and covers pixels 8 to 12.
        if ((extent & 1) != 0) {
            x16 += 8;
            y16 += 8;
        }
        left = int64_t(UMath::RoundHalfAway(double(x16) / 16.0));
        top = int64_t(UMath::RoundHalfAway(double(y16) / 16.0));
    } else {
        // The shift floors negative positions too: -3 sixteenths gives pixel -1 and phase 13, as
        // -16 + 13 = -3.
        left = x16 >> 4;
        top = y16 >> 4;
        if (phaseX != nullptr)
            *phaseX = uint32_t(x16 & 15);
        if (phaseY != nullptr)
            *phaseY = uint32_t(y16 & 15);
    }
    // Anti-aliased tips take one more pixel for their sub-pixel shift.
    const int64_t side = int64_t(extent) + (antiAliased ? 1 : 0);
    return {ToInt32(left), ToInt32(top), ToInt32(left + side), ToInt32(top + side)};
}

FRect BrushDabBounds(const CBrushDab& dab, int32_t extent, bool antiAliased) {
    const int64_t half = int64_t(extent) * 8;
    const double left = double(dab.x16 - half) / 16.0;
    const double top = double(dab.y16 - half) / 16.0;
    FRect bounds = {float(std::floor(left)), float(std::floor(top)), float(std::ceil(left + extent)),
                    float(std::ceil(top + extent))};
    // A hard tip whose corner falls on a half pixel is painted a pixel
    // further on than the rounded-out corner says.
    FRect painted;
    // With extent 5 centred at 10.5 the corner is 8.0, so the first rectangle runs from 8 to 13,
    // but the tip is stamped from 9 to 14; the union is 8 to 14.
    UGeom::IntRectToFloat(painted, BrushDabPixels(dab, extent, antiAliased, nullptr, nullptr));
    UGeom::UnionRect(bounds, painted);
    return bounds;
}

bool CBrushBoundsSink::Dab(const CBrushDab& dab) {
    UGeom::UnionRect(m_rect, BrushDabBounds(dab, m_extent, m_antiAliased));
    return true;
}

bool CBrushHitSink::Dab(const CBrushDab& dab) {
    const FRect rect = BrushDabBounds(dab, m_extent, m_antiAliased);
    const bool point = m_area.left == m_area.right && m_area.top == m_area.bottom;
    m_hit = point ? UGeom::RectContainsPoint(rect, {m_area.left, m_area.top}) : UGeom::RectsIntersect(rect, m_area);
    // False ends the walk. That is also what preserves the hit, since another dab would overwrite
    // m_hit with its own result.
    return !m_hit;
}
