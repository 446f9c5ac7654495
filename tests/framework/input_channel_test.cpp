#include "framework/streams/input_channel.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/errors.h"

namespace {

std::vector<unsigned char> Compressible(size_t size) {
    // Runs of words and noise: compresses, but needs many input refills.
    std::mt19937 random(12345);
    static const char kWords[] = "layer frame cel group path fill stroke ";
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (i / 64) % 3 == 0 ? static_cast<unsigned char>(random()) : kWords[i % (sizeof kWords - 1)];
    return bytes;
}

std::vector<unsigned char> Compress(const std::vector<unsigned char>& bytes) {
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<unsigned char> out(size);
    EXPECT_EQ(compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

// A memory channel that records what each Read delivered.
class CRecordingChannel final : public IInputChannel {
public:
    CRecordingChannel(const void* data, size_t size) : m_inner(data, size) {}
    void Open() override { m_inner.Open(); }
    int32_t Read(void* destination, int32_t n) override {
        const int32_t got = m_inner.Read(destination, n);
        reads.push_back(got);
        return got;
    }
    int32_t Skip(int32_t n) override { return m_inner.Skip(n); }
    void Close() override {}
    std::vector<int32_t> reads;

private:
    CMemInputChannel m_inner;
};

// Uses the default Skip of the interface.
class CDefaultSkipChannel final : public IInputChannel {
public:
    CDefaultSkipChannel(const void* data, size_t size) : m_inner(data, size) {}
    void Open() override {}
    int32_t Read(void* destination, int32_t n) override {
        asked.push_back(n);
        const int32_t got = m_inner.Read(destination, n);
        reads.push_back(got);
        return got;
    }
    void Close() override {}
    std::vector<int32_t> asked;
    std::vector<int32_t> reads;

private:
    CMemInputChannel m_inner;
};

// Claims more bytes than it was asked for.
class CLyingChannel final : public IInputChannel {
public:
    void Open() override {}
    int32_t Read(void*, int32_t n) override { return n + 1; }
    int32_t Skip(int32_t n) override { return n + 1; }
    void Close() override {}
};

int32_t ReadAll(IInputChannel& channel, std::vector<unsigned char>& out, int32_t chunk) {
    int32_t total = 0;
    for (;;) {
        out.resize(size_t(total) + size_t(chunk));
        const int32_t got = channel.Read(out.data() + total, chunk);
        total += got;
        if (got < chunk)
            break;
    }
    out.resize(size_t(total));
    return total;
}

TEST(MemoryChannel, ReadsSkipsAndRewinds) {
    const char bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CMemInputChannel channel(bytes, 10);
    channel.Open();
    char out[20];
    EXPECT_EQ(channel.Read(out, 4), 4);
    EXPECT_EQ(channel.Skip(10), 6);
    EXPECT_EQ(channel.Read(out, 4), 0);
    channel.Open();
    EXPECT_EQ(channel.Read(out, 20), 10);
    EXPECT_EQ(std::memcmp(out, bytes, 10), 0);
    channel.Open();
    EXPECT_EQ(channel.Skip(-5), 0);
    EXPECT_THROW(channel.Read(out, -1), EBadParam);
    EXPECT_EQ(channel.Read(out, 3), 3);
    EXPECT_EQ(out[0], 0);
}

TEST(BufferedChannel, RefillsOnlyWhenAsked) {
    const std::vector<unsigned char> bytes = Compressible(20000);
    CRecordingChannel source(bytes.data(), bytes.size());
    CBufferedInputChannel channel(source);
    channel.Open();
    std::vector<unsigned char> out(20000);
    EXPECT_EQ(channel.Read(out.data(), 20000), 20000);
    EXPECT_EQ(out, bytes);
    EXPECT_EQ(source.reads, (std::vector<int32_t>{8192, 8192, 3616}));
    EXPECT_EQ(channel.Read(out.data(), 1), 0);
    EXPECT_EQ(source.reads.size(), 4u);
    EXPECT_EQ(source.reads.back(), 0);
}

TEST(BufferedChannel, SkipsBufferedBytesThenTheSource) {
    const std::vector<unsigned char> bytes = Compressible(8192 + 30);
    CMemInputChannel source(bytes.data(), bytes.size());
    CBufferedInputChannel channel(source);
    channel.Open();
    std::vector<unsigned char> out(8092);
    ASSERT_EQ(channel.Read(out.data(), 8092), 8092);
    EXPECT_EQ(channel.Skip(150), 130);
    EXPECT_EQ(channel.Read(out.data(), 1), 0);
}

TEST(BufferedChannel, BrokenSourcesAndMisuseAreRefused) {
    CLyingChannel liar;
    CBufferedInputChannel channel(liar);
    char out[4];
    EXPECT_THROW(channel.Read(out, 4), EInternalError);  // not opened
    channel.Open();
    EXPECT_THROW(channel.Read(out, 4), EInternalError);
    EXPECT_THROW(channel.Skip(4), EInternalError);
    EXPECT_THROW(channel.Read(out, -4), EBadParam);
}

TEST(DefaultSkip, ReadsThroughScratchUntilTheEnd) {
    const std::vector<unsigned char> bytes = Compressible(2500);
    CDefaultSkipChannel channel(bytes.data(), bytes.size());
    EXPECT_EQ(channel.Skip(3000), 2500);
    EXPECT_EQ(channel.reads, (std::vector<int32_t>{1024, 1024, 452, 0}));
    EXPECT_EQ(channel.asked, (std::vector<int32_t>{1024, 1024, 952, 500}));
    EXPECT_EQ(channel.Skip(0), 0);
}

TEST(InflateChannel, ReturnsExactlyTheOriginalBytes) {
    const std::vector<unsigned char> original = Compressible(1000000);
    const std::vector<unsigned char> compressed = Compress(original);
    constexpr int32_t kChunks[] = {1, 4093, 65536, 2000000};
    for (const int32_t chunk : kChunks) {
        SCOPED_TRACE(chunk);
        CMemInputChannel memory(compressed.data(), compressed.size());
        CZlibInflateInputChannel inflater(memory);
        CBufferedInputChannel buffered(inflater);
        buffered.Open();
        std::vector<unsigned char> out;
        if (chunk == 1) {
            // Byte by byte through the inflater itself for the first 5000.
            out.resize(5000);
            for (int i = 0; i < 5000; ++i)
                ASSERT_EQ(buffered.Read(&out[size_t(i)], 1), 1);
            EXPECT_TRUE(std::equal(out.begin(), out.end(), original.begin()));
            continue;
        }
        EXPECT_EQ(ReadAll(buffered, out, chunk), 1000000);
        EXPECT_EQ(out, original);
        unsigned char extra;
        EXPECT_EQ(buffered.Read(&extra, 1), 0);
        buffered.Close();
    }
}

TEST(InflateChannel, ProducesNoMoreThanAsked) {
    const std::vector<unsigned char> original = Compressible(5000);
    const std::vector<unsigned char> compressed = Compress(original);
    CMemInputChannel memory(compressed.data(), compressed.size());
    CZlibInflateInputChannel inflater(memory);
    inflater.Open();
    unsigned char out[16];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(inflater.Read(out, 10), 10);
    EXPECT_EQ(std::memcmp(out, original.data(), 10), 0);
    for (int i = 10; i < 16; ++i)
        EXPECT_EQ(out[i], 0xEE);
    EXPECT_EQ(inflater.Skip(100), 100);
    EXPECT_EQ(inflater.Read(out, 6), 6);
    EXPECT_EQ(std::memcmp(out, original.data() + 110, 6), 0);
    EXPECT_THROW(inflater.Read(out, -1), EBadParam);
    inflater.Close();
}

// Skips of every size across the inflater's scratch area: each lands where
// the bytes after it are the original's, and a skip past the end gives what
// was left.
TEST(InflateChannel, SkipsLandOnTheOriginalBytes) {
    const std::vector<unsigned char> original = Compressible(100000);
    const std::vector<unsigned char> compressed = Compress(original);
    constexpr int32_t kSkips[] = {1, 8191, 8192, 8193, 20000, 99990};
    for (const int32_t skip : kSkips) {
        SCOPED_TRACE(skip);
        CMemInputChannel memory(compressed.data(), compressed.size());
        CZlibInflateInputChannel inflater(memory);
        inflater.Open();
        unsigned char out[8];
        ASSERT_EQ(inflater.Read(out, 2), 2);
        ASSERT_EQ(inflater.Skip(skip), skip);
        ASSERT_EQ(inflater.Read(out, 8), 8);
        EXPECT_EQ(std::memcmp(out, original.data() + 2 + skip, 8), 0);
        EXPECT_EQ(inflater.Skip(200000), 100000 - 10 - skip);
        EXPECT_EQ(inflater.Skip(5), 0);
        inflater.Close();
    }
}

TEST(InflateChannel, BrokenStreamsFailCleanly) {
    const std::vector<unsigned char> original = Compressible(1000000);
    const std::vector<unsigned char> compressed = Compress(original);
    ASSERT_GT(compressed.size(), 6u);
    std::vector<unsigned char> badHeader = compressed;
    badHeader[0] ^= 0x01;  // CMF/FLG no longer a multiple of 31
    std::vector<unsigned char> badChecksum = compressed;
    badChecksum[compressed.size() - 1] ^= 0x55;  // last byte of the Adler-32
    std::vector<unsigned char> badData = compressed;
    badData[compressed.size() / 2] ^= 0xFF;
    const struct {
        const unsigned char* bytes;
        size_t size;
        const char* why;
    } kCases[] = {
        {compressed.data(), compressed.size() / 2, "cut in half"},
        {compressed.data(), 0, "empty source"},
        {badHeader.data(), badHeader.size(), "corrupt header"},
        {badChecksum.data(), badChecksum.size(), "corrupt checksum"},
        {compressed.data(), compressed.size() - 1, "checksum cut short"},
        {badData.data(), badData.size(), "corrupt middle"},
    };
    for (const int32_t readAhead : {0, 65536})
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        SCOPED_TRACE(readAhead);
        CMemInputChannel memory(c.bytes, c.size);
        CZlibInflateInputChannel inflater(memory, readAhead);
        inflater.Open();
        std::vector<unsigned char> out;
        try {
            ReadAll(inflater, out, readAhead == 0 ? 65536 : 8192);
            ADD_FAILURE() << "no error";
        } catch (const EZelErr& error) {
            EXPECT_EQ(error.GetCode(), EDatabaseError::kCode);
        }
    }
}

// Opened again, the channel gives the same bytes every pass. A stream whose
// check value is wrong fails on every pass that reaches its end, however the
// passes before it ended: only a pass that verified the check value spares
// the later ones from computing it.
TEST(InflateChannel, EveryPassGivesTheSameBytesAndABadCheckFailsEachTime) {
    const std::vector<unsigned char> original = Compressible(300000);
    const std::vector<unsigned char> compressed = Compress(original);
    std::vector<unsigned char> badChecksum = compressed;
    badChecksum[compressed.size() - 2] ^= 0x21;
    {
        CMemInputChannel memory(compressed.data(), compressed.size());
        CZlibInflateInputChannel inflater(memory);
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(pass);
            inflater.Open();
            std::vector<unsigned char> out;
            EXPECT_EQ(ReadAll(inflater, out, 8192), 300000);
            EXPECT_EQ(out, original);
            inflater.Close();
        }
    }
    // Before the pass to the end: a pass cut short, one that read nothing,
    // and one that failed at the end itself.
    for (const int32_t firstRead : {1000, 0, -1}) {
        SCOPED_TRACE(firstRead);
        CMemInputChannel memory(badChecksum.data(), badChecksum.size());
        CZlibInflateInputChannel inflater(memory);
        inflater.Open();
        std::vector<unsigned char> out(1000);
        if (firstRead > 0) {
            EXPECT_EQ(inflater.Read(out.data(), firstRead), firstRead);
        } else if (firstRead < 0) {
            EXPECT_THROW(ReadAll(inflater, out, 8192), EDatabaseError);
        }
        inflater.Close();
        inflater.Open();
        EXPECT_THROW(ReadAll(inflater, out, 8192), EDatabaseError);
        inflater.Close();
    }
}

// Hands out at most a few bytes per read, so the stored check value at the
// stream's end arrives split over reads at every position.
class CTricklingChannel final : public IInputChannel {
public:
    CTricklingChannel(const std::vector<unsigned char>& bytes, int32_t step) : m_inner(bytes.data(), bytes.size()), m_step(step) {}
    void Open() override { m_inner.Open(); }
    int32_t Read(void* destination, int32_t n) override { return m_inner.Read(destination, std::min(n, m_step)); }
    int32_t Skip(int32_t n) override { return m_inner.Skip(std::min(n, m_step)); }
    void Close() override {}

private:
    CMemInputChannel m_inner;
    int32_t m_step;
};

// zlib itself, checking: whether the stream inflates to its end.
bool ZlibAccepts(const std::vector<unsigned char>& bytes) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    std::vector<unsigned char> out(65536);
    zs.next_in = const_cast<Bytef*>(bytes.data());
    zs.avail_in = uInt(bytes.size());
    int result = Z_OK;
    while (result == Z_OK) {
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        result = inflate(&zs, Z_NO_FLUSH);
    }
    inflateEnd(&zs);
    return result == Z_STREAM_END;
}

