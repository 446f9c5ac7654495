#pragma once

#include <cstdint>
#include <unordered_map>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CDbDatabase;
class CDbEffectVector;
class CDbElement;
class CDbImage;
class CDbMask;
class CDbRootElem;
class CMatrix3x3;
class CPickInfo;
class CProgressIndicator;
class CRenderParams;
class CRkDict;
class CRkString;
class CThumbnailHolder;
class IEnumeration;
class IRenderOptions;
class IVector;

// The walker of CDbElement::MapTree: answers the element that shall stand in
// the place of the one given (that element, or null, keeps it). Writing 0
// through goOn (when given) stops the walk.
// A resolution: the value in pixels per inch (units 0) or per centimetre
// (units 1).
struct DbResolution {
    float value = 72.0f;
    uint32_t units = 0;
};

using DbMapTreeFn = TRkPtr<CDbElement> (*)(TRkPtr<CDbElement> element, uint8_t* goOn, void* context);

// The base of everything that stands in a document tree: cels, layers,
// groups, instances, hotspots, slices, primitives, paths, text and bitmaps.
// It carries what they share: live effects, an optional mask element,
// opacity, blend mode, visibility and selection, three cached renderings
// tagged with the frame they were made for, the layers-list thumbnails, a
// dictionary of free attributes, and the ids a container gives its children.
//
// Ownership runs down only: an element owns its effects, mask, caches,
// thumbnails and dictionary; a container owns its children through its child
// vector. Nothing points up: an element does not know its parent, and the
// child-id registry holds plain pointers that are never followed.
//
// The virtual operations keep one fixed order; element classes append their
// own after the last.
class CDbElement : public CRkObject {
public:
    // Mask flag bits. Bits 3, 6 and 7 are kept and copied, never read.
    static constexpr uint8_t kMaskAlphaOnly = 0x01;      // bitmap masks: alpha, not luminance x alpha
    static constexpr uint8_t kMaskFollows = 0x02;        // moves and transforms with the element
    static constexpr uint8_t kMaskActive = 0x04;         // otherwise kept but ignored when drawing
    static constexpr uint8_t kMaskUnclippedHits = 0x10;  // hit tests skip the bounds clip
    static constexpr uint8_t kMaskOutsideCovered = 0x20; // bitmap masks: outside counts as 255
    static constexpr uint8_t kMaskClipOnly = kMaskAlphaOnly | kMaskActive | kMaskUnclippedHits;

    // Invalidate flags: 1 the rendering with the mask and the mask
    // thumbnails, 2 the rendering without it and the element thumbnails.
    static constexpr uint32_t kInvalidateMasked = 1;
    static constexpr uint32_t kInvalidateImage = 2;
    static constexpr uint32_t kInvalidateBoth = 3;

    // A render key that serves every frame (or nothing made yet).
    static constexpr uint16_t kAnyFrame = 0xFFFF;
    // InsertChildAt's index for "after the last child".
    static constexpr int32_t kAppendIndex = 9999999;

    // Bounds kinds: own geometry; grown by visible effects and a clip-only
    // mask; the visible pixels of the masked rendering.
    static constexpr int32_t kOwnBounds = 0;
    static constexpr int32_t kEffectBounds = 1;
    static constexpr int32_t kPixelBounds = 2;

    // Clone flags the element level reads or adds.
    static constexpr uint32_t kCloneTranslatedPartial = 4;
    static constexpr uint32_t kCloneMaskAlways = 0x1000;
    static constexpr uint32_t kCloneOutsideCoveredMask = 0x4000;

    // Non-virtual operations.

