/*
 * Renders single frames of a master into images and checks the image's rectangle, which cels reach
 * its pixels, and when a render is refused or yields no image. The tests put solid or fake
 * elements on a master from the fixture, call RenderFrame and read the result back. The solid
 * element carries a hook that runs as it is drawn, which gives a test control in the middle of a
 * render to throw or to render again. Tests that could disturb the master's layer list compare its
 * pointer before and after.
 */
#include "document/master.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <new>

#include "document/bitmap/image.h"
#include "document/bounds_support.h"
#include "document/current_document.h"
#include "document/element_fakes.h"
#include "document/master_support.h"
#include "document/render_fakes.h"
#include "document/root_fakes.h"
#include "framework/code_of.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/geometry/matrix.h"
#include "raster/compositing_tables.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
// What an image starts as: transparent white.
constexpr uint32_t kClear = 0x00FFFFFF;

// A solid element that moves through a translation as a vector element
// does, and can run something while it draws.
class CMovableSolid final : public CSolidElement {
public:
    static TRkPtr<CMovableSolid> Create(const IRect& rect, uint32_t colour) {
        return RkAdopt(new (std::nothrow) CMovableSolid(rect, colour));
    }
    // Only the translation part of the matrix is applied, so scale or rotation would be ignored.
    // The casts drop any fraction toward zero, so tests should shift by whole pixels. A null
    // matrix gives a copy in place.
    TRkPtr<CDbElement> CloneTransformed(const CMatrix3x3* matrix, uint32_t) const override {
        IRect moved = rect;
        if (matrix) {
            moved = {rect.left + int32_t(matrix->m20), rect.top + int32_t(matrix->m21), rect.right + int32_t(matrix->m20),
                     rect.bottom + int32_t(matrix->m21)};
        }
        TRkPtr<CMovableSolid> copy = Create(moved, colour);
        // A render with transformed content draws the clone, not the element the test holds.
        // Without this line the hooks that throw or start a nested render would not run there.
        copy->onRender = onRender;
        return copy;
    }
    void Render(CRenderParams& params) override {
        // The hook runs before the pixels are drawn, so one that throws leaves this element
        // undrawn.
        if (onRender)
            onRender();
        CSolidElement::Render(params);
    }
    std::function<void()> onRender;

private:
    CMovableSolid(const IRect& r, uint32_t c) : CSolidElement(r, c) {}
};

class MasterRender : public MasterFixture {
protected:
    // The compositing tables must be filled before anything is blended; GoogleTest calls this
    // once, ahead of the suite's first test.
    static void SetUpTestSuite() { UCompositing::InitTables(); }
    static TRkPtr<CMovableSolid> Solid(const IRect& rect, uint32_t colour) { return CMovableSolid::Create(rect, colour); }
    static CMatrix3x3 Shift(double dx, double dy) {
        CMatrix3x3 matrix;
        matrix.SetTranslation(dx, dy);
        return matrix;
    }
};

TEST_F(MasterRender, AFrameIsDrawnOverItsOwnBounds) {
    TRkPtr<CDbMaster> master = Listed();
    master->AddElementsAsLayer(Solid({2, 3, 6, 5}, kRed), 0);
    TRkPtr<CDbImage> image = master->RenderFrame(0, nullptr, false);
    ASSERT_TRUE(image);
    const IRect want = {2, 3, 6, 5};
    EXPECT_TRUE(UGeom::IntRectsEqual(image->GetPixelBounds(), want));
    // Right and bottom edges are exclusive: {2, 3, 6, 5} covers x 2 to 5 and y 3 to 4.
    for (int32_t y = 3; y < 5; ++y)
        for (int32_t x = 2; x < 6; ++x)
            EXPECT_EQ(image->GetPixel(x, y), kRed) << x << "," << y;
}

TEST_F(MasterRender, TheImageRectangleIsTheBoundsRoundedOutwards) {
    // Left and top round down, right and bottom round up: 0.4 to 10.6 becomes 0 to 11, and -0.5 to
    // 9.2 becomes -1 to 10. Edges already whole stay put.
    const struct { FRect bounds; IRect want; } kCases[] = {
        {{0, 0, 100, 50}, {0, 0, 100, 50}},
        {{0.4f, 0.4f, 10.6f, 10.6f}, {0, 0, 11, 11}},
        {{-0.5f, -0.5f, 9.2f, 3.7f}, {-1, -1, 10, 4}},
        // Within the range an image may still be too large to make.
        {{-1000, 0, 1000, 1}, {-1000, 0, 1000, 1}}};
    for (const auto& c : kCases) {
        TRkPtr<CDbMaster> master = Listed();
        TRkPtr<CFakeElement> element = CFakeElement::Create(c.bounds);
        element->drawable = true;
        master->AddElementsAsLayer(element, 0);
        TRkPtr<CDbImage> image = master->RenderFrame(0, nullptr, false);
        ASSERT_TRUE(image);
        EXPECT_TRUE(UGeom::IntRectsEqual(image->GetPixelBounds(), c.want)) << c.bounds.left << " " << c.bounds.right;
    }
}

