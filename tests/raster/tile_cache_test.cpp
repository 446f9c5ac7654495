/*
 * Checks the life of a CTile: a pending fill that the first lock settles, storage that a purge
 * gives up, and the static list of unlocked tiles ordered by last use. Locking takes a tile off
 * that list and the last unlock puts it at the front, so the tests follow lock counts and list
 * links together. Group locks and CTileLockGuard build on the same pair of calls and record which
 * tiles they locked. The list and the live count are shared by all tiles, which is why the fixture
 * resets one and measures the other before each test.
 */
#include "raster/tile_cache.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "framework/core/errors.h"

// Allocation failure injection: while gFailBigAllocationsAfter is 0 or more,
// nothrow allocations of a tile's storage size count it down and fail once it
// has reached 0. Everything else goes to the ordinary allocator, so sizes and
// deallocation stay matched.
namespace {
// Negative means off. A value of 1 lets one big allocation through and fails the ones after it
// until the value is set again.
int gFailBigAllocationsAfter = -1;
}  // namespace

// This replaces the nothrow operator new for the whole test program, not just for tiles, hence the
// size check.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (gFailBigAllocationsAfter >= 0 && size >= size_t(CTile::kByteCount)) {
        if (gFailBigAllocationsAfter == 0)
            return nullptr;
        --gFailBigAllocationsAfter;
    }
    // The function is noexcept, so a std::bad_alloc leaving it would end the program. Nothrow
    // callers expect null instead.
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

class TileCache : public ::testing::Test {
protected:
    void SetUp() override {
        // Tiles from an earlier test must not appear in the counts and links checked here.
        CTile::ResetLruList();
        m_liveBefore = CTile::GetLiveTileCount();
    }
    // Runs even when an ASSERT ends the test early, so injected failures do not leak into the next
    // one.
    void TearDown() override { gFailBigAllocationsAfter = -1; }
    int32_t m_liveBefore = 0;
};

const uint8_t* Bytes(CTile& tile) { return reinterpret_cast<const uint8_t*>(tile.GetPixels()); }

using TileFill = TileCache;

TEST_F(TileFill, UniformBytesFillEveryByteOnTheFirstFillingLock) {
    TRkPtr<CTile> tile = CTile::CreateUniformBytes(0x7F);
    EXPECT_EQ(tile->GetFillValue(), 0x7F7F7F7Fu);
    EXPECT_EQ(tile->GetPixels(), nullptr);  // nothing allocated while pending
    // This first lock allocates the storage and writes the fill. The returned flags have the
    // pending bit cleared but still tell that the content is one repeated byte.
    const uint8_t flags = tile->Lock(true);
    EXPECT_EQ(flags & CTile::kFillPending, 0);
    EXPECT_NE(flags & CTile::kRepeatedByte, 0);
    const uint8_t* bytes = Bytes(*tile);
    for (int32_t i = 0; i < CTile::kByteCount; ++i)
        ASSERT_EQ(bytes[i], 0x7F) << i;
    tile->Unlock();
}

TEST_F(TileFill, ColourFillsEveryPixel) {
    TRkPtr<CTile> tile = CTile::Create(0x80FF0102);
    tile->Lock(true);
    const uint32_t* pixels = tile->GetPixels();
    for (int32_t i = 0; i < CTile::kPixelCount; ++i)
        ASSERT_EQ(pixels[i], 0x80FF0102u) << i;
    tile->Unlock();
}

TEST_F(TileFill, LockWithoutFillEndsThePendingFillForGood) {
    TRkPtr<CTile> tile = CTile::Create(0xFFFFFFFF);
    // Locking without the fill says that the caller will write the content. The fill colour is
    // dropped for good, and the storage reads as 0 where nothing was written.
    tile->Lock(false);
    EXPECT_FALSE(tile->IsFillPending());
    tile->GetPixels()[5] = 0x12345678;  // the caller writes its content
    tile->Unlock();
    EXPECT_FALSE(tile->IsFillPending());
    tile->Lock(true);
    EXPECT_EQ(tile->GetPixels()[5], 0x12345678u);
    EXPECT_EQ(tile->GetPixels()[6], 0u);  // never stale heap contents
    tile->Unlock();
}

