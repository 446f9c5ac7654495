/*
 * Builds a document around a root and keeps the settings that belong to the document as a whole.
 * Create constructs the object and then runs Init, which makes the renderer, observables and
 * default path attributes, adds missing standard fills and marks the masters as changed;
 * CreateDocument adds a creation time and standard looks. Canvas, invalidation and container calls
 * go on to the root or the renderer when there is one. Export options are copied into holders by
 * SetExportOptions, and GetFrameInfo and ApplyExportOptions read them back, turning to slot 0 when
 * a slot is empty.
 */
#include "document/database.h"

#include <ctime>
#include <new>
#include <utility>

#include "document/look/brush_look.h"
#include "document/look/look_dict.h"
#include "document/look/path_look_factory.h"
#include "document/look/new_document_looks.h"
#include "document/look/texture.h"
#include "document/export_options_holder.h"
#include "document/frame_info.h"
#include "document/master.h"
#include "document/root_elem.h"
#include "framework/containers/dict.h"
#include "framework/containers/unique_name.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"
#include "document/bitmap/image.h"
#include "raster/mask.h"
#include "document/render/renderer.h"

namespace {

uint8_t EntryFlag(const CDbExportPaletteEntry& entry, uint8_t bit) { return entry.flags & bit; }

// Whether the incoming options differ from the held ones only in which
// palette slots are locked, with at least one slot locked. Then the palette
// the user edited stays, and only the lock marks come from the new options.
bool PaletteDiffersOnlyInLocks(const CDbExportOptions& held, const CDbExportOptions& incoming) {
    // Both records must have colour mode 0 and agree on every setting listed here. On any
    // difference the incoming palette is kept as it came, without a merge.
    if (held.colorMode != 0 || held.format != incoming.format || incoming.colorMode != 0 ||
        held.paletteType != incoming.paletteType || held.colorLimit != incoming.colorLimit ||
        held.transparency != incoming.transparency || held.lossAmount != incoming.lossAmount ||
        held.ditherMode != incoming.ditherMode || held.ditherAmount != incoming.ditherAmount)
        return false;
    constexpr uint8_t kFlagsA =
        CDbExportOptions::kOptimizePalette | CDbExportOptions::kFlagAac | CDbExportOptions::kFlagGfi;
    constexpr uint8_t kFlagsB = CDbExportOptions::kFlagAad | CDbExportOptions::kSnapToWeb;
    // Only the bits in the two masks are compared; a difference in any other bit of flagsA or
    // flagsB does not prevent the merge.
    if ((held.flagsA & kFlagsA) != (incoming.flagsA & kFlagsA) ||
        (held.flagsB & kFlagsB) != (incoming.flagsB & kFlagsB))
        return false;
    if (held.paletteCount != incoming.paletteCount)
        return false;
    // A count read from a file can exceed the 256 slots; walk only the slots.
    // The slots below the count are the palette, so only a lock there counts:
    // one left past it locks no colour and the merge would carry nothing.
    const int32_t count = incoming.GetUsedSlotCount();
    bool anyLocked = false;
    for (int32_t i = 0; i < count; ++i) {
        const CDbExportPaletteEntry& a = held.entries[i];
        const CDbExportPaletteEntry& b = incoming.entries[i];
        if (held.colors[i] != incoming.colors[i])
            return false;
        if (EntryFlag(a, CDbExportPaletteEntry::kEdited) != EntryFlag(b, CDbExportPaletteEntry::kEdited))
            return false;
        // The edited marks were just found equal, so testing one side is enough. For a slot that
        // is not edited, the stored edited colour may differ without effect.
        if (EntryFlag(a, CDbExportPaletteEntry::kEdited) && a.editedColor != b.editedColor)
            return false;
        if (EntryFlag(a, CDbExportPaletteEntry::kTransparent) != EntryFlag(b, CDbExportPaletteEntry::kTransparent))
            return false;
        // Only locks in the incoming record count. If two palettes are equal and the new one locks
        // slot 3, the result is true; if the new one locks nothing it is false, even when the held
        // one has locks.
        anyLocked = anyLocked || EntryFlag(b, CDbExportPaletteEntry::kLocked);
    }
    return anyLocked;
}

// The incoming record takes the held entries with its own lock and carried
// marks. The held record is shared by its holder and stays as it is.
void MergePaletteLocks(const CDbExportOptions& held, CDbExportOptions& incoming) {
    constexpr uint8_t kTaken = CDbExportPaletteEntry::kLocked | CDbExportPaletteEntry::kCarried;
    const int32_t count = incoming.GetUsedSlotCount();
    for (int32_t i = 0; i < count; ++i) {
        CDbExportPaletteEntry merged = held.entries[i];
        // The lock and carried bits come from the incoming entry and the others from the held one.
        // A held entry that is edited and locked, met by an incoming one that is edited and
        // carried, becomes edited and carried: the old lock is dropped.
        merged.flags = uint8_t((merged.flags & ~kTaken) | (incoming.entries[i].flags & kTaken));
        incoming.entries[i] = merged;
    }
    incoming.paletteBuilt = 1;
}

// The template document the library may carry. This library carries none,
// and reading a whole document waits for the document reader, so the
// attempt always ends without one; every failure is swallowed.
TRkPtr<CDbDatabase> TryTemplateDocument() {
    try {
        TRkPtr<CRkInputStream> stream = URkResource::OpenPrdfStream(nullptr);
        (void)stream;
    } catch (...) {
    }
    return nullptr;
}

}  // namespace

