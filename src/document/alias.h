#pragma once

#include <cstdint>

#include "document/button_container.h"
#include "framework/containers/unique_name.h"
#include "document/element.h"
#include "document/master.h"
#include "document/quad_holder.h"
#include "framework/geometry/geometry_types.h"
#include "framework/geometry/matrix.h"

class CDbDatabase;
class CDbSliceURL;
class CDbURL;
class CRkString;
class CUniqueName;

// The link values an instance carries for the hotspots and slices it copies
// from a button master.
struct CDbAliasLinks {
    TRkPtr<CRkString> buttonText;
    TRkPtr<CRkString> firstText;
    TRkPtr<CRkString> secondText;
    TRkPtr<CRkString> thirdText;
    TRkPtr<CRkString> sliceFileName;
    TRkPtr<IVector> behaviors;
    uint8_t exclusiveValue = 0;
    // 1 when the document stored the exclusive flag.
    uint8_t exclusiveSet = 0;
};

// The symbol instance: places its master, named by the master's unique name,
// through a transform of its own, and takes the master's kind when bound.
// It keeps one image per copy (copy k of a plain symbol or a button is
// master frame k; copy k of an animation is master frame k modulo the master
// frame count, moved, scaled, rotated and faded along the tween), and copies
// of the master's hotspots and slices.
//
// The master is held counted (a button with a text holds a private copy).
// A master whose content holds an instance of itself, directly or through
// other masters, is refused at binding: such an instance stays unbound and
// draws nothing, so neither drawing nor ownership can run in a circle.
//
// Invariants: frameSpan >= 1; the four per-copy vectors are never null;
// when the caches are built, frameImages, frameBounds and sourceBounds hold
// frameCount entries; an empty copy holds the shared empty frame image.
class CDbAlias : public CDbElement, public IDbButtonContainer, public IDbQuadHolder, public IDbVarXform {
public:
    static constexpr int32_t kPlainSymbol = 0;
    static constexpr int32_t kButton = 1;
    static constexpr int32_t kAnimation = 2;
    // A span beyond the layers' frame limit would draw the master once per
    // copy for frames no document has.
    static constexpr int32_t kMaxFrameSpan = 32767;
    // Nothing drawn: a 40 x 40 pickable square about the master origin.
    static constexpr float kPlaceholderHalfSide = 20.0f;
    // The marker of an empty last animation copy: 8 x 8 about the end point.
    static constexpr float kEndMarkerHalfSide = 4.0f;

    // A new unbound instance of the named master placed by a copy of matrix
    // (the identity for null). A null master name throws EBadParam before
    // anything is made; EOutOfMem.
    static TRkPtr<CDbAlias> Create(TRkPtr<CUniqueName> masterName, const CMatrix3x3* matrix, int32_t varXformMode,
                                   TRkPtr<CUniqueName> sliceName);

    // The shared 1 x 1 transparent image standing for a copy with nothing
    // drawn; recognised by identity, never drawn, moved or handed out.
    static TRkPtr<CDbImage> GetEmptyFrameImage();
    static bool IsEmptyFrameImage(const IRkObject* image);

    // Own operations.

    // Kinds 0 and 2: the frame of the cel holding the instance in the
    // current document (0 for a shared cel, or when it is found nowhere).
    // Other kinds 0.
    virtual int32_t GetStartFrame();
    // 0 plain, 1 button, 2 animation: the kind of the master.
    virtual int32_t GetKind() const { return m_kind; }
    // The master's unique name; kept when unbound.
    virtual TRkPtr<CUniqueName> GetMasterName() const { return m_masterName; }
    FPoint GetMasterOrigin() const { return m_masterOrigin; }
    // The master-space rectangle drawn for copy; EArrayIndexOutOfBounds.
    FRect GetSourceBounds(int32_t copy) const;
    uint8_t GetMasterFlag() const { return m_masterFlag; }
    // Master coordinates to document coordinates for copy.
    void GetCopyTransform(CMatrix3x3& matrix, int32_t copy) const;
    // Frame span, tween offset, rotation and scale, start and end opacity,
    // each written where the pointer is not null.
    virtual void GetInstanceSettings(int32_t* span, FPoint* offset, int32_t* rotation, double* scale,
                                     uint8_t* startOpacity, uint8_t* endOpacity) const;
    // A span below 1 is stored as 1, one above kMaxFrameSpan as that; every
    // copy is rebuilt on the next request.
    virtual void SetInstanceSettings(int32_t span, const FPoint* offset, int32_t rotation, double scale,
                                     uint8_t startOpacity, uint8_t endOpacity);
    // Binds to master (null, or a master holding an instance of itself,
    // leaves the instance unbound and drawing nothing); the database, when
    // given, learns of the areas that change. Always true.
    virtual bool SetMaster(TRkPtr<CDbMaster> master, CDbDatabase* database, bool buildNow, bool invalidate);
    // Names another master; the binding goes until the next SetMaster.
    void SetMasterName(TRkPtr<CUniqueName> name);
    TRkPtr<CUniqueName> GetSliceName() const { return m_sliceName; }
    // A button: its first slice; other kinds: the only slice, or null.
    TRkPtr<CDbSliceURL> GetSlice() const;
    // An animation: the first frame after it; other kinds 0.
    int32_t GetEndFrame();
    bool IsMode1() const { return m_kind == kButton; }

