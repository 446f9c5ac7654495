#include "raster/blend_kernels.h"

void FillSse2BlendKernels(UBlendKernels&) {}
