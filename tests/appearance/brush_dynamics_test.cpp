/*
 * Checks what a brush look computes for single stamps: random steps, opacity, blackness, scatter,
 * mask variants, colours, tip offsets, flow, diameters and spacing. For the model tests ReadCases
 * picks the lines of a text file by their first word; each test copies the leading columns into a
 * record and a call, and compares the result with the trailing columns. The remaining tests carry
 * their numbers in the code. SetPlacement has to come before calls that depend on the effective
 * diameter, and the compositing tables before ComputeFlow. Random state is passed in by the
 * caller, so several tests also check where it ends up.
 */
#include "appearance/brush_dynamics.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "appearance/brush_tip.h"
#include "appearance/brush_stroke_support.h"
#include "document/look/brush_look.h"
#include "framework/geometry/color.h"

namespace {

const std::string kCasePath = std::string(LARKSPIRE_APPEARANCE_DATA) + "/brush_stroke_cases.txt";

// The entries the case lines name; "none" sets nothing.
int32_t EntryOf(const std::string& word) {
    static const std::map<std::string, int32_t> kEntries = {
        {"none", -1},          {"size", CDbBrushParms::kSize},           {"angle", CDbBrushParms::kAngle},
        {"opacity", CDbBrushParms::kOpacity}, {"blackness", CDbBrushParms::kBlackness},
        {"scatter", CDbBrushParms::kScatter}, {"hue", CDbBrushParms::kHue},
        {"lightness", CDbBrushParms::kLightness}, {"saturation", CDbBrushParms::kSaturation}};
    const auto found = kEntries.find(word);
    EXPECT_NE(found, kEntries.end()) << word;
    // A misspelt word fails the test but still returns -1, so SetAmounts then leaves the record
    // alone instead of indexing with an end iterator.
    return found == kEntries.end() ? -1 : found->second;
}

// Five amounts as bytes, each present bit from its byte.
void SetAmounts(CDbBrushParms& parms, int32_t entry, const int64_t (&amounts)[5]) {
    if (entry < 0)
        return;
    CDbBrushSensitivity& s = parms.sensitivities[entry];
    // The mask is rebuilt from nothing, so bits set by the record's defaults do not survive.
    // Amounts of 0, 128, 0, 0, 3 set bits 1 and 4, which gives a mask of 18. Amounts should lie in
    // 0 .. 255, since the byte is cut from the number while the bit is decided by the whole
    // number.
    s.presentMask = 0;
    for (int32_t field = 0; field < CDbBrushSensitivity::kFieldCount; ++field) {
        s.Amount(field) = uint8_t(amounts[field]);
        if (amounts[field] != 0)
            s.presentMask |= uint8_t(1u << field);
    }
}

struct CaseLine {
    std::string word;
    // Signed 64-bit values hold both negative arguments and unsigned 32-bit colours such as
    // 4294967295; each test narrows them to the type its call takes.
    std::vector<int64_t> numbers;
    std::string entry;  // for lines that name an entry first
    std::string text;
};

// Returns the lines whose first word equals the given one, in file order. Blank lines and lines
// starting with another word are skipped.
std::vector<CaseLine> ReadCases(const std::string& word) {
    std::vector<CaseLine> lines;
    std::ifstream file(kCasePath);
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns a vector.
    EXPECT_TRUE(file.good()) << kCasePath;
    std::string text;
    while (std::getline(file, text)) {
        std::istringstream in(text);
        CaseLine line;
        in >> line.word;
        if (line.word != word)
            continue;
        line.text = text;
        // Only mask and vary lines carry an entry name before their numbers. It has to be taken
        // here, because the number loop below stops at the first word that is not a number and
        // would leave the list empty.
        if (word == "mask" || word == "vary" || word == "opacity" || word == "scatter")
            if (word == "mask" || word == "vary")
                in >> line.entry;
        int64_t v = 0;
        while (in >> v)
            line.numbers.push_back(v);
        lines.push_back(line);
    }
    // Without this check a word with no lines would give its test an empty loop, and the test
    // would pass having compared nothing.
    EXPECT_FALSE(lines.empty()) << "no " << word << " cases";
    return lines;
}

// Copies five numbers starting at index at. A line too short for them throws from n.at and fails
// the test.
void TakeAmounts(const std::vector<int64_t>& n, size_t at, int64_t (&amounts)[5]) {
    for (size_t i = 0; i < 5; ++i)
        amounts[i] = n.at(at + i);
}

// Each step multiplies by 48271 modulo 2^31 - 1: 48271 * 48271 is 2330089441, less 2147483647
// leaves 182605794. The seed counts as signed, so 0xFFFFFFFF is -1 and steps to 2147483647 - 48271
// = 2147435376.
TEST(BrushRandom, ParkMillerSteps) {
    EXPECT_EQ(UBrushRandom::Next(1), 48271);
    EXPECT_EQ(UBrushRandom::Next(48271), 182605794);
    for (const CaseLine& c : ReadCases("next")) {
        SCOPED_TRACE(c.text);
        // Seeds of 2^31 and above enter as negative 32-bit values.
        EXPECT_EQ(UBrushRandom::Next(int32_t(uint32_t(uint64_t(c.numbers.at(0))))), c.numbers.at(1));
    }
    // 0 and 2^31 - 1 lead to 2^31 - 1 and stay there.
    EXPECT_EQ(UBrushRandom::Next(0), 2147483647);
    EXPECT_EQ(UBrushRandom::Next(2147483647), 2147483647);
    // A tick-count stamp past 24.8 days still lands inside 1 .. 2^31 - 2.
    EXPECT_EQ(UBrushRandom::Next(int32_t(0xFFFFFFFFu)), 2147435376);
}

TEST(BrushDynamics, OpacityAgainstTheModel) {
    for (const CaseLine& c : ReadCases("opacity")) {
        SCOPED_TRACE(c.text);
        // An opacity line needs twelve numbers: five amounts for the opacity entry, the six
        // arguments of ComputeOpacity in call order, and the expected result.
        const auto& n = c.numbers;
        CDbBrushParms parms = SpacedParms(10, 150);
        int64_t amounts[5];
        TakeAmounts(n, 0, amounts);
        SetAmounts(parms, CDbBrushParms::kOpacity, amounts);
        const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(parms);
        EXPECT_EQ(look->ComputeOpacity(uint32_t(n[5]), int32_t(n[6]), int32_t(n[7]), int32_t(n[8]), int32_t(n[9]),
                                       int32_t(n[10])),
                  n[11]);
    }
}

TEST(BrushDynamics, BlacknessAgainstTheModel) {
    for (const CaseLine& c : ReadCases("blackness")) {
        SCOPED_TRACE(c.text);
        CDbBrushParms parms = SpacedParms(10, 150);
        parms.blackness = uint16_t(c.numbers.at(0));
        // Only the record's blackness changes from line to line. The arguments 255, 32, 0 and 0
        // equal the pen defaults of BrushPathPoint, and the sensitivities stay at the record's
        // defaults.
        EXPECT_EQ(MakeBrushLook(parms)->ComputeBlackness(255, 32, 0, 0, 1), c.numbers.at(1));
    }
}

TEST(BrushDynamics, ScatterAgainstTheModel) {
    for (const CaseLine& c : ReadCases("scatter")) {
        SCOPED_TRACE(c.text);
        const auto& n = c.numbers;
        // A scatter line needs fourteen numbers: five amounts, the diameter, the placement, six
        // call arguments and the result. The placement is set before the call because it decides
        // the effective diameter: 10 becomes 20 for placement 0.
        CDbBrushParms parms = SpacedParms(uint16_t(n.at(5)), 150);
        int64_t amounts[5];
        TakeAmounts(n, 0, amounts);
        SetAmounts(parms, CDbBrushParms::kScatter, amounts);
        const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(parms);
        look->SetPlacement(uint32_t(n.at(6)));
        EXPECT_EQ(look->ComputeScatter(int32_t(n[7]), int32_t(n[8]), int32_t(n[9]), int32_t(n[10]), int32_t(n[11]),
                                       n[12] != 0),
                  n[13]);
    }
}

TEST(BrushDynamics, MaskVariantAgainstTheModel) {
    for (const CaseLine& c : ReadCases("mask")) {
        SCOPED_TRACE(c.text);
        const auto& n = c.numbers;
        CDbBrushParms parms = SpacedParms(10, 150);
        parms.tip.variantCount = uint16_t(n.at(5));
        int64_t amounts[5];
        TakeAmounts(n, 0, amounts);
        SetAmounts(parms, EntryOf(c.entry), amounts);
        const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(parms);
        look->SetPlacement(1);
        CDbBrushMaskRuntimeParms key;
        // ComputeMaskParms takes the random state by reference and advances it. Column 10 is the
        // state before the call and column 14 the state after it, so a changed number of draws
        // fails even when the variant happens to match.
        int32_t random = int32_t(n.at(10));
        look->ComputeMaskParms(key, int32_t(n[6]), int32_t(n[7]), int32_t(n[8]), int32_t(n[9]), random);
        EXPECT_EQ(key.variant, n.at(11));
        EXPECT_EQ((key.variantFlags & CDbBrushMaskRuntimeParms::kSizeVaries) != 0, n.at(12) != 0);
        EXPECT_EQ((key.variantFlags & CDbBrushMaskRuntimeParms::kAngleVaries) != 0, n.at(13) != 0);
        EXPECT_EQ(random, n.at(14));
        EXPECT_EQ(key.tip.diameter, 10) << "the effective diameter of a centred stroke";
    }
}

TEST(BrushDynamics, ColourVariationAgainstTheModel) {
    for (const CaseLine& c : ReadCases("vary")) {
        SCOPED_TRACE(c.text);
        const auto& n = c.numbers;
        CDbBrushParms parms = SpacedParms(10, 150);
        int64_t amounts[5];
        TakeAmounts(n, 0, amounts);
        SetAmounts(parms, EntryOf(c.entry), amounts);
        const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(parms);
        int32_t random = int32_t(n.at(10));
        EXPECT_EQ(look->VaryColor(uint32_t(n[5]), int32_t(n[6]), int32_t(n[7]), int32_t(n[8]), int32_t(n[9]), &random),
                  uint32_t(n.at(11)));
        // Checking the state as well as the colour matters because later draws continue from it:
        // one draw more or less here would shift the random values that follow.
        EXPECT_EQ(random, n.at(12)) << "three draws";
    }
}

// Without any colour entry the colour comes back unchanged, and the three
// draws still happen.
TEST(BrushDynamics, UnvariedColourStillDraws) {
    const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(SpacedParms(10, 150));
    int32_t random = 1;
    EXPECT_EQ(look->VaryColor(0x80123456, 255, 32, 64, 64, &random), 0x80123456u);
    // Starting from 1 the first draw gives 48271, so two further steps from there make the three
    // draws. The call below passes no state at all, which must be accepted and also return the
    // colour unchanged.
    EXPECT_EQ(random, UBrushRandom::Next(UBrushRandom::Next(48271)));
    EXPECT_EQ(look->VaryColor(0x80123456, 255, 32, 64, 64, nullptr), 0x80123456u);
}

TEST(BrushDynamics, TipOffsetsAgainstTheModel) {
    for (const CaseLine& c : ReadCases("offsets")) {
        SCOPED_TRACE(c.text);
        // Columns 0 to 5 are arrangement, tip count, diameter, spread, placement and the last call
        // argument. The x and y pairs follow from column 6, so tip 2 is read from columns 10 and
        // 11. The count must not exceed kMaxTips, the size of the array.
        const auto& n = c.numbers;
        CDbBrushParms parms = SpacedParms(uint16_t(n.at(2)), 150);
        parms.tipArrangement = uint8_t(n[0]);
        parms.tipCount = uint16_t(n[1]);
        parms.tipSpread = uint16_t(n[3]);
        const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(parms);
        look->SetPlacement(uint32_t(n[4]));
        IPoint offsets[CDbBrushRuntimeParms::kMaxTips];
        look->ComputeTipOffsets(offsets, int32_t(n[5]));
        for (int64_t t = 0; t < n[1]; ++t) {
            EXPECT_EQ(offsets[t].x, n.at(6 + 2 * t)) << "tip " << t;
            EXPECT_EQ(offsets[t].y, n.at(7 + 2 * t)) << "tip " << t;
        }
    }
}

TEST(BrushDynamics, TipColoursAgainstTheModel) {
    for (const CaseLine& c : ReadCases("colours")) {
        SCOPED_TRACE(c.text);
        const auto& n = c.numbers;
        CDbBrushParms parms = SpacedParms(10, 150);
        parms.tipColorMode = uint8_t(n[0]);
        parms.tipCount = uint16_t(n[1]);
        const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(parms);
        uint32_t colours[CDbBrushRuntimeParms::kMaxTips];
        // The file gives the colour in column 2 and the other argument in column 3, the reverse of
        // the call's order. Expected colours start at column 4, one for each tip.
        look->ComputeTipColors(colours, int32_t(n[3]), uint32_t(n[2]));
        for (int64_t t = 0; t < n[1]; ++t)
            EXPECT_EQ(colours[t], uint32_t(n.at(4 + t))) << "tip " << t;
    }
}

// Alternating hues for a hue byte of 5: 13 below wraps to 247 on the
// 255-step circle, 13 above is 18.
TEST(BrushDynamics, AlternatingHuesWrap) {
    CDbBrushParms parms = SpacedParms(10, 150);
    parms.tipColorMode = 3;
    parms.tipCount = 3;
    const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(parms);
    const uint32_t colour = 0xFFFF1E00;
    const uint32_t hls = UColor::RgbToHls(colour);
    // The expected hues below are written out for a hue byte of 5, so the test stops here if the
    // conversion gives another one.
    ASSERT_EQ((hls >> 16) & 0xFF, 5u);
    uint32_t colours[CDbBrushRuntimeParms::kMaxTips];
    look->ComputeTipColors(colours, 1, colour);
    // 5 - 13 is -8, and adding 255 gives 247, or 0xF7; 5 + 13 is 18, or 0x12. The low 16 bits keep
    // the other two HLS bytes, so only the hue differs between the tips.
    EXPECT_EQ(colours[0], UColor::HlsToRgb(0xFFF70000 | (hls & 0xFFFF)));
    EXPECT_EQ(colours[1], UColor::HlsToRgb(0xFF120000 | (hls & 0xFFFF)));
    EXPECT_EQ(colours[2], colour) << "the last tip keeps the stroke colour";
}

TEST(BrushDynamics, FlowAgainstTheModel) {
    // ComputeFlow reads the compositing tables, so they must be built before the first case.
    EnsureBrushTables();
    for (const CaseLine& c : ReadCases("flow")) {
        SCOPED_TRACE(c.text);
        const auto& n = c.numbers;
        const uint32_t flow = CDbBrushPathLook::ComputeFlow(uint32_t(n[0]), uint8_t(n[1]), int32_t(n[2]));
        EXPECT_EQ(flow, n.at(3));
        const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(SpacedParms(10, 150));
        // The flow just computed is passed on as the first argument of ComputeOpacity, so column 4
        // checks the two steps chained together.
        EXPECT_EQ(look->ComputeOpacity(flow, 255, 32, 0, 0, 1), n.at(4)) << "the opacity ceiling";
    }
}

// The effective diameter, walker mode and extent of each placement.
TEST(BrushDynamics, PlacementAndDiameter) {
    constexpr struct {
        uint8_t pixelStepping, antiAliased;
        uint32_t placement, walkerMode;
        int32_t diameter;
        const char* why;
    } kCases[] = {
        {0, 0, 0, 1, 20, "spaced inside: 2d"},
        {0, 0, 1, 1, 10, "spaced centred: d"},
        {0, 0, 2, 1, 20, "spaced outside: 2d"},
        {1, 1, 0, 0, 20, "anti-aliased pixels inside: 2d"},
        {1, 0, 1, 0, 10, "hard pixels centred"},
        {1, 0, 0, 2, 19, "hard inside walks the outline: 2d - 1"},
        {1, 0, 2, 2, 21, "hard outside walks the outline: 2d + 1"},
        {1, 0, 7, 0, 10, "an unknown placement is centred"},
    };
    // With a tip of 10, inside and outside strokes use 20, and hard pixel strokes use 19 inside
    // and 21 outside. The walker mode is 1 for spaced strokes, 0 for pixel steps and 2 for hard
    // pixel strokes that walk the outline.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        CDbBrushParms parms = SpacedParms(10, 150);
        parms.pixelStepping = c.pixelStepping;
        parms.antiAliased = c.antiAliased;
        const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(parms);
        look->SetPlacement(c.placement);
        EXPECT_EQ(look->GetWalkerMode(), c.walkerMode);
        EXPECT_EQ(look->GetEffectiveDiameter(), c.diameter);
        float width = 0.0f;
        float height = 0.0f;
        look->GetTipExtent(width, height);
        EXPECT_EQ(width, float(c.diameter));
    }
    // A diameter whose double the tip masks cannot draw is held at their
    // largest.
    const TRkPtr<CDbBrushPathLook> huge = MakeBrushLook(SpacedParms(65535, 150));
    huge->SetPlacement(2);
    EXPECT_EQ(huge->GetEffectiveDiameter(), UBrushTip::kMaxDiameter);
}

