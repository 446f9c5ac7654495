/*
 * Decodes a glyph outline in the platform's native binary layout and replays it as move, line,
 * curve and close calls on a sink. WalkNativeOutline takes one polygon at a time: it checks the
 * length, has CheckPolygon validate the records inside, and then walks them again to emit.
 * Quadratic curves are raised to cubics, and each point is scaled, flipped and optionally
 * transformed on its way out. Malformed data throws EInternalError, by which time earlier polygons
 * have already reached the sink.
 */
#include "text/native_outline.h"

#include <cmath>
#include <cstring>

#include "framework/core/errors.h"
#include "framework/geometry/matrix.h"
#include "framework/geometry/math_utils.h"
#include "geometry/contour.h"

namespace UGlyphOutline {
namespace {

uint16_t ReadU16(const uint8_t* p) {
    // Put together byte by byte, low byte first, so neither the host's byte order nor the
    // alignment of p matters.
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(ReadU16(p)) | uint32_t(ReadU16(p + 2)) << 16;
}

SPoint ReadPoint(const uint8_t* p) {
    // The fraction comes first and is unsigned, while the whole part is signed: -0.5 is stored as
    // fraction 32768 and value -1.
    const platform::FixedPoint x{ReadU16(p), int16_t(ReadU16(p + 2))};
    const platform::FixedPoint y{ReadU16(p + 4), int16_t(ReadU16(p + 6))};
    return FixedPointToDouble(x, y);
}

// Maps points for the sink but remembers the current one unmapped, because QuadToCubic needs the
// start of the curve in the same units as its other points. The sink and matrix are borrowed and
// must outlive this object.
class CMappedSink {
public:
    CMappedSink(IBezAdder& sink, double size, const CMatrix3x3* matrix) : m_sink(sink), m_size(size), m_matrix(matrix) {}

    void Start(const SPoint& p) {
        m_sink.MoveTo(Map(p));
        m_current = p;
    }
    void Line(const SPoint& p) {
        m_sink.LineTo(Map(p));
        m_current = p;
    }
    void Cubic(const SPoint& c1, const SPoint& c2, const SPoint& e) {
        m_sink.CurveTo(Map(c1), Map(c2), Map(e));
        m_current = e;
    }
    void Quad(const SPoint& c, const SPoint& e) {
        SPoint c1, c2;
        QuadToCubic(m_current, c, e, c1, c2);
        Cubic(c1, c2, e);
    }
    void Close() { m_sink.ClosePath(); }

private:
    FPoint Map(const SPoint& p) const { return MapGlyphPoint(p, m_size, m_matrix); }

