/*
 * Runs blur and noise over a rectangle of an image. The blurs share one path: settle the part to
 * work on, copy it into a scratch block, blur there and write the result to the target in one
 * step. Noise instead changes the image in place through a pixel processor. The functions differ
 * in how they treat a rectangle that is empty or reaches outside the image.
 */
#include "document/bitmap/image_filters.h"

#include <algorithm>

#include "framework/containers/progress.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "raster/gaussian_blur.h"
#include "document/bitmap/image.h"
#include "raster/motion_blur.h"
#include "raster/pixel_block.h"
#include "raster/pixel_noise.h"
#include "raster/rect_utils.h"

namespace {

// rect grown by reach on every side, in 64 bits and then cut to bounds.
IRect GrownWithin(const IRect& rect, int32_t reach, const IRect& bounds) {
    // The 64-bit sums keep an edge near the 32-bit limit from wrapping before it is cut: left 5
    // with reach 10 gives -5, then 0 for bounds starting at 0.
    return {int32_t(std::max<int64_t>(int64_t(rect.left) - reach, bounds.left)),
            int32_t(std::max<int64_t>(int64_t(rect.top) - reach, bounds.top)),
            int32_t(std::min<int64_t>(int64_t(rect.right) + reach, bounds.right)),
            int32_t(std::min<int64_t>(int64_t(rect.bottom) + reach, bounds.bottom))};
}

bool Contains(const IRect& outer, const IRect& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

}  // namespace

namespace UImageUtils {

// The part GaussianBlurPixels blurs: rect cut to the source, grown by the
// blur's reach and cut again.
static IRect GaussianBlurPart(const CDbImage& source, const IRect& rect, double sigma) {
    const int32_t reach = GaussianBlurReach(sigma);
    if (UGeom::IntRectIsEmpty(rect))
        throw EBadParam();
    IRect inside = rect;
    UGeom::IntersectIntRect(inside, source.GetPixelBounds());
    // Growing an empty part would blur some unrelated corner of the source.
    if (UGeom::IntRectIsEmpty(inside))
        throw EBadParam();
    // The margin lets pixels at the edge of the rectangle see their neighbours: with reach 6, x 10
    // to 20 becomes 4 to 26 in a source spanning 0 to 100.
    return GrownWithin(inside, reach, source.GetPixelBounds());
}

void GaussianBlurPixels(const CDbImage& source, CDbImage& target, const IRect& rect, double sigma) {
    const IRect part = GaussianBlurPart(source, rect, sigma);
    CPixelBlock block(part);
    source.CopyPixelsOut(part, block.Data(), block.RowBytes());
    GaussianBlurBlock(block.Data(), block.width, block.height, sigma);
    target.WritePixels(part, block.Data(), block.RowBytes());
}

void GaussianBlurPixels(const CDbImage& source, CDbImage& target, const IRect& rect, double sigma,
                        CProgressIndicator* progress) {
    if (progress == nullptr) {
        GaussianBlurPixels(source, target, rect, sigma);
        return;
    }
    const IRect part = GaussianBlurPart(source, rect, sigma);
    CPixelBlock block(part);
    source.CopyPixelsOut(part, block.Data(), block.RowBytes());
    // One step for each band of rows and each band of columns, rounded up so that a short last
    // band counts too.
    progress->SetRange(0, (block.height + kGaussianBandLines - 1) / kGaussianBandLines +
                              (block.width + kGaussianBandLines - 1) / kGaussianBandLines);
    progress->SetPosition(0);
    CGaussianBandPoll poll;
    poll.context = progress;
    // The lambda captures nothing, so the indicator has to travel through context.
    poll.poll = [](void* context, int32_t done, int32_t) {
        auto* indicator = static_cast<CProgressIndicator*>(context);
        if (indicator->GetPosition() != done)
            indicator->SetPosition(done);
        indicator->CheckCancel();
    };
    GaussianBlurBlockBanded(block.Data(), block.width, block.height, sigma, poll);
    target.WritePixels(part, block.Data(), block.RowBytes());
}

void MotionBlurPixels(const CDbImage& source, CDbImage& target, const IRect& rect, int32_t angle,
                      double distance) {
    // Only a NaN differs from itself.
    if (distance != distance)
        throw EBadParam();
    const IRect part = UGeom::IntRectIsEmpty(rect) ? source.GetPixelBounds() : rect;
    if (UGeom::IntRectIsEmpty(part))
        return;
    if (!Contains(source.GetPixelBounds(), part))
        throw EOutOfBounds();
    // Two blocks, so that the blur reads unblurred neighbours while it writes its output.
    CPixelBlock in(part), out(part);
    source.CopyPixelsOut(part, in.Data(), in.RowBytes());
    MotionBlurBlock(in.Data(), out.Data(), in.width, in.height, angle, distance);
    target.WritePixels(part, out.Data(), out.RowBytes());
}

void AddNoise(CDbImage& image, const IRect& rect, int32_t amount, bool useColour) {
    if (amount < 0 || amount > 100)
        throw EBadParam();
    // A rectangle reaching outside is cut here, where MotionBlurPixels refuses it.
    IRect part = rect;
    UGeom::IntersectIntRect(part, image.GetPixelBounds());
    if (UGeom::IntRectIsEmpty(part))
        return;
    StAddNoiseProcessor noise(amount, useColour, URect::Width(part) * URect::Height(part));
    image.ModifyPixels(part, noise);
}

}  // namespace UImageUtils
