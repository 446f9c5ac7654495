// Live-effect lists ("EFLv"), the document's effect list, styles and the two
// libraries read by passes of their own.

#include <algorithm>
#include <iterator>
#include <utility>

#include "appearance/placeholder_effect.h"
#include "document/look/effect_vector.h"
#include "document/look/look_dict.h"
#include "document/look/style.h"
#include "document/path_attributes.h"
#include "document/root_elem.h"
#include "framework/containers/dict.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "document/bitmap/image.h"
#include "reader/file_reader.h"
#include "reader/object_factory.h"
#include "text/text_style.h"

namespace {

// Reads live-effect lists, styles and the two libraries from the tagged object stream. The loops
// take tags until ReadTag gives zero and pass unknown ones through ReadValue, so the stream stays
// in step with the blocks. ReadEffect is the shared core: the document's list, the effect library
// and the effects inside a style all go through it, and its result can be null. The library
// methods rewind the stream and walk it from the start, so they do not depend on where an earlier
// read stopped. ReadStyle gathers its values in locals and builds the style only after the
// required tags are checked.
constexpr DbTag kEffectList = MakeDbTag("EFLv");
constexpr DbTag kCategory = MakeDbTag("CATs");
constexpr DbTag kInternalName = MakeDbTag("INMs");
constexpr DbTag kUserName = MakeDbTag("UNMs");
constexpr DbTag kEffectEntry = MakeDbTag("EPDv");
// Handled exactly like "EPDv"; ReadEffect makes no difference between the two entry tags.
constexpr DbTag kEffectEntryAlt = MakeDbTag("EPSv");
constexpr DbTag kStyle = MakeDbTag("ZSTv");

constexpr DbTag kStyleName = MakeDbTag("ZSNs");
constexpr DbTag kFirstValue = MakeDbTag("ZSFi");
constexpr DbTag kSecondValue = MakeDbTag("ZSOi");
constexpr DbTag kPathAttributes = MakeDbTag("PATv");
// Six coordinates for the three handle points of a style. ReadStyle names all six in its required
// array one by one, so a change to this table has to be carried over there.
constexpr DbTag kHandleTags[6] = {MakeDbTag("PSXf"), MakeDbTag("PSYf"), MakeDbTag("PEXf"),
                                  MakeDbTag("PEYf"), MakeDbTag("PFXf"), MakeDbTag("PFYf")};
constexpr DbTag kPlacement = MakeDbTag("BRPi");
constexpr DbTag kFlag = MakeDbTag("FOTb");
constexpr DbTag kBoundsLeft = MakeDbTag("FALi");
constexpr DbTag kBoundsTop = MakeDbTag("FATi");
constexpr DbTag kBoundsRight = MakeDbTag("FARi");
constexpr DbTag kBoundsBottom = MakeDbTag("FABi");
constexpr DbTag kPreview = MakeDbTag("IMGv");
constexpr DbTag kFont = MakeDbTag("FONs");
constexpr DbTag kPointSize = MakeDbTag("PTSf");
constexpr DbTag kHorizontalScale = MakeDbTag("HSCf");
constexpr DbTag kRangeKerning = MakeDbTag("RKNf");
constexpr DbTag kLeading = MakeDbTag("LEDf");
constexpr DbTag kLeadingMode = MakeDbTag("LDMi");
constexpr DbTag kJustification = MakeDbTag("JSTi");
constexpr DbTag kAutoKern = MakeDbTag("ATKb");
constexpr DbTag kAntiAliased = MakeDbTag("TIAb");
constexpr DbTag kAntiAliasMode = MakeDbTag("TAAi");
constexpr DbTag kAntiAliasLevel1 = MakeDbTag("TA1i");
constexpr DbTag kAntiAliasLevel2 = MakeDbTag("TA2i");
constexpr DbTag kOversampling = MakeDbTag("TOSi");
constexpr DbTag kBold = MakeDbTag("BOLb");
constexpr DbTag kItalic = MakeDbTag("ITLb");
constexpr DbTag kUnderline = MakeDbTag("UNDb");

// Entry key under which a display name may travel with the effect's parameters. ReadEffect takes
// it out of the dictionary before the factory or a placeholder gets the parameters.
constexpr const char16_t* kDisplayNameKey = u"vekFile_WriteOnly_TemporaryEffectUiName";

}  // namespace

