/*
 * Checks style storage, editing, selection, settings and path attributes by building small texts
 * and reading back codes and resolved styles. A text has a default style plus change records at
 * characters, and a character resolves to the default with the changes up to it applied, kerning
 * excepted. An edit therefore has to keep the styles after it right, which the editing cases test
 * by typing over runs of different colours. Surrogate pairs have cases of their own, because
 * neither a change nor a selection bound may split one.
 */
#include "document/text/text.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/look_factory_fake.h"
#include "document/path/path.h"
#include "document/text/text_support.h"
#include "framework/core/errors.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"

namespace {

// Resolves every character on its own, so a change stored once at a run start shows on all
// characters it reaches.
std::vector<bool> BoldPerChar(const CDbText& text) {
    std::vector<bool> bold;
    for (uint32_t i = 0; i < text.GetCharCount(); ++i)
        bold.push_back(text.ResolvedStyleAt(i).bold);
    return bold;
}

std::vector<uint32_t> ColorPerChar(const CDbText& text) {
    std::vector<uint32_t> colors;
    for (uint32_t i = 0; i < text.GetCharCount(); ++i)
        colors.push_back(text.ResolvedStyleAt(i).fillColor);
    return colors;
}

// kBlack is also what the cases below expect from a default style whose fill colour was not
// changed.
constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

TEST(TextCreation, NewTextStartsEmptyWithTheDefaults) {
    TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
    prefs->SetColorByName(UPrefKeys::GetName(kPrefText_FillColor), 0xFF336699);
    // The preferences are live only while New runs. Removing them before the checks shows that the
    // colour was stored in the text, and keeps it out of later tests.
    UPrefs::SetLivePrefs(prefs);
    TRkPtr<CDbText> text = CDbText::New();
    UPrefs::SetLivePrefs(nullptr);
    EXPECT_EQ(text->GetCharCount(), 0u);
    FRect box;
    text->GetBoxRect(box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 100);
    EXPECT_EQ(box.bottom, 100);
    EXPECT_EQ(text->GetOrientation(), 0);
    EXPECT_TRUE(text->GetAutoKern());
    EXPECT_FALSE(text->GetAutoSize());
    const CTextStyle& style = text->GetDefaultStyle();
    // 0xFB is 1111 1011, so bit 2 alone is clear. With eight bits in byte 1 and the low six in
    // byte 2, the default record has 7 + 8 + 6 = 21 flags set.
    EXPECT_EQ(style.GetFlagByte(0), 0xFBu) << "every flag but Kerning";
    EXPECT_EQ(style.GetFlagByte(1), 0xFFu);
    EXPECT_EQ(style.GetFlagByte(2), 0x3Fu);
    EXPECT_EQ(style.fillColor, 0xFF336699u);
    CDbPathAttributes attributes;
    text->GetPathAttributes(attributes);
    // The preferred colour has to arrive in the default style and in the path attributes alike,
    // while the brush keeps black.
    EXPECT_EQ(attributes.fillColor, 0xFF336699u);
    EXPECT_EQ(attributes.brushColor, kBlack);
    EXPECT_EQ(attributes.strokePlacement, 1u);
    EXPECT_EQ(attributes.fillOverStroke, 0);
    EXPECT_EQ(text->GetAntiAliasLevel1(), 192);
    EXPECT_EQ(text->GetAntiAliasLevel2(), 64);
    EXPECT_EQ(text->GetOversampling(), 8);
    EXPECT_EQ(text->GetValidAttributeMask(), CDbPathAttributes::kAll);
}

TEST(TextCreation, NewTextFillsWithTheSolidLook) {
    {
        // The recording factory lives for this block only, so the next New gets its look from
        // another factory.
        CRecordingLookFactory factory;
        TRkPtr<CDbText> text = CDbText::New();
        EXPECT_EQ(factory.solidCalls, 1);
        CDbPathAttributes attributes;
        text->GetPathAttributes(attributes);
        EXPECT_EQ(attributes.fillLook.Get(), RkCast<IDbLook>(factory.lastSolid).Get());
        EXPECT_EQ(attributes.brushLook.Get(), nullptr);
    }
    CDbPathAttributes attributes;
    CDbText::New()->GetPathAttributes(attributes);
    CDbStdFillParms parms;
    ASSERT_NE(dynamic_cast<const IDbStdFillParms*>(attributes.fillLook.Get()), nullptr) << "the fill look's own factory";
    dynamic_cast<const IDbStdFillParms&>(*attributes.fillLook).GetFillParms(parms);
    EXPECT_EQ(parms.fillKind, 0);
    // SetFactory hands back the factory it replaces. It is put back right after the one call that
    // needs none, or texts made by later tests would have no fill look.
    IDbPathLookFactory* installed = UDbPathLooks::SetFactory(nullptr);
    CDbText::New()->GetPathAttributes(attributes);
    UDbPathLooks::SetFactory(installed);
    EXPECT_EQ(attributes.fillLook.Get(), nullptr) << "no factory: no look";
}

TEST(TextCreation, CreateSortsTheBoxAndTakesItsArguments) {
    // Both axes are given backwards, 100 to 10 and 50 to 5, and each must be stored in ascending
    // order.
    const FRect box = {100, 50, 10, 5};
    CTextStyleValues values;
    values.SetDefaults();
    values.pointSize = 30.0;
    // Kerning is passed in like the point size, but only the point size may end up set in the
    // default style.
    values.kerning = 4.0;
    const uint32_t stamp = 77;
    const FPoint reference = {3, 4};
    TRkPtr<CDbPath> path = CDbPath::Create();
    TRkPtr<CDbText> text = CDbText::Create(&box, &values, nullptr, &stamp, &reference, path, 2, 12.5);
    FRect stored;
    text->GetBoxRect(stored);
    EXPECT_EQ(stored.left, 10);
    EXPECT_EQ(stored.top, 5);
    EXPECT_EQ(stored.right, 100);
    EXPECT_EQ(stored.bottom, 50);
    EXPECT_EQ(text->GetCreationStamp(), 77u);
    EXPECT_EQ(text->GetReferencePoint().y, 4);
    EXPECT_EQ(text->GetDefaultStyle().pointSize, 30.0);
    EXPECT_FALSE(text->GetDefaultStyle().IsKerningSet());
    EXPECT_TRUE(text->GetDefaultStyle().IsPointSizeSet());
    EXPECT_EQ(text->GetAttachedPath().Get(), path.Get());
    EXPECT_EQ(text->GetPathPlacementMode(), 2);
    EXPECT_EQ(text->GetPathOffset(), 12.5);
}

TEST(TextRuns, AppendRunStoresChangesAtRunStarts) {
    TRkPtr<CDbText> text = CDbText::New();
    const char16_t nothing[] = {0, u'a'};
    // A code 0 in first place makes the run empty. It is refused like a null pointer, and its
    // change must not be applied either, so the default stays not bold.
    EXPECT_FALSE(text->AppendRun(nothing, 2, BoldChange(true)));
    EXPECT_FALSE(text->AppendRun(nullptr, 2, BoldChange(true)));
    EXPECT_EQ(text->GetCharCount(), 0u);
    EXPECT_FALSE(text->GetDefaultStyle().bold);

    Append(*text, u"ab", BoldChange(true));
    // The first run's change goes into the default style. The second run's change sits on its
    // first character, position 2, so position 3 has an empty record and still resolves to bold
    // from the default and italic from position 2.
    EXPECT_TRUE(text->GetDefaultStyle().bold);
    CTextStyle italic;
    italic.SetItalic(true);
    Append(*text, u"cd", italic);
    EXPECT_TRUE(text->StyleRecordAt(2).IsItalicSet());
    EXPECT_TRUE(text->StyleRecordAt(3).HasNoAttributes());
    const CTextStyleValues last = text->ResolvedStyleAt(3);
    EXPECT_TRUE(last.bold);
    EXPECT_TRUE(last.italic);
    EXPECT_FALSE(text->ResolvedStyleAt(1).italic);
    // A code 0 ends the run.
    const char16_t cut[] = {u'e', 0, u'f'};
    EXPECT_TRUE(text->AppendRun(cut, 3, CTextStyle()));
    EXPECT_EQ(CodesOf(*text), u"abcde");
}

TEST(TextRuns, KerningOfTheFirstRunNeverReachesTheDefaultStyle) {
    TRkPtr<CDbText> text = CDbText::New();
    CTextStyle change;
    // Bold travels in the same change and does arrive, so kerning alone is held back and not the
    // whole change.
    change.SetKerning(5.0);
    change.SetBold(true);
    Append(*text, u"ab", change);
    EXPECT_FALSE(text->GetDefaultStyle().IsKerningSet());
    EXPECT_TRUE(text->GetDefaultStyle().bold);
}

TEST(TextRuns, KerningAppliesToItsCharacterOnly) {
    TRkPtr<CDbText> text = CDbText::New();
    Append(*text, u"a");
    CTextStyle kern;
    kern.SetKerning(3.0);
    Append(*text, u"bc", kern);
    // The record is on "b". Other attributes would run on to "c", but kerning resolves to 0 again
    // at the next character.
    EXPECT_EQ(text->ResolvedStyleAt(1).kerning, 3.0);
    EXPECT_EQ(text->ResolvedStyleAt(2).kerning, 0.0);
}

TEST(TextRuns, GrowthPastTheLimitRefusesBeforeChanging) {
    TRkPtr<CDbText> text = CDbText::New();
    Append(*text, u"ab");
    // The 2 characters held plus kMaxCharCount - 1 new ones make one too many. The codes are
    // compared after each throw because the size has to be checked before anything is changed.
    std::u16string many(CDbText::kMaxCharCount - 1, u'x');
    EXPECT_THROW(text->AppendRun(many.c_str(), uint32_t(many.size()), CTextStyle()), EOutOfMem);
    EXPECT_EQ(CodesOf(*text), u"ab");
    text->SelectAll();
    many.append(2, u'x');  // replacing the two: one past the limit
    EXPECT_THROW(text->ReplaceSelection(many.c_str(), uint32_t(many.size())), EOutOfMem);
    EXPECT_EQ(CodesOf(*text), u"ab");
}

TEST(TextCharacters, QueriesOutOfRangeAnswerNeutrally) {
    TRkPtr<CDbText> text = CDbText::New();
    EXPECT_FALSE(text->IsParagraphEnd(0));
    Append(*text, u"a\rb");
    EXPECT_EQ(text->GetCharAt(2), u'b');
    EXPECT_EQ(text->GetCharAt(3), 0);
    // The largest index would wrap to 0 if a range check added one to it, and would then pass.
    EXPECT_EQ(text->GetCharAt(0xFFFFFFFFu), 0);
    EXPECT_TRUE(text->IsParagraphEnd(1));
    EXPECT_FALSE(text->IsParagraphEnd(3));
    char16_t buffer[4] = {u'?', u'?', u'?', u'?'};
    uint32_t copied = 99;
    // Ten codes are asked for from position 1, but only two remain. The untouched mark in
    // buffer[2] shows that nothing is written beyond the reported count.
    text->CopyCodes(buffer, 1, 10, &copied);
    EXPECT_EQ(copied, 2u);
    EXPECT_EQ(buffer[0], u'\r');
    EXPECT_EQ(buffer[2], u'?');
    text->CopyCodes(buffer, 3, 1, &copied);
    EXPECT_EQ(copied, 0u);
    text->CopyCodes(nullptr, 0, 1, &copied);
    EXPECT_EQ(copied, 0u);
    // Codes have a neutral answer, 0, for a bad position. Style access has none and throws from
    // the first index past the end.
    EXPECT_THROW(text->StyleRecordAt(3), EArrayIndexOutOfBounds);
    EXPECT_THROW(text->ResolvedStyleAt(3), EArrayIndexOutOfBounds);
}

TEST(TextEditing, SetStringKeepsPositionsAndExtendsTheLastStyle) {
    TRkPtr<CDbText> text = CDbText::New();
    Append(*text, u"ab");
    CTextStyle boldKern = BoldChange(true);
    boldKern.SetKerning(2.0);
    Append(*text, u"c", boldKern);
    // Positions 0 to 2 keep their styles, so bold stays at 2, and the added position 3 continues
    // it. The kerning that "c" carried must be gone. Afterwards the whole new text is selected, 0
    // to 4, and the shorter string below pulls the end back to 1.
    text->SetString(CRkString::FromText(u"wxyz").Get(), false);
    EXPECT_EQ(CodesOf(*text), u"wxyz");
    EXPECT_EQ(BoldPerChar(*text), (std::vector<bool>{false, false, true, true}));
    for (uint32_t i = 1; i < text->GetCharCount(); ++i)
        EXPECT_FALSE(text->StyleRecordAt(i).IsKerningSet());
    EXPECT_EQ(text->GetSelectionStart(), 0u);
    EXPECT_EQ(text->GetSelectionEnd(), 4u);
    text->SetString(CRkString::FromText(u"q").Get(), false);
    EXPECT_EQ(CodesOf(*text), u"q");
    EXPECT_EQ(text->GetSelectionEnd(), 1u);
}

TEST(TextEditing, SetStringAtSelectionReplacesEverything) {
    TRkPtr<CDbText> text = CDbText::New();
    Append(*text, u"ab", BoldChange(true));
    Append(*text, u"cd", ColorChange(kRed));
    // With true the old text is replaced as one piece. The red change at position 2 goes with its
    // characters, while bold survives because the first run put it into the default style.
    text->SetString(CRkString::FromText(u"xyz").Get(), true);
    EXPECT_EQ(CodesOf(*text), u"xyz");
    EXPECT_EQ(ColorPerChar(*text), (std::vector<uint32_t>{kBlack, kBlack, kBlack}));
    EXPECT_EQ(BoldPerChar(*text), (std::vector<bool>{true, true, true}));
}

TEST(TextEditing, SetStringNeverLeavesAChangeInsideAPair) {
    // "c" is red only through the record on "b", so red at position 2 shows that the change moved
    // behind the pair and was not lost. The string literal is split before the "c" because a hex
    // escape would read it as one more digit.
    TRkPtr<CDbText> text = CDbText::New();
    Append(*text, u"a");
    Append(*text, u"b", ColorChange(kRed));
    Append(*text, u"c");
    // U+1F600 as a pair over positions 0 and 1: the change at 1 would split it.
    text->SetString(CRkString::FromText(u"\xD83D\xDE00" u"c").Get(), false);
    EXPECT_TRUE(text->StyleRecordAt(1).HasNoAttributes());
    EXPECT_EQ(ColorPerChar(*text), (std::vector<uint32_t>{kBlack, kBlack, kRed}));
}

TEST(TextEditing, TypingThatCompletesAPairKeepsItWhole) {
    // A lone low half after "a"; typing its high half in red before it makes
    // a pair, and the restoring change that would land on its low half goes.
    TRkPtr<CDbText> text = CDbText::New();
    Append(*text, u"a\xDE00");
    // The caret stands before the low half, so the typed high half lands directly in front of it.
    // Red at position 2 then comes from the record at 1, as its own record must be empty.
    text->SetSelection(1, 1);
    text->GetTypingStyle().SetFillColor(kRed);
    Type(*text, u"\xD83D");
    EXPECT_EQ(CodesOf(*text), u"a\xD83D\xDE00");
    EXPECT_TRUE(text->StyleRecordAt(2).HasNoAttributes());
    EXPECT_EQ(ColorPerChar(*text), (std::vector<uint32_t>{kBlack, kRed, kRed}));
}

TEST(TextEditing, TypingAtACaretTakesTheTypingStyle) {
    TRkPtr<CDbText> text = CDbText::New();
    Append(*text, u"a");
    Append(*text, u"bcd", BoldChange(true));
    text->SetSelection(2, 2);
    // The typing style is laid over the style at the caret, so "XY" is bold from its surroundings
    // and italic from here. Italic has to be switched off again at position 4, or it would run on
    // into "cd".
    text->GetTypingStyle().SetItalic(true);
    Type(*text, u"XY");
    EXPECT_EQ(CodesOf(*text), u"abXYcd");
    for (uint32_t i = 0; i < text->GetCharCount(); ++i) {
        SCOPED_TRACE(i);
        const CTextStyleValues values = text->ResolvedStyleAt(i);
        EXPECT_EQ(values.bold, i >= 1);
        EXPECT_EQ(values.italic, i == 2 || i == 3);
    }
    // Typing uses up the typing style, so the next input does not repeat it. The caret ends behind
    // the new text, at 2 + 2 = 4.
    EXPECT_TRUE(text->GetTypingStyle().HasNoAttributes());
    EXPECT_EQ(text->GetSelectionStart(), 4u);
    EXPECT_EQ(text->GetSelectionEnd(), 4u);
}

TEST(TextEditing, ReplacingARangeKeepsTheStylesAroundIt) {
    // "ab" black, "cd" red, "ef" blue.
    const struct {
        uint32_t start, end;
        const char16_t* typed;
        const char16_t* codes;
        std::vector<uint32_t> colors;
        const char* why;
    } kCases[] = {
        {3, 5, u"Z", u"abcZf", {kBlack, kBlack, kRed, kRed, kBlue}, "typed text continues the style at the start"},
        {2, 4, u"", u"abef", {kBlack, kBlack, kBlue, kBlue}, "a deletion keeps the style after it"},
        {0, 2, u"", u"cdef", {kRed, kRed, kBlue, kBlue}, "deleting the start moves its style into the default"},
        {0, 3, u"QQ", u"QQdef", {kBlack, kBlack, kRed, kBlue, kBlue}, "typing over the start takes the default"},
        {4, 6, u"W", u"abcdW", {kBlack, kBlack, kRed, kRed, kBlue}, "replacing the end"},
        {0, 6, u"", u"", {}, "deleting everything"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbText> text = CDbText::New();
        Append(*text, u"ab");
        Append(*text, u"cd", ColorChange(kRed));
        Append(*text, u"ef", ColorChange(kBlue));
        text->SetSelection(c.start, c.end);
        Type(*text, c.typed);
        EXPECT_EQ(CodesOf(*text), c.codes);
        EXPECT_EQ(ColorPerChar(*text), c.colors);
        // Styles can be moved into the default when the start is deleted, and kerning must not
        // come along.
        EXPECT_FALSE(text->GetDefaultStyle().IsKerningSet());
    }
}

TEST(TextSelection, RangesPastTheEndRefuseAndPairsStayWhole) {
    TRkPtr<CDbText> text = CDbText::New();
    // The pair fills positions 1 and 2 and "z" is at 3, so 4 is the largest end a selection may
    // have.
    Append(*text, u"a\xD83D\xDE00z");
    text->SetSelection(1, 1);
    EXPECT_THROW(text->SetSelection(0, 5), EArrayIndexOutOfBounds);
    EXPECT_THROW(text->SetSelection(3, 2), EArrayIndexOutOfBounds);
    // Start and end are in order here, so only the check against the length can refuse them. After
    // all three throws the earlier caret must still be at 1.
    EXPECT_THROW(text->SetSelection(0xFFFFFFFFu, 0xFFFFFFFFu), EArrayIndexOutOfBounds);
    EXPECT_EQ(text->GetSelectionStart(), 1u);
    EXPECT_EQ(text->GetSelectionEnd(), 1u);
    text->SetSelection(2, 2);
    EXPECT_EQ(text->GetSelectionStart(), 1u) << "a caret inside a pair moves before it";
    // A range grows to take in the whole pair: a start at 2 goes back to 1, and below an end at 2
    // goes on to 3.
    text->SetSelection(2, 3);
    EXPECT_EQ(text->GetSelectionStart(), 1u);
    EXPECT_EQ(text->GetSelectionEnd(), 3u);
    text->SetSelection(0, 2);
    EXPECT_EQ(text->GetSelectionEnd(), 3u) << "an end inside a pair moves after it";
}

TEST(TextSettings, IgnoredValuesStillDropTheLayout) {
    TRkPtr<CRecordingText> text = CRecordingText::Create();
    // Marks the layout valid, makes the change, and answers true only if the layout was dropped
    // and an invalidation with flags 3 arrived. False can therefore mean that nothing happened or
    // that the layout survived an invalidation.
    const auto dropped = [&](auto&& change) {
        text->PretendLaidOut();
        const int before = text->invalidations;
        change();
        return !text->IsLayoutValid() && text->invalidations > before && text->lastFlags == 3;
    };
    // 7 is not stored, so the orientation stays 0, yet the call invalidates as the accepted 3
    // does. SetAutoSize below differs: setting the value it already has does not drop the layout.
    EXPECT_TRUE(dropped([&] { text->SetOrientation(7); }));
    EXPECT_EQ(text->GetOrientation(), 0);
    EXPECT_TRUE(dropped([&] { text->SetOrientation(3); }));
    EXPECT_TRUE(text->IsVertical());
    EXPECT_TRUE(dropped([&] { text->SetVarXformMode(2); }));
    EXPECT_EQ(text->GetVarXformMode(), 0);
    EXPECT_TRUE(dropped([&] { text->SetVarXformMode(1); }));
    EXPECT_EQ(text->GetVarXformMode(), 1);
    EXPECT_TRUE(dropped([&] { text->SetAutoSize(true); }));
    EXPECT_FALSE(dropped([&] { text->SetAutoSize(true); })) << "no change";
    EXPECT_TRUE(dropped([&] { text->SetWordAttribute(2); }));
    EXPECT_FALSE(dropped([&] { text->SetFlagAttribute(1); })) << "invalidates, keeps the layout";
    EXPECT_TRUE(text->GetFlagAttribute());
    text->SetFlagAttribute(2);
    EXPECT_FALSE(text->GetFlagAttribute()) << "only 1 sets the flag";
}

TEST(TextSettings, SingularTransformKeepsTheInverse) {
    TRkPtr<CDbText> text = CDbText::New();
    CMatrix3x3 scale;
    // The inverse scales are 1/2 and 1/4, which floating point holds exactly, so they can be
    // compared without a tolerance.
    scale.SetScale(2.0, 4.0);
    text->SetTransform(scale);
    EXPECT_EQ(text->GetTransformInverse().m00, 0.5);
    EXPECT_EQ(text->GetTransformInverse().m11, 0.25);
    CMatrix3x3 flat;
    // A zero x scale has no inverse. The matrix is stored all the same and the last usable
    // inverse, 0.5, stays, so from here on the two do not undo each other.
    flat.SetScale(0.0, 1.0);
    text->SetTransform(flat);
    CMatrix3x3 stored;
    text->GetTransform(stored);
    EXPECT_EQ(stored.m00, 0.0);
    EXPECT_EQ(text->GetTransformInverse().m00, 0.5);
}

TEST(TextFillHandles, DerivedFromTheBoundsUntilSet) {
    TRkPtr<CRecordingText> text = CRecordingText::Create();
    FRect bounds;
    text->GetBounds(CDbElement::kOwnBounds, bounds);
    FPoint origin, first, second;
    // False means the handles are derived, but they are still filled in: the origin at the left
    // bottom corner, the first reaching the right edge and the second the top.
    EXPECT_FALSE(text->GetFillHandles(origin, first, second));
    EXPECT_EQ(origin.x, bounds.left);
    EXPECT_EQ(origin.y, bounds.bottom);
    EXPECT_EQ(first.x, bounds.right);
    EXPECT_EQ(second.y, bounds.top);
    // Setting handles invalidates with flags 3 but keeps the layout, so those flags alone do not
    // tell that a layout was dropped.
    text->PretendLaidOut();
    text->SetFillHandles({1, 2}, {3, 4}, {5, 6});
    EXPECT_TRUE(text->IsLayoutValid());
    EXPECT_EQ(text->lastFlags, 3u);
    EXPECT_TRUE(text->GetFillHandles(origin, first, second));
    EXPECT_EQ(origin.x, 1);
    EXPECT_EQ(second.y, 6);
}

TEST(TextPathAttributes, FillColorGoesToTheWholeText) {
    TRkPtr<CDbText> text = CDbText::New();
    Append(*text, u"ab");
    Append(*text, u"cd", ColorChange(kRed));
    // Two colours cannot be reported as one fill colour, so that bit leaves the mask and the
    // others stay.
    EXPECT_EQ(text->GetValidAttributeMask(), CDbPathAttributes::kAll & ~CDbPathAttributes::kFillColor);
    CDbPathAttributes record;
    record.fillColor = kBlue;
    // This field is filled in but its bit is not passed in the mask, so it must have no effect.
    record.strokePlacement = 2;
    // The red change at position 2 has to go too, or "cd" would stay red over the new default.
    // With one colour left the mask is full again.
    text->SetPathAttributes(record, CDbPathAttributes::kFillColor, 1);
    EXPECT_EQ(ColorPerChar(*text), (std::vector<uint32_t>{kBlue, kBlue, kBlue, kBlue}));
    EXPECT_EQ(text->GetValidAttributeMask(), CDbPathAttributes::kAll);
    EXPECT_EQ(text->GetWordAttribute(), 1u) << "outside the mask";
}

}  // namespace
