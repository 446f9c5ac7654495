/*
 * Checks the registry of effect creators: its order and ids, the lookup by id, the making of
 * effects from stored dictionaries, and the filling of a look dictionary with one list per effect
 * kind. The installed registry is global state, so the fixture sets a fresh one before each test
 * and clears it afterwards. Tests that fill dictionaries mostly compare the ids found at the head
 * of each list against the ids in the table below. The last tests follow a dictionary no creator
 * knows through a placeholder effect, from loading through rendering to being written back.
 */
#include "appearance/effect_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "appearance/bevel_creators.h"
#include "appearance/bevel_effect.h"
#include "appearance/color_fill.h"
#include "appearance/effect_creators.h"
#include "appearance/filter_effect_look.h"
#include "appearance/filters/filter_factory.h"
#include "appearance/inner_glow.h"
#include "appearance/placeholder_effect.h"
#include "appearance/shadow_effect.h"
#include "document/bitmap/image.h"
#include "document/database.h"
#include "document/look/effect_keys.h"
#include "document/look/effect_vector.h"
#include "document/look/look_dict.h"
#include "document/look/path_look_factory.h"
#include "document/root_elem.h"
#include "document/render/render_params.h"
#include "document/render_fakes.h"
#include "framework/code_of.h"
#include "framework/containers/dict.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/matrix.h"
#include "framework/streams/resources.h"
#include "raster/compositing_tables.h"

namespace {

// The registry in its order, as the identifiers are written in the effects'
// and filters' descriptions.
constexpr std::string_view kRegistry[27] = {
    "{7fe61102-6ce2-11d1-8c76-000502701850}", "{7fe61102-6ce2-11d1-8c76-000502701850}",
    "{7fe61102-6ce2-11d1-8c76-000502701850}", "{7fe61102-6ce2-11d1-8c76-000502701850}",
    "{7fe61102-6ce2-11d1-8c76-000502701850}", "{a7944db8-6ce2-11d1-8c76-000502701850}",
    "{5600f702-774c-11d3-baad-0000861f4d01}", "{2ba87123-8220-11d3-baad-0000861f4d01}",
    "{dd54adc0-a279-11d3-b92a-000502f3fdbe}",
    // find edges, invert, blur, blur more, sharpen, sharpen more
    "{FC7093F1-F95C-11D0-8BE2-00A024CDC039}", "{D2541291-70D6-11D1-8C80-00A024CDC039}",
    "{F1CFCE41-718E-11D1-8C82-00A024CDC039}", "{F1CFCE42-718E-11D1-8C82-00A024CDC039}",
    "{C20952B1-FC76-11D0-8BE7-00A024CDC039}", "{1F2F2591-9DB7-11D1-8CAD-00A024CDC039}",
    // Gaussian blur, motion blur, add noise, radial blur, zoom blur, unsharp mask
    "{D04EF8C0-71B3-11D1-8C82-00A024CDC039}", "{538016B6-FFD6-418F-A10C-590E6EE841AE}",
    "{E4C0F4BC-C0A3-4CB3-B351-3822027E4D9F}", "{D1C33142-2AD8-4215-A39F-C5D934C8FC0C}",
    "{94DBD663-9B2E-44BF-8064-AB6EFDD2D327}", "{F1CFCE44-718E-11D1-8C82-00A024CDC039}",
    // create alpha, brightness and contrast, levels, auto levels, hue and saturation, curves
    "{2932D5A2-CA48-11D1-8561-000502701850}", "{3439B08C-1921-11D3-9BDE-00E02910D580}",
    "{D04EF8C2-71B5-11D1-8C82-00A024CDC039}", "{D04EF8C1-71B4-11D1-8C82-00A024CDC039}",
    "{3439B08D-1922-11D3-9BDE-00E02910D580}", "{3439B08E-1923-11D3-9BDE-00E02910D580}",
};
// The filters built so far: each registry entry past 9 must then carry one.
constexpr int32_t kBuiltFilterRows[] = {
    kFilterFindEdge,    kFilterInvert,     kFilterBlur,       kFilterBlurMore,   kFilterSharpen,
    kFilterSharpenMore, kFilterGaussianBlur, kFilterMotionBlur, kFilterAddNoise, kFilterRadialBlur,
    kFilterZoomBlur,    kFilterUnsharpMask, kFilterCreateAlpha, kFilterBrightness, kFilterLevels,
    kFilterAutoLevels,  kFilterHue,        kFilterCurves};

// The dictionaries' text of an identifier: lower case, no dash between the
// fourth group and the last.
std::u16string StoredText(std::string_view written) {
    // Index 24 counts the opening brace: brace 0, eight digits 1 to 8, dash 9, four digits, dash
    // 14, four digits, dash 19, four digits 20 to 23, dash 24. Only that last dash is dropped, so
    // "{7fe61102-6ce2-11d1-8c76-000502701850}" becomes "{7fe61102-6ce2-11d1-8c76000502701850}".
    // The cast to unsigned char keeps tolower within its defined range.
    std::u16string text;
    for (size_t i = 0; i < written.size(); ++i)
        if (i != 24)
            text.push_back(char16_t(std::tolower(static_cast<unsigned char>(written[i]))));
    return text;
}

// Copies the characters out, because the string object made from the id is a temporary that is
// released when the return statement ends and a view into it would dangle.
std::u16string IdText(const RkGuid& id) { return std::u16string(CRkString::FromGUID(id)->View()); }

// Builds a new vector on each call, separate from the one SetUp installs. Tests that look into it
// directly use FindCreatorIn, while CreateEffectFromParams and AddMissingEffectLooks go through
// the installed registry.
TRkPtr<IVector> EngineCreators() {
    TRkPtr<IVector> creators = CVector::CreateEmpty();
    UDbEffects::RegisterEngineCreators(*creators);
    return creators;
}

// The least a stored effect needs to be matched with a creator: its id under the effect id key.
// Callers add further entries to see whether they reach the effect.
TRkPtr<CRkDict> DictWithId(const RkGuid& id) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetGUID(EffectKeyObject(kKeyEffectZelID), id);
    return dict;
}

