/*
 * Wraps pixel filters as list effects and checks what the wrapper adds: visibility taken from a
 * dictionary shared with the caller, copying of images before a run, and ownership of the filter
 * and its parameters. A recording filter stands in for a real one where a test needs to see the
 * arguments of a run. It writes to one global log, because the effect runs a clone that the test
 * did not make. The fixture sets up the compositing tables and clears that log before each test,
 * so counts and fault switches do not carry over. Real invert and blur filters supply the pixel,
 * growth and interpolation values.
 */
#include "appearance/filter_effect_look.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "appearance/filters/blur_filters.h"
#include "appearance/filters/filter_keys.h"
#include "appearance/filters/pixel_op_filters.h"
#include "appearance/shadow_effect.h"
#include "document/bitmap/image.h"
#include "document/database.h"
#include "document/look/effect_keys.h"
#include "document/look/effect_vector.h"
#include "framework/code_of.h"
#include "framework/containers/progress.h"
#include "framework/core/errors.h"
#include "framework/core/guid_compare.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/matrix.h"
#include "framework/streams/resources.h"
#include "raster/compositing_tables.h"

namespace {

// The square leaves a border of four pixels, so (0, 0) and (1, 1) stay transparent and show what
// happens outside the painted part.
constexpr IRect kCanvas = {0, 0, 48, 48};
constexpr IRect kSquare = {4, 4, 44, 44};
// Shared by both test filters and by the waiting creator, which has to answer this id without
// holding a filter.
constexpr RkGuid kRecordingId = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 5, 5, 5, 5}};

// What the recording filter saw in its last Apply.
struct ApplyLog {
    // Carried over by hand when Apply rebuilds the log, so it counts calls since the last reset.
    int calls = 0;
    CProgressIndicator* progress = nullptr;  // the run's, read while it lives
    const CDbImage* source = nullptr;
    CDbImage* target = nullptr;
    CDbDatabase* context = nullptr;
    bool ignoredMask = false;
    bool throwOnApply = false;
    bool throwOnRect = false;
};
// Global because the effect runs its own clone: a log kept in the filter the test holds would not
// see the call.
ApplyLog g_log;

// A filter that records its calls, marks the target's first pixel and can
// throw from Apply and GetAffectedRect.
class CRecordingFilter final : public CRkPixelFilter {
public:
    static TRkPtr<CRecordingFilter> Create() { return RkAdopt(new CRecordingFilter()); }
    void Apply(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, CDbDatabase* context,
               uint32_t) override {
        // Counted before anything can throw, so a failing call is counted too.
        ++g_log.calls;
        // Replaces the whole struct at once. The counter and the two fault switches are fed back
        // in, otherwise a switch set by a test would be lost after one call. The pointers are raw
        // and serve for comparing addresses.
        g_log = {g_log.calls, run ? run->GetProgress() : nullptr, &source, &target, context, GetIgnoreTargetMask(),
                 g_log.throwOnApply, g_log.throwOnRect};
        if (g_log.throwOnApply)
            throw EUserCanceled();
        // Marks (0, 0), which lies outside the painted square, so a test can tell the written
        // target from an untouched copy.
        target.FillRect({0, 0, 1, 1}, 0xFF010203, 1);
    }
    // Grows the sides by 1, 2, 3 and 4, so swapped sides would show. The left side is written
    // before the fault to leave a half-changed output behind.
    void GetAffectedRect(CDbDatabase*, const IRect& in, IRect& out) const override {
        out.left = in.left - 100;  // half written before the fault
        if (g_log.throwOnRect)
            throw EInternalError();
        out = {in.left - 1, in.top - 2, in.right + 3, in.bottom + 4};
    }
    // The clone logs to the same global, so a run of the effect's copy is still seen.
    TRkPtr<CRkPixelFilter> Clone() override { return CloneInto(Create()); }

private:
    CRecordingFilter() : CRkPixelFilter(1, 2, kRecordingId) {}
};

