#pragma once

#include <cstdint>

#include "document/element.h"
#include "framework/core/interned_string.h"

class CContour;
class CDbPath;
class CDbPopupMenu;
class IVector;
struct CDbPathAttributes;

// A hotspot of the web layer: a clickable area (rectangle, circle or
// polygon) with three texts, behaviours and an overlay colour; slices derive
// from it. It covers {x, y, x + width, y + height} for every bounds kind.
// Rectangles and polygons keep origin and size on whole numbers; an ellipse
// is a circle of even diameter. A polygon contour is held only while the
// shape is the polygon, and holds corner points only.
//
// The texts are stored as given and never read here. The hotspot draws,
// renders and hit-tests through an overlay path element it builds from its
// shape on first need and caches until the shape, size or polygon changes
// or it is invalidated; a move carries the cache along.
class CDbURL : public CDbElement {
public:
    static constexpr int32_t kRectangle = 0;
    static constexpr int32_t kEllipse = 1;
    static constexpr int32_t kPolygon = 2;
    static constexpr uint32_t kTypeCode = 6945;
    // CopyFrom flags: take the geometry, colour, behaviours and the second
    // and third texts; share the behaviour vector's entries.
    static constexpr uint32_t kCopyGeometry = 16;
    static constexpr uint32_t kCopyShareBehaviors = 4;
    // The overlay is drawn at this opacity, outlined in opaque black.
    static constexpr uint8_t kOverlayOpacity = 153;
    // The tolerance of hit tests without render options.
    static constexpr double kDefaultPickTolerance = 5.0;

    // A rectangle over rect put in order, origin floored, far edges
    // ceiled: x = floor(left), width = |ceil(right) - floor(left)|, and the
    // same vertically. Colour 0xFF00FFFF. Throws EOutOfMem.
    static TRkPtr<CDbURL> CreateFromRect(const FRect& rect);

    // Element operations.

    // The area; the kind is ignored.
    void GetBounds(int32_t kind, FRect& rect) override;
    // The new origin is rounded half away from zero and everything (area,
    // polygon, overlay, the element's mask and caches) moves by the rounded
    // move.
    void Offset(double dx, double dy, uint32_t flags) override;
    // The overlay path draws itself when the hotspot is visible.
    void Render(CRenderParams& params) override;
    // Drops the overlay path, then the element's caches.
    void Invalidate(uint32_t flags) override;
    // A new hotspot over this one's area, copied with kCopyGeometry added;
    // a pure translation is first rounded to whole pixels.
    TRkPtr<CDbElement> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override;
    // The element part, then (from a hotspot) the first text; with
    // kCopyGeometry also the area through the matrix, shape, polygon, colour,
    // behaviours and the other texts. A rectangle or ellipse through a
    // matrix that is not a translation becomes a polygon, except in a slice,
    // which covers the rounded bounds of its transformed corners.
    void CopyFrom(const CDbElement& source, const CMatrix3x3* matrix, uint32_t flags) override;
    // The bounds grown by the options' pick tolerance (5 without options)
    // must meet area. Rectangles hit there; other shapes ask the overlay
    // path when a record is to be made, else the element's own test.
    bool HitTest(const FRect& area, IVector* result, CPickInfo* record, const IRenderOptions* options,
                 uint32_t flags, int32_t value) override;
    // The shape filled in the hotspot's colour, without its outline.
    TRkPtr<CDbImage> RenderImage(CProgressIndicator* progress, int32_t renderKey, const FRect* clip) override;

    // Own operations.

