#include "raster/gaussian_blur.h"

#include <algorithm>
#include <vector>

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "raster/kernel_choice.h"

namespace {

UGaussianBlurKernels MakeReferenceTable() {
    UGaussianBlurKernels table{};
    FillReferenceGaussianBlurKernels(table);
    return table;
}

UGaussianBlurKernels MakeActiveTable() {
    UGaussianBlurKernels table = MakeReferenceTable();
    if (AllowedKernelCeiling() == KernelCeiling::kAny && CanRunGaussianBlurAvx2())
        FillAvx2GaussianBlurKernels(table);
    return table;
}

}  // namespace

bool CanRunGaussianBlurAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

const UGaussianBlurKernels& ReferenceGaussianBlurKernels() {
    static const UGaussianBlurKernels table = MakeReferenceTable();
    return table;
}

const UGaussianBlurKernels& ActiveGaussianBlurKernels() {
    static const UGaussianBlurKernels table = MakeActiveTable();
    return table;
}

void GaussianBlurBlock(uint32_t* pixels, int32_t width, int32_t height, double sigma,
                       const UGaussianBlurKernels& kernels) {
    const int32_t reach = GaussianBlurReach(sigma);
    if (pixels == nullptr || width < 1 || height < 1)
        throw EBadParam();
    // Offsets past the longer side never fall inside a window.
    const CGaussianWeights weights(sigma, std::min(reach, std::max(width, height) - 1));
    UAlloc::TranslateBadAlloc([&] {
        std::vector<uint32_t> rows(size_t(width) * size_t(height));
        kernels.pass(pixels, rows.data(), width, height, false, weights);
        kernels.pass(rows.data(), pixels, width, height, true, weights);
    });
}
