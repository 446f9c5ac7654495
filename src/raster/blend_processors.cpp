#include "raster/blend_processors.h"

#include <algorithm>

#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "raster/compositing_math.h"
#include "raster/mask.h"
#include "raster/mask_bands.h"
#include "raster/rect_utils.h"

namespace {

// Pixel runs have whole-pixel row bytes.
ptrdiff_t PixelStride(uint32_t rowBytes) { return ptrdiff_t(rowBytes / 4); }

// Whether rows of width pixels lie back to back at these row bytes.
bool RowsAreContiguous(uint32_t rowBytes, int32_t width) { return uint64_t(rowBytes) == uint64_t(width) * 4; }

// rows x width pixels of a source run onto the destination, in place (a
// uniform source is its value, with no address). Rows lying back to back in
// every block read (a run as wide as its tile, a mask band of it) go to the
// kernel as one long row: the kernel's per-row set-up and unaligned tail are
// then paid once per run instead of once per row, which matters for tiles
// 500 pixels wide. Kernels treat every pixel alike, so the result is the
// same.
void BlendRows(int32_t rows, int32_t width, const uint32_t* source, uint32_t sourceRowBytes, bool sourceUniform,
               uint32_t sourceUniformValue, uint32_t* destination, uint32_t destinationRowBytes,
               const uint8_t* mask, ptrdiff_t maskStride, ConstSourceKernel constKernel,
               PixelSourceKernel pixelKernel, uint8_t opacity, uint8_t mode) {
    const ptrdiff_t stride = PixelStride(destinationRowBytes);
    const ptrdiff_t sourceStride = sourceUniform ? 0 : PixelStride(sourceRowBytes);
    if (rows > 1 && RowsAreContiguous(destinationRowBytes, width) &&
        (sourceUniform || RowsAreContiguous(sourceRowBytes, width)) && (!mask || maskStride == width) &&
        int64_t(rows) * width <= INT32_MAX) {
        width *= rows;
        rows = 1;
    }
    if (sourceUniform)
        constKernel(sourceUniformValue, destination, stride, mask, maskStride, destination, stride, rows, width,
                    opacity, mode);
    else
        pixelKernel(source, sourceStride, destination, stride, mask, maskStride, destination, stride, rows, width,
                    opacity, mode);
}

}  // namespace

StBlendPixelsSrcNoMask::StBlendPixelsSrcNoMask(uint8_t opacity, uint8_t mode)
    : m_opacity(opacity), m_mode(mode), m_constKernel(UCompositing::GetConstSourceKernel(mode)),
      m_pixelKernel(UCompositing::GetPixelSourceKernel(mode)) {}

bool StBlendPixelsSrcNoMask::Process(const IRect& run, const uint32_t* source, uint32_t sourceRowBytes,
                                     bool sourceUniform, uint32_t sourceUniformValue, uint32_t* destination,
                                     uint32_t destinationRowBytes) {
    const auto [rows, width] = URect::GetRunSize(run);
    if (rows != 0)
        BlendRows(rows, width, source, sourceRowBytes, sourceUniform, sourceUniformValue, destination,
                  destinationRowBytes, nullptr, 0, m_constKernel, m_pixelKernel, m_opacity, m_mode);
    return true;
}

StBlendPixelsSrcWithMaskPtr::StBlendPixelsSrcWithMaskPtr(const IRect& maskRect, const uint8_t* maskBase,
                                                         int32_t maskRowBytes, uint8_t opacity, uint8_t mode)
    : m_maskRect(maskRect), m_maskBase(maskBase), m_maskRowBytes(maskRowBytes), m_opacity(opacity), m_mode(mode),
      m_constKernel(UCompositing::GetConstSourceKernel(mode)),
      m_pixelKernel(UCompositing::GetPixelSourceKernel(mode)) {}

bool StBlendPixelsSrcWithMaskPtr::Process(const IRect& run, const uint32_t* source, uint32_t sourceRowBytes,
                                          bool sourceUniform, uint32_t sourceUniformValue, uint32_t* destination,
                                          uint32_t destinationRowBytes) {
    const auto [rows, width] = URect::GetRunSize(run);
    if (rows == 0)
        return true;
    if (!UGeom::IntRectContainsIntRect(m_maskRect, run))
        throw EBadParam();
    const uint8_t* mask = m_maskBase + (int64_t(run.top) - m_maskRect.top) * m_maskRowBytes +
                          (int64_t(run.left) - m_maskRect.left);
    BlendRows(rows, width, source, sourceRowBytes, sourceUniform, sourceUniformValue, destination,
              destinationRowBytes, mask, m_maskRowBytes, m_constKernel, m_pixelKernel, m_opacity, m_mode);
    return true;
}

