#pragma once

#include <cstdint>

#include "document/element.h"
#include "document/look/path_look.h"
#include "document/look/texture.h"
#include "document/path_attributes.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"
#include "geometry/contour_list.h"

class CApuPath;
class CDbImage;
class CDbMask;
class CDbTexture;
class CMatrix3x3;
class CProgressIndicator;
class IDbPathLook;
class StLineDrawingProcessor;

// The document's vector object: an element whose geometry is its own
// contour list and which paints it with two looks, a stroke (a brush dabbed
// along the contours) and a fill of the closed area. Points poured into its
// IBezAdder become its contours.
//
// It caches its painted bounds (kind 1). The cache is meaningful only while
// its valid bit is set; every change of geometry, looks or effects clears the
// bit, and a whole-number move carries the cache along with the geometry, so
// the element also keeps its cached renderings.
//
// Looks and textures are shared by reference, never copied, except that a
// copy through a matrix may ask the looks for transformed copies. Looks of
// any other kind than IDbPathLook are refused with EBadParamType before
// anything changes. Allocation failures throw EOutOfMem.
//
// While an editor draws a stroke (live state 1) or edits the outline (live
// state 2) the path keeps a scratch image of the drawing, which stands in
// for its cached renderings and bounds until EndLiveDrawing.
class CDbPath : public CDbElement,
                public CContourList,
                public IDbPathAttrs,
                public IDbPathFillShape {
public:
    // Stroke placements.
    static constexpr uint32_t kPlaceInside = 0;
    static constexpr uint32_t kPlaceCentred = 1;
    static constexpr uint32_t kPlaceOutside = 2;
    // Offset flag: move by the fractions given instead of whole pixels.
    static constexpr uint32_t kOffsetKeepFractions = 0x01;
    // CopyFrom and CloneTransformed flag: the fill handles and the looks
    // follow the matrix too.
    static constexpr uint32_t kTransformAttributes = 0x01;
    // Live states.
    static constexpr uint32_t kLiveNone = 0;
    static constexpr uint32_t kLiveStroke = 1;
    static constexpr uint32_t kLiveEdit = 2;

    // A new path. Without attributes: no looks or textures, handles (0, 0)
    // not explicit, placement centred, fill under the stroke. With them: the
    // looks, textures, colours, handles (explicit), the fill-on-top bit and
    // the placement, the stroke colour made opaque. The stamp replaces the
    // tick-count stamp; the texture origin defaults to (0, 0).
    static TRkPtr<CDbPath> Create(const CDbPathAttributes* attributes = nullptr, const uint32_t* stamp = nullptr,
                                  const FPoint* textureOrigin = nullptr);
    // Create, then one empty contour for a builder to fill.
    static TRkPtr<CDbPath> CreateWithEmptyContour(const CDbPathAttributes* attributes, const uint32_t* stamp,
                                                  const FPoint* textureOrigin);
    // Create, then the engine path of `path` poured in; null when that
    // leaves the path without a contour (also when `path` is null).
    static TRkPtr<CDbPath> CreateForIntersection(const CDbPathAttributes* attributes, const uint32_t* stamp,
                                                 const FPoint* textureOrigin, const CApuPath* path);

    // Own operations.

    virtual FPoint GetTextureOrigin() const { return m_textureOrigin; }
    // The stroke look's reach beyond the outline; 0 without a stroke.
    virtual double GetStrokeOutset() const;
    // Every contour reversed, the attributes copied.
    virtual TRkPtr<CDbPath> CreateReversed() const;

    // The list's stamp, and the texture origin when given.
    void SetStampAndTextureOrigin(uint32_t stamp, const FPoint* textureOrigin);
    // The placement painting and bounds use: centred without a stroke look
    // or with an open contour; a built shape (type word 1) placed centred
    // with a brush of at most 1 pixel strokes inside; else the stored one.
    uint32_t GetEffectiveStrokePlacement() const;

    // Painting (path_painting.cpp). Each paints its look into a transparent
    // scratch image over area rounded outwards and composites it into target
    // within area, through mask when given; nothing without that look.
    // Failures of the looks pass to the caller.
    void RenderFill(CDbImage& target, CDbMask* mask, const FRect& area, CProgressIndicator* progress);
    // The brush is laid centred; placement 0 keeps what falls inside the
    // fill area, 2 what falls outside it.
    void RenderStroke(CDbImage& target, CDbMask* mask, const FRect& area, CProgressIndicator* progress);
    // 255 over the painted bounds rounded outwards, minus the fill area;
    // only the part within area (all of it without area).
    TRkPtr<CDbMask> MakeOutsideMask(bool antialias, const FRect* area = nullptr);
    // DrawInto over the whole image; a null image throws EInternalError.
    void DrawIntoImage(CDbImage* target, CProgressIndicator* progress);
    // Adds the one-pixel lines of the plain outline to lines: every
    // flattened segment not wholly beyond one side of clip, its ends
    // rounded down. dirty receives the union of the lines' pixel boxes that
    // have area (a vertical or horizontal line's box is one pixel wide).
    // Answers whether any line was added.
    bool CollectPlainLines(const IRect& clip, StLineDrawingProcessor& lines, IRect& dirty) const;

    // Hit testing (path_hit_test.cpp). Whether a flattened segment comes
    // within the options' pick tolerance (5 without options) of a point, or
    // touches a rectangle; false while hidden.
    bool HitTestOutline(const FRect& area, const IRenderOptions* options);

    // Live drawing (path_live.cpp). Beginning either state ends a live
    // stroke in progress first (its look drops its stroke state); the live
    // image is a new transparent image over rect.
    //
    // Nothing without a stroke look (false); else state 1, answering the
    // look's BeginLiveStroke.
    bool BeginLiveStroke(const FRect& rect);
    void BeginLiveEdit(const FRect& rect);
    // Appends the point with its pen sample to the last contour (a first
    // contour when there is none); in state 1 the look paints the newest
    // part into the live image and touched receives the area.
    void AddLiveStrokePoint(const CBezPt& point, const CBazInfo& sample, FRect& touched,
                            const uint32_t* seedSource);
    // The pen rested for step: in state 1 the look paints what the rest
    // adds; the last point's last sample gains step in its duration (16-bit,
    // wrapping).
    void AdvanceLiveStroke(uint32_t step, FRect& touched);
    // Back to state 0. Hands out the live image (or the rebuilt rendering
    // when a look asks for one) with the element's blend mode and opacity,
    // null in state 0. quick keeps the live pixels as they are and reports
    // their alpha bounds in rect; otherwise the renderings are rebuilt and
    // rect receives their area. A failure still ends in state 0 with
    // everything invalidated.
    TRkPtr<CDbImage> EndLiveDrawing(FRect& rect, bool quick);
    // The stroke look's HasTimeFlow; false without one.
    bool GetLiveStrokeFlag() const;
    TRkPtr<CDbImage> GetLiveImage() const;
    // The painted bounds: what the looks paint (the geometry when they paint
    // nothing), grown by the visible effects when asked, a zero width or
    // height widened by 1 on each side. With effects a non-empty answer is
    // cached. Failures of the looks and effects pass to the caller and cache
    // nothing.
    void ComputeBounds(FRect& out, bool withEffects);
    const FRect& GetCachedBounds() const { return m_cachedBounds; }
    bool HasCachedBounds() const { return (m_state & kStateBoundsValid) != 0; }
    void SetCachedBounds(const FRect& bounds);
    void ResetCachedBounds();

    TRkPtr<IDbPathLook> GetStrokeLook() const { return m_strokeLook; }
    TRkPtr<IDbPathLook> GetFillLook() const { return m_fillLook; }
    uint32_t GetStrokeColor() const { return m_strokeColor; }
    uint32_t GetFillColor() const { return m_fillColor; }
    TRkPtr<CDbTexture> GetStrokeTexture() const { return m_strokeTexture; }
    TRkPtr<CDbTexture> GetFillTexture() const { return m_fillTexture; }
    bool HasExplicitFillHandles() const { return (m_state & kStateHandlesExplicit) != 0; }
    uint32_t GetLiveState() const { return m_liveState; }

    // Element operations.

    // Kind 0: the exact bounds of the curves. Kind 1: the live image's while
    // drawing live, else the cache, else ComputeBounds with effects. Other
    // kinds: the element's.
    void GetBounds(int32_t kind, FRect& rect) override;
    using CContourList::GetBounds;
    // Without kOffsetKeepFractions dx and dy are rounded half away from
    // zero. Geometry, fill handles, texture origin and the cached bounds
    // move; the element part always moves by the values as given.
    void Offset(double dx, double dy, uint32_t flags) override;
    using CDbElement::MoveTo;
    using CContourList::MoveTo;
    void SetEffects(TRkPtr<CDbEffectVector> effects, bool invalidate) override;
    // Bit 1 also drops the cached bounds.
    void Invalidate(uint32_t flags) override;
    // Deselects every point; whether any was selected.
    bool DeselectParts() override;
    // Selects (or toggles) the points whose anchors lie in area.
    void ApplyToParts(const FRect& area, uint32_t toggle) override;
    // Appends itself when hidden; the mask element is not visited.
    void CollectHidden(IVector& hidden) override;
    // A copy without the selected points, dropping contours wholly
    // selected (empty ones too); null with flag set, with no point or every
    // point selected, or when no contour is left.
    TRkPtr<CDbElement> CopySelection(const CPickInfo* pick, bool flag, uint32_t argument) override;
    // With flag set: some points selected, but not all.
    bool HasPartSelection(const CPickInfo* pick, uint32_t flag) const override;
    // With a part selection a clone whose selected points moved by delta;
    // otherwise the element's clone through the translation.
    TRkPtr<CDbElement> CloneTranslated(const CPickInfo* pick, uint32_t partial, const FPoint& delta,
                                       bool keepFlag, FRect& rect) override;
    // Hiding also invalidates.
    void SetVisible(bool visible) override;
    // Live state 0: the element's; else the live image (Render in
    // path_live.cpp).
    void Render(CRenderParams& params) override;
    // The stroke alone, or the fill alone, over the painted bounds, through
    // the params' clip and the active mask's coverage.
    void RenderIntoClip(CRenderParams& params) override;
    void RenderNormalBlend(CRenderParams& params) override;
    // Fill, then stroke (the other way round with the fill on top), over the
    // whole target.
    void DrawInto(CDbImage& target, CProgressIndicator* progress, int32_t renderKey) override;
    // The outline as one-pixel black lines.
    void RenderPlain(CRenderParams& params) override;
    // Mode bit 0 (or a path without looks): the fill area, feathered by the
    // fill look's feather unless mode bit 4 is set. Otherwise the coverage
    // of the masked rendering, which already carries the mask.
    TRkPtr<CDbMask> RenderCoverageMask(const FRect* area, uint32_t mode, int32_t renderKey,
                                       const FRect* clip) override;
    bool IsCoverageMasked(uint32_t mode) const override;
    // Flag bit 0 with a point: inside the painted bounds and the closed area.
    // Flag bit 3, or a record inside a mask, counts the closed area of a
    // path without a fill look. Otherwise the painted pixels of the masked
    // rendering for a point, else what the looks cover, and the outline
    // within the tolerance last.
    bool HitTest(const FRect& area, IVector* result, CPickInfo* record, const IRenderOptions* options,
                 uint32_t flags, int32_t value) override;
    // A copy sharing nothing it could change: its own contours, the
    // attributes copied. A whole-number translation is made by a move, which
    // keeps the cached bounds; any other matrix transforms the contours.
    TRkPtr<CDbElement> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override;
    // The element part, then (from a path) the stamp and every attribute.
    // With a matrix the handles and looks follow it only with
    // kTransformAttributes, and the texture origin never; a matrix other
    // than the identity invalidates. Without one the cached bounds come too.
    void CopyFrom(const CDbElement& source, const CMatrix3x3* matrix, uint32_t flags) override;

    // Contour-list operations: the list's part first, then the path's.

    // Another path, answered as a list.
    TRkPtr<CContourList> CreateEmpty() const override;
    void AssignShared(const CContourList& source, bool empty) override;
    void AssignTransformed(const CContourList& source, const CMatrix3x3* matrix, uint32_t argument) override;
    void AssignReversed(const CContourList& source) override;
    void RemoveContour(int32_t index) override;
    // A move of selected points or by fractions invalidates; every move
    // that moved something drops the cached bounds.
    bool MovePointsAll(double dx, double dy, bool selectedOnly) override;
    // Edits of the contours invalidate the element; while editing live
    // (state 2) only the masked rendering, and rect grows by what the looks
    // paint for the touched points and their neighbours.
    void CalcDirtyRect(const CContour& contour, int32_t start, int32_t count, FRect* rect) override;

    // IDbPathAttrs.
    void GetPathAttributes(CDbPathAttributes& attributes) override;
    uint32_t GetValidAttributeMask() override { return CDbPathAttributes::kAll; }
    bool GetFlagAttribute() override { return m_fillOnTop; }
    uint32_t GetWordAttribute() override { return m_placement; }
    // The type word, kept for the document.
    uint32_t GetSecondWordAttribute() override { return m_typeWord; }
    void SetPathAttributes(const CDbPathAttributes& attributes, uint32_t mask, uint32_t unused) override;
    void SetFlagAttribute(uint8_t value) override;
    void SetWordAttribute(uint32_t placement) override;
    void SetSecondWordAttribute(uint32_t value) override;

    // IDbPathFillShape. Handles not set explicitly are placed over the
    // kind-1 bounds and stored, still not explicit.
    bool GetFillHandles(FPoint& origin, FPoint& firstAxis, FPoint& secondAxis) override;
    // Nothing is invalidated.
    void SetFillHandles(const FPoint& origin, const FPoint& firstAxis, const FPoint& secondAxis) override;

    // The object's value forms, which the element and the list both supply.
    TRkPtr<CRkString> AsString() const override;
    bool AsBool() const override { return CDbElement::AsBool(); }
    int32_t AsLong() const override { return CDbElement::AsLong(); }
    double AsDouble() const override { return CDbElement::AsDouble(); }

    ~CDbPath() override;

protected:
    explicit CDbPath(uint32_t stamp);
    CDbPath(const CDbPath&) = delete;
    CDbPath& operator=(const CDbPath&) = delete;

private:
    static constexpr uint8_t kStateHandlesExplicit = 0x01;
    static constexpr uint8_t kStateBoundsValid = 0x02;

    void SetHandles(const FPoint (&handles)[3]);
    // A transparent image over area rounded outwards.
    static TRkPtr<CDbImage> CreateScratch(const FRect& area);
    // Both looks into target over area in painting order, no mask.
    void PaintLooks(CDbImage& target, const FRect& area, CProgressIndicator* progress);
    // State 2's repaint of the live image within the params' rectangle.
    void RepaintLiveEdit(CRenderParams& params);
    // Leaves a live state: a live stroke's look drops its stroke state.
    void LeaveLiveState();
    void StartLiveState(uint32_t state, const FRect& rect);
    // The renderings rebuilt at the end of a live drawing; answers the
    // rebuilt image, bounds receives its area.
    TRkPtr<CDbImage> RebuildAfterLiveDrawing(uint32_t state, FRect& bounds);

    // Fields, in their fixed order.
    TRkPtr<IDbPathLook> m_strokeLook;
    uint32_t m_strokeColor = 0xFF000000;
    TRkPtr<IDbPathLook> m_fillLook;
    uint32_t m_fillColor = 0xFFFFFFFF;
    TRkPtr<CDbTexture> m_strokeTexture;
    TRkPtr<CDbTexture> m_fillTexture;
    // Origin, end of the first axis, end of the second.
    FPoint m_fillHandles[3];
    uint32_t m_placement = kPlaceCentred;
    bool m_fillOnTop = false;
    FPoint m_textureOrigin;
    // Kept for the document ("PTTi"); 1 marks shapes the builders made.
    uint32_t m_typeWord = 0;
    uint8_t m_state = 0;
    FRect m_cachedBounds = kEmptyFRect;
    TRkPtr<CDbImage> m_liveImage;
    uint32_t m_liveState = kLiveNone;
};
