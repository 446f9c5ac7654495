#pragma once

#include <cstdint>
#include <vector>

#include "framework/geometry/geometry_types.h"
#include "raster/pixel_processor.h"

// Hard one-pixel lines without anti-aliasing: placeholder boxes and plain
// outline drawing.

// Integer line stepper (Bresenham). The axis with the larger delta is the
// major one (y when the deltas are equal): every step moves one pixel along
// it, and the other coordinate follows whenever the error term is not
// negative. Deltas, doubled deltas and the error are kept in 64 bits, so
// lines spanning the whole 32-bit range step correctly.
class CLinearIterator {
public:
    CLinearIterator(IPoint start, IPoint end);

    // One step towards the end; nothing once the end is reached. The step
    // that lands on the end's major coordinate lands on the end itself.
    void Next();
    // Skips count steps at once, landing where count calls of Next would.
    void Skip(uint64_t count);

    IPoint GetCurrent() const { return {m_currentX, m_currentY}; }
    IPoint GetEnd() const { return {m_endX, m_endY}; }
    bool IsSteep() const { return m_ax <= m_ay; }
    // Steps from the current point to the end.
    uint64_t GetStepsLeft() const;

private:
    int32_t m_startX;
    int32_t m_startY;
    int32_t m_endX;
    int32_t m_endY;
    int64_t m_error;
    int64_t m_ax;  // 2 |end x - start x|
    int64_t m_ay;  // 2 |end y - start y|
    int32_t m_stepX;  // -1 when end x - start x < 1, else +1
    int32_t m_stepY;
    int32_t m_currentX;
    int32_t m_currentY;
};

// One line of the drawing processor: the value is the pixel written, ARGB.
struct CLineRecord {
    IPoint from;
    IPoint to;
    uint32_t value = 0;
};

// Writes the values of its lines into every run it is given, unblended.
// Each line covers the points its stepper visits from the from point up to,
// not including, the to point; a line whose two points are equal covers that
// point. Only the part of a line that falls inside the run is stepped, so a
// run costs its own points, not the whole line. A failed record allocation
// throws EOutOfMem.
class StLineDrawingProcessor : public TPixelWriter {
public:
    void AddLine(IPoint from, IPoint to, uint32_t value);
    bool Process(const IRect& run, uint32_t* first, uint32_t rowBytes) override;
    const std::vector<CLineRecord>& GetLines() const { return m_lines; }

private:
    std::vector<CLineRecord> m_lines;
};
