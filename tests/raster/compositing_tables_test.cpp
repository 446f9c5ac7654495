/*
 * Checks the lookup tables that InitTables builds: a floored byte division, the alpha each of
 * several stacked stamps needs to reach a target, and remap curves for five kinds at 50 strengths
 * each. Hand values pin single entries, while the sweeps test the rule each table must obey
 * without repeating how it is built. The tables and the selected remap row are global, so the
 * tables must be built before a test reads them. Tests that look at the selection set it first and
 * so do not depend on order.
 */
#include "raster/compositing_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace UCompositing;

class CompositingTablesTest : public ::testing::Test {
protected:
    // GoogleTest calls this before the first test of each suite. The aliases below name suites of
    // their own on this same fixture, so the tables are built again for each.
    static void SetUpTestSuite() { InitTables(); }
};

// The alpha after `count` stamps of alpha a, in doubles: each stamp is a over
// the stack, acc + a - acc * a / 255 rounded.
uint32_t StackInDoubles(uint32_t a, int count) {
    // Two stamps of 75 give 75, then 75 + 75 - round(22.06) = 128, while two of 74 give 127. That
    // is why 75 is the table's entry for target 128 and count 2.
    uint32_t acc = 0;
    for (int i = 0; i < count; ++i)
        acc = acc + a - uint32_t(acc * a / 255.0 + 0.5);
    return acc;
}

using DivideTable = CompositingTablesTest;

TEST_F(DivideTable, HandValues) {
    constexpr struct { uint32_t a, b, want; const char* why; } kCases[] = {
        {128, 255, 128, "full denominator is the identity"},
        {1, 2, 127, "floor(127.5)"},
        {254, 255, 254, "just below one"},
        {200, 100, 0, "numerator above the denominator"},
        {0, 0, 0, "zero denominator"},
        {255, 255, 255, "one"},
        {5, 0, 0, "zero denominator with a numerator"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Divide(c.a, c.b), c.want);
    }
}

// Every entry with a <= b is the largest q with q b <= 255 a.
TEST_F(DivideTable, EveryEntryIsTheFlooredQuotient) {
    for (uint32_t b = 1; b < 256; ++b)
        for (uint32_t a = 0; a <= b; ++a) {
            // The two inequalities pin the floor without dividing. For 1 / 2 the entry is 127: 127
            // * 2 = 254 is at most 255, and 128 * 2 = 256 is above it.
            const uint32_t q = Divide(a, b);
            ASSERT_LE(q * b, 255 * a) << a << "/" << b;
            ASSERT_GT((q + 1) * b, 255 * a) << a << "/" << b;
        }
    // A numerator above its denominator gives 0 and is not clamped to 255. With the loop above
    // this covers each pair except 0 / 0, which the hand values check.
    for (uint32_t a = 1; a < 256; ++a)
        for (uint32_t b = 0; b < a; ++b)
            ASSERT_EQ(Divide(a, b), 0u) << a << "/" << b;
}

using StampAlpha = CompositingTablesTest;

TEST_F(StampAlpha, TellingValues) {
    constexpr uint32_t kTargets[] = {64, 128, 192, 254, 255};
    // More stamps do not always allow a smaller alpha. Target 255 needs 128 even at 100 stamps,
    // because with 127 the stack stalls at 254: 254 * 127 / 255 rounds to 127, so a further stamp
    // adds nothing.
    constexpr struct { int count; uint32_t want[5]; } kRows[] = {
        {2, {35, 75, 128, 236, 244}},
        {10, {8, 18, 34, 102, 128}},
        {100, {1, 2, 4, 64, 128}},
    };
    for (const auto& row : kRows) {
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(testing::Message() << "row " << row.count << " target " << kTargets[i]);
            EXPECT_EQ(GetStampAlpha(kTargets[i], row.count), row.want[i]);
        }
    }
}

TEST_F(StampAlpha, CountsAreClampedAndZeroGivesZero) {
    EXPECT_EQ(GetStampAlpha(255, 1), 255);
    EXPECT_EQ(GetStampAlpha(255, 2), 244);
    // A count of 500 gives the same 128 as a count of 100, while zero and negative counts below
    // give 0.
    EXPECT_EQ(GetStampAlpha(255, 500), 128);
    EXPECT_EQ(GetStampAlpha(255, 0), 0);
    EXPECT_EQ(GetStampAlpha(200, -4), 0);
}

