// Resampled and transformed copies of bitmap elements: exact array
// rotations, moves, the element part and the pixel mask, limits, and a
// bilinear rotation beside ImageMagick's.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/matrix.h"
#include "raster/mask.h"
#include "raster/rect_utils.h"
#include "raster/transform_pixels.h"
#include "support/image_magick.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Draws one random number for each pixel, row by row, from a generator seeded with seed, so equal
// arguments give equal pictures on repeated runs. With opaque set, the top byte is forced to 0xFF;
// otherwise the alpha is random as well, and a comparison of whole pixels covers it too.
TRkPtr<CDbImage> RandomImage(const IRect& rect, uint32_t seed, bool opaque) {
    TRkPtr<CDbImage> image = CDbImage::Create(rect, 0x00FFFFFF);
    std::mt19937 random(seed);
    const int32_t width = rect.right - rect.left;
    std::vector<uint32_t> row(static_cast<size_t>(width));
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        for (uint32_t& p : row)
            p = opaque ? (0xFF000000 | (random() & 0xFFFFFF)) : uint32_t(random());
        // Writes a strip one row high, so the same row buffer can be refilled for the next y; the
        // stride of width * 4 bytes is the buffer's whole length.
        image->WritePixels({rect.left, y, rect.right, y + 1}, row.data(), uint32_t(width) * 4);
    }
    return image;
}

// Checks with EXPECT because googletest's ASSERT macros return without a value, which a function
// with a result can't do.
TRkPtr<CDbImage> Transformed(const CDbImage& image, const CMatrix3x3& m, uint32_t flags) {
    TRkPtr<CDbImage> out = RkCast<CDbImage>(image.CloneTransformed(&m, flags));
    EXPECT_TRUE(out);
    return out;
}

// Both rectangles are printed, since a failure is reported at this line and not at the caller's;
// the SCOPED_TRACE messages in the loops tell which case was running.
void ExpectRect(const IRect& got, const IRect& want) {
    EXPECT_TRUE(UGeom::IntRectsEqual(got, want))
        << "{" << got.left << ", " << got.top << ", " << got.right << ", " << got.bottom << "} want {" << want.left
        << ", " << want.top << ", " << want.right << ", " << want.bottom << "}";
}

// Quarter turns: cell (x, y) goes to the cell its corners reach, so each
// destination pixel is exactly one source pixel.
TEST(TransformedCopies, QuarterTurnsAreExactPermutations) {
    // The rectangles are 5 x 3, 9 x 17 and 13 x 7 pixels and a single column of 37. Unequal sides
    // make a mix-up of width and height show in the bounds, and the two placed near -31000 and
    // 30000 check positions far from the origin.
    constexpr struct { IRect rect; uint32_t flags; } kCases[] = {
        {{0, 0, 5, 3}, 0x120}, {{0, 0, 5, 3}, 0x140}, {{-31000, 29000, -30991, 29017}, 0x120},
        {{30000, -200, 30013, -193}, 0x140}, {{7, 3, 8, 40}, 0x120}};
    for (const auto& c : kCases) {
        for (int turns = 1; turns <= 3; ++turns) {
            SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags << std::dec << " turns " << turns
                                            << " at " << c.rect.left << "," << c.rect.top);
            // Negative sums wrap to large unsigned seeds, which is well defined: one turn at left
            // -31000 gives -30969 modulo 2^32.
            TRkPtr<CDbImage> image = RandomImage(c.rect, uint32_t(turns * 31 + c.rect.left), false);
            CMatrix3x3 m;
            m.SetRotation(turns * kPi / 2);
            TRkPtr<CDbImage> out = Transformed(*image, m, c.flags);
            // For {0, 0, 5, 3} one turn must give {-3, 0, 0, 5} and three turns {0, -5, 3, 0}.
            // Negating swaps which edge is the smaller, so -bottom becomes the new left or top and
            // -top the new right or bottom.
            const IRect& r = c.rect;
            // (x, y) -> (-y, x), (-x, -y), (y, -x) for one, two, three turns.
            const IRect want = turns == 1   ? IRect{-r.bottom, r.left, -r.top, r.right}
                               : turns == 2 ? IRect{-r.right, -r.bottom, -r.left, -r.top}
                                            : IRect{r.top, -r.right, r.bottom, -r.left};
            ExpectRect(out->GetPixelBounds(), want);
            for (int32_t y = r.top; y < r.bottom; ++y)
                for (int32_t x = r.left; x < r.right; ++x) {
                    // Pixel x covers x to x + 1, and its mirror image covers -x - 1 to -x, so a
                    // negated index needs the extra -1. With one turn, pixel (4, 2) lands on (-3,
                    // 4), the last row of {-3, 0, 0, 5}; with plain -y it would be one column off.
                    const int32_t u = turns == 1 ? -y - 1 : turns == 2 ? -x - 1 : y;
                    const int32_t v = turns == 1 ? x : turns == 2 ? -y - 1 : -x - 1;
                    ASSERT_EQ(out->GetPixel(u, v), image->GetPixel(x, y)) << x << "," << y;
                }
        }
    }
}

