/*
 * Keeps a growing list of feedback marks together with the rectangle that encloses them, and turns
 * allocation failures into the library's own out-of-memory error.
 */
#include "raster/feedback_context.h"

#include <new>

#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"

CFeedbackContext::CFeedbackContext(size_t capacity) {
    if (capacity > kMaxRecords)
        ThrowOutOfMemory();
    try {
        m_records.reserve(capacity);
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
}

CFeedbackContext& CFeedbackContext::GetShared() {
    static CFeedbackContext shared;
    return shared;
}

void CFeedbackContext::AddPointMark(const FPoint& point, uint32_t color) {
    if (m_records.size() >= kMaxRecords)
        ThrowOutOfMemory();
    CFeedbackRecord record;
    // Masking keeps a caller's alpha out of the kind byte: 0xFF123456 is stored as 0x21123456.
    record.kindAndColor = (CFeedbackRecord::kPointMark << 24) | (color & 0x00FFFFFF);
    record.secondColor = 0x00FFFFFF;
    record.rect = {point.x, point.y, point.x, point.y};
    try {
        m_records.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
    // Done last, so a failed append leaves the bounds matching the records.
    IncludePoint(point);
}

void CFeedbackContext::IncludePoint(const FPoint& point) { UGeom::RectIncludePointExact(m_bounds, point); }

void CFeedbackContext::Clear() {
    m_records.clear();
    m_bounds = kEmptyFRect;
}
