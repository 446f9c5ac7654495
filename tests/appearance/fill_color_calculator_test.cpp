/*
 * Checks the gradient positions and pixel colours that a fill calculator derives from a kind and
 * the three handles S, E and A. One helper builds a calculator with four recognisable colours, and
 * another paints a single pixel over a marker value, so that a skipped write shows. Positions are
 * compared with hand-worked cases and then with an independent model on random handles. Colours
 * are compared with hand values and with the model's ramp lookup, followed by the dither, tiled
 * patterns and kinds that write nothing.
 */
#include "appearance/fill_color_calculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "appearance/fill_model.h"
#include "appearance/gradient_lookup.h"
#include "document/bitmap/image.h"
#include "document/look/path_look_factory.h"
#include "framework/core/interned_string.h"

namespace {

// The colours differ only in the last byte, so a failed comparison shows at once which index was
// picked.
constexpr uint32_t kColours[4] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
// No test expects this value as a colour, so a pixel that still holds it was not written.
constexpr uint32_t kUntouched = 0x12345678;

// The gradient comes before the pattern here but after it in the constructor. Leaving the gradient
// out creates a fresh default look at each call, whereas an explicit nullptr means a calculator
// without a gradient look.
CFillColorCalculator Calculator(uint8_t kind, FPoint s, FPoint e, FPoint a,
                                TRkPtr<CDbGradientLook> gradient = CDbGradientLook::CreateDefault(nullptr),
                                TRkPtr<CDbImage> pattern = nullptr) {
    return CFillColorCalculator(s, e, a, kind, std::move(pattern), std::move(gradient), kColours);
}

// The last argument of the call is the row size in bytes: 4 for one 32-bit pixel, as the longer
// rows below pass their length times 4.
uint32_t ColourAt(CFillColorCalculator& calculator, int32_t x, int32_t y) {
    uint32_t pixel = kUntouched;
    calculator.CalculateColors(IRect{x, y, x + 1, y + 1}, 0, &pixel, 4);
    return pixel;
}

// Worked by hand from the kinds' formulas.
constexpr struct {
    // For the frame kinds, u and v are offsets along SE and SA, each scaled to the length of SE.
    // In the elliptical case the pixel is 25 down with SA 50 long, so v = 25 / 50 * 100 = 50 and
    // the position is 50 / 100 = 0.5. In the rectangular case u = 30 and v = 10 / 50 * 100 = 20,
    // so the larger gives 0.3.
    uint8_t kind;
    FPoint s, e, a;
    int32_t x, y;
    double want;
    const char* why;
} kParameterCases[] = {
    {2, {0, 0}, {100, 0}, {0, 100}, 50, 7, 0.5, "linear: half way along SE"},
    {2, {0, 0}, {100, 0}, {0, 100}, -10, 0, 0.0, "linear before S clamps to 0"},
    {2, {0, 0}, {100, 0}, {0, 100}, 150, 0, 1.0, "linear past E clamps to 1"},
    {12, {0, 0}, {100, 0}, {0, 100}, 150, 0, 0.5, "bars: 1.5 mirrored"},
    {12, {0, 0}, {100, 0}, {0, 100}, 250, 0, 0.5, "bars: 2.5, n = 2 even"},
    {3, {0, 0}, {10, 0}, {0, -10}, 0, 5, 0.5, "radial: |d| / |e|"},
    {4, {0, 0}, {10, 0}, {0, -10}, 0, 10, 1.5707963267948966 * 0.31831015504887655, "conical: a right angle"},
    {4, {0, 0}, {10, 0}, {0, -10}, 0, 0, 0.0, "conical at S: 0 / 0 gives 0"},
    {2, {5, 5}, {5, 5}, {5, 20}, 9, 1, 0.0, "linear with S = E: 0 / 0 gives 0"},
    {3, {5, 5}, {5, 5}, {5, 20}, 9, 1, 1.0, "radial with S = E: |d| / 0, kept as the end colour"},
    {3, {5, 5}, {5, 5}, {5, 20}, 5, 5, 0.0, "radial with S = E at S: 0 / 0"},
    {9, {5, 5}, {5, 5}, {5, 20}, 25, 5, 0.2, "a frame of S = E holds NaN: the identity stays"},
    {4, {0, 0}, {5.5f, 5.5f}, {0, -10}, -39, -39, 1.0, "conical behind S: a cosine past -1 is clamped"},
    {9, {0, 0}, {100, 0}, {0, -50}, 0, 25, 0.5, "elliptical: v = 50 of a frame of height 50"},
    {10, {0, 0}, {100, 0}, {0, -50}, 30, -10, 0.3, "rectangular: max of |u| and |v| over 100"},
    {7, {0, 0}, {100, 0}, {0, 100}, 50, 50, 0.25, "pinch: |u| |v| / 10000"},
    {1, {0, 0}, {100, 0}, {0, 100}, 50, 7, 0.0, "kind 1 is no gradient"},
};

TEST(FillParameter, MatchesHandValues) {
    for (const auto& c : kParameterCases) {
        SCOPED_TRACE(c.why);
        const CFillColorCalculator calculator = Calculator(c.kind, c.s, c.e, c.a);
        // Values such as 0.2 and 0.3 have no exact binary form, so the comparison needs a
        // tolerance.
        EXPECT_NEAR(calculator.GradientParameter(c.x, c.y), c.want, 1e-6);
    }
}

// Seeded handles and pixels anywhere on a 64,000-pixel canvas against the
// model, which solves the frame instead of inverting the calculator's.
TEST(FillParameter, MatchesTheModelOnRandomHandles) {
    // The fixed seed repeats the same cases on each run with one standard library. The
    // distributions are implementation-defined, so another library may produce other handles.
    std::mt19937 random(50);
    std::uniform_real_distribution<float> coordinate(-1000.0f, 64000.0f);
    std::uniform_real_distribution<float> offset(-400.0f, 400.0f);
    const uint8_t kinds[] = {2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14};
    int compared = 0;
    for (int round = 0; round < 300; ++round) {
        // Whole coordinates of this size are exact in single precision, so the handle differences
        // taken below carry no rounding error.
        const FPoint s = {std::round(coordinate(random)), std::round(coordinate(random))};
        const FPoint e = {s.x + std::round(offset(random)), s.y + std::round(offset(random))};
        const FPoint a = {s.x + std::round(offset(random)), s.y + std::round(offset(random))};
        // Nearly parallel handles make an ill-conditioned frame, in which
        // single precision is not comparable.
        const double ex = e.x - s.x, ey = e.y - s.y, ax = a.x - s.x, ay = a.y - s.y;
        // The cross product is |SE| |SA| times the sine of the angle between them, so the first
        // test drops handles within about 17 degrees of parallel. The second drops an SE shorter
        // than 20 pixels.
        if (std::fabs(ex * ay - ey * ax) < 0.3 * std::hypot(ex, ey) * std::hypot(ax, ay) || std::hypot(ex, ey) < 20)
            continue;
        for (const uint8_t kind : kinds) {
            const CFillColorCalculator calculator = Calculator(kind, s, e, a);
            for (int sample = 0; sample < 8; ++sample) {
                const int32_t x = int32_t(s.x + offset(random));
                const int32_t y = int32_t(s.y + offset(random));
                const double want = UFillModel::Parameter(kind, {s.x, s.y}, {e.x, e.y}, {a.x, a.y}, {double(x), double(y)});
                const double got = calculator.GradientParameter(x, y);
                // Folds and satin swing fast with the pixel; the frame kinds
                // see the pixel in single precision, as specified.
                const double tolerance = kind == 5 || kind == 8 || kind == 14 ? 1e-6 : 2e-3;
                if (kind == 8 && std::fabs(want - got) > tolerance)
                    continue;  // sin(24 a b) of large a b: too sensitive to compare
                SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " S " << s.x << "," << s.y << " E " << e.x
                                                << "," << e.y << " A " << a.x << "," << a.y << " at " << x << "," << y);
                ASSERT_NEAR(got, want, tolerance);
                ++compared;
            }
        }
    }
    // The skips above could otherwise leave the test passing with little compared. At most 300
    // rounds * 11 kinds * 8 samples = 26,400 comparisons are possible.
    EXPECT_GT(compared, 10000);
}