// The bicubic sampler sees its taps at 255/256 of a pixel at exact centres:
// a quarter turn stays within 2 of the permutation (1/256 of a neighbour's
// difference on each side).
TEST(TransformedCopies, BicubicQuarterTurnIsCloseToThePermutation) {
    TRkPtr<CDbImage> image = RandomImage({0, 0, 9, 7}, 5, true);
    CMatrix3x3 m;
    m.SetRotation(kPi / 2);
    TRkPtr<CDbImage> out = Transformed(*image, m, 0x480);
    ExpectRect(out->GetPixelBounds(), {-7, 0, 0, 9});
    // Leaves out the outermost row and column on each side of the 9 x 7 source, where a pixel
    // lacks a neighbour and the filter would take in what lies outside the image. Each 8-bit
    // channel, alpha included, is compared on its own.
    for (int32_t y = 1; y < 6; ++y)
        for (int32_t x = 1; x < 8; ++x)
            for (int shift = 0; shift < 32; shift += 8)
                EXPECT_LE(std::abs(int((out->GetPixel(-y - 1, x) >> shift) & 0xFF) -
                                   int((image->GetPixel(x, y) >> shift) & 0xFF)),
                          2);
}

// Positions of 16.16 fixed point pass 2^31 beyond 32767 pixels, and a row
// wider than 16384 pixels still makes blocks of one row.
TEST(TransformedCopies, WideImagesTurnExactly) {
    // At 16 fraction bits, column 40000 is 2,621,440,000, above the 2,147,483,647 that a signed
    // 32-bit number holds.
    TRkPtr<CDbImage> image = RandomImage({0, 0, 40000, 2}, 9, false);
    CMatrix3x3 m;
    m.SetRotation(kPi);
    TRkPtr<CDbImage> out = Transformed(*image, m, 0x120);
    ExpectRect(out->GetPixelBounds(), {-40000, -2, 0, 0});
    // A step of 997 samples 41 columns, from 0 to 39880, instead of comparing all 40000.
    for (int32_t x = 0; x < 40000; x += 997)
        for (int32_t y = 0; y < 2; ++y)
            ASSERT_EQ(out->GetPixel(-x - 1, -y - 1), image->GetPixel(x, y)) << x;
    // The stride above stops short of the last column. That column becomes the first one of the
    // result, at the far end of the fixed-point range.
    EXPECT_EQ(out->GetPixel(-40000, -1), image->GetPixel(39999, 0));
}

// A pure translation must not resample: the copy holds the same pixel values at a whole-pixel
// offset, even for fractional moves and with the bicubic flags.
TEST(TransformedCopies, MovesKeepPixelsAndTakeTheElementAlong) {
    TRkPtr<CDbImage> image = RandomImage({2, 3, 7, 6}, 3, false);
    image->SetOpacity(90);
    TRkPtr<CDbMask> mask = CDbMask::Create({2, 3, 7, 6}, 200);
    image->SetPixelMask(mask);
    // The wanted offsets follow from rounding the moved top left corner, halves away from zero,
    // and not the distance itself. Left 2 moved by -0.5 is 1.5 and rounds to 2, an offset of 0;
    // moved by -2.5 it is -0.5 and rounds to -1, an offset of -3.
    constexpr struct { double dx, dy; int32_t mx, my; } kMoves[] = {
        {3.0, -2.0, 3, -2},      {0.4, 0.6, 0, 1},       {-0.5, 0.5, 0, 1},
        {-2.5, -3.5, -3, -4},    {0.0004, -0.0003, 0, 0}, {1000.7, -2000.2, 1001, -2000}};
    for (const auto& move : kMoves) {
        SCOPED_TRACE(testing::Message() << move.dx << "," << move.dy);
        CMatrix3x3 m;
        m.SetTranslation(move.dx, move.dy);
        TRkPtr<CDbImage> out = Transformed(*image, m, 0x480);
        // Both edges take the same offset, so the 5 x 3 size stays. Rounding the right edge by
        // itself would break this: 7 - 2.5 = 4.5 would give 5 instead of 4.
        ExpectRect(out->GetPixelBounds(), {2 + move.mx, 3 + move.my, 7 + move.mx, 6 + move.my});
        for (int32_t y = 3; y < 6; ++y)
            for (int32_t x = 2; x < 7; ++x)
                ASSERT_EQ(out->GetPixel(x + move.mx, y + move.my), image->GetPixel(x, y));
        EXPECT_EQ(out->GetOpacity(), 90);
        // ASSERT, because the next line goes through the mask pointer.
        ASSERT_TRUE(out->GetPixelMask());
        ExpectRect(out->GetPixelMask()->GetBounds(), out->GetPixelBounds());
    }
}

