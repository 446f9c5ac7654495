/*
 * Tests the pixel filters layer by layer: the parameter dictionaries, the identities in the filter
 * table, the driver that cuts the rectangle and mixes through a mask, and the convolution engine.
 * The driver tests mostly replace the filter with PaintingRun, which leaves its arguments in the
 * global gRecorded; the MaskedRun fixture clears that record before each test. The convolution
 * tests compare with UBlurModel on pictures from fixed seeds, and use a progress object to count
 * tiles or to cancel part-way.
 */
#include "appearance/filters/pixel_filter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>

#include "appearance/filters/blur_filters.h"
#include "appearance/filters/blur_model.h"
#include "appearance/filters/convolution.h"
#include "appearance/filters/filter_keys.h"
#include "appearance/filters/filter_table.h"
#include "appearance/filters/filter_test_support.h"
#include "document/bitmap/image_utils.h"
#include "document/look/effect_keys.h"
#include "framework/core/guid_compare.h"
#include "framework/streams/resources.h"
#include "platform/events.h"
#include "raster/compositing_tables.h"
#include "raster/mask.h"
#include "raster/rect_utils.h"

namespace {

using UBlurModel::Picture;
using UFilterTest::CRecordingProgress;
using UFilterTest::ExpectPixels;
using UFilterTest::MakeImage;
using UFilterTest::ReadBack;

// A null string becomes visible text, so a missing name shows up in the failure message instead of
// being dereferenced.
std::u16string Text(const TRkPtr<CRkString>& s) { return s ? std::u16string(s->GetText()) : u"(null)"; }

// FilterParams: the base class's parameter handling.

TEST(FilterParams, GetParamsOfNoneGivesTheDefaultsAndThePreviewSize) {
    TRkPtr<CGaussianBlurFilter> gaussian = CGaussianBlurFilter::Create();
    // Null parameters send GetParams to the filter's defaults.
    gaussian->SetParams(nullptr);
    const TRkPtr<CRkDict> params = gaussian->GetParams();
    ASSERT_TRUE(params);
    // The three keys are the radius, the class ID and the preview tile size, each checked below.
    EXPECT_EQ(params->GetCount(), 3);
    EXPECT_EQ(params->GetDouble(FilterKey(kKeyGaussianBlurRadius)), 4.1);
    EXPECT_TRUE(UGuid::IsEqual(params->GetGUID(EffectKey(kKeyEffectZelID)), kPixelFilters[kFilterGaussianBlur].classId));
    const FPoint tile = params->GetPoint(FilterKey(kKeyFilterPreviewTileSize));
    EXPECT_EQ(tile.x, -1.0f);
    EXPECT_EQ(tile.y, -1.0f);

    TRkPtr<CBlurFilter> blur = CBlurFilter::Create();
    blur->SetParams(nullptr);
    EXPECT_EQ(blur->GetParams()->GetCount(), 1) << "the base defaults are empty; only the preview key";
}

// The dictionary is shared, not copied: GetParams returns the very object passed in and adds the
// preview size to it, so the caller sees the extra key.
TEST(FilterParams, SetParamsKeepsTheCallersDictionaryAndGetParamsWritesIntoIt) {
    TRkPtr<CGaussianBlurFilter> filter = CGaussianBlurFilter::Create();
    TRkPtr<CRkDict> mine = CRkDict::Create();
    mine->SetDouble(FilterKeyObject(kKeyGaussianBlurRadius), 9.0);
    filter->SetParams(mine);
    EXPECT_EQ(filter->GetParams().Get(), mine.Get());
    EXPECT_TRUE(mine->GetValue(FilterKey(kKeyFilterPreviewTileSize)) != nullptr);
    filter->ResetParams();
    // Resetting swaps in a new empty dictionary and does not clear the shared one. The default
    // radius is not put back either, hence the count of 0.
    EXPECT_NE(filter->PeekParams(), mine.Get());
    EXPECT_EQ(filter->PeekParams()->GetCount(), 0);
}

// PeekParams is used here because GetParams would add the preview key and raise the counts. Only
// the Gaussian filter starts with a key of its own.
TEST(FilterParams, CreateLeavesOnlyTheClassKeys) {
    EXPECT_EQ(CBlurFilter::Create()->PeekParams()->GetCount(), 0);
    EXPECT_EQ(CBlurMoreFilter::Create()->PeekParams()->GetCount(), 0);
    const TRkPtr<CGaussianBlurFilter> gaussian = CGaussianBlurFilter::Create();
    ASSERT_EQ(gaussian->PeekParams()->GetCount(), 1);
    EXPECT_EQ(gaussian->PeekParams()->GetDouble(FilterKey(kKeyGaussianBlurRadius)), 4.1);
}

TEST(FilterParams, CloneCarriesACopyOfTheParameters) {
    TRkPtr<CGaussianBlurFilter> original = CGaussianBlurFilter::Create();
    // Writing through GetParams changes the filter's own dictionary, which is what the clone has
    // to pick up.
    original->GetParams()->SetDouble(FilterKeyObject(kKeyGaussianBlurRadius), 12.5);
    original->SetIgnoreTargetMask(true);
    TRkPtr<CRkPixelFilter> clone = original->Clone();
    ASSERT_TRUE(dynamic_cast<CGaussianBlurFilter*>(clone.Get()) != nullptr);
    EXPECT_NE(clone->PeekParams(), original->PeekParams());
    EXPECT_EQ(clone->PeekParams()->GetDouble(FilterKey(kKeyGaussianBlurRadius)), 12.5);
    EXPECT_FALSE(clone->GetIgnoreTargetMask()) << "a clone is a new filter; the live effect sets the flag";
    // Different pointers alone would not prove independence, so the clone is changed and the
    // original read again.
    clone->GetParams()->SetDouble(FilterKeyObject(kKeyGaussianBlurRadius), 3.0);
    EXPECT_EQ(original->PeekParams()->GetDouble(FilterKey(kKeyGaussianBlurRadius)), 12.5);
    // Clone is called through the base interface, so the casts check that each filter makes one of
    // its own class.
    EXPECT_TRUE(dynamic_cast<CBlurFilter*>(CBlurFilter::Create()->Clone().Get()) != nullptr);
    EXPECT_TRUE(dynamic_cast<CBlurMoreFilter*>(CBlurMoreFilter::Create()->Clone().Get()) != nullptr);
}

TEST(FilterParams, BaseBehaviourOfTheBlurFilter) {
    TRkPtr<CBlurFilter> blur = CBlurFilter::Create();
    const TRkPtr<CRkDict> dict = CRkDict::Create();
    // Even a dictionary compared with itself is not equal here: this filter gives a fixed answer
    // without looking at the values.
    EXPECT_FALSE(blur->ParamsEqual(dict.Get(), dict.Get()));
    EXPECT_FALSE(blur->InterpolateParams(dict.Get(), 0.5));
    // Copying null parameters gives null, not an empty dictionary.
    EXPECT_FALSE(blur->CopyParams(nullptr, nullptr, 0));
    dict->SetLong(FilterKeyObject(kKeySimpleBlurAmount), 5);
    const TRkPtr<CRkDict> copy = blur->CopyParams(dict.Get(), nullptr, 0);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), dict.Get());
    EXPECT_EQ(copy->GetLong(FilterKey(kKeySimpleBlurAmount)), 5);
    // Starts as zeros, so the check below proves that the call filled it in. The blur hands back
    // the rectangle it was given, without growing it.
    IRect out{};
    blur->GetAffectedRect(nullptr, {3, 4, 50, 60}, out);
    EXPECT_TRUE(out.left == 3 && out.top == 4 && out.right == 50 && out.bottom == 60);
}

