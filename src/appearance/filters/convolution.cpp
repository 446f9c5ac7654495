/*
 * Applies a 3x3 or 5x5 integer kernel to a rectangle of an image. Run cuts the rectangle to the
 * target and walks it in tiles: each is read from the source with a margin of half a kernel,
 * convolved in memory and stored in a staging image, which replaces the target's pixels in one
 * final step. ConvolveBlock chooses the kernel size, ConvolveBlockSized the width of the sums, and
 * ConvolveBlockAt does the arithmetic.
 */
#include "appearance/filters/convolution.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>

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

// A channel sum divided (truncating toward zero), less the offset, clamped.
template <class Sum>
uint32_t Finish(Sum sum, int32_t divisor, int32_t offset) {
    // Truncation means a sum of -7 over divisor 2 gives -3, not -4. The offset is subtracted, so
    // -128 raises that to 125; doing it in 64 bits keeps a large offset from wrapping.
    return uint32_t(std::clamp<int64_t>(int64_t(sum / Sum(divisor)) - offset, 0, 255));
}

// The kernel pass at a fixed size, the four channels summed together. Sum
// is int32_t when the weights cannot carry a sum past its range, else
// int64_t.
template <int32_t N, class Sum>
void ConvolveBlockAt(const uint32_t* in, int32_t inRowPixels, uint32_t* out, int32_t outRowPixels, int32_t width,
                     int32_t height, const int32_t* kernel, int32_t divisor, int32_t offset, bool withAlpha) {
    constexpr int32_t h = N / 2;
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* row = out + ptrdiff_t(y) * outRowPixels;
        for (int32_t x = 0; x < width; ++x) {
            // The neighbourhood's top-left; the centre lies h down and right.
            const uint32_t* corner = in + ptrdiff_t(y) * inRowPixels + x;
            Sum a = 0, r = 0, g = 0, b = 0;
            for (int32_t ky = 0; ky < N; ++ky) {
                const uint32_t* line = corner + ptrdiff_t(ky) * inRowPixels;
                for (int32_t kx = 0; kx < N; ++kx) {
                    // The kernel is applied unflipped: its first weight belongs to the top-left
                    // neighbour.
                    const Sum weight = Sum(kernel[ky * N + kx]);
                    const uint32_t pixel = line[kx];
                    a += weight * Sum(pixel >> 24);
                    r += weight * Sum((pixel >> 16) & 0xFF);
                    g += weight * Sum((pixel >> 8) & 0xFF);
                    b += weight * Sum(pixel & 0xFF);
                }
            }
            const uint32_t alpha =
                withAlpha ? Finish(a, divisor, offset) : corner[ptrdiff_t(h) * inRowPixels + h] >> 24;
            row[x] = alpha << 24 | Finish(r, divisor, offset) << 16 | Finish(g, divisor, offset) << 8 |
                     Finish(b, divisor, offset);
        }
    }
}

template <int32_t N>
void ConvolveBlockSized(const uint32_t* in, int32_t inRowPixels, uint32_t* out, int32_t outRowPixels,
                        int32_t width, int32_t height, const int32_t* kernel, int32_t divisor, int32_t offset,
                        bool withAlpha) {
    // Every partial sum is bounded by 255 times the sum of |weights|.
    int64_t reach = 0;
    // Each weight is widened before abs, since the lowest int32_t has no positive counterpart.
    // Nine weights of 1 reach 9, so 2295 at most, and 32 bits do; the narrow sums serve up to a
    // reach of 8421504.
    for (int32_t i = 0; i < N * N; ++i)
        reach += std::abs(int64_t(kernel[i]));
    if (reach * 255 <= INT32_MAX)
        ConvolveBlockAt<N, int32_t>(in, inRowPixels, out, outRowPixels, width, height, kernel, divisor, offset,
                                    withAlpha);
    else
        ConvolveBlockAt<N, int64_t>(in, inRowPixels, out, outRowPixels, width, height, kernel, divisor, offset,
                                    withAlpha);
}

}  // namespace

namespace UConvolution {

void ConvolveBlock(const uint32_t* in, int32_t inRowPixels, uint32_t* out, int32_t outRowPixels, int32_t width,
                   int32_t height, int32_t kernelSize, const int32_t* kernel, int32_t divisor, int32_t offset,
                   bool withAlpha) {
    // Every size but 5 is run as 3x3, so callers must have ruled out others, and kernel must hold
    // kernelSize x kernelSize weights.
    if (kernelSize == 5)
        ConvolveBlockSized<5>(in, inRowPixels, out, outRowPixels, width, height, kernel, divisor, offset, withAlpha);
    else
        ConvolveBlockSized<3>(in, inRowPixels, out, outRowPixels, width, height, kernel, divisor, offset, withAlpha);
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
    // Checked only after the empty area has returned, so having nothing to do is not an error.
    // Edge extension needs at least one source pixel to repeat.
    if (UGeom::IntRectIsEmpty(source.GetPixelBounds()))
        throw EOutOfBounds();

    const int32_t h = kernelSize / 2;
    // Both buffers fit a full tile plus its margin, 130 or 132 pixels a side, and keep that row
    // length for the smaller tiles at the right and bottom too.
    const int32_t side = kTileSide + 2 * h;
    const uint32_t blockBytes = uint32_t(side) * uint32_t(side) * 4;
    CRkHandleLock inLock(CRkHandle::Create(blockBytes));
    CRkHandleLock outLock(CRkHandle::Create(blockBytes));
    auto* in = static_cast<uint32_t*>(inLock.GetPointer());
    auto* out = static_cast<uint32_t*>(outLock.GetPointer());
    const uint32_t rowBytes = uint32_t(side) * 4;

    // Tiles go to a staging image first, so a cancel leaves the target alone.
    const TRkPtr<CDbImage> staged = CDbImage::Create(whole, kTransparentWhite);
    // Rounded up so a partial tile counts: width 300 gives 427 / 128 = 3 columns of 128, 128 and
    // 44 pixels.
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
            // Widened before the addition, as a tile close to the largest int32_t would otherwise
            // overflow.
            tile.right = int32_t(std::min<int64_t>(whole.right, int64_t(tile.left) + kTileSide));
            tile.bottom = int32_t(std::min<int64_t>(whole.bottom, int64_t(tile.top) + kTileSide));
            const IRect grown = {tile.left - h, tile.top - h, tile.right + h, tile.bottom + h};
            // The target is still untouched here, so every tile reads unfiltered neighbours even
            // when source and target are the same image.
            source.ReadPixelsEdgeExtended(grown, in, rowBytes);
            const int32_t width = tile.right - tile.left;
            const int32_t height = tile.bottom - tile.top;
            // Skipping h rows and h pixels puts the result where the tile lies in the input buffer
            // (index 131 for h = 1), so both share one row length.
            ConvolveBlock(in, side, out + h * side + h, side, width, height, kernelSize, kernel, divisor, offset,
                          withAlpha);
            staged->WritePixels(tile, out + h * side + h, rowBytes);
            // Stops at the cap given to SetRange, so the count neither overflows nor passes the
            // range.
            if (done < INT32_MAX)
                ++done;
            if (progress != nullptr) {
                if (progress->GetPosition() != done)
                    progress->SetPosition(done);
                progress->CheckCancel();
            }
        }
    // Replace at full strength copies the result, alpha included, instead of compositing it over
    // the old pixels.
    UImageUtils::BlendImageNoMask(*staged, target, whole, 255, kBlendReplace);
}

}  // namespace UConvolution
