/*
 * Holds the pixels of an image element and gives access to them by rectangle, with caller blocks
 * laid out for the rectangle asked for. Reads and writes are cut to the pixel bounds, and the
 * reading variants differ in what they put outside them. Beside the main buffer there are floating
 * pixels, composited over it on request or merged into it, and an optional mask. Operations that
 * change the size build a second buffer and swap it in. The opaque bounds are cached, so code that
 * changes pixels must mark them stale.
 */
#include "document/bitmap/image.h"

#include <algorithm>
#include <new>

#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/core/temp_buffer.h"
#include "framework/geometry/geometry.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "raster/blend_processors.h"
#include "document/bitmap/image_utils.h"
#include "raster/mask.h"
#include "raster/pixel_adapters.h"
#include "raster/pixel_rect.h"
#include "raster/rect_utils.h"

namespace {

// White with zero alpha; the colour reported for points outside the image.
constexpr uint32_t kTransparentWhite = 0x00FFFFFF;
constexpr uint8_t kModeNormal = 0;
constexpr uint8_t kModeReplace = 1;
constexpr uint32_t kInvalidateAll = 3;

// rect cut to other, without the canonical-empty rewrite of
// UGeom::IntersectIntRect (callers test the result for emptiness).
IRect Clipped(const IRect& rect, const IRect& other) {
    IRect part;
    UGeom::IntersectIntRectCopy(part, rect, other);
    return part;
}

// The pixel of a caller block covering rect that stands for (x, y).
template <class T>
T* BlockPixel(T* block, uint32_t rowBytes, const IRect& rect, int64_t x, int64_t y) {
    return UPixels::ElementAt(block, rowBytes, x - rect.left, y - rect.top);
}

// The caller-block checks of the pixel buffer, made here for the paths that
// would otherwise not reach the buffer.
void CheckBlock(const void* block, uint32_t rowBytes, const IRect& rect) {
    // Rows must hold whole 32-bit pixels and be at least as long as the rectangle is wide. The
    // width is multiplied in 64 bits, so a very wide rectangle cannot wrap round and pass.
    if (!block || rowBytes % 4 != 0 || int64_t(rowBytes) < URect::Width(rect) * 4)
        throw EBadParam();
}

// No image is ever empty. The answer for an empty rectangle stays the one
// hosts have always been given.
const IRect& NonEmpty(const IRect& rect) {
    // Returns its argument so that it can stand in the constructor's initialiser list and throw
    // before the buffer is made.
    if (UGeom::IntRectIsEmpty(rect))
        ThrowOutOfMemory();
    return rect;
}

}  // namespace

CDbImage::CDbImage(const IRect& rect, uint32_t colour) : m_pixels(NonEmpty(rect), colour) {}

// The new object starts with its own reference count. The attached object and the mask are cloned,
// so changing them in one image does not affect the other; the cached bounds come along with their
// stale flag.
CDbImage::CDbImage(const CDbImage& source)
    : IRkObject(),
      CDbElement(source),
      m_pixels(source.m_pixels),
      m_floating(source.m_floating),
      m_opaqueBounds(source.m_opaqueBounds),
      m_opaqueBoundsStale(source.m_opaqueBoundsStale) {
    if (source.m_attached)
        m_attached = source.m_attached->Clone();
    if (source.m_pixelMask)
        m_pixelMask = source.m_pixelMask->CopyUntransformed();
}

TRkPtr<CDbImage> CDbImage::Create(const IRect& rect, uint32_t colour) {
    NonEmpty(rect);
    return RkAdopt(new (std::nothrow) CDbImage(rect, colour));
}

TRkPtr<CDbImage> CDbImage::CreateCopy(const CDbImage& source) {
    return RkAdopt(new (std::nothrow) CDbImage(source));
}

bool CDbImage::HasFloatingPixels() const { return !UGeom::IntRectIsEmpty(m_floating.GetBounds()); }

