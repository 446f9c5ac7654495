/*
 * Checks string interning by comparing handles, so that equal text has to mean the same object and
 * not just the same characters. Strings come either from the static makers of CRkString, which
 * share one table across tests, or from a factory that a test creates for itself when it needs
 * exact or bounded entry counts. How long a handle lives matters throughout: an entry held by
 * nothing but the table may be dropped by a purge, so tests keep handles for whatever must
 * survive. Further tests cover comparison, joining, code page and UTF-8 conversion, the length
 * limit, the keyed hash and suffix search.
 */
#include "framework/core/interned_string.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/errors.h"
#include "framework/core/keyed_hash.h"
#include "platform/code_page.h"
#include "support/ansi_code_page.h"

namespace {

TEST(Interning, EqualTextsAreOneObject) {
    TRkPtr<CRkString> first = CRkString::FromText(u"LayerOpacity");
    // The temporary u16string puts the same units at another address, so a match has to come from
    // the content and not from a shared literal pointer.
    TRkPtr<CRkString> second = CRkString::FromText(std::u16string(u"LayerOpacity").c_str());
    TRkPtr<CRkString> literal = CRkString::FromLiteral(u"LayerOpacity");
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, literal);
    EXPECT_NE(first, CRkString::FromText(u"layeropacity")) << "interning is case-sensitive";
    EXPECT_EQ(CRkStringFactory::Get()->Find(u"LayerOpacity"), first);
}

TEST(Interning, EmptyTextIsTheSeparateEmptySingleton) {
    TRkPtr<CRkString> empty = CRkString::GetEmpty();
    EXPECT_EQ(empty->GetLength(), 0);
    EXPECT_EQ(empty->GetText()[0], u'\0');
    EXPECT_EQ(CRkString::FromText(u""), empty);
    EXPECT_EQ(CRkString::FromText(static_cast<const char16_t*>(nullptr)), empty);
    EXPECT_EQ(CRkString::FromNarrow(nullptr), empty);
    EXPECT_EQ(CRkString::FromUtf8(static_cast<const char*>(nullptr)), empty);
    // The empty string lives outside the table, so a lookup finds nothing even though GetEmpty has
    // already handed it out.
    EXPECT_FALSE(CRkStringFactory::Get()->Find(u""));
}

TEST(Interning, LiteralsAreBorrowedAndCopiesOwned) {
    static const char16_t kLiteral[] = u"BorrowedKeyForTest";
    TRkPtr<CRkString> literal = CRkString::FromLiteral(kLiteral);
    EXPECT_TRUE(literal->IsBorrowed());
    // This compares addresses. A borrowed string points into the caller's array, which therefore
    // has to outlive it; that is why kLiteral is static.
    EXPECT_EQ(literal->GetText(), kLiteral);
    TRkPtr<CRkString> copied = CRkString::FromText(u"CopiedKeyForTest");
    EXPECT_FALSE(copied->IsBorrowed());
}

