#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/geometry/geometry_types.h"
#include "platform/text_gdi.h"

class CMatrix3x3;
class IBezAdder;

// Glyph outlines from the native polygon format to path contours, and the
// 16.16 conversions of the glyph code. A glyph point (x, y) in units of a
// 1000-unit em becomes (x × size × 0.001, size − y × size × 0.001): the em
// square's top at y = 0, the baseline at y = size.
namespace UGlyphOutline {

struct SPoint {
    double x = 0.0;
    double y = 0.0;
};

// (integer × 65536 + fraction) / 65536.
double FixedPointToDouble(const platform::FixedPoint& value);
SPoint FixedPointToDouble(const platform::FixedPoint& x, const platform::FixedPoint& y);
// value × 65536 rounded half away from zero, held to the 16.16 range.
platform::FixedPoint ToFixed16(double value);
SPoint Midpoint(const SPoint& a, const SPoint& b);
// The exact cubic of the quadratic (p, c, e): controls p + 2/3 (c − p) and
// e + 2/3 (c − e).
void QuadToCubic(const SPoint& p, const SPoint& c, const SPoint& e, SPoint& control1, SPoint& control2);

// A glyph point in font units to document units, then through matrix when
// given.
FPoint MapGlyphPoint(const SPoint& point, double size, const CMatrix3x3* matrix);

// Walks a native outline into sink: a contour per polygon, started at its
// start point and closed after it. Line records give lines; quadratic
// B-spline records give one cubic per segment, each pair of control points
// meeting at their midpoint and the record's last point ending the last
// segment; cubic records give a cubic per three points. Every header is
// checked first: a polygon of at least 16 bytes of type 24 lying inside the
// buffer, records of a known type lying inside their polygon with at least
// one point (two for a quadratic spline, a multiple of three for a cubic).
// A buffer that breaks any of these throws EInternalError; what the sink
// received by then stays. Points are mapped as MapGlyphPoint with matrix.
void WalkNativeOutline(const uint8_t* data, size_t bytes, double size, const CMatrix3x3* matrix, IBezAdder& sink);

}  // namespace UGlyphOutline
