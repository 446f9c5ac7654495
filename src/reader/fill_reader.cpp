// Path attributes and the fill side of a look: fill looks, gradient looks
// and their stops, patterns, textures, and the document's fill and gradient
// lists.

#include <algorithm>
#include <functional>

#include "document/bitmap/image.h"
#include "document/look/gradient_look.h"
#include "document/look/look_dict.h"
#include "document/look/path_look_factory.h"
#include "document/look/pattern.h"
#include "document/look/texture.h"
#include "document/path_attributes.h"
#include "document/root_elem.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"
#include "raster/mask.h"
#include "reader/file_reader.h"
#include "reader/object_factory.h"

namespace {

// In this file the last letter of a tag matches the call that reads its value: "s" goes to
// ReadString, "i" to ReadInt, "b" to ReadBool, "f" to ReadCoordinate, and "v" to a method that
// reads a nested block. A new tag whose letter and read call disagree would break that pattern.
constexpr DbTag kBrushLook = MakeDbTag("BPLv");
constexpr DbTag kFillLook = MakeDbTag("FPLv");
constexpr DbTag kBrushTexture = MakeDbTag("TXBv");
constexpr DbTag kFillTexture = MakeDbTag("TXFv");
constexpr DbTag kBrushColour = MakeDbTag("BCLi");
constexpr DbTag kFillColour = MakeDbTag("FCLi");

// The three text tags are shared: fill looks and gradient looks use all of them, while patterns
// and textures use only "INMs" and "UNMs".
constexpr DbTag kCategory = MakeDbTag("CATs");
constexpr DbTag kInternalName = MakeDbTag("INMs");
constexpr DbTag kUserName = MakeDbTag("UNMs");
constexpr DbTag kLookFlag = MakeDbTag("RDOb");
constexpr DbTag kKind = MakeDbTag("FSXi");
constexpr DbTag kOldKind = MakeDbTag("FSHi");
// The order matters, because a tag's index here is the slot it fills in the parameters' colour
// array.
constexpr DbTag kColourTags[4] = {MakeDbTag("FD1i"), MakeDbTag("FD2i"), MakeDbTag("FD3i"), MakeDbTag("FD4i")};
constexpr DbTag kExtraValue = MakeDbTag("FRRi");
constexpr DbTag kTextureAmount = MakeDbTag("FTBi");
constexpr DbTag kStampMode = MakeDbTag("FSMi");
constexpr DbTag kEdgeType = MakeDbTag("FETi");
constexpr DbTag kFeather = MakeDbTag("FEFi");
constexpr DbTag kDitherTransparency = MakeDbTag("FDTb");
constexpr DbTag kExtraFlag = MakeDbTag("FRDb");
constexpr DbTag kGradient = MakeDbTag("FGLv");
constexpr DbTag kPattern = MakeDbTag("FPTv");

constexpr DbTag kFirstStops = MakeDbTag("FGVv");
constexpr DbTag kSecondPair = MakeDbTag("FGYv");
constexpr DbTag kColourStops = MakeDbTag("FG0v");
constexpr DbTag kOpacityStops = MakeDbTag("FG1v");
constexpr DbTag kStop = MakeDbTag("FGIv");
constexpr DbTag kStopCount = MakeDbTag("FNCi");
constexpr DbTag kStopColour = MakeDbTag("FGCi");
constexpr DbTag kStopPosition = MakeDbTag("FGPf");

constexpr DbTag kImage = MakeDbTag("IMGv");
constexpr DbTag kMask = MakeDbTag("MSKv");

// Inclusive upper bound, so 0 to 17 are the kinds that pass ValidFillKind.
constexpr uint8_t kLargestFillKind = 17;

// Texts of the caller's resource module for looks the file leaves unnamed.
constexpr uint32_t kFillNameId = 10989;
constexpr uint32_t kGradientCategoryId = 10990;
constexpr uint32_t kPatternCategoryId = 10991;
constexpr uint32_t kFillCategoryId = 10992;

TRkPtr<CRkString> LoadedText(uint32_t id) { return URkResource::LoadString(nullptr, id); }

// The category a fill look without "CATs" is filed under.
uint32_t FillCategoryId(uint8_t kind) {
    // Takes the kind after validation. Classes 1 and 2 have categories of their own, and every
    // other class falls under the general fill category.
    switch (CDbFillPathLook::GetFillKindClass(kind)) {
        case 1: return kGradientCategoryId;
        case 2: return kPatternCategoryId;
        default: return kFillCategoryId;
    }
}

}  // namespace

