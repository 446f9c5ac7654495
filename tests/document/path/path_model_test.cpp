// The path element against the case tables of an independent model.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "document/bitmap/image.h"
#include "document/look/effect_fakes.h"
#include "document/look/effect_vector.h"
#include "document/path/path.h"
#include "document/path/path_look_fakes.h"
#include "document/path/path_model_cases.h"
#include "document/path/path_test_support.h"
#include "framework/geometry/matrix.h"

namespace {

using model_cases::Contours;

// Builds a contour from a table row, inserting each point at the current end so that the order is
// kept. An empty row gives a contour without points, which still counts as a contour of the path.
TRkPtr<CContour> ContourOf(const model_cases::Contour& source) {
    TRkPtr<CContour> contour = CContour::CreateSized(0);
    for (size_t i = 0; i < source.points.size(); ++i) {
        const model_cases::Point& p = source.points[i];
        CBezPt point;
        point.predecessor = p.predecessor;
        point.anchor = p.anchor;
        point.successor = p.successor;
        point.flags = p.flags;
        contour->InsertBezPts(int32_t(i), 1, &point, nullptr, nullptr, nullptr, 0, nullptr);
    }
    contour->SetClosed(source.closed, false);
    return contour;
}

// The contours are built anew for each path, so a test that moves or selects points cannot disturb
// the table or another row.
TRkPtr<CDbPath> PathOf(const Contours& contours, const CDbPathAttributes* attributes = nullptr,
                       uint32_t stamp = 5) {
    TRkPtr<CDbPath> path = CDbPath::Create(attributes, &stamp);
    for (const model_cases::Contour& contour : contours)
        path->AppendContour(ContourOf(contour));
    return path;
}

// Handles coincide with their anchors and flags are 0, which makes every side straight.
model_cases::Contour Corners(std::initializer_list<FPoint> points, bool closed) {
    model_cases::Contour contour{closed, {}};
    for (const FPoint& p : points)
        contour.points.push_back({p, p, p, 0});
    return contour;
}

// Points run from the top left to the top right, bottom right and bottom left. Tests rely on point
// 0 being the left top corner, such as (10, 20) for the rectangle they share.
model_cases::Contour RectContour(float l, float t, float r, float b) {
    return Corners({{l, t}, {r, t}, {r, b}, {l, b}}, true);
}

// Turns a table's shape name into contours, covering the cases where bounds are easy to get wrong:
// zero width or height, a lone point, curves whose handles lie outside them, and paths with
// nothing in them.
Contours GeometryOf(model_cases::Geometry geometry) {
    using namespace model_cases;
    switch (geometry) {
    case kRect: return {RectContour(10, 20, 110, 70)};
    case kOpenPolyline: return {Corners({{0, 0}, {10, 0}, {10, 10}}, false)};
    case kHorizontalLine: return {Corners({{0, 0}, {10, 0}}, false)};
    case kVerticalLine: return {Corners({{3, 0}, {3, 10}}, false)};
    case kSinglePoint: return {Corners({{5, 5}}, false)};
    // The handles reach y = -20, but halfway along the curve is at 0.75 * -20 = -15. Bounds taken
    // from the handles would be too tall.
    case kOpenCurve: return {{false, {{{0, 0}, {0, 0}, {10, -20}, 0}, {{20, -20}, {30, 0}, {30, 0}, 0}}}};
    // The side from (0, 0) to (40, 0) is straight, and the bulge belongs to the closing segment,
    // which reaches y = 0.75 * 30 = 22.5. Leaving that segment out would give bounds of no height.
    case kClosedCurve: return {{true, {{{0, 30}, {0, 0}, {0, 0}, 0}, {{40, 0}, {40, 0}, {40, 30}, 0}}}};
    // The second rectangle starts above the first, so the union {0, -5, 30, 10} takes sides from
    // both.
    case kTwoRects: return {RectContour(0, 0, 10, 10), RectContour(20, -5, 30, 5)};
    case kNoContours: return {};
    // One contour without points differs from no contours at all: the contour count is 1, but
    // there is still no geometry.
    case kOneEmptyContour: return {{false, {}}};
    }
    // Each case above returns, so this is reached only by a value outside the listed shapes.
    return {};
}

// For results that depend on curve arithmetic, where exact equality would fail on rounding.
void ExpectRectNear(const FRect& actual, const FRect& want, double tolerance) {
    EXPECT_NEAR(actual.left, want.left, tolerance);
    EXPECT_NEAR(actual.top, want.top, tolerance);
    EXPECT_NEAR(actual.right, want.right, tolerance);
    EXPECT_NEAR(actual.bottom, want.bottom, tolerance);
}

void ExpectSameRect(const FRect& actual, const FRect& want) {
    ExpectRect(actual, want.left, want.top, want.right, want.bottom);
}

// Compares structure first, then each point's handles, anchor and flags. The two count checks are
// fatal so that the loops cannot index past the path's contours or points; they leave this helper
// only, and the calling test carries on.
void ExpectContours(const CDbPath& path, const Contours& want) {
    ASSERT_EQ(path.GetContourCount(), int32_t(want.size()));
    for (size_t c = 0; c < want.size(); ++c) {
        SCOPED_TRACE("contour " + std::to_string(c));
        const TRkPtr<CContour> contour = path.GetContour(int32_t(c));
        EXPECT_EQ(contour->IsClosed(), want[c].closed);
        ASSERT_EQ(contour->GetPointCount(), int32_t(want[c].points.size()));
        for (size_t i = 0; i < want[c].points.size(); ++i) {
            SCOPED_TRACE("point " + std::to_string(i));
            const CBezPt point = PointOf(path, int32_t(c), int32_t(i));
            const model_cases::Point& w = want[c].points[i];
            ExpectPoint(point.predecessor, w.predecessor.x, w.predecessor.y);
            ExpectPoint(point.anchor, w.anchor.x, w.anchor.y);
            ExpectPoint(point.successor, w.successor.x, w.successor.y);
            EXPECT_EQ(point.flags, w.flags);
        }
    }
}

// Takes an array of exactly three points by reference, so a table row with another number of
// handles does not compile.
void ExpectHandles(CDbPath& path, const FPoint (&want)[3]) {
    FPoint handles[3];
    path.GetFillHandles(handles[0], handles[1], handles[2]);
    for (int i = 0; i < 3; ++i)
        ExpectPoint(handles[i], want[i].x, want[i].y);
}

// Replaces the path's effects with a vector holding one fake of the given outset. Bounds with
// effects then differ from those without, which the bounds table lists separately.
void GiveEffectOutset(CDbPath& path, int32_t outset) {
    TRkPtr<CDbEffectVector> effects = CDbEffectVector::Create(nullptr, nullptr, nullptr, 0);
    effects->Append(CFakeEffect::Create(true, outset));
    path.SetEffects(effects, false);
}

// The rectangle of the offset and selection tables.
TRkPtr<CDbPath> OffsetSource(bool withStroke) {
    // The handles lie on the rectangle's bottom left, bottom right and top left corners, so a move
    // or transform of the path can be followed in them as well as in the points.
    CDbPathAttributes record;
    record.fillHandles[0] = {10, 70};
    record.fillHandles[1] = {110, 70};
    record.fillHandles[2] = {10, 20};
    if (withStroke)
        record.brushLook = CFakePathLook::CreateFromGeometry(5, false);
    // The texture origin differs from every corner and handle, so a result that mixed them up
    // would show.
    const FPoint origin = {1.5f, 2.5f};
    const uint32_t stamp = 5;
    TRkPtr<CDbPath> path = CDbPath::Create(&record, &stamp, &origin);
    path->AppendContour(ContourOf(RectContour(10, 20, 110, 70)));
    return path;
}

}  // namespace

