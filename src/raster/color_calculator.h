#pragma once

#include <cstdint>

#include "framework/geometry/geometry_types.h"

// The colour source of a painting: computes the colour of every pixel of a
// rectangle (a fill look's gradient, pattern or dither). The brush stamp
// kernels ask it for one block of colours at a time and blend them through
// the dab's coverage.
class IColorCalculator {
public:
    // Writes one 0xAARRGGBB colour for every pixel (x, y) of rect, pixel
    // (x, y) going to row y - rect.top at index x - rect.left of a block
    // whose rows lie rowBytes apart. colour is the stamp's own colour, which
    // a calculator may ignore; a calculator that has nothing to paint may
    // leave the block as it was.
    virtual void CalculateColors(const IRect& rect, uint32_t colour, uint32_t* pixels, int32_t rowBytes) = 0;

protected:
    IColorCalculator() = default;
    IColorCalculator(const IColorCalculator&) = default;
    IColorCalculator& operator=(const IColorCalculator&) = default;
    ~IColorCalculator() = default;
};
