/*
 * Checks the path object apart from its painting: how it is created, how its attributes and fill
 * handles are stored, and how its bounds are measured and cached. Fake looks stand in for real
 * ones and record how they were asked, so the tests can see the order of calls as well as the
 * result. A thread through the tests is the cached bounds: measuring with effects fills the cache,
 * changes to the path drop it, and a failed or empty measurement must not fill it. Tests that look
 * for a drop therefore fill the cache first.
 */
#include "document/path/path.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "document/look/effect_fakes.h"
#include "document/look/effect_vector.h"
#include "document/look/texture.h"
#include "document/path/path_look_fakes.h"
#include "document/path/path_test_support.h"
#include "framework/code_of.h"
#include "framework/core/errors.h"
#include "geometry/apu_path.h"
#include "geometry/contour_list.h"

namespace {

// Holds one reference to each object, which the reference counts in the destruction test include.
struct Looks {
    TRkPtr<CFakePathLook> stroke = CFakePathLook::Create();
    TRkPtr<CFakePathLook> fill = CFakePathLook::Create();
    TRkPtr<CDbTexture> strokeTexture = CDbTexture::Create(nullptr, nullptr, nullptr);
    TRkPtr<CDbTexture> fillTexture = CDbTexture::Create(nullptr, nullptr, nullptr);
};

// Every field of the record set, none at its default.
CDbPathAttributes FullRecord(const Looks& looks, uint32_t strokeColor, uint32_t fillColor, float handleBase,
                             uint8_t fillOverStroke, uint32_t placement) {
    CDbPathAttributes record;
    record.brushLook = looks.stroke;
    record.fillLook = looks.fill;
    record.brushTexture = looks.strokeTexture;
    record.fillTexture = looks.fillTexture;
    record.brushColor = strokeColor;
    record.fillColor = fillColor;
    // A base of 1 gives (1, 1), (2, 11) and (3, 21), a base of 50 gives (50, 50), (51, 60) and
    // (52, 70), so two records share no handle and a mixed-up index shows.
    for (int i = 0; i < 3; ++i)
        record.fillHandles[i] = {handleBase + float(i), handleBase + 10.0f * float(i)};
    record.fillOverStroke = fillOverStroke;
    record.strokePlacement = placement;
    return record;
}

// Looks and textures are compared as pointers: the path must hold the very objects it was given,
// not copies. The record's bounds are left to the caller.
void ExpectSameAttributes(const CDbPathAttributes& actual, const CDbPathAttributes& want) {
    EXPECT_EQ(actual.brushLook.Get(), want.brushLook.Get());
    EXPECT_EQ(actual.fillLook.Get(), want.fillLook.Get());
    EXPECT_EQ(actual.brushTexture.Get(), want.brushTexture.Get());
    EXPECT_EQ(actual.fillTexture.Get(), want.fillTexture.Get());
    EXPECT_EQ(actual.brushColor, want.brushColor);
    EXPECT_EQ(actual.fillColor, want.fillColor);
    for (int i = 0; i < 3; ++i)
        ExpectPoint(actual.fillHandles[i], want.fillHandles[i].x, want.fillHandles[i].y);
    EXPECT_EQ(actual.fillOverStroke, want.fillOverStroke);
    EXPECT_EQ(actual.strokePlacement, want.strokePlacement);
}

}  // namespace