TEST_F(TileFill, PurgedTileKeepsNoContentAndIsNotPendingAgain) {
    TRkPtr<CTile> tile = CTile::Create(0xFFFFFFFF);
    tile->Lock(true);
    tile->Unlock();
    // Purging gives up the storage and takes the tile off the list. The fill value is not applied
    // a second time, so the next lock yields zeros rather than 0xFFFFFFFF.
    tile->Purge();
    EXPECT_EQ(tile->GetPixels(), nullptr);
    EXPECT_EQ(CTile::GetLruCount(), 0);
    tile->Lock(true);
    EXPECT_EQ(tile->GetPixels()[0], 0u);
    tile->Unlock();
}

TEST_F(TileFill, PurgeOfALockedTileThrowsAndKeepsIt) {
    TRkPtr<CTile> tile = CTile::Create(0x01020304);
    tile->Lock(true);
    // A lock holder may still use the pixel pointer, so the purge is refused and leaves storage,
    // content and lock count as they were.
    EXPECT_THROW(tile->Purge(), EBadParam);
    ASSERT_NE(tile->GetPixels(), nullptr);
    EXPECT_EQ(tile->GetPixels()[100], 0x01020304u);
    EXPECT_EQ(tile->GetLockCount(), 1);
    tile->Unlock();
}

TEST_F(TileFill, SwapByteOrderReversesEachPixel) {
    TRkPtr<CTile> tile = CTile::Create(0x11223344);
    EXPECT_THROW(tile->SwapByteOrder(), EBadParam);  // no storage yet
    tile->Lock(true);
    // A distinct last pixel shows that the swap reaches the end of the storage and not just its
    // start.
    tile->GetPixels()[CTile::kPixelCount - 1] = 0xAABBCCDD;
    tile->SwapByteOrder();
    EXPECT_EQ(tile->GetPixels()[0], 0x44332211u);
    EXPECT_EQ(tile->GetPixels()[CTile::kPixelCount - 1], 0xDDCCBBAAu);
    EXPECT_NE(tile->GetFlags() & CTile::kByteOrderSwapped, 0);
    tile->Unlock();
}

using TileLruList = TileCache;

TEST_F(TileLruList, OnlyTheLastUnlockPutsTheTileAtTheFront) {
    TRkPtr<CTile> tile = CTile::Create(0);
    tile->Lock(true);
    tile->Lock(true);
    // The count drops from 2 to 1, so the tile is still in use and must stay off the list.
    tile->Unlock();
    EXPECT_EQ(CTile::GetLruCount(), 0);
    EXPECT_EQ(CTile::GetLruFront(), nullptr);
    tile->Unlock();
    EXPECT_EQ(CTile::GetLruCount(), 1);
    EXPECT_EQ(CTile::GetLruFront(), tile.Get());
    EXPECT_EQ(CTile::GetLruBack(), tile.Get());
    tile->Unlock();  // not locked: nothing, no second entry
    EXPECT_EQ(CTile::GetLruCount(), 1);
}

