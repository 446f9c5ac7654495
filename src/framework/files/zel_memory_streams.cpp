/*
 * Serves the host-stream interface from memory: reading plain bytes, reading a handle, reading and
 * writing a handle that may grow, and a stream that stores nothing and only measures. A position
 * may be set beyond the data, so the memory-backed reads compare it with the end before
 * subtracting. The handle reader keeps its block locked for life, while the handle writer locks
 * only around a copy, because its block must stay free to be resized. In the writer, block size
 * and m_length are separate: growth adds room, and only a write of at least one byte extends the
 * length.
 */
#include "framework/files/zel_memory_streams.h"

#include <algorithm>
#include <cstring>

#include "framework/core/errors.h"

namespace {

// The result of a read that delivered k of n bytes: a short read is end of
// data only when there is no count to report it in; nothing at all for a
// non-empty request is always end of data.
uint32_t ShortReadResult(uint32_t k, uint32_t n, uint32_t* count, bool emptyIsEnd) {
    if (count)
        *count = k;
    // The callers differ here: the memory input stream passes false, so a read at its end with a
    // count is success with 0 bytes, while the handle output stream passes true and reports end of
    // data.
    if (emptyIsEnd && k == 0 && n > 0)
        return kResultEndOfData;
    return k < n && count == nullptr ? kResultEndOfData : kResultOk;
}

}  // namespace

TZelPtr<CRkZelMemInputStream> CRkZelMemInputStream::Create(const void* data, uint32_t size) {
    // Null is accepted with size 0 only; reads then find nothing left and never touch the pointer.
    if (data == nullptr && size > 0)
        throw EBadParam();
    return ZelAdopt(new (std::nothrow) CRkZelMemInputStream(static_cast<const unsigned char*>(data), size));
}

uint32_t CRkZelMemInputStream::Read(void* destination, uint32_t n, uint32_t* count) {
    if (count)
        *count = 0;
    if (n == 0)
        return kResultOk;
    // With size 10 and position 12 an unchecked subtraction would wrap to a huge number; the test
    // makes it 0.
    const uint32_t left = m_position < m_size ? m_size - m_position : 0;
    const uint32_t k = std::min(n, left);
    if (k > 0) {
        if (destination == nullptr)
            return kResultBadParam;
        std::memcpy(destination, m_data + m_position, k);
        m_position += k;
    }
    return ShortReadResult(k, n, count, false);
}

uint32_t CRkZelMemInputStream::GetPosition(uint32_t* position) { return ZelStore(position, m_position); }

uint32_t CRkZelMemInputStream::SetPosition(uint32_t position) {
    m_position = position;
    return kResultOk;
}

uint32_t CRkZelMemInputStream::GetEnd(uint32_t* end) { return ZelStore(end, m_size); }

TZelPtr<CRkZelHandleInputStream> CRkZelHandleInputStream::Create(TRkPtr<CRkHandle> handle) {
    if (!handle)
        throw EBadParam();
    // The stream is made before the handle is locked, so a failed allocation cannot leave a lock
    // behind.
    TZelPtr<CRkZelHandleInputStream> stream = ZelAdopt(new (std::nothrow) CRkZelHandleInputStream());
    const uint32_t size = handle->GetSize();
    const void* bytes = handle->Lock();
    if (bytes == nullptr)
        throw EOutOfMem();
    stream->m_handle = std::move(handle);
    stream->SetBlock(static_cast<const unsigned char*>(bytes), size);
    return stream;
}

CRkZelHandleInputStream::~CRkZelHandleInputStream() {
    // Create sets m_handle only after Lock succeeded, so a stream given up on the way unlocks
    // nothing.
    if (m_handle)
        m_handle->Unlock();
}

TZelPtr<CRkZelRkHandleOutputStream> CRkZelRkHandleOutputStream::Create(TRkPtr<CRkHandle> handle,
                                                                       int64_t initialLength, bool growable,
                                                                       uint32_t growBy) {
    if (!handle)
        throw EBadParam();
    const uint32_t size = handle->GetSize();
    // A length beyond the block would let reads run past it.
    const uint32_t length = initialLength < 0 || initialLength > int64_t(size) ? size : uint32_t(initialLength);
    // For a 100-byte block, an initial length of -1 or 200 gives 100, and 40 gives 40.
    return ZelAdopt(new (std::nothrow) CRkZelRkHandleOutputStream(std::move(handle), length, growable, growBy));
}

uint32_t CRkZelRkHandleOutputStream::Open(uint32_t openMode, uint32_t accessMode) {
    // Both modes are checked before anything is stored, so a refused Open changes nothing. A
    // successful one rewinds but keeps m_length, and with it the bytes already written.
    if (openMode > kZelOpenWrite)
        return kResultNotSupported;
    if (accessMode > kZelAccessStream)
        return kResultBadAccessMode;
    m_openMode = openMode;
    m_accessMode = accessMode;
    m_position = 0;
    return kResultOk;
}

uint32_t CRkZelRkHandleOutputStream::Read(void* destination, uint32_t n, uint32_t* count) {
    // Locking the block can throw; the guard turns that into a result code.
    return ZelGuard([&] { return ReadBody(destination, n, count); });
}

