#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry_types.h"
#include "raster/rect_utils.h"

// A scratch block of the pixels of a rectangle, rows width * 4 bytes apart,
// for operations that cannot stream run by run. The rectangle is one inside
// a pixel container, so at most a pixel buffer's worth; a row too wide for
// 32-bit row bytes, or a failed allocation, throws EOutOfMem.
struct CPixelBlock {
    explicit CPixelBlock(const IRect& rect)
        : width(int32_t(URect::Width(rect))), height(int32_t(URect::Height(rect))) {
        if (URect::Width(rect) > int64_t(UINT32_MAX / 4))
            ThrowOutOfMemory();
        UAlloc::TranslateBadAlloc([&] { pixels.resize(size_t(width) * size_t(height)); });
    }
    uint32_t RowBytes() const { return uint32_t(width) * 4; }
    uint32_t* Data() { return pixels.data(); }

    int32_t width, height;
    std::vector<uint32_t> pixels;
};