TEST_F(TileLruList, OrdersTilesFromTheMostRecentlyUnlocked) {
    TRkPtr<CTile> a = CTile::Create(0), b = CTile::Create(0), c = CTile::Create(0);
    for (CTile* t : {a.Get(), b.Get(), c.Get()})
        t->Lock(true);
    // Unlocking a, then b, then c gives the order c, b, a from front to back. Taking b out leaves
    // c, a, and unlocking it again gives b, c, a.
    a->Unlock();
    b->Unlock();
    EXPECT_EQ(CTile::GetLruFront(), b.Get());
    EXPECT_EQ(CTile::GetLruBack(), a.Get());
    EXPECT_EQ(b->GetOlder(), a.Get());
    EXPECT_EQ(a->GetNewer(), b.Get());
    c->Unlock();
    // Relocking the middle tile links its neighbours to each other.
    b->Lock(true);
    EXPECT_EQ(CTile::GetLruCount(), 2);
    EXPECT_EQ(c->GetOlder(), a.Get());
    EXPECT_EQ(a->GetNewer(), c.Get());
    EXPECT_EQ(b->GetNewer(), nullptr);
    EXPECT_EQ(b->GetOlder(), nullptr);
    b->Unlock();
    EXPECT_EQ(CTile::GetLruFront(), b.Get());
    // Purging the back moves the back to its newer neighbour.
    a->Purge();
    EXPECT_EQ(CTile::GetLruBack(), c.Get());
    EXPECT_EQ(c->GetOlder(), nullptr);
    EXPECT_EQ(CTile::GetLruCount(), 2);
}

TEST_F(TileLruList, ResetUnlinksEveryTile) {
    TRkPtr<CTile> a = CTile::Create(0), b = CTile::Create(0);
    a->Lock(true);
    b->Lock(true);
    a->Unlock();
    b->Unlock();
    // Besides emptying the list, the reset has to clear the links stored in the tiles themselves.
    CTile::ResetLruList();
    EXPECT_EQ(CTile::GetLruCount(), 0);
    EXPECT_EQ(CTile::GetLruFront(), nullptr);
    EXPECT_EQ(CTile::GetLruBack(), nullptr);
    for (CTile* t : {a.Get(), b.Get()}) {
        EXPECT_EQ(t->GetNewer(), nullptr);
        EXPECT_EQ(t->GetOlder(), nullptr);
    }
    // Stale links would corrupt the list on the next unlock.
    a->Lock(true);
    a->Unlock();
    EXPECT_EQ(CTile::GetLruCount(), 1);
    EXPECT_EQ(a->GetOlder(), nullptr);
}

TEST_F(TileLruList, DestroyedTilesLeaveTheListAndTheLiveCount) {
    {
        // Being on the list does not keep a tile alive: when the pointers go out of scope, both
        // tiles die and unlink themselves.
        TRkPtr<CTile> a = CTile::Create(0), b = CTile::Create(0);
        EXPECT_EQ(CTile::GetLiveTileCount(), m_liveBefore + 2);
        a->Lock(true);
        a->Unlock();
        b->Lock(true);
        b->Unlock();
    }
    EXPECT_EQ(CTile::GetLiveTileCount(), m_liveBefore);
    EXPECT_EQ(CTile::GetLruCount(), 0);
    EXPECT_EQ(CTile::GetLruFront(), nullptr);
    EXPECT_EQ(CTile::GetLruBack(), nullptr);
}

using TileGroupLock = TileCache;

TEST_F(TileGroupLock, CountsOutsideOneTo128) {
    TRkPtr<CTile> tile = CTile::Create(0);
    // All 129 entries name one tile, so a single lock taken before the count is rejected would
    // show in its lock count.
    std::vector<CTile*> tiles(129, tile.Get());
    std::vector<uint8_t> locked(129, 0xEE);
    EXPECT_THROW(CTile::LockTiles(tiles.data(), 129, false, false, locked.data()), EBadParam);
    EXPECT_EQ(tile->GetLockCount(), 0);
    CTile::LockTiles(tiles.data(), 0, false, false, locked.data());
    CTile::LockTiles(tiles.data(), -1, false, false, locked.data());
    EXPECT_EQ(tile->GetLockCount(), 0);
    EXPECT_EQ(locked[0], 0xEE);  // nothing written either
}

