/*
 * Runs the sharpen, find-edges and unsharp-mask filters on small pictures and compares the pixels
 * with a reference model or with values worked out by hand. Small helpers build uniform pictures
 * and parameter dictionaries, and the tests pass these to a filter's static Run function or to a
 * filter object's Apply. The same dictionary values also go to the model, so a case checks how a
 * missing or out-of-range parameter is read as well as the arithmetic. Other tests cover the
 * filter objects themselves: defaults, cloning, equality and interpolation of parameters. Each
 * random generator has a fixed seed, so a failing picture comes back on the next run.
 */
#include "appearance/filters/detail_filters.h"

#include <gtest/gtest.h>

#include <random>

#include "appearance/filters/blur_model.h"
#include "appearance/filters/filter_keys.h"
#include "appearance/filters/filter_test_support.h"
#include "appearance/filters/pixel_filter_model.h"
#include "document/look/effect_keys.h"
#include "framework/core/guid_compare.h"

namespace {

using UBlurModel::Picture;
using UFilterTest::CRecordingProgress;
using UFilterTest::ExpectPixels;
using UFilterTest::RunFilter;

using UFilterTest::kAbsent;

// Nine weights, row by row, with the centre at index 4. They sum to centre - 8, which equals the
// divisor in the amount table (amount 4: 15 - 8 = 7), so a flat area keeps its value.
std::vector<int32_t> SharpenKernel(int32_t centre) { return {-1, -1, -1, -1, centre, -1, -1, -1, -1}; }

// One colour over the whole of bounds. Right and bottom are exclusive, and the size is computed
// unsigned, so bounds must not be inverted.
Picture Uniform(const IRect& bounds, uint32_t colour) {
    return {bounds, std::vector<uint32_t>(size_t(bounds.right - bounds.left) * size_t(bounds.bottom - bounds.top),
                                          colour)};
}

// kAbsent leaves the key out rather than storing a number, which lets a test tell a missing amount
// from an amount of 0.
TRkPtr<CRkDict> SharpenDict(int32_t amount) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    if (amount != kAbsent)
        dict->SetLong(FilterKeyObject(kKeySharpenAmount), amount);
    return dict;
}

// Each of the three values can be left out on its own by passing kAbsent, so a dictionary with
// just one key missing can be built too.
TRkPtr<CRkDict> UnsharpDict(double radius, int32_t amount, int32_t threshold) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    if (radius != kAbsent)
        dict->SetDouble(FilterKeyObject(kKeyUnsharpMaskRadius), radius);
    if (amount != kAbsent)
        dict->SetLong(FilterKeyObject(kKeyUnsharpMaskAmount), amount);
    if (threshold != kAbsent)
        dict->SetLong(FilterKeyObject(kKeyUnsharpMaskThreshold), threshold);
    return dict;
}

// Sharpen: the amount picks centre 19 - a over divisor 11 - a.

TEST(Sharpen, AmountsGiveTheirKernels) {
    // The expected centre and divisor are written out instead of computed, so an error in the
    // clamping shows up. Amount 11 must give the pair of amount 10, 19 - 10 = 9 and 11 - 10 = 1,
    // while 0 and -5 must give that of amount 1, 18 and 10.
    const struct {
        int32_t amount, centre, divisor;
        const char* why;
    } kCases[] = {{4, 15, 7, "sharpen"},         {8, 11, 3, "sharpen more"},     {10, 9, 1, "classic"},
                  {kAbsent, 18, 10, "missing key reads 1"}, {0, 18, 10, "0 clamps to 1"},
                  {-5, 18, 10, "negative clamps to 1"},     {11, 9, 1, "11 clamps to 10"},
                  {INT32_MAX, 9, 1, "largest clamps to 10"}};
    std::mt19937 random(561);
    // One place starts at the origin and the others touch the corners at 64000 and -64000, so code
    // that mixes up absolute coordinates and buffer offsets gives wrong pixels. The cases take the
    // places in turn.
    const IRect kPlaces[] = {{0, 0, 70, 45}, {63930, 63950, 64000, 64000}, {-64000, -64000, -63940, -63970}};
    int place = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const IRect bounds = kPlaces[place++ % 3];
        // The four margins differ (3, 5, 7 and 2), so swapped edges cannot cancel out. The first
        // place gives {3, 5, 63, 43}.
        const IRect part = {bounds.left + 3, bounds.top + 5, bounds.right - 7, bounds.bottom - 2};
        const Picture picture = UBlurModel::RandomPicture(bounds, random);
        ExpectPixels(RunFilter(&CSharpenFilter::Run, picture, SharpenDict(c.amount).Get(), part),
                     UBlurModel::Convolve(picture, part, SharpenKernel(c.centre), 3, c.divisor, 0, true));
    }
}

