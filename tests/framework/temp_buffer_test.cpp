/*
 * Checks where CTempBuffer keeps its bytes and how it receives a CRkString as ANSI, UTF-8 or
 * UTF-16 text. Small sizes stay inside the object and larger ones go to the heap; the text
 * conversions fill a buffer the caller supplies and leave it terminated, even for a null string.
 */
#include "framework/core/temp_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "platform/code_page.h"
#include "support/ansi_code_page.h"

namespace {

TEST(TempBufferStorage, InlineUpTo1024BytesThenHeap) {
    CTempBuffer small(1024);
    EXPECT_TRUE(small.IsInline());
    CTempBuffer large(1025);
    EXPECT_FALSE(large.IsInline());
    // Filling all 1025 bytes touches the last one, just past what the inline area could hold.
    std::memset(large.Data(), 0xAB, 1025);
    CTempBuffer empty(0);
    EXPECT_TRUE(empty.IsInline());
    EXPECT_EQ(CTempBuffer::GetMaxPooledSize(), 65536);
}

TEST(TempBufferStorage, NegativeOrHugeSizesThrowOutOfMemory) {
    CTempBuffer buffer(16);
    EXPECT_THROW(buffer.Allocate(-1), EOutOfMem);
    EXPECT_EQ(buffer.Data(), nullptr) << "left empty";
    EXPECT_THROW(buffer.Allocate(INT64_MAX), EOutOfMem);
}

TEST(TempBufferText, NullGivesEmptyTexts) {
    CTempBuffer narrow;
    CTempBuffer::FromStringNarrow(narrow, nullptr);
    EXPECT_STREQ(narrow.Bytes(), "");
    CTempBuffer utf8;
    CTempBuffer::FromStringUtf8(utf8, nullptr);
    EXPECT_STREQ(utf8.Bytes(), "");
    CTempBuffer wide;
    CTempBuffer::FromStringWide(wide, nullptr);
    EXPECT_EQ(static_cast<char16_t*>(wide.Data())[0], 0);
}

TEST(TempBufferText, ConvertsWholeTexts) {
    LARKSPIRE_SKIP_UNLESS_ANSI_1252();
    TRkPtr<CRkString> text = CRkString::FromText(u"caf\u00E9\r");
    CTempBuffer narrow;
    CTempBuffer::FromStringNarrow(narrow, text.Get());
    // Only the narrow form expands a lone CR to CR LF; the UTF-8 and wide forms keep it as it is.
    EXPECT_STREQ(narrow.Bytes(), "caf\xE9\r\n");
    CTempBuffer utf8;
    CTempBuffer::FromStringUtf8(utf8, text.Get());
    EXPECT_STREQ(utf8.Bytes(), "caf\xC3\xA9\r");
    CTempBuffer wide;
    CTempBuffer::FromStringWide(wide, text.Get());
    EXPECT_EQ(std::u16string(static_cast<char16_t*>(wide.Data())), text->View());
}

// With a UTF-8 "ANSI" page each CJK unit takes three bytes; a text longer
// than the first guess must come out whole, not cut.
TEST(TempBufferText, LongMultibyteTextIsNotCut) {
    const uint32_t saved = platform::GetAnsiCodePage();
    // The page is a process-wide setting, so it is put back right after the conversion, before the
    // check. The 500 units become 1500 bytes, more than the 1024 held inline.
    platform::SetAnsiCodePage(platform::kCodePageUtf8);
    const std::u16string units(500, u'\u6F22');
    CTempBuffer narrow;
    CTempBuffer::FromStringNarrow(narrow, CRkString::FromText(units).Get());
    platform::SetAnsiCodePage(saved);
    std::string expected;
    for (int i = 0; i < 500; ++i)
        expected += "\xE6\xBC\xA2";
    EXPECT_EQ(std::string(narrow.Bytes()), expected);
}

}  // namespace
