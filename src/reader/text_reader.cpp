// Text elements: the text block with its default style and element values,
// the path a text runs along and the run list that holds the characters.

#include <algorithm>
#include <iterator>

#include "document/bitmap/image.h"
#include "document/look/effect_vector.h"
#include "document/path/path.h"
#include "document/text/text.h"
#include "framework/containers/dict.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/matrix.h"
#include "reader/file_reader.h"
#include "reader/object_factory.h"

namespace {

// Reads a stored text element as a run of tagged items, each block ending when ReadTag gives 0,
// and returns the finished CDbText. ReadText gathers the block's values first and builds the
// object when the run list turns up, because ReadTextRunStyle needs a text to append to; a block
// without runs gets its text at the end. Settings, path attributes and default style are handed
// over at that moment. Matrix, name, dictionary and cached image wait until the block is finished.
// ReadStyleItem serves both the default style and the run styles.
constexpr DbTag kLeft = MakeDbTag("LFTf");
constexpr DbTag kTop = MakeDbTag("TOPf");
constexpr DbTag kRight = MakeDbTag("RITf");
constexpr DbTag kBottom = MakeDbTag("BOTf");
constexpr DbTag kMatrix = MakeDbTag("MTXv");
constexpr DbTag kOrientation = MakeDbTag("ORIi");
constexpr DbTag kVarXformMode = MakeDbTag("XFMi");
constexpr DbTag kVisible = MakeDbTag("VISb");
constexpr DbTag kBlendMode = MakeDbTag("BLDi");
constexpr DbTag kOpacity = MakeDbTag("OPAi");
constexpr DbTag kStamp = MakeDbTag("RNDi");
constexpr DbTag kReferenceX = MakeDbTag("TOXf");
constexpr DbTag kReferenceY = MakeDbTag("TOYf");
constexpr DbTag kPathAttributes = MakeDbTag("PATv");
constexpr DbTag kPlacement = MakeDbTag("BRPi");
constexpr DbTag kSecondWord = MakeDbTag("PTTi");
constexpr DbTag kFlag = MakeDbTag("FOTb");
constexpr DbTag kHandlesGiven = MakeDbTag("PCFb");
constexpr DbTag kAutoKern = MakeDbTag("ATKb");
constexpr DbTag kAutoSize = MakeDbTag("ATEb");
constexpr DbTag kAntiAliasMode = MakeDbTag("TAAi");
constexpr DbTag kAntiAliasLevel1 = MakeDbTag("TA1i");
constexpr DbTag kAntiAliasLevel2 = MakeDbTag("TA2i");
constexpr DbTag kOversampling = MakeDbTag("TOSi");
constexpr DbTag kTextPath = MakeDbTag("TAPv");
constexpr DbTag kRunList = MakeDbTag("TFSv");
constexpr DbTag kImage = MakeDbTag("IMGv");
constexpr DbTag kEffectList = MakeDbTag("EFLv");
constexpr DbTag kName = MakeDbTag("OBNs");
constexpr DbTag kDictionary = MakeDbTag("DTAv");

// Items of the nested text path block; ReadTextPath looks for them, the text block itself does
// not.
constexpr DbTag kPath = MakeDbTag("PTHv");
constexpr DbTag kPathPlacement = MakeDbTag("TAMi");
constexpr DbTag kPathOffset = MakeDbTag("CHOf");

// Style items, shared by the text's default style and the run styles.
constexpr DbTag kPointSize = MakeDbTag("PTSf");
constexpr DbTag kHorizontalScale = MakeDbTag("HSCf");
constexpr DbTag kKerning = MakeDbTag("KRNf");
constexpr DbTag kRangeKerning = MakeDbTag("RKNf");
constexpr DbTag kBaselineShift = MakeDbTag("BLSf");
constexpr DbTag kLeading = MakeDbTag("LEDf");
// Handled in the run list alone. In the text block this tag is skipped as unknown, since the
// default style takes its colour from the path attributes.
constexpr DbTag kColor = MakeDbTag("FCLi");
constexpr DbTag kFont = MakeDbTag("FONs");
constexpr DbTag kLeadingMode = MakeDbTag("LDMi");
constexpr DbTag kJustification = MakeDbTag("JSTi");
constexpr DbTag kBold = MakeDbTag("BOLb");
constexpr DbTag kItalic = MakeDbTag("ITLb");
constexpr DbTag kUnderline = MakeDbTag("UNDb");
constexpr DbTag kParagraphIndent = MakeDbTag("PINf");
constexpr DbTag kSpacingBefore = MakeDbTag("PSBf");
constexpr DbTag kSpacingAfter = MakeDbTag("PSAf");
// Not a style item: it carries the characters to which the style items read before it apply.
constexpr DbTag kRun = MakeDbTag("TRNs");

// What a text block holds besides its runs.
struct CDbTextValues {
    // The default style repeats the fill colour held here, so each place that changes the
    // attributes must copy the colour again, as the constructor and ReadText do.
    CDbPathAttributes attributes;
    CTextStyleValues defaultStyle;
    // After NewText these settings hold addresses of members of this same object, so a copied
    // CDbTextValues would carry settings that point into the original.
    CDbObjectFactory::CTextSettings settings;
    // Not part of the settings: it is applied to the quad of the finished text.
    CMatrix3x3 matrix;
    TRkPtr<CRkString> name;
    TRkPtr<CRkDict> dictionary;
    TRkPtr<CDbImage> image;
    // Handed to the factory even when the file gives neither coordinate, so a missing pair means
    // the origin.
    FPoint referencePoint{0.0f, 0.0f};
    FPoint handles[3];
    uint32_t stamp = 0;
    // In thousandths, kept as read and limited in NewText: 1500 becomes 1000 and gives 1.0, -5
    // becomes 0.
    int32_t opacity = 1000;
    // Set by an item of its own, not by the arrival of coordinates; handles read without it are
    // left out.
    bool handlesGiven = false;
    // Tells a stored false from an absent item. When absent, ReadText works the setting out from
    // the line breaks.
    bool autoSizeGiven = false;
    // An effect list read after the text was made, applied after the block.
    bool effectsLate = false;

