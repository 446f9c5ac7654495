/*
 * Exercises the fill looks of paths: how a parameter record is stored and read back, the bounds
 * and default handles, copying, hit tests and painting. Most tests fill in a record, build a look
 * from it with a helper and query that look through its interfaces. The painting tests draw on a
 * transparent image, and the coverage comparisons set it against a mask drawn separately by the
 * polygon filler and against a gradient model. Painting needs the compositing tables, set up once
 * for the suite, and both sides of a coverage comparison must be drawn under the same
 * anti-aliasing preference.
 */
#include "document/look/path_look_factory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <new>
#include <vector>

#include "appearance/fill_model.h"
#include "document/hotspot_support.h"
#include "document/bitmap/image.h"
#include "document/look/base_look.h"
#include "document/look/look_dict.h"
#include "document/path/path.h"
#include "document/path_attributes.h"
#include "framework/containers/enumeration.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/matrix.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "geometry/contour.h"
#include "geometry/contour_list.h"
#include "geometry/poly_drawer.h"
#include "raster/compositing_tables.h"
#include "raster/mask.h"

namespace {

// The tests compare these strings by pointer, which relies on equal text giving the same interned
// object.
TRkPtr<CRkString> Text(const char16_t* text) { return CRkString::FromLiteral(text); }

// The corners are used as given, without rounding, so fractional sides produce partly covered
// pixels.
TRkPtr<CContourList> RectList(float left, float top, float right, float bottom) {
    TRkPtr<CContourList> list = CContourList::CreateWithStamp(nullptr);
    list->AppendContour(Polygon({{left, top}, {right, top}, {right, bottom}, {left, bottom}}));
    return list;
}

// The category and name are fixed, so two looks built here can differ only through their records.
// That lets a test compare a copy with a freshly built look.
TRkPtr<IDbPathLook> FillOf(const CDbStdFillParms& parms) {
    return CDbFillPathLook::Create(Text(u"fc_Test").Get(), Text(u"fn_Test").Get(), nullptr, parms, 0);
}

// Each call makes a new gradient look, so a test that needs two fills to share one must build both
// from the same record.
CDbStdFillParms KindParms(uint8_t kind) {
    CDbStdFillParms parms;
    parms.fillKind = kind;
    // Class 1 holds the gradient kinds; the solid, pattern and dither kinds are left without a
    // gradient.
    if (CDbFillPathLook::GetFillKindClass(kind) == 1)
        parms.gradient = CDbGradientLook::CreateDefault(nullptr);
    return parms;
}

CDbStdFillParms ParmsOf(const IDbPathLook& look) {
    CDbStdFillParms parms;
    // A reference cast throws when the look lacks the interface, so a wrong type fails the test at
    // once.
    dynamic_cast<const IDbStdFillParms&>(look).GetFillParms(parms);
    return parms;
}

// The returned reference does not keep the look alive. A look made inside the same expression
// lasts until that expression ends, but a reference that is stored needs its look held in a
// variable.
IDbStdFillParms& StdOf(IDbPathLook& look) { return dynamic_cast<IDbStdFillParms&>(look); }

// Fill handles given by a test, as a path element hands out its own.
class CFixedHandles final : public CRkObject, public IDbPathFillShape {
public:
    // The constructor is private, so each object is made here and is owned by a counted pointer
    // from the start.
    static TRkPtr<CFixedHandles> Create(FPoint s, FPoint e, FPoint a) {
        return RkAdopt(new (std::nothrow) CFixedHandles(s, e, a));
    }
    bool GetFillHandles(FPoint& s, FPoint& e, FPoint& a) override {
        s = m_s, e = m_e, a = m_a;
        return true;
    }
    void SetFillHandles(const FPoint& s, const FPoint& e, const FPoint& a) override { m_s = s, m_e = e, m_a = a; }

private:
    CFixedHandles(FPoint s, FPoint e, FPoint a) : m_s(s), m_e(e), m_a(a) {}
    FPoint m_s, m_e, m_a;
};

// Anti-aliased fills sample each pixel on 16 sub-scanlines while alive.
class ScopedAntiAliasAmount {
public:
    // The drawer is told to forget its amount after the new preferences are live; in the opposite
    // order it could take up the old amount again.
    explicit ScopedAntiAliasAmount(int32_t amount) {
        TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
        prefs->SetLongByName(UPrefKeys::GetName(kPrefAntiAliasFillAmount), amount);
        UPrefs::SetLivePrefs(prefs);
        UPolyDrawer::ForgetAntiAliasAmount();
    }
    // This clears the live preferences and does not restore earlier ones, so these objects must
    // not be nested: the end of an inner one would also end the outer one's setting.
    ~ScopedAntiAliasAmount() {
        UPrefs::SetLivePrefs(nullptr);
        UPolyDrawer::ForgetAntiAliasAmount();
    }
    // A copy would run the destructor a second time and clear the preferences while the other
    // object still needs them.
    ScopedAntiAliasAmount(const ScopedAntiAliasAmount&) = delete;
    ScopedAntiAliasAmount& operator=(const ScopedAntiAliasAmount&) = delete;
};

TEST(FillLookCreation, SolidFillHasTheDefaults) {
    const TRkPtr<IDbPathLook> solid = CDbFillPathLook::CreateSolid();
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->GetCategory().Get(), Text(u"fc_Solid").Get());
    EXPECT_EQ(solid->GetInternalName().Get(), Text(u"fn_Normal").Get());
    EXPECT_EQ(solid->GetUserName(), nullptr);
    EXPECT_EQ(dynamic_cast<const CDbBaseLook&>(*solid).GetReadOnlyFlag(), 1);
    const CDbStdFillParms parms = ParmsOf(*solid);
    EXPECT_EQ(parms.fillKind, 0);
    for (const uint32_t colour : parms.colors)
        EXPECT_EQ(colour, 0xFF000000u);
    EXPECT_EQ(parms.stampMode, 2);
    EXPECT_EQ(parms.edgeType, 1);
    EXPECT_EQ(parms.feather, 0);
    EXPECT_TRUE(solid->IsFill());
    EXPECT_TRUE(solid->IsAntiAliased());
    EXPECT_FALSE(solid->HasTimeFlow());
    EXPECT_FALSE(solid->NeedsFullRender());
}