TEST(FilterParams, RunObjectStartsEmpty) {
    CRecordingProgress progress;
    const TRkPtr<CRkFilterMgr> run = CRkFilterMgr::Create(nullptr, &progress);
    EXPECT_EQ(run->GetProgress(), &progress);
    EXPECT_EQ(run->GetContext(), nullptr);
    // The rectangle starts inverted, left above right and top above bottom, so it reads as empty
    // until a run sets it.
    const FRect& r = run->GetFilterRect();
    EXPECT_TRUE(r.left == 32000 && r.top == 32000 && r.right == -32000 && r.bottom == -32000);
}

// FilterTable: the eighteen filters' identities, and the classes built so
// far answering as their rows say.

std::string GuidText(const RkGuid& g) {
    // The text takes 38 characters with its braces, plus the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.data1),
                  unsigned(g.data2), unsigned(g.data3), g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                  g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

// Written out from the filter list as text, apart from the table's structs.
constexpr struct {
    const char* className;
    const char* id;
    uint32_t nameId, categoryId;
    // Each letter stands for one flag that is true: E for hasEditableParams, B for traitB, L for
    // lastRunCoveredImage. A letter left out means the flag must be false, so both states are
    // checked.
    const char* traits;  // E, B, L
    // Compared with appliesOwnParams. It has its own column because it does not follow from E: the
    // two sharpen rows set it without having editable parameters.
    bool ownParams;
} kRows[kPixelFilterCount] = {
    {"CFindEdgeFilter", "{FC7093F1-F95C-11D0-8BE2-00A024CDC039}", 10538, 10539, "", false},
    {"CInvertFilter", "{D2541291-70D6-11D1-8C80-00A024CDC039}", 10549, 10946, "L", false},
    {"CBlurFilter", "{F1CFCE41-718E-11D1-8C82-00A024CDC039}", 10551, 10552, "", false},
    {"CBlurMoreFilter", "{F1CFCE42-718E-11D1-8C82-00A024CDC039}", 10553, 10555, "", false},
    {"CSharpenFilter", "{C20952B1-FC76-11D0-8BE7-00A024CDC039}", 10540, 10541, "", true},
    {"CSharpenMoreFilter", "{1F2F2591-9DB7-11D1-8CAD-00A024CDC039}", 10560, 10561, "", true},
    {"CGaussianBlurFilter", "{D04EF8C0-71B3-11D1-8C82-00A024CDC039}", 10558, 10559, "EB", true},
    {"CMotionBlurFilter", "{538016B6-FFD6-418F-A10C-590E6EE841AE}", 12149, 12150, "EB", true},
    {"CAddNoiseFilter", "{E4C0F4BC-C0A3-4CB3-B351-3822027E4D9F}", 12151, 12152, "EB", true},
    {"CRadialBlurFilter", "{D1C33142-2AD8-4215-A39F-C5D934C8FC0C}", 12153, 12154, "EB", true},
    {"CZoomBlurFilter", "{94DBD663-9B2E-44BF-8064-AB6EFDD2D327}", 12155, 12156, "EB", true},
    {"CUnsharpMaskFilter", "{F1CFCE44-718E-11D1-8C82-00A024CDC039}", 10556, 10557, "EB", true},
    {"CCreateAlphaFilter", "{2932D5A2-CA48-11D1-8561-000502701850}", 10562, 10563, "", false},
    {"CBrightnessFilter", "{3439B08C-1921-11D3-9BDE-00E02910D580}", 10726, 10946, "E", true},
    {"CLevelsFilter", "{D04EF8C2-71B5-11D1-8C82-00A024CDC039}", 10545, 10946, "E", true},
    {"CAutoLevelsFilter", "{D04EF8C1-71B4-11D1-8C82-00A024CDC039}", 10544, 10946, "", false},
    {"CHueFilter", "{3439B08D-1922-11D3-9BDE-00E02910D580}", 10550, 10946, "E", true},
    {"CCurvesFilter", "{3439B08E-1923-11D3-9BDE-00E02910D580}", 10547, 10946, "E", true},
};

TEST(FilterTable, RowsMatchTheFilterList) {
    // Collects the IDs as text. A repeated ID would leave the set smaller than the table, which
    // the last check catches.
    std::set<std::string> ids;
    for (int32_t i = 0; i < kPixelFilterCount; ++i) {
        const CPixelFilterInfo& info = kPixelFilters[i];
        SCOPED_TRACE(kRows[i].className);
        EXPECT_STREQ(info.className, kRows[i].className);
        EXPECT_EQ(GuidText(info.classId), kRows[i].id);
        EXPECT_EQ(info.nameId, kRows[i].nameId);
        EXPECT_EQ(info.categoryId, kRows[i].categoryId);
        const std::string traits = kRows[i].traits;
        EXPECT_EQ(info.hasEditableParams, traits.find('E') != std::string::npos);
        EXPECT_EQ(info.traitB, traits.find('B') != std::string::npos);
        EXPECT_EQ(info.lastRunCoveredImage, traits.find('L') != std::string::npos);
        EXPECT_EQ(info.appliesOwnParams, kRows[i].ownParams);
        ids.insert(GuidText(info.classId));
    }
    EXPECT_EQ(ids.size(), size_t(kPixelFilterCount));
}

TEST(FilterTable, BuiltClassesAnswerAsTheirRows) {
    const struct {
        // The rows are named by enum value, so a filter is held against its own table entry
        // whatever the order of this list.
        TRkPtr<CRkPixelFilter> filter;
        EPixelFilterRow row;
    } kBuilt[] = {{CBlurFilter::Create(), kFilterBlur},
                  {CBlurMoreFilter::Create(), kFilterBlurMore},
                  {CGaussianBlurFilter::Create(), kFilterGaussianBlur}};
    for (const auto& built : kBuilt) {
        const CPixelFilterInfo& info = kPixelFilters[built.row];
        SCOPED_TRACE(info.className);
        CRkPixelFilter& filter = *built.filter;
        EXPECT_TRUE(UGuid::IsEqual(filter.GetGuid(), info.classId));
        // Both sides go through the string resources, so this checks that the filter loads the ID
        // in its row, not any particular wording.
        EXPECT_EQ(Text(filter.GetName()), Text(URkResource::LoadString(nullptr, info.nameId)));
        EXPECT_EQ(Text(filter.GetCategory()), Text(URkResource::LoadString(nullptr, info.categoryId)));
        // Trait A has no column in the table, so the expected value is written out; it is true for
        // all three filters.
        EXPECT_TRUE(filter.GetTraitA());
        EXPECT_EQ(filter.HasEditableParams(), info.hasEditableParams);
        EXPECT_EQ(filter.GetTraitB(), info.traitB);
        EXPECT_EQ(filter.LastRunCoveredImage(), info.lastRunCoveredImage);
        EXPECT_FALSE(filter.GetIgnoreTargetMask());
        EXPECT_EQ(filter.GetPreviewTileSize().x, -1.0f);
    }
}

// MaskedRun: what the driver hands the run function and how it mixes the
// result back through a target mask.

struct Recorded {
    // Global state, because the driver takes a plain function pointer and PaintingRun has nowhere
    // else to leave what it saw.
    int calls = 0;
    FRect rect{};
    const CRkDict* params = nullptr;
} gRecorded;

constexpr uint32_t kFilteredColour = 0xFF123456;

// Stands for a filter: records its arguments, paints its rectangle.
void PaintingRun(CRkFilterMgr*, const CDbImage&, CDbImage& target, const CRkDict* params, const FRect* rect) {
    ++gRecorded.calls;
    // The rectangle is copied because the pointer is only known to be good during the call,
    // whereas params is kept as a pointer to compare identity.
    gRecorded.rect = *rect;
    gRecorded.params = params;
    target.FillRect(URect::FromFloat(*rect), kFilteredColour, 1);
}

class MaskedRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The mix through the mask blends with the tables start-up builds.
        UCompositing::InitTables();
        // Calls are counted from zero in each test; without this the counts would carry over from
        // the test before.
        gRecorded = {};
        std::mt19937 random(11);
        m_picture = UBlurModel::RandomPicture({10, 20, 40, 44}, random);
        m_source = MakeImage(m_picture);
        // The target starts as a copy of the source, so pixels a run leaves alone must still equal
        // m_picture.
        m_target = CDbImage::CreateCopy(*m_source);
    }
    Picture m_picture;
    TRkPtr<CDbImage> m_source, m_target;
};

