// The effect interface as a host reaches it: the built library loaded with
// dlopen, the interface taken through ABIGetEffectInterface, every effect and
// filter of the engine's registry it offers applied to a host bitmap and
// compared with the registry's own effect applied in this process.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "appearance/effect_registry.h"
#include "appearance/filter_effect_look.h"
#include "appearance/filters/filter_table.h"
#include "document/bitmap/image.h"
#include "document/look/effect_look.h"
#include "framework/containers/dict.h"
#include "framework/containers/vector.h"
#include "framework/core/guid_compare.h"
#include "host/effect_fixtures.h"
#include "host/effect_interface.h"
#include "host/engine.h"
#include "raster/compositing_tables.h"

using namespace effect_fixtures;

namespace {

using EntryPoint = void (*)(void**);

// Builds a dictionary of integer entries only. The other builders start from it and add colours,
// flags and reals with their own setters, so each value is stored under the type its operation
// uses.
TRkPtr<CRkDict> Longs(std::initializer_list<std::pair<const char16_t*, int32_t>> values) {
    TRkPtr<CRkDict> d = CRkDict::Create();
    for (const auto& [key, value] : values)
        d->SetLongByName(key, value);
    return d;
}

// The dictionaries the host's arguments must become, written out from the
// operations' parameter tables.
TRkPtr<CRkDict> ShadowDict(uint32_t shadowColor, int32_t type, int32_t blur, int32_t distance, int32_t angle) {
    TRkPtr<CRkDict> d = Longs({{u"ShadowType", type}, {u"ShadowBlur", blur}, {u"ShadowDistance", distance},
                               {u"ShadowAngle", angle}});
    // The colour already carries its alpha byte, so the caller must have turned the host's opacity
    // percentage into it first.
    d->SetColorByName(u"ShadowColor", shadowColor);
    return d;
}

// A glow is described with the bevel family's keys: the type is fixed at 4, the colour goes under
// OuterBevelColor and the softness under MaskSoftness. The inner and outer glow share this
// dictionary and differ only in the creator it is given to.
TRkPtr<CRkDict> GlowDict(uint32_t colour, int32_t width, int32_t contrast, int32_t softness, int32_t start) {
    TRkPtr<CRkDict> d = Longs({{u"BevelType", 4}, {u"BevelContrast", contrast}, {u"MaskSoftness", softness},
                               {u"GlowStartDistance", start}, {u"GlowWidth", width}});
    d->SetColorByName(u"OuterBevelColor", colour);
    return d;
}

// kind is the family's own and the host's: raised emboss 2, inset emboss 3.
TRkPtr<CRkDict> BevelDict(int32_t kind, const char16_t* softnessKey, int32_t buttonState) {
    // Width 6, contrast 80, softness 3, angle 120 and slope 1, with the colour below, repeat the
    // arguments of the Bevel calls in Registry. Change both sides together, or the comparison
    // fails for each route that uses this dictionary.
    TRkPtr<CRkDict> d = Longs({{u"BevelType", kind}, {u"BevelWidth", 6}, {u"BevelContrast", 80}, {softnessKey, 3},
                               {u"LightAngle", 120}, {u"SlopeType", 1}, {u"ButtonState", buttonState}});
    d->SetBoolByName(u"ShowObject", true);
    d->SetColorByName(u"OuterBevelColor", 0xFF2040A0);
    return d;
}

// For filters whose parameters mix types: the integers go in first through Longs, then the reals.
// Passing a real parameter among the longs would cut its fraction off.
TRkPtr<CRkDict> Reals(std::initializer_list<std::pair<const char16_t*, double>> reals,
                      std::initializer_list<std::pair<const char16_t*, int32_t>> longs = {}) {
    TRkPtr<CRkDict> d = Longs(longs);
    for (const auto& [key, value] : reals)
        d->SetDoubleByName(key, value);
    return d;
}

// One way the host's table reaches a registered creator.
struct SRoute {
    // Shown after the class name in a failure's trace, to tell apart several routes to one
    // creator.
    const char* name;
    // Makes the host's call on an interface that already has a bitmap attached, and returns the
    // interface's own success flag for the test to assert.
    std::function<bool(LSIEffectInterface&)> call;
    // The effect's dictionary; null: the creator's defaults.
    std::function<TRkPtr<CRkDict>()> params;
};

// The engine's registry in order, each creator with the operations that
// reach it; those no operation reaches have none.
struct SEntry {
    // For the first nine entries this is searched for in the creator's run-time type name; for the
    // later ones it must equal the name in the filter table.
    const char* className;
    // An empty list still takes up a registry position, but the pixel comparison skips it.
    std::vector<SRoute> routes;
};

// Yields a null dictionary, which ApplyDirectly hands to the creator as it is. A route using it
// claims that the host's call gives the same picture as the creator's default settings.
const auto kDefaults = [] { return TRkPtr<CRkDict>(); };

// Position is the key here: entry i is paired with creator i, so a creator added to the engine
// needs its entry at the same index. In the DropShadow routes the first argument picks the outer
// shadow (1) or the inner one (0), and a last argument other than 0 expects ShadowType 1: both 7
// and 1 do so below.
std::vector<SEntry> Registry() {
    return {
        {"CDbInnerBevelEffectCreator",
         {{"Bevel type 0", [](LSIEffectInterface& e) { return e.Bevel(0, 0xFF2040A0, 6, 80, 3, 120, 1, 0); },
           [] { return BevelDict(0, u"AngleSoftness", 0); }},
          {"Bevel type 9: the defaults", [](LSIEffectInterface& e) { return e.Bevel(9, 0xFF2040A0, 6, 80, 3, 120, 1, 0); },
           kDefaults}}},
        {"CDbOuterBevelEffectCreator",
         {{"Bevel type 1, pressed", [](LSIEffectInterface& e) { return e.Bevel(1, 0xFF2040A0, 6, 80, 3, 120, 1, 2); },
           [] { return BevelDict(1, u"AngleSoftness", 2); }}}},
        {"CDbGlowEffectCreator",
         {{"Glow outer", [](LSIEffectInterface& e) { return e.Glow(0, 0xFF00C040, 5, 70, 4, 1); },
           [] { return GlowDict(0xFF00C040, 5, 70, 4, 1); }},
          {"Bevel type 4", [](LSIEffectInterface& e) { return e.Bevel(4, 0xFF2040A0, 6, 80, 3, 120, 1, 0); },
           [] { return BevelDict(4, u"AngleSoftness", 0); }}}},
        {"CDbInsetEmbossEffectCreator",
         {{"Bevel type 3", [](LSIEffectInterface& e) { return e.Bevel(3, 0xFF2040A0, 6, 80, 3, 120, 1, 0); },
           [] { return BevelDict(3, u"MaskSoftness", 0); }}}},
        {"CDbRaisedEmbossEffectCreator",
         {{"Bevel type 2", [](LSIEffectInterface& e) { return e.Bevel(2, 0xFF2040A0, 6, 80, 3, 120, 1, 0); },
           [] { return BevelDict(2, u"MaskSoftness", 0); }}}},
        {"CDbShadowEffectCreator",
         // 60 % of 255 is 153 (0x99), 25 % is 63 (0x3F).
         {{"DropShadow", [](LSIEffectInterface& e) { return e.DropShadow(1, 0x102030, 7, 60, 4, 315, 0); },
           [] { return ShadowDict(0x99102030, 0, 4, 7, 315); }},
          {"DropShadow knocked out",
           [](LSIEffectInterface& e) { return e.DropShadow(1, 0xFF405060, 3, 25, 2, 200, 7); },
           [] { return ShadowDict(0x3F405060, 1, 2, 3, 200); }}}},
        {"CDbInnerShadowCreator",
         {{"DropShadow inner", [](LSIEffectInterface& e) { return e.DropShadow(0, 0xA01020, 3, 100, 2, 45, 0); },
           [] { return ShadowDict(0xFFA01020, 0, 2, 3, 45); }},
          {"DropShadow inner knocked out",
           [](LSIEffectInterface& e) { return e.DropShadow(0, 0x00FF00, 5, 80, 3, 135, 1); },
           [] { return ShadowDict(0xCC00FF00, 1, 3, 5, 135); }}}},
        {"CDbInnerGlowCreator",
         {{"Glow inner", [](LSIEffectInterface& e) { return e.Glow(1, 0xFFFFE000, 5, 70, 4, 1); },
           [] { return GlowDict(0xFFFFE000, 5, 70, 4, 1); }}}},
        {"CDbColorFillCreator", {}},
        {"CFindEdgeFilter", {}},
        {"CInvertFilter", {}},
        {"CBlurFilter", {{"SimpleBlur 3", [](LSIEffectInterface& e) { return e.SimpleBlur(3); }, kDefaults}}},
        {"CBlurMoreFilter", {{"SimpleBlur 7", [](LSIEffectInterface& e) { return e.SimpleBlur(7); }, kDefaults}}},
        {"CSharpenFilter",
         {{"Sharpen 4", [](LSIEffectInterface& e) { return e.Sharpen(4); }, kDefaults},
          {"Sharpen 6", [](LSIEffectInterface& e) { return e.Sharpen(6); },
           [] { return Longs({{u"sharpen_amount", 6}}); }}}},
        {"CSharpenMoreFilter", {{"Sharpen 8", [](LSIEffectInterface& e) { return e.Sharpen(8); }, kDefaults}}},
        {"CGaussianBlurFilter",
         {{"GaussianBlur 2.5", [](LSIEffectInterface& e) { return e.GaussianBlur(2.5); },
           [] { return Reals({{u"gaussian_blur_radius", 2.5}}); }},
          {"GaussianBlur 4.1", [](LSIEffectInterface& e) { return e.GaussianBlur(4.1); }, kDefaults}}},
        {"CMotionBlurFilter", {}},
        {"CAddNoiseFilter", {}},
        {"CRadialBlurFilter", {}},
        {"CZoomBlurFilter", {}},
        {"CUnsharpMaskFilter",
         {{"UnsharpMask", [](LSIEffectInterface& e) { return e.UnsharpMask(80, 3.0, 2); },
           [] {
               // The host passes amount, radius, threshold (80, 3.0, 2). Only the radius is a
               // real; the other two are stored as longs.
               return Reals({{u"unsharp_mask_radius", 3.0}},
                            {{u"unsharp_mask_amount", 80}, {u"unsharp_mask_threshold", 2}});
           }}}},
        {"CCreateAlphaFilter", {}},
        {"CBrightnessFilter",
         {{"Contrast", [](LSIEffectInterface& e) { return e.Contrast(40); },
           [] { return Reals({{u"brightness_amount", 0.0}}, {{u"contrast_amount", 40}}); }},
          {"Brightness", [](LSIEffectInterface& e) { return e.Brightness(-30); },
           [] { return Reals({{u"brightness_amount", -30.0}}, {{u"contrast_amount", 0}}); }}}},
        {"CLevelsFilter", {}},
        {"CAutoLevelsFilter", {}},
        {"CHueFilter", {}},
        {"CCurvesFilter", {}},
    };
}

// Builds a new list from this process's copy of the engine on each call. Nothing in it comes from
// the loaded library, which is what makes it an independent reference.
TRkPtr<IVector> EngineCreators() {
    TRkPtr<IVector> creators = CVector::CreateEmpty();
    UDbEffects::RegisterEngineCreators(*creators);
    return creators;
}

// The creator's effect with the dictionary, made visible, applied to source.
TRkPtr<CDbImage> ApplyDirectly(const IDbEffectLookCreator& creator, TRkPtr<CRkDict> params, const CDbImage& source) {
    // params may be null, as the kDefaults routes pass it.
    const TRkPtr<IDbEffectLook> effect = creator.CreateEffect(params);
    if (!effect)
        return nullptr;
    // The flag is added to the dictionary the effect reports, not to params, so that a creator's
    // default values stay in place when params is null.
    TRkPtr<CRkDict> visible = effect->GetParams();
    // An effect without parameters still needs a dictionary to hold the visibility flag.
    if (!visible)
        visible = CRkDict::Create();
    visible->SetBoolByName(u"EffectIsVisible", true);
    // A dictionary created just above is unknown to the effect until it is set here.
    effect->SetParams(visible.Get());
    return effect->Apply(nullptr, source, nullptr);
}

// Loads the library once for the whole suite and shares the handle through a static, while the
// tables and the engine of this process are set up anew before each test.
class EffectEntryPoint : public ::testing::Test {
protected:
    // RTLD_NOW resolves the library's functions at load time, so a missing one fails here and not
    // in the middle of a test. RTLD_LOCAL keeps its symbols from serving libraries loaded later.
    static void SetUpTestSuite() { s_handle = dlopen(LARKSPIRE_LIBRARY, RTLD_NOW | RTLD_LOCAL); }
    static void TearDownTestSuite() {
        // Releases the engine that SetUp made in this process; the handle below belongs to the
        // loaded library.
        UEngine::ReleaseEngine();
        if (s_handle)
            dlclose(s_handle);
        s_handle = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test looks up symbols
        // through a null handle.
        ASSERT_NE(s_handle, nullptr) << dlerror();
        // This process's copy of the library, set up as the entry point sets
        // up its own: tables, and an engine with the live preferences (the
        // inner glow reads the selection tolerance from them).
        UCompositing::InitTables();
        UEngine::ReplaceEngine();
    }
    // Asks the library for its interface through an out pointer. A missing symbol leaves the
    // pointer null just as an entry point that writes nothing does, so each test asserts on the
    // result before using it. The tests do not release the object; they detach a bitmap from it
    // before that bitmap goes out of scope.
    LSIEffectInterface* Effects() {
        const auto get = reinterpret_cast<EntryPoint>(dlsym(s_handle, "ABIGetEffectInterface"));
        void* object = nullptr;
        if (get)
            get(&object);
        return static_cast<LSIEffectInterface*>(object);
    }
    static void* s_handle;
};

void* EffectEntryPoint::s_handle = nullptr;

}  // namespace

