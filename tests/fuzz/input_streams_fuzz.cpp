// The library streams over memory, a memory handle and the buffering host
// stream, with the stream channel over them; and the buffered channel over a
// memory channel, with its own Skip and the interface's default one. A script
// of reads, skips and seeks runs against a model of the position over the
// data: every count, every byte read and every position must match it.
//
// Input: the source kind, a buffer size, the number of steps, then five bytes
// a step (what, and a 32-bit amount), then the data.

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/core/errors.h"
#include "framework/streams/input_channel.h"
#include "framework/files/memory_handle.h"
#include "framework/streams/rk_stream.h"
#include "framework/files/zel_file_streams.h"
#include "framework/files/zel_memory_streams.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr int kMaxSteps = 64;
// Reads ask for up to this much, past the data and past a buffer or two.
constexpr uint32_t kMaxAsk = 70000;

enum ESource { kMemory, kHandle, kBufferedHost, kBufferedChannel, kDefaultSkipChannel, kSourceCount };

struct Step {
    uint8_t what;
    uint32_t amount;
};

// Reads through a memory channel but keeps the interface's own Skip.
class CReadOnlyChannel final : public IInputChannel {
public:
    CReadOnlyChannel(const void* data, size_t size) noexcept : m_inner(data, size) {}
    void Open() override { m_inner.Open(); }
    int32_t Read(void* destination, int32_t n) override { return m_inner.Read(destination, n); }
    void Close() override {}

private:
    CMemInputChannel m_inner;
};

// What the model expects a read at position to give.
uint32_t Available(uint32_t position, uint32_t size, uint32_t asked) {
    return position < size ? std::min(asked, size - position) : 0;
}

void CheckBytes(const std::vector<uint8_t>& got, uint32_t count, const uint8_t* data, uint32_t position) {
    FUZZ_CHECK(count == 0 || std::memcmp(got.data(), data + position, count) == 0);
    // Nothing past the count is written.
    FUZZ_CHECK(std::all_of(got.begin() + count, got.end(), [](uint8_t b) { return b == 0xA5; }));
}

// A channel read of n at the model's position; a negative n must be refused
// as a bad parameter and read nothing.
void ReadChannel(IInputChannel& channel, int32_t n, const uint8_t* data, uint32_t size, uint32_t& position) {
    std::vector<uint8_t> got(size_t(std::max(n, 0)) + 8, 0xA5);
    if (n < 0) {
        try {
            channel.Read(got.data(), n);
            FUZZ_CHECK(false);
        } catch (const EBadParam&) {
        }
        return;
    }
    const int32_t count = channel.Read(got.data(), n);
    FUZZ_CHECK(uint32_t(count) == Available(position, size, uint32_t(n)));
    CheckBytes(got, uint32_t(count), data, position);
    position += uint32_t(count);
}

// Library stream steps: 0 stream read, 1 stream skip, 2 seek, 3 position and
// end, 4 channel read, 5 channel skip.
void RunStream(IRkInputStream& stream, bool bufferedHost, const std::vector<Step>& steps, const uint8_t* data,
               uint32_t size) {
    CStreamInputChannel channel{TRkPtr<IRkInputStream>(&stream)};
    uint32_t position = 0;
    std::vector<uint8_t> got;
    for (const Step& step : steps) {
        const uint32_t asked = step.amount % kMaxAsk;
        switch (step.what % 6) {
            case 0: {
                got.assign(asked + 8, 0xA5);
                // The buffering stream cannot read at the last 32-bit position.
                if (bufferedHost && position == UINT32_MAX && asked > 0) {
                    try {
                        stream.Read(got.data(), asked);
                        FUZZ_CHECK(false);
                    } catch (const EZelErr& error) {
                        FUZZ_CHECK(error.GetCode() == kResultOutOfBounds);
                    }
                    break;
                }
                const uint32_t count = stream.Read(got.data(), asked);
                FUZZ_CHECK(count == Available(position, size, asked));
                CheckBytes(got, count, data, position);
                position += count;
                break;
            }
            case 1: {
                const uint32_t target = uint32_t(std::min<uint64_t>(uint64_t(position) + step.amount, UINT32_MAX));
                FUZZ_CHECK(stream.Skip(step.amount) == target - position);
                position = target;
                break;
            }
            case 2:
                // Half the seeks land near the data, the others anywhere.
                position = (step.amount & 1) != 0 ? (step.amount >> 1) % (size + 16) : step.amount;
                stream.SetPosition(position);
                break;
            case 3:
                FUZZ_CHECK(stream.GetPosition() == position);
                FUZZ_CHECK(stream.GetEnd() == size);
                break;
            case 4: {
                const auto n = int32_t(step.amount % kMaxAsk) - 1;
                if (!(bufferedHost && position == UINT32_MAX && n > 0))
                    ReadChannel(channel, n, data, size, position);
                break;
            }
            default: {
                const auto n = int32_t(step.amount >> 1);
                const int32_t skipped = channel.Skip(n);
                const uint32_t target = uint32_t(std::min<uint64_t>(uint64_t(position) + uint32_t(n), UINT32_MAX));
                FUZZ_CHECK(skipped == int32_t(std::min<uint32_t>(target - position, uint32_t(n))));
                position = target;
                break;
            }
        }
        FUZZ_CHECK(stream.GetPosition() == position);
    }
}