TEST(PathCreation, WithoutRecordHasNoLooksAndImplicitHandles) {
    const uint32_t stamp = 1234;
    const FPoint origin = {7.5f, -2.0f};
    TRkPtr<CDbPath> path = CDbPath::Create(nullptr, &stamp, &origin);
    EXPECT_EQ(path->GetStamp(), 1234u);
    ExpectPoint(path->GetTextureOrigin(), 7.5f, -2.0f);
    EXPECT_FALSE(path->GetStrokeLook());
    EXPECT_FALSE(path->GetFillLook());
    EXPECT_FALSE(path->GetStrokeTexture());
    EXPECT_FALSE(path->GetFillTexture());
    EXPECT_FALSE(path->HasExplicitFillHandles());
    EXPECT_EQ(path->GetWordAttribute(), 1u);
    EXPECT_FALSE(path->GetFlagAttribute());
    EXPECT_EQ(path->GetSecondWordAttribute(), 0u);
    // 511 is 0x1FF, the nine attribute bits from 0x001 to 0x100.
    EXPECT_EQ(path->GetValidAttributeMask(), 511u);
    EXPECT_EQ(path->GetContourCount(), 0);
    EXPECT_EQ(path->GetLiveState(), CDbPath::kLiveNone);
    EXPECT_DOUBLE_EQ(path->GetStrokeOutset(), 0.0);
    // Without an origin the texture starts at (0, 0).
    ExpectPoint(CDbPath::Create()->GetTextureOrigin(), 0.0f, 0.0f);
    EXPECT_FALSE(path->IsContainer());
    EXPECT_FALSE(path->IsImage());
    EXPECT_FALSE(path->VariesWithFrame());
    EXPECT_FALSE(path->ContainsFlaggedAlias());
    EXPECT_TRUE(path->IsContentElement());
}

// Passing a record, even one with default handles, makes the handles explicit, so they read as (0,
// 0) instead of being worked out from the bounds. Creation also forces the stroke's alpha to 255:
// 0x12345678 becomes 0xFF345678.
TEST(PathCreation, DefaultRecordGivesExplicitHandlesAndAnOpaqueStroke) {
    CDbPathAttributes record;
    record.brushColor = 0x12345678;
    TRkPtr<CDbPath> path = CDbPath::Create(&record);
    EXPECT_TRUE(path->HasExplicitFillHandles());
    FPoint p1, p2, p3;
    EXPECT_TRUE(path->GetFillHandles(p1, p2, p3));
    for (const FPoint& p : {p1, p2, p3})
        ExpectPoint(p, 0.0f, 0.0f);
    EXPECT_EQ(path->GetStrokeColor(), 0xFF345678u);
    EXPECT_EQ(path->GetFillColor(), 0xFFFFFFFFu);
    // Through the attribute setter the colour is taken as it is.
    path->SetPathAttributes(record, CDbPathAttributes::kBrushColor, 0);
    EXPECT_EQ(path->GetStrokeColor(), 0x12345678u);
}

TEST(PathCreation, EmptyContourAndContourListAnswers) {
    TRkPtr<CDbPath> path = CDbPath::CreateWithEmptyContour(nullptr, nullptr, nullptr);
    ASSERT_EQ(path->GetContourCount(), 1);
    EXPECT_EQ(path->GetContour(0)->GetPointCount(), 0);
    TRkPtr<CContourList> empty = path->CreateEmpty();
    // The list made by a path must itself be a path, though the declared type is the base class.
    EXPECT_NE(dynamic_cast<CDbPath*>(empty.Get()), nullptr);
    EXPECT_EQ(empty->GetContourCount(), 0);
}

// Null comes back both for a null engine path and for one built from a list without contours, so
// callers have to test the result before they use it.
TEST(PathCreation, ForIntersectionTakesTheEnginePathOrGivesNull) {
    CDbPathAttributes record;
    record.brushColor = 0x00112233;
    const uint32_t stamp = 77;
    EXPECT_FALSE(CDbPath::CreateForIntersection(&record, &stamp, nullptr, nullptr));
    TRkPtr<CApuPath> nothing = CContourList::CreateWithStamp(&stamp)->MakeApuPath(true);
    EXPECT_FALSE(CDbPath::CreateForIntersection(&record, &stamp, nullptr, nothing.Get()));

    TRkPtr<CDbPath> square = RectPath(0, 0, 10, 20);
    // A round trip: the rectangle goes into an engine path and must come back as one contour with
    // the same bounds.
    TRkPtr<CApuPath> engine = square->MakeApuPath(true);
    TRkPtr<CDbPath> result = CDbPath::CreateForIntersection(&record, &stamp, nullptr, engine.Get());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetContourCount(), 1);
    FRect bounds;
    result->GetBounds(CDbElement::kOwnBounds, bounds);
    ExpectRect(bounds, 0, 0, 10, 20);
    EXPECT_EQ(result->GetStamp(), 77u);
    // The record goes through the same creation rule as elsewhere, so the stroke's alpha of 0
    // becomes 255.
    EXPECT_EQ(result->GetStrokeColor(), 0xFF112233u);
}