// Extreme values go first, where the sums leave the byte range and have to clamp, then flat
// pictures, which have to come back unchanged.
TEST(Sharpen, HandValues) {
    // Amount 10 on a white dot: the centre 9 x 255 clamps to 255, each
    // neighbour 255 - 255 ... = -255 clamps to 0 (alpha stays 255: 9 - 8).
    Picture dot = Uniform({0, 0, 5, 5}, 0xFF000000);
    dot.At(2, 2) = 0xFFFFFFFF;
    const Picture got = RunFilter(&CSharpenFilter::Run, dot, SharpenDict(10).Get(), dot.bounds);
    EXPECT_EQ(got.At(2, 2), 0xFFFFFFFFu);
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0) {
                EXPECT_EQ(got.At(2 + dx, 2 + dy), 0xFF000000u) << dx << "," << dy;
            }
    // The kernel sum equals the divisor, so a flat picture is a fixed point: for amount 4 the
    // alpha gives (15 - 8) x 128 / 7 = 128. The rectangle is the whole picture, so this must also
    // hold in the border pixels, where the kernel reaches past the edge.
    for (const int32_t amount : {1, 4, 8, 10}) {
        const Picture flat = Uniform({0, 0, 9, 4}, 0x80A05020);
        ExpectPixels(RunFilter(&CSharpenFilter::Run, flat, SharpenDict(amount).Get(), flat.bounds), flat);
    }
}

TEST(Sharpen, CreateAndDefaultsCarryTheClassAmount) {
    const TRkPtr<CSharpenFilter> sharpen = CSharpenFilter::Create();
    const TRkPtr<CSharpenMoreFilter> more = CSharpenMoreFilter::Create();
    EXPECT_EQ(sharpen->PeekParams()->GetLong(FilterKey(kKeySharpenAmount)), 4);
    EXPECT_EQ(more->PeekParams()->GetLong(FilterKey(kKeySharpenAmount)), 8);
    // A filter rebuilt from its defaults sharpens as a new one does.
    EXPECT_EQ(sharpen->GetDefaultParams()->GetLong(FilterKey(kKeySharpenAmount)), 4);
    EXPECT_EQ(more->GetDefaultParams()->GetLong(FilterKey(kKeySharpenAmount)), 8);
    EXPECT_TRUE(UGuid::IsEqual(more->GetGuid(), kPixelFilters[kFilterSharpenMore].classId));
    EXPECT_FALSE(sharpen->HasEditableParams());
    // Even one and the same dictionary compares as not equal for this filter, and interpolation
    // gives no dictionary at all. A caller has to cope with both answers.
    EXPECT_FALSE(sharpen->ParamsEqual(sharpen->PeekParams(), sharpen->PeekParams()));
    EXPECT_EQ(sharpen->InterpolateParams(more->PeekParams(), 0.5), nullptr);
    IRect out;
    // The affected rectangle comes back as it went in, with no growth for the kernel's reach of
    // one pixel.
    sharpen->GetAffectedRect(nullptr, {1, 2, 3, 4}, out);
    EXPECT_EQ(out.left, 1);
    EXPECT_EQ(out.bottom, 4);
    // The clone must carry the amount 8 of the more specific class; falling back to 4 would turn
    // it into a plain sharpen.
    const TRkPtr<CRkPixelFilter> clone = more->Clone();
    EXPECT_EQ(clone->GetParams()->GetLong(FilterKey(kKeySharpenAmount)), 8);
}

TEST(Sharpen, ApplyReadsItsOwnDictionaryAndAMissingAmountIsOne) {
    std::mt19937 random(562);
    const Picture picture = UBlurModel::RandomPicture({0, 0, 40, 30}, random);
    const TRkPtr<CDbImage> source = UFilterTest::MakeImage(picture);
    const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
    TRkPtr<CSharpenMoreFilter> filter = CSharpenMoreFilter::Create();
    // Apply is given no dictionary, so the amount 8 set by Create has to come from the filter
    // itself: centre 19 - 8 = 11, divisor 11 - 8 = 3.
    filter->Apply(nullptr, *source, *target, nullptr, 0);
    ExpectPixels(UFilterTest::ReadBack(*target),
                 UBlurModel::Convolve(picture, picture.bounds, SharpenKernel(11), 3, 3, 0, true));
    // An empty dictionary replaces the class amount instead of falling back to it. The missing key
    // reads as 1, hence centre 18 and divisor 10, not 11 and 3.
    filter->SetParams(CRkDict::Create());
    // A fresh copy is needed because the first target already holds sharpened pixels.
    const TRkPtr<CDbImage> again = CDbImage::CreateCopy(*source);
    filter->Apply(nullptr, *source, *again, nullptr, 0);
    ExpectPixels(UFilterTest::ReadBack(*again),
                 UBlurModel::Convolve(picture, picture.bounds, SharpenKernel(18), 3, 10, 0, true));
}

