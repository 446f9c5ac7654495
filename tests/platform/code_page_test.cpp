/*
 * Measures and converts text between byte code pages and UTF-16, and compares the results with
 * tables of expected bytes and units. Decode and Encode make both calls a caller needs, one for
 * the size and one for the text, and the table tests go through them. Tests of counts, short
 * buffers and bad arguments call the conversions directly, because they check the return value
 * together with the last error. The ANSI page is state shared by the whole process, so the test
 * that changes it sets 1252 again at its end.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/last_error.h"

namespace {

using platform::GetLastError;
using platform::MultiByteToWideChar;
using platform::SetLastError;
using platform::WideCharToMultiByte;

// The null buffer with capacity 0 asks only for the count, and the second call then gets a buffer
// of exactly that size. The length is passed explicitly, so no terminator is read or counted. When
// the count is 0, as for a lone shift sequence, the second call has capacity 0 too and just
// measures again.
std::u16string Decode(uint32_t codePage, const std::string& bytes) {
    const int needed = MultiByteToWideChar(codePage, bytes.data(), int(bytes.size()), nullptr, 0);
    std::u16string units(size_t(needed), u'\0');
    const int written =
        MultiByteToWideChar(codePage, bytes.data(), int(bytes.size()), units.data(), needed);
    EXPECT_EQ(written, needed);
    return units;
}

// Works as Decode does, in the other direction. A count that differs between the two calls is
// reported here, but the bytes are still returned, so the caller's comparison also shows what was
// written.
std::string Encode(uint32_t codePage, const std::u16string& units) {
    const int needed = WideCharToMultiByte(codePage, units.data(), int(units.size()), nullptr, 0);
    std::string bytes(size_t(needed), '\0');
    const int written =
        WideCharToMultiByte(codePage, units.data(), int(units.size()), bytes.data(), needed);
    EXPECT_EQ(written, needed);
    return bytes;
}

// Expected units from Python: bytes.decode(codec, "replace") then
// .encode("utf-16-le"); where glibc agrees, also from `iconv -f CPnnn -t
// UTF-16LE`. Code page 1252's 0x81 is unassigned in both tables.
struct DecodeCase {
    uint32_t codePage;
    // Turned into a std::string up to its first zero byte, so a row cannot hold a zero inside its
    // text.
    const char* bytes;
    std::u16string_view units;
    const char* why;
};
// Some literals are split because a hex escape takes every hex digit after it: without the break,
// the "caf" after \x80 would be read as part of the number. The twelve U+FFFD of the long UTF-8
// row are two for E0 80, three for ED A0 80, four for F4 90 80 80, two for C0 AF and one for the
// cut-off E2 82, whose two bytes begin a valid sequence.
const DecodeCase kDecodeCases[] = {
    {1252, "\x80" "caf\xE9\x8A\x9F", u"\u20AC" u"caf\u00E9\u0160\u0178",
     "1252 euro, e acute, S caron"},
    {1252, "\x81", u"\uFFFD", "1252 unassigned byte"},
    {1250, "\x8A\x9A\xA5\xB9\xE8\xF8\x80", u"\u0160\u0161\u0104\u0105\u010D\u0159\u20AC",
     "1250 central European letters"},
    {932, "\x82\xA0\x93\xFA\x96\x7B\xB1", u"\u3042\u65E5\u672C\uFF71",
     "932 hiragana, kanji, half-width katakana"},
    {932, "\xEF" "A", u"\uFFFDA", "932 invalid lead byte, next byte read on its own"},
    {932, "\xEB\x40", u"\uFFFD@", "932 unassigned pair"},
    {932, "a\x82", u"a\uFFFD", "932 lead byte cut off at the end"},
    {437, "\x80\xE1\xDB", u"\u00C7\u00DF\u2588", "437 C cedilla, sharp s, block"},
    {65001, "\xE3\x81\x82\xF0\x9F\x98\x80", u"\u3042\U0001F600", "UTF-8 BMP and astral"},
    {65001, "a\x80" "b", u"a\uFFFDb", "UTF-8 stray continuation byte"},
    {65001, "\xE2\x82" "A", u"\uFFFDA", "UTF-8 truncated sequence is one U+FFFD"},
    {65001, "\xE0\x80\xED\xA0\x80\xF4\x90\x80\x80\xC0\xAF\xE2\x82",
     u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD",
     "UTF-8 overlong, surrogate, above U+10FFFF: one U+FFFD per maximal subpart"},
    {50220, "\x1B$B$\"\x1B(B", u"\u3042", "ISO-2022-JP shifted kana"},
};

TEST(CodePageDecode, MatchesPythonCodecs) {
    for (const DecodeCase& c : kDecodeCases) {
        // The rows share one assertion, so the trace tells which of them failed; the loop goes on
        // to the rest.
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Decode(c.codePage, c.bytes), c.units);
    }
}

// Expected bytes from Python: text.encode(codec, "replace"), except the
// surrogate rows, which follow the page's rule of one '?' (or U+FFFD in UTF-8)
// per unit that cannot be written.
struct EncodeCase {
    uint32_t codePage;
    std::u16string_view units;
    const char* bytes;
    const char* why;
};
const EncodeCase kEncodeCases[] = {
    {1252, u"\u20AC\u00E9\u3042\u0152", "\x80\xE9?\x8C", "1252 with one unmappable unit"},
    {1252, u"a\U0001F600b", "a??b", "1252 pair: one '?' per unit"},
    {1252, u"a\xD800" u"b\xDC00", "a?b?", "1252 lone surrogates"},
    {932, u"\u3042\u65E5\u672C\u20AC", "\x82\xA0\x93\xFA\x96\x7B?", "932 kana, kanji, no euro"},
    {437, u"\u00C7\u00DF\u2588", "\x80\xE1\xDB", "437 letters and block"},
    {65001, u"\u3042\U0001F600", "\xE3\x81\x82\xF0\x9F\x98\x80", "UTF-8 BMP and pair"},
    {65001, u"\xD800" u"a\xDC00\xD83D", "\xEF\xBF\xBD" "a\xEF\xBF\xBD\xEF\xBF\xBD",
     "UTF-8 lone high, lone low, high at the end"},
    {50220, u"a\u3042b", "a\x1B$B$\"\x1B(Bb", "ISO-2022-JP shifts back before ASCII"},
    {50220, u"\u3042", "\x1B$B$\"\x1B(B", "ISO-2022-JP shifts back at the end"},
};

TEST(CodePageEncode, MatchesPythonCodecs) {
    for (const EncodeCase& c : kEncodeCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Encode(c.codePage, std::u16string(c.units)), c.bytes);
    }
}

// The order of the calls is the test: each first call uses the two-byte mode, and the next one on
// the same page and thread would show a state left behind.
TEST(CodePageState, NoShiftStateCarriesOverBetweenCalls) {
    // The first text ends in the two-byte mode; "AB" must still read as ASCII.
    EXPECT_EQ(Decode(50220, "\x1B$B"), u"");
    EXPECT_EQ(Decode(50220, "AB"), u"AB");
    // The first text has to write its own shift back, and the second has to start without any
    // escape.
    EXPECT_EQ(Encode(50220, u"\u3042"), "\x1B$B$\"\x1B(B");
    EXPECT_EQ(Encode(50220, u"AB"), "AB");
}

// With a count of -1 the input is read up to its zero, and that zero is converted and counted too:
// 'A', the euro sign and the terminator make 3.
TEST(CodePageCounts, MinusOneIncludesTerminator) {
    char16_t units[8] = {};
    EXPECT_EQ(MultiByteToWideChar(1252, "A\x80", -1, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(1252, "A\x80", -1, units, 3), 3);
    // The length 3 is given on both sides, as a plain literal would be cut at the zero and leave
    // the terminator unchecked.
    EXPECT_EQ(std::u16string(units, 3), std::u16string(u"A\u20AC\0", 3));

    // Filled with 'x' so that a write past the capacity shows: U+3042 takes three bytes, the
    // terminator is the fourth, and the fifth must still be 'x'.
    char bytes[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(WideCharToMultiByte(65001, u"\u3042", -1, nullptr, 0), 4);
    EXPECT_EQ(WideCharToMultiByte(65001, u"\u3042", -1, bytes, 4), 4);
    EXPECT_EQ(std::string(bytes, 5), std::string("\xE3\x81\x82\0x", 5));
}

TEST(CodePageCounts, ShortBufferFailsWith122) {
    char16_t units[4] = {};
    // Cleared before each failing call, so that a code left by an earlier failure cannot satisfy
    // the check.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(1252, "abcd", 4, units, 3), 0);
    EXPECT_EQ(GetLastError(), platform::kErrorInsufficientBuffer);
    // An exact fit succeeds: with an explicit count no room is needed for a terminator.
    EXPECT_EQ(MultiByteToWideChar(1252, "abcd", 4, units, 4), 4);

    char bytes[4] = {};
    SetLastError(0);
    // Three bytes of U+3042 do not fit two.
    EXPECT_EQ(WideCharToMultiByte(65001, u"\u3042", 1, bytes, 2), 0);
    EXPECT_EQ(GetLastError(), platform::kErrorInsufficientBuffer);
    SetLastError(0);
    // The 'a' fits and one byte is left, but the kana needs two. The whole call fails rather than
    // returning the part that fits; three bytes are enough.
    EXPECT_EQ(WideCharToMultiByte(932, u"a\u3042", 2, bytes, 2), 0);
    EXPECT_EQ(GetLastError(), platform::kErrorInsufficientBuffer);
    EXPECT_EQ(WideCharToMultiByte(932, u"a\u3042", 2, bytes, 3), 3);
}

TEST(CodePageArguments, BadArgumentsFailWith87) {
    // Static, so the lambdas below can name the buffers without capturing them; a lambda with a
    // capture would not convert to the plain function pointer in the table.
    static char16_t units[4];
    static char bytes[4];
    constexpr struct {
        int (*call)();
        const char* why;
    } kCases[] = {
        {[] { return MultiByteToWideChar(1252, nullptr, 3, units, 4); }, "null bytes"},
        {[] { return MultiByteToWideChar(1252, "abc", 0, units, 4); }, "zero byte count"},
        {[] { return MultiByteToWideChar(1252, "abc", -2, units, 4); }, "negative byte count"},
        {[] { return MultiByteToWideChar(1252, "abc", 3, units, -1); }, "negative capacity"},
        {[] { return MultiByteToWideChar(1252, "abc", 3, nullptr, 4); }, "null buffer, capacity"},
        {[] { return MultiByteToWideChar(12345, "abc", 3, units, 4); }, "unknown code page"},
        {[] { return MultiByteToWideChar(1200, "abc", 3, units, 4); }, "UTF-16 is no byte page"},
        {[] { return WideCharToMultiByte(1252, nullptr, 3, bytes, 4); }, "null units"},
        {[] { return WideCharToMultiByte(1252, u"abc", 0, bytes, 4); }, "zero unit count"},
        {[] { return WideCharToMultiByte(1252, u"abc", -5, bytes, 4); }, "negative unit count"},
        {[] { return WideCharToMultiByte(1252, u"abc", 3, nullptr, 4); }, "null bytes, capacity"},
        {[] { return WideCharToMultiByte(54321, u"abc", 3, bytes, 4); }, "unknown code page"},
    };
    // Each row differs from a valid call in one argument, so the failure can be put down to that
    // argument. A count of zero is an error here, not an empty text.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        SetLastError(0);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(GetLastError(), platform::kErrorInvalidParameter);
    }
}

TEST(CodePageAnsiOem, DefaultsAndOverrides) {
    // The defaults below hold only when neither variable is set, so the test is skipped instead of
    // failing on a machine that sets one.
    if (std::getenv("LARKSPIRE_ANSI_CODEPAGE") != nullptr ||
        std::getenv("LARKSPIRE_OEM_CODEPAGE") != nullptr)
        GTEST_SKIP() << "the environment chooses the pages";
    EXPECT_EQ(platform::GetAnsiCodePage(), 1252u);
    EXPECT_EQ(platform::GetOemCodePage(), 437u);
    // The two constants stand for whichever page is current: the same byte 0x80 is the euro sign
    // in 1252 and C cedilla in 437.
    EXPECT_EQ(Decode(platform::kCodePageAnsi, "\x80"), u"\u20AC");
    EXPECT_EQ(Decode(platform::kCodePageOem, "\x80"), u"\u00C7");

    platform::SetAnsiCodePage(1250);
    platform::SetOemCodePage(1);  // would name the OEM page itself: ignored
    // Byte 0x8A is U+0160 in 1252 as well as in 1250. The next line tells the pages apart, since
    // 1252 has no U+0159 and 1250 writes it as F8.
    EXPECT_EQ(Decode(platform::kCodePageAnsi, "\x8A"), u"\u0160");
    EXPECT_EQ(Encode(platform::kCodePageAnsi, u"\u0159"), "\xF8");
    EXPECT_EQ(platform::GetOemCodePage(), 437u);
    // Later tests in this process would otherwise find 1250 as the ANSI page.
    platform::SetAnsiCodePage(1252);
}

TEST(CodePageAnsiOem, EnvironmentIsReadOnFirstUse) {
    // The fast style only forks, and the child would then inherit pages that this process may have
    // read already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process runs this test afresh, so its first use sees the
    // variables set here; an unparsable OEM value keeps 437.
    EXPECT_EXIT(
        {
            setenv("LARKSPIRE_ANSI_CODEPAGE", "1250", 1);
            setenv("LARKSPIRE_OEM_CODEPAGE", "85x", 1);
            const bool ok = platform::GetAnsiCodePage() == 1250 &&
                            platform::GetOemCodePage() == 437 &&
                            Decode(platform::kCodePageAnsi, "\x8A") == u"\u0160";
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Four threads each decode with one page and encode with another, 200 times, so calls for
// different pages overlap in time. Results are counted in the threads and checked after they end.
TEST(CodePageThreads, ConvertersArePerThread) {
    std::vector<std::thread> threads;
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The index is copied because the loop goes on changing t. Each thread adds only to its
        // own element of a vector that never grows here, so no lock is needed.
        threads.emplace_back([t, &good] {
            for (int i = 0; i < 200; ++i) {
                char16_t units[8];
                char bytes[8];
                const int n = MultiByteToWideChar(932, "\x82\xA0\x93\xFA", 4, units, 8);
                const int m = WideCharToMultiByte(1250, u"\u0160\u0159", 2, bytes, 8);
                if (n == 2 && units[0] == 0x3042 && units[1] == 0x65E5 && m == 2 &&
                    bytes[0] == '\x8A' && bytes[1] == '\xF8')
                    ++good[size_t(t)];
            }
        });
    }
    // The counts may be read only after every thread has been joined.
    for (std::thread& thread : threads)
        thread.join();
    for (int count : good)
        EXPECT_EQ(count, 200);
}

// Random bytes and units through every kind of page: the measure equals the
// conversion, one unit less fails with 122, and ASan sees no stray access.
TEST(CodePageHostileInput, RandomTextMeasuresAndConvertsConsistently) {
    // The list mixes single-byte and double-byte pages, UTF-8, a page with shift states and one
    // with four-byte characters.
    constexpr uint32_t kPages[] = {1252, 1250, 1258, 932, 936, 949, 950, 437, 65001, 50220, 54936};
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (uint32_t page : kPages) {
        SCOPED_TRACE(page);
        for (int round = 0; round < 100; ++round) {
            // Lengths run from 1 to 40, since a count of zero is an invalid argument.
            std::string bytes(1 + random() % 40, '\0');
            for (char& byte : bytes)
                byte = char(random());
            std::u16string units(1 + random() % 40, u'\0');
            // One unit in four is drawn from the surrogates D800 to DFFF. Evenly spread units
            // would hit that range only once in 32, and pairs and lone halves would be rare.
            for (char16_t& unit : units)
                unit = char16_t(random() % 4 == 0 ? 0xD800 + random() % 0x800 : random());

            const int byteCount = int(bytes.size()), unitCount = int(units.size());
            const int needUnits = MultiByteToWideChar(page, bytes.data(), byteCount, nullptr, 0);
            // These stop the test instead of going on, because the result sizes the buffer below.
            ASSERT_GT(needUnits, 0);
            ASSERT_LE(needUnits, byteCount * 2);
            // Exactly the measured size on the heap, so a write of even one unit too many lands
            // outside the block.
            std::vector<char16_t> unitBuffer(static_cast<size_t>(needUnits));
            // With a need of 1, one less would be capacity 0, which asks for the count and
            // succeeds.
            if (needUnits > 1) {
                SetLastError(0);
                EXPECT_EQ(MultiByteToWideChar(page, bytes.data(), byteCount,
                                              unitBuffer.data(), needUnits - 1),
                          0);
                EXPECT_EQ(GetLastError(), platform::kErrorInsufficientBuffer);
            }
            EXPECT_EQ(MultiByteToWideChar(page, bytes.data(), byteCount, unitBuffer.data(),
                                          needUnits),
                      needUnits);

            const int needBytes = WideCharToMultiByte(page, units.data(), unitCount, nullptr, 0);
            ASSERT_GT(needBytes, 0);
            std::vector<char> byteBuffer(static_cast<size_t>(needBytes));
            // The same exception as above: a capacity of 0 would measure, not fail.
            if (needBytes > 1) {
                SetLastError(0);
                EXPECT_EQ(WideCharToMultiByte(page, units.data(), unitCount, byteBuffer.data(),
                                              needBytes - 1),
                          0);
                EXPECT_EQ(GetLastError(), platform::kErrorInsufficientBuffer);
            }
            EXPECT_EQ(WideCharToMultiByte(page, units.data(), unitCount, byteBuffer.data(),
                                          needBytes),
                      needBytes);
        }
    }
}

TEST(CodePageCharset, KnownSetsAndUnknownOnes) {
    // The pages of the GDI character sets as Windows documents them.
    constexpr struct {
        uint32_t charset, codePage;
    } kKnown[] = {{0, 1252}, {128, 932}, {130, 1361}, {134, 936}, {161, 1253}, {177, 1255},
                  {204, 1251}, {222, 874}, {238, 1250}, {77, 10000}};
    for (const auto& c : kKnown) {
        uint32_t codePage = 0;
        EXPECT_TRUE(platform::CodePageOfCharset(c.charset, &codePage)) << c.charset;
        EXPECT_EQ(codePage, c.codePage) << c.charset;
    }
    for (uint32_t charset : {1u, 2u, 255u, 131u, 999u}) {
        // The 7 is a marker: a lookup that fails must leave the caller's value as it was.
        uint32_t codePage = 7;
        EXPECT_FALSE(platform::CodePageOfCharset(charset, &codePage)) << charset;
        EXPECT_EQ(codePage, 7u);
    }
}

// Page 10000 is the one that character set 77 gives in the table above; here it has to convert as
// well.
TEST(CodePageCharset, MacRomanPageConverts) {
    // Python: b"\x80\xA5".decode("mac_roman") == "\u00C4\u2022".
    EXPECT_EQ(Decode(10000, "\x80\xA5"), u"\u00C4\u2022");
}

// The pairs are 88 61 and D0 65 with a plain 41 between them. The second byte of each pair is also
// an ASCII letter, so the text reads correctly only from the left, pair by pair.
TEST(CodePageCharset, JohabPageConverts) {
    // Python: "\uAC00A\uD55C".encode("johab") == b"\x88\x61\x41\xD0\x65"; iconv
    // -f CP1361 -t UTF-16LE gives the same units back.
    EXPECT_EQ(Decode(1361, "\x88\x61\x41\xD0\x65"), u"\uAC00A\uD55C");
    EXPECT_EQ(Encode(1361, u"\uAC00A\uD55C"), "\x88\x61\x41\xD0\x65");
}

}  // namespace
