// The adjustment tables and the filters built on them (curves, levels, auto
// levels with its histograms), and the hue and saturation and create alpha
// filters: hand values, parameter operations, and random images anywhere on
// the canvas against the formulas evaluated here in double precision (curve
// rows from the independent model's cases).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "appearance/filters/adjust_table.h"
#include "appearance/filters/auto_levels_filter.h"
#include "appearance/filters/colour_filters.h"
#include "appearance/filters/curves_filter.h"
#include "appearance/filters/filter_test_support.h"
#include "appearance/filters/levels_filter.h"
#include "document/bitmap/image.h"
#include "document/look/effect_keys.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/guid_compare.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/color.h"
#include "framework/geometry/value_holders.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "raster/rect_utils.h"

namespace {

using UBlurModel::Picture;
using UFilterTest::ExpectPixels;
using UFilterTest::MakeImage;
using UFilterTest::ReadBack;
using UFilterTest::RunFilter;

// One row at the origin, as wide as the list is long, which lets a hand value be written as a
// plain list of pixels.
Picture Row(std::initializer_list<uint32_t> pixels) {
    return {{0, 0, int32_t(pixels.size()), 1}, std::vector<uint32_t>(pixels)};
}

// Wraps each point in a holder of its own, the form the curve code expects; any other entry makes
// it fail.
TRkPtr<IVector> Points(std::initializer_list<FPoint> points) {
    TRkPtr<IVector> list = CVector::Create(0, 4);
    for (const FPoint& point : points)
        list->Append(CRkPointHolder::Create(point));
    return list;
}

// Setters take the key as an object, while the getters below take it from FilterKey.
TRkPtr<IRkObject> Key(EFilterKey key) { return FilterKeyObject(key); }

// The curves dictionary with the default list wherever none is given.
TRkPtr<CRkDict> CurvesDict(TRkPtr<IVector> rgb, TRkPtr<IVector> red = nullptr) {
    // Starting from the defaults keeps all four lists present, which matters because a missing one
    // makes the run fail. A null argument leaves the default list in place.
    TRkPtr<CRkDict> params = CCurvesFilter::Create()->GetDefaultParams();
    if (rgb)
        params->SetValue(Key(kKeyRgbPoints), rgb);
    if (red)
        params->SetValue(Key(kKeyRedPoints), red);
    return params;
}

// Sets integers only. A gamma is a double, so tests add it to the returned dictionary themselves.
TRkPtr<CRkDict> LevelsDict(std::initializer_list<std::pair<EFilterKey, int32_t>> values) {
    TRkPtr<CRkDict> params = CLevelsFilter::Create()->GetDefaultParams();
    for (const auto& [key, value] : values)
        params->SetLong(Key(key), value);
    return params;
}

// Returns the code of the framework error thrown by the call and 0 when nothing is thrown, so a
// call that wrongly succeeds fails the comparison. Exceptions of other types pass through.
template <class Fn>
uint32_t CodeOf(Fn&& fn) {
    try {
        fn();
    } catch (const EZelErr& error) {
        return uint32_t(error.GetCode());
    }
    return 0;
}

// Adjustment tables.

TEST(AdjustTable, NewTableAndEntries) {
    // A new table maps every value to itself in every row, so a test has to set only the entries
    // it is about.
    const TRkPtr<CAdjustTable> table = CAdjustTable::Create();
    for (int32_t c = 0; c < CAdjustTable::kRowCount; ++c)
        for (int32_t i = 0; i < 256; ++i)
            ASSERT_EQ(table->GetEntry(c, i), i);
    table->SetEntry(CAdjustTable::kGreen, 255, 7);
    EXPECT_EQ(table->GetRow(CAdjustTable::kGreen)[255], 7);
    // Row 4 and row -1 lie just outside the table, as does entry 256. SetLevels checks its row in
    // the same way and with the same code.
    EXPECT_EQ(CodeOf([&] { table->SetEntry(4, 0, 1); }), 0x80040001u);
    EXPECT_EQ(CodeOf([&] { table->SetEntry(-1, 0, 1); }), 0x80040001u);
    EXPECT_EQ(CodeOf([&] { table->SetEntry(0, 256, 1); }), 0x80040001u);
    EXPECT_EQ(CodeOf([&] { table->SetLevels(4, 0, 255, 0, 255, 1.0); }), 0x80040001u);
}

// Follows both steps of the mapping. In the first pixel red 16 becomes 40 in the red row and then
// 60 in the composite, while blue 0 becomes 255 and stays there. In the other order red would end
// at 40. The second pixel has alpha 0 and is mapped all the same.
TEST(AdjustTable, ApplyMapsChannelThenCompositeAndKeepsAlpha) {
    const TRkPtr<CAdjustTable> table = CAdjustTable::Create();
    table->SetEntry(CAdjustTable::kRed, 16, 40);
    table->SetEntry(CAdjustTable::kComposite, 40, 60);
    table->SetEntry(CAdjustTable::kBlue, 0, 255);
    const Picture picture = Row({0x80100000, 0x00100000, 0xFF282828});
    const TRkPtr<CDbImage> source = MakeImage(picture);
    const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
    CAdjustTable::ApplyToImage(nullptr, *source, *target, *table, URect::ToFloat(picture.bounds));
    // 40 in green and blue is a colour value too: the composite maps it.
    ExpectPixels(ReadBack(*target), Row({0x803C00FF, 0x003C00FF, 0xFF3C3C3C}));
}

TEST(AdjustTable, ApplyCoversOnlyTheRectangleInImageCoordinates) {
    // Bounds (10, 20) - (14, 23), greys 0, 10, ... 110; the rectangle
    // (11, 21) - (13, 23) inverted, the rest untouched.
    Picture picture{{10, 20, 14, 23}, {}};
    // The value repeats in red, green and blue through the factor 0x010101. Pixel i has the grey
    // 10 i, so an expected value follows from its index.
    for (uint32_t i = 0; i < 12; ++i)
        picture.pixels.push_back(0xFF000000u | (i * 10) * 0x010101u);
    const TRkPtr<CAdjustTable> table = CAdjustTable::Create();
    // Destination low 255 and high 0 turn the row around: v becomes 255 - v.
    table->SetLevels(CAdjustTable::kComposite, 0, 255, 255, 0, 1.0);
    const TRkPtr<CDbImage> source = MakeImage(picture);
    const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
    CAdjustTable::ApplyToImage(nullptr, *source, *target, *table, {11, 21, 13, 23});
    Picture want = picture;
    // The picture is four wide, so columns 1 and 2 of rows 1 and 2 are the indices 5, 6, 9 and 10.
    // Index 5, for example, goes from 50 to 205.
    for (const int32_t i : {5, 6, 9, 10})
        want.pixels[size_t(i)] = 0xFF000000u | (255 - uint32_t(i) * 10) * 0x010101u;
    ExpectPixels(ReadBack(*target), want);
    // A rectangle reaching past the image changes only the image's pixels.
    const TRkPtr<CDbImage> wide = CDbImage::CreateCopy(*source);
    CAdjustTable::ApplyToImage(nullptr, *source, *wide, *table, {0, 0, 100, 100});
    // Starts again from the original greys, since the first part has already inverted four of
    // them.
    want.pixels = picture.pixels;
    for (uint32_t& pixel : want.pixels)
        pixel = 0xFF000000u | (255 - (pixel & 0xFF)) * 0x010101u;
    ExpectPixels(ReadBack(*wide), want);
}

TEST(AdjustTable, ApplyAcrossTilesAndSolidTiles) {
    // 1100 x 4: three tiles across, the middle one of a single colour; the
    // rectangle crosses both tile edges.
    const IRect bounds = {-600, 63996, 500, 64000};
    std::mt19937 random(1501);
    const Picture noise = UBlurModel::RandomPicture(bounds, random);
    const TRkPtr<CDbImage> source = CDbImage::Create(bounds, 0xFF336699);
    const uint32_t rowBytes = uint32_t(URect::Width(bounds)) * 4;
    // The stride is that of the whole noise picture, 1100 x 4 bytes, although 500 columns are
    // written. The second call starts 1000 pixels in, because column 400 lies 1000 to the right of
    // -600. Columns -100 to 400 keep the single colour.
    source->WritePixels({-600, 63996, -100, 64000}, noise.pixels.data(), rowBytes);
    source->WritePixels({400, 63996, 500, 64000}, noise.pixels.data() + 1000, rowBytes);
    // The reference is read back from the image, as the noise differs from it in the middle
    // columns.
    const Picture picture = ReadBack(*source);
    ASSERT_EQ(picture.At(0, 63998), 0xFF336699u);
    ASSERT_EQ(picture.At(450, 63998), noise.At(450, 63998));
    const TRkPtr<CAdjustTable> table = CAdjustTable::Create();
    table->SetLevels(CAdjustTable::kComposite, 0, 255, 255, 0, 1.0);
    // Begins 50 columns before the solid part and ends 50 after it. The first row is left out, so
    // pixels above the rectangle are checked as well.
    const IRect rect = {-150, 63997, 450, 64000};
    Picture want = picture;
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x)
            want.At(x, y) ^= 0x00FFFFFFu;
    // A copy may share its tiles with the source, and then the write must not show through. The
    // second round writes the same pixels into a separate image, so both ways have to give the
    // same result.
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "target shares the source's tiles" : "target with tiles of its own");
        TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
        if (!shared) {
            target = CDbImage::Create(bounds, 0);
            target->WritePixels(bounds, picture.pixels.data(), rowBytes);
        }
        CAdjustTable::ApplyToImage(nullptr, *source, *target, *table, URect::ToFloat(rect));
        ExpectPixels(ReadBack(*target), want);
        // Checked in both rounds: in the shared one a write into common tiles would change the
        // source.
        ExpectPixels(ReadBack(*source), picture);
    }
}

