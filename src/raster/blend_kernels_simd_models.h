#pragma once

// The colour-model modes' kernel bodies (hue, saturation, colour,
// luminosity): the integer HSV and the double HLS models in lanes, one pixel
// each. Part of blend_kernels_simd_impl.h, which includes it inside its own
// flow, after the lerp it uses and before the tables that name these ops;
// the same target attribute and anonymous namespace apply.

#ifndef LARKSPIRE_KERNEL_TARGET
#error "the including ISA file defines LARKSPIRE_KERNEL_TARGET"
#endif

namespace {

// The integer HSV model in 32-bit lanes, one pixel each, with the same
// truncating divisions: by a variable through the float quotient (exact
// below 2^24, see Divide255Positive), by 255 and 42 through a high multiply
// (exact for every numerator the model makes: below 65536 and up to
// 255 x 42). Products of bytes fit the low 16 bits of each lane, where
// Mullo16 leaves them.
template <class V, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET inline R Quotient255(R n) {
    return V::template Srli32<7>(V::MulHiU16(n, V::Set1(0x8081)));
}

template <class V, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET inline R Quotient42(R n) {
    return V::template Srli32<4>(V::MulHiU16(n, V::Set1(24967)));
}

template <class R>
struct THsvLanes {
    R hue, value, saturation;
};

template <class V, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET inline R ChannelLanes(R p, int shift) {
    return V::And(shift == 16 ? V::template Srli32<16>(p) : shift == 8 ? V::template Srli32<8>(p) : p,
                  V::Set1(0xFF));
}

// UColor::RgbToHsv: value = max, saturation = 255 (max - min) / max, the hue
// from the channel that is the maximum (red first, then green) in sectors
// of 85, negative hues wrapped by 255. Grey (and black) gives hue and
// saturation 0 with no case of its own: red is a maximum with numerator 0.
template <class V, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET inline THsvLanes<R> RgbToHsvLanes(R p) {
    const R zero = V::Zero(), one = V::Set1(1), k42 = V::Set1(42);
    const R r = ChannelLanes<V>(p, 16), g = ChannelLanes<V>(p, 8), b = ChannelLanes<V>(p, 0);
    const R max = V::Max16(r, V::Max16(g, b));
    const R range = V::Sub32(max, V::Min16(r, V::Min16(g, b)));
    const R saturation = V::DivideTruncated(V::Mullo16(range, V::Set1(255)), V::Max16(max, one));
    const R redMax = V::CmpEq32(r, max), greenMax = V::CmpEq32(g, max);
    const R plus = V::Select(redMax, g, V::Select(greenMax, b, r));
    const R minus = V::Select(redMax, b, V::Select(greenMax, r, g));
    const R base = V::Select(redMax, zero, V::Select(greenMax, V::Set1(85), V::Set1(170)));
    const R numerator = V::Sub32(V::Mullo16(plus, k42), V::Mullo16(minus, k42));
    R hue = V::Add32(base, V::DivideTruncated(numerator, V::Max16(range, one)));
    return {V::Add32(hue, V::And(V::CmpGt32(zero, hue), V::Set1(255))), max, saturation};
}

// UColor::HsvToRgb, packed as 0x00RRGGBB: sectors start at 0, 42, 85, 127,
// 170 and 212, hue 255 is red at offset 0; zero saturation needs no case of
// its own, since p, q and t all equal the value then.
template <class V, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET inline R HsvToRgbLanes(const THsvLanes<R>& hsv) {
    const R zero = V::Zero(), full = V::Set1(255);
    const R hue = V::Select(V::CmpEq32(hsv.hue, full), zero, hsv.hue);
    const R from42 = V::CmpGt32(hue, V::Set1(41)), from85 = V::CmpGt32(hue, V::Set1(84));
    const R from127 = V::CmpGt32(hue, V::Set1(126)), from170 = V::CmpGt32(hue, V::Set1(169));
    const R from212 = V::CmpGt32(hue, V::Set1(211));
    const R start = V::Select(
        from212, V::Set1(212),
        V::Select(from170, V::Set1(170),
                  V::Select(from127, V::Set1(127), V::Select(from85, V::Set1(85), V::And(from42, V::Set1(42))))));
    const R offset = V::Sub32(hue, start);
    const R v = hsv.value, sat = hsv.saturation;
    const R p = Quotient255<V>(V::Mullo16(V::Sub32(full, sat), v));
    const R q = Quotient255<V>(V::Mullo16(V::Sub32(full, Quotient42<V>(V::Mullo16(sat, offset))), v));
    const R t = Quotient255<V>(
        V::Mullo16(V::Sub32(full, Quotient42<V>(V::Mullo16(sat, V::Sub32(V::Set1(42), offset)))), v));
    const R red = V::Select(from212, v, V::Select(from170, t, V::Select(from85, p, V::Select(from42, q, v))));
    const R green = V::Select(from170, p, V::Select(from127, q, V::Select(from42, v, t)));
    const R blue = V::Select(from212, q, V::Select(from127, v, V::Select(from85, t, p)));
    return V::Or(V::Or(V::template Slli32<16>(red), V::template Slli32<8>(green)), blue);
}

// The colour-model operators: the blend pixel B from whole pixels, then
// Lerp8(s, B, A(d)) per channel as for the other lerped modes. B's alpha
// byte is A(s), so the lerp keeps it.
template <class Blend>
struct ModelOp {
    static constexpr bool kRunShortcuts = false;
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static R Colour(R s, R d) {
        const R zero = V::Zero();
        const R blend = V::Or(Blend::template Pixels<V>(s, d), V::And(s, V::Set1(0xFF000000)));
        const R s0 = V::UnpackLo8(s, zero), b0 = V::UnpackLo8(blend, zero);
        const R s1 = V::UnpackHi8(s, zero), b1 = V::UnpackHi8(blend, zero);
        return V::PackUs16(Lerp8Lanes16<V>(s0, b0, V::AlphaPairsLo(d)), Lerp8Lanes16<V>(s1, b1, V::AlphaPairsHi(d)));
    }
    static uint32_t Scalar(uint32_t s, uint32_t sa, uint32_t d) { return Blend::Operator::Apply(s, sa, d); }
};

// HSV of d with the saturation of s, or 0 where d has none.
struct SaturationPixels {
    using Operator = UBlendOperators::Saturation;
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static R Pixels(R s, R d) {
        THsvLanes<R> hsv = RgbToHsvLanes<V>(d);
        const R greyDestination = V::CmpEq32(hsv.saturation, V::Zero());
        hsv.saturation = V::Select(greyDestination, V::Zero(), RgbToHsvLanes<V>(s).saturation);
        return HsvToRgbLanes<V>(hsv);
    }
};

// Hue and saturation of s, value of d.
struct ColorPixels {
    using Operator = UBlendOperators::Color;
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static R Pixels(R s, R d) {
        THsvLanes<R> hsv = RgbToHsvLanes<V>(s);
        hsv.value = RgbToHsvLanes<V>(d).value;
        return HsvToRgbLanes<V>(hsv);
    }
};

// Hue and saturation of d, value the luma of s: (109 R + 366 G + 37 B) >> 9,
// with 366 G as 183 G doubled so every product fits 16 bits.
struct LuminosityPixels {
    using Operator = UBlendOperators::Luminosity;
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static R Pixels(R s, R d) {
        THsvLanes<R> hsv = RgbToHsvLanes<V>(d);
        const R weighted = V::Add32(
            V::Add32(V::Mullo16(ChannelLanes<V>(s, 16), V::Set1(109)), V::Mullo16(ChannelLanes<V>(s, 0), V::Set1(37))),
            V::template Slli32<1>(V::Mullo16(ChannelLanes<V>(s, 8), V::Set1(183))));
        hsv.value = V::template Srli32<9>(weighted);
        return HsvToRgbLanes<V>(hsv);
    }
};

// The double-precision HLS model, two registers of doubles per register of
// pixels, with every operation of UColor::RgbToHls and UColor::HlsToRgb in
// the same order (the kernels are built without fused multiply-adds, like
// the scalar code), so each lane rounds exactly as the scalar model does.
// Lanes of grey pixels compute quotients by zero on the way; their results
// are replaced before use.
constexpr double kByteToUnit = 0.00392156862745098;      // as in UColor
constexpr double kDegreesToUnit = 0.002777777777777778;  // as in UColor

// UnitToByte: not above 0 (NaN included) gives 0, 255 and above 255, else
// the value truncated. The maximum with 0 takes its second operand for NaN.
template <class V, class D = typename V::Dbl>
LARKSPIRE_KERNEL_TARGET inline D UnitToByteLanes(D scaled) {
    return V::DMin(V::DMax(scaled, V::DSet1(0.0)), V::DSet1(255.0));
}

template <class D>
struct THlsLanes {
    D hue, lightness, saturation;  // the bytes' arguments, before UnitToByteLanes
};

template <class V, class D = typename V::Dbl>
LARKSPIRE_KERNEL_TARGET inline THlsLanes<D> RgbToHlsLanes(D r, D g, D b) {
    const D max = V::DMax(r, V::DMax(g, b)), min = V::DMin(r, V::DMin(g, b));
    const D sum = V::DAdd(max, min);
    const D lightness = V::DMul(sum, V::DSet1(0.5));
    const D range = V::DSub(max, min);
    const D saturation =
        V::DSelect(V::DCmpLe(lightness, V::DSet1(0.5)), V::DDiv(range, sum),
                   V::DDiv(range, V::DSub(V::DSub(V::DSet1(2.0), max), min)));
    const D redMax = V::DCmpEq(r, max), greenMax = V::DCmpEq(g, max);
    const D fromRed = V::DDiv(V::DSub(g, b), range);
    const D fromGreen = V::DAdd(V::DDiv(V::DSub(b, r), range), V::DSet1(2.0));
    const D fromBlue = V::DAdd(V::DDiv(V::DSub(r, g), range), V::DSet1(4.0));
    D hue = V::DMul(V::DSelect(redMax, fromRed, V::DSelect(greenMax, fromGreen, fromBlue)), V::DSet1(60.0));
    hue = V::DSelect(V::DCmpLt(hue, V::DSet1(0.0)), V::DAdd(hue, V::DSet1(360.0)), hue);
    const D grey = V::DCmpEq(max, min);
    return {V::DSelect(grey, V::DSet1(0.0), V::DMul(V::DMul(hue, V::DSet1(kDegreesToUnit)), V::DSet1(255.0))),
            V::DMul(lightness, V::DSet1(255.0)),
            V::DSelect(grey, V::DSet1(0.0), V::DMul(saturation, V::DSet1(255.0)))};
}

template <class V, class D = typename V::Dbl>
LARKSPIRE_KERNEL_TARGET inline D HueToValueLanes(D m1, D m2, D hue) {
    const D full = V::DSet1(360.0), sixty = V::DSet1(60.0);
    hue = V::DSelect(V::DCmpGt(hue, full), V::DSub(hue, full),
                     V::DSelect(V::DCmpLt(hue, V::DSet1(0.0)), V::DAdd(hue, full), hue));
    const D spread = V::DSub(m2, m1);
    const D rising = V::DAdd(m1, V::DDiv(V::DMul(spread, hue), sixty));
    const D falling = V::DAdd(m1, V::DDiv(V::DMul(spread, V::DSub(V::DSet1(240.0), hue)), sixty));
    return V::DSelect(V::DCmpLt(hue, sixty), rising,
                      V::DSelect(V::DCmpLt(hue, V::DSet1(180.0)), m2,
                                 V::DSelect(V::DCmpLt(hue, V::DSet1(240.0)), falling, m1)));
}

template <class D>
struct TChannelLanes {
    D red, green, blue;  // the arguments of UnitToByte
};

// HlsToRgb of hue, lightness and saturation bytes (as doubles).
template <class V, class D = typename V::Dbl>
LARKSPIRE_KERNEL_TARGET inline TChannelLanes<D> HlsToRgbLanes(D hueByte, D lightnessByte, D saturationByte) {
    const D unit = V::DSet1(kByteToUnit), scale = V::DSet1(255.0);
    const D hue = V::DMul(V::DMul(hueByte, unit), V::DSet1(360.0));
    const D lightness = V::DMul(lightnessByte, unit);
    const D saturation = V::DMul(saturationByte, unit);
    const D m2 = V::DSelect(V::DCmpGe(lightness, V::DSet1(0.5)),
                            V::DSub(V::DAdd(lightness, saturation), V::DMul(lightness, saturation)),
                            V::DMul(V::DAdd(V::DSet1(1.0), saturation), lightness));
    const D m1 = V::DSub(V::DMul(V::DSet1(2.0), lightness), m2);
    const D grey = V::DCmpEq(saturationByte, V::DSet1(0.0));
    const D greyValue = V::DMul(lightness, scale);
    const D red = V::DMul(HueToValueLanes<V>(m1, m2, V::DAdd(hue, V::DSet1(120.0))), scale);
    const D green = V::DMul(HueToValueLanes<V>(m1, m2, hue), scale);
    const D blue = V::DMul(HueToValueLanes<V>(m1, m2, V::DSub(hue, V::DSet1(120.0))), scale);
    return {V::DSelect(grey, greyValue, red), V::DSelect(grey, greyValue, green), V::DSelect(grey, greyValue, blue)};
}

// HLS of the hue of s with the lightness and saturation of d, each half of
// the register's pixels in one register of doubles.
struct HuePixels {
    using Operator = UBlendOperators::Hue;
    template <class V, bool kHigh, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static typename V::Dbl UnitChannel(R p, int shift) {
        const R bytes = ChannelLanes<V>(p, shift);
        return V::DMul(kHigh ? V::DFromHi(bytes) : V::DFromLo(bytes), V::DSet1(kByteToUnit));
    }
    template <class V, class D = typename V::Dbl>
    LARKSPIRE_KERNEL_TARGET static D Byte(D scaled) {
        return V::DTruncate(UnitToByteLanes<V>(scaled));
    }
    template <class V, bool kHigh, class R = typename V::Reg, class D = typename V::Dbl>
    LARKSPIRE_KERNEL_TARGET static TChannelLanes<D> Half(R s, R d) {
        const THlsLanes<D> source = RgbToHlsLanes<V>(UnitChannel<V, kHigh>(s, 16), UnitChannel<V, kHigh>(s, 8),
                                                     UnitChannel<V, kHigh>(s, 0));
        const THlsLanes<D> dest = RgbToHlsLanes<V>(UnitChannel<V, kHigh>(d, 16), UnitChannel<V, kHigh>(d, 8),
                                                   UnitChannel<V, kHigh>(d, 0));
        return HlsToRgbLanes<V>(Byte<V>(source.hue), Byte<V>(dest.lightness), Byte<V>(dest.saturation));
    }
    template <class V, class D = typename V::Dbl>
    LARKSPIRE_KERNEL_TARGET static typename V::Reg Bytes(D low, D high) {
        return V::DToLanes(UnitToByteLanes<V>(low), UnitToByteLanes<V>(high));
    }
    template <class V, class R = typename V::Reg, class D = typename V::Dbl>
    LARKSPIRE_KERNEL_TARGET static R Pixels(R s, R d) {
        const TChannelLanes<D> lo = Half<V, false>(s, d), hi = Half<V, true>(s, d);
        const R red = Bytes<V>(lo.red, hi.red), green = Bytes<V>(lo.green, hi.green);
        return V::Or(V::Or(V::template Slli32<16>(red), V::template Slli32<8>(green)), Bytes<V>(lo.blue, hi.blue));
    }
};

using HueOp = ModelOp<HuePixels>;
using SaturationOp = ModelOp<SaturationPixels>;
using ColorOp = ModelOp<ColorPixels>;
using LuminosityOp = ModelOp<LuminosityPixels>;

}  // namespace