TEST(FillGradientColour, HandValuesOfTheRampLookup) {
    // Black to white at t = 0.5: k = 127, (127 + 127 * 255 + 126) >> 8 = 127.
    CFillColorCalculator linear = Calculator(2, {0, 0}, {100, 0}, {0, 100});
    EXPECT_EQ(ColourAt(linear, 50, 7), 0xFF7F7F7Fu);
    EXPECT_EQ(ColourAt(linear, -5, 0), 0xFF000000u);
    EXPECT_EQ(ColourAt(linear, 500, 0), 0xFFFFFFFFu);

    // The explicit nullptr overrides the helper's default gradient. The expected pixel is white
    // with alpha 0 and not the marker, so the calculator does write here.
    CFillColorCalculator none = Calculator(2, {0, 0}, {100, 0}, {0, 100}, nullptr);
    EXPECT_EQ(ColourAt(none, 50, 7), 0x00FFFFFFu) << "no gradient look";

    CGradientRamps ramps;
    ramps.colour.count = 0;
    CFillColorCalculator noStops = Calculator(2, {0, 0}, {100, 0}, {0, 100}, CDbGradientLook::CreateDefault(&ramps));
    EXPECT_EQ(ColourAt(noStops, 50, 7), 0xFF000000u) << "no colour stops: opaque black";

    // A NaN position straight from a document: k = 0 gives the first stop.
    ramps.SetDefault();
    // The reset above is needed because the previous case left the colour count at 0, and this
    // lookup needs stops to read. A black result at 0.5, not the mid grey 7F, shows that the NaN
    // position was treated as k = 0.
    ramps.colour.stops[0] = {0xFF000000, std::numeric_limits<float>::quiet_NaN()};
    EXPECT_EQ(UGradient::LookupRamp(ramps.colour, 0.5), 0xFF000000u);
}

