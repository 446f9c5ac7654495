/*
 * Finds the pair of stops around t, turns the place between them into an integer weight of 0 to
 * 255 and mixes each channel by it. ColorAt does this once per ramp and joins the alpha of one to
 * the RGB of the other. Everything comes from the arguments; no state is kept.
 */
#include "appearance/gradient_lookup.h"

#include <algorithm>
#include <cmath>

namespace {

// What a ramp without stops reads as: black in a colour ramp, opaque in an
// opacity ramp.
constexpr uint32_t kEmptyRamp = 0xFF000000;

// Exact at both ends: k = 0 gives a, k = 255 gives b.
uint32_t MixChannel(int32_t a, int32_t b, int32_t k) {
    // From 0 to 255 at k = 128 the sum is 127 + 32640 + 127 = 32894, and the shift makes it 128.
    return uint32_t((a * 256 + 127 + (b - a) * k + (b * k) / 256 - (a * k) / 256) >> 8) & 0xFF;
}

}  // namespace

namespace UGradient {

uint32_t LookupRamp(const CGradientRamps::CRamp& ramp, double t) {
    const uint32_t count = std::min(ramp.count, CGradientRamps::kMaxStops);
    const CGradientStop* stops = ramp.stops;
    if (count == 0)
        return kEmptyRamp;
    if (double(stops[0].position) > t)
        return stops[0].colour;
    if (double(stops[count - 1].position) < t)
        return stops[count - 1].colour;
    uint32_t c0 = stops[0].colour;
    uint32_t c1 = c0;
    double p0 = stops[0].position;
    double p1 = p0;
    for (uint32_t i = 0; i + 1 < count; ++i) {
        // A stop exactly at t begins the segment, so t = 0.5 with stops at 0, 0.5, 0.5 and 1 mixes
        // from the second 0.5.
        if (double(stops[i].position) > t)
            break;
        c0 = stops[i].colour;
        c1 = stops[i + 1].colour;
        p0 = stops[i].position;
        p1 = stops[i + 1].position;
    }
    const double quotient = (t - p0) / (p1 - p0) * 255.0;
    const int32_t k = std::isfinite(quotient) ? int32_t(int64_t(quotient) & 0xFF) : 0;
    uint32_t colour = 0;
    for (int shift = 24; shift >= 0; shift -= 8)
        colour |= MixChannel(int32_t((c0 >> shift) & 0xFF), int32_t((c1 >> shift) & 0xFF), k) << shift;
    return colour;
}

uint32_t ColorAt(const CGradientRamps& ramps, double t) {
    return (LookupRamp(ramps.opacity, t) & 0xFF000000) | (LookupRamp(ramps.colour, t) & 0x00FFFFFF);
}

}  // namespace UGradient