// Keeps the mask within the pixel bounds. A null mask removes the present one, and a mask that
// lies wholly outside leaves the image without any. For an image 100 wide, a mask from 50 to 150
// is cut to 50 to 100.
void CDbImage::SetPixelMask(TRkPtr<CDbMask> mask) {
    if (!mask || mask->Equals(m_pixelMask.Get())) {
        m_pixelMask = std::move(mask);
        return;
    }
    const IRect& bounds = GetPixelBounds();
    const IRect& maskBounds = mask->GetBounds();
    if (UGeom::IntRectContainsIntRect(bounds, maskBounds)) {
        m_pixelMask = std::move(mask);
        return;
    }
    const IRect part = Clipped(maskBounds, bounds);
    if (UGeom::IntRectIsEmpty(part)) {
        m_pixelMask = nullptr;
        return;
    }
    // The mask's values over the part, in a mask of the part alone: a set
    // operation would give the union of both bounds.
    TRkPtr<CDbMask> clipped = CDbMask::Create(part, 0);
    const uint32_t width = uint32_t(URect::Width(part));
    // One byte per pixel with no padding, so the width also serves as the row length below.
    CTempBuffer values(UGeom::IntRectArea(part));
    mask->GetValues(part, reinterpret_cast<uint8_t*>(values.Data()), width);
    clipped->SetValues(part, reinterpret_cast<const uint8_t*>(values.Data()), width);
    // The new mask knows nothing of the edge settings of the old one, so they are carried over.
    clipped->SetShiftState(mask->GetEdgeKind(), mask->GetEdgeXRadius(), mask->GetEdgeYRadius());
    m_pixelMask = std::move(clipped);
}

// Computed on demand with threshold 0 and kept until pixels change.
IRect CDbImage::GetOpaqueBounds() {
    if (m_opaqueBoundsStale) {
        m_opaqueBounds = UImageUtils::CalcAlphaBounds(*this, 0);
        m_opaqueBoundsStale = false;
    }
    return m_opaqueBounds;
}

uint32_t CDbImage::GetPixel(int32_t x, int32_t y) const {
    const IRect& b = GetPixelBounds();
    // Right and bottom are exclusive. Points outside are answered here and do not reach the
    // buffer.
    if (x < b.left || x >= b.right || y < b.top || y >= b.bottom)
        return kTransparentWhite;
    return m_pixels.GetPixel(x, y);
}

void CDbImage::VisitPixels(const IRect& rect, TPixelReader& processor) const {
    m_pixels.VisitPixels(rect, processor);
}

void CDbImage::ModifyPixels(const IRect& rect, TPixelWriter& processor) {
    // Marked before the pixels are touched, so the cache is not trusted if the processor throws
    // after changing some of them.
    MarkOpaqueBoundsStale();
    m_pixels.ModifyPixels(rect, processor);
}

void CDbImage::OverwritePixels(const IRect& rect, TPixelWriter& processor) {
    MarkOpaqueBoundsStale();
    m_pixels.OverwritePixels(rect, processor);
}

void CDbImage::CopyPixelsOut(const IRect& rect, uint32_t* destination, uint32_t rowBytes) const {
    // Only the overlap is written; the rest of the block keeps its contents. The block is laid out
    // for rect, so with rect starting at x 10 and the image at 12, writing begins in column 2.
    // Without overlap the block is not even checked.
    const IRect part = Clipped(rect, GetPixelBounds());
    if (UGeom::IntRectIsEmpty(part))
        return;
    CheckBlock(destination, rowBytes, rect);
    m_pixels.CopyPixelsOut(part, BlockPixel(destination, rowBytes, rect, part.left, part.top), rowBytes);
}

void CDbImage::ReadPixels(const IRect& rect, uint32_t* destination, uint32_t rowBytes,
                          uint32_t outside) const {
    if (UGeom::IntRectIsEmpty(rect))
        return;
    // Checked here as well, because CopyPixelsOut returns before its own check when nothing
    // overlaps, while the bands below would still be written.
    CheckBlock(destination, rowBytes, rect);
    CopyPixelsOut(rect, destination, rowBytes);
    IRect bands[4];
    URect::OutsideBands(GetPixelBounds(), rect, bands);
    for (const IRect& band : bands)
        if (!UGeom::IntRectIsEmpty(band))
            UPixels::Fill32Rect(band, BlockPixel(destination, rowBytes, rect, band.left, band.top), rowBytes,
                                outside);
}

void CDbImage::ReadPixelsWithFloating(const IRect& rect, uint32_t* destination, uint32_t rowBytes,
                                      uint32_t outside) const {
    if (UGeom::IntRectIsEmpty(rect))
        return;
    ReadPixels(rect, destination, rowBytes, outside);
    if (!HasFloatingPixels())
        return;
    // Cut to rect and not to the image, so floating pixels beyond the image edge show over the
    // outside colour.
    const IRect part = Clipped(m_floating.GetBounds(), rect);
    if (UGeom::IntRectIsEmpty(part))
        return;
    TPtrAdapter<uint32_t> block(rect, destination, rowBytes);
    StBlendPixelsSrcNoMask over(255, kModeNormal);
    UPixels::ProcessSourceIntoDestination(part, m_floating, block, over);
}