// Checks the hand-written table against the real registry, since the pixel comparison pairs the
// two by index alone.
TEST_F(EffectEntryPoint, TheTableCoversTheEngineRegistryInOrder) {
    const TRkPtr<IVector> creators = EngineCreators();
    const std::vector<SEntry> registry = Registry();
    // Both counts are asserted before the loop because it indexes the table unchecked. 27 is nine
    // effects and eighteen filters.
    ASSERT_EQ(creators->GetCount(), 27);
    ASSERT_EQ(int32_t(registry.size()), 27);
    int32_t offered = 0;
    for (int32_t i = 0; i < 27; ++i) {
        SCOPED_TRACE(registry[size_t(i)].className);
        const TRkPtr<IDbEffectLookCreator> creator = UDbEffects::AsEffectCreator(creators->GetAt(i));
        ASSERT_TRUE(creator);
        const std::string className = registry[size_t(i)].className;
        // The first nine creators have classes of their own, so the run-time type tells them
        // apart. The type name is mangled, hence a search for the class name and not an equality
        // test.
        if (i < 9) {
            EXPECT_NE(std::string(typeid(*creator).name()).find(className), std::string::npos);
        } else {
            // From index 9 on, all creators are of one class and the type says nothing about the
            // filter. The row in the filter table is the index less nine: entry 12 is row 3,
            // CBlurMoreFilter.
            const CPixelFilterInfo& info = kPixelFilters[i - 9];
            EXPECT_EQ(className, info.className);
            const auto* filters = dynamic_cast<const CFilterEffectLookCreator*>(creator.Get());
            ASSERT_NE(filters, nullptr);
            // The name check above only compares two tables; the class id ties the creator itself
            // to that row.
            EXPECT_TRUE(UGuid::IsEqual(filters->GetClassId(), info.classId));
        }
        // Counts creators that can be reached, not routes: CBrightnessFilter has two routes and
        // adds one. Eight effects and seven filters make 15.
        offered += registry[size_t(i)].routes.empty() ? 0 : 1;
    }
    // Colour fill and eleven filters have no operation in the host's table.
    EXPECT_EQ(offered, 15);
}

