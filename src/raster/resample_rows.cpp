/*
 * Holds the process-wide table of row loops, which starts as the reference set and is upgraded
 * once the CPU and the kernel ceiling allow it.
 */
#include "raster/resample_rows.h"

#include <cstring>

#include "raster/blend_kernels.h"
#include "raster/kernel_choice.h"

namespace {

UResampleKernels MakeReferenceTable() {
    UResampleKernels table{};
    FillReferenceResampleKernels(table);
    return table;
}

UResampleKernels& MutableActiveTable() {
    static UResampleKernels table = MakeReferenceTable();
    return table;
}

}  // namespace

void FillReferenceResampleKernels(UResampleKernels& table) {
    table.resampleSpreadRow = UResample::ResampleSpreadRow;
    table.addWeightedRow = UResample::AddWeightedRow;
}

const UResampleKernels& ActiveResampleKernels() { return MutableActiveTable(); }

const UResampleKernels& ReferenceResampleKernels() {
    static const UResampleKernels table = MakeReferenceTable();
    return table;
}

bool SelectResampleKernels() {
    UResampleKernels table = MakeReferenceTable();
    if (AllowedKernelCeiling() == KernelCeiling::kAny && CanRunBlendKernels(BlendKernelIsa::kAvx2))
        FillAvx2ResampleKernels(table);
    // Assigned in place, so references handed out earlier by ActiveResampleKernels see the new
    // entries. Where the AVX2 fill does nothing, the tables match and the result is false.
    MutableActiveTable() = table;
    return std::memcmp(&table, &ReferenceResampleKernels(), sizeof(table)) != 0;
}
