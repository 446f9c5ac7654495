/*
 * Checks how a text element draws, picks, copies, moves and reports its bounds, with FreeType as
 * an independent source of where the glyphs belong. Most drawing tests build a two-letter
 * monospaced text, compute the expected ink box and one solid pixel straight from the font, then
 * render onto a transparent canvas and compare alpha and colour there. The font, size and box
 * origin are shared between the text and the oracle, so changing one side alone breaks the
 * comparison. Copy and move tests look at state instead: handles, looks, transform and the cached
 * rendering. The last test feeds extreme geometry through the drawing, picking and bounds routes.
 */
#include "document/text/text.h"

#include <gtest/gtest.h>
#include <freetype/ftbbox.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "document/group.h"
#include "document/look/path_look_factory.h"
#include "document/path/path_look_fakes.h"
#include "document/path/shape_builders.h"
#include "document/render/render_params.h"
#include "document/text/text_bbox_info.h"
#include "document/text/text_support.h"
#include "document/thumbnail_support.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "support/freetype_oracle.h"

namespace {

constexpr double kSize = 40.0;
// With a size of 40 the baseline comes to 20 + 32 = 52, a whole number, as is the first pen
// position of 10. The first glyph's bitmap therefore maps onto canvas pixels without a fractional
// shift.
constexpr float kLeft = 10.0f, kTop = 20.0f;
// The first baseline lies 0.8 em below the box top.
constexpr double kBaseline = kTop + 0.8 * kSize;
const IRect kCanvas = {0, 0, 400, 200};

// The face and size set on record 0 must stay the ones the oracle opens, because expected
// positions are computed from that font file and not read back from the text.
TRkPtr<CDbText> MakeHi(const char16_t* units = u"Hi") {
    const FRect box = {kLeft, kTop, 300, 180};
    TRkPtr<CDbText> text = CDbText::Create(&box, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0.0);
    text->StyleRecordAt(0).SetFontName(CRkString::FromText(u"DejaVu Sans Mono"));
    text->StyleRecordAt(0).SetPointSize(kSize);
    Append(*text, units);
    return text;
}

// What FreeType says the glyphs of a monospaced line cover: each glyph's
// exact outline box at its pen position (0.602 em apart), and one pixel it
// covers fully.
struct OracleLine {
    // Zero in solidX doubles as "no solid pixel found", so a test that relies on the pixel should
    // first check that it is positive.
    FRect bounds = kEmptyFRect;
    int32_t solidX = 0, solidY = 0;
};
// Opens the face twice: at 1000 pixels to the em for precise outline boxes, and at the real size
// for a bitmap in which to look for a solid pixel. The line's box is the union over all units,
// while the solid pixel comes from the first glyph that has one.
OracleLine Oracle(const std::u16string& units, double penX, double baseline) {
    OracleLine line;
    freetype_oracle::Face unit(freetype_oracle::DejaVuSansMono(), 1000);
    freetype_oracle::Face sized(freetype_oracle::DejaVuSansMono(), int(kSize));
    bool found = false;
    for (size_t i = 0; i < units.size(); ++i) {
        // The pen advances by a fixed 0.602 x 40 = 24.08 per glyph, so for a pen starting at 10
        // the second glyph stands at 34.08. This holds for a monospaced face alone; a proportional
        // font would need its real advances.
        const double pen = penX + 0.602 * kSize * double(i);
        unit.Load(units[i]);
        FT_BBox box;
        FT_Outline_Get_CBox(&unit.face->glyph->outline, &box);
        // FreeType gives outline coordinates in 1/64 pixel. Dividing by 64 and then going from
        // 1000 pixels to 40 gives 0.000625 per unit, so a coordinate of 64000, one full em,
        // becomes 40.
        const double scale = kSize / 1000.0 / 64.0;
        // Font outlines have y pointing up and the canvas has it pointing down. That is why yMax
        // gives the top edge and yMin the bottom one, both subtracted from the baseline.
        UGeom::UnionRect(line.bounds, FRect{float(pen + box.xMin * scale), float(baseline - box.yMax * scale),
                                            float(pen + box.xMax * scale), float(baseline - box.yMin * scale)});
        // Once a solid pixel is known the rendering is skipped, but the loop goes on, since later
        // glyphs still have to widen the bounds. Hinting is off so that the bitmap keeps the shape
        // of the unhinted outline.
        if (found || FT_Load_Char(sized.face, units[i], FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
            continue;
        const FT_Bitmap& bitmap = sized.face->glyph->bitmap;
        // Both loops leave out the outermost rows and columns so that the four neighbours read
        // below stay inside the bitmap. Writing the limit as row + 1 < rows also copes with an
        // empty bitmap, such as a space, where rows - 1 would wrap around in unsigned arithmetic.
        for (unsigned row = 1; row + 1 < bitmap.rows && !found; ++row) {
            for (unsigned col = 1; col + 1 < bitmap.width && !found; ++col) {
                const unsigned char* at = bitmap.buffer + row * bitmap.pitch + col;
                // Fully covered with covered neighbours: no edge nearby.
                if (at[0] == 255 && at[-1] == 255 && at[1] == 255 && at[-bitmap.pitch] == 255 && at[bitmap.pitch] == 255) {
                    // bitmap_left runs rightwards from the pen to the bitmap's first column, and
                    // bitmap_top runs upwards from the baseline to its first row, hence the plus
                    // here and the minus on the next line.
                    line.solidX = int32_t(pen) + sized.face->glyph->bitmap_left + int32_t(col);
                    line.solidY = int32_t(baseline) - sized.face->glyph->bitmap_top + int32_t(row);
                    found = true;
                }
            }
        }
    }
    return line;
}

// The canvas starts as white with alpha 0, so any non-zero alpha afterwards comes from the text.
// Tests can then measure what was drawn from the alpha channel alone, whatever the fill colour.
TRkPtr<CDbImage> RenderOnCanvas(CDbText& text, TRkPtr<IRenderOptions> options = nullptr) {
    TRkPtr<CDbImage> canvas = CDbImage::Create(kCanvas, 0x00FFFFFF);
    CRenderParams params(kCanvas, canvas, nullptr, std::move(options), nullptr, 0, nullptr, 0, 0);
    text.Render(params);
    return canvas;
}

// Uses EXPECT on each side, so one failure reports every edge that is off. A tolerance of 0
// demands equal values.
void ExpectNearRect(const FRect& got, const FRect& want, double tolerance) {
    EXPECT_NEAR(got.left, want.left, tolerance);
    EXPECT_NEAR(got.top, want.top, tolerance);
    EXPECT_NEAR(got.right, want.right, tolerance);
    EXPECT_NEAR(got.bottom, want.bottom, tolerance);
}

// Converts the integer pixel bounds to floats so that they can be compared with outline boxes,
// which have fractional edges.
FRect AlphaBounds(const CDbImage& image) {
    FRect rect;
    UGeom::IntRectToFloat(rect, UImageUtils::CalcAlphaBounds(image, 0));
    return rect;
}

// Render options that answer mode 1. Passing them to a render makes even a red text come out
// black, as PlainModeDrawsTheBlackRendering shows.
class CPlainMode final : public CRkObject, public IRenderOptions {
public:
    static TRkPtr<CPlainMode> Create() { return RkAdopt(new (std::nothrow) CPlainMode()); }
    double GetPickTolerance() const override { return 5.0; }
    int32_t GetMode() const override { return 1; }
};

// Stands in for the host side that stores a rendering.
class CStoringText final : public CDbText {
public:
    // Default path attributes are set on the new object before it is handed out. The using
    // declaration below makes StoreCachedRendering callable from the test body, which plants a
    // marker through it.
    static TRkPtr<CStoringText> Create() {
        TRkPtr<CStoringText> text = RkAdopt(new (std::nothrow) CStoringText());
        text->SetDefaultPathAttributes(false);
        return text;
    }
    using CDbText::StoreCachedRendering;
};

TEST(TextBboxInfo, CollectsBoxesQuadsAndMaxima) {
    CTextBboxInfo info;
    info.AddCharBox(0, 0, false, {1, 2, 3, 4});
    // The quad's corners span x from 8 to 12 and y from 0 to 7. Joined with the character box {1,
    // 2, 3, 4} that gives {1, 0, 12, 7}, the bounds expected below.
    info.AddQuad(1, 0, false, FQuad{{{10, 0}, {12, 5}, {9, 7}, {8, 1}}}, CMatrix3x3(), kEmptyFRect);
    // The line cell and the line end carry a rectangle far larger than the glyph boxes, so if
    // either were counted the bounds would jump to -100..100.
    info.AddLineCell(2, 0, false, {-100, -100, 100, 100});
    info.EndLine(3, 0, {-100, -100, 100, 100});
    // The two maxima come from different calls, the advance of 7.2 from the first and the size of
    // 20 from the second, which shows that each is tracked separately.
    info.AddMetrics(0, 0, 7.2, 12);
    info.AddMetrics(1, 0, 3, 20);
    ExpectNearRect(info.GetBounds(), {1, 0, 12, 7}, 0);
    EXPECT_FLOAT_EQ(info.GetMaxAdvance(), 7.2f);
    EXPECT_FLOAT_EQ(info.GetMaxSize(), 20.0f);
    EXPECT_TRUE(info.Continue(0, 0));
    EXPECT_FALSE(info.MeasuresSpaces());
    EXPECT_FALSE(info.IncludesTrailing());
    info.Reset();
    ExpectNearRect(info.GetBounds(), kEmptyFRect, 0);
    EXPECT_EQ(info.GetMaxAdvance(), 0.0f);
    EXPECT_EQ(info.GetMaxSize(), 0.0f);
}

TEST(TextRender, DrawsItsGlyphsWhereFreeTypePutsThem) {
    TRkPtr<CDbText> text = MakeHi();
    const OracleLine oracle = Oracle(u"Hi", kLeft, kBaseline);
    // Stops here if the oracle found no solid pixel; the pixel checks below would otherwise look
    // at (0, 0), outside the glyphs.
    ASSERT_GT(oracle.solidX, 0);

    // Taken before anything is drawn: with no rendering cached yet, the effect bounds have to
    // equal the device bounds exactly. The same call after drawing answers from pixels instead.
    FRect before;
    text->GetBounds(CDbElement::kEffectBounds, before);
    ExpectNearRect(before, text->GetDeviceBounds(), 0);

    TRkPtr<CDbImage> canvas = RenderOnCanvas(*text);
    // Anti-aliased edges reach at most one pixel past the exact outline.
    FRect drawn = AlphaBounds(*canvas);
    ExpectNearRect(drawn, oracle.bounds, 1.0);
    // Alpha sits in the top byte, and 0xF0 of 255 leaves a little room for a rasterizer that
    // rounds coverage differently from FreeType. The colour check that follows masks alpha off.
    EXPECT_GE(canvas->GetPixel(oracle.solidX, oracle.solidY) >> 24, 0xF0u);
    EXPECT_EQ(canvas->GetPixel(oracle.solidX, oracle.solidY) & 0xFFFFFF, 0u) << "the default fill is black";

    // With a rendering cached, the bounds are its pixels: the glyphs' union
    // within a pixel.
    FRect after;
    text->GetBounds(CDbElement::kEffectBounds, after);
    ExpectNearRect(after, oracle.bounds, 1.0);
}

TEST(TextRender, PicksWhereItsGlyphsAre) {
    TRkPtr<CDbText> text = MakeHi();
    const OracleLine oracle = Oracle(u"Hi", kLeft, kBaseline);
    // Picks use a rectangle, so a point is one whose opposite corners coincide.
    const auto point = [](double x, double y) { return FRect{float(x), float(y), float(x), float(y)}; };
    // Adding 0.5 aims at the centre of the solid pixel. The miss at (390, 190) lies 90 to the
    // right of the text box and 10 below it.
    EXPECT_TRUE(text->HitTest(point(oracle.solidX + 0.5, oracle.solidY + 0.5), nullptr, nullptr, nullptr, 0, 0));
    EXPECT_FALSE(text->HitTest(point(390, 190), nullptr, nullptr, nullptr, 0, 0));

    // The point is inside the glyph that was just hit, so the refusal can come from visibility
    // alone.
    text->SetVisible(false);
    EXPECT_FALSE(text->HitTest(point(oracle.solidX, oracle.solidY), nullptr, nullptr, nullptr, 0, 0));
}

TEST(TextRender, WarpedPixelsLandWhereTransformedOutlinesDo) {
    // Mode 0 draws the outlines through the transform, mode 1 warps the
    // plain rendering; both must put the text in the same place.
    CMatrix3x3 rotation;
    rotation.SetRotation(20.0 * 3.14159265358979 / 180.0);
    CMatrix3x3 turn;
    // The rotation turns about the origin, which could carry glyphs near the left or top edge to
    // negative coordinates. The shift by (120, 10) keeps the turned text on the canvas, so neither
    // mode's bounds are cut off.
    turn.SetProduct(rotation, CMatrix3x3(1, 0, 0, 0, 1, 0, 120, 10, 1));
    // Stroked and filled (the solid look in both places, fill on top), the
    // text goes through its glyph group in either mode.
    for (const bool stroked : {false, true}) {
        SCOPED_TRACE(stroked ? "stroked and filled" : "filled");
        FRect bounds[2];
        for (int32_t mode = 0; mode < 2; ++mode) {
            SCOPED_TRACE(mode);
            // Each mode gets a fresh text, so nothing cached while drawing in mode 0 can be reused
            // in mode 1.
            TRkPtr<CDbText> text = MakeHi(u"HiH");
            if (stroked) {
                CDbPathAttributes attributes;
                attributes.brushLook = CDbFillPathLook::CreateSolid();
                attributes.fillOverStroke = 1;
                // The flags name the two fields filled in above. The fill look is left out of the
                // call, as nothing was assigned to it in this attributes object.
                text->SetPathAttributes(attributes, CDbPathAttributes::kBrushLook | CDbPathAttributes::kFillOverStroke,
                                        1);
            }
            text->SetTransform(turn);
            text->SetVarXformMode(mode);
            bounds[mode] = AlphaBounds(*RenderOnCanvas(*text));
            EXPECT_FALSE(UGeom::RectIsInverted(bounds[mode]));
            // Three cells of 24.08 make a line of about 72 before turning, so 50 is well below the
            // real width. Without this check two blank renderings could agree with each other and
            // pass.
            EXPECT_GT(bounds[mode].right - bounds[mode].left, 50.0f) << "something was drawn";
        }
        // Mode 1 resamples pixels that were already anti-aliased, which can spread edges further
        // than drawing the outlines does, so the tolerance is 2 instead of 1.
        ExpectNearRect(bounds[1], bounds[0], 2.0);
    }
}

TEST(TextRender, PlainModeDrawsTheBlackRendering) {
    TRkPtr<CDbText> text = MakeHi();
    // A red fill is set on purpose: the exact black expected below then proves that mode 1 does
    // not use the text's own colour.
    text->SetFillColor(0xFFFF0000, CDbText::kScopeWholeText);
    const OracleLine oracle = Oracle(u"Hi", kLeft, kBaseline);
    TRkPtr<CDbImage> plain = RenderOnCanvas(*text, CPlainMode::Create());
    ExpectNearRect(AlphaBounds(*plain), oracle.bounds, 1.0);
    EXPECT_EQ(plain->GetPixel(oracle.solidX, oracle.solidY), 0xFF000000u);
    // The plain rendering stays on the text after drawing. This is asserted first, as the later
    // check that invalidation drops it would mean nothing if there had been no rendering.
    ASSERT_TRUE(text->GetRenderedImage());
    text->InvalidateLayout(false);
    EXPECT_FALSE(text->GetRenderedImage()) << "invalidation drops the rendering";
}

TEST(TextRender, CoverageOfTheFilledGlyphs) {
    TRkPtr<CDbText> text = MakeHi();
    const OracleLine oracle = Oracle(u"Hi", kLeft, kBaseline);
    // Alpha only (mode bit 0): a fill look answers through its pixels.
    TRkPtr<CDbMask> coverage = text->RenderCoverageMask(nullptr, CDbElement::kMaskAlphaOnly, -1, nullptr);
    ASSERT_TRUE(coverage);
    uint8_t value = 0;
    // A rectangle one pixel wide and high, with right and bottom exclusive, so GetValues fills the
    // single byte passed to it.
    const IRect pixel = {oracle.solidX, oracle.solidY, oracle.solidX + 1, oracle.solidY + 1};
    coverage->GetValues(pixel, &value, 1);
    EXPECT_GE(value, 0xF0);
    // 0xAB marks the byte as untouched. Five pixels below the glyphs may lie outside the mask, so
    // the test accepts either a written 0 or a buffer left as it was.
    uint8_t outside = 0xAB;
    const IRect far = {oracle.solidX, int32_t(oracle.bounds.bottom) + 5, oracle.solidX + 1,
                       int32_t(oracle.bounds.bottom) + 6};
    coverage->GetValues(far, &outside, 1);
    EXPECT_TRUE(outside == 0 || outside == 0xAB) << "nothing below the glyphs";
}

TEST(TextRender, EmptyTextDrawsNothingAndKeepsItsData) {
    TRkPtr<CDbText> text = CDbText::New();
    TRkPtr<CDbImage> canvas;
    EXPECT_NO_THROW(canvas = RenderOnCanvas(*text));
    EXPECT_TRUE(UGeom::IntRectIsEmpty(UImageUtils::CalcAlphaBounds(*canvas, 0)));
    EXPECT_NO_THROW(RenderOnCanvas(*text, CPlainMode::Create()));
    // Asking directly for the text image throws when there are no glyphs, whereas the two renders
    // above go through without an exception. Callers have to treat the two routes differently.
    EXPECT_THROW(text->RenderTextImage(), EOutOfMem) << "no glyph group";
    // An empty text keeps its box: ink is the box, grown by 2.
    text->UpdateLayout();
    ExpectNearRect(text->GetInkBounds(), {0, 0, 100, 100}, 0);
    ExpectNearRect(text->GetGrownInkBounds(), {-2, -2, 102, 102}, 0);
    EXPECT_EQ(text->GetCharCount(), 0u);
}

TEST(TextRender, DrawIntoCachesACopyOfWhatItDrew) {
    TRkPtr<CDbText> text = MakeHi();
    TRkPtr<CDbImage> target = CDbImage::Create(kCanvas, 0x00FFFFFF);
    text->DrawInto(*target, nullptr, 0);
    TRkPtr<CDbImage> cached = text->GetMaskedImageCache();
    ASSERT_TRUE(cached);
    // The cache must be an image of its own. If it shared pixels with the target, the green fill
    // below would show up in it and the colour check would read 0x00FF00 instead of 0.
    EXPECT_NE(cached.Get(), target.Get());
    const OracleLine oracle = Oracle(u"Hi", kLeft, kBaseline);
    // Later work on the target leaves the rendering as drawn.
    target->FillRect(kCanvas, 0xFF00FF00, 1, nullptr);
    EXPECT_GE(cached->GetPixel(oracle.solidX, oracle.solidY) >> 24, 0xF0u);
    EXPECT_EQ(cached->GetPixel(oracle.solidX, oracle.solidY) & 0xFFFFFF, 0u);
}

TEST(TextCopies, CopyFromTakesTheTextAndRefusesOtherElements) {
    TRkPtr<CStoringText> source = CStoringText::Create();
    source->StyleRecordAt(0).SetFontName(CRkString::FromText(u"DejaVu Sans Mono"));
    // Two runs that differ only in weight: indices 0 and 1 are regular, 2 and 3 bold. Checking
    // indices 1 and 3 on the clone shows that style runs are copied along with the characters.
    Append(*source, u"ab", BoldChange(false));
    Append(*source, u"cd", BoldChange(true));
    // Gives the typing style an attribute so that the later check on the clone can tell a cleared
    // style from one that was empty to begin with.
    source->GetTypingStyle().SetItalic(true);
    source->SetSelection(1, 3);
    source->SetOrientation(2);
    TRkPtr<CFakePathLook> marker = CFakePathLook::Create();
    // The fake look serves purely as a recognisable object. The clone is expected to return this
    // very pointer together with its rectangle, so the rendering is shared and not duplicated.
    source->StoreCachedRendering(marker, nullptr, {1, 2, 3, 4});

    TRkPtr<CDbText> copy = RkCast<CDbText>(source->Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(CodesOf(*copy), u"abcd");
    EXPECT_TRUE(copy->ResolvedStyleAt(3).bold);
    EXPECT_FALSE(copy->ResolvedStyleAt(1).bold);
    EXPECT_EQ(copy->GetSelectionStart(), 1u);
    EXPECT_EQ(copy->GetSelectionEnd(), 3u);
    EXPECT_EQ(copy->GetOrientation(), 2);
    EXPECT_TRUE(copy->GetTypingStyle().HasNoAttributes()) << "typing style cleared";
    FRect rect;
    EXPECT_EQ(copy->GetCachedRendering(rect).Get(), static_cast<IRkObject*>(marker.Get()));
    EXPECT_EQ(rect.right, 3.0f);
    copy->InvalidateLayout(true);
    EXPECT_FALSE(copy->GetCachedRendering(rect)) << "invalidation drops the stored rendering";

    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 4, 4}, 0xFF000000);
    TRkPtr<CDbText> target = MakeHi();
    // An image is a document element but not a text, so the copy is refused with an exception, and
    // the target must still hold its characters afterwards.
    EXPECT_THROW(target->CopyFrom(*image, nullptr, 0), EBadParamType);
    EXPECT_EQ(CodesOf(*target), u"Hi");
}

TEST(TextCopies, CopyWithAMatrixTransformsHandlesAndLooksUnlessModeOne) {
    CMatrix3x3 scale;
    scale.SetScale(2.0, 3.0);
    for (int32_t mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode);
        TRkPtr<CDbText> text = MakeHi();
        TRkPtr<CFakePathLook> fill = CFakePathLook::Create();
        CDbPathAttributes attributes;
        attributes.fillLook = fill;
        text->SetPathAttributes(attributes, CDbPathAttributes::kFillLook, 1);
        // Under a scale of 2 by 3, the handle (4, 1) moves to x = 8 and (1, 5) to y = 15 in mode
        // 0. In mode 1 both keep their old coordinates.
        text->SetFillHandles({1, 1}, {4, 1}, {1, 5});
        text->SetVarXformMode(mode);
        TRkPtr<CDbText> copy = CDbText::New();
        copy->CopyFrom(*text, &scale, 1);
        EXPECT_FALSE(copy->IsLayoutValid());
        FPoint origin, first, second;
        copy->GetFillHandles(origin, first, second);
        CDbPathAttributes copied;
        copy->GetPathAttributes(copied);
        // The fake look records what it was cloned from and with which matrix. Mode 0 must give a
        // clone made from the original with the scale, mode 1 the original object itself.
        const auto* look = dynamic_cast<const CFakePathLook*>(copied.fillLook.Get());
        ASSERT_NE(look, nullptr);
        if (mode == 0) {
            EXPECT_EQ(first.x, 8.0f);
            EXPECT_EQ(second.y, 15.0f);
            EXPECT_EQ(look->clonedFrom, fill.Get());
            EXPECT_EQ(look->cloneMatrix.m11, 3.0);
        } else {
            EXPECT_EQ(first.x, 4.0f) << "mode 1 leaves the handles";
            EXPECT_EQ(look, fill.Get()) << "and the looks";
        }
        // Checked outside the branch because the copy's transform takes the scale in both modes;
        // the mode decides only about handles and looks.
        CMatrix3x3 transform;
        copy->GetTransform(transform);
        EXPECT_EQ(transform.m00, 2.0);
        EXPECT_EQ(transform.m11, 3.0);
    }
}

TEST(TextCopies, OffsetMovesTheGlyphsByWholeUnits) {
    TRkPtr<CDbText> text = MakeHi();
    TRkPtr<CDbGroup> before = text->RenderOutlines(true, nullptr, false, nullptr);
    ASSERT_TRUE(before);
    FRect from;
    before->GetBounds(CDbElement::kOwnBounds, from);
    // Offsets round to the nearest whole unit: 0.4 becomes 0 and -0.6 becomes -1. The glyph bounds
    // and the reference point both have to show the rounded move.
    text->Offset(0.4, -0.6, 0);
    TRkPtr<CDbGroup> after = text->RenderOutlines(true, nullptr, false, nullptr);
    ASSERT_TRUE(after);
    FRect to;
    after->GetBounds(CDbElement::kOwnBounds, to);
    EXPECT_NEAR(to.left - from.left, 0.0, 1e-4);
    EXPECT_NEAR(to.top - from.top, -1.0, 1e-4);
    FPoint reference = text->GetReferencePoint();
    EXPECT_EQ(reference.y, -1.0f);
}

TEST(TextCopies, MoveUnderATransformGoesIntoTheTransform) {
    TRkPtr<CDbText> text = MakeHi();
    CMatrix3x3 scale;
    scale.SetScale(2.0, 2.0);
    text->SetTransform(scale);
    text->UpdateLayout();
    // Read after the layout is updated, so that the shift of 3 measured later comes from the move
    // alone.
    const FRect device = text->GetDeviceBounds();
    text->MoveBy(3.0, -4.0, false);
    CMatrix3x3 transform;
    text->GetTransform(transform);
    EXPECT_EQ(transform.m20, 3.0);
    EXPECT_EQ(transform.m21, -4.0);
    FRect box;
    text->GetBoxRect(box);
    EXPECT_EQ(box.left, kLeft) << "the box stays in the text's own space";
    EXPECT_EQ(text->GetDeviceBounds().left, device.left + 3.0f);
    EXPECT_TRUE(text->IsLayoutValid()) << "a move keeps the layout";
    // The inverse has to follow the move: undoing a scale of 2 and a shift of 3 gives -3 / 2 =
    // -1.5.
    EXPECT_EQ(text->GetTransformInverse().m20, -1.5);
}

TEST(TextPicking, ToleranceAndHiddenTexts) {
    // An empty text in the box (0, 0, 100, 100): DeviceBounds reach 102, the
    // default tolerance 5 more.
    TRkPtr<CDbText> text = CDbText::New();
    const auto at = [](float x, float y) { return FRect{x, y, x, y}; };
    EXPECT_TRUE(text->HitTest(at(104, 50), nullptr, nullptr, nullptr, 0, 0));
    EXPECT_TRUE(text->HitTest(at(105, 50), nullptr, nullptr, nullptr, 0, 0));
    EXPECT_FALSE(text->HitTest(at(106, 50), nullptr, nullptr, nullptr, 0, 0));

    TRkPtr<IVector> hidden = CVector::CreateEmpty();
    text->CollectHidden(*hidden);
    EXPECT_EQ(hidden->GetCount(), 0);
    text->SetVisible(false);
    // The same vector is passed again, so the count of 1 is this call's entry; the visible text
    // added none before.
    text->CollectHidden(*hidden);
    EXPECT_EQ(hidden->GetCount(), 1);
}

TEST(TextQuads, ControlQuadIsTheBoxGrownByFour) {
    TRkPtr<CDbText> text = CDbText::New();
    FQuad quad;
    text->GetControlQuad(quad);
    EXPECT_EQ(quad.p[0].x, -4.0f);
    EXPECT_EQ(quad.p[0].y, -4.0f);
    EXPECT_EQ(quad.p[2].x, 104.0f);
    EXPECT_EQ(quad.p[2].y, 104.0f);
    FRect own;
    text->GetBounds(CDbElement::kOwnBounds, own);
    ExpectNearRect(own, {-4, -4, 104, 104}, 0);
    EXPECT_FALSE(text->GetQuad(quad)) << "no transform";
    CMatrix3x3 scale;
    scale.SetScale(2.0, 0.5);
    text->SetTransform(scale);
    text->GetControlQuad(quad);
    // The margin of 4 is added in the text's own space and then transformed with the box: (100 +
    // 4) x 2 = 208 and (100 + 4) x 0.5 = 52. Adding it after the transform would give 204 and 54.
    EXPECT_EQ(quad.p[2].x, 208.0f);
    EXPECT_EQ(quad.p[2].y, 52.0f);
    EXPECT_TRUE(text->GetQuad(quad));
    CMatrix3x3 matrix;
    // Four coinciding corners span no area, so no matrix can map the text onto them and the call
    // reports false.
    EXPECT_FALSE(text->MapQuad(FQuad{{{3, 3}, {3, 3}, {3, 3}, {3, 3}}}, matrix)) << "a single point";
}

TEST(TextRender, NormalBlendDrawsTheTextAndTheClipWantsAStroke) {
    TRkPtr<CDbText> text = MakeHi();
    text->SetBlendMode(17);
    const OracleLine oracle = Oracle(u"Hi", kLeft, kBaseline);
    // Opaque white here, unlike the transparent canvas of the other tests, because a blend mode
    // shows its effect against a backdrop.
    TRkPtr<CDbImage> canvas = CDbImage::Create(kCanvas, 0xFFFFFFFF);
    CRenderParams params(kCanvas, canvas, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
    text->RenderNormalBlend(params);
    // Normal blending: black glyphs on white, not the inverting mode.
    EXPECT_EQ(canvas->GetPixel(oracle.solidX, oracle.solidY), 0xFF000000u);

    TRkPtr<CDbImage> clip = CDbImage::Create(kCanvas, 0x00FFFFFF);
    CRenderParams into(kCanvas, clip, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
    text->RenderIntoClip(into);
    EXPECT_TRUE(UGeom::IntRectIsEmpty(UImageUtils::CalcAlphaBounds(*clip, 0))) << "no stroke look: nothing";
}

TEST(TextOnPath, BoundsAreTheGlyphsAlongThePath) {
    const FRect frame = {30, 40, 130, 90};
    TRkPtr<CDbPath> path = BuildRectPath(frame, 0.0, nullptr, nullptr);
    const FRect box = {0, 0, 100, 100};
    // The path is passed next to a box of 100 by 100, but the glyphs follow the path: the ink
    // expected below starts at the frame's corner (30, 40), not at the box origin.
    TRkPtr<CDbText> text = CDbText::Create(&box, nullptr, nullptr, nullptr, nullptr, path, 0, 0.0);
    text->StyleRecordAt(0).SetFontName(CRkString::FromText(u"DejaVu Sans"));
    text->StyleRecordAt(0).SetPointSize(20.0);
    Append(*text, u"ab");
    text->UpdateLayout();
    // The rectangle starts at its top-left corner, going right: each glyph
    // stands on the top side, its ink from the pen on (pens 0 and the
    // advance of 'a' with the pair's kerning, which the face gives in units
    // of its cell height), from FreeType at 20 points.
    freetype_oracle::Face face(freetype_oracle::DejaVuSans(), 1000);
    const double scale = 20.0 / 1000.0 / 64.0;
    const FT_Size_Metrics& metrics = face.face->size->metrics;
    // Rounds ascender and descender up to whole pixels separately before adding them; adding 63
    // before the shift by 6 is a ceiling in 1/64 units. The descender is negative in FreeType,
    // hence the sign change.
    const double cell = double(((metrics.ascender + 63) >> 6) + ((-metrics.descender + 63) >> 6));
    FT_Vector kern = {0, 0};
    FT_Get_Kerning(face.face, FT_Get_Char_Index(face.face, u'a'), FT_Get_Char_Index(face.face, u'b'),
                   FT_KERNING_UNFITTED, &kern);
    FT_BBox a, b;
    ASSERT_TRUE(face.Load(u'a'));
    FT_Outline_Get_BBox(&face.face->glyph->outline, &a);
    // The advance scales from 1000 to 20 units per em. Kerning is rounded to a whole pixel first
    // and then divided by the cell height instead of 1000, so the two terms cannot share one
    // factor.
    const double advance = double(face.Advance()) / 1000.0 * 20.0 + double((kern.x + 32) >> 6) / cell * 20.0;
    ASSERT_TRUE(face.Load(u'b'));
    FT_Outline_Get_BBox(&face.face->glyph->outline, &b);
    // The left edge is exactly 30 because the first glyph's ink starts at its pen. For the same
    // reason the right edge adds the ink width of the second glyph, xMax - xMin, without its side
    // bearing.
    const FRect ink = {30.0f, float(40.0 - std::max(a.yMax, b.yMax) * scale),
                       float(30.0 + advance + (b.xMax - b.xMin) * scale), float(40.0 - std::min(a.yMin, b.yMin) * scale)};
    ExpectNearRect(text->GetInkBounds(), ink, 0.02);
    // The control quad of a text on a path is its ink with a margin of 4.
    FQuad quad;
    text->GetControlQuad(quad);
    EXPECT_NEAR(quad.p[0].x, ink.left - 4.0, 0.02);
    EXPECT_NEAR(quad.p[2].y, ink.bottom + 4.0, 0.02);
    EXPECT_FALSE(text->HasOnlyHardLineBreaks());

    // Scaled alike on both axes, the path itself is scaled.
    FQuad current;
    text->GetQuad(current);
    // Doubles the quad about its first corner: each point moves twice as far from p[0], so both
    // axes grow by the same factor. The 100 by 50 frame must then come back as 200 by 100.
    FQuad doubled = current;
    for (FPoint& p : doubled.p)
        p = {current.p[0].x + 2 * (p.x - current.p[0].x), current.p[0].y + 2 * (p.y - current.p[0].y)};
    EXPECT_TRUE(text->SetQuad(doubled));
    FRect scaled;
    TRkPtr<CDbPath> attached = text->GetAttachedPath();
    ASSERT_TRUE(attached);
    attached->GetBounds(CDbElement::kOwnBounds, scaled);
    EXPECT_NEAR(scaled.right - scaled.left, 200.0, 1e-3);
    EXPECT_NEAR(scaled.bottom - scaled.top, 100.0, 1e-3);
    EXPECT_NE(attached.Get(), path.Get()) << "a scaled copy";
}

TEST(TextRender, ThumbnailShowsTheText) {
    // The canvas is the render area, at 32 pixels a scale of 0.08: the
    // glyphs (about 10..60 by 20..55) land within the first 6 columns and
    // rows.
    TRkPtr<CDbDatabase> database = MakeCanvasDocument({0, 0, 400, 200});
    TRkPtr<CDbText> text = MakeHi();
    TRkPtr<CDbImage> thumbnail = text->GetThumbnail32(database.Get(), 0, 0);
    ASSERT_TRUE(thumbnail);
    uint32_t inked = 0;
    // The page of 400 by 200 fills 32 by 16 pixels of the thumbnail, so 16 rows cover it. The
    // glyphs reach about 60 x 0.08 = 4.8 across and 55 x 0.08 = 4.4 down.
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            const uint32_t alpha = thumbnail->GetPixel(x, y) >> 24;
            if (x >= 6 || y >= 6)
                EXPECT_EQ(alpha, 0u) << x << "," << y;
            else
                inked += alpha;
        }
    }
    // One opaque pixel sums to 255, so more than that means ink on at least two pixels. Summing
    // avoids depending on how the tiny glyphs are anti-aliased.
    EXPECT_GT(inked, 255u) << "the glyphs show";
}

TEST(TextRender, HostileGeometryFailsCleanly) {
    // A box, a size and transforms no document should hold: every route
    // either draws or refuses with an error of the library's family.
    const float huge = 1e30f;
    const double nan = std::nan("");
    const struct {
        const char* why;
        FRect box;
        double size;
        CMatrix3x3 transform;
    } kCases[] = {
        {"a box wider than any image", {0, 0, huge, 100}, 12.0, CMatrix3x3()},
        {"a huge point size", {0, 0, 100, 100}, 1e12, CMatrix3x3()},
        {"a not-a-number box", {0, 0, float(nan), 100}, 12.0, CMatrix3x3()},
        {"a not-a-number transform", {0, 0, 100, 100}, 12.0, CMatrix3x3(nan, 0, 0, 0, 1, 0, 0, 0, 1)},
        {"a transform blowing the text up", {0, 0, 100, 100}, 12.0, CMatrix3x3(1e12, 0, 0, 0, 1e12, 0, 0, 0, 1)},
        {"a singular transform", {0, 0, 100, 100}, 12.0, CMatrix3x3(0, 0, 0, 0, 0, 0, 0, 0, 1)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // Both transform modes are tried, since one puts the outlines through the matrix and the
        // other warps pixels, and extreme numbers reach different code in each.
        for (int32_t mode = 0; mode < 2; ++mode) {
            TRkPtr<CDbText> text =
                CDbText::Create(&c.box, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0.0);
            text->StyleRecordAt(0).SetFontName(CRkString::FromText(u"DejaVu Sans Mono"));
            text->StyleRecordAt(0).SetPointSize(c.size);
            Append(*text, u"Hi there");
            text->SetTransform(c.transform);
            text->SetVarXformMode(mode);
            // Swallows errors of the library's family and nothing else. Any other exception leaves
            // the test body and is reported as a failure.
            const auto cleanly = [&](auto&& work) {
                try {
                    work();
                } catch (const EZelErr&) {
                }
            };
            // The five routes share one text, so each later route also runs on whatever state the
            // previous one left, including after it stopped with an error.
            cleanly([&] { RenderOnCanvas(*text); });
            cleanly([&] { RenderOnCanvas(*text, CPlainMode::Create()); });
            cleanly([&] { text->HitTest({5, 5, 5, 5}, nullptr, nullptr, nullptr, 0, 0); });
            cleanly([&] { text->RenderCoverageMask(nullptr, 1, -1, nullptr); });
            FRect bounds;
            cleanly([&] { text->GetBounds(CDbElement::kOwnBounds, bounds); });
        }
    }
}

}  // namespace
