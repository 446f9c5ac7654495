/*
 * Checks the processors that examine pixels without changing them: transparency, single colour,
 * average under a mask, bounds by alpha, and copying one component into a mask. A processor is
 * handed to VisitPixels, gathers its result over the runs it receives, and is asked for it after
 * the walk; a false from Process ends the walk early. Hand-worked cases come first, with some runs
 * passed straight to Process. The fixture at the end then runs the same processors over a buffer
 * of mixed tiles and over a flat copy of its pixels, where the results have to agree however the
 * area was cut into runs.
 */
#include "raster/pixel_analysis.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "raster/mask.h"
#include "raster/mixed_tiles.h"
#include "raster/pixel_adapters.h"
#include "raster/pixel_buffer.h"
#include "raster/pixel_test_support.h"

namespace {

// Forwards runs to another reader and counts them.
class CCountingReader : public TPixelReader {
public:
    // Keeps a reference, so the inner reader has to outlive this one.
    explicit CCountingReader(TPixelReader& inner) : m_inner(inner) {}
    bool Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                 uint32_t value) override {
        ++runs;
        // Passing the inner answer on lets the inner reader end the walk, so the count includes
        // the run that stopped it and none after.
        return m_inner.Process(run, first, rowBytes, uniform, value);
    }
    int runs = 0;

private:
    TPixelReader& m_inner;
};

// The row stride passed is the mask's width, so the values are packed without padding and the one
// for (x, y) sits at (y - top) * width + (x - left).
std::vector<uint8_t> MaskValues(const CDbMask& mask) {
    const IRect& b = mask.GetBounds();
    std::vector<uint8_t> values(size_t(b.right - b.left) * size_t(b.bottom - b.top));
    mask.GetValues(b, values.data(), uint32_t(b.right - b.left));
    return values;
}

