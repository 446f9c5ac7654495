/*
 * Pins down the brush parameter records: how per mille amounts become bytes, how the present mask
 * follows them, what the tip derives from its diameter, and what the defaults, equality and
 * MakeUsable do with each field. Amounts enter through Set or SetSensitivity, which convert, store
 * the byte and update its mask bit; IsEqual then relies on that mask to decide which amounts
 * count. Counts written straight into the fields skip the limits in the setters, and MakeUsable
 * brings them back into range. Most cases are table rows, with a fresh record built for each.
 */
#include "document/look/brush_parms.h"

#include <gtest/gtest.h>

#include "document/look/brush_count_cases.h"
#include "framework/core/errors.h"

namespace {

// Per mille to byte, worked from RoundHalfAway(v 128 / 1000) held to a
// byte: 4 -> 0.512 -> 1, 1992 -> 254.98 -> 255, 1997 -> 255.6 -> 256 (held
// at 255 rather than wrapping to 0), -1000 -> -128 (held at 0 rather than
// wrapping to 128).
constexpr struct {
    // Signed and wider than the byte, so negative and oversized inputs can be listed. Neighbours
    // share results: 999, 1000 and 1001 give 127.87, 128 and 128.13, all stored as 128, while 3
    // gives 0.384 and drops to 0.
    int32_t perMille;
    uint8_t want;
} kPerMilleCases[] = {{0, 0},     {1, 0},      {2, 0},    {3, 0},     {4, 1},     {5, 1},      {500, 64},
                      {999, 128}, {1000, 128}, {1001, 128}, {1992, 255}, {1993, 255}, {1996, 255}, {1997, 255},
                      {2000, 255}, {-1, 0},    {-3, 0},   {-4, 0},    {-1000, 0}, {32767, 255}, {-32768, 0}};

TEST(BrushAmounts, PerMilleToByte) {
    for (const auto& c : kPerMilleCases) {
        SCOPED_TRACE(c.perMille);
        EXPECT_EQ(UBrushParms::PerMilleToAmount(c.perMille), c.want);
    }
}

// The present bit follows the stored byte; a second write can clear it.
TEST(BrushAmounts, SetSensitivityBitFollowsTheByte) {
    // The bit depends on the rounded byte, not on the input: 3 per mille is non-zero but stores 0
    // and leaves the bit clear, while 4 stores 1 and sets it. Negative inputs are held at 0 and so
    // count as absent too.
    constexpr struct {
        int32_t entry, field, perMille;
        uint8_t byte, mask;
    } kCases[] = {{CDbBrushParms::kAngle, CDbBrushSensitivity::kHorizontal, 2, 0, 0},
                  {CDbBrushParms::kSize, CDbBrushSensitivity::kPressure, 3, 0, 0},
                  {CDbBrushParms::kSize, CDbBrushSensitivity::kPressure, 4, 1, 0x01},
                  {CDbBrushParms::kOpacity, CDbBrushSensitivity::kRandom, 1000, 128, 0x10},
                  {CDbBrushParms::kBlackness, CDbBrushSensitivity::kSpeed, 2000, 255, 0x02},
                  {CDbBrushParms::kScatter, CDbBrushSensitivity::kVertical, -1000, 0, 0},
                  {CDbBrushParms::kSaturation, CDbBrushSensitivity::kPressure, 500, 64, 0x01},
                  {CDbBrushParms::kHue, CDbBrushSensitivity::kRandom, -4, 0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.perMille);
        CDbBrushParms parms;
        parms.SetSensitivity(c.entry, c.field, c.perMille);
        EXPECT_EQ(parms.sensitivities[c.entry].Amount(c.field), c.byte);
        EXPECT_EQ(parms.sensitivities[c.entry].presentMask, c.mask);
    }
    CDbBrushParms parms;
    parms.SetSensitivity(CDbBrushParms::kSize, CDbBrushSensitivity::kPressure, 500);
    parms.SetSensitivity(CDbBrushParms::kSize, CDbBrushSensitivity::kSpeed, 500);
    // The two writes above leave the mask at 0x03. 2 per mille rounds to 0, which must clear the
    // pressure bit and leave the speed bit alone, giving 0x02.
    parms.SetSensitivity(CDbBrushParms::kSize, CDbBrushSensitivity::kPressure, 2);
    EXPECT_EQ(parms.sensitivities[CDbBrushParms::kSize].pressure, 0);
    EXPECT_EQ(parms.sensitivities[CDbBrushParms::kSize].presentMask, 0x02);
}

TEST(BrushAmounts, SetSensitivityRejectsSlotsOutsideTheRecord) {
    CDbBrushParms parms;
    // Entry 8 and field 5 are the first indices past the end, and -1 covers the signed side. The
    // amount is valid in each call, so only the index can cause the exception.
    EXPECT_THROW(parms.SetSensitivity(8, 0, 1000), EBadParam);
    EXPECT_THROW(parms.SetSensitivity(-1, 0, 1000), EBadParam);
    EXPECT_THROW(parms.SetSensitivity(0, 5, 1000), EBadParam);
}

TEST(BrushAmounts, SensitivitySetRebuildsTheMask) {
    constexpr struct {
        // Inputs are in the order pressure, speed, horizontal, vertical, random, which is also the
        // order of the mask bits from bit 0 up. In the last row only speed falls to 0, so bit 1 is
        // missing and the mask is 0x1D; 128 per mille gives 16.38, stored as 16.
        int32_t in[5];
        uint8_t mask, pressure, speed, horizontal, vertical, random;
    } kCases[] = {{{1000, 500, 4, 3, 0}, 0x07, 128, 64, 1, 0, 0},
                  {{3, 2, 1, 0, -1}, 0x00, 0, 0, 0, 0, 0},
                  {{2000, -1000, 1997, 1996, 128}, 0x1D, 255, 0, 255, 255, 16}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.mask));
        CDbBrushSensitivity s;
        // Starting with every bit set shows that Set assigns the mask afresh; if it only added
        // bits, stale ones would survive.
        s.presentMask = 0xFF;
        s.Set(c.in[0], c.in[1], c.in[2], c.in[3], c.in[4]);
        EXPECT_EQ(s.presentMask, c.mask);
        EXPECT_EQ(s.pressure, c.pressure);
        EXPECT_EQ(s.speed, c.speed);
        EXPECT_EQ(s.horizontal, c.horizontal);
        EXPECT_EQ(s.vertical, c.vertical);
        EXPECT_EQ(s.random, c.random);
    }
}

