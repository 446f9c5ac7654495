#pragma once

#include <algorithm>
#include <cstdint>

#include "framework/geometry/geometry_types.h"
#include "geometry/path_records.h"

// The path engine: plain functions over opaque path handles. A path is a
// list of contours (newest first); a contour is a start record followed by
// cubic segments. Every operation taking a path refuses a handle that is not
// a live path with error 8200; errors are EZelErr carrying the engine codes
// of path_records.h. A failed call leaves what was appended so far.
//
// The engine's state (live paths, arenas, the rebuild's working structures)
// is process-wide and unlocked: one thread at a time, not re-entrant.
namespace UPathEngine {

// A new empty path, owned by the caller until DisposePath or DisposeAll.
EnginePath* NewPath();
// Frees the path's records. Null is ignored.
void DisposePath(EnginePath* path);
// DisposePath where a failure cannot be reported (error paths, destructors):
// an engine error, such as a handle DisposeAll already took, is swallowed.
void DisposePathQuietly(EnginePath* path) noexcept;
// Frees every live path, drops a rebuild's leftovers and releases the arenas.
// Afterwards every handle still held is dead; passing one raises 8200.
// Never throws: it is the recovery after an engine error.
void DisposeAll() noexcept;

// Starts a contour at (x, y), or moves the start of a contour that has no
// segment yet (the path bounds keep the old start). A NaN or infinite
// coordinate raises EBadParam and changes nothing (so do CurveTo, LineTo).
void MoveTo(EnginePath* path, float x, float y);
// CurveTo with both controls at (x, y).
void LineTo(EnginePath* path, float x, float y);
// Appends a cubic to the newest contour after conditioning it: straight
// cubics take line form, cubics that collapse to a point are dropped, and a
// cubic that may loop is stored as two segments. 8200 without a contour.
void CurveTo(EnginePath* path, float c1x, float c1y, float c2x, float c2y, float x, float y);
// CurveTo on a path record the caller has checked once for many appends.
void AppendCurve(EnginePath& record, float c1x, float c1y, float c2x, float c2y, float x, float y);
// What CurveTo stores for a cubic (`appended`, from the contour's last end)
// in a contour starting at `contourStart`: no segment (a dropped one), the
// conditioned cubic whole, or its halves where it may loop.
struct ConditionedCubic {
    int pieces;          // 0, 1 or 2
    bool lineForm;       // appended in line form: stored as given
    EngineCubic whole;   // canonical controls
    EngineCubic left, right;  // set with 2 pieces
    float splitAt;            // set with 2 pieces
};
void ConditionCubic(const EngineCubic& appended, FPoint contourStart, ConditionedCubic& result);
// A contour's segment records taken from one arena block instead of one
// block each, where the caller knows how many it will append (one allocation
// and one abort check for the lot). The first record taken owns the block
// (kSegmentBatchHead), the others lie inside it (kSegmentInBatch); freeing a
// contour (FreeContourRecords) gives back every record with a block of its
// own and each batch with its head. A record keeps its placement for as
// long as it lives, so a contour's records must only ever be freed all
// together. One batch serves one contour, which is not freed while the
// batch hands out records. Records past `count` come one block each; a
// batch nothing was taken from goes back when it ends.
class CSegmentBatch {
public:
    explicit CSegmentBatch(int32_t count);
    ~CSegmentBatch();
    CSegmentBatch(const CSegmentBatch&) = delete;
    CSegmentBatch& operator=(const CSegmentBatch&) = delete;
    // Memory for one record (not initialised) and the placement to store in it.
    EngineSegment* Take(uint32_t& placement);
    // Gives back the record taken last, not yet linked anywhere.
    void GiveBack(EngineSegment* record);

private:
    EngineSegment* m_block;
    int32_t m_count;
    int32_t m_taken;
};
// Test switch: off, the public appends (LineTo, CurveTo, AppendCurve
// without a batch) take every segment record in a block of its own; on,
// records past a contour's first 8 come in chunks of up to 12.
void SetAppendChunks(bool enabled);
// Chunks taken so far.
int64_t AppendChunksTaken();
// Test switch: off, a batch takes no block (every record comes in a block
// of its own) and the face walk appends each step as it goes.
void SetSegmentBatches(bool enabled);
bool GetSegmentBatches();
// Batch blocks taken so far.
int64_t SegmentBatchesTaken();
// MoveTo and AppendCurve on a checked path record, each new record taken
// from `batch`; what they store and raise is the same.
void MoveTo(EnginePath& record, float x, float y, CSegmentBatch& batch);
void AppendCurve(EnginePath& record, float c1x, float c1y, float c2x, float c2y, float x, float y,
                 CSegmentBatch& batch);
// AppendCurve of `edge` taken backward (from its end, the contour's last
// end, to its start), stored as the edge's own append would store it,
// reversed: the drop rule is asked of the backward cubic, but whether and
// where it is split at a loop is decided on the edge. The loop test is not
// symmetric, so a cubic appended both ways could be stored whole in one
// contour and in two pieces in the other.
void AppendReversedCurve(EnginePath& record, const EngineCubic& edge);
void AppendReversedCurve(EnginePath& record, const EngineCubic& edge, CSegmentBatch& batch);
// Gives back a contour's segment records and the contour record, however
// their memory was taken.
void FreeContourRecords(EngineContour* contour);

// Appends the line back to the start unless the last end is already there;
// a contour without segments is removed instead.
void ClosePath(EnginePath* path);

// Stores |tolerance|.
void SetTolerance(EnginePath* path, float tolerance);
// 1 is the non-zero winding rule; any other value the even-odd rule.
void SetFillRule(EnginePath* path, uint8_t fillRule);
void SetUserValue(EnginePath* path, int32_t value);
int32_t GetUserValue(EnginePath* path);

// A new path with copies of all contours, listed in reverse order, each
// segment conditioned again. Keeps the tolerance, user value and fill rule;
// the copy is not marked normalised and its contours are in group 0.
EnginePath* CopyPath(EnginePath* path);

// The union of every control polygon ever appended (never shrinks); a path
// that never had a point gives (1e20, 1e20) and (-1e20, -1e20).
void GetBounds(EnginePath* path, FPoint& minimum, FPoint& maximum);

// Callbacks of Enumerate; each may be null. They must not change or dispose
// the path being enumerated. An exception from one ends the enumeration.
using MoveToCallback = void (*)(float x, float y, void* data);
using LineToCallback = void (*)(float x, float y, void* data);
using CurveToCallback = void (*)(float c1x, float c1y, float c2x, float c2y, float x, float y, void* data);
using ClosePathCallback = void (*)(void* data);
using NewSubPathCallback = void (*)(void* data);

struct EnumerateCallbacks {
    MoveToCallback moveTo = nullptr;
    LineToCallback lineTo = nullptr;
    CurveToCallback curveTo = nullptr;
    ClosePathCallback closePath = nullptr;
    NewSubPathCallback newSubPath = nullptr;
};

// Reports every contour, newest first: a new sub-path where the group
// changes, the move-to, a line-to or curve-to per segment (a segment without
// a line-to callback goes to curve-to), and a close-path when the last end
// equals the start exactly.
void Enumerate(EnginePath* path, const EnumerateCallbacks& callbacks, void* data);

// The path behind a handle, or 8200 when the handle is not a live path.
EnginePath& CheckPath(EnginePath* path);
// Test switch: off, every check looks the handle's block up in the arenas
// (on, the handle found live last is known live until it is disposed).
void SetCheckedPathReuse(bool enabled);
// The paths created and not yet disposed, most recent first.
EnginePath* GetLivePaths();

// Grows bounds by the control polygon of a segment (control 1, control 2,
// end), or by one point. Inline: every append grows two boxes.
inline void GrowBounds(EngineBounds& bounds, FPoint point) {
    if (point.x < bounds.minX)
        bounds.minX = point.x;
    if (point.x > bounds.maxX)
        bounds.maxX = point.x;
    if (point.y < bounds.minY)
        bounds.minY = point.y;
    if (point.y > bounds.maxY)
        bounds.maxY = point.y;
}
inline void GrowBounds(EngineBounds& bounds, const EngineSegment& segment) {
    GrowBounds(bounds, segment.control1);
    GrowBounds(bounds, segment.control2);
    GrowBounds(bounds, segment.end);
}
// The box of the cubic's four points (inline: the winding rays ask for it
// at every halving).
inline EngineBounds ControlBounds(const EngineCubic& c) {
    return {std::min(std::min(c.p0.x, c.c1.x), std::min(c.c2.x, c.p3.x)),
            std::min(std::min(c.p0.y, c.c1.y), std::min(c.c2.y, c.p3.y)),
            std::max(std::max(c.p0.x, c.c1.x), std::max(c.c2.x, c.p3.x)),
            std::max(std::max(c.p0.y, c.c1.y), std::max(c.c2.y, c.p3.y))};
}

// The drop and loop-split rules of segment conditioning apply while on (the
// default).
void SetDegenerateSegmentRules(bool enabled);
bool GetDegenerateSegmentRules();

// The working structures of a rebuild in progress. They live in the arenas;
// DisposeAll forgets them together with the arenas.
struct EngineRebuildState {
    EngineGraph* graph;
    EngineTreeNode* tree;
    int32_t liveRings;
    int32_t liveEdges;
    int32_t liveNodes;
    int32_t groupCounter;
    // A cut was placed at another edge's end, off the cut edge's own line,
    // or a snap moved a vertex, since the splitting pass began: the bent
    // edges may cross or run along edges already passed.
    uint8_t cutOffLine;
};
// Inline: the graph's walks and frees read the live counts at every step.
inline EngineRebuildState& GetRebuildState() {
    static EngineRebuildState state;  // zero before any rebuild
    return state;
}

}  // namespace UPathEngine
