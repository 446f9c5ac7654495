/*
 * Checks how masks are combined, compared, written by rows, searched, shifted by sixteenths of a
 * pixel and transformed, against hand-worked bytes or weights computed in doubles. Operations that
 * combine two masks return a new one covering both bounds, with 0 wherever a mask has no value,
 * and leave their inputs alone. Copies may share storage until one is written. Work that cannot be
 * done is expected to throw before a destination changes, except that a mask too small to shift
 * gets a plain false.
 */
#include "raster/mask.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "framework/core/errors.h"
#include "framework/geometry/matrix.h"
#include "raster/mask_test_support.h"
#include "raster/pixel_test_support.h"

namespace {

uint8_t ValueAt(const CDbMask& mask, int32_t x, int32_t y) {
    // A start value other than 0 or 255 makes it visible if the call stores nothing.
    uint8_t v = 0xEE;
    mask.GetValuesFilled({x, y, x + 1, y + 1}, &v, 1, 0);
    return v;
}

// a * b / 255 rounded to nearest, in doubles: the rounded 8-bit product.
uint8_t RoundedProduct(uint32_t a, uint32_t b) { return uint8_t(std::lround(a * b / 255.0)); }

TEST(MaskSetOperations, UniteSpansBothBoundsAndTakesTheLarger) {
    TRkPtr<CDbMask> a = CDbMask::Create({0, 0, 4, 4}, 200);
    TRkPtr<CDbMask> b = CDbMask::Create({2, 0, 6, 4}, 100);
    b->SetShiftState(CDbMask::kEdgeBlurred, 3, 4);
    TRkPtr<CDbMask> u = a->Unite(b.Get());
    EXPECT_TRUE(SameRect(u->GetBounds(), {0, 0, 6, 4}));
    // Columns 2 and 3 belong to both masks and keep the larger 200; columns 4 and 5 have only the
    // 100 of b.
    for (int32_t x = 0; x < 6; ++x)
        EXPECT_EQ(ValueAt(*u, x, 2), x < 4 ? 200 : 100) << x;
    // The result carries the other mask's edge record.
    EXPECT_EQ(u->GetEdgeKind(), uint32_t(CDbMask::kEdgeBlurred));
    EXPECT_EQ(u->GetEdgeXRadius(), 3);
    EXPECT_EQ(u->GetEdgeYRadius(), 4);
    EXPECT_EQ(ValueAt(*a, 1, 1), 200);  // the receiver is unchanged
}

// Intersect is the rounded product, unite the larger value, subtract the difference stopped at 0,
// and exclusiveOr the XOR of the bits, not a distance: 200 and 100 give 200 * 100 / 255 = 78.4, so
// 78, then 200, 100, and 11001000 ^ 01100100 = 10101100, which is 172.
TEST(MaskSetOperations, KernelsMatchHandValues) {
    // One pixel each, A over {0, 0, 1, 1}, B over the same.
    constexpr struct {
        uint8_t a, b;
        uint8_t intersect, unite, subtract, exclusiveOr;
    } kCases[] = {
        {255, 255, 255, 255, 0, 0},   {200, 100, 78, 200, 100, 172}, {100, 200, 78, 200, 0, 172},
        {0, 77, 0, 77, 0, 77},        {128, 128, 64, 128, 0, 0},     {1, 254, 1, 254, 0, 255},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << int(c.a) << "," << int(c.b));
        TRkPtr<CDbMask> a = CDbMask::Create({0, 0, 1, 1}, c.a);
        TRkPtr<CDbMask> b = CDbMask::Create({0, 0, 1, 1}, c.b);
        EXPECT_EQ(ValueAt(*a->Intersect(b.Get()), 0, 0), c.intersect);
        EXPECT_EQ(c.intersect, RoundedProduct(c.a, c.b));
        EXPECT_EQ(ValueAt(*a->Unite(b.Get()), 0, 0), c.unite);
        EXPECT_EQ(ValueAt(*a->Subtract(b.Get()), 0, 0), c.subtract);
        EXPECT_EQ(ValueAt(*a->ExclusiveOr(b.Get()), 0, 0), c.exclusiveOr);
        EXPECT_EQ(ValueAt(*a->Invert(), 0, 0), 255 - c.a);
    }
}

