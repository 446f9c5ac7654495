#pragma once

#include <cstdint>

#include "framework/core/interned_string.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"
#include "platform/gdi.h"

class CDbImage;
class CDbMask;
class IDbPathFillShape;
struct CDbPathAttributes;

// The surface a text's glyphs are drawn into as pixels: a 1-bit bitmap
// oversampled by the factor and reduced to an anti-aliased coverage mask
// (or, in mode 3, a device-depth bitmap drawn anti-aliased and read back as
// inverted luminance), then painted with the text's fill look. One per
// layout, on the caller's stack; it owns its bitmap. Drawing and measuring
// without a bitmap, and a bitmap that cannot be made, throw EOutOfMem.
class CTextRasterSurface {
public:
    // Anti-alias modes.
    static constexpr int32_t kModeLinear = 0;
    static constexpr int32_t kModeCurve = 1;
    static constexpr int32_t kModeDoubleStrike = 2;
    static constexpr int32_t kModeDevice = 3;
    static constexpr int32_t kModeCustom = 4;

    CTextRasterSurface() = default;
    ~CTextRasterSurface();
    CTextRasterSurface(const CTextRasterSurface&) = delete;
    CTextRasterSurface& operator=(const CTextRasterSurface&) = delete;

    // Drops an old bitmap and stores the fields: the factor stays only when
    // it is 4, 8 or 16 in mode 4 (else 4); mode 3 turns anti-aliasing off.
    // The bitmap is width × height (times the factor when anti-aliased), 1
    // bit per pixel, or in mode 3 the device's depth, and is cleared.
    // Sides below 1 or beyond the platform's bitmaps throw EOutOfMem.
    void Setup(bool antialias, int32_t mode, const FPoint& origin, int32_t width, int32_t height, int32_t factor,
               int32_t level1, int32_t level2);
    // White over the whole bitmap.
    void Clear();
    // One glyph in black at (x, y) on its baseline, document units. h is
    // the horizontal scale; vertical asks for the vertical form of faces of
    // the East Asian character sets.
    void DrawChar(const CRkString* face, uint32_t style, char16_t code, double size, float x, float y, double h,
                  bool vertical);
    // The glyph's advance in document units.
    double MeasureChar(const CRkString* face, uint32_t style, char16_t code, double size, double h);
    // The coverage mask at the nominal size, over {0, 0, width, height}.
    TRkPtr<CDbMask> MakeMask() const;
    // With all of target, shape, bounds, attributes and reference given:
    // the mask moved to the floor of the bounds' top-left, painted by the
    // attributes' fill look with their fill colour and texture, the
    // reference as texture origin, and the stamp. Then cleared when asked.
    void FlushToImage(CDbImage* target, IDbPathFillShape* shape, const FRect* bounds,
                      const CDbPathAttributes* attributes, const FPoint* reference, uint32_t stamp, bool clear);

    bool IsOversampled() const { return m_oversampled; }
    int32_t GetFactor() const { return m_factor; }
    int32_t GetMode() const { return m_mode; }
    platform::HBitmap GetBitmap() const { return m_bitmap; }

private:
    void DeleteBitmap();
    int32_t Scale() const { return m_oversampled ? m_factor : 1; }

    platform::HBitmap m_bitmap = nullptr;
    // Document position of the top-left corner, times the factor when
    // oversampled.
    float m_originX = 0.0f;
    float m_originY = 0.0f;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_mode = 0;
    bool m_oversampled = false;
    int32_t m_factor = 4;
    int32_t m_level1 = 0;
    int32_t m_level2 = 0;
};