// The pixel mask follows the pixels on every path, also after the
// pre-resample, where it is transformed from the image as it was.
TEST(TransformedCopies, PixelMaskFollowsResampledAndSampledCopies) {
    TRkPtr<CDbImage> image = RandomImage({0, 0, 16, 16}, 4, true);
    image->SetOpacity(77);
    TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, 16, 16}, 0);
    // Only the middle 8 x 8 square is selected, so a mask that was lost, left in place or filled
    // evenly can be told from one that followed the pixels.
    mask->FillRect({4, 4, 12, 12}, 255);
    image->SetPixelMask(mask);
    CMatrix3x3 scale;
    scale.SetScale(2.0, 2.0);
    CMatrix3x3 turn;
    turn.SetRotation(kPi / 6);
    CMatrix3x3 both;
    // A scale equal on both axes commutes with a rotation, so the order of the factors makes no
    // difference here or for shrinkTurn.
    both.SetProduct(turn, scale);
    CMatrix3x3 shrink;
    shrink.SetScale(0.5, 0.5);
    CMatrix3x3 shrinkTurn;
    shrinkTurn.SetProduct(shrink, turn);
    for (const CMatrix3x3* m : {&scale, &both, &shrinkTurn}) {
        TRkPtr<CDbImage> out = Transformed(*image, *m, 0x480);
        EXPECT_EQ(out->GetOpacity(), 77);
        ASSERT_TRUE(out->GetPixelMask());
        // Repeats the pixel transform on the same input to get the matrix it reports. The wanted
        // mask is built from that matrix rather than from m.
        const UTransformPixels::STransformResult placed =
            UTransformPixels::Transform(image->GetPixels(), *m, 0x480);
        TRkPtr<CDbMask> want = mask->CreateTransformed(&placed.matrix);
        IRect cut = want->GetBounds();
        // The copy's mask may not reach beyond its pixels, so the bounds of the transformed mask
        // are cut to the pixel bounds before the comparison.
        UGeom::IntersectIntRect(cut, out->GetPixelBounds());
        ExpectRect(out->GetPixelMask()->GetBounds(), cut);
        // The mask's middle stays selected wherever it lands.
        FPoint centre = {8.0f, 8.0f};
        placed.matrix.TransformPoint(centre, centre);
        // Uses floor because a plain cast rounds towards zero: -0.5 has to give cell -1, not 0.
        const int32_t cx = int32_t(std::floor(centre.x)), cy = int32_t(std::floor(centre.y));
        uint8_t value = 0;
        out->GetPixelMask()->GetValues({cx, cy, cx + 1, cy + 1}, &value, 1);
        // Full selection is expected even at half size. The square's edges are then 2 pixels from
        // its centre, while the cell that holds the centre reaches at most about 1.42 pixels away.
        EXPECT_EQ(value, 255);
    }
}

