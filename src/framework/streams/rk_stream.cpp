/*
 * Wraps host streams so that their result codes become exceptions. The input and output factories
 * each end in their class's CreateFromStream, which refuses a null host, so the methods use
 * m_hostStream without testing it. A wrapper keeps no position or length of its own: both are
 * asked of the host on each call, and two wrappers over one host therefore move each other.
 */
#include "framework/streams/rk_stream.h"

#include <algorithm>

#include "framework/core/errors.h"
#include "framework/files/zel_file_streams.h"
#include "framework/files/zel_memory_streams.h"

namespace {

RkFormatDetector g_formatDetector = nullptr;

// The host position and end, shared by both wrappers.
uint32_t HostPosition(IZelStream& host) {
    uint32_t position = 0;
    ThrowIfError(host.GetPosition(&position));
    return position;
}

uint32_t HostEnd(const TZelPtr<IZelStream>& host) {
    if (!host)
        ThrowOutOfMemory();
    uint32_t end = 0;
    ThrowIfError(host->GetEnd(&end));
    return end;
}

// Returns its argument so the test can sit inside the new expression, ahead of the constructor.
IZelStream* Checked(IZelStream* host) {
    if (host == nullptr)
        throw EBadParam();
    return host;
}

}  // namespace

TRkPtr<CRkInputStream> CRkInputStream::CreateFromStream(IZelStream* host, uint16_t format) {
    return RkAdopt(new (std::nothrow) CRkInputStream(Checked(host), format));
}

TRkPtr<CRkInputStream> CRkInputStream::CreateFromMemory(const void* data, uint32_t size, uint16_t format) {
    // The temporary pointer holds the host until CreateFromStream returns, by which time the
    // wrapper has it in m_hostStream. The same pattern serves the other factories.
    return CreateFromStream(CRkZelMemInputStream::Create(data, size).Get(), format);
}

TRkPtr<CRkInputStream> CRkInputStream::CreateFromHandle(TRkPtr<CRkHandle> handle, uint16_t format) {
    return CreateFromStream(CRkZelHandleInputStream::Create(std::move(handle)).Get(), format);
}

TRkPtr<CRkInputStream> CRkInputStream::CreateFromFile(const char16_t* path, uint16_t format, uint32_t bufferSize) {
    const uint32_t size = bufferSize == 0 ? kDefaultFileBuffer : bufferSize;
    return CreateFromStream(CRkZelBufferedInputStream::CreateForFile(path, size).Get(), format);
}

TRkPtr<CRkInputStream> CRkInputStream::CreateFromFileWithFormatHook(const char16_t* path, uint32_t callerValue,
                                                                   uint32_t bufferSize) {
    const uint32_t size = bufferSize == 0 ? kDefaultFileBuffer : bufferSize;
    TZelPtr<CRkZelBufferedInputStream> host = CRkZelBufferedInputStream::CreateForFile(path, size);
    // The host already exists when the detector runs, so a detector that opens the path itself
    // meets a file that is in use.
    const uint16_t format = g_formatDetector ? g_formatDetector(path, callerValue) : kUnknownFormat;
    return CreateFromStream(host.Get(), format);
}

RkFormatDetector CRkInputStream::SetFormatDetector(RkFormatDetector detector) noexcept {
    return std::exchange(g_formatDetector, detector);
}

TZelPtr<IZelStream> CRkInputStream::GetStream() const { return m_hostStream; }

uint32_t CRkInputStream::GetPosition() const { return HostPosition(*m_hostStream.Get()); }

// Does not look at where the host ended up; a caller who needs to know asks GetPosition, as Skip
// does.
void CRkInputStream::SetPosition(uint32_t position) { ThrowIfError(m_hostStream->SetPosition(position)); }

uint32_t CRkInputStream::Read(void* destination, uint32_t n) {
    uint32_t count = 0;
    // The result is tested before the count, so a host that fails after delivering some bytes
    // throws and the partial count is lost.
    ThrowIfError(m_hostStream->Read(destination, n, &count));
    // A host that claims more than it was asked for has overrun the caller.
    if (count > n)
        throw EInternalError();
    return count;
}

// Measures the move instead of trusting the request: from 100 with n = 50 the target is 150, and a
// host that stops at 120 makes the result 20.
uint32_t CRkInputStream::Skip(uint32_t n) {
    const uint32_t start = GetPosition();
    // 64-bit: a skip near the top of the range stops at the last position
    // instead of wrapping back to the start.
    const uint64_t target = std::min<uint64_t>(uint64_t(start) + n, UINT32_MAX);
    // The cast loses nothing because the target is capped. From 0xFFFFFFF0 with n = 0x20 the
    // target becomes 0xFFFFFFFF, a move of at most 15.
    SetPosition(uint32_t(target));
    const uint32_t reached = GetPosition();
    // A host that lands beyond the target claims a skip it was never asked for.
    if (reached > target)
        throw EInternalError();
    // A host that ended up before the start reports 0, since the unsigned difference would wrap to
    // a huge count.
    return reached >= start ? reached - start : 0;
}

uint32_t CRkInputStream::GetEnd() const { return HostEnd(GetStream()); }

TRkPtr<CRkOutputStream> CRkOutputStream::CreateFromStream(IZelStream* host, uint16_t format) {
    return RkAdopt(new (std::nothrow) CRkOutputStream(Checked(host), format));
}

TRkPtr<CRkOutputStream> CRkOutputStream::CreateForFile(const char16_t* path, uint16_t format) {
    return CreateFromStream(CRkZelOutputStream::Create(path).Get(), format);
}

TZelPtr<IZelStream> CRkOutputStream::GetStream() const { return m_hostStream; }

void CRkOutputStream::SetPosition(uint32_t position) { ThrowIfError(m_hostStream->SetPosition(position)); }

uint32_t CRkOutputStream::GetPosition() const { return HostPosition(*m_hostStream.Get()); }

// A short count is returned, not thrown, so the caller must compare it with n. A count above n
// throws, which keeps the result usable for advancing through the source.
uint32_t CRkOutputStream::Write(const void* source, uint32_t n) {
    uint32_t count = 0;
    ThrowIfError(m_hostStream->Write(source, n, &count));
    if (count > n)
        throw EInternalError();
    return count;
}

// Dropping the wrapper does not call this; a caller who needs the host's verdict on flushing must
// ask for it first.
void CRkOutputStream::Flush() { ThrowIfError(m_hostStream->Flush()); }

uint32_t CRkOutputStream::GetEnd() const { return HostEnd(GetStream()); }
