#pragma once

#include "raster/blend_modes.h"

// The two kernel tables, indexed by blend mode. The reference table is the
// definition; a vectorised table replaces entries with kernels whose results
// are bit-identical to it. The active table is chosen once, when the
// compositing tables are built, and callers fetch kernels per call, never
// per pixel.
struct UBlendKernels {
    ConstSourceKernel constSource[kBlendModeCount];
    PixelSourceKernel pixelSource[kBlendModeCount];
};

// The scalar kernels, straight from the rules.
void FillReferenceBlendKernels(UBlendKernels& table);
// Each replaces the entries it speeds up; the CPU must support the ISA.
void FillSse2BlendKernels(UBlendKernels& table);
void FillAvx2BlendKernels(UBlendKernels& table);
// The integer-lane modes only (normal, replace, multiply, screen), for CPUs
// with AVX-512 F, BW and VBMI; laid over the AVX2 table.
void FillAvx512BlendKernels(UBlendKernels& table);

// A plain fill and a plain copy of a rectangle at the kernels' strides,
// which every table's replace kernels use at full weight without a mask.
void FillKernelRows(uint32_t colour, uint32_t* out, ptrdiff_t outStride, int32_t rows, int32_t width);
void CopyKernelRows(const uint32_t* src, ptrdiff_t srcStride, uint32_t* out, ptrdiff_t outStride, int32_t rows,
                    int32_t width);

// The table in use: the reference one until SelectBlendKernels has run.
const UBlendKernels& ActiveBlendKernels();
// The reference table, for comparisons.
const UBlendKernels& ReferenceBlendKernels();

// Rebuilds the active table: the reference, overridden by the SSE2 kernels,
// the AVX2 kernels and then the AVX-512 kernels as far as the CPU supports
// them. The
// LARKSPIRE_REFERENCE_KERNELS build option or environment switch (=1) or a
// false "TryToUseVecOps" preference keeps the reference alone; the
// LARKSPIRE_SSE2_KERNELS option or switch stops at the SSE2 kernels. True
// when a vectorised table is in use.
bool SelectBlendKernels();

// Vectorised tables this machine and build can run, for tests and
// benchmarks that compare them with the reference.
enum class BlendKernelIsa { kSse2, kAvx2, kAvx512 };
bool CanRunBlendKernels(BlendKernelIsa isa);
