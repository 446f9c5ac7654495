/*
 * Runs single pixels through the blend kernels, operators and composite rules and checks them
 * against hand-worked values, then compares the byte arithmetic with UBlendModel over its whole
 * input range. BlendPixel and BlendConstant fetch the active kernel for a mode and feed it a
 * one-pixel image, so a table row is just inputs and the wanted output. The tables have to be
 * filled before a kernel runs, which the fixture does once for the suite. The selected remap row
 * and the canvas colour are static state, so a test that changes one puts it back before it ends.
 */
#include "raster/blend_modes.h"

#include <gtest/gtest.h>

#include <random>

#include "raster/blend_pixel_evaluator.h"
#include "raster/compositing_math.h"
#include "raster/compositing_tables.h"

namespace {

class BlendModesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UCompositing::InitTables(); }
};

// One pixel through the active pixel-source kernel, in place.
uint32_t BlendPixel(uint8_t mode, uint32_t src, uint32_t dst, const uint8_t* mask = nullptr, uint8_t opacity = 255) {
    // The copy serves as both destination and output, so the kernel works in place and the
    // caller's value stays intact.
    uint32_t pixel = dst;
    UCompositing::GetPixelSourceKernel(mode)(&src, 1, &pixel, 1, mask, 1, &pixel, 1, 1, 1, opacity, mode);
    return pixel;
}

// One pixel through the active constant-source kernel, in place or into a
// separate output that held `outputBefore`.
uint32_t BlendConstant(uint8_t mode, uint32_t colour, uint32_t dst, uint8_t opacity, bool inPlace,
                       uint32_t outputBefore = 0x5A5A5A5A) {
    uint32_t pixel = dst;
    // Separate from the destination, so a kernel that skips its write shows up as the value put
    // here (0x5A5A5A5A by default) instead of passing for a copied destination.
    uint32_t output = outputBefore;
    UCompositing::GetConstSourceKernel(mode)(colour, &pixel, 1, nullptr, 0, inPlace ? &pixel : &output, 1, 1, 1,
                                             opacity, mode);
    return inPlace ? pixel : output;
}

const uint8_t kFullMask = 255;

using BlendTellingValues = BlendModesTest;