// A filter of an outside plug-in host.
class CPlugInFilter final : public CLumbraeFilter {
public:
    static TRkPtr<CPlugInFilter> Create() { return RkAdopt(new CPlugInFilter()); }
    // Does nothing, since this filter is only asked whether its effect depends on a host.
    void Apply(CRkFilterMgr*, const CDbImage&, CDbImage&, CDbDatabase*, uint32_t) override {}
    TRkPtr<CRkPixelFilter> Clone() override { return CloneInto(Create()); }

private:
    // Takes the same arguments as the recording filter, which leaves the base class as the
    // difference that decides host independence.
    CPlugInFilter() : CLumbraeFilter(1, 2, kRecordingId) {}
};

// Transparent white, an opaque blue square and a half-transparent orange patch. The patch replaces
// the blue instead of blending with it: the invert test finds alpha 0x80 at (15, 15).
TRkPtr<CDbImage> Square() {
    TRkPtr<CDbImage> image = CDbImage::Create(kCanvas, 0x00FFFFFF);
    image->FillRect(kSquare, 0xFF3366CC, 1);
    image->FillRect({10, 10, 20, 20}, 0x80FF8000, 1);
    return image;
}

// Goes through the creator with no dictionary, so the effect starts on the filter's defaults and
// is invisible until SetVisible is called.
TRkPtr<CFilterEffectLook> InvertEffect() {
    TRkPtr<CInvertFilter> invert = CInvertFilter::Create();
    return RkCast<CFilterEffectLook>(CFilterEffectLookCreator::Create(*invert)->CreateEffect(nullptr));
}

// Works through GetParams because that returns the effect's own dictionary; on a copy the switch
// would have no effect.
void SetVisible(IDbEffectLook& effect) { effect.GetParams()->SetBool(EffectKeyObject(kKeyEffectIsVisible), true); }

class FilterEffectLook : public ::testing::Test {
protected:
    void SetUp() override {
        UCompositing::InitTables();
        // Also turns both fault switches off, which a test may have left on.
        g_log = {};
    }
};

// An invisible effect still answers with a new image, so a caller may change the result without
// touching its source.
TEST_F(FilterEffectLook, InvisibleUntilTheCallerSaysSo) {
    const TRkPtr<CFilterEffectLook> effect = InvertEffect();
    ASSERT_TRUE(effect);
    EXPECT_FALSE(effect->IsVisible()) << "no filter's defaults carry EffectIsVisible";
    const TRkPtr<CDbImage> source = Square();
    const TRkPtr<CDbImage> copy = effect->Apply(nullptr, *source, nullptr);
    ASSERT_NE(copy.Get(), source.Get());
    EXPECT_EQ(copy->GetPixel(20, 30), 0xFF3366CCu);

    // Visible, every painted pixel has its RGB inverted and keeps its alpha.
    SetVisible(*effect);
    EXPECT_TRUE(effect->IsVisible());
    const TRkPtr<CDbImage> inverted = effect->Apply(nullptr, *source, nullptr);
    // Each colour byte becomes 255 minus itself: 33, 66, CC turn into CC, 99, 33. In the patch FF,
    // 80, 00 turn into 00, 7F, FF under the same alpha 0x80.
    EXPECT_EQ(inverted->GetPixel(20, 30), 0xFFCC9933u);
    EXPECT_EQ(inverted->GetPixel(15, 15), 0x80007FFFu);
    EXPECT_EQ(inverted->GetPixel(1, 1) >> 24, 0u);
    EXPECT_EQ(source->GetPixel(20, 30), 0xFF3366CCu) << "the source is not changed";
}

TEST_F(FilterEffectLook, TheDictionaryIsSharedWithTheCaller) {
    const TRkPtr<CFilterEffectLook> effect = InvertEffect();
    const TRkPtr<CRkDict> first = effect->GetParams();
    EXPECT_EQ(first.Get(), effect->GetParams().Get()) << "the same dictionary, not a copy";
    EXPECT_TRUE(UGuid::IsEqual(first->GetGUID(EffectKey(kKeyEffectZelID)), kPixelFilters[kFilterInvert].classId));
    EXPECT_TRUE(first->ContainsKey(FilterKey(kKeyFilterPreviewTileSize)));

    // SetParams writes the id into the caller's dictionary and keeps it.
    TRkPtr<CRkDict> mine = CRkDict::Create();
    // The dictionary starts empty, so the id found in it afterwards was written by SetParams.
    // Visibility is not added, which keeps the effect invisible.
    effect->SetParams(mine.Get());
    EXPECT_TRUE(mine->ContainsKey(EffectKey(kKeyEffectZelID)));
    EXPECT_EQ(effect->GetParams().Get(), mine.Get());
    EXPECT_FALSE(effect->IsVisible());
    mine->SetBool(EffectKeyObject(kKeyEffectIsVisible), true);
    EXPECT_TRUE(effect->IsVisible()) << "an edit of the caller's dictionary reaches the effect";

    // Null brings the defaults back on the next read.
    effect->SetParams(nullptr);
    // A different dictionary from the one let go, so later edits of the caller's no longer reach
    // the effect.
    const TRkPtr<CRkDict> again = effect->GetParams();
    ASSERT_TRUE(again);
    EXPECT_NE(again.Get(), mine.Get());
    EXPECT_FALSE(effect->IsVisible());
}