// Builds the vector lazily at the first entry that follows both names. A block with names but no
// entries therefore gives null, while a block whose entries all failed to become effects gives an
// empty vector. Callers that need a real effect have to test the count as well as the pointer.
TRkPtr<CDbEffectVector> CDbFileReader::ReadEffect() {
    CDbBlockScope block(GetObjectStream());
    // The closing zero is an end mark, not a tag. The user name is left out because a list may
    // lack it.
    DbTag required[] = {kCategory, kInternalName, 0};
    const CDbObjectFactory& factory = CDbObjectFactory::GetInstance();
    TRkPtr<CRkString> category, internalName, userName;
    TRkPtr<CDbEffectVector> effects;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        switch (tag) {
            case kCategory: category = ReadString(tag); break;
            case kInternalName: internalName = ReadString(tag); break;
            case kUserName: userName = ReadString(tag); break;
            case kEffectEntry:
            case kEffectEntryAlt: {
                if (!effects) {
                    // The list needs both names before its first entry; an
                    // entry ahead of them has nowhere to go.
                    if (!category || !internalName) {
                        // The entry still has to be read although it is dropped; otherwise the
                        // next ReadTag would start inside its data.
                        ReadValue(tag, nullptr, 0);
                        break;
                    }
                    // The names are passed as they stand at this moment, so the user name is null
                    // when no "UNMs" came before the first entry.
                    effects = factory.NewEffectVector(category, internalName, userName, 0);
                }
                TRkPtr<CRkDict> params = ReadDictionaryWithPoints();
                const TRkPtr<CRkString> displayKey = CRkString::FromLiteral(kDisplayNameKey);
                TRkPtr<CRkString> displayName;
                // The name is saved before its key is removed, because the placeholder branch
                // below needs it after the dictionary has lost it.
                if (params->ContainsKey(displayKey.Get())) {
                    displayName = params->GetString(displayKey.Get());
                    params->RemoveKey(displayKey.Get());
                }
                // Three outcomes: the factory knows the parameters and its effect is appended; it
                // returns null but a display name was stored, so a placeholder keeps the
                // parameters and the name in the same position; or neither holds and the entry is
                // left out of the list.
                if (TRkPtr<IDbEffectLook> effect = factory.NewEffectFromParams(params))
                    effects->Append(std::move(effect));
                else if (displayName)
                    effects->Append(CDbPlaceholderEffect::Create(params, displayName));
                break;
            }
            default: ReadValue(tag, nullptr, 0); break;
        }
    }
    CheckRequiredTags(required);
    if (effects) {
        // The root may answer with a different list than the one handed in, so its result replaces
        // the local pointer. Without a current root the new list is returned unshared.
        if (CDbRootElem* root = GetObjectStream().GetCurrentRoot())
            effects = root->ShareEffectLook(std::move(effects), false);
    }
    return effects;
}

// The block walk is left to ReadLookList, which is given the "EFLv" tag to look for and a callback
// that reads one list and files it in the root's effect library.
bool CDbFileReader::ReadDocumentEffectList(DbTag /*tag*/) {
    CDbBlockScope block(GetObjectStream());
    return ReadLookList(kReadEffects, kEffectList, [this](CDbRootElem* root) {
        // Read before the root is tested: even with no root to receive the list, its block has to
        // be consumed.
        TRkPtr<CDbEffectVector> effects = ReadEffect();
        if (root && effects)
            root->GetEffectLibrary()->AddToCategory(std::move(effects));
    });
}

TRkPtr<IVector> CDbFileReader::ReadEffectList() {
    CDbBlockScope block(GetObjectStream());
    TRkPtr<IVector> lists = CDbObjectFactory::GetInstance().NewVector();
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        if (tag != kEffectList) {
            ReadValue(tag, nullptr, 0);
            continue;
        }
        // A list without entries is null; the library holds lists only.
        if (TRkPtr<CDbEffectVector> effects = ReadEffect())
            lists->Append(std::move(effects));
    }
    return lists;
}

// Walks the top-level tags once for a single library and reads past everything else. The member
// pointer lets the effect and style libraries share the walk. If the tag occurs twice, the later
// block replaces the earlier one. The caller's stream position is lost.
TRkPtr<IVector> CDbFileReader::ReadLibraryPass(DbTag libraryTag, TRkPtr<IVector> (CDbFileReader::*readList)()) {
    RewindObjectStream();
    TRkPtr<IVector> library;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        if (tag == libraryTag)
            library = (this->*readList)();
        else
            ReadValue(tag, nullptr, 0);
    }
    // Only a missing block throws. A library block that is present but empty gives an empty
    // vector, which passes.
    if (!library)
        throw EDatabaseError();
    return library;
}

TRkPtr<IVector> CDbFileReader::ReadEffectLibrary() {
    return ReadLibraryPass(kEffectLibraryTag, &CDbFileReader::ReadEffectList);
}

TRkPtr<IVector> CDbFileReader::ReadStyleLibrary() {
    return ReadLibraryPass(kStyleLibraryTag, &CDbFileReader::ReadStyleList);
}

// Hands out the stored member. ReadStyleLibrary returns its vector without setting this member, so
// calling it does not change what the getter gives.
TRkPtr<IVector> CDbFileReader::GetStyleLibrary() const { return m_styleLibrary; }
TRkPtr<IVector> CDbFileReader::GetEffectLibrary() const { return m_effectLibrary; }