// A look of the wrong kind is refused with the same error at creation and in the setter. The
// setter has to check before it writes: the record also carries a new fill colour, and finding the
// old white after the error shows that no half of the record was stored.
TEST(PathCreation, ForeignLooksAreRefusedBeforeAnythingChanges) {
    CDbPathAttributes record;
    record.brushLook = CFakePlainLook::Create();
    EXPECT_EQ(CodeOf([&] { CDbPath::Create(&record); }), EBadParamType::kCode);

    TRkPtr<CDbPath> path = CDbPath::Create();
    record.fillColor = 0xFF00FF00;
    EXPECT_EQ(CodeOf([&] { path->SetPathAttributes(record, CDbPathAttributes::kAll, 0); }), EBadParamType::kCode);
    EXPECT_EQ(path->GetFillColor(), 0xFFFFFFFFu);
    // A look the mask does not select is not looked at.
    path->SetPathAttributes(record, CDbPathAttributes::kFillColor, 0);
    EXPECT_EQ(path->GetFillColor(), 0xFF00FF00u);
}

TEST(PathCreation, DestructionReleasesLooksAndTextures) {
    Looks looks;
    {
        const CDbPathAttributes record = FullRecord(looks, 0, 0, 0, 0, 1);
        TRkPtr<CDbPath> path = CDbPath::Create(&record);
        // The three references are those of looks, the record and the path.
        EXPECT_EQ(looks.stroke->GetRefCount(), 3u);
    }
    // Path and record are gone with the inner scope, so just the reference in looks is left; a
    // higher count would mean that the path leaked one.
    EXPECT_EQ(looks.stroke->GetRefCount(), 1u);
    EXPECT_EQ(looks.fill->GetRefCount(), 1u);
    EXPECT_EQ(looks.strokeTexture->GetRefCount(), 1u);
    EXPECT_EQ(looks.fillTexture->GetRefCount(), 1u);
    // The look may serve other owners, so a dying path must not clear its cache.
    EXPECT_EQ(looks.stroke->clearCacheCalls, 0);
}

