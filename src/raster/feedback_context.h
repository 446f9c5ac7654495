#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

// One feedback mark. Copies share the object (a reference each).
struct CFeedbackRecord {
    static constexpr uint32_t kPointMark = 0x21;

    // Kind in the top byte, colour 0xRRGGBB below it.
    uint32_t kindAndColor = 0;
    // ARGB; 0x00FFFFFF for a point mark.
    uint32_t secondColor = 0;
    // A point mark's left = right = x and top = bottom = y.
    FRect rect = {};
    TRkPtr<IRkObject> object;
    uint32_t data[6] = {};

    uint32_t GetKind() const { return kindAndColor >> 24; }
    uint32_t GetColor() const { return kindAndColor & 0x00FFFFFF; }
};

// The marks elements add to show where they are (a master marks its
// origin), in the order added, with the bounds of everything marked.
class CFeedbackContext {
public:
    // The most records a context holds; one more throws EOutOfMem.
    static constexpr size_t kMaxRecords = 82595524;

    // Reserves capacity records (EOutOfMem when it cannot).
    explicit CFeedbackContext(size_t capacity = 0);
    virtual ~CFeedbackContext() = default;

    // The process-wide context, empty at first use and kept until unload.
    static CFeedbackContext& GetShared();

    // Appends a point mark of the colour's low three bytes (the kind takes
    // the top byte) and grows the bounds to the point.
    void AddPointMark(const FPoint& point, uint32_t color);
    // An inverted (kEmptyFRect) bounds becomes the point; otherwise it grows.
    void IncludePoint(const FPoint& point);
    // Drops every record and empties the bounds, for a caller that marks
    // afresh on each pass.
    void Clear();

    const std::vector<CFeedbackRecord>& GetRecords() const { return m_records; }
    // kEmptyFRect while nothing was marked.
    const FRect& GetBounds() const { return m_bounds; }

private:
    std::vector<CFeedbackRecord> m_records;
    FRect m_bounds = kEmptyFRect;
};
