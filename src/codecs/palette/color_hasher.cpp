/*
 * Answers nearest-colour and exact-colour lookups for a palette by searching a short candidate
 * list instead of every entry. Build fills the lists cell by cell into two parallel vectors, with
 * m_cellStart marking where each cell begins; a lookup turns its colour into a cell number and
 * scans that slice. Matches and Refresh test whether an existing grid can serve another palette of
 * the same size, so a caller can try them before paying for a new Create.
 */
#include "codecs/palette/color_hasher.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "codecs/palette/export_color.h"
#include "framework/core/errors.h"

namespace {

// Candidates of a cell lie within [32k - 7, 32k + 39] on each channel.
constexpr int32_t kWidenBelow = 7;
constexpr int32_t kWidenAbove = 8;
// How far a refreshed entry may have moved and still keep its candidate slots.
constexpr uint32_t kRefreshTolerance = 108;

// For cell level 1 the range is 25 to 71, so an entry near a border is a candidate of the
// neighbouring cell too.
bool InRange(uint32_t color, int shift, int32_t cellLevel) noexcept {
    const int32_t value = int32_t(color >> shift & 0xFF);
    return value >= cellLevel * 32 - kWidenBelow && value <= cellLevel * 32 + 31 + kWidenAbove;
}

// The 32 x 32 x 32 block of colours of one cell, from its low corner.
struct CellBox {
    int32_t low[3];

    // Squared distance from the colour to the nearest point of the block.
    uint32_t NearestDistance(uint32_t color) const noexcept {
        uint32_t sum = 0;
        for (int c = 0; c < 3; ++c) {
            const int32_t value = int32_t(color >> (16 - 8 * c) & 0xFF);
            // The gap is 0 inside the block: with low 32, a value of 20 gives 12, 40 gives 0 and
            // 70 gives 7.
            const int32_t gap = value < low[c] ? low[c] - value : value > low[c] + 31 ? value - low[c] - 31 : 0;
            sum += uint32_t(gap * gap);
        }
        return sum;
    }

    // Squared distance from the colour to the farthest point of the block.
    uint32_t FarthestDistance(uint32_t color) const noexcept {
        uint32_t sum = 0;
        for (int c = 0; c < 3; ++c) {
            const int32_t value = int32_t(color >> (16 - 8 * c) & 0xFF);
            // The farther edge counts, inside the block or out: with low 32, a value of 40 gives
            // 23 and 20 gives 43.
            const int32_t gap = std::max(value - low[c], low[c] + 31 - value);
            sum += uint32_t(gap * gap);
        }
        return sum;
    }
};

}  // namespace

