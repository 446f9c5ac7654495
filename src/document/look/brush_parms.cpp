/*
 * Fills, edits, compares and bounds the plain records that describe a brush. Per-mille settings go
 * through one conversion into byte amounts, and each sensitivity entry pairs its bytes with a bit
 * mask that must agree with them. Both setters that take per mille derive the bit from the byte
 * they stored, and comparison relies on that mask to know which bytes count. The default setters
 * replace a whole record, while MakeUsable bounds values that were written straight into the
 * public fields.
 */
#include "document/look/brush_parms.h"

#include <algorithm>
#include <cmath>

#include "framework/core/errors.h"
#include "framework/geometry/math_utils.h"

namespace {

// Indexed by EField, so the order must follow the enum; the same index is also the field's bit
// number in presentMask.
constexpr uint8_t CDbBrushSensitivity::*kAmountFields[CDbBrushSensitivity::kFieldCount] = {
    &CDbBrushSensitivity::pressure, &CDbBrushSensitivity::speed, &CDbBrushSensitivity::horizontal,
    &CDbBrushSensitivity::vertical, &CDbBrushSensitivity::random};

void CheckField(int32_t field) {
    if (field < 0 || field >= CDbBrushSensitivity::kFieldCount)
        throw EBadParam();
}

}  // namespace

namespace UBrushParms {

uint8_t PerMilleToAmount(int32_t perMille) {
    // Worked out in double so that a large perMille times 128 cannot overflow an int32_t. 300
    // gives 38.4 and is rounded to 38.
    const double amount = UMath::RoundHalfAway(double(perMille) * 128.0 / 1000.0);
    // The clamp must come before the cast, since converting a double outside the range of a byte
    // is undefined. 2000 gives 256 and is held to 255.
    return uint8_t(std::clamp(amount, 0.0, 255.0));
}

}  // namespace UBrushParms

// Writing through the returned reference leaves presentMask as it was, so the caller has to bring
// the field's bit in line, as SetSensitivity does.
uint8_t& CDbBrushSensitivity::Amount(int32_t field) {
    CheckField(field);
    return this->*kAmountFields[field];
}

uint8_t CDbBrushSensitivity::Amount(int32_t field) const {
    CheckField(field);
    return this->*kAmountFields[field];
}

void CDbBrushSensitivity::Set(int32_t pressureAmount, int32_t speedAmount, int32_t horizontalAmount,
                              int32_t verticalAmount, int32_t randomAmount) {
    const int32_t perMille[kFieldCount] = {pressureAmount, speedAmount, horizontalAmount, verticalAmount,
                                           randomAmount};
    // Rebuilt from nothing, so bits set by an earlier call do not survive.
    presentMask = 0;
    for (int32_t field = 0; field < kFieldCount; ++field) {
        const uint8_t amount = UBrushParms::PerMilleToAmount(perMille[field]);
        this->*kAmountFields[field] = amount;
        // Tests the rounded byte, not the argument: Set(1000, 3, 0, 0, 500) stores 128, 0, 0, 0,
        // 64 and leaves the mask at 0x11.
        if (amount != 0)
            presentMask |= uint8_t(1u << field);
    }
}

bool CDbBrushSensitivity::Matches(const CDbBrushSensitivity& other) const {
    if (presentMask != other.presentMask)
        return false;
    // The masks are equal by now, so one of them serves for both. Bytes under a clear bit may
    // differ without making the entries unequal.
    for (int32_t field = 0; field < kFieldCount; ++field)
        if ((presentMask & (1u << field)) != 0 && this->*kAmountFields[field] != other.*kAmountFields[field])
            return false;
    return true;
}

void CDbBrushTipParms::Set(uint16_t tipDiameter, uint16_t tipAngle, uint16_t tipMinSize, uint16_t tipAspect,
                           uint16_t tipVariantCount, uint16_t tipSoftness, uint32_t round, uint32_t expFalloff) {
    diameter = tipDiameter;
    angle = tipAngle;
    minSize = tipMinSize;
    aspect = tipAspect;
    variantCount = std::min(tipVariantCount, kMaxVariants);
    softness = tipSoftness;
    flags = uint8_t(((round & 1u) ? kRound : 0) | ((expFalloff & 1u) ? kExpFalloff : 0));
}

void CDbBrushTipParms::SetDefaults() { Set(1, 0, 10, 1000, 15, 0, 1, 1); }

