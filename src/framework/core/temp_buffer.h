#pragma once

#include <cstddef>
#include <cstdint>

class CRkString;

// Scratch storage for one function's duration: up to 1024 bytes inline, up to
// 64 KB from a pool of blocks, else from the heap. A negative size or a failed
// allocation throws EOutOfMem (the buffer is then empty).
class CTempBuffer {
public:
    static constexpr int32_t kInlineSize = 1024;

    CTempBuffer() noexcept = default;
    explicit CTempBuffer(int64_t size) { Allocate(size); }
    ~CTempBuffer() { Free(); }
    CTempBuffer(const CTempBuffer&) = delete;
    CTempBuffer& operator=(const CTempBuffer&) = delete;

    void Allocate(int64_t size);
    void Free() noexcept;

    void* Data() const noexcept { return m_data; }
    char* Bytes() const noexcept { return static_cast<char*>(m_data); }
    bool IsInline() const noexcept { return m_data == m_inline; }

    // The size of a pooled block; row loops cap their batch buffers at it.
    static constexpr int32_t GetMaxPooledSize() noexcept { return 65536; }

    // Terminated text in the system's narrow encoding, in UTF-8, or as a
    // UTF-16 copy; null gives an empty text. Throws EInternalError when the
    // text cannot be converted.
    static void FromStringNarrow(CTempBuffer& out, const CRkString* text);
    static void FromStringUtf8(CTempBuffer& out, const CRkString* text);
    static void FromWideUtf8(CTempBuffer& out, const char16_t* text);
    static void FromStringWide(CTempBuffer& out, const CRkString* text);

private:
    void* m_data = nullptr;
    alignas(16) unsigned char m_inline[kInlineSize];
    bool m_fromPool = false;
};