// The level row in doubles, straight from its definition, with the step
// for equal source values.
int32_t LevelEntry(int32_t i, int32_t sL, int32_t sH, int32_t dL, int32_t dH, double gamma) {
    // Gamma is held to 0.1 .. 10. A NaN would pass through the clamp, so callers replace it first.
    gamma = std::clamp(gamma, 0.1, 10.0);
    // Must come before the division by sH - sL, which would be zero here.
    if (sL == sH)
        return i < sL ? dL : dH;
    // The order of the two limits matters when the source low is above the high: max gives at
    // least sL, and min then brings it down to sH. So t is 1 and every input gets the destination
    // high; with 200, 100, 30, 77 that is 77.
    const double x = std::min(std::max(i, sL), sH);
    double t = std::fabs((x - sL) / (sH - sL));
    if (gamma != 1.0)
        t = std::pow(t, 1.0 / gamma);
    // Truncated, not rounded: 255 x 0.5 = 127.5 gives 127. The sum lies between the two
    // destination values, so it fits a byte.
    return int32_t(std::trunc((dH - dL) * t + dL));
}

TEST(AdjustTable, LevelRowHandValues) {
    const struct {
        int32_t sL, sH, dL, dH;
        double gamma;
        int32_t input, want;
        const char* why;
    } kCases[] = {
        {50, 200, 0, 255, 1.0, 50, 0, "up to the source low: 0"},
        {50, 200, 0, 255, 1.0, 10, 0, "below the source low: 0"},
        {50, 200, 0, 255, 1.0, 200, 255, "from the source high: 255"},
        {50, 200, 0, 255, 1.0, 125, 127, "255 x 0.5 truncated"},
        {50, 200, 0, 255, 2.0, 125, 180, "gamma 2: 255 x sqrt(0.5) = 180.3"},
        {50, 200, 0, 255, 0.05, 125, 0, "gamma 0.05 acts as 0.1: 0.5^10 x 255 = 0.25"},
        {50, 200, 0, 255, 50.0, 125, 237, "gamma 50 acts as 10: 0.5^0.1 x 255 = 237.9"},
        {200, 100, 30, 77, 3.0, 0, 77, "source low above high: destination high"},
        {200, 100, 30, 77, 3.0, 255, 77, "everywhere"},
        {0, 255, 255, 0, 1.0, 55, 200, "inverted span"},
        {100, 100, 20, 220, 1.0, 99, 20, "equal source values: below is the destination low"},
        {100, 100, 20, 220, 1.0, 100, 220, "from it the destination high"},
        {0, 0, 0, 255, 1.0, 0, 255, "both source values 0 (absent keys): all high"},
    };
    // The hand values are compared with the table and with LevelEntry, which ties the model to
    // known results before the random tests rely on it.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CAdjustTable> table = CAdjustTable::Create();
        table->SetLevels(CAdjustTable::kRed, uint8_t(c.sL), uint8_t(c.sH), uint8_t(c.dL), uint8_t(c.dH), c.gamma);
        EXPECT_EQ(table->GetEntry(CAdjustTable::kRed, c.input), c.want);
        EXPECT_EQ(LevelEntry(c.input, c.sL, c.sH, c.dL, c.dH, c.gamma), c.want);
    }
}

TEST(AdjustTable, LevelRowsMatchTheFormulaOnRandomValues) {
    std::mt19937 random(5150);
    // Includes gammas below and above the accepted range, values on its ends, 1.0 with its
    // shortcut and a neighbour just beside it, and NaN.
    const double kGammas[] = {0.01, 0.1, 0.33, 0.9, 1.0, 1.01, 2.2, 7.5, 10.0, 99.0, NAN};
    for (int32_t n = 0; n < 400; ++n) {
        const int32_t sL = int32_t(random() % 256), sH = int32_t(random() % 256);
        const int32_t dL = int32_t(random() % 256), dH = int32_t(random() % 256);
        const double gamma = kGammas[random() % std::size(kGammas)];
        SCOPED_TRACE(testing::Message() << sL << " " << sH << " " << dL << " " << dH << " gamma " << gamma);
        const TRkPtr<CAdjustTable> table = CAdjustTable::Create();
        table->SetLevels(CAdjustTable::kBlue, uint8_t(sL), uint8_t(sH), uint8_t(dL), uint8_t(dH), gamma);
        // NaN is taken as the lowest gamma, as a stored "nan" reads 0.
        const double used = std::isnan(gamma) ? 0.1 : gamma;
        // The source values are drawn without sorting, so crossed and equal pairs are tested along
        // with the usual order.
        for (int32_t i = 0; i < 256; ++i)
            ASSERT_EQ(table->GetEntry(CAdjustTable::kBlue, i), LevelEntry(i, sL, sH, dL, dH, used)) << "input " << i;
    }
}

// Widened to integers, so that rows compare as vectors and a failure prints numbers, not
// characters.
std::vector<int32_t> RowOf(const CAdjustTable& table, int32_t channel) {
    return std::vector<int32_t>(table.GetRow(channel), table.GetRow(channel) + 256);
}

// The row of a new table, and so the expected result wherever a curve draws nothing or fails.
std::vector<int32_t> Identity() {
    std::vector<int32_t> row(256);
    for (int32_t i = 0; i < 256; ++i)
        row[size_t(i)] = i;
    return row;
}

TEST(AdjustTable, CurveRowShapes) {
    // Uses a new table for each curve, so entries that the curve leaves alone read as their own
    // index.
    const auto curve = [](std::initializer_list<FPoint> points) {
        const TRkPtr<CAdjustTable> table = CAdjustTable::Create();
        table->SetCurve(CAdjustTable::kRed, *Points(points));
        return RowOf(*table, CAdjustTable::kRed);
    };
    EXPECT_EQ(curve({{0, 0}, {255, 255}}), Identity());
    EXPECT_EQ(curve({{0, 0}, {0, 200}, {255, 255}}), Identity()) << "middle x 0 is not drawn";
    EXPECT_EQ(curve({{0, 0}, {255, 200}, {255, 255}}), Identity()) << "middle x 255 is not drawn";
    EXPECT_EQ(curve({{255, 10}, {255, 20}}), Identity()) << "first x 255: unchanged";
    // The row passes exactly through the middle point and never falls, as a curve overshooting
    // between its points would.
    const std::vector<int32_t> smooth = curve({{0, 0}, {128, 200}, {255, 255}});
    EXPECT_EQ(smooth[128], 200);
    for (int32_t i = 1; i < 256; ++i)
        EXPECT_GE(smooth[size_t(i)], smooth[size_t(i - 1)]) << "rises through the middle point " << i;
    // Flat left of the first point and from the last; the left flat part is
    // all a curve ending at x <= 0 gets.
    std::vector<int32_t> want = Identity();
    // Entries 0 to 99 take the first point's y, 50. The last point lies at x = -5, so nothing is
    // drawn and entries from 100 on keep their index.
    std::fill(want.begin(), want.begin() + 100, 50);
    EXPECT_EQ(curve({{100, 50}, {-5, 0}}), want);
    // Flat parts hold y to a byte, as the drawn parts do.
    const std::vector<int32_t> clamped = curve({{10, 300}, {200, -1}});
    EXPECT_EQ(clamped[0], 255);
    EXPECT_EQ(clamped[9], 255);
    EXPECT_EQ(clamped[200], 0);
    EXPECT_EQ(clamped[255], 0);
    // Far-off and huge finite points end without walking their distance.
    EXPECT_EQ(curve({{-1e30f, 0}, {255, 255}}), std::vector<int32_t>(256, 255));
    EXPECT_EQ(curve({{0, 0}, {1e30f, 255}}), Identity());
    // Both y values are finite, though near the end of the float range, so the list is accepted;
    // the first entry is the one checked.
    EXPECT_EQ(curve({{0, -3e38f}, {255, 3e38f}})[0], 0);
}

