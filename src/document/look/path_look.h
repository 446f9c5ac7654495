#pragma once

#include <cstdint>

#include "document/look/look.h"
#include "framework/geometry/geometry_types.h"

class CContour;
class CContourList;
class CDbImage;
class CDbMask;
class CDbTexture;
class IDbPathFillShape;

// The looks that paint a path: fill looks and brush (stroke) looks. Paths,
// text and the importers render, composite, measure and draw live strokes
// through it; the document's fill and brush libraries hand looks back as
// this type. Float rectangles are {left, top, right, bottom}; the empty one
// is {32000, 32000, -32000, -32000}. Colours are 0xAARRGGBB. Modes are the
// path's: 1 for its fill, a stroke mode value for its stroke.
class IDbPathLook : public virtual IDbLook {
public:
    // Whether a stroke keeps depositing paint while time passes.
    virtual bool HasTimeFlow() const = 0;
    virtual bool IsAntiAliased() const = 0;
    // Blends the scratch image Render filled into target within area rounded
    // to whole pixels, through mask when given.
    virtual void Composite(const CDbImage& source, const CDbMask* mask, CDbImage& target,
                           const FRect& area) = 0;
    // True makes the path render again when a live stroke ends instead of
    // keeping what live drawing left.
    virtual bool NeedsFullRender() const = 0;
    // Paints the look for the contours into target in colour (the path's fill
    // or stroke colour); texture and origin are the element's. painted, when
    // given, receives the area painted; clip, when given, bounds painting.
    // valueA and valueB are the path's own, read by brush looks only.
    virtual void Render(const CContourList& contours, uint32_t colour, CDbImage& target,
                        const CDbTexture* texture, const FPoint* textureOrigin, FRect* painted,
                        const FRect* clip, uint32_t valueA, uint32_t valueB) = 0;
    virtual bool IsFill() const = 0;
    // Paints through an already computed coverage mask over its bounds; the
    // callee owns the coverage reference. handles supplies the fill handles.
    virtual void FillImage(TRkPtr<CDbMask> coverage, IDbPathFillShape* handles, uint32_t colour,
                           CDbImage& target, const CDbTexture* texture, const FPoint* textureOrigin,
                           FRect* painted, const FRect* clip, uint32_t value) = 0;
    // Live drawing while the path grows: begin, then a segment after each one
    // appended and a point for input at the newest point (both paint only the
    // newest part into scratch and give back the touched area), then clear.
    virtual void BeginLiveStroke(const CContourList& contours, uint32_t colour) = 0;
    virtual void ClearCache() = 0;
    virtual void DrawLiveSegment(const CContourList& contours, CDbImage& scratch, const CDbTexture* texture,
                                 const FPoint& textureOrigin, FRect& touched) = 0;
    virtual void DrawLivePoint(const CContourList& contours, uint32_t pointValue, CDbImage& scratch,
                               const CDbTexture* texture, const FPoint& textureOrigin, FRect& touched) = 0;
    // Everything the look paints for the contours.
    virtual void GetPaintBounds(const CContourList& contours, FRect& out, uint32_t mode) const = 0;
    // What a change of count points from first can touch: their anchors and
    // handles grown by the look's reach.
    virtual void GetControlBounds(const CContour& contour, FRect& out, int32_t first, int32_t count,
                                  uint32_t mode) const = 0;
    // Grows rect on every side by the look's reach beyond the path.
    virtual void GrowRectByOutset(FRect& rect, uint32_t mode) const = 0;
    // Whether the painted look covers a pixel of area (hit testing).
    virtual bool CoversAnyPixel(const CContourList& contours, const FRect& area, uint32_t mode) const = 0;
    // How far, in pixels, the look reaches beyond the path.
    virtual double GetOutset() const = 0;
};