TEST(PathAttributes, EachMaskBitCopiesItsFieldsOnly) {
    Looks first, second;
    // The two records differ in each field the mask can select, so a field copied by the wrong
    // bit, or not copied, shows up.
    const CDbPathAttributes start = FullRecord(first, 0x11111111, 0x22222222, 1.0f, 0, 0);
    const CDbPathAttributes incoming = FullRecord(second, 0x33333333, 0x44444444, 50.0f, 1, 2);
    const struct {
        uint32_t mask;
        const char* why;
    } kCases[] = {
        {0x001, "stroke look"}, {0x002, "stroke colour"}, {0x004, "fill look"},
        {0x008, "fill colour"}, {0x010, "stroke texture"}, {0x020, "fill texture"},
        {0x040, "fill handles"}, {0x080, "fill on top"}, {0x100, "placement"},
        {0x1FF, "everything"}, {0x000, "nothing"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbPath> path = RectPath(0, 0, 4, 4, &start);
        // Puts bounds in the cache by hand, so that the last check of the loop can see them
        // dropped.
        path->SetCachedBounds({0, 0, 4, 4});
        path->SetPathAttributes(incoming, c.mask, 0);

        // Worked field by field: the groups the mask selects come from the
        // incoming record as given, the rest stay as created (the stroke
        // colour made opaque then).
        CDbPathAttributes want = start;
        // Creation made this colour opaque; the fill colour 0x22222222 was stored as given and
        // needs no such change.
        want.brushColor = 0xFF111111;
        if (c.mask & 0x001) want.brushLook = incoming.brushLook;
        if (c.mask & 0x002) want.brushColor = incoming.brushColor;
        if (c.mask & 0x004) want.fillLook = incoming.fillLook;
        if (c.mask & 0x008) want.fillColor = incoming.fillColor;
        if (c.mask & 0x010) want.brushTexture = incoming.brushTexture;
        if (c.mask & 0x020) want.fillTexture = incoming.fillTexture;
        if (c.mask & 0x040)
            for (int i = 0; i < 3; ++i) want.fillHandles[i] = incoming.fillHandles[i];
        if (c.mask & 0x080) want.fillOverStroke = incoming.fillOverStroke;
        if (c.mask & 0x100) want.strokePlacement = incoming.strokePlacement;

        CDbPathAttributes got;
        path->GetPathAttributes(got);
        ExpectSameAttributes(got, want);
        // The fake looks paint nothing, so the record reports the bounds of the geometry.
        ExpectRect(got.bounds, 0, 0, 4, 4);
        // Holds for the empty mask too. As the record above was read first, this also shows that
        // reading attributes does not fill the cache.
        EXPECT_FALSE(path->HasCachedBounds()) << "every setter invalidates";
    }
}

TEST(PathAttributes, HandlesBecomeExplicitOnlyThroughTheirBit) {
    const CDbPathAttributes record;
    TRkPtr<CDbPath> path = CDbPath::Create();
    // Selects each group except the handles, so an explicit state could not come from their own
    // bit.
    path->SetPathAttributes(record, CDbPathAttributes::kAll & ~CDbPathAttributes::kFillHandles, 0);
    EXPECT_FALSE(path->HasExplicitFillHandles());
    path->SetPathAttributes(record, CDbPathAttributes::kFillHandles, 0);
    EXPECT_TRUE(path->HasExplicitFillHandles());
}

// Just the value 1 turns the flag on; 2, 3 and 255 turn it off, so it is not a test for nonzero.
TEST(PathAttributes, FlagWordAndSecondWordSetters) {
    constexpr struct {
        uint8_t value;
        bool want;
    } kFlags[] = {{0, false}, {1, true}, {2, false}, {3, false}, {255, false}};
    TRkPtr<CDbPath> path = CDbPath::Create();
    for (const auto& c : kFlags) {
        SCOPED_TRACE(int(c.value));
        // Starts from true, so that a false result shows that the value was written and not merely
        // left alone.
        path->SetFlagAttribute(1);
        // Has to follow the setter above, which drops the cache itself.
        path->SetCachedBounds({0, 0, 1, 1});
        path->SetFlagAttribute(c.value);
        EXPECT_EQ(path->GetFlagAttribute(), c.want);
        EXPECT_FALSE(path->HasCachedBounds());
    }
    path->SetCachedBounds({0, 0, 1, 1});
    path->SetWordAttribute(2);
    EXPECT_EQ(path->GetWordAttribute(), 2u);
    EXPECT_FALSE(path->HasCachedBounds());
    path->SetCachedBounds({0, 0, 1, 1});
    path->SetSecondWordAttribute(1);
    EXPECT_EQ(path->GetSecondWordAttribute(), 1u);
    EXPECT_FALSE(path->HasCachedBounds());
}

TEST(PathFillHandles, ImplicitHandlesComeFromThePaintedBounds) {
    // Geometry and paint differ, so the painted (kind 1) bounds show.
    TRkPtr<CFakePathLook> fill = CFakePathLook::Create({10, 20, 110, 70});
    TRkPtr<CDbPath> path = RectPath(30, 30, 40, 40);
    CDbPathAttributes record;
    record.fillLook = fill;
    // Set through the mask and not at creation, since creating the path from a record would make
    // the handles explicit.
    path->SetPathAttributes(record, CDbPathAttributes::kFillLook, 0);
    FPoint p1, p2, p3;
    // False says that the handles are not explicit, yet the points are filled in: bottom left,
    // bottom right and top left of the painted rectangle {10, 20, 110, 70}.
    EXPECT_FALSE(path->GetFillHandles(p1, p2, p3));
    ExpectPoint(p1, 10, 70);
    ExpectPoint(p2, 110, 70);
    ExpectPoint(p3, 10, 20);
    // Stored, still not explicit.
    CDbPathAttributes got;
    path->GetPathAttributes(got);
    ExpectPoint(got.fillHandles[0], 10, 70);
    EXPECT_FALSE(path->HasExplicitFillHandles());

    // Without looks the geometry is the painted area.
    TRkPtr<CDbPath> plain = RectPath(10, 20, 110, 70);
    EXPECT_FALSE(plain->GetFillHandles(p1, p2, p3));
    ExpectPoint(p1, 10, 70);
    ExpectPoint(p2, 110, 70);
    ExpectPoint(p3, 10, 20);
}

TEST(PathFillHandles, SetHandlesAreExplicitAndInvalidateNothing) {
    TRkPtr<CDbPath> path = RectPath(0, 0, 10, 10);
    FRect bounds;
    // Fills the cache, which must then survive the new handles: they steer the fill but do not
    // change the area measured.
    path->GetBounds(CDbElement::kEffectBounds, bounds);
    ASSERT_TRUE(path->HasCachedBounds());
    path->SetFillHandles({1, 2}, {3, 4}, {5, 6});
    EXPECT_TRUE(path->HasCachedBounds());
    FPoint p1, p2, p3;
    EXPECT_TRUE(path->GetFillHandles(p1, p2, p3));
    ExpectPoint(p1, 1, 2);
    ExpectPoint(p2, 3, 4);
    ExpectPoint(p3, 5, 6);
}

TEST(PathOwnOperations, StampOriginOutsetAndReversedCopy) {
    TRkPtr<CDbPath> path = PolygonPath({{{0, 0}, {10, 0}, {10, 5}}}, false);
    const FPoint origin = {3, 4};
    path->SetStampAndTextureOrigin(9, &origin);
    EXPECT_EQ(path->GetStamp(), 9u);
    ExpectPoint(path->GetTextureOrigin(), 3, 4);
    // A null origin means keep the old one; the stamp is replaced all the same.
    path->SetStampAndTextureOrigin(10, nullptr);
    EXPECT_EQ(path->GetStamp(), 10u);
    ExpectPoint(path->GetTextureOrigin(), 3, 4);

    CDbPathAttributes record;
    TRkPtr<CFakePathLook> stroke = CFakePathLook::Create(kEmptyFRect, 3.5);
    record.brushLook = stroke;
    path->SetPathAttributes(record, CDbPathAttributes::kBrushLook, 0);
    // The outset is the stroke look's own answer; a path without such a look gives 0.
    EXPECT_DOUBLE_EQ(path->GetStrokeOutset(), 3.5);

    TRkPtr<CDbPath> reversed = path->CreateReversed();
    ASSERT_TRUE(reversed);
    // The contour's points come back in the opposite order, the last one, (10, 5), first.
    const auto anchors = AnchorsOf(*reversed);
    ASSERT_EQ(anchors.size(), 1u);
    ASSERT_EQ(anchors[0].size(), 3u);
    ExpectPoint(anchors[0][0], 10, 5);
    ExpectPoint(anchors[0][2], 0, 0);
    // The copy shares the look with the original instead of cloning it, and keeps the stamp and
    // the texture origin.
    EXPECT_EQ(reversed->GetStrokeLook().Get(), stroke.Get());
    EXPECT_EQ(reversed->GetStamp(), 10u);
    ExpectPoint(reversed->GetTextureOrigin(), 3, 4);
}

TEST(PathBounds, KindZeroIsTheGeometry) {
    // The look claims far more than the geometry covers, so bounds that asked it would be visibly
    // too large.
    TRkPtr<CFakePathLook> fill = CFakePathLook::Create({-100, -100, 100, 100});
    CDbPathAttributes record;
    record.fillLook = fill;
    TRkPtr<CDbPath> path = RectPath(2, 3, 12, 8, &record);
    FRect bounds;
    path->GetBounds(CDbElement::kOwnBounds, bounds);
    ExpectRect(bounds, 2, 3, 12, 8);
}

// The fill is measured first and starts from the empty rectangle; the stroke then receives the
// fill's {0, 0, 10, 10} and grows it by {5, -5, 20, 8} to {0, -5, 20, 10}. A look that overwrote
// the rectangle instead of growing it would lose the fill's part.
TEST(PathBounds, LooksUniteThroughOneGrowingRectangle) {
    TRkPtr<CFakePathLook> fill = CFakePathLook::Create({0, 0, 10, 10});
    TRkPtr<CFakePathLook> stroke = CFakePathLook::Create({5, -5, 20, 8});
    CDbPathAttributes record;
    record.fillLook = fill;
    record.brushLook = stroke;
    record.strokePlacement = 2;
    TRkPtr<CDbPath> path = RectPath(1, 1, 2, 2, &record);
    FRect bounds;
    path->ComputeBounds(bounds, false);
    ExpectRect(bounds, 0, -5, 20, 10);
    ASSERT_EQ(fill->paintBoundsGiven.size(), 1u);
    // The empty rectangle is inverted, its low sides above its high ones, so that a first union
    // gives just the other rectangle.
    ExpectRect(fill->paintBoundsGiven[0], kEmptyRectLow, kEmptyRectLow, kEmptyRectHigh, kEmptyRectHigh);
    EXPECT_EQ(fill->paintBoundsModes[0], 1u);
    ASSERT_EQ(stroke->paintBoundsGiven.size(), 1u);
    ExpectRect(stroke->paintBoundsGiven[0], 0, 0, 10, 10);
    EXPECT_EQ(stroke->paintBoundsModes[0], 2u) << "a closed path keeps its placement";
    EXPECT_FALSE(path->HasCachedBounds()) << "only bounds with effects are cached";
}

TEST(PathBounds, OpenPathsAreMeasuredCentred) {
    TRkPtr<CFakePathLook> stroke = CFakePathLook::Create({0, 0, 1, 1});
    CDbPathAttributes record;
    record.brushLook = stroke;
    record.strokePlacement = 2;
    TRkPtr<CDbPath> path = PolygonPath({{{0, 0}, {5, 5}}}, false, &record);
    // The stored placement is 2, but an open path has no inside or outside, so 1 is used, and the
    // look must be measured with that same value.
    EXPECT_EQ(path->GetEffectiveStrokePlacement(), 1u);
    FRect bounds;
    path->ComputeBounds(bounds, false);
    ASSERT_EQ(stroke->paintBoundsModes.size(), 1u);
    EXPECT_EQ(stroke->paintBoundsModes[0], 1u);
    // A path without contours does not count as open and keeps its stored placement.
    EXPECT_EQ(CDbPath::Create(&record)->GetEffectiveStrokePlacement(), 2u);
    EXPECT_EQ(RectPath(0, 0, 1, 1)->GetEffectiveStrokePlacement(), 1u) << "no stroke look";
}

// When the looks give no area, the geometry's bounds are used instead. A side of no length would
// leave them empty, so it is widened by 1 both ways: x = 5 becomes 4 to 6, and the point (3, 4)
// becomes {2, 3, 4, 5}.
TEST(PathBounds, GeometryStandsInAndLinesAreWidened) {
    const struct {
        std::initializer_list<FPoint> points;
        FRect want;
        const char* why;
    } kCases[] = {
        {{{1, 2}, {9, 2}, {9, 6}}, {1, 2, 9, 6}, "the curves' bounds"},
        {{{5, 0}, {5, 10}}, {4, 0, 6, 10}, "zero width"},
        {{{0, 3}, {8, 3}}, {0, 2, 8, 4}, "zero height"},
        {{{3, 4}}, {2, 3, 4, 5}, "a single point"},
    };
    TRkPtr<CFakePathLook> nothing = CFakePathLook::Create();
    // Having no look and having one that paints nothing must end in the same answer.
    for (bool withLook : {false, true}) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.why);
            SCOPED_TRACE(withLook ? "with a look that paints nothing" : "without looks");
            CDbPathAttributes record;
            record.fillLook = withLook ? nothing : nullptr;
            TRkPtr<CDbPath> path = PolygonPath({c.points}, false, &record);
            FRect bounds;
            path->GetBounds(CDbElement::kEffectBounds, bounds);
            ExpectRect(bounds, c.want.left, c.want.top, c.want.right, c.want.bottom);
        }
    }
}

