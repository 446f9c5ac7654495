#include "geometry/path_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "geometry/path_records.h"
#include "geometry/path_test_support.h"

using namespace UPathEngine;

namespace {

using ArenaAccounting = PathEngineTest;

// Block = request + 12-byte header, rounded up to a multiple of 8 so every
// record stays 8-byte aligned. For 1, 20 and 52 bytes this is also
// (n + 15) & ~3; for 8 bytes the 4-byte rounding would give 20.
constexpr struct {
    size_t request;
    int32_t block;
    const char* why;
} kBlockSizes[] = {
    {1, 16, "one byte takes the smallest block"},
    {4, 16, "header plus four bytes"},
    {8, 24, "20 rounded up to the 8-byte grid"},
    {20, 32, "32 on both roundings"},
    {52, 64, "a 64-byte block"},
};

TEST_F(ArenaAccounting, BlockSizeIsRequestPlusHeaderRounded) {
    for (const auto& c : kBlockSizes) {
        SCOPED_TRACE(c.why);
        void* memory = ArenaAlloc(c.request);
        EXPECT_EQ(GetBlockSize(memory), c.block);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % 8, 0u);
    }
}

TEST_F(ArenaAccounting, FirstArenaHoldsSixtyFourThousandBytes) {
    void* memory = ArenaAlloc(1);
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(GetArenaCount(), 1);
    EXPECT_EQ(GetArenaInfo(0).capacity, 64000);
    EXPECT_EQ(GetArenaInfo(0).used, 16);
}

TEST_F(ArenaAccounting, LargeRequestMakesArenaOfItsOwnSize) {
    ArenaAlloc(1);
    void* big = ArenaAlloc(64001);
    ASSERT_EQ(GetArenaCount(), 2);
    EXPECT_EQ(GetArenaInfo(1).capacity, 64016);
    EXPECT_EQ(GetArenaInfo(1).used, 64016);
    EXPECT_EQ(GetBlockSize(big), 64016);
    // The first arena still serves small requests.
    ArenaAlloc(1);
    EXPECT_EQ(GetArenaInfo(0).used, 32);
    EXPECT_EQ(GetArenaCount(), 2);
}

TEST_F(ArenaAccounting, FreedBlockOfSameSizeIsReused) {
    void* first = ArenaAlloc(40);
    ArenaAlloc(40);
    ArenaFree(first);
    EXPECT_EQ(GetArenaInfo(0).freeBlocks, 1);
    EXPECT_EQ(ArenaAlloc(40), first);
    EXPECT_EQ(GetArenaInfo(0).freeBlocks, 0);
}

TEST_F(ArenaAccounting, BlockTwiceTheRequestIsSplit) {
    void* block = ArenaAlloc(52);
    ArenaAlloc(1);
    ASSERT_EQ(GetBlockSize(block), 64);
    ArenaFree(block);
    void* piece = ArenaAlloc(20);
    EXPECT_EQ(piece, block);
    EXPECT_EQ(GetBlockSize(piece), 32);
    const ArenaInfo info = GetArenaInfo(0);
    EXPECT_EQ(info.freeBlocks, 1);
    EXPECT_EQ(info.freeBytes, 32);
    // The remainder serves the next request of its size.
    EXPECT_EQ(ArenaAlloc(20), static_cast<uint8_t*>(block) + 32);
}

TEST_F(ArenaAccounting, BlockBelowTwiceTheRequestIsTakenWhole) {
    void* block = ArenaAlloc(52);
    ArenaAlloc(1);
    ArenaFree(block);
    void* reused = ArenaAlloc(30);  // a 56-byte block: 64 < 112
    EXPECT_EQ(reused, block);
    EXPECT_EQ(GetBlockSize(reused), 64);
    EXPECT_EQ(GetArenaInfo(0).freeBlocks, 0);
}

// Each request fills a new arena exactly (its block is the arena's least
// capacity), so every one needs an arena of its own. Only the headers are
// written: the heap hands out the pages untouched.
TEST_F(ArenaAccounting, SixtyArenasAreTheLimit) {
    for (int i = 0; i < kArenaMaxCount; ++i) {
        ArenaAlloc(size_t(ArenaMinCapacity(i)) - kArenaHeaderBytes);
        ASSERT_EQ(GetArenaInfo(i).used, GetArenaInfo(i).capacity);
    }
    EXPECT_EQ(GetArenaCount(), kArenaMaxCount);
    EXPECT_EQ(CodeOf([] { ArenaAlloc(64001); }), kErrOutOfMemory);
    ReleaseArenas();
    EXPECT_EQ(GetArenaCount(), 0);
}

