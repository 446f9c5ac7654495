/*
 * Gives access to an image's pixels by rows or columns, in two ways. The line accessor maps a
 * line, start and count to a rectangle one pixel thick and copies it in or out directly. The
 * enumerator walks a rectangle from top to bottom, serving rows from a batch it refills when the
 * current row falls outside it, and can flatten them over a checkerboard.
 */
#include "document/bitmap/image_line_access.h"

#include <algorithm>
#include <new>

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "document/bitmap/image.h"
#include "raster/pixel_checkerboard.h"
#include "raster/rect_utils.h"

namespace {

constexpr uint32_t kInvalidateAll = 3;
constexpr uint32_t kCheckerA = 0xFFFFFFFF;
constexpr uint32_t kCheckerB = 0xFFDFDFDF;
// Pixels per batch of the enumerator; a wider row is a batch of its own.
constexpr int64_t kBatchPixels = 16384;

}  // namespace

IRect CImageLineAccessor::RunOf(int32_t line, int32_t start, int32_t count) const {
    if (!m_image)
        throw EBadParam();
    return URect::LineRun(m_image->GetPixelBounds(), m_vertical, line, start, count);
}

// A run is one row or one column: its pixels go to consecutive memory, so
// the block's row bytes are the run's width in bytes.
int32_t CImageLineAccessor::ReadLine(int32_t line, uint32_t* destination, int32_t start, int32_t count) const {
    const IRect run = RunOf(line, start, count);
    if (UGeom::IntRectIsEmpty(run))
        return 0;
    m_image->CopyPixelsOut(run, destination, uint32_t(URect::Width(run) * 4));
    // One side of the run is 1, so the larger side is the pixel count: a column 1 wide and 40 high
    // answers 40.
    return int32_t(std::max(URect::Width(run), URect::Height(run)));
}

int32_t CImageLineAccessor::WriteLine(int32_t line, const uint32_t* source, int32_t start, int32_t count) {
    const IRect run = RunOf(line, start, count);
    int32_t written = 0;
    if (!UGeom::IntRectIsEmpty(run)) {
        m_image->WritePixels(run, source, uint32_t(URect::Width(run) * 4));
        written = int32_t(std::max(URect::Width(run), URect::Height(run)));
    }
    m_image->Invalidate(kInvalidateAll);
    return written;
}

// An empty rectangle starts at its bottom, so the first read already finds the end. Batches hold
// as many whole rows as fit in 16384 pixels: 163 rows at width 100, while at width 20000 the
// quotient 0 is raised to 1.
CDbImagePixelEnumerator::CDbImagePixelEnumerator(TRkPtr<CDbImage> image, const IRect& rect,
                                                 uint32_t checkerSize, uint32_t outside)
    : m_image(std::move(image)),
      m_checkerSize(checkerSize),
      m_outside(outside),
      m_rect(rect),
      m_row(UGeom::IntRectIsEmpty(rect) ? rect.bottom : rect.top),
      m_rowsPerBatch(int32_t(std::max<int64_t>(1, kBatchPixels / std::max<int64_t>(1, URect::Width(rect))))) {}

TRkPtr<IPixelEnumerator> CDbImagePixelEnumerator::Create(TRkPtr<CDbImage> image, const IRect& rect,
                                                         uint32_t checkerSize, uint32_t outside) {
    if (!image)
        throw EBadParam();
    // At the greatest width a row takes 2^30 bytes, so GetRowBytes still fits 32 bits.
    if (!UGeom::IntRectIsEmpty(rect) && URect::Width(rect) > kMaxWidth)
        ThrowOutOfMemory();
    return RkAdopt(new (std::nothrow) CDbImagePixelEnumerator(std::move(image), rect, checkerSize, outside));
}

uint32_t CDbImagePixelEnumerator::GetRowBytes() const {
    return UGeom::IntRectIsEmpty(m_rect) ? 0 : uint32_t(URect::Width(m_rect) * 4);
}

void CDbImagePixelEnumerator::Rewind() {
    m_row = UGeom::IntRectIsEmpty(m_rect) ? m_rect.bottom : m_rect.top;
    // The next read starts a fresh batch at the first row.
    m_batchRect = {0, 0, 0, 0};
}

void CDbImagePixelEnumerator::ReadBatch() {
    // The last batch is cut to the rows that are left.
    const int64_t rows = std::min<int64_t>(m_rowsPerBatch, int64_t(m_rect.bottom) - m_row);
    const IRect batch = {m_rect.left, m_row, m_rect.right, int32_t(m_row + rows)};
    UAlloc::TranslateBadAlloc([&] { m_batch.resize(size_t(UGeom::IntRectArea(batch))); });
    m_image->ReadPixels(batch, m_batch.data(), GetRowBytes(), m_outside);
    // Set only after the read succeeded; if it throws, m_row still lies outside the old batch and
    // the next call reads again.
    m_batchRect = batch;
}

int32_t CDbImagePixelEnumerator::ReadRow(uint32_t* destination) {
    // The end is checked before the destination, so a null pointer is accepted once no rows are
    // left.
    if (m_row >= m_rect.bottom)
        return 0;
    if (!destination)
        throw EBadParam();
    if (m_row < m_batchRect.top || m_row >= m_batchRect.bottom)
        ReadBatch();
    const int64_t width = URect::Width(m_rect);
    // Rows lie back to back in the batch: with a batch starting at row 163, row 165 begins 2
    // widths in.
    const uint32_t* row = m_batch.data() + (int64_t(m_row) - m_batchRect.top) * width;
    std::copy_n(row, width, destination);
    // Flattening happens in the destination, and the row's document position is passed so that the
    // pattern continues from row to row.
    if (m_checkerSize != 0)
        UCompositing::FlattenOverCheckerboard({m_rect.left, m_row, m_rect.right, m_row + 1}, destination,
                                              GetRowBytes(), kCheckerA, kCheckerB, m_checkerSize);
    ++m_row;
    return int32_t(width);
}

namespace UImageUtils {
TRkPtr<IPixelEnumerator> CreatePixelEnumerator(TRkPtr<CDbImage> image, const IRect& rect,
                                               uint32_t checkerSize, uint32_t outside) {
    return CDbImagePixelEnumerator::Create(std::move(image), rect, checkerSize, outside);
}
}  // namespace UImageUtils