TEST(AdjustTable, CurveListsThatFail) {
    TRkPtr<IVector> withString = Points({{0, 0}, {255, 255}});
    // Placed between two good points, so finding it takes a check of the whole list and not just
    // of its ends.
    withString->InsertAt(CRkString::FromText(u"0 0"), 1);
    TRkPtr<IVector> withNull = Points({{0, 0}, {255, 255}});
    withNull->Append(nullptr);
    const struct {
        TRkPtr<IVector> list;
        uint32_t code;
        const char* why;
    } kCases[] = {
        {CVector::CreateEmpty(), 0x80041410, "empty"},
        {withString, 0x80040014, "an entry that is not a point"},
        {withNull, 0x80040014, "a null entry"},
        {Points({{0, 0}, {NAN, 5}, {255, 255}}), 0x80040014, "NaN x"},
        {Points({{0, 0}, {255, INFINITY}}), 0x80040014, "infinite y"},
        {Points({{-INFINITY, 0}, {255, 255}}), 0x80040014, "infinite first x"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CAdjustTable> table = CAdjustTable::Create();
        // An empty list has an error code of its own; the other bad lists share one.
        EXPECT_EQ(CodeOf([&] { table->SetCurve(CAdjustTable::kGreen, *c.list); }), c.code);
        // The row is still the identity after a failure, so no half-drawn curve is left in the
        // table.
        EXPECT_EQ(RowOf(*table, CAdjustTable::kGreen), Identity());
    }
}

// Curves filter.

TEST(CurvesFilter, RunsItsCurves) {
    // Black and white sit on the fixed ends of the curves, 0x64 is 100, and the last two pixels
    // show that alpha is kept and that colour under alpha 0 is mapped too.
    const Picture picture = Row({0xFF000000, 0xFFFFFFFF, 0x80646464, 0x00102030});
    const struct {
        TRkPtr<CRkDict> params;
        Picture want;
        const char* why;
    } kCases[] = {
        {CurvesDict(nullptr), picture, "defaults: unchanged"},
        {CurvesDict(Points({{0, 255}, {255, 0}})), Row({0xFFFFFFFF, 0xFF000000, 0x809B9B9B, 0x00EFDFCF}),
         "the composite inverts every colour channel"},
        {CurvesDict(Points({{0, 0}, {150, 50}, {255, 255}}), Points({{0, 0}, {100, 150}, {255, 255}})),
         Row({0xFF000000, 0xFFFFFFFF, 0x80321212, 0x00010204}), "red 100 -> 150, then the composite 150 -> 50"},
    };
    // In the inverting case 100 becomes 155, which is 0x9B. In the last one red goes 100, 150, 50
    // and ends at 0x32, while green and blue pass only through the composite and end at 0x12.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        ExpectPixels(RunFilter(&CCurvesFilter::Run, picture, c.params.Get(), picture.bounds), c.want);
    }
}

TEST(CurvesFilter, BadListsFailBeforeTouchingTheTarget) {
    TRkPtr<CRkDict> missing = CurvesDict(nullptr);
    // Takes away one list of the four, which is enough to stop the run.
    missing->RemoveKey(FilterKey(kKeyBluePoints));
    TRkPtr<CRkDict> text = CurvesDict(nullptr);
    text->SetValue(Key(kKeyBluePoints), CRkString::FromText(u"0 0 255 255"));
    TRkPtr<CRkDict> empty = CurvesDict(nullptr);
    empty->SetValue(Key(kKeyGreenPoints), CVector::CreateEmpty());
    TRkPtr<IVector> nanList = Points({{0, 0}, {255, 255}});
    // The composite list is good and would invert the picture, so pixels changed before the bad
    // red list was found would be visible.
    TRkPtr<CRkDict> nanPoint = CurvesDict(Points({{0, 255}, {255, 0}}));
    nanPoint->SetValue(Key(kKeyRedPoints), Points({{0, 0}, {NAN, 1}, {255, 255}}));
    const struct {
        const CRkDict* params;
        uint32_t code;
        const char* why;
    } kCases[] = {
        {missing.Get(), 0x80040014, "no blue list"},
        {text.Get(), 0x80040014, "blue stored as text"},
        {nullptr, 0x80040014, "no dictionary"},
        {empty.Get(), 0x80041410, "an empty green list"},
        {nanPoint.Get(), 0x80040014, "a NaN point after an inverting composite"},
    };
    const Picture picture = Row({0xFF102030, 0x80405060});
    // A new pair of images for every case, so a target changed by one failure cannot affect the
    // next.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CDbImage> source = MakeImage(picture);
        const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
        const FRect all = URect::ToFloat(picture.bounds);
        EXPECT_EQ(CodeOf([&] { CCurvesFilter::Run(nullptr, *source, *target, c.params, &all); }), c.code);
        // The target still equals the source: the lists are read before a pixel is written.
        ExpectPixels(ReadBack(*target), picture);
    }
}

