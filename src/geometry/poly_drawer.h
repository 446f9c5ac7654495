#pragma once

#include <cstdint>

#include "framework/core/temp_buffer.h"
#include "framework/geometry/geometry_types.h"
#include "raster/pixel_processor.h"

class CDbMask;
class IDbPointArrayAccessor;

// The scan converter of every filled outline: a closed polygon (the last
// vertex joins the first) is filled by the even-odd rule into 8-bit
// coverage. With the sub-sampling shift s each pixel row is scanned on
// n = 2^s sub-scanlines and x is measured in 1/n pixel, so a fully covered
// pixel gets exactly 255 and a partly covered one about its covered share.
// A polygon with a NaN or infinite coordinate draws nothing and covers
// nothing.
namespace UPolyDrawer {

constexpr int32_t kMaxShift = 5;

// One active edge: x at the current scan position, its change per scan
// step, and the index of its first vertex in polygon order.
struct Edge {
    double x;
    double dx;
    uint32_t id;
};

// "AntiAliasFillAmount" of the live preferences, read on the first
// anti-aliased fill, clamped to 0..5 and kept for the process.
int32_t GetAntiAliasAmount();
// Forgets the kept amount, so the next fill reads the preference again.
// Tests use it; the library never does.
void ForgetAntiAliasAmount();

// Adds the polygon's coverage to the mask over the mask's whole bounds,
// sampled by the anti-alias amount, or once per pixel without antialias.
// Values are added without saturation: callers start from a mask of 0.
// Scratch arrays sized by the vertex count throw EOutOfMem when they cannot
// be had.
void DrawIntoMask(const IDbPointArrayAccessor& polygon, CDbMask& mask, bool antialias);
// The same with an explicit shift (0..kMaxShift).
void DrawIntoMaskWithShift(const IDbPointArrayAccessor& polygon, CDbMask& mask, int32_t shift);

// True when some pixel centre inside rect (and clip, when given) lies inside
// the polygon; rect's right and bottom edges are included. A span of no
// width covers nothing.
bool CoversAnyPixel(const IRect& rect, const IDbPointArrayAccessor& polygon, const IRect* clip);

// The vertex indices 0..n-1 in order of ascending y (ties in any order).
void SortVerticesByY(const IDbPointArrayAccessor& polygon, uint32_t* order);
// Appends the edge from vertex id to the next one at scan position y, its
// x stepping by slope * step per scan step; returns the new count.
int32_t AddEdge(uint32_t id, double y, Edge* edges, int32_t count, const IDbPointArrayAccessor& polygon,
                double step);
// Removes the first edge with that id (the rest move down); an id not
// present changes nothing. Returns the new count.
int32_t RemoveEdge(uint32_t id, Edge* edges, int32_t count);

// The nearest whole number to a value in 0 .. 2^52, halves rounded up, by
// one addition: adding the double just below 0.5 reaches the next whole
// number exactly when the fraction is 0.5 or more (a sum that rounds lands
// on it only from a fraction of at least 0.5), and the conversion truncates.
constexpr double kJustBelowHalf = 0.49999999999999994;
inline int64_t RoundHalfUp(double value) { return int64_t(value + kJustBelowHalf); }

// The mask processor: for each run of mask bytes it rasterises the whole
// polygon clipped to the run, adding coverage row by row.
class DrawAAPointList final : public TValueWriter {
public:
    // order must hold the polygon's vertices sorted by SortVerticesByY and
    // edges room for one edge per vertex; both stay the caller's.
    DrawAAPointList(const IDbPointArrayAccessor& polygon, Edge* edges, const uint32_t* order, int32_t shift)
        : m_polygon(polygon), m_edges(edges), m_order(order), m_shift(shift) {}

    bool Process(const IRect& run, uint8_t* first, uint32_t rowBytes) override;

private:
    const IDbPointArrayAccessor& m_polygon;
    Edge* m_edges;
    const uint32_t* m_order;
    int32_t m_shift;
};

// The same rasterisation of one run taken span by span on every
// sub-scanline, each span's pixels weighted one by one: the plain form the
// functor's faster cell rows must equal byte for byte.
void DrawRunBySpans(const IDbPointArrayAccessor& polygon, Edge* edges, const uint32_t* order, int32_t shift,
                    const IRect& run, uint8_t* first, uint32_t rowBytes);

}  // namespace UPolyDrawer