TEST_F(FilterEffectLook, NamesAndAnswers) {
    CRkResourceModule module;
    // The two names the effect reports are looked up by these ids while the scope is in place.
    module.AddString(10549, u"Invert");
    module.AddString(10946, u"Adjust Color");
    CRkResourceModuleScope scope(module);
    const TRkPtr<CFilterEffectLook> effect = InvertEffect();
    EXPECT_EQ(effect->GetCategory()->View(), std::u16string_view(u"Adjust Color"));
    EXPECT_EQ(effect->GetInternalName()->View(), std::u16string_view(u"Invert"));
    // Compares addresses: both names are the same string object.
    EXPECT_EQ(effect->GetUserName().Get(), effect->GetInternalName().Get());
    EXPECT_EQ(effect->GetReadOnlyFlag(), 1);
    EXPECT_FALSE(effect->GetDisplayName());
    EXPECT_FALSE(effect->ReplaceColor(0xFF000000, nullptr));
    EXPECT_FALSE(effect->SnapColorsToWebSafe(true));
    // The answer is true for null and even for the dictionary of a shadow, so it says nothing
    // about the parameters.
    EXPECT_TRUE(effect->MatchesParams(nullptr));
    EXPECT_TRUE(effect->MatchesParams(CDbShadowEffect::Create(nullptr)->GetParams().Get()));
    EXPECT_FALSE(effect->HasEditableParams());
    EXPECT_TRUE(effect->IsHostIndependent());
    EXPECT_TRUE(CFilterEffectLook::AsFilterEffectLook(effect));
    EXPECT_FALSE(CFilterEffectLook::AsFilterEffectLook(CDbShadowEffect::Create(nullptr)));

    // Whether there is something to edit is the filter's answer: invert has nothing, the blur has
    // its radius.
    const TRkPtr<CGaussianBlurFilter> blur = CGaussianBlurFilter::Create();
    EXPECT_TRUE(CFilterEffectLook::CreateFromFilter(*blur)->HasEditableParams());
    const TRkPtr<CPlugInFilter> plugIn = CPlugInFilter::Create();
    EXPECT_FALSE(CFilterEffectLook::CreateFromFilter(*plugIn)->IsHostIndependent());
}

TEST_F(FilterEffectLook, ApplyRunsTheOwnCloneOnceOverACopy) {
    const TRkPtr<CRecordingFilter> filter = CRecordingFilter::Create();
    const TRkPtr<CFilterEffectLook> effect = CFilterEffectLook::CreateFromFilter(*filter);
    // The effect owns a clone, so later changes to the given filter cannot reach it.
    EXPECT_NE(&effect->GetFilter(), static_cast<CRkPixelFilter*>(filter.Get()));
    EXPECT_FALSE(filter->GetIgnoreTargetMask()) << "the given filter is only read";
    SetVisible(*effect);
    const TRkPtr<CDbImage> source = Square();
    // An empty pointer, so this run has no database to offer.
    const TRkPtr<CDbDatabase> context;
    CProgressIndicator progress(false, 0, 100, 0);
    const TRkPtr<CDbImage> got = effect->Apply(context, *source, &progress);
    ASSERT_EQ(g_log.calls, 1);
    EXPECT_TRUE(g_log.ignoredMask);
    // The filter reads neither the caller's image nor its own target: source and target are two
    // separate images, so writing one pixel cannot alter input that is still to be read.
    EXPECT_NE(g_log.source, source.Get());
    EXPECT_EQ(g_log.target, got.Get()) << "the result is the target";
    EXPECT_NE(static_cast<const CDbImage*>(g_log.target), g_log.source);
    EXPECT_EQ(g_log.progress, &progress);
    EXPECT_EQ(got->GetPixel(0, 0), 0xFF010203u);
    EXPECT_EQ(source->GetPixel(0, 0), 0x00FFFFFFu);

    // The filter's exceptions pass to the caller.
    g_log.throwOnApply = true;
    EXPECT_EQ(CodeOf([&] { effect->Apply(nullptr, *source, nullptr); }), 0x80045208u);
}

