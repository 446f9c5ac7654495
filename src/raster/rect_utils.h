#pragma once

#include <cstdint>

#include "framework/geometry/geometry_types.h"

// Integer-rectangle helpers of the tiled containers. Rectangles are
// {left, top, right, bottom} with exclusive right and bottom; every size and
// sum is formed in 64 bits, so rectangles that reach the ends of the 32-bit
// range neither wrap nor invoke undefined behaviour.

namespace URect {

inline int64_t Width(const IRect& r) { return int64_t(r.right) - r.left; }
inline int64_t Height(const IRect& r) { return int64_t(r.bottom) - r.top; }
// UGeom::UnionIntRect as a value: the smallest rectangle holding both; an
// empty operand gives way to the other.
IRect Union(const IRect& a, const IRect& b);
// UGeom::FloatRectToIntRect and UGeom::IntRectToFloat as values.
IRect FromFloat(const FRect& rect);
FRect ToFloat(const IRect& rect);
// r moved by (dx, dy). Throws EBadParam when an edge would leave the 32-bit
// range.
IRect Moved(const IRect& r, int64_t dx, int64_t dy);
// r with left and right moved out by dx, top and bottom by dy; the same
// range check.
IRect Grown(const IRect& r, int64_t dx, int64_t dy);
// The run of one line of a rectangle: row line (or with vertical set,
// column line) counted from bounds' top-left, from start along it for up to
// count elements, cut at bounds' far edges; empty when nothing of it lies
// inside. A negative line, start or count throws EBadParam.
IRect LineRun(const IRect& bounds, bool vertical, int32_t line, int32_t start, int32_t count);
// The up to four disjoint bands of rect outside bounds (top, bottom, right,
// left, each between the others); a band may be empty.
void OutsideBands(const IRect& bounds, const IRect& rect, IRect bands[4]);

// A run's height and width as 32-bit kernel arguments; both 0 for an empty
// run. No container delivers a side past the 32-bit range: EBadParam if one
// comes.
struct RunSize {
    int32_t rows = 0;
    int32_t width = 0;
    bool IsEmpty() const { return rows == 0; }
};
RunSize GetRunSize(const IRect& run);

}  // namespace URect

namespace UGeom {

// The smallest rectangle of whole grid cells, the grid anchored at origin
// with cells of cellWidth x cellHeight, that contains rect (which must not be
// empty). A cell size of 0 throws EBadParam. Edges the grid puts past the
// 32-bit range are clamped to it, so the last cell may be cut short.
IRect AlignIntRectToGrid(const IRect& rect, IPoint origin, uint32_t cellWidth, uint32_t cellHeight);

}  // namespace UGeom

// The smallest rectangle holding every point and rectangle added. With
// nothing added it is {0x7FFFFFFF, 0x7FFFFFFF, 0x80000001, 0x80000001}, whose
// right is left of its left (empty); far edges are max + 1, which wraps as
// unsigned rather than overflowing.
class CBoundsAccumulator {
public:
    void AddPoint(int32_t x, int32_t y) {
        m_minX = x < m_minX ? x : m_minX;
        m_maxX = x > m_maxX ? x : m_maxX;
        m_minY = y < m_minY ? y : m_minY;
        m_maxY = y > m_maxY ? y : m_maxY;
    }
    // rect must not be empty.
    void AddRect(const IRect& rect) {
        AddPoint(rect.left, rect.top);
        AddPoint(rect.right - 1, rect.bottom - 1);
    }
    IRect GetBounds() const {
        return {m_minX, m_minY, int32_t(uint32_t(m_maxX) + 1), int32_t(uint32_t(m_maxY) + 1)};
    }

private:
    int32_t m_minX = 0x7FFFFFFF;
    int32_t m_minY = 0x7FFFFFFF;
    int32_t m_maxX = INT32_MIN;
    int32_t m_maxY = INT32_MIN;
};

// Walks a rectangle in tiles of a fixed size, row by row from the top and each
// row from left to right; the last column and row are clipped to the
// rectangle. Usage:
//     CRectTileIterator walk;
//     walk.Init(rect, tileWidth, tileHeight);
//     for (IRect tile = walk.First(); !walk.IsDone(); tile = walk.Next()) ...
class CRectTileIterator {
public:
    // Throws EBadParam for a tile size of 0.
    void Init(const IRect& rect, uint32_t tileWidth, uint32_t tileHeight);
    const IRect& First();
    const IRect& Next();
    bool IsDone() const {
        return m_current.left >= m_rect.right || m_current.top >= m_rect.bottom;
    }

private:
    uint32_t m_tileWidth = 1;
    uint32_t m_tileHeight = 1;
    IRect m_rect = kEmptyIRect;
    IRect m_current = kEmptyIRect;
};