TEST_F(EffectEntryPoint, EachOfferedEffectEqualsTheRegistrysEffectAppliedDirectly) {
    LSIEffectInterface* effects = Effects();
    ASSERT_NE(effects, nullptr);
    const TRkPtr<IVector> creators = EngineCreators();
    const std::vector<SEntry> registry = Registry();
    const std::vector<uint32_t> pattern = TestPattern(27);
    for (size_t i = 0; i < registry.size(); ++i) {
        const TRkPtr<IDbEffectLookCreator> creator = UDbEffects::AsEffectCreator(creators->GetAt(int32_t(i)));
        ASSERT_TRUE(creator);
        for (const SRoute& route : registry[i].routes) {
            SCOPED_TRACE(std::string(registry[i].className) + ": " + route.name);
            // Each route gets a fresh image of the pattern, so no result builds on the one before.
            const TRkPtr<CDbImage> direct = ApplyDirectly(*creator, route.params(), *ImageOf(pattern));
            ASSERT_TRUE(direct);
            // A shadow or glow may reach past the picture; only the part inside the bitmap is
            // compared.
            const std::vector<uint32_t> want = Expected(*direct, pattern);
            EXPECT_NE(want, pattern);  // the effect shows on the picture
            for (const auto& [pad, bottomUp] : {std::pair{0, false}, std::pair{2, true}}) {
                // The second layout has two spare pixels per row and stores the rows bottom-up; it
                // must give the same pixels as the plain one.
                CFakeBitmap bitmap(kSide, kSide, pad, bottomUp);
                Fill(bitmap, pattern);
                ASSERT_TRUE(effects->SetBitmap(&bitmap));
                ASSERT_TRUE(route.call(*effects));
                // Detaches before the bitmap is destroyed at the end of this pass, so the
                // interface does not hold on to a dead host object.
                EXPECT_TRUE(effects->SetBitmap(nullptr));
                EXPECT_FALSE(bitmap.locked);
                EXPECT_EQ(bitmap.Pixels(), want);
            }
        }
    }
}

