#pragma once

#include <cstdint>
#include <unordered_set>

#include "document/export_options_holder.h"
#include "document/root_elem.h"
#include "framework/geometry/geometry_types.h"

class CDbAlias;
class CDbEffectVector;
class CDbGroup;
class CDbImage;
class CDbSliceURL;
class CRkString;
class CUniqueName;

// What a master hands its instances at binding: its export settings per
// slot and the link texts, in this order.
struct CDbMasterInfo {
    static constexpr int32_t kSlotCount = 4;
    static constexpr int32_t kTextCount = 5;

    TRkPtr<CDbExportOptionsHolder> exportSlots[kSlotCount];
    // An unused text, the first, second and third hotspot texts, and the
    // slice file name.
    TRkPtr<CRkString> texts[kTextCount];
};

// Stored and copied flags of a master; only the automatic slice acts here.
struct DbMasterFlags {
    uint8_t storedFlag1 = 0;
    uint8_t exclusive = 0;
    uint8_t storedFlag2 = 0;
    // A button's slice follows the bounds of its content.
    uint8_t automaticSlice = 1;
};

// A symbol definition: a root of its own, with layers, cels and frames, whose
// frames instances place into the document. Kind 0 is a plain symbol, 1 a
// button (at least 4 frames, the button states, and a slice in its web
// layer), 2 an animation.
//
// The owner root is the document's root that lists the master in its masters
// vector; it is not counted (ownership runs from the root down) and is
// cleared by DetachFromRoot, which the root runs on every master pointing at
// it (duplicates included) when it goes. Every master lookup goes through the owner root, so a master met
// inside another master resolves in the one document-wide list; without an
// owner root the lookups answer null. The master's own masters vector stays
// empty (after Create) or null (after CopyFrom). A master and its duplicates
// share one unique name; only the master itself is listed.
class CDbMaster : public CDbRootElem {
public:
    static constexpr int32_t kPlainSymbol = 0;
    static constexpr int32_t kButton = 1;
    static constexpr int32_t kAnimation = 2;
    static constexpr int32_t kButtonFrameCount = 4;
    // The name of the shared layer AddElementsAsLayer makes.
    static constexpr uint32_t kSharedLayerNameId = 10511;
    // What an empty master's bounds answer: a square about the origin.
    static constexpr FRect kDefaultBounds = {-30.0f, -30.0f, 30.0f, 30.0f};

    // A new master on a canvas (0, 0, 20, 20) at 72 dpi with a normal and a
    // web layer over one frame; a button gets 4 frames and a slice. Origin
    // (0, 0) for null, name "undefined" for null, the local date and time
    // for a null stamp. A null owner root, unique name or link name throws
    // EBadParam before anything is made; EOutOfMem.
    static TRkPtr<CDbMaster> Create(CDbRootElem* ownerRoot, TRkPtr<CUniqueName> uniqueName, int32_t kind,
                                    const FPoint* origin, TRkPtr<CRkString> name, uint8_t visible,
                                    TRkPtr<CRkString> linkText, TRkPtr<CRkString> timeStamp,
                                    TRkPtr<CUniqueName> linkName);

    // A new master made a copy of this one by CopyFrom; in no masters vector.
    TRkPtr<CDbMaster> Duplicate(const CMatrix3x3* matrix, bool shareBehaviours) const;
    // Becomes a copy of source: its layers cloned (through matrix when
    // given), its names, owner root, libraries and link shared, a new time
    // stamp, its behaviours shared (shareBehaviours) or cloned, no masters
    // vector of its own. A clone that throws leaves this master as it was.
    void CopyFrom(const CDbMaster& source, const CMatrix3x3* matrix, bool shareBehaviours);

    // The root's operations a master answers otherwise.

    // The registration mark at (0, 0) in opaque black.
    void DrawFeedback(CFeedbackContext* feedback) override;
    // These ask the owner root, and answer null (or do nothing) without one.
    TRkPtr<IVector> GetMasters() const override;
    void SetMasters(TRkPtr<IVector> masters) override;
    TRkPtr<IVector> GetMastersUsedBy(const CUniqueName* name) const override;
    TRkPtr<CDbMaster> FindMasterByName(const CUniqueName* name) const override;
    TRkPtr<CDbMaster> FindMasterByLink(const CRkString* link, const CUniqueName* name) const override;
    // The larger of the frame count and the frame numbers the behaviours of
    // its hotspots (its own and its instances' visible ones) refer to, held
    // to the layers' frame limit.
    int32_t GetFrameCountWithInstances() override;

    // Content.

    // Puts element, or each child of a group (index 0 first, the group
    // dropped), at the end of a cel: frame -1 the first shared normal layer
    // from the bottom, made and inserted at the bottom when there is none;
    // another frame the first normal layer with a cel per frame, the frame
    // count raised to frame + 1 when needed. A button puts every negative
    // frame into frame 0. The elements are added as they are. A master with
    // a link text, or no layer with a cel per frame for a frame, throws
    // EInternalError and changes nothing; null throws EBadParam.
    void AddElementsAsLayer(TRkPtr<CDbElement> element, int32_t frame);
    // A new instance of this master placed at its origin and bound to it,
    // with the settings given; the span is the frame count for a master of
    // several frames. What CDbAlias::Create throws.
    TRkPtr<CDbAlias> CreateAlias(uint8_t visible, uint8_t blendMode, uint8_t opacity,
                                 TRkPtr<CDbEffectVector> effects, int32_t varXformMode);
    // The steps of CreateAlias after the instance exists.
    void BindNewAlias(CDbAlias& alias, uint8_t visible, uint8_t blendMode, uint8_t opacity,
                      TRkPtr<CDbEffectVector> effects);
    // A group of the master's own elements of one frame (every frame for
    // -1), each normal layer's cel from its index 0 on; hidden layers count.
    // MakeFrameGroup walks the layers from the bottom, MakeFrameGroupTopDown
    // from the top, which stacks the group as the master draws. Null for a
    // frame outside the frames or nothing to collect.
    TRkPtr<CDbGroup> MakeFrameGroup(int32_t frame);
    TRkPtr<CDbGroup> MakeFrameGroupTopDown(int32_t frame);

