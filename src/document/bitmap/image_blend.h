#pragma once

#include "framework/geometry/geometry_types.h"

class CDbImage;
class StBlendPixelsSrcNoMask;
class StBlendPixelsSrcWithMaskPtr;

// Blends a bitmap's pixels into another bitmap or into a raw 32-bit block
// through a source-to-destination processor, over rect clipped to the
// destination. The processor's source check runs first and may refuse the
// walk before anything is written.
namespace UImageUtils {

void BlendThroughAdapterIntoImage(const IRect& rect, const CDbImage& source, CDbImage& destination,
                                  StBlendPixelsSrcWithMaskPtr& op);
// block: the caller's pixels covering blockRect, rows blockRowBytes apart.
void BlendThroughAdapterWithMaskPtr(const IRect& rect, const CDbImage& source, const IRect& blockRect,
                                    uint32_t* block, uint32_t blockRowBytes, StBlendPixelsSrcWithMaskPtr& op);
void BlendThroughAdapterNoMask(const IRect& rect, const CDbImage& source, const IRect& blockRect,
                               uint32_t* block, uint32_t blockRowBytes, StBlendPixelsSrcNoMask& op);

}  // namespace UImageUtils
