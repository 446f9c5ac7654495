#include "document/text/text.h"

#include <algorithm>
#include <cmath>

#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "geometry/contour.h"
#include "geometry/point_enumeration.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// A closed path shorter than this has no laps to walk.
constexpr double kMinLapLength = 1e-9;

}  // namespace

double CDbText::GetPathLength(const CContour& contour) {
    double length = 0.0;
    const TRkPtr<IDbSegEnumeration> segments = contour.GetDbSegEnumeration();
    while (segments && segments->HasMore()) {
        bool first = false;
        CRealPt start, end;
        segments->Next(&first, start, end);
        length += std::hypot(double(end.x) - start.x, double(end.y) - start.y);
    }
    return length;
}

double CDbText::GetPathStartOffset(double offset, double& available, int32_t justification) {
    available = std::max(available, 0.0);
    const double limited = justification == 1 ? std::clamp(offset, -available / 2, available / 2)
                                              : std::clamp(offset, 0.0, available);
    if (limited > 0.0)
        available -= justification == 1 ? 2 * limited : limited;
    return limited;
}

// Exact, not whole degrees: a glyph's baseline follows the path's tangent.
double CDbText::PathDirectionDegrees(double dx, double dy) {
    const double degrees = std::atan2(dy, dx) * (180.0 / kPi);
    return std::isfinite(degrees) ? degrees : 0.0;
}

void CDbText::PlaceOnPath(const FPoint* points, uint32_t count, CMatrix3x3& matrix, double distance, int32_t mode,
                          double& walked, uint32_t& index, FPoint& segmentStart, bool closed, double length,
                          bool vertical) {
    if (mode < 0 || mode > 3)
        mode = 0;
    matrix.SetIdentity();
    if (points == nullptr || count == 0)
        return;
    // A closed path is a loop: any distance, however far behind the start,
    // lands on it.
    if (closed && length > kMinLapLength && std::isfinite(distance) && distance < 0.0)
        distance = std::fmod(distance, length) + length;
    if (distance < walked || index >= count) {
        walked = 0.0;
        index = 0;
        segmentStart = points[0];
    }
    FPoint next = points[std::min(count - 1, index + 1)];
    double dx = double(next.x) - segmentStart.x;
    double dy = double(segmentStart.y) - next.y;
    double segment = std::hypot(dx, dy);
    double rest = distance - walked;
    // Whole laps of a closed path are skipped, not walked: a distance many
    // laps long, or a path of zero length, must not loop for ever.
    if (closed && length > kMinLapLength && rest > length) {
        walked += std::floor(rest / length) * length;
        rest = distance - walked;
    }
    for (uint64_t steps = 0, limit = 2 * uint64_t(count) + 2; segment <= rest && steps < limit; ++steps) {
        // Past the end of an open path the walk stays on the last segment,
        // so this glyph and every later one go on along its direction.
        if (!closed && index + 2 >= count)
            break;
        walked += segment;
        ++index;
        segmentStart = next;
        if (index >= count - 1) {
            if (count < 2)
                break;
            index = 0;
            next = points[std::min<uint32_t>(1, count - 1)];
        } else {
            next = points[index + 1];
        }
        dx = double(next.x) - segmentStart.x;
        dy = double(segmentStart.y) - next.y;
        segment = std::hypot(dx, dy);
        rest = distance - walked;
    }

    double angle = PathDirectionDegrees(dx, dy) + (vertical ? 90.0 : 0.0);
    CMatrix3x3 turn;
    if (mode == 0) {
        turn.SetRotation(angle * kPi * (-1.0 / 180.0));
    } else if (mode >= 2) {
        if (angle > 180.0)
            angle -= 360.0;
        // A level segment skews as the slightest climb does; +0.02 there
        // would mirror the glyph.
        double t = angle == 0.0 ? -0.02 : std::tan(-angle * kPi / 180.0);
        t = std::clamp(t, -100.0, 100.0);
        if (t >= 0.0 && t < 0.02)
            t = 0.02;
        else if (t < 0.0 && t > -0.02)
            t = -0.02;
        double u = 1.0 / t;
        u = (angle < 0.0 && t < 0.0) || (angle >= 0.0 && t >= 0.0) ? std::fabs(u) : -std::fabs(u);
        u = std::clamp(u, -0.999999, 0.999999);
        if (mode == 3)
            turn.SetSkew(-t, 0.0);
        else
            turn.SetSkew(0.0, t);
        turn.ScaleRows(u >= 1.0 || u <= -1.0 ? -1.0 : -u, 1.0);
    }
    FPoint anchor;
    UGeom::PointAlongVector(dx, -dy, rest, segmentStart.x, segmentStart.y, anchor);
    CMatrix3x3 move;
    move.SetTranslation(anchor.x, anchor.y);
    matrix.SetProduct(turn, move);
}