// A null mask acts like one of zeros: the product with it is 0 everywhere within the receiver's
// bounds, and the other three operations leave the values as they are.
TEST(MaskSetOperations, WithoutAnotherMaskIntersectClearsAndTheRestCopy) {
    TRkPtr<CDbMask> a = CDbMask::Create({3, 4, 7, 6}, 90);
    a->SetShiftState(CDbMask::kEdgeShifted, 0, 0);
    TRkPtr<CDbMask> cleared = a->Intersect(nullptr);
    EXPECT_TRUE(SameRect(cleared->GetBounds(), {3, 4, 7, 6}));
    for (uint8_t v : ValuesOf(*cleared))
        EXPECT_EQ(v, 0);
    EXPECT_EQ(cleared->GetEdgeKind(), 0u);  // a new mask, no edge record
    for (TRkPtr<CDbMask> same : {a->Unite(nullptr), a->Subtract(nullptr), a->ExclusiveOr(nullptr)})
        EXPECT_EQ(ValuesOf(*same), ValuesOf(*a));
}

TEST(MaskSetOperations, ValuesOutsideAMaskCountAsZero) {
    TRkPtr<CDbMask> a = CDbMask::Create({0, 0, 2, 1}, 200);
    TRkPtr<CDbMask> b = CDbMask::Create({5, 0, 6, 1}, 50);
    // Columns 2 to 4 lie in neither mask and must come out as 0. Intersect below also covers all
    // six columns, not just an overlap, so masks that do not touch give zeros and not an empty
    // mask.
    TRkPtr<CDbMask> x = a->ExclusiveOr(b.Get());
    EXPECT_TRUE(SameRect(x->GetBounds(), {0, 0, 6, 1}));
    const std::vector<uint8_t> want = {200, 200, 0, 0, 0, 50};
    EXPECT_EQ(ValuesOf(*x), want);
    const std::vector<uint8_t> none = {0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ValuesOf(*a->Intersect(b.Get())), none);
}

