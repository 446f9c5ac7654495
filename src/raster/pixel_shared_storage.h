#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "framework/core/mem_utils.h"
#include "framework/core/object.h"
#include "raster/pixel_block_pool.h"

// Copy-on-write storage of plain elements (32-bit pixels of buffer tiles,
// bytes of component planes). Copies share one block and its holder count;
// the block goes when its last holder does. Writers call MakeWritable, which
// gives them a private block first when it is shared. An empty storage owns
// nothing and allocates nothing. Large blocks are freed into, and taken
// from, the pixel block pool. Counts are plain integers: one thread.
template <class T>
class TSharedStorage {
    static_assert(std::is_trivially_copyable_v<T>, "elements are copied as bytes");

public:
    TSharedStorage() noexcept = default;
    TSharedStorage(const TSharedStorage& other) noexcept : m_block(other.m_block) {
        if (m_block)
            ++m_block->holders;
    }
    TSharedStorage(TSharedStorage&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    TSharedStorage& operator=(TSharedStorage other) noexcept {
        Swap(other);
        return *this;
    }
    ~TSharedStorage() { Release(); }

    // A private block of count elements, left uninitialised. Throws EOutOfMem
    // when the allocation fails or its size cannot be represented.
    static TSharedStorage Allocate(size_t count) {
        TSharedStorage result;
        if (count == 0)
            return result;
        if (count > (SIZE_MAX - sizeof(Block)) / sizeof(T))
            ThrowOutOfMemory();
        const size_t bytes = sizeof(Block) + count * sizeof(T);
        void* memory = UPixelBlockPool::Take(bytes);
        if (memory == nullptr)
            memory = ::operator new(bytes, std::nothrow);
        if (memory == nullptr)
            ThrowOutOfMemory();
        result.m_block = new (memory) Block{1, count};
        return result;
    }
    // A private block of count elements, all equal to value. Pixels and
    // bytes go through the memory fills (the plain loop stores one element
    // at a time at -O2).
    static TSharedStorage Filled(size_t count, T value) {
        TSharedStorage result = Allocate(count);
        T* elements = result.Elements();
        if constexpr (std::is_same_v<T, uint32_t>) {
            UMem::Fill32(elements, value, int64_t(count));
        } else if constexpr (std::is_same_v<T, uint8_t>) {
            UMem::Fill8(elements, value, int64_t(count));
        } else {
            for (size_t i = 0; i < count; ++i)
                elements[i] = value;
        }
        return result;
    }

    size_t Size() const noexcept { return m_block ? m_block->size : 0; }
    bool IsEmpty() const noexcept { return m_block == nullptr; }
    // Null for an empty storage.
    const T* Data() const noexcept { return m_block ? Elements() : nullptr; }
    bool IsShared() const noexcept { return m_block && m_block->holders > 1; }
    bool SharesWith(const TSharedStorage& other) const noexcept { return m_block == other.m_block; }

    // The elements, private to this holder: a shared block is copied first.
    // A failed copy throws EOutOfMem and leaves this storage as it was.
    T* MakeWritable() {
        if (IsShared()) {
            TSharedStorage copy = Allocate(m_block->size);
            std::memcpy(copy.Elements(), Elements(), m_block->size * sizeof(T));
            Swap(copy);
        }
        return m_block ? Elements() : nullptr;
    }

    void Swap(TSharedStorage& other) noexcept { std::swap(m_block, other.m_block); }

private:
    // The header sits in front of the elements in one allocation.
    struct alignas(std::max_align_t) Block {
        int32_t holders;
        size_t size;
    };

    T* Elements() const noexcept { return reinterpret_cast<T*>(m_block + 1); }
    void Release() noexcept {
        if (m_block && --m_block->holders == 0) {
            const size_t bytes = sizeof(Block) + m_block->size * sizeof(T);
            m_block->~Block();
            if (!UPixelBlockPool::Give(m_block, bytes))
                ::operator delete(m_block);
        }
        m_block = nullptr;
    }

    Block* m_block = nullptr;
};
