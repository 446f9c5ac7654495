/*
 * Checks shapes that hold a rectangle, attributes and a transform, and build a path from them when
 * one is needed. The built path is kept: moves shift it in place, while changes to the shape or
 * its fill drop it, and the next request for bounds or a path copy builds it anew.
 * CCountingPrimitive makes this visible by counting builds; CDbPrimitiveRect serves for quads,
 * fill handles, clones and hits.
 */
#include "document/primitive/primitive_rect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>

#include "document/bounds_support.h"
#include "document/cel.h"
#include "document/look/path_look.h"
#include "document/path/path.h"
#include "document/path/path_look_fakes.h"
#include "document/path/shape_builders.h"
#include "document/layer.h"
#include "document/pick_info.h"
#include "document/root_elem.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"
#include "geometry/contour.h"

namespace {

// A rectangle primitive that counts how often its path is built.
class CCountingPrimitive final : public CDbPrimitiveBase {
public:
    static TRkPtr<CCountingPrimitive> Create(const FRect& rect, const CDbPathAttributes* attributes = nullptr) {
        return RkAdopt(new (std::nothrow) CCountingPrimitive(rect, attributes));
    }
    // Builds from m_rect alone, in the shape's own space. The base class applies the transform to
    // the result, which is why a rebuild after Offset still gives moved bounds.
    TRkPtr<CDbPath> BuildPath(const CDbPathAttributes& attributes) override {
        ++builds;
        return BuildRectPath(m_rect, 0.0, &attributes, nullptr);
    }
    FRect GetRect() const override { return m_rect; }
    TRkPtr<CDbElement> CloneTransformed(const CMatrix3x3*, uint32_t) const override { return nullptr; }
    int32_t builds = 0;

private:
    CCountingPrimitive(const FRect& rect, const CDbPathAttributes* attributes)
        : CDbPrimitiveBase(attributes, nullptr), m_rect(rect) {}
    FRect m_rect;
};

// Besides returning the bounds, this builds the path when there is none, and some tests call it
// just for that.
FRect Own(CDbElement& element) { return BoundsOf(element, CDbElement::kOwnBounds); }

void ExpectPoint(const FPoint& got, float x, float y) {
    EXPECT_FLOAT_EQ(got.x, x);
    EXPECT_FLOAT_EQ(got.y, y);
}

// Corners run from top-left through top-right and bottom-right to bottom-left, the order GetQuad
// uses, so p[2] is the corner opposite p[0].
FQuad QuadOf(const FRect& r) { return {{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}}; }

TEST(PrimitivePath, APlainRectangle) {
    TRkPtr<CDbPrimitiveRect> rect = CDbPrimitiveRect::Create({0, 0, 100, 50}, 0.0, nullptr);
    ExpectFRect(Own(*rect), {0, 0, 100, 50});
    FQuad quad;
    // The result is false while the shape has no transform, yet the quad is filled in all the
    // same, here with the plain corners.
    EXPECT_FALSE(rect->GetQuad(quad));
    const FPoint corners[4] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    for (int i = 0; i < 4; ++i)
        ExpectPoint(quad.p[i], corners[i].x, corners[i].y);
    EXPECT_EQ(rect->GetRoundness(), 0.0);
    TRkPtr<CDbPath> copy = rect->CreatePathCopy();
    EXPECT_EQ(copy->GetContour(0)->GetPointCount(), 4);
    EXPECT_EQ(copy->GetStamp(), rect->GetStamp());
}

TEST(PrimitivePath, RoundedCornersAreHeldToHalfTheSide) {
    // The radius is the shorter side times the roundness over 2, with the roundness capped at 1:
    // for a side of 40 and roundness 4 the formula alone gives 80, but 40 x 1 / 2 = 20 is used.
    const struct { double roundness; float secondAnchorY; const char* why; } kCases[] = {
        {0.5, 10, "rho = 40 x 0.5 / 2 = 10"}, {1.0, 20, "half the shorter side"}, {4.0, 20, "held there"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbPrimitiveRect> rect = CDbPrimitiveRect::Create({0, 0, 100, 40}, c.roundness, nullptr);
        TRkPtr<CDbPath> path = rect->CreatePathCopy();
        TRkPtr<CContour> contour = path->GetContour(0);
        ASSERT_EQ(contour->GetPointCount(), 8);
        CBezPt second;
        contour->GetBezPts(2, 1, &second);
        ExpectPoint(second.anchor, 100, c.secondAnchorY);
        ExpectFRect(Own(*rect), {0, 0, 100, 40});
    }
}

TEST(PrimitivePath, MovesCarryThePathInsteadOfRebuildingIt) {
    TRkPtr<CCountingPrimitive> shape = CCountingPrimitive::Create({0, 0, 100, 50});
    ExpectFRect(Own(*shape), {0, 0, 100, 50});
    EXPECT_EQ(shape->builds, 1);
    shape->Offset(10, 5, 0);
    ExpectFRect(Own(*shape), {10, 5, 110, 55});
    EXPECT_EQ(shape->builds, 1);
    ExpectPoint(shape->GetRefPoint(), 10, 5);
    CMatrix3x3 transform;
    shape->GetTransform(transform);
    EXPECT_EQ(transform.m20, 10);
    EXPECT_EQ(transform.m21, 5);
    // A fractional move keeps the fractions, as a rebuild would.
    shape->Offset(0.25, 0.5, 0);
    ExpectFRect(Own(*shape), {10.25f, 5.5f, 110.25f, 55.5f});
    // A new stamp makes the next request build the path again. Getting the same bounds from build
    // 2 as from the shifted path shows that the moves added up without loss: 10 + 0.25 and 5 +
    // 0.5.
    shape->SetStamp(7);
    ExpectFRect(Own(*shape), {10.25f, 5.5f, 110.25f, 55.5f});
    EXPECT_EQ(shape->builds, 2);
}

TEST(PrimitivePath, ChangesDropThePath) {
    TRkPtr<CCountingPrimitive> shape = CCountingPrimitive::Create({0, 0, 10, 10});
    Own(*shape);
    const FPoint origin = {3, 4};
    shape->SetRefPoint(&origin);
    EXPECT_FALSE(shape->HasPath());
    Own(*shape);
    // Null leaves the point at (3, 4) but still drops the path.
    shape->SetRefPoint(nullptr);
    EXPECT_FALSE(shape->HasPath());
    ExpectPoint(shape->GetRefPoint(), 3, 4);
    Own(*shape);
    shape->SetWordAttribute(CDbPath::kPlaceOutside);
    EXPECT_FALSE(shape->HasPath());
    EXPECT_EQ(shape->GetWordAttribute(), CDbPath::kPlaceOutside);
    Own(*shape);
    // Opacity leaves the path standing. The count of 4 is the first Own plus one after each of the
    // three changes above.
    shape->SetOpacity(10);
    EXPECT_TRUE(shape->HasPath());
    EXPECT_EQ(shape->builds, 4);
}

TEST(PrimitiveAttributes, AnEqualRecordKeepsThePath) {
    CDbPathAttributes record;
    record.fillColor = 0xFF336699;
    TRkPtr<CCountingPrimitive> shape = CCountingPrimitive::Create({0, 0, 10, 10}, &record);
    Own(*shape);
    CDbPathAttributes current;
    shape->GetPathAttributes(current);
    ExpectFRect(current.bounds, {0, 0, 10, 10});
    // The flags name the fields to take over. All are named here, but the values were just read
    // back from the shape, so nothing changes and the path survives.
    shape->SetPathAttributes(current, CDbPathAttributes::kAll, 0);
    EXPECT_TRUE(shape->HasPath());
    current.fillColor = 0xFF000000;
    // The new fill colour is in the record but not named by this flag, so it is ignored until
    // kFillColor names it below.
    shape->SetPathAttributes(current, CDbPathAttributes::kBrushColor, 0);
    EXPECT_TRUE(shape->HasPath());
    shape->SetPathAttributes(current, CDbPathAttributes::kFillColor, 0);
    EXPECT_FALSE(shape->HasPath());
    EXPECT_EQ(shape->CreatePathCopy()->GetFillColor(), 0xFF000000u);
}

TEST(PrimitiveAttributes, TheTypeWordSurvivesARebuild) {
    TRkPtr<CDbPrimitiveRect> rect = CDbPrimitiveRect::Create({0, 0, 10, 10}, 0.0, nullptr);
    EXPECT_EQ(rect->GetSecondWordAttribute(), 1u);
    // The word must be kept by the primitive and not just by its path, because SetRect changes
    // what the path is built from.
    rect->SetSecondWordAttribute(7);
    EXPECT_EQ(rect->GetSecondWordAttribute(), 7u);
    rect->SetRect({0, 0, 20, 20});
    EXPECT_EQ(rect->GetSecondWordAttribute(), 7u);
}

TEST(PrimitiveFillHandles, DerivedUntilSetThenMappedByTheTransform) {
    TRkPtr<CDbPrimitiveRect> rect = CDbPrimitiveRect::Create({0, 0, 100, 50}, 0.0, nullptr);
    FPoint a, b, c;
    // Until handles are set, the result is false and they come from the rectangle: a is
    // bottom-left, b bottom-right and c top-left.
    EXPECT_FALSE(rect->GetFillHandles(a, b, c));
    ExpectPoint(a, 0, 50);
    ExpectPoint(b, 100, 50);
    ExpectPoint(c, 0, 0);
    rect->SetFillHandles({10, 10}, {20, 10}, {10, 30});
    EXPECT_TRUE(rect->GetFillHandles(a, b, c));
    ExpectPoint(a, 10, 10);
    ExpectPoint(c, 10, 30);

    CMatrix3x3 scale;
    scale.SetScale(2, 4);
    rect->SetTransform(scale);
    // Stored in own space, so they now follow the transform.
    EXPECT_TRUE(rect->GetFillHandles(a, b, c));
    ExpectPoint(a, 20, 40);
    // Handles are given in transformed space and taken back through the inverse: (10, 10) is
    // stored as (5, 2.5) and read as (10, 10) again.
    rect->SetFillHandles({10, 10}, {20, 10}, {10, 30});
    EXPECT_TRUE(rect->GetFillHandles(a, b, c));
    ExpectPoint(a, 10, 10);
    ExpectPoint(b, 20, 10);
    ExpectPoint(c, 10, 30);
    EXPECT_TRUE(rect->CreatePathCopy()->GetFillHandles(a, b, c));
    ExpectPoint(b, 20, 10);
}

TEST(PrimitiveQuad, FittingAndRefusing) {
    TRkPtr<CDbPrimitiveRect> rect = CDbPrimitiveRect::Create({0, 0, 100, 50}, 0.0, nullptr);
    const FQuad point = {{{5, 5}, {5, 5}, {5, 5}, {5, 5}}};
    EXPECT_FALSE(rect->SetQuad(point));
    EXPECT_TRUE(rect->SetQuad(QuadOf({0, 0, 100, 50})));
    CMatrix3x3 transform;
    rect->GetTransform(transform);
    EXPECT_TRUE(transform.IsIdentity());
    // The transform does the fitting: 100 x 50 is scaled by 2 and moved by (10, 10).
    EXPECT_TRUE(rect->SetQuad(QuadOf({10, 10, 210, 110})));
    ExpectFRect(Own(*rect), {10, 10, 210, 110});
    FQuad quad;
    EXPECT_TRUE(rect->GetQuad(quad));
    ExpectPoint(quad.p[2], 210, 110);
    // A bow tie is not convex: refused, nothing changed.
    const FQuad bowTie = {{{0, 0}, {100, 50}, {100, 0}, {0, 50}}};
    EXPECT_FALSE(rect->SetQuad(bowTie));
    ExpectFRect(Own(*rect), {10, 10, 210, 110});
    // A transform without an inverse is refused before anything changes.
    CMatrix3x3 flat;
    // A zero x scale flattens the shape to a line and cannot be undone, while setting fill handles
    // needs the inverse.
    flat.SetScale(0, 1);
    EXPECT_THROW(rect->SetTransform(flat), EBadParam);
    ExpectFRect(Own(*rect), {10, 10, 210, 110});
}

TEST(PrimitiveClone, ScalesGoIntoTheTransformOrTheRectangle) {
    TRkPtr<CDbPrimitiveRect> rect = CDbPrimitiveRect::Create({0, 0, 100, 50}, 0.25, nullptr);
    CMatrix3x3 scale;
    scale.SetScale(2, 2);
    // Flag 0 leaves the rectangle alone and puts the scale into the transform; kCloneKeepTransform
    // does the opposite. Roundness can stay 0.25 because it is relative to the side: the radius 50
    // x 0.25 / 2 = 6.25 becomes 12.5 along with the scale.
    TRkPtr<CDbPrimitiveRect> scaled = RkCast<CDbPrimitiveRect>(rect->CloneTransformed(&scale, 0));
    ASSERT_TRUE(scaled);
    ExpectFRect(scaled->GetRect(), {0, 0, 100, 50});
    CMatrix3x3 transform;
    scaled->GetTransform(transform);
    EXPECT_EQ(transform.m00, 2);
    EXPECT_EQ(transform.m11, 2);
    ExpectFRect(Own(*scaled), {0, 0, 200, 100});
    EXPECT_EQ(scaled->GetRoundness(), 0.25);

    TRkPtr<CDbPrimitiveRect> kept =
        RkCast<CDbPrimitiveRect>(rect->CloneTransformed(&scale, CDbPrimitiveRect::kCloneKeepTransform));
    ASSERT_TRUE(kept);
    ExpectFRect(kept->GetRect(), {0, 0, 200, 100});
    kept->GetTransform(transform);
    EXPECT_TRUE(transform.IsIdentity());
    ExpectFRect(Own(*kept), {0, 0, 200, 100});
}

TEST(PrimitiveClone, WholePixelMovesCarryTheReferencePointWithOrWithoutAPath) {
    const CMatrix3x3 move = [] {
        CMatrix3x3 m;
        m.SetTranslation(3, 4);
        return m;
    }();
    for (const bool built : {false, true}) {
        SCOPED_TRACE(built ? "path built" : "no path yet");
        TRkPtr<CDbPrimitiveRect> rect = CDbPrimitiveRect::Create({0, 0, 10, 10}, 0.0, nullptr);
        // In the second pass a path exists before cloning; in the first the clone has to get the
        // move from its transform. Both must end with the same bounds.
        if (built)
            Own(*rect);
        TRkPtr<CDbPrimitiveRect> clone = RkCast<CDbPrimitiveRect>(rect->CloneTransformed(&move, 0));
        ASSERT_TRUE(clone);
        ExpectPoint(clone->GetRefPoint(), 3, 4);
        ExpectFRect(Own(*clone), {3, 4, 13, 14});
        EXPECT_EQ(clone->GetStamp(), rect->GetStamp());
    }
}

TEST(PrimitiveClone, LooksFollowTheMatrixWithFlagOne) {
    CDbPathAttributes record;
    TRkPtr<CFakePathLook> fill = CFakePathLook::Create();
    record.fillLook = fill;
    TRkPtr<CDbPrimitiveRect> rect = CDbPrimitiveRect::Create({0, 0, 10, 10}, 0.0, &record);
    CMatrix3x3 scale;
    scale.SetScale(3, 3);
    // With flag 1 the clone gets its own copy of the look, made with the matrix; with flag 0 both
    // shapes share the one look object.
    TRkPtr<CDbPrimitiveRect> clone = RkCast<CDbPrimitiveRect>(rect->CloneTransformed(&scale, 1));
    CDbPathAttributes got;
    clone->GetPathAttributes(got);
    const CFakePathLook* copied = dynamic_cast<const CFakePathLook*>(got.fillLook.Get());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->clonedFrom, fill.Get());
    EXPECT_EQ(copied->cloneMatrix.m00, 3);
    TRkPtr<CDbPrimitiveRect> plain = RkCast<CDbPrimitiveRect>(rect->CloneTransformed(&scale, 0));
    plain->GetPathAttributes(got);
    EXPECT_EQ(got.fillLook.Get(), static_cast<IDbLook*>(fill.Get()));
}

TEST(PrimitiveHits, ThroughThePath) {
    TRkPtr<CDbPrimitiveRect> rect = CDbPrimitiveRect::Create({0, 0, 10, 10}, 0.0, nullptr);
    TRkPtr<CDbCel> cel = CDbCel::Create(nullptr);
    TRkPtr<CPickInfo> record = CPickInfo::Create(cel, nullptr, 0, nullptr)->PushLevel(rect);
    TRkPtr<IVector> hits = CVector::CreateEmpty();
    // A rectangle of zero size works as a point. A hit adds one record to the vector; a miss or a
    // hidden shape adds none, so the count ends at 1.
    EXPECT_TRUE(rect->HitTest({5, 5, 5, 5}, hits.Get(), record.Get(), nullptr, 0, 0));
    EXPECT_EQ(hits->GetCount(), 1);
    EXPECT_FALSE(rect->HitTest({20, 20, 21, 21}, hits.Get(), record.Get(), nullptr, 0, 0));
    rect->SetVisible(false);
    EXPECT_FALSE(rect->HitTest({5, 5, 5, 5}, hits.Get(), record.Get(), nullptr, 0, 0));
    EXPECT_EQ(hits->GetCount(), 1);
}

TEST(PrimitiveDescription, TheStringTableText) {
    CRkResourceModule module;
    module.AddString(CDbPrimitiveRect::kDescriptionId, u"Rectangle");
    // Must live until the description is read. Being declared after the module, it is destroyed
    // first, so it never outlives the module it was given.
    CRkResourceModuleScope scope(module);
    TRkPtr<CDbPrimitiveRect> rect = CDbPrimitiveRect::Create({0, 0, 1, 1}, 0.0, nullptr);
    ASSERT_TRUE(rect->GetDescription());
    EXPECT_EQ(std::u16string(rect->GetDescription()->GetText()), u"Rectangle");
}

// Rows of an independent model of the primitive.

TEST(PrimitiveModel, QuadsAfterAMove) {
    TRkPtr<CDbPrimitiveRect> rect = CDbPrimitiveRect::Create({0, 0, 100, 50}, 0.0, nullptr);
    rect->Offset(10, 5, 0);
    FQuad quad;
    EXPECT_TRUE(rect->GetQuad(quad));
    ExpectPoint(quad.p[0], 10, 5);
    ExpectPoint(quad.p[2], 110, 55);
    ExpectFRect(BoundsOf(*rect, CDbElement::kEffectBounds), {10, 5, 110, 55});
    const FQuad trapezoid = {{{10, 0}, {90, 0}, {100, 50}, {0, 50}}};
    // The quad replaces the earlier move rather than adding to it. With row vectors the corner
    // (100, 50) gives x = 100 x 0.8 - 50 x 0.2 + 10 = 80 and w = 1 - 50 x 0.004 = 0.8, so x / w =
    // 100.
    EXPECT_TRUE(rect->SetQuad(trapezoid));
    EXPECT_TRUE(rect->GetQuad(quad));
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(quad.p[i].x, trapezoid.p[i].x, 1e-3);
        EXPECT_NEAR(quad.p[i].y, trapezoid.p[i].y, 1e-3);
    }
    CMatrix3x3 transform;
    rect->GetTransform(transform);
    EXPECT_NEAR(transform.m00, 0.8, 1e-9);
    EXPECT_NEAR(transform.m10, -0.2, 1e-9);
    EXPECT_NEAR(transform.m12, -0.004, 1e-9);
    EXPECT_NEAR(transform.m20, 10, 1e-9);
}

