#pragma once

#include <cstdint>
#include <string>

// The size of the processor's last-level cache, for choosing how large
// memory fills store (through the caches or past them).
namespace platform {

// The largest level of data (or unified) cache in a kernel cache
// description laid out as Linux's /sys/devices/system/cpu/cpuN/cache: one
// folder index0, index1, ... per cache, each with the files "level", "type"
// and "size" ("32768K"). 0 where nothing readable and plausible is found.
uint64_t LastLevelCacheBytesUnder(const std::string& cacheFolder);

// This machine's, looked up on each call: the kernel's description of CPU
// 0, else the C library's figure, else 0.
uint64_t LastLevelCacheBytes();

}  // namespace platform
