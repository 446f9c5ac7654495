/*
 * Tests how a text surface turns glyphs into a coverage mask. Most cases run Setup, put ink into
 * the surface's bitmap with DrawChar or by writing its bits, then read MakeMask back as bytes,
 * where 0 is bare paper and 255 full ink. The expected values come from hand-worked blocks, from
 * FreeType's own grey rendering, or from the platform drawing the same character directly. Further
 * cases cover measuring, sizes that Setup refuses, and painting the mask through a fill look.
 */
#include "document/text/text_raster_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "document/bitmap/image.h"
#include "document/path/path.h"
#include "document/path/path_look_fakes.h"
#include "document/path_attributes.h"
#include "framework/core/errors.h"
#include "platform/text_gdi.h"
#include "raster/mask.h"
#include "support/freetype_oracle.h"

namespace {

TRkPtr<CRkString> DejaVu() {
    return CRkString::FromText(u"DejaVu Sans");
}

// The rows point into the surface's live bitmap: PaintBlock writes through them and MakeMask then
// sees the change. Do not use them after the surface is gone.
platform::BitmapPixels Pixels(const CTextRasterSurface& surface) {
    platform::BitmapPixels pixels;
    EXPECT_TRUE(platform::GetBitmapPixels(surface.GetBitmap(), pixels));
    return pixels;
}

// Packs the rows without padding, since the stride passed is the width itself; pixel (x, y) is at
// y * width + x.
std::vector<uint8_t> MaskValues(const CDbMask& mask) {
    const IRect bounds = mask.GetBounds();
    const int32_t width = bounds.right - bounds.left;
    std::vector<uint8_t> values(size_t(width) * size_t(bounds.bottom - bounds.top));
    mask.GetValues(bounds, values.data(), uint32_t(width));
    return values;
}

// Antialiased modes 0, 1 and 2 end at factor 4 even when 8 or 16 is asked; mode 4 keeps 8 and 16
// but turns 6 into 4. Mode 3 and the plain cases are not oversampled, so their bitmap stays 7 by 3
// whatever GetFactor says. Mode 4 with factor 8 gives 56 by 24.
TEST(TextRasterSetup, FactorModeAndDepth) {
    constexpr struct {
        bool antialias;
        int32_t mode, factor;
        bool oversampled;
        int32_t wantFactor, bits;
    } kCases[] = {
        {true, 0, 8, true, 4, 1},  {true, 1, 16, true, 4, 1}, {true, 2, 4, true, 4, 1},
        {true, 4, 6, true, 4, 1},  {true, 4, 8, true, 8, 1},  {true, 4, 16, true, 16, 1},
        {true, 3, 8, false, 4, 32}, {false, 1, 4, false, 4, 1}, {false, 4, 16, false, 16, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.factor);
        CTextRasterSurface surface;
        surface.Setup(c.antialias, c.mode, {0, 0}, 7, 3, c.factor, 192, 64);
        EXPECT_EQ(surface.IsOversampled(), c.oversampled);
        EXPECT_EQ(surface.GetFactor(), c.wantFactor);
        const platform::BitmapPixels pixels = Pixels(surface);
        EXPECT_EQ(pixels.bitCount, c.bits);
        const int32_t scale = c.oversampled ? c.wantFactor : 1;
        EXPECT_EQ(pixels.width, 7 * scale);
        EXPECT_EQ(pixels.height, 3 * scale);
        // Cleared to white.
        EXPECT_EQ(pixels.rows[0], 0xFF);
    }
}

// A surface starts with no bitmap, and each call that needs one must throw instead of touching a
// null handle.
TEST(TextRasterSetup, WithoutABitmapEverythingIsOutOfMemory) {
    CTextRasterSurface surface;
    EXPECT_THROW(surface.Clear(), EOutOfMem);
    EXPECT_THROW(surface.DrawChar(DejaVu().Get(), 0, u'A', 10, 0, 0, 1.0, false), EOutOfMem);
    EXPECT_THROW(surface.MeasureChar(DejaVu().Get(), 0, u'A', 10, 1.0), EOutOfMem);
    EXPECT_THROW(surface.MakeMask(), EOutOfMem);
    // Sides a bitmap cannot have, as document geometry may ask.
    EXPECT_THROW(surface.Setup(true, 0, {0, 0}, 0, 5, 4, 0, 0), EOutOfMem);
    EXPECT_THROW(surface.Setup(true, 0, {0, 0}, 5, -3, 4, 0, 0), EOutOfMem);
    // The limit applies to the scaled side: 5000 × 16 = 80000 subpixels is refused, although 5000
    // alone is below the 65536 accepted further down.
    EXPECT_THROW(surface.Setup(true, 4, {0, 0}, 5000, 5, 16, 0, 0), EOutOfMem);
    EXPECT_THROW(surface.Setup(false, 0, {0, 0}, 70000, 5, 4, 0, 0), EOutOfMem);
    EXPECT_EQ(surface.GetBitmap(), nullptr);
    // The refused calls leave the surface usable, and a side of 65536 is still allowed.
    surface.Setup(false, 0, {0, 0}, 65536, 1, 4, 0, 0);
    EXPECT_NE(surface.GetBitmap(), nullptr);
}

// One output pixel's block with `white` of its subpixels white (set), the
// rest black; a second, black pixel beside it.
void PaintBlock(CTextRasterSurface& surface, int32_t white) {
    const platform::BitmapPixels pixels = Pixels(surface);
    const int32_t factor = surface.GetFactor();
    for (int32_t y = 0; y < pixels.height; ++y)
        std::memset(pixels.rows + y * pixels.rowBytes, 0, pixels.rowBytes);
    // Fills the block row by row from the top left, the leftmost pixel in the highest bit. With
    // factor 4 and white = 8 the two top rows get 0xF0. white must not exceed factor × factor, or
    // y runs past the bitmap's last row.
    for (int32_t i = 0; i < white; ++i) {
        const int32_t x = i % factor, y = i / factor;
        pixels.rows[y * pixels.rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
}

// In mode 0 the wanted values equal 16 per black subpixel, held at 255: 14 black give 224, 8 give
// 128, and 16 would give 256, hence 255. Mode 1 agrees at the half but lifts 14 black to 248. In
// mode 4 the fraction is dropped, so 127.875 becomes 127.
TEST(TextRasterMask, CoverageOfHandSetBlocks) {
    constexpr struct {
        int32_t mode, factor, white;
        uint8_t want;
        const char* why;
    } kCases[] = {
        {0, 4, 0, 255, "a full block"},
        {1, 4, 0, 255, "a full block"},
        {2, 4, 0, 255, "a full block"},
        {4, 4, 0, 255, "a full block"},
        {4, 16, 0, 255, "a full block"},
        {0, 4, 8, 128, "half white, linear"},
        {1, 4, 8, 128, "half white, curve"},
        {0, 4, 2, 224, "two white, linear"},
        {1, 4, 2, 248, "two white, curve"},
        {0, 4, 16, 0, "all white"},
        {4, 8, 0, 255, "factor 8, none white"},
        {4, 8, 64, 0, "factor 8, all white"},
        // Default levels at k = 32 of 64: 127.875.
        {4, 8, 32, 127, "factor 8, half white"},
        // k = 128 of 256: t = 1/2.
        {4, 16, 128, 127, "factor 16, half white"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.why << " mode " << c.mode << " factor " << c.factor);
        CTextRasterSurface surface;
        surface.Setup(true, c.mode, {0, 0}, 2, 1, c.factor, 192, 64);
        PaintBlock(surface, c.white);
        const std::vector<uint8_t> values = MaskValues(*surface.MakeMask());
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(values[0], c.want);
        // At factor 4 both pixels share each byte, so a block read that strays into its
        // neighbour's bits shows up here.
        EXPECT_EQ(values[1], 255) << "the black pixel beside it";
    }
}

TEST(TextRasterMask, EvenPixelsReadTheHighNibble) {
    CTextRasterSurface surface;
    // Three pixels at factor 4 are 12 subpixels, so the last block ends in the middle of a byte.
    surface.Setup(true, 0, {0, 0}, 3, 1, 4, 0, 0);
    const platform::BitmapPixels pixels = Pixels(surface);
    // Pixel 0 all white (high nibble of byte 0), pixel 1 black, pixel 2
    // one white column (the high nibble of byte 1 holds 0b1000).
    for (int32_t y = 0; y < 4; ++y) {
        pixels.rows[y * pixels.rowBytes] = 0xF0;
        pixels.rows[y * pixels.rowBytes + 1] = 0x80;
    }
    const std::vector<uint8_t> values = MaskValues(*surface.MakeMask());
    // Pixel 2 has 4 of 16 subpixels white, and the 12 black ones give 12 × 16 = 192.
    EXPECT_EQ(values, (std::vector<uint8_t>{0, 255, 192}));
}

// FreeType's grey rendering of the characters at the given pen positions,
// the coverage of overlapping glyphs added and held at 255.
std::vector<int> FreeTypeCoverage(const std::u16string& text, const std::vector<IPoint>& pens, int em, int width,
                                  int height) {
    freetype_oracle::Face face(freetype_oracle::DejaVuSans(), em);
    std::vector<int> coverage(size_t(width * height));
    for (size_t i = 0; i < text.size(); ++i) {
        EXPECT_TRUE(face.Load(text[i]));
        EXPECT_EQ(FT_Render_Glyph(face.face->glyph, FT_RENDER_MODE_NORMAL), 0);
        const FT_Bitmap& bitmap = face.face->glyph->bitmap;
        const int left = pens[i].x + face.face->glyph->bitmap_left;
        // bitmap_top counts upward from the baseline while rows here count downward, hence the
        // minus.
        const int top = pens[i].y - face.face->glyph->bitmap_top;
        for (int y = 0; y < int(bitmap.rows); ++y)
            for (int x = 0; x < int(bitmap.width); ++x) {
                const int px = left + x, py = top + y;
                // Clips each glyph to the canvas, so a pen near the border cannot write outside
                // the vector.
                if (px >= 0 && py >= 0 && px < width && py < height) {
                    int& value = coverage[size_t(py * width + px)];
                    // Steps by pitch, since a FreeType row may be longer than its width. Adding
                    // with a cap lets neighbouring glyphs that touch share a pixel without passing
                    // 255.
                    value = std::min(255, value + bitmap.buffer[y * bitmap.pitch + x]);
                }
            }
    }
    return coverage;
}

TEST(TextRasterMask, OversampledCoverageAgreesWithFreeTypesGreyRendering) {
    const std::u16string text = u"Ag&Wo";
    const std::vector<IPoint> pens = {{3, 30}, {27, 30}, {47, 30}, {75, 30}, {107, 30}};
    constexpr int kEm = 28, kWidth = 130, kHeight = 40;
    const std::vector<int> want = FreeTypeCoverage(text, pens, kEm, kWidth, kHeight);
    // Levels 170 and 85 make the custom table the straight ramp; each factor
    // counts subpixels of its block, so its error is about one block step
    // plus where the 1-bit rasteriser's pixel-centre rule parts from exact
    // area coverage along an edge.
    constexpr struct { int32_t mode, factor; int maxDifference; double meanDifference; } kCases[] = {
        {4, 16, 24, 0.6}, {4, 8, 32, 0.8}, {0, 4, 48, 1.5}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.factor);
        CTextRasterSurface surface;
        // The origin (1, 2) is added back to each pen in DrawChar below, so the glyphs land where
        // FreeType put them only if the surface subtracts it.
        surface.Setup(true, c.mode, {1.0f, 2.0f}, kWidth, kHeight, c.factor, 170, 85);
        for (size_t i = 0; i < text.size(); ++i)
            surface.DrawChar(DejaVu().Get(), 0, text[i], kEm, float(pens[i].x + 1), float(pens[i].y + 2), 1.0, false);
        const std::vector<uint8_t> got = MaskValues(*surface.MakeMask());
        ASSERT_EQ(got.size(), want.size());
        double total = 0.0;
        int worst = 0, inked = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const int difference = std::abs(int(got[i]) - want[i]);
            worst = std::max(worst, difference);
            total += difference;
            // Counts the well-inked pixels of the reference: two blank images would agree
            // perfectly, and the check for more than 300 rules that out.
            inked += want[i] > 128;
        }
        EXPECT_LE(worst, c.maxDifference);
        EXPECT_LE(total / double(got.size()), c.meanDifference);
        EXPECT_GT(inked, 300);
    }
}

TEST(TextRasterMask, PlainOneBitMaskIsTheGlyphsPixels) {
    CTextRasterSurface surface;
    // 21 is not a multiple of 8, so each bitmap row ends in padding bits that must not reach the
    // mask.
    surface.Setup(false, 0, {0, 0}, 21, 18, 4, 0, 0);
    surface.DrawChar(DejaVu().Get(), 0, u'H', 16.0, 2.0f, 15.0f, 1.0, false);
    const platform::BitmapPixels pixels = Pixels(surface);
    const std::vector<uint8_t> values = MaskValues(*surface.MakeMask());
    ASSERT_EQ(values.size(), size_t(21 * 18));
    int inked = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 21; ++x) {
            // The rows are read after MakeMask, so the comparison also relies on MakeMask leaving
            // the bitmap as drawn.
            const bool white = pixels.rows[y * pixels.rowBytes + x / 8] & (0x80 >> (x % 8));
            inked += !white;
            ASSERT_EQ(values[size_t(y * 21 + x)], white ? 0 : 255) << x << "," << y;
        }
    EXPECT_GT(inked, 20);
}