TEST(Sharpen, NullRectangleAndCancel) {
    const TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 300, 200}, 0xFF336699);
    // The white half makes an edge at x = 150. On a flat picture sharpening changes nothing, so
    // the check for an untouched target would pass even if the filter had run.
    image->FillRect({0, 0, 150, 200}, 0xFFFFFFFF, 1);
    const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*image);
    // The three functions share one target. That works because each has to leave it equal to the
    // source, which the last line of the loop checks before the next function starts.
    for (const RkFilterRunFn fn : {&CSharpenFilter::Run, &CFindEdgeFilter::Run, &CUnsharpMaskFilter::Run}) {
        EXPECT_THROW(fn(nullptr, *image, *target, nullptr, nullptr), EOutOfMem);
        CRecordingProgress progress(1);
        const TRkPtr<CRkFilterMgr> run = CRkFilterMgr::Create(nullptr, &progress);
        const FRect all = {0, 0, 300, 200};
        // The unsharp dictionary goes to all three functions. Sharpen does not find its amount
        // there and reads 1, and find edges needs no parameters.
        EXPECT_THROW(fn(run.Get(), *image, *target, UnsharpDict(4.1, 100, 0).Get(), &all), EUserCanceled);
        ExpectPixels(UFilterTest::ReadBack(*target), UFilterTest::ReadBack(*image));
    }
}

// Find edges: the fixed Laplacian, alpha kept.

TEST(FindEdges, MatchesTheModelAndKeepsAlpha) {
    std::mt19937 random(563);
    const IRect bounds = {63940, -64000, 64000, -63955};
    const Picture picture = UBlurModel::RandomPicture(bounds, random);
    const IRect part = {bounds.left + 1, bounds.top + 2, bounds.right - 4, bounds.bottom - 1};
    // The weights sum to 0, so a flat area turns black. The last argument leaves alpha out of the
    // convolution; otherwise it would become 0 as well and the result would be transparent.
    ExpectPixels(RunFilter(&CFindEdgeFilter::Run, picture, nullptr, part),
                 UBlurModel::Convolve(picture, part, {1, 1, 1, 1, -8, 1, 1, 1, 1}, 3, 1, 0, false));
    const struct {
        uint32_t colour, want;
        const char* why;
    } kCases[] = {{0xFF808080, 0xFF000000, "uniform opaque becomes black"},
                  {0x80FFFFFF, 0x80000000, "half transparent keeps its alpha"},
                  {0x00123456, 0x00000000, "transparent stays transparent"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const Picture flat = Uniform({0, 0, 6, 5}, c.colour);
        ExpectPixels(RunFilter(&CFindEdgeFilter::Run, flat, nullptr, flat.bounds), Uniform(flat.bounds, c.want));
    }
    const TRkPtr<CFindEdgeFilter> filter = CFindEdgeFilter::Create();
    // With no settings there is no dictionary, so callers must expect null here.
    EXPECT_EQ(filter->PeekParams(), nullptr);
    EXPECT_FALSE(filter->HasEditableParams());
}

// Unsharp mask: the Gaussian inside the rectangle, then the one-sided push.

TEST(UnsharpMask, MatchesTheModelOnRandomImages) {
    // Raw values go in, and the names tell what they should become. Radius 100 must blur like 70,
    // and amount 900 must push like 500.
    const struct {
        double radius;
        int32_t amount, threshold;
        const char* why;
    } kCases[] = {{4.1, 50, 0, "defaults"},          {1.0, 100, 0, "amount 100 is k 255"},
                  {2.5, 500, 10, "largest amount"},  {0.6, 200, 40, "threshold"},
                  {100.0, 80, 0, "radius 100 is 70"}, {kAbsent, kAbsent, kAbsent, "missing keys"},
                  {-3.0, 0, -9, "below the ranges"},  {1.5, 900, 300, "above the ranges"}};
    std::mt19937 random(564);
    const IRect kPlaces[] = {{0, 0, 60, 40}, {63940, 63960, 64000, 64000}, {-64000, 500, -63950, 540}};
    int place = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const IRect bounds = kPlaces[place++ % 3];
        const IRect part = {bounds.left + 6, bounds.top + 4, bounds.right - 9, bounds.bottom - 5};
        const Picture picture = UBlurModel::RandomPicture(bounds, random);
        const TRkPtr<CRkDict> params = UnsharpDict(c.radius, c.amount, c.threshold);
        // The model takes plain numbers and has no notion of a missing key, so an absent value is
        // handed over as 0. This states the rule under test: a missing key reads as 0 and is then
        // brought into range like any other number.
        const double radius = c.radius == kAbsent ? 0.0 : c.radius;
        const int32_t amount = c.amount == kAbsent ? 0 : c.amount, threshold = c.threshold == kAbsent ? 0 : c.threshold;
        // The blur rounds near-halves either way by one, which the push
        // then scales by up to five.
        ExpectPixels(RunFilter(&CUnsharpMaskFilter::Run, picture, params.Get(), part),
                     UPixelFilterModel::Unsharp(picture, part, radius, amount, threshold),
                     amount > 100 ? 5 : 1);
    }
}