TEST(CurvesFilter, DefaultsCopiesAndEquality) {
    const TRkPtr<CCurvesFilter> filter = CCurvesFilter::Create();
    const TRkPtr<CRkDict> defaults = filter->GetDefaultParams();
    // Gathers the addresses of the lists and points. The dictionary keeps these objects alive, so
    // no address can be used twice by chance.
    std::vector<const IRkObject*> seen;
    for (const EFilterKey key : {kKeyRgbPoints, kKeyRedPoints, kKeyGreenPoints, kKeyBluePoints}) {
        const TRkPtr<IVector> list = RkCast<IVector>(defaults->GetValue(FilterKey(key)));
        ASSERT_TRUE(list);
        ASSERT_EQ(list->GetCount(), 2);
        seen.push_back(list.Get());
        for (int32_t i = 0; i < 2; ++i) {
            const TRkPtr<CRkPointHolder> point = RkCast<CRkPointHolder>(list->GetAt(i));
            ASSERT_TRUE(point);
            // Point 0 is (0, 0) and point 1 is (255, 255), the straight line that leaves colours
            // unchanged.
            EXPECT_EQ(point->point.x, i * 255.0f);
            EXPECT_EQ(point->point.y, i * 255.0f);
            seen.push_back(point.Get());
        }
    }
    // Sorting brings equal addresses together, which unique needs to find them. A shared point
    // would let an edit of one default curve change another.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "four lists, eight points, all distinct";

    const TRkPtr<CRkDict> same = filter->GetDefaultParams();
    EXPECT_TRUE(filter->ParamsEqual(defaults.Get(), same.Get())) << "same points in other vectors";
    TRkPtr<CRkDict> moved = CurvesDict(Points({{0, 0}, {255, 254.75f}}));
    EXPECT_FALSE(filter->ParamsEqual(defaults.Get(), moved.Get())) << "a quarter of a level in y";
    EXPECT_FALSE(filter->ParamsEqual(defaults.Get(), nullptr));
    // Two nulls are not equal, so callers cannot use this as a check for the same pointer.
    EXPECT_FALSE(filter->ParamsEqual(nullptr, nullptr));
    TRkPtr<CRkDict> lacking = filter->GetDefaultParams();
    lacking->RemoveKey(FilterKey(kKeyRedPoints));
    // Equality needs all the lists to be present; without one, a dictionary is unequal even to
    // itself.
    EXPECT_FALSE(filter->ParamsEqual(lacking.Get(), lacking.Get()));
    TRkPtr<CRkDict> longer = CurvesDict(Points({{0, 0}, {128, 128}, {255, 255}}));
    EXPECT_FALSE(filter->ParamsEqual(defaults.Get(), longer.Get())) << "different counts";

    EXPECT_FALSE(filter->CopyParams(nullptr, nullptr, 0));
    TRkPtr<CRkDict> original = CurvesDict(Points({{0, 10}, {255, 245}}));
    // A value that is not a curve, added to see how the copy treats the rest of the dictionary.
    original->SetLong(Key(kKeyBrightnessAmount), 3);
    const TRkPtr<CRkDict> copy = filter->CopyParams(original.Get(), nullptr, 0);
    EXPECT_TRUE(filter->ParamsEqual(original.Get(), copy.Get()));
    EXPECT_EQ(copy->GetValue(FilterKey(kKeyBrightnessAmount)), original->GetValue(FilterKey(kKeyBrightnessAmount)))
        << "other values stay shared";
    // Both the lists and the points in them are new. With new lists over old points, moving a
    // point would still change both dictionaries.
    for (const EFilterKey key : {kKeyRgbPoints, kKeyRedPoints, kKeyGreenPoints, kKeyBluePoints}) {
        const TRkPtr<IVector> from = RkCast<IVector>(original->GetValue(FilterKey(key)));
        const TRkPtr<IVector> to = RkCast<IVector>(copy->GetValue(FilterKey(key)));
        EXPECT_NE(from.Get(), to.Get());
        EXPECT_NE(from->GetAt(0).Get(), to->GetAt(0).Get());
    }
    // Moves a point in the copy; the original keeps its y of 10.
    RkCast<CRkPointHolder>(RkCast<IVector>(copy->GetValue(FilterKey(kKeyRgbPoints)))->GetAt(0))->point.y = 99;
    EXPECT_EQ(RkCast<CRkPointHolder>(RkCast<IVector>(original->GetValue(FilterKey(kKeyRgbPoints)))->GetAt(0))
                  ->point.y,
              10.0f);

    // A non-point entry copies as null; a missing list as a null value.
    TRkPtr<IVector> odd = Points({{0, 0}});
    // The list now has a point and a string. Copying tolerates the string, while comparing refuses
    // the list even against itself.
    odd->Append(CRkString::FromText(u"x"));
    EXPECT_FALSE(CCurvesFilter::CopyPointList(odd.Get())->GetAt(1));
    EXPECT_FALSE(CCurvesFilter::CopyPointList(nullptr));
    EXPECT_FALSE(CCurvesFilter::PointListsEqual(odd.Get(), odd.Get())) << "entries must be points";
    // Has none of the four lists. The copy gains the key with a null value, so ContainsKey alone
    // does not prove that a list is there.
    TRkPtr<CRkDict> partial = CRkDict::Create();
    const TRkPtr<CRkDict> partialCopy = CCurvesFilter::CopyCurveParams(*partial);
    EXPECT_TRUE(partialCopy->ContainsKey(FilterKey(kKeyRedPoints)));
    EXPECT_FALSE(partialCopy->GetValue(FilterKey(kKeyRedPoints)));
}

TEST(CurvesFilter, CloneDeepCopiesAndNoInterpolation) {
    const TRkPtr<CCurvesFilter> filter = CCurvesFilter::Create();
    filter->SetParams(CurvesDict(Points({{0, 255}, {255, 0}})));
    const TRkPtr<CRkPixelFilter> clone = filter->Clone();
    EXPECT_TRUE(clone->ParamsEqual(clone->GetParams().Get(), filter->GetParams().Get()));
    // Different lists with equal points: the clone can be edited without touching the filter it
    // came from.
    EXPECT_NE(clone->GetParams()->GetValue(FilterKey(kKeyRgbPoints)).Get(),
              filter->GetParams()->GetValue(FilterKey(kKeyRgbPoints)).Get());
    // The result is null, so a caller has to handle a filter that cannot be interpolated.
    EXPECT_FALSE(filter->InterpolateParams(filter->GetParams().Get(), 0.5));
    EXPECT_TRUE(filter->HasEditableParams());
    EXPECT_TRUE(UGuid::IsEqual(filter->GetGuid(), kPixelFilters[kFilterCurves].classId));
    // Apply runs the filter's own curves.
    const Picture picture{{63990, 63990, 64000, 64000}, std::vector<uint32_t>(100, 0xFF204060)};
    const TRkPtr<CDbImage> source = MakeImage(picture);
    const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
    // Runs the clone, not the filter, so the curves must have come across with it.
    clone->Apply(nullptr, *source, *target, nullptr, 0);
    ExpectPixels(ReadBack(*target), {picture.bounds, std::vector<uint32_t>(100, 0xFFDFBF9F)});
}

// Levels filter.

TEST(LevelsFilter, RunsItsLevels) {
    // Red holds 50, 10, 200 and 255 in turn, which puts values on, below and above the source
    // limits used in the cases.
    const Picture picture = Row({0xFF32C87D, 0xFF0AFF96, 0x80C87D32, 0x00FF0000});
    const struct {
        TRkPtr<CRkDict> params;
        Picture want;
        const char* why;
    } kCases[] = {
        {LevelsDict({}), picture, "defaults: unchanged"},
        {LevelsDict({{kKeySourceLowRed, 50}, {kKeySourceHighRed, 200}}),
         Row({0xFF00C87D, 0xFF00FF96, 0x80FF7D32, 0x00FF0000}), "red 50 .. 200 stretched, green and blue kept"},
        {LevelsDict({{kKeySourceLowRed, 50}, {kKeySourceHighRed, 200}}),
         Row({0xFF00C87D, 0xFF00FF96, 0x80FF7D32, 0x00FF0000}), "the same"},
        {LevelsDict({{kKeyDestLowRgb, 255}, {kKeyDestHighRgb, 0}}),
         Row({0xFFCD3782, 0xFFF50069, 0x803782CD, 0x0000FFFF}), "the composite inverts"},
        {LevelsDict({{kKeySourceLowRed, 256}, {kKeySourceHighRed, -1}}), picture, "256 acts as 0, -1 as 255"},
        {LevelsDict({{kKeySourceLowRed, 125}, {kKeySourceHighRed, 125}}),
         Row({0xFF00C87D, 0xFF00FF96, 0x80FF7D32, 0x00FF0000}), "equal source values: a step at 125"},
    };
    // With red limits 50 and 200 the four reds become 0, 0, 255 and 255. The stored 256 and -1 are
    // cut to bytes, which gives the full span 0 .. 255 and so no change.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        ExpectPixels(RunFilter(&CLevelsFilter::Run, picture, c.params.Get(), picture.bounds), c.want);
    }
    // Gamma clamps: 0.01 as 0.1, 25 as 10.
    const Picture grey = Row({0xFF808080});
    for (const auto& [stored, used] : {std::pair{0.01, 0.1}, {25.0, 10.0}, {0.0, 0.1}}) {
        TRkPtr<CRkDict> params = LevelsDict({});
        params->SetDouble(Key(kKeyGammaRgb), stored);
        // For grey 128 a gamma of 10 gives 255 x 0.502^0.1 = 238.02, so 238, and a gamma of 0.1
        // gives 0.26, so 0.
        const uint32_t want = uint32_t(std::trunc(255 * std::pow(128 / 255.0, 1 / used)));
        EXPECT_EQ(RunFilter(&CLevelsFilter::Run, grey, params.Get(), grey.bounds).pixels[0],
                  0xFF000000u | want * 0x010101u)
            << "gamma " << stored;
    }
}

