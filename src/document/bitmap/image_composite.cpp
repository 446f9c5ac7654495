/*
 * Composites one bitmap into another in bounded blocks, and turns a bitmap's pixels into mask
 * values for a value walk. For each block the compositor gathers one weight per pixel from mask
 * and clip, reads the merged source when pixels float, then runs a blend processor over the parts
 * where the source has pixels. Both halves read through ReadPixelsWithFloating and convert with
 * PixelsToMaskValues, holding scratch memory near one pooled block however large the area is.
 */
#include "document/bitmap/image_composite.h"

#include <algorithm>

#include "framework/core/errors.h"
#include "framework/core/temp_buffer.h"
#include "framework/geometry/color.h"
#include "framework/geometry/geometry.h"
#include "raster/blend_modes.h"
#include "raster/blend_processors.h"
#include "document/bitmap/image.h"
#include "raster/mask.h"
#include "raster/mask_values.h"
#include "raster/pixel_adapters.h"
#include "raster/rect_utils.h"

namespace {

constexpr uint32_t kTransparentWhite = 0x00FFFFFF;
// One pooled scratch block of 32-bit pixels.
constexpr int32_t kBlockPixels = CTempBuffer::GetMaxPooledSize() / 4;

IRect Intersection(IRect a, const IRect& b) {
    UGeom::IntersectIntRect(a, b);
    return a;
}

}  // namespace

namespace UImageUtils {

void CompositeInBlocks(const CDbImage& source, bool withFloating, CDbImage& target, const IRect& area,
                       const CCompositeMaskSource* mask, const CDbMask* clip, uint8_t opacity, uint8_t blend) {
    IRect walked = area;
    UGeom::IntersectIntRect(walked, target.GetPixelBounds());
    if (UGeom::IntRectIsEmpty(walked))
        return;
    // False also when floating was asked for but none exists, so the source's own pixels are then
    // blended directly, without a scratch copy.
    const bool readFloating = withFloating && source.HasFloatingPixels();
    // Refused once for the whole area, so no block is drawn before it.
    if (blend == kBlendReplaceOutsideMask) {
        // Merged pixels reach the blend as a plain block, so this mode accepts no floating pixels
        // at all; otherwise the check looks at the source's written runs.
        if (readFloating)
            throw EInternalError();
        UBlendSource::RefuseWrittenRuns(blend, source, walked);
    }
    const bool weighted = mask != nullptr || clip != nullptr;
    const int64_t width = URect::Width(walked);
    const int64_t height = URect::Height(walked);
    const uint32_t blockWidth = uint32_t(std::min<int64_t>(width, kBlockPixels));
    // As many whole rows as fit: an area 1000 wide gives 16384 / 1000 = 16 rows, one 20000 wide
    // gives blocks of 16384 by 1. The area is not empty here, so height is at least 1 and the
    // clamp's limits are in order.
    const uint32_t blockHeight = uint32_t(std::clamp<int64_t>(kBlockPixels / blockWidth, 1, height));
    // Buffers a call does not need get size 0, and the same conditions guard their use below.
    // Weights take one byte per pixel, pixels four.
    CTempBuffer sourcePixels(readFloating ? int64_t(kBlockPixels) * 4 : 0);
    CTempBuffer maskPixels(mask && mask->image ? int64_t(kBlockPixels) * 4 : 0);
    CTempBuffer values(weighted ? kBlockPixels : 0);
    // Needed only when mask and clip are multiplied; a clip alone is read straight into
    // valueBlock.
    CTempBuffer clipValues(mask && clip ? kBlockPixels : 0);
    auto* sourceBlock = static_cast<uint32_t*>(sourcePixels.Data());
    auto* maskBlock = static_cast<uint32_t*>(maskPixels.Data());
    auto* valueBlock = static_cast<uint8_t*>(values.Data());
    auto* clipBlock = static_cast<uint8_t*>(clipValues.Data());

    CRectTileIterator walk;
    walk.Init(walked, blockWidth, blockHeight);
    for (IRect block = walk.First(); !walk.IsDone(); block = walk.Next()) {
        const uint32_t w = uint32_t(block.right - block.left);
        const int64_t count = int64_t(w) * (block.bottom - block.top);
        if (mask && mask->image) {
            // Where the mask image has no pixel, outside decides the weight; its default has alpha
            // 0 and so gives weight 0.
            mask->image->ReadPixelsWithFloating(block, maskBlock, w * 4, mask->outside);
            PixelsToMaskValues(mask->alphaOnly, valueBlock, count, maskBlock);
        } else if (mask) {
            std::fill_n(valueBlock, count, mask->constant);
        }
        if (clip && mask) {
            clip->GetValuesFilled(block, clipBlock, w, 0);
            // The product is scaled to 255, so 255 keeps the other value and 128 with 128 gives
            // 64.
            for (int64_t i = 0; i < count; ++i)
                valueBlock[i] = UColor::MultiplyBytes(valueBlock[i], clipBlock[i]);
        } else if (clip) {
            clip->GetValuesFilled(block, valueBlock, w, 0);
        }
        if (readFloating)
            source.ReadPixelsWithFloating(block, sourceBlock, w * 4, kTransparentWhite);
        // With floating pixels only the block's parts over the image or over
        // the floating pixels are drawn: elsewhere the block holds the
        // outside colour, which is no pixel of the image.
        IRect parts[5];
        int partCount = 0;
        parts[partCount++] = Intersection(block, source.GetPixelBounds());
        if (readFloating) {
            IRect bands[4];
            // The bands are the floating area left over beside the image, so no pixel is blended
            // twice. With an image over 0..100 both ways and floating pixels over x 80..120, y
            // 10..20, the first part is the image and the one band that is not empty is x
            // 100..120, y 10..20.
            URect::OutsideBands(source.GetPixelBounds(), Intersection(block, source.GetFloatingPixels().GetBounds()),
                                bands);
            for (const IRect& band : bands)
                parts[partCount++] = band;
        }
        const TConstPtrAdapter<uint32_t> sourceBlockAdapter(block, sourceBlock, w * 4);
        for (int i = 0; i < partCount; ++i) {
            if (UGeom::IntRectIsEmpty(parts[i]))
                continue;
            if (weighted) {
                // The weights are laid out for the whole block, w to a row, so the processor gets
                // block and not the smaller part as their rectangle.
                StBlendPixelsSrcWithMaskPtr op(block, valueBlock, int32_t(w), opacity, blend);
                if (readFloating)
                    UPixels::ProcessSourceIntoDestination(parts[i], sourceBlockAdapter, target, op);
                else
                    UPixels::ProcessSourceIntoDestination(parts[i], source, target, op);
            } else {
                StBlendPixelsSrcNoMask op(opacity, blend);
                if (readFloating)
                    UPixels::ProcessSourceIntoDestination(parts[i], sourceBlockAdapter, target, op);
                else
                    UPixels::ProcessSourceIntoDestination(parts[i], source, target, op);
            }
        }
    }
}

}  // namespace UImageUtils

