#include "raster/stamp_processor.h"

#include <algorithm>

#include "framework/geometry/geometry.h"
#include "raster/mask.h"
#include "raster/pixel_rect.h"
#include "raster/rect_utils.h"

namespace {

constexpr int64_t kScratchBytes = 0x10000;
// With a texture the dab bytes take the first half, the texture the second.
constexpr int64_t kTextureOffset = kScratchBytes / 2;

int64_t PositiveModulo(int64_t value, int64_t modulus) {
    const int64_t rest = value % modulus;
    return rest < 0 ? rest + modulus : rest;
}

}  // namespace

void UCompositing::TileTexture(uint8_t* destination, uint32_t rowBytes, const CDbMask& texture, IPoint origin,
                               const IRect& block) {
    if (UGeom::IntRectIsEmpty(block))
        return;
    const IRect& bounds = texture.GetBounds();
    const int64_t width = URect::Width(bounds);
    const int64_t height = URect::Height(bounds);
    if (width <= 0 || height <= 0) {
        UPixels::Fill8Rect(block, destination, rowBytes, 255);
        return;
    }
    const int64_t anchorX = int64_t(bounds.left) + origin.x;
    const int64_t anchorY = int64_t(bounds.top) + origin.y;
    const int64_t firstX = block.left - PositiveModulo(block.left - anchorX, width);
    const int64_t firstY = block.top - PositiveModulo(block.top - anchorY, height);
    for (int64_t tileY = firstY; tileY < block.bottom; tileY += height)
        for (int64_t tileX = firstX; tileX < block.right; tileX += width) {
            // The part of this repeat inside the block, and where it lies in
            // the texture; both fit 32 bits, being inside the block and the
            // texture's bounds.
            const int64_t left = std::max<int64_t>(tileX, block.left);
            const int64_t top = std::max<int64_t>(tileY, block.top);
            const int64_t right = std::min<int64_t>(tileX + width, block.right);
            const int64_t bottom = std::min<int64_t>(tileY + height, block.bottom);
            const int32_t sourceLeft = int32_t(bounds.left + (left - tileX));
            const int32_t sourceTop = int32_t(bounds.top + (top - tileY));
            const IRect source{sourceLeft, sourceTop, int32_t(sourceLeft + (right - left)),
                               int32_t(sourceTop + (bottom - top))};
            texture.GetValues(source, destination + (top - block.top) * int64_t(rowBytes) + (left - block.left),
                              rowBytes);
        }
}

StStampProcessor::StStampProcessor(uint32_t colour, const CDbMask& dab, const CDbMask* texture,
                                   IPoint textureOrigin, StampKernel kernel, uint8_t stampMode,
                                   const CStampParams& params)
    : m_colour(colour), m_dab(&dab), m_texture(texture), m_textureOrigin(textureOrigin), m_kernel(kernel),
      m_stampMode(stampMode), m_params(&params) {
    m_scratch.Allocate(kScratchBytes);
}

bool StStampProcessor::Process(const IRect& run, uint32_t* first, uint32_t rowBytes) {
    const URect::RunSize size = URect::GetRunSize(run);
    if (size.IsEmpty() || !m_kernel)
        return true;
    const int64_t budget = m_texture ? kTextureOffset : kScratchBytes;
    uint32_t blockWidth = uint32_t(size.width);
    uint32_t blockHeight = uint32_t(size.rows);
    if (int64_t(size.rows) * size.width > budget) {
        blockWidth = uint32_t(std::min<int64_t>(budget, size.width));
        blockHeight = uint32_t(std::min<int64_t>(budget / blockWidth, size.rows));
    }
    uint8_t* dabBytes = reinterpret_cast<uint8_t*>(m_scratch.Bytes());
    uint8_t* textureBytes = m_texture ? dabBytes + kTextureOffset : nullptr;
    CRectTileIterator walk;
    walk.Init(run, blockWidth, blockHeight);
    for (IRect block = walk.First(); !walk.IsDone(); block = walk.Next()) {
        const int32_t width = int32_t(URect::Width(block));
        const int32_t rows = int32_t(URect::Height(block));
        m_dab->GetValuesFilled(block, dabBytes, uint32_t(width), 0);
        if (m_texture)
            UCompositing::TileTexture(textureBytes, uint32_t(width), *m_texture, m_textureOrigin, block);
        uint32_t* destination =
            UPixels::ElementAt(first, rowBytes, int64_t(block.left) - run.left, int64_t(block.top) - run.top);
        m_kernel(m_colour, dabBytes, width, textureBytes, width, destination, ptrdiff_t(rowBytes / 4), rows, width,
                 block.left, block.top, *m_params);
    }
    return true;
}
