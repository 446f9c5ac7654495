/*
 * Wraps the platform's global memory blocks in a reference-counted object, a scope guard and a
 * pair of raw allocation functions. CRkHandle reaches its block through Block, which refuses a
 * missing one, and keeps its own lock count beside the platform's; CRkHandleLock pairs one Lock
 * with one Unlock. Pointers from AllocLocked stand apart from these objects and go back through
 * FreeLocked.
 */
#include "framework/files/memory_handle.h"

#include "framework/core/errors.h"

TRkPtr<CRkHandle> CRkHandle::Create(uint32_t size) {
    TRkPtr<CRkHandle> handle = RkAdopt(new (std::nothrow) CRkHandle());
    handle->m_handle = platform::GlobalAlloc(platform::kGlobalMovable, size);
    if (handle->m_handle == nullptr)
        throw ELastError();
    return handle;
}

TRkPtr<CRkHandle> CRkHandle::CreateAtLeastOne(uint32_t size) { return Create(size == 0 ? 1 : size); }

CRkHandle::~CRkHandle() {
    if (m_lockCount > 0)
        platform::GlobalUnlock(m_handle);
    platform::GlobalFree(m_handle);
}

platform::GlobalHandle CRkHandle::Block() const {
    if (m_handle == nullptr)
        throw EBadParam();
    return m_handle;
}

// Blocks are created and resized with 32-bit sizes only.
uint32_t CRkHandle::GetSize() const { return uint32_t(platform::GlobalSize(Block())); }

void* CRkHandle::Lock() {
    void* address = platform::GlobalLock(Block());
    // Counted only after success, so each count stands for a lock that was really taken.
    if (address != nullptr)
        ++m_lockCount;
    return address;
}

void CRkHandle::Unlock() {
    platform::GlobalHandle block = Block();
    if (m_lockCount <= 0)
        return;
    --m_lockCount;
    platform::GlobalUnlock(block);
}

void CRkHandle::Resize(uint32_t size) {
    platform::GlobalHandle block = Block();
    if (size == 0)
        throw EBadParam();
    if (platform::GlobalReAlloc(block, size) == nullptr)
        throw EOutOfMem();
}

CRkHandleLock::CRkHandleLock(TRkPtr<CRkHandle> handle) : m_handle(std::move(handle)) {
    if (!m_handle)
        throw EBadParam();
    m_pointer = m_handle->Lock();
    if (m_pointer == nullptr)
        throw EOutOfMem();
}

CRkHandleLock::~CRkHandleLock() {
    // A constructor that throws never leads here, so a failed lock is not unlocked.
    if (m_pointer != nullptr)
        m_handle->Unlock();
}

namespace URkMem {

void* AllocLocked(int64_t size) {
    // The 64-bit parameter lets negative and over-large sizes be refused before the cast: -1 and
    // 0x100000000 both give null.
    if (size < 1 || size > int64_t(UINT32_MAX))
        return nullptr;
    platform::GlobalHandle block = platform::GlobalAlloc(platform::kGlobalFixed, size_t(size));
    return block ? platform::GlobalLock(block) : nullptr;
}

void FreeLocked(void* address) {
    if (address == nullptr)
        return;
    platform::GlobalHandle block = platform::GlobalHandleOf(address);
    platform::GlobalUnlock(block);
    platform::GlobalFree(block);
}

}  // namespace URkMem
