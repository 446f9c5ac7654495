/*
 * Gives tests an in-memory output stream: Write appends to a vector that the test can inspect
 * afterwards, and reads hand back a count of 0. Position and end are both the vector's size, and
 * SetPosition succeeds without moving anything, so new bytes land at the end whatever was set.
 */
#pragma once

#include <cstring>
#include <vector>

#include "framework/files/zel_stream.h"
#include "framework/streams/rk_stream.h"

// A host stream that keeps what is written in a vector, and can fail every
// write once a number of bytes has gone through (with the status given).
class CVectorZelStream final : public CRkZelStreamBase {
public:
    static TZelPtr<CVectorZelStream> Create() { return ZelAdopt(new CVectorZelStream()); }

    uint32_t Open(uint32_t, uint32_t) override { return kResultOk; }
    uint32_t Read(void*, uint32_t, uint32_t* count) override { return ZelStore(count, 0); }
    uint32_t ReadAhead(void*, uint32_t, uint32_t* count) override { return ZelStore(count, 0); }
    uint32_t Write(const void* source, uint32_t n, uint32_t* count) override {
        // Counted before the limit check, so refused writes are included.
        ++writes;
        // A write that would cross the limit stores nothing at all: with failAfter 10 and 8 bytes
        // held, 4 more fail but 2 more pass.
        if (failAfter >= 0 && bytes.size() + n > size_t(failAfter)) {
            if (count)
                *count = 0;
            return failStatus;
        }
        const auto* begin = static_cast<const unsigned char*>(source);
        bytes.insert(bytes.end(), begin, begin + n);
        return ZelStore(count, n);
    }
    uint32_t GetPosition(uint32_t* position) override { return ZelStore(position, uint32_t(bytes.size())); }
    uint32_t SetPosition(uint32_t) override { return kResultOk; }
    uint32_t GetEnd(uint32_t* end) override { return ZelStore(end, uint32_t(bytes.size())); }
    uint32_t Flush() override {
        ++flushes;
        return kResultOk;
    }
    uint32_t GetModes(uint32_t* openMode, uint32_t* accessMode) override {
        return ZelStoreModes(openMode, accessMode, kZelOpenWrite, kZelAccessStream);
    }

    std::vector<uint8_t> bytes;
    int64_t failAfter = -1;
    uint32_t failStatus = 0x80030070;
    int writes = 0;
    int flushes = 0;
};