// Maps an out-of-range kind to 0 instead of failing: 17 stays 17, while 18 becomes 0.
uint8_t CDbFileReader::ValidFillKind(uint8_t kind) noexcept { return kind <= kLargestFillKind ? kind : 0; }

// Fills the caller's object in place as tags turn up, in whatever order the file has them. An
// attribute whose tag is absent keeps the value it had on entry, so the caller decides the
// defaults.
void CDbFileReader::ReadPathAttributes(CDbPathAttributes& attributes) {
    CDbBlockScope block(GetObjectStream());
    // Only the two colours are on the zero-terminated list; looks and textures may be absent. The
    // list is local and not const because CheckOffTag gets it with each tag read, before
    // CheckRequiredTags sees it after the loop.
    DbTag required[] = {kBrushColour, kFillColour, 0};
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        switch (tag) {
            case kBrushLook: attributes.brushLook = ReadBrushLook(); break;
            case kFillLook: attributes.fillLook = ReadFillLook(); break;
            case kBrushTexture: attributes.brushTexture = ReadTexture(tag); break;
            case kFillTexture: attributes.fillTexture = ReadTexture(tag); break;
            // The signed value is converted to the same 32 bits unsigned, so -1 becomes
            // 0xFFFFFFFF.
            case kBrushColour: attributes.brushColor = uint32_t(ReadInt(tag)); break;
            case kFillColour: attributes.fillColor = uint32_t(ReadInt(tag)); break;
            // An unknown tag still has its value read, with no destination, so that the next
            // ReadTag starts at a tag and not in the middle of a value.
            default: ReadValue(tag, nullptr, 0); break;
        }
    }
    CheckRequiredTags(required);
}

// Collects all values first and settles kind, names and category only after the loop, since tags
// may come in any order. No tag is required here; whatever is missing gets a default.
TRkPtr<IDbPathLook> CDbFileReader::ReadFillLook() {
    CDbBlockScope block(GetObjectStream());
    CDbStdFillParms parms;
    TRkPtr<CRkString> category, internalName, userName;
    bool flag = false, kindGiven = false;
    uint8_t kind = 0, oldKind = 0;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        // The colour tags are looked up in the table instead of the switch; "FD3i", for example,
        // is found at index 2 and sets colors[2].
        const DbTag* colour = std::find(std::begin(kColourTags), std::end(kColourTags), tag);
        if (colour != std::end(kColourTags)) {
            parms.colors[colour - std::begin(kColourTags)] = uint32_t(ReadInt(tag));
            continue;
        }
        switch (tag) {
            case kCategory: category = ReadString(tag); break;
            case kInternalName: internalName = ReadString(tag); break;
            case kUserName: userName = ReadString(tag); break;
            case kLookFlag: flag = ReadBool(tag); break;
            case kKind:
                kind = uint8_t(ReadInt(tag));
                // Records that the tag was present, because a kind of 0 is a valid value and could
                // not be told from a missing one.
                kindGiven = true;
                break;
            case kOldKind: oldKind = uint8_t(ReadInt(tag)); break;
            case kExtraValue: parms.extraValue = uint32_t(ReadInt(tag)); break;
            case kTextureAmount: parms.textureAmount = uint16_t(ReadInt(tag)); break;
            case kStampMode: parms.stampMode = uint8_t(ReadInt(tag)); break;
            case kEdgeType: parms.edgeType = uint8_t(ReadInt(tag)); break;
            case kFeather: parms.feather = uint8_t(ReadInt(tag)); break;
            case kDitherTransparency: parms.ditherTransparency = ReadBool(tag) ? 1 : 0; break;
            case kExtraFlag: parms.extraFlag = ReadBool(tag) ? 1 : 0; break;
            case kGradient: parms.gradient = ReadGradientLook(); break;
            case kPattern: parms.pattern = ReadPattern(); break;
            default: ReadValue(tag, nullptr, 0); break;
        }
    }
    // "FSXi" wins over "FSHi" wherever each stands in the block. With FSXi 3 and FSHi 5 the kind
    // is 3. An FSXi of 40 gives 0 and does not fall back to the older tag.
    parms.fillKind = ValidFillKind(kindGiven ? kind : oldKind);
    // A missing internal name borrows the user name, but not the other way round: a look with only
    // an internal name gets the resource text as its user name.
    if (!internalName)
        internalName = userName ? userName : LoadedText(kFillNameId);
    if (!userName)
        userName = LoadedText(kFillNameId);
    // Must follow the validation of fillKind, as the category is chosen from the kind the look
    // will really have.
    if (!category)
        category = LoadedText(FillCategoryId(parms.fillKind));
    TRkPtr<IDbPathLook> look = CDbObjectFactory::GetInstance().NewFillLook(category.Get(), internalName.Get(),
                                                                           userName.Get(), parms, flag ? 1 : 0);
    // The pointer is replaced by what the root returns, so callers must go on with the returned
    // look and not assume it is the object created above. With no current root the new look is
    // returned as it is.
    if (CDbRootElem* root = GetObjectStream().GetCurrentRoot())
        look = root->ShareFillLook(std::move(look), false);
    return look;
}

