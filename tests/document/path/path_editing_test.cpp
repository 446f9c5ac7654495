/*
 * Checks how a path behaves when it is moved, cloned, given another list's contours or edited by
 * point selection. Many cases turn on the caches: they fill the bounds or plant a rendering first,
 * run one operation, then look at what is still cached and compare the geometry. The shapes are
 * small rectangles and rows of points with easily predicted coordinates. Fake elements and looks
 * take the place of masks and brushes, so that a test can read back what reached them.
 */
#include "document/path/path.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "document/bitmap/image.h"
#include "document/element_fakes.h"
#include "document/path/path_look_fakes.h"
#include "document/path/path_test_support.h"
#include "framework/containers/vector.h"
#include "framework/geometry/matrix.h"

namespace {

// A path whose renderings are cached, so that invalidation shows.
void GiveCachedImage(CDbPath& path) {
    // The picture itself does not matter. The tests only ask afterwards, through
    // GetMaskedImageCache, whether some rendering is still held.
    path.SetCachedImage(CDbImage::Create({0, 0, 4, 4}, 0xFF000000), -1);
}

// Contour k holds one point per entry, anchored at (100 k + i, 0), selected
// where the entry is true.
TRkPtr<CDbPath> SelectionPath(const std::vector<std::vector<bool>>& selection) {
    // Each entry needs at least one point: contour k comes into being through its MoveTo, so an
    // empty entry would shift the contours after it and GetContour(k) would reach the wrong one.
    TRkPtr<CDbPath> path = CDbPath::Create();
    for (size_t k = 0; k < selection.size(); ++k) {
        for (size_t i = 0; i < selection[k].size(); ++i) {
            // The second point of the second contour (k = 1, i = 1) lies at x = 101. As long as a
            // contour has no more than 100 points, an x value alone names the contour and the
            // point it came from.
            const FPoint point = {float(100 * k + i), 0.0f};
            if (i == 0)
                path->MoveTo(point);
            else
                path->LineTo(point);
        }
    }
    // Selection needs the finished contours, so it is set in a second pass, one point at a time: a
    // start index, a count of 1 and the wanted state.
    for (size_t k = 0; k < selection.size(); ++k)
        for (size_t i = 0; i < selection[k].size(); ++i)
            path->GetContour(int32_t(k))->SetSelected(int32_t(i), 1, selection[k][i]);
    return path;
}

// The x of every anchor, contour by contour.
std::vector<std::vector<float>> AnchorXs(const CDbPath& path) {
    std::vector<std::vector<float>> result;
    for (const auto& contour : AnchorsOf(path)) {
        // The row is opened before its anchors are read, so a contour without anchors still shows
        // up as an empty row in a comparison.
        result.emplace_back();
        for (const FPoint& anchor : contour)
            result.back().push_back(anchor.x);
    }
    return result;
}

}  // namespace