TEST(FillLookCreation, StoredValuesAreNormalised) {
    // The rows start from kind 0, stamp mode 2, edge type 1 and feather 0, and depart from that
    // only as far as the rule under test needs.
    constexpr struct { uint8_t kind, stampMode, edgeType, feather, wantKind, wantStamp, wantFeather; const char* why; } kCases[] = {
        {6, 2, 1, 0, 0, 2, 0, "kind 6 has no look: solid"},
        {1, 2, 1, 0, 0, 2, 0, "kind 1: solid"},
        {11, 2, 1, 0, 0, 2, 0, "kind 11: solid"},
        {0, 7, 1, 0, 0, 2, 0, "stamp mode 7 becomes 2"},
        {0, 1, 1, 0, 0, 1, 0, "stamp mode 1 is kept"},
        {0, 2, 0, 12, 0, 2, 0, "a hard edge has no feather"},
        {0, 2, 1, 12, 0, 2, 12, "an anti-aliased edge keeps it"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        CDbStdFillParms parms;
        parms.fillKind = c.kind, parms.stampMode = c.stampMode, parms.edgeType = c.edgeType, parms.feather = c.feather;
        const TRkPtr<IDbPathLook> look = FillOf(parms);
        const CDbStdFillParms back = ParmsOf(*look);
        EXPECT_EQ(back.fillKind, c.wantKind);
        EXPECT_EQ(back.stampMode, c.wantStamp);
        EXPECT_EQ(back.feather, c.wantFeather);
        // The outset follows the feather that was kept, so a hard edge created with feather 12
        // reports 0.
        EXPECT_EQ(look->GetOutset(), double(c.wantFeather));
        EXPECT_EQ(look->IsAntiAliased(), c.edgeType == 1);
    }
}

TEST(FillLookCreation, RecordsHandOutTheirObjectsByClass) {
    CDbStdFillParms parms = KindParms(2);
    // The record carries a pattern beside its gradient, so that the read below can show which of
    // the two the kind's class hands out.
    parms.pattern = CDbPattern::CreatePlaceholder();
    parms.extraValue = 77;
    CDbStdFillParms back;
    // The value differs from the 77 given to the look, which tells a field left alone from one
    // copied back.
    back.extraValue = 5;
    StdOf(*FillOf(parms)).GetFillParms(back);
    EXPECT_EQ(back.gradient.Get(), parms.gradient.Get());
    EXPECT_EQ(back.pattern, nullptr) << "a gradient fill hands out no pattern";
    EXPECT_EQ(back.extraValue, 5u) << "the extra value is left as it was";
    parms.fillKind = 15;
    parms.pattern = nullptr;
    // The record still holds the gradient from the read above, so the null found afterwards shows
    // that this call clears the object that does not belong to the class.
    StdOf(*FillOf(parms)).GetFillObjects(back);
    EXPECT_EQ(back.gradient, nullptr);
    EXPECT_NE(back.pattern, nullptr) << "a pattern fill without a pattern gets the placeholder";
    // The class tells which data a kind draws with: 1 a gradient, 2 a pattern, 3 the dither
    // colours and 0 none of these. Kind 18, past the last kind, falls into class 0.
    EXPECT_EQ(CDbFillPathLook::GetFillKindClass(16), 3);
    EXPECT_EQ(CDbFillPathLook::GetFillKindClass(15), 2);
    EXPECT_EQ(CDbFillPathLook::GetFillKindClass(17), 1);
    EXPECT_EQ(CDbFillPathLook::GetFillKindClass(18), 0);
}

TEST(FillLookBounds, FeatherGrowsEveryBound) {
    CDbStdFillParms parms;
    // A feather of 12 moves each side outwards by 12: the right side goes from 100 to 112 and the
    // bottom from 50 to 62.
    parms.feather = 12;
    const TRkPtr<IDbPathLook> look = FillOf(parms);
    FRect rect;
    look->GetPaintBounds(*RectList(0, 0, 100, 50), rect, 1);
    EXPECT_EQ(rect.left, -12.0f);
    EXPECT_EQ(rect.top, -12.0f);
    EXPECT_EQ(rect.right, 112.0f);
    EXPECT_EQ(rect.bottom, 62.0f);
    FRect grown = {0, 0, 1, 1};
    look->GrowRectByOutset(grown, 1);
    EXPECT_EQ(grown.left, -12.0f);
    EXPECT_EQ(grown.bottom, 13.0f);
}

// Equality is exact because the expected coordinates, down to halves such as 37.5, are exact in
// single precision.
void ExpectPoint(const FPoint& got, const FPoint& want) {
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
}

TEST(FillLookBounds, ControlBoundsCoverAnchorsAndHandlesOfTheCountedPoints) {
    CDbStdFillParms parms;
    parms.feather = 3;
    const TRkPtr<IDbPathLook> look = FillOf(parms);
    const TRkPtr<CContour> contour = Polygon({{0, 0}, {10, 0}, {10, 20}, {-5, 20}});
    FRect rect = {100, 100, 200, 200};
    // The arguments 1 and 2 select two points from index 1, (10, 0) and (10, 20), which the
    // feather of 3 widens to 7..13 by -3..23. The point at x = -5 is outside that range and must
    // not count, and the rectangle passed in is replaced, not joined.
    look->GetControlBounds(*contour, rect, 1, 2, 1);
    EXPECT_EQ(rect.left, 7.0f);
    EXPECT_EQ(rect.top, -3.0f);
    EXPECT_EQ(rect.right, 13.0f);
    EXPECT_EQ(rect.bottom, 23.0f);
    // The rectangle starts out valid, so finding it inverted shows that the call wrote to it.
    FRect touched = {1, 1, 2, 2};
    look->DrawLiveSegment(*RectList(0, 0, 1, 1), *CDbImage::Create(IRect{0, 0, 4, 4}, 0), nullptr, {0, 0}, touched);
    EXPECT_TRUE(UGeom::RectIsInverted(touched)) << "a fill draws no live strokes";
}

// On bounds {0, 0, 100, 50}: centre (50, 25), worked from the handle table.
TEST(FillLookHandles, DefaultHandlesByKind) {
    // Kind 2 runs from side to side, with A one width below S: 25 + 100 = 125. Kind 7 goes a
    // quarter of the width and height from the centre, to 50 + 25 and 25 + 12.5 or 25 - 12.5. Kind
    // 15 uses fixed arms of 10 pixels whatever the bounds.
    constexpr struct { uint8_t kind; FPoint s, e, a; } kCases[] = {
        {2, {0, 25}, {100, 25}, {0, 125}},     {12, {50, 25}, {100, 25}, {50, 75}},
        {3, {50, 25}, {100, 25}, {50, 0}},     {4, {50, 25}, {100, 25}, {50, 0}},
        {9, {50, 25}, {100, 25}, {50, 0}},     {10, {50, 25}, {100, 25}, {50, 0}},
        {13, {50, 25}, {100, 25}, {50, 0}},    {5, {50, 25}, {100, 50}, {50, 0}},
        {8, {50, 25}, {100, 50}, {50, 0}},     {7, {50, 25}, {75, 37.5f}, {75, 12.5f}},
        {14, {50, 25}, {75, 37.5f}, {50, 0}},  {15, {50, 25}, {60, 25}, {50, 15}},
        {17, {50, 25}, {75, 25}, {75, 25}},
    };
    const FRect bounds = {0, 0, 100, 50};
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.kind));
        FPoint s, e, a;
        ASSERT_TRUE(StdOf(*FillOf(KindParms(c.kind))).GetDefaultHandles(bounds, s, e, a));
        ExpectPoint(s, c.s);
        ExpectPoint(e, c.e);
        ExpectPoint(a, c.a);
    }
    // Solid and dither fills have no default handles, and these distinct values show that a false
    // result leaves all three points unwritten.
    FPoint s = {1, 2}, e = {3, 4}, a = {5, 6};
    for (const uint8_t kind : {0, 16}) {
        EXPECT_FALSE(StdOf(*FillOf(KindParms(kind))).GetDefaultHandles(bounds, s, e, a));
        ExpectPoint(s, {1, 2});
        ExpectPoint(e, {3, 4});
        ExpectPoint(a, {5, 6});
    }
    // The pattern's start is rounded half away from zero: (50.5, 25.5).
    ASSERT_TRUE(StdOf(*FillOf(KindParms(15))).GetDefaultHandles({0, 0, 101, 51}, s, e, a));
    ExpectPoint(s, {51, 26});
    ExpectPoint(e, {61, 26});
    ExpectPoint(a, {51, 16});
}