// The first pass checks the stored value: good streams, each byte of the
// value changed, a value cut short and bytes after the stream, with the
// compressed bytes handed over a few at a time. The verdict must be zlib's.
TEST(InflateChannel, TheFirstPassChecksTheStoredValueAsZlibDoes) {
    const std::vector<unsigned char> original = Compressible(30000);
    const std::vector<unsigned char> compressed = Compress(original);
    std::vector<std::vector<unsigned char>> streams = {compressed};
    for (size_t back = 1; back <= 4; ++back) {
        streams.push_back(compressed);
        streams.back()[compressed.size() - back] ^= uint8_t(0x10 << (back % 4));
    }
    streams.push_back(std::vector<unsigned char>(compressed.begin(), compressed.end() - 1));
    streams.push_back(compressed);
    streams.back().insert(streams.back().end(), {0x12, 0x34, 0x56, 0x78, 0x9A});
    const std::vector<unsigned char> empty;
    streams.push_back(Compress(empty));
    // With a read-ahead the value is checked in the read that fills the
    // window holding the stream's end.
    for (const int32_t readAhead : {0, 3000, 65536})
    for (size_t s = 0; s < streams.size(); ++s)
        for (const int32_t step : {1, 2, 3, 4, 5, 7, 4096, 1 << 20}) {
            SCOPED_TRACE(s * 100 + size_t(step) + size_t(readAhead) * 100000);
            const bool accepted = ZlibAccepts(streams[s]);
            CTricklingChannel source(streams[s], step);
            CZlibInflateInputChannel inflater(source, readAhead);
            inflater.Open();
            std::vector<unsigned char> out;
            bool read = false;
            try {
                ReadAll(inflater, out, 1000);
                read = true;
            } catch (const EDatabaseError&) {
            }
            EXPECT_EQ(read, accepted);
            if (read) {
                EXPECT_EQ(out, s == streams.size() - 1 ? empty : original);
            }
            inflater.Close();
        }
    EXPECT_TRUE(ZlibAccepts(streams[0]));
    EXPECT_FALSE(ZlibAccepts(streams[1]));
}

