/*
 * Recolours pixels in place, either by shifting hue, saturation and lightness or by turning
 * brightness into black of varying alpha. Both Run functions read and write the target and leave
 * the source argument unused. The hue path clamps its parameters, has AdjustHls fill three lookup
 * tables, then sends each run of pixels through RGB to HLS, the tables, and back to RGB.
 * Comparison and tweening first ask HasAllKeys, so an incomplete dictionary is neither equal to
 * another nor blended.
 */
#include "appearance/filters/colour_filters.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "appearance/filters/filter_rows.h"
#include "document/look/effect_keys.h"
#include "framework/core/errors.h"
#include "framework/geometry/color.h"
#include "framework/geometry/math_utils.h"

namespace {

constexpr EFilterKey kAmountKeys[] = {kKeyHueAmount, kKeySaturationAmount, kKeyLightnessAmount};

// Moves a byte towards 0 (negative percent) or 255 (positive), truncated.
int32_t PushByte(int32_t value, int32_t percent) {
    // With percent in -100 .. 100 the result stays a byte, as the push is a share of the room left
    // on that side. Value 200 at -50 gives 200 - 100 = 100; at 50 it gives 200 + trunc(27.5) =
    // 227.
    const double amount = percent * 0.01;
    if (amount < 0.0)
        return value + int32_t(value * amount);
    return value + int32_t((255 - value) * amount);
}

uint32_t PackHls(uint32_t alpha, int32_t hue, int32_t lightness, int32_t saturation) {
    // The parts are not masked, so each must already be 0 .. 255. Lightness comes before
    // saturation here, the reverse of AdjustHls's arguments.
    return alpha << 24 | uint32_t(hue) << 16 | uint32_t(lightness) << 8 | uint32_t(saturation);
}

}  // namespace

CHueFilter::CHueFilter() : CTableFilter(kFilterHue, &Run) {}

TRkPtr<CHueFilter> CHueFilter::Create() {
    TRkPtr<CHueFilter> filter = RkAdopt(new (std::nothrow) CHueFilter());
    filter->ResetParams();
    filter->SetParams(filter->GetDefaultParams());
    return filter;
}

uint32_t CHueFilter::AdjustHls(uint32_t ahls, int32_t hue, int32_t saturation, int32_t lightness) {
    // The hue byte to whole degrees (360 / 256) and back (256 / 360); the
    // byte wraps, so the hue turns both ways around the circle.
    const int32_t degrees = ((int32_t((ahls >> 16) & 0xFF) * 360) >> 8) + hue;
    // Both divisions drop fractions, so even a turn of 0 can lower the byte: 10 becomes 14
    // degrees, then 3584 / 360 = 9. A negative angle wraps through the cast: -90 gives -64, stored
    // as 192, which is 270 degrees.
    const int32_t h = uint8_t(degrees * 256 / 360);
    const int32_t l = PushByte(int32_t((ahls >> 8) & 0xFF), lightness);
    const int32_t s = PushByte(int32_t(ahls & 0xFF), saturation);
    return PackHls(ahls >> 24, h, l, s);
}

void CHueFilter::Run(CRkFilterMgr*, const CDbImage&, CDbImage& target, const CRkDict* params, const FRect* rect) {
    if (rect == nullptr)
        throw EOutOfMem();
    const bool colorize = params != nullptr && params->GetBool(FilterKey(kKeyHlsColorize));
    const int32_t hueAmount = UFilterParams::GetLong(params, FilterKey(kKeyHueAmount));
    const int32_t satAmount = UFilterParams::GetLong(params, FilterKey(kKeySaturationAmount));
    // With colorize the hue is a position on the circle, otherwise a turn, hence the two ranges:
    // -30 becomes 0 in the first and stays -30 in the second.
    const int32_t hue = colorize ? std::clamp(hueAmount, 0, 360) : std::clamp(hueAmount, -180, 180);
    const int32_t saturation = colorize ? std::clamp(satAmount, 0, 100) : std::clamp(satAmount, -100, 100);
    const int32_t lightness = std::clamp(UFilterParams::GetLong(params, FilterKey(kKeyLightnessAmount)), -100, 100);
    // Scaled by 255, not 256, so that 360 stays within the byte instead of spilling into the alpha
    // bits; 180 gives 127.
    const int32_t colorHue = int32_t(hue * (1.0 / 360.0) * 255.0);
    const int32_t colorSat = int32_t(saturation * 0.01 * 255.0);
    // Each adjusted byte depends on its own byte alone, so the adjustment
    // is three tables of 256 entries, already in place.
    uint32_t hueWord[256], lightnessWord[256], saturationWord[256];
    for (uint32_t i = 0; i < 256; ++i) {
        // The multiplication puts i in the hue, lightness and saturation bytes at once, so one
        // call yields entry i of all three tables. The masks leave each part at its own bit
        // position, ready to be ORed together.
        const uint32_t adjusted = AdjustHls(i * 0x010101u, hue, saturation, lightness);
        hueWord[i] = colorize ? uint32_t(colorHue) << 16 : adjusted & 0xFF0000u;
        lightnessWord[i] = adjusted & 0x00FF00u;
        saturationWord[i] = colorize ? uint32_t(colorSat) : adjusted & 0x0000FFu;
    }
    // Two passes over short pieces of the run, each loop short enough that
    // several pixels' conversions are in flight at once. A pixel equal to
    // the one before reuses its result.
    uint32_t lastIn = 0, lastHls = UColor::RgbToHls(0);
    // Both remembered pairs start as true conversions of 0, so a first pixel of 0 needs no special
    // case. They live outside the lambda and carry over from one run of pixels to the next.
    uint32_t lastAdjusted = 0, lastOut = UColor::HlsToRgb(0);
    UFilterRows::MapRect(target, target, *rect, [&](const uint32_t* in, uint32_t* out, int32_t count) {
        constexpr int32_t kPiece = 64;
        uint32_t hls[kPiece];
        for (int32_t at = 0; at < count; at += kPiece) {
            const int32_t n = std::min(kPiece, count - at);
            for (int32_t i = 0; i < n; ++i) {
                if (in[at + i] != lastIn) {
                    lastIn = in[at + i];
                    lastHls = UColor::RgbToHls(lastIn);
                }
                hls[i] = lastHls;
            }
            for (int32_t i = 0; i < n; ++i) {
                const uint32_t adjusted = (hls[i] & 0xFF000000u) | hueWord[(hls[i] >> 16) & 0xFF] |
                                          lightnessWord[(hls[i] >> 8) & 0xFF] | saturationWord[hls[i] & 0xFF];
                // Tested on the adjusted word, so neighbours of different colour that adjust to
                // the same word share one conversion too.
                if (adjusted != lastAdjusted) {
                    lastAdjusted = adjusted;
                    lastOut = UColor::HlsToRgb(adjusted);
                }
                out[at + i] = lastOut;
            }
        }
    });
}

