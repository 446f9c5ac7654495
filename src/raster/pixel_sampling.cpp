#include "raster/pixel_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "framework/core/errors.h"

namespace UPixelSampling {

std::vector<int32_t> SamplePositions(int32_t start, int64_t count, double reciprocal) {
    std::vector<int32_t> positions;
    try {
        positions.resize(size_t(std::max<int64_t>(count, 0)));
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    } catch (const std::length_error&) {
        ThrowOutOfMemory();
    }
    // One below the largest value, so that the last position plus one (the
    // far edge of the source rectangle) stays representable.
    constexpr double kLow = std::numeric_limits<int32_t>::min();
    constexpr double kHigh = double(std::numeric_limits<int32_t>::max()) - 1.0;
    for (int64_t i = 0; i < count; ++i) {
        const double position = std::floor(double(int64_t(start) + i) * reciprocal);
        positions[size_t(i)] = int32_t(std::clamp(position, kLow, kHigh));
    }
    return positions;
}

}  // namespace UPixelSampling

namespace {

// out[k] = source[columns[k] - left]: the block, the run and the list never
// overlap, which lets the compiler keep the loop tight.
void SampleRow(uint32_t* __restrict out, const uint32_t* __restrict source, const int32_t* __restrict columns,
               size_t width, int32_t left) {
    for (size_t k = 0; k < width; ++k)
        out[k] = source[columns[k] - left];
}

}  // namespace

StSamplePixelsProcessor::StSamplePixelsProcessor(uint32_t* destination, uint32_t rowBytes,
                                                 std::vector<int32_t> columns, std::vector<int32_t> rows)
    : m_destination(destination),
      m_rowBytes(rowBytes),
      m_columns(std::move(columns)),
      m_rows(std::move(rows)) {}

IRect StSamplePixelsProcessor::GetSourceRect() const {
    if (m_columns.empty() || m_rows.empty())
        return {0, 0, 0, 0};
    return {m_columns.front(), m_rows.front(), m_columns.back() + 1, m_rows.back() + 1};
}

bool StSamplePixelsProcessor::Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                                      uint32_t uniformValue) {
    // The lists are sorted, so the entries inside the run are one slice of
    // each, found by bisection instead of a scan from the start per run.
    const auto rowBegin = std::lower_bound(m_rows.begin(), m_rows.end(), run.top);
    const auto rowEnd = std::lower_bound(rowBegin, m_rows.end(), run.bottom);
    const auto columnBegin = std::lower_bound(m_columns.begin(), m_columns.end(), run.left);
    const auto columnEnd = std::lower_bound(columnBegin, m_columns.end(), run.right);
    if (rowBegin == rowEnd || columnBegin == columnEnd)
        return true;
    const int64_t firstColumn = columnBegin - m_columns.begin();
    const size_t width = size_t(columnEnd - columnBegin);
    const uint32_t* previousSource = nullptr;
    uint32_t* previousRow = nullptr;
    for (auto row = rowBegin; row != rowEnd; ++row) {
        uint32_t* out = UPixels::ElementAt(m_destination, m_rowBytes, firstColumn, row - m_rows.begin());
        if (uniform) {
            std::fill(out, out + width, uniformValue);
            continue;
        }
        const uint32_t* source = UPixels::RowAt(first, rowBytes, int64_t(*row) - run.top);
        // Above zoom 1 neighbouring rows sample one source row: copy the
        // row already made instead of sampling it again.
        if (source == previousSource) {
            std::memcpy(out, previousRow, width * sizeof(uint32_t));
            continue;
        }
        SampleRow(out, source, &*columnBegin, width, run.left);
        previousSource = source;
        previousRow = out;
    }
    return true;
}