// Reads and skips of every size, in seeded random turns, through channels
// that read ahead by windows from one byte to more than the whole stream:
// each read gives the original's bytes at its place and as many as a
// channel without a read-ahead gives, over two passes (the second without
// the check value), with the compressed bytes handed over whole or 1,000 at
// a time.
TEST(InflateChannel, AReadAheadGivesTheOriginalBytesForEveryReadAndSkip) {
    const std::vector<unsigned char> original = Compressible(400000);
    const std::vector<unsigned char> compressed = Compress(original);
    const int32_t size = int32_t(original.size());
    for (const int32_t readAhead : {1, 7, 4096, 65536, 1 << 20})
        for (const int32_t step : {1000, 1 << 30}) {
            SCOPED_TRACE(readAhead * 10 + (step == 1000));
            std::mt19937 random(uint32_t(readAhead + step));
            CTricklingChannel source(compressed, step);
            CZlibInflateInputChannel inflater(source, readAhead);
            std::vector<unsigned char> out;
            for (int pass = 0; pass < 2; ++pass) {
                inflater.Open();
                int32_t at = 0;
                while (at < size) {
                    // Short reads mostly, as a buffer refills; now and then
                    // one of about the window's size or longer.
                    const uint32_t kind = random() % 8;
                    const int32_t n = kind < 4   ? int32_t(1 + random() % 40)
                                      : kind < 6 ? int32_t(1 + random() % 9000)
                                                 : int32_t(1 + random() % uint32_t(2 * readAhead + 70000));
                    const int32_t expected = std::min(n, size - at);
                    if (random() % 4 == 0) {
                        ASSERT_EQ(inflater.Skip(n), expected) << at;
                    } else {
                        out.assign(size_t(n), 0xEE);
                        ASSERT_EQ(inflater.Read(out.data(), n), expected) << at;
                        ASSERT_TRUE(std::equal(out.begin(), out.begin() + expected, original.begin() + at)) << at;
                    }
                    at += expected;
                }
                unsigned char extra;
                EXPECT_EQ(inflater.Read(&extra, 1), 0);
                EXPECT_EQ(inflater.Skip(5), 0);
                inflater.Close();
            }
        }
}