bool CHueFilter::HasAllKeys(const CRkDict* a, const CRkDict* b) {
    const auto has = [](const CRkDict* params) {
        return params != nullptr && params->ContainsKey(FilterKey(kKeyHueAmount)) &&
               params->ContainsKey(FilterKey(kKeySaturationAmount)) &&
               params->ContainsKey(FilterKey(kKeyLightnessAmount)) && params->ContainsKey(FilterKey(kKeyHlsColorize));
    };
    return has(a) && has(b);
}

TRkPtr<CRkDict> CHueFilter::GetDefaultParams() const {
    TRkPtr<CRkDict> params = CRkDict::Create();
    for (const EFilterKey key : kAmountKeys)
        params->SetLong(FilterKeyObject(key), 0);
    params->SetBool(FilterKeyObject(kKeyHlsColorize), false);
    params->SetGUID(EffectKeyObject(kKeyEffectZelID), GetGuid());
    return params;
}

bool CHueFilter::ParamsEqual(const CRkDict* a, const CRkDict* b) const {
    if (!HasAllKeys(a, b))
        return false;
    const CRkString* hue = FilterKey(kKeyHueAmount);
    const CRkString* saturation = FilterKey(kKeySaturationAmount);
    const CRkString* lightness = FilterKey(kKeyLightnessAmount);
    const CRkString* colorize = FilterKey(kKeyHlsColorize);
    return a->GetDouble(hue) == b->GetDouble(hue) && a->GetLong(saturation) == b->GetLong(saturation) &&
           a->GetLong(lightness) == b->GetLong(lightness) && a->GetBool(colorize) == b->GetBool(colorize);
}

TRkPtr<CRkDict> CHueFilter::InterpolateParams(const CRkDict* other, double t) const {
    if (other == nullptr)
        return nullptr;
    // Entries not overwritten below, such as the one under kKeyEffectZelID, therefore come from
    // other. When a key is missing on either side, this copy is the answer whatever t is.
    TRkPtr<CRkDict> result = other->Clone();
    const CRkDict* own = PeekParams();
    if (!HasAllKeys(own, other))
        return result;
    for (const EFilterKey key : kAmountKeys)
        result->SetLong(FilterKeyObject(key),
                        UMath::LerpInt(own->GetLong(FilterKey(key)), other->GetLong(FilterKey(key)), t));
    // The switch does not change during a tween.
    result->SetLong(FilterKeyObject(kKeyHlsColorize), own->GetLong(FilterKey(kKeyHlsColorize)));
    return result;
}

CCreateAlphaFilter::CCreateAlphaFilter() : CTableFilter(kFilterCreateAlpha, &Run) {}

TRkPtr<CCreateAlphaFilter> CCreateAlphaFilter::Create() {
    return RkAdopt(new (std::nothrow) CCreateAlphaFilter());
}

void CCreateAlphaFilter::Run(CRkFilterMgr*, const CDbImage&, CDbImage& target, const CRkDict*, const FRect* rect) {
    if (rect == nullptr)
        throw EOutOfMem();
    UFilterRows::MapRect(target, target, *rect, [](const uint32_t* in, uint32_t* out, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t pixel = in[i];
            // The pixel's alpha does not enter the luminance, it only scales the result: luminance
            // 55 at alpha 128 gives 200 x 128 / 255, about 100.
            const uint8_t lum = UColor::Luminance(uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel));
            // Black, as opaque as the pixel was dark.
            out[i] = uint32_t(UColor::MultiplyBytes(uint8_t(255 - lum), uint8_t(pixel >> 24))) << 24;
        }
    });
}
