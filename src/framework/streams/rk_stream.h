#pragma once

#include <cstdint>

#include "framework/files/memory_handle.h"
#include "framework/core/object.h"
#include "framework/files/zel_stream.h"

// The library's own streams: thin wrappers over a host stream that turn every
// non-zero host result into an EZelErr carrying that code, so library code
// never tests result codes. Each carries a 16-bit format id naming what the
// stream holds (0 GIF, 1 JPEG; kUnknownFormat when nothing said).
// Positions are unsigned 32-bit byte offsets, as at the host boundary.

constexpr uint16_t kUnknownFormat = 0xFFFF;

class IRkInputStream : public virtual IRkObject {
public:
    // The wrapped host stream, with a reference added.
    virtual TZelPtr<IZelStream> GetStream() const = 0;
    virtual uint32_t GetPosition() const = 0;
    virtual void SetPosition(uint32_t position) = 0;
    // The bytes read; a short count at the end of the data is no error.
    virtual uint32_t Read(void* destination, uint32_t n) = 0;
    // Moves forward by up to n (never past position 0xFFFFFFFF); returns the
    // distance the host stream actually moved. A host that moves further
    // than asked throws EInternalError.
    virtual uint32_t Skip(uint32_t n) = 0;
    virtual uint16_t GetFormat() const = 0;
    // The stream's length; the position is left alone.
    virtual uint32_t GetEnd() const = 0;
};

class IRkOutputStream : public virtual IRkObject {
public:
    virtual TZelPtr<IZelStream> GetStream() const = 0;
    virtual void SetPosition(uint32_t position) = 0;
    virtual uint32_t GetPosition() const = 0;
    virtual uint32_t Write(const void* source, uint32_t n) = 0;
    virtual void Flush() = 0;
    virtual uint32_t GetEnd() const = 0;
};

// Picks the format id of a file for CreateFromFileWithFormatHook; the caller
// value is handed through.
using RkFormatDetector = uint16_t (*)(const char16_t* path, uint32_t callerValue);

class CRkInputStream final : public CRkObject, public IRkInputStream {
public:
    // Buffer size used for files when the caller passes 0.
    static constexpr uint32_t kDefaultFileBuffer = 4096;

    // Null throws EBadParam.
    static TRkPtr<CRkInputStream> CreateFromStream(IZelStream* host, uint16_t format);
    // The block is not copied and must outlive the stream.
    static TRkPtr<CRkInputStream> CreateFromMemory(const void* data, uint32_t size, uint16_t format);
    static TRkPtr<CRkInputStream> CreateFromHandle(TRkPtr<CRkHandle> handle, uint16_t format);
    // Read through a buffer (0 means kDefaultFileBuffer), so the end of the
    // file is a short count; shortcuts in the path are resolved.
    static TRkPtr<CRkInputStream> CreateFromFile(const char16_t* path, uint16_t format, uint32_t bufferSize);
    // As CreateFromFile, the format id coming from the installed detector
    // (kUnknownFormat when none is installed).
    static TRkPtr<CRkInputStream> CreateFromFileWithFormatHook(const char16_t* path, uint32_t callerValue,
                                                              uint32_t bufferSize);
    // Installs the process-wide detector (null removes it); returns the old one.
    static RkFormatDetector SetFormatDetector(RkFormatDetector detector) noexcept;

    TZelPtr<IZelStream> GetStream() const override;
    uint32_t GetPosition() const override;
    void SetPosition(uint32_t position) override;
    uint32_t Read(void* destination, uint32_t n) override;
    uint32_t Skip(uint32_t n) override;
    uint16_t GetFormat() const override { return m_format; }
    uint32_t GetEnd() const override;

private:
    CRkInputStream(IZelStream* host, uint16_t format) noexcept : m_hostStream(host), m_format(format) {}

    TZelPtr<IZelStream> m_hostStream;  // never null
    uint16_t m_format;
};

class CRkOutputStream final : public CRkObject, public IRkOutputStream {
public:
    static TRkPtr<CRkOutputStream> CreateFromStream(IZelStream* host, uint16_t format);
    // The file must exist already; it is opened without sharing.
    static TRkPtr<CRkOutputStream> CreateForFile(const char16_t* path, uint16_t format);

    TZelPtr<IZelStream> GetStream() const override;
    void SetPosition(uint32_t position) override;
    uint32_t GetPosition() const override;
    uint32_t Write(const void* source, uint32_t n) override;
    void Flush() override;
    uint32_t GetEnd() const override;
    uint16_t GetFormat() const noexcept { return m_format; }

private:
    CRkOutputStream(IZelStream* host, uint16_t format) noexcept : m_hostStream(host), m_format(format) {}

    TZelPtr<IZelStream> m_hostStream;  // never null
    uint16_t m_format;
};
