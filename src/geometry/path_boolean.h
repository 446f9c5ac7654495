#pragma once

#include <cstdint>

#include "geometry/path_records.h"

struct EngineGraph;

// The boolean rebuild of the path engine: build the edge graph and cut it at
// every crossing, exclude the edges that bound nothing under the walk mode,
// walk the faces into contours, orient them, nest them and keep exactly the
// contours where inside and outside change. Results are new paths owned by
// the caller (DisposePath); the arguments are left unchanged. An error
// (8202 broken graph, 8199 out of memory, 8201 aborted) releases every
// temporary structure and gives no result.
namespace UPathEngine {

// Touch policies: how a contour is treated that a contour nested inside it
// touches. Every caller in the library passes kTouchFollowParent.
constexpr int32_t kTouchFollowParent = 0;  // follows its parent where samples inside it disagree
constexpr int32_t kTouchDrop = 1;          // dropped

// An equivalent path of simple contours: outer boundaries positively
// oriented (winding +1 inside), holes reversed and grouped with their
// boundary. Null when the path has no closed contour. Keeps the user value.
EnginePath* Normalize(EnginePath* path, int32_t touchPolicy);
// The two paths (either may be null) merged by the walk mode of
// path_winding.h (2 intersection, 3 union, 4 covered exactly once); null when
// neither has a closed contour. Operands not yet normalised are normalised
// by their own fill rule first.
EnginePath* Combine(EnginePath* a, EnginePath* b, int mode, int32_t touchPolicy);
// Combine with mode 2. Disjoint operands give an empty path, not null.
EnginePath* Intersect(EnginePath* a, EnginePath* b, int32_t touchPolicy);
// What a covers and b does not: b normalised and reversed, merged with a,
// kept where the winding is 1.
EnginePath* Subtract(EnginePath* a, EnginePath* b, int32_t touchPolicy);
// The pipeline; `self` also cuts a contour against itself (off only when
// every contour is already simple). Runs in the path's local frame
// (path_frame.h) when its coordinates reach far from the origin.
EnginePath* Rebuild(EnginePath* path, int mode, int32_t touchPolicy, uint8_t self);

// A rebuild under a fill rule of one closed ring of lines that splitting
// cannot act on makes its one contour straight from the ring, without the
// winding index, classification and nesting (on by default). Tests turn it
// off to compare, and count the rebuilds made so.
void SetIdleRingRebuild(bool enabled);
int64_t IdleRingRebuilds();
// Where a face walk stops with no kept edge leading on in a graph whose
// splitting did not settle, the graph is split again and walked afresh (on
// by default; tests turn it off to compare). Counts the splits made so.
void SetOpenWalkResplit(bool enabled);
int64_t OpenWalkResplits();
// Tests replace the rebuild's splitting, the first and any later one (null:
// SplitAtIntersections), to leave crossings uncut.
using SplitStage = void (*)(EngineGraph& graph, uint8_t self);
void SetSplitStage(SplitStage split);
// The merge takes the records of the operands' normalised temporaries where
// copying would store them unchanged; off, it copies them (tests compare).
void SetContourMoves(bool enabled);
// How many operands' records were taken so.
int64_t ContourMoves();

}  // namespace UPathEngine
