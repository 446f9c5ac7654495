#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "framework/geometry/geometry_types.h"
#include "geometry/path_graph.h"
#include "geometry/path_records.h"

// Winding numbers and the classification of graph edges by them. The
// winding of a point counts the half-crossings of the outline with the ray
// from the point towards decreasing x; a positively oriented contour (the
// square (0,0) (0,10) (10,10) (10,0)) has winding +1 inside.
namespace UPathEngine {

// Walk modes: how a winding number decides inside.
constexpr int kWalkNonZero = 0;       // w != 0
constexpr int kWalkEvenOdd = 1;       // w odd
constexpr int kWalkIntersection = 2;  // w > 1
constexpr int kWalkUnion = 3;         // w > 0
constexpr int kWalkExactlyOnce = 4;   // w == 1

// Any other mode is never inside.
bool IsInside(int16_t winding, int mode);

// The sum over the contours whose bounds hold the point (edges included).
int16_t PathWinding(EnginePath* path, float x, float y);
// 0 outside the contour's bounds; otherwise its half-crossings / 2, rounded
// towards zero. Saturates at the ends of the 16-bit range.
int16_t ContourWinding(const EngineContour& contour, float x, float y);
// ContourWinding at each of `count` points, up to four points a walk.
void ContourWindingsAt(const EngineContour& contour, const FPoint* points, size_t count, int16_t* windings);
// Adds the half-crossings of one cubic to `halves`: pieces are halved down
// to depth 17, and a piece whose ends lie within 0.0025 counts as its chord.
void SegmentCrossings(const EngineCubic& cubic, float x, float y, int32_t& halves, int depth);

// The greatest float not above d, and the least not below it (NaN for NaN):
// a float m compares with them as with d itself, m > d exactly where
// m > FloatAtMost(d), m <= d where m <= FloatAtMost(d), m >= d where
// m >= FloatAtLeast(d) and m < d where m < FloatAtLeast(d).
inline float FloatAtMost(double d) {
    constexpr double kMost = std::numeric_limits<float>::max();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    if (d > kMost)
        return d == double(kInfinity) ? kInfinity : float(kMost);
    if (d < -kMost)
        return -kInfinity;
    const float f = float(d);  // in range: rounds to a neighbour
    if (!(double(f) > d))
        return f;
    // The float below: one step of the bit pattern away from zero when
    // negative, towards it when positive, the least negative below a zero.
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    return std::bit_cast<float>(f > 0 ? bits - 1 : f < 0 ? bits + 1 : 0x80000001u);
}
inline float FloatAtLeast(double d) { return -FloatAtMost(-d); }

// The winding numbers of one path, answered through an index of its
// segments by their y range: a ray meets only the segments whose control
// points span its height, found in time logarithmic in the segment count,
// whichever contour they belong to; a contour the ray meets nothing of costs
// nothing. Gives what PathWinding gives on the path as it was when the index
// was built; the index keeps copies and does not follow later changes.
// Queries share scratch space, so one index answers one query at a time.
class CWindingIndex {
public:
    // 8199 when the index cannot be allocated; 8200 for a bad handle.
    explicit CWindingIndex(EnginePath* path);
    // One contour: gives what ContourWinding gives.
    explicit CWindingIndex(const EngineContour& contour);
    // The index of the path PathFromGraph would make of the graph, made
    // straight from its rings: each edge conditioned as that path's appends
    // would store it, without the path's records.
    explicit CWindingIndex(const EngineGraph& graph);
    int16_t Winding(float x, float y) const;
    // Winding at both points; two points in one band of a path of few
    // contours share one walk along it.
    void Windings(FPoint a, FPoint b, int16_t& windingA, int16_t& windingB) const;
    // The winding at a point of double precision, where straight segments
    // answer the ray exactly (where they cross its height, against x) and
    // curves as Winding does: right however near a line the point lies, for
    // points clear of the curves by more than the chord tolerance.
    int16_t WindingBesideLines(double x, double y) const;
    // Every segment is straight once canonical: WindingBesideLines is exact
    // wherever it is asked.
    bool HoldsOnlyLines() const { return m_onlyLines; }
    // Made from a graph whose every edge was stored whole and unchanged: the
    // segments are the graph's edges, which meet only at their ends.
    bool HoldsGraphAsItIs() const { return m_asGraph; }
    // Made from a graph, every ring stored as a contour that ends exactly
    // where it starts.
    bool ClosesEveryRing() const { return m_asGraph && m_ringsClose; }
    // Calls visit(cubic) for every segment whose control box meets the box
    // (closed), found through the tree by its y range.
    template <class Visit>
    void ForEachInBox(const EngineBounds& box, Visit&& visit) const {
        auto cubicOnly = [&](const EngineCubic& cubic, bool) { visit(cubic); };
        ForEachLineInBox(box, cubicOnly);
    }
    // The same, calling visit(cubic, straight) with whether the segment is
    // straight once canonical.
    template <class Visit>
    void ForEachLineInBox(const EngineBounds& box, Visit&& visit) const {
        if (m_bandCount > 0)
            VisitBands(box, visit);
        else if (m_root >= 0)
            VisitBox(m_root, box, visit);
    }

private:
    struct Entry {
        float minY, maxY, minX, maxX;
        EngineCubic cubic;
        int32_t contour;  // in m_contours
        bool straight;    // controls on their own ends once canonical
    };
    // A centred interval tree over all entries: a node holds the entries
    // whose y range contains its centre, sorted by low end and by high end;
    // the entries wholly below or above it go to its children.
    struct Node {
        float centre;
        int32_t byLow, byHigh, count;  // ranges in m_order
        int32_t below, above;          // child nodes, -1 for none
    };

