/*
 * Draws glyphs in black on a white bitmap, turns that bitmap into a coverage mask and paints the
 * mask through a fill look. Setup comes first, since it makes the bitmap and fixes the scale that
 * drawing, measuring and reducing share. Glyphs then add up in the bitmap until FlushToImage
 * builds the mask, paints it and, when asked, clears the surface for the next batch. Font and
 * bitmap work goes through one shared memory DC, so each drawing selects the bitmap only for its
 * own duration.
 */
#include "document/text/text_raster_surface.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "document/look/path_look.h"
#include "document/path_attributes.h"
#include "framework/core/errors.h"
#include "framework/geometry/math_utils.h"
#include "platform/text_gdi.h"
#include "raster/mask.h"
#include "text/coverage_tables.h"
#include "text/font_manager.h"
#include "text/font_services.h"

namespace {

// The largest size that fits the int16_t heights and widths below.
constexpr double kMaxFontHeight = 32767.0;

// Selects a bitmap into the memory DC for one drawing and puts back what
// was there.
class CSelectedBitmap {
public:
    CSelectedBitmap(platform::HDc dc, platform::HBitmap bitmap) : m_dc(dc) {
        // A failed selection throws before the object exists, so the destructor never runs with
        // nothing to put back.
        m_previous = platform::SelectObject(dc, bitmap);
        if (m_previous == nullptr)
            throw EInternalError();
    }
    ~CSelectedBitmap() { platform::SelectObject(m_dc, m_previous); }
    CSelectedBitmap(const CSelectedBitmap&) = delete;
    CSelectedBitmap& operator=(const CSelectedBitmap&) = delete;

private:
    platform::HDc m_dc;
    platform::HGdiObj m_previous = nullptr;
};

// Negative because GDI reads a negative height as the character height without internal leading. A
// size of 12 at factor 4 arrives as 48 and gives -48.
int16_t HeightOfSize(double size) {
    return int16_t(-std::clamp(UMath::RoundHalfAway(size), -kMaxFontHeight, kMaxFontHeight));
}

// The average width scaled by h, rounded half away, at least 1 in size.
int16_t ScaledWidth(int32_t averageWidth, double h) {
    double width = UMath::RoundHalfAway(averageWidth * h);
    // Written as a negated test so that NaN also lands here and becomes 1. A width of 0 would make
    // GDI choose the natural width and lose the squeeze.
    if (!(std::fabs(width) >= 1.0))
        width = averageWidth * h < 0.0 ? -1.0 : 1.0;
    return int16_t(std::clamp(width, -kMaxFontHeight, kMaxFontHeight));
}

// The font at the size and, for h other than 1, squeezed to the scaled
// average width; selected for the font manager when it serves it.
UTextGdi::CTextFont OpenFont(const CRkString* face, uint32_t style, double size, double h, bool antialiased) {
    // The style's underline is dropped, so the font draws no line of its own.
    style &= ~UTextGdi::kStyleUnderline;
    const int16_t height = HeightOfSize(size);
    // Width 0 gives the natural proportions, whose average width is needed before the squeezed
    // font can be made: an average of 7 with h 0.5 gives 3.5, rounded to 4.
    UTextGdi::CTextFont font = UTextGdi::CreateTextFont(face, height, 0, style, 0, antialiased);
    if (h != 1.0) {
        const int16_t width = ScaledWidth(font.GetMetrics().aveCharWidth, h);
        font = UTextGdi::CreateTextFont(face, height, width, style, 0, antialiased);
    }
    if (UTextGdi::IsServedByFontManager(font.Get()))
        UFontManager::Active().SelectObject(UTextGdi::GetMemoryDC(), font.Get(), 0);
    return font;
}

bool IsVerticalCharset(uint8_t charset) {
    return charset == 128 || charset == 136 || charset == 129 || charset == 134;
}

// Counts the white subpixels of each output pixel of a row and looks each
// count up: blocks of factor × factor bits, the block's rows factor apart.
// Factor 4 packs two pixels in a byte: an even x takes the high nibble.
void ReduceRow(const platform::BitmapPixels& bits, int32_t row, int32_t factor, int32_t width,
               const uint8_t* table, uint8_t* out) {
    // Room for the largest factor that Setup lets through, 16.
    const uint8_t* lines[16];
    for (int32_t r = 0; r < factor; ++r)
        lines[r] = bits.rows + uint64_t(row * factor + r) * bits.rowBytes;
    if (factor == 4) {
        for (int32_t x = 0; x < width; x += 2) {
            uint32_t high = 0, low = 0;
            for (int32_t r = 0; r < 4; ++r) {
                // One byte holds four subpixels of two neighbouring output pixels. Over the four
                // rows each count runs from 0 to 16, so the table needs 17 entries.
                const uint8_t byte = lines[r][x / 2];
                high += UTextCoverage::kNibbleBits[byte >> 4];
                low += UTextCoverage::kNibbleBits[byte & 0x0F];
            }
            out[x] = table[high];
            // With an odd width the last low nibble lies outside the output row and is not stored.
            if (x + 1 < width)
                out[x + 1] = table[low];
        }
        return;
    }
    // Factor 8 takes one byte per pixel and row, factor 16 two, so the counts reach 64 and 256.
    const int32_t bytesPerPixel = factor / 8;
    for (int32_t x = 0; x < width; ++x) {
        uint32_t white = 0;
        for (int32_t r = 0; r < factor; ++r)
            for (int32_t b = 0; b < bytesPerPixel; ++b)
                white += UTextCoverage::kByteBits[lines[r][x * bytesPerPixel + b]];
        out[x] = table[white];
    }
}

}  // namespace