TEST(LevelsFilter, EqualityAndInterpolation) {
    const TRkPtr<CLevelsFilter> filter = CLevelsFilter::Create();
    const TRkPtr<CRkDict> defaults = filter->GetDefaultParams();
    // The defaults hold exactly the level keys and nothing more.
    EXPECT_EQ(defaults->GetCount(), kLevelsKeyCount);
    EXPECT_TRUE(filter->ParamsEqual(defaults.Get(), LevelsDict({}).Get()));
    // 256 runs as 0, as the cut to a byte showed, yet it is unequal to a stored 0. Two
    // dictionaries can therefore differ and still give the same picture.
    EXPECT_FALSE(filter->ParamsEqual(LevelsDict({{kKeySourceLowRed, 256}}).Get(), defaults.Get()))
        << "equality compares the whole integer";
    TRkPtr<CRkDict> hex = LevelsDict({});
    // Text is read as a number before comparing: "0xFF" equals the default 255.
    hex->SetValue(Key(kKeySourceHighBlue), CRkString::FromText(u"0xFF"));
    EXPECT_TRUE(filter->ParamsEqual(hex.Get(), defaults.Get()));
    TRkPtr<CRkDict> gamma = LevelsDict({});
    // Gammas are compared without a tolerance, so a difference of one ten-millionth counts.
    gamma->SetDouble(Key(kKeyGammaGreen), 1.0000001);
    EXPECT_FALSE(filter->ParamsEqual(gamma.Get(), defaults.Get()));
    TRkPtr<CRkDict> lacking = LevelsDict({});
    lacking->RemoveKey(FilterKey(kKeyGammaBlue));
    // With a key missing, a dictionary is unequal even to itself, as for the curves.
    EXPECT_FALSE(filter->ParamsEqual(lacking.Get(), lacking.Get()));
    EXPECT_FALSE(filter->ParamsEqual(defaults.Get(), nullptr));
    EXPECT_FALSE(CLevelsFilter::HasAllKeys(defaults.Get(), lacking.Get()));

    // The start is the filter's own dictionary, still at its defaults: source low 0, destination
    // high 255, gamma 1.
    TRkPtr<CRkDict> end = LevelsDict({{kKeySourceLowRed, 100}, {kKeyDestHighBlue, 0}});
    end->SetDouble(Key(kKeyGammaRgb), 2.0);
    const struct {
        double t;
        int32_t sourceLowRed, destHighBlue;
        double gammaRgb;
    } kSteps[] = {{-1, 0, 255, 1.0}, {0, 0, 255, 1.0}, {0.25, 25, 191, 1.25}, {0.5, 50, 127, 1.5},
                  {0.999, 99, 0, 1.999}, {1, 100, 0, 2.0}, {2, 100, 0, 2.0}, {NAN, 0, 255, 1.0}};
    // Integers are truncated: at 0.25 the blue high is 255 - 63.75 = 191.25, so 191, and at 0.999
    // the red low is 99.9, so 99. A t outside 0 .. 1 is held to the nearer end, and NaN acts as 0.
    for (const auto& step : kSteps) {
        SCOPED_TRACE(testing::Message() << "t " << step.t);
        const TRkPtr<CRkDict> mid = filter->InterpolateParams(end.Get(), step.t);
        EXPECT_EQ(mid->GetLong(FilterKey(kKeySourceLowRed)), step.sourceLowRed);
        EXPECT_EQ(mid->GetLong(FilterKey(kKeyDestHighBlue)), step.destHighBlue);
        EXPECT_NEAR(mid->GetDouble(FilterKey(kKeyGammaRgb)), step.gammaRgb, 1e-12);
        // A value that is equal at both ends stays put for every t in the table.
        EXPECT_EQ(mid->GetLong(FilterKey(kKeySourceHighRgb)), 255);
    }
    // Towards a dictionary lacking a key: a plain copy of it.
    const TRkPtr<CRkDict> copy = filter->InterpolateParams(lacking.Get(), 0.5);
    EXPECT_EQ(copy->GetCount(), lacking->GetCount());
    EXPECT_FALSE(filter->InterpolateParams(nullptr, 0.5));
    const TRkPtr<CRkPixelFilter> clone = filter->Clone();
    EXPECT_TRUE(clone->ParamsEqual(clone->GetParams().Get(), filter->GetParams().Get()));
}

// Auto levels and histograms.

class AutoLevels : public testing::Test {
protected:
    // Fixes the alpha threshold at 1, so results do not depend on preferences left by other code.
    void SetUp() override { SetThreshold(1); }
    // The live preferences are global, so they are taken away again for the tests that follow.
    void TearDown() override { UPrefs::SetLivePrefs(nullptr); }
    static void SetThreshold(int32_t threshold) {
        TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
        // The key is handed out as a constant string, while the setter wants a plain object
        // pointer.
        prefs->SetLong(TRkPtr<IRkObject>(const_cast<CRkString*>(PrefKey(kPrefPixelTrimThreshold))), threshold);
        UPrefs::SetLivePrefs(prefs);
    }
    // counts of colours laid out in a 10-wide picture.
    static Picture Counted(std::initializer_list<std::pair<int32_t, uint32_t>> counts) {
        std::vector<uint32_t> pixels;
        for (const auto& [count, colour] : counts)
            pixels.insert(pixels.end(), size_t(count), colour);
        // Up to ten pixels make a single row; larger pictures are ten wide. A total above ten must
        // be a multiple of ten, or the height would be rounded down and the bounds would not cover
        // the pixels.
        const int32_t width = std::min<int32_t>(10, int32_t(pixels.size()));
        return {{-64000, 63000, -64000 + width, 63000 + int32_t(pixels.size()) / width}, pixels};
    }
    // Filters the whole picture and returns what became of the first pixel with the given colour.
    // No dictionary is passed, since the levels come from the picture itself.
    static uint32_t After(const Picture& picture, uint32_t colour) {
        const Picture got = RunFilter(&CAutoLevelsFilter::Run, picture, nullptr, picture.bounds);
        for (size_t i = 0; i < picture.pixels.size(); ++i)
            if (picture.pixels[i] == colour)
                return got.pixels[i];
        // Reported as a failure of its own, because the 0 returned could pass for a pixel.
        ADD_FAILURE() << "no such colour";
        return 0;
    }
};

TEST_F(AutoLevels, StretchesBetweenTheClipPoints) {
    const struct {
        Picture picture;
        uint32_t colour, want;
        const char* why;
    } kCases[] = {
        {Counted({{10, 0xFF003232}, {990, 0xFF643232}}), 0xFF643232, 0xFFFF3232,
         "threshold 5: red 0 .. 100, so 100 becomes 255; green and blue one value, kept"},
        {Counted({{10, 0xFF003232}, {990, 0xFF643232}}), 0xFF003232, 0xFF003232, "red 0 stays"},
        {Counted({{4, 0xFF000000}, {2, 0xFF0A0000}, {994, 0xFF800000}}), 0xFF0A0000, 0xFF000000,
         "4 is below the threshold, 4 + 2 reaches it: red low 10"},
        {Counted({{4, 0xFF000000}, {2, 0xFF0A0000}, {994, 0xFF800000}}), 0xFF800000, 0xFFFF0000, "red high 128"},
        {Counted({{4, 0xFFFF0000}}), 0xFFFF0000, 0xFFFF0000, "one value in every channel: unchanged"},
        {Counted({{994, 0xFF646464}, {3, 0xFF000000}, {3, 0xFFFFFFFF}}), 0xFF646464, 0xFF646464,
         "nearly all one value: the clip points meet, unchanged"},
        {Counted({{2, 0x00102030}, {2, 0x01A0B0C0}}), 0x01A0B0C0, 0x01A0B0C0, "nothing counted: unchanged"},
        {Counted({{1, 0x01000000}, {1, 0x02203040}, {1, 0xFF405060}, {1, 0xFF607080}}), 0xFF405060, 0xFF7F7F7F,
         "alpha 2 counted, alpha 1 not: red 32 .. 96, green 48 .. 112, blue 64 .. 128"},
    };
    // The clip points skip 0.5 percent of the counted pixels: of 1000 that is 5. In the last case
    // three pixels count and red runs from 32 to 96, so 64 becomes 255 x 32 / 64 = 127.5, cut to
    // 127 or 0x7F.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(After(c.picture, c.colour), c.want);
    }
}

