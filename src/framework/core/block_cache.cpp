#include "framework/core/block_cache.h"

namespace UBlockCache::Detail {

constinit CKeptList gKept[kClassCount] = {};
constinit uint32_t gKeptLimit = kKeptPerClass;

namespace {

// A library unloaded with blocks kept would lose them with its data. The
// blocks go when its statics are destroyed; objects other statics release
// after that are freed straight away.
struct CFreeKeptAtUnload {
    CFreeKeptAtUnload() = default;
    CFreeKeptAtUnload(const CFreeKeptAtUnload&) = delete;
    CFreeKeptAtUnload& operator=(const CFreeKeptAtUnload&) = delete;
    ~CFreeKeptAtUnload() {
        gKeptLimit = 0;
        UBlockCache::Trim();
    }
};

CFreeKeptAtUnload gFreeKeptAtUnload;

}  // namespace

// Every block of a class has the class's full size, so any request of the
// class can take it.
void* AllocateFresh(size_t bytes) noexcept {
    return ::operator new(bytes <= kMaxBlockBytes ? (ClassOf(bytes) + 1) * kClassBytes : bytes, std::nothrow);
}

void FreeBlock(void* block) noexcept { ::operator delete(block); }

}  // namespace UBlockCache::Detail

uint32_t UBlockCache::GetKeptCount(size_t bytes) noexcept {
    return bytes > kMaxBlockBytes ? 0 : Detail::gKept[Detail::ClassOf(bytes)].count;
}

void UBlockCache::Trim() noexcept {
    for (size_t index = 0; index < Detail::kClassCount; ++index) {
        Detail::CKeptList& list = Detail::gKept[index];
        while (list.count != 0) {
            void* const block = list.blocks[--list.count];
            Detail::Unpoison(block, index);
            Detail::FreeBlock(block);
        }
    }
}
