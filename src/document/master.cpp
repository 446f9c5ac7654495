/*
 * Implements a symbol master: a document root of its own whose layers hold what aliases show
 * elsewhere. Create and CopyFrom set one up and enter it in an owner root, and later questions
 * about other masters are passed on to that owner. Content goes in through AddElementsAsLayer and
 * comes out as frame groups or aliases. The bounds methods lay out text before they measure, and a
 * button's slice is fitted to the result, so kind, frames and slice must be set up in that order.
 */
#include "document/master.h"

#include <algorithm>
#include <ctime>
#include <new>
#include <utility>

#include "document/alias.h"
#include "document/behavior.h"
#include "document/bitmap/image.h"
#include "document/cel.h"
#include "document/export_options_holder.h"
#include "document/group.h"
#include "document/hotspot.h"
#include "document/layer.h"
#include "document/look/effect_vector.h"
#include "document/slice.h"
#include "document/text/text.h"
#include "framework/containers/dict.h"
#include "framework/containers/enumeration.h"
#include "framework/containers/unique_name.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/matrix.h"
#include "framework/streams/resources.h"
#include "raster/feedback_context.h"

namespace {

constexpr FRect kMasterCanvas = {0.0f, 0.0f, 20.0f, 20.0f};
constexpr uint32_t kMasterCanvasColor = 0xFFFFFFFF;
constexpr uint32_t kRegistrationColor = 0xFF000000;

TRkPtr<CRkString> LocalTimeNow() { return CRkString::FromLocalTime(int64_t(std::time(nullptr)), true); }

// The behaviours of a copy: the same objects in a new vector, or a clone of
// each behaviour (other entries are left out).
TRkPtr<IVector> CopyBehaviors(const IVector* source, bool share) {
    // No vector stays no vector, rather than becoming an empty one.
    if (source == nullptr)
        return nullptr;
    if (share)
        return source->Copy();
    TRkPtr<IVector> clones = CVector::CreateEmpty();
    const int32_t count = source->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (TRkPtr<CDbBehavior> behavior = RkCast<CDbBehavior>(source->GetAt(i)))
            clones->Append(behavior->Clone());
    }
    return clones;
}

// Appends in source order. A null child list counts as empty, and entries that are not elements
// are skipped.
void AppendChildren(CDbElement& target, const CDbElement& source) {
    TRkPtr<IVector> children = source.GetChildren();
    const int32_t count = children ? children->GetCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        if (TRkPtr<CDbElement> child = RkCast<CDbElement>(children->GetAt(i)))
            target.InsertChildAt(child, CDbElement::kAppendIndex);
    }
}

}  // namespace

// The leading :: is needed: inside the class, the member GetUniqueName() would hide the free
// function. Create and CopyFrom replace both names.
CDbMaster::CDbMaster() : m_uniqueName(::GetUniqueName(0)), m_linkName(::GetUniqueName(0)) {}

// The owner's set holds plain pointers, so the master must take itself out before it is gone.
CDbMaster::~CDbMaster() { SetOwnerRoot(nullptr); }

void CDbMaster::SetOwnerRoot(CDbRootElem* root) {
    // More than a shortcut: for the same root, the insert below would change nothing and the erase
    // would then remove the entry, leaving an owner that no longer lists this master.
    if (root == m_ownerRoot)
        return;
    // The insert comes first because it is the step that can run out of memory. If it throws, the
    // old owner and its entry are still as they were.
    if (root != nullptr) {
        try {
            root->m_ownedMasters.insert(this);
        } catch (const std::bad_alloc&) {
            ThrowOutOfMemory();
        }
    }
    if (m_ownerRoot != nullptr)
        m_ownerRoot->m_ownedMasters.erase(this);
    m_ownerRoot = root;
}

