/*
 * Checks the blur filters against pictures worked out by UBlurModel and against values computed by
 * hand. A pixel test builds a Picture, RunFilter turns it into a source image and a target copied
 * from it, calls the filter through its run function, and reads the target back for ExpectPixels.
 * Convolution results must match exactly, while Gaussian results may differ from the model by one
 * per channel. Other tests cover how parameters are read, clamped, compared and interpolated, the
 * rectangle a blur affects, progress reports and cancellation. Random pictures come from
 * generators with fixed seeds, so a failure repeats from run to run.
 */
#include "appearance/filters/blur_filters.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>

#include "appearance/filters/blur_model.h"
#include "appearance/filters/filter_keys.h"
#include "appearance/filters/filter_table.h"
#include "appearance/filters/filter_test_support.h"
#include "document/bitmap/image_utils.h"
#include "document/look/effect_keys.h"
#include "framework/core/guid_compare.h"
#include "framework/core/interned_string.h"
#include "framework/prefs/prefs.h"
#include "raster/rect_utils.h"

namespace {

using UBlurModel::Picture;
using UFilterTest::CRecordingProgress;
using UFilterTest::ExpectPixels;
using UFilterTest::MakeImage;
using UFilterTest::ReadBack;

// Must be a value that compares equal to itself: RadiusDict tests it with !=, so NaN could not
// serve here.
constexpr double kAbsent = -1e300;  // stands for "key not stored"

TRkPtr<CRkDict> AmountDict(int32_t amount) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetLong(FilterKeyObject(kKeySimpleBlurAmount), amount);
    return dict;
}

// kAbsent gives an empty dictionary. Any other value is stored as it stands, NaN and the
// infinities included, so the clamping tests can feed them to the filter.
TRkPtr<CRkDict> RadiusDict(double radius) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    if (radius != kAbsent)
        dict->SetDouble(FilterKeyObject(kKeyGaussianBlurRadius), radius);
    return dict;
}

// The kernel's weights sum to centre + 8, which is the divisor the tests pair with it, so a flat
// area keeps its value. For amount 3 the centre is 8 and the divisor 16. From 1 to 10 the table
// below follows centre = 11 - amount and divisor = 19 - amount.
std::vector<int32_t> BoxKernel(int32_t centre) { return {1, 1, 1, 1, centre, 1, 1, 1, 1}; }

// Runs fn over rect on a copy of the picture and returns the target.
Picture RunFilter(RkFilterRunFn fn, const Picture& picture, const CRkDict* params, const IRect& rect,
                  CRkFilterMgr* run = nullptr) {
    // The target starts as a copy of the source, so pixels the filter leaves alone read back as
    // the source's. The model's functions also start from a copy of the source, which lets whole
    // pictures be compared, not just the filtered rectangle.
    const TRkPtr<CDbImage> source = MakeImage(picture);
    const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
    const FRect area = URect::ToFloat(rect);
    fn(run, *source, *target, params, &area);
    return ReadBack(*target);
}

// SimpleBlur: the amount, the kernel it makes, and the blur filters at
// their fixed amounts, against the model.

TEST(SimpleBlur, AmountsMatchTheModel) {
    // Marks the row that runs with an empty dictionary instead of a stored amount.
    constexpr int32_t kNone = INT32_MIN;
    // The rows on either side of 1 and 10 pin the clamp: 0 and -7 must give the same kernel as 1,
    // and 11 the same as 10.
    const struct {
        int32_t amount, centre, divisor;
        const char* why;
    } kCases[] = {{kNone, 10, 18, "missing reads 0, clamped to 1"},
                  {0, 10, 18, "0 acts as 1"},
                  {-7, 10, 18, "negative acts as 1"},
                  {1, 10, 18, "1 keeps most of the centre"},
                  {3, 8, 16, "the blur filter's amount"},
                  {7, 4, 12, "the blur more filter's amount"},
                  {10, 1, 9, "10 is the box average"},
                  {11, 1, 9, "11 acts as 10"}};
    std::mt19937 random(21);
    const IRect bounds = {-60, 17, 140, 180};
    // Smaller than bounds, so the pixels around it must come back unchanged. It stays at least one
    // pixel inside on each side (bottom 179 against 180), so the 3x3 neighbourhoods never leave
    // the picture here. The clamping at the edges is covered by the run over the full bounds after
    // the loop.
    const IRect part = {-50, 20, 100, 179};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const Picture picture = UBlurModel::RandomPicture(bounds, random);
        const TRkPtr<CRkDict> params = c.amount == kNone ? CRkDict::Create() : AmountDict(c.amount);
        ExpectPixels(RunFilter(&UBlurFilters::SimpleBlur, picture, params.Get(), part),
                     UBlurModel::Convolve(picture, part, BoxKernel(c.centre), 3, c.divisor, 0, true));
    }
    const Picture picture = UBlurModel::RandomPicture(bounds, random);
    // Null parameters must act like a missing amount, that is as amount 1: centre 10, divisor 18.
    ExpectPixels(RunFilter(&UBlurFilters::SimpleBlur, picture, nullptr, bounds),
                 UBlurModel::Convolve(picture, bounds, BoxKernel(10), 3, 18, 0, true));
}

