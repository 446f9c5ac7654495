#pragma once

#include <cstdint>

// Where a pattern fill's pixel falls in its tile.
namespace UPattern {

// The column (or row) of a tile of size pixels at an offset from the tile's
// anchor along that axis: floor(offset) modulo size, in 0 .. size - 1, so
// the tiles left of or above the anchor repeat like those after it. An
// offset that is not finite gives 0; size must be at least 1 (a tile
// without pixels is not tiled).
int32_t TileIndex(double offset, int32_t size);

}  // namespace UPattern
