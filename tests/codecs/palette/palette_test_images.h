/*
 * Builds inputs for the palette tests and turns results back into plain vectors. Pixels travel as
 * row-major 32-bit values: SourceImage writes them into an image at the origin, IndexedOver stacks
 * a feeder and a blank indexed image on top of that, and ImagePixels flattens an image back into
 * the same order.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/palette/indexed_image.h"
#include "codecs/palette/pixel_feeder.h"
#include "document/bitmap/image.h"
#include "document/export/export_options.h"
#include "framework/containers/progress.h"
#include "framework/core/errors.h"

// Fixtures of the palette tests: an indexed image over an image-mode feeder
// of given pixels, and export options with nothing set.
namespace palette_test {

inline TRkPtr<CDbImage> SourceImage(const std::vector<uint32_t>& pixels, int width, int height) {
    const IRect rect{0, 0, width, height};
    TRkPtr<CDbImage> image = CDbImage::Create(rect, 0);
    // The stride is in bytes, four to a pixel. The vector must hold at least width * height
    // values, as nothing here checks its size.
    image->WritePixels(rect, pixels.data(), uint32_t(width) * 4);
    return image;
}

inline TRkPtr<CDb8BitImage> IndexedOver(const std::vector<uint32_t>& pixels, int width, int height) {
    return CDb8BitImage::CreateBlank(FRect{0, 0, float(width), float(height)},
                                     CPixelFeeder::CreateForImage(SourceImage(pixels, width, height)));
}

inline CDbExportOptions PlainOptions(int32_t paletteType, int32_t transparency = 0) {
    CDbExportOptions options;
    options.paletteType = paletteType;
    options.transparency = transparency;
    options.colorLimit = 256;
    options.flagsB = 0;
    options.flagsA = 0;
    options.format = CDbExportOptions::kFormatGif;
    for (auto& entry : options.entries)
        entry.flags = 0;
    return options;
}

inline std::vector<uint32_t> ImagePixels(const CDbImage& image) {
    const IRect& b = image.GetPixelBounds();
    std::vector<uint32_t> pixels;
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x)
            pixels.push_back(image.GetPixel(x, y));
    return pixels;
}

inline uint32_t Lum(uint32_t c) {
    // The weights sum to 512, so the shift by 9 scales white back to 255. Fractions are dropped:
    // pure red gives 109 * 255 / 512 = 54.
    return (109 * (c >> 16 & 0xFF) + 366 * (c >> 8 & 0xFF) + 37 * (c & 0xFF)) >> 9;
}

// Lets calls checks for cancel pass, then cancels; always updates.
class CancelAfter final : public CProgressIndicator {
public:
    explicit CancelAfter(int calls) : CProgressIndicator(true, 0, 1 << 30, 0), m_left(calls) {}
    void CheckCancel() override {
        // The test comes before the decrement, so CancelAfter(2) passes two checks and throws on
        // the third.
        if (m_left-- == 0)
            throw EUserCanceled();
    }

private:
    int m_left;
};

}  // namespace palette_test