TEST(MaskSetOperations, PatternTilesFromTheTopLeft) {
    TRkPtr<CDbMask> full = CDbMask::Create({-3, 7, 2, 10}, 255);
    // The pattern is a 2 x 2 block of factors given row by row; its first factor belongs to the
    // mask's top left pixel, wherever the mask lies.
    const uint8_t checker[4] = {255, 0, 0, 255};
    const std::vector<uint8_t> want = {255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    EXPECT_EQ(ValuesOf(*full->MultiplyByPattern(checker)), want);
    // Factors scale by the rounded product.
    TRkPtr<CDbMask> half = CDbMask::Create({0, 0, 2, 2}, 200);
    // On 200, factor 128 gives 100.4, so 100, factor 64 gives 50, 255 changes nothing, and 1 gives
    // 0.78, which rounds up to 1 where truncation would give 0.
    const uint8_t factors[4] = {128, 64, 255, 1};
    const std::vector<uint8_t> scaled = {RoundedProduct(200, 128), RoundedProduct(200, 64), 200,
                                         RoundedProduct(200, 1)};
    EXPECT_EQ(ValuesOf(*half->MultiplyByPattern(factors)), scaled);
}

// The bounds spanning the first pair are 4294967295 wide, too much for a signed 32-bit width,
// which could wrap into a small or negative one. The second pair needs 40002 * 40002 = 1600160004
// bytes, a number that does fit, so there the size limit itself has to refuse. Intersect fails as
// well because its result spans both masks even without an overlap.
TEST(MaskSetOperations, FarApartMasksAreRefusedNotWrapped) {
    TRkPtr<CDbMask> a = CDbMask::Create({INT32_MIN, 0, INT32_MIN + 2, 2}, 1);
    TRkPtr<CDbMask> b = CDbMask::Create({INT32_MAX - 2, 0, INT32_MAX, 2}, 1);
    EXPECT_THROW(a->Unite(b.Get()), EOutOfMem);
    TRkPtr<CDbMask> c = CDbMask::Create({0, 40000, 2, 40002}, 1);
    TRkPtr<CDbMask> d = CDbMask::Create({40000, 0, 40002, 2}, 1);
    EXPECT_THROW(c->Intersect(d.Get()), EOutOfMem);  // 40002^2 bytes is past the cap
}

// Equality is about content: sharing storage is not needed, as the last line shows with a mask
// built separately.
TEST(MaskEquality, SameObjectNullAndValues) {
    TRkPtr<CDbMask> a = CDbMask::Create({0, 0, 3, 3}, 4);
    TRkPtr<CDbMask> copy = a->CopyUntransformed();
    EXPECT_TRUE(a->Equals(a.Get()));
    EXPECT_FALSE(a->Equals(nullptr));
    EXPECT_TRUE(a->Equals(copy.Get()));
    EXPECT_TRUE(a->GetPlane().SharesStorageWith(copy->GetPlane()));
    copy->FillRect({0, 0, 1, 1}, 5);
    EXPECT_FALSE(a->Equals(copy.Get()));
    EXPECT_EQ(ValueAt(*a, 0, 0), 4);  // the copy detached on its write
    EXPECT_TRUE(a->Equals(CDbMask::Create({0, 0, 3, 3}, 4).Get()));
}

// Row and start count from the mask's corner, not from its coordinates (10, 20). With start -2 and
// count 4, a and b fall left of the mask and c and d land in columns 0 and 1. For INT32_MIN the
// number of bytes to drop is 2^31, which a signed 32-bit value cannot hold, so a plain negation
// would overflow.
TEST(MaskRows, SetRowValuesClipsToTheMask) {
    constexpr struct {
        int32_t row, start, count;
        const char* want;  // row 1 of a 5-wide mask of '.', written with "abcdefg"
        const char* why;
    } kCases[] = {
        {1, 1, 3, ".abc.", "inside"},
        {1, -2, 4, "cd...", "negative start drops the first bytes"},
        {1, 3, 7, "...ab", "clipped at the right"},
        {1, 5, 2, ".....", "start at the width"},
        {1, -3, 2, ".....", "nothing left after the drop"},
        {3, 0, 5, ".....", "row below the mask"},
        {-1, 0, 5, ".....", "row above the mask"},
        {1, 0, -4, ".....", "negative count"},
        {1, INT32_MIN, INT32_MAX, ".....", "a drop longer than the source"},
        {1, -4, 6, "ef...", "a drop that leaves two bytes"},
    };
    const uint8_t source[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 0};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbMask> mask = CDbMask::Create({10, 20, 15, 23}, '.');
        mask->SetRowValues(c.row, source, c.start, c.count);
        const std::vector<uint8_t> values = ValuesOf(*mask);
        // The mask is 5 wide, so bytes 5 to 9 are row 1; the rows around it must stay untouched,
        // whatever was clipped.
        EXPECT_EQ(std::string(values.begin() + 5, values.begin() + 10), c.want);
        EXPECT_EQ(std::string(values.begin(), values.begin() + 5), ".....");
        EXPECT_EQ(std::string(values.begin() + 10, values.end()), ".....");
    }
}

// The comparison is strict: threshold 10 leaves out the background of 10 but takes in the single
// 11, so the result spans both filled blocks, while 9 lets in the whole mask.
TEST(MaskBoundsAbove, FindsTheValuesAboveTheThreshold) {
    TRkPtr<CDbMask> mask = CDbMask::Create({-5, -5, 5, 5}, 10);
    mask->FillRect({-2, 1, 0, 3}, 200);
    mask->FillRect({3, -4, 4, -3}, 11);
    EXPECT_TRUE(SameRect(mask->GetBoundsAbove(100), {-2, 1, 0, 3}));
    EXPECT_TRUE(SameRect(mask->GetBoundsAbove(10), {-2, -4, 4, 3}));
    EXPECT_TRUE(SameRect(mask->GetBoundsAbove(9), {-5, -5, 5, 5}));
    // Nothing above: the canonical "nothing found" rectangle, which is empty.
    const IRect none = mask->GetBoundsAbove(255);
    // Left is greater than right here, so right - left would overflow 32 bits; test for emptiness
    // before computing a size. A mask without pixels gives plain zeros instead, as the next line
    // shows.
    EXPECT_TRUE(SameRect(none, {0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN + 1, INT32_MIN + 1}));
    EXPECT_TRUE(SameRect(CDbMask::Create({3, 3, 3, 8}, 255)->GetBoundsAbove(0), {0, 0, 0, 0}));
}

