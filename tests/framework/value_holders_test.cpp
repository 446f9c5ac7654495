#include "framework/geometry/value_holders.h"

#include <gtest/gtest.h>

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
