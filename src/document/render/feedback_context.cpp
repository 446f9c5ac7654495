/*
 * Collects overlay marks, ignoring null points; the dirty area grows only after a mark is stored,
 * so a failed append leaves it unchanged.
 */
#include "document/render/feedback_context.h"

#include <new>

#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"

void CFeedbackContext::AddPointMark(const FPoint* point, uint32_t argb) {
    if (point == nullptr)
        return;
    try {
        m_points.push_back({*point, argb & 0x00FFFFFF});
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
    UGeom::RectIncludePointExact(m_dirty, *point);
}