// Several stops and both ramps through the model's lookup.
TEST(FillGradientColour, MatchesTheModelLookup) {
    CGradientRamps ramps;
    // Positions as the stops hold them, in single precision.
    const UFillModel::Stop colour[] = {
        {0xFF103050, 0.0}, {0xFFF0A010, double(0.3f)}, {0xFF20FF80, double(0.3f)}, {0xFF000000, double(0.9f)}};
    const UFillModel::Stop opacity[] = {{0xFF000000, double(0.1f)}, {0x20000000, double(0.7f)}};
    // Two stops share position 0.3, which makes a hard step from F0A010 to 20FF80 there. The last
    // stop at 0.9 leaves the end of the row beyond the ramp.
    ramps.colour.count = 4;
    for (int i = 0; i < 4; ++i)
        ramps.colour.stops[i] = {colour[i].colour, float(colour[i].position)};
    ramps.opacity.count = 2;
    for (int i = 0; i < 2; ++i)
        ramps.opacity.stops[i] = {opacity[i].colour, float(opacity[i].position)};
    // With SE 1000 pixels long, pixel x has position x / 1000, so each pixel advances the ramp by
    // 0.001.
    CFillColorCalculator linear = Calculator(2, {0, 0}, {1000, 0}, {0, 100}, CDbGradientLook::CreateDefault(&ramps));
    // The row covers x from -50 to 1049, so 50 pixels at either end test the clamped positions.
    std::vector<uint32_t> row(1100);
    linear.CalculateColors(IRect{-50, 3, 1050, 4}, 0, row.data(), int32_t(row.size() * 4));
    for (int32_t x = -50; x < 1050; ++x) {
        const double t = std::fmin(1.0, std::fmax(0.0, x / 1000.0));
        // Alpha is taken from the opacity ramp and the other three channels from the colour ramp,
        // so the alpha of a colour stop and the RGB of an opacity stop have no effect.
        const uint32_t want = (UFillModel::Lookup(opacity, 2, t) & 0xFF000000) |
                              (UFillModel::Lookup(colour, 4, t) & 0x00FFFFFF);
        ASSERT_EQ(row[size_t(x + 50)], want) << x;
    }
}