// Feather has no creator: the library's own interface in this process is
// the direct route.
TEST_F(EffectEntryPoint, FeatherEqualsTheInterfaceInProcess) {
    LSIEffectInterface* effects = Effects();
    ASSERT_NE(effects, nullptr);
    const std::vector<uint32_t> pattern = TestPattern(11);
    for (const int32_t radius : {1, 4, 9}) {
        SCOPED_TRACE(radius);
        CFakeBitmap viaEntry(kSide, kSide), inProcess(kSide, kSide);
        Fill(viaEntry, pattern);
        Fill(inProcess, pattern);
        // Declared after the bitmaps, so it is destroyed before the one it is attached to.
        LSEffectInterface local;
        ASSERT_TRUE(local.SetBitmap(&inProcess));
        ASSERT_TRUE(local.Feather(radius));
        ASSERT_TRUE(effects->SetBitmap(&viaEntry));
        ASSERT_TRUE(effects->Feather(radius));
        EXPECT_TRUE(effects->SetBitmap(nullptr));
        // Without this, two calls that both did nothing would pass as equal.
        EXPECT_NE(inProcess.Pixels(), pattern);
        EXPECT_EQ(viaEntry.Pixels(), inProcess.Pixels());
    }
}

TEST_F(EffectEntryPoint, EffectsAccumulateInTheHostsBitmap) {
    LSIEffectInterface* effects = Effects();
    ASSERT_NE(effects, nullptr);
    const TRkPtr<IVector> creators = EngineCreators();
    const std::vector<uint32_t> pattern = TestPattern(3);
    CFakeBitmap bitmap(kSide, kSide);
    Fill(bitmap, pattern);
    ASSERT_TRUE(effects->SetBitmap(&bitmap));
    ASSERT_TRUE(effects->SimpleBlur(7));
    // Black at 100 % opacity, distance 30, no blur, angle 0: the same shadow as
    // ShadowDict(0xFF000000, 0, 0, 30, 0) below.
    ASSERT_TRUE(effects->DropShadow(1, 0x000000, 30, 100, 0, 0, 0));
    EXPECT_TRUE(effects->SetBitmap(nullptr));
    // Blur More, then a shadow 30 pixels to the right (registry 12 and 5).
    const auto blurMore = UDbEffects::AsEffectCreator(creators->GetAt(9 + kFilterBlurMore));
    const auto shadow = UDbEffects::AsEffectCreator(creators->GetAt(5));
    const TRkPtr<CDbImage> blurred = ApplyDirectly(*blurMore, nullptr, *ImageOf(pattern));
    // The shadow is cast from the blurred image, not the pattern; that order is what the test is
    // about.
    const TRkPtr<CDbImage> shadowed = ApplyDirectly(*shadow, ShadowDict(0xFF000000, 0, 0, 30, 0), *blurred);
    // The opaque block ends at column 51, so its shadow reaches about column 81, past the bitmap's
    // 64. The comparison below therefore covers clipping too.
    EXPECT_GT(shadowed->GetPixelBounds().right, kSide);
    EXPECT_EQ(bitmap.Pixels(), Expected(*shadowed, pattern));
}

