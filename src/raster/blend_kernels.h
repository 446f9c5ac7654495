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

// The table in use: the reference one until SelectBlendKernels has run.
const UBlendKernels& ActiveBlendKernels();
// The reference table, for comparisons.
const UBlendKernels& ReferenceBlendKernels();

// Rebuilds the active table: the reference, overridden by what the CPU
// supports unless the LARKSPIRE_REFERENCE_KERNELS build option, the
// LARKSPIRE_REFERENCE_KERNELS=1 environment switch or a false
// "TryToUseVecOps" preference forces the reference. True when a vectorised
// table is in use.
bool SelectBlendKernels();

// Vectorised tables this machine and build can run, for tests and
// benchmarks that compare them with the reference.
enum class BlendKernelIsa { kSse2, kAvx2 };
bool CanRunBlendKernels(BlendKernelIsa isa);
