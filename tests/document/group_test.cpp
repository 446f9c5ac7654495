/*
 * Checks how a group composites, measures, clones, lists and masks its children. Nearly every
 * rendering test follows one path: solid children go into a group, the group is rendered into a 4
 * x 4 image, then pixels are read back along with what the fake children recorded (frames
 * rendered, blend modes and the images they were composited into). Those records matter because a
 * group that draws straight into the target and one that flattens into its own image first often
 * give equal pixels. Expected colours are worked by hand in places and also taken from
 * UBlendModel::Evaluate. The compositing tables must be set up before a draw, which the shared
 * fixture does for each suite.
 */
#include "document/group.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/bounds_support.h"
#include "document/element_fakes.h"
#include "document/render_fakes.h"
#include "framework/code_of.h"
#include "framework/containers/progress.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/geometry/matrix.h"
#include "raster/blend_pixel_evaluator.h"
#include "raster/compositing_tables.h"
#include "document/bitmap/image.h"
#include "raster/mask.h"
#include "document/render/render_params.h"

namespace {

// Pixels are laid out as alpha, red, green, blue from the high byte down: the background has R
// 0x33, G 0x66, B 0xCC. Both colours are opaque, so the expected results keep alpha 0xFF.
constexpr uint32_t kBackground = 0xFF3366CC;
constexpr uint32_t kChild = 0xFF80C040;
// These are the mode numbers SetBlendMode takes; the tests write the normal mode as a plain 0.
constexpr uint8_t kMultiply = 2;
constexpr uint8_t kScreen = 5;

// A group whose render key the tests can set, to see whether a clone was
// invalidated (invalidation resets the key).
class CTestGroup final : public CDbGroup {
public:
    static TRkPtr<CTestGroup> Create() { return RkAdopt(new (std::nothrow) CTestGroup()); }
    // Returned by reference so that a test can write the key as well as read it.
    uint16_t& RenderKeyField() { return m_renderKey; }
};

// Appending means that children get their indices in the order of the Add calls, so the child
// added first is child 0, which TheFirstChildIsOnTop expects over the others.
void Add(CDbGroup& group, TRkPtr<CDbElement> child) { group.InsertChildAt(std::move(child), CDbElement::kAppendIndex); }

// Usable only on containers whose children are all CFakeElement, because each child is cast to
// that type to reach its tag. Tags survive cloning, so they tell which original a clone came from.
std::vector<int32_t> TagsOf(const CDbElement& container) {
    std::vector<int32_t> tags;
    TRkPtr<IVector> children = container.GetChildren();
    for (int32_t i = 0; i < children->GetCount(); ++i)
        tags.push_back(RkCast<CFakeElement>(children->GetAt(i))->GetTag());
    return tags;
}

// An id of 0 is what children show before a group has numbered them.
std::vector<uint32_t> IdsOf(const CDbElement& container) {
    std::vector<uint32_t> ids;
    TRkPtr<IVector> children = container.GetChildren();
    for (int32_t i = 0; i < children->GetCount(); ++i)
        ids.push_back(RkCast<CDbElement>(children->GetAt(i))->GetId());
    return ids;
}

// Reads one pixel as a 1 x 1 rectangle with a row stride of 1. The value starts at 0xEE, which is
// also handed over as the fill, and 0xEE is none of the coverages the tests expect (0, 128 or
// 255), so it can't pass for a real result.
uint8_t MaskValue(const CDbMask& mask, int32_t x, int32_t y) {
    uint8_t value = 0xEE;
    mask.GetValuesFilled({x, y, x + 1, y + 1}, &value, 1, 0xEE);
    return value;
}

// Common base of the suites below. It prepares the blend tables and checks that a test leaves as
// many fake elements alive as it found.
class GroupTest : public ::testing::Test {
protected:
    // GoogleTest runs this once for each derived suite, ahead of its first test, so a suite run on
    // its own through a filter has its tables too.
    static void SetUpTestSuite() { UCompositing::InitTables(); }
    // Runs after the test body has returned and its local pointers are gone, so a surplus here
    // means that something still holds an element, for example a reference cycle between a group
    // and a child.
    void TearDown() override { EXPECT_EQ(CFakeElement::LiveCount(), m_liveBefore); }

    // A 4 x 4 target of the background colour.
    static TRkPtr<CDbImage> Target() { return CDbImage::Create({0, 0, 4, 4}, kBackground); }
    // Renders over the target's full bounds, so the group isn't clipped by the rectangle. Tests
    // that need a frame, a progress indicator or plain options build their own CRenderParams
    // instead.
    static void Draw(CDbElement& element, const TRkPtr<CDbImage>& target) {
        CRenderParams params = MakeParams(target, target->GetPixelBounds());
        element.Render(params);
    }