    CDbTextValues() {
        // The stored default style names only what differs from the
        // library's text defaults; its colour is the record's fill colour.
        defaultStyle.SetDefaults();
        defaultStyle.fillColor = attributes.fillColor;
    }

    // Builds a separate text from the values as they stand at the call; whatever is read later has
    // to be applied to the text itself.
    TRkPtr<CDbText> NewText() {
        settings.stamp = &stamp;
        settings.referencePoint = &referencePoint;
        // Thousandths held to 0..1000, so no stored value wraps the byte.
        settings.opacity = std::clamp(opacity, 0, 1000) * 0.001;
        // The three handles go together: three addresses or three nulls, not a mixture.
        settings.firstHandle = handlesGiven ? &handles[0] : nullptr;
        settings.secondHandle = handlesGiven ? &handles[1] : nullptr;
        settings.thirdHandle = handlesGiven ? &handles[2] : nullptr;
        return CDbObjectFactory::GetInstance().NewText(defaultStyle, attributes, settings);
    }
};

// A style item into the values; false for other tags. The item's attribute
// is marked in style when one is given.
bool ReadStyleItem(CDbFileReader& reader, DbTag tag, CTextStyleValues& values, CTextStyle* style) {
    // Each row ties a tag to the member that takes its value and to the attribute flag it marks,
    // so another item of a known kind needs just a row.
    struct CDoubleItem {
        DbTag tag;
        double CTextStyleValues::*field;
        int flag;
    };
    static constexpr CDoubleItem kDoubles[] = {
        {kPointSize, &CTextStyleValues::pointSize, CTextStyle::kFlagPointSize},
        {kHorizontalScale, &CTextStyleValues::horizontalScale, CTextStyle::kFlagHorizontalScale},
        {kKerning, &CTextStyleValues::kerning, CTextStyle::kFlagKerning},
        {kRangeKerning, &CTextStyleValues::rangeKerning, CTextStyle::kFlagRangeKerning},
        {kBaselineShift, &CTextStyleValues::baselineShift, CTextStyle::kFlagBaselineShift},
        {kLeading, &CTextStyleValues::leading, CTextStyle::kFlagLeading},
        {kParagraphIndent, &CTextStyleValues::paragraphIndent, CTextStyle::kFlagParagraphIndent},
        {kSpacingBefore, &CTextStyleValues::spacingBefore, CTextStyle::kFlagSpacingBefore},
        {kSpacingAfter, &CTextStyleValues::spacingAfter, CTextStyle::kFlagSpacingAfter}};
    struct CIntItem {
        DbTag tag;
        int32_t CTextStyleValues::*field;
        int flag;
    };
    static constexpr CIntItem kInts[] = {
        {kLeadingMode, &CTextStyleValues::leadingMode, CTextStyle::kFlagLeadingMode},
        {kJustification, &CTextStyleValues::justification, CTextStyle::kFlagJustification}};
    struct CBoolItem {
        DbTag tag;
        bool CTextStyleValues::*field;
        int flag;
    };
    static constexpr CBoolItem kBools[] = {{kBold, &CTextStyleValues::bold, CTextStyle::kFlagBold},
                                           {kItalic, &CTextStyleValues::italic, CTextStyle::kFlagItalic},
                                           {kUnderline, &CTextStyleValues::underline, CTextStyle::kFlagUnderline}};
    // Stands for "no row matched". This relies on the attribute flags being zero or above.
    int flag = -1;
    for (const CDoubleItem& item : kDoubles)
        if (item.tag == tag) {
            // The loops do not stop at a hit, so a tag may stand in one row only; a second match
            // would read from the stream again.
            values.*item.field = reader.ReadFloat(tag);
            flag = item.flag;
        }
    for (const CIntItem& item : kInts)
        if (item.tag == tag) {
            values.*item.field = reader.ReadInt(tag);
            flag = item.flag;
        }
    for (const CBoolItem& item : kBools)
        if (item.tag == tag) {
            values.*item.field = reader.ReadBool(tag);
            flag = item.flag;
        }
    // The font name needs its setter, which is why it has no row in the tables.
    if (tag == kFont) {
        values.SetFontNameValue(reader.ReadString(tag));
        flag = CTextStyle::kFlagFontName;
    }
    // On false nothing has been read for the tag, so the caller must consume the value before it
    // asks for the next tag.
    if (flag < 0)
        return false;
    // ReadText passes null for the default style, whose values are used whole; a run style has to
    // record which attributes were given.
    if (style)
        style->SetFlag(flag);
    return true;
}

}  // namespace

