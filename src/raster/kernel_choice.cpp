#include "raster/kernel_choice.h"

#include <cstdlib>
#include <cstring>

#include "framework/core/interned_string.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"

namespace {

bool EnvironmentSwitchOn(const char* name) {
    const char* value = std::getenv(name);
    return value && std::strcmp(value, "1") == 0;
}

KernelCeiling ForcedCeiling() {
#if defined(LARKSPIRE_REFERENCE_KERNELS) && LARKSPIRE_REFERENCE_KERNELS
    return KernelCeiling::kReference;
#endif
    if (EnvironmentSwitchOn("LARKSPIRE_REFERENCE_KERNELS"))
        return KernelCeiling::kReference;
#if defined(LARKSPIRE_SSE2_KERNELS) && LARKSPIRE_SSE2_KERNELS
    return KernelCeiling::kSse2;
#endif
    if (EnvironmentSwitchOn("LARKSPIRE_SSE2_KERNELS"))
        return KernelCeiling::kSse2;
    return KernelCeiling::kAny;
}

// The "TryToUseVecOps" preference of the live preferences. Before the engine
// publishes them the embedded default (true) holds. Every vectorised table
// gives the reference results, so the preference only trades speed.
bool TryToUseVecOps() { return UPrefs::GetLiveBool(PrefKey(kPrefTryToUseVecOps), true); }

}  // namespace

KernelCeiling AllowedKernelCeiling() { return TryToUseVecOps() ? ForcedCeiling() : KernelCeiling::kReference; }

bool CpuSupportsAvx512Bytes() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
#else
    return false;
#endif
}