TEST_F(FilterEffectLook, AffectedRectIsTheFiltersAndAFaultPasses) {
    const TRkPtr<CRecordingFilter> filter = CRecordingFilter::Create();
    const TRkPtr<CFilterEffectLook> effect = CFilterEffectLook::CreateFromFilter(*filter);
    IRect out{0, 0, 1, 1};
    // With growth 1, 2, 3, 4 the square 10 .. 20 becomes left 9, top 8, right 23, bottom 24.
    effect->GetAffectedRect(nullptr, {10, 10, 20, 20}, out);
    EXPECT_EQ(out.left, 9);
    EXPECT_EQ(out.bottom, 24);
    // A fault is reported, with the rectangle as it was: a list carrying
    // on would otherwise use a half-grown one.
    g_log.throwOnRect = true;
    // Input and output are the same object here. The filter sets left to 10 - 100 = -90 before it
    // throws, so the old value survives only if the effect lets the filter write to a rectangle of
    // its own.
    IRect same{10, 10, 20, 20};
    EXPECT_EQ(CodeOf([&] { effect->GetAffectedRect(nullptr, same, same); }), 0x80040014u);
    EXPECT_EQ(same.left, 10);

    // The Gaussian blur grows by ceil(2.5 x 4.1) = 11.
    const TRkPtr<CGaussianBlurFilter> blur = CGaussianBlurFilter::Create();
    const TRkPtr<CFilterEffectLook> blurred =
        RkCast<CFilterEffectLook>(CFilterEffectLookCreator::Create(*blur)->CreateEffect(nullptr));
    blurred->GetAffectedRect(nullptr, {0, 0, 10, 10}, out);
    EXPECT_EQ(out.left, -11);
    EXPECT_EQ(out.right, 21);
}

TEST_F(FilterEffectLook, InterpolationEqualityAndCopies) {
    const TRkPtr<CFilterEffectLook> invert = InvertEffect();
    // No interpolation of its own: the effect itself for any t.
    for (double t : {0.0, 0.5, 1.0})
        EXPECT_EQ(invert->Interpolate(invert->GetParams().Get(), t).Get(), static_cast<IDbEffectLook*>(invert.Get()));
    EXPECT_EQ(invert->Interpolate(nullptr, 0.5).Get(), static_cast<IDbEffectLook*>(invert.Get()));

    const TRkPtr<CGaussianBlurFilter> filter = CGaussianBlurFilter::Create();
    const TRkPtr<CFilterEffectLookCreator> creator = CFilterEffectLookCreator::Create(*filter);
    const TRkPtr<IDbEffectLook> blur = creator->CreateEffect(nullptr);
    TRkPtr<CRkDict> wider = CRkDict::Create();
    // Holds the radius alone. Halfway from the default 4.1 to 8.1 is 6.1.
    wider->SetDouble(FilterKeyObject(kKeyGaussianBlurRadius), 8.1);
    const TRkPtr<IDbEffectLook> between = blur->Interpolate(wider.Get(), 0.5);
    ASSERT_NE(between.Get(), blur.Get());
    EXPECT_NEAR(between->GetParams()->GetDouble(FilterKey(kKeyGaussianBlurRadius)), 6.1, 1e-9);
    EXPECT_FALSE(between->IsEqual(blur.Get()));

    // Equal: the same filter kind with parameters its ParamsEqual accepts.
    EXPECT_TRUE(blur->IsEqual(creator->CreateEffect(nullptr).Get()));
    EXPECT_FALSE(blur->IsEqual(invert.Get()));
    EXPECT_FALSE(blur->IsEqual(CDbShadowEffect::Create(nullptr).Get()));

    // A copy is always new, whatever the flags, over parameters of its own.
    for (uint32_t flags : {0u, 1u, 9u}) {
        // The flags make no difference here, and editing the copy's dictionary leaves the original
        // as it was.
        const TRkPtr<IDbLook> copy = blur->CloneTransformed(nullptr, flags);
        ASSERT_NE(copy.Get(), static_cast<IDbLook*>(blur.Get()));
        EXPECT_TRUE(blur->IsEqual(copy.Get()));
        EXPECT_NE(RkCast<CFilterEffectLook>(copy)->GetParams().Get(), blur->GetParams().Get());
    }
    // Copying a list with flags 0 shares a drop shadow but copies the filter.
    const TRkPtr<CDbEffectVector> list = CDbEffectVector::Create(nullptr, nullptr, nullptr, 0);
    const TRkPtr<CDbShadowEffect> shadow = CDbShadowEffect::Create(nullptr);
    list->Append(shadow);
    list->Append(blur);
    const TRkPtr<CDbEffectVector> copied = RkCast<CDbEffectVector>(list->CloneTransformed(nullptr, 0));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->GetAt(0).Get(), list->GetAt(0).Get());
    EXPECT_NE(copied->GetAt(1).Get(), list->GetAt(1).Get());
    EXPECT_TRUE(copied->IsEqual(list.Get()));
}

