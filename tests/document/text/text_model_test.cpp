/*
 * Each step makes one random change to a CDbText through SetSelection, SetInText or Type, and
 * repeats it on a Model. SetInModel and TypeInModel restate the rules for whole-text changes,
 * carets, ranges and replaced text. ExpectMatches then walks the style records and ExpectGetters
 * asks for values by scope, so both the stored state and the answers are compared before the next
 * step. A second test covers selections that must be refused.
 */
#include "document/text/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "document/text/text_support.h"
#include "framework/core/errors.h"

// Random edits of a text checked against a plain model: one attribute record
// per character, no runs at all. Every edit is applied to both; afterwards
// each character's effective style must equal its model record, and the
// getters must answer what the model's characters say.
namespace {

// The initial values have to equal those of a new CDbText, because the model starts from them
// without asking the text.
struct ModelAttrs {
    bool bold = false;
    uint32_t color = 0xFF000000;
    double size = 12.0;
    bool operator==(const ModelAttrs&) const = default;
};

// Choices made at a caret, waiting for the next typed text; an empty field means no choice. Moving
// the selection or styling a range leaves them in place, while typing or a change to the whole
// text clears them.
struct ModelTyping {
    std::optional<bool> bold;
    std::optional<uint32_t> color;
    std::optional<double> size;
};

// codes and attrs run in parallel, one entry for each UTF-16 unit, so both halves of a surrogate
// pair have their own attributes.
struct Model {
    std::u16string codes;
    std::vector<ModelAttrs> attrs;
    ModelAttrs defaults;  // what an empty text starts from
    ModelTyping typing;
    uint32_t start = 0, end = 0;

