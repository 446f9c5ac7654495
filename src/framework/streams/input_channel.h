#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "framework/core/object.h"
#include "framework/streams/rk_stream.h"

// Byte sources the document reader pulls from: open, read, skip forward,
// close. Channels are plain objects stacked by the code that reads; each link
// borrows the one below it, which must outlive it. A Read that returns less
// than asked means the data ended. A negative count throws EBadParam from
// Read; Skip of a negative count discards nothing and returns 0.
class IInputChannel {
public:
    virtual void Open() = 0;
    virtual int32_t Read(void* destination, int32_t n) = 0;
    // Discards up to n bytes and returns how many went. The default reads
    // through a 1024-byte scratch area until n bytes or the end.
    virtual int32_t Skip(int32_t n);
    virtual void Close() = 0;

protected:
    // Channels are owned as their own classes, never deleted through this.
    ~IInputChannel() = default;
};

// Reads a memory block it does not own.
class CMemInputChannel final : public IInputChannel {
public:
    CMemInputChannel(const void* data, size_t size) noexcept;

    // Rewinds to the start of the block.
    void Open() override;
    int32_t Read(void* destination, int32_t n) override;
    int32_t Skip(int32_t n) override;
    void Close() override {}

private:
    const unsigned char* m_begin;
    const unsigned char* m_current;
    const unsigned char* m_end;
};

// Reads another channel through an 8192-byte buffer, refilled when it runs
// empty on the next Read. Byte-wise parsers derive from it and take single
// bytes straight from the buffer.
class CBufferedInputChannel : public IInputChannel {
public:
    static constexpr int32_t kBufferSize = 8192;

    explicit CBufferedInputChannel(IInputChannel& source) noexcept : m_source(source) {}

    // Opens the source, then allocates the buffer (EOutOfMem).
    void Open() override;
    // Reading before Open throws EInternalError.
    int32_t Read(void* destination, int32_t n) override;
    // Buffered bytes first, then the source's Skip.
    int32_t Skip(int32_t n) override;
    void Close() override;

protected:
    // The next byte, or -1 at the end of the source. Reading before Open
    // throws EInternalError.
    int32_t TakeByte() { return m_readPos < m_fill ? m_buffer[m_readPos++] : TakeByteRefilling(); }
    // Bytes taken from the source and not yet handed out.
    int32_t GetBufferedCount() const noexcept { return m_fill - m_readPos; }
    // The GetBufferedCount() bytes next in line, for parsers that look ahead
    // without a call per byte; valid until the next read, skip or close.
    const unsigned char* GetBufferedBytes() const noexcept { return m_buffer.get() + m_readPos; }
    // Hands out n of the buffered bytes (0 <= n <= GetBufferedCount()).
    void ConsumeBuffered(int32_t n) noexcept { m_readPos += n; }
    // Exactly n bytes (n >= 0), straight from the buffer when it holds them;
    // false when fewer came.
    bool ReadExact(void* destination, int32_t n) {
        if (GetBufferedCount() < n)
            return Read(destination, n) == n;
        std::memcpy(destination, GetBufferedBytes(), size_t(n));
        ConsumeBuffered(n);
        return true;
    }

private:
    int32_t TakeByteRefilling();

    IInputChannel& m_source;  // not owned
    std::unique_ptr<unsigned char[]> m_buffer;
    // 0 <= m_readPos <= m_fill <= kBufferSize.
    int32_t m_readPos = 0;
    int32_t m_fill = 0;
};