// Serves both a gradient nested in a fill look and an entry of the document's gradient list.
// "FGVv" is required even when "FGYv" is there as well.
TRkPtr<CDbGradientLook> CDbFileReader::ReadGradientLook() {
    CDbBlockScope block(GetObjectStream());
    DbTag required[] = {kCategory, kInternalName, kFirstStops, 0};
    TRkPtr<CRkString> category, internalName, userName;
    // Two separate sets, so the choice between them does not depend on which tag comes first. The
    // first gets colour stops only; its opacity ramp stays as constructed.
    CGradientRamps first, second;
    bool secondUsed = false;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        switch (tag) {
            case kCategory: category = ReadString(tag); break;
            case kInternalName: internalName = ReadString(tag); break;
            case kUserName: userName = ReadString(tag); break;
            case kFirstStops: ReadGradientStopList(first, true); break;
            case kSecondPair:
                ReadGradientStops(second);
                secondUsed = true;
                break;
            default: ReadValue(tag, nullptr, 0); break;
        }
    }
    CheckRequiredTags(required);
    // If "FGYv" was read, its colour and opacity ramps replace the first set entirely; the two are
    // not merged.
    TRkPtr<CDbGradientLook> look = CDbObjectFactory::GetInstance().NewGradientLook(
        std::move(category), std::move(internalName), std::move(userName), secondUsed ? second : first, 0);
    if (CDbRootElem* root = GetObjectStream().GetCurrentRoot())
        look = root->ShareGradientLook(std::move(look), false);
    return look;
}

// Writes to one ramp of the pair and leaves the other alone, which lets ReadGradientStops call it
// once for each.
void CDbFileReader::ReadGradientStopList(CGradientRamps& ramps, bool colour) {
    CDbBlockScope block(GetObjectStream());
    CGradientRamps::CRamp& ramp = colour ? ramps.colour : ramps.opacity;
    // Both the number of stops stored and the next free slot, so it never exceeds kMaxStops.
    uint32_t kept = 0;
    bool countGiven = false;
    int32_t count = 0;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        if (tag == kStop) {
            // Stops past the ramp's slots are read and dropped.
            uint32_t stopColour = 0;
            float position = 0.0f;
            // Called even when the ramp is full, because the stop's block has to be consumed
            // before the next tag can be read.
            ReadGradientStop(stopColour, position);
            if (kept < CGradientRamps::kMaxStops)
                ramp.stops[kept++] = CGradientStop{stopColour, position};
        } else if (tag == kStopCount) {
            count = ReadInt(tag);
            countGiven = true;
        } else {
            ReadValue(tag, nullptr, 0);
        }
    }
    // The stated count can shorten the ramp but not extend it past the stops stored. With 3 stops
    // kept, a count of 2 gives 2, a count of 5 gives 3 and a count of -1 gives 0. Clamping to 0
    // before the unsigned conversion keeps a negative count from turning into a huge one.
    ramp.count = countGiven ? std::min(uint32_t(std::max(count, 0)), kept) : kept;
}

void CDbFileReader::ReadGradientStops(CGradientRamps& ramps) {
    CDbBlockScope block(GetObjectStream());
    // Unlike "FGVv", which holds a single list of stops, this block must name both a colour list
    // and an opacity list.
    DbTag required[] = {kColourStops, kOpacityStops, 0};
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        if (tag == kColourStops)
            ReadGradientStopList(ramps, true);
        else if (tag == kOpacityStops)
            ReadGradientStopList(ramps, false);
        else
            ReadValue(tag, nullptr, 0);
    }
    CheckRequiredTags(required);
}

// Returns its results through the two references, which it writes only when the matching tag is
// met. Both tags are required.
void CDbFileReader::ReadGradientStop(uint32_t& colour, float& position) {
    CDbBlockScope block(GetObjectStream());
    DbTag required[] = {kStopColour, kStopPosition, 0};
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        if (tag == kStopColour)
            colour = uint32_t(ReadInt(tag));
        else if (tag == kStopPosition)
            position = ReadCoordinate(tag);
        else
            ReadValue(tag, nullptr, 0);
    }
    CheckRequiredTags(required);
}

