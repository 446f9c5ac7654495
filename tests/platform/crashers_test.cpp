// Inputs the fuzzers found (tests/fuzz/), kept as the files the fuzz target
// read, and what a sound reading of each gives. The fuzz targets replay the
// same files with their own invariants.

#include <gtest/gtest.h>

#include <string>

#include "fuzz/crasher_file.h"
#include "platform/wide_format.h"

namespace {

// string_forms inputs: a flags byte (1: one unit per byte), then the text.
std::u16string StringFormsText(const std::string& input) {
    return input.empty() ? std::u16string() : std::u16string(input.begin() + 1, input.end());
}

// Each value is C's strtoul rule worked by hand: a subject sequence out of
// range gives ULONG_MAX, so the 32-bit field gets its low bits.
constexpr struct {
    const char* file;
    const char16_t* format;
    int wantCount;
    uint32_t want;
    const char* why;
} kScanCrashers[] = {
    {"scan_hex_overflow_with_minus.bin", u"%lx", 1, 0xFFFFFFFF,
     "a '-' before a hex value past 64 bits is not applied to the saturated value"},
};

TEST(PlatformCrashers, ScanReadsThemSoundly) {
    for (const auto& c : kScanCrashers) {
        SCOPED_TRACE(c.why);
        const std::u16string text = StringFormsText(ReadCrasher(c.file));
        uint32_t value = 0x5A5A5A5A;
        EXPECT_EQ(UWideFormat::Scan(text.c_str(), c.format, &value), c.wantCount);
        EXPECT_EQ(value, c.want);
    }
}

}  // namespace
