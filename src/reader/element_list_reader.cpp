// Element lists and groups: the reader of each element kind by its tag,
// plain groups and mask groups.

#include <cmath>

#include "document/alias.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "document/group.h"
#include "document/hotspot.h"
#include "document/look/effect_vector.h"
#include "document/master.h"
#include "document/text/text.h"
#include "document/render/render_params.h"
#include "framework/containers/dict.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/matrix.h"
#include "reader/file_reader.h"
#include "reader/object_factory.h"

namespace {

// Turns element blocks into document elements, with each tag choosing its reader. ReadElementList
// and ReadGroup call each other, so nested groups are built from the inside out. ReadGroup
// collects a whole block in CDbGroupValues before deciding what to build, because the group type
// may be stored after the children. A plain group keeps its children as they are; a mask group
// gives up its first child as the mask and returns the rest as masked content. An inline master is
// added to the document and leaves an instance in its place.
constexpr DbTag kImage = MakeDbTag("IMGv");
constexpr DbTag kPath = MakeDbTag("PTHv");
constexpr DbTag kGroup = MakeDbTag("GRPv");
constexpr DbTag kInlineMaster = MakeDbTag("MSTv");
constexpr DbTag kInstance = MakeDbTag("ALSv");
constexpr DbTag kHotspot = MakeDbTag("URLv");
constexpr DbTag kText = MakeDbTag("TXTv");
constexpr DbTag kElements = MakeDbTag("ELMv");
constexpr DbTag kVisible = MakeDbTag("VISb");
constexpr DbTag kBlendMode = MakeDbTag("BLDi");
constexpr DbTag kOpacity = MakeDbTag("OPAi");
constexpr DbTag kEffectList = MakeDbTag("EFLv");
constexpr DbTag kName = MakeDbTag("OBNs");
constexpr DbTag kDictionary = MakeDbTag("DTAv");
constexpr DbTag kGroupType = MakeDbTag("GRTi");
constexpr DbTag kMaskLinked = MakeDbTag("LNKb");
constexpr DbTag kMaskEnabled = MakeDbTag("MENb");
constexpr DbTag kMaskNoAlpha = MakeDbTag("MNAb");
constexpr DbTag kMaskMrx = MakeDbTag("MRXb");
constexpr DbTag kMaskReplacement = MakeDbTag("MRMv");

// Group type 2: the mask element is used as it is.
constexpr int32_t kMaskAsIs = 2;

// What a group block holds.
struct CDbGroupValues {
    // Null until "ELMv" is read. ReadGroup uses it without a null test, so the required-tag check
    // has to come first.
    TRkPtr<IVector> children;
    // Only its first element is used, and only for mask groups; it then takes the place of a mask
    // made from the first child.
    TRkPtr<IVector> maskReplacement;
    TRkPtr<CRkString> name;
    TRkPtr<CRkDict> dictionary;
    TRkPtr<CDbEffectVector> effects;
    int32_t blendMode = 0;
    // Stored in thousandths: 1000 is fully opaque and 500 becomes 0.5.
    int32_t opacity = 1000;
    // Zero is a plain group. Any other value makes a mask group, and type 2 alone takes the mask
    // element unconverted.
    int32_t groupType = 0;
    bool visible = true;
    bool linked = true;
    bool enabled = true;
    bool noAlpha = false;
    bool mrx = false;

    // The element's mask flag byte: bit 0 type 2, bit 1 linked, bit 2
    // enabled, bit 4 alpha used, bit 5 "MRXb".
    uint8_t MaskFlags() const {
        // With the default fields this gives 0x02 + 0x04 + 0x10 = 0x16; type 2 adds bit 0 and
        // makes it 0x17. The alpha bit is the inverse of the stored "MNAb" value.
        return uint8_t((groupType == kMaskAsIs ? 0x01 : 0) | (linked ? 0x02 : 0) | (enabled ? 0x04 : 0) |
                       (noAlpha ? 0 : 0x10) | (mrx ? 0x20 : 0));
    }
};

TRkPtr<CDbElement> ElementAt(const IVector& vector, int32_t index) {
    return RkCast<CDbElement>(vector.GetAt(index));
}

// A list can exist and still be empty, so the pointer alone does not tell whether the element has
// effects.
bool HasEffects(const CDbElement& element) {
    const TRkPtr<CDbEffectVector> effects = element.GetEffects();
    return effects && effects->GetCount() > 0;
}

// Whole pixels covering the rectangle; false when it is empty, not finite
// or reaches past the 32-bit coordinates.
bool CoveringPixels(const FRect& bounds, IRect& out) {
    const double left = std::floor(double(bounds.left)), top = std::floor(double(bounds.top));
    const double right = std::ceil(double(bounds.right)), bottom = std::ceil(double(bounds.bottom));
    // Kept as a double because a float cannot hold 2147483647 exactly and would round it up to
    // 2147483648, which no longer fits an int32_t.
    constexpr double kLimit = 2147483647.0;
    // The comparison is negated on purpose of its result for NaN: every comparison with NaN is
    // false, so the negation rejects it. Writing it as left >= right would let NaN through to the
    // integer casts.
    if (!(left < right && top < bottom) || left < -kLimit || top < -kLimit || right > kLimit || bottom > kLimit)
        return false;
    out = IRect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    return true;
}

}  // namespace