// Worked by hand from the rules.
TEST_F(BlendTellingValues, PixelSource) {
    // Two rows traced: Mul8(128, 128) = round(16384 / 255) = 64 gives the 0x40 of the multiply
    // row, and |0xFF - 0x20| = 0xDF gives the red of the difference row. The rows over transparent
    // pixels matter as much, since there the stored colour is significant even at alpha 0.
    constexpr struct { uint8_t mode; uint32_t src, dst, want; const char* why; } kCases[] = {
        {kBlendNormal, 0x80FFFFFF, 0xFF000000, 0xFF808080, "half white over opaque black: Mix8(0, 255, 128)"},
        {kBlendNormal, 0x00123456, 0x00ABCDEF, 0x00123456, "transparent over transparent takes the source colour"},
        {kBlendNormal, 0x4D123456, 0x00ABCDEF, 0x4D123456, "any alpha over transparent is exact"},
        {kBlendNormal, 0x00123456, 0xFF654321, 0xFF654321, "transparent over opaque keeps dst"},
        {kBlendMultiply, 0xFFFFFFFF, 0xFF808080, 0xFF808080, "white multiplies as the identity"},
        {kBlendMultiply, 0xC0336699, 0x00808080, 0xC0336699, "transparent dst takes the source"},
        {kBlendMultiply, 0xFF808080, 0xFF808080, 0xFF404040, "Mul8(128, 128) = 64"},
        {kBlendScreen, 0xFF000000, 0xFF808080, 0xFF808080, "black screens as the identity"},
        {kBlendScreen, 0xFF808080, 0xFF808080, 0xFFC0C0C0, "255 - Mul8(127, 127) = 192"},
        {kBlendPreserveAlpha, 0x80FF0000, 0x00000000, 0x00FF0000, "transparent dst takes the colour, keeps alpha 0"},
        {kBlendPreserveAlpha, 0xFF0000FF, 0x40FFFFFF, 0x400000FF, "opaque source, alpha of dst kept"},
        {kBlendErase, 0xFF000000, 0xFF123456, 0x00FFFFFF, "full erase gives transparent white"},
        {kBlendErase, 0x00000000, 0xFF123456, 0xFF123456, "zero erase keeps dst"},
        {kBlendDarknessMix, 0x80123456, 0x00FFFFFF, 0x80FFFFFF, "white dst keeps its colour, source alpha"},
        {kBlendDarknessMix, 0xFF123456, 0xFF000000, 0xFF123456, "black dst takes the source colour"},
        {kBlendInvert, 0xFF000000, 0xFF123456, 0xFFEDCBA9, "opaque on opaque inverts"},
        {kBlendDifference, 0xFFFFFFFF, 0xFF204060, 0xFFDFBF9F, "white minus dst"},
        {kBlendDarken, 0xFF10F010, 0xFF808080, 0xFF108010, "per-channel minimum"},
        {kBlendLighten, 0xFF10F010, 0xFF808080, 0xFF80F080, "per-channel maximum"},
        {kBlendReplace, 0x00ABCDEF, 0xFF000000, 0x00ABCDEF, "full replace copies alpha 0 too"},
        {200, 0x00ABCDEF, 0xFF000000, 0x00ABCDEF, "200 acts as replace"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // The pixel is blended a second time only for the message, because EXPECT_EQ prints
        // integers in decimal.
        EXPECT_EQ(BlendPixel(c.mode, c.src, c.dst), c.want) << std::hex << BlendPixel(c.mode, c.src, c.dst);
    }
}

TEST_F(BlendTellingValues, MaskAndOpacity) {
    // The kernel takes mask coverage through a pointer, so the byte needs an address.
    const uint8_t mask128 = 128;
    // Replace with a full mask byte writes the source exactly, alpha 0 too.
    EXPECT_EQ(BlendPixel(kBlendReplace, 0x00ABCDEF, 0xFF000000, &kFullMask, 255), 0x00ABCDEFu);
    // Opacity 0 leaves every mode's pixel as it was where the rules say so.
    EXPECT_EQ(BlendPixel(kBlendReplace, 0xFF00FF00, 0xFF123456, nullptr, 0), 0xFF123456u);
    EXPECT_EQ(BlendPixel(kBlendErase, 0xFF000000, 0xFF123456, nullptr, 0), 0xFF123456u);
    // Half mask, opaque white over opaque black: weight Mul8(255, 128) = 128.
    EXPECT_EQ(BlendPixel(kBlendNormal, 0xFFFFFFFF, 0xFF000000, &mask128, 255), 0xFF808080u);
    // Replace by weight 128 between opaque black and opaque white.
    EXPECT_EQ(BlendPixel(kBlendReplace, 0xFFFFFFFF, 0xFF000000, &mask128, 255), 0xFF808080u);
}

TEST_F(BlendTellingValues, ConstantSource) {
    // inPlace is part of the case because it can change the result: a transparent colour in mode 0
    // leaves 0x00FFFFFF alone in place, but writes 0x00000000 into another output.
    constexpr struct { uint8_t mode; uint32_t colour, dst; uint8_t opacity; bool inPlace; uint32_t want; const char* why; }
    kCases[] = {
        {kBlendNormal, 0x00000000, 0x00FFFFFF, 255, true, 0x00FFFFFF, "transparent colour in place writes nothing"},
        {kBlendNormal, 0xFF102030, 0x00FFFFFF, 0, true, 0x00FFFFFF, "opacity 0 in place writes nothing"},
        {kBlendNormal, 0x00000000, 0x00FFFFFF, 255, false, 0x00000000, "into another output: colour at alpha 0"},
        {kBlendNormal, 0x00000000, 0xFF112233, 255, false, 0xFF112233, "into another output: opaque dst copied"},
        {kBlendOverScalar, 0x00000000, 0x00FFFFFF, 255, true, 0x00000000, "24 has no shortcut"},
        {7, 0x00000000, 0x00FFFFFF, 255, true, 0x00000000, "7 composites over without the shortcut"},
        {kBlendReplace, 0xFF00FF00, 0x80123456, 0, true, 0x80123456, "replace at opacity 0 in place"},
        {kBlendReplaceOutsideMask, 0xFF00FF00, 0x80123456, 0, true, 0x80123456, "16 at opacity 0 equals dst"},
        {kBlendReplace, 0x00ABCDEF, 0xFF123456, 255, true, 0x00ABCDEF, "full replace fills"},
        {kBlendReplaceOutsideMask, 0x00ABCDEF, 0xFF123456, 255, false, 0x00ABCDEF, "16 without mask is replace"},
        {kBlendErase, 0xFF000000, 0xFF123456, 255, true, 0x00FFFFFF, "full erase"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(BlendConstant(c.mode, c.colour, c.dst, c.opacity, c.inPlace), c.want);
    }
}

TEST_F(BlendTellingValues, ReplaceOutsideMaskInvertsTheMask) {
    uint32_t pixels[2] = {0xFF000000, 0xFF000000};
    // The two extremes give weights 255 - 255 = 0 and 255 - 0 = 255, so one pixel is kept exactly
    // and the other copied exactly, with no rounding in between.
    const uint8_t mask[2] = {255, 0};
    UCompositing::GetConstSourceKernel(kBlendReplaceOutsideMask)(0xFFFFFFFF, pixels, 2, mask, 2, pixels, 2, 1, 2, 255,
                                                                 kBlendReplaceOutsideMask);
    EXPECT_EQ(pixels[0], 0xFF000000u) << "covered pixels are kept";
    EXPECT_EQ(pixels[1], 0xFFFFFFFFu) << "uncovered pixels are replaced";
}

// With no remap row selected mode 28 is mode 0 without a mask or at opacity
// 255; with both a mask and a lower opacity only the product order differs,
// by at most one in the alpha, and for some inputs it does.
TEST_F(BlendTellingValues, RemappedOverWithoutSelectionIsNormal) {
    // Clears any selection first, since a selected row would reshape the alpha and break the
    // comparison with mode 0.
    UCompositing::SelectAlphaRemap(0, 0);
    // The fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    std::mt19937 rng(3);
    int differing = 0;
    for (int i = 0; i < 20000; ++i) {
        const uint32_t src = rng(), dst = rng();
        uint8_t mask = uint8_t(rng());
        const uint8_t opacity = uint8_t(rng());
        // With mask or opacity at 255 one factor of the product is the identity, so both orders of
        // multiplication round alike and the pixels must be equal.
        EXPECT_EQ(BlendPixel(kBlendOverRemapped, src, dst), BlendPixel(kBlendNormal, src, dst));
        EXPECT_EQ(BlendPixel(kBlendOverRemapped, src, dst, &mask), BlendPixel(kBlendNormal, src, dst, &mask));
        EXPECT_EQ(BlendPixel(kBlendOverRemapped, src, dst, nullptr, opacity),
                  BlendPixel(kBlendNormal, src, dst, nullptr, opacity));
        const uint32_t clear = dst & 0xFFFFFF;  // transparent: the output alpha is the effective alpha
        // Mode 0 forms Mul8(Mul8(mask, opacity), alpha), mode 28 Mul8(Mul8(alpha, mask), opacity).
        // With alpha 128, mask 128 and opacity 1 the first gives Mul8(1, 128) = 1 and the second
        // Mul8(64, 1) = 0.
        const int remapped = int(BlendPixel(kBlendOverRemapped, src, clear, &mask, opacity) >> 24);
        const int normal = int(BlendPixel(kBlendNormal, src, clear, &mask, opacity) >> 24);
        ASSERT_LE(std::abs(remapped - normal), 1);
        differing += remapped != normal;
    }
    // Guards the difference itself: if both modes used one product order, the bound of one above
    // would still hold and only this check would fail.
    EXPECT_GT(differing, 0);
}

TEST_F(BlendTellingValues, SelectedRemapRowShapesTheAlpha) {
    UCompositing::SelectAlphaRemap(5, 255);  // kind 5 curve: 2a below 128, 0 from 192
    // Alpha 0x40 = 64 maps to 128, so the transparent pixel takes red at 0x80. In the next check
    // 0xC8 = 200 lies past 192 and maps to 0, which leaves the opaque blue as it was.
    EXPECT_EQ(BlendPixel(kBlendOverRemapped, 0x40FF0000, 0x00000000), 0x80FF0000u);
    EXPECT_EQ(BlendPixel(kBlendOverRemapped, 0xC8FF0000, 0xFF0000FF), 0xFF0000FFu);
    // The selection outlives the test, so it is cleared for whatever runs next.
    UCompositing::SelectAlphaRemap(0, 0);
}

TEST_F(BlendModesTest, OperatorsOfModesWithoutOneAreTheIdentity) {
    // None of these numbers has a case in the model's Operator, whose default returns the source
    // unchanged.
    for (int mode : {0, 1, 6, 7, 8, 15, 16, 18, 23, 24, 25, 26, 27, 28, 30, 200, 255}) {
        SCOPED_TRACE(mode);
        // Source, source alpha and destination all differ, so returning the wrong argument would
        // be noticed.
        EXPECT_EQ(UCompositing::GetBlendOperator(uint8_t(mode))(0x80123456, 0x80, 0xFF654321), 0x80123456u);
    }
    // Over an opaque destination the operator's result counts in full; over the transparent one
    // below its weight is 0 and the source comes back.
    EXPECT_EQ(UCompositing::ApplyBlendOperator(0xFF808080, 0xFF808080, kBlendMultiply), 0xFF404040u);
    EXPECT_EQ(UCompositing::ApplyBlendOperator(0x80FFFFFF, 0x00808080, kBlendMultiply), 0x80FFFFFFu);
}

TEST_F(BlendModesTest, CompositeRulesHandValues) {
    using UCompositing::CompositeOver;
    using UCompositing::CompositeReplace;
    EXPECT_EQ(CompositeOver(0x00FFFFFF, 128, 0xFF000000), 0xFF808080u) << "colour alpha is not read";
    // Half over half: alpha Screen8(128, 128) = 192, weight T[128][192] = 170.
    EXPECT_EQ(CompositeOver(0xFFFFFFFF, 128, 0x80000000), 0xC0AAAAAAu);
    // Unlike CompositeOver, replace does read the colour's alpha: weight 255 yields the colour
    // with its 0x80, weight 0 the destination.
    EXPECT_EQ(CompositeReplace(0x80FFFFFF, 255, 0xFF000000), 0x80FFFFFFu);
    EXPECT_EQ(CompositeReplace(0x80FFFFFF, 0, 0xFF000000), 0xFF000000u);
    // Halfway between opaque black and half white: alpha Mix8(255, 128, 128)
    // = 191; weights p = 64 and Mul8(127, 255) = 127, k = T[64][191] = 85.
    EXPECT_EQ(CompositeReplace(0x80FFFFFF, 128, 0xFF000000), 0xBF555555u);
}

// The kernels' inline arithmetic against the plain forms of the model over
// every byte triple: Mix8 and Lerp8 must not be swapped, and they do differ.
TEST_F(BlendModesTest, MixAndLerpMatchTheirDefinitions) {
    // Counts the triples where the two interpolations disagree; the bounds after the loops check
    // that they are distinct yet close.
    uint32_t differences = 0;
    for (uint32_t x = 0; x < 256; ++x)
        for (uint32_t y = 0; y < 256; ++y) {
            // Needs only x and y, so it stays outside the loop over w.
            ASSERT_EQ(UCompositing::Mul8(x, y), UBlendModel::Mul8(x, y));
            for (uint32_t w = 0; w < 256; ++w) {
                const uint32_t mix = UCompositing::Mix8(x, y, w);
                const uint32_t lerp = UCompositing::Lerp8(x, y, w);
                ASSERT_EQ(mix, UBlendModel::Mix8(x, y, w)) << x << " " << y << " " << w;
                ASSERT_EQ(lerp, UBlendModel::Lerp8(x, y, w)) << x << " " << y << " " << w;
                // The operands are unsigned, so the smaller is subtracted from the larger to avoid
                // wrapping.
                ASSERT_LE(mix > lerp ? mix - lerp : lerp - mix, 1u);
                differences += mix != lerp;
            }
        }
    EXPECT_GT(differences, 0u);
    // One percent of the 16777216 triples is 167772, so the two formulas have to agree nearly
    // everywhere.
    EXPECT_LT(differences, 256u * 256 * 256 / 100);
}

TEST_F(BlendModesTest, CanvasColourStartsTransparentWhite) {
    // Reads the initial value, so it relies on other tests restoring the canvas colour after
    // changing it.
    EXPECT_EQ(UCompositing::sCanvasColor, 0x00FFFFFFu);
    UCompositing::SetCanvasColor(0xFF102030);
    // An opaque source without a mask erases with weight 255, so the pixel becomes the canvas
    // colour, alpha included.
    EXPECT_EQ(BlendPixel(kBlendEraseToCanvas, 0xFF000000, 0xFF998877), 0xFF102030u);
    UCompositing::SetCanvasColor(0x00FFFFFF);
}

}  // namespace