    // Taken when the fixture is constructed. GoogleTest builds a new fixture for each test, so
    // elements already alive before the test aren't held against it.
    int32_t m_liveBefore = CFakeElement::LiveCount();
};

// Adds nothing to the base; the empty derived classes only split the tests into named suites.
class GroupCompositing : public GroupTest {};

// Both values by hand from the premultiplied rules over the opaque
// background 0xFF3366CC:
//   multiply, opaque over opaque: each channel Mul8(s, d) = round(s d / 255):
//     R 0x80 x 0x33 = 25.6 -> 0x1A, G 0xC0 x 0x66 = 76.8 -> 0x4D,
//     B 0x40 x 0xCC = 51.2 -> 0x33.
//   normal at 254: the group image holds the child unchanged (normal over
//   transparent); then each channel Mix8(d, s, 254) = round((d + 254 s) / 255):
//     R (0x33 + 254 x 0x80) / 255 = 127.70 -> 0x80,
//     G (0x66 + 254 x 0xC0) / 255 = 191.65 -> 0xC0,
//     B (0xCC + 254 x 0x40) / 255 = 64.55 -> 0x41.
TEST_F(GroupCompositing, AMultiplyChildPassesThroughOnlyAtFullOpacity) {
    constexpr struct {
        uint8_t opacity;
        uint32_t want;
        bool passThrough;
    } kCases[] = {
        {255, 0xFF1A4D33, true},
        {254, 0xFF80C041, false},
    };
    // The two opacities are neighbours on purpose: 255 is the only value that lets the child blend
    // with the target itself, and a single step down already changes the route.
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.opacity));
        // Rectangles leave out their right and bottom edges, so {1, 1, 3, 3} covers pixels 1 and 2
        // each way. That is why (2, 2) must be painted while (0, 0) and (3, 3) keep the
        // background.
        TRkPtr<CSolidElement> child = CSolidElement::Create({1, 1, 3, 3}, kChild);
        child->SetBlendMode(kMultiply);
        TRkPtr<CDbGroup> group = CDbGroup::Create();
        Add(*group, child);
        group->SetOpacity(c.opacity);
        TRkPtr<CDbImage> target = Target();
        Draw(*group, target);

        EXPECT_EQ(target->GetPixel(1, 1), c.want);
        EXPECT_EQ(target->GetPixel(2, 2), c.want);
        EXPECT_EQ(target->GetPixel(0, 0), kBackground);
        EXPECT_EQ(target->GetPixel(3, 3), kBackground);
        // The same through the blend reference: the child's own mode on the
        // target, or normal at the group's opacity.
        UBlendModel::PixelCase reference;
        // In the flattened case the mode is 0 although the child is set to multiply: its image was
        // built over transparency and then laid down by the group in normal mode.
        reference.source = kChild;
        reference.destination = kBackground;
        reference.mode = c.passThrough ? kMultiply : 0;
        reference.opacity = c.opacity;
        EXPECT_EQ(target->GetPixel(1, 1), UBlendModel::Evaluate(reference));

        // Must stop the test on failure, as the next two lines index the first record. Each record
        // pairs with the image at the same index in compositeTargets: the caller's target when
        // passing through, another image when flattened.
        ASSERT_EQ(child->composites.size(), 1u);
        EXPECT_EQ(child->composites[0].second, c.passThrough ? kMultiply : 0);
        EXPECT_EQ(child->compositeTargets[0] == target.Get(), c.passThrough);
    }
}

