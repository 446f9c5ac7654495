/*
 * Works out how a brush stroke answers to pressure, speed, direction and chance: opacity,
 * blackness, scatter, mask variant and colour, plus the layout of brushes with several tips.
 * Sensitivity amounts count in 128ths, and Scaled turns them into a share of a base value; levels,
 * scatter and variants are then clamped between 0 and that base. Sizes go through
 * GetEffectiveDiameter, which depends on placement and walker mode, so SetPlacement has to run
 * before spacing, scatter or reach are asked for. No random state is kept here: draws come in as
 * arguments or are stepped from a seed.
 */
#include "document/look/brush_look.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "appearance/brush_dynamics.h"
#include "appearance/brush_tip.h"
#include "raster/compositing_tables.h"
#include "framework/geometry/color.h"
#include "framework/geometry/math_utils.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Amount a read through base b: a / 128 of b.
int32_t Scaled(uint8_t amount, int32_t base) { return int32_t((int64_t(amount) * base) >> 7); }

// Speed is divided by 256 wherever it is used, so capping it here keeps its share from exceeding
// the whole amount.
int32_t SpeedOf(int32_t speed) { return std::min(speed, 256); }

using UBrushAmounts::PerMilleByte;

// The shared tail of opacity and blackness: full pressure keeps the base,
// speed and direction only take away, chance only adds; B is the ceiling.
uint8_t EvaluateLevel(const CDbBrushSensitivity& entry, int32_t base, int32_t pressure, int32_t speed,
                      int32_t dirX, int32_t dirY, int32_t random) {
    // With base 200 and a pressure amount of 64, p is 100: pressure 0 gives 100, pressure 51 gives
    // 120 and pressure 255 gives the full 200.
    const int32_t p = Scaled(entry.pressure, base);
    const int32_t range = Scaled(entry.random, base);
    int64_t value = int64_t(base - p) + int64_t(p) * pressure / 255 -
                    int64_t(Scaled(entry.speed, base)) * SpeedOf(speed) / 256 -
                    ((int64_t(Scaled(entry.horizontal, base)) * std::abs(dirX)) >> 7) -
                    ((int64_t(Scaled(entry.vertical, base)) * std::abs(dirY)) >> 7);
    // A range of 0 has to skip the modulo, which would otherwise divide by zero.
    if (range != 0)
        value += random % range;
    return uint8_t(std::clamp<int64_t>(value, 0, base));
}

uint8_t ClampByte(int64_t value) { return uint8_t(std::clamp<int64_t>(value, 0, 255)); }

// Packs the fields in the order VaryColor and ComputeTipColors unpack them: hue, lightness,
// saturation below the alpha. The masks stop one field from spilling into the next.
uint32_t HlsOf(uint32_t alpha, int32_t hue, int32_t lightness, int32_t saturation) {
    return (alpha << 24) | (uint32_t(hue & 0xFF) << 16) | (uint32_t(lightness & 0xFF) << 8) |
           uint32_t(saturation & 0xFF);
}

}  // namespace

void CDbBrushPathLook::SetPlacement(uint32_t placement) {
    // An unknown placement falls back to the centre. This must be stored before the mode is
    // chosen, because the tests below read it.
    m_placement = placement <= kPlaceOutside ? placement : kPlaceCentre;
    if (m_parms.pixelStepping != 1)
        m_walkerMode = kWalkSpaced;
    else if (m_parms.antiAliased != 0 || m_placement == kPlaceCentre)
        m_walkerMode = kWalkPixels;
    else
        m_walkerMode = kWalkOutline;
}

// For a diameter of 5, inside gives 9 and outside 11 when walking the outline; in the other modes
// both give 10. Centre keeps 5.
int32_t CDbBrushPathLook::GetEffectiveDiameter() const {
    const int32_t d = m_parms.tip.diameter;
    int32_t effective = d;
    if (m_placement == kPlaceInside)
        effective = m_walkerMode == kWalkOutline ? 2 * d - 1 : 2 * d;
    else if (m_placement == kPlaceOutside)
        effective = m_walkerMode == kWalkOutline ? 2 * d + 1 : 2 * d;
    // The lower bound catches a diameter of 0, which would give -1 inside an outline; the upper
    // bound holds doubled sizes to what a tip may have.
    return std::clamp(effective, 1, UBrushTip::kMaxDiameter);
}

