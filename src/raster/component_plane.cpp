/*
 * Keeps a rectangle of bytes in one block and moves values in and out of it by clipped runs. Reads
 * pass through VisitValues and writes through ModifyValues; both clip the request to the bounds,
 * turn the clipped corner into a byte address and hand a single run to a processor. The copy, fill
 * and sample methods mostly just supply that processor. Storage can be shared between planes, so
 * ModifyValues takes its pointer from GetWritableValues, and only once the clip has proved
 * non-empty.
 */
#include "raster/component_plane.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "raster/pixel_rect.h"
#include "raster/rect_utils.h"

namespace {

// Evaluated while the storage's size argument is formed, so an oversized rect throws before any
// allocation. The limit itself passes: 32768 x 32768 is exactly 1 << 30.
uint64_t CheckedPlaneBytes(const IRect& rect) {
    const uint64_t bytes = uint64_t(UGeom::IntRectArea(rect));
    if (bytes > kMaxCompPlaneBytes)
        ThrowOutOfMemory();
    return bytes;
}

// The byte for (x, y) of a block whose first byte stands for rect's top-left.
uint8_t* BlockAt(uint8_t* block, uint32_t rowBytes, const IRect& rect, int64_t x, int64_t y) {
    return UPixels::ElementAt(block, rowBytes, x - rect.left, y - rect.top);
}

// floor(coordinate / scale) as a plane coordinate, saturated to 32 bits.
int32_t SampleCoordinate(int64_t coordinate, double inverseScale) {
    // Floor rather than truncation keeps the steps even across zero: at scale 2, coordinate -1
    // gives -0.5 and so -1, where truncation would give 0.
    return UMath::ClampToInt32(std::floor(double(coordinate) * inverseScale));
}

}  // namespace

CCompPlane::CCompPlane(const IRect& rect, uint8_t fill)
    : m_bounds(rect), m_storage(TSharedStorage<uint8_t>::Filled(size_t(CheckedPlaneBytes(rect)), fill)) {}

uint32_t CCompPlane::GetRowBytes() const {
    // Bounds with a width but no height also report 0.
    return UGeom::IntRectIsEmpty(m_bounds) ? 0 : uint32_t(URect::Width(m_bounds));
}

void CCompPlane::Offset(int32_t dx, int32_t dy) { m_bounds = URect::Moved(m_bounds, dx, dy); }

void CCompPlane::MoveTo(int32_t left, int32_t top) {
    // Widened before subtracting, since the distance between two 32-bit edges may not fit in 32
    // bits: -2000000000 to 2000000000 is 4000000000.
    m_bounds = URect::Moved(m_bounds, int64_t(left) - m_bounds.left, int64_t(top) - m_bounds.top);
}

bool CCompPlane::Equals(const CCompPlane& other) const {
    if (!UGeom::IntRectsEqual(m_bounds, other.m_bounds))
        return false;
    // Copies that still share one block are equal without comparing their bytes.
    if (m_storage.SharesWith(other.m_storage))
        return true;
    return m_storage.Size() == other.m_storage.Size() &&
           std::memcmp(m_storage.Data(), other.m_storage.Data(), m_storage.Size()) == 0;
}

void CCompPlane::VisitValues(const IRect& rect, TValueReader& processor) const {
    IRect part = rect;
    UGeom::IntersectIntRect(part, m_bounds);
    if (UGeom::IntRectIsEmpty(part))
        return;
    const uint32_t rowBytes = GetRowBytes();
    const uint8_t* first = UPixels::ElementAt(m_storage.Data(), rowBytes, int64_t(part.left) - m_bounds.left,
                                              int64_t(part.top) - m_bounds.top);
    processor.Process(part, first, rowBytes, false, 0);
}

void CCompPlane::ModifyValues(const IRect& rect, TValueWriter& processor) {
    IRect part = rect;
    UGeom::IntersectIntRect(part, m_bounds);
    if (UGeom::IntRectIsEmpty(part))
        return;
    const uint32_t rowBytes = GetRowBytes();
    // With bounds starting at (10, 5) and 100 wide, a part starting at (12, 7) gives 2 * 100 + 2 =
    // 202.
    const uint64_t offset = uint64_t(int64_t(part.top) - m_bounds.top) * rowBytes +
                            uint64_t(int64_t(part.left) - m_bounds.left);
    processor.Process(part, GetWritableValues(size_t(offset)), rowBytes);
}

uint8_t* CCompPlane::GetWritableValues(size_t offset) {
    // Detaching can move the bytes, so a pointer taken from GetValuesData earlier may no longer
    // refer to this plane. The offset is not checked against the size.
    uint8_t* values = m_storage.MakeWritable();
    return values ? values + offset : nullptr;
}

void CCompPlane::GetValues(const IRect& rect, uint8_t* destination, uint32_t rowBytes) const {
    // The getter takes the unclipped rect, because the caller's block is laid out from that corner
    // even when the visited run starts further in.
    StGetCompsProcessor getter(rect, destination, rowBytes);
    VisitValues(rect, getter);
}

void CCompPlane::GetValuesFilled(const IRect& rect, uint8_t* destination, uint32_t rowBytes,
                                 uint8_t outside) const {
    if (UGeom::IntRectIsEmpty(rect))
        return;
    GetValues(rect, destination, rowBytes);
    if (!UGeom::IntRectContainsIntRect(m_bounds, rect))
        FillOutside(m_bounds, rect, destination, rowBytes, outside);
}

