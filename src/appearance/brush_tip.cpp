/*
 * Draws brush tip masks and shares them between dabs with equal keys. GetMask answers a repeat of
 * the last key at once and otherwise goes through FindOrAdd, whose callback makes a mask that
 * holds only its key. The pixels follow on the first GetImage, which calls Generate. That builds
 * the tip's forward transform, inverts it and carries the mask's samples back into tip space,
 * where a round or square profile turns each offset into alpha. Offsets and radii are in 1/16
 * pixel.
 */
#include "appearance/brush_tip.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "appearance/brush_mask_factory.h"
#include "framework/core/errors.h"
#include "framework/geometry/matrix.h"
#include "raster/mask.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct CFalloffTable {
    uint8_t values[256];
    CFalloffTable() {
        for (int t = 0; t < 256; ++t)
            values[t] = uint8_t(std::min(255.0, std::trunc(255.0 * std::exp(-4.5 * t / 255.0))));
    }
};

// The tip under its variant, angle, aspect and size, in the order they act
// on a point of tip space.
CMatrix3x3 TipTransform(const CDbBrushMaskRuntimeParms& parms, int32_t diameter) {
    const CDbBrushTipParms& tip = parms.tip;
    const int32_t variantCount = tip.variantCount;
    const int32_t variant = std::clamp(parms.variant, 0, variantCount);
    const bool varies = variantCount > 0 && variant > 0;
    CMatrix3x3 transform;
    CMatrix3x3 step;
    // The variants span half a turn.
    if (varies && (parms.variantFlags & CDbBrushMaskRuntimeParms::kAngleVaries) != 0) {
        // With 4 variants, variant 1 turns the tip by 45 degrees and variant 4 by the full 180.
        // Variant 0 is the unvaried tip and never gets here.
        step.SetRotation(-(double(variant) * kPi / variantCount));
        transform.SetProduct(transform, step);
    }
    // Tips under 4 px drop their angle and aspect for 0 degrees and 1000 per mille, a scale of 1.
    // Size and angle variants still act on them.
    const double angle = diameter < 4 ? 0.0 : double(tip.angle);
    step.SetRotation(-angle * kPi / 180.0);
    transform.SetProduct(transform, step);
    const double aspect = diameter < 4 ? 1000.0 : double(tip.aspect);
    step.SetScale(1.0, aspect / 1000.0);
    transform.SetProduct(transform, step);
    // A minimum above the full size would grow the tip out of its mask.
    if (varies && (parms.variantFlags & CDbBrushMaskRuntimeParms::kSizeVaries) != 0) {
        const double minimum = std::min<double>(tip.minSize, 1000.0) / 1000.0;
        const double left = double(variantCount - variant) / variantCount;
        // The size falls from full to the minimum, reached at the last variant. With a minimum of
        // 0.2 and variant 3 of 4, left is 0.25, its power 0.125 and the factor 0.2 + 0.8 * 0.125 =
        // 0.3. A minimum of 0 leaves the last variant's transform without an inverse, and Generate
        // then keeps the mask empty.
        const double factor = minimum + (1.0 - minimum) * std::pow(left, 1.5);
        step.SetScale(factor, factor);
        transform.SetProduct(transform, step);
    }
    return transform;
}

// Past r + 16 on either axis (1/16 px) every profile is 0, soft band
// included: (r + 17)^2 >> 4 exceeds the outer limit (r + 16)^2 >> 4.
bool OutsideReach(int64_t dx, int64_t dy, int64_t r) {
    const int64_t reach = r + 16;
    return dx > reach || dx < -reach || dy > reach || dy < -reach;
}

}  // namespace

bool CDbBrushMaskRuntimeParms::IsEqual(const CDbBrushMaskRuntimeParms& other) const {
    return tip.IsEqual(other.tip) && variant == other.variant && variantFlags == other.variantFlags;
}

// Variants of one tip share a hash, so only IsEqual tells them apart. Splitting each value by mask
// and shift gives the same result on any byte order.
uint32_t CDbBrushMaskRuntimeParms::Hash() const {
    const uint16_t values[6] = {tip.diameter, tip.angle, tip.minSize, tip.aspect, tip.variantCount, tip.softness};
    uint32_t h = 0;
    for (uint16_t value : values) {
        h = h * 33 + (value & 0xFFu);
        h = h * 33 + (value >> 8);
    }
    return h;
}

namespace UBrushTip {

uint8_t Falloff(uint32_t t) {
    static const CFalloffTable table;
    return table.values[std::min<uint32_t>(t, 255)];
}

uint8_t RoundAlpha(int64_t dx, int64_t dy, int64_t r, int64_t s, bool useFalloff) {
    // Both profiles are 0 this far out; a squashed tip maps corners far
    // enough that their squares would pass 64 bits.
    if (OutsideReach(dx, dy, r))
        return 0;
    const int64_t d = ((dx * dx) >> 4) + ((dy * dy) >> 4);
    if (s == 0)
        return d <= ((r * r) >> 4) ? 255 : 0;
    const int64_t outer = ((r + 16) * (r + 16)) >> 4;
    if (d > outer)
        return 0;
    const int64_t shrunk = std::max<int64_t>(r - 16, 0);
    const int64_t inner = (((shrunk * shrunk) >> 4) * (255 - s)) >> 8;
    if (d <= inner)
        return 255;
    // Only inner < d <= outer gets here, so the divisor is at least 1 and t stays within 0 .. 255.
    // With r = 40, s = 127 and an offset of (40, 0), d is 100, inner 18 and outer 196: t = 82 *
    // 255 / 178 = 117, giving 138, or 32 with the falloff.
    const int64_t t = (d - inner) * 255 / (outer - inner);
    return useFalloff ? Falloff(uint32_t(t)) : uint8_t(255 - t);
}

uint8_t SquareAlpha(int64_t dx, int64_t dy, int64_t r, int64_t s) {
    if (OutsideReach(dx, dy, r))
        return 0;
    const int64_t m = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    if (m > r)
        return 0;
    const int64_t inner = ((255 - s) * r) >> 8;
    if (s == 0 || m <= inner)
        return 255;
    // Here m lies above inner and at most at r, so the divisor cannot be 0. With r = 40, s = 127
    // and m = 30, inner is 20 and the alpha 255 - 127 = 128.
    return uint8_t(255 - (m - inner) * 255 / (r - inner));
}

}  // namespace UBrushTip