TEST(UnsharpMask, HandValues) {
    // Threshold 255: no difference exceeds it.
    std::mt19937 random(565);
    const Picture picture = UBlurModel::RandomPicture({0, 0, 30, 20}, random);
    // The largest possible difference of two bytes is 255, and it has to be above the threshold to
    // count, so even amount 500 changes nothing.
    ExpectPixels(RunFilter(&CUnsharpMaskFilter::Run, picture, UnsharpDict(3, 500, 255).Get(), picture.bounds),
                 picture);
    // A step from 100 to 200 at amount 500: the dark side stays 100, the
    // bright side next to the edge rises to 255.
    Picture step = Uniform({0, 0, 20, 3}, 0xFF646464);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 10; x < 20; ++x)
            step.At(x, y) = 0xFFC8C8C8;
    // At x = 10 the blur pulls in dark pixels and falls below 200. A difference of 11 is already
    // enough for white at five times: 200 + 5 x 11 = 255. On the dark side the blur lies above the
    // source, and such a difference is not pushed.
    const Picture got = RunFilter(&CUnsharpMaskFilter::Run, step, UnsharpDict(1, 500, 0).Get(), step.bounds);
    for (int32_t x = 0; x < 10; ++x)
        EXPECT_EQ(got.At(x, 1), 0xFF646464u) << x;
    EXPECT_EQ(got.At(10, 1), 0xFFFFFFFFu);
    // A uniform area stays exactly as it is, even at the largest amount.
    const Picture flat = Uniform({0, 0, 20, 3}, 0xFFC8C8C8);
    // No tolerance is given here. If the blur came out one too low, 199 for 200, the difference of
    // 1 would exceed threshold 0 and be pushed to 205.
    ExpectPixels(RunFilter(&CUnsharpMaskFilter::Run, flat, UnsharpDict(1, 500, 0).Get(), flat.bounds), flat);
}

TEST(UnsharpMask, PixelsOutsideTheRectangleKeepTheSource) {
    // [B, B, W, W, W], radius 1, amount 100, only pixel 2: the blur reaches
    // pixel 1 but must not stay there.
    Picture row = Uniform({0, 0, 5, 1}, 0xFFFFFFFF);
    row.At(0, 0) = row.At(1, 0) = 0xFF000000;
    // The rectangle is one pixel wide, so both neighbours that are checked lie just outside it and
    // must match exactly; the model comparison that follows allows a difference of 1.
    const Picture got = RunFilter(&CUnsharpMaskFilter::Run, row, UnsharpDict(1, 100, 0).Get(), {2, 0, 3, 1});
    EXPECT_EQ(got.At(1, 0), 0xFF000000u);
    EXPECT_EQ(got.At(3, 0), 0xFFFFFFFFu);
    ExpectPixels(got, UPixelFilterModel::Unsharp(row, {2, 0, 3, 1}, 1, 100, 0), 1);
}