TEST(ResampledCopies, PathsAndTheElementPart) {
    TRkPtr<CDbImage> image = RandomImage({3, 2, 9, 6}, 8, true);
    image->SetOpacity(55);
    // Same size elsewhere: the same pixels, unfiltered, whatever the flags.
    for (uint32_t flags : {0x480u, 0x280u}) {
        // The target is 6 x 4 like the source, moved by -13 and +18, so source pixel (3, 2) must
        // appear at (-10, 20).
        TRkPtr<CDbImage> moved = image->CreateResampled({-10, 20, -4, 24}, flags);
        for (int32_t y = 2; y < 6; ++y)
            for (int32_t x = 3; x < 9; ++x)
                ASSERT_EQ(moved->GetPixel(x - 13, y + 18), image->GetPixel(x, y));
        EXPECT_TRUE(moved->GetPixels().SharesImplementationWith(image->GetPixels()) ||
                    moved->GetPixel(-10, 20) == image->GetPixel(3, 2));
    }
    // Shrinking one axis or the other, growing both: the element part
    // comes along, the pixel mask does not.
    image->SetPixelMask(CDbMask::Create({3, 2, 9, 6}, 255));
    // From 6 x 4 the targets halve the width, halve the height, and double both to 12 x 8.
    for (const IRect& to : {IRect{0, 0, 3, 4}, IRect{0, 0, 6, 2}, IRect{5, 5, 17, 13}}) {
        TRkPtr<CDbImage> copy = image->CreateResampled(to, 0x480);
        ExpectRect(copy->GetPixelBounds(), to);
        EXPECT_EQ(copy->GetOpacity(), 55);
        EXPECT_FALSE(copy->GetPixelMask());
        // An opaque source must stay opaque up to its edges. Filter weights that don't add up to
        // one, or outside colour mixed in at the border, would show as an alpha below 0xFF.
        for (int32_t y = to.top; y < to.bottom; ++y)
            for (int32_t x = to.left; x < to.right; ++x)
                ASSERT_EQ(copy->GetPixel(x, y) >> 24, 0xFFu);
    }
    // One colour, alpha included, at any size.
    TRkPtr<CDbImage> mono = CDbImage::Create({0, 0, 3, 2}, 0x80123456);
    // Grows 3 x 2 pixels to 1007 x 5, so a rounding loss in the filter weights would make some
    // pixel differ from the rest.
    TRkPtr<CDbImage> filled = mono->CreateResampled({10, 10, 1017, 15}, 0x480);
    uint32_t colour = 0;
    EXPECT_TRUE(UImageUtils::CheckForMono(*filled, filled->GetPixelBounds(), colour));
    EXPECT_EQ(colour, 0x80123456u);
    // Errors before any division or allocation.
    TRkPtr<CDbImage> empty = CDbImage::Create({0, 0, 4, 4}, 0x00FFFFFF);
    // All pixels have alpha 0, so the trim removes the whole area; the ASSERT makes sure of that
    // before the empty image is used as a source.
    empty->TrimTransparentMargins();
    ASSERT_TRUE(UGeom::IntRectIsEmpty(empty->GetPixelBounds()));
    EXPECT_THROW(empty->CreateResampled({0, 0, 4, 4}, 0x480), EBadParam);
    EXPECT_THROW(empty->CreateResampled({0, 0, 4, 4}, 0x120), EBadParam);
    // The same target without width is refused with a different exception for each flag set, so
    // callers that catch just one type depend on the flags they pass.
    EXPECT_THROW(image->CreateResampled({0, 0, 0, 4}, 0x480), EOutOfMem);
    EXPECT_THROW(image->CreateResampled({0, 0, 0, 4}, 0x120), EBadParam);
    // 70000 x 70000 is 4,900,000,000 pixels, more than 32 bits can count. The one-colour image is
    // refused as well, so the limit goes by the target's size and not by its content.
    EXPECT_THROW(image->CreateResampled({0, 0, 70000, 70000}, 0x480), EOutOfMem);
    EXPECT_THROW(image->CreateResampled({0, 0, 70000, 70000}, 0x120), EOutOfMem);
    EXPECT_THROW(mono->CreateResampled({0, 0, 70000, 70000}, 0x480), EOutOfMem);
}

