#include "platform/cpu_caches.h"

#include <unistd.h>

#include <cctype>
#include <fstream>

namespace platform {

namespace {

// Index folders past this many are not looked for (machines have four or
// five; a gap ends the walk).
constexpr int kMaxCacheIndexes = 16;
// Sizes past 1 TB are not a cache.
constexpr uint64_t kMaxCacheBytes = uint64_t(1) << 40;

// The first line of a small file, or "" when it cannot be read.
std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::string();
    return line;
}

// "32768K", "8M" or plain bytes; 0 for anything else or out of range.
uint64_t ParseCacheSize(const std::string& text) {
    uint64_t value = 0;
    size_t i = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + uint64_t(text[i] - '0');
        if (value > kMaxCacheBytes)
            return 0;
    }
    if (i == 0)
        return 0;
    uint64_t unit = 1;
    if (i < text.size() && (text[i] == 'K' || text[i] == 'k'))
        unit = 1024, ++i;
    else if (i < text.size() && (text[i] == 'M' || text[i] == 'm'))
        unit = 1024 * 1024, ++i;
    if (i != text.size() || value > kMaxCacheBytes / unit)
        return 0;
    return value * unit;
}

}  // namespace

uint64_t LastLevelCacheBytesUnder(const std::string& cacheFolder) {
    int bestLevel = 0;
    uint64_t bestBytes = 0;
    for (int index = 0; index < kMaxCacheIndexes; ++index) {
        const std::string folder = cacheFolder + "/index" + std::to_string(index) + "/";
        const std::string level = FirstLine(folder + "level");
        if (level.empty())
            break;
        const std::string type = FirstLine(folder + "type");
        if (type != "Data" && type != "Unified")
            continue;
        if (level.size() != 1 || level[0] < '1' || level[0] > '9')
            continue;
        const uint64_t bytes = ParseCacheSize(FirstLine(folder + "size"));
        if (bytes != 0 && level[0] - '0' > bestLevel) {
            bestLevel = level[0] - '0';
            bestBytes = bytes;
        }
    }
    return bestBytes;
}

uint64_t LastLevelCacheBytes() {
    const uint64_t described = LastLevelCacheBytesUnder("/sys/devices/system/cpu/cpu0/cache");
    if (described != 0)
        return described;
    for (const int name : {_SC_LEVEL4_CACHE_SIZE, _SC_LEVEL3_CACHE_SIZE, _SC_LEVEL2_CACHE_SIZE}) {
        const long bytes = sysconf(name);
        if (bytes > 0 && uint64_t(bytes) <= kMaxCacheBytes)
            return uint64_t(bytes);
    }
    return 0;
}

}  // namespace platform