TEST(PathModel, Bounds) {
    for (const model_cases::BoundsRow& row : model_cases::kBounds) {
        SCOPED_TRACE(row.name);
        CDbPathAttributes record;
        // A negative reach in the table means no look at all, while 0 means a look that paints
        // exactly the geometry's bounds. The fill follows the same rule.
        TRkPtr<CFakePathLook> stroke =
            row.strokeReach >= 0 ? CFakePathLook::CreateFromGeometry(row.strokeReach, false) : nullptr;
        TRkPtr<CFakePathLook> fill =
            row.fillFeather >= 0 ? CFakePathLook::CreateFromGeometry(row.fillFeather, true) : nullptr;
        record.brushLook = stroke;
        record.fillLook = fill;
        record.strokePlacement = row.placement;
        TRkPtr<CDbPath> path = PathOf(GeometryOf(row.geometry), &record);
        // The type word and the effects are set before any bounds are asked for, so the first
        // answer already takes them into account.
        path->SetSecondWordAttribute(row.typeWord);
        if (row.effectOutset != 0)
            GiveEffectOutset(*path, row.effectOutset);

        FRect bounds;
        path->GetBounds(CDbElement::kOwnBounds, bounds);
        ExpectSameRect(bounds, row.kind0);
        EXPECT_EQ(path->GetEffectiveStrokePlacement(), row.effectivePlacement);
        path->GetBounds(CDbElement::kEffectBounds, bounds);
        ExpectSameRect(bounds, row.kind1);
        // Looked at after both kinds of bounds have been asked for, because the question is
        // whether those calls left a cached rectangle.
        EXPECT_EQ(path->HasCachedBounds(), row.cached);
        if (stroke) {
            // Fatal, since the next line reads element 0. That element is the mode of the first
            // request, so later requests do not affect the check.
            ASSERT_FALSE(stroke->paintBoundsModes.empty());
            EXPECT_EQ(int32_t(stroke->paintBoundsModes[0]), row.strokeMode);
        }
        if (fill) {
            ASSERT_FALSE(fill->paintBoundsModes.empty());
            EXPECT_EQ(int32_t(fill->paintBoundsModes[0]), row.fillMode);
        }
        // With false the effects are left out, so the result is compared with its own column and
        // not with the effect bounds above.
        path->ComputeBounds(bounds, false);
        ExpectSameRect(bounds, row.withoutEffects);
    }
}