TEST(UnsharpMask, ScaledAmount) {
    const struct {
        int32_t amount, k;
    } kCases[] = {{50, 128}, {100, 255}, {1, 3}, {0, 3}, {500, 1275}, {501, 1275}, {33, 84}};
    for (const auto& c : kCases)
        EXPECT_EQ(CUnsharpMaskFilter::ScaledAmount(c.amount), c.k) << c.amount;
    // 255 is the scaled form of amount 100 and 10 is the threshold. Pixel takes the source first
    // and the blurred value second; swapped, green would be the channel that gets pushed.
    StUnsharpMaskProcessor processor(255, 10);
    // alpha equal (kept), red 200 over 100 (+99 capped), green 50 under 90
    // (kept), blue 120 over 111 (9, not above 10: kept).
    EXPECT_EQ(processor.Pixel(0xFFC83278, 0xFF645A6F), 0xFFFF3278u);
}

TEST(UnsharpMask, ParameterOperations) {
    const TRkPtr<CUnsharpMaskFilter> filter = CUnsharpMaskFilter::Create();
    const TRkPtr<CRkDict> defaults = filter->GetDefaultParams();
    EXPECT_EQ(defaults->GetDouble(FilterKey(kKeyUnsharpMaskRadius)), 4.1);
    EXPECT_EQ(defaults->GetLong(FilterKey(kKeyUnsharpMaskAmount)), 50);
    EXPECT_EQ(defaults->GetLong(FilterKey(kKeyUnsharpMaskThreshold)), 0);
    // The defaults also name the filter's own class, not just its settings.
    EXPECT_TRUE(UGuid::IsEqual(defaults->GetGUID(EffectKey(kKeyEffectZelID)), filter->GetGuid()));
    EXPECT_TRUE(filter->HasEditableParams());
    EXPECT_TRUE(filter->GetTraitB());

    // The dictionaries are separate objects, so equality has to compare values.
    EXPECT_TRUE(filter->ParamsEqual(UnsharpDict(2, 3, 4).Get(), UnsharpDict(2, 3, 4).Get()));
    EXPECT_FALSE(filter->ParamsEqual(UnsharpDict(2, 3, 4).Get(), UnsharpDict(2.5, 3, 4).Get()));
    EXPECT_FALSE(filter->ParamsEqual(UnsharpDict(2, 3, 4).Get(), UnsharpDict(2, 3, 5).Get()));
    // A missing key makes two dictionaries unequal even when both lack it, and two nulls are
    // unequal too.
    EXPECT_FALSE(filter->ParamsEqual(UnsharpDict(2, 3, kAbsent).Get(), UnsharpDict(2, 3, kAbsent).Get()));
    EXPECT_FALSE(filter->ParamsEqual(nullptr, nullptr));

    // The position t is not clamped, the results are: at t = -1 the radius is 1 - 1 = 0 and
    // becomes 0.1; a t held at 0 would have given 1. Here the radius may go up to 250, although a
    // run treats 100 as 70.
    const struct {
        double r0;
        int32_t a0, t0;
        double r1;
        int32_t a1, t1;
        double t, wantR;
        int32_t wantA, wantT;
        const char* why;
    } kCases[] = {{4, 50, 0, 6, 51, 10, 0.5, 5, 50, 5, "amount truncates: 50.5 is 50"},
                  {1, 1, 0, 300, 500, 255, 2.0, 250, 500, 255, "beyond 1 clamps"},
                  {1, 10, 20, 2, 20, 40, -1.0, 0.1, 1, 0, "below 0 clamps"},
                  {1, 10, 20, 2, 21, 21, 0.25, 1.25, 12, 20, "quarter"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // The filter's own dictionary is the start, at t = 0, and the argument is the end, at t =
        // 1. In the last row the amount is 10 + 0.25 x 11 = 12.75, cut to 12.
        filter->SetParams(UnsharpDict(c.r0, c.a0, c.t0));
        const TRkPtr<CRkDict> got = filter->InterpolateParams(UnsharpDict(c.r1, c.a1, c.t1).Get(), c.t);
        // Stops the test on null, because the next lines read from the result.
        ASSERT_NE(got, nullptr);
        EXPECT_DOUBLE_EQ(got->GetDouble(FilterKey(kKeyUnsharpMaskRadius)), c.wantR);
        EXPECT_EQ(got->GetLong(FilterKey(kKeyUnsharpMaskAmount)), c.wantA);
        EXPECT_EQ(got->GetLong(FilterKey(kKeyUnsharpMaskThreshold)), c.wantT);
    }
    EXPECT_EQ(filter->InterpolateParams(nullptr, 0.5), nullptr);
    // One missing key in the other dictionary is enough to get no result.
    EXPECT_EQ(filter->InterpolateParams(UnsharpDict(1, 2, kAbsent).Get(), 0.5), nullptr);
}

}  // namespace