TRkPtr<CDbMaster> CDbMaster::Create(CDbRootElem* ownerRoot, TRkPtr<CUniqueName> uniqueName, int32_t kind,
                                    const FPoint* origin, TRkPtr<CRkString> name, uint8_t visible,
                                    TRkPtr<CRkString> linkText, TRkPtr<CRkString> timeStamp,
                                    TRkPtr<CUniqueName> linkName) {
    // An owner, a unique name and a link name are required; the name, link text, time stamp and
    // origin may be null.
    if (ownerRoot == nullptr || !uniqueName || !linkName)
        throw EBadParam();
    TRkPtr<CDbMaster> master = RkAdopt(new (std::nothrow) CDbMaster());
    if (!master)
        throw EOutOfMem();
    const DbResolution resolution{72.0f, 0};
    master->Init(&kMasterCanvas, &resolution, nullptr, kMasterCanvasColor);
    master->SetOwnerRoot(ownerRoot);
    master->m_uniqueName = std::move(uniqueName);
    // Both Ensure calls below read m_kind, so it is set before them. The frames come before the
    // slice, because the slice is sized from the content of all frames.
    master->m_kind = kind;
    master->EnsureFramesForKind();
    master->EnsureButtonSlice();
    master->m_origin = origin ? *origin : FPoint{0.0f, 0.0f};
    // A missing name gets a literal and a missing time stamp the current time, but a missing link
    // text stays null: AddElementsAsLayer takes that to mean the master may be edited.
    master->m_name = name ? std::move(name) : CRkString::FromLiteral(u"undefined");
    master->m_visible = visible;
    master->m_timeStamp = timeStamp ? std::move(timeStamp) : LocalTimeNow();
    master->m_linkText = std::move(linkText);
    master->m_linkName = std::move(linkName);
    return master;
}

TRkPtr<CDbMaster> CDbMaster::Duplicate(const CMatrix3x3* matrix, bool shareBehaviours) const {
    TRkPtr<CDbMaster> copy = RkAdopt(new (std::nothrow) CDbMaster());
    if (!copy)
        throw EOutOfMem();
    copy->CopyFrom(*this, matrix, shareBehaviours);
    return copy;
}

void CDbMaster::CopyFrom(const CDbMaster& source, const CMatrix3x3* matrix, bool shareBehaviours) {
    // What can throw is made first; CopyLayersFrom clones before it changes
    // anything, and what follows it only assigns.
    TRkPtr<IVector> behaviors = CopyBehaviors(source.m_behaviors.Get(), shareBehaviours);
    TRkPtr<CRkString> stamp = LocalTimeNow();
    CDbMasterInfo info;
    source.CopyInfoTo(&info);
    FPoint gridOrigin, gridSpacing;
    uint32_t gridColor = 0;
    source.GetGrid(&gridOrigin, &gridSpacing, &gridColor);
    uint8_t guideFlag = 0;
    uint32_t guideWord = 0;
    source.GetGuideSettings(&guideFlag, &guideWord);
    TRkPtr<IRkObject> guides1 = source.GetGuideList(1);
    TRkPtr<IRkObject> guides0 = source.GetGuideList(0);

    // This can still throw, but at this point none of the copied content has been assigned. It
    // also gives the copy the owner that its master lookups go through.
    SetOwnerRoot(source.m_ownerRoot);
    CopyLayersFrom(source, matrix, shareBehaviours);

    // The name object itself is shared, so UsesMaster, which compares addresses, takes the copy
    // and its source for the same master.
    m_uniqueName = source.m_uniqueName;
    m_name = source.m_name;
    m_linkText = source.m_linkText;
    m_linkName = source.m_linkName;
    m_kind = source.m_kind;
    m_origin = source.m_origin;
    m_visible = source.m_visible;
    // The copy carries the time of copying, not the source's stamp.
    m_timeStamp = std::move(stamp);
    SetExportSlots(&info);
    m_flags = source.m_flags;
    m_behaviors = std::move(behaviors);
    ShareLibrariesFrom(source);
    DropMastersVector();
    SetGrid(gridOrigin, gridSpacing, gridColor);
    SetGuideSettings(guideFlag, guideWord);
    SetGuideList(1, std::move(guides1));
    SetGuideList(0, std::move(guides0));
}

// The root's operations.

void CDbMaster::DrawFeedback(CFeedbackContext* feedback) {
    if (feedback == nullptr)
        return;
    // The mark sits at the origin of the master's own coordinates; m_origin plays no part in it.
    const FPoint registration = {0.0f, 0.0f};
    feedback->AddPointMark(registration, kRegistrationColor);
}