TEST(SimpleBlur, BlurFiltersUseTheirFixedAmounts) {
    std::mt19937 random(4);
    const IRect bounds = {0, 0, 131, 70};
    const Picture picture = UBlurModel::RandomPicture(bounds, random);
    // If a filter did read this amount it would produce the plain box average (centre 1, divisor
    // 9), which the expected kernels 8/16 and 4/12 would expose.
    const TRkPtr<CRkDict> ignored = AmountDict(10);
    ExpectPixels(RunFilter(&CBlurFilter::Run, picture, ignored.Get(), bounds),
                 UBlurModel::Convolve(picture, bounds, BoxKernel(8), 3, 16, 0, true));
    ExpectPixels(RunFilter(&CBlurMoreFilter::Run, picture, ignored.Get(), bounds),
                 UBlurModel::Convolve(picture, bounds, BoxKernel(4), 3, 12, 0, true));

    // Through Apply, which runs over the source's bounds.
    const TRkPtr<CDbImage> source = MakeImage(picture);
    const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
    TRkPtr<CBlurMoreFilter> filter = CBlurMoreFilter::Create();
    // Writes the amount into the filter's own dictionary, so the run through Apply is shown to
    // ignore it as well.
    filter->GetParams()->SetLong(FilterKeyObject(kKeySimpleBlurAmount), 10);
    filter->Apply(nullptr, *source, *target, nullptr, 0);
    ExpectPixels(ReadBack(*target), UBlurModel::Convolve(picture, bounds, BoxKernel(4), 3, 12, 0, true));
}

TEST(SimpleBlur, HandValues) {
    // One opaque black pixel in transparent white: the centre keeps 8/16 of
    // its alpha (127) and mixes half white in; each neighbour gets 1/16 of
    // the alpha (15) and 15/16 of white (239).
    Picture dot{{0, 0, 5, 5}, std::vector<uint32_t>(25, 0x00FFFFFF)};
    dot.At(2, 2) = 0xFF000000;
    const Picture blurred = RunFilter(&CBlurFilter::Run, dot, nullptr, dot.bounds);
    // Worked through for the centre: alpha 255 x 8 / 16 = 127, and each colour channel gets 8
    // white neighbours, 8 x 255 / 16 = 127, so all four bytes are 0x7F.
    EXPECT_EQ(blurred.At(2, 2), 0x7F7F7F7Fu);
    EXPECT_EQ(blurred.At(1, 2), 0x0FEFEFEFu);
    EXPECT_EQ(blurred.At(1, 1), 0x0FEFEFEFu);
    // Two pixels from the dot, so out of reach. The white survives at alpha 0 because the
    // convolution works on the stored colour without weighting it by alpha.
    EXPECT_EQ(blurred.At(0, 0), 0x00FFFFFFu);

    // Amount 10 on a checkerboard: the 3x3 average of five of one colour
    // and four of the other: 5 x 255 / 9 = 141, 4 x 255 / 9 = 113.
    Picture board{{0, 0, 6, 6}, std::vector<uint32_t>(36)};
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x)
            board.At(x, y) = (x + y) % 2 == 0 ? 0xFFFFFFFF : 0xFF000000;
    const TRkPtr<CRkDict> ten = AmountDict(10);
    const Picture box = RunFilter(&UBlurFilters::SimpleBlur, board, ten.Get(), board.bounds);
    // (2, 2) is white and so are its four diagonal neighbours, giving the five; (3, 2) is black,
    // which leaves it the four white side neighbours. Alpha stays 255, as nine opaque pixels are
    // averaged.
    EXPECT_EQ(box.At(2, 2), 0xFF8D8D8Du);
    EXPECT_EQ(box.At(3, 2), 0xFF717171u);
}

