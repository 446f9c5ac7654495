// Inputs the fuzzers found (tests/fuzz/), kept as the files the fuzz target
// read, and what a sound reading of each gives. The fuzz targets replay the
// same files with their own invariants.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "framework/core/text_conv.h"
#include "fuzz/crasher_file.h"

namespace {

// text_conv inputs: operation, charset index, two capacity bytes, then the
// text as little-endian unit pairs.
std::u16string TextConvUnits(const std::string& input) {
    std::u16string units;
    for (size_t i = 4; i + 1 < input.size(); i += 2)
        units.push_back(char16_t(uint8_t(input[i]) | uint8_t(input[i + 1]) << 8));
    return units;
}

// Worked by hand: every CR LF pair keeps its CR, so a text of n pairs becomes
// n CRs, and the n units freed behind them are 0.
constexpr struct {
    const char* file;
    int32_t wantCount;
    const char* why;
} kCollapseCrashers[] = {
    {"collapse_crlf_quadratic_in_pairs.bin", 160000,
     "160000 CR LF pairs collapse in one pass instead of moving the tail once per pair"},
};

TEST(FrameworkCrashers, CollapseCrLfReadsThemSoundly) {
    for (const auto& c : kCollapseCrashers) {
        SCOPED_TRACE(c.why);
        std::u16string units = TextConvUnits(ReadCrasher(c.file));
        ASSERT_EQ(units.size(), 2 * size_t(c.wantCount));
        int32_t count = int32_t(units.size());
        UTextConv::CollapseCrLf(units.data(), &count);
        ASSERT_EQ(count, c.wantCount);
        EXPECT_TRUE(std::all_of(units.begin(), units.begin() + count, [](char16_t u) { return u == u'\r'; }));
        EXPECT_TRUE(std::all_of(units.begin() + count, units.end(), [](char16_t u) { return u == 0; }));
    }
}

}  // namespace
