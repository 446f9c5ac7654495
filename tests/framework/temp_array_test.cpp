/*
 * Checks that CTempWords and CTempBytes keep their element pointer and count in step through
 * allocation, reallocation, release and failure.
 */
#include "framework/core/temp_array.h"

#include <gtest/gtest.h>

#include "framework/core/errors.h"

namespace {

TEST(TempArrays, RecordElementsAndCount) {
    CTempWords words(300);  // 1200 bytes: past the inline area
    ASSERT_NE(words.Elements(), nullptr);
    EXPECT_EQ(words.Count(), 300);
    for (int32_t i = 0; i < words.Count(); ++i)
        words[i] = uint32_t(i) * 3u;
    EXPECT_EQ(words.Elements()[299], 897u);

    CTempBytes bytes;
    EXPECT_EQ(bytes.Count(), 0);
    EXPECT_EQ(bytes.Elements(), nullptr);
    bytes.AllocateBytes(1024);
    EXPECT_EQ(bytes.Count(), 1024);
    bytes[1023] = 0x5A;
    // Allocating again needs no Free in between; the count follows the new size, making index 4999
    // valid.
    bytes.AllocateBytes(5000);
    EXPECT_EQ(bytes.Count(), 5000);
    bytes[4999] = 1;
    bytes.Free();
    EXPECT_EQ(bytes.Count(), 0);
    EXPECT_EQ(bytes.Elements(), nullptr);
}

TEST(TempArrays, NegativeCountThrowsAndLeavesItEmpty) {
    CTempWords words(8);
    EXPECT_THROW(words.AllocateWords(-1), EOutOfMem);
    // The eight words held before the failed call are gone too, so no stale count or pointer
    // remains.
    EXPECT_EQ(words.Count(), 0);
    EXPECT_EQ(words.Elements(), nullptr);
    EXPECT_THROW(CTempBytes(-7), EOutOfMem);
    CTempWords zero(0);
    EXPECT_EQ(zero.Count(), 0);
}

}  // namespace