TEST_F(MaskedRun, RectangleIsCutToTheSourceOrIsTheSource) {
    const TRkPtr<CRkDict> params = CRkDict::Create();
    FRect out{};
    // A null rectangle stands for the whole source, {10, 20, 40, 44}; the rectangle used is also
    // reported through out.
    CRkPixelFilter::RunMasked(nullptr, *m_source, *m_target, nullptr, params.Get(), nullptr, &out, false,
                              &PaintingRun);
    ASSERT_EQ(gRecorded.calls, 1);
    EXPECT_EQ(gRecorded.params, params.Get());
    EXPECT_TRUE(gRecorded.rect.left == 10 && gRecorded.rect.top == 20 && gRecorded.rect.right == 40 &&
                gRecorded.rect.bottom == 44);
    EXPECT_TRUE(out.left == 10 && out.bottom == 44);

    // Sticks out to the left and below. Cut to the source it becomes {10, 30, 25, 44}. The null
    // output pointer shows that the report is optional.
    const FRect part = {0, 30, 25, 100};
    CRkPixelFilter::RunMasked(nullptr, *m_source, *m_target, nullptr, nullptr, &part, nullptr, false, &PaintingRun);
    ASSERT_EQ(gRecorded.calls, 2);
    EXPECT_TRUE(gRecorded.rect.left == 10 && gRecorded.rect.top == 30 && gRecorded.rect.right == 25 &&
                gRecorded.rect.bottom == 44);
}

