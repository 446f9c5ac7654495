#pragma once

#include <cstdint>

#include "framework/core/object.h"
#include "framework/files/memory_handle.h"

class CDbImage;
class CProgressIndicator;

// One cell of the edge distance map. distance is trunc(4096 d), d the
// distance in pixels to the nearest edge cell (0 on an edge cell), or one of
// the two markers; (dx, dy) points from the cell to that edge cell, y down;
// angle is the edge's direction as AngleToByte stores it.
struct COutsetCell {
    int32_t distance;
    int8_t dx;
    int8_t dy;
    uint8_t angle;
};

// The edge distance map of an image: a grid one cell larger than the image
// on every side (cell (c, r) covers pixel (c - 1, r - 1) from the image's
// top-left; the ring counts as transparent), classified from the alpha, then
// grown one pixel band at a time by vector propagation. Each band is one scan
// of the grid, so a map of reach r costs r passes over the cells.
class COutsetArray final : public CRkObject {
public:
    static constexpr int32_t kCellUnreached = 32766;
    static constexpr int32_t kCellExcluded = 32767;
    // The largest reach the drawing asks for; offsets stay within int8.
    static constexpr int32_t kMaxReach = 60;

    // Keeps the cell block locked for one operation.
    class CLockedCells {
    public:
        explicit CLockedCells(const COutsetArray& map)
            : m_lock(map.m_cells), m_cells(static_cast<COutsetCell*>(m_lock.GetPointer())) {}
        COutsetCell* Get() const { return m_cells; }

    private:
        CRkHandleLock m_lock;
        COutsetCell* m_cells;
    };

    // A classified map of the image. Outward, cells of alpha below the
    // threshold byte are to be reached and the object's border pixels are
    // the edges; inward the other way round. edgeThreshold is held to 0 .. 1
    // (NaN as 0). EOutOfMem when the grid would not fit one block, ELastError
    // when the block cannot be had.
    static TRkPtr<COutsetArray> CreateFromImage(const CDbImage& image, bool outward, double edgeThreshold,
                                                bool computeAngles, bool bisectTies);

    // Grows distances by reach bands (held to kMaxReach; nothing below 1):
    // a cell at distance d >= reach + 1 is never finished. CheckCancel at the
    // start of every row of every band.
    void Propagate(int32_t reach, CProgressIndicator* progress);
    // Recomputes the angle of every cell with a distance from the offsets of
    // the cells within radius whose direction is within 90 degrees of its
    // own; nothing when angles are not computed.
    void SmoothAngles(int32_t radius);

    // The stored angle byte of a direction in degrees: inward the degrees,
    // outward turned by 180 into 0 .. 359; then low byte of trunc(a 255 / 360).
    uint8_t AngleToByte(int32_t degrees) const;

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    bool IsOutward() const { return m_outward != 0; }
    // The threshold byte CreateFromImage used.
    static uint8_t ThresholdByte(bool outward, double edgeThreshold);

private:
    COutsetArray() = default;
    void UpdateCell(COutsetCell* cells, int32_t column, int32_t row, int32_t squaredLimit) const;

    // Owned: the cells, width x height, row by row.
    TRkPtr<CRkHandle> m_cells;
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint8_t m_computeAngles = 0;
    uint8_t m_outward = 0;
    uint8_t m_bisectTies = 0;
};

namespace UOutsetDirections {
// The eight neighbours in their fixed order: up-left, up, up-right, right,
// down-right, down, down-left, left.
constexpr int32_t kDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int32_t kDy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
}  // namespace UOutsetDirections
