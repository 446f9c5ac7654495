#include "framework/core/text_conv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/code_page.h"

namespace {

using std::string;
using std::u16string;

u16string NarrowToWide(const string& bytes, uint16_t charset, bool* ok = nullptr) {
    std::vector<char16_t> units(2 * bytes.size() + 1);
    int32_t written = 0;
    const bool converted = UTextConv::MultiByteToWide(bytes.data(), int32_t(bytes.size()), nullptr, units.data(),
                                                      int32_t(units.size()), &written, charset);
    if (ok)
        *ok = converted;
    return u16string(units.data(), size_t(written));
}

string WideToNarrow(const u16string& units, uint16_t charset, int32_t capacity, bool* ok = nullptr) {
    std::vector<char> bytes(size_t(capacity) + 8, '#');
    int32_t written = -1;
    int32_t used = -1;
    const bool converted = UTextConv::WideToMultiByte(units.data(), int32_t(units.size()), &used, bytes.data(),
                                                      capacity, &written, charset);
    if (ok)
        *ok = converted;
    return string(bytes.data(), size_t(written));
}

TEST(NarrowLineEnds, CollapseOnTheWayInAndExpandOnTheWayOut) {
    EXPECT_EQ(NarrowToWide("a\r\nb", 1), u"a\rb");
    EXPECT_EQ(WideToNarrow(u"a\rb", 1, 16), "a\r\nb");
    EXPECT_EQ(WideToNarrow(u"a\r\nb", 1, 16), "a\r\nb");
    EXPECT_EQ(WideToNarrow(u"\r\r", 1, 16), "\r\n\r\n");
    EXPECT_EQ(WideToNarrow(u"end\r", 1, 16), "end\r\n");
}

TEST(NarrowLineEnds, AnOutputOneByteShortFailsWithNothingWritten) {
    bool ok = true;
    // a CR b needs four bytes once the CR is expanded.
    EXPECT_EQ(WideToNarrow(u"a\rb", 1, 3, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(WideToNarrow(u"a\rb", 1, 4, &ok), "a\r\nb");
    EXPECT_TRUE(ok);
}

// The rule as stated, one insertion at a time: the model the one-pass
// expansion must match, including what a full buffer loses.
bool ExpandLoneCrModel(std::vector<char>& bytes, int32_t& count, int32_t capacity) {
    bool ok = true;
    for (int32_t pos = 0; pos < std::min(count, capacity - 1); ++pos) {
        if (bytes[pos] != '\r' || (pos + 1 < count && bytes[pos + 1] == '\n'))
            continue;
        if (count == capacity) {
            std::memmove(&bytes[pos + 2], &bytes[pos + 1], size_t(count - pos - 2));
            ok = false;
        } else {
            std::memmove(&bytes[pos + 2], &bytes[pos + 1], size_t(count - pos - 1));
            ++count;
        }
        bytes[pos + 1] = '\n';
        ++pos;
    }
    if (count == capacity && bytes[count - 1] == '\r') {
        bytes[count - 1] = 0;
        --count;
        ok = false;
    }
    return ok;
}

TEST(NarrowLineEnds, ExpansionMatchesTheStepwiseRuleOnRandomText) {
    std::mt19937 random(20261226);
    const char alphabet[] = {'\r', '\n', 'a'};
    for (int round = 0; round < 20000; ++round) {
        const int32_t capacity = 1 + int32_t(random() % 24);
        const int32_t count = int32_t(random() % (capacity + 1));
        // Bytes past the count are garbage the expansion must not read as
        // text, LFs among them.
        std::vector<char> model(static_cast<size_t>(capacity));
        for (char& byte : model)
            byte = alphabet[random() % 3];
        std::vector<char> ours = model;
        int32_t modelCount = count;
        int32_t ourCount = count;
        const bool modelOk = ExpandLoneCrModel(model, modelCount, capacity);
        const bool ourOk = UTextConv::ExpandLoneCr(ours.data(), &ourCount, capacity);
        SCOPED_TRACE(testing::Message() << "round " << round << " capacity " << capacity << " count " << count);
        ASSERT_EQ(ourOk, modelOk);
        ASSERT_EQ(ourCount, modelCount);
        ASSERT_EQ(string(ours.data(), size_t(ourCount)), string(model.data(), size_t(modelCount)));
    }
}

TEST(NarrowLineEnds, ExpansionOfManyLoneCrsIsWhole) {
    // 100,000 lines ending in CR alone become CR LF pairs.
    const int32_t lines = 100000;
    std::vector<char> bytes(size_t(2 * lines) + 1, '\r');
    int32_t count = lines;
    ASSERT_TRUE(UTextConv::ExpandLoneCr(bytes.data(), &count, int32_t(bytes.size())));
    ASSERT_EQ(count, 2 * lines);
    for (int32_t i = 0; i < count; i += 2)
        ASSERT_TRUE(bytes[size_t(i)] == '\r' && bytes[size_t(i) + 1] == '\n') << i;
}

// Nothing to expand loses nothing: an empty text is a success, also in a
// buffer without room; text in a buffer without room is lost.
TEST(NarrowLineEnds, EmptyTextExpandsToItself) {
    constexpr struct {
        int32_t count, capacity;
        bool want;
    } kCases[] = {{0, 0, true}, {0, 1, true}, {0, 8, true}, {3, 0, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " capacity " << c.capacity);
        char bytes[8] = "\r\r\r";
        int32_t count = c.count;
        EXPECT_EQ(UTextConv::ExpandLoneCr(bytes, &count, c.capacity), c.want);
        EXPECT_EQ(count, c.count);
    }
}

TEST(NarrowLineEnds, CollapseWritesATerminatorAfterTheNewEnd) {
    char16_t units[] = u"x\r\n\r\ny";
    int32_t count = 6;
    UTextConv::CollapseCrLf(units, &count);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(u16string(units, 4), u"x\r\ry");
    EXPECT_EQ(units[4], 0);
}

// A text that does not fit keeps its longest head that does; the rest is
// reported through the units used. Shift-JIS "\u3042" is 82 A0 (Python's
// cp932 codec), so "a" and four of them fill nine of ten bytes.
TEST(NarrowShortBuffer, KeepsTheLongestHeadThatFits) {
    const u16string kana = u"a" + u16string(8, u'\u3042');
    const u16string ascii(200000, u'x');  // long: one measure per dropped unit would not end
    constexpr struct {
        bool isKana;
        uint16_t charset;
        int32_t capacity;
        int32_t wantUnits;
        int32_t wantBytes;
    } kCases[] = {
        {true, 128, 10, 5, 9}, {true, 128, 11, 6, 11}, {true, 128, 12, 6, 11},
        {true, 128, 2, 1, 1}, {false, 1, 64, 64, 64}, {false, 128, 1, 1, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - kCases));
        const u16string& text = c.isKana ? kana : ascii;
        std::vector<char> bytes(size_t(c.capacity));
        int32_t used = -1;
        int32_t written = -1;
        EXPECT_TRUE(UTextConv::WideToMultiByte(text.data(), int32_t(text.size()), &used, bytes.data(), c.capacity,
                                               &written, c.charset));
        EXPECT_EQ(used, c.wantUnits);
        ASSERT_EQ(written, c.wantBytes);
        string want = c.isKana ? "a" : string(size_t(c.wantBytes), 'x');
        for (int32_t k = 1; c.isKana && k < c.wantUnits; ++k)
            want += "\x82\xA0";
        EXPECT_EQ(string(bytes.data(), size_t(written)), want);
    }
    // Not even the first character fits: nothing is written.
    char one[1];
    int32_t used = -1;
    int32_t written = -1;
    EXPECT_FALSE(UTextConv::WideToMultiByte(u"\u3042", 1, &used, one, 1, &written, 128));
    EXPECT_EQ(used, 0);
    EXPECT_EQ(written, 0);
}

// Expected bytes come from Python's codecs ("é€".encode("cp1252") and so on).
TEST(CodePageConversion, MatchesTheCodePagesOfTheCharsets) {
    constexpr struct {
        uint16_t charset;
        const char* bytes;
        const char16_t* units;
    } kCases[] = {
        {0, "\xE9\x80", u"\u00E9\u20AC"},          // ANSI, CP1252
        {238, "\xE8\x8A", u"\u010D\u0160"},        // East European, CP1250
        {128, "\x82\xA0\x8A\xBF", u"\u3042\u6F22"},  // Shift-JIS, CP932
        {204, "\xC0\xFF", u"\u0410\u044F"},        // Cyrillic, CP1251
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.charset);
        bool ok = false;
        EXPECT_EQ(NarrowToWide(c.bytes, c.charset, &ok), c.units);
        EXPECT_TRUE(ok);
        EXPECT_EQ(WideToNarrow(c.units, c.charset, 32, &ok), c.bytes);
        EXPECT_TRUE(ok);
    }
}

TEST(CodePageConversion, UnmappableUnitsBecomeTheDefaultCharacter) {
    EXPECT_EQ(WideToNarrow(u"a\u3042b", 0, 16), "a?b");
}

TEST(CodePageConversion, CharsetTable) {
    constexpr struct {
        uint16_t charset;
        uint32_t codePage;
    } kCases[] = {{1, 1252}, {2, 0}, {255, 1}, {0, 1252}, {128, 932}, {204, 1251}, {238, 1250}, {161, 1253}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.charset);
        // Set 1 is the ANSI page, 1252 unless LARKSPIRE_ANSI_CODEPAGE says otherwise.
        if (c.charset == 1 && platform::GetAnsiCodePage() != 1252)
            continue;
        EXPECT_EQ(UFontUtils::CodePageForCharset(c.charset), c.codePage);
    }
}

