#pragma once

#include <cstdint>

#include "appearance/filters/blur_model.h"

// The sharpening, tonal and centre-following filters worked from their
// steps alone, in the plainest arithmetic: every walk taken to its end,
// sums in 64 bits, coordinates checked one by one. Nothing here calls the
// filters or the raster cores (the unsharp mask blurs with the blur model).
namespace UPixelFilterModel {

using UBlurModel::Picture;

// Gaussian of the clamped radius (min(r, 70), then 0.1 .. 250) inside rect,
// then per channel d = s - b: d > t ? min(255, s + (k d >> 8)) : s, with
// k = floor(a 2.55 + 0.5), a clamped 1 .. 500, t clamped 0 .. 255.
Picture Unsharp(const Picture& source, const IRect& rect, double radius, int32_t amount, int32_t threshold);

// Brightness then contrast about the luminance of the mean colour of the
// pixels of rect with alpha, each step as written.
Picture Brightness(const Picture& source, const IRect& rect, int32_t brightness, int32_t contrast);

// The zoom blur over rect about (cx, cy): the walkers go the full number
// of steps.
Picture Zoom(const Picture& source, const IRect& rect, int64_t cx, int64_t cy, int64_t amount, int64_t quality);

// The radial blur over rect: centre and square from the source's pixels
// with alpha, samples rounded to the nearest pixel, quality capped at
// 10,000.
Picture Radial(const Picture& source, const IRect& rect, int64_t amount, int64_t quality);

// The square about the middle of r holding the disc the spin sweeps.
IRect Circumscribed(const IRect& r);

// Each pixel of rect the mean of the source at k = 0 .. distance along the
// angle (offsets truncated, within 1e-9 of a whole number taken as it),
// stopping at the first outside rect; alpha-0 samples count as 0.
Picture Motion(const Picture& source, const IRect& rect, int32_t angle, int32_t distance);

// 255 - c on the colour channels of pixels with alpha inside rect.
Picture Invert(const Picture& source, const IRect& rect);

}  // namespace UPixelFilterModel