TEST(PathOffset, RoundsHalvesAwayFromZeroUnlessFractionsAreKept) {
    // The negative halves tell the rounding rule apart from floor(x + 0.5), which would turn -2.5
    // into -2 and -0.5 into 0 where -3 and -1 are wanted. The positive 2.5 rules out rounding to
    // even, which would give 2.
    const struct {
        double dx, dy;
        uint32_t flags;
        float wantX, wantY;
        const char* why;
    } kCases[] = {
        {2.5, -2.5, 0, 3, -3, "halves away from zero"},
        {0.4, -0.4, 0, 0, 0, "below a half moves nothing"},
        {-0.5, 0.5, 0, -1, 1, "negative half"},
        {-1.5, 1.49, 0, -2, 1, "one and a half, and just below"},
        {2.5, -2.5, CDbPath::kOffsetKeepFractions, 2.5f, -2.5f, "fractions kept"},
        {0.4, -0.4, CDbPath::kOffsetKeepFractions, 0.4f, -0.4f, "small fractions kept"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        CDbPathAttributes record;
        // Only the second handle is set. The first is expected at exactly the moved distance, so
        // it has to start at the origin.
        record.fillHandles[1] = {10, 0};
        TRkPtr<CDbPath> path = RectPath(0, 0, 10, 10, &record);
        const FPoint origin = {1, 1};
        path->SetStampAndTextureOrigin(5, &origin);
        // The mask follows through the element part with the values given.
        TRkPtr<CFakeElement> mask = CFakeElement::Create({0, 0, 1, 1});
        path->SetMask(mask, CDbElement::kMaskFollows, false);

        path->Offset(c.dx, c.dy, c.flags);

        ExpectPoint(PointOf(*path, 0, 0).anchor, c.wantX, c.wantY);
        // Point 2 is the corner at (10, 10). Reading its successor instead of its anchor shows
        // that the control points move along with the anchors.
        ExpectPoint(PointOf(*path, 0, 2).successor, 10 + c.wantX, 10 + c.wantY);
        FPoint p1, p2, p3;
        EXPECT_TRUE(path->GetFillHandles(p1, p2, p3));
        ExpectPoint(p1, c.wantX, c.wantY);
        ExpectPoint(p2, 10 + c.wantX, c.wantY);
        ExpectPoint(path->GetTextureOrigin(), 1 + c.wantX, 1 + c.wantY);
        // The mask receives the unrounded distance. In the first case the path moves by (3, -3)
        // and the mask by (2.5, -2.5), so the two can differ by up to half a pixel unless
        // fractions are kept.
        ExpectRect(mask->OwnRect(), float(c.dx), float(c.dy), float(1 + c.dx), float(1 + c.dy));
    }
}

TEST(PathOffset, AWholeMoveCarriesTheCachesAlong) {
    TRkPtr<CDbPath> path = RectPath(0, 0, 10, 10);
    FRect bounds;
    // Asking for the bounds is what fills the cache. Without this call there would be nothing for
    // Offset to carry, and the checks on the cached bounds would fail.
    path->GetBounds(CDbElement::kEffectBounds, bounds);
    GiveCachedImage(*path);
    path->Offset(3, 4, 0);
    ASSERT_TRUE(path->HasCachedBounds());
    ExpectRect(path->GetCachedBounds(), 3, 4, 13, 14);
    EXPECT_TRUE(path->GetMaskedImageCache()) << "a whole-pixel move keeps the renderings";
    // The carried bounds are the ones a fresh computation gives.
    path->ComputeBounds(bounds, false);
    ExpectRect(bounds, 3, 4, 13, 14);

    // A kept fraction changes pixels: the renderings go, the bounds are
    // carried all the same.
    path->Offset(0.5, 0, CDbPath::kOffsetKeepFractions);
    EXPECT_FALSE(path->GetMaskedImageCache());
    ASSERT_TRUE(path->HasCachedBounds());
    ExpectRect(path->GetCachedBounds(), 3.5f, 4, 13.5f, 14);
}

TEST(PathOffset, MovingPointsInvalidatesWhenPixelsChange) {
    // The rendering survives only when all points move by whole pixels. Moving just the selected
    // points changes the shape, so even a whole distance of 2 drops it. A call that moves nothing
    // answers false and leaves both caches alone.
    const struct {
        double dx, dy;
        bool selectedOnly, anySelected;
        bool wantMoved, wantInvalidated;
        const char* why;
    } kCases[] = {
        {2, 3, false, false, true, false, "whole numbers"},
        {0.5, 0, false, false, true, true, "a fraction"},
        {2, 0, true, true, true, true, "selected points only"},
        {2, 0, true, false, false, false, "nothing selected moves nothing"},
        {0, 0, false, false, false, false, "no move"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbPath> path = RectPath(0, 0, 10, 10);
        // Selecting one corner out of four makes a selected-only move distort the rectangle
        // instead of shifting it.
        if (c.anySelected)
            path->GetContour(0)->SetSelected(0, 1, true);
        path->SetCachedBounds({0, 0, 10, 10});
        GiveCachedImage(*path);
        EXPECT_EQ(path->MovePointsAll(c.dx, c.dy, c.selectedOnly), c.wantMoved);
        EXPECT_EQ(!path->GetMaskedImageCache(), c.wantInvalidated);
        // Unlike Offset, which shifts the cached bounds, MovePointsAll drops them whenever
        // something moved. In the whole-number case the image therefore stays while the bounds go.
        EXPECT_EQ(path->HasCachedBounds(), !c.wantMoved) << "a move that moved nothing keeps them";
    }
}

TEST(PathClones, WholeTranslationsKeepTheCachedBounds) {
    TRkPtr<CDbPath> path = RectPath(0, 0, 10, 10);
    FRect bounds;
    path->GetBounds(CDbElement::kEffectBounds, bounds);
    CMatrix3x3 matrix;
    matrix.SetTranslation(5, 0);
    TRkPtr<CDbPath> clone = RkCast<CDbPath>(path->CloneTransformed(&matrix, 0));
    ASSERT_TRUE(clone);
    ASSERT_TRUE(clone->HasCachedBounds());
    ExpectRect(clone->GetCachedBounds(), 5, 0, 15, 10);
    ExpectPoint(PointOf(*clone, 0, 0).anchor, 5, 0);
    // The clone must own its contours, or a later edit of one path would show in the other. The
    // source's first anchor, still at (0, 0), confirms that the translation touched only the copy.
    EXPECT_NE(clone->GetContour(0).Get(), path->GetContour(0).Get());
    ExpectPoint(PointOf(*path, 0, 0).anchor, 0, 0);

    matrix.SetTranslation(0.5, 0);
    clone = RkCast<CDbPath>(path->CloneTransformed(&matrix, 0));
    ASSERT_TRUE(clone);
    // Half a pixel is enough to leave the clone without cached bounds. The next GetBounds then
    // computes them from the moved points, 0.5 to 10.5 across.
    EXPECT_FALSE(clone->HasCachedBounds());
    clone->GetBounds(CDbElement::kEffectBounds, bounds);
    ExpectRect(bounds, 0.5f, 0, 10.5f, 10);
    EXPECT_TRUE(path->HasCachedBounds()) << "the source keeps its own";
}

TEST(PathClones, WithoutMatrixOrWithTheIdentityEverythingIsCopied) {
    TRkPtr<CFakePathLook> stroke = CFakePathLook::Create({0, 0, 10, 10});
    CDbPathAttributes record;
    record.brushLook = stroke;
    record.fillColor = 0x80102030;
    TRkPtr<CDbPath> path = RectPath(0, 0, 10, 10, &record);
    path->SetSecondWordAttribute(1);
    path->SetOpacity(99);
    FRect bounds;
    path->GetBounds(CDbElement::kEffectBounds, bounds);
    CMatrix3x3 identity;
    // A null matrix and an identity matrix must give the same result, so both go through the same
    // checks.
    for (const CMatrix3x3* matrix : std::vector<const CMatrix3x3*>{nullptr, &identity}) {
        SCOPED_TRACE(matrix ? "identity" : "no matrix");
        TRkPtr<CDbPath> clone = RkCast<CDbPath>(path->CloneTransformed(matrix, 0));
        ASSERT_TRUE(clone);
        EXPECT_NE(clone->GetContour(0).Get(), path->GetContour(0).Get()) << "own contours";
        EXPECT_TRUE(clone->HasCachedBounds());
        // With nothing to transform, the clone refers to the very same look object as the source.
        // Contours are duplicated, looks are shared.
        EXPECT_EQ(clone->GetStrokeLook().Get(), stroke.Get());
        EXPECT_EQ(clone->GetFillColor(), 0x80102030u);
        EXPECT_EQ(clone->GetSecondWordAttribute(), 1u);
        EXPECT_EQ(clone->GetStamp(), path->GetStamp());
        EXPECT_EQ(clone->GetOpacity(), 99);
        EXPECT_TRUE(clone->HasExplicitFillHandles());
    }
}

// With flag bit 0 the handles and the looks follow the matrix; the texture
// origin stays where it was in either case, as stored documents have it.
TEST(PathClones, TransformedAttributesFollowOnlyWithFlagBitZero) {
    TRkPtr<CFakePathLook> stroke = CFakePathLook::Create();
    TRkPtr<CFakePathLook> fill = CFakePathLook::Create();
    CDbPathAttributes record;
    record.brushLook = stroke;
    record.fillLook = fill;
    record.fillHandles[0] = {1, 2};
    record.fillHandles[1] = {3, 2};
    record.fillHandles[2] = {1, 5};
    const FPoint origin = {4, 4};
    const uint32_t stamp = 3;
    TRkPtr<CDbPath> path = CDbPath::Create(&record, &stamp, &origin);
    path->MoveTo({0, 0});
    path->LineTo({10, 0});
    CMatrix3x3 matrix;
    // Different factors for x and y make a mix-up of the axes visible. The handle (1, 2) becomes
    // (2, 6), (3, 2) becomes (6, 6) and (1, 5) becomes (2, 15).
    matrix.SetScale(2, 3);

    TRkPtr<CDbPath> plain = RkCast<CDbPath>(path->CloneTransformed(&matrix, 0));
    ASSERT_TRUE(plain);
    // The points follow the matrix even with flags 0, from x = 10 to 20. What stays behind is the
    // first handle at (1, 2) and the stroke look, which is still the source's own object.
    ExpectPoint(PointOf(*plain, 0, 1).anchor, 20, 0);
    EXPECT_EQ(plain->GetStrokeLook().Get(), stroke.Get());
    FPoint p1, p2, p3;
    plain->GetFillHandles(p1, p2, p3);
    ExpectPoint(p1, 1, 2);
    ExpectPoint(plain->GetTextureOrigin(), 4, 4);

    TRkPtr<CDbPath> followed = RkCast<CDbPath>(path->CloneTransformed(&matrix, 1));
    ASSERT_TRUE(followed);
    followed->GetFillHandles(p1, p2, p3);
    ExpectPoint(p1, 2, 6);
    ExpectPoint(p2, 6, 6);
    ExpectPoint(p3, 2, 15);
    ExpectPoint(followed->GetTextureOrigin(), 4, 4);
    for (const auto& [copy, source] : {std::pair{followed->GetStrokeLook(), stroke}, std::pair{followed->GetFillLook(), fill}}) {
        // The fake look notes how it was cloned. That shows the path asked each look to clone
        // itself and passed on both the matrix and the flags, instead of sharing the look as it
        // does with flags 0.
        const CFakePathLook* look = dynamic_cast<const CFakePathLook*>(copy.Get());
        ASSERT_NE(look, nullptr);
        EXPECT_EQ(look->clonedFrom, source.Get());
        EXPECT_TRUE(look->clonedWithMatrix);
        // Element m11 holds the vertical factor 3, not the horizontal factor 2.
        EXPECT_EQ(look->cloneMatrix.m11, 3.0);
        EXPECT_EQ(look->cloneFlags, 1u);
    }
}

TEST(PathClones, CopyFromAnotherElementTakesOnlyTheElementPart) {
    TRkPtr<CFakeElement> other = CFakeElement::Create({0, 0, 1, 1});
    other->SetOpacity(40);
    CDbPathAttributes record;
    record.fillColor = 0xFF00FF00;
    TRkPtr<CDbPath> path = RectPath(0, 0, 10, 10, &record);
    // The source is not a path and has no contours or fill to give, so the path must keep its own
    // colour and its single contour while the opacity of 40 comes across.
    path->CopyFrom(*other, nullptr, 0);
    EXPECT_EQ(path->GetOpacity(), 40);
    EXPECT_EQ(path->GetFillColor(), 0xFF00FF00u);
    EXPECT_EQ(path->GetContourCount(), 1);
}

TEST(PathClones, AssigningAListThatIsNoPathInvalidates) {
    TRkPtr<CDbPath> path = RectPath(0, 0, 10, 10);
    TRkPtr<CContourList> list = CContourList::CreateWithStamp(nullptr);
    list->MoveTo({50, 50});
    list->LineTo({60, 50});
    // Takes one way of assigning at a time and puts it between a filled cache and a fresh
    // computation.
    const auto check = [&](auto&& assign, const char* why) {
        SCOPED_TRACE(why);
        FRect bounds;
        // The cache has to be filled anew in each round, since the previous assignment dropped it
        // and a missing cache could not show that this assignment invalidates.
        path->GetBounds(CDbElement::kEffectBounds, bounds);
        ASSERT_TRUE(path->HasCachedBounds());
        assign();
        EXPECT_FALSE(path->HasCachedBounds());
        path->GetBounds(CDbElement::kEffectBounds, bounds);
        // The new contour is a flat line at y = 50 from x = 50 to 60. Its effect bounds are
        // expected one unit larger above and below, 49 to 51, while the x range stays exact.
        ExpectRect(bounds, 50, 49, 60, 51);
    };
    check([&] { path->AssignShared(*list, false); }, "shared");
    check([&] { path->AssignTransformed(*list, nullptr, 0); }, "transformed");
    check([&] { path->AssignReversed(*list); }, "reversed");
    // An emptied path invalidates too, even when it takes a path's cache.
    TRkPtr<CDbPath> source = RectPath(0, 0, 10, 10);
    FRect bounds;
    source->GetBounds(CDbElement::kEffectBounds, bounds);
    // With true as the second argument the path ends up without contours, although the source has
    // one. Bounds taken from the source would describe a rectangle that is not there.
    path->AssignShared(*source, true);
    EXPECT_EQ(path->GetContourCount(), 0);
    EXPECT_FALSE(path->HasCachedBounds());
}

TEST(PathSelection, HasPartSelection) {
    // A part selection lies strictly between none and all, so one or two of three points count,
    // but zero or three do not. The third case repeats the points of the second with flag 0, so
    // only the flag can explain the different answer.
    const struct {
        std::vector<bool> selected;
        uint32_t flag;
        bool want;
        const char* why;
    } kCases[] = {
        {{true, true, true}, 1, false, "all points"},
        {{false, true, false}, 1, true, "one of three with the flag"},
        {{false, true, false}, 0, false, "one of three without the flag"},
        {{false, false, false}, 1, false, "none"},
        {{true, true, false}, 1, true, "two of three"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(SelectionPath({c.selected})->HasPartSelection(nullptr, c.flag), c.want);
    }
}

TEST(PathSelection, CopySelectionDropsSelectedPointsAndWholeContours) {
    using Xs = std::vector<std::vector<float>>;
    // The copy holds what is left once the selected points are taken out: anchors 0, 1, 2 and 100,
    // 101 with 1 and 100 selected leave 0, 2 and 101. Null is the answer when nothing is selected,
    // when nothing would be left, and when the flag is set.
    const struct {
        std::vector<std::vector<bool>> selected;
        bool flag;
        bool wantNull;
        Xs want;
        const char* why;
    } kCases[] = {
        {{{true, true, true}, {false, false}}, false, false, {{100, 101}}, "a wholly selected contour goes"},
        {{{true}, {false, false}}, false, false, {{100, 101}}, "so does a selected one-point contour"},
        {{{true, false}}, false, false, {{1}}, "one point of two"},
        {{{false, true, false}, {true, false}}, false, false, {{0, 2}, {101}}, "points of two contours"},
        {{{true, true}, {true, false}}, false, false, {{101}}, "a contour goes, a point of another"},
        {{{false, true, false}}, true, true, {}, "the flag set"},
        {{{false, false}, {false}}, false, true, {}, "nothing selected"},
        {{{true, true}, {true}}, false, true, {}, "everything selected"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbPath> path = SelectionPath(c.selected);
        // The anchors are noted before the call, because the points must be dropped from the copy
        // and not from the path itself.
        const Xs before = AnchorXs(*path);
        TRkPtr<CDbElement> copy = path->CopySelection(nullptr, c.flag, 0);
        EXPECT_EQ(AnchorXs(*path), before) << "the source is untouched";
        if (c.wantNull) {
            EXPECT_FALSE(copy);
            continue;
        }
        TRkPtr<CDbPath> copyPath = RkCast<CDbPath>(copy);
        ASSERT_TRUE(copyPath);
        EXPECT_EQ(AnchorXs(*copyPath), c.want);
    }
}

TEST(PathSelection, DeselectApplyAndCollectHidden) {
    TRkPtr<CDbPath> path = SelectionPath({{true, false, true}});
    EXPECT_TRUE(path->DeselectParts());
    EXPECT_EQ(path->CountSelected(), 0);
    // The result tells whether anything changed, so a second call on a path with no selected
    // points answers false.
    EXPECT_FALSE(path->DeselectParts());

    // Anchors at x = 0, 1, 2; edges of the rectangle count.
    path->ApplyToParts({0.5f, -1, 2, 1}, 0);
    // The rectangle runs from 0.5 to 2, which takes in x = 1 and, exactly on its right edge, x =
    // 2, but leaves out x = 0.
    EXPECT_EQ(path->CountSelected(), 2);
    // Mode 1 flips the points inside instead of selecting them. The rectangle covers x = 0, which
    // was off, and x = 1, which was on; x = 2 lies outside and keeps its state.
    path->ApplyToParts({-1, -1, 1, 1}, 1);
    EXPECT_TRUE(PointOf(*path, 0, 0).IsSelected()) << "toggled on";
    EXPECT_FALSE(PointOf(*path, 0, 1).IsSelected()) << "toggled off";
    EXPECT_TRUE(PointOf(*path, 0, 2).IsSelected());

    TRkPtr<IVector> hidden = CVector::CreateEmpty();
    TRkPtr<CFakeElement> mask = CFakeElement::Create({0, 0, 1, 1});
    mask->SetVisible(false);
    path->SetMask(mask, CDbElement::kMaskActive, false);
    path->CollectHidden(*hidden);
    EXPECT_EQ(hidden->GetCount(), 0) << "a visible path; its mask is not visited";
    path->SetVisible(false);
    path->CollectHidden(*hidden);
    // The hidden mask is still attached, yet the count is 1: a hidden path adds itself and not its
    // mask.
    ASSERT_EQ(hidden->GetCount(), 1);
    EXPECT_EQ(dynamic_cast<CDbPath*>(hidden->GetAt(0).Get()), path.Get());
}

TEST(PathSelection, CloneTranslatedMovesOnlySelectedPoints) {
    TRkPtr<CDbPath> path = SelectionPath({{false, true, false}});
    FRect bounds;
    path->GetBounds(CDbElement::kEffectBounds, bounds);
    // Starts with ordinary values so that the call can be seen to overwrite the rectangle with the
    // empty range.
    FRect rect = {1, 1, 2, 2};
    TRkPtr<CDbPath> clone = RkCast<CDbPath>(path->CloneTranslated(nullptr, 1, {2.5f, 4}, false, rect));
    ASSERT_TRUE(clone);
    ExpectRect(rect, kEmptyRectLow, kEmptyRectLow, kEmptyRectHigh, kEmptyRectHigh);
    const CBezPt moved = PointOf(*clone, 0, 1);
    // The selected point at (1, 0) moves by (2.5, 4) to (3.5, 4), fraction included, and both of
    // its control points go with it.
    ExpectPoint(moved.predecessor, 3.5f, 4);
    ExpectPoint(moved.anchor, 3.5f, 4);
    ExpectPoint(moved.successor, 3.5f, 4);
    ExpectPoint(PointOf(*clone, 0, 0).anchor, 0, 0);
    ExpectPoint(PointOf(*clone, 0, 2).anchor, 2, 0);
    ExpectPoint(PointOf(*path, 0, 1).anchor, 1, 0);
    EXPECT_FALSE(clone->HasCachedBounds()) << "the edit reported through the clone";
    clone->GetBounds(CDbElement::kOwnBounds, bounds);
    ExpectRect(bounds, 0, 0, 3.5f, 4);

    // Without the partial flag the whole path moves.
    clone = RkCast<CDbPath>(path->CloneTranslated(nullptr, 0, {5, 0}, false, rect));
    ASSERT_TRUE(clone);
    // The middle point is still the only one selected, but without the flag the selection is
    // ignored and 0, 1, 2 become 5, 6, 7.
    EXPECT_EQ(AnchorXs(*clone), (std::vector<std::vector<float>>{{5, 6, 7}}));
}

// The list operations that build a new list of "this kind" build paths, so
// geometry made from a path keeps its looks.
TEST(PathClones, ListOperationsAnswerPaths) {
    TRkPtr<CFakePathLook> fill = CFakePathLook::Create();
    CDbPathAttributes record;
    record.fillLook = fill;
    // Two squares of side 10 overlap between 5 and 15 minus 5, that is from 5 to 10 on both axes,
    // so their union is one contour reaching from 0 to 15.
    TRkPtr<CDbPath> path = PolygonPath({{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{5, 5}, {5, 15}, {15, 15}, {15, 5}}},
                                       true, &record);
    FRect bounds;
    path->GetBounds(CDbElement::kEffectBounds, bounds);
    TRkPtr<CDbPath> united = RkCast<CDbPath>(path->RemoveOverlaps());
    ASSERT_TRUE(united);
    ASSERT_NE(united.Get(), path.Get());
    EXPECT_EQ(united->GetContourCount(), 1);
    EXPECT_EQ(united->GetFillLook().Get(), fill.Get());
    EXPECT_EQ(united->GetStamp(), path->GetStamp());
    united->GetBounds(CDbElement::kOwnBounds, bounds);
    ExpectRect(bounds, 0, 0, 15, 15);

    TRkPtr<CDbPath> shared = RkCast<CDbPath>(path->SharedCopy());
    ASSERT_TRUE(shared);
    // Here the contour objects are the same in both paths, whereas CloneTransformed gives the
    // clone its own. Since the geometry is identical, the cached bounds remain valid for the copy
    // too.
    EXPECT_EQ(shared->GetContour(1).Get(), path->GetContour(1).Get()) << "contours shared";
    EXPECT_EQ(shared->GetFillLook().Get(), fill.Get());
    EXPECT_TRUE(shared->HasCachedBounds());
}
