#pragma once

#include <cstdint>

#include "framework/core/temp_buffer.h"

// A scratch array of count elements in a CTempBuffer (inline up to 1 KB, else
// the heap), for one function's duration. The contents start uninitialised.
// A negative count or a failed allocation throws EOutOfMem and leaves the
// array empty.
template <class T>
class TTempArray {
public:
    TTempArray() noexcept = default;
    TTempArray(const TTempArray&) = delete;
    TTempArray& operator=(const TTempArray&) = delete;

    T* Elements() const noexcept { return m_elements; }
    int32_t Count() const noexcept { return m_count; }
    T& operator[](int32_t index) const noexcept { return m_elements[index]; }

    void Free() noexcept {
        m_buffer.Free();
        m_elements = nullptr;
        m_count = 0;
    }

protected:
    void AllocateElements(int32_t count) {
        Free();
        // A negative size makes Allocate throw; the product cannot wrap.
        m_buffer.Allocate(int64_t(count) * int64_t(sizeof(T)));
        m_elements = static_cast<T*>(m_buffer.Data());
        m_count = count;
    }

private:
    CTempBuffer m_buffer;
    T* m_elements = nullptr;
    int32_t m_count = 0;
};

// Scratch 32-bit words (pixels, masks of rows).
class CTempWords : public TTempArray<uint32_t> {
public:
    CTempWords() noexcept = default;
    explicit CTempWords(int32_t count) { AllocateWords(count); }
    void AllocateWords(int32_t count) { AllocateElements(count); }
};

// Scratch bytes.
class CTempBytes : public TTempArray<uint8_t> {
public:
    CTempBytes() noexcept = default;
    explicit CTempBytes(int32_t count) { AllocateBytes(count); }
    void AllocateBytes(int32_t count) { AllocateElements(count); }
};