void CDbBrushPathLook::GetTipExtent(float& width, float& height) const {
    // Works on a copy, so the diameter set in the parameters stays as it is and isn't doubled
    // again by later calls.
    CDbBrushTipParms tip = m_parms.tip;
    tip.diameter = uint16_t(GetEffectiveDiameter());
    tip.GetExtent(width, height);
}

uint8_t CDbBrushPathLook::ComputeOpacity(uint32_t base, int32_t pressure, int32_t speed, int32_t dirX,
                                         int32_t dirY, int32_t random) const {
    // The base is per mille and capped at 1000, so 500 becomes 127 and b fits the byte
    // EvaluateLevel returns.
    int32_t b = int32_t(std::min<uint32_t>(base, 1000) * 255 / 1000);
    // A flow above 0 always paints: the per-mille round trip of a faint
    // build-up (alpha 1 is 3 per mille) must not fall back to 0.
    if (base > 0 && b == 0)
        b = 1;
    return EvaluateLevel(m_parms.sensitivities[CDbBrushParms::kOpacity], b, pressure, speed, dirX, dirY, random);
}

uint8_t CDbBrushPathLook::ComputeBlackness(int32_t pressure, int32_t speed, int32_t dirX, int32_t dirY,
                                           int32_t random) const {
    return EvaluateLevel(m_parms.sensitivities[CDbBrushParms::kBlackness], PerMilleByte(m_parms.blackness),
                         pressure, speed, dirX, dirY, random);
}

// Unlike opacity, scatter starts from 0 and pressure adds to it. With maxOnly the result is an
// upper bound, full pressure plus the whole chance range with nothing taken away, which GetReach
// relies on.
int32_t CDbBrushPathLook::ComputeScatter(int32_t pressure, int32_t speed, int32_t dirX, int32_t dirY,
                                         int32_t random, bool maxOnly) const {
    const CDbBrushSensitivity& entry = m_parms.sensitivities[CDbBrushParms::kScatter];
    const int32_t base = 10 * GetEffectiveDiameter();
    const int32_t range = Scaled(entry.random, base);
    int64_t value = 0;
    if (maxOnly) {
        value = int64_t(Scaled(entry.pressure, base)) + range;
    } else {
        value = int64_t(Scaled(entry.pressure, base)) * pressure / 255 -
                int64_t(Scaled(entry.speed, base)) * SpeedOf(speed) / 256 -
                ((int64_t(Scaled(entry.horizontal, base)) * std::abs(dirX)) >> 7) -
                ((int64_t(Scaled(entry.vertical, base)) * std::abs(dirY)) >> 7);
        if (range != 0)
            value += random % range;
    }
    return int32_t(std::clamp<int64_t>(value, 0, base));
}