TEST_F(MaskedRun, EmptyOrDisjointRectangleLeavesTheCopy) {
    // In turn: wholly to the right of the source, no width, no height, and left beyond right. In
    // each case the filter must not be called at all.
    const FRect kRects[] = {{50, 20, 60, 44}, {15, 25, 15, 30}, {15, 25, 30, 25}, {30, 25, 15, 30}};
    for (const FRect& rect : kRects) {
        CRkPixelFilter::RunMasked(nullptr, *m_source, *m_target, nullptr, nullptr, &rect, nullptr, false,
                                  &PaintingRun);
        EXPECT_EQ(gRecorded.calls, 0);
    }
    ExpectPixels(ReadBack(*m_target), m_picture);
}

TEST_F(MaskedRun, TargetMaskClipsAndMixesTheSourceBack) {
    // Mask over x 20..50, y 10..30: 255 in its left half, 0 in its right.
    TRkPtr<CDbMask> mask = CDbMask::Create({20, 10, 50, 30}, 0);
    // Only the left half is raised; the right half keeps the 0 it was created with. The driver is
    // expected to shrink the rectangle to the raised part.
    mask->FillRect({20, 10, 35, 30}, 255);
    CRkPixelFilter::RunThroughMask(nullptr, *m_source, *m_target, mask.Get(), nullptr, nullptr, nullptr,
                                   &PaintingRun);
    ASSERT_EQ(gRecorded.calls, 1);
    // Cut to the mask's values above 0, {20, 10, 35, 30}.
    EXPECT_TRUE(gRecorded.rect.left == 20 && gRecorded.rect.top == 20 && gRecorded.rect.right == 35 &&
                gRecorded.rect.bottom == 30);
    const Picture got = ReadBack(*m_target);
    for (int32_t y = 20; y < 44; ++y)
        for (int32_t x = 10; x < 40; ++x) {
            // The mask starts at y 10, above the source, so the rows filtered are 20 to 29. With
            // mask values of just 0 and 255 each pixel is wholly filtered or wholly original, and
            // an exact comparison holds.
            const bool masked = x >= 20 && x < 35 && y < 30;
            ASSERT_EQ(got.At(x, y), masked ? kFilteredColour : m_picture.At(x, y)) << x << "," << y;
        }
}