TEST(BrushTipParms, SetHoldsTheVariantCountAndTakesFlagBitZero) {
    // Zero stays zero here, as there is an upper limit of 64 but no lower one.
    constexpr uint16_t kVariants[][2] = {{0, 0}, {1, 1}, {15, 15}, {64, 64}, {65, 64}, {200, 64}, {65535, 64}};
    for (const auto& c : kVariants) {
        CDbBrushTipParms tip;
        tip.Set(5, 0, 10, 1000, c[0], 0, 1, 0);
        EXPECT_EQ(tip.variantCount, c[1]) << c[0];
    }
    // The first two columns are the raw arguments, the last two the expected answers. A plain
    // non-zero test would fail on 2, whose bit 0 is clear and which must read as false.
    constexpr uint32_t kFlags[][4] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 3, 0, 1}, {3, 2, 1, 0}};
    for (const auto& c : kFlags) {
        CDbBrushTipParms tip;
        tip.Set(5, 0, 10, 1000, 1, 0, c[0], c[1]);
        EXPECT_EQ(tip.IsRound(), c[2] != 0);
        EXPECT_EQ(tip.HasExpFalloff(), c[3] != 0);
    }
}

// The even ceiling of 0.4142136 d added for square tips: 10 -> 4.14 -> 5 ->
// 6; 63 -> 26.1 -> 27 -> 28; 1000 -> 414.2 -> 415 -> 416.
TEST(BrushTipParms, Extent) {
    // Round tips keep their diameter as the extent. For square tips the added margin is rounded up
    // to a whole number and then to an even one: 3 gives 1.24 -> 2, already even, so 5; 1 gives
    // 0.41 -> 1 -> 2, so 3. Diameter 0 stays 0 for both shapes.
    constexpr struct {
        uint16_t diameter;
        bool round;
        float want;
    } kCases[] = {{0, true, 0},       {0, false, 0},      {1, true, 1},       {1, false, 3},     {2, true, 2},
                  {2, false, 4},      {3, false, 5},      {4, false, 6},      {10, true, 10},    {10, false, 16},
                  {63, true, 63},     {63, false, 91},    {64, false, 92},    {1000, true, 1000}, {1000, false, 1416},
                  {4096, false, 5794}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.diameter);
        CDbBrushTipParms tip;
        tip.Set(c.diameter, 0, 1000, 1000, 0, 0, c.round ? 1 : 0, 0);
        // No expected extent is negative, so an output that GetExtent failed to write would show,
        // even for diameter 0.
        float width = -1.0f;
        float height = -1.0f;
        tip.GetExtent(width, height);
        EXPECT_EQ(width, c.want);
        EXPECT_EQ(height, c.want);
    }
}

