#pragma once

#include <cstdint>

// Millisecond clocks standing in for the tick count and the run time's
// clock(). Both are steady: never set back by changes of the wall time.
namespace platform {

// Milliseconds of a steady clock, wrapping at 2^32 (about 49.7 days) like the
// Win32 tick count. Only differences mean anything.
uint32_t GetTickCount();

// Milliseconds since the library was loaded (its static initialisation).
uint64_t GetMillisecondsSinceLoad();

}  // namespace platform