// Seeded random curves at coordinates up to 64,000: the model's cubic
// extremes (checked there against dense sampling) within float rounding.
TEST(PathModel, RandomCurveBounds) {
    int32_t index = 0;
    for (const model_cases::RandomBoundsRow& row : model_cases::kRandomBounds) {
        // These rows have no names, so the running index identifies a failing one.
        SCOPED_TRACE(index++);
        CDbPathAttributes record;
        // Here a reach of 0 means no stroke look, unlike in the bounds table, where 0 still
        // creates one.
        if (row.strokeReach > 0)
            record.brushLook = CFakePathLook::CreateFromGeometry(row.strokeReach, false);
        TRkPtr<CDbPath> path = PathOf(row.contours, &record);
        FRect bounds;
        path->GetBounds(CDbElement::kOwnBounds, bounds);
        // Between 32,768 and 65,536 neighbouring floats are 1/256, about 0.004, apart, so 0.01
        // allows for roughly two steps of rounding.
        ExpectRectNear(bounds, row.kind0, 0.01);
        path->GetBounds(CDbElement::kEffectBounds, bounds);
        ExpectRectNear(bounds, row.kind1, 0.01);
    }
}

TEST(PathModel, Offsets) {
    for (const model_cases::OffsetRow& row : model_cases::kOffsets) {
        SCOPED_TRACE(testing::Message() << row.dx << ", " << row.dy << " flags " << row.flags
                                        << (row.cachedBefore ? " cached" : ""));
        TRkPtr<CDbPath> path = OffsetSource(true);
        // Asking for the effect bounds fills the cache. Rows with and without it show what the
        // move does with a cached rectangle.
        if (row.cachedBefore) {
            FRect bounds;
            path->GetBounds(CDbElement::kEffectBounds, bounds);
        }
        // A planted rendering makes invalidation visible: it is gone after the move exactly when
        // the row says so.
        path->SetCachedImage(CDbImage::Create({0, 0, 4, 4}, 0xFF000000), -1);
        path->Offset(row.dx, row.dy, row.flags);
        ExpectPoint(PointOf(*path, 0, 0).anchor, row.firstAnchor.x, row.firstAnchor.y);
        ExpectHandles(*path, row.handles);
        ExpectPoint(path->GetTextureOrigin(), row.textureOrigin.x, row.textureOrigin.y);
        EXPECT_EQ(path->HasCachedBounds(), row.cachedAfter);
        ExpectSameRect(path->GetCachedBounds(), row.cachedBounds);
        EXPECT_EQ(!path->GetMaskedImageCache(), row.invalidated);
    }
}