// Like the lookups below, this asks the owner and answers null without one. SetMasters then does
// nothing.
TRkPtr<IVector> CDbMaster::GetMasters() const { return m_ownerRoot ? m_ownerRoot->GetMasters() : nullptr; }

void CDbMaster::SetMasters(TRkPtr<IVector> masters) {
    if (m_ownerRoot)
        m_ownerRoot->SetMasters(std::move(masters));
}

TRkPtr<IVector> CDbMaster::GetMastersUsedBy(const CUniqueName* name) const {
    return m_ownerRoot ? m_ownerRoot->GetMastersUsedBy(name) : nullptr;
}

TRkPtr<CDbMaster> CDbMaster::FindMasterByName(const CUniqueName* name) const {
    return m_ownerRoot ? m_ownerRoot->FindMasterByName(name) : nullptr;
}

TRkPtr<CDbMaster> CDbMaster::FindMasterByLink(const CRkString* link, const CUniqueName* name) const {
    return m_ownerRoot ? m_ownerRoot->FindMasterByLink(link, name) : nullptr;
}

// The larger of the master's own frame count and the highest frame number its hotspots' behaviours
// name. With 3 frames and a behaviour naming frame 8, the answer is 8, provided the layer limit
// allows it. Negative numbers have no effect, since the search starts at 0.
int32_t CDbMaster::GetFrameCountWithInstances() {
    int32_t most = 0;
    TRkPtr<IVector> hotspots = CollectHotspots(nullptr, true, true, true);
    const int32_t count = hotspots->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbURL> hotspot = RkCast<CDbURL>(hotspots->GetAt(i));
        TRkPtr<IVector> behaviors = hotspot ? hotspot->GetBehaviors() : nullptr;
        const int32_t behaviorCount = behaviors ? behaviors->GetCount() : 0;
        for (int32_t j = 0; j < behaviorCount; ++j) {
            if (TRkPtr<CDbBehavior> behavior = RkCast<CDbBehavior>(behaviors->GetAt(j)))
                most = std::max(most, behavior->GetFrameNumber());
        }
    }
    // The numbers come from the file: no frame count can pass the layers'
    // limit, and instances size their frame caches by this answer.
    most = std::min(most, CDbLayer::kMaxFrames);
    return std::max(most, GetFrameCount());
}

// Content.

void CDbMaster::AddElementsAsLayer(TRkPtr<CDbElement> element, int32_t frame) {
    if (!element)
        throw EBadParam();
    // A master with link text takes no new content.
    if (m_linkText)
        throw EInternalError();
    // A button has no use for the shared layer here: any negative frame means its first one. For
    // other kinds only -1 passes the check below, and -2 throws.
    if (frame < 0 && m_kind == kButton)
        frame = 0;
    // Only -1 names the shared layer; a frame past the layers' limit cannot
    // be made (and frame + 1 must not wrap).
    if (frame < -1 || frame >= CDbLayer::kMaxFrames)
        throw EBadParam();
    const bool shared = frame == -1;

    TRkPtr<CDbLayer> layer;
    // Picks the first normal layer of the wanted sort: one with a cel per frame for a numbered
    // frame, one without for the shared case.
    TRkPtr<IEnumeration> layers = EnumerateLayers(kNormalLayers);
    while (!layer && layers->HasMoreElements()) {
        TRkPtr<CDbLayer> each = RkCast<CDbLayer>(layers->Next());
        if (each && each->IsCelPerFrame() != shared)
            layer = each;
    }
    if (!layer) {
        // Only the shared layer is made on demand; a master without a layer for numbered frames is
        // an error.
        if (!shared)
            throw EInternalError();
        TRkPtr<CDbLayer> made =
            CDbLayer::Create(URkResource::LoadString(nullptr, kSharedLayerNameId), CDbLayer::kNormalLayer, 0);
        InsertLayer(made, 0);
        layer = made;
    } else if (!shared && GetFrameCount() <= frame) {
        // Frames are added up to the one asked for: frame 4 in a master of 2 frames raises the
        // count to 5.
        SetFrameCount(frame + 1);
    }
    // The shared layer is asked for cel 0, since frame is -1 in that case.
    TRkPtr<CDbCel> cel = layer->GetCel(shared ? 0 : frame);
    if (!cel)
        throw EInternalError();
    // A group is taken apart: its children go into the cel one by one, and the group itself is not
    // inserted.
    if (dynamic_cast<CDbGroup*>(element.Get()) != nullptr)
        AppendChildren(*cel, *element);
    else
        cel->InsertChildAt(std::move(element), CDbElement::kAppendIndex);
}