TEST(FillLookKinds, SameKindAndIndependentAxes) {
    // The look is held in a variable because the reference taken next is used in several
    // statements.
    const TRkPtr<IDbPathLook> radialLook = FillOf(KindParms(3));
    IDbStdFillParms& radial = StdOf(*radialLook);
    // Being the same kind is wider than having the same number: 3 and 9 match, while 2 and 12 do
    // not.
    EXPECT_TRUE(radial.IsSameFillKind(&StdOf(*FillOf(KindParms(9)))));
    EXPECT_FALSE(radial.IsSameFillKind(nullptr));
    EXPECT_FALSE(StdOf(*FillOf(KindParms(2))).IsSameFillKind(&StdOf(*FillOf(KindParms(12)))));
    // The two looks below are separate objects built from one record, so they share the same
    // pattern object.
    CDbStdFillParms pattern = KindParms(15);
    pattern.pattern = CDbPattern::CreatePlaceholder();
    EXPECT_TRUE(StdOf(*FillOf(pattern)).IsSameFillKind(&StdOf(*FillOf(pattern))));
    // Together the two lists hold the kinds from 0 to 17 except 1, 6 and 11, which are stored as
    // solid. A new kind belongs in one of them.
    for (const uint8_t kind : {0, 2, 3, 4, 5, 8, 12, 17})
        EXPECT_FALSE(StdOf(*FillOf(KindParms(kind))).HasIndependentAxes()) << int(kind);
    for (const uint8_t kind : {7, 9, 10, 13, 14, 15, 16})
        EXPECT_TRUE(StdOf(*FillOf(KindParms(kind))).HasIndependentAxes()) << int(kind);
}

