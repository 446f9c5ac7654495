// Texts and bitmaps imported into the recording host: which texts stay
// editable, the text record and one style per run, text along a path, and
// the pixel hand-over. Expected values are worked by hand from the host
// interface (mapping: x + x offset, flip base - y + y offset) or taken from
// an independent model's tables.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "appearance/color_fill.h"
#include "document/bitmap/image.h"
#include "document/text/text.h"
#include "host/ambrel_text.h"
#include "host/translation_support.h"
#include "text/text_style.h"

namespace {

using namespace translation;

// The flip base is the canvas's top plus its bottom, here 0 + 300. The host's y axis runs upwards,
// so a document point at y arrives at 300 - y: the path tests see y 10 become 290. A test that
// puts another canvas into m_doc has a flip base of its own and must not use this constant.
constexpr float kFlipBase = 300.0f;  // the fixture's canvas is 400 x 300

// The fill is set and the stroke is left out of the mask, so a text from here has a plain look and
// the decision table's rows differ from it by what they add. The font is named on the whole-text
// record because the run tests compare font names. Style changes to that record go in before the
// first Append.
TRkPtr<CDbText> NewText(const FRect& box = {10, 20, 110, 50}) {
    TRkPtr<CDbText> text = CDbText::Create(&box, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0.0);
    CDbPathAttributes attributes;
    attributes.fillLook = SolidFill();
    attributes.fillColor = 0xFF000000;
    text->SetPathAttributes(attributes, CDbPathAttributes::kFillLook | CDbPathAttributes::kFillColor, 0);
    text->StyleRecordAt(0).SetFontName(CRkString::FromText(u"DejaVu Sans"));
    return text;
}

// The length counts UTF-16 units, the same unit in which the run starts and lengths are checked
// later. ASSERT_TRUE leaves just this helper: a refused run marks the test as failed, but the
// calling test body goes on.
void Append(CDbText& text, const std::u16string& units, const CTextStyle& change = CTextStyle()) {
    ASSERT_TRUE(text.AppendRun(units.c_str(), uint32_t(units.size()), change));
}

// Starts from an empty style, so the result carries the attributes that the callback sets and no
// others. Setting an attribute to its neutral value still counts as setting it, which the rows
// with scale 1.0 and baseline 0.0 depend on.
CTextStyle Change(const std::function<void(CTextStyle&)>& set) {
    CTextStyle change;
    set(change);
    return change;
}

// Both looks are named in the mask whatever is passed, so a null look takes the present one away
// instead of leaving it. That is how the "no fill look" row gets a text with neither stroke nor
// fill.
void SetLooks(CDbText& text, TRkPtr<IDbLook> stroke, TRkPtr<IDbLook> fill, uint32_t strokeColor = 0xFF000000) {
    CDbPathAttributes attributes;
    attributes.brushLook = std::move(stroke);
    attributes.brushColor = strokeColor;
    attributes.fillLook = std::move(fill);
    attributes.fillColor = 0xFF000000;
    text.SetPathAttributes(attributes,
                           CDbPathAttributes::kBrushLook | CDbPathAttributes::kBrushColor |
                               CDbPathAttributes::kFillLook | CDbPathAttributes::kFillColor,
                           0);
}

// Bounds are asked from the element itself, so expected values follow the layout of the fonts at
// hand instead of fixed numbers. Passing kEffectBounds gives the rectangle with effects, which the
// perspective test compares with the own bounds.
FRect OwnBounds(CDbElement& element, int32_t kind = CDbElement::kOwnBounds) {
    FRect bounds = kEmptyFRect;
    element.GetBounds(kind, bounds);
    return bounds;
}

// Writes the channels with alpha last, as CRecordingHost::Color does, while document colours hold
// alpha in the top byte: 0x80112233 corresponds to Color(17, 34, 51, 128).
std::string Color(uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
    return std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "," + std::to_string(a);
}

// Carries one text through an import: a test builds it with NewText and Append, ImportText adds it
// to the document and runs the import, and the test then reads what the recording host noted in
// its texts, images, calls, trace and flags. A test with several cases calls Reset before each, or
// the counts and the call order would include the case before.
class TextTranslation : public CTranslationTest {
protected:
    // Imports the one text and answers the host's texts.
    void ImportText(TRkPtr<CDbText> text, bool keepText = true) {
        // The fixture keeps a reference of its own beside the one given to Add.
        m_text = text;
        Add(text);
        // An import answers 0 even when the host refuses the text; that failure shows in the
        // host's flags and calls, so the null-answer tests can use this helper too.
        EXPECT_EQ(Import(true, keepText), 0u);
    }
    // The count check records a failure without stopping, so the static empty text gives the
    // caller something valid to refer to. It has no runs, hence callers assert on the runs before
    // indexing them. The reference points into host.texts and must not be used after a Reset or
    // another import.
    const CRecordingHost::Text& OnlyText() {
        EXPECT_EQ(host.texts.size(), 1u);
        static const CRecordingHost::Text none{};
        return host.texts.empty() ? none : host.texts[0];
    }
    TRkPtr<CDbText> m_text;
};

// --- conversions -------------------------------------------------------------------

TEST(TextConversions, LeadingModeAlignmentAndPathPlacement) {
    // One document value is put through three separate conversions, so a row reads across: value 2
    // gives leading mode 0, alignment 1 and placement 2. Values outside the known range, here -1
    // and 5, fall back to 0 for alignment and placement, whereas the leading mode keeps what it
    // had.
    struct Row {
        int32_t value;
        uint32_t leading;  // 99: the previous value stays
        uint16_t alignment;
        uint32_t placement;
    };
    // The model's conversion table.
    const Row rows[] = {{-1, 99, 0, 0}, {0, 2, 0, 0}, {1, 1, 2, 3}, {2, 0, 1, 2},
                        {3, 99, 3, 1},  {4, 99, 3, 0}, {5, 99, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        // The second argument is the previous mode. 99 is none of the converted modes 0 to 2, so
        // getting it back shows that the value had no host form.
        EXPECT_EQ(ToHostLeadingMode(row.value, 99), row.leading);
        EXPECT_EQ(ToHostAlignment(row.value), row.alignment);
        EXPECT_EQ(ToHostPathTextPlacement(row.value), row.placement);
    }
}

// --- the decision ------------------------------------------------------------------

TEST_F(TextTranslation, DecisionTableWithTheOptionOffAndOn) {
    // The flag native is the expected answer of IsTextNative: whether the host can draw the text
    // as text without loss. It decides the outcome when the option to keep text is off.
    struct Row {
        const char* name;
        std::function<void(CDbText&)> setUp;
        bool native;
    };
    // Leaves the whole-text record alone and puts the change on a second run, so a row built with
    // it tests the check on runs. The captured style is copied into the returned function, which
    // outlives this call.
    auto withRun = [](CTextStyle change) {
        return [change](CDbText& text) {
            Append(text, u"ab");
            Append(text, u"cde", change);
        };
    };
    // Starts from default fill parameters and adjusts one of them, with no stroke look, so the
    // answer of a row hangs on that one parameter.
    auto withFill = [](std::function<void(CDbStdFillParms&)> adjust) {
        return [adjust](CDbText& text) {
            Append(text, u"ab");
            CDbStdFillParms parms;
            adjust(parms);
            SetLooks(text, nullptr, FillOf(parms));
        };
    };
    // Counterpart of withRun: the change goes into the whole-text record and the single run brings
    // no change of its own.
    auto whole = [](std::function<void(CTextStyle&)> set) {
        return [set](CDbText& text) {
            set(text.StyleRecordAt(0));
            Append(text, u"ab");
        };
    };
    // A shift alone, without any scaling or turning, is enough to make the text not native.
    CMatrix3x3 translation;
    translation.SetTranslation(5.0, 0.0);
    // -0.0 equals 0.0 when compared as a number but has other bits. The row expects this matrix to
    // count as the identity, so a comparison of bytes would fail it.
    CMatrix3x3 negativeZero;
    negativeZero.m01 = -0.0;
    // The limits to keep: feather 1 is native and 2 is not; justification 3 is and 4 is not. In a
    // run, a horizontal scale of 1 settles the answer: leading 1.5 or baseline 3 set beside it
    // leaves the text native, while leading 1.0 or baseline 0.5 without it does not. A run that
    // sets none of the attributes looked at, such as one with bold and size, is native. Reordering
    // the checks on runs would change these rows.
    const Row rows[] = {
        {"plain", [](CDbText& text) { Append(text, u"ab"); }, true},
        {"orientation 1", [](CDbText& t) { Append(t, u"ab"), t.SetOrientation(1); }, false},
        {"orientation 2", [](CDbText& t) { Append(t, u"ab"), t.SetOrientation(2); }, false},
        {"orientation 3", [](CDbText& t) { Append(t, u"ab"), t.SetOrientation(3); }, false},
        {"whole baseline 2", whole([](CTextStyle& s) { s.SetBaselineShift(2.0); }), false},
        {"whole scale 1.5", whole([](CTextStyle& s) { s.SetHorizontalScale(1.5); }), false},
        {"whole justification 4", whole([](CTextStyle& s) { s.SetJustification(4); }), false},
        {"whole justification 3", whole([](CTextStyle& s) { s.SetJustification(3); }), true},
        {"run scale 1 and leading",
         withRun(Change([](CTextStyle& s) { s.SetHorizontalScale(1.0), s.SetLeading(1.5); })), true},
        {"run only leading", withRun(Change([](CTextStyle& s) { s.SetLeading(1.0); })), false},
        {"run scale 2", withRun(Change([](CTextStyle& s) { s.SetHorizontalScale(2.0); })), false},
        {"run baseline 0.5", withRun(Change([](CTextStyle& s) { s.SetBaselineShift(0.5); })), false},
        {"run baseline 0", withRun(Change([](CTextStyle& s) { s.SetBaselineShift(0.0), s.SetPointSize(30); })),
         true},
        {"run scale 1 then baseline 3",
         withRun(Change([](CTextStyle& s) { s.SetHorizontalScale(1.0), s.SetBaselineShift(3.0); })), true},
        {"run none of the four", withRun(Change([](CTextStyle& s) { s.SetBold(true), s.SetPointSize(40); })), true},
        {"translation", [translation](CDbText& t) { Append(t, u"ab"), t.SetTransform(translation); }, false},
        {"negative zero", [negativeZero](CDbText& t) { Append(t, u"ab"), t.SetTransform(negativeZero); }, true},
        {"stroke", [](CDbText& t) { Append(t, u"ab"), SetLooks(t, Stroke(1, true), SolidFill()); }, false},
        {"no fill look", [](CDbText& t) { Append(t, u"ab"), SetLooks(t, nullptr, nullptr); }, true},
        {"linear fill", withFill([](CDbStdFillParms& f) { f.fillKind = UDbFillKind::kLinear; }), false},
        {"texture 1", withFill([](CDbStdFillParms& f) { f.textureAmount = 1; }), false},
        {"feather 1", withFill([](CDbStdFillParms& f) { f.feather = 1; }), true},
        {"feather 2", withFill([](CDbStdFillParms& f) { f.feather = 2; }), false},
        {"dither transparency", withFill([](CDbStdFillParms& f) { f.ditherTransparency = 1; }), false},
        {"web dither", withFill([](CDbStdFillParms& f) { f.fillKind = UDbFillKind::kWebDither; }), false},
        {"blend and colour fill effect",
         [](CDbText& t) {
             Append(t, u"ab");
             // Blend mode and effects take no part in the decision, so this row stays native.
             t.SetBlendMode(3);
             AddEffect(t, CDbColorFill::Create(nullptr));
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (bool keepText : {false, true}) {
            SCOPED_TRACE(keepText);
            // Both settings of the option need a fresh host and document, since the checks below
            // count texts and images from zero.
            Reset();
            TRkPtr<CDbText> text = NewText();
            row.setUp(*text);
            // Asked directly before the import, so a wrong decision can be told from a right one
            // that the import does not follow.
            EXPECT_EQ(CAmbrelTranslationContext::IsTextNative(*text), row.native);
            ImportText(text, keepText);
            // Keeping text overrules the decision. The "stroke" row, for example, gives one
            // NewText with the option on and one image with it off.
            const bool asText = keepText || row.native;
            EXPECT_EQ(host.Calls("NewText").size(), asText ? 1u : 0u);
            EXPECT_EQ(host.images.size(), asText ? 0u : 1u);
            // Arriving as an image is a regular result, not a failure, so no flag may be sent.
            EXPECT_TRUE(host.flags.empty());
        }
    }
}

// --- the text record and its runs ----------------------------------------------------

TEST_F(TextTranslation, TwoStylesGiveTheRecordAndOneStylePerRun) {
    TRkPtr<CDbText> text = NewText();
    // Stored as alpha, red, green, blue: 0x10, 0x20 and 0x30 arrive as 16, 32 and 48 in the first
    // two runs.
    text->StyleRecordAt(0).SetFillColor(0xFF102030);
    Append(*text, u"Hello ");
    Append(*text, u"World", Change([](CTextStyle& s) {
               s.SetFontName(CRkString::FromText(u"DejaVu Serif"));
               s.SetBold(true);
               s.SetFillColor(0xFFFF0000);
               s.SetPointSize(18.0);
           }));
    // The import switches automatic kerning off on the document's own text, not on a copy. It has
    // to be on beforehand, or the check after the import would prove nothing.
    ASSERT_TRUE(text->GetAutoKern());
    ImportText(text);
    EXPECT_FALSE(text->GetAutoKern());
    const CRecordingHost::Text& sent = OnlyText();
    EXPECT_EQ(sent.units, u"Hello World");
    EXPECT_TRUE(sent.terminated);
    EXPECT_EQ(sent.text.count, 11u);
    // Taken after the import, so that the expected size comes from the same layout, without
    // automatic kerning, that the record was filled from.
    const FRect bounds = OwnBounds(*text);
    EXPECT_FLOAT_EQ(sent.text.height, bounds.bottom - bounds.top);
    EXPECT_FLOAT_EQ(sent.text.width, bounds.right - bounds.left);
    EXPECT_GT(sent.text.width, 0.0f);
    // The box as the layout leaves it (it rewrites the bottom).
    FRect box;
    text->GetBoxRect(box);
    EXPECT_FLOAT_EQ(sent.text.boxLeft, 10.0f);
    EXPECT_FLOAT_EQ(sent.text.boxBottom, box.bottom);
    EXPECT_GT(box.bottom, 20.0f);
    // Mirrored about the bounds' centre line, then flipped about the page:
    // y -> flip base - (top + bottom) + y.
    const CAmbrelMatrix& m = sent.text.matrix;
    EXPECT_EQ(m.a, 1.0);
    EXPECT_EQ(m.b, 0.0);
    EXPECT_EQ(m.c, 0.0);
    EXPECT_EQ(m.d, 1.0);
    EXPECT_EQ(m.tx, 0.0);
    // With bounds from 20 to 50, say, ty would be 300 - 70 = 230: the top at 20 lands on 250,
    // which is where the page flip puts the bottom at 50. The tolerance covers rounding, as the
    // bounds are floats and the matrix holds doubles.
    EXPECT_NEAR(m.ty, kFlipBase - (double(bounds.top) + bounds.bottom), 1e-4);
    EXPECT_EQ(sent.text.path, nullptr);
    EXPECT_EQ(sent.text.placement, 0u);

    // The first run is character 0 alone; the style walk carries values on.
    ASSERT_EQ(sent.runs.size(), 3u);
    // The runs join without a gap: 0 + 1 = 1, 1 + 5 = 6, and 6 + 5 = 11, the count in the record.
    // "World" starts at 6, after the five letters and the space.
    const uint32_t starts[] = {0, 1, 6};
    const uint32_t lengths[] = {1, 5, 5};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CRecordingHost::Run& run = sent.runs[i];
        EXPECT_EQ(run.start, starts[i]);
        EXPECT_EQ(run.length, lengths[i]);
        const bool second = i == 2;
        EXPECT_EQ(run.font, second ? "DejaVu Serif" : "DejaVu Sans");
        EXPECT_EQ(run.style.styleBits, second ? 1 : 0);
        EXPECT_EQ(CRecordingHost::Color(run.style.color), second ? Color(255, 0, 0, 255) : Color(16, 32, 48, 255));
        EXPECT_EQ(run.style.pointSize, second ? 18.0 : 12.0);
        EXPECT_EQ(run.style.hasStroke, 0);
        // Without a stroke the stroke colour is zero in every channel, alpha included, not opaque
        // black.
        EXPECT_EQ(CRecordingHost::Color(run.style.strokeColor), Color(0, 0, 0, 0));
        EXPECT_EQ(run.style.leading, 1.0);
        EXPECT_EQ(run.style.leadingMode, 2u);  // mode 0
        EXPECT_EQ(run.style.alignment, 0);
    }
    // The runs have to reach the text before it is added to the layer, and the importer gives up
    // its own hold last.
    const std::vector<std::string> order = {"NewText", "AddTextRun", "AddTextRun", "AddTextRun", "AddObject 1",
                                            "ReleaseObject"};
    EXPECT_EQ(host.calls, order);
}

TEST_F(TextTranslation, ParagraphEndsAloneAreNotSent) {
    struct Row {
        const char* name;
        std::function<void(CDbText&)> setUp;
        std::vector<std::pair<uint32_t, uint32_t>> runs;
        std::vector<double> sizes;
    };
    // A run is dropped when it is exactly one paragraph end. In "ab\rc" that is unit 2, so the
    // runs jump from 1 to 3, yet its size 30 shows on "c". In "\rab" the separate first character
    // is itself the paragraph end, leaving {1, 2}. Two ends together make a run of length 2 and
    // are sent. "one\rtwo\rthree" has 13 units, split into 1 and 12.
    const Row rows[] = {
        {"three paragraphs in one style", [](CDbText& t) { Append(t, u"one\rtwo\rthree"); }, {{0, 1}, {1, 12}},
         {12, 12}},
        // The paragraph end's size carries on to the run after it.
        {"lone paragraph end",
         [](CDbText& t) {
             Append(t, u"ab");
             Append(t, u"\r", Change([](CTextStyle& s) { s.SetPointSize(30); }));
             Append(t, u"c", Change([](CTextStyle& s) { s.SetBold(true); }));
         },
         {{0, 1}, {1, 1}, {3, 1}},
         {12, 12, 30}},
        {"paragraph end first", [](CDbText& t) { Append(t, u"\rab"); }, {{1, 2}}, {12}},
        {"two paragraph ends together",
         [](CDbText& t) {
             Append(t, u"a");
             Append(t, u"\r\r", Change([](CTextStyle& s) { s.SetBold(true); }));
         },
         {{0, 1}, {1, 2}},
         {12, 12}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        TRkPtr<CDbText> text = NewText();
        row.setUp(*text);
        ImportText(text);
        const CRecordingHost::Text& sent = OnlyText();
        ASSERT_EQ(sent.runs.size(), row.runs.size());
        for (size_t i = 0; i < row.runs.size(); ++i) {
            EXPECT_EQ(sent.runs[i].start, row.runs[i].first);
            EXPECT_EQ(sent.runs[i].length, row.runs[i].second);
            EXPECT_EQ(sent.runs[i].style.pointSize, row.sizes[i]);
        }
    }
}

// A text without characters still becomes an object on the layer: its record has count 0 and a
// terminated, empty string, and it is added and released like others.
TEST_F(TextTranslation, EmptyTextGetsItsRecordAndNoRun) {
    ImportText(NewText());
    const CRecordingHost::Text& sent = OnlyText();
    EXPECT_EQ(sent.text.count, 0u);
    EXPECT_TRUE(sent.terminated);
    EXPECT_TRUE(sent.runs.empty());
    const std::vector<std::string> order = {"NewText", "AddObject 1", "ReleaseObject"};
    EXPECT_EQ(host.calls, order);
}

TEST_F(TextTranslation, WholeTextSpacingsOutsideTheHostRangeAreSentAsZero) {
    // Before, after and indent alike; the model's values.
    const std::pair<double, double> rows[] = {{-3.0, 0.0},      {0.0, 0.0},     {12.0, 12.0},
                                              {32767.0, 32767.0}, {32767.5, 0.0}, {40000.0, 0.0}};
    // A value above the range becomes 0 and is not capped at the limit: 32767 passes, 32767.5 does
    // not.
    for (const auto& [value, expected] : rows) {
        SCOPED_TRACE(value);
        Reset();
        TRkPtr<CDbText> text = NewText();
        CTextStyle& whole = text->StyleRecordAt(0);
        whole.SetSpacingBefore(value);
        whole.SetSpacingAfter(value);
        whole.SetParagraphIndent(value);
        Append(*text, u"ab");
        ImportText(text);
        const CRecordingHost::Text& sent = OnlyText();
        ASSERT_FALSE(sent.runs.empty());
        // The values stand in the whole-text record and no run changes them, so the first
        // character's run and the one after it must agree.
        for (const CRecordingHost::Run& run : sent.runs) {
            EXPECT_EQ(run.style.spaceBefore, expected);
            EXPECT_EQ(run.style.spaceAfter, expected);
            EXPECT_EQ(run.style.indent, expected);
        }
    }
}

// Spacings set by a run follow another rule than those of the whole text: negative values become 0
// too, but there is no upper limit, so 40000 goes through here where the whole-text record would
// have given 0.
TEST_F(TextTranslation, RunSpacingsBelowZeroAreSentAsZeroAndNotCapped) {
    TRkPtr<CDbText> text = NewText();
    Append(*text, u"abc");
    Append(*text, u"\rde", Change([](CTextStyle& s) {
               s.SetSpacingBefore(-3.0);
               s.SetSpacingAfter(40000.0);
               s.SetParagraphIndent(-5.0);
           }));
    Append(*text, u"fg", Change([](CTextStyle& s) {
               s.SetSpacingBefore(7.5);
               s.SetParagraphIndent(2.0);
           }));
    ImportText(text);
    const CRecordingHost::Text& sent = OnlyText();
    // Runs: a, bc, the second paragraph (spacing widened to it), fg.
    ASSERT_GE(sent.runs.size(), 2u);
    const CRecordingHost::Run& last = sent.runs.back();
    // The text has 3 + 3 + 2 = 8 units, so the last run must end at 8.
    EXPECT_EQ(last.start + last.length, 8u);
    EXPECT_EQ(last.style.spaceBefore, 7.5);
    // The last run sets no spacing after; the 40000 is carried on from the change before it.
    EXPECT_EQ(last.style.spaceAfter, 40000.0);
    EXPECT_EQ(last.style.indent, 2.0);
    // The paragraph's spacing reaches beyond the run that set it, so the test looks for a run with
    // the three values together, -3 sent as 0, 40000 kept and -5 sent as 0, instead of fixing its
    // index.
    bool sawClamped = false;
    for (const CRecordingHost::Run& run : sent.runs) {
        EXPECT_GE(run.style.spaceBefore, 0.0);
        EXPECT_GE(run.style.indent, 0.0);
        if (run.style.spaceAfter == 40000.0 && run.style.spaceBefore == 0.0 && run.style.indent == 0.0)
            sawClamped = true;
    }
    EXPECT_TRUE(sawClamped);
}

TEST_F(TextTranslation, RunAttributesOverwriteTheRecordInOrder) {
    TRkPtr<CDbText> text = NewText();
    CTextStyle& whole = text->StyleRecordAt(0);
    whole.SetBold(true);
    whole.SetItalic(true);
    whole.SetLeading(1.25);
    whole.SetLeadingMode(1);
    whole.SetRangeKerning(0.25);
    whole.SetJustification(2);
    Append(*text, u"a");
    // Range kerning and kerning together: the character's kerning wins.
    Append(*text, u"b", Change([](CTextStyle& s) {
               s.SetRangeKerning(0.5);
               s.SetKerning(0.1);
               s.SetBold(false);
           }));
    Append(*text, u"c", Change([](CTextStyle& s) {
               s.SetRangeKerning(0.75);
               s.SetItalic(false);
               s.SetBold(true);
               s.SetLeadingMode(7);  // no host form: the previous stays
           }));
    Append(*text, u"d", Change([](CTextStyle& s) {
               s.SetUnderline(true);
               s.SetBaselineShift(-2.0);
               s.SetLeadingMode(2);
               s.SetLeading(2.0);
           }));
    ImportText(text);
    const CRecordingHost::Text& sent = OnlyText();
    // Four appended runs of one character give four sent runs. The rule that the first character
    // goes alone adds no split here, because the first run is just one character long.
    ASSERT_EQ(sent.runs.size(), 4u);
    struct Expected {
        uint16_t bits;
        double kerning;
        uint32_t mode;
        double leading;
        uint8_t underline;
        double shift;
    };
    // Bold is bit 1 and italic bit 2: 3 at first, 2 once "b" drops bold, 1 once "c" swaps italic
    // for bold. Kerning goes 0.25, 0.1, 0.75 and then stays, as "d" sets none. The leading mode
    // stays 1 through "c", since 7 has no host form, and becomes 0 with document mode 2. What a
    // run leaves unset comes from the run before it, so the runs must be worked through in order.
    const Expected expected[] = {{3, 0.25, 1, 1.25, 0, 0.0},
                                 {2, 0.1, 1, 1.25, 0, 0.0},
                                 {1, 0.75, 1, 1.25, 0, 0.0},
                                 {1, 0.75, 0, 2.0, 1, -2.0}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const CAmbrelTextStyle& s = sent.runs[i].style;
        EXPECT_EQ(sent.runs[i].start, i);
        EXPECT_EQ(sent.runs[i].length, 1u);
        EXPECT_EQ(s.styleBits, expected[i].bits);
        EXPECT_EQ(s.kerning, expected[i].kerning);
        EXPECT_EQ(s.leadingMode, expected[i].mode);
        EXPECT_EQ(s.leading, expected[i].leading);
        EXPECT_EQ(s.underline, expected[i].underline);
        EXPECT_EQ(s.baselineShift, expected[i].shift);
        EXPECT_EQ(s.alignment, 1);  // justification 2
    }
}

TEST_F(TextTranslation, WholeTextAlignmentAndLeadingModes) {
    // Indexed by the document's justification: 3 and 4 share the host's alignment 3, and values
    // from 5 on fall back to 0.
    const uint16_t alignments[] = {0, 2, 1, 3, 3, 0, 0, 0};
    const uint32_t modes[] = {2, 1, 0, 0};  // mode 3 keeps the fresh record's 0
    for (int32_t value = 0; value < 8; ++value) {
        SCOPED_TRACE(value);
        Reset();
        TRkPtr<CDbText> text = NewText();
        text->StyleRecordAt(0).SetJustification(value);
        text->StyleRecordAt(0).SetLeadingMode(value);
        Append(*text, u"ab");
        ImportText(text);
        const CRecordingHost::Text& sent = OnlyText();
        ASSERT_FALSE(sent.runs.empty());
        EXPECT_EQ(sent.runs[0].style.alignment, alignments[value]);
        // The table has four entries, so larger values must not index it. Like mode 3 they have no
        // host form and leave the record's starting 0.
        EXPECT_EQ(sent.runs[0].style.leadingMode, value < 4 ? modes[value] : 0u);
    }
}

TEST_F(TextTranslation, StrokeLookReachesTheStyleOnly) {
    TRkPtr<CDbText> text = NewText();
    Append(*text, u"ab");
    // Kept as text because ImportText keeps text by default; with the option off a stroked text
    // would arrive as an image. The colour's top byte 0x80 is the alpha, 128.
    SetLooks(*text, Stroke(3, true), SolidFill(), 0x80112233);
    ImportText(text);
    const CRecordingHost::Text& sent = OnlyText();
    ASSERT_FALSE(sent.runs.empty());
    for (const CRecordingHost::Run& run : sent.runs) {
        EXPECT_EQ(run.style.hasStroke, 1);
        EXPECT_EQ(CRecordingHost::Color(run.style.strokeColor), Color(17, 34, 51, 128));
    }
    // The stroke travels inside the run style. An attached path, by contrast, gets its stroke
    // through SetStroke.
    EXPECT_TRUE(host.Calls("SetStroke").empty());
}

TEST_F(TextTranslation, FontNamesAreUtf8AndCutAtACharacter) {
    struct Row {
        std::u16string name;
        std::string expected;
    };
    // The filler is one byte per character in UTF-8 and leaves room for one more byte. Writing
    // half of the two-byte character would end the name in invalid UTF-8, so it is left out whole,
    // while "G" brings the name to exactly 2047 bytes.
    const std::u16string filler(2046, u'F');
    const Row rows[] = {
        {u"K\u00f6ln", "K\xc3\xb6ln"},
        // 2046 bytes, then a two-byte character that does not fit 2047.
        {filler + u"\u00e9", std::string(2046, 'F')},
        {filler + u"G", std::string(2046, 'F') + "G"},
    };
    for (const Row& row : rows) {
        Reset();
        TRkPtr<CDbText> text = NewText();
        text->StyleRecordAt(0).SetFontName(CRkString::FromText(row.name.c_str()));
        Append(*text, u"ab");
        ImportText(text);
        const CRecordingHost::Text& sent = OnlyText();
        ASSERT_FALSE(sent.runs.empty());
        EXPECT_EQ(sent.runs[0].font, row.expected);
    }
}

// The perspective itself does not reach the host: the matrix stays free of scale and skew, and the
// text is just shifted by the distance between the top-left corners of its effect bounds and its
// own bounds.
TEST_F(TextTranslation, PerspectiveTextIsPlacedByItsEffectMargin) {
    TRkPtr<CDbText> text = NewText();
    Append(*text, u"ab");
    CMatrix3x3 perspective;
    perspective.m02 = 0.001;
    text->SetTransform(perspective);
    AddEffect(*text, CDbColorFill::Create(nullptr));
    ImportText(text);
    const CRecordingHost::Text& sent = OnlyText();
    const FRect own = OwnBounds(*text);
    const FRect effects = OwnBounds(*text, CDbElement::kEffectBounds);
    // In document coordinates, y downwards. The page flip turns the sign of dy, which is why it is
    // subtracted below: with an own top of 20 and an effect top of 18, dy is -2 and ty grows by 2.
    const double dx = double(effects.left) - own.left;
    const double dy = double(effects.top) - own.top;
    // Mirror, then the translation, then the page flip.
    EXPECT_EQ(sent.text.matrix.a, 1.0);
    EXPECT_EQ(sent.text.matrix.b, 0.0);
    EXPECT_EQ(sent.text.matrix.c, 0.0);
    EXPECT_EQ(sent.text.matrix.d, 1.0);
    EXPECT_NEAR(sent.text.matrix.tx, dx, 1e-4);
    EXPECT_NEAR(sent.text.matrix.ty, kFlipBase - (double(own.top) + own.bottom) - dy, 1e-4);
}

TEST_F(TextTranslation, OpacityAndEffectsGoWithTheText) {
    TRkPtr<CDbText> text = NewText();
    Append(*text, u"ab");
    // 128 * 100 / 255 is 50.2, sent as the whole number 50. The opacity goes to the text object
    // right after it is made, ahead of its runs.
    text->SetOpacity(128);
    ImportText(text);
    // 128 of 255 is 50 percent.
    const std::vector<std::string> opacity = {"SetOpacity #1 50"};
    EXPECT_EQ(host.Trace("SetOpacity"), opacity);
    const std::vector<std::string> order = {"NewText",    "SetOpacity",  "AddTextRun",
                                            "AddTextRun", "AddObject 1", "ReleaseObject"};
    EXPECT_EQ(host.calls, order);
}

// Without a host object there is nothing to fill, add or release, so the failure flag follows
// NewText directly.
TEST_F(TextTranslation, NullTextAnswerSendsFlagOneOnly) {
    host.answerNullTexts = true;
    TRkPtr<CDbText> text = NewText();
    Append(*text, u"ab");
    ImportText(text);
    const std::vector<std::string> order = {"NewText", "SetFailureFlag 1"};
    EXPECT_EQ(host.calls, order);
}

// --- text along a path -------------------------------------------------------------

TRkPtr<CDbPath> AttachedPath(int contours) {
    // The boxes are 10 wide and start 20 apart, 0 to 10 and then 20 to 30, so they do not touch.
    // With a count of 0 the path exists but has no contour, the case in which no host path is
    // made.
    PathSpec spec;
    for (int i = 0; i < contours; ++i)
        spec.contours.push_back(Box(0 + 20.0f * i, 0, 10 + 20.0f * i, 10));
    spec.fill = SolidFill();
    spec.fillColor = 0xFF0000FF;
    spec.stroke = Stroke(3, true);
    spec.strokeColor = 0xFF00FF00;
    return MakePath(spec);
}

// Built directly, since the path and its tag are given at creation; the tag is what later arrives
// converted as the placement. The path gets a look of its own in AttachedPath, so its fill and
// stroke can be recognised in the trace.
TRkPtr<CDbText> TextOnPath(TRkPtr<CDbPath> path, int32_t tag) {
    const FRect box = {10, 20, 110, 50};
    TRkPtr<CDbText> text = CDbText::Create(&box, nullptr, nullptr, nullptr, nullptr, std::move(path), tag, 0.0);
    text->StyleRecordAt(0).SetFontName(CRkString::FromText(u"DejaVu Sans"));
    Append(*text, u"ab");
    return text;
}

TEST_F(TextTranslation, TextOnAPathGetsItsHostPathFirstAndReleasedAfter) {
    // Indexed by the tag and equal to the placement column of the conversion table, with the
    // fallback 0 for tag 4.
    const uint32_t placements[] = {0, 3, 2, 1, 0};
    for (int32_t tag = 0; tag < 5; ++tag) {
        SCOPED_TRACE(tag);
        Reset();
        ImportText(TextOnPath(AttachedPath(1), tag));
        const CRecordingHost::Text& sent = OnlyText();
        // The host numbers objects as it makes them: the path is #1 because it has to exist before
        // the text record can point to it, and the text is #2.
        EXPECT_EQ(sent.pathObject, 1);
        EXPECT_EQ(sent.text.placement, placements[tag]);
        const CAmbrelMatrix& m = sent.text.matrix;
        // The path's points are already mapped onto the page, so the text's matrix must be the
        // identity; a page flip here would be applied a second time.
        EXPECT_TRUE(m.a == 1.0 && m.b == 0.0 && m.c == 0.0 && m.d == 1.0 && m.tx == 0.0 && m.ty == 0.0);
        // Points mapped onto the page (flip base 300); the path's own
        // stroke and fill; never added by itself.
        const std::vector<std::string> expected = {
            "#1 NewPath closed=1",
            "#1.AddPoint {0,300,0,300,0,300}",
            "#1.AddPoint {10,300,10,300,10,300}",
            "#1.AddPoint {10,290,10,290,10,290}",
            "#1.AddPoint {0,290,0,290,0,290}",
            "#1.SetStroke 3 0,255,0,255 flag=1",
            "#1.SetFillColor 0,0,255,255",
        };
        ASSERT_GE(host.trace.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(host.trace.begin(), host.trace.begin() + expected.size()), expected);
        // The path is released once the text is filled and before the text is added, so the
        // importer holds no path beyond its use.
        const std::vector<std::string> tail = {"ReleaseObject #1", "AddObject #2 1", "ReleaseObject #2"};
        EXPECT_EQ(std::vector<std::string>(host.trace.end() - 3, host.trace.end()), tail);
        EXPECT_TRUE(host.Calls("AddObject").size() == 1);
    }
}

TEST_F(TextTranslation, AttachedPathsThatAreNoPathAreStillGivenBack) {
    // Two contours make a compound path: no IAbPath, but it is released.
    ImportText(TextOnPath(AttachedPath(2), 1));
    const CRecordingHost::Text& twoContours = OnlyText();
    // The record carries no path, yet the placement is still converted from tag 1.
    EXPECT_EQ(twoContours.text.path, nullptr);
    EXPECT_EQ(twoContours.text.placement, 3u);
    // Four objects were made and four are given back. The text is #4, the last one, so what was
    // made for the attached path is released before it.
    const std::vector<std::string> releases = {"ReleaseObject #1", "ReleaseObject #3", "ReleaseObject #2",
                                               "ReleaseObject #4"};
    EXPECT_EQ(host.Trace("ReleaseObject"), releases);
    // Without contours there is nothing to give back.
    Reset();
    ImportText(TextOnPath(AttachedPath(0), 1));
    EXPECT_EQ(OnlyText().text.path, nullptr);
    const std::vector<std::string> order = {"NewText", "AddTextRun", "AddTextRun", "AddObject 1", "ReleaseObject"};
    EXPECT_EQ(host.calls, order);
}

TEST_F(TextTranslation, NullTextAnswerGivesThePathBack) {
    // The path is made before the text is asked for, so a refusal must release it first; otherwise
    // the importer would keep its hold on an object that nothing uses.
    host.answerNullTexts = true;
    ImportText(TextOnPath(AttachedPath(1), 0));
    const std::vector<std::string> tail = {"NewText", "ReleaseObject", "SetFailureFlag 1"};
    EXPECT_EQ(std::vector<std::string>(host.calls.end() - 3, host.calls.end()), tail);
    EXPECT_TRUE(host.Calls("AddObject").empty());
}

// --- bitmaps -----------------------------------------------------------------------

class BitmapTranslation : public CTranslationTest {
protected:
    // A canvas whose flip base is 100.
    void UseSmallCanvas() { m_doc = std::make_unique<CDocumentBuilder>(FRect{0, 0, 200, 100}, 1); }
};

TEST_F(BitmapTranslation, TenByTenAtFiveFive) {
    UseSmallCanvas();
    // The rectangle is sent in document coordinates, the matrix in the host's: tx is the left edge
    // 5 and ty is 100 minus the bottom edge 15, which is 85.
    TRkPtr<CDbImage> image = CDbImage::Create({5, 5, 15, 15}, 0xFF00FF00);
    // Rows top down: the top row red, the left column blue below it.
    image->FillRect({5, 5, 15, 6}, 0xFFFF0000, 0);
    // Starts at y 6 so that the corner stays red. The loop below tests the row before the column
    // for the same reason.
    image->FillRect({5, 6, 6, 15}, 0xFF0000FF, 0);
    Add(image);
    EXPECT_EQ(Import(), 0u);
    const std::vector<std::string> expected = {"#1 NewImage rect={5,5,15,15} matrix={1,0,0,1,5,85}", "AddObject #1 1",
                                               "ReleaseObject #1"};
    EXPECT_EQ(host.trace, expected);
    ASSERT_EQ(host.images.size(), 1u);
    const std::vector<uint32_t>& pixels = host.images[0].pixels;
    ASSERT_EQ(pixels.size(), 100u);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const uint32_t want = y == 0 ? 0xFFFF0000 : x == 0 ? 0xFF0000FF : 0xFF00FF00;
            EXPECT_EQ(pixels[size_t(y * 10 + x)], want) << x << "," << y;
        }
}

TEST_F(BitmapTranslation, PlacementFollowsTheCanvas) {
    struct Row {
        FRect canvas;
        IRect image;
        const char* line;
    };
    // Offsets are minus the canvas's top-left; the flip base its top plus
    // bottom.
    const Row rows[] = {
        {{0, 0, 400, 300}, {0, 0, 400, 300}, "#1 NewImage rect={0,0,400,300} matrix={1,0,0,1,0,0}"},
        {{0, 0, 100, 100}, {2, 3, 4, 5}, "#1 NewImage rect={2,3,4,5} matrix={1,0,0,1,2,95}"},
        {{-36, -36, 364, 264}, {0, 0, 4, 4}, "#1 NewImage rect={0,0,4,4} matrix={1,0,0,1,36,260}"},
    };
    // In the last row the flip base is -36 + 264 = 228 and the offset is 36 both ways: tx = 0 + 36
    // and ty = 228 - 4 + 36 = 260. The second row has no offset, so ty = 100 - 5 = 95.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        host = CRecordingHost();
        // A new builder for each row sets the canvas and also keeps the images of earlier rows out
        // of the document.
        m_doc = std::make_unique<CDocumentBuilder>(row.canvas, 1);
        Add(CDbImage::Create(row.image, 0xFF123456));
        EXPECT_EQ(Import(), 0u);
        ASSERT_FALSE(host.trace.empty());
        EXPECT_EQ(host.trace[0], row.line);
    }
}

// Both failures send the same flag and differ in how far they get: a refused image was asked for,
// an oversized one fails before NewImage is called. In neither case is an object added or
// released, and the import still answers 0.
TEST_F(BitmapTranslation, RefusedAndOversizedImagesSendFlagOne) {
    struct Row {
        const char* name;
        IRect rect;
        bool nullAnswer;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"null answer", {5, 5, 15, 15}, true, {"NewImage", "SetFailureFlag 1"}},
        // 3.6e9 bytes: above what a block may hold; nothing is allocated.
        {"too large", {0, 0, 30000, 30000}, false, {"SetFailureFlag 1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        host.answerNullImages = row.nullAnswer;
        Add(CDbImage::Create(row.rect, 0xFF123456));
        EXPECT_EQ(Import(), 0u);
        EXPECT_EQ(host.calls, row.calls);
    }
}

TEST_F(BitmapTranslation, OpacityIsACommonAttribute) {
    // The last number of the matrix is the flip base 300 minus the bottom edge 4, which gives 296.
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 4, 4}, 0xFF123456);
    image->SetOpacity(128);
    Add(image);
    EXPECT_EQ(Import(), 0u);
    const std::vector<std::string> expected = {"#1 NewImage rect={0,0,4,4} matrix={1,0,0,1,0,296}",
                                               "SetOpacity #1 50", "AddObject #1 1", "ReleaseObject #1"};
    EXPECT_EQ(host.trace, expected);
}

}  // namespace

