#pragma once

#include <cstdint>
#include <vector>

#include "raster/color_calculator.h"
#include "framework/geometry/geometry_types.h"

// A colour source whose colour depends only on the position, never
// transparent, and which records every rectangle it is asked for.
class CPositionColours : public IColorCalculator {
public:
    static uint32_t ColourAt(int32_t x, int32_t y) {
        const uint32_t ux = uint32_t(x);
        const uint32_t uy = uint32_t(y);
        return ((0x40 + (ux * 5 + uy * 3) % 0xC0) << 24) | ((ux & 0xFF) << 16) | ((uy & 0xFF) << 8) |
               ((ux * 7 + uy) & 0xFF);
    }
    void CalculateColors(const IRect& rect, uint32_t, uint32_t* pixels, int32_t rowBytes) override {
        requests.push_back(rect);
        for (int32_t y = rect.top; y < rect.bottom; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(pixels) +
                                                        int64_t(y - rect.top) * rowBytes);
            for (int32_t x = rect.left; x < rect.right; ++x)
                row[x - rect.left] = ColourAt(x, y);
        }
    }
    std::vector<IRect> requests;
};

// A colour source with nothing to paint: it writes nothing.
class CSilentColours : public IColorCalculator {
public:
    void CalculateColors(const IRect&, uint32_t, uint32_t*, int32_t) override {}
};