TRkPtr<CTHasher> CTHasher::Create(int32_t count, const uint32_t* colors) {
    if (count < 1 || count > kMaxEntries || !colors)
        throw EBadParam();
    TRkPtr<CTHasher> hasher = RkAdopt(new (std::nothrow) CTHasher());
    // Growing the vectors in Build can throw std::bad_alloc, which must leave here as the
    // framework's own error.
    try {
        hasher->Build(count, colors);
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
    return hasher;
}

// Appends to the vectors without clearing them, so it must run only once, on a new hasher.
void CTHasher::Build(int32_t count, const uint32_t* colors) {
    m_paletteCount = count;
    bool taken[kMaxEntries];
    for (int32_t cell = 0; cell < kCellCount; ++cell) {
        m_cellStart[cell] = uint32_t(m_indices.size());
        const int32_t cellRed = cell >> 6;
        const int32_t cellGreen = cell >> 3 & 7;
        const int32_t cellBlue = cell & 7;
        std::fill(taken, taken + count, false);
        // The taken flag keeps an entry from being listed twice in a cell; the index fits a byte
        // because kMaxEntries is 256.
        const auto add = [&](int32_t index) {
            taken[index] = true;
            m_colors.push_back(colors[index]);
            m_indices.push_back(uint8_t(index));
        };
        // An entry is always in range of the cell its own colour falls in, so no entry is left out
        // of the lists.
        for (int32_t i = 0; i < count; ++i)
            if (InRange(colors[i], 16, cellRed) && InRange(colors[i], 8, cellGreen) &&
                InRange(colors[i], 0, cellBlue))
                add(i);
        for (int32_t corner = 0; corner < 8; ++corner) {
            const uint32_t red = uint32_t(cellRed * 32 + (corner & 4 ? 31 : 0));
            const uint32_t green = uint32_t(cellGreen * 32 + (corner & 2 ? 31 : 0));
            const uint32_t blue = uint32_t(cellBlue * 32 + (corner & 1 ? 31 : 0));
            const int32_t nearest = UExportColor::NearestRGB(0xFF000000u | red << 16 | green << 8 | blue, colors, count);
            if (!taken[nearest])
                add(nearest);
        }
        // The widened cell and the corners miss an entry that is nearest to
        // an inner point while nearest to no corner; add every entry that can
        // be nearest somewhere in the cell, so the search is exact.
        const CellBox box{cellRed * 32, cellGreen * 32, cellBlue * 32};
        // The entry with the smallest farthest distance lies within this bound of every point in
        // the cell. An entry whose nearest distance exceeds the bound therefore loses to it
        // everywhere; one that equals the bound is kept.
        uint32_t bound = UINT32_MAX;
        for (int32_t i = 0; i < count; ++i)
            bound = std::min(bound, box.FarthestDistance(colors[i]));
        for (int32_t i = 0; i < count; ++i)
            if (!taken[i] && box.NearestDistance(colors[i]) <= bound)
                add(i);
    }
    m_cellStart[kCellCount] = uint32_t(m_indices.size());
    FindTransparent(count, colors);
}

void CTHasher::FindTransparent(int32_t count, const uint32_t* colors) noexcept {
    m_transparentIndex = -1;
    for (int32_t i = 0; i < count; ++i)
        if ((colors[i] >> 24) == 0) {
            m_transparentIndex = i;
            return;
        }
}

int32_t CTHasher::FindNearest(uint8_t red, uint8_t green, uint8_t blue) const noexcept {
    const uint32_t color = 0xFF000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
    const int32_t cell = CellOf(color);
    const uint32_t first = m_cellStart[cell];
    const uint32_t end = m_cellStart[cell + 1];
    // Every cell holds at least the corners' nearest entries.
    int32_t best = m_indices[first];
    uint32_t bestDistance = 0xFFFFF;
    // Ties go to the earlier candidate, which need not have the lower palette index: in-range
    // entries are listed before those added for corners.
    for (uint32_t i = first; i < end; ++i) {
        const uint32_t distance = UExportColor::SquaredRgbDistance(color, m_colors[i]);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = m_indices[i];
            if (distance == 0)
                break;
        }
    }
    return best;
}

int32_t CTHasher::FindExact(uint32_t color) const noexcept {
    const int32_t cell = CellOf(color);
    for (uint32_t i = m_cellStart[cell]; i < m_cellStart[cell + 1]; ++i)
        if (m_colors[i] == color)
            return m_indices[i];
    return -1;
}

bool CTHasher::Matches(int32_t count, const uint32_t* colors) {
    if (count != m_paletteCount || !colors)
        return false;
    for (size_t i = 0; i < m_indices.size(); ++i)
        if (m_colors[i] != colors[m_indices[i]])
            return false;
    FindTransparent(count, colors);
    return true;
}

bool CTHasher::Refresh(int32_t count, const uint32_t* colors) {
    if (count != m_paletteCount || !colors)
        return false;
    for (size_t i = 0; i < m_indices.size(); ++i)
        if (UExportColor::SquaredRgbDistance(m_colors[i], colors[m_indices[i]]) > kRefreshTolerance)
            return false;
    // Stored only after every candidate has passed, so a false result leaves the grid unchanged.
    for (size_t i = 0; i < m_indices.size(); ++i)
        m_colors[i] = colors[m_indices[i]];
    // The distance ignores alpha, so an accepted palette can have a different transparent entry.
    FindTransparent(count, colors);
    return true;
}

std::vector<uint8_t> CTHasher::GetCellIndices(int32_t cell) const {
    if (cell < 0 || cell >= kCellCount)
        return {};
    return {m_indices.begin() + m_cellStart[cell], m_indices.begin() + m_cellStart[cell + 1]};
}
