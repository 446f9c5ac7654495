/*
 * Gives files the host-stream interface and puts a buffering reader in front of any host stream.
 * The two file streams hold an open file reference and lean on shared helpers that turn exceptions
 * into result codes. The file keeps the position, so these streams have none of their own. The
 * buffered stream does keep one, because its source runs ahead by the bytes still unread in the
 * buffer; a change of position therefore has to drop the buffer and move the source together.
 */
#include "framework/files/zel_file_streams.h"

#include <algorithm>
#include <cstring>

#include "framework/core/errors.h"

namespace {

TRkPtr<CRkFileRef> OpenFileRef(const char16_t* path, bool forWriting) {
    TRkPtr<CRkFile> file = CRkFile::CreateFromPathEx(path, true);
    return file->Open(forWriting, 0);
}

// One read of a file stream; the end of the file is end of data whether or
// not there is a count.
uint32_t ReadFileRef(CRkFileRef& file, void* destination, uint32_t n, uint32_t* count) {
    return ZelGuard([&]() -> uint32_t {
        if (count)
            *count = 0;
        if (n == 0)
            return kResultOk;
        // Read takes and returns signed 32-bit counts, so one call asks for at most 0x7FFFFFFF
        // bytes and a larger request comes back short.
        const int32_t got = file.Read(destination, int32_t(std::min<uint32_t>(n, INT32_MAX)));
        if (got < 0)
            return kResultEndOfData;
        if (count)
            *count = uint32_t(got);
        // 40 bytes got for 100 wanted is success with a count of 40, but end of data when count is
        // null, as the caller could not learn of the gap otherwise.
        return uint32_t(got) < n && count == nullptr ? kResultEndOfData : kResultOk;
    });
}

uint32_t StoreFileValue(uint64_t value, uint32_t* out) {
    // Refused rather than cut to 32 bits, which would report 0x100000005 as 5; out is not written
    // in that case.
    if (value > UINT32_MAX)
        return kResultOutOfBounds;
    return ZelStore(out, uint32_t(value));
}

uint32_t GetFilePosition(const CRkFileRef& file, uint32_t* position) {
    return ZelGuard([&] { return StoreFileValue(file.GetPosition(), position); });
}

uint32_t SetFilePosition(CRkFileRef& file, uint32_t position) {
    return ZelGuard([&] {
        file.SetPosition(position);
        return kResultOk;
    });
}

uint32_t GetFileEnd(const CRkFileRef& file, uint32_t* end) {
    return ZelGuard([&] { return StoreFileValue(file.GetSize(), end); });
}

uint32_t FlushFileRef(CRkFileRef& file) {
    return ZelGuard([&] {
        file.Flush();
        return kResultOk;
    });
}

}  // namespace

TZelPtr<CRkZelFileInputStream> CRkZelFileInputStream::Create(const char16_t* path) {
    return ZelAdopt(new (std::nothrow) CRkZelFileInputStream(OpenFileRef(path, false)));
}

uint32_t CRkZelFileInputStream::Read(void* destination, uint32_t n, uint32_t* count) {
    return ReadFileRef(*m_file, destination, n, count);
}

uint32_t CRkZelFileInputStream::ReadAhead(void* destination, uint32_t n, uint32_t* count) {
    // The position is put back also when the read gives a failure code, because ReadFileRef
    // returns it instead of throwing. The outer guard covers the two position calls.
    return ZelGuard([&] {
        const uint64_t saved = m_file->GetPosition();
        const uint32_t result = ReadFileRef(*m_file, destination, n, count);
        m_file->SetPosition(saved);
        return result;
    });
}

uint32_t CRkZelFileInputStream::GetPosition(uint32_t* position) { return GetFilePosition(*m_file, position); }

uint32_t CRkZelFileInputStream::SetPosition(uint32_t position) { return SetFilePosition(*m_file, position); }

uint32_t CRkZelFileInputStream::GetEnd(uint32_t* end) { return GetFileEnd(*m_file, end); }

uint32_t CRkZelFileInputStream::Flush() { return FlushFileRef(*m_file); }

TZelPtr<CRkZelOutputStream> CRkZelOutputStream::Create(const char16_t* path) {
    return ZelAdopt(new (std::nothrow) CRkZelOutputStream(OpenFileRef(path, true)));
}

uint32_t CRkZelOutputStream::Open(uint32_t /*openMode*/, uint32_t /*accessMode*/) {
    SetPosition(0);
    return kResultOk;
}

uint32_t CRkZelOutputStream::Read(void* destination, uint32_t n, uint32_t* count) {
    return ReadFileRef(*m_file, destination, n, count);
}

uint32_t CRkZelOutputStream::ReadAhead(void* /*destination*/, uint32_t /*n*/, uint32_t* count) {
    if (count)
        *count = 0;
    return kResultNotSupported;
}

uint32_t CRkZelOutputStream::Write(const void* source, uint32_t n, uint32_t* count) {
    return ZelGuard([&] {
        if (count)
            *count = 0;
        // Write returns nothing, so coming back from it counts as all n bytes written; if it
        // throws, the count stays 0.
        m_file->Write(source, n);
        if (count)
            *count = n;
        return kResultOk;
    });
}