// Distinct texts for every string id the effects and filters are named by,
// so that their lists file apart in a look dictionary.
void AddDistinctNames(CRkResourceModule& module) {
    // Covers ids 10100 to 12199, so id 10100 reads "s10100". The lists are filed by category and
    // internal name, and two kinds with the same texts would collide there. Widening char by char
    // is enough as the texts are plain ASCII.
    for (uint32_t id = 10100; id < 12200; ++id) {
        const std::string text = "s" + std::to_string(id);
        module.AddString(id, std::u16string(text.begin(), text.end()));
    }
}

class EffectRegistry : public ::testing::Test {
protected:
    // The compositing tables have to be ready before a test renders, as the last one does. The
    // registry is installed anew each time, so a test may replace or remove it without touching
    // the next.
    void SetUp() override {
        UCompositing::InitTables();
        UDbEffects::SetEngineCreators(EngineCreators());
    }
    // Clears the global registry also after a failed assertion, since the framework runs TearDown
    // in that case too. Tests that have already set it to null lose nothing by the second call.
    void TearDown() override { UDbEffects::SetEngineCreators(nullptr); }
};

TEST_F(EffectRegistry, TheEngineCreatorsInOrder) {
    const TRkPtr<IVector> creators = EngineCreators();
    // An ASSERT rather than an EXPECT, since the loops below index up to entry 26 and must not run
    // on a shorter vector.
    ASSERT_EQ(creators->GetCount(), 27);
    for (int32_t i = 0; i < 27; ++i) {
        SCOPED_TRACE(i);
        const TRkPtr<IDbEffectLookCreator> creator = UDbEffects::AsEffectCreator(creators->GetAt(i));
        ASSERT_TRUE(creator);
        EXPECT_EQ(IdText(creator->GetClassId()), StoredText(kRegistry[i]));
    }
    // The ids alone can't tell the first five entries apart, as the bevel kinds share one, so the
    // concrete class of each is checked as well. The raw pointer outlives the temporary because
    // the vector still holds the creator.
    const auto at = [&](int32_t i) { return creators->GetAt(i).Get(); };
    EXPECT_TRUE(dynamic_cast<CDbInnerBevelEffectCreator*>(at(0)));
    EXPECT_TRUE(dynamic_cast<CDbOuterBevelEffectCreator*>(at(1)));
    EXPECT_TRUE(dynamic_cast<CDbGlowEffectCreator*>(at(2)));
    EXPECT_TRUE(dynamic_cast<CDbInsetEmbossEffectCreator*>(at(3)));
    EXPECT_TRUE(dynamic_cast<CDbRaisedEmbossEffectCreator*>(at(4)));
    EXPECT_TRUE(dynamic_cast<CDbShadowEffectCreator*>(at(5)));
    EXPECT_TRUE(dynamic_cast<CDbInnerShadowCreator*>(at(6)));
    EXPECT_TRUE(dynamic_cast<CDbInnerGlowCreator*>(at(7)));
    EXPECT_TRUE(dynamic_cast<CDbColorFillCreator*>(at(8)));
    // The filter creators follow the nine effects in the order of the filter rows, so row 0 is
    // entry 9 and row r is entry 9 + r. Inserting an effect before them shifts this offset here,
    // in the table and in the tests below.
    for (int32_t row = 0; row < kPixelFilterCount; ++row) {
        SCOPED_TRACE(row);
        const auto* creator = dynamic_cast<CFilterEffectLookCreator*>(at(9 + row));
        ASSERT_TRUE(creator);
        const bool built = std::find(std::begin(kBuiltFilterRows), std::end(kBuiltFilterRows), row) !=
                           std::end(kBuiltFilterRows);
        // The list of built rows sets a floor: a row named there must carry a filter. Rows outside
        // it are held only to the agreement with the factory checked next.
        if (built) {
            EXPECT_TRUE(creator->GetFilter());
        }
        // A filter appears as soon as the library builds it, never one of
        // another kind.
        EXPECT_EQ(creator->GetFilter() != nullptr, bool(UPixelFilters::CreateFilter(EPixelFilterRow(row))));
        // A creator without a filter has no filter id to compare; its own class id was already
        // checked in the first loop.
        if (creator->GetFilter()) {
            EXPECT_EQ(IdText(creator->GetFilter()->GetGuid()), StoredText(kRegistry[9 + row]));
        }
    }
}