TEST_F(MaskedRun, MaskOutsideTheSourceMakesItANoOp) {
    // Fully set but nowhere near the source, so it is the empty overlap and not the mask's value
    // that stops the run.
    TRkPtr<CDbMask> mask = CDbMask::Create({100, 100, 120, 130}, 255);
    CRkPixelFilter::RunThroughMask(nullptr, *m_source, *m_target, mask.Get(), nullptr, nullptr, nullptr,
                                   &PaintingRun);
    EXPECT_EQ(gRecorded.calls, 0);
    ExpectPixels(ReadBack(*m_target), m_picture);
}

TEST_F(MaskedRun, ApplyNeverTouchesPixelsOutsideTheSource) {
    // A target larger than the source: a live effect's result stays inside
    // the element image's bounds.
    const TRkPtr<CDbImage> wide = CDbImage::Create({0, 0, 60, 60}, 0xFF00FF00);
    TRkPtr<CBlurMoreFilter> filter = CBlurMoreFilter::Create();
    // The filter is told to ignore the target mask, so the source's bounds are what limits the
    // result here.
    filter->SetIgnoreTargetMask(true);
    filter->Apply(nullptr, *m_source, *wide, nullptr, 0);
    const Picture got = ReadBack(*wide);
    int changed = 0;
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            const bool inside = x >= 10 && x < 40 && y >= 20 && y < 44;
            if (!inside)
                ASSERT_EQ(got.At(x, y), 0xFF00FF00u) << x << "," << y;
            else
                changed += got.At(x, y) != 0xFF00FF00u;
        }
    // A filter that did nothing would also pass the check outside the source, so some pixel inside
    // has to differ from the green fill.
    EXPECT_GT(changed, 0);
}

