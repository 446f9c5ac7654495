#pragma once

#include <cstdint>

#include "framework/geometry/geometry_types.h"

// The records of the path engine. Every record lives in the engine's arenas
// (geometry/path_arena.h) and is reached through plain pointers; nothing here
// is reference counted. Coordinates are 32-bit floats with y growing
// downwards; arithmetic on them is done in doubles and stored back as floats.

// Min and max corners of a record's control points. Starts inverted at
// +1e20 / -1e20 so the first point taken in sets both corners.
struct EngineBounds {
    float minX;
    float minY;
    float maxX;
    float maxY;
};

// Closed boxes meet (touching counts); false where a side is NaN.
inline bool BoundsOverlap(const EngineBounds& a, const EngineBounds& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// A cubic: start, first control, second control, end.
// B(t) = (1-t)^3 p0 + 3(1-t)^2 t c1 + 3(1-t) t^2 c2 + t^3 p3.
struct EngineCubic {
    FPoint p0;
    FPoint c1;
    FPoint c2;
    FPoint p3;
};

// One segment of a contour; it runs from the end of the segment before it.
// A segment whose two controls both equal its end is in line form. The first
// record of a contour is its start record: controls and end all equal the
// start point, and it draws nothing.
struct EngineSegment {
    EngineSegment* next;  // following segment, null at the last
    FPoint control1;
    FPoint control2;
    FPoint end;
    // The path's tolerance when appended; the first piece of a split takes
    // the value interpolated at the split parameter.
    float tolerance;
    // Where the record's memory lies (path_engine.h, CSegmentBatch): 0 for a
    // block of its own, the value aggregate initialisation gives.
    uint32_t placement;
};

// A contour: a start record followed by segments. Contours carry no closed
// flag; a contour counts as closed when its last end equals its start.
struct EngineContour {
    EngineContour* next;  // the contour started before this one
    EngineBounds bounds;  // union of the control polygons; never shrinks
    int32_t segmentCount; // records including the start record: 1 after a move-to
    EngineSegment* firstSegment;  // the start record
    EngineSegment* lastSegment;   // the record appended last
    // 0 from a move-to; a rebuild gives an outer boundary and its holes one
    // common group number.
    int32_t group;
    // Records reserved right after lastSegment in the block it lies in
    // (path_engine.h, appends in chunks); 0 when there are none. Whatever
    // relinks a contour's records other than an append sets it to 0.
    int32_t spareRecords;
};

// The record behind a path handle. The magic is checked on every call.
struct EnginePath {
    EnginePath* next;      // next live path, null at the tail
    EnginePath* previous;  // previous live path, null at the head
    EngineBounds bounds;   // everything ever appended; never shrinks
    int32_t contourCount;
    EngineContour* headContour;  // the newest contour; null when there is none
    float tolerance;             // never negative; copied into new segments
    uint32_t magic;
    int32_t userValue;  // stored and copied, never read by the engine
    uint8_t fillRule;   // 1: non-zero winding; any other value: even-odd
    uint8_t normalised; // 1 on paths a rebuild produced
};

// The edge graph and containment tree of a rebuild in progress; their records
// belong to the graph and nesting stages.
struct EngineGraph;
struct EngineTreeNode;

namespace UPathEngine {

// The geometric tolerance of conditioning, splitting, winding and nesting.
constexpr double kEngineEpsilon = 0.005;

// Engine result codes, raised as EZelErr through ThrowIfError.
constexpr uint32_t kErrOutOfMemory = 8199;   // heap failed or 60 arenas in use
constexpr uint32_t kErrBadPath = 8200;       // bad handle, or a segment without a contour
constexpr uint32_t kErrAborted = 8201;       // the abort hook answered true
constexpr uint32_t kErrBrokenGraph = 8202;   // a graph walk did not close
constexpr uint32_t kErrDamagedArena = 8203;  // a block header lost its tag

// EngineSegment::placement (path_engine.h, CSegmentBatch).
constexpr uint32_t kSegmentOwnBlock = 0;
constexpr uint32_t kSegmentBatchHead = 1;
constexpr uint32_t kSegmentInBatch = 2;

constexpr uint32_t kPathMagic = 0xF00DCAFE;
constexpr uint32_t kDisposedPathMagic = 0xFFFFFFFF;

constexpr float kEmptyBoundsLow = 1e20f;
constexpr float kEmptyBoundsHigh = -1e20f;
constexpr EngineBounds kEmptyEngineBounds = {kEmptyBoundsLow, kEmptyBoundsLow, kEmptyBoundsHigh,
                                             kEmptyBoundsHigh};

// Exact float equality of both coordinates: the engine's test for coincident
// points, line forms and closure.
inline bool IsSamePoint(FPoint a, FPoint b) { return a.x == b.x && a.y == b.y; }

}  // namespace UPathEngine