// Chooses the tip variant, an index from 0 to variantCount inclusive. One entry drives it: angle
// when present, otherwise size, though the flags report both.
void CDbBrushPathLook::ComputeMaskParms(CDbBrushMaskRuntimeParms& key, int32_t pressure, int32_t speed,
                                        int32_t dirX, int32_t dirY, int32_t& random) const {
    key.tip = m_parms.tip;
    key.tip.diameter = uint16_t(GetEffectiveDiameter());
    const int32_t base = m_parms.tip.variantCount;
    const CDbBrushSensitivity& size = m_parms.sensitivities[CDbBrushParms::kSize];
    const CDbBrushSensitivity& angle = m_parms.sensitivities[CDbBrushParms::kAngle];
    const bool byAngle = angle.presentMask != 0;
    const CDbBrushSensitivity& entry = byAngle ? angle : size;

    int64_t chance = 0;
    const int32_t range = Scaled(entry.random, base);
    if (range != 0) {
        // The caller's random value moves on only when the entry uses chance, so other brushes
        // leave the sequence untouched.
        random = UBrushRandom::Next(random);
        chance = random % range;
    }
    const int32_t p = Scaled(entry.pressure, base);
    // With variantCount 32 and a pressure amount of 128, pressure 128 gives 16. At full pressure
    // the angle term is 32 but the size term is 0, so variant 0 stands for full size.
    const int64_t pressed = int64_t(p) * pressure / 255;
    // Full pressure keeps the full size; it turns the tip all the way.
    const int64_t pressureTerm = byAngle ? pressed : p - pressed;
    const int64_t speedTerm = int64_t(Scaled(entry.speed, base)) * SpeedOf(speed) / 256;
    int64_t directionTerm = 0;
    if (byAngle) {
        const int32_t hx = int32_t((int64_t(entry.horizontal) * dirX) >> 7);
        const int32_t vy = int32_t((int64_t(entry.vertical) * dirY) >> 7);
        // Without a weighted direction there is no angle to take, and the term stays 0.
        if (hx != 0 || vy != 0) {
            int32_t degrees = UMath::Atan2Degrees(hx, vy);
            if (degrees < 0)
                degrees += 360;
            // Opposite directions share a variant, as angles are taken modulo 180: with 32
            // variants, 270 degrees becomes 90 and gives 16.
            directionTerm = int64_t(degrees % 180) * base / 180;
        }
    } else {
        directionTerm = ((int64_t(Scaled(entry.horizontal, base)) * std::abs(dirX)) >> 7) +
                        ((int64_t(Scaled(entry.vertical, base)) * std::abs(dirY)) >> 7);
    }
    key.variant = int32_t(std::clamp<int64_t>(directionTerm + speedTerm + pressureTerm + chance, 0, base));
    key.variantFlags = 0;
    if (size.presentMask != 0)
        key.variantFlags |= CDbBrushMaskRuntimeParms::kSizeVaries;
    if (byAngle)
        key.variantFlags |= CDbBrushMaskRuntimeParms::kAngleVaries;
}

uint32_t CDbBrushPathLook::VaryColor(uint32_t colour, int32_t pressure, int32_t speed, int32_t dirX, int32_t dirY,
                                     int32_t* random) const {
    int32_t r1 = 0;
    int32_t r2 = 0;
    int32_t r3 = 0;
    if (random != nullptr) {
        // All three draws are taken before the early return, so the caller's sequence advances
        // equally whether or not colour varies.
        r1 = *random = UBrushRandom::Next(*random);
        r2 = *random = UBrushRandom::Next(*random);
        r3 = *random = UBrushRandom::Next(*random);
    }
    const CDbBrushSensitivity& hue = m_parms.sensitivities[CDbBrushParms::kHue];
    const CDbBrushSensitivity& light = m_parms.sensitivities[CDbBrushParms::kLightness];
    const CDbBrushSensitivity& sat = m_parms.sensitivities[CDbBrushParms::kSaturation];
    if (hue.presentMask == 0 && light.presentMask == 0 && sat.presentMask == 0)
        return colour;

    const uint32_t hls = UColor::RgbToHls(colour);
    const int64_t h = (hls >> 16) & 0xFF;
    const int64_t l = (hls >> 8) & 0xFF;
    const int64_t s = hls & 0xFF;
    const int64_t ax = std::abs(dirX);
    const int64_t ay = std::abs(dirY);
    const int64_t fast = SpeedOf(speed);

    // The hue goes round the circle.
    const int32_t hueRange = Scaled(hue.random, 255);
    const int64_t hueChance = hueRange != 0 ? r1 % hueRange - (hueRange >> 1) : 0;
    // Chance can reach down to -254, as the range is at most 508; adding 256 keeps the sum
    // positive. The mask then wraps it, so hue 250 plus 20 becomes 14.
    const int64_t newHue = (h + 256 + hueChance + ((Scaled(hue.vertical, 255) * ay) >> 7) +
                            ((Scaled(hue.horizontal, 255) * ax) >> 7) + Scaled(hue.pressure, 255) * pressure / 255 +
                            Scaled(hue.speed, 255) * fast / 256) &
                           0xFF;

    // Direction and speed take saturation away; chance only adds.
    const int32_t satRange = Scaled(sat.random, 255);
    const int64_t satChance = satRange != 0 ? r2 % satRange : 0;
    // The products are negated before the shift, which rounds down, so even a slight direction
    // takes away at least 1 when its amount isn't 0.
    const int64_t newSat = s + ((-(Scaled(sat.vertical, 255) * ay)) >> 7) +
                           ((-(Scaled(sat.horizontal, 255) * ax)) >> 7) + Scaled(sat.pressure, 255) * pressure / 255 -
                           Scaled(sat.speed, 255) * fast / 256 + satChance;

    // Direction and speed lighten into the room above L; pressure darkens
    // in proportion to L.
    const int64_t room = 255 - l;
    // With lightness 155 the room is 100, so a vertical amount of 64 at full vertical direction
    // (128) adds 50. White has no room and can't be lightened by these terms.
    const int64_t up = (((light.vertical * room) >> 7) * ay >> 7) + (((light.horizontal * room) >> 7) * ax >> 7) +
                       (((light.speed * room) >> 7) * fast) / 256;
    const int64_t down = (((light.pressure * l) >> 7) * pressure) / 255;
    const int32_t lightRange = Scaled(light.random, 255);
    // Chance is centred on 0 here and may darken or lighten, hence the clamp at both ends below.
    const int64_t lightChance = lightRange != 0 ? r3 % lightRange - (lightRange >> 1) : 0;
    const int64_t newLight = l + up - down + lightChance;

    // The alpha of the incoming colour is carried over unchanged.
    return UColor::HlsToRgb(HlsOf(colour >> 24, int32_t(newHue), ClampByte(newLight), ClampByte(newSat)));
}