StBlendPixelsSrcWithMask::StBlendPixelsSrcWithMask(const CDbMask& mask, uint8_t opacity, uint8_t mode)
    : m_mask(&mask), m_opacity(opacity), m_mode(mode), m_constKernel(UCompositing::GetConstSourceKernel(mode)),
      m_pixelKernel(UCompositing::GetPixelSourceKernel(mode)) {}

bool StBlendPixelsSrcWithMask::Process(const IRect& run, const uint32_t* source, uint32_t sourceRowBytes,
                                       bool sourceUniform, uint32_t sourceUniformValue, uint32_t* destination,
                                       uint32_t destinationRowBytes) {
    const auto [rows, width] = URect::GetRunSize(run);
    if (rows == 0)
        return true;
    UMaskBands::ForEachBand(*m_mask, run, rows, width, [&, width = width](int32_t firstRow, int32_t count, const uint8_t* values) {
        // A uniform source has no address to move.
        const uint32_t* bandSource = sourceUniform ? source : UPixels::RowAt(source, sourceRowBytes, firstRow);
        BlendRows(count, width, bandSource, sourceRowBytes, sourceUniform, sourceUniformValue,
                  UPixels::RowAt(destination, destinationRowBytes, firstRow), destinationRowBytes, values, width,
                  m_constKernel, m_pixelKernel, m_opacity, m_mode);
    });
    return true;
}

StBlendPixelsConstSrcNoMask::StBlendPixelsConstSrcNoMask(uint32_t colour, uint8_t opacity, uint8_t mode)
    : m_colour(colour), m_opacity(opacity), m_mode(mode), m_constKernel(UCompositing::GetConstSourceKernel(mode)) {}

bool StBlendPixelsConstSrcNoMask::Process(const IRect& run, uint32_t* first, uint32_t rowBytes) {
    const auto [rows, width] = URect::GetRunSize(run);
    if (rows != 0)
        BlendRows(rows, width, nullptr, 0, true, m_colour, first, rowBytes, nullptr, 0, m_constKernel, nullptr,
                  m_opacity, m_mode);
    return true;
}

StBlendPixelsConstSrcWithMask::StBlendPixelsConstSrcWithMask(const CDbMask& mask, uint32_t colour,
                                                             uint8_t opacity, uint8_t mode)
    : m_mask(&mask), m_colour(colour), m_opacity(opacity), m_mode(mode),
      m_constKernel(UCompositing::GetConstSourceKernel(mode)) {}

bool StBlendPixelsConstSrcWithMask::Process(const IRect& run, uint32_t* first, uint32_t rowBytes) {
    const auto [rows, width] = URect::GetRunSize(run);
    if (rows == 0)
        return true;
    UMaskBands::ForEachBand(*m_mask, run, rows, width, [&, width = width](int32_t firstRow, int32_t count, const uint8_t* values) {
        uint32_t* band = UPixels::RowAt(first, rowBytes, firstRow);
        BlendRows(count, width, nullptr, 0, true, m_colour, band, rowBytes, values, width, m_constKernel, nullptr,
                  m_opacity, m_mode);
    });
    return true;
}

StBlendConstSrcPreserveAlpha::StBlendConstSrcPreserveAlpha(uint32_t colour, uint8_t opacity, uint8_t mode)
    : m_colour(colour), m_opacity(opacity), m_operator(UCompositing::GetBlendOperator(mode)) {}

// c' = the colour's R, G, B at the opacity as alpha; each painted pixel d
// becomes the R, G, B of CompositeOver(r, opacity, d), r = c' in mode 0 and
// the mode's operator on (c', d) otherwise, keeping A(d).
bool StBlendConstSrcPreserveAlpha::Process(const IRect& run, uint32_t* first, uint32_t rowBytes) {
    const auto [rows, width] = URect::GetRunSize(run);
    if (rows == 0)
        return true;
    const uint32_t tint = UCompositing::WithAlpha(m_colour, m_opacity);
    for (int32_t y = 0; y < rows; ++y) {
        uint32_t* row = UPixels::RowAt(first, rowBytes, y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t d = row[x];
            if (UCompositing::AlphaOf(d) == 0)
                continue;
            const uint32_t r = m_operator(tint, m_opacity, d);
            row[x] = UCompositing::WithAlpha(UCompositing::CompositeOver(r, m_opacity, d), UCompositing::AlphaOf(d));
        }
    }
    return true;
}
