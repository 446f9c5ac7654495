/*
 * Scales 32-bit pixels in two passes, first across and then down, with integer weights from the
 * contributor lists. CreateResampledPixels first tries the cases that need no filtering, a plain
 * move and a single fill, and otherwise hands a fresh buffer to ResamplePixels. There each
 * destination row asks the row window for the horizontally scaled source rows it needs, adds them
 * by weight into per-channel column sums and packs the result into a block that is written to the
 * target when full. The window only moves forward, so destination rows must be produced from top
 * to bottom.
 */
#include "raster/resample_passes.h"

#include <algorithm>
#include <vector>

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "raster/pixel_analysis.h"
#include "raster/rect_utils.h"
#include "raster/resample_kernels.h"
#include "raster/resample_rows.h"

namespace UResample {
namespace {

// Pixels per block of destination rows written at once.
constexpr int64_t kBlockPixels = 16384;
// At 4 bytes a pixel this is 4294967292 bytes, which still fits uint32_t; one pixel more would
// wrap the row size to 0.
constexpr int64_t kMaxRowPixels = (int64_t(1) << 30) - 1;

// Replaces the contents with count zeroed elements; a failed allocation leaves through
// TranslateBadAlloc rather than as a bare std::bad_alloc.
template <class T>
void Allocate(std::vector<T>& v, int64_t count) {
    UAlloc::TranslateBadAlloc([&] { v.assign(size_t(count), T{}); });
}

// The horizontal rows the vertical pass reads, source row y in slot y mod
// capacity. Every destination row's contributors span at most capacity
// consecutive rows, and spans only move down, so a row is dropped only
// after the last destination row that reads it.
class CRowWindow {
public:
    // The source is held by reference and must outlive the window. The horizontal lists are packed
    // into the window's own taps, so they are not read again after construction.
    CRowWindow(const CPixelBuffer& source, const CResampleContribArray& horizontal, int32_t width,
               int32_t capacity)
        : m_source(source), m_horizontal(horizontal), m_width(width), m_capacity(capacity) {
        const IRect& bounds = source.GetBounds();
        m_sourceWidth = URect::Width(bounds);
        Allocate(m_sourceRow, m_sourceWidth);
        Allocate(m_spread, 4 * m_sourceWidth);
        Allocate(m_rows, int64_t(capacity) * width);
    }

