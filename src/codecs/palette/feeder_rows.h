#pragma once

#include <cstdint>
#include <vector>

#include "codecs/palette/pixel_feeder.h"
#include "framework/containers/progress.h"

// Walks the feeder's rows over rect, top-down or bottom-up, handing each to
// visit(row, width, rowIndex); visit answers false to stop. No feeder gives
// no rows. Progress is asked for cancel before each row.
template <class Visit>
void ForEachFeederRow(CPixelFeeder* feeder, const FRect& rect, bool topDown, CProgressIndicator* progress,
                      Visit visit) {
    if (!feeder)
        return;
    IPixelEnumerator* rows = topDown ? feeder->BeginTopDown(rect) : feeder->BeginBottomUp(rect);
    std::vector<uint32_t> row(rows->GetRowBytes());
    int32_t index = 0;
    while (true) {
        if (progress)
            progress->CheckCancel();
        const int32_t width = rows->ReadRow(row.data());
        if (width == 0 || !visit(row.data(), width, index++))
            return;
    }
}
