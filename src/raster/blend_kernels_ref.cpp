#include "raster/blend_kernels.h"

#include <cstring>

#include "framework/core/errors.h"
#include "framework/core/mem_utils.h"
#include "raster/blend_operators.h"
#include "raster/compositing_rules.h"

using namespace UCompositing;

namespace {

// A source of one colour for every pixel.
struct ConstSource {
    uint32_t colour;
    uint32_t Get(int32_t) const { return colour; }
    void NextRow() {}
};

// A source of one pixel per destination pixel.
struct PixelSource {
    const uint32_t* row;
    ptrdiff_t stride;
    uint32_t Get(int32_t x) const { return row[x]; }
    void NextRow() { row += stride; }
};

// The mask byte at a pixel; 255 stands for no mask, which every rule treats
// as full coverage. kInvert reads 255 - m (mode 16).
template <bool kMask, bool kInvert = false>
inline uint32_t MaskAt(const uint8_t* mask, int32_t x) {
    if (!kMask)
        return 255;
    return kInvert ? 255u - mask[x] : mask[x];
}

// The row loop shared by every reference kernel: pixel(s, d, m) gives the
// output pixel. Every pixel is read before its output is written, so the
// output may be the destination.
template <bool kMask, bool kInvertMask, class Source, class PixelFn>
void WalkRows(Source source, const uint32_t* dst, ptrdiff_t dstStride, const uint8_t* mask,
              ptrdiff_t maskStride, uint32_t* out, ptrdiff_t outStride, int32_t rows, int32_t width,
              PixelFn pixel) {
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < width; ++x)
            out[x] = pixel(source.Get(x), dst[x], MaskAt<kMask, kInvertMask>(mask, x));
        source.NextRow();
        dst += dstStride;
        out += outStride;
        if (kMask)
            mask += maskStride;
    }
}

// Picks the mask and opacity variant once per call.
template <class Fn>
void WithVariant(const uint8_t* mask, uint8_t opacity, Fn fn) {
    if (mask) {
        if (opacity == 255)
            fn.template operator()<true, false>();
        else
            fn.template operator()<true, true>();
    } else {
        if (opacity == 255)
            fn.template operator()<false, false>();
        else
            fn.template operator()<false, true>();
    }
}

// What a rule reads of the process-wide state, taken once per call.
struct RuleContext {
    uint32_t eraseTarget;
    const uint8_t* remap;
};

// Every byte maps to itself: mode 28 with no remap row selected.
constexpr struct IdentityRow {
    uint8_t entries[256];
    constexpr IdentityRow() : entries() {
        for (int i = 0; i < 256; ++i)
            entries[i] = uint8_t(i);
    }
} kIdentityRow;

// The rules of the modes, one per-pixel function each: Pixel<kMask,
// kPartialOpacity>(s, d, m, o, context) gives the output pixel.

// Modes 0, 24 and (with kKeepAlpha) 6: CompositeOver by the source-over
// alpha; 6 then restores A(d).
template <bool kKeepAlpha>
struct OverRule {
    static constexpr bool kInvertMask = false;
    template <bool kMask, bool kPartial>
    static uint32_t Pixel(uint32_t s, uint32_t d, uint32_t m, uint32_t o, const RuleContext&) {
        const uint32_t r = CompositeOverInline(s, OverAlpha<kMask, kPartial>(AlphaOf(s), m, o), d);
        return kKeepAlpha ? WithAlpha(r, AlphaOf(d)) : r;
    }
};

// The generic kernels: r = op(s, A(s), d), then CompositeOver(r) by the
// source-over alpha of A(r).
template <class Op>
struct GenericRule {
    static constexpr bool kInvertMask = false;
    template <bool kMask, bool kPartial>
    static uint32_t Pixel(uint32_t s, uint32_t d, uint32_t m, uint32_t o, const RuleContext&) {
        const uint32_t r = Op::Apply(s, AlphaOf(s), d);
        return CompositeOverInline(r, OverAlpha<kMask, kPartial>(AlphaOf(r), m, o), d);
    }
};

// Modes 1 and (with kInvert) 16: CompositeReplace by the weight Mul8(m, o).
template <bool kInvert>
struct ReplaceRule {
    static constexpr bool kInvertMask = kInvert;
    template <bool kMask, bool kPartial>
    static uint32_t Pixel(uint32_t s, uint32_t d, uint32_t m, uint32_t o, const RuleContext&) {
        return CompositeReplaceInline(s, ReplaceWeight<kMask, kPartial>(m, o), d);
    }
};