void CDbImage::ReadPixelsEdgeExtended(const IRect& rect, uint32_t* destination, uint32_t rowBytes) const {
    const IRect& b = GetPixelBounds();
    // With no pixels there is no edge to repeat. TrimTransparentMargins can leave the buffer in
    // this state.
    if (UGeom::IntRectIsEmpty(b))
        throw EOutOfBounds();
    if (UGeom::IntRectIsEmpty(rect))
        return;
    CheckBlock(destination, rowBytes, rect);
    CopyPixelsOut(rect, destination, rowBytes);
    if (UGeom::IntRectContainsIntRect(b, rect))
        return;
    // Columns of the block that lie over the image, and the block rows that
    // repeat an image row: those over it, else the nearest edge row.
    const int32_t innerLeft = std::max(rect.left, b.left);
    const int32_t innerRight = std::min(rect.right, b.right);
    const int32_t innerTop = std::max(rect.top, b.top);
    const int32_t innerBottom = std::min(rect.bottom, b.bottom);
    const bool rowsMeet = innerTop < innerBottom;
    const int64_t width = URect::Width(rect);
    // Completes block row y as image row sourceY extended sideways; the
    // columns over the image are read unless CopyPixelsOut already did.
    const auto extendRow = [&](int32_t y, int32_t sourceY) {
        uint32_t* row = BlockPixel(destination, rowBytes, rect, rect.left, y);
        // The block lies wholly to one side, so the whole row repeats a single edge pixel.
        if (innerLeft >= innerRight) {
            const int32_t x = rect.right <= b.left ? b.left : b.right - 1;
            std::fill_n(row, width, m_pixels.GetPixel(x, sourceY));
            return;
        }
        // CopyPixelsOut found no overlap in this case, so the edge row has to be fetched before
        // its end pixels can be spread.
        if (!rowsMeet)
            m_pixels.CopyPixelsOut({innerLeft, sourceY, innerRight, sourceY + 1}, row + (innerLeft - rect.left),
                                   rowBytes);
        // Spreads the outermost image pixels of the row to both sides. For an image from 0 to 10
        // and a block from -2 to 12, block columns 0 and 1 repeat x 0, and columns 12 and 13
        // repeat x 9.
        std::fill(row, row + (innerLeft - rect.left), row[innerLeft - rect.left]);
        std::fill(row + (innerRight - rect.left), row + width, row[innerRight - 1 - rect.left]);
    };
    int32_t firstRow = innerTop;
    int32_t lastRow = innerBottom - 1;
    if (rowsMeet) {
        for (int32_t y = innerTop; y < innerBottom; ++y)
            extendRow(y, y);
    } else {
        // The block lies above or below the image: its top row is made from the nearest edge row
        // and then serves as the pattern for the others.
        firstRow = lastRow = rect.top;
        extendRow(rect.top, rect.bottom <= b.top ? b.top : b.bottom - 1);
    }
    const IRect rowRect = {0, 0, int32_t(width), 1};
    // Runs after the sideways extension, so whole finished rows can be copied and the corners come
    // out right. Rows above take firstRow, rows below take lastRow.
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        if (y >= firstRow && y <= lastRow)
            continue;
        const int32_t from = y < firstRow ? firstRow : lastRow;
        UPixels::Copy32Rect(rowRect, BlockPixel(destination, rowBytes, rect, rect.left, from), rowBytes,
                            BlockPixel(destination, rowBytes, rect, rect.left, y), rowBytes);
    }
}

void CDbImage::WritePixels(const IRect& rect, const uint32_t* source, uint32_t rowBytes) {
    // Parts of the block outside the image are ignored; writing does not enlarge it.
    const IRect part = Clipped(rect, GetPixelBounds());
    if (UGeom::IntRectIsEmpty(part))
        return;
    CheckBlock(source, rowBytes, rect);
    m_pixels.SetPixels(part, BlockPixel(source, rowBytes, rect, part.left, part.top), rowBytes);
    MarkOpaqueBoundsStale();
}

void CDbImage::ResetPixels(const IRect& rect, uint32_t colour) {
    // The new buffer is complete before the swap, so a failure to make it leaves the old pixels in
    // place.
    CPixelBuffer replacement(rect, colour);
    m_pixels.Swap(replacement);
    MarkOpaqueBoundsStale();
}

void CDbImage::BlendImageFrom(const CDbImage& source, const IRect& rect, uint8_t opacity, uint8_t mode) {
    UImageUtils::BlendImageNoMask(source, *this, rect, opacity, mode);
}

void CDbImage::BlendImageFromWithMask(const CDbImage& source, const CDbMask& mask, const IRect& rect,
                                      uint8_t opacity, uint8_t mode) {
    UImageUtils::BlendImageWithMask(source, *this, mask, rect, opacity, mode);
}