TRkPtr<CDbAlias> CDbMaster::CreateAlias(uint8_t visible, uint8_t blendMode, uint8_t opacity,
                                        TRkPtr<CDbEffectVector> effects, int32_t varXformMode) {
    CMatrix3x3 placement;
    // The alias is placed at m_origin, so with an origin of {30, 40} it is moved by 30 across and
    // 40 down.
    placement.SetTranslation(m_origin.x, m_origin.y);
    TRkPtr<CDbAlias> alias = CDbAlias::Create(m_uniqueName, &placement, varXformMode, nullptr);
    BindNewAlias(*alias, visible, blendMode, opacity, std::move(effects));
    return alias;
}

void CDbMaster::BindNewAlias(CDbAlias& alias, uint8_t visible, uint8_t blendMode, uint8_t opacity,
                             TRkPtr<CDbEffectVector> effects) {
    alias.SetMaster(TRkPtr<CDbMaster>(this), nullptr, false, true);
    alias.SetVisible(visible != 0);
    alias.SetOpacity(opacity);
    alias.SetBlendMode(blendMode);
    alias.SetEffects(std::move(effects), true);
    int32_t span = 0;
    FPoint offset = {0.0f, 0.0f};
    int32_t rotation = 0;
    double scale = 0.0;
    uint8_t startOpacity = 0;
    uint8_t endOpacity = 0;
    // The settings are read and written back so that only the span changes. A master of 12 frames
    // sets it to 12; one with a single frame leaves the alias's own span.
    alias.GetInstanceSettings(&span, &offset, &rotation, &scale, &startOpacity, &endOpacity);
    if (GetFrameCount() > 1)
        span = GetFrameCount();
    alias.SetInstanceSettings(span, &offset, rotation, scale, startOpacity, endOpacity);
}

TRkPtr<CDbGroup> CDbMaster::MakeFrameGroup(int32_t frame) { return CollectFrameGroup(frame, false); }

TRkPtr<CDbGroup> CDbMaster::MakeFrameGroupTopDown(int32_t frame) { return CollectFrameGroup(frame, true); }

// Gathers the cel children of one frame, or of all frames for -1, into a new group. With 3 frames,
// -1 covers 0 to 2, 1 covers just itself, and 3 or -2 gives null.
TRkPtr<CDbGroup> CDbMaster::CollectFrameGroup(int32_t frame, bool topDown) {
    const int32_t frameCount = GetFrameCount();
    if (frame != -1 && (frame < 0 || frame >= frameCount))
        return nullptr;
    const int32_t first = frame == -1 ? 0 : frame;
    const int32_t last = frame == -1 ? frameCount - 1 : frame;
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    for (int32_t each = first; each <= last; ++each) {
        // Each frame needs a fresh enumeration, because the loop below runs the last one to its
        // end.
        TRkPtr<IEnumeration> layers = topDown ? EnumerateLayersTopDown(kNormalLayers) : EnumerateLayers(kNormalLayers);
        while (layers->HasMoreElements()) {
            TRkPtr<CDbLayer> layer = RkCast<CDbLayer>(layers->Next());
            if (TRkPtr<CDbCel> cel = layer ? layer->GetCel(each) : nullptr)
                AppendChildren(*group, *cel);
        }
    }
    // An empty group is not handed out, so null means either a frame out of range or nothing to
    // show.
    return group->GetChildCount() > 0 ? group : nullptr;
}

// State.

TRkPtr<IVector> CDbMaster::GetBehaviors() const { return m_behaviors; }

void CDbMaster::SetBehaviors(TRkPtr<IVector> behaviors) { m_behaviors = std::move(behaviors); }

void CDbMaster::SetExportSlots(const CDbMasterInfo* info) {
    // Null leaves the stored record alone, and the master's own record is not assigned to itself.
    // CopyInfoTo follows the same rule.
    if (info != nullptr && info != &m_info)
        m_info = *info;
}