// Run in a fresh process, so "true" is made before GetTrue is ever called.
TEST(InterningDeathTest, TrueMadeFirstIsTheSharedTrue) {
    // The threadsafe style runs the test binary again for the child instead of only forking. A
    // plain fork would inherit the table as earlier tests left it, perhaps with "true" already
    // made by GetTrue.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child can report only through its exit code: 0 needs GetTrue to return the object
    // already made from text, and that object to read as true.
    EXPECT_EXIT(
        {
            TRkPtr<CRkString> early = CRkString::FromText(u"true");
            const bool same = early == CRkString::GetTrue() && early->AsBool();
            std::exit(same ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Interning, PurgeDropsOnlyStringsHeldByTheTableAlone) {
    TRkPtr<CRkStringFactory> factory = CRkStringFactory::Get();
    TRkPtr<CRkString> kept = CRkString::FromText(u"purge-kept");
    // The returned handle dies at the end of this statement, which leaves the table as the only
    // holder.
    CRkString::FromText(u"purge-dropped");
    const int32_t before = factory->GetEntryCount();
    EXPECT_TRUE(factory->Notify(nullptr, 0));
    // The shared table may also hold strings dropped by other tests, so the count can fall by more
    // than one and no exact number is expected.
    EXPECT_LT(factory->GetEntryCount(), before);
    EXPECT_EQ(factory->Find(u"purge-kept"), kept);
    EXPECT_FALSE(factory->Find(u"purge-dropped"));
}

// Strings made and dropped one after another (as a long run of document
// reads makes them) leave the table within twice what is held; the held
// ones stay, as the same objects.
TEST(Interning, ADoubledTableDropsWhatOnlyItHolds) {
    // A factory of its own keeps strings from other tests out of the counts below.
    TRkPtr<CRkStringFactory> factory = CRkStringFactory::Create();
    constexpr int kCount = 60000;
    std::vector<TRkPtr<CRkString>> kept;
    int32_t largest = 0;
    for (int i = 0; i < kCount; ++i) {
        const std::string digits = std::to_string(i);
        TRkPtr<CRkString> made = factory->MakeString(u"text" + std::u16string(digits.begin(), digits.end()), false);
        if (i % 100 == 0)
            kept.push_back(made);
        // The peak is sampled after every insertion, since the final count alone would hide a
        // table that grew too far and was purged later.
        largest = std::max(largest, factory->GetEntryCount());
    }
    // 600 held: the table never passes twice the purge floor.
    EXPECT_LE(largest, 2 * CRkStringFactory::kPurgeFloor);
    // Dropped strings may stay until the next purge, so the 600 held ones are only a lower bound.
    EXPECT_GE(factory->GetEntryCount(), int32_t(kept.size()));
    for (size_t k = 0; k < kept.size(); ++k) {
        // Every hundredth string was kept, so kept[3] is "text300".
        const std::string digits = std::to_string(k * 100);
        EXPECT_EQ(factory->Find(u"text" + std::u16string(digits.begin(), digits.end())), kept[k]);
    }
    // Joined strings count too.
    for (int i = 0; i < kCount; ++i) {
        const std::string digits = std::to_string(i);
        // The result is dropped at once, so these entries too are held by the table alone, while
        // the 600 from the first loop are still alive.
        factory->InternJoined(u"joined", std::u16string(digits.begin(), digits.end()));
        largest = std::max(largest, factory->GetEntryCount());
    }
    EXPECT_LE(largest, 2 * CRkStringFactory::kPurgeFloor);
}

// Results are exactly -1, 0 or 1, and a text that is a prefix of the other sorts first. Without
// folding the first differing unit decides: "abc" against "ABC" gives 1 because 0x61 is above
// 0x41.
TEST(StringCompare, OrdersByUnitsWithOptionalCaseFolding) {
    constexpr struct {
        const char16_t* left;
        const char16_t* right;
        int caseSensitive;
        int caseInsensitive;
    } kCases[] = {
        {u"abc", u"abd", -1, -1},
        {u"abc", u"ab", 1, 1},
        {u"ab", u"abc", -1, -1},
        {u"abc", u"ABC", 1, 0},
        {u"\u00C9t\u00E9", u"\u00E9T\u00C9", -1, 0},
        {u"\uFFFF", u"a", 1, 1},  // unsigned units, no collation
    };
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const auto& c = kCases[i];
        SCOPED_TRACE(i);
        TRkPtr<CRkString> left = CRkString::FromText(c.left);
        TRkPtr<CRkString> right = CRkString::FromText(c.right);
        EXPECT_EQ(left->Compare(right.Get(), true), c.caseSensitive);
        EXPECT_EQ(left->Compare(right.Get(), false), c.caseInsensitive);
    }
    TRkPtr<CRkString> any = CRkString::FromText(u"abc");
    // A null argument is accepted and sorts before a text.
    EXPECT_EQ(any->Compare(nullptr, true), 1);
    EXPECT_EQ(any->Compare(any.Get(), true), 0);
}

TEST(StringAppend, JoinsAndInterns) {
    TRkPtr<CRkString> base = CRkString::FromText(u"Layer");
    EXPECT_EQ(base->Append(CRkString::FromText(u" 1")), CRkString::FromText(u"Layer 1"));
    EXPECT_EQ(base->Append(CRkString::GetEmpty()), base);
    EXPECT_EQ(base->Append(nullptr), base);
    // The count limits how much is taken: 2 units of " 2 and more" are " 2". Zero and negative
    // counts, as in the next checks, append nothing and return the same object.
    EXPECT_EQ(base->AppendText(u" 2 and more", 2), CRkString::FromText(u"Layer 2"));
    EXPECT_EQ(base->AppendText(u"x", 0), base);
    EXPECT_EQ(base->AppendText(u"x", -3), base);
    EXPECT_EQ(base->AppendFormat(" %d of %s", 3, "7"), CRkString::FromText(u"Layer 3 of 7"));
}

TEST(StringToLower, UsesTheLibraryTable) {
    // U+00D7 is the multiplication sign, which sits among the capital letters of Latin-1 and must
    // stay as it is. U+0130 becomes U+0131 here, whereas Unicode's simple mapping gives a plain
    // "i", so a standard lowercasing routine cannot replace the table.
    EXPECT_EQ(CRkString::FromText(u"ABC \u00C9\u0178\u00D7\u0130")->ToLower(),
              CRkString::FromText(u"abc \u00E9\u00FF\u00D7\u0131"));
    EXPECT_EQ(CRkString::GetEmpty()->ToLower(), CRkString::GetEmpty());
}

TEST(StringFormat, CutsAt2047Units) {
    const std::u16string longText(3000, u'x');
    TRkPtr<CRkString> formatted = CRkString::Format(u"%s", longText.c_str());
    EXPECT_EQ(formatted->GetLength(), 2047);
}

TEST(StringCopyTo, CopiesWithinCapacity) {
    TRkPtr<CRkString> text = CRkString::FromText(u"abcdef");
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // The capacity includes the terminator: 4 leaves room for "abc" and the zero at buffer[3]. A
    // cut copy still returns true here, unlike CopyToNarrow.
    EXPECT_TRUE(text->CopyTo(buffer, 4));
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_EQ(buffer[4], u'#') << "nothing beyond the capacity";
    // A capacity below 1 would put the terminator outside the buffer.
    EXPECT_FALSE(text->CopyTo(buffer, 0));
    EXPECT_FALSE(text->CopyTo(buffer, -5));
    // The refused calls must leave the buffer untouched, so the earlier "abc" is still there.
    EXPECT_EQ(buffer[0], u'a');
}

TEST(StringNarrow, ConvertsThroughTheAnsiPageWithLineEnds) {
    LARKSPIRE_SKIP_UNLESS_ANSI_1252();
    // Bytes of CP1252: e-acute 0xE9, euro 0x80 (Python's cp1252 codec).
    TRkPtr<CRkString> text = CRkString::FromNarrow("caf\xE9 \x80\r\nnext");
    // CR LF becomes a single CR on the way in, and CopyToNarrow writes it out as CR LF again.
    EXPECT_EQ(text->View(), u"caf\u00E9 \u20AC\rnext");
    char narrow[32];
    ASSERT_TRUE(CRkString::CopyToNarrow(text.Get(), narrow, sizeof narrow));
    EXPECT_STREQ(narrow, "caf\xE9 \x80\r\nnext");
    char small[4];
    EXPECT_FALSE(CRkString::CopyToNarrow(text.Get(), small, sizeof small)) << "a cut text is no success";
    EXPECT_FALSE(CRkString::CopyToNarrow(nullptr, narrow, sizeof narrow));
    // Even when it fails on a null string, the call leaves an empty terminated text in place of
    // the old content.
    EXPECT_STREQ(narrow, "");
}

// A page the converter does not know fails the conversion; only text the
// ASCII fast path takes still comes through.
TEST(StringNarrow, AnUnknownAnsiPageThrowsConversionFailed) {
    // The code page is process-wide state, so it is put back before the results are checked. If
    // nothing is thrown, code stays 0 and the check fails.
    const uint32_t saved = platform::GetAnsiCodePage();
    platform::SetAnsiCodePage(54321);
    uint32_t code = 0;
    try {
        CRkString::FromNarrow("caf\xE9");
    } catch (const EZelErr& error) {
        code = error.GetCode();
    }
    const TRkPtr<CRkString> ascii = CRkString::FromNarrow("plain");
    platform::SetAnsiCodePage(saved);
    EXPECT_EQ(code, 0x80041424u);
    EXPECT_EQ(ascii->View(), u"plain");
}

// The length is a signed 31-bit field: it holds at most 2^30 - 1 units
// (-(1 << 30) .. (1 << 30) - 1). A longer text must be refused before it is
// read or copied, or its length would come back negative.
TEST(StringLength, RefusesTextsPastThe31BitField) {
    // One unit more than the field can hold: 2^30 would read back as -2^30.
    constexpr size_t kUnits = size_t(1) << 30;
    // Address space only: the refusal must come before the units are read.
    void* pages = mmap(nullptr, kUnits * sizeof(char16_t), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    auto* units = static_cast<char16_t*>(pages);
    units[0] = u'x';
    const std::u16string_view tooLong(units, kUnits);
    EXPECT_THROW(CRkString::CreateJoined(tooLong), EOutOfMem);
    // Each half has 2^29 units and would fit by itself, so the limit has to be applied to the sum.
    EXPECT_THROW(CRkString::CreateJoined(tooLong.substr(0, kUnits / 2), tooLong.substr(0, kUnits / 2)), EOutOfMem);
    EXPECT_THROW(CRkStringFactory::GetInstance().MakeString(tooLong, true), EOutOfMem);
    EXPECT_THROW(CRkStringFactory::GetInstance().MakeString(tooLong, false), EOutOfMem);
    munmap(pages, kUnits * sizeof(char16_t));
}

TEST(StringUtf8, KeepsLineEndsAndSurrogates) {
    // Unlike FromNarrow, this keeps CR LF as two units. The last four bytes encode U+1F600, which
    // takes a surrogate pair in UTF-16.
    TRkPtr<CRkString> text = CRkString::FromUtf8("\xC3\xA9\xE2\x82\xAC\r\n\xF0\x9F\x98\x80");
    EXPECT_EQ(text->View(), u"\u00E9\u20AC\r\n\U0001F600");
}

// The published SipHash-2-4 vectors: key 00 01 .. 0f, message 00 01 .. (n - 1).
TEST(KeyedHash, MatchesPublishedSipHashVectors) {
    // The key bytes are read as two little-endian words, so 00 to 07 become 0x0706050403020100.
    const UKeyedHash::Key key{0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
    unsigned char message[15];
    for (int i = 0; i < 15; ++i)
        message[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(UKeyedHash::SipHash24(message, 0, key), 0x726fdb47dd0e0e31ull);
    EXPECT_EQ(UKeyedHash::SipHash24(message, 15, key), 0xa129ca6149be45e5ull);
}

// More lengths of the same vectors (from an independent implementation that
// gives the two above): a tail of every size, whole words and several words.
TEST(KeyedHash, MatchesSipHashVectorsOfEveryTail) {
    const UKeyedHash::Key key{0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
    unsigned char message[64];
    for (int i = 0; i < 64; ++i)
        message[i] = static_cast<unsigned char>(i);
    // The lengths fall on and beside multiples of the 8-byte word, such as 7, 8 and 9, where the
    // split between whole words and tail changes.
    constexpr struct {
        size_t length;
        uint64_t want;
    } kCases[] = {{1, 0x74f839c593dc67fdull},  {7, 0xab0200f58b01d137ull},  {8, 0x93f5f5799a932462ull},
                  {9, 0x9e0082df0ba9e4b0ull},  {16, 0x3f2acc7f57c29bdbull}, {23, 0xa80c038ccd5ccec8ull},
                  {24, 0xb8ad50c6f649af94ull}, {31, 0x32d892fad841c342ull}, {63, 0x958a324ceb064572ull}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(UKeyedHash::SipHash24(message, c.length, key), c.want);
        // Not aligned to a word: the loads must not care.
        unsigned char shifted[65];
        std::memcpy(shifted + 1, message, c.length);
        EXPECT_EQ(UKeyedHash::SipHash24(shifted + 1, c.length, key), c.want);
    }
}

// Texts made of the blocks "Aa" and "B@" all add the same under h * 33 + unit,
// so an unkeyed table puts every one of them in one chain.
TEST(Interning, CraftedCollidingTextsSpreadOverTheBuckets) {
    TRkPtr<CRkStringFactory> factory = CRkStringFactory::Create();
    constexpr int kBlocks = 14;
    std::vector<TRkPtr<CRkString>> made;
    // Both blocks add the same: 65 * 33 + 97 and 66 * 33 + 64 are each 2242. Bit b picks the block
    // at position b, giving 16384 different texts of equal length and equal unkeyed hash.
    for (uint32_t bits = 0; bits < (1u << kBlocks); ++bits) {
        std::u16string text;
        for (int b = 0; b < kBlocks; ++b)
            text += (bits >> b) & 1 ? u"B@" : u"Aa";
        made.push_back(factory->MakeString(text, false));
    }
    EXPECT_EQ(factory->GetEntryCount(), 1 << kBlocks);
    EXPECT_LE(factory->GetLongestChain(), 16);
    std::u16string last;
    for (int b = 0; b < kBlocks - 1; ++b)
        last += u"Aa";
    // Thirteen "Aa" blocks and a final "B@" mean that only bit 13 is set, so this is made[8192].
    EXPECT_EQ(factory->Find(last + u"B@"), made[1u << (kBlocks - 1)]);
}

TEST(Interning, BucketArrayGrowsWithTheEntries) {
    TRkPtr<CRkStringFactory> factory = CRkStringFactory::Create();
    constexpr int kCount = 100000;
    // Holding every handle keeps a purge from removing entries, so the count can be checked
    // exactly.
    std::vector<TRkPtr<CRkString>> made;
    for (int i = 0; i < kCount; ++i) {
        const std::string digits = std::to_string(i);
        made.push_back(factory->MakeString(u"key" + std::u16string(digits.begin(), digits.end()), false));
    }
    EXPECT_EQ(factory->GetEntryCount(), kCount);
    EXPECT_GE(factory->GetBucketCount(), kCount);
    EXPECT_LE(factory->GetLongestChain(), 16);
    // Every entry is still found after the moves, as the one object.
    for (int i = 0; i < kCount; i += 997)
        EXPECT_EQ(factory->MakeString(made[size_t(i)]->View(), true), made[size_t(i)]);
    // Making texts that already exist must not add entries.
    EXPECT_EQ(factory->GetEntryCount(), kCount);
}

TEST(FindSuffix, FindsCaseFoldedExtensions) {
    const char16_t* text = u"HOLIDAY.JPG";
    // "HOLIDAY" has 7 units, so the match starts at index 7. The result points into the caller's
    // text, not at a copy.
    EXPECT_EQ(UString::FindSuffix(text, u".jpg", false), text + 7) << "points at the final full stop";
    EXPECT_EQ(UString::FindSuffix(text, u".jpg", true), nullptr) << "exact compares the units";
    EXPECT_EQ(UString::FindSuffix(text, u".JPG", true), text + 7);
    EXPECT_EQ(UString::FindSuffix(text, u"", false), nullptr) << "an empty suffix finds nothing";
    EXPECT_EQ(UString::FindSuffix(u"jpg", u".jpg", false), nullptr) << "shorter than the suffix";
    EXPECT_EQ(UString::FindSuffix(u"photo.jpeg", u".jpg", false), nullptr);
}

}  // namespace
