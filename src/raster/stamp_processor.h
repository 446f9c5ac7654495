#pragma once

#include <cstdint>

#include "framework/core/temp_buffer.h"
#include "framework/geometry/geometry_types.h"
#include "raster/pixel_processor.h"
#include "raster/stamp_kernels.h"

class CDbMask;

// Stamps one brush dab into every run it is given: the dab mask's bytes
// under the run (0 outside the mask), the texture's bytes when there is one
// (see UCompositing::TileTexture), and the kernel of the dab's stamp mode.
// Runs above the scratch budget (64 KB of dab bytes, half that beside
// texture bytes) are stamped in blocks. The masks, the parameters and their
// colour source are borrowed and must outlive the processor; the scratch
// block is allocated at construction (EOutOfMem). With no kernel (a stamp
// mode outside 0..2) nothing is painted. Process always answers true.
class StStampProcessor : public TPixelWriter {
public:
    StStampProcessor(uint32_t colour, const CDbMask& dab, const CDbMask* texture, IPoint textureOrigin,
                     StampKernel kernel, uint8_t stampMode, const CStampParams& params);
    bool Process(const IRect& run, uint32_t* first, uint32_t rowBytes) override;

private:
    uint32_t m_colour;
    const CDbMask* m_dab;      // borrowed
    const CDbMask* m_texture;  // borrowed, may be null
    IPoint m_textureOrigin;
    StampKernel m_kernel;
    uint8_t m_stampMode;
    const CStampParams* m_params;  // borrowed
    CTempBuffer m_scratch;
};

namespace UCompositing {

// Fills a block's texture bytes (row bytes given): the texture repeats with
// the size of its bounds {L, T, R, B}, anchored at (L + origin x, T + origin
// y), so block pixel (x, y) takes texture value (L + ((x - L - ox) mod w),
// T + ((y - T - oy) mod h)), the moduli taken into 0 .. w - 1 and 0 .. h - 1.
// An empty texture gives 255 everywhere, which leaves the dab untextured.
void TileTexture(uint8_t* destination, uint32_t rowBytes, const CDbMask& texture, IPoint origin,
                 const IRect& block);

}  // namespace UCompositing
