/*
 * Holds the contents of a document: its layers and frame count, canvas, masters, shared look
 * libraries and plain settings. Init gives a new root one normal and one web layer; setting the
 * frame count or adding a layer then keeps the layers in step with the root's count, and added
 * layers get an id from the root's own table. The sharing methods hand back a stored equal look in
 * place of the given one, so that many elements can hold one object. Masters point back at their
 * root, so the destructor detaches them before anything else goes.
 */
#include "document/root_elem.h"

#include <algorithm>
#include <ctime>
#include <new>
#include <utility>

#include "document/look/effect_vector.h"
#include "document/look/gradient_look.h"
#include "document/look/look_dict.h"
#include "document/look/path_look.h"
#include "document/look/pattern.h"
#include "document/look/texture.h"
#include "document/alias.h"
#include "document/button_container.h"
#include "document/cel.h"
#include "document/current_document.h"
#include "document/layer.h"
#include "document/master.h"
#include "framework/containers/dict.h"
#include "framework/containers/unique_name.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"
#include "raster/mask.h"
#include "raster/resample_flags.h"

namespace {

// Gives null for an entry that is no master; the loops that call this skip such entries.
TRkPtr<CDbMaster> MasterAt(const IVector& masters, int32_t index) { return RkCast<CDbMaster>(masters.GetAt(index)); }

TRkPtr<CRkDict> MakeDefaultMetadata() {
    TRkPtr<CRkDict> metadata = CRkDict::Create();
    metadata->SetValueByName(u"Software", URkResource::LoadString(nullptr, CDbRootElem::kSoftwareNameId));
    metadata->SetValueByName(u"CreationTime", CRkString::FromLocalTime(int64_t(std::time(nullptr)), false));
    return metadata;
}

}  // namespace

CDbRootElem::CDbRootElem() : m_canvas(kEmptyFRect), m_uniqueName(NewUniqueName()) {}

CDbRootElem::~CDbRootElem() {
    // A master outliving its root (a duplicate an instance holds, say) must
    // not point at it.
    DetachMasters();
    // DetachMasters reached only the masters in the vector; this loop takes the rest. It relies on
    // DetachFromRoot removing the master from m_ownedMasters: it would not end otherwise, and it
    // reads begin() afresh each time because the removal ends the old position.
    while (!m_ownedMasters.empty())
        (*m_ownedMasters.begin())->DetachFromRoot();
}

TRkPtr<CDbRootElem> CDbRootElem::Create(const FRect* canvas, const DbResolution* resolution,
                                        TRkPtr<CRkDict> metadata, uint32_t canvasColor) {
    TRkPtr<CDbRootElem> root = RkAdopt(new (std::nothrow) CDbRootElem());
    root->Init(canvas, resolution, std::move(metadata), canvasColor);
    return root;
}

// Also run by CopyLayersFrom on a root already in use, so it replaces the layers, masters,
// libraries and styles as a whole. The id table, grid, guides and masks are left as they are.
void CDbRootElem::Init(const FRect* canvas, const DbResolution* resolution, TRkPtr<CRkDict> metadata,
                       uint32_t canvasColor) {
    if (canvas == nullptr)
        throw EBadParam();
    m_canvas = *canvas;
    if (resolution == nullptr)
        throw EBadParam();
    m_resolution = resolution->value;
    m_resolutionUnit = resolution->units;
    m_canvasColor = canvasColor;

    TRkPtr<CDbLayer> normal = CDbLayer::Create(URkResource::LoadString(nullptr, kNormalLayerNameId),
                                               CDbLayer::kNormalLayer, 1);
    TRkPtr<CDbLayer> web = CDbLayer::Create(URkResource::LoadString(nullptr, kWebLayerNameId),
                                            CDbLayer::kWebLayer, 0);
    TRkPtr<IVector> layers = CVector::CreateEmpty();
    // The web layer goes last, on top of the normal one. AddLayer looks for it in that place to
    // put new layers beneath it.
    layers->Append(normal);
    layers->Append(web);
    m_layers = layers;
    m_masters = CVector::CreateEmpty();
    m_frameCount = 1;
    // Needs m_layers to be set, since it walks the layers to give each of them its one frame.
    SetFrameCount(1);

    m_metadata = metadata ? std::move(metadata) : MakeDefaultMetadata();
    m_brushLibrary = CDbLookDict::Create();
    m_fillLibrary = CDbLookDict::Create();
    m_effectLibrary = CDbLookDict::Create();
    m_gradientLibrary = CDbLookDict::Create();
    m_styles = CVector::CreateEmpty();
    // The engine's first dictionary is the pattern one, its second the
    // texture one.
    m_textures = UDbEngine::CopySecondDocDict();
    m_patterns = UDbEngine::CopyFirstDocDict();
}

