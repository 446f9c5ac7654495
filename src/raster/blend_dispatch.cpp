/*
 * Keeps one active table of blend kernels and hands out its entries by blend mode. The table
 * starts as the reference kernels, and SelectBlendKernels builds a replacement aside and copies it
 * over the active one. The getters read whatever is active at the call, so a kernel pointer
 * fetched earlier does not follow a later selection.
 */
#include "raster/blend_kernels.h"

#include <cstring>

#include "raster/kernel_choice.h"

namespace {

UBlendKernels MakeReferenceTable() {
    // Zeroed first, so an entry the fill leaves alone is null and equal in the byte comparison of
    // SelectBlendKernels.
    UBlendKernels table{};
    FillReferenceBlendKernels(table);
    return table;
}

// A function-local static, so the first caller gets a filled table even during static
// initialisation.
UBlendKernels& MutableActiveTable() {
    static UBlendKernels table = MakeReferenceTable();
    return table;
}

}  // namespace

bool CanRunBlendKernels(BlendKernelIsa isa) {
#if defined(__x86_64__) || defined(__i386__)
    switch (isa) {
    case BlendKernelIsa::kSse2: return __builtin_cpu_supports("sse2");
    // The AVX2 kernels use FMA as well; the AVX-512 table fills in over them.
    case BlendKernelIsa::kAvx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case BlendKernelIsa::kAvx512:
        return CanRunBlendKernels(BlendKernelIsa::kAvx2) && CpuSupportsAvx512Bytes();
    }
#else
    (void)isa;
#endif
    return false;
}

const UBlendKernels& ActiveBlendKernels() { return MutableActiveTable(); }

const UBlendKernels& ReferenceBlendKernels() {
    static const UBlendKernels table = MakeReferenceTable();
    return table;
}

bool SelectBlendKernels() {
    UBlendKernels table = MakeReferenceTable();
    const KernelCeiling ceiling = AllowedKernelCeiling();
    // Order matters: each later fill overwrites entries of the one before.
    if (ceiling != KernelCeiling::kReference && CanRunBlendKernels(BlendKernelIsa::kSse2))
        FillSse2BlendKernels(table);
    if (ceiling == KernelCeiling::kAny && CanRunBlendKernels(BlendKernelIsa::kAvx2))
        FillAvx2BlendKernels(table);
    if (ceiling == KernelCeiling::kAny && CanRunBlendKernels(BlendKernelIsa::kAvx512))
        FillAvx512BlendKernels(table);
    // A plain struct copy without a lock: no other thread may be fetching kernels meanwhile.
    MutableActiveTable() = table;
    // Vectorised only where an entry was actually replaced (a build for
    // another CPU family has no vectorised kernels).
    return std::memcmp(&table, &ReferenceBlendKernels(), sizeof(table)) != 0;
}

namespace UCompositing {

// A mode equal to kBlendModeCount or above gets the replace kernel instead of indexing past the
// array.
ConstSourceKernel GetConstSourceKernel(uint8_t mode) {
    return ActiveBlendKernels().constSource[mode < kBlendModeCount ? mode : uint8_t(kBlendReplace)];
}

PixelSourceKernel GetPixelSourceKernel(uint8_t mode) {
    return ActiveBlendKernels().pixelSource[mode < kBlendModeCount ? mode : uint8_t(kBlendReplace)];
}

}  // namespace UCompositing
