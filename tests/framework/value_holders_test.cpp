#include "framework/geometry/value_holders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/core/guid_compare.h"
#include "framework/core/mem_utils.h"
#include "platform/cpu_caches.h"

namespace {

TEST(ValueHolders, CreateHandsBackTheOnlyReference) {
    TRkPtr<CRkPointHolder> point = CRkPointHolder::Create({1.5f, -2.0f});
    ASSERT_TRUE(point);
    EXPECT_EQ(static_cast<IRkObject*>(point.Get())->GetRefCount(), 1u);
    EXPECT_EQ(point->point.x, 1.5f);
    EXPECT_EQ(point->point.y, -2.0f);
    point->point.x = 9.0f;  // written in place by its holder
    EXPECT_EQ(point->point.x, 9.0f);
    EXPECT_EQ(point->AsLong(), 0) << "default value forms";

    TRkPtr<CRkRectHolder> rect = CRkRectHolder::Create({1, 2, 3, 4});
    ASSERT_TRUE(rect);
    EXPECT_EQ(static_cast<IRkObject*>(rect.Get())->GetRefCount(), 1u);
    EXPECT_EQ(rect->rect.left, 1.0f);
    EXPECT_EQ(rect->rect.bottom, 4.0f);
    TRkPtr<IRkObject> shared = rect;
    EXPECT_EQ(shared->GetRefCount(), 2u);
    EXPECT_TRUE(RkCopyCast<CRkRectHolder>(shared));
    EXPECT_FALSE(RkCopyCast<CRkPointHolder>(shared));
}

TEST(MemoryFill, FillsExactlyCountElements) {
    uint32_t words[11];
    for (int count : {0, 1, 3, 4, 5, 9}) {
        SCOPED_TRACE(count);
        for (uint32_t& word : words)
            word = 0xDEADBEEF;
        UMem::Fill32(words + 1, 0x01020304u, count);
        EXPECT_EQ(words[0], 0xDEADBEEFu) << "guard before";
        for (int i = 1; i <= count; ++i)
            EXPECT_EQ(words[i], 0x01020304u);
        EXPECT_EQ(words[count + 1], 0xDEADBEEFu) << "guard after";
    }
    UMem::Fill32(words, 7u, -5);
    EXPECT_EQ(words[0], 0xDEADBEEFu) << "a negative count writes nothing";

    uint8_t bytes[8] = {};
    UMem::Fill8(bytes + 1, 0xAB, 6);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[6], 0xAB);
    EXPECT_EQ(bytes[7], 0);
    UMem::Fill8(bytes, 0xCD, -1);
    EXPECT_EQ(bytes[0], 0);
}

