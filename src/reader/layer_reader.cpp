// Layers and their cels: the layer list, a layer with its cel list and frame
// visibility, and one cel.

#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "document/cel.h"
#include "document/layer.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "reader/file_reader.h"
#include "reader/object_factory.h"

namespace {

// The last letter of each tag matches how the item is read below: "v" opens a block or is a list,
// "b" goes to ReadBool, "i" to ReadInt and "s" to ReadString.
constexpr DbTag kLayerList = MakeDbTag("LYLv");
constexpr DbTag kLayer = MakeDbTag("LAYv");
constexpr DbTag kBackground = MakeDbTag("BKGb");
constexpr DbTag kCelList = MakeDbTag("CLLv");
constexpr DbTag kCelPerFrame = MakeDbTag("MCLb");
constexpr DbTag kSharedCel = MakeDbTag("MSLb");
constexpr DbTag kWebLayer = MakeDbTag("URLb");
constexpr DbTag kLayerName = MakeDbTag("LNMs");
constexpr DbTag kBlendMode = MakeDbTag("BLDi");
constexpr DbTag kOpacity = MakeDbTag("OPAi");
constexpr DbTag kExpanded = MakeDbTag("DISb");
constexpr DbTag kFrameVisibility = MakeDbTag("VIFv");
constexpr DbTag kCel = MakeDbTag("CELv");
constexpr DbTag kElements = MakeDbTag("ELMv");
constexpr DbTag kLocked = MakeDbTag("LCKb");
constexpr DbTag kVisible = MakeDbTag("VISb");

// The editor's empty background: a cel whose elements are all bitmaps
// without a single pixel of alpha. A cel that also holds anything else, or
// nothing at all, is content.
bool HoldsOnlyClearBitmaps(const CDbCel& cel) {
    const TRkPtr<IVector> elements = cel.GetChildren();
    if (!elements || elements->GetCount() == 0)
        return false;
    for (int32_t i = 0, n = elements->GetCount(); i < n; ++i) {
        const auto* image = dynamic_cast<const CDbImage*>(elements->GetAt(i).Get());
        if (image == nullptr || !UGeom::IntRectIsEmpty(UImageUtils::CalcAlphaBounds(*image, 0)))
            return false;
    }
    return true;
}

// Compares by identity, not by text. This works because strings are interned and the visibility
// vectors are filled with CRkString::FromBool. A null entry counts as false.
bool IsTrue(const IRkObject* entry) { return entry != nullptr && entry == CRkString::GetTrue().Get(); }

}  // namespace

// Returns a vector in every case, possibly an empty one. It can hold fewer entries than the list
// has layer blocks, because ReadLayer returns null for a background it drops.
TRkPtr<IVector> CDbFileReader::ReadLayerList() {
    TRkPtr<IVector> layers = CDbObjectFactory::GetInstance().NewVector();
    // Without kReadLayers the whole item is passed over by ReadValue. This has to happen before
    // the block scope is made, since ReadValue deals with the item itself.
    if ((GetObjectStream().GetOptionFlags() & kReadLayers) == 0) {
        ReadValue(kLayerList, nullptr, 0);
        return layers;
    }
    CDbBlockScope block(GetObjectStream());
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        if (tag != kLayer) {
            ReadValue(tag, nullptr, 0);
            continue;
        }
        if (TRkPtr<CDbLayer> layer = ReadLayer())
            layers->Append(layer);
    }
    return layers;
}