CDbDatabase::CDbDatabase()
    : m_changedMasters(CVector::CreateEmpty()),
      m_defaultFrameInfo(CDbFrameInfo::Create(CDbFrameInfo::kDefaultDisposal, CDbFrameInfo::kDefaultDelay, 1,
                                              nullptr, 0)) {}

CDbDatabase::~CDbDatabase() {
    if (m_root) {
        // Masters point back at the root, so they are detached and the instances unbound while the
        // root is still held. Letting go of it first would leave nothing to break that cycle with.
        m_root->DetachMasters();
        m_root->UnbindAllInstances();
        m_root.Reset();
    }
    for (int32_t i = kExportSlotCount - 1; i >= 0; --i)
        m_exportSlots[i].Reset();
    m_defaultFrameInfo.Reset();
    m_changedMasters.Reset();
    m_renderer.Reset();
}

TRkPtr<CDbDatabase> CDbDatabase::Create(TRkPtr<CDbRootElem> root) {
    TRkPtr<CDbDatabase> database = RkAdopt(new (std::nothrow) CDbDatabase());
    database->Init(std::move(root));
    return database;
}

void CDbDatabase::Init(TRkPtr<CDbRootElem> root) {
    // The root is stored first because the renderer is created from m_root, and the calls further
    // down reach the libraries and masters through it.
    m_root = std::move(root);
    m_renderer = CDbRenderer::Create(m_root, this);
    // Emptied here so that the call at the end of Init fills the list from the masters of this
    // root alone.
    m_changedMasters->RemoveAll();
    for (const int16_t id : kObservableIds)
        EnsureObservable(id);
    m_readerMark = 0;

    TRkPtr<CDbTexture> texture;
    // Without a root the texture stays null. Both records share the one texture found here, while
    // each gets brush and fill looks from its own create calls.
    if (m_root)
        texture = RkCast<CDbTexture>(CDbLookDict::GetDefaultEntry(m_root->GetTextureLibrary().Get()));
    for (CDbPathAttributes& attributes : m_defaultAttributes) {
        attributes.brushColor = kUnsetColor;
        attributes.fillColor = kUnsetColor;
        attributes.brushLook = CDbBrushPathLook::CreateSoftRounded(nullptr);
        attributes.fillLook = CDbFillPathLook::CreateSolid();
        attributes.brushTexture = texture;
        attributes.fillTexture = texture;
    }
    if (m_root)
        if (const TRkPtr<CDbLookDict> fills = m_root->GetFillLibrary())
            AddMissingStandardFills(*fills);
    // Null stands for every master of the root, so the first PropagateMasterChanges binds the
    // instances of all of them. Without a root this does nothing.
    MarkMasterChanged(nullptr);
}