TRkPtr<IVector> CDbFileReader::ReadStyleList() {
    CDbBlockScope block(GetObjectStream());
    TRkPtr<IVector> styles = CDbObjectFactory::GetInstance().NewVector();
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        if (tag == kStyle)
            styles->Append(ReadStyle());
        else
            ReadValue(tag, nullptr, 0);
    }
    return styles;
}

// Tags may come in any order, since nothing is built until the loop ends. A repeated tag
// overwrites the earlier value, except for previews, which fill two places in turn.
TRkPtr<IDbStyle> CDbFileReader::ReadStyle() {
    CDbBlockScope block(GetObjectStream());
    // The name, bounds, effects, previews and the remaining text settings are not listed here, so
    // a style may omit them and keep the initial values below.
    DbTag required[] = {kFirstValue,    kSecondValue,   kPathAttributes, kHandleTags[0], kHandleTags[1], kHandleTags[2],
                        kHandleTags[3], kHandleTags[4], kHandleTags[5],  kPlacement,     kFlag,          kFont,
                        kPointSize,     kBold,          kItalic,         kUnderline,     0};
    CDbPathAttributes attributes;
    CTextStyleValues text;
    // Has to run before the loop: text tags missing from the block keep these defaults, and a
    // later call would wipe the values already read.
    text.SetDefaults();
    FPoint handles[3] = {};
    FRect bounds = kEmptyFRect;
    uint32_t placement = 0, firstValue = 0, secondValue = 0;
    uint8_t flag = 0;
    TRkPtr<CRkString> name;
    TRkPtr<CDbEffectVector> effects;
    TRkPtr<CDbImage> previews[2];
    int32_t previewCount = 0;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        // A true result means the coordinate has been consumed. Going on to the switch would reach
        // its default case and read a second value from the stream.
        if (ReadHandleCoordinate(tag, handles))
            continue;
        switch (tag) {
            case kStyleName: name = ReadString(tag); break;
            // The cast keeps the bit pattern, so a stored -1 becomes 4294967295.
            case kFirstValue: firstValue = uint32_t(ReadInt(tag)); break;
            case kSecondValue: secondValue = uint32_t(ReadInt(tag)); break;
            case kPathAttributes: ReadPathAttributes(attributes); break;
            case kPlacement: placement = uint32_t(ReadInt(tag)); break;
            case kFlag: flag = ReadBool(tag) ? 1 : 0; break;
            case kBoundsLeft: bounds.left = float(ReadInt(tag)); break;
            case kBoundsTop: bounds.top = float(ReadInt(tag)); break;
            case kBoundsRight: bounds.right = float(ReadInt(tag)); break;
            case kBoundsBottom: bounds.bottom = float(ReadInt(tag)); break;
            // Null when the list has no usable entries; the style is then created without effects.
            case kEffectList: effects = ReadEffect(); break;
            case kPreview:
                // The first two images fill the places in stored order and further ones are read
                // past. With one image stored, previews[1] stays null and is passed on as null.
                if (previewCount < 2)
                    previews[previewCount++] = ReadImage();
                else
                    ReadValue(tag, nullptr, 0);
                break;
            case kFont: text.SetFontNameValue(ReadString(tag)); break;
            case kPointSize: text.pointSize = ReadFloat(tag); break;
            case kHorizontalScale: text.horizontalScale = ReadFloat(tag); break;
            case kRangeKerning: text.rangeKerning = ReadFloat(tag); break;
            case kLeading: text.leading = ReadFloat(tag); break;
            case kLeadingMode: text.leadingMode = ReadInt(tag); break;
            case kJustification: text.justification = ReadInt(tag); break;
            case kAutoKern: text.autoKern = ReadBool(tag); break;
            case kAntiAliased: text.antiAliased = ReadBool(tag); break;
            case kAntiAliasMode: text.antiAliasMode = ReadInt(tag); break;
            case kAntiAliasLevel1: text.antiAliasLevel1 = ReadInt(tag); break;
            case kAntiAliasLevel2: text.antiAliasLevel2 = ReadInt(tag); break;
            case kOversampling: text.oversampling = ReadInt(tag); break;
            case kBold: text.bold = ReadBool(tag); break;
            case kItalic: text.italic = ReadBool(tag); break;
            case kUnderline: text.underline = ReadBool(tag); break;
            default: ReadValue(tag, nullptr, 0); break;
        }
    }
    CheckRequiredTags(required);
    return CDbObjectFactory::GetInstance().NewStyle(attributes, handles, placement, flag, bounds, text,
                                                    std::move(effects), std::move(name), firstValue, secondValue,
                                                    std::move(previews[0]), std::move(previews[1]));
}
