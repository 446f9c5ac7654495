#include "geometry/path_arena.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "framework/core/errors.h"
#include "geometry/path_records.h"

namespace UPathEngine {
namespace {

// The first header sits 4 bytes into the heap block, so every header lies at
// 4 mod 8 and the caller's memory (header + 12) at 0 mod 8. Offset 0 then
// names no block and serves as the null link.
constexpr uint32_t kFirstBlockOffset = 4;
constexpr int32_t kBlockAlign = 8;
constexpr int32_t kMinBlockBytes = 16;
// Far above any record or scratch list the engine asks for; keeps the block
// arithmetic inside 32 bits.
constexpr size_t kMaxRequestBytes = size_t(1) << 30;

struct BlockHeader {
    uint32_t tag;
    int32_t size;   // whole block, header included
    uint32_t next;  // offset from the arena base of the next free block, 0 for none
};
static_assert(sizeof(BlockHeader) == kArenaHeaderBytes);

// Freed blocks wait on per-size lists so that a request takes the first
// block that fits without walking every smaller one: one list per block size
// from 16 to 512 bytes (the records), and one first-fit list for the rest.
constexpr int32_t kSmallClassLimit = 512;
constexpr int kSmallClassCount = (kSmallClassLimit - kMinBlockBytes) / kBlockAlign + 1;
constexpr int kLargeClass = kSmallClassCount;
constexpr int kFreeClassCount = kSmallClassCount + 1;
static_assert(kFreeClassCount <= 64, "the non-empty mask is one 64-bit word");

// Every block size asked about is at least kMinBlockBytes.
int FreeClassOf(int32_t blockSize) {
    return blockSize > kSmallClassLimit ? kLargeClass : int(uint32_t(blockSize - kMinBlockBytes) / kBlockAlign);
}

struct EngineArena {
    uint8_t* base;
    uint32_t freeLists[kFreeClassCount];  // offsets of the first freed block per class, 0 when empty
    uint64_t nonEmpty;                    // bit c set while list c holds a block
    int32_t capacity;                     // usable bytes
    int32_t used;                         // bytes handed out from the top; the end marker follows
};

struct ArenaTable {
    EngineArena arenas[kArenaMaxCount];
    int32_t count;
    AbortHook abortHook;
    bool abortChecks;
};

ArenaTable g_table = {{}, 0, nullptr, true};

BlockHeader* HeaderAt(const EngineArena& arena, uint32_t offset) {
    return reinterpret_cast<BlockHeader*>(arena.base + offset);
}

uint32_t TopOffset(const EngineArena& arena) { return kFirstBlockOffset + uint32_t(arena.used); }

// The arena whose handed-out range holds `memory` as a caller pointer, or null.
// Compares addresses as integers: the pointer may come from anywhere.
// The ranges are disjoint, so the arena found last is asked first.
int32_t g_lastFound = 0;

bool HoldsCallerPointer(const EngineArena& arena, uintptr_t address) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(arena.base) + kFirstBlockOffset;
    const uintptr_t end = begin + uint32_t(arena.used);
    return address >= begin + kArenaHeaderBytes && address < end;
}

EngineArena* FindArena(const void* memory, uint32_t& headerOffset) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(memory);
    int32_t found = -1;
    if (g_lastFound < g_table.count && HoldsCallerPointer(g_table.arenas[g_lastFound], address)) {
        found = g_lastFound;
    } else {
        for (int32_t i = 0; i < g_table.count; ++i)
            if (HoldsCallerPointer(g_table.arenas[i], address)) {
                found = g_lastFound = i;
                break;
            }
    }
    if (found < 0)
        return nullptr;
    EngineArena& arena = g_table.arenas[found];
    headerOffset = uint32_t(address - reinterpret_cast<uintptr_t>(arena.base)) - kArenaHeaderBytes;
    return &arena;
}

