#pragma once

#include <cstdint>
#include <vector>

#include "framework/geometry/geometry_types.h"
#include "raster/pixel_processor.h"

// Nearest-neighbour sampling of a pixel container into a caller block: every
// destination pixel shows exactly one source pixel, chosen by two lists made
// once per call, so no division happens per pixel.
namespace UPixelSampling {

// The source position of each of count destination positions from start at
// the reciprocal of the zoom: floor((start + i) * reciprocal), the product in
// doubles. Non-decreasing for a positive reciprocal; positions beyond the
// 32-bit range are clamped to it (no image reaches them, so they never
// write). Throws EOutOfMem when the list cannot be allocated.
std::vector<int32_t> SamplePositions(int32_t start, int64_t count, double reciprocal);

}  // namespace UPixelSampling

// Writes the destination pixels whose sample position lies in each run it is
// given. The lists must be non-decreasing, one entry per destination column
// and row; the block's first pixel is the first column of the first row and
// the block is trusted to hold every column and row at rowBytes. Since the lists
// are sorted, each destination pixel is written by the one run holding its
// sample, and pixels sampling outside every run stay as they were.
class StSamplePixelsProcessor final : public TPixelReader {
public:
    StSamplePixelsProcessor(uint32_t* destination, uint32_t rowBytes, std::vector<int32_t> columns,
                            std::vector<int32_t> rows);

    // The source pixels the lists reach: {columns[0], rows[0],
    // columns[last] + 1, rows[last] + 1}; empty for empty lists.
    IRect GetSourceRect() const;

    // Always answers true: the walk goes on.
    bool Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                 uint32_t uniformValue) override;

private:
    uint32_t* m_destination;
    uint32_t m_rowBytes;
    std::vector<int32_t> m_columns;
    std::vector<int32_t> m_rows;
};