    // Lines only, and few enough that no contour's half-crossings reach the
    // clamp of a sum (a line adds at most two): the order in which entries
    // are summed cannot matter, and the entries are listed instead in bands
    // of equal height, each entry in every band its y range meets.
    static constexpr size_t kMostBandedEntries = 16384;
    // The band holding y; monotone in y, so an entry holding y is listed in
    // the band of y. NaN (a NaN or infinite height, or infinite extents
    // that leave no scale) goes to the first band, which a query of a
    // height the bands hold then walks whole.
    int32_t BandOf(double y) const {
        const double at = (y - m_bandBase) * m_bandScale;
        return !(at > 0) ? 0 : at >= m_bandTop ? m_bandCount - 1 : int32_t(at);
    }
    // Each band lists its entries by minX (NaN first, and turned away by
    // the box test), so a walk along one ends at the first entry starting
    // right of what it asks.
    template <class Visit>
    void VisitBands(const EngineBounds& box, Visit& visit) const {
        if (!(box.maxY >= m_bandLow && box.minY <= m_bandHigh))
            return;
        const int32_t first = BandOf(std::max(box.minY, m_bandLow));
        const int32_t last = BandOf(std::min(box.maxY, m_bandHigh));
        for (int32_t band = first; band <= last; ++band) {
            int32_t i = m_bandStart[size_t(band)];
            const int32_t end = m_bandStart[size_t(band) + 1];
            // Entries whose right ends all lie left of the box fail its test;
            // the running ends only grow, so halving finds the first that
            // reaches the box, without a branch on any comparison (the data
            // decides them, which a predictor cannot learn).
            if (m_bandReach != nullptr) {
                const float* base = m_bandReach.get() + i;
                for (int32_t n = end - i; n > 1;) {
                    const int32_t half = n / 2;
                    base += half & -int32_t(base[half - 1] < box.minX);
                    n -= half;
                }
                i = int32_t(base - m_bandReach.get());
                if (i < end)
                    i += int32_t(*base < box.minX);
            }
            for (; i < end; ++i) {
                const Entry& entry = m_entries[size_t(m_bandList[size_t(i)])];
                if (entry.minX > box.maxX)
                    break;
                if (!(entry.maxX >= box.minX && entry.minY <= box.maxY && entry.maxY >= box.minY &&
                      entry.minX <= box.maxX))
                    continue;
                // Once, in the first band both the entry and the box meet.
                if (band > first && BandOf(entry.minY) < band)
                    continue;
                visit(entry.cubic, entry.straight);
            }
        }
    }
    void BuildBands();
    template <class Visit>
    void VisitBox(int32_t node, const EngineBounds& box, Visit& visit) const {
        const Node& n = m_nodes[size_t(node)];
        auto offer = [&](const Entry& entry) {
            if (entry.minX <= box.maxX && entry.maxX >= box.minX && entry.minY <= box.maxY && entry.maxY >= box.minY)
                visit(entry.cubic, entry.straight);
        };
        if (box.maxY < n.centre) {
            for (int32_t i = n.byLow; i < n.byLow + n.count && m_order[size_t(i)].minY <= box.maxY; ++i)
                offer(m_order[size_t(i)]);
            if (n.below >= 0)
                VisitBox(n.below, box, visit);
        } else if (box.minY > n.centre) {
            for (int32_t i = n.byHigh; i < n.byHigh + n.count && m_order[size_t(i)].maxY >= box.minY; ++i)
                offer(m_order[size_t(i)]);
            if (n.above >= 0)
                VisitBox(n.above, box, visit);
        } else {
            for (int32_t i = n.byLow; i < n.byLow + n.count; ++i)
                offer(m_order[size_t(i)]);
            if (n.below >= 0)
                VisitBox(n.below, box, visit);
            if (n.above >= 0)
                VisitBox(n.above, box, visit);
        }
    }
    // Sums halvesOf(entry, held) per contour over the entries whose y range
    // holds y and whose left end lies left of x, rounding each contour's own
    // sum; `held` is std::true_type where that range was tested already.
    template <class Halves>
    int16_t Sum(double x, double y, Halves&& halvesOf) const;
    // What Winding counts for one entry whose y range holds y.
    static int32_t WindingHalves(const Entry& entry, float x, float y);
    void AddContour(const EngineContour& contour);
    // `hasSegments`: whether the contour made last holds a segment (true
    // before the first); a ring after one without takes its place.
    void AddRing(const EngineRing& ring, bool& hasSegments);
    void AddEntry(const EngineCubic& cubic);
    // AddEntry for a line form: both controls equal to the end.
    void AddLineEntry(const EngineCubic& line);
    struct BuildScratch {
        std::vector<float> middles;
        std::vector<int32_t> here, above;
    };
    // The subtree over the ids, which it reorders.
    int32_t Build(int32_t* ids, size_t count, BuildScratch& scratch);
    // Builds the tree or the bands over the entries added and readies the
    // scratch space.
    void Finish();