TEST(MaskShift, MovesASinglePixelByHalfAPixel) {
    TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, 3, 3}, 0);
    mask->FillRect({1, 1, 2, 2}, 255);
    TRkPtr<CDbMask> destination = CDbMask::Create({0, 0, 3, 3}, 0);
    // The steps are sixteenths of a pixel. Half a pixel weighs the left neighbour with 8 * 255 /
    // 16 = 127.5, rounded to 128, and leaves 127 for the pixel itself, so the 255 splits into 127
    // and 128 and no brightness is lost.
    EXPECT_TRUE(mask->ShiftSubpixel(*destination, 8, 0));
    const std::vector<uint8_t> want = {0, 0, 0, 0, 127, 128, 0, 0, 0};
    EXPECT_EQ(ValuesOf(*destination), want);
    EXPECT_EQ(destination->GetEdgeKind(), uint32_t(CDbMask::kEdgeShifted));
    EXPECT_EQ(destination->GetEdgeXRadius(), 0);
    EXPECT_EQ(destination->GetEdgeYRadius(), 0);
}

TEST(MaskShift, MatchesBilinearWeightsWorkedInDoubles) {
    std::mt19937 random(77);
    for (int trial = 0; trial < 40; ++trial) {
        const uint32_t sx = random() % 16, sy = random() % 16;
        const int32_t w = 2 + int32_t(random() % 9), h = 2 + int32_t(random() % 9);
        // Both sides are at least 2 because smaller masks are not shifted at all.
        TRkPtr<CDbMask> mask = CDbMask::Create({5, -3, 5 + w, -3 + h}, 0);
        std::vector<uint8_t> s(size_t(w * h));
        for (uint8_t& v : s)
            v = uint8_t(random());
        mask->SetValues(mask->GetBounds(), s.data(), uint32_t(w));
        // Destination is the mask itself: the result must not read its own output.
        ASSERT_TRUE(mask->ShiftSubpixel(*mask, sx, sy));
        // The step becomes a weight out of 255, and the four corner weights below are rounded
        // products of these two and their complements.
        const uint32_t wx = uint32_t(std::lround(sx * 255 / 16.0));
        const uint32_t wy = uint32_t(std::lround(sy * 255 / 16.0));
        const uint32_t w00 = RoundedProduct(255 - wy, 255 - wx), w01 = RoundedProduct(255 - wx, wy);
        const uint32_t w10 = RoundedProduct(255 - wy, wx), w11 = RoundedProduct(wx, wy);
        // A sum of exactly 255 keeps a full area at 255. As no term can exceed its weight, the
        // result cannot run past a byte either.
        ASSERT_EQ(w00 + w01 + w10 + w11, 255u);
        // A shift moves content right and down, so a pixel draws only on itself and its neighbours
        // to the left and above; beyond those two edges the value is 0, and the right and bottom
        // edges need no check.
        const auto at = [&](int32_t x, int32_t y) -> uint32_t {
            return x < 0 || y < 0 ? 0 : s[size_t(y * w + x)];
        };
        const std::vector<uint8_t> got = ValuesOf(*mask);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // Each product is rounded on its own before adding, which can differ from rounding
                // the sum once: with both steps at 8 the weights are 63, 64, 64 and 64, so four
                // values of 1 give four zeros and not 1.
                const uint32_t want = RoundedProduct(w00, at(x, y)) + RoundedProduct(w01, at(x, y - 1)) +
                                      RoundedProduct(w10, at(x - 1, y)) + RoundedProduct(w11, at(x - 1, y - 1));
                ASSERT_EQ(got[size_t(y * w + x)], want) << trial << ": " << x << "," << y;
            }
    }
}

// One side below 2 pixels is enough for false, and the destination then keeps its values and its
// edge record. Steps run from 0 to 15; 16 would be a whole pixel and throws.
TEST(MaskShift, AnswersFalseForMasksBelowTwoPixelsAndRefusesBadSteps) {
    constexpr IRect kSmall[] = {{0, 0, 1, 5}, {0, 0, 5, 1}, {0, 0, 0, 0}};
    for (const IRect& r : kSmall) {
        TRkPtr<CDbMask> mask = CDbMask::Create(r, 9);
        TRkPtr<CDbMask> destination = CDbMask::Create(r, 1);
        EXPECT_FALSE(mask->ShiftSubpixel(*destination, 3, 3));
        EXPECT_EQ(destination->GetEdgeKind(), 0u);
        EXPECT_TRUE(CDbMask::Create(r, 1)->Equals(destination.Get()));
    }
    TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, 3, 3}, 9);
    EXPECT_THROW(mask->ShiftSubpixel(*mask, 16, 0), EBadParam);
}