// Convolution: the engine against the model, its tiles, progress,
// cancellation and refusals.

const std::vector<int32_t> kSharpen3 = {0, -1, 0, -1, 8, -1, 0, -1, 0};

TEST(Convolution, MatchesTheModel) {
    // Twenty-four ones and a centre of 7 add up to the divisor 31, so apart from the offset of 3
    // this kernel keeps the overall level.
    std::vector<int32_t> wide5(25, 1);
    wide5[12] = 7;
    // Nine weights of this size overflow 32 bits as soon as they are multiplied by channel values
    // and summed, so the case fails unless the sums are wider or saturate.
    std::vector<int32_t> huge3(9, INT32_MAX);
    const struct {
        const char* why;
        std::vector<int32_t> kernel;
        int32_t n, divisor, offset;
        bool alpha;
        IRect bounds, rect;
    } kCases[] = {
        {"sharpen-like, alpha kept", kSharpen3, 3, 4, 0, false, {-37, 1000, 300, 1140}, {-37, 1000, 300, 1140}},
        {"blur, alpha convolved, part", {1, 1, 1, 1, 8, 1, 1, 1, 1}, 3, 16, 0, true, {5, 5, 200, 150}, {6, 7, 190, 149}},
        {"negative divisor and offset", {1, 2, 1, 2, 4, 2, 1, 2, 1}, 3, -16, -200, true, {0, 0, 40, 30}, {0, 0, 40, 30}},
        {"5x5", wide5, 5, 31, 3, true, {2, 3, 150, 140}, {2, 3, 150, 140}},
        {"weights near the 32-bit limit saturate", huge3, 3, 1, 0, true, {0, 0, 9, 7}, {0, 0, 9, 7}},
        {"far corner of a 64,000-pixel canvas", {1, 1, 1, 1, 4, 1, 1, 1, 1}, 3, 12, 0, true,
         {63800, 63870, 64000, 64000}, {63810, 63871, 64000, 63999}},
        {"far negative corner", kSharpen3, 3, 4, 0, true, {-64000, -64000, -63850, -63880},
         {-64000, -63990, -63851, -63880}},
    };
    std::mt19937 random(3);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const Picture picture = UBlurModel::RandomPicture(c.bounds, random);
        const TRkPtr<CDbImage> source = MakeImage(picture);
        // Where a case filters only part of the picture, the rest of the target must stay equal to
        // the source; the copy lets one comparison cover both regions.
        const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
        const FRect rect = URect::ToFloat(c.rect);
        UConvolution::Run(nullptr, *source, *target, &rect, c.n, c.kernel.data(), c.divisor, c.offset, c.alpha);
        ExpectPixels(ReadBack(*target), UBlurModel::Convolve(picture, c.rect, c.kernel, c.n, c.divisor, c.offset,
                                                              c.alpha));
    }
}

TEST(Convolution, TilesAndProgress) {
    // The counts follow from tiles of at most 128 pixels a side: 129 x 1 needs two, 128 x 128 fits
    // in one, and 300 x 261 needs three across and three down.
    const struct {
        IRect bounds;
        int32_t tiles;
    } kCases[] = {{{0, 0, 129, 1}, 2}, {{0, 0, 128, 128}, 1}, {{-3, 9, 297, 270}, 9}};
    for (const auto& c : kCases) {
        const TRkPtr<CDbImage> source = CDbImage::Create(c.bounds, 0xFF808080);
        const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
        CRecordingProgress progress;
        const TRkPtr<CRkFilterMgr> run = CRkFilterMgr::Create(nullptr, &progress);
        // The weights add up to 4 and the divisor is 4, so a uniform grey maps to itself. Anything
        // else in the result would come from a tile seam or from the handling at the border.
        UConvolution::Run(run.Get(), *source, *target, nullptr, 3, kSharpen3.data(), 4, 0, true);
        EXPECT_EQ(progress.GetMaximum(), c.tiles);
        EXPECT_EQ(progress.GetPosition(), c.tiles);
        // Cancellation is polled once per tile, so a tile is the longest stretch of work before
        // the user's request is noticed.
        EXPECT_EQ(progress.polls, c.tiles);
        uint32_t colour = 0;
        EXPECT_TRUE(UImageUtils::CheckForMono(*target, c.bounds, colour));
        EXPECT_EQ(colour, 0xFF808080u) << "a uniform image stays uniform, borders too";
    }
}

