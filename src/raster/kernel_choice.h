#pragma once

// Which vectorised kernels a build and a run allow, shared by every kernel
// table. The LARKSPIRE_REFERENCE_KERNELS build option or environment switch
// (=1) or a false "TryToUseVecOps" live preference keeps the reference
// alone; LARKSPIRE_SSE2_KERNELS stops at SSE2. What the CPU supports is for
// each table to ask.
enum class KernelCeiling { kReference, kSse2, kAny };

KernelCeiling AllowedKernelCeiling();

// Whether the CPU has AVX-512 with the byte operations the AVX-512 kernels
// use (F, BW and VBMI); false off x86.
bool CpuSupportsAvx512Bytes();
