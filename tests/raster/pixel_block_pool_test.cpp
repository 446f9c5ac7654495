/*
 * Drives the pool of pixel blocks through Give and Take, then through TSharedStorage, whose freed
 * blocks end up there. The pool is one state for the whole process, so the fixture empties it
 * before and after a test. A true from Give hands the block over; Take returns it, and the test
 * must then delete it itself.
 */
#include "raster/pixel_block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "raster/pixel_shared_storage.h"

namespace {

constexpr size_t kTile = size_t(1) << 20;

class PixelBlockPool : public ::testing::Test {
protected:
    // Other tests of this process may have left blocks in the pool.
    void SetUp() override { UPixelBlockPool::ReleaseAll(); }
    void TearDown() override { UPixelBlockPool::ReleaseAll(); }
};

TEST_F(PixelBlockPool, AFreedBlockComesBackForTheSameSizeOnly) {
    const size_t before = UPixelBlockPool::HeldBytes();
    void* block = ::operator new(kTile);
    ASSERT_TRUE(UPixelBlockPool::Give(block, kTile));
    EXPECT_EQ(UPixelBlockPool::HeldBytes(), before + kTile);
    // A request 64 bytes larger must miss and leave the block held, since the next Take still has
    // to find it.
    EXPECT_EQ(UPixelBlockPool::Take(kTile + 64), nullptr);
    EXPECT_EQ(UPixelBlockPool::Take(kTile), block);
    EXPECT_EQ(UPixelBlockPool::Take(kTile), nullptr);
    EXPECT_EQ(UPixelBlockPool::HeldBytes(), before);
    ::operator delete(block);
}

TEST_F(PixelBlockPool, SmallBlocksAndNullAreNotKept) {
    // One byte under the minimum; a refused block still belongs to the test, hence the delete.
    void* small = ::operator new(UPixelBlockPool::kMinBytes - 1);
    EXPECT_FALSE(UPixelBlockPool::Give(small, UPixelBlockPool::kMinBytes - 1));
    ::operator delete(small);
    EXPECT_FALSE(UPixelBlockPool::Give(nullptr, kTile));
    EXPECT_EQ(UPixelBlockPool::Take(UPixelBlockPool::kMinBytes - 1), nullptr);
}

// Past the capacity the caller frees the block itself; what was kept is
// given back whole.
TEST_F(PixelBlockPool, HoldsNoMoreThanItsCapacity) {
    std::vector<void*> kept;
    void* refused = nullptr;
    // The <= offers one block more than whole tiles fit, so a refusal has to come before the loop
    // runs out.
    for (size_t i = 0; i <= UPixelBlockPool::kCapacityBytes / kTile; ++i) {
        void* block = ::operator new(kTile);
        if (!UPixelBlockPool::Give(block, kTile)) {
            refused = block;
            break;
        }
        kept.push_back(block);
    }
    EXPECT_NE(refused, nullptr);
    EXPECT_LE(UPixelBlockPool::HeldBytes(), UPixelBlockPool::kCapacityBytes);
    ::operator delete(refused);
    size_t taken = 0;
    while (void* block = UPixelBlockPool::Take(kTile)) {
        ::operator delete(block);
        ++taken;
    }
    EXPECT_EQ(taken, kept.size());
}

// A tile's storage freed and allocated again reuses the block; the new
// storage is private and holds what is written into it.
TEST_F(PixelBlockPool, StorageOfATileReusesTheFreedBlock) {
    EXPECT_EQ(UPixelBlockPool::HeldBytes(), 0u);
    // 512 x 512 pixels of 4 bytes make 1048576 bytes, the same size as kTile.
    const size_t pixels = 512 * 512;
    const uint32_t* first = nullptr;
    {
        TSharedStorage<uint32_t> storage = TSharedStorage<uint32_t>::Filled(pixels, 0x11223344);
        first = storage.Data();
    }
    TSharedStorage<uint32_t> again = TSharedStorage<uint32_t>::Filled(pixels, 0xA5A5A5A5);
    EXPECT_EQ(again.Data(), first);
    EXPECT_FALSE(again.IsShared());
    EXPECT_EQ(again.Data()[0], 0xA5A5A5A5u);
    EXPECT_EQ(again.Data()[pixels - 1], 0xA5A5A5A5u);
    // The handle goes first, so that its block is back in the pool when ReleaseAll runs.
    again = TSharedStorage<uint32_t>();
    UPixelBlockPool::ReleaseAll();
    EXPECT_EQ(UPixelBlockPool::HeldBytes(), 0u);
}

}  // namespace
