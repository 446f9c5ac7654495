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

// Only the first repeat's rows are read from the texture, at most two reads
// a row (the part up to the texture's right edge and the part that wraps);
// the rest of each row repeats its first w bytes and every later row copies
// the one h rows up, so a small texture costs no more than a large one.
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
    const int64_t blockWidth = URect::Width(block);
    const int64_t blockHeight = URect::Height(block);
    // Offsets of the block's top-left within the repeat; every sum in 64 bits.
    const int64_t startX = PositiveModulo(int64_t(block.left) - bounds.left - origin.x, width);
    const int64_t startY = PositiveModulo(int64_t(block.top) - bounds.top - origin.y, height);
    const int64_t firstPart = std::min(width - startX, blockWidth);
    const int64_t wrapPart = std::min(startX, blockWidth - firstPart);
    const int32_t firstLeft = int32_t(bounds.left + startX);
    for (int64_t y = 0; y < blockHeight; ++y) {
        uint8_t* row = destination + y * int64_t(rowBytes);
        if (y >= height) {
            std::copy_n(row - height * int64_t(rowBytes), blockWidth, row);
            continue;
        }
        const int32_t textureRow = int32_t(bounds.top + (startY + y) % height);
        texture.GetValues(IRect{firstLeft, textureRow, int32_t(firstLeft + firstPart), textureRow + 1}, row,
                          rowBytes);
        if (wrapPart > 0)
            texture.GetValues(IRect{bounds.left, textureRow, int32_t(bounds.left + wrapPart), textureRow + 1},
                              row + firstPart, rowBytes);
        // The row now starts with min(width, block width) bytes, a whole
        // period when the block is wider; double it out to the end.
        for (int64_t filled = firstPart + wrapPart; filled < blockWidth;) {
            const int64_t count = std::min(filled, blockWidth - filled);
            std::copy_n(row, count, row + filled);
            filled += count;
        }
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