TEST_F(TileGroupLock, SkipPendingLeavesPendingTilesAlone) {
    TRkPtr<CTile> pending = CTile::Create(0x55), written = CTile::Create(0x66);
    // Locking and unlocking once settles the fill, which makes this the one tile in the group that
    // is not pending.
    written->Lock(true);
    written->Unlock();
    CTile* tiles[3] = {pending.Get(), nullptr, written.Get()};
    // Starting from 9 shows that LockTiles writes a 0 for skipped and null entries too.
    // UnlockTiles then relies on these flags to release just what was locked.
    uint8_t locked[3] = {9, 9, 9};
    CTile::LockTiles(tiles, 3, true, false, locked);
    EXPECT_EQ(locked[0], 0);
    EXPECT_EQ(locked[1], 0);
    EXPECT_EQ(locked[2], 1);
    EXPECT_TRUE(pending->IsFillPending());
    EXPECT_EQ(pending->GetPixels(), nullptr);
    EXPECT_EQ(written->GetLockCount(), 1);
    CTile::UnlockTiles(tiles, 3, locked);
    EXPECT_EQ(written->GetLockCount(), 0);
}

TEST_F(TileGroupLock, GuardOverAPendingTileWithSkipPendingLocksNothing) {
    TRkPtr<CTile> tile = CTile::Create(0x55);
    {
        // The scope makes the destructor run before the checks that follow. A guard that locked
        // nothing must not unlock either, since the tile could be locked by someone else.
        CTileLockGuard guard(tile.Get(), true, false);
        EXPECT_FALSE(guard.WasLocked());
        EXPECT_EQ(tile->GetLockCount(), 0);
    }
    EXPECT_EQ(tile->GetLockCount(), 0);
    EXPECT_EQ(CTile::GetLruCount(), 0);  // no unlock happened
    {
        CTileLockGuard guard(tile.Get(), false, false);
        EXPECT_TRUE(guard.WasLocked());
        EXPECT_EQ(tile->GetLockCount(), 1);
        EXPECT_EQ(tile->GetPixels()[0], 0x55u);
    }
    EXPECT_EQ(tile->GetLockCount(), 0);
    EXPECT_EQ(CTile::GetLruFront(), tile.Get());
    CTileLockGuard none(nullptr, false, false);
    EXPECT_FALSE(none.WasLocked());
}

TEST_F(TileGroupLock, FailedAllocationUnlocksWhatTheCallLocked) {
    // The third tile's storage fails: the first two are unlocked again and
    // their flags cleared; a tile locked before the call keeps its lock.
    TRkPtr<CTile> tiles[4] = {CTile::Create(1), CTile::Create(2), CTile::Create(3), CTile::Create(4)};
    tiles[1]->Lock(true);  // holds storage already: its lock allocates nothing
    CTile* group[4] = {tiles[0].Get(), tiles[1].Get(), tiles[2].Get(), tiles[3].Get()};
    uint8_t locked[4] = {};
    // Set after tile 1 is locked, as that lock's allocation would otherwise use up the count. Tile
    // 0 then takes the one allowed allocation, tile 1 needs none, and tile 2 fails.
    gFailBigAllocationsAfter = 1;
    EXPECT_THROW(CTile::LockTiles(group, 4, false, false, locked), EOutOfMem);
    gFailBigAllocationsAfter = -1;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(locked[i], 0);
        EXPECT_EQ(tiles[i]->GetLockCount(), i == 1 ? 1 : 0);
    }
    EXPECT_EQ(tiles[2]->GetPixels(), nullptr);
    EXPECT_TRUE(tiles[2]->IsFillPending());  // the failed lock changed nothing
    EXPECT_FALSE(tiles[0]->IsFillPending());
    // Tile 0 was filled and then unlocked by the rollback, which put it on the list. Tile 1 is
    // still locked once, so it is not there.
    EXPECT_EQ(CTile::GetLruFront(), tiles[0].Get());
    EXPECT_EQ(CTile::GetLruCount(), 1);
    tiles[1]->Unlock();
}

}  // namespace