// A header whose size keeps its block on the grid and inside the handed-out
// range; `relative` is the header's offset past the first block, already
// known to lie on the grid with room for the header.
[[gnu::always_inline]] inline bool HasPlausibleSize(const EngineArena& arena, uint32_t relative, int32_t size) {
    // A size below the least block wraps far past the range.
    return uint32_t(size) - uint32_t(kMinBlockBytes) <= uint32_t(INT32_MAX - kMinBlockBytes) &&
           (size & (kBlockAlign - 1)) == 0 && uint64_t(relative) + uint32_t(size) <= uint64_t(uint32_t(arena.used));
}

// A header at `offset` that lies on the block grid and whose size keeps the
// block inside the handed-out range.
// Every allocation and free asks this, so it is kept inline.
[[gnu::always_inline]] inline bool IsPlausibleBlock(const EngineArena& arena, uint32_t offset) {
    // An offset below the first block wraps far past the handed-out range.
    const uint32_t relative = offset - kFirstBlockOffset;
    if ((relative & uint32_t(kBlockAlign - 1)) != 0 || uint64_t(relative) + kArenaHeaderBytes > uint32_t(arena.used))
        return false;
    return HasPlausibleSize(arena, relative, HeaderAt(arena, offset)->size);
}

// A header FindArena placed: it lies inside the handed-out range with room
// for itself, so only its grid and its size are left to check.
[[gnu::always_inline]] inline bool IsPlausibleFoundBlock(const EngineArena& arena, uint32_t offset) {
    const uint32_t relative = offset - kFirstBlockOffset;
    return (relative & uint32_t(kBlockAlign - 1)) == 0 && HasPlausibleSize(arena, relative, HeaderAt(arena, offset)->size);
}

void PushFree(EngineArena& arena, uint32_t offset, BlockHeader& block) {
    const int freeClass = FreeClassOf(block.size);
    block.tag = kArenaTagFree;
    block.next = arena.freeLists[freeClass];
    arena.freeLists[freeClass] = offset;
    arena.nonEmpty |= uint64_t(1) << freeClass;
}

// Checks a free-list link before it is followed. A list longer than the
// arena has blocks, or a link off the block grid, means a damaged arena.
[[gnu::always_inline]] inline BlockHeader* FreeBlockAt(const EngineArena& arena, uint32_t offset, int64_t& stepsLeft) {
    if (--stepsLeft < 0 || !IsPlausibleBlock(arena, offset))
        RaiseError(kErrDamagedArena);
    BlockHeader* block = HeaderAt(arena, offset);
    if (block->tag != kArenaTagFree)
        RaiseError(kErrDamagedArena);
    return block;
}

// Takes the block at *link off its list; a block at least twice the request
// is split and its remainder goes back on the list of its own size.
[[gnu::always_inline]] inline void* TakeFreeBlock(EngineArena& arena, uint32_t* link, int freeClass, int32_t blockSize) {
    const uint32_t offset = *link;
    BlockHeader* block = HeaderAt(arena, offset);
    if (block->next != 0 && !IsPlausibleBlock(arena, block->next))
        RaiseError(kErrDamagedArena);
    *link = block->next;
    if (arena.freeLists[freeClass] == 0)
        arena.nonEmpty &= ~(uint64_t(1) << freeClass);
    // Doubled in 64 bits: twice a block near the 1 GiB cap exceeds int32.
    if (int64_t(block->size) >= 2 * int64_t(blockSize)) {
        const uint32_t restOffset = offset + uint32_t(blockSize);
        BlockHeader* rest = HeaderAt(arena, restOffset);
        *rest = {kArenaTagFree, block->size - blockSize, 0};
        PushFree(arena, restOffset, *rest);
        block->size = blockSize;
    }
    block->tag = kArenaTagInUse;
    block->next = 0;
    return reinterpret_cast<uint8_t*>(block) + kArenaHeaderBytes;
}