// A destination of other bounds would keep old values wherever the two
// differ; it is refused before anything is written.
TEST(MaskShift, RefusesADestinationOfOtherBounds) {
    // Three of these are 3 x 3 like the mask but lie elsewhere, so an equal size is not enough:
    // the position has to match too.
    constexpr IRect kOther[] = {{0, 0, 2, 3}, {0, 0, 4, 4}, {1, 0, 4, 3}, {-1, -1, 2, 2}, {5, 5, 8, 8}};
    TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, 3, 3}, 0);
    mask->FillRect({1, 1, 2, 2}, 255);
    for (const IRect& r : kOther) {
        SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom);
        TRkPtr<CDbMask> destination = CDbMask::Create(r, 7);
        EXPECT_THROW(mask->ShiftSubpixel(*destination, 8, 8), EBadParam);
        EXPECT_TRUE(CDbMask::Create(r, 7)->Equals(destination.Get()));
        EXPECT_EQ(destination->GetEdgeKind(), 0u);
    }
}

// m20 and m21 are the offsets in x and y, here 3 right and 2 up, and only the bounds of the result
// change. A null matrix means no move, yet still gives a separate object the caller can write to.
TEST(MaskTransform, IntegralTranslationMovesACopy) {
    TRkPtr<CDbMask> mask = CDbMask::Create({1, 2, 4, 4}, 0);
    mask->FillRect({1, 2, 2, 3}, 77);
    CMatrix3x3 move;
    move.m20 = 3.0;
    move.m21 = -2.0;
    TRkPtr<CDbMask> moved = mask->CreateTransformed(&move);
    EXPECT_TRUE(SameRect(moved->GetBounds(), {4, 0, 7, 2}));
    EXPECT_EQ(ValuesOf(*moved), ValuesOf(*mask));
    EXPECT_TRUE(SameRect(mask->GetBounds(), {1, 2, 4, 4}));
    TRkPtr<CDbMask> copy = mask->CreateTransformed(nullptr);
    EXPECT_TRUE(copy->Equals(mask.Get()));
    EXPECT_NE(copy.Get(), mask.Get());
}

// An offset of 0.5 places the copy at 1, without the blending ShiftSubpixel does.
TEST(MaskTransform, FractionalMovesAndScalesGoThroughPixelsAndHugeOffsetsAreRefused) {
    TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, 2, 2}, 1);
    // Half a pixel rounds the place away from zero and keeps the values.
    CMatrix3x3 half;
    half.m20 = 0.5;
    TRkPtr<CDbMask> moved = mask->CreateTransformed(&half);
    EXPECT_TRUE(SameRect(moved->GetBounds(), {1, 0, 3, 2}));
    EXPECT_EQ(ValuesOf(*moved), ValuesOf(*mask));
    // A flat mask stays flat at any scale.
    CMatrix3x3 scale;
    scale.m00 = 2.0;
    TRkPtr<CDbMask> wide = mask->CreateTransformed(&scale);
    EXPECT_TRUE(SameRect(wide->GetBounds(), {0, 0, 4, 2}));
    EXPECT_EQ(ValuesOf(*wide), std::vector<uint8_t>(8, 1));
    CMatrix3x3 huge;
    // Sides of 200000 fit in 32 bits, but their product of 4 * 10^10 bytes does not, so this fails
    // for size.
    huge.m00 = huge.m11 = 1e5;
    EXPECT_THROW(mask->CreateTransformed(&huge), EOutOfMem);
    CMatrix3x3 far;
    // 3e9 is beyond INT32_MAX, so the place cannot be expressed at all and the matrix is refused
    // as a bad parameter, even though the mask would stay 2 x 2.
    far.m20 = 3e9;
    EXPECT_THROW(mask->CreateTransformed(&far), EBadParam);
    far.m20 = 1e300;
    EXPECT_THROW(mask->CreateTransformed(&far), EBadParam);
}

}  // namespace
