/*
 * Exercises a lockable memory block through its counted handle, and the raw locked-block allocator
 * beside it. A block is created, locked, written, unlocked and resized, with sizes and lock counts
 * read back between steps. A lock guard holds one lock for its own lifetime.
 */
#include "framework/files/memory_handle.h"

#include <cstring>

#include <gtest/gtest.h>

#include "framework/core/errors.h"

namespace {

TEST(MemoryHandle, LocksCountAndResizeKeepsBytes) {
    TRkPtr<CRkHandle> handle = CRkHandle::Create(4);
    EXPECT_EQ(handle->GetSize(), 4u);
    auto* bytes = static_cast<unsigned char*>(handle->Lock());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(handle->GetLockCount(), 1);
    std::memcpy(bytes, "abcd", 4);
    handle->Unlock();
    EXPECT_EQ(handle->GetLockCount(), 0);
    // Unbalanced unlocks leave the count at zero.
    handle->Unlock();
    EXPECT_EQ(handle->GetLockCount(), 0);
    handle->Resize(1000);
    EXPECT_EQ(handle->GetSize(), 1000u);
    CRkHandleLock lock(handle);
    EXPECT_EQ(std::memcmp(lock.GetBytes(), "abcd", 4), 0);
    // Growing from 4 to 1000 bytes must zero the new tail; index 999 is its last byte.
    EXPECT_EQ(lock.GetBytes()[999], 0);
    EXPECT_EQ(handle->GetLockCount(), 1);
}

TEST(MemoryHandle, FailuresThrowTheirClasses) {
    TRkPtr<CRkHandle> handle = CRkHandle::Create(8);
    EXPECT_THROW(handle->Resize(0), EBadParam);
    EXPECT_THROW(CRkHandleLock(TRkPtr<CRkHandle>()), EBadParam);
    {
        CRkHandleLock held(handle);
        // A locked block cannot move.
        EXPECT_THROW(handle->Resize(1 << 20), EOutOfMem);
        EXPECT_EQ(handle->GetSize(), 8u);
    }
    EXPECT_EQ(handle->GetLockCount(), 0);
    // The factories differ at zero: CreateAtLeastOne raises the request to 1 byte, while Create
    // keeps an empty block.
    EXPECT_EQ(CRkHandle::CreateAtLeastOne(0)->GetSize(), 1u);
    EXPECT_EQ(CRkHandle::Create(0)->GetSize(), 0u);
}

TEST(MemoryHandle, DroppingALockedHandleFreesIt) {
    TRkPtr<CRkHandle> handle = CRkHandle::Create(16);
    // Two locks are left outstanding, so the release below meets a block with lock count 2.
    handle->Lock();
    handle->Lock();
    EXPECT_EQ(handle->GetLockCount(), 2);
    handle.Reset();  // ASan reports a leak or double free if this goes wrong
}

TEST(MemoryLockedBlocks, AllocateAndFree) {
    EXPECT_EQ(URkMem::AllocLocked(0), nullptr);
    EXPECT_EQ(URkMem::AllocLocked(-5), nullptr);
    auto* bytes = static_cast<unsigned char*>(URkMem::AllocLocked(300));
    ASSERT_NE(bytes, nullptr);
    bytes[299] = 1;
    URkMem::FreeLocked(bytes);
    URkMem::FreeLocked(nullptr);
}

}  // namespace