// Channel steps: 0 read, 1 skip, 2 reopen (rewinds), 3 zero-size read.
void RunChannel(IInputChannel& channel, const std::vector<Step>& steps, const uint8_t* data, uint32_t size) {
    channel.Open();
    uint32_t position = 0;
    for (const Step& step : steps) {
        const int32_t n = int32_t(step.amount % kMaxAsk) - 16;
        switch (step.what % 4) {
            case 0:
                ReadChannel(channel, n, data, size, position);
                break;
            case 1: {
                const int32_t skipped = channel.Skip(n);
                FUZZ_CHECK(uint32_t(skipped) == (n < 1 ? 0 : Available(position, size, uint32_t(n))));
                position += uint32_t(skipped);
                break;
            }
            case 2:
                channel.Open();
                position = 0;
                break;
            default:
                FUZZ_CHECK(channel.Read(nullptr, 0) == 0);
                break;
        }
    }
    channel.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const auto source = ESource(input.TakeIndex(kSourceCount));
    const uint32_t bufferSize = input.TakeU16() % 5000;
    std::vector<Step> steps(input.TakeByte() % (kMaxSteps + 1));
    for (Step& step : steps) {
        step.what = input.TakeByte();
        step.amount = input.TakeU32();
    }
    const uint8_t* bytes = input.Rest();
    const auto byteCount = uint32_t(input.RestSize());

    switch (source) {
        case kMemory:
            RunStream(*CRkInputStream::CreateFromMemory(bytes, byteCount, kUnknownFormat), false, steps, bytes,
                      byteCount);
            break;
        case kHandle: {
            TRkPtr<CRkHandle> handle = CRkHandle::Create(byteCount);
            {
                CRkHandleLock lock(handle);
                if (byteCount > 0)
                    std::memcpy(lock.GetBytes(), bytes, byteCount);
            }
            RunStream(*CRkInputStream::CreateFromHandle(handle, kUnknownFormat), false, steps, bytes, byteCount);
            FUZZ_CHECK(handle->GetLockCount() == 0);
            break;
        }
        case kBufferedHost: {
            TZelPtr<CRkZelMemInputStream> memory = CRkZelMemInputStream::Create(bytes, byteCount);
            TZelPtr<CRkZelBufferedInputStream> host = CRkZelBufferedInputStream::Create(memory.Get(), bufferSize);
            RunStream(*CRkInputStream::CreateFromStream(host.Get(), kUnknownFormat), true, steps, bytes, byteCount);
            break;
        }
        case kBufferedChannel: {
            CMemInputChannel memory(bytes, byteCount);
            CBufferedInputChannel buffered(memory);
            RunChannel(buffered, steps, bytes, byteCount);
            break;
        }
        default: {
            CReadOnlyChannel readOnly(bytes, byteCount);
            CBufferedInputChannel buffered(readOnly);
            RunChannel(buffered, steps, bytes, byteCount);
            break;
        }
    }
    return 0;
}
