// The text block reader against an independent model of it: each case of
// data/text_model/expectations.txt (made from the model's cases.json by
// make_expectations.py) is read from "TXTv{" and its bytes, and the text
// flattened into the same "path = value" lines.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/look/effect_vector.h"
#include "document/path/path.h"
#include "document/text/text.h"
#include "framework/containers/dict.h"
#include "geometry/contour.h"
#include "reader/document_read_support.h"
#include "reader/stream_fixture.h"

namespace {

struct TextCase {
    std::string name;
    std::vector<uint8_t> stream;
    std::vector<std::string> expected;
};

// Two digits make one byte, so "0a1F" gives 0x0A and 0x1F. A last digit without a partner is left
// out, and an empty string gives no bytes. A pair such as "zz" makes std::stoul throw, which fails
// the test that loads the cases.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A case is built up in current from its "case" line on, and only "end" stores it, so a case cut
// short by the end of the file is dropped. Non-empty lines with another first word are kept whole
// as expected lines. A file that does not open yields no cases.
std::vector<TextCase> LoadCases() {
    std::ifstream file(LARKSPIRE_TEXT_MODEL_CASES);
    std::vector<TextCase> cases;
    TextCase current;
    for (std::string line; std::getline(file, line);) {
        const auto word = line.substr(0, line.find(' '));
        // A line without a space, such as "end" or a bare "stream", is its own first word and has
        // an empty rest. The size test is needed for it, because substr from beyond the end would
        // throw.
        const auto rest = line.size() > word.size() ? line.substr(word.size() + 1) : std::string();
        if (word == "case")
            current = TextCase{rest, {}, {}};
        else if (word == "stream")
            current.stream = FromHex(rest);
        else if (word == "end")
            cases.push_back(current);
        else if (!line.empty())
            current.expected.push_back(line);
    }
    return cases;
}

// Seventeen significant digits tell any two different doubles apart, so comparing the lines
// compares the values exactly. 0.5 prints as "0.5" and 0.1 as "0.10000000000000001".
std::string Num(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Pads to eight upper-case digits, so 0xFF prints as "0x000000FF". Error codes go through here as
// well, which is why the decided cases expect "error = 0x80041412".
std::string Colour(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string Bool(bool value) { return value ? "true" : "false"; }

// Writes the code units as decimal numbers, so u"Ab" becomes "65 98". Lone surrogates and control
// characters stay comparable this way, and "(empty)" keeps an empty string apart from the "null"
// that callers write for a missing one.
std::string Units(std::u16string_view units) {
    if (units.empty())
        return "(empty)";
    std::string out;
    for (char16_t unit : units)
        out += (out.empty() ? "" : " ") + std::to_string(unsigned(unit));
    return out;
}

// Collects one line per value, with paths that have to be spelled just as in the expectations
// file. The order of the Add calls does not matter, since ReadCase sorts the lines before they are
// compared.
class CTextLines {
public:
    std::vector<std::string> lines;

    void Add(const std::string& path, const std::string& value) { lines.push_back(path + " = " + value); }

    // Serves both the default style and the style in force at the start of a run; p tells them
    // apart, as in "default_style.PointSize" and "runs[0].effective.PointSize". Attributes that
    // are true or false are written as 1 or 0 here, not with Bool.
    void Style(const std::string& p, const CTextStyleValues& s) {
        Add(p + ".PointSize", Num(s.pointSize));
        Add(p + ".HorizontalScale", Num(s.horizontalScale));
        Add(p + ".Kerning", Num(s.kerning));
        Add(p + ".RangeKerning", Num(s.rangeKerning));
        Add(p + ".BaselineShift", Num(s.baselineShift));
        Add(p + ".Leading", Num(s.leading));
        Add(p + ".FillColor", Colour(s.fillColor));
        Add(p + ".FontName", s.fontName ? Units(s.fontName->View()) : "null");
        Add(p + ".LeadingMode", std::to_string(s.leadingMode));
        Add(p + ".Justification", std::to_string(s.justification));
        Add(p + ".Bold", std::to_string(int(s.bold)));
        Add(p + ".Italic", std::to_string(int(s.italic)));
        Add(p + ".Underline", std::to_string(int(s.underline)));
        Add(p + ".AutoKern", std::to_string(int(s.autoKern)));
        Add(p + ".AntiAliased", std::to_string(int(s.antiAliased)));
        Add(p + ".AntiAliasMode", std::to_string(s.antiAliasMode));
        Add(p + ".ParagraphIndent", Num(s.paragraphIndent));
        Add(p + ".SpacingBefore", Num(s.spacingBefore));
        Add(p + ".SpacingAfter", Num(s.spacingAfter));
        Add(p + ".AntiAliasLevel1", std::to_string(s.antiAliasLevel1));
        Add(p + ".AntiAliasLevel2", std::to_string(s.antiAliasLevel2));
        Add(p + ".Oversampling", std::to_string(s.oversampling));
    }

    static std::string Flags(const CTextStyle& style) {
        return std::to_string(style.GetFlagByte(0)) + " " + std::to_string(style.GetFlagByte(1)) + " " +
               std::to_string(style.GetFlagByte(2));
    }

    // Calls itself for a nested dictionary, with the bracketed key added to the path. An entry "k"
    // with the text "v" gives "dictionary[107] = 118", and each level also writes its own count. A
    // key or value of another type is written as "?", so it still shows up as a line.
    void Dictionary(const std::string& p, const CRkDict& dictionary) {
        Add(p + ".count", std::to_string(dictionary.GetCount()));
        for (int32_t i = 0; i < dictionary.GetCount(); ++i) {
            const TRkPtr<CRkString> key = RkCast<CRkString>(dictionary.GetKeyAt(i));
            const std::string at = p + "[" + (key ? Units(key->View()) : "?") + "]";
            const TRkPtr<IRkObject> value = dictionary.GetValueAt(i);
            if (const TRkPtr<CRkDict> nested = RkCast<CRkDict>(value))
                Dictionary(at, *nested);
            else if (const TRkPtr<CRkString> text = RkCast<CRkString>(value))
                Add(at, Units(text->View()));
            else
                Add(at, "?");
        }
    }

    void Text(CDbText& text) {
        FRect box;
        text.GetBoxRect(box);
        Add("box", Num(box.left) + " " + Num(box.top) + " " + Num(box.right) + " " + Num(box.bottom));
        Add("visible", Bool(text.IsVisible()));
        Add("blend", std::to_string(text.GetBlendMode()));
        Add("opacity", std::to_string(text.GetOpacity()));
        Add("stamp", std::to_string(text.GetCreationStamp()));
        Add("reference", Num(text.GetReferencePoint().x) + " " + Num(text.GetReferencePoint().y));
        Add("orientation", std::to_string(text.GetOrientation()));
        Add("var_xform_mode", std::to_string(text.GetVarXformMode()));
        Add("handles_explicit", Bool((text.GetFlags() & CDbText::kFlagHandlesExplicit) != 0));
        Add("path_flag", Bool(text.GetFlagAttribute()));
        Add("auto_kern", Bool(text.GetAutoKern()));
        Add("auto_size", Bool(text.GetAutoSize()));
        Add("aa_mode", std::to_string(text.GetAntiAliasMode()));
        Add("aa_level1", std::to_string(text.GetAntiAliasLevel1()));
        Add("aa_level2", std::to_string(text.GetAntiAliasLevel2()));
        Add("oversampling", std::to_string(text.GetOversampling()));
        Add("placement", std::to_string(text.GetWordAttribute()));
        Add("second_word", std::to_string(text.GetSecondWordAttribute()));
        CDbPathAttributes record;
        text.GetPathAttributes(record);
        Add("stroke_color", Colour(record.brushColor));
        Add("brush_look", record.brushLook ? "yes" : "no");
        Add("fill_look", record.fillLook ? "yes" : "no");
        FPoint handles[3];
        text.GetFillHandles(handles[0], handles[1], handles[2]);
        std::string points;
        for (const FPoint& point : handles)
            points += (points.empty() ? "" : " ") + Num(point.x) + " " + Num(point.y);
        Add("fill_handles", points);
        Add("effects", text.GetEffects() ? "yes" : "no");
        if (const TRkPtr<CDbPath> path = text.GetAttachedPath()) {
            Add("attached_path.stamp", std::to_string(path->GetStamp()));
            Add("attached_path.contours", std::to_string(path->GetContourCount()));
            for (int32_t i = 0; i < path->GetContourCount(); ++i) {
                const TRkPtr<CContour> contour = path->GetContour(i);
                const std::string p = "attached_path.contour[" + std::to_string(i) + "]";
                Add(p + ".closed", Bool(contour->IsClosed()));
                std::string anchors;
                for (int32_t k = 0; k < contour->GetPointCount(); ++k) {
                    const FPoint anchor = contour->GetPoint(k)->GetBezPt().anchor;
                    anchors += (anchors.empty() ? "" : " ") + Num(anchor.x) + " " + Num(anchor.y);
                }
                Add(p + ".points", anchors);
            }
        } else {
            Add("attached_path", "none");
        }
        Add("creation_tag", std::to_string(text.GetPathPlacementMode()));
        Add("path_offset", Num(text.GetPathOffset()));
        Add("name", text.GetName() ? Units(text.GetName()->View()) : "null");
        Dictionary("dictionary", *text.GetDictionary());
        Add("cached_image", text.GetMaskedImageCache() ? "yes" : "no");
        Add("char_count", std::to_string(text.GetCharCount()));
        Style("default_style", text.GetDefaultStyle());
        Add("default_style_flags", Flags(text.GetDefaultStyle()));
        // Runs start at 0 and wherever a character stores a change.
        std::vector<uint32_t> starts;
        // In a text of four characters whose third stores a change, the starts are 0 and 2 and
        // both runs have length 2. Character 0 counts even when it stores nothing, so a text with
        // characters has at least one run, while an empty text has none.
        for (uint32_t i = 0; i < text.GetCharCount(); ++i)
            if (i == 0 || !text.StyleRecordAt(i).HasNoAttributes())
                starts.push_back(i);
        Add("runs.count", std::to_string(starts.size()));
        for (size_t r = 0; r < starts.size(); ++r) {
            const uint32_t start = starts[r];
            const uint32_t end = r + 1 < starts.size() ? starts[r + 1] : text.GetCharCount();
            const std::string p = "runs[" + std::to_string(r) + "]";
            Add(p + ".start", std::to_string(start));
            Add(p + ".length", std::to_string(end - start));
            std::u16string codes;
            for (uint32_t i = start; i < end; ++i)
                codes += text.GetCharAt(i);
            Add(p + ".codes", Units(codes));
            // Character 0 starts a run whether or not it stores a change, so no flags are written
            // for it; what holds there shows in the default style and the effective style.
            if (start > 0)
                Add(p + ".change_flags", Flags(text.StyleRecordAt(start)));
            Style(p + ".effective", text.ResolvedStyleAt(start));
        }
    }
};

// The lines the reader gives for one case: an error code or the text.
std::vector<std::string> ReadCase(const TextCase& c) {
    CObjectStreamWriter::Bytes stream = {'T', 'X', 'T', 'v', '{'};
    stream.insert(stream.end(), c.stream.begin(), c.stream.end());
    CStreamUnderTest under(stream, EStreamForm::kRaw);
    CTextLines out;
    try {
        // Open stands inside the try, so an error there becomes an error line as well. When
        // ReadText throws, no line has been added yet, and the error line stands alone.
        under.Open();
        EXPECT_EQ(under.Reader().ReadTag(), MakeDbTag("TXTv"));
        const TRkPtr<CDbText> text = under.Reader().ReadText();
        out.Text(*text);
        EXPECT_EQ(under.Reader().ReadTag(), 0u) << "the block is read whole";
    } catch (const EZelErr& error) {
        out.Add("error", Colour(error.GetCode()));
    }
    std::sort(out.lines.begin(), out.lines.end());
    return out.lines;
}

// Where the model and the reader part, with the reason. The model's syntax
// is its own reading of the shared object-stream rules and it leaves the
// image reader out; the reader keeps the shared rules, which fail what the
// model lets pass, and refuses a non-finite coordinate wherever it stands.
const std::map<std::string, std::string> kDecidedElsewhere = {
    {"empty block, data ends at once", "the end of the data inside a block fails"},
    {"cut at an item boundary inside TFSv", "the end of the data inside a block fails"},
    {"cut inside a tag", "the end of the data inside a block fails"},
    {"box unscannable reads 0", "a number that does not scan fails"},
    {"matrix with nan entry is kept", "a matrix entry that is not finite fails"},
    {"effects and image", "an image block without its required items fails"},
    {"MTXv, OBNs, DTAv, IMGv after TFSv do", "an image block without its required items fails"},
    {"NUL where a tag is expected ends the block", "a NUL inside a block fails"},
    {"box nan after TFSv does not matter", "a coordinate that is not finite fails wherever it stands"},
};

// Lines whose values the model leaves to a layout or that another part of
// the library decides.
bool ModelLeavesOpen(const std::string& line) {
    // rfind from position 0 can match only at the start of the line, so this is a prefix test.
    return line.rfind("auto_size = ", 0) == 0;
}

TEST(TextModel, EveryCaseReadsAsTheModelSays) {
    const std::vector<TextCase> cases = LoadCases();
    // Without this, a missing or empty expectations file would leave the loop with nothing to do
    // and the test would pass.
    ASSERT_GT(cases.size(), 50u);
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> got = ReadCase(c);
        const auto decided = kDecidedElsewhere.find(c.name);
        if (decided != kDecidedElsewhere.end()) {
            // The whole list is compared, so the read must give this error and nothing else; lines
            // of a text beside it would fail too.
            EXPECT_EQ(got, std::vector<std::string>{"error = 0x80041412"}) << decided->second;
            continue;
        }
        const bool expectsAutoSize =
            std::any_of(c.expected.begin(), c.expected.end(), [](const std::string& l) { return ModelLeavesOpen(l); });
        // Unless the case states auto_size, the reader's line for it is dropped; otherwise it
        // would be reported as extra.
        if (!expectsAutoSize)
            got.erase(std::remove_if(got.begin(), got.end(), ModelLeavesOpen), got.end());
        std::vector<std::string> want = c.expected;
        std::sort(want.begin(), want.end());
        std::vector<std::string> missing, extra;
        // set_difference needs both lists in the same sorted order, hence the sort of want; got
        // comes sorted from ReadCase, and erasing lines keeps it so. A differing value appears in
        // both results, for example "opacity = 128" from the model and "opacity = 127" from the
        // reader.
        std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
        std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
        std::string report;
        for (const std::string& line : missing)
            report += "\n  model:  " + line;
        for (const std::string& line : extra)
            report += "\n  reader: " + line;
        EXPECT_TRUE(missing.empty() && extra.empty()) << report;
    }
}

}  // namespace
