#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "framework/geometry/geometry_types.h"
#include "raster/pixel_buffer.h"

// A multi-tile pixel buffer and the same pixels in one flat row-major block,
// so that a processor run over both can be compared. Tiles are picked at
// random to stay solid, to be written with random pixels, or to be written
// with one repeated value (written, yet of one colour).
struct MixedTiles {
    IRect bounds;
    CPixelBuffer buffer;
    std::vector<uint32_t> flat;

    int64_t Width() const { return int64_t(bounds.right) - bounds.left; }
    uint32_t RowBytes() const { return uint32_t(Width() * 4); }
    uint32_t* FlatAt(int32_t x, int32_t y) {
        return flat.data() + (int64_t(y) - bounds.top) * Width() + (int64_t(x) - bounds.left);
    }
    std::vector<uint32_t> BufferPixels() const {
        std::vector<uint32_t> pixels(flat.size());
        buffer.CopyPixelsOut(bounds, pixels.data(), RowBytes());
        return pixels;
    }
};

// A random pixel; a quarter are transparent, a quarter opaque.
inline uint32_t RandomPixel(std::mt19937& rng) {
    const uint32_t rgb = rng() & 0xFFFFFF;
    switch (rng() % 4) {
    case 0: return rgb;
    case 1: return 0xFF000000u | rgb;
    default: return rng();
    }
}

inline MixedTiles MakeMixedTiles(const IRect& bounds, uint32_t seed) {
    std::mt19937 rng(seed);
    MixedTiles tiles{bounds, CPixelBuffer(bounds, 0x00FFFFFF), {}};
    tiles.flat.assign(size_t(tiles.Width() * (int64_t(bounds.bottom) - bounds.top)), 0);
    CPixelBuffer& buffer = tiles.buffer;
    for (int32_t row = 0; row < buffer.GetTileRows(); ++row)
        for (int32_t column = 0; column < buffer.GetTileColumns(); ++column) {
            const int32_t left = bounds.left + column * int32_t(buffer.GetTileWidth());
            const int32_t top = bounds.top + row * int32_t(buffer.GetTileHeight());
            const IRect tile{left, top, std::min(bounds.right, left + int32_t(buffer.GetTileWidth())),
                             std::min(bounds.bottom, top + int32_t(buffer.GetTileHeight()))};
            const uint32_t kind = rng() % 3;
            const uint32_t colour = RandomPixel(rng);
            for (int32_t y = tile.top; y < tile.bottom; ++y)
                for (int32_t x = tile.left; x < tile.right; ++x)
                    *tiles.FlatAt(x, y) = kind == 1 ? RandomPixel(rng) : colour;
            if (kind == 0) {
                buffer.FillRect(tile, colour);
            } else {
                buffer.SetPixels(tile, tiles.FlatAt(tile.left, tile.top), tiles.RowBytes());
            }
        }
    return tiles;
}

// Random rectangles around the corners where four tiles of the buffer meet
// (and so crossing tile edges both ways), some reaching past the bounds.
inline std::vector<IRect> RectsAcrossTileCorners(const CPixelBuffer& buffer, size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    const IRect& bounds = buffer.GetBounds();
    std::vector<IRect> rects;
    for (size_t i = 0; i < count; ++i) {
        const int32_t column = 1 + int32_t(rng() % uint32_t(std::max(1, buffer.GetTileColumns() - 1)));
        const int32_t row = 1 + int32_t(rng() % uint32_t(std::max(1, buffer.GetTileRows() - 1)));
        const int32_t x = bounds.left + column * int32_t(buffer.GetTileWidth());
        const int32_t y = bounds.top + row * int32_t(buffer.GetTileHeight());
        rects.push_back(IRect{x - 1 - int32_t(rng() % 90), y - 1 - int32_t(rng() % 90), x + 1 + int32_t(rng() % 90),
                              y + 1 + int32_t(rng() % 90)});
    }
    return rects;
}