// The head of a small list. Its offset was checked when it was linked (the
// place of a freed block, a split's remainder, or a link checked before it
// was followed), so only the header it names is checked.
[[gnu::always_inline]] inline void* TakeListHead(EngineArena& arena, int freeClass, int32_t blockSize) {
    const uint32_t offset = arena.freeLists[freeClass];
    const BlockHeader* block = HeaderAt(arena, offset);
    if (block->tag != kArenaTagFree || !HasPlausibleSize(arena, offset - kFirstBlockOffset, block->size))
        RaiseError(kErrDamagedArena);
    return TakeFreeBlock(arena, &arena.freeLists[freeClass], freeClass, blockSize);
}

// First fit on the list of large blocks; null when none fits.
[[gnu::noinline]] void* TakeFirstLargeFit(EngineArena& arena, int32_t blockSize) {
    int64_t stepsLeft = arena.used / kMinBlockBytes + 1;
    uint32_t* link = &arena.freeLists[kLargeClass];
    while (*link != 0) {
        BlockHeader* block = FreeBlockAt(arena, *link, stepsLeft);
        if (block->size >= blockSize)
            return TakeFreeBlock(arena, link, kLargeClass, blockSize);
        link = &block->next;
    }
    return nullptr;
}

// Bump allocation at the end marker; the caller has checked the room.
void* TakeFromTop(EngineArena& arena, int32_t blockSize) {
    BlockHeader* block = HeaderAt(arena, TopOffset(arena));
    if (block->tag != kArenaTagFree)
        RaiseError(kErrDamagedArena);
    *block = {kArenaTagInUse, blockSize, 0};
    arena.used += blockSize;
    *HeaderAt(arena, TopOffset(arena)) = {kArenaTagFree, 0, 0};
    return reinterpret_cast<uint8_t*>(block) + kArenaHeaderBytes;
}

}  // namespace

// The least capacity of the arena at this index: 64,000 bytes for the first
// four, then doubling every four arenas up to 64,000 x 2^10, so that the
// table's 60 arenas hold about 1.5 GB while small paths stay in 64,000-byte
// arenas.
int32_t ArenaMinCapacity(int32_t index) {
    return kArenaMinCapacity << std::min(index / 4, 10);
}

void RaiseError(uint32_t code) {
    ThrowIfError(code);
    throw EInternalError();  // code 0 is no error; no caller passes it
}

namespace {

// A new arena at the end of the table, serving the request from its top.
[[gnu::noinline]] void* TakeFromNewArena(int32_t blockSize) {
    if (g_table.count == kArenaMaxCount)
        RaiseError(kErrOutOfMemory);
    const int32_t capacity = std::max(blockSize, ArenaMinCapacity(g_table.count));
    // Room for the alignment pad and for the end marker behind a full arena.
    auto* base = static_cast<uint8_t*>(SystemAlloc(size_t(capacity) + kFirstBlockOffset + kArenaHeaderBytes));
    EngineArena& arena = g_table.arenas[g_table.count++];
    arena = {base, {}, 0, capacity, 0};
    *HeaderAt(arena, kFirstBlockOffset) = {kArenaTagFree, 0, 0};
    return TakeFromTop(arena, blockSize);
}

// The small lists from the wanted class up; none for a large block.
uint64_t FittingClasses(int wanted) {
    return wanted < kLargeClass ? (~uint64_t(0) << wanted) & ~(uint64_t(1) << kLargeClass) : 0;
}

// Each arena in turn: the smallest non-empty small list that fits, else
// first fit on its list of large blocks, else its top.
[[gnu::noinline]] void* TakeAnywhere(int32_t blockSize) {
    const uint64_t fittingClasses = FittingClasses(FreeClassOf(blockSize));
    for (int32_t i = 0; i < g_table.count; ++i) {
        EngineArena& arena = g_table.arenas[i];
        if (const uint64_t fitting = arena.nonEmpty & fittingClasses; fitting != 0)
            return TakeListHead(arena, __builtin_ctzll(fitting), blockSize);
        if (arena.freeLists[kLargeClass] != 0)
            if (void* memory = TakeFirstLargeFit(arena, blockSize))
                return memory;
        if (blockSize < arena.capacity - arena.used)
            return TakeFromTop(arena, blockSize);
    }
    return TakeFromNewArena(blockSize);
}

}  // namespace