void CDbMaster::CopyInfoTo(CDbMasterInfo* info) const {
    if (info != nullptr && info != &m_info)
        *info = m_info;
}

// Queries.

TRkPtr<CUniqueName> CDbMaster::GetUniqueName() const { return m_uniqueName; }

TRkPtr<CRkString> CDbMaster::GetName() const { return m_name; }

TRkPtr<CRkString> CDbMaster::GetTimeStamp() const { return m_timeStamp; }

TRkPtr<CRkString> CDbMaster::GetLinkText() const { return m_linkText; }

TRkPtr<CUniqueName> CDbMaster::GetLinkName() const { return m_linkName; }

bool CDbMaster::TestByKind() {
    if (m_kind == kButton)
        return true;
    if (m_kind == kPlainSymbol)
        return ContainsInstanceOfKinds(true, false, false);
    return false;
}

// What one walk over a master's elements carries: the answer, the name looked for, the master
// whose owner resolves names, and the visited set. UsesMasterIn fills it by position, so the order
// of the fields matters.
struct CDbMaster::UsesWalk {
    bool found = false;
    const CUniqueName* name;
    CDbMaster* master;
    MasterSet* visited;
};

// The visitor behind UsesMasterIn. It returns each element as it came, so the walk changes
// nothing, and it recurses through aliases: if A shows B and B shows C, asking A about C looks up
// B and finds C inside it.
TRkPtr<CDbElement> CDbMaster::FindUse(TRkPtr<CDbElement> element, uint8_t* goOn, void* context) {
    auto& walk = *static_cast<UsesWalk*>(context);
    const CDbAlias* instance = dynamic_cast<const CDbAlias*>(element.Get());
    if (walk.found || instance == nullptr)
        return element;
    TRkPtr<CUniqueName> used = instance->GetMasterName();
    // The alias's name is compared before any lookup, so a direct use counts even when the owner
    // does not know that master.
    bool found = used.Get() == walk.name;
    if (!found) {
        TRkPtr<CDbMaster> master = walk.master->FindMasterByName(used.Get());
        found = master && master->UsesMasterIn(walk.name, *walk.visited);
    }
    if (found) {
        // goOn ends the walk; the found test at the top lets any element still visited pass
        // straight through.
        walk.found = true;
        *goOn = 0;
    }
    return element;
}

// A master counts as using itself. Names are matched by object, so the caller must pass the shared
// name object and not merely one of equal text.
bool CDbMaster::UsesMaster(const CUniqueName* name) {
    MasterSet visited;
    return UsesMasterIn(name, visited);
}

bool CDbMaster::UsesMasterIn(const CUniqueName* name, MasterSet& visited) {
    if (name == m_uniqueName.Get())
        return true;
    // A master already on the way (or already asked) adds nothing new.
    if (!visited.insert(this).second)
        return false;
    // The nested walks share one visited set through this pointer. With a set for each walk, two
    // masters that show each other would recurse without end.
    UsesWalk walk{false, name, this, &visited};
    ForEachElement(FindUse, &walk, true);
    return walk.found;
}

namespace {

TRkPtr<CDbElement> LayOutText(TRkPtr<CDbElement> element, uint8_t*, void*) {
    // The image is thrown away; only the work done to produce it is wanted.
    if (dynamic_cast<CDbText*>(element.Get()) != nullptr)
        element->GetMaskedImageCached(nullptr, -1, false);
    return element;
}

}  // namespace

void CDbMaster::UpdateTextLayouts(int32_t frame) {
    // The same filter as in GetContentBounds, so the texts handled here are in the cels measured
    // there.
    TRkPtr<IEnumeration> cels = EnumerateCelsFiltered(kNormalLayers, m_kind != kButton, false, frame, false, false);
    while (cels->HasMoreElements()) {
        TRkPtr<CDbCel> cel = RkCast<CDbCel>(cels->Next());
        // Set again for each cel, so that a walk stopped in one does not stop the next.
        uint8_t goOn = 1;
        cel->MapTree(LayOutText, &goOn, nullptr);
    }
}