TRkPtr<CDbText> CDbFileReader::ReadText() {
    CDbBlockScope block(GetObjectStream());
    CDbTextValues values;
    TRkPtr<CDbText> text;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        // Handle coordinates are tried ahead of the switch. True means the value is already taken,
        // and going on would read it twice.
        if (ReadHandleCoordinate(tag, values.handles))
            continue;
        CDbObjectFactory::CTextSettings& settings = values.settings;
        switch (tag) {
            case kLeft: settings.box.left = ReadCoordinate(tag); break;
            case kTop: settings.box.top = ReadCoordinate(tag); break;
            case kRight: settings.box.right = ReadCoordinate(tag); break;
            case kBottom: settings.box.bottom = ReadCoordinate(tag); break;
            case kMatrix: ReadMatrix(values.matrix); break;
            case kOrientation: settings.orientation = ReadInt(tag); break;
            case kVarXformMode: settings.varXformMode = ReadInt(tag); break;
            case kVisible: settings.visible = ReadBool(tag); break;
            case kBlendMode: settings.blendMode = uint8_t(ReadInt(tag)); break;
            case kOpacity: values.opacity = ReadInt(tag); break;
            // The signed item is taken bit for bit, so -1 becomes 0xFFFFFFFF.
            case kStamp: values.stamp = uint32_t(ReadInt(tag)); break;
            case kReferenceX: values.referencePoint.x = ReadCoordinate(tag); break;
            case kReferenceY: values.referencePoint.y = ReadCoordinate(tag); break;
            // The colour is copied on at once, because the run list may be the next item and would
            // build the text from the default style as it is then.
            case kPathAttributes:
                ReadPathAttributes(values.attributes);
                values.defaultStyle.fillColor = values.attributes.fillColor;
                break;
            case kPlacement: settings.placement = uint32_t(ReadInt(tag)); break;
            case kSecondWord: settings.secondWord = uint32_t(ReadInt(tag)); break;
            case kFlag: settings.flag = ReadBool(tag); break;
            case kHandlesGiven: values.handlesGiven = ReadBool(tag); break;
            case kAutoKern: settings.autoKern = ReadBool(tag); break;
            case kAutoSize:
                settings.autoSize = ReadBool(tag);
                values.autoSizeGiven = true;
                break;
            case kAntiAliasMode: settings.antiAliasMode = ReadInt(tag); break;
            case kAntiAliasLevel1: settings.antiAliasLevel1 = ReadInt(tag); break;
            case kAntiAliasLevel2: settings.antiAliasLevel2 = ReadInt(tag); break;
            case kOversampling: settings.oversampling = ReadInt(tag); break;
            case kTextPath:
                ReadTextPath(settings.attachedPath, settings.attachmentValue, settings.attachmentOffset);
                break;
            // The text must exist before its runs can be appended. It is assigned to text after
            // its runs were read without an exception, and a second run list in the block replaces
            // the text made for the first.
            case kRunList: {
                TRkPtr<CDbText> made = values.NewText();
                ReadTextRunStyle(*made);
                text = std::move(made);
                break;
            }
            case kImage: values.image = ReadImage(); break;
            // With the list ahead of the runs, text is still null and NewText passes the effects
            // on. With the list behind them the flag is set and they are given to the text after
            // the loop. Without a run list the text is made last and takes them from the settings.
            case kEffectList:
                settings.effects = ReadEffect();
                values.effectsLate = text != nullptr;
                break;
            case kName: values.name = ReadString(tag); break;
            case kDictionary: values.dictionary = ReadDictionary(); break;
            // What is left is either a default style item or unknown. An unknown value still has
            // to be stepped over, or the next ReadTag would start in the middle of it.
            default:
                // "PCWf" is discarded with the unknown items.
                if (!ReadStyleItem(*this, tag, values.defaultStyle, nullptr))
                    ReadValue(tag, nullptr, 0);
                break;
        }
    }
    // A block without a run list is valid and yields a text to which no run was appended.
    if (!text)
        text = values.NewText();
    else if (values.effectsLate)
        // A list after the runs would otherwise be lost, as on paths.
        text->SetEffects(values.settings.effects, true);

    // The identity maps the quad onto itself; refitting would only lay the
    // text out once more.
    if (!values.matrix.IsIdentity()) {
        // The quad is taken from the text itself, so the runs must be in place by now. A matrix
        // that shifts by 10 to the right turns corners at x 0 and 100 into 10 and 110, and the
        // text is then fitted to them.
        FQuad quad;
        text->GetQuad(quad);
        FQuad moved;
        values.matrix.TransformQuad(quad, moved);
        text->SetQuad(moved);
    }
    text->SetName(values.name);
    // The text gets an empty dictionary rather than null when the block holds none.
    text->SetDictionary(values.dictionary ? values.dictionary : CRkDict::Create());
    // The answer depends on the characters and their layout, so it is asked for after the runs are
    // in and the quad is set.
    if (!values.autoSizeGiven)
        text->SetAutoSize(text->HasOnlyHardLineBreaks());
    // Attached last, after the calls above that change the text.
    if (values.image)
        text->SetCachedImage(values.image);
    return text;
}