TEST(Convolution, CancelledRunLeavesTheTargetAsItWas) {
    std::mt19937 random(8);
    const Picture picture = UBlurModel::RandomPicture({0, 0, 300, 20}, random);
    const TRkPtr<CDbImage> source = MakeImage(picture);
    // Blue and unrelated to the source, so any pixel the run wrote would break the uniform colour
    // checked below.
    const TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 300, 20}, 0xFF0000FF);
    // The picture is 300 pixels wide and so spans three tiles; cancelling at the second poll stops
    // the run part-way through.
    CRecordingProgress progress(2);
    const TRkPtr<CRkFilterMgr> run = CRkFilterMgr::Create(nullptr, &progress);
    EXPECT_THROW(UConvolution::Run(run.Get(), *source, *target, nullptr, 3, kSharpen3.data(), 4, 0, true),
                 EUserCanceled);
    EXPECT_EQ(progress.polls, 2);
    uint32_t colour = 0;
    // The target is still uniform, so results of a started run must not reach it before the run
    // completes.
    EXPECT_TRUE(UImageUtils::CheckForMono(*target, {0, 0, 300, 20}, colour));
    EXPECT_EQ(colour, 0xFF0000FFu);
}

// Escape waiting on the thread's input, as the platform layer reports it.
bool EscapePending(platform::PendingEventKind kind, uint32_t* key, void*) {
    // Only the question about key presses is answered with yes; other kinds of input are reported
    // as absent.
    if (kind != platform::PendingEventKind::kKeyDown)
        return false;
    // The caller may pass null when it only wants to know whether something is waiting.
    if (key != nullptr)
        *key = platform::kVirtualKeyEscape;
    return true;
}

TEST(Convolution, EscapeCancelsThroughThePlatform) {
    // The hooks are shared by the whole process, so they are saved here and put back right after
    // the run; otherwise later tests would see Escape as well.
    const platform::UiHooks saved = platform::GetUiHooks();
    platform::UiHooks hooks;
    hooks.peekPendingEvent = &EscapePending;
    platform::SetUiHooks(hooks);
    const TRkPtr<CDbImage> source = CDbImage::Create({0, 0, 64, 64}, 0xFF000000);
    // A white left half puts an edge between columns 31 and 32. A blur would change both, which
    // makes them the pixels to check after the cancellation.
    source->FillRect({0, 0, 32, 64}, 0xFFFFFFFF, 1);
    const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
    // The plain indicator, not the recording one, so the cancellation has to come through its own
    // check of the platform's pending input.
    CProgressIndicator progress(false, 0, 0, 0);
    const TRkPtr<CRkFilterMgr> run = CRkFilterMgr::Create(nullptr, &progress);
    const FRect all = {0, 0, 64, 64};
    EXPECT_THROW(UBlurFilters::SimpleBlur(run.Get(), *source, *target, nullptr, &all), EUserCanceled);
    platform::SetUiHooks(saved);
    EXPECT_EQ(target->GetPixel(32, 10), 0xFF000000u);
    EXPECT_EQ(target->GetPixel(31, 10), 0xFFFFFFFFu);
}

TEST(Convolution, RefusesKernelsItCannotRun) {
    const TRkPtr<CDbImage> source = CDbImage::Create({0, 0, 8, 8}, 0xFF808080);
    const TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 8, 8}, 0xFF000000);
    // The next three calls each break one rule: a side of 7, a divisor of 0, and no kernel. The 7
    // x 7 kernel is otherwise well formed, with a divisor equal to its sum, so its size alone is
    // refused.
    std::vector<int32_t> seven(49, 1);
    EXPECT_THROW(UConvolution::Run(nullptr, *source, *target, nullptr, 7, seven.data(), 49, 0, true), EBadParam);
    EXPECT_THROW(UConvolution::Run(nullptr, *source, *target, nullptr, 3, kSharpen3.data(), 0, 0, true), EBadParam);
    EXPECT_THROW(UConvolution::Run(nullptr, *source, *target, nullptr, 3, nullptr, 1, 0, true), EBadParam);
    // The target still has its first colour, so the arguments are rejected before any pixel is
    // written.
    EXPECT_EQ(target->GetPixel(3, 3), 0xFF000000u);
}

}  // namespace
