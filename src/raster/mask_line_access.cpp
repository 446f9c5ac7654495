/*
 * Reads and writes single rows or columns of a mask, and builds on that an enumerator that hands
 * out a region as one stream of values. Each access first turns line, start and count into a
 * rectangle, then checks the caller's block against it, and only then touches the mask. The
 * enumerator keeps a cursor of row, column and values left, which moves by what each read
 * delivered.
 */
#include "raster/mask_line_access.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "raster/mask.h"
#include "raster/rect_utils.h"

IRect CMaskLineAccessor::RunOf(int32_t line, int32_t start, int32_t count) const {
    if (!m_mask)
        throw EBadParam();
    return URect::LineRun(m_mask->GetBounds(), m_vertical, line, start, count);
}

namespace {

// The run's values, checked against the caller's block before any access.
int32_t CheckedRunLength(const IRect& run, int32_t offset, const void* block, int32_t capacity) {
    // An empty run returns before the block is looked at, so a null block is accepted when there
    // is nothing to copy.
    if (UGeom::IntRectIsEmpty(run))
        return 0;
    // A run is one value thick, so its longer side is its length: a column 1 wide and 7 high gives
    // 7.
    const int64_t length = std::max(URect::Width(run), URect::Height(run));
    // The order matters: once offset is known to lie in 0 .. capacity, the difference is the room
    // left. With capacity 10 and offset 8, a run of 3 throws because only 2 bytes remain.
    if (!block || offset < 0 || offset > capacity || length > int64_t(capacity) - offset)
        throw EBadParam();
    return int32_t(length);
}

}  // namespace

int32_t CMaskLineAccessor::ReadLine(int32_t line, int32_t offset, uint8_t* destination, int32_t capacity,
                                    int32_t start, int32_t count) const {
    const IRect run = RunOf(line, start, count);
    const int32_t length = CheckedRunLength(run, offset, destination, capacity);
    // The row stride is the run's own width, which is 1 for a column, so vertical values also land
    // next to each other.
    if (length > 0)
        m_mask->GetValues(run, destination + offset, uint32_t(URect::Width(run)));
    return length;
}

int32_t CMaskLineAccessor::WriteLine(int32_t line, const uint8_t* source, int32_t capacity, int32_t start,
                                     int32_t count) {
    const IRect run = RunOf(line, start, count);
    const int32_t length = CheckedRunLength(run, 0, source, capacity);
    if (length > 0)
        m_mask->SetValues(run, source, uint32_t(URect::Width(run)));
    return length;
}

CDbMaskCompEnumerator::CDbMaskCompEnumerator(TRkPtr<CDbMask> mask, const IRect& region)
    : m_accessor(std::move(mask)),
      m_width(int32_t(URect::Width(region))),
      m_valuesLeftInRow(m_width),
      m_rowsLeft(int32_t(URect::Height(region))),
      m_firstColumn(region.left),
      m_column(region.left),
      m_row(region.top) {}

TRkPtr<CDbMaskCompEnumerator> CDbMaskCompEnumerator::Create(TRkPtr<CDbMask> mask, const IRect& region) {
    return RkAdopt(new (std::nothrow) CDbMaskCompEnumerator(std::move(mask), region));
}

int32_t CDbMaskCompEnumerator::ReadValues(int32_t count, uint8_t* destination) {
    int32_t written = 0;
    while (m_rowsLeft > 0 && count - written > 0) {
        // Never asks past the row's end. With width 5, a first call for 7 values takes 5, moves to
        // the next row and takes 2, leaving 3 for the next call.
        const int32_t take = std::min(count - written, m_valuesLeftInRow);
        const int32_t got =
            m_accessor.ReadLine(m_row, 0, destination + written, count - written, m_column, take);
        // A region inside the mask always yields what it asks for; a short
        // answer would otherwise spin here.
        if (got <= 0)
            break;
        written += got;
        m_valuesLeftInRow -= got;
        m_column += got;
        if (m_valuesLeftInRow == 0) {
            ++m_row;
            m_column = m_firstColumn;
            --m_rowsLeft;
            m_valuesLeftInRow = m_width;
        }
    }
    return written;
}

int32_t CDbMaskCompEnumerator::ReadRow(uint8_t* destination) {
    int32_t written = 0;
    while (written < m_width) {
        const int32_t got = ReadValues(m_width - written, destination + written);
        if (got == 0)
            break;
        written += got;
    }
    return written;
}

TRkPtr<ICompEnumerator> CDbMask::CreateCompEnumerator(const FRect& rect) {
    const IRect& b = GetBounds();
    // Outward rounding in doubles, then clamped to the mask: NaN and edges
    // past the 32-bit range can only shrink the region.
    const auto clampTo = [](double v, int32_t low, int32_t high) {
        // Written as a negation so that NaN, which fails every comparison, takes the low edge.
        if (!(v >= low))
            return low;
        // The cast comes after both range checks, since converting an out-of-range double to
        // int32_t is undefined.
        return v > high ? high : int32_t(v);
    };
    IRect region = {clampTo(std::floor(double(rect.left)), b.left, b.right),
                    clampTo(std::floor(double(rect.top)), b.top, b.bottom),
                    clampTo(std::ceil(double(rect.right)), b.left, b.right),
                    clampTo(std::ceil(double(rect.bottom)), b.top, b.bottom)};
    // Clamping can leave an inverted or one-sided region; collapsing it gives zero width and zero
    // rows, so reads answer 0.
    if (UGeom::IntRectIsEmpty(region))
        region = {b.left, b.top, b.left, b.top};
    // The accessor counts from the mask's top-left: with bounds starting at 10, a left edge of 12
    // becomes 2.
    const IRect relative = {region.left - b.left, region.top - b.top, region.right - b.left,
                            region.bottom - b.top};
    return CDbMaskCompEnumerator::Create(TRkPtr<CDbMask>(this), relative);
}
