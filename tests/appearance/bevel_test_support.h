#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "document/bitmap/image.h"
#include "framework/geometry/geometry_types.h"

// The fixtures of the bevel tests: pixel grids with their bounds, and the
// images made of them.
struct SBevelFixture {
    IRect bounds;
    std::vector<uint32_t> pixels;
};

inline TRkPtr<CDbImage> MakeBevelImage(const SBevelFixture& f) {
    TRkPtr<CDbImage> image = CDbImage::Create(f.bounds, 0x00FFFFFF);
    image->WritePixels(f.bounds, f.pixels.data(), uint32_t(f.bounds.right - f.bounds.left) * 4);
    return image;
}

inline std::vector<uint32_t> ReadBevelImage(const CDbImage& image) {
    const IRect b = image.GetPixelBounds();
    std::vector<uint32_t> out(size_t(b.right - b.left) * (b.bottom - b.top));
    image.CopyPixelsOut(b, out.data(), uint32_t(b.right - b.left) * 4);
    return out;
}

// An opaque square of side n in a colour gradient, placed at (left, top).
inline SBevelFixture OpaqueSquare(int32_t n, int32_t left = 5, int32_t top = 7) {
    SBevelFixture f{{left, top, left + n, top + n}, {}};
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
            f.pixels.push_back(0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 6) << 8 | 0x40);
    return f;
}

// A ring of radii 18 and 8 round the centre of a 40 x 40 grid, its alpha
// the coverage of 4 x 4 samples, so the edge has every partial alpha.
inline SBevelFixture Ring() {
    SBevelFixture f{{-3, 2, 37, 42}, {}};
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const double px = x + (sx + 0.5) / 4 - 20, py = y + (sy + 0.5) / 4 - 20;
                    const double r = std::hypot(px, py);
                    inside += r <= 18 && r >= 8;
                }
            const uint32_t alpha = uint32_t(inside * 255 / 16);
            f.pixels.push_back(alpha << 24 | uint32_t(200 - x) << 16 | uint32_t(50 + y * 3) << 8 | 0x90);
        }
    return f;
}