    std::vector<Entry> m_entries;
    std::vector<Node> m_nodes;
    std::vector<Entry> m_order;  // each node's entries by low end, then by high end, copied to be read in a row
    std::vector<EngineBounds> m_contours;
    int32_t m_root = -1;  // -1 for a path without segments
    // The bands, when they stand in for the tree (m_entries kept then):
    // band b lists m_bandList[m_bandStart[b] .. m_bandStart[b + 1]), by
    // minX, NaN first, in the entries' order where equal.
    int32_t m_bandCount = 0;
    double m_bandTop = 0;  // m_bandCount - 1
    double m_bandBase = 0, m_bandScale = 0;
    float m_bandLow = 0, m_bandHigh = 0;  // the entries' y extent
    std::vector<int32_t> m_bandStart, m_bandList;
    // Per listing, the greatest maxX of its band's listings up to it (NaN
    // passed over); empty where box walks do not skip by it.
    std::unique_ptr<float[]> m_bandReach;
    bool m_onlyLines = true;
    bool m_asGraph = false;
    bool m_ringsClose = true;
    // Per contour, the half-crossings of the query in progress and whether
    // it is listed in m_touched; all clear between queries. m_touched is
    // reserved for every contour, so a query allocates nothing.
    mutable std::vector<int32_t> m_halves;
    mutable std::vector<uint8_t> m_listed;
    mutable std::vector<int32_t> m_touched;
};

// The winding numbers of one contour, as ContourWinding gives them: summed
// straight from its segments for the first few points asked, which is all
// most contours are asked, and through an index once more are.
class CContourWinding {
public:
    explicit CContourWinding(const EngineContour& contour) : m_contour(contour) {}
    int16_t Winding(float x, float y) const;
    // Winding at both points; two direct queries share one walk.
    void Windings(FPoint a, FPoint b, int16_t& windingA, int16_t& windingB) const;
    // Winding at four points; four direct queries share one walk.
    void Windings(const FPoint (&points)[4], int16_t (&windings)[4]) const;

private:
    static constexpr int kDirectQueries = 12;
    const EngineContour& m_contour;
    mutable int m_asked = 0;
    mutable std::optional<CWindingIndex> m_index;
};

// How far, as a fraction of `offset`, the side points at t can go before
// the way from the cubic to them crosses another segment of the path: a
// sample beyond that judges the side of a neighbour instead. Crossings
// nearer the cubic than `ignored` do not count, nor does a segment with
// the cubic's own ends (the cubic itself, a twin retracing it). Only the
// way to `two` when `secondOnly`. 1 when clear or when no points place.
double SideClearance(const EngineCubic& cubic, const CWindingIndex& path, float t, float offset, double ignored,
                     bool secondOnly);
// SideClearance with `secondOnly` at two offsets, from one cut of the cubic
// and one walk of the index over both ways: clear[i] as SideClearance at
// offsets[i] (each way judged by the segments its own box meets).
void SideClearances(const EngineCubic& cubic, const CWindingIndex& path, float t, const float (&offsets)[2],
                    double ignored, double (&clear)[2]);
// A crossing this near a cubic is the cubic's own point, rounded.
constexpr double kOwnPointReach = 0.0025 / 100;

// Two points beside the cubic at t, `offset` (at least 0.0025) away: `two`
// lies on the side a positively oriented contour has inside. False when the
// direction at t is too short to place them.
bool SidePoints(const EngineCubic& cubic, FPoint& one, FPoint& two, float t, float offset);
// The side points at t at two offsets, from one split of the cubic: pair i
// as SidePoints places it at offsets[i], placed[i] what it returns.
void SidePoints(const EngineCubic& cubic, float t, const float (&offsets)[2], FPoint (&one)[2], FPoint (&two)[2],
                bool (&placed)[2]);
// How far beside a segment nesting samples the winding of the face it bounds.
constexpr float kFaceSampleOffset = float(2 * kEngineEpsilon);

// Consecutive straight edges through a point of degree two share their faces
// there where nothing crosses them, and classification hands the winding
// beside one to the next instead of casting another ray (on by default),
// only between edges the splitting left no crossing on, in a graph whose
// splitting settled. Tests turn it off to compare, and turn the guard off
// to show what it keeps out.
void SetSideCarry(bool enabled);
void SetSideCarryGuard(bool enabled);
// In a settled graph of lines, the carry also runs through points where
// other edges meet, stepping the winding by the edges it turns past there
// (on by default). Tests turn it off to compare.
void SetVertexCarry(bool enabled);

// With an audit set, classification also casts the ray beside every edge
// that takes a carried winding, and counts those where the two differ
// (tests only; null turns it off).
struct SideCarryAudit {
    int64_t carried = 0;     // edges that took a carried winding
    int64_t mismatched = 0;  // of them, where the ray counts otherwise
    int64_t throughVertex = 0;  // of them, handed on through a point where other edges meet
    // When set, shown every straight edge judged exactly: the point beside
    // its middle on its left the winding stands for, the winding taken there
    // (carried or cast) and the ray's count, so a test can judge both by its
    // own exact count over the index's segments.
    void (*observe)(void* context, const CWindingIndex& splitPath, const EngineEdge& edge, double x, double y,
                    int16_t taken, int16_t cast) = nullptr;
    void* context = nullptr;
};
void SetSideCarryAudit(SideCarryAudit* audit);

// Indexes of few lines list them in bands of y instead of the tree (on by
// default); the answers are the same. Tests turn it off to compare.
void SetWindingBands(bool enabled);
// Box queries on bands skip the listings left of the box by each band's
// running right end (on by default); the visits are the same, in the same
// order. Tests turn it off to compare.
void SetWindingBandSkips(bool enabled);

// ContourWinding (and a contour's direct windings) answers a line without
// halving it where the halving is decided from the start (on by default);
// the answers are the same. Tests turn it off to compare.
void SetContourLineChords(bool enabled);

// CWindingIndex::Windings walks a band once for two points in it (on by
// default); the answers are the same. Tests turn it off to compare.
void SetPairedWindings(bool enabled);

// Marks every edge of the graph that bounds nothing under the walk mode, or
// duplicates a kept edge, as excluded, judging by the split path's winding.
// Runs the abort check once per ring.
void ClassifyEdges(EngineGraph& graph, int mode, EnginePath* splitPath);
// The same through an index of the split path the caller keeps. `careful`
// judges curved edges only by samples with no other edge between them and
// the edge (slower; asked again where the kept edges do not close).
void ClassifyEdges(EngineGraph& graph, int mode, const CWindingIndex& splitPath, bool careful = false);
// Clears what classification and the face walk left on the edges, so that
// the graph can be classified and walked again (classification clears its
// duplicate marks itself).
void ClearWalkMarks(EngineGraph& graph);

}  // namespace UPathEngine