    TRkPtr<CDbEffectVector> GetEffects() const;
    // The effect list exists and one of its entries is visible.
    bool HasVisibleEffects() const;
    bool HasEffectsWithoutMask() const;
    TRkPtr<CRkString> GetName() const;
    void SetName(TRkPtr<CRkString> name);
    // Never null.
    TRkPtr<CRkDict> GetDictionary() const;
    // Null installs a new empty dictionary.
    void SetDictionary(TRkPtr<CRkDict> dictionary);
    uint8_t GetOpacity(int32_t = 0) const { return m_opacity; }
    uint8_t GetBlendMode(int32_t = 0) const { return m_blendMode; }
    void SetBlendMode(uint8_t mode, int32_t = 0) { m_blendMode = mode; }
    bool IsSelected() const { return m_selected != 0; }
    bool IsMaskActive() const;
    bool IsMaskClipOnly() const;
    // The id the holder registered this element under; 0 when none.
    uint32_t GetId() const { return m_id; }
    // For holders that are not elements (the root element's id registry).
    void SetId(uint32_t id) { m_id = id; }
    uint16_t GetRenderKey() const { return m_renderKey; }
    // The child vector's InsertAt; kAppendIndex appends. No child vector
    // throws EInternalError.
    void InsertChildAt(TRkPtr<CDbElement> child, int32_t index);
    // The body of Invalidate.
    void InvalidateCaches(uint32_t flags);
    // Gives the child the next id of this container; the child is not
    // referenced. Ids only grow, so none is given twice.
    void RegisterChildId(CDbElement& child);
    // Null does nothing; otherwise forgets the child's id and sets it to 0.
    void UnregisterChildId(CDbElement* child);
    // Grows own (kind-0) bounds into kind-1 bounds: the clip-only mask's
    // kind-1 bounds and what the visible effects touch.
    void AddEffectBounds(FRect& rect);

    // Thumbnails. rect is the thumbnail's pixel rectangle, scale and the
    // canvas origin (originX, originY) place canvas units on it.

    // The rendering for the key scaled into the thumbnail; null when the
    // element renders nothing. Sets the key of entry 0.
    TRkPtr<CThumbnailHolder> BuildElementThumbnail(CDbDatabase& database, int32_t renderKey, const FRect& rect,
                                                   double scale, double originX, double originY);
    // The mask element's coverage over the canvas as greys (all white
    // without coverage); null without a mask element. Sets the key of
    // entry 1.
    TRkPtr<CThumbnailHolder> BuildMaskThumbnail(CDbDatabase& database, int32_t renderKey, const FRect& rect,
                                                double scale, double originX, double originY);
    // The cached holders and the shared keys, as they stand.
    TRkPtr<CThumbnailHolder> GetThumbnailEntry(int32_t index, bool fixedSize) const;
    uint16_t GetThumbnailKey(int32_t index) const { return m_thumbnailKeys[index & 1]; }

    // The rendering pipeline's steps that subclasses do not replace.

    // The masked rendering as it stands, without building it.
    TRkPtr<CDbImage> GetMaskedImageCache() const;
    // Installs a rendering made elsewhere (paths, text): both caches dropped,
    // then the image as the masked rendering and a copy of it as the
    // unmasked one, for the key.
    void SetCachedImage(TRkPtr<CDbImage> image, int32_t renderKey);
    // Drops renderings made for another frame than key (compared as 16-bit).
    // A key of kAnyFrame serves every frame, except in a container holding a
    // symbol instance whose master has more than one frame. Dropping the
    // unmasked rendering always drops the masked one too.
    void ValidateRenderKey(int32_t renderKey, uint32_t flags);
    // The unmasked and the masked rendering, built when missing and cached
    // for the key. Null for an element without area.
    TRkPtr<CDbImage> GetImage(CProgressIndicator* progress, int32_t renderKey, bool useOwnImage);
    TRkPtr<CDbImage> GetMaskedImage(CProgressIndicator* progress, int32_t renderKey, bool useOwnImage);
    // The source through the active mask into a new bitmap; the source
    // itself when the mask is inactive; null for null. A mask that yields no
    // coverage hides the source.
    TRkPtr<CDbImage> ApplyMask(TRkPtr<CDbImage> source, int32_t renderKey, CProgressIndicator* progress,
                               const FRect* clip);
    // A copy of params whose clip mask also carries the active mask's
    // coverage.
    CRenderParams MakeMaskedParams(const CRenderParams& params);
    // In plain mode an active mask is drawn instead of the element: true
    // when it was.
    bool RenderMaskInPlainMode(CRenderParams& params);
    // Equal units and equal values; 72 per inch and 28.35 per centimetre are
    // not the same resolution.
    static bool ResolutionsEqual(const DbResolution& a, const DbResolution& b);
    // The scale by to / from about the origin that CloneForResolution
    // applies; false when nothing is to be scaled (equal resolutions, or one
    // that is not a positive number).
    bool MakeResolutionMatrix(const DbResolution& from, const DbResolution& to, CMatrix3x3& matrix);