CDbBrushMask::CDbBrushMask(const CDbBrushMaskRuntimeParms& parms) : m_parms(parms) {}

CDbBrushMask::~CDbBrushMask() = default;

TRkPtr<CDbBrushMask> CDbBrushMask::Create(const CDbBrushMaskRuntimeParms& parms) {
    return RkAdopt(new (std::nothrow) CDbBrushMask(parms));
}

TRkPtr<CDbMask> CDbBrushMask::GetImage() {
    if (!m_image)
        Generate();
    return m_image;
}

void CDbBrushMask::Generate() {
    // Cleared first and set only once drawn, so after a throw the next GetImage draws again.
    m_image = nullptr;
    CDbBrushTipParms tip = m_parms.tip;
    // The cap goes on a copy; the key keeps the requested diameter and still compares equal to it.
    tip.diameter = uint16_t(std::min<int32_t>(tip.diameter, UBrushTip::kMaxDiameter));
    const int32_t diameter = tip.diameter;
    float extent = 0.0f;
    float unused = 0.0f;
    tip.GetExtent(extent, unused);
    const int32_t side = int32_t(extent + 1.0f);
    const IRect bounds = {0, 0, side, side};
    TRkPtr<CDbMask> image = CDbMask::Create(bounds, 0);

    const CMatrix3x3 transform = TipTransform(m_parms, diameter);
    // A tip without size stamps nothing, whatever its variant would sample.
    CMatrix3x3 inverse;
    if (diameter == 0 || !inverse.SetInverse(transform)) {
        m_image = image;
        return;
    }
    const int64_t u00 = int64_t(inverse.m00 * 256.0);
    const int64_t u01 = int64_t(inverse.m01 * 256.0);
    const int64_t u10 = int64_t(inverse.m10 * 256.0);
    const int64_t u11 = int64_t(inverse.m11 * 256.0);

    const bool round = tip.IsRound();
    const bool useFalloff = tip.HasExpFalloff();
    const int64_t radius = int64_t(double(diameter) * 8.0);
    // Beyond 1000 per mille the inner limit goes negative; the ramp still
    // stays within 0 .. 255.
    const int64_t softness = diameter < 2 ? 0 : int64_t(tip.softness) * 255 / 1000;
    const auto profile = [&](int64_t dx, int64_t dy) -> uint32_t {
        return round ? UBrushTip::RoundAlpha(dx, dy, radius, softness, useFalloff)
                     : UBrushTip::SquareAlpha(dx, dy, radius, softness);
    };
    // Half the extent in 1/16 pixel. For an extent of 5 it is 40, so pixel 2 samples at 32 - 40 +
    // 8 = 0, the middle of the tip.
    const int64_t centre = int64_t(extent * 8.0f);
    const bool plain = transform.IsIdentity();

    std::vector<uint8_t> values;
    try {
        values.resize(size_t(side) * size_t(side));
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
    for (int64_t y = 0; y < side; ++y) {
        uint8_t* row = values.data() + size_t(y) * size_t(side);
        for (int64_t x = 0; x < side; ++x) {
            if (plain) {
                row[x] = uint8_t(profile(x * 16 - centre + 8, y * 16 - centre + 8));
                continue;
            }
            uint32_t sum = 0;
            for (int64_t j = 0; j < 2; ++j)
                for (int64_t i = 0; i < 2; ++i) {
                    const int64_t cx = x * 16 - centre + i * 16;
                    const int64_t cy = y * 16 - centre + j * 16;
                    sum += profile((cx * u00 + cy * u10) >> 8, (cx * u01 + cy * u11) >> 8);
                }
            row[x] = uint8_t(sum >> 2);
        }
    }
    image->SetValues(bounds, values.data(), uint32_t(side));
    m_image = image;
}

TRkPtr<CDbBrushMaskFactory> CDbBrushMaskFactory::Get() {
    static const TRkPtr<CDbBrushMaskFactory> factory = RkAdopt(new (std::nothrow) CDbBrushMaskFactory());
    return factory;
}

TRkPtr<CDbBrushMask> CDbBrushMaskFactory::GetMask(const CDbBrushMaskRuntimeParms& parms) {
    // Spares a run of dabs with one key the lookup; the held reference keeps that mask alive until
    // another key comes.
    if (m_lastMask && m_lastMask->GetParms().IsEqual(parms))
        return m_lastMask;
    TRkPtr<CDbBrushMask> mask = FindOrAdd(parms, [&parms] { return CDbBrushMask::Create(parms); });
    m_lastMask = mask;
    return mask;
}