TRkPtr<CDbPattern> CDbFileReader::ReadPattern() {
    CDbBlockScope block(GetObjectStream());
    DbTag required[] = {kInternalName, kImage, 0};
    TRkPtr<CRkString> internalName, userName;
    TRkPtr<CDbImage> image;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        if (tag == kInternalName)
            internalName = ReadString(tag);
        else if (tag == kUserName)
            userName = ReadString(tag);
        else if (tag == kImage)
            image = ReadImage();
        else
            ReadValue(tag, nullptr, 0);
    }
    // Checks that the tags were present; the test below is separate and covers an "IMGv" that was
    // there but yielded no image.
    CheckRequiredTags(required);
    // The result is then null, and a fill look being read is still built, with no pattern set.
    if (!image)
        return nullptr;
    TRkPtr<CDbPattern> pattern =
        CDbObjectFactory::GetInstance().NewPattern(std::move(internalName), std::move(userName), std::move(image));
    if (CDbRootElem* root = GetObjectStream().GetCurrentRoot())
        pattern = root->SharePattern(std::move(pattern), true);
    return pattern;
}

TRkPtr<CDbTexture> CDbFileReader::ReadTexture(DbTag tag) {
    CDbObjectStream& stream = GetObjectStream();
    // Texture tiles are kept only under these bits.
    if ((stream.GetOptionFlags() & (kReadTextures | kReadStyleLibrary)) == 0) {
        // Either option bit is enough to read the texture. Without both, the whole value is passed
        // over here, before a block scope is opened for it, and the caller's texture is set to
        // null.
        ReadValue(tag, nullptr, 0);
        return nullptr;
    }
    CDbBlockScope block(stream);
    DbTag required[] = {kInternalName, kMask, 0};
    TRkPtr<CRkString> internalName, userName;
    TRkPtr<CDbMask> mask;
    // Named apart from the parameter: "tag" is the tag that led to this texture, "item" one inside
    // its block.
    for (DbTag item; (item = ReadTag()) != 0;) {
        CheckOffTag(required, item);
        if (item == kInternalName) {
            internalName = ReadString(item);
        } else if (item == kUserName) {
            userName = ReadString(item);
        } else if (item == kMask) {
            bool missingTile = false;
            mask = ReadTiledMask(&missingTile);
            if (!mask) {
                // A mask of tiles the file lacks gives no texture; reading
                // goes on after this block, not inside the mask's.
                SkipBlock();
                return nullptr;
            }
        } else {
            ReadValue(item, nullptr, 0);
        }
    }
    CheckRequiredTags(required);
    TRkPtr<CDbTexture> texture =
        CDbObjectFactory::GetInstance().NewTexture(std::move(internalName), std::move(userName), std::move(mask));
    if (CDbRootElem* root = stream.GetCurrentRoot())
        texture = root->ShareTexture(std::move(texture), true);
    return texture;
}

// Shared loop of the list readers. The caller must have opened the list's block, and readEntry
// must consume the entry's value. The result is true only if the option is on and at least one
// entry tag was met.
bool CDbFileReader::ReadLookList(uint32_t optionBit, DbTag entryTag,
                                 const std::function<void(CDbRootElem*)>& readEntry) {
    CDbObjectStream& stream = GetObjectStream();
    if ((stream.GetOptionFlags() & optionBit) == 0) {
        // With the option off, the items are still passed over, so the stream is left past them
        // when the caller's block scope ends.
        SkipItems();
        return false;
    }
    bool any = false;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        if (tag != entryTag) {
            ReadValue(tag, nullptr, 0);
            continue;
        }
        // The root may be null, so each callback tests it before use.
        readEntry(stream.GetCurrentRoot());
        any = true;
    }
    return any;
}

bool CDbFileReader::ReadFillLookList(DbTag /*tag*/) {
    CDbBlockScope block(GetObjectStream());
    return ReadLookList(kReadFillLooks, kFillLook, [this](CDbRootElem* root) {
        // Read before the root is tested, since the entry has to be consumed even when there is no
        // library to put it in. The look has already been through the root's sharing when it is
        // added.
        TRkPtr<IDbPathLook> look = ReadFillLook();
        if (root)
            root->GetFillLibrary()->AddToCategory(std::move(look));
    });
}

// Works like the fill list with its own option bit; its entry tag "FGLv" is the one that also
// marks a gradient inside a fill look.
bool CDbFileReader::ReadGradientLookList(DbTag /*tag*/) {
    CDbBlockScope block(GetObjectStream());
    return ReadLookList(kReadGradients, kGradient, [this](CDbRootElem* root) {
        TRkPtr<CDbGradientLook> look = ReadGradientLook();
        if (root)
            root->GetGradientLibrary()->AddToCategory(std::move(look));
    });
}
