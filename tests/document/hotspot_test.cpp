/*
 * Checks how slices and hotspots keep their rectangle, unique name and behaviour vector. The area
 * tests build an object, run one operation on it and read the result back through AreaOf. Creation
 * keeps fractional coordinates as given, while SetSize, Offset and MoveTo leave whole numbers, and
 * the case tables carry the arithmetic for each.
 */
#include "document/hotspot.h"

#include <gtest/gtest.h>

#include <new>

#include "document/bounds_support.h"
#include "document/slice.h"
#include "framework/containers/unique_name.h"
#include "framework/containers/vector.h"

namespace {

// A hotspot whose shape field the test sets (the shape setter comes with the
// hotspots themselves).
class CShapedHotspot final : public CDbURL {
public:
    // Turns the edges of the rectangle into origin and size and writes them straight into the
    // fields, so nothing is rounded here. A fraction such as 10.4 is still there when the test
    // calls SetSize.
    static TRkPtr<CShapedHotspot> Create(int32_t shape, const FRect& area) {
        TRkPtr<CShapedHotspot> hotspot = RkAdopt(new (std::nothrow) CShapedHotspot());
        hotspot->m_shape = shape;
        hotspot->m_x = area.left;
        hotspot->m_y = area.top;
        hotspot->m_width = area.right - area.left;
        hotspot->m_height = area.bottom - area.top;
        return hotspot;
    }
};

// The rectangle starts as kEmptyFRect, so a kind for which GetBounds wrote nothing would show up
// as that value.
FRect AreaOf(CDbElement& element, int32_t kind = CDbElement::kOwnBounds) {
    FRect rect = kEmptyFRect;
    element.GetBounds(kind, rect);
    return rect;
}

TEST(SliceCreation, TheRectangleIsTakenNeitherOrderedNorRounded) {
    const struct { FRect given; FRect want; const char* why; } kCases[] = {
        {{10.5f, 20.5f, 5.5f, 30.5f}, {10.5f, 20.5f, 15.5f, 30.5f}, "width |5.5 - 10.5| = 5 from the left edge"},
        {{-30, -30, 30, 30}, {-30, -30, 30, 30}, "the default square"},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, "an empty point"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbSliceURL> slice = CDbSliceURL::CreateFromRect(c.given);
        // A new slice answers the same rectangle for all three bounds kinds.
        for (const int32_t kind : {0, 1, 2})
            ExpectFRect(AreaOf(*slice, kind), c.want);
        EXPECT_EQ(slice->GetShape(), CDbURL::kRectangle);
        EXPECT_EQ(slice->GetColor(), 0xFF00FF00u);
        EXPECT_EQ(slice->GetBehaviors(), nullptr);
        EXPECT_EQ(CUniqueName::GetId(slice->GetUniqueName().Get()), 0u);
    }
}

TEST(SliceCreation, ANullNameStoresIdentifierZero) {
    TRkPtr<CDbSliceURL> slice = CDbSliceURL::CreateFromRect({0, 0, 1, 1});
    TRkPtr<CUniqueName> name = NewUniqueName();
    slice->SetUniqueName(name);
    EXPECT_EQ(slice->GetUniqueName().Get(), name.Get());
    // Null does not come back as null: the getter then answers the very object that
    // GetUniqueName(0) returns.
    slice->SetUniqueName(nullptr);
    EXPECT_EQ(slice->GetUniqueName().Get(), GetUniqueName(0).Get());
}

TEST(HotspotArea, SizesAreRoundedAndAnEllipseBecomesACircle) {
    const struct { int32_t shape; FRect area; FPoint size; FRect want; const char* why; } kCases[] = {
        {CDbURL::kRectangle, {10.4f, 20.6f, 10.4f, 20.6f}, {5.5f, 7.4f}, {10, 21, 16, 28},
         "origin and size rounded half away from zero"},
        {CDbURL::kEllipse, {0, 0, 0, 0}, {10, 20}, {-3, 2, 13, 18},
         "r = int(30 / 4 + 0.5) = 8 about the centre (5, 10)"},
        {CDbURL::kEllipse, {1, 1, 1, 1}, {3, 4}, {1, 1, 5, 5},
         "r = int(7 / 4 + 0.5) = 2: x = 1 + 1.5 - 2 = 0.5 rounds to 1, y = 1 + 2 - 2 = 1, side 4"},
        {CDbURL::kRectangle, {-2.5f, 0, -2.5f, 0}, {0.5f, 0}, {-3, 0, -2, 0}, "-2.5 rounds away from zero"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CShapedHotspot> hotspot = CShapedHotspot::Create(c.shape, c.area);
        // SetSize rounds the origin together with the size: 10.4 becomes 10 and 5.5 becomes 6,
        // which puts the right edge at 16.
        hotspot->SetSize(c.size);
        ExpectFRect(AreaOf(*hotspot), c.want);
    }
}

TEST(HotspotArea, MovesLandOnWholeNumbers) {
    TRkPtr<CDbSliceURL> slice = CDbSliceURL::CreateFromRect({10.5f, 20, 20.5f, 30});
    slice->Offset(0.2, -0.5, 0);
    // 10.7 rounds to 11 and 19.5 to 20; the size is kept.
    ExpectFRect(AreaOf(*slice), {11, 20, 21, 30});
    // MoveTo takes the new top left corner, not a distance. The size 10 by 10 carries over, so the
    // right edge is -4 + 10 = 6.
    slice->MoveTo({-4, 7}, 0);
    ExpectFRect(AreaOf(*slice), {-4, 7, 6, 17});
}

TEST(HotspotArea, TheBehaviourVectorItselfIsKept) {
    TRkPtr<CDbSliceURL> slice = CDbSliceURL::CreateFromRect({0, 0, 1, 1});
    TRkPtr<IVector> behaviours = CVector::CreateEmpty();
    slice->SetBehaviors(behaviours);
    // Comparing addresses shows that no copy is made, so entries added to the vector later are
    // seen through the slice too.
    EXPECT_EQ(slice->GetBehaviors().Get(), behaviours.Get());
    slice->SetBehaviors(nullptr);
    EXPECT_EQ(slice->GetBehaviors(), nullptr);
}

}  // namespace
