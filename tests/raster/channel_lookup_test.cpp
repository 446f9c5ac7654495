// The channel lookup kernels: hand values, every table against the lookup
// done byte by byte over seeded random runs of every short width, start and
// placement, and which table the dispatch picks.
#include "raster/channel_lookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "raster/kernel_choice.h"

namespace {

// The name goes into the failure trace, since the same assertions run over several tables. The
// table is held by value, so an entry keeps its kernels when the variable it was filled from is
// reused.
struct NamedTable {
    std::string name;
    UChannelLookupKernels table;
};

// The reference and the dispatched table are listed on every machine. The AVX-512 one is added
// only where the processor can run it, because calling it elsewhere would hit an illegal
// instruction. The active table may repeat one of the others.
std::vector<NamedTable> TablesToCheck() {
    std::vector<NamedTable> tables;
    UChannelLookupKernels table{};
    FillReferenceChannelLookupKernels(table);
    tables.push_back({"reference", table});
    tables.push_back({"active", ActiveChannelLookupKernels()});
    if (CanRunChannelLookupAvx512()) {
        FillAvx512ChannelLookupKernels(table);
        tables.push_back({"avx512", table});
    }
    return tables;
}

// The pixel looked up one byte at a time in memory order (blue, green, red,
// alpha on this little-endian machine).
uint32_t LookedUpByBytes(uint32_t pixel, const uint8_t (&tables)[3][256]) {
    uint8_t bytes[4];
    std::memcpy(bytes, &pixel, 4);
    // The tables are indexed red, green, blue while the bytes lie blue first, hence 2, 1, 0. Byte
    // 3, alpha, has no table and passes through unchanged.
    bytes[0] = tables[2][bytes[0]];
    bytes[1] = tables[1][bytes[1]];
    bytes[2] = tables[0][bytes[2]];
    uint32_t out;
    std::memcpy(&out, bytes, 4);
    return out;
}

// One draw per entry, 768 in all, from the caller's generator, so successive rounds get different
// tables and a fixed seed repeats them.
void FillRandom(uint8_t (&tables)[3][256], std::mt19937& random) {
    for (auto& row : tables)
        for (uint8_t& entry : row)
            entry = uint8_t(random());
}

TEST(ChannelLookup, HandValues) {
    // red inverted, green halved, blue always 0xFF.
    uint8_t red[256], green[256], blue[256];
    for (int32_t i = 0; i < 256; ++i) {
        red[i] = uint8_t(255 - i);
        green[i] = uint8_t(i / 2);
        blue[i] = 0xFF;
    }
    const CChannelTables tables(red, green, blue);
    // First case: red 0x10 gives 255 - 16 = 0xEF, green 0x20 halves to 0x10, blue becomes 0xFF and
    // alpha stays 0x80. In the last case green 0x81 is odd, and 129 / 2 rounds down to 0x40.
    const struct {
        uint32_t in, want;
    } kCases[] = {
        {0x80102030u, 0x80EF10FFu},
        {0x00FFFFFFu, 0x00007FFFu},
        {0xFF000000u, 0xFFFF00FFu},
        {0x7F80817Eu, 0x7F7F40FFu},
    };
    for (const NamedTable& named : TablesToCheck()) {
        SCOPED_TRACE(named.name);
        // Seventeen copies: one full register of sixteen and a tail of one.
        std::vector<uint32_t> in, out(17 * 4, 0);
        for (int32_t copy = 0; copy < 17; ++copy)
            for (const auto& c : kCases)
                in.push_back(c.in);
        // The run is 68 pixels, four groups of sixteen and four left over. The cases repeat every
        // four pixels, so pixel i belongs to case i % 4.
        named.table.row(in.data(), out.data(), int32_t(in.size()), tables);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[i], kCases[i % 4].want) << "pixel " << i;
    }
}

