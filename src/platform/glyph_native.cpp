/*
 * Turns FreeType outlines into the native polygon bytes and draws single characters into 1-bit and
 * 32-bit bitmaps. An outline request loads a glyph, checks its points, writes its contours as
 * polygons into a growing buffer, then copies that out or reports its size. Drawing renders the
 * loaded outline to a glyph bitmap, checks it and darkens the target pixels under it. Both work on
 * the face's glyph slot, which the next load overwrites, so the fonts lock must be held from the
 * load until the data has been used.
 */
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/code_page.h"
#include "platform/last_error.h"
#include "platform/text_font.h"
#include "platform/text_gdi.h"

// Glyph outlines in the native polygon format and characters drawn into
// bitmaps, from FreeType's unhinted outlines.
namespace platform {
namespace {

// Outlines larger than this are refused (a glyph needs a few kilobytes).
constexpr size_t kMaxOutlineBytes = size_t(1) << 24;
// 26.6 values whose 16.16 form fits an i16 integer part.
constexpr FT_Pos kMaxOutlineCoordinate = (FT_Pos(1) << 21) - 1;

// A size of 0 is a valid answer for a glyph without contours, so failures answer kGdiError and
// leave the reason in the last error.
uint32_t Fail(uint32_t error) {
    SetLastError(error);
    return kGdiError;
}

// A point in 16.16 fixed point: 0x18000 is 1.5.
struct Fixed2 {
    int32_t x;
    int32_t y;
};

// Appends little-endian polygons to a vector it does not own. Lengths and point counts are unknown
// at first, so they are written as 0 and patched later, through indices because growth may move
// the storage. BeginPolygon comes first and EndPolygon last. A triangle of on-curve points takes a
// 16-byte polygon header, a 4-byte record header and two 8-byte points, 36 bytes in all.
class OutlineWriter {
public:
    explicit OutlineWriter(std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    void BeginPolygon(Fixed2 start) {
        m_polygon = m_bytes.size();
        PutU32(0);
        PutU32(kPolygonType);
        PutPoint(start);
        m_record = 0;
        // 0 stands for no open record, so no record type may be 0. Without this reset, a polygon's
        // first line could be counted into the previous polygon's last record.
        m_recordType = 0;
    }
    // Appends a point to a record of the type, starting one when the last
    // record is of another type or was ended.
    void Add(uint16_t type, Fixed2 point) {
        if (m_recordType != type) {
            m_record = m_bytes.size();
            m_recordType = type;
            PutU16(type);
            PutU16(0);
        }
        PutPoint(point);
        const uint16_t count = uint16_t(ReadU16(m_record + 2) + 1);
        WriteU16(m_record + 2, count);
    }
    // A spline record ends at its on-curve point.
    void EndRecord() { m_recordType = 0; }
    // The length counts the polygon's own 16-byte header as well as its records.
    void EndPolygon() { WriteU32(m_polygon, uint32_t(m_bytes.size() - m_polygon)); }

private:
    void PutU16(uint16_t v) {
        m_bytes.push_back(uint8_t(v));
        m_bytes.push_back(uint8_t(v >> 8));
    }
    void PutU32(uint32_t v) {
        PutU16(uint16_t(v));
        PutU16(uint16_t(v >> 16));
    }
    // 16.16 as {fraction u16, integer i16}: the low and high halves.
    void PutPoint(Fixed2 p) {
        PutU32(uint32_t(p.x));
        PutU32(uint32_t(p.y));
    }
    uint16_t ReadU16(size_t at) const { return uint16_t(m_bytes[at] | m_bytes[at + 1] << 8); }
    void WriteU16(size_t at, uint16_t v) {
        m_bytes[at] = uint8_t(v);
        m_bytes[at + 1] = uint8_t(v >> 8);
    }
    void WriteU32(size_t at, uint32_t v) {
        WriteU16(at, uint16_t(v));
        WriteU16(at + 2, uint16_t(v >> 16));
    }

    std::vector<uint8_t>& m_bytes;
    size_t m_polygon = 0;
    size_t m_record = 0;
    uint16_t m_recordType = 0;
};

// Going from 6 to 16 fraction bits multiplies by 1024: 1.5 is 96 in 26.6 and 98304 in 16.16.
// Points must have passed CheckOutline first, or the product may not fit.
Fixed2 ToFixed(const FT_Vector& v) {
    return {int32_t(v.x) * 1024, int32_t(v.y) * 1024};
}

// One contour as a polygon: it starts at its first on-curve point (or, with
// none, at the midpoint of its last and first points) and walks round back
// to it. Lines gather in line records; conic control points gather in one
// quadratic B-spline record that ends at the next on-curve point, cubic ones
// likewise in cubic records. A contour ending on an on-curve point closes
// with the implied line back to the start.
void WriteContour(OutlineWriter& writer, const FT_Outline& outline, int first, int last) {
    const int count = last - first + 1;
    // Indices count from the contour's first point and may run into a second lap; the remainder
    // brings them back. With 5 points and start 2, the walk visits 3, 4, 5 and 6, which are points
    // 3, 4, 0 and 1.
    auto tag = [&](int i) { return FT_CURVE_TAG(outline.tags[first + (i % count)]); };
    auto point = [&](int i) { return ToFixed(outline.points[first + (i % count)]); };
    int start = -1;
    for (int i = 0; i < count && start < 0; ++i)
        if (tag(i) == FT_CURVE_TAG_ON)
            start = i;
    const bool onStart = start >= 0;
    Fixed2 startPoint;
    if (onStart) {
        startPoint = point(start);
    } else {
        const Fixed2 a = point(count - 1), b = point(0);
        // 26.6 scaled by 1024 is even, so the half is exact.
        startPoint = {(a.x + b.x) / 2, (a.y + b.y) / 2};
        start = 0;
    }
    writer.BeginPolygon(startPoint);
    // The index of the start point again, one lap on.
    const int end = start + count;
    // An on-curve start is already in the polygon header and is skipped. A midpoint start is not
    // one of the contour's points, so the walk then covers all of them from point 0.
    for (int i = onStart ? start + 1 : start; i < end; ++i) {
        const int t = tag(i);
        if (t == FT_CURVE_TAG_ON) {
            writer.Add(kPrimLine, point(i));
            continue;
        }
        const uint16_t type = t == FT_CURVE_TAG_CONIC ? kPrimQSpline : kPrimCSpline;
        writer.Add(type, point(i));
        // The lap's last control point curves back to the start, which has to be written out:
        // on-curve A followed by conic B and C gives one record holding B, C, A.
        if (i + 1 == end) {
            writer.Add(type, startPoint);
            writer.EndRecord();
        } else if (tag(i + 1) == FT_CURVE_TAG_ON) {
            writer.Add(type, point(i + 1));
            writer.EndRecord();
            // That on-curve point is already written as the spline's end; visiting it again would
            // add a line of no length.
            ++i;
        }
    }
    writer.EndPolygon();
}

// False when a coordinate does not fit 16.16 or a cubic run is malformed.
bool CheckOutline(const FT_Outline& outline) {
    int cubicRun = 0;
    for (int i = 0; i < outline.n_points; ++i) {
        const FT_Vector& p = outline.points[i];
        if (p.x > kMaxOutlineCoordinate || p.x < -kMaxOutlineCoordinate || p.y > kMaxOutlineCoordinate ||
            p.y < -kMaxOutlineCoordinate)
            return false;
        // Two control points in a row make one cubic segment; a third is refused.
        cubicRun = FT_CURVE_TAG(outline.tags[i]) == FT_CURVE_TAG_CUBIC ? cubicRun + 1 : 0;
        if (cubicRun > 2)
            return false;
    }
    return true;
}

// The caller must hold the fonts lock. The bytes are built even for a size query, because the size
// is known only once the contours are written.
uint32_t OutlineOfGlyph(TextFont& font, FT_UInt index, void* buffer, uint32_t bufferBytes) {
    if (!fonts::LoadGlyphOutline(font, index, nullptr))
        return Fail(kErrorInvalidData);
    const FT_Outline& outline = font.choice.face->face->glyph->outline;
    if (!CheckOutline(outline))
        return Fail(kErrorInvalidData);
    std::vector<uint8_t> bytes;
    OutlineWriter writer(bytes);
    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
        const int last = outline.contours[c];
        // A lone point encloses nothing.
        if (last > first)
            WriteContour(writer, outline, first, last);
        // Moves on past skipped contours too, since the outline stores only each contour's last
        // index.
        first = last + 1;
        if (bytes.size() > kMaxOutlineBytes)
            return Fail(kErrorInvalidData);
    }
    const auto size = uint32_t(bytes.size());
    // A null or empty buffer asks for the size alone; one that is too small fails with nothing
    // copied.
    if (buffer == nullptr || bufferBytes == 0)
        return size;
    if (bufferBytes < size)
        return Fail(kErrorInsufficientBuffer);
    std::memcpy(buffer, bytes.data(), size);
    return size;
}

// The Unicode character of a code of the font's code page, 0 when none.
char32_t FromCodePage(const TextFont& font, uint32_t code) {
    uint32_t page = 0;
    if (!CodePageOfCharset(font.metrics.charSet, &page) || code > 0xFFFF)
        return 0;
    char bytes[2];
    int count = 0;
    // A code above 0xFF is a two-byte character, high byte first: 0x82A0 becomes the bytes 82 A0.
    if (code > 0xFF)
        bytes[count++] = char(code >> 8);
    bytes[count++] = char(code);
    char16_t units[2] = {};
    const int written = MultiByteToWideChar(page, bytes, count, units, 2);
    if (written == 1 && units[0] != 0xFFFD)
        return units[0];
    // Joins a surrogate pair: D840 DC0B gives 0x10000 + (0x40 << 10) + 0x0B = 0x2000B.
    if (written == 2 && units[0] >= 0xD800 && units[0] < 0xDC00 && units[1] >= 0xDC00 && units[1] < 0xE000)
        return 0x10000 + (char32_t(units[0] - 0xD800) << 10) + (units[1] - 0xDC00);
    return 0;
}

// Clears the bitmap's bits under the glyph's set bits (MSB first both).
void BlitMono(const FT_Bitmap& glyph, int32_t left, int32_t top, const BitmapPixels& target) {
    for (uint32_t row = 0; row < glyph.rows; ++row) {
        const int64_t y = int64_t(top) + row;
        if (y < 0 || y >= target.height)
            continue;
        const uint8_t* source = glyph.buffer + size_t(row) * size_t(glyph.pitch);
        uint8_t* dest = target.rows + uint64_t(y) * target.rowBytes;
        const int64_t x0 = left;
        // A glyph wholly within the bitmap's width is handled a byte at a time; one that crosses a
        // side edge goes bit by bit further down, where single columns can be clipped.
        if (x0 >= 0 && x0 + int64_t(glyph.width) <= target.width) {
            const int shift = int(x0 & 7);
            uint8_t* d = dest + (x0 >> 3);
            const uint32_t bytes = (glyph.width + 7) / 8;
            for (uint32_t i = 0; i < bytes; ++i) {
                const uint8_t bits = source[i];
                if (bits == 0)
                    continue;
                d[i] &= uint8_t(~(bits >> shift));
                if (shift != 0)
                    d[i + 1] &= uint8_t(~(bits << (8 - shift)));
            }
            continue;
        }
        for (uint32_t column = 0; column < glyph.width; ++column) {
            const int64_t x = x0 + column;
            if (x < 0 || x >= target.width || !(source[column >> 3] & (0x80 >> (column & 7))))
                continue;
            // Pixel x is bit 0x80 >> (x & 7) of byte x >> 3, so x = 10 is 0x20 in byte 1.
            dest[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
        }
    }
}

// Darkens 32-bit pixels by coverage: each colour channel c becomes
// c × (255 − coverage) / 255, rounded; alpha is kept.
void BlitCoverage(const FT_Bitmap& glyph, int32_t left, int32_t top, const BitmapPixels& target) {
    // A mono glyph has one bit per pixel, which is read below as coverage 255 or 0, so its edges
    // stay hard on a 32-bit target.
    const bool mono = glyph.pixel_mode == FT_PIXEL_MODE_MONO;
    for (uint32_t row = 0; row < glyph.rows; ++row) {
        const int64_t y = int64_t(top) + row;
        if (y < 0 || y >= target.height)
            continue;
        const uint8_t* source = glyph.buffer + size_t(row) * size_t(glyph.pitch);
        auto* dest = reinterpret_cast<uint8_t*>(target.rows + uint64_t(y) * target.rowBytes);
        for (uint32_t column = 0; column < glyph.width; ++column) {
            const int64_t x = int64_t(left) + column;
            if (x < 0 || x >= target.width)
                continue;
            const uint32_t coverage =
                mono ? ((source[column >> 3] & (0x80 >> (column & 7))) ? 255u : 0u) : source[column];
            if (coverage == 0)
                continue;
            uint8_t* pixel = dest + x * 4;
            // Adding 127 rounds the division: white under coverage 128 becomes (255 * 127 + 127) /
            // 255 = 127.
            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = uint8_t((pixel[channel] * (255 - coverage) + 127) / 255);
        }
    }
}

// The blitters step from row to row by the pitch and read a byte per 8 columns, or per column in
// gray, so the mode and pitch must be checked before they run. An empty bitmap passes whatever its
// buffer, as no row is read.
bool CheckBitmap(const FT_Bitmap& bitmap, bool mono) {
    if (bitmap.pixel_mode != (mono ? FT_PIXEL_MODE_MONO : FT_PIXEL_MODE_GRAY))
        return false;
    if (bitmap.rows == 0 || bitmap.width == 0)
        return true;
    const uint64_t rowBytes = mono ? (uint64_t(bitmap.width) + 7) / 8 : bitmap.width;
    return bitmap.buffer != nullptr && bitmap.pitch > 0 && uint64_t(bitmap.pitch) >= rowBytes;
}

}  // namespace

uint32_t GetGlyphOutline(HFont font, char32_t code, void* buffer, uint32_t bufferBytes) {
    try {
        std::lock_guard<std::mutex> guard(fonts::TheLock());
        if (!fonts::IsLiveFont(font))
            return Fail(kErrorInvalidHandle);
        const FT_UInt index = fonts::GlyphIndex(*font, code);
        // Index 0 means the font has no glyph for the character, so the call fails instead of
        // returning a placeholder's outline.
        if (index == 0)
            return Fail(kErrorInvalidParameter);
        return OutlineOfGlyph(*font, index, buffer, bufferBytes);
    } catch (const std::bad_alloc&) {
        return Fail(kErrorNotEnoughMemory);
    }
}

uint32_t GetGlyphOutlineInCodePage(HFont font, uint32_t code, void* buffer, uint32_t bufferBytes) {
    char32_t unicode = 0;
    {
        // The lock ends with this block because GetGlyphOutline takes it again, and one thread
        // must not lock a std::mutex twice. The font may be deleted in between, so that function
        // tests it afresh.
        std::lock_guard<std::mutex> guard(fonts::TheLock());
        if (!fonts::IsLiveFont(font))
            return Fail(kErrorInvalidHandle);
        unicode = FromCodePage(*font, code);
    }
    if (unicode == 0)
        return Fail(kErrorInvalidParameter);
    return GetGlyphOutline(font, unicode, buffer, bufferBytes);
}

bool DrawChar(HDc dc, HFont font, int32_t x, int32_t y, char16_t code) {
    BitmapPixels target;
    const HBitmap bitmap = GetCurrentBitmap(dc);
    // GetBitmapPixels refuses the stock bitmap, so a fresh memory DC cannot be drawn on until a
    // bitmap is selected into it.
    if (bitmap == nullptr || !GetBitmapPixels(bitmap, target))
        return false;
    if (target.bitCount != 1 && target.bitCount != 32) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    std::lock_guard<std::mutex> guard(fonts::TheLock());
    if (!fonts::IsLiveFont(font)) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    // One bit per pixel cannot hold shades, so such a target gets a mono glyph whatever the font's
    // quality.
    const bool mono = target.bitCount == 1 || font->log.quality != kQualityAntialiased;
    if (!fonts::LoadGlyphOutline(*font, fonts::GlyphIndex(*font, code), nullptr)) {
        SetLastError(kErrorInvalidData);
        return false;
    }
    FT_GlyphSlot slot = font->choice.face->face->glyph;
    // A glyph without points, such as a space, succeeds with nothing to draw.
    if (slot->outline.n_points == 0)
        return true;
    if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0 ||
        !CheckBitmap(slot->bitmap, mono)) {
        SetLastError(kErrorInvalidData);
        return false;
    }
    const int64_t left = int64_t(x) + slot->bitmap_left;
    // bitmap_top counts upwards from the glyph's origin while rows count downwards: y = 20 with
    // bitmap_top 12 starts at row 8.
    const int64_t top = int64_t(y) - slot->bitmap_top;
    // The sums are 64-bit because x and y may lie near the ends of int32_t. Positions far outside
    // are dropped here as drawn, which keeps the casts below in range; partial overlaps are left
    // to the blitters.
    if (left > target.width || top > target.height || left < -int64_t(kMaxBitmapSide) * 2 ||
        top < -int64_t(kMaxBitmapSide) * 2)
        return true;
    if (target.bitCount == 1)
        BlitMono(slot->bitmap, int32_t(left), int32_t(top), target);
    else
        BlitCoverage(slot->bitmap, int32_t(left), int32_t(top), target);
    return true;
}

bool FillWhite(HDc dc) {
    BitmapPixels target;
    const HBitmap bitmap = GetCurrentBitmap(dc);
    if (bitmap == nullptr || !GetBitmapPixels(bitmap, target))
        return false;
    if (target.bitCount == 32) {
        for (int32_t row = 0; row < target.height; ++row) {
            auto* pixel = target.rows + uint64_t(row) * target.rowBytes;
            for (int32_t x = 0; x < target.width; ++x, pixel += 4) {
                pixel[0] = pixel[1] = pixel[2] = 0xFF;
                // BlitCoverage leaves the fourth byte alone, so it stays 0 under text drawn later.
                pixel[3] = 0;
            }
        }
        return true;
    }
    // Sets each bit, row padding included. BlitMono clears bits for ink, so on a 1-bit bitmap the
    // background is colour 1 and the text colour 0.
    std::memset(target.rows, 0xFF, size_t(target.rowBytes) * size_t(target.height));
    return true;
}

}  // namespace platform
