#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/object.h"

// A grid of 512 cells over RGB space for the nearest-palette-colour search.
// Cell k of a colour is (R >> 5) x 64 + (G >> 5) x 8 + (B >> 5). A cell's
// candidates are the entries inside the cell widened by 7 below and 8 above
// on each channel, plus the entry nearest to each of its 8 corners, plus any
// other entry that is nearest to some colour of the cell, so the nearest
// search is exact.
class CTHasher : public CRkObject {
public:
    static constexpr int32_t kCellCount = 512;
    static constexpr int32_t kMaxEntries = 256;

    // Builds the grid over count palette colours (0xAARRGGBB). The caller
    // keeps the colours. Throws EBadParam for a count outside 1..256 (an
    // empty palette has no nearest colour), EOutOfMem when allocation fails.
    static TRkPtr<CTHasher> Create(int32_t count, const uint32_t* colors);

    static constexpr int32_t CellOf(uint32_t color) noexcept {
        return int32_t((color >> 21 & 7) * 64 + (color >> 13 & 7) * 8 + (color >> 5 & 7));
    }

    // The nearest candidate of the colour's cell by squared RGB distance,
    // first of equals; an exact match stops the search.
    int32_t FindNearest(uint8_t red, uint8_t green, uint8_t blue) const noexcept;
    // The candidate equal to the colour in all 32 bits, or -1.
    int32_t FindExact(uint32_t color) const noexcept;
    // True when built for this count and every candidate still equals its
    // entry exactly; then the first transparent entry is looked up again.
    bool Matches(int32_t count, const uint32_t* colors);
    // As Matches, but a candidate may have moved by a squared RGB distance of
    // at most 108; each candidate takes its entry's current colour.
    bool Refresh(int32_t count, const uint32_t* colors);

    // The first entry with alpha 0, or -1.
    int32_t GetTransparentIndex() const noexcept { return m_transparentIndex; }
    int32_t GetPaletteCount() const noexcept { return m_paletteCount; }
    // The candidates of one cell, for inspection: palette indices in order.
    std::vector<uint8_t> GetCellIndices(int32_t cell) const;

private:
    CTHasher() = default;
    void Build(int32_t count, const uint32_t* colors);
    void FindTransparent(int32_t count, const uint32_t* colors) noexcept;

    // Cell k's candidates are [m_cellStart[k], m_cellStart[k + 1]) of the two
    // parallel lists.
    uint32_t m_cellStart[kCellCount + 1] = {};
    std::vector<uint32_t> m_colors;
    std::vector<uint8_t> m_indices;
    int32_t m_paletteCount = 0;
    int32_t m_transparentIndex = -1;
};

// The last few colours mapped and their palette indices, in a ring that
// overwrites from position 0 once full.
class CColorIndexCache {
public:
    static constexpr int32_t kMaxCapacity = 8;

    explicit CColorIndexCache(int32_t capacity = kMaxCapacity) noexcept
        : m_capacity(capacity < 1 ? 1 : capacity > kMaxCapacity ? kMaxCapacity : capacity) {}

    void Add(uint32_t color, int32_t index) noexcept {
        if (m_next >= m_capacity)
            m_next = 0;
        m_pairs[m_next] = {color, index};
        ++m_next;
        if (m_used < m_next)
            m_used = m_next;
    }

    // The index stored with an equal colour, or -1.
    int32_t Find(uint32_t color) const noexcept {
        for (int32_t i = 0; i < m_used; ++i)
            if (m_pairs[i].color == color)
                return m_pairs[i].index;
        return -1;
    }

    int32_t GetUsed() const noexcept { return m_used; }

private:
    struct Pair {
        uint32_t color;
        int32_t index;
    };
    Pair m_pairs[kMaxCapacity] = {};
    int32_t m_capacity;
    int32_t m_used = 0;
    int32_t m_next = 0;
};
