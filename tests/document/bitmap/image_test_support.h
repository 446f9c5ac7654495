#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "framework/geometry/geometry_types.h"
#include "document/bitmap/image.h"

// A bitmap element that records the invalidations it receives before
// passing them on.
class CRecordingImage : public CDbImage {
public:
    static TRkPtr<CRecordingImage> Create(const IRect& rect, uint32_t colour) {
        return RkAdopt(new (std::nothrow) CRecordingImage(rect, colour));
    }
    void Invalidate(uint32_t flags) override {
        invalidations.push_back(flags);
        CDbImage::Invalidate(flags);
    }
    std::vector<uint32_t> invalidations;

private:
    CRecordingImage(const IRect& rect, uint32_t colour) : CDbImage(rect, colour) {}
};

// Every pixel of rect, read with outside colour 0x00FFFFFF, row-major.
inline std::vector<uint32_t> PixelsOf(const CDbImage& image, const IRect& rect) {
    std::vector<uint32_t> pixels(size_t(rect.right - rect.left) * size_t(rect.bottom - rect.top));
    image.ReadPixels(rect, pixels.data(), uint32_t(rect.right - rect.left) * 4, 0x00FFFFFF);
    return pixels;
}

// Writes a pixel pattern that differs at every position of rect: x in the
// low 16 bits, y above, alpha kept opaque.
inline void WriteCoordinatePattern(CDbImage& image, const IRect& rect) {
    const int32_t width = rect.right - rect.left;
    std::vector<uint32_t> pixels;
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x)
            pixels.push_back(0xFF000000u | (uint32_t(y & 0xFF) << 16) | uint32_t(x & 0xFFFF));
    image.WritePixels(rect, pixels.data(), uint32_t(width) * 4);
}

inline uint32_t CoordinatePixel(int32_t x, int32_t y) {
    return 0xFF000000u | (uint32_t(y & 0xFF) << 16) | uint32_t(x & 0xFFFF);
}