TEST(ChannelLookup, EveryTableEqualsTheByteLookupOnRandomRuns) {
    std::mt19937 random(7157);
    constexpr uint32_t kGuard = 0xDEADBEEFu;
    // Wider than a register of sixteen pixels, so a full-register store that starts on the run's
    // last pixel still lands in guard words and not outside the vector.
    constexpr int32_t kGuardWords = 20;
    for (int32_t round = 0; round < 6; ++round) {
        uint8_t bytes[3][256];
        FillRandom(bytes, random);
        const CChannelTables tables(bytes[0], bytes[1], bytes[2]);
        // Every byte value in every channel, then random pixels.
        std::vector<uint32_t> source(600);
        // The shift binds tighter than the XOR, so only the alpha byte is changed: i = 5 in round
        // 3 gives 0x05050505 ^ 0x03000000 = 0x06050505. From round 1 on alpha differs from the
        // colour bytes, which exposes a kernel that mixes them up.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = i < 256 ? uint32_t(i) * 0x01010101u ^ uint32_t(round) << 24 : uint32_t(random());
        for (const NamedTable& named : TablesToCheck()) {
            SCOPED_TRACE(named.name + " round " + std::to_string(round));
            for (int32_t count = 0; count <= 70; ++count)
                for (int32_t start = 0; start < 17; ++start)
                    for (const bool inPlace : {false, true}) {
                        // The offset varies with count as well as start. The furthest read is at
                        // count 57, start 16: 399 % 200 = 199, so the run covers 215 to 271,
                        // inside the 600 pixels.
                        const size_t first = size_t(start) + size_t(count) * 7 % 200;
                        std::vector<uint32_t> out(size_t(count) + 2 * kGuardWords, kGuard);
                        uint32_t* run = out.data() + kGuardWords;
                        // In place the kernel overwrites its own input, so it works on a copy and
                        // the expected values still come from the untouched source.
                        if (inPlace)
                            std::memcpy(run, source.data() + first, size_t(count) * 4);
                        named.table.row(inPlace ? run : source.data() + first, run, count, tables);
                        for (int32_t i = 0; i < count; ++i)
                            ASSERT_EQ(run[i], LookedUpByBytes(source[first + size_t(i)], bytes))
                                << "count " << count << " start " << start << " in place " << inPlace
                                << " pixel " << i;
                        // At count 0 the two guards touch, and this loop is then the whole check:
                        // nothing may be written.
                        for (int32_t i = 0; i < kGuardWords; ++i) {
                            ASSERT_EQ(out[size_t(i)], kGuard) << "before the run, count " << count;
                            ASSERT_EQ(run[count + i], kGuard) << "after the run, count " << count;
                        }
                    }
        }
    }
}

TEST(ChannelLookup, VectorisedTableEqualsTheReferenceOnLongRuns) {
    if (!CanRunChannelLookupAvx512())
        GTEST_SKIP() << "no AVX-512 byte permutes on this machine";
    UChannelLookupKernels avx512{};
    FillAvx512ChannelLookupKernels(avx512);
    std::mt19937 random(5150);
    for (int32_t round = 0; round < 4; ++round) {
        uint8_t bytes[3][256];
        FillRandom(bytes, random);
        const CChannelTables tables(bytes[0], bytes[1], bytes[2]);
        // Lengths 4000, 4333, 4666 and 4999 leave 0, 13, 10 and 7 pixels after the groups of
        // sixteen.
        const int32_t count = 4000 + round * 333;
        std::vector<uint32_t> in(size_t(count) + 1);
        for (uint32_t& pixel : in)
            pixel = uint32_t(random());
        // Both start zeroed and element 0 lies before the run, so comparing whole vectors also
        // catches a stray write there by one kernel.
        std::vector<uint32_t> want(in.size()), got(in.size());
        // One pixel in, so the loads do not start on a register boundary.
        ReferenceChannelLookupKernels().row(in.data() + 1, want.data() + 1, count, tables);
        avx512.row(in.data() + 1, got.data() + 1, count, tables);
        ASSERT_EQ(got, want) << "round " << round;
    }
}

TEST(ChannelLookup, DispatchPicksTheVectorisedTableWhereAllowed) {
    // The tables are told apart by their row function pointers. The equality below checks both
    // directions: vectorised when allowed and runnable, reference otherwise.
    const bool vectorised = ActiveChannelLookupKernels().row != ReferenceChannelLookupKernels().row;
    EXPECT_EQ(vectorised, AllowedKernelCeiling() == KernelCeiling::kAny && CanRunChannelLookupAvx512());
}

}  // namespace
