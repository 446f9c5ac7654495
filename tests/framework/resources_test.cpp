/*
 * Checks string lookup, binary resources read as streams, and local date text. The resource tests
 * fill a CRkResourceModule in memory, then either pass it explicitly or make it current through
 * CRkResourceModuleScope. A null module argument means the current module, which is the library's
 * own one outside such a scope. The date test compares CRkString::FromLocalTime with strftime run
 * in the same process, so its expected text follows the time zone and locale in force.
 */
#include "framework/streams/resources.h"

#include <climits>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/errors.h"
#include "framework/core/interned_string.h"

namespace {

TEST(StringTable, LibraryTextsAndTheFallback) {
    constexpr struct {
        uint32_t id;
        const char16_t* want;
    } kCases[] = {
        {1, u"Larkspire PNG"},
        {2, u"Larkspire Objects"},
        {10512, u"RESOURCES NOT USED FOR ENGINE"},
        {0, u"RESOURCES NOT USED FOR ENGINE"},
        {3098, u"RESOURCES NOT USED FOR ENGINE"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(URkResource::LoadString(nullptr, c.id)->View(), c.want);
        EXPECT_EQ(URkResource::LoadString(&URkResource::GetLibraryModule(), c.id)->View(), c.want);
    }
    // LoadString answers a missing id with the fallback text, so a caller can't tell a miss from a
    // hit by it; TryLoadString can, because its result tests false.
    EXPECT_FALSE(URkResource::TryLoadString(nullptr, 10512));
    EXPECT_EQ(URkResource::TryLoadString(nullptr, 1)->View(), u"Larkspire PNG");
    // The embedded table is the file's bytes, terminated.
    EXPECT_EQ(URkEmbedded::kStringTable[URkEmbedded::kStringTableSize], 0);
}

TEST(StringTable, ASwitchedModuleAnswersInstead) {
    CRkResourceModule module;
    module.AddString(10512, u"Layer");
    module.AddString(1, u"Host PNG");
    module.AddString(7, u"");
    {
        CRkResourceModuleScope scope(module);
        EXPECT_EQ(&URkResource::GetCurrentModule(), &module);
        EXPECT_EQ(URkResource::LoadString(nullptr, 10512)->View(), u"Layer");
        EXPECT_EQ(URkResource::LoadString(nullptr, 1)->View(), u"Host PNG");
        // Id 2 exists in the library's table, but the current module lacks it, so the lookup ends
        // with the fallback text and does not go on to the library.
        EXPECT_EQ(URkResource::LoadString(nullptr, 2)->View(), URkResource::kMissingString);
        // An empty entry counts as missing.
        EXPECT_FALSE(URkResource::TryLoadString(nullptr, 7));
        // A module named explicitly wins over the current one.
        EXPECT_EQ(URkResource::LoadString(&URkResource::GetLibraryModule(), 1)->View(), u"Larkspire PNG");
    }
    EXPECT_EQ(&URkResource::GetCurrentModule(), &URkResource::GetLibraryModule());
    EXPECT_EQ(URkResource::LoadString(nullptr, 10512)->View(), URkResource::kMissingString);
}

TEST(StringTable, LongEntriesAreCut) {
    CRkResourceModule module;
    module.AddString(5, std::u16string(1500, u'w'));
    module.AddString(6, std::u16string(1023, u'v'));
    // The limit is 1023 units: 1500 are cut to 1023, while an entry of exactly 1023 comes back
    // whole.
    EXPECT_EQ(URkResource::LoadString(&module, 5)->View(), std::u16string(1023, u'w'));
    EXPECT_EQ(URkResource::LoadString(&module, 6)->View(), std::u16string(1023, u'v'));
}

TEST(StringTable, FileFormWithEscapesAndComments) {
    CRkResourceModule module;
    // A line is a decimal id, a tab and the text; comment and blank lines are skipped, CR LF and
    // LF both end a line, and the last line needs neither. The doubled backslashes put the escapes
    // themselves into the table, and the UTF-8 pair C3 A9 becomes the single unit U+00E9.
    module.AddStringTable("# comment\r\n\n3\tline\\rnext\r\n4\ttab\\tand\\\\slash\n5\tcaf\xC3\xA9");
    EXPECT_EQ(URkResource::LoadString(&module, 3)->View(), u"line\rnext");
    EXPECT_EQ(URkResource::LoadString(&module, 4)->View(), u"tab\tand\\slash");
    EXPECT_EQ(URkResource::LoadString(&module, 5)->View(), u"caf\u00E9");
    constexpr const char* kMalformed[] = {"x\ttext", "\ttext", "12 no tab", "1234567890\ttoo long an id",
                                          "9\tbad \\q escape", "9\tends in \\"};
    for (const char* line : kMalformed) {
        SCOPED_TRACE(line);
        CRkResourceModule other;
        EXPECT_THROW(other.AddStringTable(line), EInternalError);
    }
}

TEST(ResourceStream, ReadsTheResourceInOrder) {
    std::vector<unsigned char> bytes(500);
    // Since 13 is odd, the pattern repeats only after 256 bytes, so a 200-byte chunk taken from a
    // slightly wrong offset does not compare equal.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 13);
    CRkResourceModule module;
    module.AddBinary(u"PRDF", 30000, bytes.data(), 500);
    module.AddBinary(u"EMPT", 1, bytes.data(), 0);
    // The entry was added as PRDF and is opened as prdf, so type names match without regard to
    // case.
    TZelPtr<IZelStream> stream = URkResource::OpenResourceStream(&module, 30000, u"prdf");
    uint32_t end = 0, count = 0;
    ASSERT_EQ(stream->GetEnd(&end), kResultOk);
    EXPECT_EQ(end, 500u);
    std::vector<unsigned char> out(200);
    for (size_t at = 0; at < 500; at += 200) {
        ASSERT_EQ(stream->Read(out.data(), 200, &count), kResultOk);
        // The reads start at 0, 200 and 400; the last gets 500 - 400 = 100 bytes and still returns
        // kResultOk.
        ASSERT_EQ(count, std::min<size_t>(200, 500 - at));
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + count, bytes.begin() + at));
    }
    EXPECT_EQ(stream->Write(out.data(), 1, &count), kResultNotSupported);

