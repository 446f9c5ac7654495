// The coverage kernels: every table against the byte-by-byte sum over every
// length to past two of the widest registers, every start within a register,
// every added value, with guard bytes on both sides; and which table the
// dispatch picks.
#include "geometry/coverage_kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "raster/kernel_choice.h"

namespace {

struct NamedTable {
    std::string name;
    UCoverageKernels table;
};

std::vector<NamedTable> TablesToCheck() {
    std::vector<NamedTable> tables;
    UCoverageKernels table{};
    FillReferenceCoverageKernels(table);
    tables.push_back({"reference", table});
    tables.push_back({"active", ActiveCoverageKernels()});
    if (CanRunCoverageAvx2()) {
        FillAvx2CoverageKernels(table);
        tables.push_back({"avx2", table});
    }
    return tables;
}

TEST(CoverageKernels, AddWrappingOverEveryLengthAndStart) {
    constexpr int64_t kGuard = 64;
    std::mt19937 random(8291);
    for (const NamedTable& named : TablesToCheck()) {
        SCOPED_TRACE(named.name);
        for (int64_t count = 0; count <= 300; ++count) {
            for (int64_t start = 0; start < 32; ++start) {
                const uint8_t value = uint8_t(random());
                std::vector<uint8_t> bytes(size_t(kGuard + start + count + kGuard));
                for (uint8_t& byte : bytes)
                    byte = uint8_t(random());
                std::vector<uint8_t> want = bytes;
                for (int64_t i = 0; i < count; ++i)
                    want[size_t(kGuard + start + i)] = uint8_t((want[size_t(kGuard + start + i)] + value) % 256);
                named.table.addToBytes(bytes.data() + kGuard + start, count, value);
                ASSERT_EQ(bytes, want) << "count " << count << " start " << start << " value " << int(value);
            }
        }
    }
}

// Hand values: wrapping past 255, the widths either side of each register
// and the tail that the wide kernel adds before its loop.
TEST(CoverageKernels, HandValues) {
    constexpr struct {
        uint8_t before, value, want;
        int64_t count;
    } kCases[] = {
        {0, 255, 255, 1},     {1, 255, 0, 7},       {200, 100, 44, 31},  {255, 1, 0, 32},
        {128, 128, 0, 33},    {17, 238, 255, 63},   {0, 1, 1, 129},      {254, 3, 1, 160},
    };
    for (const NamedTable& named : TablesToCheck()) {
        SCOPED_TRACE(named.name);
        for (const auto& c : kCases) {
            std::vector<uint8_t> bytes(size_t(c.count) + 2, c.before);
            named.table.addToBytes(bytes.data() + 1, c.count, c.value);
            EXPECT_EQ(bytes.front(), c.before) << "count " << c.count;
            EXPECT_EQ(bytes.back(), c.before) << "count " << c.count;
            for (int64_t i = 1; i <= c.count; ++i)
                ASSERT_EQ(bytes[size_t(i)], c.want) << "count " << c.count << " byte " << i;
        }
    }
}

TEST(CoverageKernels, DispatchPicksTheWidestAllowed) {
    const bool wide = AllowedKernelCeiling() == KernelCeiling::kAny && CanRunCoverageAvx2();
    UCoverageKernels expected{};
    FillReferenceCoverageKernels(expected);
    if (wide)
        FillAvx2CoverageKernels(expected);
    EXPECT_EQ(ActiveCoverageKernels().addToBytes, expected.addToBytes);
    UCoverageKernels reference{};
    FillReferenceCoverageKernels(reference);
    EXPECT_EQ(ReferenceCoverageKernels().addToBytes, reference.addToBytes);
}

}  // namespace
