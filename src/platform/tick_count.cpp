#include "platform/tick_count.h"

#include <chrono>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Fixed on first use; the global below makes that the library's load, also
// when another unit asks during its own static initialisation.
Clock::time_point LoadTime() {
    static const Clock::time_point loadTime = Clock::now();
    return loadTime;
}
[[maybe_unused]] const Clock::time_point g_loadTime = LoadTime();

uint64_t MillisecondsSince(Clock::time_point origin) {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin).count());
}

}  // namespace

uint32_t GetTickCount() { return uint32_t(MillisecondsSince(Clock::time_point())); }

uint64_t GetMillisecondsSinceLoad() { return MillisecondsSince(LoadTime()); }

}  // namespace platform
