/*
 * Chooses a shifted and scaled coordinate frame for a bounding box, copies a path into it, and
 * maps a path back in place. LocalFrameFor yields the origin and shift that both mappings read, so
 * a path must be mapped out with the same frame it was copied into. Copying builds new records
 * through MoveTo and AppendCurve, while mapping back overwrites the points and rebuilds the boxes
 * from them.
 */
#include "geometry/path_frame.h"

#include <algorithm>
#include <cmath>

#include "framework/core/errors.h"
#include "geometry/path_engine.h"

namespace UPathEngine {
namespace {

// The subtraction runs in double, so rounding to float comes only after the large origin is gone.
FPoint ToLocal(FPoint point, const EngineFrame& frame) {
    return {float(std::ldexp(double(point.x) - frame.originX, -frame.shift)),
            float(std::ldexp(double(point.y) - frame.originY, -frame.shift))};
}

// Undoes ToLocal in reverse order, scaling before adding the origin: local 500 with shift 4 and
// origin 64000 gives 8000 + 64000 = 72000.
FPoint ToDocument(FPoint point, const EngineFrame& frame) {
    return {float(std::ldexp(double(point.x), frame.shift) + frame.originX),
            float(std::ldexp(double(point.y), frame.shift) + frame.originY)};
}

}  // namespace

double EngineFrame::Scale() const { return std::ldexp(1.0, shift); }

EngineFrame LocalFrameFor(const EngineBounds& bounds) {
    EngineFrame frame;
    // Written as a negation so that a NaN side also yields the identity.
    if (!(bounds.minX <= bounds.maxX && bounds.minY <= bounds.maxY))
        return frame;
    // Measures distance from the document origin, not size, so a small shape far out still gets a
    // frame.
    const double reach = std::max({std::fabs(double(bounds.minX)), std::fabs(double(bounds.maxX)),
                                   std::fabs(double(bounds.minY)), std::fabs(double(bounds.maxY))});
    if (reach <= kLocalFrameLimit)
        return frame;
    // A whole-number origin keeps the move exact for every coordinate of at
    // least unit size.
    frame.originX = std::round((double(bounds.minX) + bounds.maxX) / 2);
    frame.originY = std::round((double(bounds.minY) + bounds.maxY) / 2);
    // Rounding can put the origin off centre, so both sides of each axis are measured.
    const double half = std::max({double(bounds.maxX) - frame.originX, frame.originX - double(bounds.minX),
                                  double(bounds.maxY) - frame.originY, frame.originY - double(bounds.minY)});
    // For a box from 0 to 20000 on both axes, half is 10000; 5000 still exceeds 4096 and 2500 does
    // not, so shift ends at 2.
    while (std::ldexp(half, -frame.shift) > kLocalFrameLimit)
        ++frame.shift;
    return frame;
}

EnginePath* CopyIntoFrame(EnginePath* path, const EngineFrame& frame) {
    EnginePath& source = CheckPath(path);
    EnginePath* copy = NewPath();
    try {
        for (const EngineContour* contour = source.headContour; contour != nullptr; contour = contour->next) {
            const EngineSegment* segment = contour->firstSegment;
            copy->tolerance = segment->tolerance;
            const FPoint start = ToLocal(segment->end, frame);
            MoveTo(copy, start.x, start.y);
            for (segment = segment->next; segment != nullptr; segment = segment->next) {
                copy->tolerance = segment->tolerance;
                const FPoint c1 = ToLocal(segment->control1, frame);
                const FPoint c2 = ToLocal(segment->control2, frame);
                const FPoint end = ToLocal(segment->end, frame);
                AppendCurve(*copy, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
            }
        }
    } catch (const EZelErr&) {
        DisposePathQuietly(copy);
        throw;
    }
    // Replaces the last segment's tolerance, left here by the loop, with the path's own.
    copy->tolerance = source.tolerance;
    copy->userValue = source.userValue;
    copy->fillRule = source.fillRule;
    return copy;
}

void MapOutOfFrame(EnginePath& path, const EngineFrame& frame) {
    // An identity frame leaves the stored bounds as they are, without recomputing them.
    if (frame.IsIdentity())
        return;
    // Boxes restart empty because growing never shrinks them, and the old ones are in frame units.
    path.bounds = kEmptyEngineBounds;
    for (EngineContour* contour = path.headContour; contour != nullptr; contour = contour->next) {
        contour->bounds = kEmptyEngineBounds;
        for (EngineSegment* segment = contour->firstSegment; segment != nullptr; segment = segment->next) {
            segment->control1 = ToDocument(segment->control1, frame);
            segment->control2 = ToDocument(segment->control2, frame);
            segment->end = ToDocument(segment->end, frame);
            GrowBounds(contour->bounds, *segment);
        }
        // Every contour holds its start record, so its bounds are set.
        GrowBounds(path.bounds, FPoint{contour->bounds.minX, contour->bounds.minY});
        GrowBounds(path.bounds, FPoint{contour->bounds.maxX, contour->bounds.maxY});
    }
}

}  // namespace UPathEngine