TEST(TextRasterMask, DeviceModeIsThePlainInvertedLuminance) {
    constexpr int kEm = 24, kWidth = 40, kHeight = 30;
    const std::vector<int> want = FreeTypeCoverage(u"e", {{6, 22}}, kEm, kWidth, kHeight);
    CTextRasterSurface surface;
    // Factor 4 is passed but this mode does not oversample, so the mask has one value per bitmap
    // pixel and can be set against FreeType's grey directly.
    surface.Setup(true, CTextRasterSurface::kModeDevice, {0, 0}, kWidth, kHeight, 4, 0, 0);
    surface.DrawChar(DejaVu().Get(), 0, u'e', kEm, 6.0f, 22.0f, 1.0, false);
    const std::vector<uint8_t> got = MaskValues(*surface.MakeMask());
    ASSERT_EQ(got.size(), want.size());
    // Grey 255 − c read back through the luminance weights: c within their
    // rounding.
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want[i], 2) << i;
}

// The 1-bit bitmap of one character drawn by the platform at (x, y).
std::vector<uint8_t> PlatformBits(int32_t width, int32_t height, int em, char16_t code,
                                  std::initializer_list<IPoint> places) {
    platform::LogFont log;
    // A negative height asks for the em size; a positive one would mean the cell height and give
    // smaller glyphs.
    log.height = -em;
    std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), log.faceName);
    platform::HFont font = platform::CreateFontIndirect(log);
    platform::HDc dc = platform::CreateCompatibleDC(nullptr);
    // In GDI a fresh memory DC holds a monochrome bitmap, so a bitmap compatible with it has one
    // bit per pixel, as the surface's has.
    platform::HBitmap bitmap = platform::CreateCompatibleBitmap(dc, width, height);
    platform::HGdiObj previous = platform::SelectObject(dc, bitmap);
    platform::FillWhite(dc);
    for (const IPoint& place : places)
        platform::DrawChar(dc, font, place.x, place.y, code);
    platform::BitmapPixels pixels;
    platform::GetBitmapPixels(bitmap, pixels);
    // Copies the bytes now, because pixels.rows points into the bitmap deleted below.
    std::vector<uint8_t> bits(pixels.rows, pixels.rows + pixels.rowBytes * pixels.height);
    // The bitmap must be out of the DC before it is deleted, so the previous one goes back first.
    platform::SelectObject(dc, previous);
    platform::DeleteObject(bitmap);
    platform::DeleteDC(dc);
    platform::DeleteFont(font);
    return bits;
}

