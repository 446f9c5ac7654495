#pragma once

#include <vector>

#include "framework/geometry/geometry_types.h"
#include "raster/pixel_processor.h"

inline bool SameRect(const IRect& a, const IRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// One run as a container delivered it to a read-only processor.
struct RecordedRun {
    IRect rect;
    const uint32_t* first;
    uint32_t rowBytes;
    bool uniform;
    uint32_t value;
};

// Keeps every run it is given and always goes on.
class CRecordingReader : public TPixelReader {
public:
    bool Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                 uint32_t value) override {
        runs.push_back({run, first, rowBytes, uniform, value});
        return true;
    }
    std::vector<RecordedRun> runs;
};
