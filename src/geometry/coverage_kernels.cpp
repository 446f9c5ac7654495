/*
 * Supplies two tables of coverage kernels, each built on first use and then kept for the life of
 * the process.
 */
#include "geometry/coverage_kernels.h"

#include "raster/kernel_choice.h"

namespace {

UCoverageKernels MakeReferenceTable() {
    UCoverageKernels table{};
    FillReferenceCoverageKernels(table);
    return table;
}

UCoverageKernels MakeActiveTable() {
    // Starting from the reference keeps the table usable where the AVX2 fill does nothing, as on
    // other processors.
    UCoverageKernels table = MakeReferenceTable();
    if (AllowedKernelCeiling() == KernelCeiling::kAny && CanRunCoverageAvx2())
        FillAvx2CoverageKernels(table);
    return table;
}

}  // namespace

bool CanRunCoverageAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

const UCoverageKernels& ReferenceCoverageKernels() {
    static const UCoverageKernels table = MakeReferenceTable();
    return table;
}

const UCoverageKernels& ActiveCoverageKernels() {
    static const UCoverageKernels table = MakeActiveTable();
    return table;
}