void CCompPlane::FillOutside(const IRect& bounds, const IRect& rect, uint8_t* block, uint32_t rowBytes,
                             uint8_t value) {
    IRect bands[4];
    URect::OutsideBands(bounds, rect, bands);
    for (const IRect& band : bands)
        if (!UGeom::IntRectIsEmpty(band))
            UPixels::Fill8Rect(band, BlockAt(block, rowBytes, rect, band.left, band.top), rowBytes, value);
}

void CCompPlane::SampleValues(const IRect& rect, double scale, uint8_t* destination,
                              uint32_t rowBytes) const {
    if (UGeom::IntRectIsEmpty(rect))
        return;
    if (scale == 1.0) {
        GetValues(rect, destination, rowBytes);
        return;
    }
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(scale > 0.0) || !std::isfinite(scale))
        return;
    const double inverse = 1.0 / scale;
    // A scale so small that its inverse overflows would give 0 * inf = NaN
    // for coordinate 0: no sample position exists.
    if (!std::isfinite(inverse))
        return;
    std::vector<int32_t> columns, rows;
    // Both lists are sized before the destination is touched, so a failed allocation leaves the
    // block as it was.
    UAlloc::TranslateBadAlloc([&] {
        columns.resize(size_t(URect::Width(rect)));
        rows.resize(size_t(URect::Height(rect)));
    });
    // Positions are worked out once per column and once per row, not per pixel. At scale 2 with
    // rect.left 3 and width 4, the columns are 1, 2, 2, 3.
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = SampleCoordinate(rect.left + int64_t(i), inverse);
    for (size_t j = 0; j < rows.size(); ++j)
        rows[j] = SampleCoordinate(rect.top + int64_t(j), inverse);
    // The lists never decrease, so their ends bound every sample. The +1 makes the far edges
    // exclusive (columns 1, 2, 2, 3 span 1 to 4) and is capped because a saturated coordinate is
    // already the largest 32-bit value.
    IRect source = {columns.front(), rows.front(),
                    int32_t(std::min<int64_t>(int64_t(columns.back()) + 1, std::numeric_limits<int32_t>::max())),
                    int32_t(std::min<int64_t>(int64_t(rows.back()) + 1, std::numeric_limits<int32_t>::max()))};
    UGeom::IntersectIntRect(source, m_bounds);
    if (UGeom::IntRectIsEmpty(source))
        return;
    // The sampler keeps references to both lists, which must stay alive and unresized until the
    // visit returns.
    StSampleCompsProcessor sampler(rect, destination, rowBytes, columns, rows);
    VisitValues(source, sampler);
}

void CCompPlane::SetValues(const IRect& rect, const uint8_t* source, uint32_t rowBytes) {
    StSetCompsProcessor setter(rect, source, rowBytes);
    ModifyValues(rect, setter);
}

void CCompPlane::FillRect(const IRect& rect, uint8_t value) {
    StSetConstCompsProcessor filler(value);
    ModifyValues(rect, filler);
}

bool StGetCompsProcessor::Process(const IRect& run, const uint8_t* first, uint32_t rowBytes,
                                  bool uniform, uint8_t value) {
    uint8_t* target = BlockAt(m_destination, m_rowBytes, m_rect, run.left, run.top);
    if (uniform)
        UPixels::Fill8Rect(run, target, m_rowBytes, value);
    else
        UPixels::Copy8Rect(run, first, rowBytes, target, m_rowBytes);
    return true;
}

bool StSetCompsProcessor::Process(const IRect& run, uint8_t* first, uint32_t rowBytes) {
    // If rect starts at 0 and the plane at 5, the run starts at 5 and copying begins at byte 5 of
    // each block row.
    const uint8_t* from = UPixels::ElementAt(m_source, m_rowBytes, int64_t(run.left) - m_rect.left,
                                             int64_t(run.top) - m_rect.top);
    UPixels::Copy8Rect(run, from, m_rowBytes, first, rowBytes);
    return true;
}

bool StSetConstCompsProcessor::Process(const IRect& run, uint8_t* first, uint32_t rowBytes) {
    UPixels::Fill8Rect(run, first, rowBytes, m_value);
    return true;
}

bool StSampleCompsProcessor::Process(const IRect& run, const uint8_t* first, uint32_t rowBytes,
                                     bool uniform, uint8_t value) {
    const size_t columnCount = m_columns.size();
    // Columns left of the run are the same for every row, so they are skipped once. With columns
    // 1, 2, 2, 3 and a run starting at 2, firstColumn is 1 and target[0] keeps its byte.
    size_t firstColumn = 0;
    while (firstColumn < columnCount && m_columns[firstColumn] < run.left)
        ++firstColumn;
    for (size_t j = 0; j < m_rows.size(); ++j) {
        const int32_t y = m_rows[j];
        if (y < run.top)
            continue;
        // Rows never decrease, so no later one can fall inside the run.
        if (y >= run.bottom)
            break;
        // The target row follows j while the source row follows y; when enlarging, several j read
        // the same y.
        uint8_t* target = UPixels::RowAt(m_destination, m_rowBytes, int64_t(j));
        const uint8_t* sourceRow = uniform ? nullptr : UPixels::RowAt(first, rowBytes, int64_t(y) - run.top);
        for (size_t i = firstColumn; i < columnCount && m_columns[i] < run.right; ++i)
            target[i] = uniform ? value : sourceRow[m_columns[i] - run.left];
    }
    return true;
}