CTextRasterSurface::~CTextRasterSurface() {
    DeleteBitmap();
}

// Clearing the handle lets Setup and the destructor both call this without deleting a bitmap
// twice.
void CTextRasterSurface::DeleteBitmap() {
    if (m_bitmap != nullptr)
        platform::DeleteObject(m_bitmap);
    m_bitmap = nullptr;
}

void CTextRasterSurface::Setup(bool antialias, int32_t mode, const FPoint& origin, int32_t width, int32_t height,
                               int32_t factor, int32_t level1, int32_t level2) {
    // The old bitmap goes before any check can throw, so after a failed Setup the surface has none
    // and drawing throws too.
    DeleteBitmap();
    m_mode = mode;
    m_width = width;
    m_height = height;
    m_level1 = level1;
    m_level2 = level2;
    m_factor = mode == kModeCustom && (factor == 4 || factor == 8 || factor == 16) ? factor : 4;
    m_oversampled = antialias && mode != kModeDevice;
    // Scale() depends on the factor and the oversampled flag, so both must be set before this line
    // and the side computations.
    m_originX = origin.x * float(Scale());
    m_originY = origin.y * float(Scale());
    // The sides are multiplied in 64 bits so that an oversized request reaches the limit check
    // instead of overflowing.
    const int64_t sideX = int64_t(width) * Scale();
    const int64_t sideY = int64_t(height) * Scale();
    if (width < 1 || height < 1 || sideX > platform::kMaxBitmapSide || sideY > platform::kMaxBitmapSide)
        ThrowOutOfMemory();
    // A compatible bitmap takes its depth from the DC it is made for, hence the screen's DC for
    // mode 3.
    const platform::HDc dc = mode == kModeDevice ? platform::GetScreenDC() : UTextGdi::GetMemoryDC();
    m_bitmap = platform::CreateCompatibleBitmap(dc, int32_t(sideX), int32_t(sideY));
    if (m_bitmap == nullptr)
        ThrowOutOfMemory();
    Clear();
}

void CTextRasterSurface::Clear() {
    if (m_bitmap == nullptr)
        ThrowOutOfMemory();
    const CSelectedBitmap selected(UTextGdi::GetMemoryDC(), m_bitmap);
    if (!platform::FillWhite(UTextGdi::GetMemoryDC()))
        throw EInternalError();
}

void CTextRasterSurface::DrawChar(const CRkString* face, uint32_t style, char16_t code, double size, float x,
                                  float y, double h, bool vertical) {
    if (m_bitmap == nullptr)
        ThrowOutOfMemory();
    // Position and size go to subpixels, as the stored origin did. At factor 4, x 10.25 with an
    // origin of 2 gives 41 - 8 = 33.
    double drawX = double(x) * Scale();
    double drawY = double(y) * Scale();
    size *= Scale();
    UTextGdi::CTextFont font = OpenFont(face, style, size, h, m_mode == kModeDevice);
    const platform::TextMetric metrics = font.GetMetrics();
    if (vertical && IsVerticalCharset(metrics.charSet)) {
        platform::LogFont logFont = font.GetLogFont();
        // Moves the name up one unit to make room for the @ that selects the vertical face in GDI.
        // The ranges overlap, so the copy runs from the back; the last unit is left untouched.
        std::copy_backward(logFont.faceName, logFont.faceName + platform::kFaceNameUnits - 2,
                           logFont.faceName + platform::kFaceNameUnits - 1);
        logFont.faceName[0] = u'@';
        logFont.escapement = logFont.orientation = 0;
        // Characters beyond ASCII are turned by 270 degrees, given in tenths, and their drawing
        // point is shifted to suit; ASCII keeps angle 0 and the font's own width and height.
        if (code > 0x7F) {
            logFont.escapement = logFont.orientation = 2700;
            drawY -= metrics.ascent;
            if (UTextGdi::IsServedByFontManager(font.Get())) {
                drawX += metrics.descent * h * 0.5;
                drawY += metrics.ascent / h / 12.0;
            } else {
                drawX += metrics.descent * h;
            }
            // The turned glyph's height runs across the page, so the squeeze moves there. The font
            // above is already squeezed, and dividing restores its natural width: with h 0.5, an
            // average of 10 returns to 20 and a height of -48 becomes -24.
            logFont.width = int32_t(UMath::RoundHalfAway(metrics.aveCharWidth / h));
            logFont.height = int32_t(UMath::RoundHalfAway(logFont.height * h));
        }
        font = UTextGdi::CreateTextFontIndirect(logFont);
    }
    const platform::HDc dc = UTextGdi::GetMemoryDC();
    const CSelectedBitmap selected(dc, m_bitmap);
    // The clamp keeps the conversion to int32_t defined for far-off positions.
    const auto px = int32_t(std::clamp(UMath::RoundHalfAway(drawX - m_originX), -1e9, 1e9));
    const auto py = int32_t(std::clamp(UMath::RoundHalfAway(drawY - m_originY), -1e9, 1e9));
    if (!platform::DrawChar(dc, font.Get(), px, py, code))
        throw EInternalError();
    // A second strike one subpixel left and down thickens thin stems.
    if (m_mode == kModeDoubleStrike && m_oversampled && !platform::DrawChar(dc, font.Get(), px - 1, py + 1, code))
        throw EInternalError();
}

