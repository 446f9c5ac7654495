/*
 * Checks the font helpers against two kinds of reference: fixed tables for code pages and logical
 * fonts, and FreeType, loaded with the DejaVu faces, for widths, descent and kerning. The
 * measuring tests open a FreeType face at a known em, derive the wanted number from it and compare
 * it with the helper's answer. The last test installs fake font managers and a platform id source,
 * which are shared state, and puts both back before it ends.
 */
#include "text/font_services.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/code_page.h"
#include "support/freetype_oracle.h"
#include "text/font_manager.h"

namespace {

using freetype_oracle::Face;

// Returns an owning pointer; tests that use the name more than once keep it in a local while they
// pass the raw pointer from Get().
TRkPtr<CRkString> Name(const char16_t* text) {
    return CRkString::FromText(text);
}

// FreeType's cell height (ceiled ascender plus descender) at an em.
long OracleHeight(Face& face) {
    // The metrics are 26.6 fixed point, so adding 63 before the shift rounds up. The descender is
    // negative below the baseline and is negated first: -550 becomes 613 >> 6 = 9 pixels.
    const FT_Size_Metrics& m = face.face->size->metrics;
    return ((m.ascender + 63) >> 6) + ((-m.descender + 63) >> 6);
}

TEST(FontCodePages, CharsetsAndCodes) {
    // Charset 99 stands for a value without a page and expects 0, the same answer as charset 2.
    constexpr struct { uint32_t charset, page; } kPages[] = {
        {1, 1252}, {2, 0}, {255, 1}, {0, 1252}, {128, 932}, {136, 950}, {134, 936}, {129, 949}, {77, 10000}, {99, 0}};
    // The expected pages assume an ANSI page of 1252, so the test stops here if the platform
    // reports another.
    ASSERT_EQ(platform::GetAnsiCodePage(), 1252u);
    for (const auto& c : kPages)
        EXPECT_EQ(UFontUtils::CodePageForCharset(c.charset), c.page) << c.charset;
    // A two-byte code carries its lead byte in the high half, as in 0xD6D0. A character the page
    // lacks gives 0x2A, '*', which can be told from the real '?' at 0x3F.
    constexpr struct { char16_t code; uint32_t page, want; bool twoBytes; } kCodes[] = {
        {u'A', 1252, 0x41, false},   {u'\u00E9', 1252, 0xE9, false}, {u'\u20AC', 1252, 0x80, false},
        {u'?', 1252, 0x3F, false},   {u'\u4E2D', 1252, 0x2A, false}, {u'\u4E2D', 936, 0xD6D0, true},
        {u'\u4E2D', 950, 0xA4A4, true}, {u'A', 932, 0x41, false}};
    for (const auto& c : kCodes) {
        SCOPED_TRACE(testing::Message() << int(c.code) << " in " << c.page);
        // Starts as the opposite of the wanted answer, so the check below passes only if the call
        // writes the flag.
        bool twoBytes = !c.twoBytes;
        EXPECT_EQ(UFontUtils::CodeInCodePage(c.code, c.page, &twoBytes), c.want);
        EXPECT_EQ(twoBytes, c.twoBytes);
    }
}

TEST(FontCreation, LogicalFontFromTheArguments) {
    const TRkPtr<CRkString> longName = Name(u"DejaVu Sans with a name far longer than thirty-one");
    const UTextGdi::CTextFont font =
        UTextGdi::CreateTextFont(longName.Get(), -120, 33, UTextGdi::kStyleBold | UTextGdi::kStyleItalic |
                                                         UTextGdi::kStyleUnderline, 2700, true);
    const platform::LogFont log = font.GetLogFont();
    // Reading faceName as a string stops at its terminator, so this checks both the cut to 31
    // characters and the zero after them.
    EXPECT_EQ(std::u16string(log.faceName), std::u16string(longName->GetText(), 31));
    EXPECT_EQ(log.height, -120);
    EXPECT_EQ(log.width, 33);
    // Angles are in tenths of a degree, so 2700 is 270 degrees, and the one argument has to reach
    // both fields.
    EXPECT_EQ(log.escapement, 2700);
    EXPECT_EQ(log.orientation, 2700);
    EXPECT_EQ(log.weight, 700);
    EXPECT_EQ(log.italic, 1);
    EXPECT_EQ(log.underline, 1);
    EXPECT_EQ(log.charSet, platform::kDefaultCharset);
    EXPECT_EQ(log.outPrecision, platform::kOutPrecisionTrueType);
    EXPECT_EQ(log.clipPrecision, platform::kClipPrecisionStroke);
    EXPECT_EQ(log.quality, platform::kQualityAntialiased);
    // The other end of each choice: a null name leaves the face name empty, no styles leave the
    // weight at 0 and not 400, and the false flag selects default quality.
    const platform::LogFont plain = UTextGdi::CreateTextFont(nullptr, -10, 0, 0, 0, false).GetLogFont();
    EXPECT_EQ(plain.weight, 0);
    EXPECT_EQ(plain.italic, 0);
    EXPECT_EQ(plain.quality, platform::kQualityDefault);
    EXPECT_EQ(plain.faceName[0], 0);
}

TEST(FontMeasures, NormalizedWidthsAreFreeTypeAdvancesPerEm) {
    // At 1000 pixels per em an advance of 600 is a width of 0.6.
    Face oracle(freetype_oracle::DejaVuSans(), 1000);
    const TRkPtr<CRkString> face = Name(u"DejaVu Sans");
    for (char16_t code : std::u16string(u"AWil*")) {
        SCOPED_TRACE(int(code));
        ASSERT_TRUE(oracle.Load(code));
        const double want = oracle.Advance() / 1000.0;
        double width = 0.0;
        ASSERT_TRUE(UTextGdi::MeasureNormalizedWidth(face.Get(), 0, code, width));
        EXPECT_DOUBLE_EQ(width, want);
        // These codes all exist in page 1252, so the lookup by byte must agree with the two
        // others.
        EXPECT_DOUBLE_EQ(UTextGdi::GetNormalizedWidth(face.Get(), 0, code), want);
        EXPECT_DOUBLE_EQ(UTextGdi::MeasureNormalizedWidthByByte(face.Get(), 0, code), want);
    }
    // A character the face's page (1252) lacks is measured as '*'; codes
    // below the face's first character keep 0.5.
    ASSERT_TRUE(oracle.Load(U'*'));
    EXPECT_DOUBLE_EQ(UTextGdi::MeasureNormalizedWidthByByte(face.Get(), 0, u'\u4E2D'), oracle.Advance() / 1000.0);
    EXPECT_DOUBLE_EQ(UTextGdi::MeasureNormalizedWidthByByte(face.Get(), 0, u'\x01'), 0.5);
    // The bold face has its own table.
    Face bold(freetype_oracle::FindFontFile("DejaVu Sans", "DejaVuSans-Bold.ttf"), 1000);
    EXPECT_GT(UTextGdi::MeasureNormalizedWidthByByte(face.Get(), UTextGdi::kStyleBold, u'A'),
              UTextGdi::MeasureNormalizedWidthByByte(face.Get(), 0, u'A'));
}

TEST(FontMeasures, DescentAndCharset) {
    Face oracle(freetype_oracle::DejaVuSans(), 37);
    const TRkPtr<CRkString> face = Name(u"DejaVu Sans");
    // The size 37.9 is expected to measure as the oracle's 37: the fraction is dropped. The
    // descent is a positive count of pixels, rounded up.
    EXPECT_EQ(UTextGdi::GetFontDescent(face.Get(), 37.9, 0), (-oracle.face->size->metrics.descender + 63) >> 6);
    uint8_t pitch = 0;
    EXPECT_EQ(UTextGdi::GetFontCharset(face.Get(), &pitch), 0);
    EXPECT_NE(pitch & platform::kPitchVariable, 0);
}

TEST(FontPairKerning, AmountOverTheFontHeight) {
    Face oracle(freetype_oracle::DejaVuSans(), 1000);
    const TRkPtr<CRkString> face = Name(u"DejaVu Sans");
    const TRkPtr<CRkString> mono = Name(u"DejaVu Sans Mono");
    // Gives the kerning in whole pixels at em 1000. The unfitted value is 26.6, and adding 32
    // before the shift rounds to the nearest pixel, also below zero: -3500 is -54.7 pixels and
    // gives -55.
    auto kern = [&](char16_t a, char16_t b) {
        FT_Vector v;
        FT_Get_Kerning(oracle.face, FT_Get_Char_Index(oracle.face, a), FT_Get_Char_Index(oracle.face, b),
                       FT_KERNING_UNFITTED, &v);
        return double((v.x + 32) >> 6);
    };
    // The divisor is the cell height, ascender plus descender, and not the em of 1000.
    const double height = double(OracleHeight(oracle));
    constexpr struct { char16_t a, b; } kPairs[] = {{u'A', u'V'}, {u'T', u'o'}, {u'L', u'T'}, {u'A', u'A'}, {u'x', u'x'}};
    // The second round asks for the same pairs again, so an answer kept from the first must still
    // be right.
    for (int round = 0; round < 2; ++round) {
        for (const auto& p : kPairs) {
            SCOPED_TRACE(testing::Message() << char(p.a) << char(p.b));
            EXPECT_DOUBLE_EQ(UTextGdi::GetPairKern(face.Get(), 0, p.a, p.b), kern(p.a, p.b) / height);
            // A face without pairs gives 0 for every pair.
            EXPECT_EQ(UTextGdi::GetPairKern(mono.Get(), 0, p.a, p.b), 0.0);
        }
    }
    // The loop would also pass if both sides were 0 throughout; this demands real kerning for one
    // pair.
    EXPECT_LT(UTextGdi::GetPairKern(face.Get(), 0, u'A', u'V'), 0.0);
}

// A font manager whose answers the test sets, counting its calls.
class CFakeFontManager final : public UFontManager::IFontManager {
public:
    bool ready = true;
    int32_t selected = 1;
    int initialiseCalls = 0;
    // Counts the attempt even when it reports failure, so a remembered refusal can be told from a
    // repeated try.
    bool Initialise() override {
        ++initialiseCalls;
        return ready;
    }
    int32_t FontSelected(platform::HDc, platform::HFont) override { return selected; }
    int32_t SelectObject(platform::HDc, platform::HFont, int32_t) override { return 0; }
    int32_t GetOutline(platform::HDc, uint32_t, const int32_t*, const UFontManager::Callbacks&, void*) override {
        return 0;
    }
    void Finish() override {}
};

int32_t PlatformOne() {
    return 1;
}

TEST(FontManagerTests, StubIsNeverReadyAndFakesAreAsked) {
    const UTextGdi::CTextFont font = UTextGdi::CreateTextFont(Name(u"DejaVu Sans").Get(), -10, 0, 0, 0, false);
    // No manager has been installed by this test yet, so these two answers come from the default
    // one.
    EXPECT_FALSE(UTextGdi::IsFontManagerReady());
    EXPECT_FALSE(UTextGdi::IsServedByFontManager(font.Get()));

    CFakeFontManager fake;
    // The manager is passed as a raw pointer to a local, so it must be replaced before the local
    // goes out of scope.
    UFontManager::SetFontManager(&fake);
    // Ready, but the platform id is not 1.
    EXPECT_TRUE(UTextGdi::IsFontManagerReady());
    EXPECT_FALSE(UTextGdi::IsServedByFontManager(font.Get()));
    const auto previous = UFontManager::SetPlatformIdSource(PlatformOne);
    // A font is served only when the manager is ready, the platform id is 1 and FontSelected is
    // not 0; the checks around this line change one condition at a time.
    EXPECT_TRUE(UTextGdi::IsServedByFontManager(font.Get()));
    fake.selected = 0;
    EXPECT_FALSE(UTextGdi::IsServedByFontManager(font.Get()));
    EXPECT_EQ(fake.initialiseCalls, 1) << "readiness is tried once";

    CFakeFontManager failing;
    failing.ready = false;
    // Installing another manager starts the readiness check afresh, and a failure is remembered
    // too: two questions, one call.
    UFontManager::SetFontManager(&failing);
    EXPECT_FALSE(UTextGdi::IsServedByFontManager(font.Get()));
    EXPECT_FALSE(UTextGdi::IsFontManagerReady());
    EXPECT_EQ(failing.initialiseCalls, 1);

    // An ASSERT that failed above would return before these lines and leave a pointer to a dead
    // local installed; the EXPECT checks carry on to here.
    UFontManager::SetPlatformIdSource(previous);
    UFontManager::SetFontManager(nullptr);
    EXPECT_FALSE(UTextGdi::IsFontManagerReady());
}

}  // namespace