// Changes one group property at a time from a neutral start (opacity 255, mode 0, no mask), with a
// multiply child throughout, so whatever flattens a row is the single property that row names.
TEST_F(GroupCompositing, WhatTheGroupChangesFlattensIt) {
    struct Case {
        uint8_t opacity = 255;
        uint8_t groupMode = 0;
        bool mask = false;
        bool passThrough;
        const char* why;
    };
    const Case kCases[] = {
        {.passThrough = true, .why = "nothing of the group's own"},
        {.opacity = 200, .passThrough = false, .why = "opacity"},
        {.groupMode = kScreen, .passThrough = false, .why = "a blend mode of the group's own"},
        {.mask = true, .passThrough = false, .why = "an active mask"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CSolidElement> child = CSolidElement::Create({0, 0, 2, 2}, kChild);
        child->SetBlendMode(kMultiply);
        TRkPtr<CDbGroup> group = CDbGroup::Create();
        Add(*group, child);
        group->SetOpacity(c.opacity);
        group->SetBlendMode(c.groupMode);
        // The mask has coverage 255 over the whole target and so alters no pixel. The group must
        // flatten because an active mask is present, not because of its values.
        if (c.mask)
            group->SetMask(CConstCoverage::Create(255, {0, 0, 4, 4}), CDbElement::kMaskActive, false);
        TRkPtr<CDbImage> target = Target();
        Draw(*group, target);
        ASSERT_EQ(child->compositeTargets.size(), 1u);
        // Comparing the recorded image with the target settles the route directly, without working
        // out the colours for each row.
        EXPECT_EQ(child->compositeTargets[0] == target.Get(), c.passThrough);
        EXPECT_EQ(child->composites[0].second, c.passThrough ? kMultiply : 0);
    }
}

// The choice between passing through and flattening looks at the children's blend modes without
// asking whether those children are visible. The run without the hidden child is the control: with
// only normal children, the group flattens even at full opacity.
TEST_F(GroupCompositing, AHiddenBlendingChildStillMakesAPassThrough) {
    for (const bool withHidden : {true, false}) {
        SCOPED_TRACE(withHidden);
        TRkPtr<CSolidElement> visible = CSolidElement::Create({0, 0, 2, 2}, kChild);
        TRkPtr<CDbGroup> group = CDbGroup::Create();
        Add(*group, visible);
        if (withHidden) {
            TRkPtr<CSolidElement> hidden = CSolidElement::Create({0, 0, 2, 2}, 0xFF000000);
            hidden->SetBlendMode(kMultiply);
            // Hidden and opaque black: had it been drawn, the multiply would have turned the
            // covered pixels black, and the pixel check at the end would fail.
            hidden->SetVisible(false);
            Add(*group, hidden);
        }
        TRkPtr<CDbImage> target = Target();
        Draw(*group, target);
        ASSERT_EQ(visible->compositeTargets.size(), 1u);
        // The visible child is opaque and normal, so both routes give kChild at (0, 0). Only the
        // recorded image tells them apart.
        EXPECT_EQ(visible->compositeTargets[0] == target.Get(), withHidden);
        EXPECT_EQ(target->GetPixel(0, 0), kChild);
    }
}

// The squares overlap on pixels 1 and 2 each way. There the blue child 0 must win over the green
// child 1, while (3, 3) belongs to green alone and (3, 0) to neither.
TEST_F(GroupCompositing, TheFirstChildIsOnTop) {
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    Add(*group, CSolidElement::Create({0, 0, 3, 3}, 0xFF0000FF));
    Add(*group, CSolidElement::Create({1, 1, 4, 4}, 0xFF00FF00));
    TRkPtr<CDbImage> target = Target();
    Draw(*group, target);
    EXPECT_EQ(target->GetPixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(target->GetPixel(2, 2), 0xFF0000FFu) << "the overlap shows child 0";
    EXPECT_EQ(target->GetPixel(3, 3), 0xFF00FF00u);
    EXPECT_EQ(target->GetPixel(3, 0), kBackground);
}

// Calling DrawInto skips the choice of route that Render makes. A multiply child would leave
// 0xFF1A4D33 over this background, as worked out above; the test wants the plain child colour.
TEST_F(GroupCompositing, DrawingIntoItsImageForcesTheNormalMode) {
    TRkPtr<CSolidElement> child = CSolidElement::Create({0, 0, 2, 2}, kChild);
    child->SetBlendMode(kMultiply);
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    Add(*group, child);
    TRkPtr<CDbImage> image = Target();
    // The 6 comes back in the child's renderFrames, so the last argument is the frame in which the
    // children are rendered.
    group->DrawInto(*image, nullptr, 6);
    EXPECT_EQ(image->GetPixel(1, 1), kChild) << "normal, not multiply over the background";
    EXPECT_EQ(image->GetPixel(2, 2), kBackground);
    EXPECT_EQ(child->renderFrames, std::vector<int32_t>{6});
}

// With a normal child the group flattens and keeps the result in its masked image cache. The
// child's own cache is then given up, and a later draw has to be served from the group's image
// alone.
TEST_F(GroupCompositing, AFlattenedGroupReleasesItsChildrenCachesOnce) {
    TRkPtr<CSolidElement> child = CSolidElement::Create({0, 0, 2, 2}, kChild);
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    Add(*group, child);
    TRkPtr<CDbImage> target = Target();
    Draw(*group, target);
    EXPECT_FALSE(child->ImageCache()) << "the group's image stands for it";
    ASSERT_TRUE(group->GetMaskedImageCache());
    // The second draw uses the same frame, so the cached group image still fits. If the group
    // rendered its children again, renderFrames would hold two entries.
    Draw(*group, target);
    EXPECT_EQ(child->renderFrames.size(), 1u) << "the cached group image is composited again";
    EXPECT_EQ(target->GetPixel(1, 1), kChild);
}

// Counterpart of the test above: the group flattens here too, but one multiply child is enough for
// the children's caches to stay.
TEST_F(GroupCompositing, AGroupWithABlendingChildKeepsTheChildrenCaches) {
    TRkPtr<CSolidElement> child = CSolidElement::Create({0, 0, 2, 2}, kChild);
    child->SetBlendMode(kMultiply);
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    Add(*group, child);
    // One step below full opacity forces the flattened route, so the cache isn't kept merely
    // because the child was drawn straight into the target.
    group->SetOpacity(254);
    Draw(*group, Target());
    EXPECT_TRUE(child->ImageCache());
}

TEST_F(GroupCompositing, ChildrenOutsideTheRectangleAreNeitherDrawnNorPolled) {
    // A progress indicator that cancels on every poll: the one child that
    // meets the rectangle is where the cancel comes from.
    class CCancelling final : public CProgressIndicator {
    public:
        CCancelling() : CProgressIndicator(false, 0, 100, 0) {}
        void CheckCancel() override {
            // Counted before the throw, since nothing after it would run.
            ++polls;
            throw EUserCanceled();
        }
        int polls = 0;
    };
    TRkPtr<CSolidElement> inside = CSolidElement::Create({0, 0, 2, 2}, kChild);
    TRkPtr<CSolidElement> outside = CSolidElement::Create({10, 10, 12, 12}, kChild);
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    Add(*group, inside);
    Add(*group, outside);
    TRkPtr<CDbImage> image = Target();
    CCancelling cancelling;
    // Built by hand to put the cancelling indicator into the parameters. The rectangle is the
    // image's 4 x 4, which the child at (10, 10) doesn't meet.
    CRenderParams params(image->GetPixelBounds(), image, nullptr, nullptr, &cancelling, 1, nullptr, 0, 0);
    // RenderChildren is called directly, and the error has to come out of it unchanged. The poll
    // precedes a child's render, so the child inside the rectangle has recorded no frame when the
    // cancel leaves.
    EXPECT_EQ(CodeOf([&] { group->RenderChildren(params); }), EUserCanceled::kCode);
    EXPECT_EQ(cancelling.polls, 1);
    EXPECT_TRUE(inside->renderFrames.empty());
    EXPECT_TRUE(outside->renderFrames.empty());
}

class GroupForwarding : public GroupTest {};

// RenderNormalBlend must ignore the child's multiply mode and still apply the group's mask. The
// group hands its mask on through the parameters' clipMask, and has to do so without leaving it in
// the caller's object.
TEST_F(GroupForwarding, NormalBlendReachesTheChildrenThroughTheGroupMask) {
    TRkPtr<CSolidElement> child = CSolidElement::Create({0, 0, 2, 2}, kChild);
    child->SetBlendMode(kMultiply);
    TRkPtr<CSolidElement> away = CSolidElement::Create({20, 20, 22, 22}, kChild);
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    Add(*group, child);
    Add(*group, away);
    group->SetMask(CConstCoverage::Create(128, {0, 0, 4, 4}), CDbElement::kMaskActive, false);
    TRkPtr<CDbImage> target = Target();
    // Kept as a local rather than made by Draw, so that clipMask can be looked at after the call.
    CRenderParams params = MakeParams(target, target->GetPixelBounds());
    group->RenderNormalBlend(params);

    // Mode and opacity stay at the defaults of PixelCase. By the same mix as for red below, green
    // is (102 x 127 + 192 x 128) / 255 = 147.2 -> 0x93 and blue (204 x 127 + 64 x 128) / 255 =
    // 133.7 -> 0x86, so the whole pixel is 0xFF5A9386.
    UBlendModel::PixelCase reference;
    reference.source = kChild;
    reference.destination = kBackground;
    reference.hasMask = true;
    reference.mask = 128;
    EXPECT_EQ(target->GetPixel(1, 1), UBlendModel::Evaluate(reference));
    // By hand: overAlpha Mul8(128, 255) = 128; R Mix8(0x33, 0x80, 128) =
    // round((51 x 127 + 128 x 128) / 255) = 89.66 -> 0x5A.
    EXPECT_EQ((target->GetPixel(1, 1) >> 16) & 0xFF, 0x5Au);
    EXPECT_EQ(target->GetPixel(3, 3), kBackground);
    EXPECT_TRUE(away->renderFrames.empty()) << "culled against the rectangle";
    EXPECT_FALSE(params.clipMask) << "the caller's params stay as they were";
}

class GroupBounds : public GroupTest {};

// With no children there is nothing to unite, so both kinds of bounds are the empty rectangle, and
// rendering such a group must leave the target as it was.
TEST_F(GroupBounds, AnEmptyGroupHasNoBoundsAndDrawsNothing) {
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    ExpectFRect(BoundsOf(*group, CDbElement::kOwnBounds), kEmptyFRect);
    ExpectFRect(BoundsOf(*group, CDbElement::kEffectBounds), kEmptyFRect);
    TRkPtr<CDbImage> target = Target();
    Draw(*group, target);
    EXPECT_EQ(target->GetPixel(0, 0), kBackground);
    // Moving it moves only its own mask.
    TRkPtr<CFakeElement> mask = CFakeElement::Create({0, 0, 1, 1});
    // kMaskFollows ties the mask to the group's moves: {0, 0, 1, 1} shifted by (2, 3) becomes {2,
    // 3, 3, 4}, even with no child to move along.
    group->SetMask(mask, CDbElement::kMaskFollows, false);
    group->Offset(2, 3, 0);
    ExpectFRect(mask->OwnRect(), {2, 3, 3, 4});
}

// The union takes the smallest left and top and the largest right and bottom: right is max(2, 6) =
// 6 and bottom max(2, 8) = 8. A clip mask reaching out to x = -4 widens the effect bounds to the
// left but leaves the own bounds alone.
TEST_F(GroupBounds, UnitesTheChildrenAndGrowsKindOneByTheGroupMask) {
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    TRkPtr<CFakeElement> a = CFakeElement::Create({0, 0, 2, 2});
    TRkPtr<CFakeElement> b = CFakeElement::Create({5, 1, 6, 8});
    a->drawable = b->drawable = true;
    Add(*group, a);
    Add(*group, b);
    ExpectFRect(BoundsOf(*group, CDbElement::kOwnBounds), {0, 0, 6, 8});
    ExpectFRect(BoundsOf(*group, CDbElement::kEffectBounds), {0, 0, 6, 8});
    TRkPtr<CFakeElement> clip = CFakeElement::Create({-4, 0, 1, 1});
    clip->drawable = true;
    group->SetMask(clip, CDbElement::kMaskClipOnly, false);
    ExpectFRect(BoundsOf(*group, CDbElement::kEffectBounds), {-4, 0, 6, 8});
    ExpectFRect(BoundsOf(*group, CDbElement::kOwnBounds), {0, 0, 6, 8});
}

// Own bounds are worked out from the children as they are now, while effect bounds come from the
// cached rendering when there is one. The check for an empty group has to come before the cache is
// consulted.
TEST_F(GroupBounds, KindOneReadsTheCachedRenderingButAnEmptyGroupStaysEmpty) {
    TRkPtr<CSolidElement> child = CSolidElement::Create({0, 0, 2, 2}, kChild);
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    Add(*group, child);
    Draw(*group, Target());
    ASSERT_TRUE(group->GetMaskedImageCache());
    // Written straight into the field, so the group isn't told and its cache goes stale on
    // purpose. Own bounds then show the new place, and effect bounds still show the old one.
    child->rect = {1, 1, 3, 3};
    ExpectFRect(BoundsOf(*group, CDbElement::kOwnBounds), {1, 1, 3, 3});
    ExpectFRect(BoundsOf(*group, CDbElement::kEffectBounds), {0, 0, 2, 2});
    // Replacing the children keeps the cached image, as the next line confirms. Without the check
    // for an empty group, the effect bounds would still be {0, 0, 2, 2}.
    group->SetChildren(CVector::CreateEmpty());
    ASSERT_TRUE(group->GetMaskedImageCache());
    ExpectFRect(BoundsOf(*group, CDbElement::kEffectBounds), kEmptyFRect);
}

// Moving a group means moving its children: {5, 5, 6, 7} by (3, -1) gives {8, 4, 9, 6}. The
// group's bounds follow from the moved children, with left min(3, 8) = 3 and bottom max(1, 6) = 6.
TEST_F(GroupBounds, OffsetMovesEveryChildByTheDelta) {
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    TRkPtr<CFakeElement> a = CFakeElement::Create({0, 0, 2, 2});
    TRkPtr<CFakeElement> b = CFakeElement::Create({5, 5, 6, 7});
    Add(*group, a);
    Add(*group, b);
    group->Offset(3, -1, 0);
    ExpectFRect(a->OwnRect(), {3, -1, 5, 1});
    ExpectFRect(b->OwnRect(), {8, 4, 9, 6});
    ExpectFRect(BoundsOf(*group, CDbElement::kOwnBounds), {3, -1, 9, 6});
}

class GroupClones : public GroupTest {
protected:
    // A group of a, b, c (tags 1, 2, 3) whose render key is 5.
    static TRkPtr<CTestGroup> Abc() {
        TRkPtr<CTestGroup> group = CTestGroup::Create();
        for (int32_t tag = 1; tag <= 3; ++tag)
            Add(*group, CFakeElement::Create({0, 0, 1, 1}, tag));
        // Set after the children are in, so nothing the inserts do to the key can overwrite it. A
        // clone that carries the 5 over can be told from one whose key was reset.
        group->RenderKeyField() = 5;
        return group;
    }
    static bool WasInvalidated(const CDbElement& clone) { return clone.GetRenderKey() == CDbElement::kAnyFrame; }
};

// Covers the ways to clone a group in one table. Tags show the order of the copies, ids show that
// the clone numbers its children from 1 by position, and the render key shows whether a cached
// rendering could still apply.
TEST_F(GroupClones, OrderIdsAndInvalidation) {
    TRkPtr<CTestGroup> source = Abc();
    struct Case {
        const char* why;
        TRkPtr<CDbElement> clone;
        std::vector<int32_t> order;
        bool invalidated;
    };
    // Moving by whole pixels leaves the rendered pixels as they are, only elsewhere, so the key
    // may stay. Half a pixel or a scale changes the pixels themselves, so those clones must be
    // invalidated.
    CMatrix3x3 whole, half, scale;
    whole.SetTranslation(3, 4);
    half.SetTranslation(0.5, 0);
    scale.SetScale(2, 2);
    const Case kCases[] = {
        {"Clone", source->Clone(), {1, 2, 3}, false},
        {"CloneReversed", source->CloneReversed(), {3, 2, 1}, true},
        {"CloneWithFlags", source->CloneWithFlags(nullptr), {1, 2, 3}, false},
        {"translation by (3, 4)", source->CloneTransformed(&whole, 0), {1, 2, 3}, false},
        {"translation by (0.5, 0)", source->CloneTransformed(&half, 0), {1, 2, 3}, true},
        {"scale", source->CloneTransformed(&scale, 0), {1, 2, 3}, true},
        {"no matrix", source->CloneTransformed(nullptr, 0), {1, 2, 3}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(RkCopyCast<CDbGroup>(c.clone));
        EXPECT_EQ(TagsOf(*c.clone), c.order);
        // Ids go by position in the clone, not by origin: the reversed clone has tags 3, 2, 1 but
        // still ids 1, 2, 3.
        EXPECT_EQ(IdsOf(*c.clone), (std::vector<uint32_t>{1, 2, 3}));
        EXPECT_EQ(WasInvalidated(*c.clone), c.invalidated);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_NE(c.clone->GetChildAt(i).Get(), source->GetChildAt(2 - i).Get());
    }
    EXPECT_EQ(IdsOf(*source), (std::vector<uint32_t>{0, 0, 0})) << "the source's children are untouched";
}

// The group passes both the matrix and the flags on to its children. The flags must arrive
// unaltered, and the child's {0, 0, 1, 1} must end up at {3, 4, 4, 5}.
TEST_F(GroupClones, TransformedClonesReachTheChildren) {
    TRkPtr<CTestGroup> source = Abc();
    CMatrix3x3 whole;
    whole.SetTranslation(3, 4);
    TRkPtr<CDbElement> clone = source->CloneTransformed(&whole, 0x40);
    TRkPtr<CFakeElement> child = RkCast<CFakeElement>(clone->GetChildAt(0));
    EXPECT_TRUE(child->clonedWithMatrix);
    EXPECT_EQ(child->clonedWithFlags, 0x40u);
    ExpectFRect(child->OwnRect(), {3, 4, 4, 5});
}

class GroupChildren : public GroupTest {};

// CreateWithChildren takes the caller's vector itself, so a later append from outside shows up in
// the group, but it gives out no ids. Numbering is left to SetChildren, whose counter goes on from
// call to call: 1, 2 and then 3, 4.
TEST_F(GroupChildren, CreateWithChildrenSharesTheVectorAndSetChildrenNumbers) {
    TRkPtr<IVector> children = CVector::CreateEmpty();
    children->Append(CFakeElement::Create({}, 1));
    TRkPtr<CDbGroup> group = CDbGroup::CreateWithChildren(children);
    EXPECT_EQ(group->GetChildren().Get(), children.Get());
    children->Append(CFakeElement::Create({}, 2));
    EXPECT_EQ(group->GetChildCount(), 2);
    EXPECT_EQ(IdsOf(*group), (std::vector<uint32_t>{0, 0})) << "no ids until SetChildren";

    // The group gets its own vector back, so the old and the new children are the same objects.
    // The outgoing children's ids have to be cleared before the new ones are given, or these would
    // end at 0.
    group->SetChildren(group->GetChildren());
    EXPECT_EQ(IdsOf(*group), (std::vector<uint32_t>{1, 2}));
    group->SetChildren(group->GetChildren());
    EXPECT_EQ(IdsOf(*group), (std::vector<uint32_t>{3, 4}));

    // Fetched now because the group won't list this child once its vector is replaced; the id
    // check further down needs it.
    TRkPtr<CDbElement> first = group->GetChildAt(0);
    // Null is refused before anything changes: the group still has the same vector afterwards.
    EXPECT_EQ(CodeOf([&] { group->SetChildren(nullptr); }), EBadParam::kCode);
    EXPECT_EQ(group->GetChildren().Get(), children.Get());
    group->SetChildren(CVector::CreateEmpty());
    EXPECT_EQ(first->GetId(), 0u);
    // Creation is more lenient than SetChildren: given null, the group still has a vector, so
    // callers can go through the children without a null check.
    EXPECT_TRUE(CDbGroup::CreateWithChildren(nullptr)->GetChildren());
}

// The walk goes down first and adds an element after its children, so path comes before inner, and
// outer comes last once it is hidden too. A hidden group doesn't end the walk: path is found
// inside the hidden inner.
TEST_F(GroupChildren, CollectHiddenTakesTheChildrenFirstAndNotTheMask) {
    TRkPtr<CFakeElement> path = CFakeElement::Create({}, 1);
    path->SetVisible(false);
    TRkPtr<CDbGroup> inner = CDbGroup::Create();
    Add(*inner, path);
    inner->SetVisible(false);
    TRkPtr<CDbGroup> outer = CDbGroup::Create();
    Add(*outer, inner);
    TRkPtr<CFakeElement> mask = CFakeElement::Create({}, 2);
    mask->SetVisible(false);
    outer->SetMask(mask, CDbElement::kMaskActive, false);

    TRkPtr<IVector> hidden = CVector::CreateEmpty();
    outer->CollectHidden(*hidden);
    ASSERT_EQ(hidden->GetCount(), 2);
    // The vector hands out IRkObject pointers, so the expected element is converted to that base
    // before the addresses are compared.
    EXPECT_EQ(hidden->GetAt(0).Get(), static_cast<IRkObject*>(path.Get()));
    EXPECT_EQ(hidden->GetAt(1).Get(), static_cast<IRkObject*>(inner.Get()));

    outer->SetVisible(false);
    // Emptied first, so that the count of 3 comes from the second walk alone.
    hidden->RemoveAll();
    outer->CollectHidden(*hidden);
    ASSERT_EQ(hidden->GetCount(), 3);
    EXPECT_EQ(hidden->GetAt(2).Get(), static_cast<IRkObject*>(outer.Get()));
}

TEST_F(GroupChildren, HidingDropsTheCachedRenderings) {
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    Add(*group, CSolidElement::Create({0, 0, 2, 2}, kChild));
    Draw(*group, Target());
    ASSERT_TRUE(group->GetMaskedImageCache());
    // The group is visible already, so this call changes nothing and must not cost the cached
    // image. Only the real change to hidden, below, drops it.
    group->SetVisible(true);
    EXPECT_TRUE(group->GetMaskedImageCache());
    group->SetVisible(false);
    EXPECT_FALSE(group->GetMaskedImageCache());
}

TEST_F(GroupChildren, VariesWithFrameWhenAnyChildDoes) {
    TRkPtr<CSolidElement> still = CSolidElement::Create({0, 0, 1, 1}, kChild);
    TRkPtr<CSolidElement> moving = CSolidElement::Create({0, 0, 1, 1}, kChild);
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    Add(*group, still);
    EXPECT_FALSE(group->VariesWithFrame());
    Add(*group, moving);
    EXPECT_FALSE(group->VariesWithFrame());
    // Set after the child was inserted, with no further call on the group. The next answer must
    // already be true, so the group has to ask its children each time rather than remember a
    // result from the insert.
    moving->variesWithFrame = true;
    EXPECT_TRUE(group->VariesWithFrame());
    EXPECT_FALSE(group->ContainsFlaggedAlias());
}

class GroupCoverage : public GroupTest {};

// The second argument of RenderCoverageMask picks the kind: 1 asks for the children's shapes, 0
// for coverage from the rendered pixels. An empty group answers the first with null, so callers
// must be ready for that, and the second with a mask of zeros as large as the area.
TEST_F(GroupCoverage, AnEmptyGroupHasNoShapeAndZeroPixels) {
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    EXPECT_FALSE(group->RenderCoverageMask(nullptr, 1, 0, nullptr));
    const FRect area = {0, 0, 3, 2};
    TRkPtr<CDbMask> pixels = group->RenderCoverageMask(&area, 0, 0, nullptr);
    ASSERT_TRUE(pixels);
    EXPECT_TRUE(UGeom::IntRectsEqual(pixels->GetBounds(), {0, 0, 3, 2}));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(MaskValue(*pixels, x, y), 0) << x << "," << y;
}

// The result keeps to the area asked for, not to the group's bounds, so a caller can read the
// whole area without checking for overlap.
TEST_F(GroupCoverage, AnAreaThatMissesTheGroupGivesZerosOverTheArea) {
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    Add(*group, CSolidElement::Create({0, 0, 2, 2}, 0xFFFFFFFF));
    const FRect area = {10, 10, 12, 11};
    TRkPtr<CDbMask> pixels = group->RenderCoverageMask(&area, 0, 0, nullptr);
    EXPECT_TRUE(UGeom::IntRectsEqual(pixels->GetBounds(), {10, 10, 12, 11}));
    EXPECT_EQ(MaskValue(*pixels, 10, 10), 0);
    EXPECT_EQ(MaskValue(*pixels, 11, 10), 0);
}

// The children leave a gap at x = 2, which must stay 0. The colour must not count: by the luma
// weights used in the next test, kChild would give (109 x 128 + 366 x 192 + 37 x 64) >> 9 = 169,
// yet its shape covers with 255.
TEST_F(GroupCoverage, ShapeCoverageUnitesTheChildren) {
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    Add(*group, CSolidElement::Create({0, 0, 2, 1}, kChild));
    Add(*group, CSolidElement::Create({3, 0, 4, 1}, kChild));
    TRkPtr<CDbMask> shape = group->RenderCoverageMask(nullptr, 1, 0, nullptr);
    ASSERT_TRUE(shape);
    EXPECT_EQ(MaskValue(*shape, 0, 0), 255);
    EXPECT_EQ(MaskValue(*shape, 1, 0), 255);
    EXPECT_EQ(MaskValue(*shape, 2, 0), 0);
    EXPECT_EQ(MaskValue(*shape, 3, 0), 255);
}

TEST_F(GroupCoverage, PixelCoverageIsTheGroupAsItCompositesInTheFrameAsked) {
    // Luma of white is (109 + 366 + 37) x 255 >> 9 = 255; times the group's
    // opacity 128 as a rounded byte product: 128.
    TRkPtr<CSolidElement> white = CSolidElement::Create({0, 0, 2, 2}, 0xFFFFFFFF);
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    Add(*group, white);
    group->SetOpacity(128);
    // One column wider than the child, so x = 2 shows what comes back where the group draws
    // nothing.
    const FRect area = {0, 0, 3, 2};
    // The third argument is the frame. The 7 must reach the child's render and also end up as the
    // group's render key, which ties the rendering to that frame.
    TRkPtr<CDbMask> pixels = group->RenderCoverageMask(&area, 0, 7, nullptr);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(MaskValue(*pixels, 0, 0), 128);
    EXPECT_EQ(MaskValue(*pixels, 1, 1), 128);
    EXPECT_EQ(MaskValue(*pixels, 2, 0), 0);
    EXPECT_EQ(white->renderFrames, std::vector<int32_t>{7}) << "the inner render draws the frame asked for";
    EXPECT_EQ(group->GetRenderKey(), 7);
}

TEST_F(GroupCoverage, TheGroupMaskShapesPixelCoverageOnce) {
    // The mask covers 128 and the group draws white: coverage 128, not
    // Mul8(128, 128) = 64 from applying the mask a second time. Shape
    // coverage has not met the mask yet: it gets it applied, once.
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    Add(*group, CSolidElement::Create({0, 0, 2, 2}, 0xFFFFFFFF));
    group->SetMask(CConstCoverage::Create(128, {0, 0, 2, 2}), CDbElement::kMaskActive, false);
    const FRect area = {0, 0, 2, 2};
    // Kind 0 is read from the group's rendering, which already went through the mask, so
    // GetMaskedCoverage has nothing left to apply.
    TRkPtr<CDbMask> pixels = group->GetMaskedCoverage(&area, 0, 0, nullptr);
    EXPECT_EQ(MaskValue(*pixels, 1, 1), 128);
    // Kind 1 starts from the bare shapes at 255, so here the mask has to be multiplied in:
    // Mul8(255, 128) = 128, the same value by the other way.
    TRkPtr<CDbMask> shape = group->GetMaskedCoverage(&area, 1, 0, nullptr);
    EXPECT_EQ(MaskValue(*shape, 1, 1), 128);
}

TEST_F(GroupCoverage, AGroupMaskCoversTheSameOnEveryPass) {
    // An element masked by a group of opacity 128 holding opaque white:
    // coverage 128 on the first pass, when the group has no cached
    // rendering yet, and on the second, when it has one. By hand, black at
    // coverage 128 over white: Mix8(255, 0, 128) = round(255 x 127 / 255)
    // = 127.
    TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 2, 2}, 0xFF000000);
    TRkPtr<CDbGroup> mask = CDbGroup::Create();
    Add(*mask, CSolidElement::Create({0, 0, 2, 2}, 0xFFFFFFFF));
    mask->SetOpacity(128);
    element->SetMask(mask, CDbElement::kMaskActive, false);
    UBlendModel::PixelCase reference;
    reference.source = 0xFF000000;
    reference.destination = 0xFFFFFFFF;
    reference.hasMask = true;
    reference.mask = 128;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // A fresh white target for each pass, while the element and its mask group live on. The
        // second pass therefore meets the group's cached rendering but not the first pass's
        // pixels.
        TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 2, 2}, 0xFFFFFFFF);
        Draw(*element, target);
        EXPECT_EQ(target->GetPixel(1, 1), 0xFF7F7F7Fu);
        EXPECT_EQ(target->GetPixel(1, 1), UBlendModel::Evaluate(reference));
    }
}