FRect CDbMaster::GetFrameBounds(int32_t frame, bool noDefault) {
    const int32_t frameCount = GetFrameCount();
    // All frames are laid out, whichever one is asked for, before anything is measured.
    for (int32_t each = 0; each < frameCount; ++each)
        UpdateTextLayouts(each);
    FRect bounds = GetFrameBoundsWithInstances(frame);
    // With noDefault the inverted rectangle goes back as it is, which lets the caller see that
    // there was no content.
    if (!noDefault && UGeom::RectIsInverted(bounds))
        bounds = kDefaultBounds;
    return bounds;
}

// The union of the cels' effect bounds over all frames: {0, 0, 10, 10} in one frame and {5, 5, 30,
// 20} in another give {0, 0, 30, 20}.
FRect CDbMaster::GetContentBounds() {
    FRect result = kEmptyFRect;
    const int32_t frameCount = GetFrameCount();
    for (int32_t frame = 0; frame < frameCount; ++frame) {
        UpdateTextLayouts(frame);
        TRkPtr<IEnumeration> cels = EnumerateCelsFiltered(kNormalLayers, m_kind != kButton, false, frame, false, false);
        while (cels->HasMoreElements()) {
            TRkPtr<CDbCel> cel = RkCast<CDbCel>(cels->Next());
            FRect bounds = kEmptyFRect;
            cel->GetBounds(CDbElement::kEffectBounds, bounds);
            UGeom::UnionRect(result, bounds);
        }
    }
    // Still inverted means nothing was measured. The default then gives callers such as
    // EnsureButtonSlice a rectangle with a usable size.
    return UGeom::RectIsInverted(result) ? kDefaultBounds : result;
}

TRkPtr<CDbSliceURL> CDbMaster::FindFirstSlice() {
    TRkPtr<IVector> hotspots = CollectHotspots(nullptr, true, false, false);
    const int32_t count = hotspots->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (TRkPtr<CDbSliceURL> slice = RkCast<CDbSliceURL>(hotspots->GetAt(i)))
            return slice;
    }
    return nullptr;
}

// Frames.

void CDbMaster::EnsureFramesForKind() {
    // Only ever adds frames; a button that already has more keeps them.
    if (m_kind == kButton && GetFrameCount() < kButtonFrameCount)
        SetFrameCount(kButtonFrameCount);
}

// True only when a slice was made or changed, so a second call with the same content answers
// false.
bool CDbMaster::EnsureButtonSlice() {
    if (m_kind != kButton)
        return false;
    // A labelled button binds through this: a master without a web layer
    // (a malformed document) has nowhere to keep a slice, which is no error.
    bool hasWebLayer = false;
    TRkPtr<IEnumeration> webLayers = EnumerateLayers(kWebLayers);
    while (!hasWebLayer && webLayers->HasMoreElements())
        hasWebLayer = RkCast<CDbLayer>(webLayers->Next()) != nullptr;
    if (!hasWebLayer)
        return false;

    TRkPtr<CDbSliceURL> slice = FindFirstSlice();
    if (!slice) {
        TRkPtr<CDbCel> webCel = GetWebLayerCel(false);
        if (!webCel)
            return false;
        // A first slice is made to fit the content whatever automaticSlice says; the flag matters
        // only for a slice that already exists.
        TRkPtr<CDbSliceURL> made = CDbSliceURL::CreateFromRect(GetContentBounds());
        made->SetUniqueName(NewUniqueName());
        webCel->InsertChildAt(std::move(made), CDbElement::kAppendIndex);
        return true;
    }
    // Without the flag, an existing slice keeps its place and size even when the content has
    // changed.
    if (m_flags.automaticSlice == 0)
        return false;
    const FRect content = GetContentBounds();
    FRect current = kEmptyFRect;
    slice->GetBounds(CDbElement::kOwnBounds, current);
    if (UGeom::RectsEqual(content, current))
        return false;
    // Position and size are set apart: content of {10, 20, 110, 60} moves the slice to {10, 20}
    // and makes it 100 by 40.
    slice->MoveTo({content.left, content.top}, 0);
    slice->SetSize({float(double(content.right) - content.left), float(double(content.bottom) - content.top)});
    slice->Invalidate(CDbElement::kInvalidateBoth);
    return true;
}