TEST_F(EffectRegistry, EachCreatorMakesItsKind) {
    const TRkPtr<IVector> creators = EngineCreators();
    // Passes no dictionary, so the bevel type seen below can come only from the creator itself and
    // not from stored parameters.
    const auto make = [&](int32_t i) {
        return UDbEffects::AsEffectCreator(creators->GetAt(i))->CreateEffect(nullptr);
    };
    EXPECT_EQ(RkCast<CDbBevelEffect>(make(0))->GetParamValues().type, CDbBevelEffect::kInnerBevel);
    EXPECT_EQ(RkCast<CDbBevelEffect>(make(1))->GetParamValues().type, CDbBevelEffect::kOuterBevel);
    EXPECT_EQ(RkCast<CDbBevelEffect>(make(2))->GetParamValues().type, CDbBevelEffect::kGlow);
    EXPECT_EQ(RkCast<CDbBevelEffect>(make(3))->GetParamValues().type, CDbBevelEffect::kInsetEmboss);
    EXPECT_EQ(RkCast<CDbBevelEffect>(make(4))->GetParamValues().type, CDbBevelEffect::kRaisedEmboss);
    EXPECT_TRUE(RkCast<CDbShadowEffect>(make(5)));
    EXPECT_TRUE(RkCast<CDbInnerShadow>(make(6)));
    EXPECT_TRUE(RkCast<CDbInnerGlow>(make(7)));
    EXPECT_TRUE(RkCast<CDbColorFill>(make(8)));
    EXPECT_TRUE(RkCast<CFilterEffectLook>(make(9 + kFilterInvert)));
    // A creator's dictionary reaches its effect.
    TRkPtr<CRkDict> dict = DictWithId(CDbInnerGlow::kClassId);
    // The width is read back from the effect made by entry 7, which shows that the creator hands
    // the dictionary on instead of making an effect with defaults.
    dict->SetLong(EffectKeyObject(kKeyGlowWidth), 9);
    EXPECT_EQ(RkCast<CDbInnerGlow>(UDbEffects::AsEffectCreator(creators->GetAt(7))->CreateEffect(dict))
                  ->GetParamValues().glowWidth, 9);
}

// The lookup is given a vector of its own here, so its answers can be compared by address with
// that vector's entries. Only the CreateEffectFromParams call goes through the installed registry.
TEST_F(EffectRegistry, FindingACreator) {
    const TRkPtr<IVector> creators = EngineCreators();
    // The bevel family's id gives a new generic creator each time, never a
    // registered one, so a stored outer bevel stays an outer bevel.
    const TRkPtr<IDbEffectLookCreator> bevel = UDbEffects::FindCreatorIn(creators.Get(), CDbBevelEffect::kClassId);
    ASSERT_TRUE(dynamic_cast<CDbBevelEffectCreator*>(bevel.Get()));
    // The first creator is still held by the local pointer, so the second can't be given the same
    // address after a release; different addresses do mean different objects.
    EXPECT_NE(bevel.Get(), UDbEffects::FindCreatorIn(creators.Get(), CDbBevelEffect::kClassId).Get());
    TRkPtr<CRkDict> outer = DictWithId(CDbBevelEffect::kClassId);
    // The type stored in the dictionary has to decide. Had the lookup returned the first
    // registered creator with this id, the one for inner bevels, a stored outer bevel could come
    // back as the wrong kind.
    outer->SetLong(EffectKeyObject(kKeyBevelType), CDbBevelEffect::kOuterBevel);
    EXPECT_EQ(RkCast<CDbBevelEffect>(bevel->CreateEffect(outer))->GetParamValues().type, CDbBevelEffect::kOuterBevel);
    EXPECT_EQ(RkCast<CDbBevelEffect>(UDbEffects::CreateEffectFromParams(outer))->GetParamValues().type,
              CDbBevelEffect::kOuterBevel);

    EXPECT_EQ(UDbEffects::FindCreatorIn(creators.Get(), CDbColorFill::kClassId).Get(), creators->GetAt(8).Get());
    EXPECT_FALSE(UDbEffects::FindCreatorIn(creators.Get(), RkGuid{}));
    EXPECT_FALSE(UDbEffects::FindCreatorIn(creators.Get(), RkGuid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}));

    // With two of one id the first registered answers; other entries are
    // passed over.
    const TRkPtr<IVector> twice = CVector::CreateEmpty();
    // An effect and not a creator, placed ahead of the two creators: the search must step over it
    // although it is of the kind asked for.
    twice->Append(CDbShadowEffect::Create(nullptr));
    const TRkPtr<CDbShadowEffectCreator> first = CDbShadowEffectCreator::Create();
    twice->Append(first);
    twice->Append(CDbShadowEffectCreator::Create());
    // The cast brings both sides to the same interface pointer type. The creator has more than one
    // base, so the address of the object and that of its interface may differ.
    EXPECT_EQ(UDbEffects::FindCreatorIn(twice.Get(), CDbShadowEffect::kClassId).Get(),
              static_cast<IDbEffectLookCreator*>(first.Get()));

    // No registry: EOutOfMem, as the engine reports a missing creator vector.
    EXPECT_EQ(CodeOf([] { UDbEffects::FindCreatorIn(nullptr, CDbShadowEffect::kClassId); }), 0x80040002u);
}

