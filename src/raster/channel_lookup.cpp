/*
 * Prepares the per-channel tables that pixel rows are mapped through and chooses the row kernel
 * that reads them. Both kernel tables start as the reference; the active one is then overwritten
 * only if the kernel ceiling and the CPU both allow it.
 */
#include "raster/channel_lookup.h"

#include <cstring>

#include "raster/kernel_choice.h"

namespace {

UChannelLookupKernels MakeReferenceTable() {
    UChannelLookupKernels table{};
    FillReferenceChannelLookupKernels(table);
    return table;
}

UChannelLookupKernels MakeActiveTable() {
    UChannelLookupKernels table = MakeReferenceTable();
    if (AllowedKernelCeiling() == KernelCeiling::kAny && CanRunChannelLookupAvx512())
        FillAvx512ChannelLookupKernels(table);
    return table;
}

}  // namespace

CChannelTables::CChannelTables(const uint8_t* redTable, const uint8_t* greenTable, const uint8_t* blueTable) {
    std::memcpy(red, redTable, 256);
    std::memcpy(green, greenTable, 256);
    std::memcpy(blue, blueTable, 256);
    for (int32_t i = 0; i < 256; ++i) {
        // Shifted once here so a looked-up word can be ORed straight into a pixel: red entry 0x80
        // becomes 0x00800000.
        redWord[i] = uint32_t(red[i]) << 16;
        greenWord[i] = uint32_t(green[i]) << 8;
        blueWord[i] = blue[i];
    }
}

bool CanRunChannelLookupAvx512() { return CpuSupportsAvx512Bytes(); }

const UChannelLookupKernels& ReferenceChannelLookupKernels() {
    static const UChannelLookupKernels table = MakeReferenceTable();
    return table;
}

const UChannelLookupKernels& ActiveChannelLookupKernels() {
    // Built on the first call and kept, so a later ceiling change has no effect.
    static const UChannelLookupKernels table = MakeActiveTable();
    return table;
}