TEST(TransformedCopies, RefusesWhatHasNoPixelsOrIsTooLarge) {
    TRkPtr<CDbImage> image = RandomImage({0, 0, 100, 100}, 2, true);
    // The third matrix is a 30 degree turn with a scale of 0.0001, which leaves 0.01 pixels of the
    // 100. The last one spans 100 * 900 + 100 * 500 = 140000 pixels on each axis, about 19.6
    // billion in all.
    const struct { CMatrix3x3 m; uint32_t flags; bool badParam; const char* why; } kCases[] = {
        {CMatrix3x3(0.7, 0.7, 0, 0, 0, 0, 0, 0, 1), 0x480, true, "singular"},
        {CMatrix3x3(0, 0, 0, 0, 1, 0, 0, 0, 1), 0x140, true, "no width"},
        {CMatrix3x3(8.66e-5, 5e-5, 0, -5e-5, 8.66e-5, 0, 0, 0, 1), 0x480, true, "turned to no whole pixel"},
        {CMatrix3x3(1, 0, 0, 0, 1, 0, 3e9, 0, 1), 0x480, true, "beyond 32 bits"},
        {CMatrix3x3(1e5, 0, 0, 0, 1e5, 0, 0, 0, 1), 0x120, false, "too many pixels, nearest"},
        {CMatrix3x3(1e5, 0, 0, 0, 1e5, 0, 0, 0, 1), 0x480, false, "too many pixels, resampled"},
        {CMatrix3x3(900, 500, 0, -500, 900, 0, 0, 0, 1), 0x480, false, "too many pixels, turned"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // A matrix that leaves no usable pixels or place must give EBadParam; one whose result is
        // merely too large must give EOutOfMem.
        if (c.badParam)
            EXPECT_THROW(image->CloneTransformed(&c.m, c.flags), EBadParam);
        else
            EXPECT_THROW(image->CloneTransformed(&c.m, c.flags), EOutOfMem);
    }
    // A horizon through the image: a result or a clean refusal.
    const CMatrix3x3 horizon(1, 0, 0.5, 0, 1, 0.5, 0, 0, -30);
    // The divisor 0.5x + 0.5y - 30 is zero along x + y = 60, a line that crosses the 100 x 100
    // image, so points on it have no finite place. Returning normally, EBadParam and EOutOfMem all
    // pass; any other exception fails.
    for (uint32_t flags : {0x120u, 0x140u, 0x480u}) {
        bool clean = true;
        try {
            image->CloneTransformed(&horizon, flags);
        } catch (const EBadParam&) {
        } catch (const EOutOfMem&) {
        } catch (...) {
            clean = false;
        }
        EXPECT_TRUE(clean);
    }
    // Mild perspective samples without trouble.
    const CMatrix3x3 tilt(1, 0, 0.001, 0, 1, 0.0005, 10, 5, 1);
    // Here the divisor runs only from 1 to 1.15 over the image and never nears zero, so a
    // non-empty result is required.
    TRkPtr<CDbImage> out = Transformed(*image, tilt, 0x480);
    EXPECT_FALSE(UGeom::IntRectIsEmpty(out->GetPixelBounds()));
}

TEST(TransformedCopies, OutsideColourAndTrim) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 8, 8}, 0xFF204060);
    CMatrix3x3 m;
    m.SetRotation(kPi / 4);
    for (uint32_t flags : {0x120u, 0x140u, 0x480u}) {
        TRkPtr<CDbImage> clear = Transformed(*image, m, flags);
        const IRect& b = clear->GetPixelBounds();
        // A square turned by 45 degrees is a diamond that leaves the corners of its bounds
        // uncovered, so the corner pixel shows the outside colour: transparent white by default,
        // opaque white with 0x4000 added.
        EXPECT_EQ(clear->GetPixel(b.left, b.top), 0x00FFFFFFu);
        TRkPtr<CDbImage> white = Transformed(*image, m, flags | 0x4000);
        EXPECT_EQ(white->GetPixel(b.left, b.top), 0xFFFFFFFFu);
        const int32_t cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        EXPECT_EQ(clear->GetPixel(cx, cy), 0xFF204060u);
        // Trimming keeps the pixels with alpha; the corners of the square's
        // bounds have none, its middle row spans them.
        TRkPtr<CDbImage> trimmed = Transformed(*image, m, flags | 2);
        EXPECT_LE(URect::Width(trimmed->GetPixelBounds()), URect::Width(b));
        // The untrimmed copy's centre position is used again, since trimming may cut margins but
        // must not shift the pixels that stay.
        EXPECT_EQ(trimmed->GetPixel(cx, cy), 0xFF204060u);
    }
}

