#include "raster/blend_processors.h"

#include <cassert>

#include "raster/compositing_math.h"

namespace {

// Pixel runs have whole-pixel row bytes.
ptrdiff_t PixelStride(uint32_t rowBytes) { return ptrdiff_t(rowBytes / 4); }

void BlendRun(const IRect& run, const uint32_t* source, uint32_t sourceRowBytes, bool sourceUniform,
              uint32_t sourceUniformValue, uint32_t* destination, uint32_t destinationRowBytes, const uint8_t* mask,
              ptrdiff_t maskStride, ConstSourceKernel constKernel, PixelSourceKernel pixelKernel, uint8_t opacity,
              uint8_t mode) {
    const int32_t rows = run.bottom - run.top;
    const int32_t width = run.right - run.left;
    if (rows <= 0 || width <= 0)
        return;
    const ptrdiff_t stride = PixelStride(destinationRowBytes);
    if (sourceUniform)
        constKernel(sourceUniformValue, destination, stride, mask, maskStride, destination, stride, rows, width,
                    opacity, mode);
    else
        pixelKernel(source, PixelStride(sourceRowBytes), destination, stride, mask, maskStride, destination, stride,
                    rows, width, opacity, mode);
}

}  // namespace

StBlendPixelsSrcNoMask::StBlendPixelsSrcNoMask(uint8_t opacity, uint8_t mode)
    : m_opacity(opacity), m_mode(mode), m_constKernel(UCompositing::GetConstSourceKernel(mode)),
      m_pixelKernel(UCompositing::GetPixelSourceKernel(mode)) {}

bool StBlendPixelsSrcNoMask::Process(const IRect& run, const uint32_t* source, uint32_t sourceRowBytes,
                                     bool sourceUniform, uint32_t sourceUniformValue, uint32_t* destination,
                                     uint32_t destinationRowBytes) {
    BlendRun(run, source, sourceRowBytes, sourceUniform, sourceUniformValue, destination, destinationRowBytes,
             nullptr, 0, m_constKernel, m_pixelKernel, m_opacity, m_mode);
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
    if (run.bottom <= run.top || run.right <= run.left)
        return true;
    assert(run.left >= m_maskRect.left && run.top >= m_maskRect.top && run.right <= m_maskRect.right &&
           run.bottom <= m_maskRect.bottom && "the mask block must cover every run");
    const uint8_t* mask = m_maskBase + (int64_t(run.top) - m_maskRect.top) * m_maskRowBytes +
                          (int64_t(run.left) - m_maskRect.left);
    BlendRun(run, source, sourceRowBytes, sourceUniform, sourceUniformValue, destination, destinationRowBytes, mask,
             m_maskRowBytes, m_constKernel, m_pixelKernel, m_opacity, m_mode);
    return true;
}

StBlendPixelsConstSrcNoMask::StBlendPixelsConstSrcNoMask(uint32_t colour, uint8_t opacity, uint8_t mode)
    : m_colour(colour), m_opacity(opacity), m_mode(mode), m_constKernel(UCompositing::GetConstSourceKernel(mode)) {}

bool StBlendPixelsConstSrcNoMask::Process(const IRect& run, uint32_t* first, uint32_t rowBytes) {
    const int32_t rows = run.bottom - run.top;
    const int32_t width = run.right - run.left;
    if (rows > 0 && width > 0)
        m_constKernel(m_colour, first, PixelStride(rowBytes), nullptr, 0, first, PixelStride(rowBytes), rows, width,
                      m_opacity, m_mode);
    return true;
}

StBlendConstSrcPreserveAlpha::StBlendConstSrcPreserveAlpha(uint32_t colour, uint8_t opacity, uint8_t mode)
    : m_colour(colour), m_opacity(opacity), m_mode(mode), m_constKernel(UCompositing::GetConstSourceKernel(mode)) {}

// c' = the colour's R, G, B at the opacity as alpha; each painted pixel d
// becomes the R, G, B of CompositeOver(r, opacity, d), r = c' in mode 0 and
// the mode's operator on (c', d) otherwise, keeping A(d).
bool StBlendConstSrcPreserveAlpha::Process(const IRect& run, uint32_t* first, uint32_t rowBytes) {
    const int32_t rows = run.bottom - run.top;
    const int32_t width = run.right - run.left;
    const uint32_t tint = UCompositing::WithAlpha(m_colour, m_opacity);
    for (int32_t y = 0; y < rows; ++y) {
        uint32_t* row = UPixels::RowAt(first, rowBytes, y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t d = row[x];
            if (UCompositing::AlphaOf(d) == 0)
                continue;
            const uint32_t r = m_mode == kBlendNormal ? tint : UCompositing::ApplyBlendOperator(tint, d, m_mode);
            row[x] = UCompositing::WithAlpha(UCompositing::CompositeOver(r, m_opacity, d), UCompositing::AlphaOf(d));
        }
    }
    return true;
}