    // A caret takes the attributes of the character before it. At the very start it takes those of
    // the first character, and in an empty text the defaults.
    ModelAttrs AtCaretBase() const {
        if (start > 0)
            return attrs[start - 1];
        return attrs.empty() ? defaults : attrs[0];
    }
};

enum class Attr { kBold, kColor, kSize };

constexpr uint32_t kColors[] = {0xFF000000, 0xFFFF0000, 0xFF00FF00};
constexpr double kSizes[] = {12.0, 9.0, 30.0};

void Set(ModelAttrs& attrs, Attr attr, int choice) {
    switch (attr) {
    case Attr::kBold: attrs.bold = choice != 0; break;
    case Attr::kColor: attrs.color = kColors[choice]; break;
    case Attr::kSize: attrs.size = kSizes[choice]; break;
    }
}

void ApplyTyping(ModelAttrs& attrs, const ModelTyping& typing) {
    if (typing.bold)
        attrs.bold = *typing.bold;
    if (typing.color)
        attrs.color = *typing.color;
    if (typing.size)
        attrs.size = *typing.size;
}

void SetInModel(Model& model, Attr attr, int choice, int32_t scope) {
    const uint32_t count = uint32_t(model.codes.size());
    const uint32_t start = scope == CDbText::kScopeWholeText ? 0 : model.start;
    const uint32_t end = scope == CDbText::kScopeWholeText ? count : model.end;
    // A selection that covers everything counts as the whole text. That includes the caret in an
    // empty text, where start and count are both 0, so a choice made there goes to the defaults
    // and not to the typing style.
    if (scope == CDbText::kScopeWholeText || (start == 0 && end >= count)) {
        model.typing = {};
        Set(model.defaults, attr, choice);
        for (ModelAttrs& attrs : model.attrs)
            Set(attrs, attr, choice);
    } else if (start == end) {
        // The probe turns the choice into a value. Only the field of this attribute is copied, so
        // the other pending choices stay as they are.
        ModelAttrs probe;
        Set(probe, attr, choice);
        if (attr == Attr::kBold)
            model.typing.bold = probe.bold;
        else if (attr == Attr::kColor)
            model.typing.color = probe.color;
        else
            model.typing.size = probe.size;
    } else {
        for (uint32_t i = start; i < end; ++i)
            Set(model.attrs[i], attr, choice);
    }
}

void SetInText(CDbText& text, Attr attr, int choice, int32_t scope) {
    switch (attr) {
    case Attr::kBold: text.SetAttribute<UTextAttr::Bold>(choice != 0, scope); break;
    case Attr::kColor: text.SetFillColor(kColors[choice], scope); break;
    case Attr::kSize: text.SetAttribute<UTextAttr::PointSize>(kSizes[choice], scope); break;
    }
}

void TypeInModel(Model& model, const std::u16string& units) {
    const bool caret = model.start == model.end;
    // Read before the erase below, which removes the very character whose attributes are wanted.
    // Text that replaces a range takes the style of the range's first character, and pending
    // choices are ignored.
    ModelAttrs inserted = caret ? model.AtCaretBase() : model.attrs[model.start];
    if (caret)
        ApplyTyping(inserted, model.typing);
    model.codes.erase(model.start, model.end - model.start);
    model.attrs.erase(model.attrs.begin() + model.start, model.attrs.begin() + model.end);
    model.codes.insert(model.start, units);
    model.attrs.insert(model.attrs.begin() + model.start, units.size(), inserted);
    model.start = model.end = model.start + uint32_t(units.size());
    // Pending choices are used up even if they did not apply or nothing was inserted.
    model.typing = {};
}

// Joins 0 to 3 pieces. An empty result turns typing into deleting the selection, and a surrogate
// pair is always inserted as a whole.
std::u16string RandomUnits(std::mt19937& random) {
    static const char16_t* const kPieces[] = {u"a", u"b", u"\r", u"\xD83D\xDE00", u"xyz"};
    std::u16string units;
    const int pieces = int(random() % 4);
    for (int i = 0; i < pieces; ++i)
        units += kPieces[random() % 5];
    return units;
}

bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// The effective style of every character, resolved in one pass, against the
// model; and the run invariants.
void ExpectMatches(const CDbText& text, const Model& model) {
    // A failed ASSERT leaves only this helper, so the calling loop has to look for failures
    // itself.
    ASSERT_EQ(CodesOf(text), model.codes);
    ASSERT_EQ(text.GetSelectionStart(), model.start);
    ASSERT_EQ(text.GetSelectionEnd(), model.end);
    ASSERT_FALSE(text.GetDefaultStyle().IsKerningSet());
    // Carries the running style from character to character. Each record overwrites just what it
    // sets, and character 0 is not overlaid, as the default style already is its style.
    CTextStyleValues values = text.GetDefaultStyle();
    for (uint32_t i = 0; i < text.GetCharCount(); ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            values.kerning = 0.0;
            text.StyleRecordAt(i).CopySetValuesTo(values);
            if (IsLow(model.codes[i]) && IsHigh(model.codes[i - 1])) {
                ASSERT_TRUE(text.StyleRecordAt(i).HasNoAttributes()) << "a change inside a pair";
            }
        }
        ASSERT_EQ((ModelAttrs{values.bold, values.fillColor, values.pointSize}), model.attrs[i]);
    }
}

// What the getters must answer for the model: the value at the range's
// start (the default for the whole text, the typing style or the character
// before at a caret) and whether every character of the range has it.
template <typename T>
void ExpectGetter(bool uniform, T value, const Model& model, int32_t scope, T ModelAttrs::*field,
                  std::optional<T> ModelTyping::*typed) {
    const uint32_t count = uint32_t(model.attrs.size());
    uint32_t start = model.start, end = model.end;
    if (scope == CDbText::kScopeWholeText) {
        start = 0;
        end = count;
    } else if (start == end) {
        const std::optional<T>& fromTyping = model.typing.*typed;
        EXPECT_TRUE(uniform);
        // At a caret a pending choice wins over the neighbouring character, and the answer always
        // counts as uniform.
        EXPECT_EQ(value, fromTyping ? *fromTyping : model.AtCaretBase().*field);
        return;
    }
    // For the whole of an empty text start equals count, so the default is expected. The loop
    // below then has nothing to visit and the answer is uniform.
    const T want = start < count ? model.attrs[start].*field : model.defaults.*field;
    bool same = true;
    for (uint32_t i = start; i < end; ++i)
        same = same && model.attrs[i].*field == want;
    EXPECT_EQ(value, want);
    EXPECT_EQ(uniform, same);
}