TEST(AsciiFastPath, RefusesFlaggedCodesAndCounts) {
    int32_t used = -1;
    int32_t written = -1;
    EXPECT_TRUE(UTextConv::WideToAsciiFast(u"hello", 5, &used, nullptr, 0, &written));
    EXPECT_EQ(written, 5) << "a null output only counts";
    constexpr const char* kFlagged[] = {"a$b", "a@b", "a\\b", "a`b", "a\x7F", "a\rb", "a\xC3"};
    for (const char* text : kFlagged) {
        SCOPED_TRACE(text);
        char16_t units[8];
        EXPECT_FALSE(UTextConv::AsciiToWideFast(text, int32_t(std::strlen(text)), &used, units, 8, &written));
        EXPECT_EQ(written, 1);
    }
    char16_t tiny[2];
    EXPECT_FALSE(UTextConv::AsciiToWideFast("abc", 3, &used, tiny, 2, &written));
    EXPECT_EQ(written, 2);
}

TEST(Utf8Conversion, MeasuresAndRefusesShortBuffers) {
    char16_t units[8];
    EXPECT_EQ(UTextConv::Utf8ToWide(units, 8, 5, "\xC3\xA9xyz"), 8);
    EXPECT_EQ(u16string(units, 4), u"\u00E9xyz");
    EXPECT_EQ(UTextConv::Utf8ToWide(units, 2, 5, "\xC3\xA9xyz"), 0);
    EXPECT_EQ(UTextConv::Utf8ToWide(units, 8, 3, nullptr), 0);
    char bytes[8];
    EXPECT_EQ(UTextConv::WideToUtf8(bytes, 8, 2, u"\u20ACa"), 4);
    EXPECT_EQ(string(bytes, 4), "\xE2\x82\xAC" "a");
    EXPECT_EQ(UTextConv::WideToUtf8(bytes, 3, 2, u"\u20ACa"), 0);
}