TEST_F(AutoLevels, ThresholdPreference) {
    // Alphas 200 and 201 lie on both sides of the first threshold, which shows that a pixel counts
    // only when its alpha is above it.
    const Picture picture = Counted({{1, 0xC8000000}, {1, 0xC9203040}, {1, 0xFF405060}, {1, 0xFF607080}});
    SetThreshold(200);
    EXPECT_EQ(After(picture, 0xC9203040), 0xC9000000u) << "alpha 201 counted, 200 not";
    EXPECT_EQ(After(picture, 0xC8000000), 0xC8000000u);
    // Now the black pixel counts and each channel starts at 0: 64 x 255 / 96 = 170, 80 x 255 / 112
    // = 182.1 and 96 x 255 / 128 = 191.3 give AA, B6 and BF.
    SetThreshold(0);
    EXPECT_EQ(After(picture, 0xFF405060), 0xFFAAB6BFu) << "every alpha above 0 counted: 0 .. 96, 0 .. 112, 0 .. 128";
    // No alpha can exceed 255, so the histograms stay empty and the picture is left alone.
    SetThreshold(1000);
    EXPECT_EQ(After(picture, 0xFF405060), 0xFF405060u) << "held to 255: nothing counted";
    UPrefs::SetLivePrefs(nullptr);
    EXPECT_EQ(After(picture, 0xFF405060), 0xFFAAB6BFu) << "no preferences: threshold 0";
}

TEST_F(AutoLevels, HistogramsOfImages) {
    // A solid image is one uniform tile: counted by its area.
    const TRkPtr<CDbImage> solid = CDbImage::Create({-50, -50, 50, 50}, 0xFF0A141E);
    const FRect all = {-50, -50, 50, 50};
    const struct {
        int32_t channel;
        std::vector<std::pair<uint8_t, uint32_t>> counts;
    } kChannels[] = {{0, {{10, 10000}, {20, 10000}, {30, 10000}}}, {1, {{10, 10000}}}, {2, {{20, 10000}}},
                     {3, {{30, 10000}}}, {4, {}}, {-1, {}}};
    // Channel 0 puts red, green and blue into one histogram, which makes its total three times the
    // area. Channels 1 to 3 take one colour each, and numbers outside 0 .. 3 give an empty
    // histogram, not an error.
    for (const auto& c : kChannels) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel);
        const TRkPtr<CLevelsHistogram> histogram = CLevelsHistogram::CreateFromImage(solid.Get(), &all, c.channel);
        uint32_t total = 0;
        for (const auto& [value, count] : c.counts) {
            EXPECT_EQ(histogram->GetCount(value), count);
            total += count;
        }
        EXPECT_EQ(histogram->GetTotal(), total);
    }
    // Preset to 1, so the 0 and 255 below must have been written by the call. An empty histogram
    // yields the full range, which leaves levels unchanged.
    uint8_t low = 1, high = 1;
    CLevelsHistogram::FindChannelRange(solid.Get(), &all, 4, low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 255);
    EXPECT_EQ(CodeOf([&] { CLevelsHistogram::CreateFromImage(nullptr, &all, 1); }), 0x80040001u);
    EXPECT_EQ(CodeOf([&] { CLevelsHistogram::CreateFromImage(solid.Get(), nullptr, 1); }), 0x80040001u);

    // The histogram is the whole image's even for a small rectangle.
    Picture picture{{0, 0, 10, 1}, {}};
    // Red steps from 0 to 180 by 20, with green and blue at 0.
    for (uint32_t i = 0; i < 10; ++i)
        picture.pixels.push_back(0xFF000000u | (i * 20) << 16);
    const Picture got = RunFilter(&CAutoLevelsFilter::Run, picture, nullptr, {2, 0, 4, 1});
    for (size_t i = 0; i < 10; ++i) {
        const uint32_t red = (picture.pixels[i] >> 16) & 0xFF;
        // Pixels 2 and 3 are stretched by the range of all ten, 0 .. 180: 40 becomes 56 and 60
        // becomes 85. Counting the rectangle alone would have given the range 40 .. 60 and so 0
        // and 255.
        const uint32_t want = i == 2 || i == 3 ? uint32_t(red * 255 / 180) : red;
        EXPECT_EQ(got.pixels[i], 0xFF000000u | want << 16) << i;
    }

    // Clearing and adding.
    const TRkPtr<CLevelsHistogram> histogram = CLevelsHistogram::Create();
    histogram->AddValue(7);
    histogram->AddValue(7);
    EXPECT_EQ(histogram->GetCount(7), 2u);
    EXPECT_EQ(histogram->FindLowPoint(0.005), 7);
    histogram->Clear();
    EXPECT_EQ(histogram->GetTotal(), 0u);
    // With nothing counted the search runs off both ends, low to 256 and high to -1. Neither is a
    // byte, so callers must deal with an empty histogram before storing them.
    EXPECT_EQ(histogram->FindLowPoint(0.005), 256);
    EXPECT_EQ(histogram->FindHighPoint(0.005), -1);
}

TEST_F(AutoLevels, FilterAnswers) {
    const TRkPtr<CAutoLevelsFilter> filter = CAutoLevelsFilter::Create();
    // An empty dictionary, not null. ParamsEqual still denies that it equals itself.
    EXPECT_EQ(filter->PeekParams()->GetCount(), 0);
    EXPECT_FALSE(filter->HasEditableParams());
    EXPECT_FALSE(filter->ParamsEqual(filter->PeekParams(), filter->PeekParams()));
    const TRkPtr<CRkDict> levels = LevelsDict({{kKeyDestLowRed, 9}});
    const TRkPtr<CRkDict> copy = filter->InterpolateParams(levels.Get(), 0.5);
    EXPECT_EQ(copy->GetLong(FilterKey(kKeyDestLowRed)), 9) << "a copy of the other";
    EXPECT_TRUE(UGuid::IsEqual(filter->GetGuid(), kPixelFilters[kFilterAutoLevels].classId));
    // Apply ignores the dictionary and measures the source.
    filter->SetParams(LevelsDict({{kKeyDestHighRgb, 0}}));
    // The greys 10 and 20 are the whole range, so they move to 0 and 255.
    const Picture picture = Row({0xFF0A0A0A, 0xFF141414});
    const TRkPtr<CDbImage> source = MakeImage(picture);
    const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
    filter->Apply(nullptr, *source, *target, nullptr, 0);
    ExpectPixels(ReadBack(*target), Row({0xFF000000, 0xFFFFFFFF}));
    EXPECT_TRUE(filter->Clone()->PeekParams());
}

// Hue and saturation.

TRkPtr<CRkDict> HueDict(int32_t hue, int32_t saturation, int32_t lightness, bool colorize) {
    // Built on the defaults, so keys other than the four set here are present as well.
    TRkPtr<CRkDict> params = CHueFilter::Create()->GetDefaultParams();
    params->SetLong(Key(kKeyHueAmount), hue);
    params->SetLong(Key(kKeySaturationAmount), saturation);
    params->SetLong(Key(kKeyLightnessAmount), lightness);
    params->SetBool(Key(kKeyHlsColorize), colorize);
    return params;
}

// Works on bytes of hue, lightness and saturation, so going there and back can lose a step: pure
// red returns as FE0000 with all amounts at zero. The unchanged parameters are therefore not a
// promise of unchanged pixels.
TEST(HueFilter, HandValues) {
    const struct {
        uint32_t pixel;
        int32_t hue, saturation, lightness;
        bool colorize;
        uint32_t want;
        const char* why;
    } kCases[] = {
        {0xFFFF0000, 0, 0, 0, false, 0xFFFE0000, "zero amounts: red comes back one lower"},
        {0xFF000000, 0, 0, 0, false, 0xFF000000, "black kept"},
        {0xFFFFFFFF, 0, 0, 0, false, 0xFFFFFFFF, "white kept"},
        {0xFF808080, 0, 0, 0, false, 0xFF808080, "grey 128 kept"},
        {0xFFFF0000, 120, 0, 0, false, 0xFF00FE00, "hue byte 0 becomes 85"},
        {0xFFFF0000, -120, 0, 0, false, 0xFF0500FE, "-120 wraps to byte 171"},
        {0xFFFF0000, 500, 0, 0, false, 0xFF00FBFE, "500 acts as 180"},
        {0xFFFF0000, -500, 0, 0, false, 0xFF00FBFE, "-500 acts as -180"},
        {0xFF336699, 0, -100, 0, false, 0xFF666666, "saturation -100: grey of the lightness"},
        {0xFF336699, 0, 0, 100, false, 0xFFFFFFFF, "lightness 100: white"},
        {0xFF336699, 0, 0, -100, false, 0xFF000000, "lightness -100: black"},
        {0x80FF0000, 77, -20, 35, false, 0x80C9EE67, "alpha kept"},
        {0xFF336699, 360, 100, 0, true, 0xFFCC0000, "colorize 360 and 100: hue and saturation bytes 255"},
        {0xFF336699, -10, 50, 0, true, 0xFF983333, "colorize -10 acts as 0"},
        {0xFF336699, 400, 50, 0, true, 0xFF983333, "colorize 400 acts as 360 (the hue of 0)"},
        {0xFF336699, 200, -20, 10, true, 0xFF757575, "colorize saturation -20 acts as 0"},
    };
    // A hue of 120 degrees is 120 x 256 / 360 = 85.3, so byte 85; -120 gives -85, which wraps to
    // 171. A colorize hue of 360 gives 360 x 255 / 360 = 255.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const Picture one = Row({c.pixel});
        const TRkPtr<CRkDict> params = HueDict(c.hue, c.saturation, c.lightness, c.colorize);
        EXPECT_EQ(RunFilter(&CHueFilter::Run, one, params.Get(), one.bounds).pixels[0], c.want);
    }
}

