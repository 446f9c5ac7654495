#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// The path engine's allocator. Up to 60 arenas, taken from the heap on
// demand and returned only by ReleaseArenas (UPathEngine::DisposeAll). The
// first four hold at least 64,000 usable bytes each; later ones grow (see
// ArenaMinCapacity), since 64-bit records would fill 60 arenas of 64,000
// bytes with one path of 70,000 segments. Each block starts with a 12-byte
// header {tag, size, next}; `next` is the in-arena offset of the next free
// block, so the header stays 12 bytes on a 64-bit build. Block sizes are
// multiples of 8 and the caller's memory is 8-byte aligned. Freed blocks are
// never merged; they wait on per-size lists of their arena.
//
// Engine state is process-wide and unlocked: one thread at a time.
namespace UPathEngine {

constexpr uint32_t kArenaTagInUse = 0xBEEFDEAD;
constexpr uint32_t kArenaTagFree = 0x2B2BD000;  // freed blocks and the end marker
constexpr int32_t kArenaHeaderBytes = 12;
constexpr int32_t kArenaMinCapacity = 64000;
constexpr int32_t kArenaMaxCount = 60;

// Throws EZelErr carrying the engine code (8199 to 8203) and no message.
[[noreturn]] void RaiseError(uint32_t code);

// Memory for n bytes, not cleared. Raises 8199 when the heap fails or all 60
// arenas are full, 8203 when a header it must step over lost its tag, 8201
// when the abort hook answers true.
void* ArenaAlloc(size_t bytes);
// Returns a block to its arena's free chain. Null and memory that lies in no
// arena are ignored (nothing is read); a block whose tag is not "in use"
// (double free, overwritten header) raises 8203.
void ArenaFree(void* memory);
// Hands every arena back to the heap. Every record becomes invalid.
void ReleaseArenas();

// The heap under the arenas. SystemAlloc raises 8199 on failure and then runs
// the abort check (memory is returned when that throws).
void* SystemAlloc(size_t bytes);
void SystemFree(void* memory);

// Calls the abort hook when one is set and checks are on; true raises 8201.
void CheckAbort();
using AbortHook = bool (*)();
// Nothing in the library sets a hook; tests and hosts may.
void SetAbortHook(AbortHook hook);
void SetAbortChecks(bool enabled);

// True when `memory` is the start of an in-use block of at least `bytes`
// caller bytes in a live arena. Reads only memory inside an arena, so a
// stale handle can be refused without touching freed heap memory.
bool IsLiveBlock(const void* memory, size_t bytes);

// A record constructed in arena memory, value-initialised.
template <class T>
T* NewRecord() {
    return ::new (ArenaAlloc(sizeof(T))) T();
}

// The least capacity of a new arena at this table index: 64,000 for indexes
// 0 to 3, doubled every four indexes up to 64,000 x 2^10.
int32_t ArenaMinCapacity(int32_t index);

// Inspection, for tests and diagnostics.
struct ArenaInfo {
    int32_t capacity;
    int32_t used;
    int32_t freeBlocks;
    int64_t freeBytes;
};
int32_t GetArenaCount();
ArenaInfo GetArenaInfo(int32_t index);
// The whole block size (header included) recorded in front of `memory`.
int32_t GetBlockSize(const void* memory);

}  // namespace UPathEngine