TEST(PathModel, OffsetRounding) {
    for (const model_cases::RoundingPair& pair : model_cases::kRounding) {
        SCOPED_TRACE(pair.given);
        TRkPtr<CDbPath> path = PathOf({Corners({{0, 0}}, false)});
        // The point starts at (0, 0), so its new position is the rounded distance itself. Passing
        // the negated value for y also checks that rounding mirrors around zero.
        path->Offset(pair.given, -pair.given, 0);
        ExpectPoint(PointOf(*path, 0, 0).anchor, float(pair.moved), float(-pair.moved));
    }
}

TEST(PathModel, CopySelection) {
    for (const model_cases::CopySelectionRow& row : model_cases::kCopySelection) {
        SCOPED_TRACE(row.name);
        TRkPtr<CDbPath> path = PathOf(row.source);
        TRkPtr<CDbElement> copy = path->CopySelection(nullptr, row.flag, 0);
        // The source is compared with its own row after the copy, so taking a selection must not
        // change it, even when the result is null.
        ExpectContours(*path, row.source);
        if (row.wantNull) {
            EXPECT_FALSE(copy);
            continue;
        }
        TRkPtr<CDbPath> copyPath = RkCast<CDbPath>(copy);
        ASSERT_TRUE(copyPath);
        ExpectContours(*copyPath, row.result);
    }
}

TEST(PathModel, CloneTranslated) {
    for (const model_cases::CloneTranslatedRow& row : model_cases::kCloneTranslated) {
        SCOPED_TRACE(testing::Message() << (row.partial ? "partial " : "whole ") << row.delta.x << ", "
                                        << row.delta.y << (row.duplicate ? " duplicate" : ""));
        TRkPtr<CDbPath> path = OffsetSource(false);
        path->GetContour(0)->SetSelected(1, 1, true);
        FRect bounds;
        // Fills the source's cached bounds before cloning, so the row can say whether the clone
        // ends up with cached bounds too.
        path->GetBounds(CDbElement::kEffectBounds, bounds);
        // The call must overwrite these values: the limits checked at the end are those of an
        // empty rectangle, for whole and partial clones alike.
        FRect rect = {1, 2, 3, 4};
        TRkPtr<CDbPath> clone =
            RkCast<CDbPath>(path->CloneTranslated(nullptr, row.partial ? 1 : 0, row.delta, row.duplicate, rect));
        ASSERT_TRUE(clone);
        ExpectContours(*clone, {{true, row.points}});
        ExpectHandles(*clone, row.handles);
        ExpectPoint(clone->GetTextureOrigin(), row.textureOrigin.x, row.textureOrigin.y);
        EXPECT_EQ(clone->HasCachedBounds(), row.cached);
        ExpectRect(rect, kEmptyRectLow, kEmptyRectLow, kEmptyRectHigh, kEmptyRectHigh);
    }
}