namespace {

// A bitmap whose own bounds are not whole pixels.
class CFractionalImage final : public CDbImage {
public:
    // The constructor is private, so an instance is created here and handed straight to a counting
    // pointer; RkAdopt takes over the reference the new object starts with.
    static TRkPtr<CFractionalImage> Create(const IRect& pixels, const FRect& bounds) {
        return RkAdopt(new CFractionalImage(pixels, bounds));
    }
    // Replaces the own bounds alone; other kinds still come from the pixel rectangle's class.
    void GetBounds(int32_t kind, FRect& rect) override {
        if (kind == kOwnBounds)
            rect = m_bounds;
        else
            CDbImage::GetBounds(kind, rect);
    }

private:
    // The pixel rectangle and the bounds are taken separately and not checked against each other,
    // so a test can make them agree or disagree once truncated.
    CFractionalImage(const IRect& pixels, const FRect& bounds) : CDbImage(pixels, 0xFF445566), m_bounds(bounds) {}
    FRect m_bounds;
};

TEST_F(BitmapTranslation, FractionalBoundsAreSentAsTheyAreWithTheWholePixelBlock) {
    // The model's case: {0.4, 0.4, 10.6, 10.6} gives a 10 x 10 block from
    // (0, 0); the matrix from the float bounds.
    Add(CFractionalImage::Create({0, 0, 10, 10}, {0.4f, 0.4f, 10.6f, 10.6f}));
    EXPECT_EQ(Import(), 0u);
    ASSERT_EQ(host.images.size(), 1u);
    const CRecordingHost::Image& image = host.images[0];
    EXPECT_EQ(image.rect[0], 0.4f);
    EXPECT_EQ(image.rect[3], 10.6f);
    // The expected value is the float 0.4f widened to double, which is not the double 0.4. The
    // line below subtracts in float before widening, so its rounding matches as well.
    EXPECT_EQ(image.matrix.tx, double(0.4f));
    EXPECT_EQ(image.matrix.ty, double(kFlipBase - 10.6f));
    // The bounds are 10.2 wide and high, truncated to 10, which agrees with the 10 x 10 block;
    // this is why the image is accepted.
    ASSERT_EQ(image.pixels.size(), 100u);
    for (uint32_t pixel : image.pixels)
        EXPECT_EQ(pixel, 0xFF445566u);
}

// Where the host's truncated width or height of the float bounds differs from
// the block's (10.6 wide snaps to 11 pixels, the host reads 10), the rows
// would be read askew: the element fails instead.
TEST_F(BitmapTranslation, BoundsWhoseTruncatedSizeIsNotTheBlocksFailTheElement) {
    // 10.8 - 0.2 is 10.6, truncated to 10, against a block of 11 pixels a side.
    Add(CFractionalImage::Create({0, 0, 11, 11}, {0.2f, 0.2f, 10.8f, 10.8f}));
    EXPECT_EQ(Import(), 0u);
    EXPECT_TRUE(host.images.empty());
    EXPECT_EQ(host.flags, (std::vector<uint32_t>{1}));
}

TEST_F(BitmapTranslation, SeededImagesAnywhereOnALargeCanvas) {
    // The fixed seed repeats the same rounds with a given standard library, so the round number in
    // a failure message is enough to find the case again.
    std::mt19937 random(77);
    std::uniform_int_distribution<int> coordinate(-64000, 64000);
    std::uniform_int_distribution<int> side(1, 4);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFFFF);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        host = CRecordingHost();
        const float left = float(coordinate(random)), top = float(coordinate(random));
        const FRect canvas = {left, top, left + 100.0f, top + 100.0f};
        m_doc = std::make_unique<CDocumentBuilder>(canvas, 1);
        const int x = coordinate(random), y = coordinate(random), w = side(random), h = side(random);
        // Alpha is forced to 255, so the expected pixel is the same whether or not colours are
        // multiplied by their alpha.
        const uint32_t fill = colour(random) | 0xFF000000;
        Add(CDbImage::Create({x, y, x + w, y + h}, fill));
        EXPECT_EQ(Import(), 0u);
        ASSERT_EQ(host.images.size(), 1u);
        const CRecordingHost::Image& image = host.images[0];
        // Whole numbers below 2^24: every float step is exact.
        EXPECT_EQ(image.matrix.tx, double(x) - left);
        // The canvas top cancels out and leaves the canvas bottom minus the image bottom. With a
        // canvas from 10 to 110 and an image ending at 50 this is 120 - 50 - 10 = 60, or 110 - 50.
        EXPECT_EQ(image.matrix.ty, (double(canvas.bottom) + top) - (y + h) - top);
        EXPECT_EQ(image.rect[0], float(x));
        EXPECT_EQ(image.rect[2], float(x + w));
        ASSERT_EQ(image.pixels.size(), size_t(w * h));
        for (uint32_t pixel : image.pixels)
            EXPECT_EQ(pixel, fill);
    }
}

}  // namespace