TEST(FillLookCopies, TransformedCopiesScaleTheFeather) {
    CDbStdFillParms parms = KindParms(2);
    parms.feather = 12;
    const TRkPtr<IDbPathLook> look = FillOf(parms);
    CMatrix3x3 shift;
    shift.SetTranslation(5, 7);
    // A pure translation does not change the feather, so the look itself is returned and no copy
    // is made.
    EXPECT_EQ(look->CloneTransformed(&shift, UDbLook::kCloneCopy).Get(), look.Get());
    CMatrix3x3 scale;
    scale.SetScale(2, 2);
    const TRkPtr<IDbLook> copy = look->CloneTransformed(&scale, UDbLook::kCloneCopy);
    // Scaling by 2 turns the feather of 12 into 24, so the change has to go into a new object and
    // leave the original as it was.
    ASSERT_NE(copy.Get(), look.Get());
    const auto* fill = dynamic_cast<const IDbPathLook*>(copy.Get());
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(ParmsOf(*fill).feather, 24);
    EXPECT_EQ(ParmsOf(*fill).gradient.Get(), parms.gradient.Get()) << "the gradient look is shared";
    // The comparison look differs from the source record only in its feather, so equality shows
    // that nothing else changed in the copy.
    EXPECT_TRUE(copy->IsEqual(FillOf([&] { CDbStdFillParms p = parms; p.feather = 24; return p; }()).Get()));

    parms.feather = 200;
    const TRkPtr<IDbLook> wide = FillOf(parms)->CloneTransformed(&scale, UDbLook::kCloneCopy);
    // 200 * 2 = 400 does not fit in a byte; without the limit it would wrap to 400 - 256 = 144.
    EXPECT_EQ(ParmsOf(*dynamic_cast<const IDbPathLook*>(wide.Get())).feather, 255) << "held at the byte's top";
}

