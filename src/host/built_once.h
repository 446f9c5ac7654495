#pragma once

#include <mutex>
#include <optional>

// An object in static storage, constructed on the first Get. A constructor
// that throws leaves nothing built and the next Get tries again, so no caller
// is ever handed an unbuilt object. Destroyed at exit or unload.
template <class T>
class TBuiltOnce {
public:
    T& Get() {
        std::call_once(m_built, [this] { m_object.emplace(); });
        return *m_object;
    }

private:
    std::once_flag m_built;
    std::optional<T> m_object;
};