// Most requests are records the first arena's small lists hold: that first
// step of TakeAnywhere is made here, the rest there.
void* ArenaAlloc(size_t bytes) {
    if (bytes > kMaxRequestBytes)
        RaiseError(kErrOutOfMemory);
    const int32_t blockSize =
        int32_t((bytes + kArenaHeaderBytes + kBlockAlign - 1) & ~size_t(kBlockAlign - 1));
    CheckAbort();
    if (g_table.count > 0) {
        EngineArena& arena = g_table.arenas[0];
        if (const uint64_t fitting = arena.nonEmpty & FittingClasses(FreeClassOf(blockSize)); fitting != 0)
            return TakeListHead(arena, __builtin_ctzll(fitting), blockSize);
    }
    return TakeAnywhere(blockSize);
}

void ArenaFree(void* memory) {
    if (memory == nullptr)
        return;
    uint32_t offset = 0;
    EngineArena* arena = FindArena(memory, offset);
    if (arena == nullptr)
        return;
    if (!IsPlausibleFoundBlock(*arena, offset))
        RaiseError(kErrDamagedArena);
    BlockHeader* block = HeaderAt(*arena, offset);
    if (block->tag != kArenaTagInUse)
        RaiseError(kErrDamagedArena);
    PushFree(*arena, offset, *block);
}

void ReleaseArenas() {
    g_lastFound = 0;
    for (int32_t i = 0; i < g_table.count; ++i) {
        SystemFree(g_table.arenas[i].base);
        g_table.arenas[i] = {};
    }
    g_table.count = 0;
}

void* SystemAlloc(size_t bytes) {
    void* memory = std::malloc(bytes);
    if (memory == nullptr)
        RaiseError(kErrOutOfMemory);
    try {
        CheckAbort();
    } catch (...) {
        std::free(memory);
        throw;
    }
    return memory;
}

void SystemFree(void* memory) { std::free(memory); }

void CheckAbort() {
    if (g_table.abortHook != nullptr && g_table.abortChecks && g_table.abortHook())
        RaiseError(kErrAborted);
}

void SetAbortHook(AbortHook hook) { g_table.abortHook = hook; }

void SetAbortChecks(bool enabled) { g_table.abortChecks = enabled; }

bool IsLiveBlock(const void* memory, size_t bytes) {
    if (memory == nullptr || bytes > kMaxRequestBytes)
        return false;
    uint32_t offset = 0;
    const EngineArena* arena = FindArena(memory, offset);
    if (arena == nullptr || !IsPlausibleFoundBlock(*arena, offset))
        return false;
    const BlockHeader* block = HeaderAt(*arena, offset);
    return block->tag == kArenaTagInUse && uint64_t(block->size) >= bytes + kArenaHeaderBytes;
}

int32_t GetArenaCount() { return g_table.count; }

ArenaInfo GetArenaInfo(int32_t index) {
    ArenaInfo info = {0, 0, 0, 0};
    if (index < 0 || index >= g_table.count)
        return info;
    const EngineArena& arena = g_table.arenas[index];
    info.capacity = arena.capacity;
    info.used = arena.used;
    int64_t stepsLeft = arena.used / kMinBlockBytes + 1;
    for (uint32_t head : arena.freeLists)
        for (uint32_t offset = head; offset != 0; offset = HeaderAt(arena, offset)->next) {
            ++info.freeBlocks;
            info.freeBytes += FreeBlockAt(arena, offset, stepsLeft)->size;
        }
    return info;
}

int32_t GetBlockSize(const void* memory) {
    uint32_t offset = 0;
    const EngineArena* arena = FindArena(memory, offset);
    if (arena == nullptr)
        return 0;
    return HeaderAt(*arena, offset)->size;
}

}  // namespace UPathEngine