// Fills every slot with the centre first, so a single tip or a spread of 0 needs no more work. The
// loops index by tipCount, which therefore must not exceed kMaxTips.
void CDbBrushPathLook::ComputeTipOffsets(IPoint (&offsets)[CDbBrushRuntimeParms::kMaxTips], int32_t seed) const {
    const int32_t count = m_parms.tipCount;
    for (IPoint& offset : offsets)
        offset = {0, 0};
    if (count < 2)
        return;
    // The spread is a percentage of the effective diameter: 50 with diameter 20 gives 10 pixels.
    const int32_t spread = int32_t(int64_t(m_parms.tipSpread) * GetEffectiveDiameter() / 100);
    if (spread <= 0)
        return;
    if (m_parms.tipArrangement == 1) {
        // On the diagonal through the centre.
        for (int32_t i = 0; i < count; ++i) {
            // Three tips with a spread of 10 land at -5, 0 and 5. At least two tips get here, so
            // the divisor is never 0.
            const int32_t v = int32_t(std::trunc(-double(spread) / 2.0 + double(i) * spread / (count - 1.0)));
            offsets[i] = {v, v};
        }
    } else if (m_parms.tipArrangement == 2) {
        // On a circle round the last tip.
        for (int32_t i = 0; i + 1 < count; ++i) {
            // Starts at 225 degrees and divides the full turn among all tips but the last, which
            // stays at the centre. Five tips with a spread of 10 start at (-7, -7) and go round in
            // quarter turns.
            const double a = 1.25 * kPi + double(i) * (-2.0 * kPi / (count - 1.0));
            offsets[i] = {int32_t(std::trunc(std::cos(a) * spread)), int32_t(std::trunc(std::sin(a) * spread))};
        }
    } else {
        for (int32_t i = 0; i < count; ++i) {
            const int32_t r1 = UBrushRandom::Next(seed);
            const int32_t r2 = UBrushRandom::Next(r1);
            offsets[i] = {r1 % spread - (spread >> 1), r2 % spread - (spread >> 1)};
            // Each tip uses two draws and passes the second on as the seed of the next; seed is a
            // local copy, so the caller's value doesn't change.
            seed = r2;
        }
    }
}

