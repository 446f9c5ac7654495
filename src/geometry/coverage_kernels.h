#pragma once

#include <cstdint>

// Runs of 8-bit coverage given one more value: bytes[i] = (bytes[i] + value)
// mod 256 for i in 0 .. count - 1 (count >= 0). The filler's interiors: its
// masks start at 0 and a pixel's sub-scanline weights sum to at most 255, so
// the wrap is only that of overlapping drawings, kept as it is.
using AddToBytesFn = void (*)(uint8_t* bytes, int64_t count, uint8_t value);

struct UCoverageKernels {
    AddToBytesFn addToBytes;
};

// The definition, in baseline vectors.
void FillReferenceCoverageKernels(UCoverageKernels& table);
// Replaces the addition with one giving identical bytes, 32 at a time; the
// CPU must support AVX2 (CanRunCoverageAvx2).
void FillAvx2CoverageKernels(UCoverageKernels& table);
bool CanRunCoverageAvx2();

// The reference table, and the table in use, chosen on first use as the
// blend kernels are (the same build option, environment switches and
// preference force the reference).
const UCoverageKernels& ReferenceCoverageKernels();
const UCoverageKernels& ActiveCoverageKernels();