TEST(FillLookCopies, ReplacingAColourLeavesASharedGradientAlone) {
    CDbStdFillParms parms = KindParms(2);
    // Both looks are built from one record and so start with the same gradient object.
    const TRkPtr<IDbPathLook> first = FillOf(parms);
    const TRkPtr<IDbPathLook> second = FillOf(parms);
    const uint32_t red = 0xFFFF0000;
    // The first look must switch to a gradient of its own before changing the stop, or the second
    // look and the record would turn red as well.
    EXPECT_TRUE(first->ReplaceColor(0xFF000000, &red));
    EXPECT_EQ(ParmsOf(*second).gradient.Get(), parms.gradient.Get());
    EXPECT_EQ(parms.gradient->GetStopList(true)[0].colour, 0xFF000000u);
    EXPECT_NE(ParmsOf(*first).gradient.Get(), parms.gradient.Get());
    EXPECT_EQ(ParmsOf(*first).gradient->GetStopList(true)[0].colour, 0xFFFF0000u);
    EXPECT_FALSE(first->ReplaceColor(0xFF123456, &red)) << "no stop of that colour";
    EXPECT_FALSE(FillOf(CDbStdFillParms())->ReplaceColor(0xFF000000, &red)) << "no gradient";

    // Web dither reports colours that are not web-safe but never changes them.
    CDbStdFillParms dither = KindParms(16);
    // Web-safe channels are multiples of 0x33, so 01, 02 and 03 all miss.
    dither.colors[2] = 0xFF010203;
    const TRkPtr<IDbPathLook> dithered = FillOf(dither);
    EXPECT_TRUE(dithered->SnapColorsToWebSafe(true));
    EXPECT_EQ(ParmsOf(*dithered).colors[2], 0xFF010203u);
}

TEST(FillLookLibrary, StandardFillsAreFiledByCategory) {
    const TRkPtr<CDbLookDict> dict = CDbLookDict::Create();
    EXPECT_TRUE(CDbFillPathLook::AddStandardFills(*dict));
    int32_t count = 0;
    for (TRkPtr<IEnumeration> all = dict->EnumerateAll(); all->HasMoreElements(); all->Next())
        ++count;
    // The kinds from 0 to 17 without 1, 6 and 11 also number 15.
    EXPECT_EQ(count, 15);
    const TRkPtr<IDbLook> radial = dict->FindInCategory(Text(u"fc_Circular").Get(), Text(u"fn_Radial").Get());
    ASSERT_NE(radial, nullptr);
    EXPECT_EQ(ParmsOf(dynamic_cast<const IDbPathLook&>(*radial)).fillKind, 3);
    // A gradient fill from the library must come with a gradient look, as it has no other source
    // for its colours.
    EXPECT_NE(ParmsOf(dynamic_cast<const IDbPathLook&>(*radial)).gradient, nullptr);
}

TEST(FillLookHits, AreasAreRoundedToPixels) {
    const TRkPtr<IDbPathLook> look = CDbFillPathLook::CreateSolid();
    const TRkPtr<CContourList> square = RectList(10, 10, 20, 20);
    // The empty area at 15.3 is widened to the pixel from 15 to 16, which lies inside the square.
    EXPECT_TRUE(look->CoversAnyPixel(*square, {15.3f, 15.3f, 15.3f, 15.3f}, 1)) << "a point is its pixel";
    EXPECT_FALSE(look->CoversAnyPixel(*square, {30, 30, 40, 40}, 1));
    // The area is widened to x 19..30 and y 0..11, so it takes in pixel (19, 10) with its centre
    // at (19.5, 10.5). Unrounded, its bottom of 10.2 would stop short of that centre.
    EXPECT_TRUE(look->CoversAnyPixel(*square, {19.5f, 0, 30, 10.2f}, 1)) << "rounded out to reach a centre";
}