TEST(PathBounds, EffectsGrowAndTheAnswerIsCached) {
    TRkPtr<CFakePathLook> fill = CFakePathLook::Create({0, 0, 10, 10});
    CDbPathAttributes record;
    record.fillLook = fill;
    TRkPtr<CDbPath> path = RectPath(0, 0, 10, 10, &record);
    TRkPtr<CDbEffectVector> effects = CDbEffectVector::Create(nullptr, nullptr, nullptr, 0);
    // An effect that grows the bounds by 2 on each side, so {0, 0, 10, 10} becomes {-2, -2, 12,
    // 12}.
    effects->Append(CFakeEffect::Create(true, 2));
    path->SetEffects(effects, false);
    FRect bounds;
    path->GetBounds(CDbElement::kEffectBounds, bounds);
    ExpectRect(bounds, -2, -2, 12, 12);
    ASSERT_TRUE(path->HasCachedBounds());
    ExpectRect(path->GetCachedBounds(), -2, -2, 12, 12);
    // The cache answers now, whatever the look would say.
    fill->paints = {0, 0, 50, 50};
    path->GetBounds(CDbElement::kEffectBounds, bounds);
    ExpectRect(bounds, -2, -2, 12, 12);
    // Still one measurement, so the second call did not ask the look again.
    EXPECT_EQ(fill->paintBoundsGiven.size(), 1u);
    // Without effects nothing grows.
    path->ComputeBounds(bounds, false);
    // The look's new area shows here, so measuring without effects does not read the cache, which
    // still holds the old bounds.
    ExpectRect(bounds, 0, 0, 50, 50);
}

