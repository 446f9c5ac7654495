#pragma once

#include <algorithm>
#include <cstdint>

#include "framework/core/temp_buffer.h"
#include "framework/geometry/geometry_types.h"
#include "raster/mask.h"

namespace UMaskBands {

// Mask bytes fetched per band of rows: one pooled scratch block (a single
// row wider than this gets a block of its own width).
constexpr int64_t kBandBytes = CTempBuffer::GetMaxPooledSize();

// Walks a non-empty run of rows x width in bands of whole rows, calling
// visitBand(first row, row count, values) with the mask's values under the
// band (row bytes = width), 0 where the band lies outside the mask, so that
// pixels the mask does not reach count as uncovered. A failed scratch
// allocation throws EOutOfMem before the first band.
template <class VisitBand>
void ForEachBand(const CDbMask& mask, const IRect& run, int32_t rows, int32_t width, VisitBand visitBand) {
    const int32_t bandRows = int32_t(std::clamp<int64_t>(kBandBytes / width, 1, rows));
    CTempBuffer values(int64_t(bandRows) * width);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(values.Bytes());
    for (int32_t firstRow = 0; firstRow < rows; firstRow += bandRows) {
        const int32_t count = std::min(bandRows, rows - firstRow);
        // run.top + firstRow + count <= run.bottom: no wrap.
        const IRect band{run.left, run.top + firstRow, run.right, run.top + firstRow + count};
        mask.GetValuesFilled(band, bytes, uint32_t(width), 0);
        visitBand(firstRow, count, bytes);
    }
}

}  // namespace UMaskBands