// The adjustment of an HLS value, from its definition.
uint32_t HueModel(uint32_t pixel, int32_t hue, int32_t saturation, int32_t lightness, bool colorize) {
    // Uses the library's own colour conversions, so it checks the adjustment between them and not
    // the conversions. Hue sits in bits 16 to 23, lightness in 8 to 15, saturation in 0 to 7, with
    // alpha above them.
    const uint32_t hls = UColor::RgbToHls(pixel);
    int32_t h = int32_t((hls >> 16) & 0xFF), l = int32_t((hls >> 8) & 0xFF), s = int32_t(hls & 0xFF);
    // Moves a value by a share of the room left in that direction, so it cannot leave 0 .. 255.
    // From 100, +50 percent adds 77 (half of 155, truncated) and -50 percent takes off 50.
    const auto push = [](int32_t value, int32_t percent) {
        const double amount = percent / 100.0;
        return value + int32_t(std::trunc((amount < 0 ? value : 255 - value) * amount));
    };
    if (colorize) {
        // Colorize replaces hue and saturation instead of shifting them, so those of the pixel no
        // longer matter. A hue of 200 becomes 141.
        h = std::clamp(hue, 0, 360) * 255 / 360;
        s = std::clamp(saturation, 0, 100) * 255 / 100;
    } else {
        // The integer division comes first and costs precision: byte 100 becomes 140 degrees and
        // returns as 99 even with no shift. The model has to round in the same places as the
        // filter to match it.
        const int32_t degrees = h * 360 / 256 + std::clamp(hue, -180, 180);
        h = int32_t(std::trunc(degrees * 256.0 / 360.0)) & 0xFF;
        s = push(s, std::clamp(saturation, -100, 100));
    }
    // Applied in both modes, so a colorized picture can be lightened or darkened too.
    l = push(l, std::clamp(lightness, -100, 100));
    return UColor::HlsToRgb((hls & 0xFF000000u) | uint32_t(h) << 16 | uint32_t(l) << 8 | uint32_t(s));
}

TEST(HueFilter, MatchesTheFormulasOnRandomImages) {
    std::mt19937 random(5153);
    // One place near the origin and two that touch the canvas limits at 64000 and -64000.
    const IRect kPlaces[] = {{0, 0, 37, 23}, {63960, 63980, 64000, 64000}, {-64000, -64000, -63970, -63985}};
    for (int32_t n = 0; n < 24; ++n) {
        // Drawn from wider ranges than the filter accepts, which tests the clamps along with the
        // formulas.
        const int32_t hue = int32_t(random() % 801) - 400, saturation = int32_t(random() % 301) - 150;
        const int32_t lightness = int32_t(random() % 301) - 150;
        const bool colorize = random() % 3 == 0;
        SCOPED_TRACE(testing::Message() << hue << " " << saturation << " " << lightness << " " << colorize);
        const IRect bounds = kPlaces[n % 3];
        // The four insets differ, so a rectangle shifted or swapped by mistake would leave wrong
        // pixels at an edge.
        const IRect part = {bounds.left + 3, bounds.top + 1, bounds.right - 2, bounds.bottom - 4};
        const Picture picture = UBlurModel::RandomPicture(bounds, random);
        Picture want = picture;
        for (int32_t y = part.top; y < part.bottom; ++y)
            for (int32_t x = part.left; x < part.right; ++x)
                want.At(x, y) = HueModel(picture.At(x, y), hue, saturation, lightness, colorize);
        const TRkPtr<CRkDict> params = HueDict(hue, saturation, lightness, colorize);
        ExpectPixels(RunFilter(&CHueFilter::Run, picture, params.Get(), part), want);
    }
}

TEST(HueFilter, MatchesTheFormulasAcrossTilesAndRepeats) {
    // 1100 x 3: three tiles across; pixels come in runs of one to four
    // equal ones, and some differ in alpha alone, so results are reused and
    // recomputed at every place along the rows.
    std::mt19937 random(5154);
    const IRect bounds = {-550, 10, 550, 13};
    Picture picture{bounds, std::vector<uint32_t>(size_t(URect::Width(bounds)) * 3)};
    // The index advances inside the inner loop, whose second condition stops a run at the end of
    // the picture.
    for (size_t i = 0; i < picture.pixels.size();) {
        uint32_t pixel = random() % 8 == 0 ? 0u : uint32_t(random());
        for (int32_t repeat = 1 + int32_t(random() % 4); repeat > 0 && i < picture.pixels.size(); --repeat) {
            picture.pixels[i++] = pixel;
            // Flips the lowest alpha bit partway through a run. A result reused on colour alone
            // would then carry the wrong alpha.
            if (random() % 5 == 0)
                pixel ^= 0x01000000u;
        }
    }
    const struct {
        int32_t hue, saturation, lightness;
        bool colorize;
    } kAmounts[] = {{0, 0, 0, false}, {45, -30, 20, false}, {-170, 80, -60, false}, {200, 60, 15, true},
                    {0, 0, -100, true}};
    // Cuts one column on the left and two on the right, and keeps the three rows.
    const IRect part = {-549, 10, 548, 13};
    for (const auto& a : kAmounts) {
        SCOPED_TRACE(testing::Message() << a.hue << " " << a.saturation << " " << a.lightness << " " << a.colorize);
        Picture want = picture;
        for (int32_t y = part.top; y < part.bottom; ++y)
            for (int32_t x = part.left; x < part.right; ++x)
                want.At(x, y) = HueModel(picture.At(x, y), a.hue, a.saturation, a.lightness, a.colorize);
        const TRkPtr<CRkDict> params = HueDict(a.hue, a.saturation, a.lightness, a.colorize);
        ExpectPixels(RunFilter(&CHueFilter::Run, picture, params.Get(), part), want);
    }
}