// Virtual operations.

void CDbRootElem::DrawFeedback(CFeedbackContext*) {}

TRkPtr<IVector> CDbRootElem::GetMasters() const { return m_masters; }

// Null becomes an empty vector. Only the vector is exchanged: no master is attached to this root
// or detached from it here.
void CDbRootElem::SetMasters(TRkPtr<IVector> masters) {
    m_masters = masters ? std::move(masters) : CVector::CreateEmpty();
}

// The result holds the masters that use the named one, not those it uses. If master B uses master
// A, asking for A gives B. An unknown name gives an empty vector, not null.
TRkPtr<IVector> CDbRootElem::GetMastersUsedBy(const CUniqueName* name) const {
    TRkPtr<IVector> result = CVector::CreateEmpty();
    TRkPtr<CDbMaster> target = FindMasterByName(name);
    if (!target || !m_masters)
        return result;
    TRkPtr<CUniqueName> targetName = target->GetUniqueName();
    const int32_t count = m_masters->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbMaster> master = MasterAt(*m_masters, i);
        if (master && master->UsesMaster(targetName.Get()))
            result->Append(master);
    }
    return result;
}

// Names are matched by object, not by text, so the caller must hold the same CUniqueName that the
// master holds. A name whose id is 0 finds nothing.
TRkPtr<CDbMaster> CDbRootElem::FindMasterByName(const CUniqueName* name) const {
    if (CUniqueName::GetId(name) == 0 || !m_masters)
        return nullptr;
    const int32_t count = m_masters->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbMaster> master = MasterAt(*m_masters, i);
        if (master && master->GetUniqueName().Get() == name)
            return master;
    }
    return nullptr;
}

// Both parts must fit: the text by comparison and the link name by object. A null name is a real
// argument here and matches a master whose link name is null, while a null link finds nothing.
TRkPtr<CDbMaster> CDbRootElem::FindMasterByLink(const CRkString* link, const CUniqueName* name) const {
    if (link == nullptr || !m_masters)
        return nullptr;
    const int32_t count = m_masters->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbMaster> master = MasterAt(*m_masters, i);
        if (!master)
            continue;
        TRkPtr<CRkString> text = master->GetLinkText();
        if (text && text->Compare(link, true) == 0 && master->GetLinkName().Get() == name)
            return master;
    }
    return nullptr;
}

namespace {

// Carries the running maximum through the untyped context of the walk.
struct FrameCountWalk {
    int32_t max = 0;
};

TRkPtr<CDbElement> TakeMasterFrameCount(TRkPtr<CDbElement> element, uint8_t*, void* context) {
    if (const auto* instance = dynamic_cast<const IDbButtonContainer*>(element.Get())) {
        auto& walk = *static_cast<FrameCountWalk*>(context);
        walk.max = std::max(walk.max, instance->GetMasterFrameCount());
    }
    return element;
}

}  // namespace

// The larger of the root's own count and the longest master among its instances: a root of 3
// frames with instances of 5 and 2 frames gives 5. An error that ends the walk early leaves the
// maximum of the instances visited so far.
int32_t CDbRootElem::GetFrameCountWithInstances() {
    FrameCountWalk walk;
    try {
        ForEachElement(TakeMasterFrameCount, &walk, false);
    } catch (const EOutOfMem&) {
        // Lack of memory and a cancellation say nothing about the document, so they go on to the
        // caller. Handlers are tried in order, so these two must stand before the wide one, which
        // turns an error into a count.
        throw;
    } catch (const EUserCanceled&) {
        throw;
    } catch (const EZelErr&) {
        // A malformed instance ends the count where it stands.
    }
    return std::max(walk.max, m_frameCount);
}

TRkPtr<CDbMask> CDbRootElem::GetSelectiveJpegMask() const { return m_selectiveJpegMask; }
void CDbRootElem::SetSelectiveJpegMask(TRkPtr<CDbMask> mask) { m_selectiveJpegMask = std::move(mask); }
TRkPtr<CDbMask> CDbRootElem::GetStoredMask() const { return m_storedMask; }
void CDbRootElem::SetStoredMask(TRkPtr<CDbMask> mask) { m_storedMask = std::move(mask); }