TEST_F(GroupCoverage, AHiddenGroupMaskHidesOnlyInLuminanceMode) {
    // Luminance coverage is the group's own rendering, which a hidden group
    // does not draw; alpha-mode coverage is its children's shapes, which do
    // not ask whether the group is visible.
    constexpr struct {
        uint8_t maskFlags;
        uint32_t want;
        const char* why;
    } kCases[] = {
        {CDbElement::kMaskActive, 0xFFFFFFFF, "luminance: hidden, covers nothing"},
        {CDbElement::kMaskActive | CDbElement::kMaskAlphaOnly, 0xFF000000, "alpha: covers its children's shapes"},
    };
    // The element is black on a white target, so a white pixel means that the mask let nothing
    // through and a black one that it covered fully.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 2, 2}, 0xFF000000);
        TRkPtr<CDbGroup> mask = CDbGroup::Create();
        Add(*mask, CSolidElement::Create({0, 0, 2, 2}, 0xFFFFFFFF));
        // Hides the mask group only; its child stays visible, and that is what alpha mode still
        // finds.
        mask->SetVisible(false);
        element->SetMask(mask, c.maskFlags, false);
        TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 2, 2}, 0xFFFFFFFF);
        Draw(*element, target);
        EXPECT_EQ(target->GetPixel(1, 1), c.want);
    }
}