TEST_F(ArenaAccounting, HugeRequestIsRefusedBeforeTheHeap) {
    EXPECT_EQ(CodeOf([] { ArenaAlloc(size_t(1) << 40); }), kErrOutOfMemory);
    EXPECT_EQ(GetArenaCount(), 0);
}

// The largest request: 2^30 + 12 = 1,073,741,836 rounded up to 8 is
// 1,073,741,840, whose double no longer fits in 32 bits. Freed and asked for
// again, it comes back whole from the free chain.
TEST_F(ArenaAccounting, LargestRequestIsReusedFromTheFreeChain) {
    void* block = ArenaAlloc(size_t(1) << 30);
    ASSERT_EQ(GetBlockSize(block), 1073741840);
    EXPECT_EQ(GetArenaInfo(0).capacity, 1073741840);
    ArenaFree(block);
    EXPECT_EQ(ArenaAlloc(size_t(1) << 30), block);
    EXPECT_EQ(GetArenaInfo(0).freeBlocks, 0);
    EXPECT_EQ(GetArenaCount(), 1);
}

TEST_F(ArenaAccounting, MemoryOutsideEveryArenaIsLeftAlone) {
    ArenaAlloc(1);
    uint64_t local[4] = {};
    EXPECT_EQ(CodeOf([&] { ArenaFree(&local[2]); }), 0u);
    EXPECT_EQ(CodeOf([] { ArenaFree(nullptr); }), 0u);
    EXPECT_EQ(GetArenaInfo(0).freeBlocks, 0);
}

using ArenaDamage = PathEngineTest;

TEST_F(ArenaDamage, DoubleFreeRaisesDamagedArena) {
    void* memory = ArenaAlloc(24);
    ArenaFree(memory);
    EXPECT_EQ(CodeOf([&] { ArenaFree(memory); }), kErrDamagedArena);
}

TEST_F(ArenaDamage, OverwrittenHeaderTagRaisesDamagedArena) {
    auto* memory = static_cast<uint8_t*>(ArenaAlloc(24));
    const uint32_t bad = 0x12345678;
    std::memcpy(memory - kArenaHeaderBytes, &bad, sizeof bad);
    EXPECT_EQ(CodeOf([&] { ArenaFree(memory); }), kErrDamagedArena);
}

TEST_F(ArenaDamage, PointerInsideABlockRaisesDamagedArena) {
    auto* memory = static_cast<uint8_t*>(ArenaAlloc(64));
    ArenaAlloc(1);
    EXPECT_EQ(CodeOf([&] { ArenaFree(memory + 4); }), kErrDamagedArena);
}

TEST_F(ArenaDamage, OverwrittenEndMarkerRaisesDamagedArena) {
    auto* memory = static_cast<uint8_t*>(ArenaAlloc(20));  // a 32-byte block at the top
    uint8_t* endMarker = memory - kArenaHeaderBytes + GetBlockSize(memory);
    const uint32_t bad = 0;
    std::memcpy(endMarker, &bad, sizeof bad);
    EXPECT_EQ(CodeOf([] { ArenaAlloc(20); }), kErrDamagedArena);
}

TEST_F(ArenaDamage, FreeChainLinkOffTheGridRaisesDamagedArena) {
    auto* memory = static_cast<uint8_t*>(ArenaAlloc(20));
    ArenaAlloc(1);
    ArenaFree(memory);
    const uint32_t badLink = 7;
    std::memcpy(memory - kArenaHeaderBytes + 8, &badLink, sizeof badLink);
    // Taking the block off its list follows the link.
    EXPECT_EQ(CodeOf([] { ArenaAlloc(20); }), kErrDamagedArena);
}

// Links and sizes whose sums pass 2^31 or 2^32: a link of 0xFFFFFFFC lies
// on the block grid and, added to the header's 12 bytes in 32 bits, would
// wrap to 8 and pass for a block inside the arena 4 GB past its end; a size
// below the least block (INT32_MIN) must not pass either. Each is refused
// before anything past the arena is read.
TEST_F(ArenaDamage, FreeChainLinksAndSizesPastTheArenaRaiseDamagedArena) {
    constexpr struct {
        int32_t field;  // bytes into the freed block's header: 4 the size, 8 the link
        uint32_t value;
    } kCases[] = {{8, 0xFFFFFFFCu}, {8, 0xFFFFFFF4u}, {8, 0x7FFFFFFCu}, {8, 3}, {4, 0x80000000u}, {4, 0xFFFFFFF8u}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.field << ": " << std::hex << c.value);
        auto* memory = static_cast<uint8_t*>(ArenaAlloc(20));
        ArenaAlloc(1);
        ArenaFree(memory);
        std::memcpy(memory - kArenaHeaderBytes + c.field, &c.value, sizeof c.value);
        EXPECT_EQ(CodeOf([] { ArenaAlloc(20); }), kErrDamagedArena);
        DisposeAll();
    }
}