// Keeps only a pointer, so the source must outlive the walk.
StSetCompsFromMergedProcessor::StSetCompsFromMergedProcessor(const CDbImage& source, uint32_t outside,
                                                             uint32_t selector)
    : m_source(&source), m_outside(outside), m_selector(selector) {}

bool StSetCompsFromMergedProcessor::Process(const IRect& run, uint8_t* first, uint32_t rowBytes) {
    const uint32_t width = uint32_t(URect::Width(run));
    // Row bands of the run, each fitting one pooled block.
    const int32_t bandRows = int32_t(std::max<int64_t>(1, kBlockPixels / std::max<uint32_t>(width, 1)));
    CTempBuffer pixels(int64_t(width) * std::min<int64_t>(bandRows, URect::Height(run)) * 4);
    auto* block = static_cast<uint32_t*>(pixels.Data());
    for (int32_t top = run.top; top < run.bottom; top += bandRows) {
        const IRect band = {run.left, top, run.right, std::min<int32_t>(run.bottom, top + bandRows)};
        m_source->ReadPixelsWithFloating(band, block, width * 4, m_outside);
        for (int32_t y = band.top; y < band.bottom; ++y) {
            // The output row counts from the top of the run, but the scratch row from the top of
            // the band, because each band refills the block from its start. Converting row by row
            // lets the output keep its own row spacing while the scratch rows are packed.
            uint8_t* row = UPixels::RowAt(first, rowBytes, y - run.top);
            UImageUtils::PixelsToMaskValues(m_selector == 24, row, width, block + int64_t(y - band.top) * width);
        }
    }
    return true;
}