TEST_F(FilterEffectLook, TheCreator) {
    const TRkPtr<CGaussianBlurFilter> filter = CGaussianBlurFilter::Create();
    // Unlike the default, so the effect made below shows which of the two values was taken.
    filter->GetParams()->SetDouble(FilterKeyObject(kKeyGaussianBlurRadius), 20.0);
    const TRkPtr<CFilterEffectLookCreator> creator = CFilterEffectLookCreator::Create(*filter);
    EXPECT_TRUE(UGuid::IsEqual(creator->GetClassId(), kPixelFilters[kFilterGaussianBlur].classId));
    ASSERT_TRUE(creator->GetFilter());
    EXPECT_NE(creator->GetFilter(), static_cast<CRkPixelFilter*>(filter.Get()));
    EXPECT_EQ(filter->GetParams()->GetDouble(FilterKey(kKeyGaussianBlurRadius)), 20.0) << "only read";

    // Without a dictionary the effect takes the filter's defaults (4.1), not
    // what the given filter held; with one it keeps that one.
    const TRkPtr<IDbEffectLook> plain = creator->CreateEffect(nullptr);
    EXPECT_EQ(plain->GetParams()->GetDouble(FilterKey(kKeyGaussianBlurRadius)), 4.1);
    TRkPtr<CRkDict> stored = CRkDict::Create();
    stored->SetDouble(FilterKeyObject(kKeyGaussianBlurRadius), 2.5);
    stored->SetBool(EffectKeyObject(kKeyEffectIsVisible), true);
    // The stored dictionary is taken over by address, so its visibility switch counts at once.
    const TRkPtr<IDbEffectLook> read = creator->CreateEffect(stored);
    EXPECT_EQ(read->GetParams().Get(), stored.Get());
    EXPECT_TRUE(read->IsVisible());
    // Every effect has a filter of its own.
    const TRkPtr<CFilterEffectLook> a = RkCast<CFilterEffectLook>(creator->CreateEffect(nullptr));
    const TRkPtr<CFilterEffectLook> b = RkCast<CFilterEffectLook>(creator->CreateEffect(nullptr));
    EXPECT_NE(&a->GetFilter(), &b->GetFilter());
    EXPECT_NE(&a->GetFilter(), creator->GetFilter());

    // A waiting creator answers its id and makes nothing.
    const TRkPtr<CFilterEffectLookCreator> waiting = CFilterEffectLookCreator::CreateWaiting(kRecordingId);
    EXPECT_TRUE(UGuid::IsEqual(waiting->GetClassId(), kRecordingId));
    EXPECT_FALSE(waiting->GetFilter());
    EXPECT_FALSE(waiting->CreateEffect(stored));
}

}  // namespace