// Keeps the stored order. Some tags add nothing: unknown ones are read past, and a reader may
// return null, as ReadGroup does for a mask group without children.
TRkPtr<IVector> CDbFileReader::ReadElementList() {
    CDbBlockScope block(GetObjectStream());
    TRkPtr<IVector> elements = CDbObjectFactory::GetInstance().NewVector();
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        TRkPtr<CDbElement> element;
        if (tag == kImage)
            element = ReadImage();
        else if (tag == kGroup)
            element = ReadGroup(false);
        else if (tag == kInlineMaster)
            element = ReadPlacedMaster();
        else if (tag == kPath)
            element = ReadPath(true);
        else if (tag == kInstance)
            element = ReadAlias();
        else if (tag == kHotspot)
            element = ReadUrl();
        else if (tag == kText)
            element = ReadText();
        else
            ReadValue(tag, nullptr, 0);
        if (element)
            elements->Append(element);
    }
    return elements;
}

// The visibility, blend mode, opacity and effects stored with the master go to the instance that
// replaces it in the list.
TRkPtr<CDbElement> CDbFileReader::ReadPlacedMaster() {
    bool visible = true;
    uint8_t blendMode = 0;
    double opacity = 1.0;
    TRkPtr<CDbEffectVector> effects;
    TRkPtr<CDbMaster> master = ReadInlineMaster(visible, blendMode, opacity, effects);
    AddMaster(master);
    // The master is the document's now; an instance at its origin stands in
    // the list where it was stored, drawing its content through the mode
    // that resamples, over all the master's frames. It is bound with every
    // other instance once the document is read.
    CMatrix3x3 placement;
    const FPoint origin = master->GetPair();
    placement.SetTranslation(origin.x, origin.y);
    TRkPtr<CDbAlias> alias = CDbObjectFactory::GetInstance().NewAlias(
        visible, blendMode, opacity, std::move(effects), placement, 1, master->GetUniqueName(), nullptr);
    // A new instance is given the master's full frame count. The other settings are read back
    // first and written again unchanged, since the setter takes them all together. For a single
    // frame the factory's settings stay.
    if (master->GetFrameCount() > 1) {
        FPoint offset;
        int32_t rotation = 0;
        double scale = 0.0;
        uint8_t startOpacity = 0, endOpacity = 0;
        alias->GetInstanceSettings(nullptr, &offset, &rotation, &scale, &startOpacity, &endOpacity);
        alias->SetInstanceSettings(master->GetFrameCount(), &offset, rotation, scale, startOpacity, endOpacity);
    }
    return alias;
}

// An image element is converted directly; anything else is first drawn into a bitmap that covers
// its bounds, effects included. Both ways end in a new inverted luma copy, so dark parts of the
// mask element give high mask values.
TRkPtr<CDbElement> CDbFileReader::MakeGroupMask(CDbElement& maskElement) {
    TRkPtr<CDbImage> bitmap(dynamic_cast<CDbImage*>(&maskElement));
    if (!bitmap) {
        FRect bounds;
        maskElement.GetBounds(CDbElement::kEffectBounds, bounds);
        IRect area;
        // An element that covers nothing masks with one clear pixel.
        if (!CoveringPixels(bounds, area))
            area = IRect{0, 0, 1, 1};
        // Charged before the bitmap is created, at four per pixel: 100 by 50 pixels cost 20000.
        // The coordinates are widened before subtracting, because a width between two 32-bit
        // values may not fit in 32 bits.
        m_pixelBudget.Charge(uint64_t(int64_t(area.right) - area.left) * uint64_t(int64_t(area.bottom) - area.top) * 4);
        // The clear fill matters because Render may leave pixels untouched, and those have to stay
        // clear.
        bitmap = CDbImage::Create(area, 0x00FFFFFF);
        CRenderParams params(area, bitmap, nullptr, nullptr, nullptr, 0, nullptr, 1, 255);
        maskElement.Render(params);
    }
    const IRect& pixels = bitmap->GetPixelBounds();
    // This charge is for the inverted copy. A drawn mask is thus charged twice, once for each
    // bitmap, and an image element once.
    m_pixelBudget.Charge(uint64_t(int64_t(pixels.right) - pixels.left) * uint64_t(int64_t(pixels.bottom) - pixels.top) *
                         4);
    return UImageUtils::CreateInvertedLumaCopy(*bitmap);
}