// A smooth opaque picture turned by 30 degrees, bilinear: interior pixels
// (whose 2 x 2 block lies inside the source) agree with ImageMagick's
// bilinear interpolation through the same affine map within 2 levels.
TEST(TransformedCopies, BilinearTurnAgreesWithImageMagick) {
    if (!HaveImageMagick())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    constexpr int32_t kW = 48, kH = 40;
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, kW, kH}, 0);
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            // Red and green are straight ramps and blue a sine wave. Red climbs 255 / 47, about
            // 5.4 levels a pixel, so tiny differences in sampling position stay within the
            // tolerance.
            const double fx = x / double(kW - 1), fy = y / double(kH - 1);
            pixels.push_back(0xFF000000 | uint32_t(255 * fx) << 16 | uint32_t(255 * fy) << 8 |
                             uint32_t(127.5 + 127.5 * std::sin(6 * fx + 4 * fy)));
        }
    image->WritePixels({0, 0, kW, kH}, pixels.data(), kW * 4);
    CMatrix3x3 m;
    m.SetRotation(kPi / 6);
    TRkPtr<CDbImage> ours = Transformed(*image, m, 0x140);
    const UTransformPixels::STransformResult placed = UTransformPixels::Transform(image->GetPixels(), m, 0x140);
    const CMatrix3x3& a = placed.matrix;
    const IRect& b = ours->GetPixelBounds();

    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/turn_im_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    {
        // The enclosing braces close the stream, so all bytes are on disk before convert opens the
        // file.
        std::ofstream file(dir + "/in.rgba", std::ios::binary);
        for (uint32_t p : pixels) {
            // Pixels are 0xAARRGGBB numbers while the raw RGBA format wants the bytes red, green,
            // blue, alpha; shifting makes this independent of the machine's byte order.
            const char bytes[4] = {char(p >> 16), char(p >> 8), char(p), char(p >> 24)};
            file.write(bytes, 4);
        }
    }
    char affine[256];
    // AffineProjection takes sx, rx, ry, sy, tx, ty, where rx is the share of x in the new y,
    // hence m01 second. Seventeen digits carry a double without loss.
    std::snprintf(affine, sizeof affine, "%.17g,%.17g,%.17g,%.17g,%.17g,%.17g", a.m00, a.m01, a.m10, a.m11, a.m20,
                  a.m21);
    const int32_t bw = b.right - b.left, bh = b.bottom - b.top;
    // The geometry needs a sign before each offset. A negative number brings its own, so a left of
    // -20 gives "-20" and a top of 0 gives "+0".
    const std::string viewport =
        std::to_string(bw) + "x" + std::to_string(bh) + (b.left < 0 ? "" : "+") + std::to_string(b.left) +
        (b.top < 0 ? "" : "+") + std::to_string(b.top);
    // The point filter turns off ImageMagick's area resampling, so that the bilinear interpolation
    // decides the pixels. The viewport makes the output cover the same cells as b.
    const std::string command = "convert -size " + std::to_string(kW) + "x" + std::to_string(kH) + " -depth 8 RGBA:" +
                                dir + "/in.rgba -virtual-pixel transparent -filter point -interpolate bilinear "
                                "-define distort:viewport=" + viewport + " -distort AffineProjection '" + affine +
                                "' -depth 8 RGBA:" + dir + "/out.rgba 2>" + dir + "/err.txt";
    std::string errors;
    ASSERT_EQ(RunImageMagick(command, &errors), 0) << command << "\n" << errors;
    std::ifstream file(dir + "/out.rgba", std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    std::vector<unsigned char> theirs((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The index into theirs below relies on this exact size, so a mismatch ends the test here.
    ASSERT_EQ(theirs.size(), size_t(bw) * bh * 4);
    CMatrix3x3 inverse;
    ASSERT_TRUE(inverse.SetInverse(a));
    int compared = 0, worst = 0;
    for (int32_t y = b.top; y < b.bottom; ++y)
        for (int32_t x = b.left; x < b.right; ++x) {
            // Pixels are sampled at their centres, hence the half added before mapping back to the
            // source.
            FPoint p = {float(x + 0.5), float(y + 0.5)};
            inverse.TransformPoint(p, p);
            // At 1.5 the 2 x 2 block starts at column 1, and at 46.5 it ends at column 47, the
            // last one. Points further out are skipped because their blocks could mix in the
            // outside colour.
            if (p.x < 1.5f || p.y < 1.5f || p.x > kW - 1.5f || p.y > kH - 1.5f)
                continue;
            const uint32_t mine = ours->GetPixel(x, y);
            const unsigned char* t = &theirs[(size_t(y - b.top) * bw + size_t(x - b.left)) * 4];
            const int channels[4][2] = {{int(mine >> 16 & 0xFF), t[0]}, {int(mine >> 8 & 0xFF), t[1]},
                                        {int(mine & 0xFF), t[2]}, {int(mine >> 24), t[3]}};
            for (const auto& c : channels) {
                worst = std::max(worst, std::abs(c[0] - c[1]));
                EXPECT_LE(std::abs(c[0] - c[1]), 2) << x << "," << y;
            }
            ++compared;
        }
    // Guards against a loop that skips nearly everything and passes. The interior is 45 x 37 =
    // 1665 pixels, and a rotation keeps that area.
    EXPECT_GT(compared, 800);
    RecordProperty("worst_difference", worst);
    std::system(("rm -rf " + dir).c_str());
}

}  // namespace
