#pragma once

#include <cstddef>
#include <cstdint>

// Blend modes and the compositing rules. Pixels are 0xAARRGGBB with straight
// (not premultiplied) alpha; masks are 8-bit coverage, 255 fully covered;
// opacity is one byte per call. Results are defined to the bit by the 8-bit
// arithmetic of compositing_math.h and the tables of compositing_tables.h,
// which UCompositing::InitTables must have built.

// The numbers 7, 8, 18..23, 26 and 27 have no names: they composite source
// over like mode 0, through the generic kernels with the identity operator.
// Every number of 30 and above acts as kBlendReplace.
enum BlendMode : uint8_t {
    kBlendNormal = 0,
    kBlendReplace = 1,
    kBlendMultiply = 2,
    kBlendDifference = 3,
    kBlendMultiplyScreenMix = 4,
    kBlendScreen = 5,
    kBlendPreserveAlpha = 6,
    kBlendDarken = 9,
    kBlendLighten = 10,
    kBlendHue = 11,
    kBlendSaturation = 12,
    kBlendColor = 13,
    kBlendLuminosity = 14,
    kBlendErase = 15,
    kBlendReplaceOutsideMask = 16,
    kBlendInvert = 17,
    kBlendOverScalar = 24,
    kBlendEraseToCanvas = 25,
    kBlendOverRemapped = 28,
    kBlendDarknessMix = 29,
};

constexpr int kBlendModeCount = 30;

// A kernel composites a rows x width rectangle. Strides count elements
// (pixels, or bytes for the mask); the mask may be null, its stride then
// ignored. Output may be the destination itself: each pixel is read before
// it is written. Kernels trust their arguments: every row of every buffer
// holds width elements at the given stride. Rows or width of 0 or less do
// nothing.
using ConstSourceKernel = void (*)(uint32_t colour, const uint32_t* dst, ptrdiff_t dstStride,
                                   const uint8_t* mask, ptrdiff_t maskStride, uint32_t* out,
                                   ptrdiff_t outStride, int32_t rows, int32_t width,
                                   uint8_t opacity, uint8_t mode);
using PixelSourceKernel = void (*)(const uint32_t* src, ptrdiff_t srcStride, const uint32_t* dst,
                                   ptrdiff_t dstStride, const uint8_t* mask, ptrdiff_t maskStride,
                                   uint32_t* out, ptrdiff_t outStride, int32_t rows, int32_t width,
                                   uint8_t opacity, uint8_t mode);

// The per-pixel operator of the generic kernels: (source s, source alpha sa,
// destination d) -> the pixel that is then composited over d.
using BlendOperator = uint32_t (*)(uint32_t s, uint32_t sa, uint32_t d);

namespace UCompositing {

// The kernels of a mode from the active table; 30 and above give mode 1's.
// The mode-16 pixel kernel throws EInternalError before touching a pixel.
ConstSourceKernel GetConstSourceKernel(uint8_t mode);
PixelSourceKernel GetPixelSourceKernel(uint8_t mode);

// The operator of modes 2, 3, 4, 5, 9..14, 17 and 29; the identity (returns
// s) for every other number.
BlendOperator GetBlendOperator(uint8_t mode);
// GetBlendOperator(mode)(colour, A(colour), d).
uint32_t ApplyBlendOperator(uint32_t colour, uint32_t d, uint8_t mode);

// Source over with effective alpha a: A(d) = 0 or a = 255 gives c's colour
// at alpha a; a = 0 keeps d; else the alpha is Screen8(a, A(d)) (255 over an
// opaque d) and each channel Mix8(d, c, T[a][alpha]).
uint32_t CompositeOver(uint32_t c, uint32_t a, uint32_t d);
// A crossfade by weight w in premultiplied terms: w = 255 gives c exactly,
// w = 0 keeps d.
uint32_t CompositeReplace(uint32_t c, uint32_t w, uint32_t d);

// The colour mode 25 erases toward; 0x00FFFFFF until set.
extern uint32_t sCanvasColor;
void SetCanvasColor(uint32_t argb);

}  // namespace UCompositing