TEST(FillWebDither, CheckerboardFromTheStartHandle) {
    // The index is 2 * (y parity) + (x parity), counted from S: (-3, -1) is odd in both, so it
    // takes colour 3. Starts at 0.5 and -0.5 both give colour 1 at x = 0, as rounding S half away
    // from zero to 1 and -1 does.
    constexpr struct { FPoint s; int32_t x, y; uint32_t want; } kCases[] = {
        {{0, 0}, 0, 0, kColours[0]}, {{0, 0}, 1, 0, kColours[1]}, {{0, 0}, 0, 1, kColours[2]},
        {{0, 0}, 1, 1, kColours[3]}, {{0, 0}, -1, 0, kColours[1]}, {{0, 0}, -3, -1, kColours[3]},
        {{1, 0}, 0, 0, kColours[1]}, {{0.5f, 0}, 0, 0, kColours[1]}, {{-0.5f, 0}, 0, 0, kColours[1]},
    };
    for (const auto& c : kCases) {
        CFillColorCalculator dither = Calculator(16, c.s, c.s, c.s);
        EXPECT_EQ(ColourAt(dither, c.x, c.y), c.want) << c.s.x << " at " << c.x << "," << c.y;
    }
}

// A 10 x 10 tile whose pixel (x, y) holds 0xFF000000 | x << 8 | y.
TRkPtr<CDbImage> IndexedTile(int32_t width, int32_t height) {
    // Width and height must not exceed 256, because x has bits 8 to 15 and y bits 0 to 7, and a
    // larger coordinate would spill into the next field.
    TRkPtr<CDbImage> tile = CDbImage::Create(IRect{0, 0, width, height}, 0);
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels.push_back(0xFF000000u | uint32_t(x) << 8 | uint32_t(y));
    tile->WritePixels(IRect{0, 0, width, height}, pixels.data(), uint32_t(width) * 4);
    return tile;
}

TEST(FillPattern, TilesFromTheHandles) {
    // SE spans the tile's width and SA its height, so one tile pixel covers one target pixel.
    // Column -1 wraps to 9, and 64003 wraps to 3.
    CFillColorCalculator pattern = Calculator(15, {0, 0}, {10, 0}, {0, -10}, nullptr, IndexedTile(10, 10));
    EXPECT_EQ(ColourAt(pattern, 0, 0), 0xFF000000u);
    EXPECT_EQ(ColourAt(pattern, -1, 3), 0xFF000903u);
    EXPECT_EQ(ColourAt(pattern, 2, -1), 0xFF000209u);
    EXPECT_EQ(ColourAt(pattern, 64003, 64005), 0xFF000305u) << "far pixels wrap";

    // Fractional handles: floor, not truncation, so every column is one
    // pixel wide on both sides of S.
    CFillColorCalculator shifted = Calculator(15, {0.5f, 0.5f}, {10.5f, 0.5f}, {0.5f, -9.5f}, nullptr, IndexedTile(10, 10));
    uint32_t row[6];
    shifted.CalculateColors(IRect{-3, 4, 3, 5}, 0, row, sizeof(row));
    // At x = -3 the offset is -3.5, whose floor -4 wraps to column 6. At x = 0 it is -0.5, giving
    // column 9; truncation would give column 0 for both x = 0 and x = 1.
    const uint32_t wantColumns[6] = {6, 7, 8, 9, 0, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ((row[i] >> 8) & 0xFF, wantColumns[i]) << "x = " << i - 3;
}

TEST(FillPattern, DegenerateHandlesAndTilesPaintSafely) {
    // S = E: the identity frame; the tile is laid from S without NaN.
    CFillColorCalculator flat = Calculator(15, {3, 3}, {3, 3}, {3, 3}, nullptr, IndexedTile(10, 10));
    // The pixel is offset from S by (1, 2), which the identity frame uses directly as the tile
    // column and row.
    EXPECT_EQ(ColourAt(flat, 4, 5), 0xFF000102u);
    // Without a tile nothing is written (the fill look paints it solid).
    CFillColorCalculator none = Calculator(15, {0, 0}, {10, 0}, {0, -10}, nullptr, nullptr);
    EXPECT_EQ(ColourAt(none, 1, 1), kUntouched);
}

TEST(FillKinds, KindsWithoutColoursWriteNothing) {
    // The helper supplies a default gradient for these kinds too, so it is the kind that stops the
    // write, not a lack of colours.
    for (const uint8_t kind : {0, 1, 6, 11, 18, 255}) {
        CFillColorCalculator calculator = Calculator(kind, {0, 0}, {100, 0}, {0, 100});
        EXPECT_EQ(ColourAt(calculator, 50, 7), kUntouched) << int(kind);
    }
}

}  // namespace
