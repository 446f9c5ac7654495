/*
 * Computes integer rectangles: moved, grown, aligned to a grid, split into tiles or bands, or cut
 * to one line. Edges that may leave the 32-bit range are formed in 64 bits first, then either
 * rejected with EBadParam (moving, growing, run sizes) or clamped (grid alignment, tile steps).
 * CRectTileIterator is the one stateful part: Init stores the rectangle and tile size and places
 * the first tile, and Next advances that same tile until its left or top reaches the rectangle's
 * far edge.
 */
#include "raster/rect_utils.h"

#include <algorithm>
#include <limits>

#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"

namespace {

constexpr int64_t kCoordMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kCoordMax = std::numeric_limits<int32_t>::max();

int32_t ClampToCoord(int64_t v) { return int32_t(std::clamp(v, kCoordMin, kCoordMax)); }

// floor(a / b) for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    // Division truncates toward zero, so a negative value with a remainder needs one less: -5 / 4
    // gives -1 and becomes -2, while -8 / 4 is exactly -2 and stays.
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

IRect URect::FromFloat(const FRect& rect) {
    IRect out;
    UGeom::FloatRectToIntRect(out, rect);
    return out;
}

FRect URect::ToFloat(const IRect& rect) {
    FRect out;
    UGeom::IntRectToFloat(out, rect);
    return out;
}

IRect URect::Union(const IRect& a, const IRect& b) {
    IRect united = a;
    UGeom::UnionIntRect(united, b);
    return united;
}

namespace {

// Takes the edges as left, top, right, bottom and checks them before narrowing. Their order is not
// checked, so an inverted rectangle passes through.
IRect FromEdges(const int64_t (&edges)[4]) {
    for (int64_t edge : edges)
        if (edge < kCoordMin || edge > kCoordMax)
            throw EBadParam();
    return {int32_t(edges[0]), int32_t(edges[1]), int32_t(edges[2]), int32_t(edges[3])};
}

}  // namespace

IRect URect::Moved(const IRect& r, int64_t dx, int64_t dy) {
    return FromEdges({r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
}

// Negative amounts shrink: {0, 0, 4, 4} grown by -3 both ways gives {3, 3, 1, 1}, which is empty.
IRect URect::Grown(const IRect& r, int64_t dx, int64_t dy) {
    return FromEdges({r.left - dx, r.top - dy, r.right + dx, r.bottom + dy});
}

URect::RunSize URect::GetRunSize(const IRect& run) {
    const int64_t height = Height(run);
    const int64_t width = Width(run);
    // Both sizes become 0 even if just one side is empty, because RunSize::IsEmpty looks at rows
    // alone.
    if (height <= 0 || width <= 0)
        return {};
    if (height > INT32_MAX || width > INT32_MAX)
        throw EBadParam();
    return {int32_t(height), int32_t(width)};
}

IRect UGeom::AlignIntRectToGrid(const IRect& rect, IPoint origin, uint32_t cellWidth,
                                uint32_t cellHeight) {
    if (cellWidth == 0 || cellHeight == 0)
        throw EBadParam();
    const int64_t w = cellWidth;
    const int64_t h = cellHeight;
    const int64_t left = origin.x + FloorDiv(int64_t(rect.left) - origin.x, w) * w;
    const int64_t top = origin.y + FloorDiv(int64_t(rect.top) - origin.y, h) * h;
    // The right edge is exclusive, so the cell holding the last column, right - 1, is found and
    // its far edge taken. With origin 0 and cells of 64, right 64 stays 64 and right 65 becomes
    // 128; a left of -10 goes down to -64.
    const int64_t right = origin.x + (FloorDiv(int64_t(rect.right) - origin.x - 1, w) + 1) * w;
    const int64_t bottom = origin.y + (FloorDiv(int64_t(rect.bottom) - origin.y - 1, h) + 1) * h;
    return {ClampToCoord(left), ClampToCoord(top), ClampToCoord(right), ClampToCoord(bottom)};
}

void CRectTileIterator::Init(const IRect& rect, uint32_t tileWidth, uint32_t tileHeight) {
    // Checked before anything is stored, so a throw leaves an earlier walk unchanged.
    if (tileWidth == 0 || tileHeight == 0)
        throw EBadParam();
    m_tileWidth = tileWidth;
    m_tileHeight = tileHeight;
    m_rect = rect;
    First();
}

const IRect& CRectTileIterator::First() {
    m_current = {m_rect.left, m_rect.top,
                 int32_t(std::min<int64_t>(int64_t(m_rect.left) + m_tileWidth, m_rect.right)),
                 int32_t(std::min<int64_t>(int64_t(m_rect.top) + m_tileHeight, m_rect.bottom))};
    return m_current;
}

// Sums stay in 64 bits and are clamped to the far edge: a step past the edge
// ends the row (or the walk) instead of wrapping around the 32-bit range.
const IRect& CRectTileIterator::Next() {
    // Tiles are clipped to the far edge, so equality marks the last tile of a row. Width 100 from
    // 0 in tiles of 64 gives 0..64, then 64..100, then a new row.
    if (m_current.right != m_rect.right) {
        m_current.left = int32_t(std::min<int64_t>(int64_t(m_current.left) + m_tileWidth, m_rect.right));
        m_current.right = int32_t(std::min<int64_t>(int64_t(m_current.left) + m_tileWidth, m_rect.right));
    } else {
        m_current.left = m_rect.left;
        m_current.right = int32_t(std::min<int64_t>(int64_t(m_rect.left) + m_tileWidth, m_rect.right));
        // After the last row the top is clamped to the rectangle's bottom, which is what makes
        // IsDone true.
        m_current.top = int32_t(std::min<int64_t>(int64_t(m_current.top) + m_tileHeight, m_rect.bottom));
        m_current.bottom = int32_t(std::min<int64_t>(int64_t(m_current.top) + m_tileHeight, m_rect.bottom));
    }
    return m_current;
}

void URect::OutsideBands(const IRect& bounds, const IRect& rect, IRect bands[4]) {
    // Top and bottom bands take rect's full width; right and left cover just the rows between
    // them, so corners are not counted twice. For bounds {0, 0, 10, 10} and rect {-2, -2, 12, 12}
    // the right band is {10, 0, 12, 10}. A band with nothing in it may come out inverted, so test
    // for emptiness before using its size.
    bands[0] = {rect.left, rect.top, rect.right, std::min(bounds.top, rect.bottom)};
    bands[1] = {rect.left, std::max(rect.top, bounds.bottom), rect.right, rect.bottom};
    bands[2] = {std::max(bounds.right, rect.left), std::max(bounds.top, rect.top), rect.right,
                std::min(rect.bottom, bounds.bottom)};
    bands[3] = {rect.left, std::max(rect.top, bounds.top), std::min(rect.right, bounds.left),
                std::min(rect.bottom, bounds.bottom)};
}

IRect URect::LineRun(const IRect& bounds, bool vertical, int32_t line, int32_t start, int32_t count) {
    if (line < 0 || start < 0 || count < 0)
        throw EBadParam();
    const int64_t across = vertical ? Height(bounds) : Width(bounds);
    const int64_t lines = vertical ? Width(bounds) : Height(bounds);
    // Empty bounds end here too, since line is at least 0 and the number of lines is not above it.
    if (line >= lines || start >= across || count == 0)
        return kEmptyIRect;
    // Both offsets lie inside bounds, so the sums stay in range.
    const int32_t length = int32_t(std::min<int64_t>(count, across - start));
    if (vertical)
        return {bounds.left + line, bounds.top + start, bounds.left + line + 1, bounds.top + start + length};
    return {bounds.left + start, bounds.top + line, bounds.left + start + length, bounds.top + line + 1};
}
