/*
 * Checks the stamp kernels' pixel arithmetic against hand-worked numbers and against rules
 * recomputed per channel. SelectStampKernel picks a kernel from a mode, a colour-source flag and
 * whether there is a texture; the kernel then runs over dab, texture and destination buffers with
 * a CStampParams filled by InitStampParams. StampOne does this for a single pixel, and StampBlock
 * does it for a seeded random block, handing back a stamped copy. A colour source needs both a
 * kernel selected with the flag and the pointer in the params, which the tests set after
 * InitStampParams.
 */
#include "raster/stamp_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "raster/blend_modes.h"
#include "raster/compositing_tables.h"
#include "raster/stamp_test_support.h"

namespace {

using namespace UCompositing;

class StampKernels : public ::testing::Test {
protected:
    // gtest calls this once, before the first test of the suite, so the tables are ready for each
    // StampKernels test.
    static void SetUpTestSuite() { InitTables(); }
};

// One pixel through the kernel of (mode, no colour source, no texture).
uint32_t StampOne(uint8_t mode, uint32_t colour, uint8_t dab, uint32_t destination, const CStampParams& params) {
    // The strides are 1, and rows come before width, followed by the position (0, 0). The
    // destination is a by-value parameter, so a second call with the same arguments starts from
    // the same pixel.
    SelectStampKernel(mode, 0, false)(colour, &dab, 1, nullptr, 1, &destination, 1, 1, 1, 0, 0, params);
    return destination;
}

// Clearing comes first because InitStampParams with amount 0 leaves the scaled colours, limits and
// colour source fields unwritten. Here 51 over denominator 1 gives the ratio 51 behind the limits.
CStampParams Params(uint32_t colour, uint8_t opacity, uint8_t amount) {
    CStampParams params;
    ClearStampParams(params);
    InitStampParams(params, colour, 0, 0, opacity, amount, 51, 1);
    return params;
}

// Worked by hand (and in python) from Mul8, Mix8, Lerp8 and T[a][b]:
// white with amount 100 gives K = Mul8(255, 155) = 155 and L = Mul8(100,
// 51) = 20 per channel.
TEST_F(StampKernels, HandValues) {
    // With amount 100, 0x80 = 128 ends as 0x14 = 20: 128 - 155 - 20 is negative, max makes it 0,
    // and adding L gives 20. The last two rows differ only in mode; the exact value is (127 * 254
    // + 255) / 255 = 127.502, so they tell the two roundings apart.
    constexpr struct {
        uint8_t mode, opacity, amount, dab;
        uint32_t colour, dst, want;
        const char* why;
    } kCases[] = {
        {0, 255, 0, 255, 0x80336699, 0x40FF0000, 0xFF336699, "full dab: the colour at alpha 255, its alpha unused"},
        {0, 255, 0, 0, 0x80336699, 0x40FF0000, 0x40FF0000, "dab 0 leaves the pixel"},
        {0, 255, 0, 128, 0xFFFFFFFF, 0xFF000000, 0xFF808080, "half dab over black: Mix8(0, 255, 128)"},
        {0, 128, 0, 255, 0xFF336699, 0x00000000, 0x80336699, "opacity 128 onto transparent: alpha 128"},
        {0, 128, 0, 255, 0xFF336699, 0x80336699, 0x80336699, "again: Screen8(128, 128) = 192 capped at 128"},
        {1, 128, 0, 255, 0xFF336699, 0x80336699, 0xC0336699, "mode 1 builds up to 192"},
        {2, 128, 0, 255, 0xFFFFFFFF, 0xFF000000, 0xFF808080, "mode 2: Lerp8(0, 255, 128) = 128"},
        {1, 0, 100, 255, 0xFFFFFFFF, 0xFF808080, 0xFF141414,
         "amount at opacity 0 still darkens: min(128, max(128 - 155 - 20, 0) + 20)"},
        {2, 0, 100, 255, 0xFFFFFFFF, 0xFF808080, 0xFF141414, "mode 2 darkens with an amount"},
        {2, 0, 0, 255, 0xFFFFFFFF, 0xFF808080, 0xFF808080, "mode 2 without an amount does not"},
        {0, 100, 100, 0, 0xFFFFFFFF, 0xC8808080, 0x64808080,
         "mode 0 with an amount caps the alpha outside the dab"},
        {1, 255, 100, 255, 0xFFFFFFFF, 0xFF808080, 0xFF141414, "full white is held at the limit"},
        {0, 255, 0, 1, 0xFFFFFFFF, 0xFF7F7F7F, 0xFF808080, "source over rounds by Mix8: 128"},
        {2, 255, 0, 1, 0xFFFFFFFF, 0xFF7F7F7F, 0xFF7F7F7F, "the darkening path by Lerp8: 127"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const CStampParams params = Params(c.colour, c.opacity, c.amount);
        EXPECT_EQ(StampOne(c.mode, c.colour, c.dab, c.dst, params), c.want) << std::hex
                                                                             << StampOne(c.mode, c.colour, c.dab,
                                                                                         c.dst, params);
    }
}

// The python values of the formulas.
TEST_F(StampKernels, HelperArithmetic) {
    // Here m is the dab, t the texture, u 255 minus the strength and h the threshold. At u = 0 the
    // texture counts in full: 100 * 77 / 255 = 30. At u = 200 and threshold 0 the result, 85, lies
    // between that and the bare dab. A dab of 60 under threshold 100 gives 60 * 90 / 255 = 21 even
    // at u = 255.
    constexpr struct { uint32_t m, t, u, h, want; } kCoverage[] = {
        {200, 50, 127, 100, 91}, {100, 77, 0, 100, 30},  {100, 77, 200, 0, 85},
        {60, 90, 255, 0, 60},    {60, 90, 0, 0, 21},     {255, 0, 55, 30, 55},
        // Strength 0 (u = 255) with a threshold: the texture still acts.
        {60, 90, 255, 100, 21},  {200, 50, 255, 100, 143},
    };
    for (const auto& c : kCoverage)
        EXPECT_EQ(TextureCoverage(c.m, c.t, c.u, c.h), c.want) << c.m << " " << c.t << " " << c.u << " " << c.h;
    // Threshold equal to the dab: Mul8(m, t) whatever the strength.
    for (uint32_t t = 0; t < 256; t += 15)
        EXPECT_EQ(TextureCoverage(100, t, 37, 100), (100 * t + 128 + ((100 * t + 128) >> 8)) >> 8);
    constexpr struct { uint32_t x, y, z, want; } kThree[] = {
        {255, 255, 255, 255}, {128, 255, 255, 128}, {1, 1, 1, 0}, {200, 100, 50, 15}, {255, 128, 128, 64},
    };
    for (const auto& c : kThree)
        EXPECT_EQ(ThreeFactorCoverage(c.x, c.y, c.z), c.want);
    EXPECT_EQ(MulR(255, 255), 255u);
    EXPECT_EQ(MulR(128, 128), 64u);
    EXPECT_EQ(MulR(100, 3), 1u);
    EXPECT_EQ(MulR(0, 255), 0u);
    // g = Mul8(255 - t, strength): a black texture at full strength gives
    // white, a white texture leaves the colour.
    EXPECT_EQ(TextureTint(0x80102030, 0, 255), 0x80FFFFFFu);
    EXPECT_EQ(TextureTint(0x80102030, 255, 255), 0x80102030u);
    EXPECT_EQ(TextureTint(0x80000000, 155, 200), 0x804E4E4Eu);  // g = Mul8(100, 200) = 78
}

// The stamp's branch-free source over gives the compositing rule's values.
TEST_F(StampKernels, StampOverIsSourceOver) {
    std::mt19937 rng(5);
    for (int i = 0; i < 2000; ++i) {
        const uint32_t c = rng();
        uint32_t d = rng();
        if (i % 4 == 0)
            d &= 0x00FFFFFF;
        if (i % 4 == 1)
            d |= 0xFF000000;
        // The coverage runs from 1 to 254 in random steps of 1 to 7, so 0 and 255 are not compared
        // here.
        for (uint32_t a = 1; a < 255; a += 1 + rng() % 7) {
            ASSERT_EQ(StampOver(c, a, d), CompositeOver(c, a, d)) << std::hex << c << " " << a << " " << d;
            const uint32_t over = CompositeOver(c, a, d);
            // The cap acts on the alpha byte alone: 0xB4336699 has alpha 180 and becomes
            // 0x64336699.
            ASSERT_EQ(StampOverCapped(c, a, d, 100), std::min(over >> 24, 100u) << 24 | (over & 0xFFFFFF));
        }
    }
}

// Scaling the channels 128, 64 and 192 by 155 leaves 50, 25 and 75. Ratio 51 is a fifth of 255,
// hence limits 10, 5 and 15; 51 / 2 truncates to 25, hence 5, 2 and 7. INT32_MIN gets its own case
// because its magnitude does not fit an int32_t.
TEST(StampParams, InitialisationHandValues) {
    // 0xFF8040C0 with amount 100: k = 155, scaled Mul8(c, 155) = 78, 39, 117;
    // limits Mul8(c - scaled, ratio).
    constexpr struct { int32_t denominator; uint8_t limits[3]; const char* why; } kCases[] = {
        {1, {10, 5, 15}, "ratio 51"},
        {-2, {5, 2, 7}, "a negative denominator counts by its magnitude: ratio 25"},
        {0, {0, 0, 0}, "denominator 0: ratio 0, no division"},
        {60, {0, 0, 0}, "51 / 60 = 0"},
        {INT32_MIN, {0, 0, 0}, "the most negative denominator"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        CStampParams params;
        ClearStampParams(params);
        InitStampParams(params, 0xFF8040C0, 11, 22, 33, 100, 51, c.denominator);
        EXPECT_EQ(params.textureStrength, 11);
        EXPECT_EQ(params.textureThreshold, 22);
        EXPECT_EQ(params.opacity, 33);
        EXPECT_EQ(params.amount, 100);
        EXPECT_EQ(params.scaledR, 78);
        EXPECT_EQ(params.scaledG, 39);
        EXPECT_EQ(params.scaledB, 117);
        EXPECT_EQ(params.limitR, c.limits[0]);
        EXPECT_EQ(params.limitG, c.limits[1]);
        EXPECT_EQ(params.limitB, c.limits[2]);
    }
    // Amount 0 writes only the first four bytes.
    CStampParams params;
    // These marks must survive a call with amount 0. Params reused after a call with an amount
    // therefore keep the old scaled colours and limits until ClearStampParams runs.
    params.scaledR = 1;
    params.limitB = 2;
    params.colorSourceFlag = 3;
    InitStampParams(params, 0xFFFFFFFF, 4, 5, 6, 0, 51, 0);
    EXPECT_EQ(params.scaledR, 1);
    EXPECT_EQ(params.limitB, 2);
    EXPECT_EQ(params.colorSourceFlag, 3);
    EXPECT_EQ(params.opacity, 6);
    InitOpaqueStampParams(params, 77, 88);
    EXPECT_EQ(params.textureStrength, 77);
    EXPECT_EQ(params.textureThreshold, 0);
    EXPECT_EQ(params.opacity, 88);
    EXPECT_EQ(params.amount, 0);
    ClearStampParams(params);
    EXPECT_EQ(params.scaledR, 0);
    EXPECT_EQ(params.colorSourceFlag, 0);
    EXPECT_EQ(params.colorSource, nullptr);
}

// Null is the regular answer for a mode without a kernel, so a caller has to test for it. StampOne
// and StampBlock::Stamp do not, and are used with modes 0 to 2.
TEST(StampKernelSelection, OnlyModesZeroToTwoHaveKernels) {
    for (const uint8_t mode : {3, 4, 200, 255})
        for (const uint8_t flag : {0, 1})
            for (const bool texture : {false, true})
                EXPECT_EQ(SelectStampKernel(mode, flag, texture), nullptr) << int(mode);
    for (uint8_t mode = 0; mode < 3; ++mode)
        for (const uint8_t flag : {0, 9})
            for (const bool texture : {false, true})
                EXPECT_NE(SelectStampKernel(mode, flag, texture), nullptr) << int(mode);
}

// A random block of dab, texture and destination bytes, stamped in place.
struct StampBlock {
    static constexpr int32_t kRows = 9;
    static constexpr int32_t kWidth = 37;
    std::vector<uint8_t> dab, texture;
    std::vector<uint32_t> pixels;

    explicit StampBlock(uint32_t seed) : dab(kRows * kWidth), texture(kRows * kWidth), pixels(kRows * kWidth) {
        std::mt19937 rng(seed);
        for (size_t i = 0; i < pixels.size(); ++i) {
            // Purely random bytes would rarely hit the two ends, so the dab is 0 in a quarter of
            // the cases and 255 in 3 of 16. Adding or reordering draws changes the block a seed
            // gives.
            dab[i] = rng() % 4 == 0 ? 0 : rng() % 4 == 0 ? 255 : uint8_t(rng());
            texture[i] = uint8_t(rng());
            pixels[i] = rng() % 4 == 0 ? (rng() & 0xFFFFFF) : rng();
        }
    }
    // Stamps a copy, so one block can go through two kernels from equal pixels.
    // AmountHoldsLighterChannelsAtTheLimit repeats the default position (3, -4) when it recomputes
    // the source colours, so the two have to change together.
    std::vector<uint32_t> Stamp(StampKernel kernel, uint32_t colour, bool withTexture, const CStampParams& params,
                                int32_t x = 3, int32_t y = -4) const {
        std::vector<uint32_t> out = pixels;
        kernel(colour, dab.data(), kWidth, withTexture ? texture.data() : nullptr, kWidth, out.data(), kWidth, kRows,
               kWidth, x, y, params);
        return out;
    }
};

// Strength 0 with threshold 0 makes the texture act as none, in every
// kernel whose coverage it shapes.
TEST_F(StampKernels, TextureAtStrengthZeroIsNoTexture) {
    // The mode loop stops before mode 2, whose texture tints the colour. Strength and threshold 0
    // mean u = 255 and h = 0, where TextureCoverage gives back the dab, as in its case (60, 90,
    // 255, 0) = 60.
    CPositionColours colours;
    for (const uint8_t amount : {0, 90})
        for (const uint8_t opacity : {255, 140})
            for (const uint8_t flag : {0, 1})
                for (uint8_t mode = 0; mode < 2; ++mode) {
                    SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " flag " << int(flag) << " amount "
                                                    << int(amount) << " opacity " << int(opacity));
                    CStampParams params = Params(0xC0A06040, opacity, amount);
                    params.colorSourceFlag = flag;
                    params.colorSource = &colours;
                    const StampBlock block(mode + flag * 2u + amount);
                    EXPECT_EQ(block.Stamp(SelectStampKernel(mode, flag, true), 0xC0A06040, true, params),
                              block.Stamp(SelectStampKernel(mode, flag, false), 0xC0A06040, false, params));
                }
}

// Where the colour is not darker than the destination, a channel never ends
// above max(d - MulR(K, m) - L, 0) + L.
TEST_F(StampKernels, AmountHoldsLighterChannelsAtTheLimit) {
    CPositionColours colours;
    for (uint8_t mode = 0; mode < 3; ++mode)
        for (const uint8_t flag : {0, 1})
            for (const bool texture : {false, true}) {
                SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " flag " << int(flag) << " texture "
                                                << texture);
                const uint32_t colour = 0xFFE0C0A0;
                CStampParams params;
                ClearStampParams(params);
                // Amount 150 scales 224, 192 and 160 by 105 to 92, 79 and 66, and ratio 25 of the
                // remainders gives limits 13, 11 and 9. They come from this colour even when flag
                // 1 paints with the source's colours.
                InitStampParams(params, colour, 120, 40, 200, 150, 51, 2);
                params.colorSourceFlag = flag;
                params.colorSource = &colours;
                const StampBlock block(40 + mode);
                const std::vector<uint32_t> out = block.Stamp(SelectStampKernel(mode, flag, texture), colour, texture,
                                                              params);
                const uint8_t scaled[3] = {params.scaledR, params.scaledG, params.scaledB};
                const uint8_t limits[3] = {params.limitR, params.limitG, params.limitB};
                for (size_t i = 0; i < out.size(); ++i) {
                    const uint32_t s = flag ? colours.ColourAt(3 + int32_t(i % StampBlock::kWidth),
                                                               -4 + int32_t(i / StampBlock::kWidth))
                                            : colour;
                    // The bound uses the bare dab value, for kernels with a texture as well.
                    const uint32_t m = block.dab[i];
                    for (int channel = 0; channel < 3; ++channel) {
                        const int shift = 16 - 8 * channel;
                        const int32_t d = int32_t((block.pixels[i] >> shift) & 0xFF);
                        // Mode 2's tint only lightens the colour, so the
                        // rule holds at least where d <= s.
                        if (uint32_t(d) > ((s >> shift) & 0xFF))
                            continue;
                        // This is MulR written out. For red with d = 200 and a dab of 255, x = 92
                        // and the bound is max(200 - 92 - 13, 0) + 13 = 108. For d = 5 the bound
                        // is 13, so a dark channel may rise as far as the limit.
                        const int32_t x = int32_t((scaled[channel] * m + 127 + ((scaled[channel] * m) >> 8)) >> 8);
                        const int32_t bound = std::max(d - x - limits[channel], 0) + limits[channel];
                        ASSERT_LE(int32_t((out[i] >> shift) & 0xFF), bound) << i << " channel " << channel;
                    }
                }
            }
}

// Colour-source kernels ask for exactly the block's rectangle and stamp the
// colours they get; a source that writes nothing leaves the stamp colour.
TEST_F(StampKernels, ColourSourceFillsTheBlock) {
    CPositionColours colours;
    CStampParams params = Params(0xFF000000, 255, 0);
    params.colorSourceFlag = 1;
    params.colorSource = &colours;
    StampBlock block(7);
    std::fill(block.dab.begin(), block.dab.end(), uint8_t(255));
    std::fill(block.pixels.begin(), block.pixels.end(), 0u);
    // Full dab and opacity over transparent: three-factor coverage of (A(s),
    // 255, 255) is A(s), and the pixel becomes s exactly.
    const std::vector<uint32_t> out = block.Stamp(SelectStampKernel(1, 1, false), 0xFF000000, false, params, 100, 50);
    // One request means the kernel asks once for the whole block. The rectangle is half-open, so
    // its right is 100 + 37 = 137 and its bottom 50 + 9 = 59.
    ASSERT_EQ(colours.requests.size(), 1u);
    EXPECT_EQ(colours.requests[0].left, 100);
    EXPECT_EQ(colours.requests[0].top, 50);
    EXPECT_EQ(colours.requests[0].right, 100 + StampBlock::kWidth);
    EXPECT_EQ(colours.requests[0].bottom, 50 + StampBlock::kRows);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], colours.ColourAt(100 + int32_t(i % StampBlock::kWidth), 50 + int32_t(i / StampBlock::kWidth)))
            << i;
    CSilentColours silent;
    params.colorSource = &silent;
    // The params were made for black, but with amount 0 they hold nothing derived from a colour,
    // so the colour passed to the kernel decides.
    EXPECT_EQ(block.Stamp(SelectStampKernel(0, 1, false), 0xFF123456, false, params),
              std::vector<uint32_t>(out.size(), 0xFF123456));
    params.colorSource = nullptr;
    // A null source with the flag set also falls back to the stamp colour. Strength 0 makes the
    // mode 2 tint Mul8(255 - t, 0) = 0, so the random texture changes nothing.
    EXPECT_EQ(block.Stamp(SelectStampKernel(2, 1, true), 0xFF123456, true, params),
              std::vector<uint32_t>(out.size(), 0xFF123456));
}

}  // namespace