TEST(PathBounds, ALineIsWidenedWithoutItsEffects) {
    TRkPtr<CDbPath> path = PolygonPath({{{5, 0}, {5, 10}}}, false);
    TRkPtr<CDbEffectVector> effects = CDbEffectVector::Create(nullptr, nullptr, nullptr, 0);
    // Would grow the bounds by 2, but the expected {4, 0, 6, 10} is just the line widened by 1:
    // bounds taken from the geometry skip the effects.
    effects->Append(CFakeEffect::Create(true, 2));
    path->SetEffects(effects, false);
    FRect bounds;
    path->GetBounds(CDbElement::kEffectBounds, bounds);
    ExpectRect(bounds, 4, 0, 6, 10);
}

TEST(PathBounds, AnEmptyPathIsEmptyAndNotCached) {
    TRkPtr<CDbPath> path = CDbPath::Create();
    FRect bounds;
    path->GetBounds(CDbElement::kEffectBounds, bounds);
    // The caller gets an inverted rectangle, not one at (0, 0), so it can be united with others
    // without effect and has to be tested before use as an area.
    EXPECT_TRUE(UGeom::RectIsInverted(bounds));
    EXPECT_FALSE(path->HasCachedBounds());
}

// A failing look is not taken for a path without area: the error reaches
// the caller and nothing is cached.
TEST(PathBounds, FailuresPassAndCacheNothing) {
    for (uint32_t code : {EOutOfMem::kCode, EUserCanceled::kCode, EInternalError::kCode}) {
        SCOPED_TRACE(code);
        TRkPtr<CFakePathLook> stroke = CFakePathLook::Create({0, 0, 10, 10});
        // Makes the fake throw this code when it is asked for its bounds.
        stroke->failWith = code;
        CDbPathAttributes record;
        record.brushLook = stroke;
        TRkPtr<CDbPath> path = RectPath(0, 0, 10, 10, &record);
        FRect bounds;
        // The code has to arrive unchanged. Falling back to the geometry here would give the same
        // {0, 0, 10, 10} and hide the failure.
        EXPECT_EQ(CodeOf([&] { path->GetBounds(CDbElement::kEffectBounds, bounds); }), code);
        EXPECT_FALSE(path->HasCachedBounds());
        // With the failure gone the same path measures and caches normally, so the failed call
        // left nothing behind that blocks a retry.
        stroke->failWith = 0;
        path->GetBounds(CDbElement::kEffectBounds, bounds);
        ExpectRect(bounds, 0, 0, 10, 10);
        EXPECT_TRUE(path->HasCachedBounds());
    }
}