// The hue circle here has 255 steps where VaryColor's has 256, as strokes
// were drawn.
void CDbBrushPathLook::ComputeTipColors(uint32_t (&colours)[CDbBrushRuntimeParms::kMaxTips], int32_t seed,
                                        uint32_t colour) const {
    const int32_t count = m_parms.tipCount;
    // Every tip starts with the stroke colour. Modes 2 to 4 stop before the last tip, which
    // therefore keeps it.
    std::fill(std::begin(colours), std::end(colours), colour);
    if (count < 2)
        return;
    const uint32_t hls = UColor::RgbToHls(colour);
    const int32_t h = (hls >> 16) & 0xFF;
    const int32_t l = (hls >> 8) & 0xFF;
    const int32_t s = hls & 0xFF;
    switch (m_parms.tipColorMode) {
    case 1:
        return;
    case 2: {
        // Three tips give a step of 85, so the first two hues lie 85 and 170 past the base hue.
        const double step = 255.0 / count;
        for (int32_t i = 0; i + 1 < count; ++i)
            colours[i] = UColor::HlsToRgb(HlsOf(255, (int32_t(std::trunc((i + 1) * step)) + h) % 255, l, s));
        return;
    }
    case 3: {
        // Steps back 13 around a circle of 255: hue 5 becomes 247, which is 5 - 13 + 255.
        const int32_t below = h - 13 < 0 ? h + 242 : h - 13;
        const uint32_t c1 = UColor::HlsToRgb(HlsOf(255, below, l, s));
        const uint32_t c2 = UColor::HlsToRgb(HlsOf(255, (h + 13) % 255, l, s));
        for (int32_t i = 0; i + 1 < count; ++i)
            colours[i] = (i & 1) == 0 ? c1 : c2;
        return;
    }
    case 4: {
        // Tips alternate between a lighter and a darker shade, 26 steps either way and held within
        // the byte.
        const uint32_t c1 = UColor::HlsToRgb(HlsOf(255, h, std::min(l + 26, 255), s));
        const uint32_t c2 = UColor::HlsToRgb(HlsOf(255, h, std::max(l - 26, 0), s));
        for (int32_t i = 0; i + 1 < count; ++i)
            colours[i] = (i & 1) == 0 ? c1 : c2;
        return;
    }
    default:
        // With pressure, speed and direction at 0 only the chance amounts act. Passing the address
        // of seed carries the sequence on, so each tip gets its own draws, the last one included.
        for (int32_t i = 0; i < count; ++i)
            colours[i] = VaryColor(colour, 0, 0, 0, 0, &seed);
        return;
    }
}

// Returns the stamp distance in 16.16 fixed point: spacing 250 per mille of diameter 20 is 5
// pixels, or 327680. The floor of one pixel keeps the step from ever being 0.
int64_t CDbBrushPathLook::GetSpacing16() const {
    // Held below 32768 pixels so that 16.16 distances stay in range.
    const double step = std::clamp(double(m_parms.spacing) * GetEffectiveDiameter() * 0.001, 1.0, 32767.0);
    return int64_t(step * 65536.0);
}

int32_t CDbBrushPathLook::GetOverlapCount() const {
    const int32_t d = GetEffectiveDiameter();
    // Here the spacing comes to at most one pixel, so about one stamp per pixel of diameter
    // overlaps. This branch also takes spacing 0, which would otherwise divide by zero below.
    if (int64_t(m_parms.spacing) * d <= 1000)
        return d;
    // A spacing of 250 gives 4 overlapping stamps; spacings above 1000 would give 0 and are held
    // to 1.
    return std::max(1000 / int32_t(m_parms.spacing), 1);
}

// Goes from per mille to a byte and back, so 255 returns 1000. Holding alpha to at least 1 makes
// the lowest result 3, which ComputeOpacity in turn keeps above 0.
uint32_t CDbBrushPathLook::ComputeFlow(uint32_t concentration, uint8_t buildUp, int32_t count) {
    uint32_t alpha = uint32_t(PerMilleByte(concentration));
    if (buildUp == 1)
        alpha = UCompositing::GetStampAlpha(alpha, count);
    return std::max<uint32_t>(alpha, 1) * 1000 / 255;
}

int32_t CDbBrushPathLook::GetReach() const {
    float width = 0.0f;
    float height = 0.0f;
    GetTipExtent(width, height);
    // Adds up the worst cases: full scatter, the longer side of the tip and, with several tips,
    // twice their spread. The sum is 64-bit so that it can be capped rather than overflow.
    int64_t reach = int64_t(ComputeScatter(0, 0, 0, 0, 0, true)) + int64_t(std::max(width, height));
    if (m_parms.tipCount >= 2)
        reach += 2 * (int64_t(m_parms.tipSpread) * GetEffectiveDiameter() / 100);
    return int32_t(std::min<int64_t>(reach, 0x7FFFFFFF));
}

// A higher time flow gives a lower threshold: 0 gives 1001, and 1000 or more gives 1, so the
// result never drops to 0.
int64_t CDbBrushPathLook::GetTimeThreshold() const { return 1001 - std::min<int64_t>(m_parms.timeFlow, 1000); }
