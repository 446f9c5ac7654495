#include "raster/blend_kernels.h"

#include <cstdlib>
#include <cstring>

#include "framework/core/interned_string.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"

namespace {

UBlendKernels MakeReferenceTable() {
    UBlendKernels table{};
    FillReferenceBlendKernels(table);
    return table;
}

UBlendKernels& MutableActiveTable() {
    static UBlendKernels table = MakeReferenceTable();
    return table;
}

// The widest table a build option or an environment switch allows.
bool EnvironmentSwitchOn(const char* name) {
    const char* value = std::getenv(name);
    return value && std::strcmp(value, "1") == 0;
}

EKernelCeiling ForcedCeiling() {
#if defined(LARKSPIRE_REFERENCE_KERNELS) && LARKSPIRE_REFERENCE_KERNELS
    return EKernelCeiling::kReference;
#endif
    if (EnvironmentSwitchOn("LARKSPIRE_REFERENCE_KERNELS"))
        return EKernelCeiling::kReference;
#if defined(LARKSPIRE_SSE2_KERNELS) && LARKSPIRE_SSE2_KERNELS
    return EKernelCeiling::kSse2;
#endif
    if (EnvironmentSwitchOn("LARKSPIRE_SSE2_KERNELS"))
        return EKernelCeiling::kSse2;
    return EKernelCeiling::kAny;
}

// The "TryToUseVecOps" preference of the live preferences. Before the engine
// publishes them the embedded default (true) holds. Every vectorised table
// gives the reference results, so the preference only trades speed.
bool TryToUseVecOps() { return UPrefs::GetLiveBool(PrefKey(kPrefTryToUseVecOps), true); }

}  // namespace

bool CanRunBlendKernels(BlendKernelIsa isa) {
#if defined(__x86_64__) || defined(__i386__)
    switch (isa) {
    case BlendKernelIsa::kSse2: return __builtin_cpu_supports("sse2");
    case BlendKernelIsa::kAvx2: return __builtin_cpu_supports("avx2");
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

EKernelCeiling AllowedKernelCeiling() { return TryToUseVecOps() ? ForcedCeiling() : EKernelCeiling::kReference; }

bool SelectBlendKernels() {
    UBlendKernels table = MakeReferenceTable();
    const EKernelCeiling ceiling = AllowedKernelCeiling();
    if (ceiling != EKernelCeiling::kReference && CanRunBlendKernels(BlendKernelIsa::kSse2))
        FillSse2BlendKernels(table);
    if (ceiling == EKernelCeiling::kAny && CanRunBlendKernels(BlendKernelIsa::kAvx2))
        FillAvx2BlendKernels(table);
    MutableActiveTable() = table;
    // Vectorised only where an entry was actually replaced (a build for
    // another CPU family has no vectorised kernels).
    return std::memcmp(&table, &ReferenceBlendKernels(), sizeof(table)) != 0;
}

namespace UCompositing {

ConstSourceKernel GetConstSourceKernel(uint8_t mode) {
    return ActiveBlendKernels().constSource[mode < kBlendModeCount ? mode : uint8_t(kBlendReplace)];
}

PixelSourceKernel GetPixelSourceKernel(uint8_t mode) {
    return ActiveBlendKernels().pixelSource[mode < kBlendModeCount ? mode : uint8_t(kBlendReplace)];
}

}  // namespace UCompositing
