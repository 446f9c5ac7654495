#pragma once

#include <cstdint>

#include "framework/geometry/geometry_types.h"
#include "geometry/path_records.h"

// The stages of a rebuild after classification: the face walk over the
// edge graph, cleaning and orienting its contours, and nesting them in a
// containment tree whose windings decide what is kept.

struct EngineEdge;
struct EngineGraph;

// A node of the containment tree; nodes come from the arenas and one tree
// exists at a time (the rebuild state's tree).
struct EngineTreeNode {
    EngineTreeNode* parent;
    EngineTreeNode* previousSibling;
    EngineTreeNode* nextSibling;
    EngineTreeNode* firstChild;
    EngineContour* contour;  // null only at the root
    int16_t winding;
    uint8_t touched;  // a contour nested inside touches this one
};

namespace UPathEngine {

class CWindingIndex;

// A new path of the graph's face boundaries: each edge not excluded is
// walked once on each side. 8202 when a walk runs longer than there are
// live edges. `openWalks`, when given, receives how many walks stopped at an
// excluded edge and left their contour open.
EnginePath* WalkFaces(EngineGraph& graph, int32_t* openWalks = nullptr);

// The edge that continues a walk at the end of `edge` (forward) or at its
// start (backward), turning by `turn` (1 keeps the highest-ranked
// candidate, 0 the lowest). `forward` becomes the new direction; `single`
// tells whether the vertex offered one candidate.
EngineEdge* NextEdge(int turn, bool& forward, EngineEdge& edge, bool& single);
// Picks among cubics that all end at one vertex; returns the index into
// `candidates`.
int AngularSelect(int turn, const EngineCubic& incoming, const EngineCubic* candidates, int count);
// Off, the first probe radius at a vertex where curves meet lines is not
// held within the shortest of the lines (on by default).
void SetProbesWithinShortLines(bool enabled);
// Whether both controls sit on the ends (a line in cubic form).
bool IsLineForm(const EngineCubic& cubic);
// The point at octagonal distance `radius` from the cubic's end, found by
// bisection over the parameter measured from the end; a line gives its start,
// whatever the radius.
FPoint ProbePoint(const EngineCubic& cubic, double radius);
// Half the octagonal length of the control polygon, closed.
double HalfPerimeter(const EngineCubic& cubic);

// Removes the contours whose last end is not their start.
void DropOpenContours(EnginePath& path);
// Reverses negatively oriented contours and removes undetermined ones
// (orienting by the signed area those the samples cannot decide).
void OrientContours(EnginePath& path);
// 0 negative (to reverse), 1 undetermined (to remove), 2 positive.
int ContourOrientation(const EngineContour& contour);
// The same answers by the sign of the signed area: 1 for a dot (no more
// than a snap distance squared) or an area within rounding of none.
int AreaOrientation(const EngineContour& contour);
// Off, OrientContours removes every contour the samples leave undetermined
// (the comparison the tests make); on by default.
void SetAreaOrientation(bool enabled);
// The walk stores an edge it takes backward as AppendReversedCurve does, so
// the faces on both sides of it hold the same pieces (on by default); off,
// it appends the reversed cubic afresh (tests compare).
void SetReversalsStoredAlike(bool enabled);
// How many contours OrientContours has oriented by their area.
int64_t AreaOrientations();
void ReverseContour(EngineContour& contour);

// 0 or 2 apart, 1 or 6 b inside a (or the same), 7 b inside a touching its
// boundary, 4 or 5 a inside b, 3 crossing.
int ContourRelation(const EngineContour& a, const EngineContour& b);
// The split path's winding just inside the contour, confirmed at two offsets.
int16_t FaceWinding(const EngineContour& contour, const CWindingIndex& splitPath);
// A face winding clears the ways to both of its samples in one walk of the
// index (on by default); the answers are the same. Tests turn it off to
// compare.
void SetFaceClearancePairs(bool enabled);
// A tree build answers a contour's windings at the starts of the few
// contours within its bounds from walks of four (on by default); the answers
// are the same. Tests turn it off to compare.
void SetStartWindingWalks(bool enabled);

// The tree of the output's contours; the root has no contour. 8202 when an
// insertion takes more steps than 64 per contour (relations that disagree
// with one another); nothing is kept then.
EngineTreeNode* BuildContainmentTree(const CWindingIndex& splitPath, EnginePath& output);
// For tests: answers every relation the tree build asks in place of
// ContourRelation (null: the real relation).
using RelationHook = int (*)(const EngineContour& a, const EngineContour& b);
void SetRelationHook(RelationHook hook);
// The most steps one insertion took since the last reset, for tests.
int64_t MostTreeSteps();
void ResetMostTreeSteps();
// Keeps, reverses, groups or removes the contours under the nodes.
void AssignGroups(EnginePath& output, EngineTreeNode* first, int mode, int32_t touchPolicy, bool parentInside,
                  int32_t parentGroup, const CWindingIndex& splitPath);
// Removes the contours AssignGroups dropped.
void RemoveUngrouped(EnginePath& output);
// Releases the current tree. Does nothing without one.
void FreeTree() noexcept;
// Orders the contours by ascending group, keeping the order within a group.
void SortByGroup(EnginePath& path);

}  // namespace UPathEngine