// Inflates a zlib stream read from another channel. What it produces is
// bounded by what each Read asks for; corrupt, truncated or empty data throws
// EDatabaseError. The bytes inflated before such a failure in the same Read
// are lost. The caller caps the total it is willing to take.
//
// Made with a read-ahead of n bytes, a Read of fewer than n bytes is served
// from a window that inflates n bytes at a time: zlib's slow end of every
// call and its copy into its own window are paid once per n bytes. Such a
// Read can then meet a fault of the data (and the check value's verdict at
// the end) up to n bytes before its own bytes reach it; a Skip still
// inflates no more than asked. For sources whose bytes a first pass has
// already inflated whole, like the object stream's.
//
// Opened again, the channel reads its source again from the start, which must
// give the same bytes (the object stream's passes rely on that for its
// measured size too). Once a pass has reached the end with the stream's check
// value verified, later passes do not compute it again: the same bytes
// inflate to the same output.
class CZlibInflateInputChannel final : public IInputChannel {
public:
    static constexpr int32_t kInputSize = 8192;
    static constexpr int32_t kSkipSize = 8192;

    explicit CZlibInflateInputChannel(IInputChannel& source, int32_t readAhead = 0) noexcept;
    ~CZlibInflateInputChannel();
    CZlibInflateInputChannel(const CZlibInflateInputChannel&) = delete;
    CZlibInflateInputChannel& operator=(const CZlibInflateInputChannel&) = delete;

    // Opens the source, allocates the input buffer and starts inflation
    // (EOutOfMem on failure).
    void Open() override;
    int32_t Read(void* destination, int32_t n) override;
    // Inflates into a scratch area of kSkipSize bytes (the window's size
    // with a read-ahead): zlib's fast loop wants room for its longest match,
    // which a small area denies it.
    int32_t Skip(int32_t n) override;
    // Ends inflation (EInternalError when it never started or zlib refuses),
    // then closes the source.
    void Close() override;

    // zlib's allocation callbacks: zero-filled blocks from calloc, which
    // refuses an items * size that overflows; freeing null does nothing.
    static voidpf ZAlloc(voidpf opaque, uInt items, uInt size);
    static void ZFree(voidpf opaque, voidpf block);

private:
    // Before the input block is refilled: keeps its last bytes.
    void KeepInputTail();
    // The stream's stored check value, once inflate reported its end.
    uint32_t StoredCheck() const;
    // Inflates up to n bytes into the destination: fewer only at the end.
    int32_t Inflate(unsigned char* destination, int32_t n);
    // Hands out up to n bytes of the window (skips them for null).
    int32_t TakeWindow(unsigned char* destination, int32_t n) noexcept;
    // The window's memory, once (EOutOfMem).
    void AllocateWindow();
    // Inflates the next window's worth into the (empty) window.
    void FillWindow();

    IInputChannel& m_source;  // not owned
    std::unique_ptr<unsigned char[]> m_input;
    // The read-ahead window (0: none) and the part of it not yet handed
    // out, m_windowPos <= m_windowFill <= m_readAhead; emptied by Open and
    // Close.
    int32_t m_readAhead;
    std::unique_ptr<unsigned char[]> m_window;
    int32_t m_windowPos = 0;
    int32_t m_windowFill = 0;
    z_stream m_zs;
    bool m_started = false;   // inflateInit succeeded and inflateEnd is owed
    bool m_finished = false;  // the compressed data has ended
    bool m_verified = false;  // a pass reached the end with the check value verified
    bool m_checking = false;  // this pass computes and verifies the check value
    // The check value of what this pass inflated so far (when checking),
    // and the last bytes of the input before the current block of it: the
    // stream's stored check value, its last four bytes, may begin there.
    uint32_t m_check = 1;
    uint8_t m_inputTail[3] = {};
    int32_t m_inputTailSize = 0;
};

// Reads a library input stream, holding a reference to it.
class CStreamInputChannel final : public IInputChannel {
public:
    // Null throws EBadParam.
    explicit CStreamInputChannel(TRkPtr<IRkInputStream> stream);

    void Open() override {}
    int32_t Read(void* destination, int32_t n) override;
    int32_t Skip(int32_t n) override;
    void Close() override {}

private:
    TRkPtr<IRkInputStream> m_stream;
};