TEST_F(EffectRegistry, CreatingFromAStoredDictionary) {
    EXPECT_FALSE(UDbEffects::CreateEffectFromParams(CRkDict::Create())) << "no EffectZelID";
    EXPECT_FALSE(UDbEffects::CreateEffectFromParams(nullptr));
    // An id no creator answers to yields null rather than an error. The caller relies on this to
    // put a placeholder in the effect's place, as the last test does.
    EXPECT_FALSE(UDbEffects::CreateEffectFromParams(DictWithId(RkGuid{9, 9, 9, {9}}))) << "no creator";
    EXPECT_TRUE(RkCast<CDbShadowEffect>(UDbEffects::CreateEffectFromParams(DictWithId(CDbShadowEffect::kClassId))));
    EXPECT_TRUE(RkCast<CDbInnerShadow>(UDbEffects::CreateEffectFromParams(DictWithId(CDbInnerShadow::kClassId))));
    TRkPtr<CRkDict> invert = DictWithId(kPixelFilters[kFilterInvert].classId);
    invert->SetBool(EffectKeyObject(kKeyEffectIsVisible), true);
    const TRkPtr<IDbEffectLook> filter = UDbEffects::CreateEffectFromParams(invert);
    ASSERT_TRUE(RkCast<CFilterEffectLook>(filter));
    EXPECT_TRUE(filter->IsVisible());
    const TRkPtr<IDbEffectLook> curves =
        UDbEffects::CreateEffectFromParams(DictWithId(kPixelFilters[kFilterCurves].classId));
    ASSERT_TRUE(RkCast<CFilterEffectLook>(curves));

    // The same empty dictionary gave null above, while with the registry gone it raises an error.
    // The missing registry is therefore noticed even when there is no id to look up.
    UDbEffects::SetEngineCreators(nullptr);
    EXPECT_EQ(CodeOf([] { UDbEffects::CreateEffectFromParams(CRkDict::Create()); }), 0x80040002u);
}

// The id of each effect list's first entry, in the dictionary's order.
std::vector<std::u16string> FirstIds(const CDbLookDict& looks) {
    // Reads the id from the first effect's parameters and ignores later entries, in line with how
    // AddMissingEffectLooks decides what a list stands for. Looks that aren't effect lists, and
    // empty lists, add nothing. Callers sort the result when they compare whole sets, since the
    // dictionary's order need not be the registry's.
    std::vector<std::u16string> ids;
    const TRkPtr<IEnumeration> all = looks.EnumerateAll();
    while (all->HasMoreElements()) {
        const TRkPtr<CDbEffectVector> list = RkCast<CDbEffectVector>(all->Next());
        if (!list || list->GetCount() == 0)
            continue;
        ids.push_back(IdText(list->GetEffectAt(0)->GetParams()->GetGUID(EffectKey(kKeyEffectZelID))));
    }
    return ids;
}

TEST_F(EffectRegistry, ANewDocumentGetsOneListPerKind) {
    // The order of these locals matters: the scope refers to the module and must end before it,
    // which the reverse order of destruction ensures. The scope has to be open before any effect
    // is asked for its names.
    CRkResourceModule module;
    AddDistinctNames(module);
    CRkResourceModuleScope scope(module);
    const TRkPtr<CDbLookDict> looks = CDbLookDict::Create();
    UDbEffects::AddMissingEffectLooks(*looks);
    // Inner bevel (the five bevel kinds share one id), drop shadow, inner
    // shadow, inner glow, colour fill, then every filter that is built.
    std::vector<std::u16string> want = {StoredText(kRegistry[0])};
    // Entries 5 to 8 add four ids to the one the five bevels share, which makes five lists before
    // the filters.
    for (int32_t i = 5; i < 9; ++i)
        want.push_back(StoredText(kRegistry[i]));
    for (int32_t row = 0; row < kPixelFilterCount; ++row)
        if (UPixelFilters::CreateFilter(EPixelFilterRow(row)))
            want.push_back(StoredText(kRegistry[9 + row]));
    // With 18 rows in the built list the floor is 5 + 18 = 23. Without it, a factory that built
    // nothing would shrink both sides alike and the comparison below would still pass.
    ASSERT_GE(want.size(), 5u + std::size(kBuiltFilterRows));
    std::vector<std::u16string> got = FirstIds(*looks);
    // Both sides are sorted, so the comparison ignores order but still counts duplicates: a second
    // list for one kind would make the vectors differ.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);

    // Each list: the effect's category and internal name, no user name, flag 1.
    const TRkPtr<IEnumeration> all = looks->EnumerateAll();
    while (all->HasMoreElements()) {
        const TRkPtr<CDbEffectVector> list = RkCast<CDbEffectVector>(all->Next());
        ASSERT_TRUE(list);
        ASSERT_EQ(list->GetCount(), 1);
        const TRkPtr<IDbEffectLook> effect = list->GetEffectAt(0);
        // Compares addresses, not texts: the list must carry the very string objects the effect
        // returns.
        EXPECT_EQ(list->GetCategory().Get(), effect->GetCategory().Get());
        EXPECT_EQ(list->GetInternalName().Get(), effect->GetInternalName().Get());
        EXPECT_FALSE(list->GetUserName());
        EXPECT_EQ(list->GetReadOnlyFlag(), 1);
        EXPECT_EQ(looks->FindInCategory(effect->GetCategory().Get(), effect->GetInternalName().Get()).Get(),
                  static_cast<IDbLook*>(list.Get()));
    }
    // A second pass adds nothing.
    UDbEffects::AddMissingEffectLooks(*looks);
    // The ids already at the head of the lists keep the second pass from adding those kinds again.
    // Comparing the size is enough, as the contents were checked above.
    EXPECT_EQ(FirstIds(*looks).size(), want.size());
}

