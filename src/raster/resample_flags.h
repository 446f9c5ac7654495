#pragma once

#include <cstdint>

namespace UImageUtils {

// The uses whose preference chooses a resampling kernel.
enum EResampleUse : int32_t {
    kResampleExport = 0,
    kResampleEdit = 1,
    kResampleImageSize = 2,
    kResampleSymbolInstance = 3,
};

// The kernel bits of the use's transform-mode preference, clamped to 1..4:
// 0x480, 0x140, 0x280 or 0x120 (0x100 nearest neighbour, 0x200
// Mitchell-Netravali, 0x400 bicubic). A missing key or no preferences gives
// 0x480; a use outside the four reads the editing preference.
uint32_t GetResampleFlags(int32_t use);

}  // namespace UImageUtils