// Plain accessors.

void CDbRootElem::GetGrid(FPoint* origin, FPoint* spacing, uint32_t* color) const {
    // Each address may be null, which leaves that value out.
    if (origin)
        *origin = m_gridOrigin;
    if (spacing)
        *spacing = m_gridSpacing;
    if (color)
        *color = m_gridColor;
}

void CDbRootElem::SetGrid(const FPoint& origin, const FPoint& spacing, uint32_t color) {
    m_gridOrigin = origin;
    m_gridSpacing = spacing;
    m_gridColor = color;
}

void CDbRootElem::GetGuideSettings(uint8_t* flag, uint32_t* word) const {
    if (flag)
        *flag = m_guideFlag;
    if (word)
        *word = m_guideWord;
}

void CDbRootElem::SetGuideSettings(uint8_t flag, uint32_t word) {
    m_guideFlag = flag;
    m_guideWord = word;
}

// Indexes 0 and 1 choose between the two lists; any other reads as null here and is ignored by
// SetGuideList.
TRkPtr<IRkObject> CDbRootElem::GetGuideList(int32_t index) const {
    if (index == 0)
        return m_guides0;
    if (index == 1)
        return m_guides1;
    return nullptr;
}

void CDbRootElem::SetGuideList(int32_t index, TRkPtr<IRkObject> guides) {
    if (index == 0)
        m_guides0 = std::move(guides);
    else if (index == 1)
        m_guides1 = std::move(guides);
}

// Negative counts are held to 0. With a before-count of -1, DrawFrames would put its first frame
// at one above the current one, and no frame would match it and get the top flag.
void CDbRootElem::SetOnionSkinRange(int32_t before, int32_t after) {
    m_onionBefore = std::max(before, 0);
    m_onionAfter = std::max(after, 0);
}

TRkPtr<CRkDict> CDbRootElem::GetMetadata() const { return m_metadata; }
TRkPtr<CRkString> CDbRootElem::GetExportFolder() const { return m_exportFolder; }
void CDbRootElem::SetExportFolder(TRkPtr<CRkString> folder) { m_exportFolder = std::move(folder); }
TRkPtr<CRkString> CDbRootElem::GetExportFileName() const { return m_exportFileName; }
void CDbRootElem::SetExportFileName(TRkPtr<CRkString> name) { m_exportFileName = std::move(name); }
TRkPtr<CUniqueName> CDbRootElem::GetRootUniqueName() const { return m_uniqueName; }
void CDbRootElem::SetUniqueName(TRkPtr<CUniqueName> name) { m_uniqueName = std::move(name); }

DbReaderValues CDbRootElem::GetReaderValues() const { return {m_urlLibraryObject, m_urlLibraryName, m_urlLibraryWord}; }

void CDbRootElem::SetReaderValues(const DbReaderValues& values) {
    m_urlLibraryObject = values.urlLibraryObject;
    m_urlLibraryName = values.urlLibraryName;
    m_urlLibraryWord = values.urlLibraryWord;
}

TRkPtr<CDbLookDict> CDbRootElem::GetBrushLibrary() const { return m_brushLibrary; }
TRkPtr<CDbLookDict> CDbRootElem::GetFillLibrary() const { return m_fillLibrary; }
TRkPtr<CDbLookDict> CDbRootElem::GetEffectLibrary() const { return m_effectLibrary; }
TRkPtr<CDbLookDict> CDbRootElem::GetGradientLibrary() const { return m_gradientLibrary; }
TRkPtr<CRkDict> CDbRootElem::GetTextureLibrary() const { return m_textures; }
TRkPtr<CRkDict> CDbRootElem::GetPatternLibrary() const { return m_patterns; }

// Layers and frames.

IVector& CDbRootElem::Layers() const {
    // Callers that cannot work without layers come through here and get an exception while the
    // vector is unset; GetLayers and GetLayerCount answer null and 0 instead.
    if (!m_layers)
        throw EInternalError();
    return *m_layers;
}

TRkPtr<IVector> CDbRootElem::GetLayers() const { return m_layers; }

int32_t CDbRootElem::GetLayerCount() const { return m_layers ? m_layers->GetCount() : 0; }

TRkPtr<CDbLayer> CDbRootElem::GetLayerAt(int32_t index) const { return RkCast<CDbLayer>(Layers().GetAt(index)); }