TEST(SimpleBlur, NullRectangleIsOutOfMemory) {
    const TRkPtr<CDbImage> source = CDbImage::Create({0, 0, 4, 4}, 0xFF000000);
    const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
    // The four share one function type, so one loop can pin the same exception for each of them.
    const RkFilterRunFn kRuns[] = {&UBlurFilters::SimpleBlur, &CBlurFilter::Run, &CBlurMoreFilter::Run,
                                   &CGaussianBlurFilter::Run};
    for (RkFilterRunFn fn : kRuns)
        EXPECT_THROW(fn(nullptr, *source, *target, nullptr, nullptr), EOutOfMem);
}

// GaussianBlur: the radius as read and clamped, the blur against the
// model, the average fill of the largest radii, and cancellation.

TEST(GaussianBlur, RadiusIsReadAndClamped) {
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    // Expected range is 0.1 to 250. The comparison is exact, which holds because a radius inside
    // the range must be returned unchanged and the limits are the same literals.
    const struct {
        double stored, want;
        const char* why;
    } kCases[] = {{kAbsent, 0.1, "missing reads 0"}, {0, 0.1, "0 reads as 0.1"}, {-5, 0.1, "negative"},
                  {kNaN, 0.1, "NaN counts as absent"}, {4.1, 4.1, "default"}, {250, 250, "largest"},
                  {1e9, 250, "above 250"}, {kInf, 250, "infinite"}, {-kInf, 0.1, "minus infinite"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(CGaussianBlurFilter::GetRadius(RadiusDict(c.stored).Get()), c.want);
    }
    EXPECT_EQ(CGaussianBlurFilter::GetRadius(nullptr), 0.1);
    TRkPtr<CRkDict> text = CRkDict::Create();
    // A value of the wrong type under the radius key: text must not be parsed as a number, and
    // reads as if the key were missing.
    text->SetValue(FilterKeyObject(kKeyGaussianBlurRadius), CRkString::FromLiteral(u"nan"));
    EXPECT_EQ(CGaussianBlurFilter::GetRadius(text.Get()), 0.1) << "a stored \"nan\"";
}

TEST(GaussianBlur, MatchesTheModel) {
    // sigma is what the model is given: the radius held between 0.1 and 70. The 200 row is the
    // upper end of the blurring range, since 201 already takes the average fill tested further
    // down.
    const struct {
        double radius, sigma;
        const char* why;
    } kCases[] = {{0, 0.1, "0 blurs at 0.1"}, {0.6, 0.6, "small"}, {1.5, 1.5, "one and a half"},
                  {4.1, 4.1, "default"}, {9.3, 9.3, "wider"}, {100, 70, "above 70 blurs like 70"},
                  {200, 70, "200 still blurs like 70"}};
    std::mt19937 random(31);
    // Places across a 64,000-pixel canvas, one per case in turn.
    const IRect kPlaces[] = {{1000, -20, 1090, 50}, {63910, 63930, 64000, 64000}, {-64000, -63990, -63910, -63920}};
    int place = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const IRect bounds = kPlaces[place++ % 3];
        // How much of the picture outside part changes depends on the reach, ceil(3 sigma). At 0.6
        // the reach is 2, so the first 8 columns must stay as the source; at 70 it is 210 and the
        // whole 90 x 70 picture is blurred.
        const IRect part = {bounds.left + 10, bounds.top + 10, bounds.right - 30, bounds.bottom - 20};
        const Picture picture = UBlurModel::RandomPicture(bounds, random);
        const TRkPtr<CRkDict> params = RadiusDict(c.radius);
        // Rounding of near-halves may differ by one between sum orders.
        ExpectPixels(RunFilter(&CGaussianBlurFilter::Run, picture, params.Get(), part),
                     UBlurModel::Gaussian(picture, part, c.sigma), 1);
        // A step from black to white shows the blur's width even where the
        // noise above averages out.
        Picture step{{0, 0, 600, 2}, std::vector<uint32_t>(1200, 0xFF000000)};
        // The edge at 300 leaves room for the widest ramp: sigma 70 reaches 210 pixels, from 90 to
        // 510, well within the 600. Both rows are alike, so the column pass has nothing to change
        // and only the row pass shows.
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 300; x < 600; ++x)
                step.At(x, y) = 0xFFFFFFFF;
        ExpectPixels(RunFilter(&CGaussianBlurFilter::Run, step, params.Get(), step.bounds),
                     UBlurModel::Gaussian(step, step.bounds, c.sigma), 1);
    }
}