class FillLookPainting : public testing::Test {
protected:
    // This runs once before the first test of the suite, so the tables are ready before anything
    // is composited.
    static void SetUpTestSuite() { UCompositing::InitTables(); }
};

// Source over a transparent target leaves the coverage as alpha and the
// colour as it is, so each pixel shows the coverage the fill used.
void ExpectCoverage(const CDbImage& image, const CDbMask& coverage, uint32_t rgbOf(int32_t, int32_t)) {
    const IRect& bounds = image.GetPixelBounds();
    // The buffer and the index y * 128 + x require an image that starts at (0, 0) and is at most
    // 128 pixels wide and high.
    std::vector<uint8_t> want(size_t(128 * 128));
    coverage.GetValuesFilled(bounds, want.data(), 128, 0);
    int32_t edges = 0;
    for (int32_t y = bounds.top; y < bounds.bottom; ++y)
        for (int32_t x = bounds.left; x < bounds.right; ++x) {
            const uint32_t m = want[size_t(y * 128 + x)];
            const uint32_t pixel = image.GetPixel(x, y);
            edges += m > 0 && m < 255;
            // An uncovered pixel must be wholly zero, not just transparent. Elsewhere the colour
            // is not multiplied by the coverage, which appears only in the top byte.
            const uint32_t expected = m == 0 ? 0u : (m << 24 | rgbOf(x, y));
            ASSERT_EQ(pixel, expected) << x << "," << y;
        }
    // A side from 14.25 to 114.25 touches 101 pixels, so the border has 4 * 101 - 4 = 400 partly
    // covered pixels. Losing the anti-aliasing of one side would drop the count well below 390.
    EXPECT_GT(edges, 390) << "every side of the square is anti-aliased";
}

// The fractions leave each side partly covered: 0.75 of a pixel at the left, 0.25 at the right,
// 0.375 at the top and 0.625 at the bottom. They are also exact in single precision.
constexpr float kLeft = 14.25f, kTop = 13.625f;

// The polygon filler's own coverage of the square, drawn apart.
TRkPtr<CDbMask> SquareCoverage(const CContourList& square) {
    // The mask has the same 128 x 128 area as the targets and must be drawn while the test's
    // anti-aliasing setting is alive, or its edge values would not match the fill's.
    TRkPtr<CDbMask> mask = CDbMask::Create(IRect{0, 0, 128, 128}, 0);
    UPolyDrawer::DrawIntoMask(*square.GetPointArray(), *mask, true);
    return mask;
}

TEST_F(FillLookPainting, SolidSquareShowsThePolygonCoverage) {
    const ScopedAntiAliasAmount antiAliased(4);
    const TRkPtr<CContourList> square = RectList(kLeft, kTop, kLeft + 100, kTop + 100);
    const TRkPtr<CDbImage> target = CDbImage::Create(IRect{0, 0, 128, 128}, 0);
    FRect painted = kEmptyFRect;
    CDbFillPathLook::CreateSolid()->Render(*square, 0xFF3366CC, *target, nullptr, nullptr, &painted, nullptr, 1,
                                           nullptr);
    ExpectCoverage(*target, *SquareCoverage(*square), [](int32_t, int32_t) { return 0x3366CCu; });
    // The painted area is reported in whole pixels, rounded outwards: 14.25 becomes 14 and 114.25
    // becomes 115.
    EXPECT_EQ(painted.left, 14.0f);
    EXPECT_EQ(painted.right, 115.0f);
}

// The default ramp (black at 0 to white at 1, opaque) through the model.
uint32_t DefaultRampAt(double t) {
    const UFillModel::Stop ramp[] = {{0xFF000000, 0.0}, {0xFFFFFFFF, 1.0}};
    // The ramp's alpha is dropped because the caller puts the coverage in that byte.
    return UFillModel::Lookup(ramp, 2, t) & 0x00FFFFFF;
}