TEST_F(EffectEntryPoint, BadBitmapsAreRefusedUntouched) {
    LSIEffectInterface* effects = Effects();
    ASSERT_NE(effects, nullptr);
    for (const SBadBitmap& c : BadBitmaps()) {
        SCOPED_TRACE(c.name);
        CFakeBitmap bitmap(kSide, kSide);
        Fill(bitmap, TestPattern(5));
        c.spoil(bitmap);
        const std::vector<uint32_t> before = bitmap.memory;
        EXPECT_FALSE(effects->SetBitmap(&bitmap));
        EXPECT_FALSE(bitmap.locked);
        // A status the host itself returned (2 or 7) is passed back to it; a bitmap refused for
        // its shape leaves 0.
        EXPECT_EQ(bitmap.lastStatus, c.status);
        // Nothing was kept: no operation runs.
        EXPECT_FALSE(effects->SimpleBlur(3));
        EXPECT_FALSE(effects->Feather(2));
        EXPECT_FALSE(effects->Bevel(0, 0, 3, 50, 2, 0, 0, 0));
        EXPECT_EQ(bitmap.memory, before);
    }
    // A failing write leaves the host's pixels and the interface usable.
    CFakeBitmap bitmap(kSide, kSide);
    const std::vector<uint32_t> pattern = TestPattern(6);
    Fill(bitmap, pattern);
    ASSERT_TRUE(effects->SetBitmap(&bitmap));
    // The fake refuses only locks that ask for writing, so the bitmap stays attached and readable
    // while each write-back fails.
    bitmap.writeStatus = 9;
    EXPECT_FALSE(effects->GaussianBlur(3.0));
    EXPECT_FALSE(effects->Glow(0, 0xFFFF0000, 4, 60, 3, 0));
    EXPECT_EQ(bitmap.lastStatus, 9);
    EXPECT_EQ(bitmap.Pixels(), pattern);
    bitmap.writeStatus = 0;
    // The same attachment is used again without another SetBitmap, which shows that the failures
    // did not detach the bitmap.
    EXPECT_TRUE(effects->Brightness(25));
    EXPECT_NE(bitmap.Pixels(), pattern);
    EXPECT_TRUE(effects->SetBitmap(nullptr));
}