// The count is checked before any layer is touched; 0 and kMaxFrames are both accepted.
// m_frameCount is written last, once the layers have taken the new count.
void CDbRootElem::SetFrameCount(int32_t count) {
    IVector& layers = Layers();
    if (count < 0 || count > CDbLayer::kMaxFrames)
        throw EBadParam();
    const int32_t layerCount = layers.GetCount();
    for (int32_t i = 0; i < layerCount; ++i) {
        if (TRkPtr<CDbLayer> layer = RkCast<CDbLayer>(layers.GetAt(i)))
            layer->SetFrameCount(count);
    }
    m_frameCount = count;
}

// All entries are checked before the exchange, so a bad vector leaves the present layers in place.
// The layers are taken as they come: neither their frame counts nor their ids are set here.
void CDbRootElem::SetLayers(TRkPtr<IVector> layers) {
    if (!layers || layers->GetCount() < 2)
        throw EBadParam();
    const int32_t count = layers->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (!RkCast<CDbLayer>(layers->GetAt(i)))
            throw EBadParam();
    }
    m_layers = std::move(layers);
}

// The new layer goes just below a web layer that is on top, else to the end. With a normal and a
// web layer the count is 2, so the new one is inserted at 1 and the web layer moves to 2.
void CDbRootElem::AddLayer(TRkPtr<CDbLayer> layer) {
    if (!layer)
        throw EBadParam();
    IVector& layers = Layers();
    // Done before the layer joins the vector, so that it already agrees with m_frameCount when
    // others can find it.
    layer->SetFrameCount(m_frameCount);
    const int32_t count = layers.GetCount();
    TRkPtr<CDbLayer> top = count > 0 ? RkCast<CDbLayer>(layers.GetAt(count - 1)) : nullptr;
    // Taken before the pointer is moved into the vector, which from then on keeps the layer alive
    // for the registration at the end.
    CDbLayer& added = *layer;
    if (top && top->GetKind() == CDbLayer::kWebLayer)
        layers.InsertAt(std::move(layer), count - 1);
    else
        layers.Append(std::move(layer));
    RegisterElementId(added);
}

// Takes the position as given, so unlike AddLayer it can place a layer above the web layer. An
// index equal to the count is allowed.
void CDbRootElem::InsertLayer(TRkPtr<CDbLayer> layer, int32_t index) {
    if (!layer)
        throw EBadParam();
    IVector& layers = Layers();
    if (index < 0 || index > layers.GetCount())
        throw EArrayIndexOutOfBounds();
    layer->SetFrameCount(m_frameCount);
    CDbLayer& added = *layer;
    layers.InsertAt(std::move(layer), index);
    RegisterElementId(added);
}

// The id is given up first, because the vector may hold the last reference and the pointer must
// not be used after Remove. A layer that is not in the vector ends in EInternalError.
void CDbRootElem::RemoveLayer(CDbLayer* layer) {
    UnregisterElementId(layer);
    if (!Layers().Remove(layer))
        throw EInternalError();
}

// Gives the lowest web layer. A root is expected to have one: without it this throws, and so do
// GetWebLayerCel, HasVisibleWebLayer and a RenderFrame drawn with the web layer.
int32_t CDbRootElem::GetWebLayerIndex() const {
    IVector& layers = Layers();
    const int32_t count = layers.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbLayer> layer = RkCast<CDbLayer>(layers.GetAt(i));
        if (layer && layer->GetKind() == CDbLayer::kWebLayer)
            return i;
    }
    throw EInternalError();
}

// Frame 0 stands for the whole document here: both the visibility and the cel are read from it,
// whichever frame is being drawn.
TRkPtr<CDbCel> CDbRootElem::GetWebLayerCel(bool onlyVisible) const {
    TRkPtr<CDbLayer> web = GetLayerAt(GetWebLayerIndex());
    if (onlyVisible && !web->IsVisibleInFrame(0))
        return nullptr;
    // A web layer read without its cel has nothing to show.
    if (web->GetCelCount() == 0)
        return nullptr;
    return web->GetCel(0);
}

// Also false when the web layer is visible but has no cel.
bool CDbRootElem::HasVisibleWebLayer() const { return GetWebLayerCel(true) != nullptr; }

// Searches downwards from the end, so the first one found is the topmost: with normal layers at 0
// and 1 and the web layer at 2, the answer is layer 1. Null when there is no normal layer.
TRkPtr<CDbLayer> CDbRootElem::GetFirstNormalLayer() const {
    IVector& layers = Layers();
    for (int32_t i = layers.GetCount() - 1; i >= 0; --i) {
        TRkPtr<CDbLayer> layer = RkCast<CDbLayer>(layers.GetAt(i));
        if (layer && layer->GetKind() == CDbLayer::kNormalLayer)
            return layer;
    }
    return nullptr;
}

