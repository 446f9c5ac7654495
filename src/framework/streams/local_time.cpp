#include "framework/core/interned_string.h"

#include <ctime>

namespace {

constexpr size_t kTimeTextSize = 256;

}  // namespace

TRkPtr<CRkString> CRkString::FromLocalTime(int64_t time, bool withTime) {
    // Times come from documents: one that time_t cannot hold, or that the C
    // library cannot convert, gives no text rather than a crash.
    const auto converted = time_t(time);
    if (int64_t(converted) != time)
        return GetEmpty();
    struct tm local {};
    if (localtime_r(&converted, &local) == nullptr)
        return GetEmpty();
    char text[kTimeTextSize];
    if (std::strftime(text, sizeof text, withTime ? "%c" : "%x", &local) == 0)
        return GetEmpty();
    return FromNarrow(text);
}