    // Picking.

    // Hit-test flag: leave the mask element out of the test.
    static constexpr uint32_t kHitSkipMask = 0x04;
    // The flags the pixel test passes to a mask element's hit test.
    static constexpr uint32_t kHitPixelTest = 0x08;

    // The pick walk of Pick: appends a record for each element reported
    // (selected, listed, or inside a selected container when expanding),
    // extending record with this element as a plain level (push), as a mask
    // level (pushAsMask) or not at all. A selected container reported
    // without expandSelected is reported alone and its subtree and mask are
    // deselected; an inactive mask met is deselected. With changeSelection
    // false the same records come and no selection changes. Making a level
    // on a null record throws EInternalError.
    void PickWorker(IVector& result, const TRkPtr<CPickInfo>& record, bool expandSelected, bool insideSelected,
                    const IVector* listed, bool push, bool pushAsMask, bool changeSelection = true);
    // Deselect on the element, every descendant (children in order, then
    // the mask) and their masks. Null does nothing.
    static void DeselectTree(CDbElement* element);

    // Virtual operations, in their fixed order.

    // Kind 0 answers kind 1; kind 1 the empty rectangle; kind 2 the
    // visible pixels of the masked rendering (kind 1 when there are none);
    // other kinds leave the rectangle as the caller preset it.
    virtual void GetBounds(int32_t kind, FRect& rect);
    // Moves the top-left corner of the kind-0 bounds onto the point.
    virtual void MoveTo(const FPoint& point, uint32_t flags);
    // The base part of every move: the mask follows with kMaskFollows; a
    // non-zero move drops each cache whose keep flag is clear; the rest move.
    virtual void Offset(double dx, double dy, uint32_t flags);
    virtual bool IsContainer() const { return false; }
    virtual int32_t GetChildCount() const;
    // Null for an entry that is not an element. No child vector throws
    // EInternalError; a bad index EArrayIndexOutOfBounds.
    virtual TRkPtr<CDbElement> GetChildAt(int32_t index) const;
    virtual int32_t IndexOfChild(const CDbElement* child) const;
    // First child first, or last (topmost) first.
    virtual TRkPtr<IEnumeration> EnumerateChildren() const;
    virtual TRkPtr<IEnumeration> EnumerateChildrenBackward() const;
    // Null removes the effects; invalidate asks for InvalidateAll.
    virtual void SetEffects(TRkPtr<CDbEffectVector> effects, bool invalidate);
    // The element's step of a render pass: nothing when hidden; otherwise
    // the plain form or the composite with opacity and blend mode, then the
    // cache keep rules.
    virtual void Render(CRenderParams& params);
    virtual void RenderIntoClip(CRenderParams& params);
    virtual void RenderNormalBlend(CRenderParams& params);
    virtual TRkPtr<CDbImage> GetMaskedImageCached(CProgressIndicator* progress, int32_t renderKey,
                                                  bool useOwnImage);
    virtual TRkPtr<CDbImage> GetImageCached(int32_t renderKey);
    // CloneTransformed without a matrix, flags 0.
    virtual TRkPtr<CDbElement> Clone() const;
    // Bit 0 drops the masked rendering and the mask thumbnails, bit 1 the
    // unmasked rendering and the element thumbnails; the render key always
    // becomes kAnyFrame. The own image and the thumbnail keys stay.
    virtual void Invalidate(uint32_t flags);
    virtual void InvalidateAll();
    virtual bool ContainsAlias() const;
    // The element's coverage over area (may be null) cut by the active
    // mask's coverage; null when the element has none of its own. mode is
    // the owner's mask flag byte.
    virtual TRkPtr<CDbMask> GetMaskedCoverage(const FRect* area, uint32_t mode, int32_t renderKey,
                                              const FRect* clip);
    // The layers-list picture of entry index (0 the element, 1 its mask) at
    // the size of the preference "LayersList_ThumbnailSize" (GetThumbnail32
    // when that is 32), kept in the thumbnails until the entry's
    // invalidation bit, another frame (when the element varies with the
    // frame) or another fit drops it. Null without a database, for an index
    // other than 0 and 1 (nothing changes then), without a fit, and for a
    // mask entry without a mask element. A new image each time.
    virtual TRkPtr<CDbImage> GetThumbnail(CDbDatabase* database, int32_t index, int32_t renderKey);
    // The same at the fixed size 32, kept in the 32-pixel thumbnails.
    virtual TRkPtr<CDbImage> GetThumbnail32(CDbDatabase* database, int32_t index, int32_t renderKey);
    // The text of the element's kind in the current resource module's
    // string table (with the child count for a group); null for kinds
    // without one.
    virtual TRkPtr<CRkString> GetDescription() const;
    virtual void SetOpacity(uint8_t opacity, int32_t = 0);
    virtual void Select();
    virtual void Deselect();
    // Asks every child, then the mask element; true when any answered true.
    virtual bool DeselectParts();
    virtual bool IsContentElement() const { return true; }
    virtual void ApplyToParts(const FRect& area, uint32_t toggle);
    // Appends records of the selected (or, with listed, the listed)
    // elements of the subtree; record designates this element.
    virtual void Pick(IVector& result, const TRkPtr<CPickInfo>& record, bool expandSelected, bool insideSelected,
                      const IVector* listed);
    // The active mask element (unless flags has kHitSkipMask), tested within
    // the kind-1 bounds unless kMaskUnclippedHits, then the element itself.
    // A hit appends records when result and record are both given; a hit of
    // the mask appends a mask-level record. Hidden elements are never hit.
    virtual bool HitTestMasked(const FRect& area, IVector* result, CPickInfo* record, const IRenderOptions* options,
                               uint32_t flags, int32_t value);
    // Records for the direct children whose kind-1 bounds do not meet rect
    // (touching edges meet).
    virtual void PickChildrenOutsideRect(const FRect& rect, IVector& result, CPickInfo& record);
    // Records for the leaves below whose kind-1 bounds meet rect without
    // lying wholly inside it.
    virtual void PickLeavesCrossingRect(const FRect& rect, IVector& result, CPickInfo& record);
    // Children first, then the mask element, then this element when it is
    // not pickable.
    virtual void CollectHidden(IVector& hidden);
    virtual TRkPtr<CDbElement> CopySelection(const CPickInfo* pick, bool flag, uint32_t argument);
    virtual TRkPtr<CDbElement> CloneWithContext(const CPickInfo* pick, CDbRootElem* root);
    virtual bool HasPartSelection(const CPickInfo* pick, uint32_t flag) const;
    // Through the translation by delta, with flags 0 when keepFlag is set
    // and kCloneTranslatedPartial otherwise; rect becomes the empty
    // rectangle.
    virtual TRkPtr<CDbElement> CloneTranslated(const CPickInfo* pick, uint32_t partial, const FPoint& delta,
                                               bool keepFlag, FRect& rect);
    virtual void SetVisible(bool visible);
    virtual bool IsVisible() const { return m_visible != 0; }
    // The element itself for equal resolutions, else a clone scaled by
    // to / from about the origin. A resolution that is not a positive
    // number scales nothing.
    virtual TRkPtr<CDbElement> CloneForResolution(const DbResolution& from, const DbResolution& to);
    // A new element of the concrete class; the base throws EInternalError.
    virtual TRkPtr<CDbElement> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const;
    // Clone; root is the receiving document's root element (or null), which
    // classes with links or unique names keep them unique in.
    virtual TRkPtr<CDbElement> CloneWithFlags(CDbRootElem* root) const;
    // The callback on this element, then (while goOn allows) on each child
    // and on the mask element, storing what it answers in their places.
    // Answers what the callback answered for this element.
    virtual TRkPtr<CDbElement> MapTree(DbMapTreeFn callback, uint8_t* goOn, void* context);
    virtual bool ContainsFlaggedAlias() const { return false; }
    // Whether the active mask lets a hit through at area: through the
    // cached masked rendering as it stands (never built), else a bitmap mask
    // lets every hit through and another mask answers its own hit test.
    virtual bool HitTestOpaquePixels(const FRect& area, const IRenderOptions* options);
    // With an active mask: the centre of the own kind-0 bounds, true.
    virtual bool GetMaskCenter(FPoint& center);
    virtual TRkPtr<CDbElement> GetMask() const;
    virtual uint8_t GetMaskFlags() const { return m_maskFlags; }
    // Null removes the mask. With invalidate: flags 1, or 3 when the active
    // state or bit 0 or 4 changed.
    virtual void SetMask(TRkPtr<CDbElement> mask, uint8_t flags, bool invalidate);
    virtual bool VariesWithFrame() const { return false; }
    virtual void GetOwnBounds(FRect& rect);
    virtual bool IsImage() const { return false; }
    virtual TRkPtr<IRkObject> QueryAuxObject() const;
    // This element's record in the document (null: the current document).
    // No document, or the element found nowhere in it, throws EBadParamType.
    virtual TRkPtr<CPickInfo> MakePickInfo(CDbDatabase* document);
    // The document the engine holds as current, or null; the element plays
    // no part.
    virtual TRkPtr<CDbDatabase> GetDocument() const;
    virtual TRkPtr<IRkObject> QueryAuxObject2() const;
    virtual TRkPtr<CDbImage> GetRenderedImage(int32_t renderKey);
    // Takes over the source's element-level state through the matrix; the
    // id, child ids and thumbnails stay. A failing clone can leave the
    // effects and value fields already taken.
    virtual void CopyFrom(const CDbElement& source, const CMatrix3x3* matrix, uint32_t flags);
    // The element's own hit test. Containers test every child (through its
    // HitTestMasked), or stop at the first hit when result or record is
    // missing. Leaves test their kind-0 bounds; in plain mode the crossed box
    // drawn for them, within the options' tolerance for a point. A leaf's
    // hit appends record when result and record are given. Flags other than
    // kHitSkipMask and value are for the drawable classes.
    virtual bool HitTest(const FRect& area, IVector* result, CPickInfo* record, const IRenderOptions* options,
                         uint32_t flags, int32_t value);
    // Containers answer their child vector; the base null.
    virtual TRkPtr<IVector> GetChildren() const;
    virtual void SetChildren(TRkPtr<IVector> children);
    // The opacity, times the params' opacity override when one is set.
    virtual uint8_t GetCompositeOpacity(const CRenderParams* params) const;
    virtual bool IsPickable() const { return IsVisible(); }
    // The base covers its kind-1 bounds united with area fully (255).
    virtual TRkPtr<CDbMask> RenderCoverageMask(const FRect* area, uint32_t mode, int32_t renderKey,
                                               const FRect* clip);
    // A crossed box in opaque black over the kind-1 bounds.
    virtual void RenderPlain(CRenderParams& params);
    // The source through the visible effects, or the source itself.
    virtual TRkPtr<CDbImage> ApplyEffects(TRkPtr<CDbImage> source, CProgressIndicator* progress);
    // A transparent bitmap over the kind-1 bounds, drawn by DrawInto.
    virtual TRkPtr<CDbImage> RenderOwnImage(CProgressIndicator* progress, int32_t renderKey);
    // Draws the element's own pixels into the target; the base draws
    // nothing.
    virtual void DrawInto(CDbImage& target, CProgressIndicator* progress, int32_t renderKey);
    // The unmasked rendering over the kind-1 bounds within clip: own pixels,
    // then the effects when the mask is inactive.
    virtual TRkPtr<CDbImage> RenderImage(CProgressIndicator* progress, int32_t renderKey, const FRect* clip);
    // The unmasked rendering through the mask, then the effects when the
    // mask is active; with a clip, a bitmap of the clip's size.
    virtual TRkPtr<CDbImage> RenderMaskedImage(CProgressIndicator* progress, int32_t renderKey,
                                               const FRect* clip, bool useOwnImage);
    // Puts the rendering into the params' target with the opacity and blend
    // mode, through the mask and the params' clip mask.
    virtual void CompositeInto(CRenderParams& params, uint8_t opacity, uint8_t blendMode);

