#pragma once

#include <cstdint>

#include "document/look/look.h"
#include "framework/geometry/geometry_types.h"

class CContour;
class CContourList;
class CDbImage;
class CDbMask;
class CDbTexture;
class CProgressIndicator;
class IDbPathFillShape;

// The looks that paint a path: fill looks and brush (stroke) looks. Paths,
// text and the importers paint, measure and draw live strokes through it; the
// document's fill and brush libraries hand looks back as this type.
//
// Images, masks, textures and contour lists are borrowed for the call. Float
// rectangles are {left, top, right, bottom}; the empty one is kEmptyFRect.
// A mode is a stroke placement: 0 inside the fill area, 1 centred on the
// outline, 2 outside; fill looks are always asked with 1. Failures are
// EZelErr exceptions that pass to the caller.
class IDbPathLook : public virtual IDbLook {
public:
    // Whether a stroke keeps depositing paint while the pen rests (fill:
    // false).
    virtual bool HasTimeFlow() const = 0;
    // Whether the coverage masks made for this look are anti-aliased.
    virtual bool IsAntiAliased() const = 0;
    // Blends source, which Render filled, into target within area rounded
    // to whole pixels, through mask when given.
    virtual void Composite(CDbImage& source, CDbMask* mask, CDbImage& target, const FRect& area) = 0;
    // Asked when a live stroke ends: true makes the element paint itself
    // again instead of keeping the live pixels (fill: false).
    virtual bool NeedsFullRender() const = 0;
    // Paints the look for contours into target in colour, with texture laid
    // from textureOrigin. painted, when given, receives the area painted;
    // clip, when given, bounds the painting. mode is the placement; progress
    // is handed on unread so that long paints can be cancelled.
    virtual void Render(const CContourList& contours, uint32_t colour, CDbImage& target, const CDbTexture* texture,
                        const FPoint* textureOrigin, FRect* painted, const FRect* clip, uint32_t mode,
                        CProgressIndicator* progress) = 0;
    virtual bool IsFill() const = 0;
    // Paints through a coverage mask already made, over the mask's bounds;
    // handles (may be null) supplies the fill frame. The brush look paints
    // nothing.
    virtual void FillImage(TRkPtr<CDbMask> coverage, IDbPathFillShape* handles, uint32_t colour, CDbImage& target,
                           const CDbTexture* texture, const FPoint* textureOrigin, FRect* painted, const FRect* clip,
                           uint32_t value) = 0;
    // A live stroke begins; the answer is handed to the caller unread.
    virtual bool BeginLiveStroke(const CContourList& contours, uint32_t colour) = 0;
    // Drops what the look kept for a live stroke.
    virtual void ClearCache() = 0;
    // Paints the newest segment of a live stroke into scratch; touched
    // receives the area.
    virtual void DrawLiveSegment(const CContourList& contours, CDbImage& scratch, const CDbTexture* texture,
                                 const FPoint& textureOrigin, FRect& touched) = 0;
    // Paints what a rest of value (a time step) at the newest point adds.
    virtual void DrawLivePoint(const CContourList& contours, uint32_t value, CDbImage& scratch,
                               const CDbTexture* texture, const FPoint& textureOrigin, FRect& touched) = 0;
    // Grows rect by everything the look paints for contours.
    virtual void GetPaintBounds(const CContourList& contours, FRect& rect, uint32_t mode) = 0;
    // The area a change of count points of contour from first can affect:
    // their anchors and handles grown by the look's reach.
    virtual void GetControlBounds(const CContour& contour, FRect& rect, int32_t first, int32_t count,
                                  uint32_t mode) = 0;
    virtual void GrowRectByOutset(FRect& rect, uint32_t mode) = 0;
    // Whether the painted look covers at least one pixel of area.
    virtual bool CoversAnyPixel(const CContourList& contours, const FRect& area, uint32_t mode) = 0;
    // How far, in pixels, the paint reaches beyond the outline.
    virtual double GetOutset() const = 0;
};