TEST_F(MasterRender, AnEmptyFrameMakesNoImage) {
    TRkPtr<CDbMaster> master = Listed();
    // The second frame has to exist before content can go on index 1; frame 0 is then left with
    // nothing to draw, and its render answers null.
    master->SetFrameCount(2);
    master->AddElementsAsLayer(Solid({0, 0, 2, 2}, kRed), 1);
    EXPECT_FALSE(master->RenderFrame(0, nullptr, false));
    EXPECT_TRUE(master->RenderFrame(1, nullptr, false));
}

TEST_F(MasterRender, PastTheLastFrameOnlySharedCelsDraw) {
    TRkPtr<CDbMaster> master = Listed();
    // Index -1 puts the element on a shared layer, whose cel shows in every frame, where 0 or
    // above names one frame.
    master->AddElementsAsLayer(Solid({0, 0, 4, 4}, kBlue), -1);
    master->AddElementsAsLayer(Solid({4, 0, 8, 4}, kRed), 0);
    // A hidden shared layer draws too.
    master->GetLayerAt(0)->SetVisibleInAllFrames(0);
    TRkPtr<CDbImage> past = master->RenderFrame(5, nullptr, false);
    ASSERT_TRUE(past);
    // The bounds are those of the last frame's visible cels.
    const IRect want = {4, 0, 8, 4};
    EXPECT_TRUE(UGeom::IntRectsEqual(past->GetPixelBounds(), want));
    // The red cel belongs to frame 0, so at frame 5 it sets the image's size but leaves no pixels
    // in it.
    EXPECT_EQ(past->GetPixel(5, 1), kClear);

    master->GetLayerAt(0)->SetVisibleInAllFrames(1);
    past = master->RenderFrame(5, nullptr, false);
    ASSERT_TRUE(past);
    // Now that the shared layer is visible its bounds count as well, so the image reaches left to
    // x 1.
    EXPECT_EQ(past->GetPixel(1, 1), kBlue);
    EXPECT_EQ(past->GetPixel(5, 1), kClear);
    TRkPtr<CDbImage> inside = master->RenderFrame(0, nullptr, false);
    EXPECT_EQ(inside->GetPixel(1, 1), kBlue);
    EXPECT_EQ(inside->GetPixel(5, 1), kRed);
}

TEST_F(MasterRender, HiddenLayersDrawOnlyInAButton) {
    for (const int32_t kind : {CDbMaster::kPlainSymbol, CDbMaster::kButton}) {
        SCOPED_TRACE(kind);
        TRkPtr<CDbMaster> master = Listed(kind);
        master->AddElementsAsLayer(Solid({0, 0, 2, 2}, kRed), 0);
        TRkPtr<CDbLayer> hidden = CDbLayer::Create(CRkString::FromLiteral(u"Hidden"), CDbLayer::kNormalLayer, 1);
        master->AddLayer(hidden);
        hidden->SetVisibleInAllFrames(0);
        Put(*hidden->GetCel(0), Solid({1, 0, 3, 2}, kBlue));
        TRkPtr<CDbImage> image = master->RenderFrame(0, nullptr, false);
        ASSERT_TRUE(image);
        // The image covers the visible layers' bounds in either kind.
        const IRect want = {0, 0, 2, 2};
        EXPECT_TRUE(UGeom::IntRectsEqual(image->GetPixelBounds(), want));
        EXPECT_EQ(image->GetPixel(0, 1), kRed);
        // Both rectangles cover x 1, and blue lies on top, so this pixel tells whether the hidden
        // layer was drawn. Blue's other column, x 2, falls outside the image.
        EXPECT_EQ(image->GetPixel(1, 1), kind == CDbMaster::kButton ? kBlue : kRed);
    }
}