// Modes 15 and 25: CompositeReplace toward transparent white or the canvas
// colour by the erase-order alpha of the source.
template <bool kToCanvas>
struct EraseRule {
    static constexpr bool kInvertMask = false;
    static constexpr bool kErasesToCanvas = kToCanvas;
    template <bool kMask, bool kPartial>
    static uint32_t Pixel(uint32_t s, uint32_t d, uint32_t m, uint32_t o, const RuleContext& context) {
        return CompositeReplaceInline(context.eraseTarget, EraseAlpha<kMask, kPartial>(AlphaOf(s), m, o), d);
    }
};

// Mode 28: the erase-order alpha through the selected remap row, then
// CompositeOver.
struct RemappedOverRule {
    static constexpr bool kInvertMask = false;
    template <bool kMask, bool kPartial>
    static uint32_t Pixel(uint32_t s, uint32_t d, uint32_t m, uint32_t o, const RuleContext& context) {
        return CompositeOverInline(s, context.remap[EraseAlpha<kMask, kPartial>(AlphaOf(s), m, o)], d);
    }
};

// Runs a rule over either kind of source, its variant chosen once.
template <class Rule, class Source>
void RunRule(Source source, const uint32_t* dst, ptrdiff_t dstStride, const uint8_t* mask, ptrdiff_t maskStride,
             uint32_t* out, ptrdiff_t outStride, int32_t rows, int32_t width, uint8_t opacity) {
    const uint32_t o = opacity;
    constexpr bool kToCanvas = requires { requires Rule::kErasesToCanvas; };
    const RuleContext context{kToCanvas ? sCanvasColor : 0x00FFFFFFu,
                              sSelectedRemap ? sSelectedRemap : kIdentityRow.entries};
    WithVariant(mask, opacity, [&]<bool kMask, bool kPartial>() {
        WalkRows<kMask, Rule::kInvertMask>(source, dst, dstStride, mask, maskStride, out, outStride, rows, width,
            [o, &context](uint32_t s, uint32_t d, uint32_t m) {
                return Rule::template Pixel<kMask, kPartial>(s, d, m, o, context);
            });
    });
}

template <class Rule>
void ConstKernel(uint32_t colour, const uint32_t* dst, ptrdiff_t dstStride, const uint8_t* mask,
                 ptrdiff_t maskStride, uint32_t* out, ptrdiff_t outStride, int32_t rows, int32_t width,
                 uint8_t opacity, uint8_t) {
    if (rows <= 0 || width <= 0)
        return;
    RunRule<Rule>(ConstSource{colour}, dst, dstStride, mask, maskStride, out, outStride, rows, width, opacity);
}

template <class Rule>
void PixelKernel(const uint32_t* src, ptrdiff_t srcStride, const uint32_t* dst, ptrdiff_t dstStride,
                 const uint8_t* mask, ptrdiff_t maskStride, uint32_t* out, ptrdiff_t outStride, int32_t rows,
                 int32_t width, uint8_t opacity, uint8_t) {
    if (rows <= 0 || width <= 0)
        return;
    RunRule<Rule>(PixelSource{src, srcStride}, dst, dstStride, mask, maskStride, out, outStride, rows, width,
                  opacity);
}

// Mode 0's constant kernel: in place, a zero opacity or a transparent colour
// changes nothing, so nothing is read or written. Modes 7, 8, 24 and the
// other source-over numbers lack this shortcut: into a transparent pixel
// they still write the colour at alpha 0.
void NormalConstKernel(uint32_t colour, const uint32_t* dst, ptrdiff_t dstStride, const uint8_t* mask,
                       ptrdiff_t maskStride, uint32_t* out, ptrdiff_t outStride, int32_t rows, int32_t width,
                       uint8_t opacity, uint8_t mode) {
    if (out == dst && (opacity == 0 || AlphaOf(colour) == 0))
        return;
    ConstKernel<OverRule<false>>(colour, dst, dstStride, mask, maskStride, out, outStride, rows, width, opacity,
                                 mode);
}

// Mode 1's constant kernel: nothing to do in place at opacity 0; a full
// weight without a mask is a plain fill.
void ReplaceConstKernel(uint32_t colour, const uint32_t* dst, ptrdiff_t dstStride, const uint8_t* mask,
                        ptrdiff_t maskStride, uint32_t* out, ptrdiff_t outStride, int32_t rows, int32_t width,
                        uint8_t opacity, uint8_t mode) {
    if (out == dst && opacity == 0)
        return;
    if (rows <= 0 || width <= 0)
        return;
    if (!mask && opacity == 255) {
        FillKernelRows(colour, out, outStride, rows, width);
        return;
    }
    ConstKernel<ReplaceRule<false>>(colour, dst, dstStride, mask, maskStride, out, outStride, rows, width,
                                    opacity, mode);
}

