#include "geometry/bez_point.h"

#include <cmath>

#include "framework/geometry/geometry.h"

void CBezPt::Clear() { *this = CBezPt{}; }

void CBezPt::SetCorner(double x, double y) {
    SetAllPositions(x, y);
    flags = 0;
}

void CBezPt::SetCornerFromPoint(const FPoint& point) {
    predecessor = point;
    anchor = point;
    successor = point;
    flags = 0;
}

void CBezPt::SetAllPositions(double x, double y) {
    const FPoint point = {float(x), float(y)};
    predecessor = point;
    anchor = point;
    successor = point;
}

namespace {

void MovePoint(FPoint& point, double dx, double dy) {
    point.x = float(point.x + dx);
    point.y = float(point.y + dy);
}

// Turns `opposite` to point away from `moved` through the anchor. It keeps
// its own length unless symmetric asks for the moved handle's length.
void TurnOpposite(const FPoint& anchor, const FPoint& moved, FPoint& opposite, bool symmetric) {
    const double vx = double(moved.x) - anchor.x;
    const double vy = double(moved.y) - anchor.y;
    if (vx == 0.0 && vy == 0.0 && !symmetric)
        return;
    const double length = symmetric ? UGeom::VectorLength(vx, vy) : UGeom::PointDistance(opposite, anchor);
    UGeom::PointAlongVector(vx, vy, -length, anchor.x, anchor.y, opposite);
}

}  // namespace

void CBezPt::Offset(double dx, double dy, uint8_t parts) {
    const bool symmetric = (parts & kMoveSymmetric) != 0;
    if (parts & kMoveWhole) {
        MovePoint(predecessor, dx, dy);
        MovePoint(anchor, dx, dy);
        MovePoint(successor, dx, dy);
    } else if (parts & kMovePredecessor) {
        MovePoint(predecessor, dx, dy);
        if (IsSmooth())
            TurnOpposite(anchor, predecessor, successor, symmetric);
    } else if (parts & kMoveSuccessor) {
        MovePoint(successor, dx, dy);
        if (IsSmooth())
            TurnOpposite(anchor, successor, predecessor, symmetric);
    }
}

// The box test carries the same 0.1 percent slack as the line test: handles
// parallel to an axis span a box of no height, which would make an anchor a
// hair off their line never smooth although the line test accepts it.
void CBezPt::UpdateSmooth() {
    constexpr double kTolerancePercent = 0.1;
    flags &= ~kSmooth;
    if (UGeom::PointsEqual(predecessor, anchor) || UGeom::PointsEqual(successor, anchor))
        return;
    if (!UGeom::IsNearlyCollinear(predecessor, successor, anchor, kTolerancePercent))
        return;
    const double ux = double(successor.x) - predecessor.x;
    const double uy = double(successor.y) - predecessor.y;
    const double slack = std::sqrt(ux * ux + uy * uy) * kTolerancePercent * 0.01;
    const double left = std::fmin(predecessor.x, successor.x) - slack;
    const double right = std::fmax(predecessor.x, successor.x) + slack;
    const double top = std::fmin(predecessor.y, successor.y) - slack;
    const double bottom = std::fmax(predecessor.y, successor.y) + slack;
    if (anchor.x >= left && anchor.x <= right && anchor.y >= top && anchor.y <= bottom)
        flags |= kSmooth;
}

void CRealPt::SetFromBaz(const FPoint& point, const CBazInfo& sample, uint16_t newSeed) {
    Set(point, sample.velocity, sample.duration, newSeed, sample.pressure);
}

void CRealPt::Set(const FPoint& point, uint16_t newVelocity, uint16_t newDuration, uint16_t newSeed,
                  uint8_t newPressure) {
    x = point.x;
    y = point.y;
    velocity = newVelocity;
    duration = newDuration;
    seed = newSeed;
    pressure = newPressure;
    flags = 0;
}