// Each entry is the least alpha whose stack reaches the target, or the last
// one that did for an earlier target (rows never decrease), counted in
// doubles here. Row 1 is the identity.
TEST_F(StampAlpha, RowsAreTheLeastStackingAlpha) {
    // Counts 1 to 12 are tested one by one, then every eleventh from 23 on, which ends exactly at
    // 100.
    for (int n = 1; n <= 100; n += (n < 12 ? 1 : 11)) {
        uint32_t previous = 0;
        for (uint32_t t = 0; t < 256; ++t) {
            const uint32_t a = GetStampAlpha(t, n);
            ASSERT_GE(a, previous) << "row " << n << " target " << t;
            ASSERT_GE(StackInDoubles(a, n), t) << "row " << n << " target " << t;
            // Only an entry that rises has to be the least alpha, since one carried over from an
            // earlier target may be larger than its own target needs. The condition also keeps a -
            // 1 from wrapping below zero.
            if (a > previous) {
                ASSERT_LT(StackInDoubles(a - 1, n), t) << "row " << n << " target " << t;
            }
            previous = a;
        }
        EXPECT_EQ(GetStampAlpha(0, n), 0);
        EXPECT_EQ(GetStampAlpha(1, n), 1);
    }
    for (uint32_t t = 0; t < 256; ++t)
        EXPECT_EQ(GetStampAlpha(t, 1), t);
}

using AlphaRemap = CompositingTablesTest;

// Row 49 of each kind is its base curve.
TEST_F(AlphaRemap, CurveTellingValues) {
    constexpr struct { int kind, entry; uint32_t want; } kCases[] = {
        {1, 128, 255}, {1, 191, 0}, {1, 255, 254},
        {2, 127, 190}, {2, 128, 191}, {2, 191, 154}, {2, 192, 134}, {2, 255, 188},
        {3, 38, 121}, {3, 63, 67}, {3, 64, 64},
        {4, 31, 247}, {4, 32, 255}, {4, 63, 7},
        {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0},
        {3, 1, 1}, {5, 100, 200}, {5, 192, 0}, {5, 255, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " entry " << c.entry);
        // Kinds count from 1 and own 50 rows each, so the last row of kind 3 is (3 - 1) * 50 + 49
        // = 149.
        EXPECT_EQ(sAlphaRemapRows[(c.kind - 1) * 50 + 49][c.entry], c.want);
    }
}

TEST_F(AlphaRemap, RowTellingValues) {
    // Row 0 is the weakest strength of kind 1: it climbs to 5 by entry 6 and stays flat up to 255.
    const uint8_t* kind1Row0 = sAlphaRemapRows[0];
    EXPECT_EQ(kind1Row0[1], 2);
    EXPECT_EQ(kind1Row0[3], 3);
    EXPECT_EQ(kind1Row0[5], 4);
    EXPECT_EQ(kind1Row0[6], 5);
    for (int x = 6; x < 256; ++x)
        EXPECT_EQ(kind1Row0[x], 5) << x;
    EXPECT_EQ(sAlphaRemapRows[2 * 50 + 49][100], 100);
    EXPECT_EQ(sAlphaRemapRows[4 * 50 + 49][200], 0);
}

TEST_F(AlphaRemap, SelectionPicksKindAndStrength) {
    // The expected rows fit floor(value * 49 / 255) within a kind: 128 gives 24, 6 gives 1 and 5
    // still gives 0. Values past 255, such as 9999, stop at row 49.
    constexpr struct { int32_t kind; uint32_t value; int row; } kCases[] = {
        {1, 0, 0}, {1, 255, 49}, {2, 128, 50 + 24}, {5, 255, 249}, {3, 6, 100 + 1}, {3, 5, 100 + 0},
        {4, 9999, 150 + 49},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " value " << c.value);
        SelectAlphaRemap(c.kind, c.value);
        EXPECT_EQ(sSelectedRemap, sAlphaRemapRows[c.row]);
    }
    for (int32_t kind : {0, 6, -1, 100}) {
        // A valid selection comes first, so the null afterwards must come from the refused kind
        // and cannot be left over from an earlier one.
        SelectAlphaRemap(1, 10);
        SelectAlphaRemap(kind, 10);
        EXPECT_EQ(sSelectedRemap, nullptr) << kind;
    }
}

TEST_F(CompositingTablesTest, RebuildIsIdenticalAndClearsTheSelection) {
    // The copies are needed because InitTables writes the same global arrays again, leaving
    // nothing else to compare with.
    std::vector<uint8_t> divide(sDivideTable, sDivideTable + sizeof(sDivideTable));
    std::vector<uint8_t> stamps(&sStampAlphaTable[0][0], &sStampAlphaTable[0][0] + sizeof(sStampAlphaTable));
    std::vector<uint8_t> remaps(&sAlphaRemapRows[0][0], &sAlphaRemapRows[0][0] + sizeof(sAlphaRemapRows));
    SelectAlphaRemap(2, 100);
    ASSERT_NE(sSelectedRemap, nullptr);
    InitTables();
    // A caller has to select its remap again after a rebuild.
    EXPECT_EQ(sSelectedRemap, nullptr);
    EXPECT_EQ(0, std::memcmp(divide.data(), sDivideTable, divide.size()));
    EXPECT_EQ(0, std::memcmp(stamps.data(), sStampAlphaTable, stamps.size()));
    EXPECT_EQ(0, std::memcmp(remaps.data(), sAlphaRemapRows, remaps.size()));
}

}  // namespace