// Takes over the other root's canvas, resolution, colour, metadata, frame count and cloned layers.
// Masters and libraries do not come along: Init leaves new ones here. To share libraries as well,
// call ShareLibrariesFrom afterwards, since Init would replace them if it came first.
void CDbRootElem::CopyLayersFrom(const CDbRootElem& other, const CMatrix3x3* matrix, bool translatedPartial) {
    // Everything of other is taken before Init replaces it, so a root can
    // copy itself, and the clones are made first, so a clone that throws
    // leaves this root as it was.
    const FRect canvas = other.m_canvas;
    const DbResolution resolution = other.GetResolution();
    const uint32_t color = other.m_canvasColor;
    const int32_t frameCount = other.m_frameCount;
    TRkPtr<CRkDict> metadata = other.m_metadata ? other.m_metadata->Clone() : nullptr;
    TRkPtr<IVector> layers = other.Layers().Copy();
    // A null matrix alone does not make a plain clone: with translatedPartial set,
    // CloneTransformed still runs, with the null matrix and the flag.
    const bool plainClone = matrix == nullptr && !translatedPartial;
    const uint32_t flags = translatedPartial ? CDbElement::kCloneTranslatedPartial : 0;
    const int32_t count = layers->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbElement> source = RkCast<CDbElement>(layers->GetAt(i));
        if (!source)
            throw EBadParam();
        TRkPtr<CDbElement> copy = plainClone ? source->Clone() : source->CloneTransformed(matrix, flags);
        if (!copy)
            throw EInternalError();
        layers->SetAt(std::move(copy), i);
    }

    Init(&canvas, &resolution, std::move(metadata), color);
    // Written directly, because m_layers still holds the two default layers from Init and
    // SetFrameCount would change those instead of the clones. Init has just set the count to 1.
    m_frameCount = frameCount;
    // The clones get new ids from this root's counter; the ids of the source layers mean nothing
    // in this table.
    for (int32_t i = 0; i < count; ++i)
        RegisterElementId(*RkCast<CDbElement>(layers->GetAt(i)));
    m_layers = std::move(layers);
}

// Gives a vector of clones that belongs to the caller. This root keeps its own layers, and the
// clones are not entered in its id table.
TRkPtr<IVector> CDbRootElem::CloneLayersTransformed(const CMatrix3x3* matrix) const {
    const uint32_t flags = UImageUtils::GetResampleFlags(UImageUtils::kResampleEdit) | 1;
    TRkPtr<IVector> layers = Layers().Copy();
    const int32_t count = layers->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbElement> layer = RkCast<CDbElement>(layers->GetAt(i));
        if (!layer)
            throw EBadParam();
        layers->SetAt(layer->CloneTransformed(matrix, flags), i);
    }
    return layers;
}

// Ids count upwards and are not given out again after a removal: with m_nextId at 7 the element
// gets 7 and the next one 8, even if 7 has been unregistered by then. The table holds the bare
// address, so an element should be unregistered while it still lives.
void CDbRootElem::RegisterElementId(CDbElement& element) {
    const uint32_t id = m_nextId;
    m_ids[id] = &element;
    element.SetId(id);
    ++m_nextId;
}

void CDbRootElem::UnregisterElementId(CDbElement* element) {
    if (element == nullptr)
        return;
    const auto found = m_ids.find(element->GetId());
    // The id alone does not prove that the element belongs here, since another root may have given
    // out the same number. Unless the entry points at this very element, both the table and the
    // element stay unchanged.
    if (found == m_ids.end() || found->second != element)
        return;
    m_ids.erase(found);
    element->SetId(0);
}

const CDbElement* CDbRootElem::FindRegisteredElement(uint32_t id) const {
    const auto found = m_ids.find(id);
    return found == m_ids.end() ? nullptr : found->second;
}

// Shared looks.