void CDbDatabase::AddMissingStandardFills(CDbLookDict& fills) {
    IDbNewDocumentLooks* looks = UDbNewDocumentLooks::GetHook();
    if (looks == nullptr)
        return;
    // A document's own fills were just read into the library: keep them and
    // add only the standard fills it lacks.
    const TRkPtr<CDbLookDict> standard = CDbLookDict::Create();
    // The standard fills go into a temporary dictionary first, so each can be checked against the
    // document's library before it is added.
    looks->AddStandardFills(*standard);
    const TRkPtr<IEnumeration> all = standard->EnumerateAll();
    while (all && all->HasMoreElements()) {
        TRkPtr<IDbLook> look = RkCast<IDbLook>(all->Next());
        // A fill counts as present only when both category and internal name match; the same name
        // in another category does not keep the standard fill out.
        if (look && !fills.FindInCategory(look->GetCategory().Get(), look->GetInternalName().Get()))
            fills.AddToCategory(std::move(look));
    }
}

TRkPtr<CDbDatabase> CDbDatabase::CreateDocument(const FRect* canvas, const DbResolution* resolution,
                                                TRkPtr<CRkDict> metadata, uint32_t canvasColor) {
    TRkPtr<CDbDatabase> database = TryTemplateDocument();
    // The metadata is passed on without a move because the test below still needs to know whether
    // the caller gave any.
    if (!database)
        database = Create(CDbRootElem::Create(canvas, resolution, metadata, canvasColor));
    // Only a document made without metadata from the caller is stamped with the local time; a
    // dictionary that was handed in gets no creation time here.
    if (!metadata)
        if (TRkPtr<CRkDict> own = database->GetRoot()->GetMetadata())
            own->SetValueByName(u"CreationTime", CRkString::FromLocalTime(int64_t(std::time(nullptr)), false));
    if (IDbNewDocumentLooks* looks = UDbNewDocumentLooks::GetHook()) {
        const TRkPtr<CDbRootElem> root = database->GetRoot();
        if (const TRkPtr<CDbLookDict> fills = root->GetFillLibrary())
            looks->AddStandardFills(*fills);
        // Init adds only fills, so the effect looks of a new document are completed here.
        if (const TRkPtr<CDbLookDict> effects = root->GetEffectLibrary())
            looks->AddMissingEffectLooks(*effects);
    }
    return database;
}

TRkPtr<CDbRootElem> CDbDatabase::GetRoot() const { return m_root; }

TRkPtr<IVector> CDbDatabase::CollectTopLevelPicks() {
    // Without a root the caller gets an empty vector rather than null.
    return m_root ? m_root->CollectTopLevelPicks() : CVector::CreateEmpty();
}

TRkPtr<CDbRenderer> CDbDatabase::GetRenderer() const { return m_renderer; }

TRkPtr<IObservable> CDbDatabase::GetObservable(int32_t id) const {
    if (id == CDbRenderer::kAreaMessageId)
        return m_renderer ? m_renderer->GetObservable(id) : nullptr;
    return CObservableThing::GetObservable(id);
}

void CDbDatabase::DetachAll() {
    if (m_renderer)
        m_renderer->DetachAll();
    CObservableThing::DetachAll();
}

const FRect* CDbDatabase::GetCanvasRectPtr() const { return m_root ? &m_root->GetCanvasRect() : nullptr; }

void CDbDatabase::SetCanvasRect(const FRect& rect) {
    if (m_renderer)
        m_renderer->ResetCanvas(rect);
    if (m_root)
        m_root->SetCanvasRect(rect);
}

DbResolution CDbDatabase::GetResolution() const { return m_root ? m_root->GetResolution() : DbResolution{}; }

TRkPtr<CDbExportOptionsHolder> CDbDatabase::GetExportSlot(int32_t slot) const {
    if (slot < 0 || slot >= kExportSlotCount)
        return nullptr;
    return m_exportSlots[slot];
}

TRkPtr<CDbExportOptionsHolder> CDbDatabase::HolderOrFirst(int32_t slot) const {
    // The index is used unchecked, so callers must pass 0 to 3. The result is still null when both
    // the slot and slot 0 are empty.
    return m_exportSlots[slot] ? m_exportSlots[slot] : m_exportSlots[0];
}