TEST(PathModel, Clones) {
    for (const model_cases::CloneRow& row : model_cases::kClones) {
        SCOPED_TRACE(row.name);
        // A fake look returns a new object when it is cloned, so comparing pointers below tells a
        // shared look from a transformed copy.
        TRkPtr<CFakePathLook> stroke = CFakePathLook::CreateFromGeometry(0, false);
        TRkPtr<CFakePathLook> fill = CFakePathLook::CreateFromGeometry(0, true);
        CDbPathAttributes record;
        record.brushLook = stroke;
        record.fillLook = fill;
        record.fillHandles[0] = {10, 70};
        record.fillHandles[1] = {110, 70};
        record.fillHandles[2] = {10, 20};
        record.fillOverStroke = 1;
        record.strokePlacement = 2;
        const FPoint origin = {1.5f, 2.5f};
        const uint32_t stamp = 0x1234;
        TRkPtr<CDbPath> path = CDbPath::Create(&record, &stamp, &origin);
        path->AppendContour(ContourOf(RectContour(10, 20, 110, 70)));
        path->SetSecondWordAttribute(5);
        if (row.sourceCached) {
            FRect bounds;
            path->GetBounds(CDbElement::kEffectBounds, bounds);
        }
        const double* m = row.matrix;
        const CMatrix3x3 matrix(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);

        TRkPtr<CDbPath> clone = RkCast<CDbPath>(path->CloneTransformed(row.hasMatrix ? &matrix : nullptr, row.flags));
        ASSERT_TRUE(clone);
        ExpectContours(*clone, row.contours);
        // The clone owns separate contours, whatever the flags, and the source's first point must
        // still be at (10, 20) afterwards.
        EXPECT_NE(clone->GetContour(0).Get(), path->GetContour(0).Get());
        ExpectPoint(PointOf(*path, 0, 0).anchor, 10, 20);
        // These attributes carry over in every row, with or without a matrix: the stamp, the
        // second word, the placement 2 read as the word attribute, and the fill-over-stroke flag.
        EXPECT_EQ(clone->GetStamp(), 0x1234u);
        EXPECT_EQ(clone->GetSecondWordAttribute(), 5u);
        EXPECT_EQ(clone->GetWordAttribute(), 2u);
        EXPECT_TRUE(clone->GetFlagAttribute());
        EXPECT_TRUE(clone->HasExplicitFillHandles());
        EXPECT_EQ(clone->GetStrokeLook().Get() == stroke.Get(), row.sameLooks);
        EXPECT_EQ(clone->GetFillLook().Get() == fill.Get(), row.sameLooks);
        ExpectPoint(clone->GetTextureOrigin(), row.textureOrigin.x, row.textureOrigin.y);
        EXPECT_EQ(clone->HasCachedBounds(), row.cached);
        ExpectSameRect(clone->GetCachedBounds(), row.cachedBounds);
        ExpectHandles(*clone, row.handles);
        // Asked for last, because asking can itself fill the cache that was checked just above.
        FRect bounds;
        clone->GetBounds(CDbElement::kEffectBounds, bounds);
        ExpectSameRect(bounds, row.kind1);
    }
}

TEST(PathModel, CreateReversed) {
    TRkPtr<CDbPath> path = OffsetSource(true);
    FRect bounds;
    // Fills the source's cache first. The reversed path must then hold the same rectangle without
    // being asked for its bounds, since reversing the point order leaves the painted area as it
    // was.
    path->GetBounds(CDbElement::kEffectBounds, bounds);
    TRkPtr<CDbPath> reversed = path->CreateReversed();
    ASSERT_TRUE(reversed);
    ExpectContours(*reversed, model_cases::kReversedSource);
    EXPECT_TRUE(reversed->HasCachedBounds());
    ExpectSameRect(reversed->GetCachedBounds(), bounds);
    // The look is shared with the source and not cloned.
    EXPECT_EQ(reversed->GetStrokeLook().Get(), path->GetStrokeLook().Get());
}
