#pragma once

#include <cstdint>

#include "raster/resample_kernels.h"

// The row loops of the separable passes. The reference table is the
// definition (UResample::ResampleSpreadRow and the plain column sums); a
// vectorised table gives the same integers, so its results are identical
// bit for bit. Chosen once by SelectResampleKernels (from InitTables,
// beside the blend kernels) under AllowedKernelCeiling (kernel_choice.h);
// the reference table until then.
struct UResampleKernels {
    // UResample::ResampleSpreadRow.
    void (*resampleSpreadRow)(const UResample::CResampleTaps& taps, const int32_t* spread, uint32_t* destination);
    // For x in 0..width-1, as SResampleSums::Add of row[x] with weight into
    // the sums a[x], r[x], g[x], b[x].
    void (*addWeightedRow)(const uint32_t* row, int32_t weight, int32_t width, int32_t* a, int32_t* r, int32_t* g,
                           int32_t* b);
};

void FillReferenceResampleKernels(UResampleKernels& table);
// Replaces the entries it speeds up; the CPU must support AVX2.
void FillAvx2ResampleKernels(UResampleKernels& table);

const UResampleKernels& ActiveResampleKernels();
const UResampleKernels& ReferenceResampleKernels();
// Rebuilds the active table; true when a vectorised one is in use.
bool SelectResampleKernels();