// A skip through a read-ahead channel inflates no more than it was asked
// for: it takes no more compressed bytes than a channel without one, give or
// take the one input block the two may be inside.
TEST(InflateChannel, ASkipDoesNotReadAhead) {
    const std::vector<unsigned char> original = Compressible(300000);
    const std::vector<unsigned char> compressed = Compress(original);
    for (const int32_t skip : {1, 5000, 70000, 200000}) {
        SCOPED_TRACE(skip);
        CRecordingChannel plainSource(compressed.data(), compressed.size());
        CRecordingChannel aheadSource(compressed.data(), compressed.size());
        CZlibInflateInputChannel plain(plainSource);
        CZlibInflateInputChannel ahead(aheadSource, 65536);
        plain.Open();
        ahead.Open();
        EXPECT_EQ(plain.Skip(skip), skip);
        EXPECT_EQ(ahead.Skip(skip), skip);
        int64_t plainTaken = 0, aheadTaken = 0;
        for (int32_t got : plainSource.reads)
            plainTaken += got;
        for (int32_t got : aheadSource.reads)
            aheadTaken += got;
        EXPECT_LE(aheadTaken, plainTaken + CZlibInflateInputChannel::kInputSize);
        // The next bytes are the original's either way.
        unsigned char out[16];
        ASSERT_EQ(ahead.Read(out, 16), 16);
        EXPECT_EQ(std::memcmp(out, original.data() + skip, 16), 0);
        plain.Close();
        ahead.Close();
    }
}