    // The instance's own link values. The effective record, which a
    // button's hotspot and slice copies take, follows them; validity means
    // that the copies were built from it and is cleared by every setter.
    // The effective getters answer only for a button.
    void SetButtonText(TRkPtr<CRkString> text);
    TRkPtr<CRkString> GetButtonText() const { return m_links.buttonText; }
    TRkPtr<CRkString> GetEffectiveButtonText() const;
    void SetFirstText(TRkPtr<CRkString> text);
    TRkPtr<CRkString> GetFirstText() const { return m_links.firstText; }
    TRkPtr<CRkString> GetEffectiveFirstText() const;
    void SetSecondText(TRkPtr<CRkString> text);
    TRkPtr<CRkString> GetSecondText() const { return m_links.secondText; }
    TRkPtr<CRkString> GetEffectiveSecondText() const;
    void SetThirdText(TRkPtr<CRkString> text);
    TRkPtr<CRkString> GetThirdText() const { return m_links.thirdText; }
    TRkPtr<CRkString> GetEffectiveThirdText() const;
    void SetSliceFileName(TRkPtr<CRkString> text);
    TRkPtr<CRkString> GetSliceFileName() const { return m_links.sliceFileName; }
    TRkPtr<CRkString> GetEffectiveSliceFileName() const;
    // The vector itself is kept, not a copy.
    void SetBehaviors(TRkPtr<IVector> behaviors);
    TRkPtr<IVector> GetBehaviors() const { return m_links.behaviors; }
    TRkPtr<IVector> GetEffectiveBehaviors() const;
    // An index into the effective list as an index into the own list (the
    // inherited entries come first).
    int32_t ToOwnBehaviorIndex(int32_t index) const;
    bool IsInheritedBehavior(int32_t index) const;
    void SetExclusiveFlag(uint8_t isSet, uint8_t value);
    void GetExclusiveFlag(uint8_t* isSet, uint8_t* value) const;
    bool GetEffectiveExclusiveFlag() const;
    // Forgets the master it was bound to; the caches stay until the next
    // invalidation.
    virtual void UnbindMaster() { m_master.Reset(); }
    // The start and end points of the tween: the master origin through copy
    // 0, and that moved by the tween offset.
    void GetTweenEndPoints(FPoint* start, FPoint* end) const;

    // Frames and caches.

    // frame − GetStartFrame; 0 when that throws.
    int32_t FrameToCopyOffset(int32_t frame);
    // The copy a frame (a button: a state) shows, or -1; builds the caches
    // when missing.
    int32_t FrameToCopy(int32_t frame);
    // Draws every copy of master (nothing for null). An exception leaves
    // both image vectors empty and passes on.
    void RebuildFrameCaches(CDbMaster* master);
    bool HasFrameImages() const { return m_frameImages->GetCount() > 0; }
    bool HasFrameBounds() const { return m_frameBounds->GetCount() > 0; }
    void ClearFrameBounds();
    // The copies' bounds grown by the effects (frame -1: every copy; an
    // animation otherwise only the frame's), with the placed hotspots when
    // asked. Nothing gives (0, 0, 10, 10) and false.
    bool UnionFrameBounds(FRect& rect, bool withHotspots, int32_t frame);
    // The master's hotspots cloned through matrix (null when none).
    TRkPtr<IVector> BuildHotspotCopies(const IVector* hotspots, const CMatrix3x3* matrix, bool applyLinks,
                                       uint32_t flags);
    // Document-space hotspots: the placed ones moved by a whole-unit
    // translation, else the sources placed through copy 0.
    TRkPtr<IVector> PlaceHotspots(const IVector* sources, const IVector* placed, const CMatrix3x3* matrix,
                                  uint32_t flags);
    // Clears slice file names repeated inside the instance or (without
    // regard to case) by another slice of the document.
    void MakeSliceNamesUnique(CDbDatabase* database);
    TRkPtr<CDbSliceURL> GetFirstSlice() const;
    TRkPtr<CDbSliceURL> GetOnlySlice() const;
    // The master this instance draws; null when unbound.
    TRkPtr<CDbMaster> GetBoundMaster() const { return m_master; }