// Collects all items first and builds the layer afterwards, because the items may come in any
// order and the choice of cels depends on several of them. Returns null for an empty editor
// background.
TRkPtr<CDbLayer> CDbFileReader::ReadLayer() {
    CDbBlockScope block(GetObjectStream());
    // The list ends with 0. Requiring "CLLv" matters beyond the check itself: cels is dereferenced
    // below without a null test and is set only by ReadCelList.
    DbTag required[] = {kBackground, kCelList, 0};
    bool background = false, perFrameGiven = false, perFrame = false, shared = true, web = false;
    bool expandedGiven = false, expanded = false;
    // Opacity is stored in thousandths, so a layer without the item gets 1000, which is fully
    // opaque.
    int32_t blendMode = 0, opacity = 1000;
    TRkPtr<CRkString> name;
    TRkPtr<IVector> cels, visibility;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        switch (tag) {
            case kBackground: background = ReadBool(tag); break;
            // The cels' visibility and "VIFv" share one place: the later wins.
            case kCelList: ReadCelList(cels, visibility); break;
            case kFrameVisibility: visibility = ReadFrameVisibilityList(); break;
            case kCelPerFrame:
                perFrame = ReadBool(tag);
                perFrameGiven = true;
                break;
            case kSharedCel: shared = ReadBool(tag); break;
            case kWebLayer: web = ReadBool(tag); break;
            case kLayerName: name = ReadString(tag); break;
            case kBlendMode: blendMode = ReadInt(tag); break;
            case kOpacity: opacity = ReadInt(tag); break;
            case kExpanded:
                expanded = ReadBool(tag);
                expandedGiven = true;
                break;
            default: ReadValue(tag, nullptr, 0); break;
        }
    }
    CheckRequiredTags(required);

    if (background && !web) {
        // Only the value is cleared, not perFrameGiven, so a background without "MCLb" still takes
        // its answer from shared below.
        perFrame = false;
        if (cels->GetCount() == 1) {
            const auto* cel = dynamic_cast<const CDbCel*>(cels->GetAt(0).Get());
            if (cel != nullptr && HoldsOnlyClearBitmaps(*cel))
                return nullptr;
        }
    }
    // An explicit "MCLb" wins over "MSLb". With neither item shared is still true, so the layer
    // shares one cel across its frames.
    const bool celPerFrame = perFrameGiven ? perFrame : !shared;
    // A stored opacity of 500 becomes 0.5 here and 128 in OpacityToByte. The blend mode keeps only
    // its low byte.
    TRkPtr<CDbLayer> layer = CDbObjectFactory::GetInstance().NewLayer(
        uint8_t(blendMode), opacity * 0.001, std::move(name), web ? CDbLayer::kWebLayer : CDbLayer::kNormalLayer,
        celPerFrame ? 1 : 0);
    if (expandedGiven)
        layer->SetExpanded(expanded ? 1 : 0);
    // A layer with a cel per frame takes each entry that is a cel. A shared layer stops after the
    // first one, whatever else the list holds.
    for (int32_t i = 0, n = cels->GetCount(); i < n; ++i) {
        TRkPtr<CDbCel> cel = RkCast<CDbCel>(cels->GetAt(i));
        if (!cel)
            continue;
        // The limit is tested and the frame charged before the append, so neither a layer over the
        // limit nor an uncharged frame comes into being.
        if (layer->GetFrameCount() >= CDbLayer::kMaxFrames)
            throw EDatabaseError();
        ChargeLayerFrames(1);
        layer->AppendFrame(cel);
        if (!celPerFrame)
            break;
    }
    // A list with entries decides the frame count; an empty one leaves the layer as the cels made
    // it. For a shared layer at 1 frame, a list of 5 entries charges 4 more frames and sets the
    // count to 5.
    if (visibility && visibility->GetCount() > 0) {
        const int32_t frames = visibility->GetCount();
        if (frames > CDbLayer::kMaxFrames)
            throw EDatabaseError();
        // Charges only the difference, since the loop above has already charged the frames it
        // appended.
        ChargeLayerFrames(frames - layer->GetFrameCount());
        layer->SetFrameCount(frames);
        for (int32_t i = 0; i < frames; ++i)
            layer->SetVisibleInFrame(i, IsTrue(visibility->GetAt(i).Get()) ? 1 : 0);
    }
    return layer;
}

// Fills two parallel vectors, one visibility entry for each cel, so an index means the same cel in
// both. They are handed over only once the block has been read: an exception leaves the caller's
// vectors alone, while a block without cels replaces them with empty ones.
void CDbFileReader::ReadCelList(TRkPtr<IVector>& cels, TRkPtr<IVector>& visibility) {
    CDbBlockScope block(GetObjectStream());
    const CDbObjectFactory& factory = CDbObjectFactory::GetInstance();
    TRkPtr<IVector> readCels = factory.NewVector();
    TRkPtr<IVector> readVisibility = factory.NewVector();
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        if (tag != kCel) {
            ReadValue(tag, nullptr, 0);
            continue;
        }
        bool visible = true;
        readCels->Append(ReadCel(&visible));
        readVisibility->Append(CRkString::FromBool(visible));
    }
    cels = std::move(readCels);
    visibility = std::move(readVisibility);
}

// Visibility is not stored in the cel. It goes back through the pointer, which may be null,
// because ReadLayer applies it to frames of the layer.
TRkPtr<CDbCel> CDbFileReader::ReadCel(bool* visible) {
    CDbBlockScope block(GetObjectStream());
    DbTag required[] = {kElements, kLocked, 0};
    TRkPtr<IVector> elements;
    // A cel without "VISb" counts as visible, and one without an explicit true in "LCKb" as
    // unlocked.
    bool locked = false, shown = true;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        switch (tag) {
            case kElements: elements = ReadElementList(); break;
            case kLocked: locked = ReadBool(tag); break;
            case kVisible: shown = ReadBool(tag); break;
            default: ReadValue(tag, nullptr, 0); break;
        }
    }
    CheckRequiredTags(required);
    TRkPtr<CDbCel> cel = CDbObjectFactory::GetInstance().NewCel(elements.Get());
    cel->SetLocked(locked ? 1 : 0);
    if (visible != nullptr)
        *visible = shown;
    return cel;
}

// The position of an entry is its frame index. Other tags are passed over without taking a
// position, so they do not shift later frames.
TRkPtr<IVector> CDbFileReader::ReadFrameVisibilityList() {
    CDbBlockScope block(GetObjectStream());
    TRkPtr<IVector> visibility = CDbObjectFactory::GetInstance().NewVector();
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        if (tag == kVisible)
            visibility->Append(CRkString::FromBool(ReadBool(tag)));
        else
            ReadValue(tag, nullptr, 0);
    }
    return visibility;
}