void CDbDatabase::SetExportOptions(const CDbExportOptions* options, int32_t slot) {
    if (!options || slot < 0 || slot >= kExportSlotCount)
        return;
    CDbExportOptions local = *options;
    if (local.frameList) {
        // Copying the record copies only the reference to the frame list. The list needs a copy of
        // its own, or cutting it below would shorten the caller's list.
        local.frameList = local.frameList->Copy();
        const int32_t frames = m_root ? m_root->GetFrameCount() : 0;
        // The list is only ever cut, never extended: with 10 frames, 12 entries become 10 and 8
        // stay 8. Without a root the frame count is 0 and the list ends empty.
        if (local.frameList->GetCount() > frames)
            local.frameList->SetCount(frames);
    }
    if (m_exportSlots[slot]) {
        const CDbExportOptions& held = *m_exportSlots[slot]->GetOptionsPtr();
        // The held record is read and the local copy changed, so an edited palette survives when
        // the new options bring nothing but locks.
        if (PaletteDiffersOnlyInLocks(held, local))
            MergePaletteLocks(held, local);
    }
    if (slot > 0)
        m_multiSlot = 1;
    // Every holder is built before any slot changes, so a throw leaves the
    // slots as they were.
    TRkPtr<CDbExportOptionsHolder> holders[kExportSlotCount];
    holders[slot] = CDbExportOptionsHolder::Create(local, local.frameList.Get());
    // The flag can be 0 here only when slot is 0, so the loop from 1 does not replace the holder
    // just built. For example, a first install into slot 0 fills all four slots, a later one into
    // slot 2 changes only slot 2, and from then on slot 0 also changes alone.
    if (m_multiSlot == 0)
        for (int32_t i = 1; i < kExportSlotCount; ++i)
            holders[i] = CDbExportOptionsHolder::Create(local, local.frameList.Get());
    for (int32_t i = 0; i < kExportSlotCount; ++i)
        if (holders[i])
            m_exportSlots[i] = std::move(holders[i]);
}

void CDbDatabase::ApplyExportOptions(CDbExportOptions* target, int32_t slot) const {
    if (slot < 0 || slot >= kExportSlotCount)
        return;
    TRkPtr<CDbExportOptionsHolder> holder = HolderOrFirst(slot);
    if (target && holder)
        holder->GetOptions(*target);
}

TRkPtr<CDbFrameInfo> CDbDatabase::GetFrameInfo(int32_t frame) const {
    TRkPtr<CDbExportOptionsHolder> holder = HolderOrFirst(m_currentSlot);
    if (holder) {
        const IVector* frames = holder->GetOptionsPtr()->frameList.Get();
        // A frame beyond the end of the list, or an entry that is not a frame info, falls through
        // to the default settings.
        if (frames && frames->GetCount() > frame)
            if (TRkPtr<CDbFrameInfo> info = RkCast<CDbFrameInfo>(frames->GetAt(frame)))
                return info;
    }
    return m_defaultFrameInfo;
}

CDbExportMatte CDbDatabase::GetExportMatte() {
    if (m_exportMatte.isSet == 0) {
        const uint32_t canvas = m_root ? m_root->GetCanvasColor() : 0;
        // The top byte of the canvas colour decides: 0xFF336699 gives 0x00FFFFFF, and 0x00336699
        // gives 0xFFFFFFFF, as does a missing root. isSet is left at 0, so the next call follows a
        // canvas colour changed in between.
        m_exportMatte.color = (canvas >> 24) != 0 ? 0x00FFFFFF : 0xFFFFFFFF;
    }
    return m_exportMatte;
}

void CDbDatabase::SetExportMatte(const CDbExportMatte* matte) {
    if (matte)
        m_exportMatte = *matte;
}

void CDbDatabase::SetSliceExportInfo(const CDbSliceExportInfo* info) {
    if (info)
        m_sliceExportInfo = *info;
}

bool CDbDatabase::ApplyToPathAttributes(const CDbPathAttributes* attributes, uint32_t mask) {
    m_defaultAttributes[0].MergeMasked(attributes, mask);
    return m_defaultAttributes[1].MergeMasked(attributes, mask);
}

void CDbDatabase::InvalidateElement(CDbElement* element, const FRect* rect) {
    if (m_renderer)
        m_renderer->Invalidate(element, rect);
}

TRkPtr<CDbElement> CDbDatabase::FindContainer(const CDbElement* element) const {
    return m_root ? m_root->FindContainer(element) : nullptr;
}

bool CDbDatabase::ContainsElement(const CDbElement* element) const { return FindContainer(element) != nullptr; }

TRkPtr<CDbMask> UElemUtils::GetTargetMaskAndBounds(const CDbDatabase*, FRect* bounds) {
    if (bounds)
        *bounds = kEmptyFRect;
    return nullptr;
}