class GroupPlain : public GroupTest {};

// Plain options in the parameters switch the whole group to placeholder drawing. The children are
// still rendered, and in the right frame, but through no blend step, so they record no composite.
TEST_F(GroupPlain, DrawsTheChildrenInPlainModeInTheFrame) {
    TRkPtr<CSolidElement> child = CSolidElement::Create({0, 0, 3, 3}, kChild);
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    Add(*group, child);
    TRkPtr<CDbImage> target = Target();
    // Built by hand to carry the plain options, with no frame given here; the frame is set by the
    // call that follows and must be the one the child sees.
    CRenderParams params(target->GetPixelBounds(), target, nullptr, CPlainOptions::Create(1), nullptr, 0, nullptr,
                         0, 0);
    params.SetFrameIndex(4);
    group->Render(params);
    EXPECT_EQ(child->renderFrames, std::vector<int32_t>{4});
    EXPECT_TRUE(child->composites.empty());
    // The child's placeholder: a crossed box in opaque black.
    EXPECT_EQ(target->GetPixel(0, 0), 0xFF000000u);
    // The centre of the 3 x 3 box, where its two diagonals cross; (0, 0) is a corner of the frame.
    // Both are black rather than kChild, so the child's own colour was not used.
    EXPECT_EQ(target->GetPixel(1, 1), 0xFF000000u);
    EXPECT_EQ(target->GetPixel(3, 3), kBackground);
}

}  // namespace