TEST(PrimitiveModel, Clones) {
    CMatrix3x3 scale;
    scale.SetScale(2, 2);
    CMatrix3x3 quarter;
    quarter.SetRotation(M_PI / 2);
    CMatrix3x3 nudge;
    nudge.SetTranslation(2.5, 0);
    // Row 1: the move (10, 5) doubles to the translation (20, 10). Row 2, with 0x2000: the
    // rectangle doubles and the translation stays (10, 5). Row 3 doubles the size from the kept
    // corner, so the right side is 10 + 200 = 210. Row 4 sends (100, 50) to (-50, 100), so right
    // is less than left in the rectangle while the bounds come out ordered.
    const struct {
        FRect rect; bool moved; const CMatrix3x3* matrix; uint32_t flags; FRect wantRect; double m20, m21, m00;
        FRect bounds; const char* why;
    } kCases[] = {
        {{0, 0, 100, 50}, true, &scale, 0, {0, 0, 100, 50}, 20, 10, 2, {20, 10, 220, 110}, "moved, then scaled"},
        {{0, 0, 100, 50}, true, &scale, 0x2000, {0, 0, 200, 100}, 10, 5, 1, {10, 5, 210, 105},
         "moved, then scaled into the rectangle"},
        {{10, 10, 110, 60}, false, &scale, 0x2000, {10, 10, 210, 110}, 0, 0, 1, {10, 10, 210, 110},
         "the top-left corner is kept"},
        {{0, 0, 100, 50}, false, &quarter, 0x2000, {0, 0, -50, 100}, 0, 0, 1, {-50, 0, 0, 100},
         "a quarter turn inverts the rectangle; the rounded corners stay inside it"},
        {{0, 0, 100, 50}, false, &nudge, 0, {0, 0, 100, 50}, 2.5, 0, 1, {2.5f, 0, 102.5f, 50}, "half a pixel"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbPrimitiveRect> rect = CDbPrimitiveRect::Create(c.rect, 0.5, nullptr);
        if (c.moved)
            rect->Offset(10, 5, 0);
        TRkPtr<CDbPrimitiveRect> clone = RkCast<CDbPrimitiveRect>(rect->CloneTransformed(c.matrix, c.flags));
        ASSERT_TRUE(clone);
        ExpectFRect(clone->GetRect(), c.wantRect);
        CMatrix3x3 transform;
        clone->GetTransform(transform);
        EXPECT_NEAR(transform.m20, c.m20, 1e-9);
        EXPECT_NEAR(transform.m21, c.m21, 1e-9);
        EXPECT_NEAR(transform.m00, c.m00, 1e-9);
        const FRect bounds = Own(*clone);
        EXPECT_NEAR(bounds.left, c.bounds.left, 1e-3);
        EXPECT_NEAR(bounds.top, c.bounds.top, 1e-3);
        EXPECT_NEAR(bounds.right, c.bounds.right, 1e-3);
        EXPECT_NEAR(bounds.bottom, c.bounds.bottom, 1e-3);
        EXPECT_EQ(clone->GetRoundness(), 0.5);
    }
}

TEST(PrimitiveModel, DerivedHandlesFollowACopyOnce) {
    TRkPtr<CDbPrimitiveRect> rect = CDbPrimitiveRect::Create({0, 0, 100, 50}, 0.0, nullptr);
    rect->Offset(10, 5, 0);
    FPoint a, b, c;
    EXPECT_FALSE(rect->GetFillHandles(a, b, c));
    ExpectPoint(a, 10, 55);
    ExpectPoint(b, 110, 55);
    ExpectPoint(c, 10, 5);
    CMatrix3x3 scale;
    scale.SetScale(2, 2);
    // The clone stores the derived handles, so its GetFillHandles returns true. In own space a is
    // (0, 50), and the clone's transform, scale 2 with translation (20, 10), gives (20, 110).
    // Putting the already moved (10, 55) through that transform would give (40, 120) instead.
    TRkPtr<CDbPrimitiveRect> clone = RkCast<CDbPrimitiveRect>(rect->CloneTransformed(&scale, 1));
    ExpectFRect(Own(*clone), {20, 10, 220, 110});
    // The model maps the stored handles a second time, (40, 120) and on.
    EXPECT_TRUE(clone->GetFillHandles(a, b, c));
    ExpectPoint(a, 20, 110);
    ExpectPoint(b, 220, 110);
    ExpectPoint(c, 20, 10);
}

TEST(PrimitiveModel, HandlesThroughAScale) {
    TRkPtr<CDbPrimitiveRect> rect = CDbPrimitiveRect::Create({0, 0, 100, 50}, 0.0, nullptr);
    CMatrix3x3 scale;
    scale.SetScale(2, 3);
    rect->SetTransform(scale);
    // Stored through the inverse scale: (1, 2) becomes (1/2, 2/3) and (5, 6) becomes (5/2, 2).
    // GetPathAttributes shows these own-space values, GetFillHandles the mapped ones.
    rect->SetFillHandles({1, 2}, {3, 4}, {5, 6});
    CDbPathAttributes stored;
    rect->GetPathAttributes(stored);
    ExpectPoint(stored.fillHandles[0], 0.5f, 2.0f / 3.0f);
    ExpectPoint(stored.fillHandles[2], 2.5f, 2);
    FPoint a, b, c;
    EXPECT_TRUE(rect->GetFillHandles(a, b, c));
    ExpectPoint(a, 1, 2);
    ExpectPoint(b, 3, 4);
    ExpectPoint(c, 5, 6);
}

}  // namespace
