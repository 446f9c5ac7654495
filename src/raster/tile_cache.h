#pragma once

#include <cstdint>

#include "framework/core/object.h"
#include "raster/pixel_shared_storage.h"

// Blocks of 128 x 128 32-bit pixels (65,536 bytes) whose memory is allocated
// on the first lock, with an initial content (one colour, or one byte
// repeated) that stays pending and costs nothing until then. Locks are
// counted; a tile whose count drops to 0 goes to the front of one
// process-wide list of unlocked tiles, most recently unlocked first. Nothing
// walks the list to evict tiles: it orders them for such a policy and is kept
// by Lock, Unlock, Purge and ResetLruList only. The list and the live-tile
// count are plain globals: one thread at a time.
class CTile : public CRkObject {
public:
    static constexpr int32_t kSide = 128;
    static constexpr int32_t kPixelCount = kSide * kSide;
    static constexpr int32_t kByteCount = kPixelCount * 4;
    static constexpr int32_t kMaxLockGroup = 128;

    // Flag bits answered by Lock and GetFlags.
    static constexpr uint8_t kByteOrderSwapped = 1;
    static constexpr uint8_t kFillPending = 2;
    static constexpr uint8_t kRepeatedByte = 4;

    // A tile whose pending content is every pixel = colour. The caller holds
    // the only reference; EOutOfMem when allocation fails.
    static TRkPtr<CTile> Create(uint32_t colour);
    // A tile whose pending content is every byte = value (fill value
    // value * 0x01010101).
    static TRkPtr<CTile> CreateUniformBytes(uint8_t value);

    // Frees the storage and takes the tile off the list, locked or not.
    ~CTile() override;

    // Allocates the storage when there is none (EOutOfMem on failure, the
    // tile unchanged); with fill set, a pending content is written into it.
    // Either way the content is no longer pending: a lock without fill tells
    // the tile the caller writes all of it. Takes the tile off the list and
    // counts the lock; answers the flags.
    uint8_t Lock(bool fill);
    // Counts a lock off; the last one puts the tile at the front of the list.
    // Does nothing on a tile that is not locked.
    void Unlock();

    // Locks count tiles (at most kMaxLockGroup, else EBadParam with nothing
    // locked; below 1 nothing). With skipPending a tile whose content is still
    // pending is left unlocked (locked[i] = 0) for the caller to take its fill
    // value as uniform content; other tiles are locked with fill = !noFill
    // (locked[i] = 1). Null entries are left unlocked. When a lock fails the
    // tiles this call locked are unlocked again before the failure goes on.
    static void LockTiles(CTile* const* tiles, int32_t count, bool skipPending, bool noFill,
                          uint8_t* locked);
    // Unlocks tiles[i] where it is not null and locked[i] is set.
    static void UnlockTiles(CTile* const* tiles, int32_t count, const uint8_t* locked);

    // Reverses the four bytes of every pixel (A R G B becomes B G R A) and
    // sets kByteOrderSwapped. EBadParam when the tile holds no storage.
    void SwapByteOrder();
    // Frees the storage and takes the tile off the list; a purged tile keeps
    // no content and is not pending again. EBadParam (tile unchanged) while
    // locked.
    void Purge();

    // Empties the unlocked list, unlinking every tile on it.
    static void ResetLruList();

    // The pixels, row-major with 128-pixel rows; null until locked and after
    // a purge. Writable while locked.
    uint32_t* GetPixels() { return m_storage.IsEmpty() ? nullptr : m_storage.MakeWritable(); }
    uint32_t GetFillValue() const { return m_fillValue; }
    uint8_t GetFlags() const { return m_flags; }
    bool IsFillPending() const { return (m_flags & kFillPending) != 0; }
    int32_t GetLockCount() const { return m_lockCount; }

    // Inspection of the process-wide state. Links are non-owning.
    static int32_t GetLiveTileCount();
    static int32_t GetLruCount();
    static CTile* GetLruFront();
    static CTile* GetLruBack();
    CTile* GetNewer() const { return m_newer; }
    CTile* GetOlder() const { return m_older; }

private:
    CTile(uint32_t fillValue, bool repeatedByte);
    bool IsListed() const;
    void TakeOffList();
    void PutAtFront();

    TSharedStorage<uint32_t> m_storage;  // never shared; empty until locked
    uint32_t m_fillValue;
    uint8_t m_flags;
    CTile* m_newer = nullptr;  // towards the front of the unlocked list; not owned
    CTile* m_older = nullptr;  // towards the back; not owned
    int32_t m_lockCount = 0;
};

// Holds the lock of one tile for a scope. With skipPending a tile whose
// content is still pending is not locked (WasLocked is false; use its fill
// value); noFill locks without writing a pending content.
class CTileLockGuard {
public:
    CTileLockGuard(CTile* tile, bool skipPending, bool noFill);
    ~CTileLockGuard();
    CTileLockGuard(const CTileLockGuard&) = delete;
    CTileLockGuard& operator=(const CTileLockGuard&) = delete;

    bool WasLocked() const { return m_locked != 0; }

private:
    CTile* m_tile;  // borrowed from the caller; may be null
    uint8_t m_locked = 0;
};