    // Makes rows up to last (inclusive) available.
    void FillThrough(int32_t last) {
        const IRect& bounds = m_source.GetBounds();
        // m_next never goes back, so a source row is scaled at most once, and a request for rows
        // already done costs nothing. With capacity 4, rows 0 to 3 fill slots 0 to 3 and row 4
        // then overwrites row 0.
        for (; m_next <= last; ++m_next) {
            const IRect row = {bounds.left, bounds.top + m_next, bounds.right, bounds.top + m_next + 1};
            m_source.CopyPixelsOut(row, m_sourceRow.data(), uint32_t(m_sourceWidth * 4));
            SpreadRow(m_sourceRow.data(), int32_t(m_sourceWidth), m_spread.data());
            m_kernels.resampleSpreadRow(m_horizontal, m_spread.data(), Row(m_next));
        }
    }
    // Valid for reading only while y is among the last m_capacity rows filled; an older y names a
    // slot that already holds a later row.
    uint32_t* Row(int32_t y) { return m_rows.data() + size_t(y % m_capacity) * size_t(m_width); }

private:
    const CPixelBuffer& m_source;
    const CResampleTaps m_horizontal;
    const UResampleKernels& m_kernels = ActiveResampleKernels();
    int32_t m_width;
    int32_t m_capacity;
    int64_t m_sourceWidth = 0;
    // First source row not yet scaled, counted from the top of the source bounds rather than in
    // their coordinates.
    int32_t m_next = 0;
    std::vector<uint32_t> m_sourceRow;
    std::vector<int32_t> m_spread;
    std::vector<uint32_t> m_rows;
};

// The vertical sums of one destination row, one array per channel so the
// row loops run straight over memory.
class CColumnSums {
public:
    explicit CColumnSums(int32_t width) : m_width(width) {
        for (std::vector<int32_t>* sums : {&m_a, &m_r, &m_g, &m_b})
            Allocate(*sums, width);
    }
    void Clear() {
        for (std::vector<int32_t>* sums : {&m_a, &m_r, &m_g, &m_b})
            std::fill(sums->begin(), sums->end(), 0);
    }
    // Per pixel as SResampleSums::Add.
    void Add(const uint32_t* row, int32_t weight) {
        m_kernels.addWeightedRow(row, weight, m_width, m_a.data(), m_r.data(), m_g.data(), m_b.data());
    }
    void Pack(uint32_t* out) const {
        for (int32_t x = 0; x < m_width; ++x)
            out[x] = PackResampleSums(m_a[size_t(x)], m_r[size_t(x)], m_g[size_t(x)], m_b[size_t(x)]);
    }

private:
    int32_t m_width;
    const UResampleKernels& m_kernels = ActiveResampleKernels();
    std::vector<int32_t> m_a, m_r, m_g, m_b;
};

// The widest run of consecutive source indices one entry covers.
int32_t WidestSpan(const CResampleContribArray& contributors) {
    // Starting at 1 keeps the window's capacity above zero, since Row divides by it. Skipped pairs
    // count too, because pair k stands for row first + k and the gap still takes up a slot.
    int32_t widest = 1;
    for (const CResampleContrib& entry : contributors)
        widest = std::max(widest, entry.GetCount());
    return widest;
}

}  // namespace

void ResamplePixels(const CPixelBuffer& source, CPixelBuffer& target, uint32_t flags) {
    const IRect& from = source.GetBounds();
    const IRect& to = target.GetBounds();
    if (UGeom::IntRectIsEmpty(from) || UGeom::IntRectIsEmpty(to))
        throw EBadParam();
    // Row bytes of either side stay within 32 bits.
    if (URect::Width(from) > kMaxRowPixels || URect::Width(to) > kMaxRowPixels)
        ThrowOutOfMemory();
    const int32_t sourceWidth = int32_t(URect::Width(from));
    const int32_t sourceHeight = int32_t(URect::Height(from));
    const int32_t width = int32_t(URect::Width(to));
    const int32_t height = int32_t(URect::Height(to));

    // The cast comes before the division to keep the fraction: 100 pixels to 50 gives scale 0.5
    // and inverse 2.0, hence a support half-width of 4 source pixels.
    const CResampleContribArray horizontal = BuildContributors(
        sourceWidth, width, double(width) / sourceWidth, double(sourceWidth) / width, flags);
    const CResampleContribArray vertical = BuildContributors(
        sourceHeight, height, double(height) / sourceHeight, double(sourceHeight) / height, flags);

    CRowWindow window(source, horizontal, width, WidestSpan(vertical));
    CColumnSums sums(width);
    // A width of 1000 gives 16 rows a block. Above 16384 the quotient is 0 and is raised to 1, as
    // the loop below would not advance otherwise; a narrow target is held to its height.
    const int32_t blockRows = int32_t(std::clamp<int64_t>(kBlockPixels / width, 1, height));
    std::vector<uint32_t> block;
    Allocate(block, int64_t(blockRows) * width);

    for (int32_t top = 0; top < height; top += blockRows) {
        const int32_t rows = std::min(blockRows, height - top);
        for (int32_t i = 0; i < rows; ++i) {
            const CResampleContrib& entry = vertical[size_t(top + i)];
            uint32_t* out = block.data() + size_t(i) * size_t(width);
            if (entry.GetCount() <= 0) {
                std::fill(out, out + width, 0x00FFFFFFu);
                continue;
            }
            // The whole span must be in the window before the first Add. It fits because the
            // capacity is the largest count of any vertical entry.
            window.FillThrough(entry.GetFirstIndex() + entry.GetCount() - 1);
            sums.Clear();
            const SResamplePair* pairs = entry.GetPairs();
            // A skipped pair has index -1, which would address memory before the window's first
            // slot; its weight is 0, so leaving it out does not change the sums.
            for (int32_t k = 0; k < entry.GetCount(); ++k)
                if (pairs[k].index >= 0)
                    sums.Add(window.Row(pairs[k].index), pairs[k].weight);
            sums.Pack(out);
        }
        const IRect part = {to.left, to.top + top, to.right, to.top + top + rows};
        target.SetPixels(part, block.data(), uint32_t(width) * 4);
    }
}

CPixelBuffer CreateResampledPixels(const CPixelBuffer& source, const IRect& destination, uint32_t flags) {
    const IRect& from = source.GetBounds();
    // Tested ahead of the shortcuts, so the nearest kernel throws even when the sizes agree or the
    // source has one colour.
    if (UGeom::IntRectIsEmpty(from) || KernelIndexFromFlags(flags) == kNearestKernel)
        throw EBadParam();
    if (UGeom::IntRectIsEmpty(destination))
        ThrowOutOfMemory();
    if (URect::Width(from) == URect::Width(destination) && URect::Height(from) == URect::Height(destination)) {
        CPixelBuffer moved(source);
        moved.MakeUnique();
        // The shift carries the source's corner onto the destination's: from (10, 20) to (15, 18)
        // it is (5, -2).
        moved.Offset(destination.left - from.left, destination.top - from.top);
        return moved;
    }
    StCheckForMonoProcessor mono;
    source.VisitPixels(from, mono);
    if (mono.IsMono())
        return CPixelBuffer(destination, mono.GetValue());
    CPixelBuffer target(destination, 0x00FFFFFF);
    ResamplePixels(source, target, flags);
    return target;
}

}  // namespace UResample