// The whole table of both sets of defaults, field by field.
TEST(BrushParmsTable, Defaults) {
    // Construction alone leaves these fields at zero, including a diameter and tip count that
    // MakeUsable would raise to 1; a brush needs one of the two default setters first.
    CDbBrushParms zero;
    EXPECT_EQ(zero.tip.diameter, 0);
    EXPECT_EQ(zero.tip.flags, 0);
    EXPECT_EQ(zero.spacing, 0);
    EXPECT_EQ(zero.tipCount, 0);
    EXPECT_EQ(zero.dashOn[0], 0u);

    struct Row {
        const char* name;
        // A member function pointer lets one loop body check both setters against their own row.
        void (CDbBrushParms::*set)();
        uint16_t diameter, angle, minSize, aspect, variantCount, softness;
        uint8_t flags, pixelStepping, buildUp, antiAliased;
        uint16_t spacing, tipCount, concentration;
        uint32_t dashCount, dashOn[3], dashOff[3];
    };
    // The pencil fills its dash lengths although its dash count is 0, whereas the soft brush
    // leaves them at zero. Both sets carry the same flags and tip count.
    const Row pencil = {"pencil", &CDbBrushParms::SetDefaults, 1, 0, 10, 1000, 15, 0, 3, 0, 1, 0, 150, 1, 1000, 0, {8, 1, 1}, {2, 2, 2}};
    const Row soft = {"soft rounded", &CDbBrushParms::SetSoftRoundedDefaults, 13, 0, 10, 1000, 1, 1000, 3, 1, 1, 1, 60, 1, 1000, 0, {0, 0, 0}, {0, 0, 0}};
    for (const Row& row : {pencil, soft}) {
        SCOPED_TRACE(row.name);
        CDbBrushParms p;
        // Dirties two fields beforehand, so a setter that relied on a newly constructed record
        // would be caught leaving old values behind.
        p.sensitivities[3].presentMask = 0x1F;
        p.extraValue = 7;
        (p.*row.set)();
        for (const CDbBrushSensitivity& s : p.sensitivities) {
            EXPECT_EQ(s.presentMask, 0);
            // The bytes are promoted to int before adding and cannot be negative, so the sum is 0
            // only if each amount is 0.
            EXPECT_EQ(s.pressure + s.speed + s.horizontal + s.vertical + s.random, 0);
        }
        EXPECT_EQ(p.tip.diameter, row.diameter);
        EXPECT_EQ(p.tip.angle, row.angle);
        EXPECT_EQ(p.tip.minSize, row.minSize);
        EXPECT_EQ(p.tip.aspect, row.aspect);
        EXPECT_EQ(p.tip.variantCount, row.variantCount);
        EXPECT_EQ(p.tip.softness, row.softness);
        EXPECT_EQ(p.tip.flags, row.flags);
        EXPECT_EQ(p.pixelStepping, row.pixelStepping);
        EXPECT_EQ(p.buildUp, row.buildUp);
        EXPECT_EQ(p.tipArrangement, 0);
        EXPECT_EQ(p.tipColorMode, 0);
        EXPECT_EQ(p.edgeEffect, 0);
        EXPECT_EQ(p.spacing, row.spacing);
        EXPECT_EQ(p.timeFlow, 0);
        EXPECT_EQ(p.tipCount, row.tipCount);
        EXPECT_EQ(p.tipSpread, 0);
        EXPECT_EQ(p.blackness, 0);
        EXPECT_EQ(p.extraValue, 0);
        EXPECT_EQ(p.concentration, row.concentration);
        EXPECT_EQ(p.textureBlend, 0);
        EXPECT_EQ(p.textureEdge, 0);
        EXPECT_EQ(p.antiAliased, row.antiAliased);
        EXPECT_EQ(p.dashCount, row.dashCount);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(p.dashOn[i], row.dashOn[i]);
            EXPECT_EQ(p.dashOff[i], row.dashOff[i]);
        }
    }
    CDbBrushTipParms tip;
    tip.SetDefaults();
    CDbBrushParms pencilParms;
    pencilParms.SetDefaults();
    // The tip's own defaults are the pencil's, not those of the soft brush.
    EXPECT_TRUE(tip.IsEqual(pencilParms.tip));
}