// With plain set, the result is an ordinary group whatever type is stored, and the mask values are
// read but not used. Otherwise a non-zero type gives masked content, or null when there are no
// children.
TRkPtr<CDbElement> CDbFileReader::ReadGroup(bool plain) {
    CDbBlockScope block(GetObjectStream());
    DbTag required[] = {kElements, 0};
    CDbGroupValues group;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        switch (tag) {
            case kElements: group.children = ReadElementList(); break;
            case kVisible: group.visible = ReadBool(tag); break;
            case kBlendMode: group.blendMode = ReadInt(tag); break;
            case kOpacity: group.opacity = ReadInt(tag); break;
            case kName: group.name = ReadString(tag); break;
            case kDictionary: group.dictionary = ReadDictionary(); break;
            case kGroupType: group.groupType = ReadInt(tag); break;
            case kMaskLinked: group.linked = ReadBool(tag); break;
            case kMaskEnabled: group.enabled = ReadBool(tag); break;
            case kMaskNoAlpha: group.noAlpha = ReadBool(tag); break;
            case kMaskMrx: group.mrx = ReadBool(tag); break;
            case kMaskReplacement: group.maskReplacement = ReadElementList(); break;
            case kEffectList: group.effects = ReadEffect(); break;
            default: ReadValue(tag, nullptr, 0); break;
        }
    }
    CheckRequiredTags(required);
    const CDbObjectFactory& factory = CDbObjectFactory::GetInstance();
    const double opacity = group.opacity * 0.001;
    const int32_t childCount = group.children->GetCount();

    if (plain || group.groupType == 0) {
        TRkPtr<CDbGroup> result =
            factory.NewGroup(group.visible, uint8_t(group.blendMode), opacity, group.children, group.effects);
        result->SetName(group.name);
        result->SetDictionary(group.dictionary);
        return result;
    }
    if (childCount == 0)
        return nullptr;

    // A lone child is the mask element with nothing to mask: an empty group
    // keeps it, so the element is not lost and nothing more is drawn.
    TRkPtr<CDbElement> maskElement = ElementAt(*group.children, 0);
    // The mask element must leave the list before the content is built, or it would also be drawn.
    // childCount still holds the number from before the removal.
    group.children->RemoveAt(0);
    TRkPtr<CDbElement> content;
    TRkPtr<CDbElement> only = childCount > 1 ? ElementAt(*group.children, 0) : nullptr;
    // A wrapper group is needed for several children, for none, and for a lone child that already
    // has a mask, which SetMask below would otherwise replace. The wrapper is neutral, with blend
    // mode 0 and opacity 1.0, because the group's own values are set on it at the end.
    if (!only || group.children->GetCount() > 1 || only->GetMask()) {
        content = factory.NewGroup(true, 0, 1.0, group.children, nullptr);
    } else if (HasEffects(*only)) {
        // The lone child's effects stay on the child inside a wrapper, leaving the outer level
        // free for the group's effects.
        TRkPtr<IVector> single = factory.NewVector();
        single->Append(only);
        content = factory.NewGroup(true, 0, 1.0, single, nullptr);
    } else {
        content = only;
    }

    TRkPtr<CDbElement> mask;
    // A stored replacement wins over the type. For example, type 1 with children [path, image] and
    // no replacement makes the image the content and the path's inverted luma the mask.
    if (group.maskReplacement && group.maskReplacement->GetCount() > 0)
        mask = ElementAt(*group.maskReplacement, 0);
    else if (group.groupType == kMaskAsIs)
        mask = maskElement;
    else
        mask = MakeGroupMask(*maskElement);
    content->SetMask(mask, group.MaskFlags(), true);
    // Skipped for a missing or empty list. A child used directly has no effects by this point, so
    // nothing old remains on it.
    if (group.effects && group.effects->GetCount() > 0)
        content->SetEffects(group.effects, true);
    content->SetBlendMode(uint8_t(group.blendMode));
    // SetOpacity takes a byte while NewGroup takes the fraction, hence the conversion on this path
    // only.
    content->SetOpacity(CDbObjectFactory::OpacityToByte(opacity));
    content->SetVisible(group.visible);
    content->SetName(group.name);
    content->SetDictionary(group.dictionary);
    return content;
}