TEST_F(MasterRender, TransformedContentIsDrawnAndTheLayersComeBack) {
    TRkPtr<CDbMaster> master = Listed();
    master->AddElementsAsLayer(Solid({0, 0, 2, 2}, kRed), 0);
    TRkPtr<IVector> layers = master->GetLayers();
    const CMatrix3x3 shift = Shift(10, 5);
    // Both ways of applying the matrix must give the same result: {0, 0, 2, 2} moved by (10, 5) is
    // {10, 5, 12, 7}.
    for (const bool transformContent : {true, false}) {
        SCOPED_TRACE(transformContent);
        TRkPtr<CDbImage> image = master->RenderFrame(0, &shift, transformContent);
        ASSERT_TRUE(image);
        const IRect want = {10, 5, 12, 7};
        EXPECT_TRUE(UGeom::IntRectsEqual(image->GetPixelBounds(), want));
        EXPECT_EQ(image->GetPixel(11, 6), kRed);
        // This compares pointers, not contents: the master must hold the very same vector again,
        // not an equal copy.
        EXPECT_EQ(master->GetLayers().Get(), layers.Get());
    }
    // The identity is no transform.
    const CMatrix3x3 identity;
    TRkPtr<CDbImage> plain = master->RenderFrame(0, &identity, true);
    const IRect want = {0, 0, 2, 2};
    EXPECT_TRUE(UGeom::IntRectsEqual(plain->GetPixelBounds(), want));
}

TEST_F(MasterRender, AFailingDrawRestoresTheLayers) {
    TRkPtr<CDbMaster> master = Listed();
    TRkPtr<CMovableSolid> failing = Solid({0, 0, 2, 2}, kRed);
    // The clone inherits this hook, so the exception leaves RenderFrame while the substitute
    // layers are in place.
    failing->onRender = [] { throw EDatabaseError(); };
    master->AddElementsAsLayer(failing, 0);
    TRkPtr<IVector> layers = master->GetLayers();
    const CMatrix3x3 shift = Shift(3, 0);
    EXPECT_EQ(CodeOf([&] { master->RenderFrame(0, &shift, true); }), EDatabaseError::kCode);
    EXPECT_EQ(master->GetLayers().Get(), layers.Get());
    // And the master draws normally again.
    failing->onRender = nullptr;
    EXPECT_TRUE(master->RenderFrame(0, &shift, true));
}

TEST_F(MasterRender, ARenderStartedWhileTheLayersAreSwappedIsRefused) {
    TRkPtr<CDbMaster> master = Listed();
    TRkPtr<CMovableSolid> nested = Solid({0, 0, 2, 2}, kRed);
    uint32_t nestedCode = 0;
    int32_t depth = 0;
    nested->onRender = [&] {
        // The depth count stops endless recursion. When a nested render is allowed it draws this
        // same element and runs the hook again; depth is then 1, so no third render starts. CodeOf
        // turns the nested exception into a number, which lets the outer render finish.
        if (depth++ == 0)
            nestedCode = CodeOf([&] { master->RenderFrame(0, nullptr, false); });
        --depth;
    };
    master->AddElementsAsLayer(nested, 0);
    TRkPtr<IVector> layers = master->GetLayers();
    const CMatrix3x3 shift = Shift(1, 1);
    EXPECT_TRUE(master->RenderFrame(0, &shift, true));
    EXPECT_EQ(nestedCode, EInternalError::kCode);
    EXPECT_EQ(master->GetLayers().Get(), layers.Get());
    // Without a swap a nested render is an ordinary one.
    nestedCode = 1;
    EXPECT_TRUE(master->RenderFrame(0, nullptr, false));
    // CodeOf answers 0 when nothing is thrown. The 1 stored beforehand shows that the hook ran and
    // the 0 is not left over.
    EXPECT_EQ(nestedCode, 0u);
}

TEST_F(MasterRender, BoundsBeyondTheCoordinateRangeAreRefused) {
    // Converting a float outside the int32 range is undefined in C++, so such edges must be
    // refused before rounding to integers. In the fourth case each edge fits by itself, but the
    // width, 2.2e9, exceeds the int32 maximum of 2147483647.
    const struct { FRect bounds; const char* why; } kCases[] = {
        {{0, 0, 1e30f, 10}, "a far right edge"},
        {{0, 0, 3e9f, 1}, "a right edge past the int32 range"},
        {{-3e9f, 0, 0, 10}, "a far left edge past the int32 range"},
        {{-1e9f, 0, 1.2e9f, 1}, "one edge past 2^30, where widths could no longer be held"},
        {{0, 0, 10, INFINITY}, "an infinite edge"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbMaster> master = Listed();
        TRkPtr<CFakeElement> huge = CFakeElement::Create(c.bounds);
        huge->drawable = true;
        master->AddElementsAsLayer(huge, 0);
        TRkPtr<IVector> layers = master->GetLayers();
        EXPECT_EQ(CodeOf([&] { master->RenderFrame(0, nullptr, false); }), EBadParam::kCode);
        EXPECT_EQ(master->GetLayers().Get(), layers.Get());
    }
}

}  // namespace
