// Code-page conversion in both directions over any bytes or units. For every
// page: a measure equals what the conversion then writes, a buffer one
// element short fails with error 122 and writes nothing past its end, and a
// count of -1 converts through the terminator. For UTF-8, which is decoded by
// hand: decoding never gives more units than bytes, and what it gives is
// well-formed, so encoding and decoding it again changes nothing.
//
// Input: the page (an index into the table), the direction, then the bytes
// (or little-endian units).

#include <algorithm>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/code_page.h"
#include "platform/last_error.h"

namespace {

struct Page {
    uint32_t codePage;
    // Each byte gives exactly one unit (U+FFFD when it maps to nothing).
    bool oneUnitPerByte;
};

constexpr Page kPages[] = {
    {platform::kCodePageUtf8, false}, {platform::kCodePageAnsi, true}, {platform::kCodePageOem, true},
    {1252, true}, {437, true}, {1250, true}, {1251, true}, {1253, true}, {1254, true}, {1257, true},
    {10000, true}, {874, false}, {1255, false}, {1258, false}, {932, false}, {936, false}, {949, false},
    {950, false}, {1361, false}, {50220, false}, {51932, false}, {54936, false}, {20127, true},
};

template <class Out>
using ConvertFn = int (*)(uint32_t, const void*, int, Out*, int);

int Decode(uint32_t page, const void* in, int count, char16_t* out, int capacity) {
    return platform::MultiByteToWideChar(page, static_cast<const char*>(in), count, out, capacity);
}

int Encode(uint32_t page, const void* in, int count, char* out, int capacity) {
    return platform::WideCharToMultiByte(page, static_cast<const char16_t*>(in), count, out, capacity);
}

// Measure, exact buffer, short buffer; returns what the exact buffer got.
template <class In, class Out>
std::vector<Out> CheckMeasure(uint32_t page, const std::vector<In>& in, ConvertFn<Out> convert) {
    const int count = int(in.size());
    const int measure = convert(page, in.data(), count, nullptr, 0);
    FUZZ_CHECK(measure >= 0);
    if (measure == 0)
        return {};
    std::vector<Out> out(size_t(measure) + 4, Out(0x5A));
    FUZZ_CHECK(convert(page, in.data(), count, out.data(), measure) == measure);
    FUZZ_CHECK(std::all_of(out.begin() + measure, out.end(), [](Out v) { return v == Out(0x5A); }));
    std::vector<Out> shorter(size_t(measure) + 3, Out(0x5A));
    if (measure > 1) {
        platform::SetLastError(0);
        FUZZ_CHECK(convert(page, in.data(), count, shorter.data(), measure - 1) == 0);
        FUZZ_CHECK(platform::GetLastError() == platform::kErrorInsufficientBuffer);
        FUZZ_CHECK(std::all_of(shorter.begin() + (measure - 1), shorter.end(), [](Out v) { return v == Out(0x5A); }));
    }
    // -1 reads through a terminator added here (when the input holds none).
    if (std::find(in.begin(), in.end(), In(0)) == in.end()) {
        std::vector<In> terminated = in;
        terminated.push_back(In(0));
        const int withEnd = convert(page, terminated.data(), count + 1, nullptr, 0);
        FUZZ_CHECK(convert(page, terminated.data(), -1, nullptr, 0) == withEnd);
    }
    out.resize(size_t(measure));
    return out;
}

bool IsWellFormedUtf16(const std::vector<char16_t>& units) {
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i] >= 0xD800 && units[i] <= 0xDBFF) {
            if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (units[i] >= 0xDC00 && units[i] <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const Page& page = kPages[input.TakeIndex(std::size(kPages))];
    const bool decode = (input.TakeByte() & 1) == 0;
    const uint8_t* rest = input.Rest();
    if (input.RestSize() == 0)
        return 0;
    if (decode) {
        const std::vector<char> bytes(rest, rest + input.RestSize());
        const std::vector<char16_t> units = CheckMeasure<char, char16_t>(page.codePage, bytes, Decode);
        if (page.oneUnitPerByte)
            FUZZ_CHECK(units.size() == bytes.size());
        if (page.codePage == platform::kCodePageUtf8) {
            FUZZ_CHECK(units.size() >= 1 && units.size() <= bytes.size());
            FUZZ_CHECK(IsWellFormedUtf16(units));
            const std::vector<char> encoded = CheckMeasure<char16_t, char>(page.codePage, units, Encode);
            FUZZ_CHECK(CheckMeasure<char, char16_t>(page.codePage, encoded, Decode) == units);
        }
    } else {
        std::vector<char16_t> units;
        for (size_t i = 0; i + 1 < input.RestSize(); i += 2)
            units.push_back(char16_t(rest[i] | rest[i + 1] << 8));
        if (units.empty())
            return 0;
        const std::vector<char> bytes = CheckMeasure<char16_t, char>(page.codePage, units, Encode);
        FUZZ_CHECK(!bytes.empty());
        if (page.codePage == platform::kCodePageUtf8) {
            // Lone surrogates become U+FFFD; everything else comes back as it was.
            std::vector<char16_t> want = units;
            for (size_t i = 0; i < want.size(); ++i) {
                const bool high = want[i] >= 0xD800 && want[i] <= 0xDBFF;
                if (high && i + 1 < want.size() && want[i + 1] >= 0xDC00 && want[i + 1] <= 0xDFFF)
                    ++i;
                else if (want[i] >= 0xD800 && want[i] <= 0xDFFF)
                    want[i] = 0xFFFD;
            }
            FUZZ_CHECK(CheckMeasure<char, char16_t>(page.codePage, bytes, Decode) == want);
        }
    }
    return 0;
}