void CDbImage::FillRect(const IRect& rect, uint32_t colour, uint8_t mode, const CDbMask* mask) {
    const IRect& b = GetPixelBounds();
    const IRect part = Clipped(rect, b);
    if (UGeom::IntRectIsEmpty(part))
        return;
    // In these cases the old pixels have no influence on the result. If the whole image is covered
    // too and there is no mask, the buffer is filled directly instead of blending pixel by pixel.
    const bool replaces = mode == kModeReplace || (mode == kModeNormal && (colour >> 24) == 255);
    const bool whole = UGeom::IntRectContainsIntRect(part, b);
    if (mask) {
        StBlendPixelsConstSrcWithMask fill(*mask, colour, 255, mode);
        ModifyPixels(part, fill);
    } else if (whole && replaces) {
        m_pixels.FillRect(b, colour);
    } else {
        StBlendPixelsConstSrcNoMask fill(colour, 255, mode);
        ModifyPixels(part, fill);
    }
    Invalidate(kInvalidateAll);
    MarkOpaqueBoundsStale();
}

CPixelBuffer CDbImage::CopyOfPart(const IRect& part) const {
    CPixelBuffer copy(part, kTransparentWhite);
    copy.CopyToBuffer(m_pixels, part, part);
    return copy;
}

void CDbImage::GrowToInclude(const IRect& rect, uint32_t fill) {
    const IRect& b = GetPixelBounds();
    if (UGeom::IntRectIsEmpty(rect) || UGeom::IntRectsEqual(rect, b))
        return;
    // The union is a rectangle, so fill also goes into corners that neither rectangle covers. The
    // image does not shrink: with bounds 0 to 10, a rect from 5 to 20 gives 0 to 20.
    const IRect united = URect::Union(rect, b);
    if (UGeom::IntRectsEqual(united, b))
        return;
    CPixelBuffer grown(united, fill);
    if (!UGeom::IntRectIsEmpty(b))
        grown.CopyToBuffer(m_pixels, b, b);
    m_pixels.Swap(grown);
    MarkOpaqueBoundsStale();
}

bool CDbImage::TrimTransparentMargins() {
    const CRkPrefs* prefs = UPrefs::GetLivePrefs();
    const int32_t stored = prefs ? prefs->GetLong(PrefKey(kPrefPixelTrimThreshold)) : 0;
    // The threshold is an alpha; a stored value past the byte range means
    // "nothing" or "everything", never its low byte.
    const uint8_t threshold = uint8_t(std::clamp(stored, 0, 255));
    const IRect trimmed = UImageUtils::CalcAlphaBounds(*this, threshold);
    if (UGeom::IntRectsEqual(trimmed, GetPixelBounds()))
        return false;
    // If no pixel passes the threshold, the buffer becomes empty. The return value tells whether
    // the bounds changed.
    CPixelBuffer replacement = UGeom::IntRectIsEmpty(trimmed) ? CPixelBuffer() : CopyOfPart(trimmed);
    m_pixels.Swap(replacement);
    // Each side of the trimmed area touches a pixel above the threshold, hence above 0, so these
    // are also the bounds GetOpaqueBounds would find.
    m_opaqueBounds = trimmed;
    return true;
}

// Leaves this image as it is and returns null when nothing passes the threshold. The copy takes
// over the other state first and then has its buffer replaced.
TRkPtr<CDbImage> CDbImage::CreateTrimmedCopy(uint8_t threshold) const {
    const IRect trimmed = UImageUtils::CalcAlphaBounds(*this, threshold);
    if (UGeom::IntRectIsEmpty(trimmed))
        return nullptr;
    TRkPtr<CDbImage> copy = CreateCopy(*this);
    if (!UGeom::IntRectsEqual(trimmed, GetPixelBounds())) {
        CPixelBuffer part = CopyOfPart(trimmed);
        copy->m_pixels.Swap(part);
        copy->MarkOpaqueBoundsStale();
    }
    return copy;
}

void CDbImage::MergeFloatingPixels() {
    if (!HasFloatingPixels())
        return;
    // Floating pixels beyond the image are lost in a merge. If none lie over it, nothing is merged
    // and they stay floating.
    const IRect part = Clipped(m_floating.GetBounds(), GetPixelBounds());
    if (UGeom::IntRectIsEmpty(part))
        return;
    // Composited into a copy first, so a failure leaves both buffers as they
    // were.
    CPixelBuffer merged = m_pixels;
    StBlendPixelsSrcNoMask over(255, kModeNormal);
    UPixels::ProcessSourceIntoDestination(part, m_floating, merged, over);
    m_pixels.Swap(merged);
    // Swapping in an empty buffer makes HasFloatingPixels false, so the same pixels are not
    // composited a second time.
    CPixelBuffer none;
    m_floating.Swap(none);
    MarkOpaqueBoundsStale();
}
