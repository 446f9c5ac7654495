// The zlib inflating channel over a memory channel, directly or through the
// buffered channel, read in sizes the input chooses. zlib itself, driven in
// one go over the same bytes, is the reference: the channel hands out a prefix
// of what zlib inflates, never more than asked, and ends either with the
// whole of it or with EDatabaseError where zlib finds the data corrupt or cut.
// Skips (the interface's own, reading through the inflater) move along the
// same output as reads do.
//
// Input: a flags byte (bit 0: through the buffered channel; bit 1: every
// second step skips), eight read sizes (two bytes each, cycled), then the
// compressed bytes.

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "framework/core/errors.h"
#include "framework/streams/input_channel.h"
#include "fuzz/fuzz_support.h"

namespace {

// zlib expands up to about 1000 times; what a reader takes is capped by its
// caller, so the fuzzer caps it too.
constexpr size_t kMaxOutput = size_t(1) << 20;
constexpr int32_t kMaxRead = 20000;
// Tiny reads of a large output would take long; the invariants hold at any
// point, so the reading stops after this many.
constexpr int kMaxReads = 2000;
// The reference inflates past anything the channel may hand out.
constexpr size_t kReferenceCap = kMaxOutput + kMaxRead;
constexpr int kSizeCount = 8;

enum class EEnd { kStreamEnd, kCorrupt, kCapped };

struct Reference {
    std::vector<unsigned char> bytes;
    EEnd end;
};

// Everything zlib inflates from the data, up to past the reference cap.
Reference InflateWhole(const uint8_t* data, size_t size) {
    Reference reference{{}, EEnd::kCorrupt};
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        std::abort();
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = uInt(size);
    unsigned char chunk[4096];
    for (;;) {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        const int result = inflate(&zs, Z_NO_FLUSH);
        reference.bytes.insert(reference.bytes.end(), chunk, chunk + (sizeof chunk - zs.avail_out));
        if (reference.bytes.size() > kReferenceCap) {
            reference.end = EEnd::kCapped;
            break;
        }
        if (result == Z_STREAM_END) {
            reference.end = EEnd::kStreamEnd;
            break;
        }
        // Z_BUF_ERROR with no input left is data cut short; the rest is corrupt.
        if (result != Z_OK)
            break;
    }
    inflateEnd(&zs);
    return reference;
}

// The count bytes at position match the reference there.
bool MatchesAt(const unsigned char* bytes, size_t count, const std::vector<unsigned char>& whole, size_t position) {
    return position + count <= whole.size() && std::equal(bytes, bytes + count, whole.begin() + ptrdiff_t(position));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const uint8_t flags = input.TakeByte();
    const bool buffered = (flags & 1) != 0;
    const bool skips = (flags & 2) != 0;
    int32_t sizes[kSizeCount];
    for (int32_t& readSize : sizes)
        readSize = input.TakeU16() % kMaxRead;
    const Reference reference = InflateWhole(input.Rest(), input.RestSize());

    CMemInputChannel memory(input.Rest(), input.RestSize());
    CBufferedInputChannel buffer(memory);
    IInputChannel& source = buffered ? static_cast<IInputChannel&>(buffer) : memory;
    CZlibInflateInputChannel inflater(source);
    inflater.Open();

    // Bytes read or skipped so far: the position in the reference.
    size_t produced = 0;
    std::vector<unsigned char> scratch;
    bool ended = false;
    bool failed = false;
    try {
        for (int i = 0; i < kMaxReads && !ended && produced <= kMaxOutput; ++i) {
            const int32_t asked = sizes[i % kSizeCount];
            int32_t got = 0;
            if (skips && i % 2 == 1) {
                got = inflater.Skip(asked);
                FUZZ_CHECK(got >= 0 && got <= asked);
                FUZZ_CHECK(produced + size_t(got) <= reference.bytes.size());
            } else {
                // Guard bytes after the asked-for span catch a write past it.
                scratch.assign(size_t(asked) + 16, 0xA5);
                got = inflater.Read(scratch.data(), asked);
                FUZZ_CHECK(got >= 0 && got <= asked);
                FUZZ_CHECK(
                    std::all_of(scratch.begin() + asked, scratch.end(), [](unsigned char b) { return b == 0xA5; }));
                FUZZ_CHECK(MatchesAt(scratch.data(), size_t(got), reference.bytes, produced));
            }
            produced += size_t(got);
            // A short read or skip is the end of the data, and stays so.
            if (asked > 0 && got < asked) {
                ended = true;
                scratch.assign(size_t(asked), 0xA5);
                FUZZ_CHECK(inflater.Read(scratch.data(), asked) == 0);
            }
        }
    } catch (const EDatabaseError&) {
        failed = true;
    }
    if (ended) {
        FUZZ_CHECK(reference.end == EEnd::kStreamEnd);
        FUZZ_CHECK(produced == reference.bytes.size());
    }
    if (failed)
        FUZZ_CHECK(reference.end == EEnd::kCorrupt);
    // Corrupt or cut data never reads as a clean end.
    if (reference.end == EEnd::kCorrupt)
        FUZZ_CHECK(!ended);
    inflater.Close();
    return 0;
}
