#pragma once

#include <cstdint>
#include <memory>

#include "framework/files/file.h"
#include "framework/files/zel_stream.h"

// Host streams over files, and the buffering stream over any host stream.
// Creation functions throw (the file layer's codes, EOutOfMem, EBadParam);
// operations return result codes: an EZelErr of the file layer gives its
// code, anything else kResultInternalError. Positions and sizes beyond
// 32 bits give kResultOutOfBounds.

// Reads a file. At the end of the file a read reports kResultEndOfData even
// when it has a count to report in.
class CRkZelFileInputStream final : public CRkZelInputStreamBase {
public:
    // Shortcuts in the path are resolved; the file is shared with readers.
    static TZelPtr<CRkZelFileInputStream> Create(const char16_t* path);

    uint32_t Read(void* destination, uint32_t n, uint32_t* count) override;
    uint32_t ReadAhead(void* destination, uint32_t n, uint32_t* count) override;
    uint32_t GetPosition(uint32_t* position) override;
    uint32_t SetPosition(uint32_t position) override;
    uint32_t GetEnd(uint32_t* end) override;
    uint32_t Flush() override;

private:
    explicit CRkZelFileInputStream(TRkPtr<CRkFileRef> file) noexcept : m_file(std::move(file)) {}

    TRkPtr<CRkFileRef> m_file;
};

// Writes (and reads) a file that must already exist, opened without sharing.
class CRkZelOutputStream final : public CRkZelStreamBase {
public:
    static TZelPtr<CRkZelOutputStream> Create(const char16_t* path);

    // Rewinds, whatever the modes.
    uint32_t Open(uint32_t openMode, uint32_t accessMode) override;
    uint32_t Read(void* destination, uint32_t n, uint32_t* count) override;
    uint32_t ReadAhead(void* destination, uint32_t n, uint32_t* count) override;
    uint32_t Write(const void* source, uint32_t n, uint32_t* count) override;
    uint32_t GetPosition(uint32_t* position) override;
    uint32_t SetPosition(uint32_t position) override;
    uint32_t GetEnd(uint32_t* end) override;
    uint32_t Flush() override;
    uint32_t GetModes(uint32_t* openMode, uint32_t* accessMode) override;

private:
    explicit CRkZelOutputStream(TRkPtr<CRkFileRef> file) noexcept : m_file(std::move(file)) {}

    TRkPtr<CRkFileRef> m_file;
};

// Reads another host stream through a buffer that is refilled as soon as it
// runs empty. It turns a file stream's end of data into a short count. A read
// that would carry the position past 0xFFFFFFFF stops there with
// kResultOutOfBounds (the count gets what came before).
class CRkZelBufferedInputStream final : public CRkZelInputStreamBase {
public:
    static constexpr uint32_t kMinBufferSize = 256;
    // Larger requests get this much; the size changes nothing but speed.
    static constexpr uint32_t kMaxBufferSize = 16u << 20;

    // A buffer of max(bufferSize, 256) bytes; the source gets a reference.
    // A null source throws EBadParam.
    static TZelPtr<CRkZelBufferedInputStream> Create(IZelStream* source, uint32_t bufferSize);
    static TZelPtr<CRkZelBufferedInputStream> CreateForFile(const char16_t* path, uint32_t bufferSize);

    uint32_t Read(void* destination, uint32_t n, uint32_t* count) override;
    uint32_t GetPosition(uint32_t* position) override;
    // Empties the buffer and forwards the position to the source.
    uint32_t SetPosition(uint32_t position) override;
    uint32_t GetEnd(uint32_t* end) override;
    uint32_t Flush() override;
    uint32_t GetModes(uint32_t* openMode, uint32_t* accessMode) override;

    uint32_t GetBufferSize() const noexcept { return m_bufferSize; }

private:
    CRkZelBufferedInputStream(IZelStream* source, std::unique_ptr<unsigned char[]> buffer, uint32_t size) noexcept
        : m_source(source), m_buffer(std::move(buffer)), m_bufferSize(size) {}

    TZelPtr<IZelStream> m_source;
    std::unique_ptr<unsigned char[]> m_buffer;
    uint32_t m_bufferSize;
    uint32_t m_readOffset = 0;  // next unread byte in the buffer
    uint32_t m_available = 0;   // unread bytes from m_readOffset on
    uint32_t m_position = 0;    // the logical position of the reader
};
