/*
 * Exercises a cache that keeps released small blocks in 16-byte size classes and hands them out
 * again. The tests call it directly, through reference-counted objects and through a standard
 * allocator, and watch it by block address and kept count. The cache is state shared by the whole
 * process, so each test trims it first to count from zero and trims it again to leave nothing for
 * the next.
 */
#include "framework/core/block_cache.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/object.h"
#include "framework/geometry/value_holders.h"

namespace {

bool IsMallocAligned(const void* block) { return reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t) == 0; }

TEST(BlockCache, AFreedBlockServesTheNextRequestOfItsClassOnly) {
    // Size, another size of the same 16-byte class, a size of another class.
    struct Case {
        size_t bytes, sameClass, otherClass;
    };
    // Sizes 1 to 16 share a class, 17 to 32 the next, and so on: 100 belongs to 97..112, so 97
    // matches it and 96 does not. A request of 0 bytes is served from the first class, as its
    // partner 9 shows.
    for (const Case& c : {Case{1, 16, 17}, Case{0, 9, 32}, Case{17, 32, 33}, Case{100, 97, 96}, Case{128, 113, 112}}) {
        SCOPED_TRACE(c.bytes);
        UBlockCache::Trim();
        void* const block = UBlockCache::Allocate(c.bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(IsMallocAligned(block));
        std::memset(block, 0xA5, c.bytes);  // the whole request is writable
        UBlockCache::Release(block, c.bytes);
        EXPECT_EQ(UBlockCache::GetKeptCount(c.sameClass), 1u);
        EXPECT_EQ(UBlockCache::GetKeptCount(c.otherClass), 0u);
        // Allocated while the first block is still kept, so a cache that mixed up the classes
        // would return that block here.
        void* const other = UBlockCache::Allocate(c.otherClass);
        EXPECT_NE(other, block);
        void* const again = UBlockCache::Allocate(c.sameClass);
        EXPECT_EQ(again, block);
        std::memset(again, 0x5A, c.sameClass);
        EXPECT_EQ(UBlockCache::GetKeptCount(c.sameClass), 0u);
        UBlockCache::Release(again, c.sameClass);
        UBlockCache::Release(other, c.otherClass);
    }
    UBlockCache::Trim();
}

TEST(BlockCache, LargeBlocksAreNotKeptAndEachClassKeepsABoundedNumber) {
    UBlockCache::Trim();
    // 129 is the first size past the largest kept class, which ends at 128.
    for (size_t bytes : {size_t(129), size_t(4096)}) {
        void* const block = UBlockCache::Allocate(bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(IsMallocAligned(block));
        std::memset(block, 1, bytes);
        UBlockCache::Release(block, bytes);
        EXPECT_EQ(UBlockCache::GetKeptCount(bytes), 0u);
    }
    std::vector<void*> blocks;
    // Asks for 40 blocks more than a class may keep, so the last 40 releases find the class full.
    for (uint32_t i = 0; i < UBlockCache::kKeptPerClass + 40; ++i)
        blocks.push_back(UBlockCache::Allocate(48));
    for (void* block : blocks)
        UBlockCache::Release(block, 48);
    EXPECT_EQ(UBlockCache::GetKeptCount(48), UBlockCache::kKeptPerClass);
    // Handed out again last in, first out, each once.
    std::vector<void*> again;
    // 40 and 48 both lie in the class 33..48, so these requests drain the blocks released as 48.
    for (uint32_t i = 0; i < UBlockCache::kKeptPerClass; ++i)
        again.push_back(UBlockCache::Allocate(40));
    EXPECT_EQ(UBlockCache::GetKeptCount(48), 0u);
    // Blocks were released in index order until the class was full, so the last one kept has index
    // kKeptPerClass - 1 and comes out first.
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(again[i], blocks[UBlockCache::kKeptPerClass - 1 - i]);
    for (void* block : again)
        UBlockCache::Release(block, 40);
    UBlockCache::Release(nullptr, 40);
    EXPECT_EQ(UBlockCache::GetKeptCount(40), UBlockCache::kKeptPerClass);
    UBlockCache::Trim();
    EXPECT_EQ(UBlockCache::GetKeptCount(40), 0u);
}

TEST(BlockCache, ObjectsLiveInCachedBlocks) {
    UBlockCache::Trim();
    constexpr size_t kPointBytes = sizeof(CRkPointHolder);
    const void* first = nullptr;
    {
        // The inner scope ends the only reference, so the holder is destroyed and its block kept
        // before the next count is read.
        TRkPtr<CRkPointHolder> point = CRkPointHolder::Create({1.5f, 2.5f});
        first = point.Get();
        EXPECT_EQ(UBlockCache::GetKeptCount(kPointBytes), 0u);
    }
    EXPECT_EQ(UBlockCache::GetKeptCount(kPointBytes), 1u);
    TRkPtr<CRkPointHolder> reused = CRkPointHolder::Create({-3.0f, 4.0f});
    EXPECT_EQ(static_cast<const void*>(reused.Get()), first);
    EXPECT_EQ(reused->point.x, -3.0f);
    EXPECT_EQ(reused->point.y, 4.0f);
    // The reused block must start with a fresh reference count, not with what the dead object left
    // there.
    EXPECT_EQ(static_cast<IRkObject*>(reused.Get())->GetRefCount(), 1u);
    UBlockCache::Trim();
}

// A constructor that throws under the nothrow form gives its block back (the
// leak checker of the sanitizer build sees a block that stayed out).
class CThrowingObject : public CRkObject {
public:
    // The throw comes after the base class is built, so the language destroys the base and then
    // calls the operator delete matching the form of new that was used.
    explicit CThrowingObject(bool fail) {
        if (fail)
            throw std::runtime_error("refused");
    }
    int32_t payload[6] = {};
};

TEST(BlockCache, AConstructorThatThrowsLeavesNoBlockBehind) {
    UBlockCache::Trim();
    // The nothrow form only covers a failed allocation; an exception from the constructor still
    // reaches the caller.
    for (int i = 0; i < 3; ++i)
        EXPECT_THROW((void)(new (std::nothrow) CThrowingObject(true)), std::runtime_error);
    EXPECT_THROW((void)(new CThrowingObject(true)), std::runtime_error);
    TRkPtr<CThrowingObject> kept = RkAdopt(new (std::nothrow) CThrowingObject(false));
    EXPECT_EQ(kept->payload[5], 0);
    UBlockCache::Trim();
}

}  // namespace

namespace {

TEST(BlockCache, TheAllocatorKeepsSmallArraysAndRefusesImpossibleOnes) {
    UBlockCache::Trim();
    TBlockCacheAllocator<uint64_t> allocator;
    {
        // The scope destroys the vector before the kept counts are read.
        std::vector<uint64_t, TBlockCacheAllocator<uint64_t>> values;
        for (uint64_t i = 0; i < 1000; ++i)
            values.push_back(i * 7);
        for (uint64_t i = 0; i < 1000; ++i)
            ASSERT_EQ(values[size_t(i)], i * 7);
    }
    // Growing by doubling left arrays of 8 .. 128 bytes behind in the cache.
    for (size_t bytes : {size_t(8), size_t(16), size_t(32), size_t(64), size_t(128)})
        EXPECT_GE(UBlockCache::GetKeptCount(bytes), 1u) << bytes;
    uint64_t* const four = allocator.allocate(4);
    EXPECT_TRUE(IsMallocAligned(four));
    allocator.deallocate(four, 4);
    // SIZE_MAX / 4 elements of 8 bytes come to 2^65 - 8, which does not fit in 64 bits; the next
    // request, 2^58 elements, is 2^61 bytes and does fit, so it has to fail for lack of memory
    // instead.
    EXPECT_THROW((void)allocator.allocate(SIZE_MAX / 4), std::bad_alloc);  // the byte count wraps
    EXPECT_THROW((void)allocator.allocate(size_t(1) << 58), std::bad_alloc);  // no memory that large
    UBlockCache::Trim();
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// A second release of a kept block would later give it to two owners at
// once; the sanitizer build stops there instead.
TEST(BlockCacheDeathTest, ReleasingAKeptBlockAgainStops) {
    // This style runs the test binary again for the dying statement instead of continuing in a
    // bare fork, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            UBlockCache::Trim();
            void* const block = UBlockCache::Allocate(40);
            UBlockCache::Release(block, 40);
            UBlockCache::Release(block, 40);
        },
        "");
}
#endif