// Whole rows are copied, padding included, so a comparison with PlatformBits also needs equal row
// lengths and equal padding bits.
std::vector<uint8_t> SurfaceBits(const CTextRasterSurface& surface) {
    const platform::BitmapPixels pixels = Pixels(surface);
    return std::vector<uint8_t>(pixels.rows, pixels.rows + pixels.rowBytes * pixels.height);
}

// The second case pins the order of steps: rounding the plain position (5.1, 19.6) to (5, 20)
// before scaling by 4 would give (20, 80), not (20, 78). In the first case, cutting 19.6 instead
// of rounding it would give 19.
TEST(TextRasterDraw, PositionsRoundAfterTheOriginAndFactor) {
    {
        // Plain: (15.4 − 10.3, 40.2 − 20.6) rounds to (5, 20).
        CTextRasterSurface surface;
        surface.Setup(false, 0, {10.3f, 20.6f}, 40, 30, 4, 0, 0);
        surface.DrawChar(DejaVu().Get(), 0, u'k', 16.0, 15.4f, 40.2f, 1.0, false);
        EXPECT_EQ(SurfaceBits(surface), PlatformBits(40, 30, 16, u'k', {{5, 20}}));
    }
    {
        // Oversampled by 4: (61.6 − 41.2, 160.8 − 82.4) rounds to (20, 78),
        // the font at the em 64.
        CTextRasterSurface surface;
        surface.Setup(true, 0, {10.3f, 20.6f}, 40, 30, 4, 0, 0);
        surface.DrawChar(DejaVu().Get(), 0, u'k', 16.0, 15.4f, 40.2f, 1.0, false);
        EXPECT_EQ(SurfaceBits(surface), PlatformBits(160, 120, 64, u'k', {{20, 78}}));
    }
    {
        // Mode 2 strikes again one subpixel left and one down.
        CTextRasterSurface surface;
        surface.Setup(true, CTextRasterSurface::kModeDoubleStrike, {0, 0}, 20, 20, 4, 0, 0);
        surface.DrawChar(DejaVu().Get(), 0, u'l', 12.0, 5.0f, 15.0f, 1.0, false);
        // (5, 15) × 4 is (20, 60), and 12 × 4 gives the em 48; y grows downward, so the second
        // strike is at (19, 61).
        EXPECT_EQ(SurfaceBits(surface), PlatformBits(80, 80, 48, u'l', {{20, 60}, {19, 61}}));
    }
}