uint32_t CRkZelOutputStream::GetPosition(uint32_t* position) { return GetFilePosition(*m_file, position); }

uint32_t CRkZelOutputStream::SetPosition(uint32_t position) { return SetFilePosition(*m_file, position); }

uint32_t CRkZelOutputStream::GetEnd(uint32_t* end) { return GetFileEnd(*m_file, end); }

uint32_t CRkZelOutputStream::Flush() { return FlushFileRef(*m_file); }

uint32_t CRkZelOutputStream::GetModes(uint32_t* openMode, uint32_t* accessMode) {
    // A fixed answer: Open ignores the modes it is given, so there are none to remember.
    return ZelStoreModes(openMode, accessMode, kZelOpenWrite, kZelAccessStream);
}

TZelPtr<CRkZelBufferedInputStream> CRkZelBufferedInputStream::Create(IZelStream* source, uint32_t bufferSize) {
    if (source == nullptr)
        throw EBadParam();
    // A request for 0 or 100 bytes becomes 256.
    const uint32_t size = std::clamp(bufferSize, kMinBufferSize, kMaxBufferSize);
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size]);
    if (!buffer)
        ThrowOutOfMemory();
    return ZelAdopt(new (std::nothrow) CRkZelBufferedInputStream(source, std::move(buffer), size));
}

TZelPtr<CRkZelBufferedInputStream> CRkZelBufferedInputStream::CreateForFile(const char16_t* path,
                                                                            uint32_t bufferSize) {
    // This local reference ends with the function; the one the buffered stream takes keeps the
    // file open.
    TZelPtr<CRkZelFileInputStream> file = CRkZelFileInputStream::Create(path);
    return Create(file.Get(), bufferSize);
}

// Alternates between copying from the buffer and refilling it, until the request is met or the
// source gives nothing. With a 256-byte buffer, a fresh stream and 300 bytes wanted from a long
// source that fills each request, the first pass copies 0 and loads 256, the second copies 256 and
// loads 256 more, and the third copies 44 and leaves 212 for the next call.
uint32_t CRkZelBufferedInputStream::Read(void* destination, uint32_t n, uint32_t* count) {
    if (count)
        *count = 0;
    if (n == 0)
        return kResultOk;
    if (destination == nullptr)
        return kResultBadParam;
    auto* out = static_cast<unsigned char*>(destination);
    // Positions are 32-bit: what lies past 0xFFFFFFFF cannot be addressed, so
    // the read stops there and says so instead of wrapping the position.
    const uint32_t wanted = std::min(n, UINT32_MAX - m_position);
    // At position 0xFFFFFFF0 a request for 32 bytes has wanted = 15; once those are copied, the
    // result is kResultOutOfBounds with a count of 15.
    uint32_t total = 0;
    while (total < wanted) {
        const uint32_t k = std::min(m_available, wanted - total);
        std::memcpy(out + total, m_buffer.get() + m_readOffset, k);
        m_readOffset += k;
        m_available -= k;
        m_position += k;
        total += k;
        // Bytes left over mean that k was the whole rest of the request, so the loop ends at its
        // condition. A refill now would overwrite them.
        if (m_available > 0)
            continue;
        // Refill as soon as the buffer runs empty, even when the request is met.
        m_readOffset = 0;
        uint32_t got = 0;
        const uint32_t result = m_source->Read(m_buffer.get(), m_bufferSize, &got);
        // End of data is no failure here: a file stream reports it with got at 0, which ends the
        // loop below and leaves a short total.
        if (result != kResultOk && result != kResultEndOfData)
            return result;
        // A source that claims more than it was asked for is not believed.
        if (got > m_bufferSize)
            return kResultInternalError;
        m_available = got;
        if (got == 0)
            break;
    }
    if (count)
        *count = total;
    // Comparing total with wanted tells the 32-bit limit from a source that ran dry earlier; the
    // latter gets the ordinary short-read result.
    if (total == wanted && wanted < n)
        return kResultOutOfBounds;
    return total < n && count == nullptr ? kResultEndOfData : kResultOk;
}

uint32_t CRkZelBufferedInputStream::GetPosition(uint32_t* position) { return ZelStore(position, m_position); }

uint32_t CRkZelBufferedInputStream::SetPosition(uint32_t position) {
    // Dropped even when the new position lies inside the buffer, as the source has already read
    // past it. The next Read refills from the new place.
    m_readOffset = 0;
    m_available = 0;
    m_position = position;
    return m_source->SetPosition(position);
}

uint32_t CRkZelBufferedInputStream::GetEnd(uint32_t* end) { return m_source->GetEnd(end); }

uint32_t CRkZelBufferedInputStream::Flush() { return m_source->Flush(); }

uint32_t CRkZelBufferedInputStream::GetModes(uint32_t* openMode, uint32_t* accessMode) {
    return m_source->GetModes(openMode, accessMode);
}
