#include "framework/geometry/value_holders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/core/guid_compare.h"
#include "framework/core/mem_utils.h"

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