// Mode 1's pixel kernel: a full weight without a mask copies the rows.
void ReplacePixelKernel(const uint32_t* src, ptrdiff_t srcStride, const uint32_t* dst, ptrdiff_t dstStride,
                        const uint8_t* mask, ptrdiff_t maskStride, uint32_t* out, ptrdiff_t outStride,
                        int32_t rows, int32_t width, uint8_t opacity, uint8_t mode) {
    if (rows <= 0 || width <= 0)
        return;
    if (!mask && opacity == 255) {
        CopyKernelRows(src, srcStride, out, outStride, rows, width);
        return;
    }
    PixelKernel<ReplaceRule<false>>(src, srcStride, dst, dstStride, mask, maskStride, out, outStride, rows,
                                    width, opacity, mode);
}

// Replacing outside a mask has no pixel-source form; callers that ask for
// one get EInternalError before any pixel is touched.
void ReplaceOutsideMaskPixelKernel(const uint32_t*, ptrdiff_t, const uint32_t*, ptrdiff_t, const uint8_t*,
                                   ptrdiff_t, uint32_t*, ptrdiff_t, int32_t, int32_t, uint8_t, uint8_t) {
    throw EInternalError();
}

template <class Rule>
void SetBoth(UBlendKernels& table, int mode) {
    table.constSource[mode] = &ConstKernel<Rule>;
    table.pixelSource[mode] = &PixelKernel<Rule>;
}

}  // namespace

// Through the memory fill: a plain loop stores one word at a time at -O2.
void FillKernelRows(uint32_t colour, uint32_t* out, ptrdiff_t outStride, int32_t rows, int32_t width) {
    if (outStride == width) {
        UMem::Fill32(out, colour, int64_t(rows) * width);
        return;
    }
    for (int32_t y = 0; y < rows; ++y, out += outStride)
        UMem::Fill32(out, colour, width);
}

void CopyKernelRows(const uint32_t* src, ptrdiff_t srcStride, uint32_t* out, ptrdiff_t outStride, int32_t rows,
              int32_t width) {
    if (srcStride == width && outStride == width) {
        std::memmove(out, src, size_t(rows) * size_t(width) * 4);
        return;
    }
    for (int32_t y = 0; y < rows; ++y, src += srcStride, out += outStride)
        std::memmove(out, src, size_t(width) * 4);
}

static_assert(kBlendDarknessMix + 1 == kBlendModeCount, "one table entry per mode number");
static_assert(sizeof(UBlendKernels::constSource) / sizeof(ConstSourceKernel) == kBlendModeCount &&
              sizeof(UBlendKernels::pixelSource) / sizeof(PixelSourceKernel) == kBlendModeCount);

void FillReferenceBlendKernels(UBlendKernels& table) {
    namespace op = UBlendOperators;
    for (int mode = 0; mode < kBlendModeCount; ++mode)
        SetBoth<GenericRule<op::Identity>>(table, mode);
    table.constSource[kBlendNormal] = &NormalConstKernel;
    table.pixelSource[kBlendNormal] = &PixelKernel<OverRule<false>>;
    table.constSource[kBlendReplace] = &ReplaceConstKernel;
    table.pixelSource[kBlendReplace] = &ReplacePixelKernel;
    SetBoth<GenericRule<op::Multiply>>(table, kBlendMultiply);
    SetBoth<GenericRule<op::Difference>>(table, kBlendDifference);
    SetBoth<GenericRule<op::MultiplyScreenMix>>(table, kBlendMultiplyScreenMix);
    SetBoth<GenericRule<op::Screen>>(table, kBlendScreen);
    SetBoth<OverRule<true>>(table, kBlendPreserveAlpha);
    SetBoth<GenericRule<op::Darken>>(table, kBlendDarken);
    SetBoth<GenericRule<op::Lighten>>(table, kBlendLighten);
    SetBoth<GenericRule<op::Hue>>(table, kBlendHue);
    SetBoth<GenericRule<op::Saturation>>(table, kBlendSaturation);
    SetBoth<GenericRule<op::Color>>(table, kBlendColor);
    SetBoth<GenericRule<op::Luminosity>>(table, kBlendLuminosity);
    SetBoth<EraseRule<false>>(table, kBlendErase);
    table.constSource[kBlendReplaceOutsideMask] = &ConstKernel<ReplaceRule<true>>;
    table.pixelSource[kBlendReplaceOutsideMask] = &ReplaceOutsideMaskPixelKernel;
    SetBoth<GenericRule<op::Invert>>(table, kBlendInvert);
    SetBoth<OverRule<false>>(table, kBlendOverScalar);
    SetBoth<EraseRule<true>>(table, kBlendEraseToCanvas);
    SetBoth<RemappedOverRule>(table, kBlendOverRemapped);
    SetBoth<GenericRule<op::DarknessMix>>(table, kBlendDarknessMix);
}