// The block is 4 wide and 7 high, so element 13 is row 3, column 1, and element 27 is the last
// pixel. The alpha used is 1, the smallest that counts, and the other pixels have full colour
// bytes, which must not be taken for alpha.
TEST(TransparentCheck, AnyAlphaEndsTheWalk) {
    constexpr struct { int alphaAt; bool transparent; const char* why; } kCases[] = {
        {-1, true, "alpha 0 everywhere, whatever the colour"},
        {0, false, "the first pixel"},
        {4 * 7 - 1, false, "the last pixel"},
        {13, false, "a pixel in a middle row"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        std::vector<uint32_t> pixels(4 * 7, 0x00FFFFFF);
        if (c.alphaAt >= 0)
            pixels[size_t(c.alphaAt)] = 0x01000000;
        const TConstPtrAdapter<uint32_t> block(IRect{10, 10, 14, 17}, pixels.data(), 16);
        StCheckForTransparent check;
        block.VisitPixels(block.GetBounds(), check);
        EXPECT_EQ(check.IsAllTransparent(), c.transparent);
    }
    // With no run seen the answer is transparent, so visiting an empty area gives true.
    StCheckForTransparent nothing;
    EXPECT_TRUE(nothing.IsAllTransparent());
}

TEST(TransparentCheck, SolidTilesAnswerFromTheirValue) {
    // Three solid tiles 500 wide: transparent, then alpha 0x80, then
    // transparent; the walk stops at the second.
    CPixelBuffer buffer(IRect{0, 0, 1500, 3}, 0x00123456);
    buffer.FillRect(IRect{500, 0, 1000, 3}, 0x80000000);
    StCheckForTransparent check;
    CCountingReader counter(check);
    buffer.VisitPixels(buffer.GetBounds(), counter);
    EXPECT_FALSE(check.IsAllTransparent());
    EXPECT_EQ(counter.runs, 2);
    StCheckForTransparent clear;
    buffer.VisitPixels(IRect{0, 0, 500, 3}, clear);
    EXPECT_TRUE(clear.IsAllTransparent());
}

TEST(MonoCheck, SolidTileAnswersWithoutPixelMemory) {
    // One 300 x 200 tile: a single uniform run, null address.
    const CPixelBuffer buffer(IRect{0, 0, 300, 200}, 0x80123456);
    StCheckForMonoProcessor mono;
    buffer.VisitPixels(buffer.GetBounds(), mono);
    EXPECT_EQ(mono.IsMono(), 1);
    EXPECT_EQ(mono.GetValue(), 0x80123456u);
}

TEST(MonoCheck, StopsAtTheFirstDifferingRun) {
    // Three solid tiles 500 wide: A, B, A.
    CPixelBuffer buffer(IRect{0, 0, 1100, 3}, 0xFF0000FF);
    buffer.FillRect(IRect{500, 0, 1000, 3}, 0xFF00FF00);
    StCheckForMonoProcessor mono;
    CCountingReader counter(mono);
    buffer.VisitPixels(buffer.GetBounds(), counter);
    EXPECT_EQ(counter.runs, 2);
    EXPECT_EQ(mono.IsMono(), 0);
    // The value remains that of the first run after a mismatch, so it stands for the whole area
    // just when IsMono() is 1.
    EXPECT_EQ(mono.GetValue(), 0xFF0000FFu);
}

// The odd pixel differs from the rest in alpha alone, 0x01 against 0x00, so the comparison has to
// cover all 32 bits. When element 0 is the odd one, GetValue still gives that pixel, since the
// first pixel met is the reference.
TEST(MonoCheck, WrittenPixelsAreComparedWithTheFirst) {
    constexpr struct { int differing; uint8_t mono; const char* why; } kCases[] = {
        {-1, 1, "all equal"},
        {0, 0, "the first differs from the rest"},
        {4 * 7 - 1, 0, "the last pixel differs"},
        {9, 0, "a pixel in the middle row differs"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        std::vector<uint32_t> pixels(4 * 7, 0x00FFFFFF);
        if (c.differing >= 0)
            pixels[size_t(c.differing)] = 0x01FFFFFF;
        const TConstPtrAdapter<uint32_t> block(IRect{10, 10, 14, 17}, pixels.data(), 16);
        StCheckForMonoProcessor mono;
        block.VisitPixels(block.GetBounds(), mono);
        EXPECT_EQ(mono.IsMono(), c.mono);
        EXPECT_EQ(mono.GetValue(), pixels[0]);
    }
    // A walk that meets nothing reads nothing and answers mono.
    StCheckForMonoProcessor mono;
    // This run is 0 pixels wide and has a null address without being uniform, so its first pixel
    // must not be read before the size is checked. It returns true, as nothing has ruled out a
    // single colour.
    EXPECT_TRUE(mono.Process(IRect{0, 0, 0, 5}, nullptr, 0, false, 0));
    EXPECT_EQ(mono.IsMono(), 1);
    EXPECT_EQ(mono.GetValue(), 0u);
}

// Hand values: Mul8(255, 128) = 128 per byte when weighted; unweighted a
// pixel counts its bytes whole; pixels outside the mask or under 0 are not
// counted at all.
TEST(AverageColour, HandValues) {
    constexpr struct {
        uint32_t left, right;
        uint8_t maskLeft, maskRight;
        bool weighted;
        uint32_t want;
        const char* why;
    } kCases[] = {
        {0xFFFFFFFF, 0xFFFFFFFF, 128, 128, true, 0x80808080, "weighted half mask over white"},
        {0xFFFFFFFF, 0xFFFFFFFF, 128, 128, false, 0xFFFFFFFF, "unweighted half mask counts whole bytes"},
        {0xFFFF0000, 0xFF0000FF, 255, 0, false, 0xFFFF0000, "mask 0 is not counted"},
        {0xFFFF0000, 0xFF0000FF, 255, 255, false, 0xFF7F007F, "two pixels: (255 + 0) / 2 = 127"},
        {0x80FF0000, 0x40000000, 255, 255, false, 0x607F0000, "alpha is averaged like a channel"},
        {0xFFFFFFFF, 0xFFFFFFFF, 0, 0, false, 0x00FFFFFF, "nothing counted"},
    };
    // In the third case the divisor is 1 and not 2, because a pixel under mask 0 leaves the count
    // as well as the sum. In the fifth, alpha is (128 + 64) / 2 = 96, or 0x60, and red is (255 +
    // 0) / 2 = 127, or 0x7F. With a count of 0 the answer is the fixed value 0x00FFFFFF.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CDbMask> mask = CDbMask::Create(IRect{0, 0, 2, 1}, 0);
        const uint8_t values[2] = {c.maskLeft, c.maskRight};
        mask->SetValues(IRect{0, 0, 2, 1}, values, 2);
        // A third pixel lies outside the mask and never counts.
        const uint32_t pixels[3] = {c.left, c.right, 0xFF00FF00};
        const TConstPtrAdapter<uint32_t> block(IRect{0, 0, 3, 1}, pixels, 12);
        StCalcAverageProcessor average(*mask, c.weighted);
        block.VisitPixels(block.GetBounds(), average);
        EXPECT_EQ(average.GetAverage(), c.want) << std::hex << average.GetAverage();
    }
}

// 17,000,000 opaque white pixels sum past 2^32 per byte (255 * 16,843,010
// does): 32-bit sums would wrap to a dark average.
TEST(AverageColour, SumsDoNotWrapOnLargeImages) {
    const IRect rect{0, 0, 1000, 1000};
    const TRkPtr<CDbMask> mask = CDbMask::Create(rect, 255);
    StCalcAverageProcessor average(*mask, false);
    // Sums carry over between calls, so feeding one run 17 times stands in for a large image
    // without its memory. A byte's sum reaches 17,000,000 * 255 = 4,335,000,000; cut to 32 bits it
    // is 40,032,704, which would average to 2 instead of 255.
    for (int i = 0; i < 17; ++i)
        ASSERT_TRUE(average.Process(rect, nullptr, 0, true, 0xFFFFFFFF));
    EXPECT_EQ(average.GetAverage(), 0xFFFFFFFFu);
}

TEST(AlphaBounds, HandValues) {
    // With no hit the result is an inverted rectangle, left and top at 2147483647, right and
    // bottom at -2147483647. A caller has to check for left >= right before using it as an area.
    constexpr IRect kNone{0x7FFFFFFF, 0x7FFFFFFF, int32_t(0x80000001), int32_t(0x80000001)};
    constexpr struct { uint8_t threshold; uint32_t pixel; IRect want; const char* why; } kCases[] = {
        {0, 0x01000000, {5, 7, 6, 8}, "one pixel above 0 at (5, 7)"},
        {0, 0x00FFFFFF, kNone, "nothing above the threshold"},
        {128, 0x80FFFFFF, kNone, "alpha equal to the threshold is not above it"},
        {128, 0x81000000, {5, 7, 6, 8}, "alpha one above the threshold"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        CPixelBuffer buffer(IRect{0, 0, 20, 20}, 0x00000000);
        buffer.SetPixels(IRect{5, 7, 6, 8}, &c.pixel, 4);
        StCalcBoundsViaAlphaProcessor bounds(c.threshold);
        buffer.VisitPixels(buffer.GetBounds(), bounds);
        EXPECT_TRUE(SameRect(bounds.GetBounds(), c.want));
    }
}

// A uniform run counts whole or not at all.
TEST(AlphaBounds, UniformRunsWidenByTheWholeRun) {
    StCalcBoundsViaAlphaProcessor bounds(100);
    EXPECT_TRUE(bounds.Process(IRect{-50, 3, 40, 9}, nullptr, 0, true, 0x64FFFFFF));
    EXPECT_TRUE(SameRect(bounds.GetBounds(), IRect{0x7FFFFFFF, 0x7FFFFFFF, int32_t(0x80000001), int32_t(0x80000001)}));
    // 0x64 is 100, equal to the threshold, and left the bounds as they were; 0x65 is 101 and
    // counts. Process returns true either way, because a later run can still widen the result.
    EXPECT_TRUE(bounds.Process(IRect{-50, 3, 40, 9}, nullptr, 0, true, 0x65FFFFFF));
    EXPECT_TRUE(bounds.Process(IRect{100, 0, 101, 1}, nullptr, 0, true, 0xFF000000));
    // The smallest left and top and the largest right and bottom of both runs: top 0 and right 101
    // come from the second, left -50 and bottom 9 from the first.
    EXPECT_TRUE(SameRect(bounds.GetBounds(), IRect{-50, 0, 101, 9}));
}

// Luma (109 R + 366 G + 37 B) >> 9 times alpha by Mul8, worked in python:
// 0x80FF0000 -> 54 -> 27; 0xC000FF00 -> 182 -> 137; 0x400000FF -> 18 -> 5.
TEST(ComponentCopy, SelectorsPickTheirByte) {
    const uint32_t pixels[6] = {0xFFFFFFFF, 0x00FFFFFF, 0x80FF0000, 0xC000FF00, 0x400000FF, 0x12345678};
    // A plain selector is the right shift that brings the wanted byte down: 24 alpha, 16 red, 8
    // green, 0 blue. In the luma row the last pixel gives (109 * 52 + 366 * 86 + 37 * 120) >> 9 =
    // 81, and 81 * 18 / 255 is about 5.7, rounded to 6.
    constexpr struct { uint32_t selector; uint8_t want[6]; } kCases[] = {
        {24, {0xFF, 0x00, 0x80, 0xC0, 0x40, 0x12}},
        {16, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x34}},
        {8, {0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x56}},
        {0, {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x78}},
        {StCopyComponentProcessor::kLumaSelector, {255, 0, 27, 137, 5, 6}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "selector " << c.selector);
        const TRkPtr<CDbMask> mask = CDbMask::Create(IRect{0, 0, 6, 1}, 0xEE);
        const TConstPtrAdapter<uint32_t> block(IRect{0, 0, 6, 1}, pixels, 24);
        StCopyComponentProcessor copy(c.selector, *mask);
        block.VisitPixels(block.GetBounds(), copy);
        EXPECT_EQ(MaskValues(*mask), std::vector<uint8_t>(c.want, c.want + 6));
    }
}

TEST(ComponentCopy, OtherSelectorsAreRefused) {
    const TRkPtr<CDbMask> mask = CDbMask::Create(IRect{0, 0, 1, 1}, 0);
    // 1, 7 and 25 are not on a byte boundary, while 32 and 40 are but lie beyond the top byte. The
    // refusal comes from the constructor, before there is a walk.
    for (const uint32_t selector : {1u, 7u, 25u, 32u, 40u, 0xFFFFFFFEu})
        EXPECT_THROW(StCopyComponentProcessor(selector, *mask), EBadParam) << selector;
}

// A solid tile fills its part of the mask with one value; the mask is
// written only where it reaches.
TEST(ComponentCopy, UniformRunsFillTheMaskPart) {
    CPixelBuffer buffer(IRect{0, 0, 8, 4}, 0x80FF0000);
    const TRkPtr<CDbMask> mask = CDbMask::Create(IRect{6, 2, 12, 3}, 0xEE);
    StCopyComponentProcessor copy(StCopyComponentProcessor::kLumaSelector, *mask);
    buffer.VisitPixels(buffer.GetBounds(), copy);
    // Buffer and mask share x 6 to 8 in row 2, so two values are written and the other four keep
    // the 0xEE they were created with.
    EXPECT_EQ(MaskValues(*mask), (std::vector<uint8_t>{27, 27, 0xEE, 0xEE, 0xEE, 0xEE}));
}

// Runs above 64 KB of mask bytes go through the scratch block in bands.
TEST(ComponentCopy, LargeRunsAreBanded) {
    // The first run has 300 * 300 = 90,000 mask bytes over many rows. The second is a single row
    // of 70,000, longer than 65,536 by itself, so cutting between rows is not enough for it.
    constexpr IRect kRuns[] = {{0, 0, 300, 300}, {-5, 2, 69995, 3}};
    std::mt19937 rng(31);
    for (const IRect& run : kRuns) {
        const size_t width = size_t(run.right - run.left);
        std::vector<uint32_t> pixels(width * size_t(run.bottom - run.top));
        for (uint32_t& p : pixels)
            p = rng();
        const TRkPtr<CDbMask> mask = CDbMask::Create(run, 0);
        const TConstPtrAdapter<uint32_t> block(run, pixels.data(), uint32_t(width * 4));
        StCopyComponentProcessor copy(16, *mask);
        block.VisitPixels(run, copy);
        const std::vector<uint8_t> values = MaskValues(*mask);
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(values[i], uint8_t(pixels[i] >> 16)) << i;
    }
}

// The processor keeps the mask alive by itself: with the caller's reference
// gone the mask is still there to write (the sanitizer sees a freed one).
TEST(ComponentCopy, HoldsItsOwnReferenceOnTheMask) {
    TRkPtr<CDbMask> mask = CDbMask::Create(IRect{0, 0, 2, 1}, 0);
    CDbMask* raw = mask.Get();
    StCopyComponentProcessor copy(24, *raw);
    mask = nullptr;
    const uint32_t pixels[2] = {0x7F000000, 0x01000000};
    // From here the processor holds the reference that keeps raw valid, so copy has to stay in
    // scope until the mask has been read back below.
    EXPECT_TRUE(copy.Process(IRect{0, 0, 2, 1}, pixels, 8, false, 0));
    EXPECT_EQ(MaskValues(*raw), (std::vector<uint8_t>{0x7F, 0x01}));
}

// Every processor over a multi-tile buffer mixing solid and written tiles
// gives what it gives over the same pixels in one flat block.
class AnalysisOverMixedTiles : public ::testing::Test {
protected:
    // Tiles are laid out from the bounds' own corner, so with 500-wide tiles the column edges fall
    // at x = 480 and 980. A processor mixing up buffer coordinates and tile offsets would give
    // different results here.
    static constexpr IRect kBounds{-20, 7, 1020, 520};

    // Runs before each test with fixed seeds, so the tests start from identical pixels and a
    // failure can be repeated. The last rectangle reaches past the buffer on all four sides and so
    // clips to the whole of it.
    void SetUp() override {
        m_tiles = MakeMixedTiles(kBounds, 41);
        m_rects = RectsAcrossTileCorners(m_tiles.buffer, 4, 42);
        m_rects.push_back(IRect{-100, 0, 1100, 600});
    }

    // Takes two fresh processors of the same type and settings, since their results add up over a
    // walk. One sees the area cut at tile edges, with solid tiles as uniform runs, and the other
    // sees it as one raw block; the caller then compares whatever result the type offers.
    template <class Op>
    void Visit(const IRect& rect, Op& tiled, Op& flat) const {
        m_tiles.buffer.VisitPixels(rect, tiled);
        const TConstPtrAdapter<uint32_t> block(kBounds, m_tiles.flat.data(), m_tiles.RowBytes());
        block.VisitPixels(rect, flat);
    }

    MixedTiles m_tiles;
    std::vector<IRect> m_rects;
};

TEST_F(AnalysisOverMixedTiles, MonoCheck) {
    // Over a buffer of one colour whose tiles are partly written, too.
    MixedTiles oneColour = MakeMixedTiles(kBounds, 43);
    oneColour.buffer.FillRect(kBounds, 0x33445566);
    // Filling one pixel of a solid tile with the colour it already has turns it into a written
    // tile of one colour. The walk then meets both uniform runs and runs compared pixel by pixel,
    // and the assertion below makes sure of that.
    oneColour.buffer.FillRect(IRect{0, 7, 1, 8}, 0x33445566);
    std::fill(oneColour.flat.begin(), oneColour.flat.end(), 0x33445566);
    ASSERT_FALSE(oneColour.buffer.GetTile(0, 0).IsSolid());
    for (const IRect& rect : m_rects) {
        StCheckForMonoProcessor tiled, flat;
        Visit(rect, tiled, flat);
        EXPECT_EQ(tiled.IsMono(), flat.IsMono());
        // Both walks start at the top-left pixel of the clipped rectangle, so the remembered value
        // has to agree even where the answer is not mono.
        EXPECT_EQ(tiled.GetValue(), flat.GetValue());
        StCheckForMonoProcessor oneTiled, oneFlat;
        oneColour.buffer.VisitPixels(rect, oneTiled);
        TConstPtrAdapter<uint32_t>(kBounds, oneColour.flat.data(), oneColour.RowBytes()).VisitPixels(rect, oneFlat);
        EXPECT_EQ(oneTiled.IsMono(), 1);
        EXPECT_EQ(oneFlat.IsMono(), 1);
        EXPECT_EQ(oneTiled.GetValue(), 0x33445566u);
    }
}

TEST_F(AnalysisOverMixedTiles, AverageBoundsAndComponents) {
    // The mask covers part of the buffer and reaches below it, from y = 520 to 600, so runs are
    // clipped against both. At least about a quarter of its values are 0, which exercises pixels
    // left out of the count.
    const IRect maskBounds{100, 200, 900, 600};
    const TRkPtr<CDbMask> mask = CDbMask::Create(maskBounds, 0);
    {
        std::mt19937 rng(44);
        std::vector<uint8_t> values(800 * 400);
        for (uint8_t& v : values)
            v = rng() % 4 == 0 ? 0 : uint8_t(rng());
        mask->SetValues(maskBounds, values.data(), 800);
    }
    for (const IRect& rect : m_rects) {
        SCOPED_TRACE(testing::Message() << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom);
        for (const bool weighted : {false, true}) {
            StCalcAverageProcessor tiled(*mask, weighted), flat(*mask, weighted);
            Visit(rect, tiled, flat);
            EXPECT_EQ(tiled.GetAverage(), flat.GetAverage());
        }
        // No alpha is above 255, so that threshold has to give the inverted rectangle from both
        // walks.
        for (const uint8_t threshold : {0, 200, 255}) {
            StCalcBoundsViaAlphaProcessor tiled(threshold), flat(threshold);
            Visit(rect, tiled, flat);
            EXPECT_TRUE(SameRect(tiled.GetBounds(), flat.GetBounds()));
        }
        // The masks extend beyond the buffer on all sides and are compared whole. A value written
        // outside the visited area by one walk alone would therefore show against the 0x5A filler.
        for (const uint32_t selector : {24u, 0u, StCopyComponentProcessor::kLumaSelector}) {
            const TRkPtr<CDbMask> tiledMask = CDbMask::Create(IRect{-50, 0, 1100, 560}, 0x5A);
            const TRkPtr<CDbMask> flatMask = CDbMask::Create(IRect{-50, 0, 1100, 560}, 0x5A);
            StCopyComponentProcessor tiled(selector, *tiledMask), flat(selector, *flatMask);
            Visit(rect, tiled, flat);
            EXPECT_EQ(MaskValues(*tiledMask), MaskValues(*flatMask));
        }
    }
}

}  // namespace