void ExpectGetters(const CDbText& text, const Model& model) {
    for (const int32_t scope : {CDbText::kScopeSelection, CDbText::kScopeWholeText}) {
        SCOPED_TRACE(scope);
        bool bold = false;
        uint32_t color = 0;
        double size = 0;
        const bool boldUniform = text.GetBold(bold, scope);
        const bool colorUniform = text.GetFillColor(color, scope);
        const bool sizeUniform = text.GetPointSize(size, scope);
        ExpectGetter(boldUniform, bold, model, scope, &ModelAttrs::bold, &ModelTyping::bold);
        ExpectGetter(colorUniform, color, model, scope, &ModelAttrs::color, &ModelTyping::color);
        ExpectGetter(sizeUniform, size, model, scope, &ModelAttrs::size, &ModelTyping::size);
    }
}

TEST(TextModel, RandomRangeEditsMatchPerCharacterAttributes) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // The standard fixes the output of this engine, and the values are taken from it with
        // plain remainders, so a seed shown in a failure message repeats the same edits.
        std::mt19937 random(seed);
        TRkPtr<CDbText> text = CDbText::New();
        Model model;
        for (int step = 0; step < 250; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            const uint32_t count = text->GetCharCount();
            switch (random() % 4) {
            case 0: {
                // One more than the count makes the position after the last character possible,
                // and avoids a remainder by zero for an empty text.
                uint32_t a = random() % (count + 1), b = random() % (count + 1);
                if (a > b)
                    std::swap(a, b);
                text->SetSelection(a, b);
                // Bounds inside a pair move outward; the model takes the result.
                model.start = text->GetSelectionStart();
                model.end = text->GetSelectionEnd();
                ASSERT_LE(model.start, a);
                ASSERT_GE(model.end, b);
                break;
            }
            case 1:
            case 2: {
                const Attr attr = Attr(random() % 3);
                const int choice = int(random() % (attr == Attr::kBold ? 2 : 3));
                const int32_t scope = random() % 5 == 0 ? CDbText::kScopeWholeText : CDbText::kScopeSelection;
                SetInText(*text, attr, choice, scope);
                SetInModel(model, attr, choice, scope);
                break;
            }
            default: {
                const std::u16string units = RandomUnits(random);
                Type(*text, units);
                TypeInModel(model, units);
                break;
            }
            }
            // Character 0 always shows the default style, so an empty text
            // goes on with what its first character had.
            if (!model.attrs.empty())
                model.defaults = model.attrs[0];
            ExpectMatches(*text, model);
            ExpectGetters(*text, model);
            // After a mismatch the text and the model have parted, and later steps would only
            // report the same failure again.
            if (testing::Test::HasFatalFailure() || testing::Test::HasNonfatalFailure())
                return;
        }
    }
}

TEST(TextModel, RandomRangesPastTheEndChangeNothing) {
    std::mt19937 random(7);
    TRkPtr<CDbText> text = CDbText::New();
    Append(*text, u"abc\rdef");
    text->SetSelection(2, 4);
    for (int i = 0; i < 200; ++i) {
        const uint32_t a = random(), b = random();
        // The numbers span all 32 bits, so few pairs are valid for these 7 units. Those few are
        // skipped, while reversed bounds stay in and must throw as well.
        if (a <= b && b <= text->GetCharCount())
            continue;
        EXPECT_THROW(text->SetSelection(a, b), EArrayIndexOutOfBounds);
        // A refused call must leave the earlier selection of 2 to 4 untouched.
        EXPECT_EQ(text->GetSelectionStart(), 2u);
        EXPECT_EQ(text->GetSelectionEnd(), 4u);
    }
}

}  // namespace
