#include "raster/channel_lookup.h"

namespace {

// out = alpha | red table[red] << 16 | green table[green] << 8 | blue table[blue]
void ReferenceRow(const uint32_t* in, uint32_t* out, int32_t count, const CChannelTables& tables) {
    // Four pixels per turn keep more lookups in flight than one.
#pragma GCC unroll 4
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t pixel = in[i];
        out[i] = (pixel & 0xFF000000u) | tables.redWord[(pixel >> 16) & 0xFF] |
                 tables.greenWord[(pixel >> 8) & 0xFF] | tables.blueWord[pixel & 0xFF];
    }
}

}  // namespace

void FillReferenceChannelLookupKernels(UChannelLookupKernels& table) { table.row = ReferenceRow; }
