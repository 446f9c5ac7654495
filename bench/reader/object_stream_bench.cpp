// One pass over a deflated object stream of the shapes documents hold
// (element blocks with flags, integers, names, points and dictionaries),
// read item by item or skipped whole, beside zlib inflating the same bytes
// twice: opening the stream measures it with one inflation, the pass is the
// second (which does not compute the check value the first one verified;
// the anchor computes it both times).
#include <zlib.h>

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "framework/containers/dict.h"
#include "framework/containers/vector.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/value_holders.h"
#include "framework/streams/input_channel.h"
#include "reader/file_reader.h"
#include "support/object_stream_writer.h"

namespace {

constexpr int kElements = 20000;

const CObjectStreamWriter::Bytes& Plain() {
    static const CObjectStreamWriter::Bytes bytes = [] {
        CObjectStreamWriter writer;
        for (int i = 0; i < kElements; ++i) {
            writer.Begin("ELMv").Bool("VISb", i % 3 != 0).Int("OPAi", 1000 - i % 1000);
            writer.String("OBNs", u"Element " + std::u16string(1, char16_t(u'A' + i % 26)));
            writer.Begin("GPLv");
            for (int p = 0; p < 4; ++p)
                writer.Begin("GPTv").Float("XLCf", i + p * 0.25).Float("YLCf", -i - p * 0.5).End();
            writer.End();
            writer.Begin("GDTv");
            writer.Begin("DCEv").String("DCKs", u"Name").String("DCVs", u"value").End();
            writer.End();
            writer.End();
        }
        return writer.Get();
    }();
    return bytes;
}

const CObjectStreamWriter::Bytes& Deflated() {
    static const CObjectStreamWriter::Bytes bytes = CObjectStreamWriter::Deflate(Plain());
    return bytes;
}

// Reads one element block's items by their type letters.
void ReadElement(CDbFileReader& reader) {
    for (DbTag tag; (tag = reader.ReadTag()) != 0;) {
        if (tag == MakeDbTag("VISb"))
            benchmark::DoNotOptimize(reader.ReadBool(tag));
        else if (tag == MakeDbTag("OPAi"))
            benchmark::DoNotOptimize(reader.ReadInt(tag));
        else if (tag == MakeDbTag("OBNs"))
            benchmark::DoNotOptimize(reader.ReadString(tag));
        else if (tag == MakeDbTag("GPLv"))
            benchmark::DoNotOptimize(reader.ReadPointList());
        else if (tag == MakeDbTag("GDTv"))
            benchmark::DoNotOptimize(reader.ReadDictionary());
        else
            reader.ReadValue(tag, nullptr, 0);
    }
}

// One reading of the stream, item by item or skipped whole: the count of
// top-level items.
template <bool kSkip>
int ReadOnce(const CObjectStreamWriter::Bytes& deflated) {
    CMemInputChannel memory(deflated.data(), deflated.size());
    CZlibInflateInputChannel inflate(memory, CDbObjectStream::kInflateWindowSize);
    CDbFileReader reader(memory);
    reader.OpenObjectStream(inflate, {}, 0x7FFFFCFF);
    int items = 0;
    for (DbTag tag; (tag = reader.ReadTag()) != 0; ++items) {
        CDbBlockScope block(reader.GetObjectStream());
        if (kSkip)
            reader.SkipBlock();
        else
            ReadElement(reader);
    }
    reader.CloseObjectStream();
    return items;
}

// zlib inflating the stream twice into a 64 KB window: the bytes it gave.
int64_t InflateTwice(const CObjectStreamWriter::Bytes& deflated, std::vector<unsigned char>& out) {
    int64_t total = 0;
    for (int pass = 0; pass < 2; ++pass) {
        z_stream zs{};
        inflateInit(&zs);
        zs.next_in = const_cast<Bytef*>(deflated.data());
        zs.avail_in = uInt(deflated.size());
        int result = Z_OK;
        while (result == Z_OK) {
            zs.next_out = out.data();
            zs.avail_out = uInt(out.size());
            result = inflate(&zs, Z_NO_FLUSH);
            total += int64_t(out.size()) - int64_t(zs.avail_out);
        }
        inflateEnd(&zs);
    }
    benchmark::DoNotOptimize(out.data());
    return total;
}

template <bool kSkip>
void ReadStream(benchmark::State& state) {
    const CObjectStreamWriter::Bytes& deflated = Deflated();
    for (auto _ : state) {
        if (ReadOnce<kSkip>(deflated) != kElements)
            state.SkipWithError("wrong item count");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Plain().size()));
}

void BM_ReadObjectStream_Ours(benchmark::State& state) { ReadStream<false>(state); }
BENCHMARK(BM_ReadObjectStream_Ours);

void BM_SkipObjectStream_Ours(benchmark::State& state) { ReadStream<true>(state); }
BENCHMARK(BM_SkipObjectStream_Ours);

void BM_ReadObjectStream_Zlib(benchmark::State& state) {
    const CObjectStreamWriter::Bytes& deflated = Deflated();
    std::vector<unsigned char> out(65536);
    for (auto _ : state) {
        if (InflateTwice(deflated, out) != 2 * int64_t(Plain().size()))
            state.SkipWithError("wrong inflated size");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Plain().size()));
}
BENCHMARK(BM_ReadObjectStream_Zlib);

// Our reading and zlib's double inflation in turn on the same data, so both
// see the same load; the time is ours. OursPerZlib is our speed as a part
// of zlib's (zlib's time over ours): the rows above drift apart with the
// machine's speed between them.
void BM_ReadObjectStreamBesideZlib(benchmark::State& state) {
    const CObjectStreamWriter::Bytes& deflated = Deflated();
    std::vector<unsigned char> out(65536);
    const auto seconds = [](auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double oursSeconds = 0, zlibSeconds = 0;
    for (auto _ : state) {
        bool right = true;
        const double ours = seconds([&] { right = ReadOnce<false>(deflated) == kElements && right; });
        zlibSeconds += seconds([&] { right = InflateTwice(deflated, out) == 2 * int64_t(Plain().size()) && right; });
        if (!right)
            state.SkipWithError("wrong item count or inflated size");
        oursSeconds += ours;
        state.SetIterationTime(ours);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Plain().size()));
    state.counters["OursPerZlib"] = oursSeconds > 0 ? zlibSeconds / oursSeconds : 0;
}
BENCHMARK(BM_ReadObjectStreamBesideZlib)->UseManualTime();

}  // namespace
