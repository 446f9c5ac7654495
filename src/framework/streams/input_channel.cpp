/*
 * Supplies bytes from memory, from a stream, through a buffer or by inflating zlib data, behind
 * one Open, Read, Skip and Close interface. The buffered and inflating channels wrap another
 * channel: their Open and Close pass on to it, and they pull blocks from it as their own bytes run
 * out. Both need Open before a Read that has bytes to deliver. Counts are signed, a negative Read
 * count is refused, and a count of 0 from a source is taken as its end. The inflating channel also
 * compares the Adler-32 value of its output with the stored one.
 */
#include "framework/streams/input_channel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/core/errors.h"
#include "framework/streams/adler32.h"

namespace {

constexpr int32_t kSkipScratchSize = 1024;

void CheckCount(int32_t n) {
    if (n < 0)
        throw EBadParam();
}

// A count from the source outside 0..asked is a broken source.
int32_t CheckedCount(int32_t count, int32_t asked) {
    // Callers use the count as a fill level, so a larger one would send later reads past the end
    // of the buffer.
    if (count < 0 || count > asked)
        throw EInternalError();
    return count;
}

// Discards up to n bytes of the channel by reading them into the scratch
// area, until n or the end.
int32_t SkipByReading(IInputChannel& channel, int32_t n, unsigned char* scratch, int32_t scratchSize) {
    int32_t total = 0;
    while (total < n) {
        // Skipping 2500 bytes with a scratch area of 1024 asks for 1024, 1024 and 452.
        const int32_t asked = std::min(n - total, scratchSize);
        const int32_t got = CheckedCount(channel.Read(scratch, asked), asked);
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

}  // namespace

int32_t IInputChannel::Skip(int32_t n) {
    if (n < 1)
        return 0;
    unsigned char scratch[kSkipScratchSize];
    return SkipByReading(*this, n, scratch, kSkipScratchSize);
}

// Null data makes an empty channel whatever the size. The bytes are not copied, so they must
// outlive the reading. The other two pointers are computed from m_begin, which must therefore be
// declared before them.
CMemInputChannel::CMemInputChannel(const void* data, size_t size) noexcept
    : m_begin(static_cast<const unsigned char*>(data)), m_current(m_begin), m_end(m_begin + (data ? size : 0)) {}

void CMemInputChannel::Open() { m_current = m_begin; }

int32_t CMemInputChannel::Read(void* destination, int32_t n) {
    CheckCount(n);
    // Compared as ptrdiff_t, so a remainder too large for 32 bits is not cut before the minimum is
    // taken; the result is at most n and fits.
    const int32_t k = int32_t(std::min<ptrdiff_t>(n, m_end - m_current));
    if (k > 0) {
        // A null destination matters only when there are bytes to copy; at the end the call just
        // returns 0.
        if (destination == nullptr)
            throw EBadParam();
        std::memcpy(destination, m_current, size_t(k));
        m_current += k;
    }
    return k;
}

int32_t CMemInputChannel::Skip(int32_t n) {
    if (n < 1)
        return 0;
    const int32_t k = int32_t(std::min<ptrdiff_t>(n, m_end - m_current));
    m_current += k;
    return k;
}

void CBufferedInputChannel::Open() {
    m_source.Open();
    m_buffer.reset(new (std::nothrow) unsigned char[kBufferSize]);
    if (!m_buffer)
        ThrowOutOfMemory();
    // Drops what an earlier pass left unread, so reading starts with a fresh block from the
    // reopened source.
    m_readPos = 0;
    m_fill = 0;
}

int32_t CBufferedInputChannel::Read(void* destination, int32_t n) {
    CheckCount(n);
    if (!m_buffer)
        throw EInternalError();
    if (destination == nullptr && n > 0)
        throw EBadParam();
    auto* out = static_cast<unsigned char*>(destination);
    int32_t total = 0;
    while (n > 0) {
        if (m_readPos == m_fill) {
            // Both are reset before the source is asked: if that call throws, position 0 with the
            // old fill would hand out the old block again.
            m_readPos = 0;
            m_fill = 0;
            m_fill = CheckedCount(m_source.Read(m_buffer.get(), kBufferSize), kBufferSize);
            if (m_fill == 0)
                break;
        }
        const int32_t k = std::min(n, m_fill - m_readPos);
        std::memcpy(out + total, m_buffer.get() + m_readPos, size_t(k));
        m_readPos += k;
        n -= k;
        total += k;
    }
    return total;
}

// Gives the byte as 0 to 255, so that -1 can only mean the end.
int32_t CBufferedInputChannel::TakeByteRefilling() {
    unsigned char byte = 0;
    return Read(&byte, 1) == 1 ? byte : -1;
}

int32_t CBufferedInputChannel::Skip(int32_t n) {
    if (n < 1)
        return 0;
    int32_t total = 0;
    while (n > 0) {
        int32_t k = 0;
        // Buffered bytes go first, then the source skips the rest itself without filling the
        // buffer. With 10 bytes buffered, Skip(100) takes those 10 and asks the source to skip 90.
        if (m_readPos < m_fill) {
            k = std::min(n, m_fill - m_readPos);
            m_readPos += k;
        } else {
            k = CheckedCount(m_source.Skip(n), n);
            if (k == 0)
                break;
        }
        n -= k;
        total += k;
    }
    return total;
}

void CBufferedInputChannel::Close() { m_source.Close(); }

// A negative readAhead counts as 0, which means no window: each Read then inflates straight into
// the caller's memory.
CZlibInflateInputChannel::CZlibInflateInputChannel(IInputChannel& source, int32_t readAhead) noexcept
    : m_source(source), m_readAhead(std::max(readAhead, 0)) {
    std::memset(&m_zs, 0, sizeof m_zs);
    m_zs.zalloc = &ZAlloc;
    m_zs.zfree = &ZFree;
    m_zs.opaque = Z_NULL;
}

CZlibInflateInputChannel::~CZlibInflateInputChannel() {
    // A reader that unwinds past Close would otherwise leak zlib's state.
    if (m_started)
        inflateEnd(&m_zs);
}

// A null result makes zlib report the failure, which Open turns into an out-of-memory throw.
voidpf CZlibInflateInputChannel::ZAlloc(voidpf /*opaque*/, uInt items, uInt size) {
    return std::calloc(items, size);
}

void CZlibInflateInputChannel::ZFree(voidpf /*opaque*/, voidpf block) { std::free(block); }

void CZlibInflateInputChannel::Open() {
    m_source.Open();
    if (!m_input) {
        m_input.reset(new (std::nothrow) unsigned char[kInputSize]);
        if (!m_input)
            ThrowOutOfMemory();
    }
    // Reopening ends the old zlib state first, since inflateInit would overwrite the pointer to
    // it. Clearing the flag keeps the destructor from ending it again if the new start fails.
    if (m_started) {
        inflateEnd(&m_zs);
        m_started = false;
    }
    if (inflateInit(&m_zs) != Z_OK)
        ThrowOutOfMemory();
    m_started = true;
    m_finished = false;
    // After a pass has reached the end with a matching check value, later passes leave the
    // checksum work out.
    m_checking = !m_verified;
    // zlib's own check runs a byte at a time; the channel computes the same
    // value faster and compares it with the stored one where zlib would.
    if (inflateValidate(&m_zs, 0) != Z_OK)
        throw EInternalError();
    m_check = UAdler32::kStart;
    m_inputTailSize = 0;
    m_windowPos = 0;
    m_windowFill = 0;
    // With no input available the first Inflate reads from the source, and the null pointer tells
    // KeepInputTail that no block has been used yet.
    m_zs.next_in = Z_NULL;
    m_zs.avail_in = 0;
    m_zs.next_out = Z_NULL;
    m_zs.avail_out = 0;
}

int32_t CZlibInflateInputChannel::Read(void* destination, int32_t n) {
    CheckCount(n);
    if (n == 0 || (m_finished && m_windowPos == m_windowFill))
        return 0;
    if (!m_started)
        throw EInternalError();
    if (destination == nullptr)
        throw EBadParam();
    auto* out = static_cast<unsigned char*>(destination);
    int32_t total = TakeWindow(out, n);
    if (total == n || m_finished)
        return total;
    // What the window held is used up by now. With a readAhead of 4096 and 100 bytes held,
    // Read(5000) inflates the other 4900 directly and saves a copy, while Read(200) refills the
    // window and takes 100 from it.
    if (m_readAhead == 0 || n - total >= m_readAhead)
        return total + Inflate(out + total, n - total);
    FillWindow();
    return total + TakeWindow(out + total, n - total);
}

// A null destination drops the bytes, which is how Skip uses up the window.
int32_t CZlibInflateInputChannel::TakeWindow(unsigned char* destination, int32_t n) noexcept {
    const int32_t k = std::min(n, m_windowFill - m_windowPos);
    if (k <= 0)
        return 0;
    if (destination != nullptr)
        std::memcpy(destination, m_window.get() + m_windowPos, size_t(k));
    m_windowPos += k;
    return k;
}

void CZlibInflateInputChannel::AllocateWindow() {
    if (!m_window) {
        m_window.reset(new (std::nothrow) unsigned char[size_t(m_readAhead)]);
        if (!m_window)
            ThrowOutOfMemory();
    }
}

void CZlibInflateInputChannel::FillWindow() {
    AllocateWindow();
    // Emptied before inflating, so a throw leaves no stale bytes to be read.
    m_windowPos = 0;
    m_windowFill = 0;
    m_windowFill = Inflate(m_window.get(), m_readAhead);
}

// Returns fewer than n bytes only when the stream ends; running out of input earlier throws.
// Callers pass n above 0. Compressed bytes left over stay in m_input for the next call.
int32_t CZlibInflateInputChannel::Inflate(unsigned char* destination, int32_t n) {
    if (m_finished)
        return 0;
    m_zs.next_out = destination;
    m_zs.avail_out = uInt(n);
    int32_t total = 0;
    for (;;) {
        if (m_zs.avail_in == 0) {
            // The coming read overwrites m_input, so its last bytes must be saved first.
            if (m_checking)
                KeepInputTail();
            // No more compressed bytes than output asked for, so the source
            // is not drained far past the end of the compressed data.
            const int32_t asked = int32_t(std::min<uInt>(uInt(kInputSize), m_zs.avail_out));
            const int32_t got = CheckedCount(m_source.Read(m_input.get(), asked), asked);
            m_zs.next_in = m_input.get();
            m_zs.avail_in = uInt(got);
        }
        // inflate advances both fields, so their old values give the start and length of what this
        // call wrote.
        const uInt before = m_zs.avail_out;
        Bytef* const written = m_zs.next_out;
        const int result = inflate(&m_zs, Z_PARTIAL_FLUSH);
        // Z_BUF_ERROR here means the source ran dry inside the data.
        if (result != Z_OK && result != Z_STREAM_END)
            throw EDatabaseError();
        total += int32_t(before - m_zs.avail_out);
        if (m_checking)
            m_check = UAdler32::Update(m_check, written, size_t(before - m_zs.avail_out));
        if (result == Z_STREAM_END) {
            // zlib's own check would fail this call: the stored value
            // differs from the inflated bytes' one.
            if (m_checking && StoredCheck() != m_check)
                throw EDatabaseError();
            // Set only after the comparison, so a stream with a wrong check value never counts as
            // finished or verified.
            m_finished = true;
            m_verified = m_verified || m_checking;
        }
        if (m_zs.avail_out == 0 || m_finished)
            return total;
    }
}

// Carries the last three used bytes over to the next block, because the stored check value may be
// split between blocks. After a tail of A B C and a block of which only D was used, the tail is B
// C D.
void CZlibInflateInputChannel::KeepInputTail() {
    // What inflate took of the block just used: all of it.
    if (m_zs.next_in == Z_NULL)
        return;
    const int32_t used = int32_t(m_zs.next_in - m_input.get());
    if (used <= 0)
        return;
    uint8_t kept[6];
    std::memcpy(kept, m_inputTail, size_t(m_inputTailSize));
    const int32_t taken = std::min(used, 3);
    std::memcpy(kept + m_inputTailSize, m_zs.next_in - taken, size_t(taken));
    const int32_t size = m_inputTailSize + taken;
    m_inputTailSize = std::min(size, 3);
    std::memcpy(m_inputTail, kept + size - m_inputTailSize, size_t(m_inputTailSize));
}

uint32_t CZlibInflateInputChannel::StoredCheck() const {
    // At the stream's end inflate has taken exactly up to the four
    // big-endian bytes of the stored value.
    uint8_t last[7];
    // If the value 11 22 33 44 was split in the middle, the tail is x 11 22 and the block adds 33
    // 44; the last four of those five bytes give 0x11223344.
    std::memcpy(last, m_inputTail, size_t(m_inputTailSize));
    const int32_t used = int32_t(m_zs.next_in - m_input.get());
    const int32_t taken = std::min(used, 4);
    std::memcpy(last + m_inputTailSize, m_zs.next_in - taken, size_t(taken));
    const int32_t size = m_inputTailSize + taken;
    if (size < 4)
        throw EInternalError();
    const uint8_t* const value = last + size - 4;
    return uint32_t(value[0]) << 24 | uint32_t(value[1]) << 16 | uint32_t(value[2]) << 8 | value[3];
}

int32_t CZlibInflateInputChannel::Skip(int32_t n) {
    if (n < 1)
        return 0;
    if (m_readAhead == 0) {
        unsigned char scratch[kSkipSize];
        return SkipByReading(*this, n, scratch, kSkipSize);
    }
    if (m_finished && m_windowPos == m_windowFill)
        return 0;
    if (!m_started)
        throw EInternalError();
    // What the window holds, then no more than asked, inflated into the
    // window's memory and dropped: a skip never inflates ahead.
    int32_t total = TakeWindow(nullptr, n);
    AllocateWindow();
    // The window is used up whenever this runs, so its memory is free. With 100 bytes held and a
    // readAhead of 4096, Skip(10000) drops 100, 4096, 4096 and 1708. Skipped bytes still pass
    // through Inflate and so count in the check value.
    while (total < n && !m_finished)
        total += Inflate(m_window.get(), std::min(n - total, m_readAhead));
    return total;
}

void CZlibInflateInputChannel::Close() {
    m_windowPos = 0;
    m_windowFill = 0;
    const int result = inflateEnd(&m_zs);
    // Cleared before the result is tested, so the destructor does not end the state again when
    // this throws.
    m_started = false;
    if (result != Z_OK)
        throw EInternalError();
    m_source.Close();
}

CStreamInputChannel::CStreamInputChannel(TRkPtr<IRkInputStream> stream) : m_stream(std::move(stream)) {
    // Refused here, so Read and Skip can use the stream without testing it.
    if (!m_stream)
        throw EBadParam();
}

int32_t CStreamInputChannel::Read(void* destination, int32_t n) {
    // A negative count would turn into a huge unsigned one in the cast below.
    CheckCount(n);
    return int32_t(m_stream->Read(destination, uint32_t(n)));
}

int32_t CStreamInputChannel::Skip(int32_t n) {
    if (n < 1)
        return 0;
    // Capped at n, so the result fits int32_t and callers never see more skipped than they asked
    // for.
    return int32_t(std::min<uint32_t>(m_stream->Skip(uint32_t(n)), uint32_t(n)));
}
