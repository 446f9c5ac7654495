#include "geometry/path_faces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "geometry/path_arena.h"
#include "geometry/path_conditioning.h"
#include "geometry/path_crossings.h"
#include "geometry/path_engine.h"
#include "geometry/path_graph.h"
#include "geometry/path_numeric.h"
#include "geometry/path_winding.h"

namespace UPathEngine {
namespace {

constexpr double kMinProbeRadius = 4 * kEngineEpsilon;
constexpr int kProbeSteps = 7;
constexpr double kProbeLow = 0.004;
constexpr double kProbeHigh = 0.8;
constexpr int kAngularPasses = 8;
constexpr int kInPlaceCandidates = 8;

bool IsExcluded(const EngineEdge& edge) { return (edge.flags & kEdgeExcluded) != 0; }

double Octagonal(double dx, double dy) {
    dx = std::fabs(dx);
    dy = std::fabs(dy);
    return std::max(dx, dy) + std::min(dx, dy) / 2;
}

double Octagonal(FPoint a, FPoint b) { return Octagonal(double(b.x) - a.x, double(b.y) - a.y); }

EngineCubic Reversed(const EngineCubic& c) { return {c.p3, c.c2, c.c1, c.p0}; }

FPoint PointAt(const EngineCubic& c, double t) {
    EngineCubic left, right;
    SplitCubicRange(t, c, left, right);
    return left.p3;
}

int Sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// A candidate of a walk: the edge and whether it leaves the vertex (reached
// forward) or arrives at it (reached backward).
struct Candidate {
    EngineEdge* edge;
    bool forward;
};

bool g_reversalsAlike = true;

// The walk appends e in the given direction to the path's head contour. The
// faces on the two sides of an edge take it in opposite directions; nesting
// compares them segment by segment where they meet, so both store it alike
// (a line is never split, either way).
template <class... Batch>
void AppendEdge(EnginePath& path, const EngineEdge& e, bool forward, Batch&... batch) {
    if (forward)
        AppendCurve(path, e.control1.x, e.control1.y, e.control2.x, e.control2.y, e.end.x, e.end.y, batch...);
    else if (g_reversalsAlike && (e.flags & kEdgeLine) == 0)
        AppendReversedCurve(path, EdgeCubic(e), batch...);
    else
        AppendCurve(path, e.control2.x, e.control2.y, e.control1.x, e.control1.y, e.start.x, e.start.y, batch...);
}

// The contour of one walk: its start, then each step's edge in its direction.
template <class... Batch>
void AppendWalk(EnginePath& path, const EngineEdge& start, const std::vector<Candidate>& steps, Batch&... batch) {
    if constexpr (sizeof...(Batch) == 0)
        UPathEngine::MoveTo(&path, start.start.x, start.start.y);
    else
        UPathEngine::MoveTo(path, start.start.x, start.start.y, batch...);
    AppendEdge(path, start, true, batch...);
    for (const Candidate& step : steps)
        AppendEdge(path, *step.edge, step.forward, batch...);
}

// Reused from walk to walk.
std::vector<Candidate>& WalkSteps() {
    static std::vector<Candidate> steps;
    return steps;
}

// The steps of one face walk from `start`, turning by `turn`, each handed
// to `take` (edge and direction) once it is marked. Forward steps set
// `forwardBit`, backward steps the other; with `markOther` a vertex of one
// candidate also marks the other side. Answers whether the walk stopped at
// an excluded edge rather than back at its start.
template <class Take>
bool WalkSteps(EngineEdge& start, int turn, uint32_t forwardBit, uint32_t backwardBit, bool markOther, Take&& take) {
    WalkGuard guard;
    bool forward = true;
    bool single = false;
    EngineEdge* edge = NextEdge(turn, forward, start, single);
    if (markOther && single)
        start.flags |= backwardBit;
    while (!IsExcluded(*edge) && !IsSameEdge(*edge, start)) {
        guard.Step();
        edge->flags |= forward ? forwardBit : backwardBit;
        take(*edge, forward);
        const bool stepForward = forward;
        EngineEdge* next = NextEdge(turn, forward, *edge, single);
        if (markOther && single)
            edge->flags |= stepForward ? backwardBit : forwardBit;
        edge = next;
    }
    return IsExcluded(*edge);
}

// One face walk from `start` (appended forward) into a contour of its own.
// The steps are listed first and then appended, their records in one block;
// the appends read nothing the walk writes. Where the walk fails, what it
// had appended before the failing step is appended first, so an append
// that fails there still raises its own error first. Answers whether the
// walk stopped at an excluded edge.
bool WalkFace(EnginePath* path, EngineEdge& start, int turn, uint32_t forwardBit, uint32_t backwardBit,
              bool markOther) {
    if (!GetSegmentBatches()) {
        // Each step appended as it is made.
        MoveTo(path, start.start.x, start.start.y);
        AppendEdge(*path, start, true);
        return WalkSteps(start, turn, forwardBit, backwardBit, markOther,
                         [&](const EngineEdge& edge, bool forward) { AppendEdge(*path, edge, forward); });
    }
    std::vector<Candidate>& steps = WalkSteps();
    steps.clear();
    bool stopped = false;
    try {
        stopped = WalkSteps(start, turn, forwardBit, backwardBit, markOther,
                            [&](EngineEdge& edge, bool forward) { steps.push_back({&edge, forward}); });
    } catch (...) {
        AppendWalk(CheckPath(path), start, steps);
        throw;
    }
    EnginePath& record = CheckPath(path);
    CSegmentBatch records(int32_t(std::min(steps.size(), size_t(INT32_MAX - 2))) + 2);
    AppendWalk(record, start, steps, records);
    return stopped;
}

bool IsClosed(const EngineContour& contour) {
    return IsSamePoint(contour.lastSegment->end, contour.firstSegment->end);
}

// The walk just made stopped at an excluded edge and left its contour open.
bool LeftOpen(bool stopped, const EnginePath& path) {
    return stopped && path.headContour != nullptr && !IsClosed(*path.headContour);
}

}  // namespace

bool IsLineForm(const EngineCubic& c) {
    return (IsSamePoint(c.c1, c.p3) && IsSamePoint(c.c2, c.p3)) || (IsSamePoint(c.c1, c.p0) && IsSamePoint(c.c2, c.p3)) ||
           (IsSamePoint(c.c1, c.p0) && IsSamePoint(c.c2, c.p0));
}

double HalfPerimeter(const EngineCubic& c) {
    return (Octagonal(c.p0, c.c1) + Octagonal(c.c1, c.c2) + Octagonal(c.c2, c.p3) + Octagonal(c.p3, c.p0)) / 2;
}

FPoint ProbePoint(const EngineCubic& cubic, double radius) {
    if (IsLineForm(cubic))
        return cubic.p0;
    double low = kProbeLow;
    double high = kProbeHigh;
    double middle = (low + high) / 2;
    for (int step = 0; step < kProbeSteps; ++step) {
        middle = (low + high) / 2;
        if (Octagonal(cubic.p3, PointAt(cubic, 1 - middle)) < radius)
            low = middle;
        else
            high = middle;
    }
    return PointAt(cubic, 1 - middle);
}

namespace {

bool g_probesWithinShortLines = true;

// The first pass's radius may reach no farther than the shortest line at
// the vertex: a line is probed at its far end whatever the radius, and a
// curve probed beyond that end may have bent past the line's direction (a
// cut left a line of 0.06 beside a cubic; probed 36 out, the cubic came
// round to the line's other side, and the walk went round a bow-tie).
double CapBesideShortLines(double radius, const EngineCubic& incoming, const EngineCubic* candidates, int count) {
    bool anyCurve = !IsLineForm(incoming);
    double shortestLine = anyCurve ? std::numeric_limits<double>::infinity() : HalfPerimeter(incoming);
    for (int i = 0; i < count; ++i) {
        if (IsLineForm(candidates[i]))
            shortestLine = std::min(shortestLine, HalfPerimeter(candidates[i]));
        else
            anyCurve = true;
    }
    // The pass doubles the radius before its first probe.
    return anyCurve ? std::min(radius, std::max(kMinProbeRadius, shortestLine / 2)) : radius;
}

}  // namespace

void SetProbesWithinShortLines(bool enabled) { g_probesWithinShortLines = enabled; }

int AngularSelect(int turn, const EngineCubic& incoming, const EngineCubic* candidates, int count) {
    double longest = HalfPerimeter(incoming);
    for (int i = 0; i < count; ++i)
        longest = std::max(longest, HalfPerimeter(candidates[i]));
    double radius = std::max(kMinProbeRadius, longest / 10);
    if (g_probesWithinShortLines)
        radius = CapBesideShortLines(radius, incoming, candidates, count);
    const FPoint vertex = incoming.p3;
    int kept = -1;
    for (int pass = 1; pass <= kAngularPasses; ++pass) {
        radius *= 2;
        const FPoint in = ProbePoint(incoming, radius);
        const double ux = double(in.x) - vertex.x, uy = double(in.y) - vertex.y;
        bool ambiguous = false;
        kept = -1;
        int keptRank = 0;
        double vx = 0, vy = 0;
        for (int i = 0; i < count; ++i) {
            const FPoint probe = ProbePoint(candidates[i], radius);
            const double bx = double(probe.x) - vertex.x, by = double(probe.y) - vertex.y;
            int rank = Sign(bx * uy - ux * by);
            const bool bendsBack = bx * ux + by * uy > 0;
            if (bendsBack)
                rank *= 2;
            if (rank == 0 && bendsBack) {
                // Along the incoming edge: undecided at this radius.
                if (pass == kAngularPasses && turn == 1)
                    return i;
                ambiguous = true;
                continue;
            }
            bool take = kept < 0 || (turn == 1 ? rank > keptRank : rank < keptRank);
            if (!take && rank == keptRank) {
                const int s = Sign(bx * vy - vx * by);
                if (s == 0)
                    ambiguous = true;
                take = turn == 1 ? s != 1 : s == 1;
            }
            if (take) {
                kept = i;
                keptRank = rank;
                vx = bx;
                vy = by;
            }
        }
        if (!ambiguous)
            break;
    }
    return kept < 0 ? 0 : kept;
}

EngineEdge* NextEdge(int turn, bool& forward, EngineEdge& edge, bool& single) {
    // The edge that ends at the vertex, and the default continuation.
    EngineEdge& arriving = forward ? edge : *edge.previous;
    const Candidate fallback = forward ? Candidate{edge.next, true} : Candidate{edge.previous, false};
    single = true;
    if (IsExcluded(edge))
        return fallback.edge;
    // No other edge ends there: the fallback, in the walk's direction, is
    // the one candidate, or an excluded edge where the walk stops.
    if (arriving.vertexLink == &arriving)
        return fallback.edge;
    // Most vertices offer one or two candidates: they stay on the stack.
    Candidate inPlace[kInPlaceCandidates];
    std::vector<Candidate> spilled;
    int count = 0;
    auto add = [&](Candidate candidate) {
        if (IsExcluded(*candidate.edge))
            return;
        if (count < kInPlaceCandidates) {
            inPlace[count] = candidate;
        } else {
            if (count == kInPlaceCandidates)
                spilled.assign(inPlace, inPlace + kInPlaceCandidates);
            spilled.push_back(candidate);
        }
        ++count;
    };
    add(fallback);
    WalkGuard guard;
    for (EngineEdge* g = arriving.vertexLink; g != &arriving; g = g->vertexLink) {
        add({g, false});
        if (g->next != &edge)
            add({g->next, true});
        guard.Step();
    }
    const Candidate* candidates = count > kInPlaceCandidates ? spilled.data() : inPlace;
    if (count == 0)
        return fallback.edge;  // excluded: the walk stops there
    single = count == 1;
    if (count == 1) {
        forward = candidates[0].forward;
        return candidates[0].edge;
    }
    // Every cubic written to end at the vertex.
    const EngineCubic incoming = forward ? EdgeCubic(edge) : Reversed(EdgeCubic(edge));
    std::vector<EngineCubic> cubics(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Candidate& c = candidates[size_t(i)];
        cubics[size_t(i)] = c.forward ? Reversed(EdgeCubic(*c.edge)) : EdgeCubic(*c.edge);
        CanonicalLine(cubics[size_t(i)]);
    }
    EngineCubic canonicalIncoming = incoming;
    CanonicalLine(canonicalIncoming);
    const Candidate& chosen = candidates[size_t(AngularSelect(turn, canonicalIncoming, cubics.data(), count))];
    forward = chosen.forward;
    return chosen.edge;
}

EnginePath* WalkFaces(EngineGraph& graph, int32_t* openWalks) {
    int32_t open = 0;
    EnginePath* path = NewPath();
    try {
        EngineRing* ring = graph.firstRing;
        int32_t ringsLeft = GetRebuildState().liveRings;
        do {
            WalkGuard guard;
            EngineEdge* e = ring->firstEdge;
            do {
                if ((e->flags & (kEdgeFirstSideWalked | kEdgeExcluded)) == 0) {
                    e->flags |= kEdgeFirstSideWalked;
                    if (LeftOpen(WalkFace(path, *e, 1, kEdgeFirstSideWalked, kEdgeSecondSideWalked, true), *path))
                        open += open < INT32_MAX;
                }
                if ((e->flags & (kEdgeSecondSideWalked | kEdgeExcluded)) == 0) {
                    e->flags |= kEdgeSecondSideWalked;
                    if (LeftOpen(WalkFace(path, *e, 0, kEdgeSecondSideWalked, kEdgeFirstSideWalked, false), *path))
                        open += open < INT32_MAX;
                }
                e = e->next;
                guard.Step();
            } while (e != ring->firstEdge);
            ring = ring->next;
            if (--ringsLeft < 0)
                RaiseError(kErrBrokenGraph);
        } while (ring != graph.firstRing);
    } catch (...) {
        DisposePathQuietly(path);
        throw;
    }
    if (openWalks != nullptr)
        *openWalks = open;
    return path;
}

namespace {

// Unlinks every contour the test picks and returns its records to the arena.
template <class Pick>
void RemoveContours(EnginePath& path, Pick&& pick) {
    EngineContour** link = &path.headContour;
    while (*link != nullptr) {
        EngineContour* contour = *link;
        if (!pick(*contour)) {
            link = &contour->next;
            continue;
        }
        *link = contour->next;
        --path.contourCount;
        FreeContourRecords(contour);
    }
}

}  // namespace

namespace {

bool g_areaOrientation = true;
int64_t g_areaOrientations = 0;

}  // namespace

void SetAreaOrientation(bool enabled) { g_areaOrientation = enabled; }

void SetReversalsStoredAlike(bool enabled) { g_reversalsAlike = enabled; }

int64_t AreaOrientations() { return g_areaOrientations; }

void DropOpenContours(EnginePath& path) {
    RemoveContours(path, [](const EngineContour& contour) { return !IsClosed(contour); });
}

// Each contour's orientation is found once: reversed, a contour is sampled
// at other segments, and a second look could disagree with the first. Side
// samples cannot tell the inside of spikes or slivers narrower than their
// offset; such a contour is oriented by its signed area where that holds.
void OrientContours(EnginePath& path) {
    std::vector<const EngineContour*> undetermined;
    for (EngineContour* contour = path.headContour; contour != nullptr; contour = contour->next) {
        int orientation = ContourOrientation(*contour);
        if (orientation == 1 && g_areaOrientation) {
            orientation = AreaOrientation(*contour);
            g_areaOrientations += orientation != 1;
        }
        if (orientation == 0)
            ReverseContour(*contour);
        else if (orientation == 1)
            undetermined.push_back(contour);
    }
    if (undetermined.empty())
        return;
    std::sort(undetermined.begin(), undetermined.end());
    RemoveContours(path, [&](const EngineContour& contour) {
        return std::binary_search(undetermined.begin(), undetermined.end(), &contour);
    });
}

// Samples every k-th segment: side point two inside and one outside counts
// +1, the opposite -1. An undecided sample while k > 1 restarts with every
// segment; undecided samples at k = 1 are not counted. Placed samples are
// asked two at a time, their four windings in one walk of the contour.
int ContourOrientation(const EngineContour& contour) {
    if (contour.segmentCount < 2)
        return 1;
    const CContourWinding own(contour);
    int32_t step = std::max(1, contour.segmentCount / 2);
    int32_t sum = 0;
    int32_t samples = 0;
    bool restart = true;
    // Counts a sample; false when it restarts the walk.
    const auto count = [&](bool placed, int16_t windingTwo, int16_t windingOne) {
        const bool twoInside = windingTwo != 0;
        const bool oneInside = windingOne != 0;
        if (placed && twoInside != oneInside) {
            sum += twoInside ? 1 : -1;
            ++samples;
        } else if (step > 1) {
            step = 1;
            restart = true;
            return false;
        }
        return true;
    };
    // Points two and one of a placed sample waiting for the next one, and of
    // that next one.
    FPoint points[4];
    bool held = false;
    // Counts the held sample alone.
    const auto countHeld = [&]() {
        if (!held)
            return true;
        held = false;
        int16_t windingTwo = 0, windingOne = 0;
        own.Windings(points[0], points[1], windingTwo, windingOne);
        return count(true, windingTwo, windingOne);
    };
    // The last segment that can be due: a sample falls due at every k-th
    // index and passes on over points, so none is due past the last.
    const int32_t lastIndex = contour.segmentCount - 2;
    while (restart) {
        restart = false;
        sum = 0;
        samples = 0;
        held = false;
        FPoint before = contour.firstSegment->end;
        int32_t index = 0;
        int32_t untilDue = 0;  // index % step counted down
        bool pending = true;   // the next segment is due for a sample
        for (const EngineSegment* segment = contour.firstSegment->next; segment != nullptr; segment = segment->next) {
            const bool due = untilDue == 0;
            untilDue = due ? step - 1 : untilDue - 1;
            pending = pending || due;
            ++index;
            if (!pending) {
                // No later index is due when the next due one lies past the last.
                if (index + untilDue > lastIndex)
                    break;
                before = segment->end;
                continue;
            }
            const EngineCubic cubic = {before, segment->control1, segment->control2, segment->end};
            before = segment->end;
            if (IsSamePoint(cubic.p3, cubic.p0) && IsSamePoint(cubic.c1, cubic.c2))
                continue;  // a point: the next segment takes the sample
            pending = false;
            FPoint one, two;
            if (!SidePoints(cubic, one, two, 0.5f, 0.0f)) {
                if (!countHeld() || !count(false, 0, 0))
                    break;
                continue;
            }
            const int first = held ? 2 : 0;
            points[first] = two;
            points[first + 1] = one;
            held = !held;
            if (held)
                continue;
            int16_t windings[4];
            own.Windings(points, windings);
            if (!count(true, windings[0], windings[1]) || !count(true, windings[2], windings[3]))
                break;
        }
        if (!restart)
            countHeld();
    }
    if (samples == 0 || std::abs(sum) != samples)
        return 1;
    return sum < 0 ? 0 : 2;
}

// The walk's contours do not cross themselves, so the sign of the area is
// their orientation. Their ends are the graph's, already snapped; one that
// covers no more than a snap distance squared is a dot, and an area within
// the rounding of its sum (a line walked there and back) is none at all.
// Measured from the first end, the products of coordinate differences are
// near exact in doubles.
int AreaOrientation(const EngineContour& contour) {
    if (contour.segmentCount < 2)
        return 1;
    const FPoint origin = contour.firstSegment->end;
    struct Offset {
        double x, y;
    };
    const auto from = [&](FPoint p) { return Offset{double(p.x) - origin.x, double(p.y) - origin.y}; };
    // Twenty times the area: a cubic's share weighs the cross products of
    // its four points 6, 3, 1, 3, 3, 6; lines in either form come to their
    // chord's.
    double area20 = 0;
    double magnitude = 0;
    int32_t terms = 0;
    const auto add = [&](double weight, Offset a, Offset b) {
        const double term = weight * (a.x * b.y - a.y * b.x);
        area20 += term;
        magnitude += std::fabs(term);
    };
    FPoint before = origin;
    for (const EngineSegment* segment = contour.firstSegment->next; segment != nullptr; segment = segment->next) {
        const Offset p0 = from(before), p1 = from(segment->control1), p2 = from(segment->control2),
                     p3 = from(segment->end);
        add(6, p0, p1);
        add(3, p0, p2);
        add(1, p0, p3);
        add(3, p1, p2);
        add(3, p1, p3);
        add(6, p2, p3);
        terms += 6;
        before = segment->end;
    }
    const double rounding = 4 * terms * std::numeric_limits<double>::epsilon() * magnitude / 20;
    const double area = area20 / 20;
    if (!(std::fabs(area) > std::max(rounding, kSnapDistance * kSnapDistance)))
        return 1;
    // Winding +1 inside goes round with a negative cross-product sum.
    return area < 0 ? 2 : 0;
}

// The records are relinked in reverse: each keeps its end and takes the
// controls of the segment that followed it, swapped; the old last record
// becomes the start record.
void ReverseContour(EngineContour& contour) {
    EngineSegment* previous = nullptr;
    EngineSegment* record = contour.firstSegment;
    while (record != nullptr) {
        EngineSegment* follower = record->next;
        if (follower != nullptr) {
            const bool followerIsLine =
                IsSamePoint(follower->control2, follower->end) && IsSamePoint(follower->control1, follower->control2);
            if (followerIsLine) {
                record->control1 = record->end;
                record->control2 = record->end;
            } else {
                record->control1 = follower->control2;
                record->control2 = follower->control1;
            }
        } else {
            record->control1 = record->end;
            record->control2 = record->end;
        }
        record->next = previous;
        previous = record;
        record = follower;
    }
    std::swap(contour.firstSegment, contour.lastSegment);
    contour.spareRecords = 0;
}

}  // namespace UPathEngine