bool CDbBrushTipParms::IsEqual(const CDbBrushTipParms& other) const {
    return diameter == other.diameter && angle == other.angle && minSize == other.minSize &&
           aspect == other.aspect && variantCount == other.variantCount && softness == other.softness &&
           flags == other.flags;
}

void CDbBrushTipParms::GetExtent(float& width, float& height) const {
    int32_t extent = diameter;
    if (!IsRound()) {
        // A square of side d has a diagonal of about 1.4142136 d, so this is the part beyond d,
        // rounded up.
        int32_t extra = int32_t(std::ceil(double(diameter) * 0.4142136));
        // An even extra adds the same whole number of pixels on both sides. A diameter of 10 gives
        // 4.14, then 5, then 6, so the extent is 16 with 3 pixels on each side.
        extra += extra & 1;
        extent += extra;
    }
    width = float(extent);
    height = float(extent);
}

// Starts from a fresh record, so fields not set below, the sensitivities among them, go to zero
// instead of keeping old values.
void CDbBrushParms::SetDefaults() {
    *this = CDbBrushParms();
    tip.SetDefaults();
    buildUp = 1;
    spacing = 150;
    tipCount = 1;
    concentration = 1000;
    // dashCount stays 0, so the stroke is solid; these lengths take effect only once a count is
    // set, yet IsEqual compares them regardless.
    dashOn[0] = 8;
    dashOn[1] = 1;
    dashOn[2] = 1;
    dashOff[0] = dashOff[1] = dashOff[2] = 2;
}

void CDbBrushParms::SetSoftRoundedDefaults() {
    *this = CDbBrushParms();
    tip.Set(13, 0, 10, 1000, 1, 1000, 1, 1);
    pixelStepping = 1;
    buildUp = 1;
    spacing = 60;
    tipCount = 1;
    concentration = 1000;
    antiAliased = 1;
}

void CDbBrushParms::SetSensitivity(int32_t entry, int32_t field, int32_t perMille) {
    if (entry < 0 || entry >= kEntryCount)
        throw EBadParam();
    CDbBrushSensitivity& sensitivity = sensitivities[entry];
    // Throws for a bad field before anything is written, which also keeps the shift below within
    // bits 0 to 4.
    uint8_t& amount = sensitivity.Amount(field);
    amount = UBrushParms::PerMilleToAmount(perMille);
    const uint8_t bit = uint8_t(1u << field);
    // Only this field's bit moves. With a mask of 0x11, setting kRandom to 0 leaves 0x01.
    sensitivity.presentMask = amount != 0 ? uint8_t(sensitivity.presentMask | bit)
                                          : uint8_t(sensitivity.presentMask & ~bit);
}

bool CDbBrushParms::IsEqual(const CDbBrushParms& other) const {
    for (int32_t entry = 0; entry < kEntryCount; ++entry)
        if (!sensitivities[entry].Matches(other.sensitivities[entry]))
            return false;
    // Unlike the sensitivities, the dash arrays are compared in all their slots, even past
    // dashCount, so two solid strokes with different stored lengths are unequal.
    return tip.IsEqual(other.tip) && pixelStepping == other.pixelStepping && buildUp == other.buildUp &&
           tipArrangement == other.tipArrangement && tipColorMode == other.tipColorMode &&
           edgeEffect == other.edgeEffect && spacing == other.spacing && timeFlow == other.timeFlow &&
           tipCount == other.tipCount && tipSpread == other.tipSpread && blackness == other.blackness &&
           extraValue == other.extraValue && concentration == other.concentration &&
           textureBlend == other.textureBlend && textureEdge == other.textureEdge &&
           antiAliased == other.antiAliased && dashCount == other.dashCount &&
           std::equal(dashOn, dashOn + kMaxDashes, other.dashOn) &&
           std::equal(dashOff, dashOff + kMaxDashes, other.dashOff);
}

void CDbBrushParms::MakeUsable() {
    // The upper bound equals the number of offset and colour slots in CDbBrushRuntimeParms, so the
    // two limits have to change together.
    tipCount = std::clamp<uint16_t>(tipCount, 1, kMaxTips);
    dashCount = std::min(dashCount, kMaxDashes);
    // Set already caps this, but the field is public and a record filled directly can exceed it.
    tip.variantCount = std::min(tip.variantCount, CDbBrushTipParms::kMaxVariants);
    if (tip.diameter == 0)
        tip.diameter = 1;
}