    // Whether RenderCoverageMask in this mode already carries the element's
    // own mask (a bitmap answering the coverage of its masked image, a group
    // its own rendering), so that GetMaskedCoverage does not apply it a
    // second time.
    virtual bool IsCoverageMasked(uint32_t) const { return false; }

    ~CDbElement() override;

protected:
    // Every field at its default: visible, opaque, normal blend, no mask, no
    // effects, unregistered, a new empty dictionary.
    CDbElement();
    // Effects and mask cloned, name and thumbnails shared, caches copied,
    // values and the child-id map copied, dictionary cloned.
    CDbElement(const CDbElement& source);
    // As the copy, but the caches are shared with the source.
    CDbElement& operator=(const CDbElement& source);

    // Fields, in their fixed order.
    TRkPtr<CDbEffectVector> m_effects;
    TRkPtr<CRkString> m_name;
    TRkPtr<CDbElement> m_mask;
    TRkPtr<CThumbnailHolder> m_thumbnails[2];
    TRkPtr<CThumbnailHolder> m_thumbnails32[2];
    uint16_t m_thumbnailKeys[2] = {kAnyFrame, kAnyFrame};
    TRkPtr<CDbImage> m_maskedImageCache;
    TRkPtr<CDbImage> m_imageCache;
    TRkPtr<CDbImage> m_ownImageCache;
    uint16_t m_renderKey = kAnyFrame;
    uint8_t m_blendMode = 0;
    uint8_t m_maskFlags = 0;
    uint8_t m_opacity = 255;
    uint8_t m_visible = 1;
    uint8_t m_selected = 0;
    uint8_t m_effectsEnabled = 1;
    uint8_t m_keepMaskedImage = 1;
    uint8_t m_keepImage = 1;
    uint8_t m_keepOwnImage = 1;
    uint32_t m_id = 0;
    // Not counted and never followed: only registration writes it.
    std::unordered_map<uint32_t, CDbElement*> m_childIds;
    uint32_t m_nextChildId = 1;
    TRkPtr<CRkDict> m_dictionary;

private:
    // The child vector, or EInternalError.
    TRkPtr<IVector> RequireChildren() const;
    // Kind 2: the masked rendering's pixels above "PixelTrimThreshold",
    // else kind 1.
    void GetPixelBounds(FRect& rect);
    // The three ways of CompositeInto.
    void CompositeMaskedImage(CRenderParams& params, uint8_t opacity, uint8_t blendMode);
    void CompositeThroughBitmapMask(CRenderParams& params, CDbImage& image, CDbImage& mask, uint8_t opacity,
                                    uint8_t blendMode);
    void CompositeThroughCoverage(CRenderParams& params, CDbImage& image, uint8_t opacity, uint8_t blendMode);
    // GetThumbnail and GetThumbnail32 past the size choice.
    TRkPtr<CDbImage> GetThumbnailOfSize(CDbDatabase* database, int32_t index, int32_t renderKey, bool fixedSize);
    // Params that draw into bitmap with the frame of key, for the clip-only
    // mask drawings.
    static CRenderParams MaskDrawingParams(TRkPtr<CDbImage> bitmap, CProgressIndicator* progress,
                                           int32_t renderKey);
};
