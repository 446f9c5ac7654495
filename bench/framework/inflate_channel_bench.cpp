// The document reader's chain for the object stream: memory, inflate and
// buffered channels, against zlib inflating the same bytes on its own.
#include <zlib.h>

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "framework/streams/input_channel.h"

namespace {

// 4 MiB is 64 full reads of 65536 bytes, a detail the read loop below has to cope with.
constexpr size_t kInflatedSize = 4u << 20;
constexpr int32_t kReadSize = 65536;

// Object-stream-like bytes: tags and small numbers, with some noise.
const std::vector<unsigned char>& Original() {
    static const std::vector<unsigned char> bytes = [] {
        std::mt19937 random(2024);
        static const char kTags[] = "VEKvLYRsCELsPATHFILLBRSH";
        std::vector<unsigned char> out(kInflatedSize);
        // Bytes come in blocks of 16, one of noise and then three of tags: 0 to 15 are random
        // values below 64, and 16 to 63 repeat the tag text. The - 1 leaves out the terminating
        // zero, so 24 letters cycle and byte 16 is 'F'.
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = (i / 16) % 4 == 0 ? static_cast<unsigned char>(random() & 0x3F)
                                       : static_cast<unsigned char>(kTags[i % (sizeof kTags - 1)]);
        return out;
    }();
    return bytes;
}

const std::vector<unsigned char>& Compressed() {
    static const std::vector<unsigned char> bytes = [] {
        const std::vector<unsigned char>& original = Original();
        // compressBound gives the worst-case size. compress2 takes it as the capacity and replaces
        // it with the real length, to which the buffer is then trimmed.
        uLongf size = compressBound(uLong(original.size()));
        std::vector<unsigned char> out(size);
        compress2(out.data(), &size, original.data(), uLong(original.size()), 6);
        out.resize(size);
        return out;
    }();
    return bytes;
}

void BM_InflateChannel_Ours(benchmark::State& state) {
    const std::vector<unsigned char>& compressed = Compressed();
    std::vector<unsigned char> out(kReadSize);
    for (auto _ : state) {
        // Each channel reads from the one declared before it, so this order also destroys the
        // readers before their sources.
        CMemInputChannel memory(compressed.data(), compressed.size());
        CZlibInflateInputChannel inflater(memory);
        CBufferedInputChannel buffered(inflater);
        buffered.Open();
        int64_t total = 0;
        // Only a short read ends the loop. The data fills 64 reads exactly, so it takes one more,
        // returning 0, to stop.
        for (int32_t got = kReadSize; got == kReadSize;) {
            got = buffered.Read(out.data(), kReadSize);
            total += got;
        }
        buffered.Close();
        benchmark::DoNotOptimize(out.data());
        // A wrong total marks the run as failed, so a broken chain can't report a speed.
        if (total != int64_t(kInflatedSize))
            state.SkipWithError("wrong inflated size");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kInflatedSize));
}
BENCHMARK(BM_InflateChannel_Ours);

void BM_InflateChannel_Zlib(benchmark::State& state) {
    const std::vector<unsigned char>& compressed = Compressed();
    std::vector<unsigned char> out(kReadSize);
    for (auto _ : state) {
        // Zeroing the struct leaves the allocator hooks null, which tells inflateInit to use
        // zlib's own.
        z_stream zs{};
        inflateInit(&zs);
        zs.next_in = const_cast<Bytef*>(compressed.data());
        zs.avail_in = uInt(compressed.size());
        int64_t total = 0;
        int result = Z_OK;
        // The same output buffer is offered again on each turn, and the bytes produced are its
        // size less what inflate left unused. Z_STREAM_END or an error ends the loop.
        while (result == Z_OK) {
            zs.next_out = out.data();
            zs.avail_out = uInt(kReadSize);
            result = inflate(&zs, Z_NO_FLUSH);
            total += kReadSize - int64_t(zs.avail_out);
        }
        inflateEnd(&zs);
        benchmark::DoNotOptimize(out.data());
        if (result != Z_STREAM_END || total != int64_t(kInflatedSize))
            state.SkipWithError("zlib failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kInflatedSize));
}
BENCHMARK(BM_InflateChannel_Zlib);

}  // namespace