    {
        CRkResourceModuleScope scope(module);
        TRkPtr<CRkInputStream> prdf = URkResource::OpenPrdfStream(nullptr);
        EXPECT_EQ(prdf->GetFormat(), 0);
        EXPECT_EQ(prdf->GetEnd(), 500u);
    }
    // An entry of zero bytes is found but cannot be opened, and it throws a different type from an
    // id that is absent.
    EXPECT_THROW(URkResource::OpenResourceStream(&module, 1, u"EMPT"), EOutOfMem);
    EXPECT_THROW(URkResource::OpenResourceStream(&module, 30001, u"PRDF"), EResourceNotFound);
}

TEST(ResourceStream, TheLibraryCarriesNoTemplateDocument) {
    try {
        URkResource::OpenPrdfStream(nullptr);
        ADD_FAILURE() << "found a template document";
    } catch (const EZelErr& error) {
        EXPECT_EQ(error.GetCode(), 0x80041415u);
    }
}

std::string StrftimeOf(time_t time, const char* format) {
    struct tm local {};
    EXPECT_NE(localtime_r(&time, &local), nullptr);
    char text[256];
    const size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

TEST(LocalTimeText, DateAloneOrDateAndTime) {
    // In UTC these are the epoch, 29 February 2000, a time of day in November 2023, and the day
    // before the epoch, which needs a negative time.
    constexpr int64_t kTimes[] = {0, 951782400, 1700000000, -86400};
    for (const int64_t time : kTimes) {
        SCOPED_TRACE(time);
        const std::string date = StrftimeOf(time_t(time), "%x");
        const std::string both = StrftimeOf(time_t(time), "%c");
        // The bytes are widened one by one, which is correct only while the locale's date text is
        // ASCII.
        EXPECT_EQ(CRkString::FromLocalTime(time, false)->View(), std::u16string(date.begin(), date.end()));
        EXPECT_EQ(CRkString::FromLocalTime(time, true)->View(), std::u16string(both.begin(), both.end()));
        EXPECT_NE(date, both);
    }
    // A year beyond what the C library represents gives no text, no crash.
    EXPECT_EQ(CRkString::FromLocalTime(INT64_MAX, true)->GetLength(), 0);
}

}  // namespace
