/*
 * Runs four pixel filters (brightness with contrast, invert, motion blur and add noise) and checks
 * both the pixels they give and how they treat their parameters. Pixel tests pass a picture, a
 * parameter dictionary and a rectangle to the static Run through RunFilter, then compare the
 * result with hand-worked rows or with UPixelFilterModel on random pictures. Add noise has no
 * model here, so it is held to properties such as kept alpha, bounded change and repeatability.
 * Parameter tests work on a filter object instead, where SetParams supplies the starting side that
 * InterpolateParams blends from. Generators have fixed seeds, so a failure repeats, but adding a
 * case changes the pictures drawn after it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "appearance/filters/blur_model.h"
#include "appearance/filters/brightness_filter.h"
#include "appearance/filters/filter_keys.h"
#include "appearance/filters/filter_test_support.h"
#include "appearance/filters/pixel_filter_model.h"
#include "appearance/filters/pixel_op_filters.h"
#include "document/bitmap/image_filters.h"
#include "document/look/effect_keys.h"
#include "framework/core/guid_compare.h"

namespace {

using UBlurModel::Picture;
using UFilterTest::CRecordingProgress;
using UFilterTest::ExpectPixels;
using UFilterTest::MakeImage;
using UFilterTest::ReadBack;
using UFilterTest::RunFilter;

using UFilterTest::kAbsent;
using UFilterTest::LongDict;


// Passing kAbsent for a value stands for a dictionary without that key, which is how the
// missing-key cases below are built.
TRkPtr<CRkDict> BrightnessDict(int32_t brightness, int32_t contrast) {
    return LongDict({{kKeyBrightnessAmount, brightness}, {kKeyContrastAmount, contrast}});
}

// Makes a picture one pixel high with its top left corner at 0, 0. Right and bottom are exclusive,
// so two pixels give the bounds 0, 0, 2, 1.
Picture Row(std::initializer_list<uint32_t> pixels) {
    return {{0, 0, int32_t(pixels.size()), 1}, std::vector<uint32_t>(pixels)};
}

// Brightness and contrast.

TEST(Brightness, HandValues) {
    // Contrast works about a level m, the mean brightness of the source pixels that are not fully
    // transparent. Pure red weighs 77 of 255, so with contrast 100 its red channel stays 255 and
    // its zero channels stay 0, while the transparent blue pixel has no say in m. Greys 77 and 76
    // also give m = 77, and the first reaches the level and turns white while the second turns
    // black. With -50, greys 200 and 100 have m = 150 and move halfway to it, to 175 and 125.
    const struct {
        Picture picture;
        int32_t brightness, contrast;
        Picture want;
        const char* why;
    } kCases[] = {
        {Row({0xFFC8C8C8}), 100, 0, Row({0xFFFFFFFF}), "200 + 100 clamps to 255"},
        {Row({0xFF323232}), -100, 0, Row({0xFF000000}), "50 - 100 clamps to 0"},
        {Row({0xFF8A8A8A, 0xFF767676}), 0, 50, Row({0xFF949494, 0xFF6C6C6C}), "gain 1 about 128: 138, 118"},
        {Row({0xFF646464, 0xFF646464}), 50, 100, Row({0xFFFFFFFF, 0xFFFFFFFF}), "m from the source: 150 >= 100"},
        {Row({0xFFFF0000, 0x000000FF}), 0, 100, Row({0xFFFF0000, 0x000000FF}), "only red counts: m = 77"},
        {Row({0xFF4D4D4D, 0xFF4C4C4C}), 0, 100, Row({0xFFFFFFFF, 0xFF000000}), "the level itself is 255"},
        {Row({0xFFFF0000, 0x80FF0000}), 0, -100, Row({0xFF4D4D4D, 0x804D4D4D}), "-100 flattens to m, alpha kept"},
        {Row({0xFFC8C8C8, 0xFF646464}), 0, -50, Row({0xFFAFAFAF, 0xFF7D7D7D}), "-50 halves the distance to 150"},
        {Row({0x00808080}), 10, 50, Row({0x008A8A8A}), "nothing opaque: brightness only"},
        {Row({0x80102030}), kAbsent, kAbsent, Row({0x80102030}), "missing keys change nothing"},
        {Row({0xFF102030}), 1000, 0, Row({0xFF748494}), "brightness clamps to 100"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // Some rows carry values out of range or kAbsent, so clamping and defaults are exercised
        // inside Run and not in the test.
        const TRkPtr<CRkDict> params = BrightnessDict(c.brightness, c.contrast);
        ExpectPixels(RunFilter(&CBrightnessFilter::Run, c.picture, params.Get(), c.picture.bounds), c.want);
    }
}

// Compares the filter with the model over 44 parameter pairs, among them brightness -120 and
// contrast 150, which lie outside the range of -100 to 100.
TEST(Brightness, MatchesTheModelOnRandomImages) {
    std::mt19937 random(571);
    // One place starts at the origin and the others touch coordinates 64000 and -64000, so an
    // index computed from absolute instead of bounds-relative positions would show up.
    const IRect kPlaces[] = {{0, 0, 50, 40}, {63950, 63970, 64000, 64000}, {-64000, -64000, -63960, -63975}};
    int place = 0;
    for (const int32_t contrast : {-100, -73, -1, 0, 1, 20, 50, 77, 99, 100, 150})
        for (const int32_t brightness : {-120, -30, 0, 45}) {
            SCOPED_TRACE(testing::Message() << "brightness " << brightness << " contrast " << contrast);
            // Four brightness values against three places make each contrast meet every place at
            // least once.
            const IRect bounds = kPlaces[place++ % 3];
            // The part is inset by a different amount on each side, so swapped edges can't cancel
            // out, and the pixels in the margin are compared as well.
            const IRect part = {bounds.left + 2, bounds.top + 3, bounds.right - 5, bounds.bottom - 1};
            const Picture picture = UBlurModel::RandomPicture(bounds, random);
            ExpectPixels(RunFilter(&CBrightnessFilter::Run, picture, BrightnessDict(brightness, contrast).Get(), part),
                         UPixelFilterModel::Brightness(picture, part, brightness, contrast));
        }
}

// Tests the two helpers without an image. The gain multiplies the distance from the level: at
// contrast 50 it is 1.0, so 138 against 128 becomes 138 + 10 = 148.
TEST(Brightness, ContrastChannelAndGains) {
    EXPECT_EQ(CBrightnessFilter::Gain(1), 0.01);
    EXPECT_EQ(CBrightnessFilter::Gain(50), 1.0);
    EXPECT_EQ(CBrightnessFilter::Gain(67), 2.0);
    EXPECT_EQ(CBrightnessFilter::Gain(99), 9.8);
    // With contrast 1, 178 lies 50 above the level and moves by 50 x 0.01 = 0.5, and 178.5 rounds
    // up to 179. With contrast 99 the gain of 9.8 drives 200 and 100 past both ends, so they clamp
    // to 255 and 0. Contrast 100 is a plain threshold, where a value equal to the level gives 255.
    const struct {
        int32_t contrast, value;
        double level;
        int32_t want;
    } kCases[] = {{100, 128, 128, 255}, {100, 127, 128, 0},  {50, 138, 128, 148}, {50, 118, 128, 108},
                  {99, 200, 128, 255},  {99, 100, 128, 0},   {1, 178, 128, 179},  {10, 170, 128, 175},
                  {10, 123, 128, 122}};
    for (const auto& c : kCases)
        EXPECT_EQ(CBrightnessFilter::ContrastChannel(c.contrast, c.value, c.level), c.want)
            << c.contrast << " " << c.value;
}

// Cancelling surfaces as EUserCanceled out of Run, and the target keeps the work done so far, with
// no rollback.
TEST(Brightness, ProgressAndCancelAfterARow) {
    std::mt19937 random(572);
    const Picture picture = UBlurModel::RandomPicture({0, 0, 20, 6}, random);
    const TRkPtr<CDbImage> source = MakeImage(picture);
    // The target starts as a copy of the source, so rows the filter never reaches can be told from
    // rows it wrote.
    const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
    // The recorder cancels at position 2. The filter reports one step for each row, so the maximum
    // is the height, 6.
    CRecordingProgress progress(2);
    const TRkPtr<CRkFilterMgr> run = CRkFilterMgr::Create(nullptr, &progress);
    const FRect all = {0, 0, 20, 6};
    EXPECT_THROW(CBrightnessFilter::Run(run.Get(), *source, *target, BrightnessDict(40, 30).Get(), &all),
                 EUserCanceled);
    EXPECT_EQ(progress.GetMaximum(), 6);
    EXPECT_EQ(progress.GetPosition(), 2);
    // The two rows done stay; the rest is the source.
    const Picture done = UPixelFilterModel::Brightness(picture, picture.bounds, 40, 30);
    // Rows 0 and 1 come from a model run over the whole picture, because the contrast level
    // depends on all of it and not just on the finished rows.
    Picture want = picture;
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 20; ++x)
            want.At(x, y) = done.At(x, y);
    ExpectPixels(ReadBack(*target), want);
    // With neither a dictionary nor a rectangle, Run throws EOutOfMem.
    EXPECT_THROW(CBrightnessFilter::Run(nullptr, *source, *target, nullptr, nullptr), EOutOfMem);
}

// Covers defaults, comparison and interpolation. Comparison is strict here: a key missing from
// both sides, or two null dictionaries, count as unequal, while motion blur and add noise treat
// two nulls as equal.
TEST(Brightness, ParameterOperations) {
    const TRkPtr<CBrightnessFilter> filter = CBrightnessFilter::Create();
    const CRkDict* defaults = filter->PeekParams();
    EXPECT_EQ(defaults->GetLong(FilterKey(kKeyBrightnessAmount)), 0);
    EXPECT_EQ(defaults->GetLong(FilterKey(kKeyContrastAmount)), 0);
    EXPECT_TRUE(UGuid::IsEqual(defaults->GetGUID(EffectKey(kKeyEffectZelID)), filter->GetGuid()));
    EXPECT_TRUE(filter->HasEditableParams());
    EXPECT_FALSE(filter->GetTraitB());

    EXPECT_TRUE(filter->ParamsEqual(BrightnessDict(3, 4).Get(), BrightnessDict(3, 4).Get()));
    EXPECT_FALSE(filter->ParamsEqual(BrightnessDict(3, 4).Get(), BrightnessDict(3, 5).Get()));
    EXPECT_FALSE(filter->ParamsEqual(BrightnessDict(3, kAbsent).Get(), BrightnessDict(3, kAbsent).Get()));
    EXPECT_FALSE(filter->ParamsEqual(nullptr, nullptr));

    // t is held to 0 .. 1, so -1 gives the filter's own value and 2 the other one. The result is
    // cut towards zero: 10 to 20 at 0.55 is 15.5 and gives 15, and -10 to 10 at 0.33 is -3.4 and
    // gives -3, where a floor would give -4.
    const struct {
        int32_t own, other;
        double t;
        int32_t want;
    } kCases[] = {{10, 20, 0.55, 15}, {10, 20, -1, 10}, {10, 20, 2, 20}, {-10, 10, 0.33, -3}};
    for (const auto& c : kCases) {
        // The same number goes into both keys, so one table checks brightness and contrast alike.
        filter->SetParams(BrightnessDict(c.own, c.own));
        const TRkPtr<CRkDict> got = filter->InterpolateParams(BrightnessDict(c.other, c.other).Get(), c.t);
        EXPECT_EQ(got->GetLong(FilterKey(kKeyBrightnessAmount)), c.want) << c.t;
        EXPECT_EQ(got->GetLong(FilterKey(kKeyContrastAmount)), c.want) << c.t;
    }
    // Without both keys on both sides: a plain copy of other.
    filter->SetParams(BrightnessDict(10, kAbsent));
    EXPECT_EQ(filter->InterpolateParams(BrightnessDict(20, 30).Get(), 0.5)->GetLong(FilterKey(kKeyBrightnessAmount)),
              20);
    // A null other side yields null here, while motion blur and add noise throw EOutOfMem for it.
    EXPECT_EQ(filter->InterpolateParams(nullptr, 0.5), nullptr);
}

// Invert.

TEST(Invert, HandValuesAndTwiceIsTheIdentity) {
    // Each colour channel becomes 255 minus itself, so 0x33 turns into 0xCC, and alpha is kept. A
    // pixel with alpha 0 keeps its colour as well.
    const Picture one = Row({0x80336699, 0xFF000000, 0x01FFFFFF, 0x00123456});
    ExpectPixels(RunFilter(&CInvertFilter::Run, one, nullptr, one.bounds),
                 Row({0x80CC9966, 0xFFFFFFFF, 0x01000000, 0x00123456}));
    std::mt19937 random(573);
    const IRect bounds = {-64000, 63950, -63930, 64000};
    const Picture picture = UBlurModel::RandomPicture(bounds, random);
    const IRect part = {bounds.left + 5, bounds.top + 5, bounds.right - 10, bounds.bottom - 3};
    const Picture once = RunFilter(&CInvertFilter::Run, picture, nullptr, part);
    ExpectPixels(once, UPixelFilterModel::Invert(picture, part));
    // The second run takes the output of the first over the same part. It restores the source
    // exactly only if alpha and the pixels outside the part were left alone both times.
    ExpectPixels(RunFilter(&CInvertFilter::Run, once, nullptr, part), picture);
}

// The flag tells whether the rectangle of the latest run contained the whole image. It is shared
// by all invert filters, so it has to be read before the next run of any of them.
TEST(Invert, LastRunCoveredImage) {
    const TRkPtr<CInvertFilter> filter = CInvertFilter::Create();
    const TRkPtr<CInvertFilter> other = CInvertFilter::Create();
    EXPECT_EQ(filter->PeekParams(), nullptr);
    EXPECT_FALSE(filter->HasEditableParams());
    const TRkPtr<CDbImage> image = CDbImage::Create({10, 10, 30, 20}, 0xFF102030);
    // The image spans 10, 10 to 30, 20. A larger rectangle still covers it, one that stops at 29
    // misses the last column, and one with its edges reversed covers nothing.
    const struct {
        FRect rect;
        bool covered;
    } kCases[] = {{{10, 10, 30, 20}, true}, {{0, 0, 100, 100}, true}, {{10, 10, 29, 20}, false},
                  {{30, 20, 10, 10}, false}};
    for (const auto& c : kCases) {
        const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*image);
        CInvertFilter::Run(nullptr, *image, *target, nullptr, &c.rect);
        // One flag for every invert filter.
        EXPECT_EQ(filter->LastRunCoveredImage(), c.covered);
        EXPECT_EQ(other->LastRunCoveredImage(), c.covered);
    }
    // Apply goes over the source's bounds.
    const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*image);
    // The last case above left the flag false, so the true expected next can only come from this
    // call.
    filter->Apply(nullptr, *image, *target, nullptr, 0);
    EXPECT_TRUE(filter->LastRunCoveredImage());
    EXPECT_EQ(target->GetPixel(15, 15), 0xFFEFDFCFu);
    // Invert needs no parameters, as the runs above show, so the null rectangle is what makes this
    // throw.
    EXPECT_THROW(CInvertFilter::Run(nullptr, *image, *target, nullptr, nullptr), EOutOfMem);
}

// Motion blur.

TEST(MotionBlur, HandValues) {
    // A lone white pixel shows which neighbours are read. At distance 2 three pixels are averaged,
    // 255 / 3 = 85 = 0x55, and at distance 1 two are, where 127.5 is cut to 0x7F.
    const Picture dot = Row({0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFF000000});
    // Blue, blue, black from top to bottom tells up from down. At 90 the bottom pixel averages
    // with the one above and becomes 0x7F, and at -90 the middle pixel averages with the one
    // below. The top pixel at 90 stays full blue, so a sample beyond the edge does not darken it.
    const Picture column = {{0, 0, 1, 3}, {0xFF0000FF, 0xFF0000FF, 0xFF000000}};
    const struct {
        Picture picture;
        int32_t angle, distance;
        Picture want;
        const char* why;
    } kCases[] = {
        // Each pixel averages those to its right, so the trail of a dot
        // grows to the left.
        {dot, 0, 2, Row({0xFF555555, 0xFF555555, 0xFF555555, 0xFF000000, 0xFF000000}), "angle 0"},
        {dot, 180, 2, Row({0xFF000000, 0xFF000000, 0xFF555555, 0xFF555555, 0xFF555555}), "angle 180"},
        {dot, -180, 1, Row({0xFF000000, 0xFF000000, 0xFF7F7F7F, 0xFF7F7F7F, 0xFF000000}), "-180 is 180"},
        {dot, 0, 0, dot, "distance 0 copies"},
        {dot, 0, -10, dot, "negative distance copies"},
        {column, 90, 1, {{0, 0, 1, 3}, {0xFF0000FF, 0xFF0000FF, 0xFF00007F}}, "90 reaches the full distance"},
        {column, 450, 1, {{0, 0, 1, 3}, {0xFF0000FF, 0xFF0000FF, 0xFF00007F}}, "450 is 90"},
        {column, -90, 1, {{0, 0, 1, 3}, {0xFF0000FF, 0xFF00007F, 0xFF000000}}, "-90 is 270"},
        {Row({0x00FFFFFF, 0xFF808080}), 0, 0, Row({0x00000000, 0xFF808080}), "transparent counts as 0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CRkDict> params = LongDict({{kKeyMotionBlurAngle, c.angle}, {kKeyMotionBlurDistance, c.distance}});
        ExpectPixels(RunFilter(&CMotionBlurFilter::Run, c.picture, params.Get(), c.picture.bounds), c.want);
    }
}

// Angles -45 and 720 are there to check wrapping against the model on real pictures, along with
// slanted directions that the hand-worked rows don't reach.
TEST(MotionBlur, MatchesTheModelOnRandomImages) {
    std::mt19937 random(574);
    const IRect kPlaces[] = {{0, 0, 45, 35}, {63960, 63970, 64000, 64000}, {-64000, 100, -63955, 130}};
    int place = 0;
    for (const int32_t angle : {0, 30, 45, 90, 135, 200, 270, 333, -45, 720})
        for (const int32_t distance : {1, 4, 13}) {
            SCOPED_TRACE(testing::Message() << "angle " << angle << " distance " << distance);
            const IRect bounds = kPlaces[place++ % 3];
            // The inset leaves source pixels around the part, and the comparison includes that
            // margin.
            const IRect part = {bounds.left + 4, bounds.top + 2, bounds.right - 3, bounds.bottom - 6};
            const Picture picture = UBlurModel::RandomPicture(bounds, random);
            const TRkPtr<CRkDict> params = LongDict({{kKeyMotionBlurAngle, angle}, {kKeyMotionBlurDistance, distance}});
            ExpectPixels(RunFilter(&CMotionBlurFilter::Run, picture, params.Get(), part),
                         UPixelFilterModel::Motion(picture, part, angle, distance));
        }
}

// Covers defaults, comparison, interpolation and the area the blur can reach.
TEST(MotionBlur, ParameterOperations) {
    const TRkPtr<CMotionBlurFilter> filter = CMotionBlurFilter::Create();
    EXPECT_EQ(filter->PeekParams()->GetLong(FilterKey(kKeyMotionBlurAngle)), 90);
    EXPECT_EQ(filter->PeekParams()->GetLong(FilterKey(kKeyMotionBlurDistance)), 10);
    EXPECT_TRUE(UGuid::IsEqual(filter->PeekParams()->GetGUID(EffectKey(kKeyEffectZelID)), filter->GetGuid()));
    EXPECT_TRUE(filter->HasEditableParams());
    EXPECT_TRUE(filter->GetTraitB());
    const auto dict = [](int32_t angle, int32_t distance) {
        return LongDict({{kKeyMotionBlurAngle, angle}, {kKeyMotionBlurDistance, distance}});
    };
    EXPECT_TRUE(filter->ParamsEqual(nullptr, nullptr));
    EXPECT_FALSE(filter->ParamsEqual(dict(1, 2).Get(), nullptr));
    EXPECT_TRUE(filter->ParamsEqual(dict(1, 2).Get(), dict(1, 2).Get()));
    EXPECT_FALSE(filter->ParamsEqual(dict(1, 2).Get(), dict(1, 3).Get()));
    EXPECT_FALSE(filter->ParamsEqual(dict(1, 2).Get(), dict(0, 2).Get()));

    // No SetParams has been called yet, so blending starts from the defaults, angle 90 and
    // distance 10. Halfway to 0 and 15 is 45 and 12.5.
    const TRkPtr<CRkDict> half = filter->InterpolateParams(dict(0, 15).Get(), 0.5);
    EXPECT_EQ(half->GetLong(FilterKey(kKeyMotionBlurAngle)), 45);
    EXPECT_EQ(half->GetLong(FilterKey(kKeyMotionBlurDistance)), 12) << "12.5 floors";
    // 90 moved by 0.05 towards 0 is 85.5, which becomes 85.
    EXPECT_EQ(filter->InterpolateParams(dict(0, 0).Get(), 0.05)->GetLong(FilterKey(kKeyMotionBlurAngle)), 85);
    // Unlike in the brightness filter, t is not clamped: going from 90 towards 91 at -0.5 runs
    // backwards to 89.5.
    EXPECT_EQ(filter->InterpolateParams(dict(91, 0).Get(), -0.5)->GetLong(FilterKey(kKeyMotionBlurAngle)), 89)
        << "89.5 floors";
    EXPECT_THROW(filter->InterpolateParams(nullptr, 0.5), EOutOfMem);

    // The rectangle grows by the distance on all four sides whatever the angle, and a negative
    // distance adds nothing. Sums saturate instead of wrapping: -5 - INT32_MAX stops at INT32_MIN,
    // while 0 - INT32_MAX still fits and stays exact.
    const struct {
        int32_t distance;
        IRect in, want;
    } kRects[] = {{10, {0, 0, 10, 10}, {-10, -10, 20, 20}},
                  {-10, {0, 0, 10, 10}, {0, 0, 10, 10}},
                  {INT32_MAX, {-5, 0, 10, INT32_MAX}, {INT32_MIN, -INT32_MAX, INT32_MAX, INT32_MAX}}};
    for (const auto& c : kRects) {
        filter->SetParams(dict(0, c.distance));
        IRect out;
        filter->GetAffectedRect(nullptr, c.in, out);
        EXPECT_EQ(out.left, c.want.left) << c.distance;
        EXPECT_EQ(out.top, c.want.top) << c.distance;
        EXPECT_EQ(out.right, c.want.right) << c.distance;
        EXPECT_EQ(out.bottom, c.want.bottom) << c.distance;
    }
    const TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 4, 4}, 0xFF000000);
    EXPECT_THROW(CMotionBlurFilter::Run(nullptr, *image, *image, nullptr, nullptr), EOutOfMem);
}

// Add noise.

TEST(AddNoise, AmountsAndColour) {
    std::mt19937 random(575);
    const IRect bounds = {63900, -64000, 64000, -63950};
    // The blue channel is copied into red and green, with alpha kept, so any later difference
    // between channels must come from the noise.
    Picture grey = UBlurModel::RandomPicture(bounds, random);
    for (uint32_t& pixel : grey.pixels)
        pixel = (pixel & 0xFF000000) | (pixel & 0xFF) * 0x010101;
    // Runs the filter over the whole picture with a fresh dictionary each time, so no result
    // depends on an earlier call.
    const auto noise = [&](const Picture& picture, int32_t amount, bool colour) {
        TRkPtr<CRkDict> params = LongDict({{kKeyAddNoiseAmount, amount}});
        params->SetBool(FilterKeyObject(kKeyAddNoiseUseColor), colour);
        return RunFilter(&CAddNoiseFilter::Run, picture, params.Get(), picture.bounds);
    };
    ExpectPixels(noise(grey, 0, true), grey);
    {
        SCOPED_TRACE("a negative amount is 0");
        ExpectPixels(noise(grey, -100, true), grey);
    }
    // Without colour, one offset is shared by the three channels, so each pixel has to stay grey.
    const Picture full = noise(grey, 100, false);
    int changed = 0;
    for (size_t i = 0; i < full.pixels.size(); ++i) {
        const uint32_t p = full.pixels[i];
        EXPECT_EQ(p >> 24, grey.pixels[i] >> 24) << "alpha kept";
        EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF) << "grey stays grey";
        EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF) << "grey stays grey";
        changed += p != grey.pixels[i];
    }
    // Some pixels may come out unchanged, for instance when clamped at black or white, so only
    // more than half are required to differ.
    EXPECT_GT(changed, int(full.pixels.size()) / 2);
    {
        SCOPED_TRACE("above 100 is 100, and the same image gives the same noise");
        ExpectPixels(noise(grey, 500, false), full);
        ExpectPixels(noise(grey, 100, false), full);
    }
    // Amount 20: no channel moves by more than 51 (20 x 255 / 100).
    const Picture light = noise(grey, 20, true);
    bool coloured = false;
    for (size_t i = 0; i < light.pixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = int((light.pixels[i] >> shift) & 0xFF) - int((grey.pixels[i] >> shift) & 0xFF);
            EXPECT_LE(std::abs(d), 51);
            // Red and blue were equal in the source, so a single pixel where they differ proves
            // that the channels got separate offsets.
            coloured |= ((light.pixels[i] >> 16) & 0xFF) != (light.pixels[i] & 0xFF);
        }
    EXPECT_TRUE(coloured) << "use colour gives each channel its own value";
}

TEST(AddNoise, ParameterOperations) {
    const TRkPtr<CAddNoiseFilter> filter = CAddNoiseFilter::Create();
    const CRkDict* defaults = filter->PeekParams();
    EXPECT_EQ(defaults->GetLong(FilterKey(kKeyAddNoiseAmount)), 50);
    // Checks that the key is present before its value is read, so the false below is a stored
    // default.
    ASSERT_TRUE(UFilterParams::HasKey(defaults, FilterKey(kKeyAddNoiseUseColor)));
    EXPECT_FALSE(defaults->GetBool(FilterKey(kKeyAddNoiseUseColor)));
    EXPECT_TRUE(filter->HasEditableParams());
    EXPECT_TRUE(filter->GetTraitB());
    const auto dict = [](int32_t amount, bool colour) {
        TRkPtr<CRkDict> d = LongDict({{kKeyAddNoiseAmount, amount}});
        d->SetBool(FilterKeyObject(kKeyAddNoiseUseColor), colour);
        return d;
    };
    EXPECT_TRUE(filter->ParamsEqual(nullptr, nullptr));
    EXPECT_FALSE(filter->ParamsEqual(nullptr, dict(1, false).Get()));
    EXPECT_TRUE(filter->ParamsEqual(dict(1, true).Get(), dict(1, true).Get()));
    EXPECT_FALSE(filter->ParamsEqual(dict(1, true).Get(), dict(1, false).Get()));
    EXPECT_FALSE(filter->ParamsEqual(dict(1, true).Get(), dict(2, true).Get()));
    // The filter still holds its default amount of 50, and halfway to 100 is 75. The colour flag
    // is not blended: the default is false and the result takes true from the other side.
    const TRkPtr<CRkDict> got = filter->InterpolateParams(dict(100, true).Get(), 0.5);
    EXPECT_EQ(got->GetLong(FilterKey(kKeyAddNoiseAmount)), 75);
    EXPECT_TRUE(got->GetBool(FilterKey(kKeyAddNoiseUseColor)));
    // 50.5 is cut to 50.
    EXPECT_EQ(filter->InterpolateParams(dict(51, true).Get(), 0.5)->GetLong(FilterKey(kKeyAddNoiseAmount)), 50);
    EXPECT_THROW(filter->InterpolateParams(nullptr, 0.5), EOutOfMem);
    IRect out;
    // Noise reads no neighbours, so the right edge stays at 3.
    filter->GetAffectedRect(nullptr, {1, 2, 3, 4}, out);
    EXPECT_EQ(out.right, 3);
}

}  // namespace