// The handles are in the model's point type and are narrowed to float for the look. The values
// used below are exact in both, so the two sides work from the same geometry.
struct GradientCase {
    uint8_t kind;
    UFillModel::Pt s, e, a;
};

// The gradient kinds through FillImage with the square's coverage and the
// handles of a path.
void ExpectGradientSquare(const GradientCase& c) {
    const ScopedAntiAliasAmount antiAliased(4);
    const TRkPtr<CContourList> square = RectList(kLeft, kTop, kLeft + 100, kTop + 100);
    const TRkPtr<CDbImage> target = CDbImage::Create(IRect{0, 0, 128, 128}, 0);
    FRect bounds = {kLeft, kTop, kLeft + 100, kTop + 100};
    const TRkPtr<CFixedHandles> handles =
        CFixedHandles::Create({float(c.s.x), float(c.s.y)}, {float(c.e.x), float(c.e.y)}, {float(c.a.x), float(c.a.y)});
    const TRkPtr<IDbPathLook> look = FillOf(KindParms(c.kind));
    // The default ramp holds only greys, so a trace of this green would show that the plain colour
    // was painted in place of the gradient.
    look->FillImage(square->MakeMask(true, &bounds), handles.Get(), 0xFF00FF00, *target, nullptr, nullptr, nullptr,
                    nullptr, 0);
    // The callback cannot capture the case, so it reads it from this static, which must be set
    // before the comparison and makes the function unfit for parallel calls.
    static GradientCase current;
    current = c;
    ExpectCoverage(*target, *SquareCoverage(*square), [](int32_t x, int32_t y) {
        return DefaultRampAt(UFillModel::Parameter(current.kind, current.s, current.e, current.a, {double(x), double(y)}));
    });
}

TEST_F(FillLookPainting, LinearSquareMatchesTheModel) {
    // S and E are the middles of the left and right sides, so the ramp spans the square exactly,
    // with A one width below S.
    ExpectGradientSquare({2, {kLeft, 63.625}, {kLeft + 100, 63.625}, {kLeft, 163.625}});
}

TEST_F(FillLookPainting, RadialSquareMatchesTheModel) {
    // The radius is 50 from the square's centre, so the corners, about 70.7 away, lie past the end
    // of the ramp and test the clamp to white.
    ExpectGradientSquare({3, {64.25, 63.625}, {114.25, 63.625}, {64.25, 13.625}});
}

TEST_F(FillLookPainting, HugePathsPaintOnlyTheTarget) {
    const TRkPtr<CDbImage> target = CDbImage::Create(IRect{0, 0, 16, 16}, 0);
    FRect painted = kEmptyFRect;
    CDbStdFillParms parms;
    parms.feather = 2;
    // A mask of the whole path would be 4,000,000 pixels on a side, so the fill has to cut it to
    // the target. The target's 16 plus the feather of 2 gives 18, which the limit of 22 below
    // allows with some room.
    FillOf(parms)->Render(*RectList(-2e6f, -2e6f, 2e6f, 2e6f), 0xFF102030, *target, nullptr, nullptr, &painted,
                          nullptr, 1, nullptr);
    EXPECT_EQ(target->GetPixel(8, 8), 0xFF102030u);
    EXPECT_LE(painted.right, 22.0f) << "the mask reaches the target and the feather, no further";
}

TEST_F(FillLookPainting, ClipOutsideThePathPaintsNothing) {
    const TRkPtr<CDbImage> target = CDbImage::Create(IRect{0, 0, 32, 32}, 0);
    FRect painted = {1, 2, 3, 4};
    // The clip lies wholly outside the path, so there is nothing to paint, and the preset
    // rectangle must keep its values.
    const FRect clip = {20, 20, 30, 30};
    CDbFillPathLook::CreateSolid()->Render(*RectList(0, 0, 10, 10), 0xFF102030, *target, nullptr, nullptr, &painted,
                                           &clip, 1, nullptr);
    EXPECT_EQ(target->GetPixel(5, 5), 0u);
    EXPECT_EQ(painted.left, 1.0f) << "not written when nothing is painted";
}