// With the registry installed a new document holds the fifteen standard
// fills, each filed under its category and internal name with its kind, and
// one effect list per registered kind; once the registry is gone new
// documents get neither.
TEST_F(EffectRegistry, ANewDocumentHoldsTheStandardFillsAndAnEffectListPerKind) {
    CRkResourceModule module;
    AddDistinctNames(module);
    CRkResourceModuleScope scope(module);
    const FRect canvas{0, 0, 30, 20};
    const DbResolution resolution{72.0f, 0};
    const TRkPtr<CDbDatabase> document = CDbDatabase::CreateDocument(&canvas, &resolution, nullptr, 0xFFFFFFFF);
    const TRkPtr<CDbRootElem> root = document->GetRoot();

    // Fifteen rows; the kinds 1, 6 and 11 don't occur among the standard fills. Category and name
    // together are the key for the lookup below, so both must match the stored spelling exactly.
    const struct {
        uint8_t kind;
        const char* name;
        const char* category;
    } kFills[] = {{0, "fn_Normal", "fc_Solid"},         {2, "fn_Linear", "fc_Linear"},
                  {3, "fn_Radial", "fc_Circular"},      {4, "fn_Conical", "fc_Conical"},
                  {5, "fn_Satin", "fc_Satin"},          {7, "fn_Pinch", "fc_Pinch"},
                  {8, "fn_Folds", "fc_Folds"},          {9, "fn_Elliptical", "fc_Elliptical"},
                  {10, "fn_Rectangular", "fc_Rectangular"}, {12, "fn_Bars", "fc_Bars"},
                  {13, "fn_Ripple", "fc_Ripple"},       {14, "fn_Waves", "fc_Waves"},
                  {15, "fn_Pattern", "fc_Pattern"},     {16, "fn_WebDither", "fc_WebDither"},
                  {17, "fn_ContourGrad", "fc_ContourGrad"}};
    const TRkPtr<CDbLookDict> fills = root->GetFillLibrary();
    int32_t count = 0;
    for (const TRkPtr<IEnumeration> all = fills->EnumerateAll(); all->HasMoreElements(); all->Next())
        ++count;
    // The exact count works together with the loop below: fifteen different names are found among
    // fifteen entries, so the library holds nothing else.
    EXPECT_EQ(count, 15);
    for (const auto& fill : kFills) {
        SCOPED_TRACE(fill.name);
        const TRkPtr<CRkString> category = CRkString::FromNarrow(fill.category);
        const TRkPtr<CRkString> name = CRkString::FromNarrow(fill.name);
        // The lookup returns a look of the general kind; the cast fails on a look that can't hand
        // out fill parameters, and the assertion then stops before it is used.
        const TRkPtr<IDbStdFillParms> look = RkCast<IDbStdFillParms>(fills->FindInCategory(category.Get(), name.Get()));
        ASSERT_TRUE(look);
        CDbStdFillParms parms;
        look->GetFillObjects(parms);
        EXPECT_EQ(parms.fillKind, fill.kind);
        // A gradient must be present exactly for the kinds of class 1, and a pattern exactly for
        // kind 15. Both are checked in both directions, so a solid fill carrying a stray gradient
        // fails too.
        EXPECT_EQ(bool(parms.gradient), CDbFillPathLook::GetFillKindClass(fill.kind) == 1);
        EXPECT_EQ(bool(parms.pattern), fill.kind == 15);
    }

    // The same kinds as the registry's own lists for an empty dictionary.
    const TRkPtr<CDbLookDict> direct = CDbLookDict::Create();
    UDbEffects::AddMissingEffectLooks(*direct);
    std::vector<std::u16string> got = FirstIds(*root->GetEffectLibrary()), want = FirstIds(*direct);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    // Guards the comparison that follows, which two empty lists would also satisfy.
    EXPECT_GE(got.size(), 5u);
    EXPECT_EQ(got, want);

    // Removing the registry affects the fills as well as the effects: a document created now
    // starts with both libraries empty. The earlier document isn't touched.
    UDbEffects::SetEngineCreators(nullptr);
    const TRkPtr<CDbDatabase> later = CDbDatabase::CreateDocument(&canvas, &resolution, nullptr, 0xFFFFFFFF);
    EXPECT_FALSE(later->GetRoot()->GetFillLibrary()->EnumerateAll()->HasMoreElements());
    EXPECT_FALSE(later->GetRoot()->GetEffectLibrary()->EnumerateAll()->HasMoreElements());
}

