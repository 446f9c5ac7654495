/*
 * Checks the mask blur against exact expected bytes: tiny masks have results worked by hand,
 * larger ones are compared with a slow tent filter that adds up the taps one at a time. That
 * reference uses the radii as given, so a test comparing with it passes radii already held within
 * the mask's width and height and the cap of 1024. The comparisons allow no tolerance, so the blur
 * has to truncate after the pass along x and again after the pass along y, in that order.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "raster/mask.h"
#include "raster/mask_test_support.h"
#include "raster/pixel_test_support.h"

namespace {

// The tent filter straight from its definition, one tap at a time:
//     out[x] = floor(sum over d = -r .. r of (r + 1 - |d|) * in(x - r + d) / (r + 1)^2)
// along x over each row (the result r wider on both sides), then the same
// along y over each column of that result.
std::vector<uint8_t> BruteForceTent(const std::vector<uint8_t>& in, int w, int h, int rx, int ry) {
    // Both planes have the final, widened size, so the second pass can read the first one's result
    // with the same index and no shift.
    const int W = w + 2 * rx, H = h + 2 * ry;
    std::vector<uint8_t> across(size_t(W) * H, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < W; ++x) {
            long long sum = 0;
            for (int d = -rx; d <= rx; ++d) {
                // Result column 0 lies rx left of the mask, hence the - rx. Taps outside the mask
                // add nothing while the divisor stays whole, so edges fade: for one pixel of 255
                // and rx 1, column 0 meets the pixel only at d = 1 with weight 1 and gets 255 / 4
                // = 63.
                const int sx = x - rx + d;
                if (sx >= 0 && sx < w)
                    sum += (rx + 1 - std::abs(d)) * in[size_t(y * w + sx)];
            }
            // Rows land ry further down; the padding rows above and below keep their zeros for the
            // second pass to blend in.
            across[size_t((y + ry) * W + x)] = uint8_t(sum / ((rx + 1) * (rx + 1)));
        }
    // With ry 0 the second pass would have one tap of weight 1 and divisor 1 and change nothing.
    if (ry == 0)
        return across;
    std::vector<uint8_t> out(size_t(W) * H, 0);
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) {
            long long sum = 0;
            for (int d = -ry; d <= ry; ++d) {
                // No - ry here, unlike the first pass: the rows of across already include the
                // padding.
                const int sy = y + d;
                if (sy >= 0 && sy < H)
                    sum += (ry + 1 - std::abs(d)) * across[size_t(sy * W + x)];
            }
            out[size_t(y * W + x)] = uint8_t(sum / ((ry + 1) * (ry + 1)));
        }
    return out;
}

TEST(MaskBlur, OnePixelAcrossGivesTheTent) {
    TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, 1, 1}, 255);
    TRkPtr<CDbMask> blurred = mask->CreateBlurred(1, 0);
    EXPECT_TRUE(SameRect(blurred->GetBounds(), {-1, 0, 2, 1}));
    const std::vector<uint8_t> want = {63, 127, 63};  // 255/4, 510/4, 255/4 truncated
    EXPECT_EQ(ValuesOf(*blurred), want);
    EXPECT_EQ(blurred->GetEdgeKind(), uint32_t(CDbMask::kEdgeBlurred));
    EXPECT_EQ(blurred->GetEdgeXRadius(), 1);
    EXPECT_EQ(blurred->GetEdgeYRadius(), 0);
}

// A radius is limited to the mask's extent in its own direction and to 1024, and a negative one
// becomes 0. The bounds must grow by the limited radius, not by the requested one: 5000 over a
// width of 10 widens by 10 on either side.
TEST(MaskBlur, RadiiAreClampedToTheMaskAndTheCap) {
    constexpr struct {
        IRect bounds;
        int32_t rx, ry;
        int32_t wantX, wantY;
    } kCases[] = {
        {{0, 0, 10, 3}, 5000, 0, 10, 0},
        {{0, 0, 10, 3}, 0, 5000, 0, 3},
        {{0, 0, 2000, 1}, 5000, 1, 1024, 1},
        {{0, 0, 10, 10}, -4, 2, 0, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.rx);
        TRkPtr<CDbMask> mask = CDbMask::Create(c.bounds, 200);
        TRkPtr<CDbMask> blurred = mask->CreateBlurred(c.rx, c.ry);
        EXPECT_EQ(blurred->GetEdgeXRadius(), c.wantX);
        EXPECT_EQ(blurred->GetEdgeYRadius(), c.wantY);
        EXPECT_TRUE(SameRect(blurred->GetBounds(), {c.bounds.left - c.wantX, c.bounds.top - c.wantY,
                                                    c.bounds.right + c.wantX, c.bounds.bottom + c.wantY}));
    }
}

// With nothing to blur, the copy keeps the source's edge record instead of being marked blurred,
// and shares the pixel storage until one of the two is written.
TEST(MaskBlur, ZeroRadiiGiveAPlainCopy) {
    TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, 3, 3}, 9);
    mask->SetShiftState(CDbMask::kEdgeShifted, 0, 0);
    TRkPtr<CDbMask> copy = mask->CreateBlurred(0, 0);
    EXPECT_TRUE(copy->Equals(mask.Get()));
    EXPECT_EQ(copy->GetEdgeKind(), uint32_t(CDbMask::kEdgeShifted));
    EXPECT_TRUE(copy->GetPlane().SharesStorageWith(mask->GetPlane()));
}

// The extent is 0 both ways, so the radii of 3 shrink to 0 and the bounds do not grow.
TEST(MaskBlur, EmptyMaskStaysEmpty) {
    TRkPtr<CDbMask> mask = CDbMask::Create(kEmptyIRect, 0);
    TRkPtr<CDbMask> blurred = mask->CreateBlurred(3, 3);
    EXPECT_TRUE(SameRect(blurred->GetBounds(), kEmptyIRect));
    EXPECT_EQ(blurred->GetEdgeXRadius(), 0);
}

// The bottom row is the plain tent as well: no row of the result is treated
// differently from the others.
TEST(MaskBlur, LastRowIsTheTentLikeEveryOther) {
    TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, 1, 1}, 255);
    TRkPtr<CDbMask> blurred = mask->CreateBlurred(0, 1);
    const std::vector<uint8_t> want = {63, 127, 63};
    EXPECT_EQ(ValuesOf(*blurred), want);
}

TEST(MaskBlur, MatchesTheBruteForceTentAtTheLargestRadii) {
    // The divisors (r + 1)^2 up to 1025^2, with sums near every multiple.
    constexpr struct {
        // No radius here exceeds the mask's extent or 1024, since the reference would not limit
        // it: 699 stays just under the width of 700.
        int w, h, rx, ry;
    } kCases[] = {{1100, 1, 1024, 0}, {1, 1030, 0, 1024}, {1030, 2, 1024, 2}, {700, 3, 699, 1}};
    std::mt19937 random(99);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.rx);
        std::vector<uint8_t> values(size_t(c.w * c.h));
        for (uint8_t& v : values)
            v = random() % 3 == 0 ? 255 : uint8_t(random());
        TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, c.w, c.h}, 0);
        mask->SetValues(mask->GetBounds(), values.data(), uint32_t(c.w));
        ASSERT_EQ(ValuesOf(*mask->CreateBlurred(c.rx, c.ry)), BruteForceTent(values, c.w, c.h, c.rx, c.ry));
    }
    // A full mask gives exact multiples of the divisor in its middle.
    TRkPtr<CDbMask> full = CDbMask::Create({0, 0, 2100, 1}, 255);
    // The result begins 1024 columns left of the mask, so this index is mask column 1050. Its taps
    // reach columns 26 to 2074, all inside, and the sum is exactly 255 * 1025^2; a division even
    // slightly low would truncate to 254.
    const std::vector<uint8_t> blurred = ValuesOf(*full->CreateBlurred(1024, 0));
    EXPECT_EQ(blurred[1024 + 1050], 255);
}

TEST(MaskBlur, MatchesTheBruteForceTentOnRandomMasks) {
    std::mt19937 random(4242);
    for (int trial = 0; trial < 300; ++trial) {
        const int w = 1 + int(random() % 60), h = 1 + int(random() % 45);
        const int rx = int(random() % 41), ry = int(random() % 41);
        std::vector<uint8_t> values(size_t(w * h));
        // Mixtures of hard shapes and noise: blurs of both kinds of content.
        const int kind = int(random() % 3);
        for (uint8_t& v : values)
            v = kind == 0 ? uint8_t(random()) : kind == 1 ? uint8_t(random() % 2 ? 255 : 0)
                                                         : uint8_t(random() % 8 == 0 ? random() : 0);
        // An origin away from zero shows that the bounds follow the mask's place while the values
        // depend on its content alone.
        TRkPtr<CDbMask> mask = CDbMask::Create({-7, 11, -7 + w, 11 + h}, 0);
        mask->SetValues(mask->GetBounds(), values.data(), uint32_t(w));
        TRkPtr<CDbMask> blurred = mask->CreateBlurred(rx, ry);
        // Radii up to 40 often exceed these small masks, so the reference gets them limited as the
        // blur does it; the cap of 1024 is out of reach here.
        const int crx = std::min(rx, w), cry = std::min(ry, h);
        ASSERT_TRUE(SameRect(blurred->GetBounds(), {-7 - crx, 11 - cry, -7 + w + crx, 11 + h + cry}));
        ASSERT_EQ(ValuesOf(*blurred), BruteForceTent(values, w, h, crx, cry))
            << "trial " << trial << ": " << w << "x" << h << " radii " << rx << "," << ry;
    }
}

}  // namespace