// 64,000 << (index / 4), capped at 64,000 << 10 = 65,536,000.
TEST_F(ArenaAccounting, LaterArenasGrow) {
    constexpr struct {
        int32_t index;
        int32_t capacity;
    } kCases[] = {{0, 64000}, {3, 64000}, {4, 128000}, {7, 128000}, {8, 256000},
                  {39, 32768000}, {40, 65536000}, {59, 65536000}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(ArenaMinCapacity(c.index), c.capacity);
    }
}

// Freed 32- and 64-byte blocks: a 20-byte request (32-byte block) takes the
// 32-byte one although the 64-byte block was freed last and would come first
// on a single chain.
TEST_F(ArenaAccounting, FreedBlockOfTheSmallestFittingSizeServes) {
    void* small = ArenaAlloc(20);
    ArenaAlloc(1);
    void* large = ArenaAlloc(52);
    ArenaAlloc(1);
    ArenaFree(small);
    ArenaFree(large);
    EXPECT_EQ(ArenaAlloc(20), small);
    EXPECT_EQ(GetArenaInfo(0).freeBlocks, 1);
    EXPECT_EQ(GetArenaInfo(0).freeBytes, 64);
}

TEST_F(ArenaAccounting, DisposedPathReturnsItsBlocks) {
    EnginePath* path = NewPath();
    AddPolygon(path, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    const int32_t used = GetArenaInfo(0).used;
    // The path record, one contour, its start record and four segments.
    const int64_t blocks = GetBlockSize(path) + GetBlockSize(path->headContour) +
                           5 * int64_t(GetBlockSize(path->headContour->firstSegment));
    DisposePath(path);
    EXPECT_EQ(GetArenaInfo(0).freeBlocks, 7);
    EXPECT_EQ(GetArenaInfo(0).freeBytes, blocks);
    // The same path again takes the same blocks and nothing from the top.
    path = NewPath();
    AddPolygon(path, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    EXPECT_EQ(GetArenaInfo(0).freeBlocks, 0);
    EXPECT_EQ(GetArenaInfo(0).used, used);
}

TEST_F(ArenaAccounting, PathOfAMillionSegmentsBuilds) {
    EnginePath* path = NewPath();
    MoveTo(path, 0, 0);
    for (int i = 1; i <= 1000000; ++i)
        LineTo(path, float(i % 1000), float(i / 1000 + (i % 2)));
    EXPECT_EQ(path->headContour->segmentCount, 1000001);
    EXPECT_LT(GetArenaCount(), kArenaMaxCount);
}

// The allocation rule written out on its own: per arena, freed blocks wait
// newest first on a list per block size up to 512 bytes and on one list of
// larger blocks; a request takes the head of the smallest non-empty small
// list that fits, else the first large block that fits, else the arena's
// top, trying each arena in turn and then a new one; a block at least twice
// the request gives its remainder back to the list of the remainder's size.
// Seeded runs of allocations and frees must land every block where the rule
// says, and the arenas' accounts must follow.
class CArenaRuleModel {
public:
    struct Block {
        int32_t arena;
        uint32_t offset;  // of the header
        int32_t size;
    };
    // Where the rule puts a request of `bytes`; `base` of a new arena comes
    // from the first block the real arena hands out.
    Block Allocate(size_t bytes) {
        const int32_t size = int32_t((bytes + 12 + 7) & ~size_t(7));
        for (int32_t i = 0; i < int32_t(m_arenas.size()); ++i) {
            Arena& arena = m_arenas[size_t(i)];
            if (size <= 512)
                for (int32_t c = size; c <= 512; c += 8)
                    if (!arena.small[size_t(c)].empty()) {
                        const uint32_t offset = arena.small[size_t(c)].back();
                        arena.small[size_t(c)].pop_back();
                        return Take(i, offset, c, size);
                    }
            for (size_t k = 0; k < arena.large.size(); ++k)
                if (arena.large[k].second >= size) {
                    const auto [offset, blockSize] = arena.large[k];
                    arena.large.erase(arena.large.begin() + ptrdiff_t(k));
                    return Take(i, offset, blockSize, size);
                }
            if (size < arena.capacity - arena.used) {
                const uint32_t offset = 4 + uint32_t(arena.used);
                arena.used += size;
                return {i, offset, size};
            }
        }
        Arena arena;
        arena.capacity = std::max(size, ArenaMinCapacity(int32_t(m_arenas.size())));
        arena.used = size;
        m_arenas.push_back(std::move(arena));
        return {int32_t(m_arenas.size()) - 1, 4, size};
    }
    void Free(const Block& block) { Push(m_arenas[size_t(block.arena)], block.offset, block.size); }
    ArenaInfo Info(int32_t index) const {
        const Arena& arena = m_arenas[size_t(index)];
        ArenaInfo info = {arena.capacity, arena.used, 0, 0};
        for (const auto& list : arena.small)
            for (size_t k = 0; k < list.size(); ++k) {
                ++info.freeBlocks;
                info.freeBytes += m_sizes.at({index, list[k]});
            }
        for (const auto& [offset, size] : arena.large) {
            ++info.freeBlocks;
            info.freeBytes += size;
        }
        return info;
    }
    int32_t Count() const { return int32_t(m_arenas.size()); }

private:
    struct Arena {
        int32_t capacity = 0;
        int32_t used = 0;
        std::vector<std::vector<uint32_t>> small = std::vector<std::vector<uint32_t>>(513);
        std::vector<std::pair<uint32_t, int32_t>> large;  // head first
    };
    Block Take(int32_t index, uint32_t offset, int32_t blockSize, int32_t size) {
        if (blockSize >= 2 * size) {
            Push(m_arenas[size_t(index)], offset + uint32_t(size), blockSize - size);
            blockSize = size;
        }
        return {index, offset, blockSize};
    }
    void Push(Arena& arena, uint32_t offset, int32_t size) {
        const int32_t index = int32_t(&arena - m_arenas.data());
        m_sizes[{index, offset}] = size;
        if (size <= 512)
            arena.small[size_t(size)].push_back(offset);
        else
            arena.large.insert(arena.large.begin(), {offset, size});
    }
    std::vector<Arena> m_arenas;
    std::map<std::pair<int32_t, uint32_t>, int32_t> m_sizes;
};

TEST_F(ArenaAccounting, BlocksLandWhereTheRuleSays) {
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        DisposeAll();
        std::mt19937 random(seed);
        CArenaRuleModel model;
        std::vector<uint8_t*> bases;  // each arena's base, learnt from its first block
        std::vector<std::pair<void*, CArenaRuleModel::Block>> live;
        for (int step = 0; step < 6000; ++step) {
            if (live.empty() || random() % 100 < 55) {
                // Mostly record sizes, some scratch lists past the small lists.
                const size_t bytes = random() % 10 < 8 ? 1 + random() % 200 : 500 + random() % 3000;
                const CArenaRuleModel::Block want = model.Allocate(bytes);
                void* memory = ArenaAlloc(bytes);
                if (want.arena == int32_t(bases.size()))
                    bases.push_back(static_cast<uint8_t*>(memory) - want.offset - kArenaHeaderBytes);
                ASSERT_EQ(GetArenaCount(), model.Count());
                ASSERT_EQ(memory, bases[size_t(want.arena)] + want.offset + kArenaHeaderBytes) << "step " << step;
                ASSERT_EQ(GetBlockSize(memory), want.size);
                live.emplace_back(memory, want);
            } else {
                const size_t k = random() % live.size();
                ArenaFree(live[k].first);
                model.Free(live[k].second);
                live[k] = live.back();
                live.pop_back();
            }
            if (step % 250 == 0)
                for (int32_t i = 0; i < model.Count(); ++i) {
                    const ArenaInfo got = GetArenaInfo(i), want = model.Info(i);
                    ASSERT_EQ(got.capacity, want.capacity);
                    ASSERT_EQ(got.used, want.used);
                    ASSERT_EQ(got.freeBlocks, want.freeBlocks);
                    ASSERT_EQ(got.freeBytes, want.freeBytes);
                }
        }
        // The runs reach a second arena and the list of large blocks.
        EXPECT_GE(model.Count(), 2);
    }
}

using ArenaAbort = PathEngineTest;

TEST_F(ArenaAbort, HookAnsweringTrueRaisesAborted) {
    ArenaAlloc(8);  // the arena exists: one check per allocation from here
    static int calls = 0;
    calls = 0;
    SetAbortHook([] { return ++calls > 1; });
    EXPECT_EQ(CodeOf([] { ArenaAlloc(8); }), 0u);  // first check answers false
    EXPECT_EQ(CodeOf([] { ArenaAlloc(8); }), kErrAborted);
    SetAbortChecks(false);
    EXPECT_EQ(CodeOf([] { ArenaAlloc(8); }), 0u);
}

TEST_F(ArenaAbort, AbortAfterNewArenaMemoryKeepsNothing) {
    // The check inside SystemAlloc runs after the heap answered; the memory
    // goes back rather than leaking (the sanitizer's leak check watches).
    static int calls = 0;
    calls = 0;
    SetAbortHook([] { return ++calls == 2; });
    EXPECT_EQ(CodeOf([] { ArenaAlloc(8); }), kErrAborted);
    EXPECT_EQ(GetArenaCount(), 0);
}

}  // namespace