// A database made over a root that already has fills (as the reader makes
// one after reading the document's fill library) keeps them, same objects,
// and gains only the standard fills missing; both default attribute records
// get the soft rounded brush and a solid fill.
TEST_F(EffectRegistry, ADatabaseKeepsTheRootsOwnFillsAndAddsTheMissingStandardOnes) {
    CRkResourceModule module;
    AddDistinctNames(module);
    CRkResourceModuleScope scope(module);
    const FRect canvas{0, 0, 30, 20};
    const DbResolution resolution{72.0f, 0};
    const TRkPtr<CDbRootElem> root = CDbRootElem::Create(&canvas, &resolution, nullptr, 0xFFFFFFFF);
    const TRkPtr<CRkString> solid = CRkString::FromNarrow("fc_Solid"), normal = CRkString::FromNarrow("fn_Normal");
    const TRkPtr<CRkString> lib = CRkString::FromNarrow("fc_Lib"), red = CRkString::FromNarrow("fn_Red");
    CDbStdFillParms parms;
    // This one takes the category and name of a standard fill, so it stands in that fill's place.
    // The next has a name no standard fill uses and must simply stay.
    const TRkPtr<IDbPathLook> ownNormal = CDbFillPathLook::Create(solid.Get(), normal.Get(), nullptr, parms, 0);
    const TRkPtr<IDbPathLook> ownRed = CDbFillPathLook::Create(lib.Get(), red.Get(), nullptr, parms, 0);
    ASSERT_TRUE(ownNormal && ownRed);
    root->GetFillLibrary()->AddToCategory(ownNormal);
    root->GetFillLibrary()->AddToCategory(ownRed);

    // Creating the database fills the root's library in place. The document's own fills have to be
    // added before this call, or the standard solid fill would already hold their name.
    const TRkPtr<CDbDatabase> database = CDbDatabase::Create(root);
    const TRkPtr<CDbLookDict> fills = root->GetFillLibrary();
    int32_t count = 0;
    for (const TRkPtr<IEnumeration> all = fills->EnumerateAll(); all->HasMoreElements(); all->Next())
        ++count;
    // The document's solid fill counts as one of the fifteen names, so only fourteen are added to
    // its two: 2 + 14 = 16.
    EXPECT_EQ(count, 16);  // the 15 standard names plus the document's own
    // Identity, not equality: a replaced or copied look of the same name would fail here.
    EXPECT_EQ(static_cast<IDbLook*>(fills->FindInCategory(solid.Get(), normal.Get()).Get()),
              static_cast<IDbLook*>(ownNormal.Get()));
    EXPECT_EQ(static_cast<IDbLook*>(fills->FindInCategory(lib.Get(), red.Get()).Get()),
              static_cast<IDbLook*>(ownRed.Get()));
    EXPECT_TRUE(fills->FindInCategory(CRkString::FromNarrow("fc_Linear").Get(), CRkString::FromNarrow("fn_Linear").Get()));

    // There are two default records, and both must hold the same brush and fill. The looks are
    // asserted first because their names are read through them.
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const CDbPathAttributes& defaults = database->GetDefaultPathAttributes(i);
        ASSERT_TRUE(defaults.brushLook && defaults.fillLook);
        EXPECT_EQ(defaults.brushLook->GetCategory()->View(), std::u16string_view(u"bc_Basic"));
        EXPECT_EQ(defaults.brushLook->GetInternalName()->View(), std::u16string_view(u"bn_Soft Rounded"));
        EXPECT_EQ(defaults.fillLook->GetCategory()->View(), std::u16string_view(u"fc_Solid"));
        EXPECT_EQ(defaults.fillLook->GetInternalName()->View(), std::u16string_view(u"fn_Normal"));
        EXPECT_EQ(defaults.fillColor, CDbDatabase::kUnsetColor);
    }
}

TEST_F(EffectRegistry, OnlyFirstEntriesCount) {
    CRkResourceModule module;
    AddDistinctNames(module);
    CRkResourceModuleScope scope(module);
    const std::u16string shadowId = StoredText(kRegistry[5]);
    const std::u16string fillId = StoredText(kRegistry[8]);
    const auto count = [](const std::vector<std::u16string>& ids, const std::u16string& id) {
        return std::count(ids.begin(), ids.end(), id);
    };

    // A list starting with a drop shadow stands for the drop shadow.
    const TRkPtr<CDbLookDict> withShadow = CDbLookDict::Create();
    // Category and name differ from those the effect itself gives, so the list can be recognised
    // as a drop shadow only by its first entry and not by where it is filed.
    const TRkPtr<CDbEffectVector> mine = CDbEffectVector::Create(CRkString::FromUtf8("mine"), CRkString::FromUtf8("one"), nullptr, 0);
    mine->Append(CDbShadowEffect::Create(nullptr));
    withShadow->AddToCategory(mine);
    UDbEffects::AddMissingEffectLooks(*withShadow);
    // One means that the list already there was accepted. A pass that searched by name would have
    // added a second and given two.
    EXPECT_EQ(count(FirstIds(*withShadow), shadowId), 1);

    // A colour fill first and a drop shadow second counts only the fill.
    const TRkPtr<CDbLookDict> fillFirst = CDbLookDict::Create();
    const TRkPtr<CDbEffectVector> pair = CDbEffectVector::Create(CRkString::FromUtf8("mine"), CRkString::FromUtf8("two"), nullptr, 0);
    pair->Append(CDbColorFill::Create(nullptr));
    pair->Append(CDbShadowEffect::Create(nullptr));
    fillFirst->AddToCategory(pair);
    // Lists of nothing, and looks of other kinds, are passed over.
    fillFirst->AddToCategory(CDbEffectVector::Create(CRkString::FromUtf8("mine"), CRkString::FromUtf8("empty"), nullptr, 0));
    UDbEffects::AddMissingEffectLooks(*fillFirst);
    const std::vector<std::u16string> ids = FirstIds(*fillFirst);
    EXPECT_EQ(count(ids, fillId), 1);
    // The shadow in second place doesn't count, so the pass adds a list of its own for it.
    // FirstIds sees just that new list, hence one; the fill that leads the pair isn't added again.
    EXPECT_EQ(count(ids, shadowId), 1);
}

// A creator whose effect creation fails.
class CFailingCreator final : public CRkObject, public IDbEffectLookCreator {
public:
    // An id that none of the other effects here uses, so the failing entry can't be taken for a
    // kind already present.
    RkGuid GetClassId() const override { return RkGuid{7, 7, 7, {7}}; }
    TRkPtr<IDbEffectLook> CreateEffect(TRkPtr<CRkDict>) const override { throw EInternalError(); }
};