double CTextRasterSurface::MeasureChar(const CRkString* face, uint32_t style, char16_t code, double size, double h) {
    if (m_bitmap == nullptr)
        ThrowOutOfMemory();
    const UTextGdi::CTextFont font = OpenFont(face, style, size * Scale(), h, m_mode == kModeDevice);
    const platform::TextMetric metrics = font.GetMetrics();
    int32_t extent = 0, height = 0;
    if (!platform::GetCharExtent(font.Get(), code, extent, height))
        throw EInternalError();
    // An italic overhang that is a good part of the glyph is kept.
    const bool keepOverhang = metrics.italic != 0 && metrics.overhang >= 2 && metrics.overhang * 3 >= extent;
    // An italic overhang of 4 stays in an extent of 12, since 4 * 3 reaches 12, but is taken off
    // an extent of 13, leaving 9.
    if (!keepOverhang)
        extent -= metrics.overhang;
    if (!m_oversampled)
        return extent;
    // The glyph was measured at the oversampled size: an extent of 45 at factor 4 is 11.25 and
    // gives 11.
    return UMath::RoundHalfAway(double(extent) / m_factor);
}

TRkPtr<CDbMask> CTextRasterSurface::MakeMask() const {
    if (m_bitmap == nullptr)
        ThrowOutOfMemory();
    if (!m_oversampled) {
        // Black glyph pixels become 255.
        const TRkPtr<CDbImage> image = UImageUtils::CreateImageFromBitmap(m_bitmap);
        const TRkPtr<CDbMask> luma = UImageUtils::CreateMaskFromComponent(*image, 0xFFFFFFFF, 0, IRect{});
        return luma->Invert();
    }
    platform::BitmapPixels bits;
    // ReduceRow counts single bits, so another depth cannot be read here.
    if (!platform::GetBitmapPixels(m_bitmap, bits) || bits.bitCount != 1)
        throw EInternalError();
    std::vector<uint8_t> table;
    const uint8_t* lookup = m_mode == kModeCurve ? UTextCoverage::kCurve : UTextCoverage::kLinear;
    if (m_mode == kModeCustom) {
        table = UTextCoverage::MakeCubicTable(m_factor, m_level1, m_level2);
        // The pointer refers to the vector's storage, so the table must outlive the row loop.
        lookup = table.data();
    }
    TRkPtr<CDbMask> mask = CDbMask::Create(IRect{0, 0, m_width, m_height}, 255);
    std::vector<uint8_t> row(static_cast<size_t>(m_width));
    for (int32_t y = 0; y < m_height; ++y) {
        ReduceRow(bits, y, m_factor, m_width, lookup, row.data());
        mask->SetRowValues(y, row.data(), 0, m_width);
    }
    return mask;
}

void CTextRasterSurface::FlushToImage(CDbImage* target, IDbPathFillShape* shape, const FRect* bounds,
                                      const CDbPathAttributes* attributes, const FPoint* reference, uint32_t stamp,
                                      bool clear) {
    if (target != nullptr && shape != nullptr && bounds != nullptr && attributes != nullptr && reference != nullptr) {
        auto* look = dynamic_cast<IDbPathLook*>(attributes->fillLook.Get());
        TRkPtr<CDbMask> mask = MakeMask();
        // Floor, not truncation, keeps negative positions consistent: -0.5 goes to -1, not 0.
        mask->MoveTo(int32_t(std::floor(bounds->left)), int32_t(std::floor(bounds->top)));
        if (look != nullptr)
            look->FillImage(mask, shape, attributes->fillColor, *target, attributes->fillTexture.Get(), reference,
                            nullptr, nullptr, stamp);
    }
    // Runs even when a missing argument has skipped the painting.
    if (clear)
        Clear();
}