TEST(GaussianBlur, ProgressBandsGiveTheSamePixels) {
    std::mt19937 random(32);
    const IRect bounds = {0, 0, 300, 260};
    const Picture picture = UBlurModel::RandomPicture(bounds, random);
    const TRkPtr<CRkDict> params = RadiusDict(4.1);
    CRecordingProgress progress;
    // The manager is given the address of progress, which is declared first and therefore
    // destroyed after it.
    const TRkPtr<CRkFilterMgr> run = CRkFilterMgr::Create(nullptr, &progress);
    const IRect part = {10, 10, 290, 250};
    const Picture banded = RunFilter(&CGaussianBlurFilter::Run, picture, params.Get(), part, run.Get());
    // Compares two runs of the filter, so the tolerance of 1 used against the model is not passed:
    // splitting the work into bands may not change even the rounding.
    ExpectPixels(banded, RunFilter(&CGaussianBlurFilter::Run, picture, params.Get(), part));
    // The blurred part is the whole picture (the reach of 13 meets its
    // edges): 3 bands of rows and 3 of columns.
    EXPECT_EQ(progress.GetMaximum(), 6);
    EXPECT_EQ(progress.GetPosition(), 6);
    EXPECT_EQ(progress.polls, 6);
}

TEST(GaussianBlur, CancelledRunLeavesTheTargetAsItWas) {
    // The two radii take different paths, 4.1 the Gaussian and 250 the average fill, and both must
    // honour a cancel.
    for (const double radius : {4.1, 250.0}) {
        SCOPED_TRACE(radius);
        const TRkPtr<CDbImage> source = CDbImage::Create({0, 0, 200, 150}, 0xFF000000);
        source->FillRect({0, 0, 100, 150}, 0xFFFFFFFF, 1);
        // Blue occurs nowhere in the black and white source, so any pixel written before the
        // cancel would show up.
        const TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 200, 150}, 0xFF0000FF);
        CRecordingProgress progress(1);
        const TRkPtr<CRkFilterMgr> run = CRkFilterMgr::Create(nullptr, &progress);
        const FRect all = {0, 0, 200, 150};
        EXPECT_THROW(CGaussianBlurFilter::Run(run.Get(), *source, *target, RadiusDict(radius).Get(), &all),
                     EUserCanceled);
        // Starts at a value other than the expected blue, so the last check passes only if
        // CheckForMono stored a colour.
        uint32_t colour = 0;
        EXPECT_TRUE(UImageUtils::CheckForMono(*target, {0, 0, 200, 150}, colour));
        EXPECT_EQ(colour, 0xFF0000FFu);
    }
}