    // IDbButtonContainer.
    int32_t GetMasterFrameCount() const override { return m_masterFrameCount; }
    void GetHotspots(IVector& result) override;
    void GetFrameBounds(FRect& rect, int32_t frame) override;
    bool HasSlice() const;
    void DrawHotspots(CRenderParams& params) override;

    // IDbQuadHolder.
    bool GetQuad(FQuad& quad) override;
    bool SetQuad(const FQuad& quad) override;
    void GetTransform(CMatrix3x3& matrix) override { matrix = m_transform; }
    void SetTransform(const CMatrix3x3& matrix) override;
    bool MapQuad(const FQuad& quad, CMatrix3x3& matrix) override;

    // IDbVarXform.
    void SetVarXformMode(int32_t mode) override;
    int32_t GetVarXformMode() const override { return m_varXformMode; }

    // Element operations.
    void GetBounds(int32_t kind, FRect& rect) override;
    // The transform moves by whole units (the images, bounds and hotspots
    // with it); the element part and the mask by the exact amount.
    void Offset(double dx, double dy, uint32_t flags) override;
    void Invalidate(uint32_t flags) override;
    void InvalidateAll() override;
    bool ContainsAlias() const override { return true; }
    void SetVisible(bool visible) override;
    TRkPtr<CDbElement> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override;
    TRkPtr<CDbElement> CloneWithFlags(CDbRootElem* root) const override;
    bool ContainsFlaggedAlias() const override { return m_containsButton != 0; }
    bool VariesWithFrame() const override { return true; }
    TRkPtr<CDbImage> GetRenderedImage(int32_t renderKey) override;
    void CopyFrom(const CDbElement& source, const CMatrix3x3* matrix, uint32_t flags) override;
    bool HitTest(const FRect& area, IVector* result, CPickInfo* record, const IRenderOptions* options, uint32_t flags,
                 int32_t value) override;
    uint8_t GetCompositeOpacity(const CRenderParams* params) const override;
    TRkPtr<CDbMask> RenderCoverageMask(const FRect* area, uint32_t mode, int32_t renderKey,
                                       const FRect* clip) override;
    TRkPtr<CDbImage> RenderImage(CProgressIndicator* progress, int32_t renderKey, const FRect* clip) override;
    TRkPtr<CDbImage> RenderMaskedImage(CProgressIndicator* progress, int32_t renderKey, const FRect* clip,
                                       bool useOwnImage) override;

    ~CDbAlias() override;

protected:
    // Every field at its creation value, bound to nothing.
    CDbAlias();

private:
    // The master to draw: the master, or a private copy for a button text.
    TRkPtr<CDbMaster> ResolveMaster(TRkPtr<CDbMaster> master, const CRkString* text);
    // Whether the master's content holds an instance of it.
    static bool HoldsItself(CDbMaster& master);
    void ComputeFrameBounds(const IVector& images);
    TRkPtr<CDbImage> ApplyEffectsToFrame(TRkPtr<CDbImage> image, CProgressIndicator* progress, int32_t renderKey);
    bool HasEffectsOrMask() const { return HasVisibleEffects() || IsMaskActive(); }
    void DrawCopies(CDbMaster& master, IVector& images, IVector& sources);
    void AddPlaceholder(IVector& images);
    TRkPtr<CDbImage> CopyImageFor(const IVector& images, int32_t renderKey);
    // The own links changed: the hotspot copies no longer carry them.
    void LinksChanged();
    void OffsetCaches(double dx, double dy, uint32_t flags);

    CMatrix3x3 m_transform;
    TRkPtr<CUniqueName> m_masterName;
    int32_t m_varXformMode = 1;
    FPoint m_tweenOffset = {0.0f, 0.0f};
    double m_tweenScale = 100.0;
    uint8_t m_startOpacity = 255;
    uint8_t m_endOpacity = 255;
    int32_t m_frameSpan = 1;
    int32_t m_tweenRotation = 0;
    CDbAliasLinks m_links;
    TRkPtr<CDbMaster> m_master;
    FPoint m_masterOrigin = {-32000.0f, -32000.0f};
    int32_t m_frameCount = 1;
    TRkPtr<IVector> m_rawFrameImages;
    TRkPtr<IVector> m_frameImages;
    TRkPtr<IVector> m_frameBounds;
    TRkPtr<IVector> m_sourceBounds;
    int32_t m_kind = kPlainSymbol;
    int32_t m_masterFrameCount = 0;
    uint8_t m_masterFlag = 1;
    // The own links as they apply to a button's copies.
    CDbAliasLinks m_effectiveLinks;
    uint8_t m_effectiveLinksValid = 0;
    TRkPtr<IVector> m_hotspotSources;
    TRkPtr<IVector> m_hotspots;
    CDbMasterInfo m_masterInfo;
    uint8_t m_containsButton = 0;
    TRkPtr<CUniqueName> m_sliceName;
};
