#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/object.h"
#include "raster/tile_cache.h"

// Tile grid arithmetic of stored bitmaps, in 64 bits: lengths and tile sizes
// come from the file, and 32-bit products of them wrap (65,536 squared is 0).
namespace UTiles {
// max(ceil(a / b), 1); b must be at least 1.
int64_t CeilDivAtLeastOne(int64_t a, int64_t b) noexcept;
// The length rounded up to whole tiles of s, at least one tile.
int64_t CountAlong(int64_t length, int64_t s) noexcept;
// The list index of the tile whose cell starts at (x, y) on a grid of s-pixel
// tiles that starts at (left, top) and is gridWidth pixels wide.
int64_t TileIndex(int64_t x, int64_t y, int64_t left, int64_t top, int64_t gridWidth, int64_t s) noexcept;
}  // namespace UTiles

// What one document may hold in memory while it is read: pixels of its
// bitmaps, masks, tiles and flat picture, and the private chunk bytes kept
// for them. Charging past the limit throws EDatabaseError naming it. A
// negative limit is a limit of 0: nothing may be charged.
class CDbMemoryBudget {
public:
    CDbMemoryBudget() noexcept = default;
    CDbMemoryBudget(int64_t limit, const char* what) noexcept : m_limit(limit < 0 ? 0 : limit), m_what(what) {}

    void Charge(uint64_t bytes);
    int64_t GetUsed() const noexcept { return m_used; }
    int64_t GetLimit() const noexcept { return m_limit; }

private:
    int64_t m_limit = 0;
    int64_t m_used = 0;
    const char* m_what = "memory (bytes)";  // static text
};

// A bitmap tile as the file stores it: kept as its zlib data until a bitmap
// first refers to it, then inflated once into a CTile that every later
// reference shares.
class CDbStoredTile : public CRkObject {
public:
    // A tile of the zlib data (kept as given). The caller holds the only
    // reference; EOutOfMem when allocation fails.
    static TRkPtr<CDbStoredTile> Create(bool byteTile, std::vector<uint8_t> compressed);

    bool IsByteTile() const noexcept { return m_byteTile; }
    size_t GetStoredSize() const noexcept { return m_compressed.size(); }

    // The tile, inflated on the first call, its 65,536 bytes charged to the
    // budget; the data is dropped once inflated. Colour tiles hold pixels in
    // host order. Data that is damaged or inflates to fewer than 65,536 bytes
    // throws ENotMyType (what follows 65,536 bytes is ignored); a later call
    // throws again.
    TRkPtr<CTile> GetTile(CDbMemoryBudget& budget);

private:
    CDbStoredTile(bool byteTile, std::vector<uint8_t> compressed) noexcept
        : m_compressed(std::move(compressed)), m_byteTile(byteTile) {}

    std::vector<uint8_t> m_compressed;
    TRkPtr<CTile> m_tile;
    bool m_byteTile;
};
