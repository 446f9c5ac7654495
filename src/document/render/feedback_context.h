#pragma once

#include <cstdint>
#include <vector>

#include "framework/geometry/geometry_types.h"

// The marks an editor overlays on the canvas after a frame is drawn (a
// master's registration point among them), with the area they cover.
class CFeedbackContext {
public:
    struct PointMark {
        FPoint point;
        // 0x00RRGGBB: marks are drawn opaque.
        uint32_t rgb;
    };

    // Appends the mark and grows the dirty area to the point.
    void AddPointMark(const FPoint* point, uint32_t argb);

    const std::vector<PointMark>& GetPointMarks() const { return m_points; }
    // Inverted (kEmptyFRect) while no mark was added.
    const FRect& GetDirtyArea() const { return m_dirty; }

private:
    std::vector<PointMark> m_points;
    FRect m_dirty = kEmptyFRect;
};