TEST(InflateChannel, CloseNeedsAnOpen) {
    CMemInputChannel memory(nullptr, 0);
    CZlibInflateInputChannel never(memory);
    EXPECT_THROW(never.Close(), EInternalError);
    CZlibInflateInputChannel opened(memory);
    opened.Open();
    opened.Close();
    EXPECT_THROW(opened.Close(), EInternalError);
    // Opened and dropped without Close: the destructor ends inflation.
    CZlibInflateInputChannel dropped(memory);
    dropped.Open();
}

TEST(InflateChannel, ALyingSourceIsRefused) {
    CLyingChannel liar;
    CZlibInflateInputChannel inflater(liar);
    inflater.Open();
    unsigned char out[4];
    EXPECT_THROW(inflater.Read(out, 4), EInternalError);
}

TEST(InflateChannel, AllocationCallbackZeroFillsAndFreeTakesNull) {
    auto* block = static_cast<unsigned char*>(CZlibInflateInputChannel::ZAlloc(nullptr, 10, 3));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(block[i], 0);
    CZlibInflateInputChannel::ZFree(nullptr, block);
    CZlibInflateInputChannel::ZFree(nullptr, nullptr);
}

TEST(StreamChannel, ReadsAndSkipsTheStream) {
    const char bytes[] = "0123456789";
    TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromMemory(bytes, 10, 0);
    CStreamInputChannel channel(stream);
    channel.Open();
    char out[8] = {};
    EXPECT_EQ(channel.Read(out, 3), 3);
    EXPECT_EQ(channel.Skip(4), 4);
    EXPECT_EQ(channel.Read(out, 8), 3);
    EXPECT_EQ(std::string(out, 3), "789");
    EXPECT_EQ(channel.Skip(-1), 0);
    EXPECT_THROW(channel.Read(out, -1), EBadParam);
    EXPECT_THROW(CStreamInputChannel(TRkPtr<IRkInputStream>()), EBadParam);
}

}  // namespace
