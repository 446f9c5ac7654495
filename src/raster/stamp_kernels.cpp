/*
 * Paints a brush dab onto a block of 32-bit pixels, with an optional texture and an optional
 * per-pixel colour source. The stamp parameters are prepared first, then SelectStampKernel turns
 * mode, colour source and texture into one template instance, so those choices are not made again
 * for each pixel. The instance walks the block and lets StampPixel work out coverage and blend
 * each pixel in place.
 */
#include "raster/stamp_kernels.h"

#include <cstdlib>
#include <optional>

#include "raster/color_calculator.h"
#include "framework/core/temp_buffer.h"
#include "raster/pixel_rect.h"

namespace UCompositing {

void ClearStampParams(CStampParams& params) { params = CStampParams{}; }

// With amount 0 the scaled and limit fields keep what they held before, and colour, numerator and
// denominator are not used.
void InitStampParams(CStampParams& params, uint32_t colour, uint8_t textureStrength, uint8_t textureThreshold,
                     uint8_t opacity, uint8_t amount, uint8_t numerator, int32_t denominator) {
    params.textureStrength = textureStrength;
    params.textureThreshold = textureThreshold;
    params.opacity = opacity;
    params.amount = amount;
    if (amount == 0)
        return;
    const uint32_t k = 255u - amount;
    // The brush look's denominator is an overlap count that can be 0.
    const int64_t magnitude = std::llabs(int64_t(denominator));
    // Whole-number division: 200 over 3 gives 66, and a denominator larger than the numerator
    // gives 0, which leaves nothing for the limits to be scaled by. The widening to 64 bits above
    // lets even the lowest int32_t be negated.
    const uint32_t ratio = magnitude == 0 ? 0 : uint32_t(numerator / magnitude) & 0xFF;
    const auto scale = [&](int shift, uint8_t& scaled, uint8_t& limit) {
        const uint32_t channel = (colour >> shift) & 0xFF;
        scaled = uint8_t(Mul8(channel, k));
        limit = uint8_t(Mul8((channel - scaled) & 0xFF, ratio));
    };
    scale(16, params.scaledR, params.limitR);
    scale(8, params.scaledG, params.limitG);
    scale(0, params.scaledB, params.limitB);
}

// Amount 0 makes InitStampParams return early, so the colour and the denominator of 1 are only
// placeholders.
void InitOpaqueStampParams(CStampParams& params, uint8_t textureStrength, uint8_t opacity) {
    InitStampParams(params, 0xFF000000, textureStrength, 0, opacity, 0, 0, 1);
}

}  // namespace UCompositing