    // The first behaviour that is a popup menu, else null.
    virtual TRkPtr<CDbPopupMenu> GetPopupMenu() const;
    virtual void CopyFromOptions(const CDbURL& source, bool geometry, bool shareBehaviors);
    virtual TRkPtr<CRkString> GetFirstText() const { return m_firstText; }
    virtual TRkPtr<CRkString> GetSecondText() const { return m_secondText; }
    virtual uint32_t GetColor() const { return m_color; }
    virtual int32_t GetShape() const { return m_shape; }
    virtual FPoint GetSize() const { return {m_width, m_height}; }
    // The held polygon (shared, not a copy), or null.
    virtual TRkPtr<CContour> GetPolygon() const;
    virtual TRkPtr<CRkString> GetThirdText() const { return m_thirdText; }
    // The behaviour vector itself, or null.
    virtual TRkPtr<IVector> GetBehaviors() const;
    // Always null: nothing links a hotspot to an object.
    virtual TRkPtr<IRkObject> GetLinkedObject() const { return nullptr; }
    // This hotspot when rect contains it, null when they do not meet.
    // Otherwise a copy cut to rect: a rectangle covers the overlap rounded
    // outwards; an ellipse or polygon becomes the polygon of the common
    // area (null when none is left or it is below 1 x 1), or a vector of
    // such hotspots when the cut leaves several pieces.
    virtual TRkPtr<IRkObject> IntersectWithRect(const FRect& rect);
    virtual void SetFirstText(TRkPtr<CRkString> text);
    virtual void SetSecondText(TRkPtr<CRkString> text);
    // Stored only; an overlay already built shows it after an invalidation.
    virtual void SetColor(uint32_t color) { m_color = color; }
    // Ellipse: the circle of SetSize. Polygon: the outline of the current
    // shape with its curves turned into corner points (a polygon already
    // held stays). Other values are stored as they are, and a held polygon
    // is dropped. Origin and size are rounded; the overlay is dropped.
    virtual void SetShape(int32_t shape);
    // Stores the size; an ellipse becomes the circle of the same centre with
    // radius int((width + height) / 4 + 0.5); origin and size are rounded.
    // Then both renderings are dropped.
    virtual void SetSize(const FPoint& size);
    // A contour makes the hotspot a polygon over a copy of it with corner
    // points only. Null turns a polygon into the rectangle of its bounds.
    virtual void SetPolygon(const CContour* polygon);
    virtual void SetThirdText(TRkPtr<CRkString> text);
    // Stores the vector itself (null allowed).
    virtual void SetBehaviors(TRkPtr<IVector> behaviors);
    virtual void ClearLinkedObject() {}
    virtual FPoint GetCenter() const;
    // Where a link curve ends on this hotspot: a rectangle 5 in and 10
    // down from its top-left corner, an ellipse 5 in at mid height, a
    // polygon its leftmost flattened point.
    virtual FPoint GetLinkAnchor();
    // The cubic from the centre of from to the anchor of to, with control
    // points d = max(0.75 |dx|, 100) along the horizontal. Without to only
    // start is written.
    static void GetLinkCurve(const CDbURL& from, CDbURL* to, FPoint& start, FPoint& control1, FPoint& control2,
                             FPoint& end);
    // The overlay's looks and colours: a one-pixel pencil outline in opaque
    // black and a solid fill in the hotspot's colour.
    virtual void GetOverlayAttributes(CDbPathAttributes& attributes) const;
    virtual uint32_t GetTypeCode() const { return kTypeCode; }

    // The overlay path, built when missing (also after a forced rebuild).
    TRkPtr<CDbPath> GetOverlayPath(bool rebuild = false);
    bool IsSlice() const { return GetTypeCode() != kTypeCode; }

    ~CDbURL() override;

protected:
    // An empty rectangle at (0, 0) in the given colour.
    explicit CDbURL(uint32_t color = kHotspotColor);

    static constexpr uint32_t kHotspotColor = 0xFF00FFFF;

    // The body of CloneTransformed, into a fresh hotspot or slice over the
    // area.
    void CopyIntoClone(CDbURL& clone, const CMatrix3x3* matrix, uint32_t flags) const;
    // The polygon while held, else the overlay's first contour.
    TRkPtr<CContour> GetOutlineContour();
    // Origin and size to whole numbers.
    void RoundArea();
    // Area from the polygon's bounds.
    void TakePolygonBounds();
    FRect Area() const;

    TRkPtr<CRkString> m_firstText;
    TRkPtr<CRkString> m_secondText;
    TRkPtr<CRkString> m_thirdText;
    TRkPtr<CContour> m_polygon;
    TRkPtr<IVector> m_behaviors;
    uint32_t m_color;
    int32_t m_shape = kRectangle;
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_width = 0.0f;
    float m_height = 0.0f;
    TRkPtr<CDbPath> m_overlay;

private:
    // The copy of CopyFrom's geometry step; whether the source's overlay is
    // stale for this copy.
    bool CopyGeometry(const CDbURL& source, const CMatrix3x3* matrix, uint32_t flags);
    void CopyBehaviors(const CDbURL& source, uint32_t flags);
    // The contour's curves become corner points (coarse flattening, as
    // everywhere a hotspot polygon is made).
    static void ConvertToCorners(CContour& contour);
    // One piece of IntersectWithRect: a copy over overlap holding contour.
    TRkPtr<CDbURL> CutPiece(const FRect& overlap, const CContour& contour) const;
};
