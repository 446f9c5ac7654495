#pragma once

#include <cstdint>

#include "framework/files/memory_handle.h"
#include "framework/files/zel_stream.h"

// Host streams over memory: a block the caller keeps alive, a locked memory
// handle, a growing memory handle, and the counting stream that stores
// nothing. Creation functions throw (EOutOfMem, EBadParam); the operations
// return result codes and never throw.

// Reads a block that is not copied and must outlive the stream.
class CRkZelMemInputStream : public CRkZelInputStreamBase {
public:
    // A null block with a non-zero size throws EBadParam.
    static TZelPtr<CRkZelMemInputStream> Create(const void* data, uint32_t size);

    uint32_t Read(void* destination, uint32_t n, uint32_t* count) override;
    uint32_t GetPosition(uint32_t* position) override;
    // Any position is accepted; reads past the end give no bytes.
    uint32_t SetPosition(uint32_t position) override;
    uint32_t GetEnd(uint32_t* end) override;

protected:
    CRkZelMemInputStream(const unsigned char* data, uint32_t size) noexcept : m_data(data), m_size(size) {}
    // For streams whose block is known only after construction.
    void SetBlock(const unsigned char* data, uint32_t size) noexcept {
        m_data = data;
        m_size = size;
        m_position = 0;
    }

private:
    const unsigned char* m_data;  // not owned
    uint32_t m_size;
    uint32_t m_position = 0;
};

// Reads a memory handle, kept locked (and referenced) while the stream lives.
class CRkZelHandleInputStream final : public CRkZelMemInputStream {
public:
    // Null throws EBadParam; a failed lock throws EOutOfMem.
    static TZelPtr<CRkZelHandleInputStream> Create(TRkPtr<CRkHandle> handle);

private:
    CRkZelHandleInputStream() noexcept : CRkZelMemInputStream(nullptr, 0) {}
    ~CRkZelHandleInputStream() override;

    TRkPtr<CRkHandle> m_handle;  // locked once while set
};

// Writes into a memory handle that grows as needed when the stream is
// growable. The stream's end (length) is what was written so far; the
// handle may be larger. Open must come before positions and the end can be
// used.
class CRkZelRkHandleOutputStream final : public CRkZelStreamBase {
public:
    // A negative initial length means the handle's size; a length beyond the
    // handle is cut to its size. Null throws EBadParam.
    static TZelPtr<CRkZelRkHandleOutputStream> Create(TRkPtr<CRkHandle> handle, int64_t initialLength,
                                                      bool growable, uint32_t growBy);

    uint32_t Open(uint32_t openMode, uint32_t accessMode) override;
    uint32_t Read(void* destination, uint32_t n, uint32_t* count) override;
    uint32_t ReadAhead(void* destination, uint32_t n, uint32_t* count) override;
    uint32_t Write(const void* source, uint32_t n, uint32_t* count) override;
    uint32_t GetPosition(uint32_t* position) override;
    uint32_t SetPosition(uint32_t position) override;
    uint32_t GetEnd(uint32_t* end) override;
    uint32_t GetModes(uint32_t* openMode, uint32_t* accessMode) override;

private:
    CRkZelRkHandleOutputStream(TRkPtr<CRkHandle> handle, uint32_t length, bool growable, uint32_t growBy) noexcept
        : m_handle(std::move(handle)), m_length(length), m_growable(growable), m_growBy(growBy) {}

    uint32_t ReadBody(void* destination, uint32_t n, uint32_t* count);
    uint32_t WriteBody(const void* source, uint32_t n, uint32_t* count);

    TRkPtr<CRkHandle> m_handle;
    uint32_t m_length;
    uint32_t m_position = 0;
    uint32_t m_openMode = 0;
    uint32_t m_accessMode = kZelAccessNone;
    bool m_growable;
    uint32_t m_growBy;
};

// Stores nothing: counts what would be written. Its end is the highest
// position a write reached; the codecs measure encoded sizes with it.
class CBogusZelStream final : public CRkZelStreamBase {
public:
    static TZelPtr<CBogusZelStream> Create();

    // Open mode 0 is refused; any other rewinds.
    uint32_t Open(uint32_t openMode, uint32_t accessMode) override;
    uint32_t Read(void* destination, uint32_t n, uint32_t* count) override;
    uint32_t ReadAhead(void* destination, uint32_t n, uint32_t* count) override;
    uint32_t Write(const void* source, uint32_t n, uint32_t* count) override;
    uint32_t GetPosition(uint32_t* position) override;
    uint32_t SetPosition(uint32_t position) override;
    uint32_t GetEnd(uint32_t* end) override;
    uint32_t GetModes(uint32_t* openMode, uint32_t* accessMode) override;

    uint32_t GetWriteCount() const noexcept { return m_writes; }

private:
    CBogusZelStream() noexcept = default;

    uint32_t m_position = 0;
    uint32_t m_highWater = 0;
    uint32_t m_writes = 0;
};