TEST(GaussianBlur, LargestRadiiFillWithTheAlphaWeightedAverage) {
    // Stops the test at once, because the expected pictures below are computed with threshold 0
    // and would be wrong for another setting.
    ASSERT_EQ(UPrefs::GetLivePrefs(), nullptr) << "the trim threshold is 0 without preferences";
    // In the last row the visible pixels span the box (1, 1, 3, 3). Their alphas are 128, 64 and
    // 255, 447 in total, so red is 128 x 255 / 447 = 73, green 255 x 255 / 447 = 145 and blue 64 x
    // 255 / 447 = 36, truncated. The transparent white hole in the box is filled with this colour
    // but adds nothing to it. Radius 201 is just past the last radius that still blurs.
    const struct {
        Picture picture;
        double radius;
        const char* why;
    } kCases[] = {
        {{{0, 0, 3, 1}, {0xFFFF0000, 0x00FFFFFF, 0xFFFF0000}}, 250, "transparent colour does not count"},
        {{{5, 5, 9, 8}, std::vector<uint32_t>(12, 0xFFFF0000)}, 1000, "opaque red stays red"},
        {{{0, 0, 4, 4},
          {0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x80FF0000, 0x400000FF, 0x00000000,
           0x00000000, 0x00FFFFFF, 0xFF00FF00, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000}},
         201,
         "only the trimmed extent, holes and all, becomes opaque"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CRkDict> params = RadiusDict(c.radius);
        // The rectangle plays no part: one pixel's worth still fills all.
        const IRect pixel = {c.picture.bounds.left, c.picture.bounds.top, c.picture.bounds.left + 1,
                             c.picture.bounds.top + 1};
        // In the last row the one-pixel rectangle at (0, 0) even lies outside the box that gets
        // filled.
        ExpectPixels(RunFilter(&CGaussianBlurFilter::Run, c.picture, params.Get(), pixel),
                     UBlurModel::AverageFill(c.picture, 0));
    }
    // The first case by hand: red weighted by alpha is pure red.
    EXPECT_EQ(RunFilter(&CGaussianBlurFilter::Run, kCases[0].picture, RadiusDict(250).Get(), {0, 0, 3, 1}).At(1, 0),
              0xFFFF0000u);

    std::mt19937 random(41);
    Picture noisy = UBlurModel::RandomPicture({-30, 40, 70, 120}, random);
    for (int32_t x = -30; x < 70; ++x)
        noisy.At(x, 40) &= 0x00FFFFFF;  // a transparent top row is trimmed away
    // Clearing only the alpha keeps the row's colours in place, so a filter that went by colour
    // instead of alpha would fill row 40 too.
    ExpectPixels(RunFilter(&CGaussianBlurFilter::Run, noisy, RadiusDict(240).Get(), noisy.bounds),
                 UBlurModel::AverageFill(noisy, 0));
}

TEST(GaussianBlur, AffectedRectangle) {
    // The growths fit ceil(2.5 x radius) with the radius held between 0.1 and 70: 4.1 gives 10.25,
    // hence 11, while 100 and 70 both give 175. A missing radius reads 0.1 and still grows by 1.
    const struct {
        double radius;
        int32_t grow;
    } kCases[] = {{4.1, 11}, {100, 175}, {70, 175}, {2, 5}, {0.1, 1}, {kAbsent, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.radius);
        TRkPtr<CGaussianBlurFilter> filter = CGaussianBlurFilter::Create();
        filter->SetParams(RadiusDict(c.radius));
        IRect rect = {10, 20, 30, 40};
        // The same variable is input and output, so the result has to be right even when writing
        // it overwrites the rectangle being read.
        filter->GetAffectedRect(nullptr, rect, rect);
        EXPECT_TRUE(rect.left == 10 - c.grow && rect.top == 20 - c.grow && rect.right == 30 + c.grow &&
                    rect.bottom == 40 + c.grow);
    }
    TRkPtr<CGaussianBlurFilter> filter = CGaussianBlurFilter::Create();
    filter->SetParams(nullptr);
    IRect edge{};
    // With null parameters the growth is 1, and the edges must saturate instead of wrapping:
    // INT32_MIN - 1 stays INT32_MIN, and INT32_MIN + 1 and INT32_MAX - 1 land exactly on the
    // limits.
    filter->GetAffectedRect(nullptr, {INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1}, edge);
    EXPECT_TRUE(edge.left == INT32_MIN && edge.top == INT32_MIN && edge.right == INT32_MAX &&
                edge.bottom == INT32_MAX);
}

TEST(GaussianBlur, InterpolateParams) {
    // The wanted value is own + t x (other - own), then clamped to 0.1 to 250. For t = 100 that is
    // 2 + 100 x 8 = 802, so 250; for t = -1 it is -6, so 0.1. A missing own radius enters as 0.1:
    // 0.1 + 0.5 x 9.9 = 5.05. t itself is not limited to 0 to 1.
    const struct {
        double own, other, t, want;
        const char* why;
    } kCases[] = {{2, 10, 0.5, 6, "halfway"}, {2, 10, 2, 18, "beyond the other"},
                  {2, 10, 100, 250, "clamped above"}, {2, 10, -1, 0.1, "clamped below"},
                  {2, 10, 0, 2, "t = 0 is this filter"}, {kAbsent, 10, 0.5, 5.05, "own missing reads 0.1"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CGaussianBlurFilter> filter = CGaussianBlurFilter::Create();
        filter->SetParams(RadiusDict(c.own));
        TRkPtr<CRkDict> other = RadiusDict(c.other);
        // A key the Gaussian has no use for, added to show that the result starts from other's
        // contents. The checks below also require a separate dictionary and an unchanged other.
        other->SetLong(FilterKeyObject(kKeySimpleBlurAmount), 7);
        const TRkPtr<CRkDict> result = filter->InterpolateParams(other.Get(), c.t);
        ASSERT_TRUE(result);
        EXPECT_NE(result.Get(), other.Get());
        EXPECT_NEAR(result->GetDouble(FilterKey(kKeyGaussianBlurRadius)), c.want, 1e-12);
        EXPECT_EQ(result->GetLong(FilterKey(kKeySimpleBlurAmount)), 7) << "other keys come from other";
        EXPECT_EQ(other->GetDouble(FilterKey(kKeyGaussianBlurRadius)), c.other);
    }
    TRkPtr<CGaussianBlurFilter> filter = CGaussianBlurFilter::Create();
    // No usable other gives a null result here, not an exception, so callers have to test for it.
    EXPECT_FALSE(filter->InterpolateParams(nullptr, 0.5));
    EXPECT_FALSE(filter->InterpolateParams(AmountDict(3).Get(), 0.5)) << "other lacks the radius";
    // A NaN t makes the interpolated radius NaN, which must end at the lower limit instead of
    // being stored.
    const TRkPtr<CRkDict> nan = filter->InterpolateParams(RadiusDict(10).Get(), std::nan(""));
    ASSERT_TRUE(nan);
    EXPECT_EQ(nan->GetDouble(FilterKey(kKeyGaussianBlurRadius)), 0.1);
}

TEST(GaussianBlur, ParamsEqual) {
    // Equal radii are held in separate dictionaries, so the comparison must go by value and not by
    // address. These pointers also keep alive the raw ones in the table.
    const TRkPtr<CRkDict> four = RadiusDict(4), alsoFour = RadiusDict(4), five = RadiusDict(5),
                          none = RadiusDict(kAbsent), alsoNone = RadiusDict(kAbsent);
    // Two null dictionaries count as equal, but two that both lack the radius do not.
    const struct {
        const CRkDict *a, *b;
        bool want;
        const char* why;
    } kCases[] = {{nullptr, nullptr, true, "both null"}, {four.Get(), nullptr, false, "one null"},
                  {nullptr, four.Get(), false, "the other null"}, {four.Get(), alsoFour.Get(), true, "equal"},
                  {four.Get(), five.Get(), false, "different"}, {none.Get(), alsoNone.Get(), false, "both lack it"},
                  {four.Get(), none.Get(), false, "one lacks it"}};
    const TRkPtr<CGaussianBlurFilter> filter = CGaussianBlurFilter::Create();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(filter->ParamsEqual(c.a, c.b), c.want);
    }
}

TEST(GaussianBlur, DefaultParams) {
    const TRkPtr<CRkDict> defaults = CGaussianBlurFilter::Create()->GetDefaultParams();
    // The two entries are the radius and the filter's class id, checked below.
    EXPECT_EQ(defaults->GetCount(), 2);
    EXPECT_EQ(defaults->GetDouble(FilterKey(kKeyGaussianBlurRadius)), 4.1);
    EXPECT_TRUE(UGuid::IsEqual(defaults->GetGUID(EffectKey(kKeyEffectZelID)), kPixelFilters[kFilterGaussianBlur].classId));
    // The blurs without parameters give the base's empty dictionary.
    EXPECT_EQ(CBlurFilter::Create()->GetDefaultParams()->GetCount(), 0);
}

TEST(GaussianBlur, ApplyReadsItsOwnDictionary) {
    std::mt19937 random(51);
    const IRect bounds = {0, 0, 40, 30};
    const Picture picture = UBlurModel::RandomPicture(bounds, random);
    const TRkPtr<CDbImage> source = MakeImage(picture);
    const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
    TRkPtr<CGaussianBlurFilter> filter = CGaussianBlurFilter::Create();
    // 2.5 differs from the default 4.1, so the expected pixels appear only if Apply uses the
    // dictionary set here.
    filter->SetParams(RadiusDict(2.5));
    filter->Apply(nullptr, *source, *target, nullptr, 0);
    ExpectPixels(ReadBack(*target), UBlurModel::Gaussian(picture, bounds, 2.5), 1);
}

}  // namespace
