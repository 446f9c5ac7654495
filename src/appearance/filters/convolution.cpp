#include "appearance/filters/convolution.h"

#include <algorithm>

#include "appearance/filters/pixel_filter.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "framework/containers/progress.h"
#include "framework/core/errors.h"
#include "framework/files/memory_handle.h"
#include "framework/geometry/geometry.h"
#include "raster/blend_modes.h"
#include "raster/rect_utils.h"

namespace {

constexpr int32_t kTileSide = 128;
constexpr uint32_t kTransparentWhite = 0x00FFFFFF;

// One channel of the neighbourhood of the pixel at in, shift bits up.
int32_t ConvolveChannel(const uint32_t* in, int32_t inRowPixels, int32_t n, const int32_t* kernel,
                        int32_t divisor, int32_t offset, uint32_t shift) {
    int64_t sum = 0;
    for (int32_t row = 0; row < n; ++row)
        for (int32_t column = 0; column < n; ++column)
            sum += int64_t(kernel[row * n + column]) * int64_t((in[row * inRowPixels + column] >> shift) & 0xFF);
    return int32_t(std::clamp<int64_t>(sum / divisor - offset, 0, 255));
}

}  // namespace

namespace UConvolution {

void ConvolveBlock(const uint32_t* in, int32_t inRowPixels, uint32_t* out, int32_t outRowPixels, int32_t width,
                   int32_t height, int32_t kernelSize, const int32_t* kernel, int32_t divisor, int32_t offset,
                   bool withAlpha) {
    const int32_t h = kernelSize / 2;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The neighbourhood's top-left; the centre lies h down and right.
            const uint32_t* corner = in + y * inRowPixels + x;
            const uint32_t centre = corner[h * inRowPixels + h];
            const uint32_t alpha = withAlpha
                                       ? uint32_t(ConvolveChannel(corner, inRowPixels, kernelSize, kernel, divisor,
                                                                  offset, 24))
                                       : centre >> 24;
            const uint32_t red = uint32_t(ConvolveChannel(corner, inRowPixels, kernelSize, kernel, divisor, offset, 16));
            const uint32_t green =
                uint32_t(ConvolveChannel(corner, inRowPixels, kernelSize, kernel, divisor, offset, 8));
            const uint32_t blue = uint32_t(ConvolveChannel(corner, inRowPixels, kernelSize, kernel, divisor, offset, 0));
            out[y * outRowPixels + x] = alpha << 24 | red << 16 | green << 8 | blue;
        }
}

void Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const FRect* rect, int32_t kernelSize,
         const int32_t* kernel, int32_t divisor, int32_t offset, bool withAlpha) {
    if ((kernelSize != 3 && kernelSize != 5) || kernel == nullptr || divisor == 0)
        throw EBadParam();
    FRect area = rect != nullptr ? *rect : URect::ToFloat(source.GetPixelBounds());
    if (UGeom::RectIsInverted(area))
        return;
    UGeom::SnapRectToPixels(area);
    IRect whole = URect::FromFloat(area);
    // Pixels beyond the target could not be written; leaving them out also
    // keeps the staging image to what the target holds.
    UGeom::IntersectIntRect(whole, target.GetPixelBounds());
    if (UGeom::IntRectIsEmpty(whole))
        return;
    if (UGeom::IntRectIsEmpty(source.GetPixelBounds()))
        throw EOutOfBounds();

    const int32_t h = kernelSize / 2;
    const int32_t side = kTileSide + 2 * h;
    const uint32_t blockBytes = uint32_t(side) * uint32_t(side) * 4;
    CRkHandleLock inLock(CRkHandle::Create(blockBytes));
    CRkHandleLock outLock(CRkHandle::Create(blockBytes));
    auto* in = static_cast<uint32_t*>(inLock.GetPointer());
    auto* out = static_cast<uint32_t*>(outLock.GetPointer());
    const uint32_t rowBytes = uint32_t(side) * 4;

    // Tiles go to a staging image first, so a cancel leaves the target alone.
    const TRkPtr<CDbImage> staged = CDbImage::Create(whole, kTransparentWhite);
    const int64_t columns = (URect::Width(whole) + kTileSide - 1) / kTileSide;
    const int64_t rows = (URect::Height(whole) + kTileSide - 1) / kTileSide;
    CProgressIndicator* progress = run != nullptr ? run->GetProgress() : nullptr;
    if (progress != nullptr) {
        // Sides are at most 2^32 pixels, so the count fits once capped.
        progress->SetRange(0, int32_t(std::min<int64_t>(columns * rows, INT32_MAX)));
        progress->SetPosition(0);
    }
    int32_t done = 0;
    for (int64_t ty = 0; ty < rows; ++ty)
        for (int64_t tx = 0; tx < columns; ++tx) {
            IRect tile;
            tile.left = int32_t(whole.left + kTileSide * tx);
            tile.top = int32_t(whole.top + kTileSide * ty);
            tile.right = int32_t(std::min<int64_t>(whole.right, int64_t(tile.left) + kTileSide));
            tile.bottom = int32_t(std::min<int64_t>(whole.bottom, int64_t(tile.top) + kTileSide));
            const IRect grown = {tile.left - h, tile.top - h, tile.right + h, tile.bottom + h};
            source.ReadPixelsEdgeExtended(grown, in, rowBytes);
            const int32_t width = tile.right - tile.left;
            const int32_t height = tile.bottom - tile.top;
            ConvolveBlock(in, side, out + h * side + h, side, width, height, kernelSize, kernel, divisor, offset,
                          withAlpha);
            staged->WritePixels(tile, out + h * side + h, rowBytes);
            if (done < INT32_MAX)
                ++done;
            if (progress != nullptr) {
                if (progress->GetPosition() != done)
                    progress->SetPosition(done);
                progress->CheckCancel();
            }
        }
    UImageUtils::BlendImageNoMask(*staged, target, whole, 255, kBlendReplace);
}

}  // namespace UConvolution