    // State.

    TRkPtr<IVector> GetBehaviors() const;
    void SetBehaviors(TRkPtr<IVector> behaviors);
    // Copies the record in; null changes nothing.
    void SetExportSlots(const CDbMasterInfo* info);
    // Copies the record out; null does nothing.
    void CopyInfoTo(CDbMasterInfo* info) const;
    DbMasterFlags GetFlags() const { return m_flags; }
    void SetFlags(const DbMasterFlags& flags) { m_flags = flags; }
    void DetachFromRoot() { SetOwnerRoot(nullptr); }
    CDbRootElem* GetOwnerRoot() const { return m_ownerRoot; }

    // Queries.

    // Identity of the master: instances name it by this very object.
    TRkPtr<CUniqueName> GetUniqueName() const;
    TRkPtr<CRkString> GetName() const;
    int32_t GetKind() const { return m_kind; }
    // The origin.
    FPoint GetPair() const { return m_origin; }
    // The visible flag instances take.
    uint8_t GetFlag() const { return m_visible; }
    TRkPtr<CRkString> GetTimeStamp() const;
    // The link text (null when none) and the second unique name that
    // FindMasterByLink matches with it.
    TRkPtr<CRkString> GetLinkText() const;
    TRkPtr<CUniqueName> GetLinkName() const;
    bool HasLink() const { return m_linkText != nullptr; }
    // A button: true. A plain symbol: whether it holds a button instance,
    // directly or inside plain instances' masters. Otherwise false.
    bool TestByKind();
    // Whether this master is the named one or holds an instance of it,
    // directly or through the masters of its instances. A master met again
    // on the way is not walked again, so a master that holds itself ends.
    bool UsesMaster(const CUniqueName* name);
    // The frame's bounds with its frame-dependent instances; an empty frame
    // gives kDefaultBounds, or an inverted rectangle with noDefault. Brings
    // the layout of every text of every frame up to date first.
    FRect GetFrameBounds(int32_t frame, bool noDefault);
    // The kind-1 bounds of every frame's cels (visible layers only, unless a
    // button); kDefaultBounds when empty.
    FRect GetContentBounds();
    // The first slice held by the web layer; null when none.
    TRkPtr<CDbSliceURL> FindFirstSlice();

    // Frames.

    // A button with fewer than 4 frames gets 4.
    void EnsureFramesForKind();
    // A button without a slice gets one over its content bounds; with the
    // automatic-slice flag an existing slice is fitted to them. True when
    // something changed; false for other kinds and for a master without a
    // web layer.
    bool EnsureButtonSlice();
    // The frame drawn into a new image over its bounds (null when it has no
    // content): past the frame count only shared cels draw. Through matrix
    // (unless null or the identity) either the content is transformed
    // before it is drawn (transformContent; the layers are restored on
    // every path) or the drawing is resampled. Bounds beyond the coordinate
    // range throw EBadParam; a render of this master started while its
    // layers are swapped throws EInternalError.
    TRkPtr<CDbImage> RenderFrame(int32_t frame, const CMatrix3x3* matrix, bool transformContent);

    ~CDbMaster() override;

protected:
    CDbMaster();

private:
    using MasterSet = std::unordered_set<const CDbMaster*>;

    struct UsesWalk;
    static TRkPtr<CDbElement> FindUse(TRkPtr<CDbElement> element, uint8_t* goOn, void* context);

    // Moves this master to the new owner's list of masters pointing at it.
    // Throws EOutOfMem, the owner then unchanged.
    void SetOwnerRoot(CDbRootElem* root);
    bool UsesMasterIn(const CUniqueName* name, MasterSet& visited);
    TRkPtr<CDbGroup> CollectFrameGroup(int32_t frame, bool topDown);
    // Asks each text of every cel of frame for its rendering, so that its
    // layout and bounds are current.
    void UpdateTextLayouts(int32_t frame);
    void RenderFrameContent(CRenderParams& params, int32_t frame);

    TRkPtr<CUniqueName> m_uniqueName;
    int32_t m_kind = kPlainSymbol;
    FPoint m_origin = {0.0f, 0.0f};
    TRkPtr<CRkString> m_name;
    TRkPtr<CRkString> m_timeStamp;
    uint8_t m_visible = 1;
    TRkPtr<CRkString> m_linkText;
    TRkPtr<CUniqueName> m_linkName;
    TRkPtr<IVector> m_behaviors;
    CDbMasterInfo m_info;
    DbMasterFlags m_flags;
    // Not counted: the owner root knows this master and clears the pointer
    // when it goes.
    CDbRootElem* m_ownerRoot = nullptr;
    // Set while RenderFrame draws through transformed layers.
    bool m_layersSwapped = false;
};
