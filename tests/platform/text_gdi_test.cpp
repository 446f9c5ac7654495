/*
 * Checks the platform's font, kerning, outline and drawing calls mainly by comparing them with
 * FreeType, loaded directly on DejaVu Sans at the same em size. A test usually builds a LogFont,
 * lets Font own the handle made from it, and puts the same question to the platform and to the
 * oracle face. Negative heights ask for an em size and positive ones for a cell height, so
 * comparisons with the oracle pass minus the oracle's em. Outlines are decoded from their byte
 * format into point sets, and drawn glyphs are compared pixel by pixel on a Surface. Since
 * FreeType keeps one glyph slot per face, loading a glyph replaces the previous one the oracle
 * held.
 */
#include "platform/text_gdi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi.h"
#include "platform/last_error.h"
#include "support/freetype_oracle.h"

namespace {

using freetype_oracle::Face;

platform::LogFont MakeLogFont(const std::u16string& face, int32_t height) {
    platform::LogFont log;
    log.height = height;
    // At most 31 units are copied and no terminator is written here, so a longer name is cut and
    // the end of a shorter one rests on how LogFont initialises its array.
    std::memcpy(log.faceName, face.data(), std::min<size_t>(face.size(), 31) * sizeof(char16_t));
    return log;
}

// Owns a font for one test.
struct Font {
    explicit Font(const platform::LogFont& log) : handle(platform::CreateFontIndirect(log)) {}
    Font(const std::u16string& face, int32_t height) : Font(MakeLogFont(face, height)) {}
    ~Font() {
        // Creation can return null, for instance for a height out of range, and then there is
        // nothing to delete.
        if (handle != nullptr)
            platform::DeleteFont(handle);
    }
    platform::TextMetric Metrics() const {
        platform::TextMetric m;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns one.
        EXPECT_TRUE(platform::GetTextMetrics(handle, m));
        return m;
    }
    platform::HFont handle;
};

// Every point of a native outline (polygon starts and record points) as
// 16.16 pairs, read by the format's own rules.
std::vector<std::pair<int32_t, int32_t>> NativePoints(const std::vector<uint8_t>& bytes) {
    // Values are assembled byte by byte as little-endian, so neither the host's byte order nor
    // alignment matters. The bytes 00 80 01 00 read through u32 give 0x00018000, which is 1.5 in
    // 16.16.
    auto u16 = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::vector<std::pair<int32_t, int32_t>> points;
    size_t polygon = 0;
    while (polygon < bytes.size()) {
        // The length of the whole polygon, its 16-byte header included. The header holds this
        // length, the type and the start point, so less than 16 is malformed.
        const uint32_t cb = u32(polygon);
        EXPECT_GE(cb, 16u);
        EXPECT_EQ(u32(polygon + 4), platform::kPolygonType);
        points.emplace_back(int32_t(u32(polygon + 8)), int32_t(u32(polygon + 12)));
        // Curve records follow the header. Each has a 2-byte kind, which is not looked at here, a
        // 2-byte point count and then 8 bytes per point.
        size_t record = polygon + 16;
        while (record < polygon + cb) {
            const uint32_t count = u16(record + 2);
            for (uint32_t i = 0; i < count; ++i)
                points.emplace_back(int32_t(u32(record + 4 + i * 8)), int32_t(u32(record + 8 + i * 8)));
            // A record with 3 points takes 4 + 3 * 8 = 28 bytes.
            record += 4 + count * 8;
        }
        // The records must fill the polygon exactly; a count that is too large would carry the
        // cursor past its end.
        EXPECT_EQ(record, polygon + cb);
        // A failed EXPECT does not stop the function, so this does: a length of 0 would otherwise
        // leave the cursor in place and loop forever.
        if (cb < 16)
            break;
        polygon += cb;
    }
    return points;
}

// Asks for the size first and then fills a buffer of exactly that size. An error and a glyph
// without contours both come back empty, so callers that must tell them apart call GetGlyphOutline
// themselves.
std::vector<uint8_t> Outline(platform::HFont font, char32_t code) {
    const uint32_t size = platform::GetGlyphOutline(font, code, nullptr, 0);
    if (size == platform::kGdiError || size == 0)
        return {};
    std::vector<uint8_t> bytes(size);
    EXPECT_EQ(platform::GetGlyphOutline(font, code, bytes.data(), size), size);
    return bytes;
}

TEST(TextFontMetrics, EqualFreeTypesAtEveryEm) {
    for (int em : {9, 12, 37, 100, 1000}) {
        SCOPED_TRACE(em);
        Face oracle(freetype_oracle::DejaVuSans(), em);
        ASSERT_TRUE(oracle.ok);
        const Font font(u"DejaVu Sans", -em);
        ASSERT_NE(font.handle, nullptr);
        const platform::TextMetric m = font.Metrics();
        const FT_Size_Metrics& size = oracle.face->size->metrics;
        // FreeType gives these in 26.6 fixed point, and adding 63 before the shift rounds up to a
        // whole pixel: 713 (about 11.14 pixels) becomes 776 >> 6 = 12.
        EXPECT_EQ(m.ascent, (size.ascender + 63) >> 6);
        // FreeType's descender is negative below the baseline while the metric is a positive
        // distance, hence the negation before rounding up.
        EXPECT_EQ(m.descent, (-size.descender + 63) >> 6);
        EXPECT_EQ(m.height, m.ascent + m.descent);
        // What the cell has beyond the em. The cell height test below turns this round to recover
        // the em.
        EXPECT_EQ(m.internalLeading, m.height - em);
        EXPECT_EQ(m.overhang, 0);
        EXPECT_NE(m.pitchAndFamily & platform::kPitchVariable, 0);
        EXPECT_EQ(m.charSet, platform::kAnsiCharset);
        for (char16_t code : std::u16string(u"AOgjW.\u00E9 ")) {
            ASSERT_TRUE(oracle.Load(code));
            int32_t width = 0, height = 0;
            ASSERT_TRUE(platform::GetCharExtent(font.handle, code, width, height));
            EXPECT_EQ(width, oracle.Advance()) << char(code);
            EXPECT_EQ(height, m.height);
        }
    }
}

TEST(TextFontMetrics, CellHeightChoosesTheEmOfTheAscenderAndDescender) {
    Face oracle(freetype_oracle::DejaVuSans(), 1000);
    ASSERT_TRUE(oracle.ok);
    const FT_Face face = oracle.face;
    for (int cell : {20, 117, 1164}) {
        SCOPED_TRACE(cell);
        // A positive height is the ascender-to-descender distance, so the em is scaled down from
        // it. With 2048 units per em and 2384 units between the two, a cell of 117 gives 117 *
        // 2048 / 2384 = 100.51, which rounds to an em of 101.
        const double em = double(cell) * face->units_per_EM / (face->ascender - face->descender);
        const Font font(u"DejaVu Sans", cell);
        ASSERT_NE(font.handle, nullptr);
        EXPECT_EQ(font.Metrics().height - font.Metrics().internalLeading, std::lround(em));
    }
}

TEST(TextFontMetrics, WidthSqueezesTheAverageWidth) {
    for (int32_t width : {1, 5, 20, 300}) {
        SCOPED_TRACE(width);
        platform::LogFont log = MakeLogFont(u"DejaVu Sans", -100);
        log.width = width;
        const Font font(log);
        ASSERT_NE(font.handle, nullptr);
        // One pixel of slack leaves room for rounding, since the requested width only sets a
        // horizontal scale and the average is measured again after it.
        EXPECT_NEAR(font.Metrics().aveCharWidth, width, 1);
    }
}

TEST(TextFontMetrics, MissingCharacterMeasuresAsTheMissingGlyph) {
    Face oracle(freetype_oracle::DejaVuSans(), 100);
    // Glyph index 0 is the font's missing glyph. It is loaded by index because the character has
    // no glyph of its own; GetGlyphOutline fails for this same character, while measuring it
    // succeeds.
    ASSERT_EQ(FT_Load_Glyph(oracle.face, 0, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    const Font font(u"DejaVu Sans", -100);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(platform::GetCharExtent(font.handle, u'\u4E2D', width, height));
    EXPECT_EQ(width, oracle.Advance());
}

TEST(TextFontLookup, FaceNamesAreFamilyValuesNeverPatterns) {
    // Parsed as a pattern, this name would choose the monospaced file.
    const std::string mono = freetype_oracle::DejaVuSansMono();
    const std::u16string name = u"DejaVu Serif:file=" + std::u16string(mono.begin(), mono.end());
    const Font font(name, -100);
    ASSERT_NE(font.handle, nullptr);
    EXPECT_NE(font.Metrics().pitchAndFamily & platform::kPitchVariable, 0);
    // The counterpart: the flag is clear for the monospaced face, so the check above can tell the
    // two kinds apart.
    const Font monoFont(u"DejaVu Sans Mono", -100);
    EXPECT_EQ(monoFont.Metrics().pitchAndFamily & platform::kPitchVariable, 0);
}

TEST(TextFontLookup, UnknownFamilyFallsBackToABestMatch) {
    const Font font(u"No Such Family Anywhere", -50);
    ASSERT_NE(font.handle, nullptr);
    EXPECT_GT(font.Metrics().height, 0);
}

TEST(TextFontLookup, ArialFallsBackToItsMetricTwin) {
    const Font liberation(u"Liberation Sans", -100);
    // A missing family still yields a usable font, so a null handle cannot reveal that it is
    // absent. An ascent equal to DejaVu Sans's is taken as the sign that the lookup fell back.
    if (liberation.Metrics().ascent == Font(u"DejaVu Sans", -100).Metrics().ascent)
        GTEST_SKIP() << "Liberation Sans (fonts-liberation2) is not installed";
    // fontconfig's metric aliases answer Arial with Liberation Sans.
    const Font arial(u"Arial", -100);
    for (char16_t code : std::u16string(u"AWgil")) {
        int32_t a = 0, b = 0, h = 0;
        ASSERT_TRUE(platform::GetCharExtent(arial.handle, code, a, h));
        ASSERT_TRUE(platform::GetCharExtent(liberation.handle, code, b, h));
        EXPECT_EQ(a, b) << char(code);
    }
    EXPECT_EQ(arial.Metrics().ascent, liberation.Metrics().ascent);
}

TEST(TextFontLookup, BoldAsksForTheBoldFace) {
    platform::LogFont log = MakeLogFont(u"DejaVu Sans", -100);
    log.weight = platform::kFontWeightBold;
    const Font bold(log);
    const Font regular(u"DejaVu Sans", -100);
    EXPECT_GE(bold.Metrics().weight, 700);
    EXPECT_LT(regular.Metrics().weight, 600);
    int32_t boldWidth = 0, regularWidth = 0, h = 0;
    ASSERT_TRUE(platform::GetCharExtent(bold.handle, u'M', boldWidth, h));
    ASSERT_TRUE(platform::GetCharExtent(regular.handle, u'M', regularWidth, h));
    // A wider M shows that the glyphs themselves changed, not just the reported weight.
    EXPECT_GT(boldWidth, regularWidth);
}

TEST(TextFontHandles, StaleAndNullHandlesFail) {
    // The count covers the whole process, so the test compares with a starting value instead of
    // assuming zero.
    const size_t before = platform::CountFonts();
    platform::HFont font = platform::CreateFontIndirect(MakeLogFont(u"DejaVu Sans", -10));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(platform::CountFonts(), before + 1);
    ASSERT_TRUE(platform::DeleteFont(font));
    EXPECT_EQ(platform::CountFonts(), before);
    platform::TextMetric m;
    // Cleared first, so that the code read below can only come from the failing call.
    platform::SetLastError(0);
    EXPECT_FALSE(platform::GetTextMetrics(font, m));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidHandle);
    // Deleting a second time reports failure, so a stale handle is recognised rather than reused.
    EXPECT_FALSE(platform::DeleteFont(font));
    EXPECT_EQ(platform::GetGlyphOutline(nullptr, 'A', nullptr, 0), platform::kGdiError);
    EXPECT_EQ(platform::GetKerningPairs(nullptr, 0, nullptr), platform::kGdiError);
    platform::LogFont huge = MakeLogFont(u"DejaVu Sans", -40000);
    EXPECT_EQ(platform::CreateFontIndirect(huge), nullptr);
}

TEST(TextKerningPairs, EqualFreeTypesKerningOfTheFace) {
    Face oracle(freetype_oracle::DejaVuSans(), 1000);
    ASSERT_TRUE(FT_HAS_KERNING(oracle.face));
    const Font font(u"DejaVu Sans", -1000);
    const uint32_t count = platform::GetKerningPairs(font.handle, 0, nullptr);
    ASSERT_NE(count, platform::kGdiError);
    ASSERT_GT(count, 100u);
    std::vector<platform::KerningPair> pairs(count);
    ASSERT_EQ(platform::GetKerningPairs(font.handle, count, pairs.data()), count);
    auto kern = [&](char16_t a, char16_t b) {
        FT_Vector v;
        // Unfitted kerning is scaled to the size but not snapped to whole pixels, which leaves the
        // rounding to the line below.
        EXPECT_EQ(FT_Get_Kerning(oracle.face, FT_Get_Char_Index(oracle.face, a), FT_Get_Char_Index(oracle.face, b),
                                 FT_KERNING_UNFITTED, &v),
                  0);
        // Rounds 26.6 to the nearest pixel, for negative values too: -100 (about -1.56 pixels)
        // gives -68 >> 6 = -2.
        return int32_t((v.x + 32) >> 6);
    };
    std::set<std::pair<char16_t, char16_t>> listed;
    for (const auto& pair : pairs) {
        EXPECT_TRUE(listed.emplace(pair.first, pair.second).second) << "pairs are unique";
        EXPECT_EQ(pair.amount, kern(pair.first, pair.second)) << int(pair.first) << "," << int(pair.second);
    }
    EXPECT_TRUE(listed.count({u'A', u'V'}));
    EXPECT_LT(kern(u'A', u'V'), 0);
    // Pairs not listed have no kerning in FreeType either.
    std::mt19937 random(66);
    // Printable ASCII without the space. The fixed seed gives the same engine sequence on each
    // run.
    std::uniform_int_distribution<int> printable(0x21, 0x7E);
    for (int i = 0; i < 2000; ++i) {
        const auto a = char16_t(printable(random)), b = char16_t(printable(random));
        if (!listed.count({a, b})) {
            EXPECT_EQ(kern(a, b), 0) << int(a) << "," << int(b);
        }
    }
    // A short buffer takes the first pairs.
    std::vector<platform::KerningPair> few(3);
    // The return value is the number of pairs written, not the number available, so index 2 is the
    // last one filled.
    ASSERT_EQ(platform::GetKerningPairs(font.handle, 3, few.data()), 3u);
    EXPECT_EQ(few[2].first, pairs[2].first);
    EXPECT_EQ(few[2].second, pairs[2].second);
}

TEST(TextKerningPairs, FaceWithoutKernTableHasNone) {
    const Font font(u"DejaVu Sans Mono", -1000);
    // Zero pairs is a successful answer, distinct from the kGdiError given for a bad handle.
    EXPECT_EQ(platform::GetKerningPairs(font.handle, 0, nullptr), 0u);
}

TEST(TextGlyphOutline, PointsAreFreeTypesOutlineInSixteenSixteen) {
    Face oracle(freetype_oracle::DejaVuSans(), 1000);
    const Font font(u"DejaVu Sans", -1000);
    for (char32_t code : {U'O', U'g', U'i', U'&', U'@'}) {
        SCOPED_TRACE(int(code));
        ASSERT_TRUE(oracle.Load(code));
        const FT_Outline& outline = oracle.face->glyph->outline;
        std::set<std::pair<int32_t, int32_t>> expected;
        // From 26.6 to 16.16 is a shift by ten bits, a factor of 1024: 1.5 pixels is 96 in
        // FreeType and 98304 (0x18000) in the native outline.
        for (int i = 0; i < outline.n_points; ++i)
            expected.emplace(int32_t(outline.points[i].x * 1024), int32_t(outline.points[i].y * 1024));
        const std::vector<std::pair<int32_t, int32_t>> points = NativePoints(Outline(font.handle, code));
        ASSERT_FALSE(points.empty());
        // Every point is an outline point; every outline point appears.
        // (Polygons that start between two control points would add their
        // midpoint; DejaVu's contours all hold an on-curve point.)
        const std::set<std::pair<int32_t, int32_t>> got(points.begin(), points.end());
        // Comparing sets ignores point order and repeats, so this proves the coordinates but not
        // the contour order or the kind of curve.
        EXPECT_EQ(got, expected);
    }
}

TEST(TextGlyphOutline, EscapementTurnsTheOutline) {
    Face oracle(freetype_oracle::DejaVuSans(), 1000);
    platform::LogFont log = MakeLogFont(u"DejaVu Sans", -1000);
    // Angles are in tenths of a degree, so 2700 is 270 degrees. Both fields get the same value,
    // turning the baseline and the glyphs together.
    log.escapement = log.orientation = 2700;
    const Font turned(log);
    ASSERT_TRUE(oracle.Load(U'L'));
    const FT_Outline& outline = oracle.face->glyph->outline;
    // A quarter turn only swaps and negates coordinates, so the match can be exact. A point 10
    // pixels to the right, (640, 0) in 26.6, is expected at (0, -655360).
    std::set<std::pair<int32_t, int32_t>> expected;
    // 270 degrees counter-clockwise: (x, y) becomes (y, -x).
    for (int i = 0; i < outline.n_points; ++i)
        expected.emplace(int32_t(outline.points[i].y * 1024), int32_t(-outline.points[i].x * 1024));
    const auto points = NativePoints(Outline(turned.handle, U'L'));
    const std::set<std::pair<int32_t, int32_t>> got(points.begin(), points.end());
    EXPECT_EQ(got, expected);
}

TEST(TextGlyphOutline, SizesAndMissingGlyphs) {
    const Font font(u"DejaVu Sans", -1000);
    const uint32_t size = platform::GetGlyphOutline(font.handle, U'A', nullptr, 0);
    ASSERT_NE(size, platform::kGdiError);
    ASSERT_GT(size, 16u);
    std::vector<uint8_t> small(size - 1);
    // A buffer one byte short is an error, not a truncated outline.
    EXPECT_EQ(platform::GetGlyphOutline(font.handle, U'A', small.data(), size - 1), platform::kGdiError);
    // A blank glyph has size 0 and is no error, whereas the character on the next line has no
    // glyph at all and fails.
    EXPECT_EQ(platform::GetGlyphOutline(font.handle, U' ', nullptr, 0), 0u);
    EXPECT_EQ(platform::GetGlyphOutline(font.handle, U'\u4E2D', nullptr, 0), platform::kGdiError);
    // Code-page codes of the face's set (Latin 1252): 0xE9 is é, 0x80 the euro.
    EXPECT_EQ(platform::GetGlyphOutlineInCodePage(font.handle, 0xE9, nullptr, 0),
              platform::GetGlyphOutline(font.handle, U'\u00E9', nullptr, 0));
    std::vector<uint8_t> euro(platform::GetGlyphOutline(font.handle, U'\u20AC', nullptr, 0));
    std::vector<uint8_t> byCodePage(euro.size());
    ASSERT_EQ(platform::GetGlyphOutlineInCodePage(font.handle, 0x80, byCodePage.data(), uint32_t(byCodePage.size())),
              euro.size());
    ASSERT_EQ(platform::GetGlyphOutline(font.handle, U'\u20AC', euro.data(), uint32_t(euro.size())), euro.size());
    EXPECT_EQ(byCodePage, euro);
}

// A 1-bit or 32-bit bitmap selected into a fresh memory DC.
struct Surface {
    // The 1-bit bitmap is made compatible with the new memory DC, which starts out monochrome; the
    // 32-bit one takes its depth from the screen DC.
    Surface(int32_t width, int32_t height, bool device) {
        dc = platform::CreateCompatibleDC(nullptr);
        bitmap = platform::CreateCompatibleBitmap(device ? platform::GetScreenDC() : dc, width, height);
        previous = platform::SelectObject(dc, bitmap);
        // Has to come after the bitmap is selected, as FillWhite fails on a memory DC without one.
        platform::FillWhite(dc);
        // Fetched once, before any drawing, yet read by the tests afterwards. This works only
        // while rows points at the bitmap's live storage, so it must not be used once the bitmap
        // is deleted.
        platform::GetBitmapPixels(bitmap, pixels);
    }
    ~Surface() {
        // The earlier object goes back first, because a GDI bitmap should not be deleted while it
        // is still selected into a DC.
        platform::SelectObject(dc, previous);
        platform::DeleteObject(bitmap);
        platform::DeleteDC(dc);
    }
    // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 with mask 0x80 >> 2 =
    // 0x20. A set bit is white and a clear one is ink.
    bool Bit(int32_t x, int32_t y) const { return pixels.rows[y * pixels.rowBytes + x / 8] & (0x80 >> (x % 8)); }
    platform::HDc dc;
    platform::HBitmap bitmap;
    platform::HGdiObj previous;
    platform::BitmapPixels pixels;
};

TEST(TextDrawing, OneBitGlyphIsFreeTypesMonoRendering) {
    constexpr int kEm = 40;
    Face oracle(freetype_oracle::DejaVuSans(), kEm);
    const Font font(u"DejaVu Sans", -kEm);
    // Inside, and across the left and bottom edges.
    constexpr struct { int32_t x, y; } kPlaces[] = {{13, 35}, {-7, 35}, {30, 58}};
    for (const auto& place : kPlaces) {
        for (char32_t code : {U'g', U'W'}) {
            SCOPED_TRACE(testing::Message() << place.x << "," << place.y << " " << char(code));
            // A new white surface for each glyph keeps earlier ink out of the comparison. The
            // width of 61 is no multiple of 8, so the last byte of a row is only partly used.
            Surface surface(61, 60, false);
            ASSERT_TRUE(platform::DrawChar(surface.dc, font.handle, place.x, place.y, char16_t(code)));
            ASSERT_TRUE(oracle.Load(code));
            ASSERT_EQ(FT_Render_Glyph(oracle.face->glyph, FT_RENDER_MODE_MONO), 0);
            const FT_Bitmap& glyph = oracle.face->glyph->bitmap;
            const int left = place.x + oracle.face->glyph->bitmap_left;
            // The place is the pen position on the baseline, and bitmap_top counts upwards from
            // there to the glyph's top row. With y = 35 and a bitmap_top of 22 the glyph starts at
            // row 13.
            const int top = place.y - oracle.face->glyph->bitmap_top;
            int inked = 0;
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 61; ++x) {
                    const int gx = x - left, gy = y - top;
                    // The range checks come first, so the buffer is read only inside the glyph;
                    // pixels around it must have stayed white.
                    const bool ink = gx >= 0 && gy >= 0 && gx < int(glyph.width) && gy < int(glyph.rows) &&
                                     (glyph.buffer[gy * glyph.pitch + gx / 8] & (0x80 >> (gx % 8)));
                    inked += ink;
                    ASSERT_EQ(surface.Bit(x, y), !ink) << x << "," << y;
                }
            // Guards against an empty pass: if clipping left almost no ink on the surface, the
            // loop above would prove little.
            EXPECT_GT(inked, 20);
        }
    }
}

TEST(TextDrawing, DeviceDepthGlyphIsFreeTypesGreyRendering) {
    constexpr int kEm = 30;
    Face oracle(freetype_oracle::DejaVuSans(), kEm);
    platform::LogFont log = MakeLogFont(u"DejaVu Sans", -kEm);
    // Asks for grey coverage explicitly, to match the oracle's normal render mode rather than its
    // mono one.
    log.quality = platform::kQualityAntialiased;
    const Font font(log);
    Surface surface(40, 40, true);
    ASSERT_EQ(surface.pixels.bitCount, 32);
    ASSERT_TRUE(platform::DrawChar(surface.dc, font.handle, 5, 30, u'a'));
    ASSERT_TRUE(oracle.Load(U'a'));
    ASSERT_EQ(FT_Render_Glyph(oracle.face->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap& glyph = oracle.face->glyph->bitmap;
    const int left = 5 + oracle.face->glyph->bitmap_left, top = 30 - oracle.face->glyph->bitmap_top;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const int gx = x - left, gy = y - top;
            // One coverage byte per pixel here, unlike the packed bits of the mono bitmap. Outside
            // the glyph the coverage is 0, so the expected pixel is plain white.
            const int coverage = gx >= 0 && gy >= 0 && gx < int(glyph.width) && gy < int(glyph.rows)
                                     ? glyph.buffer[gy * glyph.pitch + gx]
                                     : 0;
            // Four bytes per pixel, of which the three colour bytes are compared and the fourth is
            // left unchecked.
            const uint8_t* pixel = surface.pixels.rows + y * surface.pixels.rowBytes + x * 4;
            // White darkened by the coverage: 255 × (255 − c) / 255.
            ASSERT_EQ(pixel[0], 255 - coverage) << x << "," << y;
            ASSERT_EQ(pixel[1], 255 - coverage);
            ASSERT_EQ(pixel[2], 255 - coverage);
        }
}

TEST(TextDrawing, NeedsAMemoryDcWithABitmap) {
    const Font font(u"DejaVu Sans", -10);
    platform::HDc dc = platform::CreateCompatibleDC(nullptr);
    // No bitmap has been selected into this DC, so drawing has no target and must report failure.
    EXPECT_FALSE(platform::DrawChar(dc, font.handle, 0, 0, u'A'));
    EXPECT_FALSE(platform::DrawChar(platform::GetScreenDC(), font.handle, 0, 0, u'A'));
    EXPECT_FALSE(platform::FillWhite(dc));
    platform::DeleteDC(dc);
    // A space draws nothing and succeeds.
    Surface surface(8, 8, false);
    EXPECT_TRUE(platform::DrawChar(surface.dc, font.handle, 0, 7, u' '));
    // The surface is 8 pixels wide, so the first byte of a row holds all of it, and 0xFF means the
    // row is still white.
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(surface.pixels.rows[y * surface.pixels.rowBytes], 0xFF);
}

TEST(TextPlatform, PlatformIdIsNeverOne) {
    EXPECT_NE(platform::GetOsPlatformId(), 1);
}

}  // namespace
