#pragma once

#include "platform/gdi.h"

// Selects an object into a DC for the guard's scope and puts the one it
// replaced back at the end. A null DC, or a selection that failed, restores
// nothing.
class CSelectObjectGuard {
public:
    CSelectObjectGuard(platform::HDc dc, platform::HGdiObj object)
        : m_dc(dc), m_previous(dc ? platform::SelectObject(dc, object) : nullptr) {}
    ~CSelectObjectGuard() {
        if (m_dc != nullptr && m_previous != nullptr)
            platform::SelectObject(m_dc, m_previous);
    }

    platform::HGdiObj GetPrevious() const { return m_previous; }

    CSelectObjectGuard(const CSelectObjectGuard&) = delete;
    CSelectObjectGuard& operator=(const CSelectObjectGuard&) = delete;

private:
    platform::HDc m_dc;
    platform::HGdiObj m_previous;
};

namespace UGdi {
// Frees a bitmap or palette; false when the handle is null, stale or still
// selected into a DC.
inline bool DeleteObject(platform::HGdiObj object) { return platform::DeleteObject(object); }
}  // namespace UGdi
