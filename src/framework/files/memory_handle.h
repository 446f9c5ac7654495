#pragma once

#include <cstdint>

#include "framework/core/object.h"
#include "platform/global_memory.h"

// A reference-counted movable memory block with a lock count. Its address is
// valid only while it is locked; a locked block cannot be resized past what it
// holds. Every operation throws EBadParam when there is no block.
class CRkHandle final : public CRkObject {
public:
    // A block of size bytes, zero-filled. A failed block throws ELastError
    // (8); a failed object throws EOutOfMem.
    static TRkPtr<CRkHandle> Create(uint32_t size);
    // A block of max(size, 1) bytes.
    static TRkPtr<CRkHandle> CreateAtLeastOne(uint32_t size);

    uint32_t GetSize() const;
    // The address with the lock count raised, or null when locking fails (the
    // count is then left as it was).
    void* Lock();
    // Lowers the lock count; an unlocked block is left alone.
    void Unlock();
    // Size 0 throws EBadParam; a failure throws EOutOfMem and leaves the block.
    // Bytes beyond the old size read as zero.
    void Resize(uint32_t size);
    int32_t GetLockCount() const noexcept { return m_lockCount; }

    // Unlocks once when still locked, then frees the block.
    ~CRkHandle() override;

private:
    CRkHandle() noexcept = default;
    platform::GlobalHandle Block() const;

    platform::GlobalHandle m_handle = nullptr;
    int32_t m_lockCount = 0;
};

// Keeps a handle locked for a scope and holds a reference to it.
class CRkHandleLock {
public:
    // Null throws EBadParam; a failed lock throws EOutOfMem.
    explicit CRkHandleLock(TRkPtr<CRkHandle> handle);
    ~CRkHandleLock();
    CRkHandleLock(const CRkHandleLock&) = delete;
    CRkHandleLock& operator=(const CRkHandleLock&) = delete;

    void* GetPointer() const noexcept { return m_pointer; }
    unsigned char* GetBytes() const noexcept { return static_cast<unsigned char*>(m_pointer); }

private:
    TRkPtr<CRkHandle> m_handle;
    void* m_pointer = nullptr;
};

namespace URkMem {
// A fixed block of size bytes, locked; null for a size below 1 or when
// memory runs out. Release it with FreeLocked.
void* AllocLocked(int64_t size);
// Unlocks and frees a block from AllocLocked; null does nothing.
void FreeLocked(void* address);
}  // namespace URkMem
