/*
 * Sets up and compares fixed-size gradient records: construction fills in the default stops, and
 * equality runs one helper over the colour ramp and then the opacity ramp.
 */
#include "document/look/gradient_look.h"


namespace {

bool RampsEqual(const CGradientRamps::CRamp& a, const CGradientRamps::CRamp& b) {
    if (a.count != b.count)
        return false;
    // The count is a plain field and may exceed the array; with 300 in both ramps, only the 256
    // real slots are compared.
    const uint32_t count = a.count < CGradientRamps::kMaxStops ? a.count : CGradientRamps::kMaxStops;
    for (uint32_t i = 0; i < count; ++i)
        if (a.stops[i].colour != b.stops[i].colour || a.stops[i].position != b.stops[i].position)
            return false;
    return true;
}

}  // namespace

CGradientRamps::CGradientRamps() { SetDefault(); }

void CGradientRamps::SetDefault() {
    colour.count = 2;
    colour.stops[0] = {0xFF000000, 0.0f};
    colour.stops[1] = {0xFFFFFFFF, 1.0f};
    opacity.count = 2;
    opacity.stops[0] = {0xFF000000, 0.0f};
    opacity.stops[1] = {0xFF000000, 1.0f};
}

bool CGradientRamps::IsEqual(const CGradientRamps& other) const {
    return RampsEqual(colour, other.colour) && RampsEqual(opacity, other.opacity);
}