TEST(BrushParmsTable, EqualityComparesOnlyAmountsWhoseBitIsSet) {
    CDbBrushParms base;
    base.SetDefaults();
    // Applies one change to a copy of the base and reports whether IsEqual notices it. The base
    // has all masks clear, so each result comes from that change alone.
    const auto differs = [&](auto change) {
        CDbBrushParms other = base;
        change(other);
        return !base.IsEqual(other);
    };
    EXPECT_TRUE(base.IsEqual(base));
    // A stored amount whose bit is clear is ignored; the next case has the same amount with bit 1
    // set, and then it counts.
    EXPECT_FALSE(differs([](CDbBrushParms& p) { p.sensitivities[2].speed = 40; }));
    EXPECT_TRUE(differs([](CDbBrushParms& p) {
        p.sensitivities[2].speed = 40;
        p.sensitivities[2].presentMask = 0x02;
    }));
    // The masks are compared themselves: the amount is 0 on both sides here, yet a present 0
    // differs from an absent one.
    EXPECT_TRUE(differs([](CDbBrushParms& p) { p.sensitivities[7].presentMask = 0x04; }));
    EXPECT_TRUE(differs([](CDbBrushParms& p) { p.extraValue = 1; }));
    EXPECT_TRUE(differs([](CDbBrushParms& p) { p.tip.flags ^= CDbBrushTipParms::kExpFalloff; }));
    // Dash lengths count even in slots beyond the dash count, which is 0 in both records.
    EXPECT_TRUE(differs([](CDbBrushParms& p) { p.dashOff[2] = 9; }));
    EXPECT_TRUE(differs([](CDbBrushParms& p) { p.dashCount = 1; }));
    EXPECT_TRUE(differs([](CDbBrushParms& p) { p.textureEdge = 1; }));
    EXPECT_TRUE(differs([](CDbBrushParms& p) { p.tip.softness = 1; }));
}

TEST(BrushParmsTable, MakeUsableHoldsCountsToTheirSlots) {
    for (const BrushCountCase& c : kBrushCountCases) {
        SCOPED_TRACE(c.why);
        CDbBrushParms p;
        p.SetDefaults();
        p.tip.diameter = c.diameter;
        p.tipCount = c.tipCount;
        // Written directly because the tip's Set would already cut 200 to 64 and leave MakeUsable
        // nothing to do.
        p.tip.variantCount = c.variantCount;
        // 0xFFFFFFFF must end as 3; a comparison in signed 32-bit arithmetic would see -1 and let
        // it through.
        p.dashCount = c.dashCount;
        p.MakeUsable();
        EXPECT_EQ(p.tip.diameter, c.wantDiameter);
        EXPECT_EQ(p.tipCount, c.wantTips);
        EXPECT_EQ(p.tip.variantCount, c.wantVariants);
        EXPECT_EQ(p.dashCount, c.wantDashes);
    }
}

}  // namespace