// Oversampled text is measured with the enlarged font and scaled back, which can differ from the
// advance at the small size. An advance of 50 at em 52, for instance, is 12.5 and becomes 13.
TEST(TextRasterMeasure, AdvancesInDocumentUnits) {
    freetype_oracle::Face at13(freetype_oracle::DejaVuSans(), 13);
    freetype_oracle::Face at52(freetype_oracle::DejaVuSans(), 52);
    CTextRasterSurface plain;
    plain.Setup(false, 0, {0, 0}, 4, 4, 4, 0, 0);
    CTextRasterSurface oversampled;
    oversampled.Setup(true, 0, {0, 0}, 4, 4, 4, 0, 0);
    for (char16_t code : std::u16string(u"mil@")) {
        SCOPED_TRACE(char(code));
        ASSERT_TRUE(at13.Load(code) && at52.Load(code));
        EXPECT_EQ(plain.MeasureChar(DejaVu().Get(), 0, code, 13.0, 1.0), double(at13.Advance()));
        // The advance at 4 × 13 over 4, rounded half away.
        EXPECT_EQ(oversampled.MeasureChar(DejaVu().Get(), 0, code, 13.0, 1.0),
                  std::floor(at52.Advance() / 4.0 + 0.5));
    }
}

TEST(TextRasterMeasure, SqueezeKeepsAWidthOfAtLeastOne) {
    // The em at which DejaVu Sans's average width is 5.
    const TRkPtr<CRkString> face = DejaVu();
    int em = 1;
    platform::TextMetric metrics;
    // Takes the first em whose average width is 5, so the test does not fix a size that depends on
    // the font's metrics.
    for (; em < 40; ++em) {
        platform::LogFont log;
        log.height = -em;
        std::u16string name = u"DejaVu Sans";
        std::copy(name.begin(), name.end(), log.faceName);
        platform::HFont font = platform::CreateFontIndirect(log);
        platform::GetTextMetrics(font, metrics);
        platform::DeleteFont(font);
        if (metrics.aveCharWidth == 5)
            break;
    }
    // The loop also ends at 40 without a match, so this stops the test before it works with a
    // wrong em.
    ASSERT_EQ(metrics.aveCharWidth, 5);
    // 5 × 0.1 = 0.5 rounds to 1; the font squeezed to width 1.
    platform::LogFont squeezed;
    squeezed.height = -em;
    // A LogFont width of 0 means the font's natural width. Were 5 × 0.01 = 0.05 rounded to 0, the
    // glyph would come out unsqueezed, hence the floor of 1.
    squeezed.width = 1;
    std::u16string name = u"DejaVu Sans";
    std::copy(name.begin(), name.end(), squeezed.faceName);
    platform::HFont font = platform::CreateFontIndirect(squeezed);
    int32_t extent = 0, height = 0;
    ASSERT_TRUE(platform::GetCharExtent(font, u'W', extent, height));
    platform::DeleteFont(font);
    CTextRasterSurface surface;
    surface.Setup(false, 0, {0, 0}, 4, 4, 4, 0, 0);
    EXPECT_EQ(surface.MeasureChar(face.Get(), 0, u'W', em, 0.1), double(extent));
    EXPECT_EQ(surface.MeasureChar(face.Get(), 0, u'W', em, 0.01), double(extent)) << "0.05 also becomes 1";
}