namespace {

using namespace UCompositing;

// The colours of a colour-source block, row bytes = width * 4. The block
// starts as the stamp colour, so a calculator that writes nothing (or a
// missing one) paints the stamp colour rather than stale scratch memory.
class CSourceColours {
public:
    // The rectangle is in the coordinates given by x and y, while the block is packed with no gap
    // between rows. The fill has to come before CalculateColors, which would otherwise be
    // overwritten.
    CSourceColours(uint32_t colour, int32_t rows, int32_t width, int32_t x, int32_t y, const CStampParams& params)
        : m_block(int64_t(rows) * width * 4) {
        const IRect rect{x, y, int32_t(int64_t(x) + width), int32_t(int64_t(y) + rows)};
        UPixels::Fill32Rect(rect, Pixels(), uint32_t(width) * 4, colour);
        if (params.colorSource)
            params.colorSource->CalculateColors(rect, colour, Pixels(), width * 4);
    }
    uint32_t* Pixels() const { return static_cast<uint32_t*>(m_block.Data()); }

private:
    CTempBuffer m_block;
};

// One stamped pixel: m the dab byte, t the texture byte (0 without one), s
// the source colour of a colour-source kernel, else the stamp colour.
template <int kMode, bool kTexture, bool kSource>
inline uint32_t StampPixel(uint32_t s, uint32_t m, uint32_t t, uint32_t d, const CStampParams& params) {
    const uint32_t opacity = params.opacity;
    const uint32_t f = kTexture ? TextureCoverage(m, t, 255u - params.textureStrength, params.textureThreshold) : m;
    // In mode 2 the texture changes the colour only; coverage comes from the dab byte m, and f
    // plays no part.
    if constexpr (kMode == 2) {
        const uint32_t colour = kTexture ? TextureTint(s, t, params.textureStrength) : s;
        const uint32_t a = kSource ? ThreeFactorCoverage(AlphaOf(s), m, opacity) : Mul8(m, opacity);
        return StampAmount(colour, a, d, 255, m, params);
    }
    // Mode 0 passes the opacity on as a cap for the blend, while mode 1 passes 255.
    const uint32_t cap = kMode == 0 ? opacity : 255;
    if (kSource)
        return StampAmount(s, ThreeFactorCoverage(AlphaOf(s), f, opacity), d, cap, m, params);
    if (params.amount != 0)
        return StampAmount(s, Mul8(f, opacity), d, cap, m, params);
    // At full opacity the cap is 255 in both remaining modes, so they share this path. Coverage 0
    // leaves the destination as it is, and 255 replaces it without blending.
    if (opacity == 255) {
        if (f == 0)
            return d;
        return f == 255 ? WithAlpha(s, 255) : StampOver(s, f, d);
    }
    const uint32_t a = Mul8(f, opacity);
    if (a == 0)
        return d;
    return kMode == 0 ? StampOverCapped(s, a, d, opacity) : StampOver(s, a, d);
}

template <int kMode, bool kTexture, bool kSource>
void StampKernelOf(uint32_t colour, const uint8_t* dab, ptrdiff_t dabStride, const uint8_t* texture,
                   ptrdiff_t textureStride, uint32_t* destination, ptrdiff_t destinationStride, int32_t rows,
                   int32_t width, [[maybe_unused]] int32_t x, [[maybe_unused]] int32_t y,
                   const CStampParams& params) {
    // Returns before any scratch block is sized from rows and width.
    if (rows <= 0 || width <= 0)
        return;
    // Colour-source kernels fetch their colours once for the whole block.
    std::optional<CSourceColours> block;
    const uint32_t* sources = nullptr;
    // The optional lives outside this branch so that the block's memory lasts through the loops
    // that read sources.
    if constexpr (kSource)
        sources = block.emplace(colour, rows, width, x, y, params).Pixels();
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t i = 0; i < width; ++i) {
            // The destination stride counts pixels, while the dab and texture strides count bytes.
            // The texture pointer is not read by kernels built without a texture.
            uint32_t& d = destination[row * destinationStride + i];
            const uint32_t s = kSource ? sources[ptrdiff_t(row) * width + i] : colour;
            const uint32_t t = kTexture ? texture[row * textureStride + i] : 0;
            d = StampPixel<kMode, kTexture, kSource>(s, dab[row * dabStride + i], t, d, params);
        }
}

}  // namespace

// Gives nullptr for a stamp mode above 2, so the result must be tested before it is called. A
// nonzero colorSourceFlag picks the kernels that read params.colorSource.
StampKernel UCompositing::SelectStampKernel(uint8_t stampMode, uint8_t colorSourceFlag, bool hasTexture) {
    if (colorSourceFlag == 0) {
        switch (stampMode) {
        case 0: return hasTexture ? &StampKernelOf<0, true, false> : &StampKernelOf<0, false, false>;
        case 1: return hasTexture ? &StampKernelOf<1, true, false> : &StampKernelOf<1, false, false>;
        // Mode 2 keeps its own untextured kernel here: it goes through StampAmount even when
        // amount is 0, where mode 1 takes the plain blend.
        case 2: return hasTexture ? &StampKernelOf<2, true, false> : &StampKernelOf<2, false, false>;
        default: return nullptr;
        }
    }
    // Without a texture modes 1 and 2 of a colour source are the same rule.
    switch (stampMode) {
    case 0: return hasTexture ? &StampKernelOf<0, true, true> : &StampKernelOf<0, false, true>;
    case 1: return hasTexture ? &StampKernelOf<1, true, true> : &StampKernelOf<1, false, true>;
    // With no texture f equals m and the tint is skipped, so both modes reach StampAmount with the
    // same arguments and a cap of 255.
    case 2: return hasTexture ? &StampKernelOf<2, true, true> : &StampKernelOf<1, false, true>;
    default: return nullptr;
    }
}