TRkPtr<IDbLook> CDbRootElem::FindOrAddLook(CDbLookDict& library, TRkPtr<IDbLook> look, bool add) {
    if (!look)
        return nullptr;
    TRkPtr<CRkString> name = look->GetInternalName();
    TRkPtr<CRkString> category = look->GetCategory();
    // Category and name together choose the entry. If its contents differ, the caller's own look
    // comes back unstored, so an existing entry is never overwritten by another look of the same
    // name.
    if (TRkPtr<IDbLook> stored = library.FindInCategory(category.Get(), name.Get()))
        return stored->IsEqual(look.Get()) ? stored : look;
    if (!add)
        return look;
    // The lookup found nothing, but the category may still list a look with the same name object.
    // The given look is then returned without being added, which keeps the name from appearing
    // twice.
    if (TRkPtr<IEnumeration> looks = library.EnumerateCategory(category.Get())) {
        while (looks->HasMoreElements()) {
            TRkPtr<IDbLook> other = RkCast<IDbLook>(looks->Next());
            if (other && other->GetInternalName().Get() == name.Get())
                return look;
        }
    }
    // A look with a null or empty name is handed back but not stored.
    if (name && name->GetLength() != 0)
        library.AddToCategory(look);
    return look;
}

// The caller should go on with the returned look and not the one passed in, since only the
// returned one may be the shared object. With add false the library is searched but not changed.
TRkPtr<IDbPathLook> CDbRootElem::ShareBrushLook(TRkPtr<IDbLook> look, bool add) {
    return RkCast<IDbPathLook>(FindOrAddLook(*m_brushLibrary, std::move(look), add));
}

TRkPtr<IDbPathLook> CDbRootElem::ShareFillLook(TRkPtr<IDbLook> look, bool add) {
    return RkCast<IDbPathLook>(FindOrAddLook(*m_fillLibrary, std::move(look), add));
}

TRkPtr<CDbEffectVector> CDbRootElem::ShareEffectLook(TRkPtr<IDbLook> look, bool add) {
    return RkCast<CDbEffectVector>(FindOrAddLook(*m_effectLibrary, std::move(look), add));
}

TRkPtr<CDbGradientLook> CDbRootElem::ShareGradientLook(TRkPtr<IDbLook> look, bool add) {
    return CDbGradientLook::FromLook(FindOrAddLook(*m_gradientLibrary, std::move(look), add));
}

namespace {

// The stored entry of the same name when it is equal, else the given one;
// with add a new name is stored. Unnamed entries are never stored, since a
// null key cannot be looked up again.
template <class T>
TRkPtr<T> ShareByName(CRkDict& library, TRkPtr<T> item, bool add) {
    if (!item)
        return nullptr;
    TRkPtr<CRkString> key = item->GetInternalName();
    if (!key)
        return item;
    TRkPtr<IRkObject> value = library.GetValue(key.Get());
    if (value) {
        // A stored value of another type or with other contents stays in place, and the caller
        // gets its own item back.
        TRkPtr<T> stored = RkCast<T>(std::move(value));
        return stored && stored->IsEqual(item.Get()) ? stored : item;
    }
    if (add)
        library.SetValue(key, item);
    return item;
}

}  // namespace

TRkPtr<CDbTexture> CDbRootElem::ShareTexture(TRkPtr<CDbTexture> texture, bool add) {
    return ShareByName(*m_textures, std::move(texture), add);
}

TRkPtr<CDbPattern> CDbRootElem::SharePattern(TRkPtr<CDbPattern> pattern, bool add) {
    return ShareByName(*m_patterns, std::move(pattern), add);
}

// Copies the pointers and not the contents: afterwards both roots hold the same dictionaries and
// styles vector, so a look added through one root is found through the other.
void CDbRootElem::ShareLibrariesFrom(const CDbRootElem& other) {
    m_brushLibrary = other.m_brushLibrary;
    m_fillLibrary = other.m_fillLibrary;
    m_effectLibrary = other.m_effectLibrary;
    m_gradientLibrary = other.m_gradientLibrary;
    m_textures = other.m_textures;
    m_patterns = other.m_patterns;
    m_styles = other.m_styles;
}

// Lets go of the vector without telling the masters. Afterwards m_masters is null, which the find
// methods, GetMastersUsedBy and DetachMasters allow for, and GetMasters returns null.
void CDbRootElem::DropMastersVector() { m_masters.Reset(); }

// Makes each listed master forget this root but leaves the vector and its entries in place. The
// count is read once, so DetachFromRoot must not take entries out of this vector.
void CDbRootElem::DetachMasters() {
    if (!m_masters)
        return;
    const int32_t count = m_masters->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (TRkPtr<CDbMaster> master = MasterAt(*m_masters, i))
            master->DetachFromRoot();
    }
}