TEST(TextRasterFlush, PaintsTheMaskWithTheFillLook) {
    const TRkPtr<CFakePathLook> look = CFakePathLook::Create();
    CDbPathAttributes attributes;
    attributes.fillLook = look;
    attributes.fillColor = 0xFF336699;
    const TRkPtr<CDbPath> shape = CDbPath::Create();
    const TRkPtr<CDbImage> target = CDbImage::Create(IRect{0, 0, 50, 50}, 0);
    // The fractions and the negative top tell flooring from truncation: 3.7 gives 3 either way,
    // but -2.2 must give -3, not -2.
    const FRect bounds{3.7f, -2.2f, 20.0f, 20.0f};
    const FPoint reference{4.0f, 5.0f};
    CTextRasterSurface surface;
    surface.Setup(true, 0, {0, 0}, 10, 8, 4, 0, 0);
    surface.DrawChar(DejaVu().Get(), 0, u'H', 8.0, 1.0f, 7.0f, 1.0, false);
    // Anything missing paints nothing.
    surface.FlushToImage(target.Get(), shape.Get(), &bounds, &attributes, nullptr, 7, false);
    surface.FlushToImage(nullptr, shape.Get(), &bounds, &attributes, &reference, 7, false);
    EXPECT_TRUE(look->fillImageCalls.empty());
    // Taken before the flush, because the flush leaves the surface white.
    const std::vector<uint8_t> drawn = MaskValues(*surface.MakeMask());
    surface.FlushToImage(target.Get(), shape.Get(), &bounds, &attributes, &reference, 7, true);
    ASSERT_EQ(look->fillImageCalls.size(), 1u);
    const auto& call = look->fillImageCalls[0];
    // The mask is moved to the floored corner of the bounds but keeps the 10 columns given to
    // Setup, not the width of the bounds.
    const IRect moved = call.coverage->GetBounds();
    EXPECT_EQ(moved.left, 3);
    EXPECT_EQ(moved.top, -3);
    EXPECT_EQ(moved.right - moved.left, 10);
    EXPECT_EQ(MaskValues(*call.coverage), drawn);
    EXPECT_EQ(call.colour, 0xFF336699u);
    EXPECT_EQ(call.target, target.Get());
    // The cast matters because an interface base may lie at another address than the path object
    // itself.
    EXPECT_EQ(call.handles, static_cast<IDbPathFillShape*>(shape.Get()));
    EXPECT_EQ(call.textureOrigin.x, 4.0f);
    EXPECT_EQ(call.textureOrigin.y, 5.0f);
    EXPECT_EQ(call.value, 7u);
    // Cleared afterwards: nothing left to cover.
    for (uint8_t value : MaskValues(*surface.MakeMask()))
        ASSERT_EQ(value, 0);
}

}  // namespace