TEST_F(FillLookPainting, PatternWithoutAnImagePaintsSolidAndStaysAPattern) {
    CDbStdFillParms parms = KindParms(15);
    // The pattern object exists but has no image. A null pattern would be replaced by the
    // placeholder and would not reach this case.
    parms.pattern = CDbPattern::Create(Text(u"pn_Empty"), nullptr, nullptr);
    const TRkPtr<IDbPathLook> look = FillOf(parms);
    const TRkPtr<CDbImage> target = CDbImage::Create(IRect{0, 0, 16, 16}, 0);
    look->Render(*RectList(0, 0, 16, 16), 0xFF405060, *target, nullptr, nullptr, nullptr, nullptr, 1, nullptr);
    EXPECT_EQ(target->GetPixel(8, 8), 0xFF405060u);
    // The solid paint is a fallback for drawing only and must not alter the stored record.
    EXPECT_EQ(ParmsOf(*look).fillKind, 15) << "a later save keeps the pattern fill";
}

// A path element hands out its own handles: centred on a 16 x 16 square the
// middle is 8 deep of 8 (black) and the edge pixels 0 deep (white). A plain
// contour list has no element behind it, so it paints the outline's colour.
TEST_F(FillLookPainting, ContourGradientColoursByDepth) {
    const uint32_t stamp = 5;
    const TRkPtr<CDbPath> path = CDbPath::Create(nullptr, &stamp);
    path->MoveTo({0, 0}), path->LineTo({16, 0}), path->LineTo({16, 16}), path->LineTo({0, 16}), path->ClosePath();
    // The handles have the form of this kind's defaults: S at the centre, with E and A on the same
    // point. Here SE is 8 long, the depth at which the ramp reaches black.
    path->SetFillHandles({8, 8}, {16, 8}, {16, 8});
    const TRkPtr<CDbImage> target = CDbImage::Create(IRect{0, 0, 16, 16}, 0);
    FillOf(KindParms(17))->Render(*path, 0xFF405060, *target, nullptr, nullptr, nullptr, nullptr, 1, nullptr);
    EXPECT_EQ(target->GetPixel(8, 8), 0xFF000000u);
    EXPECT_EQ(target->GetPixel(0, 8), 0xFFFFFFFFu);
    // 4 deep of 8: t = 0.5, k = 127, each channel (127 + 255 k + 126) >> 8.
    EXPECT_EQ(target->GetPixel(4, 8), 0xFF7F7F7Fu);

    const TRkPtr<CDbImage> plain = CDbImage::Create(IRect{0, 0, 16, 16}, 0);
    FillOf(KindParms(17))->Render(*RectList(0, 0, 16, 16), 0xFF405060, *plain, nullptr, nullptr, nullptr, nullptr, 1,
                                  nullptr);
    // The result is the ramp's white end even in the middle, and not the colour 405060 passed to
    // the call.
    EXPECT_EQ(plain->GetPixel(8, 8), 0xFFFFFFFFu);
}

// The transparency checkerboard starts at the mask's top-left, the colour
// checkerboard at S: with the mask's left odd against S = (0, 0), the kept
// pixels carry colours 2 and 3.
TEST_F(FillLookPainting, DitherTransparencyIsAnchoredAtTheMask) {
    CDbStdFillParms parms = KindParms(16);
    parms.ditherTransparency = 1;
    const uint32_t colours[4] = {0xFF000011, 0xFF000022, 0xFF000033, 0xFF000044};
    std::copy(colours, colours + 4, parms.colors);
    const TRkPtr<CDbImage> target = CDbImage::Create(IRect{0, 0, 8, 8}, 0);
    // S is at (0, 0) while the mask below begins at x = 1, so the two checkerboards are one pixel
    // out of step.
    const TRkPtr<CFixedHandles> handles = CFixedHandles::Create({0, 0}, {0, 0}, {0, 0});
    FillOf(parms)->FillImage(CDbMask::Create(IRect{1, 0, 7, 6}, 255), handles.Get(), 0, *target, nullptr, nullptr,
                             nullptr, nullptr, 0);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 1; x < 7; ++x) {
            // Pixels are kept where x - 1 + y is even, counting from the mask's corner (1, 0); the
            // others stay transparent.
            const bool kept = ((x - 1) + y) % 2 == 0;
            const uint32_t want = kept ? colours[(y % 2) * 2 + (x % 2)] : 0u;
            EXPECT_EQ(target->GetPixel(x, y), want) << x << "," << y;
            if (kept) {
                // A kept pixel has x and y of different parity, which gives index 1 or 2. If both
                // checkerboards began at the same point, the kept pixels would carry indices 0 and
                // 3.
                EXPECT_TRUE(want == colours[1] || want == colours[2]);
            }
        }
}

}  // namespace
