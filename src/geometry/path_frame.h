#pragma once

#include <cstdint>

#include "geometry/path_records.h"

// The frame a rebuild works in. The engine's tolerances are absolute (snap
// 0.015, side offset 0.0025); float spacing is 0.0039 at 60,000, so far from
// the origin they fall below it and cuts, snaps and side samples round onto
// the wrong side. A rebuild of operands that reach beyond kLocalFrameLimit
// therefore runs on a copy moved so the centre of their bounds (a whole
// number) sits at the origin, and, when their bounds are wider or taller
// than twice the limit, scaled down by the power of two that brings them
// within it: in document units every tolerance then grows by that power of
// two (16 for a shape spanning 128,000). Both maps are exact on the
// operands' own points up to the spacing of the coordinates they hold.
namespace UPathEngine {

// Coordinates up to this (in magnitude) keep at least ten steps of float
// spacing inside the smallest tolerance.
constexpr double kLocalFrameLimit = 4096;

struct EngineFrame {
    double originX = 0;  // document point at the frame's origin
    double originY = 0;
    int shift = 0;       // local = (document - origin) / 2^shift

    bool IsIdentity() const { return originX == 0 && originY == 0 && shift == 0; }
    // 2^shift: what a local length is in document units.
    double Scale() const;
};

// The identity for bounds within the limit (or empty bounds); otherwise the
// frame centred on them.
EngineFrame LocalFrameFor(const EngineBounds& bounds);
// A new path holding the path's contours mapped into the frame (conditioned
// as they are appended), with its fill rule and user value. 8199 when out of
// memory; the path is left unchanged.
EnginePath* CopyIntoFrame(EnginePath* path, const EngineFrame& frame);
// Maps every point of the path from the frame back to document units, in
// place, and recomputes the bounds of its contours and of the path.
void MapOutOfFrame(EnginePath& path, const EngineFrame& frame);

}  // namespace UPathEngine