// Long runs take other store paths (vector stores, the string store from
// kFill32StringStoreWords words): each must write exactly the run, from any
// word offset, for repeated-byte values and others.
TEST(MemoryFill, LongRunsFillExactlyTheirWordsOnEveryPath) {
    const struct {
        int64_t count;
        int32_t offset;  // words past a 64-byte boundary
        uint32_t value;
    } cases[] = {
        {7, 3, 0x80402010u},
        {8, 0, 0x80402010u},
        {255, 1, 0x11223344u},
        {500, 2, 0x9C3A7FD1u},
        {UMem::kFill32StringStoreWords - 1, 3, 0x01020304u},
        {UMem::kFill32StringStoreWords, 0, 0x01020304u},
        {UMem::kFill32StringStoreWords + 1, 5, 0xFFFFFFFEu},
        {30500, 7, 0x00FF00FFu},
        {1000, 1, 0xABABABABu},
        {4099, 2, 0x00000000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<uint32_t> words(size_t(c.count) + 32, 0xDEADBEEF);
        uint32_t* base = words.data();
        while (reinterpret_cast<uintptr_t>(base) % 64 != 0)
            ++base;
        uint32_t* first = base + c.offset;
        UMem::Fill32(first, c.value, c.count);
        int64_t wrong = 0;
        for (int64_t i = 0; i < c.count; ++i)
            wrong += first[i] != c.value;
        EXPECT_EQ(wrong, 0);
        for (uint32_t* p = words.data(); p < first; ++p)
            EXPECT_EQ(*p, 0xDEADBEEFu) << "before the run";
        for (uint32_t* p = first + c.count; p < words.data() + words.size(); ++p)
            EXPECT_EQ(*p, 0xDEADBEEFu) << "after the run";
    }
}

// Both kinds of stores over runs on either side of the streamed minimum (two
// lines), runs ending inside a line, from every word offset in a line, for
// repeated-byte values and others: exactly the run's words change.
TEST(MemoryFill, StreamedAndCachedRunsWriteTheSameWords) {
    const int64_t counts[] = {0, 1, 31, 32, 33, 47, 48, 63, 64, 65, 500, 1023, 1024, 30500, 65539};
    const uint32_t values[] = {0x80402010u, 0xABABABABu, 0x00000000u, 0xFFFFFFFEu};
    const UMem::FillStores kinds[] = {UMem::FillStores::kCached, UMem::FillStores::kStreaming};
    std::vector<uint32_t> words(65539 + 64);
    uint32_t* base = words.data();
    while (reinterpret_cast<uintptr_t>(base) % 64 != 0)
        ++base;
    int64_t wrong = 0, guardsHit = 0;
    for (const UMem::FillStores stores : kinds)
        for (const int64_t count : counts)
            for (int32_t offset = 0; offset < 16; ++offset) {
                const uint32_t value = values[(count + offset) % 4];
                std::fill(words.begin(), words.end(), 0xDEADBEEFu);
                uint32_t* first = base + offset;
                UMem::Fill32(first, value, count, stores);
                for (const uint32_t* p = words.data(); p < words.data() + words.size(); ++p) {
                    const bool inside = p >= first && p < first + count;
                    wrong += inside && *p != value;
                    guardsHit += !inside && *p != 0xDEADBEEFu;
                }
            }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(guardsHit, 0);
}

// Rows apart, contiguous, and too short to stream: each row's words and
// nothing between.
TEST(MemoryFill, StreamedRowsWriteEachRowAndNothingBetween) {
    const struct {
        int64_t count, rows, rowWords;
        int32_t offset;
    } cases[] = {
        {500, 61, 500, 0},   // a tile's rows, one contiguous block
        {500, 7, 500, 3},    // contiguous from inside a line
        {96, 61, 500, 0},    // the edge tile's part of each row
        {97, 5, 130, 5},     // rows starting at varying offsets in a line
        {20, 9, 23, 1},      // rows too short to stream
        {64, 1, 0, 7},       // one row
        {40, 0, 64, 0},      // no rows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count * 1000 + c.rowWords);
        const int64_t extent = c.rows * std::max(c.rowWords, c.count) + 64;
        std::vector<uint32_t> words(size_t(extent) + 64, 0xDEADBEEFu);
        uint32_t* base = words.data();
        while (reinterpret_cast<uintptr_t>(base) % 64 != 0)
            ++base;
        uint32_t* first = base + c.offset;
        std::vector<uint32_t> want = words;
        const int64_t at = first - words.data();
        for (int64_t y = 0; y < c.rows; ++y)
            for (int64_t x = 0; x < c.count; ++x)
                want[size_t(at + y * c.rowWords + x)] = 0x01234567u;
        UMem::StreamFill32Rows(first, 0x01234567u, c.count, c.rows, c.rowWords);
        int64_t wrong = 0;
        for (size_t i = 0; i < words.size(); ++i)
            wrong += words[i] != want[i];
        EXPECT_EQ(wrong, 0);
    }
}

// Three quarters of the cache, as worked by hand; a figure below 256 KB or
// none means the assumed 32 MB cache.
TEST(MemoryFill, StreamsFillsBeyondThreeQuartersOfTheLastLevelCache) {
    const struct {
        uint64_t cache, want;
    } cases[] = {
        {32ull << 20, 24ull << 20},
        {384ull << 20, 288ull << 20},
        {1ull << 20, 768ull << 10},
        {256ull << 10, 192ull << 10},
        {(256ull << 10) - 1, 24ull << 20},
        {0, 24ull << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cache);
        EXPECT_EQ(UMem::StreamingFillBytesFor(c.cache), c.want);
    }
    EXPECT_EQ(UMem::StreamingFillBytes(), UMem::StreamingFillBytesFor(platform::LastLevelCacheBytes()));
    const uint64_t threshold = UMem::StreamingFillBytes();
    EXPECT_EQ(UMem::FillStoresFor(0), UMem::FillStores::kCached);
    EXPECT_EQ(UMem::FillStoresFor(threshold), UMem::FillStores::kCached);
    EXPECT_EQ(UMem::FillStoresFor(threshold + 1), UMem::FillStores::kStreaming);
    EXPECT_EQ(UMem::FillStoresFor(UINT64_MAX), UMem::FillStores::kStreaming);
}

TEST(GuidCompare, AllSixteenBytesCount) {
    const RkGuid a = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    RkGuid b = a;
    EXPECT_TRUE(UGuid::IsEqual(a, b));
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        b = a;
        b.data4[i] ^= 0x80;
        EXPECT_FALSE(UGuid::IsEqual(a, b));
    }
    b = a;
    b.data3 = 0;
    EXPECT_FALSE(UGuid::IsEqual(a, b));
}

}  // namespace