uint32_t CRkZelRkHandleOutputStream::ReadBody(void* destination, uint32_t n, uint32_t* count) {
    if (count)
        *count = 0;
    if (m_openMode == kZelOpenWrite)
        return kResultNotSupported;
    const uint32_t size = m_handle->GetSize();
    // Worked out anew for each read: the handle is shared, and another holder may have made the
    // block smaller than m_length.
    const uint32_t end = std::min(m_length, size);
    const uint32_t k = std::min(n, m_position < end ? end - m_position : 0u);
    if (k > 0) {
        if (destination == nullptr)
            return kResultBadParam;
        CRkHandleLock lock(m_handle);
        std::memcpy(destination, lock.GetBytes() + m_position, k);
        m_position += k;
    }
    return ShortReadResult(k, n, count, true);
}

uint32_t CRkZelRkHandleOutputStream::ReadAhead(void* destination, uint32_t n, uint32_t* count) {
    const uint32_t saved = m_position;
    const uint32_t result = Read(destination, n, count);
    // Restored whatever the result, since a successful Read has moved it.
    m_position = saved;
    return result;
}

uint32_t CRkZelRkHandleOutputStream::Write(const void* source, uint32_t n, uint32_t* count) {
    return ZelGuard([&] { return WriteBody(source, n, count); });
}

uint32_t CRkZelRkHandleOutputStream::WriteBody(const void* source, uint32_t n, uint32_t* count) {
    if (count)
        *count = 0;
    if (m_openMode == kZelOpenRead)
        return kResultNotSupported;
    if (source == nullptr && n > 0)
        return kResultBadParam;
    // The room check comes first: even an empty write past the end of a
    // fixed handle finds no room, and a growable one covers the gap.
    // 64-bit: a position near 4 GB plus n must not wrap past the room check.
    const uint64_t end = uint64_t(m_position) + n;
    uint32_t size = m_handle->GetSize();
    if (end > size) {
        if (!m_growable)
            return kResultEndOfData;
        // Grows by at least m_growBy beyond the position, so that small writes don't each resize.
        // At position 100 with m_growBy 64, writing 10 bytes asks for 164 and writing 200 asks for
        // 300.
        const uint64_t grown = uint64_t(m_position) + std::max(n, m_growBy);
        if (grown > UINT32_MAX)
            return kResultEndOfData;
        m_handle->Resize(uint32_t(grown));
        // Asked again because the platform may round a block up beyond the requested size.
        size = m_handle->GetSize();
    }
    // An empty write past the end may have enlarged the block by now, but position and m_length
    // stay as they were.
    if (n == 0)
        return kResultOk;
    const uint32_t k = m_position < size ? std::min(n, size - m_position) : 0;
    if (k > 0) {
        CRkHandleLock lock(m_handle);
        std::memcpy(lock.GetBytes() + m_position, source, k);
        m_position += k;
        // Overwriting earlier bytes never shortens the stream: 10 bytes written at 20 leave a
        // length of 100 at 100. A write that starts beyond the old length takes the gap into it.
        m_length = std::max(m_length, m_position);
    }
    if (k < n)
        return kResultEndOfData;
    if (count)
        *count = n;
    return kResultOk;
}

uint32_t CRkZelRkHandleOutputStream::GetPosition(uint32_t* position) { return ZelStore(position, m_position); }

uint32_t CRkZelRkHandleOutputStream::SetPosition(uint32_t position) {
    if (m_accessMode == kZelAccessNone)
        return kResultBadAccessMode;
    // Not checked against the length: a later read there finds no data, and a later write grows
    // the block or finds no room.
    m_position = position;
    return kResultOk;
}

uint32_t CRkZelRkHandleOutputStream::GetEnd(uint32_t* end) {
    if (m_accessMode == kZelAccessNone)
        return kResultBadAccessMode;
    return ZelStore(end, m_length);
}

uint32_t CRkZelRkHandleOutputStream::GetModes(uint32_t* openMode, uint32_t* accessMode) {
    return ZelStoreModes(openMode, accessMode, m_openMode, m_accessMode);
}

TZelPtr<CBogusZelStream> CBogusZelStream::Create() { return ZelAdopt(new (std::nothrow) CBogusZelStream()); }

uint32_t CBogusZelStream::Open(uint32_t openMode, uint32_t /*accessMode*/) {
    if (openMode == kZelOpenRead)
        return kResultNotSupported;
    // Only the position goes back; the high-water mark and the write count carry on across Opens.
    m_position = 0;
    return kResultOk;
}

uint32_t CBogusZelStream::Read(void* /*destination*/, uint32_t /*n*/, uint32_t* count) {
    if (count)
        *count = 0;
    return kResultNotSupported;
}

uint32_t CBogusZelStream::ReadAhead(void* destination, uint32_t n, uint32_t* count) {
    return Read(destination, n, count);
}

// Takes any source, even null, because the bytes are never looked at. Writing 10 bytes, going back
// to 0 and writing 4 leaves the position at 4, the high-water mark at 10 and m_writes at 2; GetEnd
// then reports 10.
uint32_t CBogusZelStream::Write(const void* /*source*/, uint32_t n, uint32_t* count) {
    m_position += n;
    ++m_writes;
    if (count)
        *count = n;
    // Signed, as the codecs' size measurements have always compared.
    if (int32_t(m_position) > int32_t(m_highWater))
        m_highWater = m_position;
    return kResultOk;
}

uint32_t CBogusZelStream::GetPosition(uint32_t* position) { return ZelStore(position, m_position); }

uint32_t CBogusZelStream::SetPosition(uint32_t position) {
    m_position = position;
    return kResultOk;
}

uint32_t CBogusZelStream::GetEnd(uint32_t* end) { return ZelStore(end, m_highWater); }

uint32_t CBogusZelStream::GetModes(uint32_t* openMode, uint32_t* accessMode) {
    return ZelStoreModes(openMode, accessMode, kZelOpenWrite, kZelAccessStream);
}
