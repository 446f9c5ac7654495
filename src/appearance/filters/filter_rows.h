#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "document/bitmap/image.h"
#include "document/bitmap/image_line_access.h"
#include "framework/core/alloc_guard.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "raster/rect_utils.h"

// The row walk of the per-pixel colour filters: the rows of rect (document
// coordinates) are read from one image, mapped in a row buffer and written
// into the same place of the target. The rectangle is cut to the rows
// floor(bottom - top) covers and to the pixels the read image holds, so
// nothing is read from or written outside it; within it the walk is the
// plain enumerator and line accessor pair. Reading and writing one image
// works in place: each row is read before it is written.
namespace UFilterRows {

// mapRow(uint32_t* pixels, int32_t count) changes a row of straight ARGB
// pixels in place. EOutOfMem for the row buffer.
template <class MapRow>
void MapRect(const CDbImage& from, CDbImage& target, const FRect& rect, MapRow&& mapRow) {
    const IRect& bounds = from.GetPixelBounds();
    IRect area = URect::FromFloat(rect);
    const double rows = std::floor(double(rect.bottom) - rect.top);
    if (!(rows >= 1.0))
        return;
    area.bottom = int32_t(std::min<int64_t>(area.bottom, int64_t(area.top) + int64_t(std::min(rows, 1e9))));
    UGeom::ClipIntRect(area, bounds);
    if (UGeom::IntRectIsEmpty(area))
        return;
    const TRkPtr<IPixelEnumerator> pixels = UImageUtils::CreatePixelEnumerator(
        TRkPtr<CDbImage>(const_cast<CDbImage*>(&from)), area, 0, 0x00FFFFFF);
    std::vector<uint32_t> buffer =
        UAlloc::TranslateBadAlloc([&] { return std::vector<uint32_t>(pixels->GetRowBytes() / 4); });
    const int32_t x0 = area.left - bounds.left;
    const int32_t y0 = area.top - bounds.top;
    CImageLineAccessor lines{TRkPtr<CDbImage>(&target)};
    for (int32_t r = 0;; ++r) {
        const int32_t n = pixels->ReadRow(buffer.data());
        if (n == 0)
            break;
        mapRow(buffer.data(), n);
        lines.WriteLine(y0 + r, buffer.data(), x0, n);
    }
}

}  // namespace UFilterRows
