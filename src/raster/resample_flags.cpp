/*
 * Turns the transform-mode preference of a use into resampling kernel flags. The use selects a
 * preference key, and the mode stored under it selects a table entry.
 */
#include "raster/resample_flags.h"

#include "framework/core/interned_string.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"

namespace UImageUtils {

uint32_t GetResampleFlags(int32_t use) {
    constexpr uint32_t kFlagsByMode[4] = {0x480, 0x140, 0x280, 0x120};
    const CRkPrefs* prefs = UPrefs::GetLivePrefs();
    if (prefs == nullptr)
        return kFlagsByMode[0];
    PrefKeyId key = kPrefEditTransformMode;
    switch (use) {
    case kResampleExport:
        key = kPrefExportTransformMode;
        break;
    case kResampleImageSize:
        key = kPrefImageSizeTransformMode;
        break;
    case kResampleSymbolInstance:
        key = kPrefAliasTransformMode;
        break;
    default:
        break;
    }
    int32_t mode = prefs->GetLong(PrefKey(key));
    if (mode < 1)
        mode = 1;
    // With both clamps the index stays within the four entries: mode 0 reads slot 0, 3 reads slot
    // 2 and 9 reads slot 3.
    if (mode > 4)
        mode = 4;
    return kFlagsByMode[mode - 1];
}

}  // namespace UImageUtils