TEST_F(EffectRegistry, AFailingCreatorLeavesTheDictionaryAsItWas) {
    const TRkPtr<IVector> creators = CVector::CreateEmpty();
    // The working creator comes first on purpose: by the time the second one throws, a shadow
    // could already have been filed, and the empty dictionary below shows that none is left
    // behind.
    creators->Append(CDbShadowEffectCreator::Create());
    creators->Append(RkAdopt(new CFailingCreator()));
    UDbEffects::SetEngineCreators(creators);
    const TRkPtr<CDbLookDict> looks = CDbLookDict::Create();
    // The error thrown inside CreateEffect reaches the caller with its own code, distinct from the
    // one for a missing registry checked at the end.
    EXPECT_EQ(CodeOf([&] { UDbEffects::AddMissingEffectLooks(*looks); }), 0x80040014u);
    EXPECT_EQ(looks->GetCount(), 0) << "no list of the ones before the fault";

    UDbEffects::SetEngineCreators(nullptr);
    EXPECT_EQ(CodeOf([&] { UDbEffects::AddMissingEffectLooks(*looks); }), 0x80040002u);
}

// ---- The placeholder ----------------------------------------------------

TRkPtr<CRkDict> UnknownDict() {
    // No engine creator has this id. The extra amount stands for data the program can't interpret
    // but must carry along, and the name entry for one left from an earlier save.
    TRkPtr<CRkDict> dict = DictWithId(RkGuid{0xabcdef01, 0x2345, 0x6789, {1, 2, 3, 4, 5, 6, 7, 8}});
    dict->SetLongByName(u"SomeAmount", 42);
    dict->SetValue(TRkPtr<IRkObject>(const_cast<CRkString*>(CDbPlaceholderEffect::NameKey())),
                   CRkString::FromUtf8("Stored Name"));
    return dict;
}

TEST_F(EffectRegistry, APlaceholderKeepsTheStoredDictionary) {
    const TRkPtr<CRkDict> stored = UnknownDict();
    const TRkPtr<CRkString> name = CRkString::FromUtf8("Sparkle");
    const TRkPtr<CDbPlaceholderEffect> placeholder = CDbPlaceholderEffect::Create(stored, name);
    EXPECT_EQ(CDbPlaceholderEffect::NameKey()->View(), std::u16string_view(u"EffectPlaceholderNameString"));

    // The kept copy lacks the name key; the caller's dictionary keeps it.
    const TRkPtr<CRkDict> kept = placeholder->GetParams();
    ASSERT_TRUE(kept);
    // Create copies the dictionary, so dropping the name entry from the kept one leaves the
    // caller's as it was. SetParams, further down, takes the caller's object instead.
    EXPECT_NE(kept.Get(), stored.Get());
    EXPECT_FALSE(kept->ContainsKey(CDbPlaceholderEffect::NameKey()));
    EXPECT_TRUE(stored->ContainsKey(CDbPlaceholderEffect::NameKey()));
    EXPECT_EQ(kept->GetLongByName(u"SomeAmount"), 42);
    EXPECT_EQ(kept.Get(), placeholder->GetParams().Get()) << "the kept dictionary itself";

    // Stored again with the placeholder's user name under the name key.
    const TRkPtr<CRkDict> out = placeholder->GetStoredParams();
    EXPECT_NE(out.Get(), kept.Get());
    // The name written is the placeholder's current one, not the "Stored Name" that came with the
    // dictionary. It is looked up anew for each stored copy, which the renaming below shows.
    EXPECT_EQ(out->GetValue(CDbPlaceholderEffect::NameKey()).Get(), static_cast<IRkObject*>(name.Get()));
    EXPECT_EQ(out->GetLongByName(u"SomeAmount"), 42);
    // The eight last bytes 1 to 8 print as two digits each and run together, without a dash after
    // the fourth group.
    EXPECT_EQ(IdText(out->GetGUID(EffectKey(kKeyEffectZelID))), u"{abcdef01-2345-6789-0102030405060708}");
    const TRkPtr<CRkString> renamed = CRkString::FromUtf8("Renamed");
    placeholder->SetName(renamed);
    EXPECT_EQ(placeholder->GetStoredParams()->GetValue(CDbPlaceholderEffect::NameKey()).Get(),
              static_cast<IRkObject*>(renamed.Get()));

    // Names, flag and answers.
    EXPECT_EQ(placeholder->GetCategory().Get(), name.Get());
    EXPECT_EQ(placeholder->GetDisplayName().Get(), name.Get());
    EXPECT_EQ(placeholder->GetReadOnlyFlag(), 1);
    EXPECT_FALSE(placeholder->IsVisible()) << "no EffectIsVisible";
    EXPECT_FALSE(placeholder->MatchesParams(kept.Get()));
    EXPECT_FALSE(placeholder->MatchesParams(nullptr));
    EXPECT_FALSE(placeholder->ReplaceColor(0, nullptr));
    EXPECT_FALSE(placeholder->SnapColorsToWebSafe(true));
    CMatrix3x3 twice;
    twice.SetScale(2.0, 2.0);
    // The scaling is ignored and the same object comes back. Copying a list therefore shares its
    // placeholders, which the last test relies on for comparing a list with its copy.
    EXPECT_EQ(placeholder->CloneTransformed(&twice, 9).Get(), static_cast<IDbLook*>(placeholder.Get()));
    EXPECT_EQ(placeholder->Interpolate(kept.Get(), 0.5).Get(), static_cast<IDbEffectLook*>(placeholder.Get()));
    // Starts as all zeros, so the edges checked below must have been written by the call. The
    // rectangle comes back unchanged: a placeholder reaches no further than its input.
    IRect out2{};
    placeholder->GetAffectedRect(nullptr, {1, 2, 3, 4}, out2);
    EXPECT_EQ(out2.left, 1);
    EXPECT_EQ(out2.bottom, 4);

    // Equal to itself only: another placeholder of the same data says
    // nothing of what either would draw.
    EXPECT_TRUE(placeholder->IsEqual(placeholder.Get()));
    EXPECT_FALSE(placeholder->IsEqual(CDbPlaceholderEffect::Create(stored, name).Get()));

    // SetParams keeps the caller's dictionary; null changes nothing.
    TRkPtr<CRkDict> visible = UnknownDict();
    visible->SetBool(EffectKeyObject(kKeyEffectIsVisible), true);
    placeholder->SetParams(visible.Get());
    // Now the caller's own dictionary is held, not a copy, so later changes to it would show in
    // the placeholder as well.
    EXPECT_EQ(placeholder->GetParams().Get(), visible.Get());
    EXPECT_TRUE(placeholder->IsVisible());
    placeholder->SetParams(nullptr);
    EXPECT_EQ(placeholder->GetParams().Get(), visible.Get());

    // Without a dictionary there is nothing to write back: the stored form is null too, rather
    // than a dictionary holding just the name.
    const TRkPtr<CDbPlaceholderEffect> empty = CDbPlaceholderEffect::Create(nullptr, name);
    EXPECT_FALSE(empty->GetParams());
    EXPECT_FALSE(empty->GetStoredParams());
    EXPECT_FALSE(empty->IsVisible());
}

