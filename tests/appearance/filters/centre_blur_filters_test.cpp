/*
 * Checks the zoom and radial blurs, which sample along a line through a centre or along an arc
 * around it, against UPixelFilterModel and values worked by hand. Zoomed and Spun call the pixel
 * routines directly with explicit settings, while RunFilter goes through a parameter dictionary,
 * as the tests of the centre keys need. The zoom takes its centre from keys or from the middle of
 * the opaque pixels; the radial blur derives its centre, and the square it works in, from the
 * opaque box. The last tests cover both filters together: progress, cancellation, null rectangles
 * and the parameter operations.
 */
#include "appearance/filters/centre_blur_filters.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "appearance/filters/blur_model.h"
#include "appearance/filters/filter_keys.h"
#include "appearance/filters/filter_test_support.h"
#include "appearance/filters/pixel_filter_model.h"
#include "document/database.h"
#include "document/look/effect_keys.h"
#include "framework/core/guid_compare.h"
#include "framework/geometry/geometry.h"

namespace {

using UBlurModel::Picture;
using UFilterTest::CRecordingProgress;
using UFilterTest::ExpectPixels;
using UFilterTest::MakeImage;
using UFilterTest::ReadBack;
using UFilterTest::RunFilter;

using UFilterTest::kAbsent;
using UFilterTest::LongDict;


// The centre is passed in, so no dictionary or opaque box is involved. The target begins as a copy
// of the source, so pixels outside rect read back as the source's.
Picture Zoomed(const Picture& picture, const IRect& rect, int32_t cx, int32_t cy, int32_t amount,
               int32_t quality, CRkFilterMgr* run = nullptr) {
    const TRkPtr<CDbImage> source = MakeImage(picture);
    const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
    CZoomBlurFilter::ZoomPixels(run, *source, *target, rect, cx, cy, amount, quality);
    return ReadBack(*target);
}

// Takes no centre, because SpinPixels finds it from the picture's visible pixels; what is
// transparent in picture therefore affects where it turns.
Picture Spun(const Picture& picture, const IRect& rect, int32_t amount, int32_t quality, CRkFilterMgr* run = nullptr) {
    const TRkPtr<CDbImage> source = MakeImage(picture);
    const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
    CRadialBlurFilter::SpinPixels(run, *source, *target, rect, amount, quality);
    return ReadBack(*target);
}

void ExpectRect(const IRect& got, const IRect& want) {
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

TEST(CircumscribedSquare, HandValues) {
    // The centre rounds down and the half-side is floor(sqrt(dx^2 + dy^2)) + 1, measured to the
    // right and bottom edges. For (-5, 2, 4, 9) the centre is (-1, 5), dx = 5 and dy = 4, so the
    // half-side is floor(6.4) + 1 = 7 and the square runs from -8 to 6 and from -2 to 12.
    const struct {
        IRect in, want;
        const char* why;
    } kCases[] = {{{0, 0, 10, 10}, {-3, -3, 13, 13}, "floor(sqrt 50) + 1 = 8 about (5, 5)"},
                  {{0, 0, 0, 0}, {-1, -1, 1, 1}, "a point: 1"},
                  {{0, 0, 10, 0}, {-1, -6, 11, 6}, "flat: dx + 1"},
                  {{0, 0, 0, 4}, {-3, -1, 3, 5}, "thin: dy + 1"},
                  {{-5, 2, 4, 9}, {-8, -2, 6, 12}, "odd sizes: (-1, 5), floor(sqrt 41) + 1"},
                  {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
                   {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, "saturates"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        ExpectRect(UGeom::CircumscribedSquare(c.in), c.want);
        // The row that reaches the integer limits is compared with the table alone, not with the
        // model.
        if (c.in.right < INT32_MAX)
            ExpectRect(UPixelFilterModel::Circumscribed(c.in), c.want);
    }
}

// Zoom blur.

TEST(ZoomBlur, HandValues) {
    // A pixel 100 right of the centre, amount 30, quality 20: 15 steps,
    // samples 2, 5, 8, 11, 14 from it on each side. Only those are opaque.
    Picture line{{0, 0, 230, 1}, std::vector<uint32_t>(230, 0x00000000)};
    // The step counts in these cases fit distance x amount / 200: 100 x 30 / 200 = 15 on each
    // side. All the other pixels are transparent, so a sample taken anywhere else would pull the
    // alpha below 0xFF and fail the check.
    for (const int32_t d : {2, 5, 8, 11, 14}) {
        line.At(110 - d, 0) = 0xFF0000F0;
        line.At(110 + d, 0) = 0xFF0000F0;
    }
    EXPECT_EQ(Zoomed(line, line.bounds, 10, 0, 30, 20).At(110, 0), 0xFF0000F0u);
    // The centre has no steps and keeps its value.
    line.At(10, 0) = 0x12345678;
    EXPECT_EQ(Zoomed(line, line.bounds, 10, 0, 30, 20).At(10, 0), 0x12345678u);
    // Quality 100: every step samples, the first pair the pixel itself.
    Picture pair = {{0, 0, 3, 1}, {0xFF000000, 0xFFFF0000, 0xFF0000FF}};
    // Pixel 2, centre 0: major 2, amount 100: 1 step, the pair (2, 2).
    EXPECT_EQ(Zoomed(pair, pair.bounds, 0, 0, 100, 100).At(2, 0), 0xFF0000FFu);
    // A transparent sample lowers alpha, never tints: half the walk is
    // transparent white.
    Picture half{{0, 0, 40, 1}, std::vector<uint32_t>(40, 0xFFFF0000)};
    // Only alpha separates the halves in effect: x below 20 is opaque red, the rest transparent
    // white. Pixel 20 is itself transparent, and with amount 200 it walks 20 steps each way,
    // across both halves.
    for (int32_t x = 20; x < 40; ++x)
        half.At(x, 0) = 0x00FFFFFF;
    const uint32_t got = Zoomed(half, half.bounds, 0, 0, 200, 100).At(20, 0);
    // The colour must be exactly red, which shows that the white of the transparent samples is
    // left out. The alpha is only required to lie strictly between 0 and 255.
    EXPECT_EQ(got & 0x00FFFFFF, 0x00FF0000u);
    EXPECT_LT(got >> 24, 0xFFu);
    EXPECT_GT(got >> 24, 0u);
}

TEST(ZoomBlur, MatchesTheModelOnRandomImages) {
    // dx and dy are offsets from the corner of whichever place the case lands on, so the same
    // centre works at each of the three positions. Negative amounts and qualities are passed
    // through unchanged to both the filter and the model.
    const struct {
        int32_t dx, dy, amount, quality;
        const char* why;
    } kCases[] = {{20, 15, 30, 20, "defaults about the middle"}, {0, 0, 60, 100, "about a corner"},
                  {-30, 50, 100, 0, "centre outside"},          {7, 9, 250, 45, "long walks"},
                  {25, 2, -40, 20, "negative amount"},          {12, 30, 30, -50, "negative quality"},
                  {3, 3, 0, 20, "amount 0"}};
    std::mt19937 random(581);
    // The second and third places touch 64,000 and -64,000, so coordinate arithmetic is tested far
    // from the origin and with negative values.
    const IRect kPlaces[] = {{0, 0, 46, 33}, {63950, 63960, 64000, 64000}, {-64000, -64000, -63955, -63970}};
    int place = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const IRect bounds = kPlaces[place++ % 3];
        // The inset differs on each side (3, 2, 4, 1), so mixing up two edges of the rectangle
        // would show.
        const IRect part = {bounds.left + 3, bounds.top + 2, bounds.right - 4, bounds.bottom - 1};
        const Picture picture = UBlurModel::RandomPicture(bounds, random);
        const int32_t cx = bounds.left + c.dx, cy = bounds.top + c.dy;
        ExpectPixels(Zoomed(picture, part, cx, cy, c.amount, c.quality),
                     UPixelFilterModel::Zoom(picture, part, cx, cy, c.amount, c.quality));
    }
}

TEST(ZoomBlur, HugeAmountsEndAndMatchAWalkPastTheEdges) {
    std::mt19937 random(582);
    const Picture line = UBlurModel::RandomPicture({0, 0, 201, 1}, random);
    // Amount 100,000 already walks every pixel out of the row.
    const Picture want = UPixelFilterModel::Zoom(line, line.bounds, 100, 0, 100000, 20);
    ExpectPixels(Zoomed(line, line.bounds, 100, 0, INT32_MAX, 20), want);
    const Picture wide = UBlurModel::RandomPicture({0, 0, 60, 40}, random);
    // The centre lies at the integer limits, so its distance from a pixel does not fit in 32 bits.
    // There is no model picture here: the run has to end, and two huge qualities one apart must
    // give the same pixels.
    ExpectPixels(Zoomed(wide, wide.bounds, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX),
                 Zoomed(wide, wide.bounds, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX - 1));
}

TEST(ZoomBlur, CentreFromKeysOrOpaqueBounds) {
    std::mt19937 random(583);
    Picture picture{{0, 0, 40, 30}, std::vector<uint32_t>(1200, 0x00FFFFFF)};
    for (int32_t y = 10; y < 20; ++y)
        for (int32_t x = 10; x < 30; ++x)
            picture.At(x, y) = 0xFF000000 | (random() & 0xFFFFFF);
    // Each coordinate falls back on its own, so one may come from a key and the other from the
    // opaque box. The second row stores 0, which must count as a real centre and not as a missing
    // key.
    const struct {
        int32_t x, y, wantX, wantY;
        const char* why;
    } kCases[] = {{kAbsent, kAbsent, 20, 15, "middle of (10, 10, 30, 20)"},
                  {0, kAbsent, 0, 15, "only x given"},
                  {kAbsent, 3, 20, 3, "only y given"},
                  {33, 4, 33, 4, "both given"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CRkDict> params = LongDict({{kKeyZoomBlurAmount, 40}, {kKeyZoomBlurQuality, 30},
                                             {kKeyZoomBlurCenterX, c.x}, {kKeyZoomBlurCenterY, c.y}});
        ExpectPixels(RunFilter(&CZoomBlurFilter::Run, picture, params.Get(), picture.bounds),
                     UPixelFilterModel::Zoom(picture, picture.bounds, c.wantX, c.wantY, 40, 30));
    }
    // The middle of (0, 0, 3, 1) lies right of and below it: (2, 1).
    const Picture small = {{0, 0, 3, 1}, {0xFF000000, 0xFF808080, 0xFFFFFFFF}};
    // Both middles round up, 1.5 to 2 and 0.5 to 1, unlike the centre of CircumscribedSquare,
    // which rounds down. The centre therefore sits in row 1, below the picture's single row 0.
    ExpectPixels(RunFilter(&CZoomBlurFilter::Run, small, LongDict({{kKeyZoomBlurAmount, 300}, {kKeyZoomBlurQuality, 100}}).Get(),
                           small.bounds),
                 UPixelFilterModel::Zoom(small, small.bounds, 2, 1, 300, 100));
}

// Radial blur.

TEST(RadialBlur, AmountZeroKeepsEveryVisiblePixel) {
    const Picture row = {{0, 0, 3, 1}, {0xFF000000, 0xFF0A0000, 0xFF140000}};
    // With no arc to turn through, all samples fall on the pixel itself, so opaque pixels must
    // come back bit for bit.
    ExpectPixels(Spun(row, row.bounds, 0, 20), row);
    std::mt19937 random(584);
    const Picture picture = UBlurModel::RandomPicture({-500, 300, -440, 345}, random);
    const Picture got = Spun(picture, picture.bounds, 0, 100);
    // Partly transparent pixels must survive unchanged too. Fully transparent ones become 0
    // because their stored colour is not carried over, so comparing the whole pictures would fail
    // on them.
    for (size_t i = 0; i < got.pixels.size(); ++i)
        ASSERT_EQ(got.pixels[i], picture.pixels[i] >> 24 ? picture.pixels[i] : 0u)
            << i << ": a transparent sample has colour 0";
}

TEST(RadialBlur, MatchesTheModelOnRandomImages) {
    // Quality 1 leaves no pair to sample and quality 2 leaves one, so these rows cover the
    // smallest sample counts. Amount 400 goes past a full turn.
    const struct {
        int32_t amount, quality;
        const char* why;
    } kCases[] = {{30, 20, "defaults"}, {100, 50, "wider arc"}, {-60, 33, "negative amount"},
                  {400, 7, "more than a turn"}, {30, 1, "quality 1: unchanged"}, {30, 2, "quality 2: one pair"},
                  {30, -20, "negative quality"}};
    std::mt19937 random(585);
    const IRect kPlaces[] = {{0, 0, 41, 36}, {63955, 63960, 64000, 64000}, {-64000, 1000, -63960, 1031}};
    int place = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const IRect bounds = kPlaces[place++ % 3];
        // The loop below clears the alpha of the first six columns and the last three rows. For
        // bounds (0, 0, 41, 36) the opaque box can then be at most (6, 0, 41, 33).
        Picture picture = UBlurModel::RandomPicture(bounds, random);
        // A transparent margin makes the opaque box, and so the centre and
        // square, smaller than the picture.
        for (int32_t y = bounds.top; y < bounds.bottom; ++y)
            for (int32_t x = bounds.left; x < bounds.right; ++x)
                if (x < bounds.left + 6 || y > bounds.bottom - 4)
                    picture.At(x, y) &= 0x00FFFFFF;
        const IRect part = {bounds.left + 2, bounds.top + 1, bounds.right - 3, bounds.bottom};
        ExpectPixels(Spun(picture, part, c.amount, c.quality), UPixelFilterModel::Radial(picture, part, c.amount, c.quality));
    }
}

TEST(RadialBlur, OutsideTheSquareAndHugeQualities) {
    // One opaque pixel in a wide picture: its box (9, 4, 10, 5) has the
    // square (7, 2, 11, 6) (half-side floor(sqrt 2) + 1); the rest keeps
    // the source.
    Picture picture{{0, 0, 30, 9}, std::vector<uint32_t>(270, 0x40102030)};
    // Leaves colour 0x102030 at alpha 0. A transparent pixel that is spun loses its colour, so the
    // colour left outside the square proves those pixels were not touched.
    for (uint32_t& pixel : picture.pixels)
        pixel &= 0x00FFFFFF;
    picture.At(9, 4) = 0xFFFFFFFF;
    const Picture got = Spun(picture, picture.bounds, 300, 100);
    // The box's centre is (9, 4) and the half-side 2, which gives columns 7 to 10 and rows 2 to 5.
    // The skipped pixels inside the square are not checked here.
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 30; ++x)
            if (x < 7 || x >= 11 || y < 2 || y >= 6) {
                EXPECT_EQ(got.At(x, y), picture.At(x, y)) << x << "," << y;
            }
    // Qualities above 10,000 sample as 10,000.
    std::mt19937 random(586);
    const Picture small = UBlurModel::RandomPicture({0, 0, 9, 8}, random);
    const Picture capped = UPixelFilterModel::Radial(small, small.bounds, 70, 10000);
    // The model is asked for 10,000, and both larger qualities must match it exactly. Without the
    // cap, INT32_MAX samples for each pixel would also make the run endlessly long in practice.
    ExpectPixels(Spun(small, small.bounds, 70, 20000000), capped);
    ExpectPixels(Spun(small, small.bounds, 70, INT32_MAX), capped);
    // Nothing visible: nothing to spin about.
    const Picture clear{{0, 0, 4, 4}, std::vector<uint32_t>(16, 0x00ABCDEF)};
    // With no opaque box there is no centre, so the picture must stay as it is, down to the colour
    // stored under alpha 0.
    ExpectPixels(Spun(clear, clear.bounds, 30, 20), clear);
}

// Both: progress, cancel, errors and the parameter operations.

TEST(CentreBlurs, ProgressAndCancelLeaveTheTargetAlone) {
    std::mt19937 random(587);
    const Picture picture = UBlurModel::RandomPicture({0, 0, 30, 12}, random);
    for (const RkFilterRunFn fn : {&CZoomBlurFilter::Run, &CRadialBlurFilter::Run}) {
        const TRkPtr<CDbImage> source = MakeImage(picture);
        const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
        // Holds the keys of both filters, so the one dictionary serves whichever function the loop
        // is on.
        const TRkPtr<CRkDict> params = LongDict({{kKeyZoomBlurAmount, 50}, {kKeyZoomBlurQuality, 50},
                                             {kKeyRadialBlurAmount, 50}, {kKeyRadialBlurQuality, 50}});
        CRecordingProgress whole;
        const TRkPtr<CRkFilterMgr> run = CRkFilterMgr::Create(nullptr, &whole);
        const FRect all = {0, 0, 30, 12};
        fn(run.Get(), *source, *target, params.Get(), &all);
        // The picture has 12 rows, and the counts show one step and one poll for each of them.
        EXPECT_EQ(whole.GetMaximum(), 12);
        EXPECT_EQ(whole.GetPosition(), 12);
        EXPECT_EQ(whole.polls, 12);
        EXPECT_GE(whole.updates, 1);

        // A fresh copy is needed, since the completed run above has already written its result to
        // target.
        const TRkPtr<CDbImage> untouched = CDbImage::CreateCopy(*source);
        CRecordingProgress cancel(5);
        const TRkPtr<CRkFilterMgr> cancelled = CRkFilterMgr::Create(nullptr, &cancel);
        // The cancel comes partway through the 12 polls, when some rows have already been worked
        // out. The unchanged target shows that finished rows may not be written to it before the
        // run can no longer be cancelled.
        EXPECT_THROW(fn(cancelled.Get(), *source, *untouched, params.Get(), &all), EUserCanceled);
        ExpectPixels(ReadBack(*untouched), picture);
        EXPECT_THROW(fn(nullptr, *source, *untouched, params.Get(), nullptr), EOutOfMem);
    }
}

TEST(CentreBlurs, ParameterOperations) {
    const TRkPtr<CZoomBlurFilter> zoom = CZoomBlurFilter::Create();
    const TRkPtr<CRadialBlurFilter> radial = CRadialBlurFilter::Create();
    EXPECT_EQ(zoom->PeekParams()->GetLong(FilterKey(kKeyZoomBlurAmount)), 30);
    EXPECT_EQ(zoom->PeekParams()->GetLong(FilterKey(kKeyZoomBlurQuality)), 20);
    // The defaults leave the centre out on purpose of the fallback: a stored value, even 0, would
    // replace the middle of the opaque pixels.
    EXPECT_FALSE(UFilterParams::HasKey(zoom->PeekParams(), FilterKey(kKeyZoomBlurCenterX)));
    EXPECT_EQ(radial->PeekParams()->GetLong(FilterKey(kKeyRadialBlurAmount)), 30);
    EXPECT_EQ(radial->PeekParams()->GetLong(FilterKey(kKeyRadialBlurQuality)), 20);
    EXPECT_TRUE(UGuid::IsEqual(radial->PeekParams()->GetGUID(EffectKey(kKeyEffectZelID)), radial->GetGuid()));
    EXPECT_TRUE(zoom->HasEditableParams() && zoom->GetTraitB() && radial->GetTraitB());

    const auto zoomDict = [](int32_t amount, int32_t quality, int32_t cx) {
        return LongDict({{kKeyZoomBlurAmount, amount}, {kKeyZoomBlurQuality, quality}, {kKeyZoomBlurCenterX, cx}});
    };
    EXPECT_TRUE(zoom->ParamsEqual(nullptr, nullptr));
    EXPECT_FALSE(zoom->ParamsEqual(zoomDict(1, 2, 0).Get(), nullptr));
    EXPECT_TRUE(zoom->ParamsEqual(zoomDict(1, 2, 0).Get(), zoomDict(1, 2, 9).Get())) << "centres not compared";
    EXPECT_FALSE(zoom->ParamsEqual(zoomDict(1, 2, 0).Get(), zoomDict(1, 3, 0).Get()));
    // Unlike the Gaussian's comparison, where two dictionaries lacking the radius are unequal, a
    // missing amount or quality here equals a stored 0.
    EXPECT_TRUE(zoom->ParamsEqual(LongDict({}).Get(), zoomDict(0, 0, 5).Get())) << "missing keys read 0";

    // Halfway between the defaults 30 and 20 and other's 41 and 25: 35.5 and 22.5, floored to 35
    // and 22.
    const TRkPtr<CRkDict> got = zoom->InterpolateParams(zoomDict(41, 25, 7).Get(), 0.5);
    EXPECT_EQ(got->GetLong(FilterKey(kKeyZoomBlurAmount)), 35) << "35.5 floors";
    EXPECT_EQ(got->GetLong(FilterKey(kKeyZoomBlurQuality)), 22);
    EXPECT_EQ(got->GetLong(FilterKey(kKeyZoomBlurCenterX)), 7) << "the centre comes from other";
    // Interpolating downward tells flooring from its alternatives: 30 - 0.5 = 29.5 must give 29,
    // whereas rounding half up, or truncating the -0.5 before adding it, would give 30.
    EXPECT_EQ(zoom->InterpolateParams(zoomDict(29, 20, 0).Get(), 0.5)->GetLong(FilterKey(kKeyZoomBlurAmount)), 29)
        << "29.5 floors";
    // Both filters throw on a null other, where the Gaussian returns a null result.
    EXPECT_THROW(zoom->InterpolateParams(nullptr, 0.5), EOutOfMem);
    EXPECT_THROW(radial->InterpolateParams(nullptr, 0.5), EOutOfMem);

    IRect out;
    // Without a document the zoom reports the rectangle unchanged; with one, as below, its default
    // settings grow it by 74 on each side.
    zoom->GetAffectedRect(nullptr, {0, 0, 10, 10}, out);
    ExpectRect(out, {0, 0, 10, 10});
    const FRect canvas = {0, 0, 100, 80};
    const DbResolution resolution{72.0f, 0};
    const TRkPtr<CDbDatabase> context = CDbDatabase::CreateDocument(&canvas, &resolution, nullptr, 0xFFFFFFFF);
    zoom->GetAffectedRect(context.Get(), {0, 0, 10, 10}, out);
    ExpectRect(out, {-74, -74, 84, 84});
    zoom->SetParams(zoomDict(INT32_MAX, 20, 0));
    zoom->GetAffectedRect(context.Get(), {0, 0, 10, 10}, out);
    // The largest amount must saturate all four edges at the integer limits instead of wrapping.
    ExpectRect(out, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    radial->GetAffectedRect(nullptr, {0, 0, 10, 10}, out);
    // The circumscribed square of the rectangle, as in the first row of the table at the top, and
    // it needs no document.
    ExpectRect(out, {-3, -3, 13, 13});
}

}  // namespace