TEST(PathBounds, CacheLifecycle) {
    // Measures with effects, which refills an empty cache, and reports whether that worked. It
    // runs before each step that should drop the cache, or the step would be checked on a cache
    // that is already empty.
    const auto cached = [](const TRkPtr<CDbPath>& path) {
        FRect bounds;
        path->GetBounds(CDbElement::kEffectBounds, bounds);
        return path->HasCachedBounds();
    };
    TRkPtr<CDbPath> path = RectPath(0, 0, 10, 10);
    ASSERT_TRUE(cached(path));
    path->Invalidate(CDbElement::kInvalidateMasked);
    EXPECT_TRUE(path->HasCachedBounds()) << "bit 0 alone keeps them";
    path->Invalidate(CDbElement::kInvalidateImage);
    EXPECT_FALSE(path->HasCachedBounds());

    ASSERT_TRUE(cached(path));
    // Setting no effects on a path that had none still drops the cache.
    path->SetEffects(nullptr, false);
    EXPECT_FALSE(path->HasCachedBounds());

    ASSERT_TRUE(cached(path));
    path->LineTo({20, 20});
    EXPECT_FALSE(path->HasCachedBounds()) << "contour edits report through the path";

    ASSERT_TRUE(cached(path));
    path->ResetCachedBounds();
    EXPECT_FALSE(path->HasCachedBounds());
    // Resetting also puts the stored rectangle back to the inverted empty one, so old numbers
    // cannot be read by mistake.
    ExpectRect(path->GetCachedBounds(), kEmptyRectLow, kEmptyRectLow, kEmptyRectHigh, kEmptyRectHigh);

    ASSERT_TRUE(cached(path));
    // Showing the path keeps the cache; hiding it, below, is what drops it.
    path->SetVisible(true);
    EXPECT_TRUE(path->HasCachedBounds());
    path->SetVisible(false);
    EXPECT_FALSE(path->HasCachedBounds()) << "hiding invalidates";
    EXPECT_FALSE(path->IsVisible());

    // The path is hidden by now, and is measured and cached all the same.
    ASSERT_TRUE(cached(path));
    path->RemoveContour(0);
    EXPECT_FALSE(path->HasCachedBounds());
}