    IBezAdder& m_sink;
    double m_size;
    const CMatrix3x3* m_matrix;
    SPoint m_current;
};

void WalkRecord(uint16_t type, const uint8_t* points, uint32_t count, CMappedSink& sink) {
    if (type == platform::kPrimLine) {
        for (uint32_t i = 0; i < count; ++i)
            sink.Line(ReadPoint(points + i * 8));
    } else if (type == platform::kPrimQSpline) {
        // Between two control points lies the implied on-curve midpoint.
        for (uint32_t j = 0; j + 2 < count; ++j)
            sink.Quad(ReadPoint(points + j * 8), Midpoint(ReadPoint(points + j * 8), ReadPoint(points + (j + 1) * 8)));
        // The last control point ends at the stored end point. Points c0, c1, e give a curve by c0
        // to the midpoint of c0 and c1, then this one by c1 to e. IsUsableRecord demands two
        // points, which keeps count - 2 from wrapping.
        sink.Quad(ReadPoint(points + (count - 2) * 8), ReadPoint(points + (count - 1) * 8));
    } else {
        // Reads three points a step, which stays inside the record because its count was checked
        // to be a multiple of three.
        for (uint32_t j = 0; j < count; j += 3)
            sink.Cubic(ReadPoint(points + j * 8), ReadPoint(points + (j + 1) * 8), ReadPoint(points + (j + 2) * 8));
    }
}

bool IsUsableRecord(uint16_t type, uint32_t count) {
    switch (type) {
    case platform::kPrimLine:
        return count >= 1;
    case platform::kPrimQSpline:
        return count >= 2;
    case platform::kPrimCSpline:
        return count >= 3 && count % 3 == 0;
    default:
        return false;
    }
}

// Every header of one polygon, before any of it reaches the sink.
void CheckPolygon(const uint8_t* polygon, uint32_t polygonBytes) {
    if (ReadU32(polygon + 4) != platform::kPolygonType)
        throw EInternalError();
    uint32_t offset = platform::kPolygonHeaderBytes;
    while (offset < polygonBytes) {
        // The offset is below polygonBytes here, so the subtraction cannot wrap, and passing this
        // test keeps the one below from wrapping too.
        if (polygonBytes - offset < platform::kCurveHeaderBytes)
            throw EInternalError();
        const uint16_t type = ReadU16(polygon + offset);
        const uint32_t count = ReadU16(polygon + offset + 2);
        if (!IsUsableRecord(type, count) ||
            uint64_t(count) * 8 > polygonBytes - offset - platform::kCurveHeaderBytes)
            throw EInternalError();
        offset += platform::kCurveHeaderBytes + count * 8;
    }
}

}  // namespace

double FixedPointToDouble(const platform::FixedPoint& value) {
    // Value -1 with fraction 32768 gives (-65536 + 32768) / 65536 = -0.5.
    return (UMath::RoundHalfAway(double(value.value) * 65536.0) + value.fraction) / 65536.0;
}

SPoint FixedPointToDouble(const platform::FixedPoint& x, const platform::FixedPoint& y) {
    return {FixedPointToDouble(x), FixedPointToDouble(y)};
}

platform::FixedPoint ToFixed16(double value) {
    constexpr double kLimit = 2147483647.0;
    const double scaled = UMath::RoundHalfAway(value * 65536.0);
    // NaN becomes 0; beyond the range holds at its ends.
    const double held = scaled != scaled ? 0.0 : std::fmax(std::fmin(scaled, kLimit), -kLimit - 1.0);
    // The unsigned copy keeps the two's complement bits for splitting: -0.5 scales to -32768, or
    // 0xFFFF8000, giving fraction 0x8000 and value -1.
    const auto bits = uint32_t(int32_t(held));
    return {uint16_t(bits & 0xFFFF), int16_t(uint16_t(bits >> 16))};
}

SPoint Midpoint(const SPoint& a, const SPoint& b) {
    return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
}

void QuadToCubic(const SPoint& p, const SPoint& c, const SPoint& e, SPoint& control1, SPoint& control2) {
    // Each control lies two thirds of the way from an end to c, which reproduces the same curve:
    // along one axis, 0, 3, 6 gives controls 2 and 4.
    control1 = {p.x + 2.0 / 3.0 * (c.x - p.x), p.y + 2.0 / 3.0 * (c.y - p.y)};
    control2 = {e.x + 2.0 / 3.0 * (c.x - e.x), e.y + 2.0 / 3.0 * (c.y - e.y)};
}

FPoint MapGlyphPoint(const SPoint& point, double size, const CMatrix3x3* matrix) {
    // Glyph units are thousandths of the size with y up, and the result has y down from the top of
    // the em. At size 12, (500, 250) becomes (6, 9).
    const FPoint mapped{float(point.x * size * 0.001), float(size - point.y * size * 0.001)};
    if (matrix == nullptr)
        return mapped;
    FPoint out;
    matrix->TransformPoint(mapped, out);
    return out;
}

void WalkNativeOutline(const uint8_t* data, size_t bytes, double size, const CMatrix3x3* matrix, IBezAdder& sink) {
    CMappedSink mapped(sink, size, matrix);
    size_t offset = 0;
    while (offset < bytes) {
        if (bytes - offset < platform::kPolygonHeaderBytes)
            throw EInternalError();
        const uint8_t* polygon = data + offset;
        const uint32_t polygonBytes = ReadU32(polygon);
        // The lower bound also makes the loop advance, since a length of 0 would repeat forever.
        if (polygonBytes < platform::kPolygonHeaderBytes || polygonBytes > bytes - offset)
            throw EInternalError();
        CheckPolygon(polygon, polygonBytes);
        mapped.Start(ReadPoint(polygon + 8));
        uint32_t record = platform::kPolygonHeaderBytes;
        // No bounds are tested here, as CheckPolygon has covered the same records. A polygon with
        // no records still emits its start and close.
        while (record < polygonBytes) {
            const uint16_t type = ReadU16(polygon + record);
            const uint32_t count = ReadU16(polygon + record + 2);
            WalkRecord(type, polygon + record + platform::kCurveHeaderBytes, count, mapped);
            record += platform::kCurveHeaderBytes + count * 8;
        }
        mapped.Close();
        offset += polygonBytes;
    }
}

}  // namespace UGlyphOutline
