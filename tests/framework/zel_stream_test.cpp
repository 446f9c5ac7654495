/*
 * Checks the input, output, buffered and counting streams by comparing result codes, byte counts,
 * positions and contents with values worked out by hand. Two helper sources serve the
 * buffered-stream tests: one logs the reads and seeks that reach it, the other never runs dry.
 * Tests mostly build a stream over memory, a handle or a temporary file, drive it through Open,
 * SetPosition, Read and Write, then inspect both the stream and what lies under it. Output streams
 * must be opened with a mode before use, while input streams are read straight after creation.
 * Out-variables often start at values such as 9 or 99, so a call that fails to set them is
 * noticed.
 */
#include "framework/files/zel_stream.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/temp_folder.h"
#include "framework/files/zel_file_streams.h"
#include "framework/files/zel_memory_streams.h"

namespace {

// The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0, but byte 256 is (1792 +
// 1) & 0xFF = 1. A buffer refilled from the wrong 256-byte block therefore compares unequal.
std::vector<unsigned char> Pattern(size_t size) {
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// A memory stream that records the size every Read delivered.
class CRecordingStream final : public CRkZelMemInputStream {
public:
    static TZelPtr<CRecordingStream> Create(const std::vector<unsigned char>& bytes) {
        return ZelAdopt(new CRecordingStream(bytes.data(), uint32_t(bytes.size())));
    }
    // Forwards first and logs afterwards, because the delivered size is known only then. A caller
    // passing a null count is logged as 0 even if bytes were copied.
    uint32_t Read(void* destination, uint32_t n, uint32_t* count) override {
        const uint32_t result = CRkZelMemInputStream::Read(destination, n, count);
        reads.push_back(count ? *count : 0);
        return result;
    }
    // Logs the position before forwarding, so a seek is recorded whatever the base class answers.
    uint32_t SetPosition(uint32_t position) override {
        positions.push_back(position);
        return CRkZelMemInputStream::SetPosition(position);
    }
    std::vector<uint32_t> reads;
    std::vector<uint32_t> positions;

private:
    CRecordingStream(const unsigned char* data, uint32_t size) : CRkZelMemInputStream(data, size) {}
};

// A source without end whose byte at position p is p & 0xFF; it keeps its
// position in 64 bits, as a file does.
class CEndlessStream final : public CRkZelInputStreamBase {
public:
    static TZelPtr<CEndlessStream> Create() { return ZelAdopt(new CEndlessStream()); }
    uint32_t Read(void* destination, uint32_t n, uint32_t* count) override {
        auto* out = static_cast<unsigned char*>(destination);
        // The cast keeps the low 8 bits of the 64-bit position, so contents stay predictable past
        // 4 GB: position 0xFFFFFF03 gives 3.
        for (uint32_t i = 0; i < n; ++i)
            out[i] = static_cast<unsigned char>(m_position + i);
        m_position += n;
        if (count)
            *count = n;
        return kResultOk;
    }
    uint32_t GetPosition(uint32_t* position) override {
        // A position that no longer fits 32 bits is an error and leaves the caller's variable
        // untouched, rather than handing back a truncated value.
        if (m_position > UINT32_MAX)
            return kResultOutOfBounds;
        *position = uint32_t(m_position);
        return kResultOk;
    }
    uint32_t SetPosition(uint32_t position) override {
        m_position = position;
        return kResultOk;
    }
    // With no end to report, a stream reading from this source has to find the 32-bit limit by
    // itself.
    uint32_t GetEnd(uint32_t*) override { return kResultOutOfBounds; }

private:
    CEndlessStream() = default;
    uint64_t m_position = 0;
};

TEST(ZelMemoryStream, ShortReadsReportThroughTheCount) {
    const auto bytes = Pattern(8);
    TZelPtr<CRkZelMemInputStream> stream = CRkZelMemInputStream::Create(bytes.data(), 8);
    unsigned char out[10] = {};
    ASSERT_EQ(stream->SetPosition(5), kResultOk);
    // From position 5 of 8 only 3 bytes remain. With no count to carry that number the short read
    // becomes an end-of-data result, yet the 3 bytes are still copied.
    EXPECT_EQ(stream->Read(out, 10, nullptr), kResultEndOfData);
    EXPECT_EQ(std::memcmp(out, bytes.data() + 5, 3), 0);
    ASSERT_EQ(stream->SetPosition(5), kResultOk);
    uint32_t count = 99;
    EXPECT_EQ(stream->Read(out, 10, &count), kResultOk);
    EXPECT_EQ(count, 3u);
    // Positions past the end are accepted and give nothing.
    EXPECT_EQ(stream->SetPosition(100), kResultOk);
    EXPECT_EQ(stream->Read(out, 4, &count), kResultOk);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(stream->Read(out, 4, nullptr), kResultEndOfData);
    uint32_t end = 0;
    EXPECT_EQ(stream->GetEnd(&end), kResultOk);
    EXPECT_EQ(end, 8u);
    // The position is 100 here, so the 0 read back below shows that opening rewinds the stream.
    // The null-destination check at the end depends on this: at 100 there would be no bytes to
    // refuse.
    EXPECT_EQ(stream->Open(kZelOpenReadWrite, 0), kResultNotSupported);
    EXPECT_EQ(stream->Open(kZelOpenRead, 0), kResultOk);
    uint32_t position = 1;
    EXPECT_EQ(stream->GetPosition(&position), kResultOk);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(stream->Write(out, 1, &count), kResultNotSupported);
    EXPECT_EQ(count, 0u);
    // No destination for bytes that exist is refused, not written through.
    EXPECT_EQ(stream->Read(nullptr, 4, &count), kResultBadParam);
}

TEST(ZelMemoryStream, ReadAheadLeavesThePosition) {
    const auto bytes = Pattern(20);
    TZelPtr<CRkZelMemInputStream> stream = CRkZelMemInputStream::Create(bytes.data(), 20);
    stream->SetPosition(4);
    unsigned char out[6];
    uint32_t count = 0, position = 0;
    EXPECT_EQ(stream->ReadAhead(out, 6, &count), kResultOk);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(std::memcmp(out, bytes.data() + 4, 6), 0);
    stream->GetPosition(&position);
    EXPECT_EQ(position, 4u);
    // A memory input stream reports its modes without any Open call; 9 is neither expected value,
    // so both must really be written.
    uint32_t openMode = 9, accessMode = 9;
    stream->GetModes(&openMode, &accessMode);
    EXPECT_EQ(openMode, 0u);
    EXPECT_EQ(accessMode, 2u);
}

TEST(ZelStreamQuery, KnowsOnlyItsTwoIds) {
    TZelPtr<CBogusZelStream> stream = CBogusZelStream::Create();
    // Starts as a non-null pointer so that the failed query is seen to clear it.
    void* out = reinterpret_cast<void*>(1);
    constexpr RkGuid kOther = {0xAC734D52, 0x005D, 0x042A, {0, 0, 8, 0, 7, 0x16, 0x0D, 0xC4}};
    EXPECT_EQ(stream->QueryInterface(kOther, &out), kResultNoInterface);
    EXPECT_EQ(out, nullptr);
    constexpr const RkGuid* kKnown[] = {&kIidZelUnknown, &kIidZelStream};
    for (const RkGuid* id : kKnown) {
        ASSERT_EQ(stream->QueryInterface(*id, &out), kResultOk);
        // Both ids must give the same IZelStream pointer, since the release below goes through
        // that type.
        EXPECT_EQ(out, static_cast<IZelStream*>(stream.Get()));
        // The query added a reference: the count is now 2 before this release.
        EXPECT_EQ(static_cast<IZelStream*>(out)->Release(), 1u);
    }
}

TEST(ZelBufferedStream, RefillsEagerlyInBufferSizedReads) {
    const auto bytes = Pattern(1000);
    TZelPtr<CRecordingStream> source = CRecordingStream::Create(bytes);
    TZelPtr<CRkZelBufferedInputStream> buffered = CRkZelBufferedInputStream::Create(source.Get(), 100);
    // The requested 100 is raised to 256, which is the read size the log below is built on.
    EXPECT_EQ(buffered->GetBufferSize(), 256u);
    std::vector<unsigned char> out(1000);
    uint32_t count = 0;
    ASSERT_EQ(buffered->Read(out.data(), 1000, &count), kResultOk);
    EXPECT_EQ(count, 1000u);
    EXPECT_EQ(out, bytes);
    // Three full buffers make 768 bytes and the fourth read brings the remaining 232. The closing
    // 0 shows that an emptied buffer is refilled at once, even though the caller already has all
    // 1000 bytes.
    EXPECT_EQ(source->reads, (std::vector<uint32_t>{256, 256, 256, 232, 0}));

    // A new position empties the buffer and reaches the source.
    ASSERT_EQ(buffered->SetPosition(500), kResultOk);
    EXPECT_EQ(source->positions.back(), 500u);
    // Clearing the log leaves just the refill caused by the next read: 10 bytes are asked for, but
    // a whole buffer of 256 is fetched.
    source->reads.clear();
    unsigned char some[10];
    ASSERT_EQ(buffered->Read(some, 10, &count), kResultOk);
    EXPECT_EQ(std::memcmp(some, bytes.data() + 500, 10), 0);
    EXPECT_EQ(source->reads, (std::vector<uint32_t>{256}));
    uint32_t position = 0, end = 0;
    buffered->GetPosition(&position);
    buffered->GetEnd(&end);
    // The reported position follows the bytes handed out, 500 + 10, not the source, which has
    // already advanced by 256 to 756.
    EXPECT_EQ(position, 510u);
    EXPECT_EQ(end, 1000u);
    EXPECT_THROW(CRkZelBufferedInputStream::Create(nullptr, 0), EBadParam);
}

// Positions are 32-bit: a read that would carry the position past
// 0xFFFFFFFF delivers what fits and reports the limit, never wrapping back.
TEST(ZelBufferedStream, StopsAtTheLastThirtyTwoBitPosition) {
    // This source would go on delivering beyond 4 GB, so the stop tested here must come from the
    // buffered stream.
    TZelPtr<CEndlessStream> source = CEndlessStream::Create();
    TZelPtr<CRkZelBufferedInputStream> buffered = CRkZelBufferedInputStream::Create(source.Get(), 256);
    std::vector<unsigned char> out(0x200, 0xEE);
    uint32_t count = 0, position = 0;
    // Wholly below the limit: an ordinary read.
    ASSERT_EQ(buffered->SetPosition(0xFFFFFE00u), kResultOk);
    EXPECT_EQ(buffered->Read(out.data(), 0x100, &count), kResultOk);
    EXPECT_EQ(count, 0x100u);
    // 0xFFFFFF00 + 255 = 0xFFFFFFFF, the last position there is.
    ASSERT_EQ(buffered->GetPosition(&position), kResultOk);
    ASSERT_EQ(position, 0xFFFFFF00u);
    // The first read started at a position whose low byte is 0 and left 0, 1, 2 and so on in the
    // buffer, exactly what the next read should give. Without this refill stale bytes would pass
    // the comparison.
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_EQ(buffered->Read(out.data(), 0x200, &count), kResultOutOfBounds);
    EXPECT_EQ(count, 255u);
    for (uint32_t i = 0; i < 255; ++i)
        ASSERT_EQ(out[i], i) << i;
    // The byte after the 255 delivered ones must keep its filler, which proves the read stopped in
    // the caller's buffer as well as in its count.
    EXPECT_EQ(out[255], 0xEE);
    ASSERT_EQ(buffered->GetPosition(&position), kResultOk);
    EXPECT_EQ(position, 0xFFFFFFFFu);
    // At the last position even one byte would carry the position over the limit, so nothing is
    // delivered.
    EXPECT_EQ(buffered->Read(out.data(), 1, &count), kResultOutOfBounds);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(buffered->SetPosition(0xFFFFFFF0u), kResultOk);
    // Crossing the limit keeps its own result code even with a null count, unlike running out of
    // data. A read of 0 bytes crosses nothing and succeeds.
    EXPECT_EQ(buffered->Read(out.data(), 0x20, nullptr), kResultOutOfBounds);
    EXPECT_EQ(buffered->Read(out.data(), 0, &count), kResultOk);
}

TEST(ZelHandleInputStream, ReadsTheHandleAndUnlocksWhenDone) {
    TRkPtr<CRkHandle> handle = CRkHandle::Create(300);
    {
        // The scope releases this lock before the stream is made, so the lock count of 1 checked
        // below belongs to the stream alone.
        CRkHandleLock lock(handle);
        const auto bytes = Pattern(300);
        std::memcpy(lock.GetBytes(), bytes.data(), 300);
    }
    {
        TZelPtr<CRkZelHandleInputStream> stream = CRkZelHandleInputStream::Create(handle);
        EXPECT_EQ(handle->GetLockCount(), 1);
        std::vector<unsigned char> out(400);
        uint32_t count = 0;
        EXPECT_EQ(stream->Read(out.data(), 400, &count), kResultOk);
        ASSERT_EQ(count, 300u);
        out.resize(300);
        EXPECT_EQ(out, Pattern(300));
    }
    // The stream is gone by now and must have given back both its lock and its reference; the one
    // reference left is the test's own.
    EXPECT_EQ(handle->GetLockCount(), 0);
    EXPECT_EQ(handle->GetRefCount(), 1u);
}

TEST(ZelHandleOutputStream, GrowsPastTheIncrementWithExactContents) {
    TRkPtr<CRkHandle> handle = CRkHandle::Create(1);
    TZelPtr<CRkZelRkHandleOutputStream> stream = CRkZelRkHandleOutputStream::Create(handle, 0, true, 131072);
    ASSERT_EQ(stream->Open(1, 1), kResultOk);
    const auto bytes = Pattern(200010);
    uint32_t count = 0, end = 0;
    ASSERT_EQ(stream->Write(bytes.data(), 10, &count), kResultOk);
    EXPECT_EQ(count, 10u);
    // Growing gives position + increment when the write is smaller than the increment: 0 + 131072.
    // The stream's end stays at the 10 bytes written, so spare room in the handle is not counted
    // as data.
    EXPECT_EQ(handle->GetSize(), 131072u);
    ASSERT_EQ(stream->GetEnd(&end), kResultOk);
    EXPECT_EQ(end, 10u);
    ASSERT_EQ(stream->Write(bytes.data() + 10, 200000, &count), kResultOk);
    // This write is larger than the increment, so the handle grows to exactly position + n: 10 +
    // 200000.
    EXPECT_EQ(handle->GetSize(), 200010u);
    stream->GetEnd(&end);
    EXPECT_EQ(end, 200010u);
    {
        CRkHandleLock lock(handle);
        EXPECT_EQ(std::memcmp(lock.GetBytes(), bytes.data(), bytes.size()), 0);
    }
    // The written bytes read back through the stream itself.
    ASSERT_EQ(stream->SetPosition(199000), kResultOk);
    std::vector<unsigned char> tail(2000);
    EXPECT_EQ(stream->Read(tail.data(), 2000, &count), kResultOk);
    // From 199000 to the end at 200010 there are 1010 bytes, so the read is short but succeeds.
    EXPECT_EQ(count, 1010u);
    EXPECT_EQ(std::memcmp(tail.data(), bytes.data() + 199000, 1010), 0);
    // Exactly at the end this stream returns end of data even with a count, where the memory input
    // stream returns success and 0.
    EXPECT_EQ(stream->Read(tail.data(), 1, &count), kResultEndOfData);
}

TEST(ZelHandleOutputStream, FixedHandleRefusesWritesThatDoNotFit) {
    TRkPtr<CRkHandle> handle = CRkHandle::Create(16);
    TZelPtr<CRkZelRkHandleOutputStream> stream = CRkZelRkHandleOutputStream::Create(handle, 0, false, 0);
    uint32_t count = 5, end = 0;
    // Before Open no mode is set: seeking and asking for the end fail with an access-mode error,
    // while writing is reported as unsupported.
    EXPECT_EQ(stream->SetPosition(0), kResultBadAccessMode);
    EXPECT_EQ(stream->GetEnd(&end), kResultBadAccessMode);
    EXPECT_EQ(stream->Write("x", 1, &count), kResultNotSupported);
    // Each argument is checked separately and has its own error: a bad first one is unsupported, a
    // bad second one is an access-mode error.
    EXPECT_EQ(stream->Open(3, 1), kResultNotSupported);
    EXPECT_EQ(stream->Open(1, 3), kResultBadAccessMode);
    ASSERT_EQ(stream->Open(1, 1), kResultOk);
    const auto bytes = Pattern(20);
    // A write that does not fit is refused whole, not cut to the 16 bytes available. The position
    // must stay at 0 too, or the 16-byte write that follows would not fit.
    EXPECT_EQ(stream->Write(bytes.data(), 20, &count), kResultEndOfData);
    EXPECT_EQ(count, 0u);
    stream->GetEnd(&end);
    EXPECT_EQ(end, 0u);
    EXPECT_EQ(stream->Write(bytes.data(), 16, &count), kResultOk);
    EXPECT_EQ(count, 16u);
    EXPECT_EQ(handle->GetSize(), 16u);
}

TEST(ZelHandleOutputStream, HostPositionsCannotWrapPastTheRoomCheck) {
    constexpr struct {
        bool growable;
        uint32_t position, n;
        const char* why;
    } kCases[] = {
        {false, 0xFFFFFFF0u, 0x20, "position plus n wraps in 32 bits"},
        {true, 0xFFFFFFF0u, 0x20, "growing would pass 4 GB"},
        {false, 17, 1, "past the end of a fixed block"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CRkHandle> handle = CRkHandle::Create(16);
        TZelPtr<CRkZelRkHandleOutputStream> stream =
            CRkZelRkHandleOutputStream::Create(handle, 0, c.growable, 0x1000);
        ASSERT_EQ(stream->Open(2, 2), kResultOk);
        // Seeking accepts any of these positions, even far past the block; it is the write that
        // has to check for room.
        ASSERT_EQ(stream->SetPosition(c.position), kResultOk);
        std::vector<unsigned char> bytes(c.n, 0x55);
        uint32_t count = 9;
        EXPECT_EQ(stream->Write(bytes.data(), c.n, &count), kResultEndOfData);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(handle->GetSize(), 16u);
        // Write-only streams refuse reads.
        EXPECT_EQ(stream->Read(bytes.data(), 1, &count), kResultNotSupported);
    }
}

// The room check comes before the empty-write shortcut: a write of nothing
// past the end of a fixed handle finds no room, and a growable one covers the
// gap (position + growBy), writing nothing.
TEST(ZelHandleOutputStream, EmptyWritesPastTheEndCheckTheRoomFirst) {
    constexpr struct {
        bool growable;
        uint32_t position, wantResult, wantSize;
        const char* why;
    } kCases[] = {
        {false, 20, kResultEndOfData, 16, "fixed handle, position past its end"},
        {true, 20, kResultOk, 20 + 64, "growable handle covers the gap"},
        {false, 16, kResultOk, 16, "at the end there is room for nothing"},
        {true, 3, kResultOk, 16, "inside the handle nothing grows"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // A fresh handle per case, because growth in one case would change the starting size of
        // the next.
        TRkPtr<CRkHandle> handle = CRkHandle::Create(16);
        TZelPtr<CRkZelRkHandleOutputStream> stream = CRkZelRkHandleOutputStream::Create(handle, 0, c.growable, 64);
        ASSERT_EQ(stream->Open(1, 1), kResultOk);
        ASSERT_EQ(stream->SetPosition(c.position), kResultOk);
        uint32_t count = 9, end = 9;
        EXPECT_EQ(stream->Write(nullptr, 0, &count), c.wantResult);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(handle->GetSize(), c.wantSize);
        ASSERT_EQ(stream->GetEnd(&end), kResultOk);
        // The end stays 0 even where the handle grew to 20 + 64 = 84, because covering a gap
        // enlarges the handle without adding to the stream's length.
        EXPECT_EQ(end, 0u);
    }
}

TEST(ZelHandleOutputStream, InitialLengthIsCutToTheHandle) {
    TRkPtr<CRkHandle> handle = CRkHandle::Create(8);
    constexpr struct {
        int64_t initial;
        // A negative length means the whole handle, 100 is cut to the 8 bytes there are, and 3 is
        // kept. The cases can share one handle because these streams are fixed and nothing is
        // written.
        uint32_t want;
    } kCases[] = {{-1, 8}, {100, 8}, {3, 3}};
    for (const auto& c : kCases) {
        TZelPtr<CRkZelRkHandleOutputStream> stream = CRkZelRkHandleOutputStream::Create(handle, c.initial, false, 0);
        ASSERT_EQ(stream->Open(0, 2), kResultOk);
        uint32_t end = 0, count = 0;
        stream->GetEnd(&end);
        EXPECT_EQ(end, c.want);
        unsigned char out[200];
        EXPECT_EQ(stream->Read(out, 200, &count), kResultOk);
        EXPECT_EQ(count, c.want);
    }
}

TEST(ZelCountingStream, CountsWithoutStoring) {
    TZelPtr<CBogusZelStream> stream = CBogusZelStream::Create();
    EXPECT_EQ(stream->Open(0, 0), kResultNotSupported);
    ASSERT_EQ(stream->Open(2, 2), kResultOk);
    uint32_t count = 0, position = 0, end = 0;
    EXPECT_EQ(stream->Write("12345", 5, &count), kResultOk);
    EXPECT_EQ(count, 5u);
    // Going back to 2 and writing 1 byte moves the position to 3, but the end keeps the furthest
    // point reached, 5. The write count goes up by one per call, not per byte.
    stream->SetPosition(2);
    stream->Write("x", 1, &count);
    stream->GetPosition(&position);
    stream->GetEnd(&end);
    EXPECT_EQ(position, 3u);
    EXPECT_EQ(end, 5u);
    EXPECT_EQ(stream->GetWriteCount(), 2u);
    char out[1];
    EXPECT_EQ(stream->Read(out, 1, &count), kResultNotSupported);
    EXPECT_EQ(stream->ReadAhead(out, 1, &count), kResultNotSupported);
}

TEST(ZelFileStreams, EndOfFileIsEndOfDataUnlessBuffered) {
    CTestFolder folder;
    const std::string content(1000, 'q');
    const std::u16string path = Wide(folder.WriteFile("in.bin", content));
    TZelPtr<CRkZelFileInputStream> file = CRkZelFileInputStream::Create(path.c_str());
    std::vector<char> out(1200);
    uint32_t count = 0;
    EXPECT_EQ(file->Read(out.data(), 1200, &count), kResultOk);
    EXPECT_EQ(count, 1000u);
    // The short read before this succeeded because it had bytes to give. Starting at the end of
    // the file is what yields end of data, even with a count.
    EXPECT_EQ(file->Read(out.data(), 10, &count), kResultEndOfData);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(file->SetPosition(990), kResultOk);
    // 990 + 10 reaches the end exactly and succeeds. Peeking 20 finds only 10, and with a null
    // count that shortfall becomes the result; neither peek moves the position.
    EXPECT_EQ(file->ReadAhead(out.data(), 10, &count), kResultOk);
    EXPECT_EQ(file->ReadAhead(out.data(), 20, nullptr), kResultEndOfData);
    uint32_t position = 0, end = 0;
    file->GetPosition(&position);
    file->GetEnd(&end);
    EXPECT_EQ(position, 990u);
    EXPECT_EQ(end, 1000u);

    TZelPtr<CRkZelBufferedInputStream> buffered = CRkZelBufferedInputStream::CreateForFile(path.c_str(), 0);
    EXPECT_EQ(buffered->Read(out.data(), 1200, &count), kResultOk);
    EXPECT_EQ(count, 1000u);
    // The same read at the end that failed on the plain file succeeds here with a count of 0, so
    // callers of a buffered stream must look at the count to notice the end.
    EXPECT_EQ(buffered->Read(out.data(), 10, &count), kResultOk);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(std::string(out.data(), 1000), content);
}

TEST(ZelFileStreams, OutputNeedsAnExistingFileAndWritesIt) {
    CTestFolder folder;
    const std::u16string missing = Wide(folder.Child("none.bin"));
    // Written out with try and catch, since the error's code has to be checked as well as its
    // type; ADD_FAILURE covers the case where nothing is thrown.
    try {
        CRkZelOutputStream::Create(missing.c_str());
        ADD_FAILURE() << "opened a missing file";
    } catch (const EZelErr& error) {
        EXPECT_EQ(error.GetCode(), kResultNotFound);
    }
    const std::string path = folder.WriteFile("out.bin", "");
    {
        // The stream lives in an inner block so that the file is closed before its contents are
        // read back below.
        TZelPtr<CRkZelOutputStream> stream = CRkZelOutputStream::Create(Wide(path).c_str());
        ASSERT_EQ(stream->Open(2, 2), kResultOk);
        uint32_t count = 0, end = 0;
        EXPECT_EQ(stream->Write("hello", 5, &count), kResultOk);
        EXPECT_EQ(count, 5u);
        EXPECT_EQ(stream->GetEnd(&end), kResultOk);
        EXPECT_EQ(end, 5u);
        EXPECT_EQ(stream->ReadAhead(nullptr, 1, &count), kResultNotSupported);
        EXPECT_EQ(stream->Flush(), kResultOk);
        // Opened without sharing: nobody else can read it meanwhile.
        EXPECT_THROW(CRkZelFileInputStream::Create(Wide(path).c_str()), EZelErr);
    }
    EXPECT_EQ(ReadWholeFile(path), "hello");
}

TEST(ZelFileStreams, SizesPastFourGigabytesAreOutOfBounds) {
    CTestFolder folder;
    const std::string path = folder.WriteFile("big.bin", "");
    // The size is set without writing data. The cast comes before the shift because 5 << 30 is
    // 5368709120, too large for a 32-bit int and also for the 32-bit end the stream would have to
    // report.
    ASSERT_EQ(truncate(path.c_str(), off_t(5) << 30), 0);
    TZelPtr<CRkZelFileInputStream> file = CRkZelFileInputStream::Create(Wide(path).c_str());
    uint32_t end = 0;
    EXPECT_EQ(file->GetEnd(&end), kResultOutOfBounds);
}

}  // namespace