// Steps of spacing per mille of D, raised to one pixel and held below
// 32768 pixels; the overlap count is D at one-pixel steps.
TEST(BrushDynamics, SpacingAndOverlap) {
    constexpr struct {
        uint16_t diameter, spacing;
        int64_t spacing16;
        int32_t overlap;
    } kCases[] = {
        {20, 150, 3 * 65536, 6},   {4, 150, 65536, 4},  {20, 250, 5 * 65536, 4}, {13, 60, 65536, 13},
        {1, 150, 65536, 1},        {0, 0, 65536, 1},    {4096, 65535, 32767LL * 65536, 1},
    };
    // Spacing is in 16.16 fixed point. 20 at 150 per mille is 3 pixels, and 20 / 3 gives 6
    // overlaps; 4 at 150 would be 0.6 and is raised to 1. 4096 at 65535 would be about 268431
    // pixels and is held at 32767, where the overlap stays at 1 instead of falling to 0. Placement
    // 1 keeps D equal to the tip diameter.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.diameter);
        const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(SpacedParms(c.diameter, c.spacing));
        look->SetPlacement(1);
        EXPECT_EQ(look->GetSpacing16(), c.spacing16);
        EXPECT_EQ(look->GetOverlapCount(), c.overlap);
    }
}

}  // namespace
