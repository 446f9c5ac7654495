// The readers of the stored text forms (colour, point, GUID, long, double)
// over any UTF-16 text, and the scanner under them. Each value read
// must come back unchanged through its writer and reader again; and on
// 7-bit text our scanner must agree with glibc's sscanf, whose rules it
// follows, in what it assigns and what it returns.
//
// Input: a flags byte (bit 0: each byte is one unit; else little-endian unit
// pairs), then the text.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "fuzz/fuzz_support.h"
#include "platform/wide_format.h"

namespace {

constexpr int kFields = 11;

bool SameDouble(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameFloat(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameGuid(const RkGuid& a, const RkGuid& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void CheckRoundTrips(const CRkString& text) {
    const uint32_t color = CRkString::ToColor(&text);
    FUZZ_CHECK(CRkString::ToColor(CRkString::FromColor(color).Get()) == color);

    const FPoint point = CRkString::ToPoint(&text);
    const FPoint again = CRkString::ToPoint(CRkString::FromPoint(point).Get());
    FUZZ_CHECK(SameFloat(again.x, point.x) && SameFloat(again.y, point.y));

    const RkGuid guid = CRkString::ToGUID(&text);
    FUZZ_CHECK(SameGuid(CRkString::ToGUID(CRkString::FromGUID(guid).Get()), guid));

    const int32_t number = text.AsLong();
    FUZZ_CHECK(CRkString::FromLong(number)->AsLong() == number);

    const double real = text.AsDouble();
    FUZZ_CHECK(SameDouble(CRkString::FromDouble(real)->AsDouble(), real));
}

// The integer formats the library scans, and a few more conversions of the
// same kind. Ours stores 32 bits through 'l'; glibc's long is 64-bit, so its
// values are compared through their low 32 bits.
struct IntegerFormat {
    const char16_t* ours;
    const char* glibc;
};

constexpr IntegerFormat kIntegerFormats[] = {
    {u"%ld", "%ld"},
    {u"%08lx", "%08lx"},
    {u"%lu %lo %li", "%lu %lo %li"},
    {u"%02lx%02lx%02lx", "%02lx%02lx%02lx"},
    {u"%02lx%02lx%02lx%02lx", "%02lx%02lx%02lx%02lx"},
    {u"%ld %ld %ld %ld", "%ld %ld %ld %ld"},
    {u"{%08lx-%04lx-%04lx-%02lx%02lx%02lx%02lx%02lx%02lx%02lx%02lx}",
     "{%08lx-%04lx-%04lx-%02lx%02lx%02lx%02lx%02lx%02lx%02lx%02lx}"},
    {u"%lx %lx %lx %lx %lx %lx %lx %lx %lx %lx %lx", "%lx %lx %lx %lx %lx %lx %lx %lx %lx %lx %lx"},
    {u"%3ld%*ld,%2li", "%3ld%*ld,%2li"},
};

void CompareIntegerScans(const char16_t* units, const char* narrow) {
    for (const IntegerFormat& format : kIntegerFormats) {
        uint32_t ours[kFields];
        unsigned long theirs[kFields];
        for (int i = 0; i < kFields; ++i) {
            ours[i] = 0x5A5A5A5Au;
            theirs[i] = 0x5A5A5A5Au;
        }
        const int ourCount = UWideFormat::Scan(units, format.ours, &ours[0], &ours[1], &ours[2], &ours[3], &ours[4],
                                               &ours[5], &ours[6], &ours[7], &ours[8], &ours[9], &ours[10]);
        const int theirCount = std::sscanf(narrow, format.glibc, &theirs[0], &theirs[1], &theirs[2], &theirs[3],
                                           &theirs[4], &theirs[5], &theirs[6], &theirs[7], &theirs[8], &theirs[9],
                                           &theirs[10]);
        if (ourCount != theirCount)
            std::fprintf(stderr, "format %s: ours %d, glibc %d\n", format.glibc, ourCount, theirCount);
        FUZZ_CHECK(ourCount == theirCount);
        for (int i = 0; i < kFields; ++i) {
            if (ours[i] != uint32_t(theirs[i]))
                std::fprintf(stderr, "format %s, field %d: ours %08x, glibc %016lx\n", format.glibc, i,
                             unsigned(ours[i]), theirs[i]);
            FUZZ_CHECK(ours[i] == uint32_t(theirs[i]));
        }
    }
}

void CompareDoubleScans(const char16_t* units, const char* narrow) {
    // Hexadecimal floats are not ours to read, and glibc's scanf stops a
    // "nan(chars)" before its parenthesis where strtod (and ours) takes it.
    if (std::strpbrk(narrow, "xX(") != nullptr)
        return;
    double ours[2] = {-1.5, -1.5};
    double theirs[2] = {-1.5, -1.5};
    const int ourCount = UWideFormat::Scan(units, u"%lg %lg", &ours[0], &ours[1]);
    const int theirCount = std::sscanf(narrow, "%lg %lg", &theirs[0], &theirs[1]);
    FUZZ_CHECK(ourCount == theirCount);
    FUZZ_CHECK(SameDouble(ours[0], theirs[0]) && SameDouble(ours[1], theirs[1]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const bool widen = (input.TakeByte() & 1) != 0;
    std::u16string units;
    const uint8_t* rest = input.Rest();
    const size_t restSize = input.RestSize();
    if (widen) {
        units.assign(rest, rest + restSize);
    } else {
        for (size_t i = 0; i + 1 < restSize; i += 2)
            units.push_back(char16_t(rest[i] | rest[i + 1] << 8));
    }
    const TRkPtr<CRkString> text = CRkString::FromText(std::u16string_view(units));
    CheckRoundTrips(*text);
    // The null text reads as the empty one.
    FUZZ_CHECK(CRkString::ToColor(nullptr) == CRkString::ToColor(CRkString::GetEmpty().Get()));

    // The scanner stops at the first 0 unit, as sscanf at the first 0 byte.
    const std::u16string_view scanned(text->GetText());
    bool ascii = true;
    std::string narrow;
    for (char16_t unit : scanned) {
        ascii = ascii && unit < 0x80;
        narrow.push_back(char(unit));
    }
    if (ascii) {
        CompareIntegerScans(text->GetText(), narrow.c_str());
        CompareDoubleScans(text->GetText(), narrow.c_str());
    }
    return 0;
}