// Results go straight into the caller's settings, so this block has to precede the run list to
// reach the text.
void CDbFileReader::ReadTextPath(TRkPtr<CDbPath>& path, int32_t& placement, double& offset) {
    CDbBlockScope block(GetObjectStream());
    // Both numbers are reset on entry, so an absent item means 0. The path is not reset: without a
    // path item it keeps what the caller passed in.
    placement = 0;
    offset = 0.0;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        if (tag == kPath)
            path = RkCast<CDbPath>(ReadPath(false));
        else if (tag == kPathPlacement)
            placement = ReadInt(tag);
        else if (tag == kPathOffset)
            offset = ReadFloat(tag);
        else
            ReadValue(tag, nullptr, 0);
    }
}

// Style items come before the characters they describe. With PTSf, BOLb, TRNs, ITLb, TRNs the
// first run is marked with point size and bold, the second with italic alone. Items after the last
// run are read but reach no run.
void CDbFileReader::ReadTextRunStyle(CDbText& text) {
    CDbBlockScope block(GetObjectStream());
    // One object serves all runs. It is passed to ReadStyleItem twice, once to take the value and
    // once to have the attribute marked.
    CTextStyle style;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        if (tag == kRun) {
            const TRkPtr<CRkString> units = ReadString(tag);
            text.AppendRun(units->GetText(), uint32_t(units->GetLength()), style);
            // Without this the next run would also be marked with the attributes of this one.
            style.ClearAttributeFlags();
        } else if (tag == kColor) {
            // The colour is the item's 32 bits taken as unsigned: -16777216 gives 0xFF000000.
            style.SetFillColor(uint32_t(ReadInt(tag)));
        } else if (!ReadStyleItem(*this, tag, style, &style)) {
            ReadValue(tag, nullptr, 0);
        }
    }
}