TEST(CharacterTests, SpacesAndDigits) {
    for (char16_t unit : {u' ', u'\t', u'\v', u'\r', u'\u2002', u'\u2003', u'\u2009'})
        EXPECT_TRUE(UTextConv::IsSpaceWide(unit)) << int(unit);
    for (char16_t unit : {u'\n', u'\f', u'\u00A0', u'a'})
        EXPECT_FALSE(UTextConv::IsSpaceWide(unit)) << int(unit);
    EXPECT_TRUE(UTextConv::IsDigitWide(u'0'));
    EXPECT_TRUE(UTextConv::IsDigitWide(u'9'));
    EXPECT_FALSE(UTextConv::IsDigitWide(u'\u0660'));
}

// The table is the library's own; its departures from Unicode are kept
// because stored names were compared with them.
TEST(LowerCaseTable, PinsTheLibraryMapping) {
    constexpr struct {
        char16_t in;
        char16_t out;
    } kCases[] = {
        {u'A', u'a'}, {u'Z', u'z'}, {u'a', u'a'}, {0x00C9, 0x00E9}, {0x0178, 0x00FF}, {0x00D7, 0x00D7},
        {0x0130, 0x0131}, {0x018E, 0x018F}, {0x019D, 0x019E}, {0x01AF, 0x01B1}, {0x0191, 0x0191},
        {0x01A4, 0x01A4}, {0x01AC, 0x01AC}, {0x01F6, 0x01F6}, {0x01F7, 0x01F7}, {0x01F8, 0x01F8},
        {0x01C5, 0x01C6}, {0x0100, 0x0101}, {0x0410, 0x0410},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.in));
        EXPECT_EQ(UTextConv::ToLowerWide(c.in), c.out);
    }
    // Unicode has 141 such pairs in U+00C0..U+01FE (Python's str.lower);
    // the table drops six and adds two: 137 units change.
    int changed = 0;
    for (char16_t unit = 0x00C0; unit <= 0x01FF; ++unit)
        changed += UTextConv::ToLowerWide(unit) != unit;
    EXPECT_EQ(changed, 137);
}

}  // namespace