// An element whose stored effects are a kind without creator and a colour
// fill: the unknown one comes back as a placeholder, the element renders
// with the fill alone, and the unknown one's dictionary survives for
// writing back.
TEST_F(EffectRegistry, AnUnknownEffectIsKeptAndDrawsNothing) {
    TRkPtr<CRkDict> fill = DictWithId(CDbColorFill::kClassId);
    fill->SetBool(EffectKeyObject(kKeyEffectIsVisible), true);
    fill->SetColorByName(u"Color", 0xFF00FF00);
    const TRkPtr<CRkDict> unknown = UnknownDict();
    // Marked visible so that a missing result in the picture comes from the placeholder drawing
    // nothing, and not from the effect being switched off.
    unknown->SetBool(EffectKeyObject(kKeyEffectIsVisible), true);

    const TRkPtr<CDbEffectVector> effects = CDbEffectVector::CreateForReader(nullptr, nullptr, nullptr, 0);
    for (const TRkPtr<CRkDict>& stored : {unknown, fill}) {
        // The path a reader takes: ask the registry first, and wrap the dictionary in a
        // placeholder only when null comes back. The unknown effect goes first, so the fill after
        // it has to work on whatever the placeholder passes on.
        TRkPtr<IDbEffectLook> effect = UDbEffects::CreateEffectFromParams(stored);
        if (!effect)
            effect = CDbPlaceholderEffect::Create(stored, CRkString::FromUtf8("Sparkle"));
        effects->Append(effect);
    }
    ASSERT_TRUE(RkCast<CDbPlaceholderEffect>(effects->GetEffectAt(0)));
    ASSERT_TRUE(RkCast<CDbColorFill>(effects->GetEffectAt(1)));

    constexpr uint32_t kGrey = 0xFF808080;
    // Grey is neither the fill's green nor the white of the target, so a pixel the fill missed
    // would be noticed.
    const TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 40, 40}, kGrey);
    element->SetEffects(effects, false);
    // Leaves four pixels around the 40 by 40 square, so anything drawn outside it shows on the
    // white border.
    const IRect canvas{-4, -4, 44, 44};
    TRkPtr<CDbImage> target = CDbImage::Create(canvas, 0xFFFFFFFF);
    CRenderParams render = MakeParams(target, canvas);
    element->Render(render);
    // The fill in normal mode at full opacity: every pixel of the square
    // green, the white around it untouched.
    for (int32_t y = canvas.top; y < canvas.bottom; ++y)
        for (int32_t x = canvas.left; x < canvas.right; ++x) {
            // The right and bottom edges are exclusive: pixel 39 is inside, pixel 40 is not.
            const bool inside = x >= 0 && x < 40 && y >= 0 && y < 40;
            ASSERT_EQ(target->GetPixel(x, y), inside ? 0xFF00FF00u : 0xFFFFFFFFu) << x << "," << y;
        }

    // Copies of the list share the placeholder; the list equals its copy.
    const TRkPtr<CDbEffectVector> copy = RkCast<CDbEffectVector>(UDbLook::Clone(effects.Get()));
    // A placeholder equals only itself, so the equality of the two lists below depends on both
    // holding this same object.
    EXPECT_EQ(copy->GetAt(0).Get(), effects->GetAt(0).Get());
    EXPECT_TRUE(copy->IsEqual(effects.Get()));
    // The unknown amount is intact after rendering and copying, while the name is now "Sparkle",
    // given when the placeholder was made, instead of the "Stored Name" in the source dictionary.
    const TRkPtr<CRkDict> back = effects->GetEffectAt(0)->GetStoredParams();
    EXPECT_EQ(back->GetLongByName(u"SomeAmount"), 42);
    EXPECT_EQ(back->GetStringByName(u"EffectPlaceholderNameString")->View(), std::u16string_view(u"Sparkle"));
}

}  // namespace