TEST(HueFilter, EqualityInterpolationAndDefaults) {
    const TRkPtr<CHueFilter> filter = CHueFilter::Create();
    const TRkPtr<CRkDict> defaults = filter->GetDefaultParams();
    // Unlike the levels defaults, these carry the class id of the filter.
    EXPECT_TRUE(UGuid::IsEqual(defaults->GetGUID(EffectKey(kKeyEffectZelID)), kPixelFilters[kFilterHue].classId));
    EXPECT_TRUE(filter->ParamsEqual(defaults.Get(), HueDict(0, 0, 0, false).Get()));
    TRkPtr<CRkDict> ten = HueDict(0, 0, 0, false), tenAndAHalf = HueDict(0, 0, 0, false);
    // Stored as text, since a long could not hold the half. Equality sees 10 and 10.5 as
    // different, although the run cuts both to 10.
    ten->SetValue(Key(kKeyHueAmount), CRkString::FromText(u"10"));
    tenAndAHalf->SetValue(Key(kKeyHueAmount), CRkString::FromText(u"10.5"));
    EXPECT_FALSE(filter->ParamsEqual(ten.Get(), tenAndAHalf.Get())) << "hue compared as a double";
    const Picture picture = Row({0xFF336699, 0xFFFF0000});
    EXPECT_EQ(RunFilter(&CHueFilter::Run, picture, ten.Get(), picture.bounds).pixels,
              RunFilter(&CHueFilter::Run, picture, tenAndAHalf.Get(), picture.bounds).pixels)
        << "both run as 10";
    TRkPtr<CRkDict> hexSaturation = HueDict(0, 16, 0, false);
    // Saturation given in hexadecimal text reads as 16 and equals the stored number.
    hexSaturation->SetValue(Key(kKeySaturationAmount), CRkString::FromText(u"0x10"));
    EXPECT_TRUE(filter->ParamsEqual(hexSaturation.Get(), HueDict(0, 16, 0, false).Get()));
    EXPECT_FALSE(filter->ParamsEqual(defaults.Get(), HueDict(0, 0, 0, true).Get()));
    TRkPtr<CRkDict> lacking = HueDict(0, 0, 0, false);
    lacking->RemoveKey(FilterKey(kKeyHlsColorize));
    EXPECT_FALSE(filter->ParamsEqual(lacking.Get(), lacking.Get()));
    EXPECT_FALSE(filter->ParamsEqual(defaults.Get(), nullptr));

    // Start and end disagree about colorize, so the result shows which side it comes from.
    filter->SetParams(HueDict(0, 0, 0, true));
    const TRkPtr<CRkDict> end = HueDict(90, -50, 20, false);
    const struct {
        double t;
        int32_t hue, saturation, lightness;
    } kSteps[] = {{-1, 0, 0, 0}, {0.3, 27, -15, 6}, {0.5, 45, -25, 10}, {2, 90, -50, 20}};
    // The start amounts are 0, so each result is t times the end: at 0.3 that is 27, -15 and 6. A
    // t of -1 or 2 is held to the ends.
    for (const auto& step : kSteps) {
        SCOPED_TRACE(testing::Message() << "t " << step.t);
        const TRkPtr<CRkDict> mid = filter->InterpolateParams(end.Get(), step.t);
        EXPECT_EQ(mid->GetLong(FilterKey(kKeyHueAmount)), step.hue);
        EXPECT_EQ(mid->GetLong(FilterKey(kKeySaturationAmount)), step.saturation);
        EXPECT_EQ(mid->GetLong(FilterKey(kKeyLightnessAmount)), step.lightness);
        EXPECT_TRUE(mid->GetBool(FilterKey(kKeyHlsColorize))) << "the start's switch";
        // The switch is also readable as the text "1".
        EXPECT_TRUE(mid->GetString(FilterKey(kKeyHlsColorize))->View() == u"1");
    }
    // As with levels, an end that lacks a key is copied instead of being mixed.
    EXPECT_EQ(filter->InterpolateParams(lacking.Get(), 0.5)->GetCount(), lacking->GetCount());
    EXPECT_FALSE(filter->InterpolateParams(nullptr, 0.5));
    EXPECT_TRUE(filter->Clone()->ParamsEqual(filter->Clone()->GetParams().Get(), filter->GetParams().Get()));
}

// Create alpha.

TEST(CreateAlphaFilter, HandValuesAndAnswers) {
    // The luminance weights 109, 366 and 37 add up to 512. Green gives 366 x 255 / 512 = 182, so
    // alpha 255 - 182 = 73 or 0x49; red gives 54 and 0xC9, blue 18 and 0xED. White turns fully
    // transparent, and black keeps its alpha of 0x80.
    const Picture picture = Row({0xFFFFFFFF, 0xFF000000, 0xFF808080, 0xFF00FF00, 0xFFFF0000, 0xFF0000FF,
                                 0x00123456, 0x80000000});
    ExpectPixels(RunFilter(&CCreateAlphaFilter::Run, picture, nullptr, picture.bounds),
                 Row({0x00000000, 0xFF000000, 0x7F000000, 0x49000000, 0xC9000000, 0xED000000, 0x00000000,
                      0x80000000}));
    const TRkPtr<CCreateAlphaFilter> filter = CCreateAlphaFilter::Create();
    // Peeking gives null, while GetParams still returns a dictionary that can be asked for values.
    EXPECT_FALSE(filter->PeekParams());
    EXPECT_FALSE(filter->ParamsEqual(filter->GetParams().Get(), filter->GetParams().Get()));
    EXPECT_FALSE(filter->HasEditableParams());
    EXPECT_EQ(filter->GetParams()->GetValue(FilterKey(kKeyHueAmount)), nullptr);
    // Every pixel of a random image: black, alpha (255 - luminance) x alpha.
    std::mt19937 random(5154);
    const IRect bounds = {63900, -64000, 64000, -63950};
    const Picture noise = UBlurModel::RandomPicture(bounds, random);
    Picture want = noise;
    for (uint32_t& pixel : want.pixels) {
        // Luminance is rounded down first, and the product with alpha is then rounded to the
        // nearest. The colour bits are dropped, which leaves black.
        const double lum = std::floor((109.0 * ((pixel >> 16) & 0xFF) + 366.0 * ((pixel >> 8) & 0xFF) +
                                       37.0 * (pixel & 0xFF)) / 512.0);
        pixel = uint32_t(std::lround((255 - lum) * (pixel >> 24) / 255.0)) << 24;
    }
    const TRkPtr<CDbImage> source = MakeImage(noise);
    const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
    filter->Apply(nullptr, *source, *target, nullptr, 0);
    ExpectPixels(ReadBack(*target), want);
}

// Random images through the table filters, the expected values from the
// formulas (levels) and from the model's curve rows (curves).

TEST(LevelsFilter, MatchesTheFormulaOnRandomImages) {
    std::mt19937 random(5152);
    const IRect kPlaces[] = {{0, 0, 41, 29}, {63950, 63970, 64000, 64000}, {-64000, 63990, -63950, 64000}};
    for (int32_t n = 0; n < 12; ++n) {
        // Each group takes five places, four bytes and a gamma. The gamma's place stays unset
        // here, because gammas are kept as doubles in their own array.
        int32_t values[kLevelsKeyCount];
        double gammas[4];
        TRkPtr<CRkDict> params = CRkDict::Create();
        for (int32_t group = 0; group < 4; ++group) {
            for (int32_t field = 0; field < 4; ++field) {
                // Runs from -20 to 279, so some values lie outside a byte on either side.
                values[group * 5 + field] = int32_t(random() % 300) - 20;
                params->SetLong(Key(LevelsKey(group, field)), values[group * 5 + field]);
            }
            // From 0.05 to about 12.5, past both ends of the accepted gammas.
            gammas[group] = 0.05 + (random() % 1000) / 80.0;
            params->SetDouble(Key(LevelsKey(group, 4)), gammas[group]);
        }
        // Cuts the stored values to bytes as the filter does: -20 acts as 236 and 279 as 23. The
        // gamma is clamped inside LevelEntry.
        const auto entry = [&](int32_t group, int32_t v) {
            const auto byte = [&](int32_t field) { return int32_t(uint8_t(values[group * 5 + field])); };
            return LevelEntry(v, byte(0), byte(1), byte(2), byte(3), gammas[group]);
        };
        const IRect bounds = kPlaces[n % 3];
        const IRect part = {bounds.left + 1, bounds.top + 2, bounds.right - 3, bounds.bottom - 1};
        const Picture picture = UBlurModel::RandomPicture(bounds, random);
        Picture want = picture;
        for (int32_t y = part.top; y < part.bottom; ++y)
            for (int32_t x = part.left; x < part.right; ++x) {
                uint32_t& pixel = want.At(x, y);
                uint32_t out = pixel & 0xFF000000u;
                for (int32_t c = 0; c < 3; ++c) {
                    // Colour 0 is red at bit 16, 1 is green at 8 and 2 is blue at 0, while their
                    // groups are 1 to 3. The inner entry applies the colour's own levels and the
                    // outer one the composite, group 0; swapping them would change the result.
                    const int32_t shift = 16 - 8 * c;
                    out |= uint32_t(entry(0, entry(c + 1, int32_t((pixel >> shift) & 0xFF)))) << shift;
                }
                pixel = out;
            }
        SCOPED_TRACE(testing::Message() << "case " << n);
        ExpectPixels(RunFilter(&CLevelsFilter::Run, picture, params.Get(), part), want);
    }
}

}  // namespace
