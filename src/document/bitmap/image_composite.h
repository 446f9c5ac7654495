#pragma once

#include <cstdint>

#include "framework/geometry/geometry_types.h"
#include "raster/pixel_processor.h"

class CDbImage;
class CDbMask;

// Where the coverage of a block composite comes from: a bitmap whose pixels
// (with its floating pixels, outside colour where it has none) become mask
// values, alpha or luminance times alpha; or, without a bitmap, one value
// everywhere.
struct CCompositeMaskSource {
    const CDbImage* image = nullptr;
    uint32_t outside = 0x00FFFFFF;
    bool alphaOnly = false;
    uint8_t constant = 0;
};

namespace UImageUtils {

// Composites source into target over area (cut to the target) in blocks of
// whole rows of at most 16,384 pixels (an area wider than that in columns as
// wide, so every block holds a row): with floating, the source is read with
// its floating pixels composited, else its pixel buffer is the source. Each
// pixel is weighted by the mask source's value (when given) times the clip
// mask's value (when given, 0 outside it). Mode 16 with a source that has
// written pixels throws EInternalError before any pixel is touched.
void CompositeInBlocks(const CDbImage& source, bool withFloating, CDbImage& target, const IRect& area,
                       const CCompositeMaskSource* mask, const CDbMask* clip, uint8_t opacity, uint8_t blend);

}  // namespace UImageUtils

// Sets each value of a run to the mask value of the source's pixel there,
// read with the floating pixels composited (outside colour off the image):
// selector 24 the alpha, 0xFFFFFFFF luminance times alpha.
class StSetCompsFromMergedProcessor final : public TValueWriter {
public:
    StSetCompsFromMergedProcessor(const CDbImage& source, uint32_t outside, uint32_t selector);
    bool Process(const IRect& run, uint8_t* first, uint32_t rowBytes) override;

private:
    const CDbImage* m_source;  // borrowed
    uint32_t m_outside;
    uint32_t m_selector;
};
