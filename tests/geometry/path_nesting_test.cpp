#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../../bench/geometry/path_bench_shapes.h"
#include "framework/code_of.h"
#include "geometry/path_faces.h"
#include "geometry/path_nesting_reference.h"
#include "geometry/path_random_harness.h"
#include "geometry/path_test_support.h"
#include "geometry/path_winding.h"

namespace {

using namespace UPathEngine;

struct Pt {
    float x, y;
};
using Outline = std::vector<Pt>;

// A path whose contour list holds the outlines in the order given (each
// contour drawn goes to the front, so they are drawn last first). An
// outline marked open is left unclosed.
EnginePath* PathOfOutlines(const std::vector<Outline>& outlines, const std::vector<bool>& open = {}) {
    EnginePath* path = NewPath();
    for (size_t i = outlines.size(); i-- > 0;) {
        const Outline& o = outlines[i];
        MoveTo(path, o[0].x, o[0].y);
        for (size_t k = 1; k < o.size(); ++k)
            LineTo(path, o[k].x, o[k].y);
        if (i >= open.size() || !open[i])
            ClosePath(path);
    }
    return path;
}

// The square of corner (x, y) and side s in the positive orientation.
Outline Square(float x, float y, float s) { return {{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}}; }

// Walks both trees side by side: the same contour, winding and touched mark
// at every node, the same children in the same order, links that agree.
void ExpectSameNodes(const EngineTreeNode& ours, const EngineTreeNode& plain, size_t& nodes) {
    ++nodes;
    ASSERT_EQ(ours.contour, plain.contour);
    EXPECT_EQ(ours.winding, plain.winding);
    EXPECT_EQ(ours.touched, plain.touched);
    const EngineTreeNode* a = ours.firstChild;
    const EngineTreeNode* b = plain.firstChild;
    const EngineTreeNode* before = nullptr;
    for (; a != nullptr && b != nullptr; before = a, a = a->nextSibling, b = b->nextSibling) {
        ASSERT_EQ(a->parent, &ours);
        ASSERT_EQ(a->previousSibling, before);
        ExpectSameNodes(*a, *b, nodes);
    }
    ASSERT_EQ(a == nullptr, b == nullptr) << "one sibling list is longer";
}

// The engine's tree and the plain one over the same contours: the same
// tree, or the same error from both.
void ExpectSameTree(EnginePath* output, EnginePath* split) {
    const CWindingIndex index(split);
    EngineTreeNode* root = nullptr;
    const uint32_t code = CodeOf([&] { root = BuildContainmentTree(index, *output); });
    std::optional<path_reference::CPlainContainmentTree> plain;
    const uint32_t plainCode = CodeOf([&] { plain.emplace(index, *output); });
    ASSERT_EQ(code, plainCode);
    if (code == 0) {
        size_t nodes = 0;
        ExpectSameNodes(*root, plain->Root(), nodes);
        EXPECT_EQ(nodes, size_t(output->contourCount) + 1);
    }
    FreeTree();
}

// Relations worked by hand from the corner test (lines probe at their far
// ends; positive contours turn so that a convex corner's cross is 1) and
// from the start points where no vertex is shared.
TEST(ContourRelation, MatchesHandValues) {
    const Outline kS = Square(0, 0, 10);
    const struct {
        Outline a, b;
        int want;
        const char* why;
    } kCases[] = {
        {kS, Square(20, 0, 5), 0, "boxes apart"},
        {kS, Square(2, 2, 2), 6, "b inside a, no vertex shared: b's start lies inside a"},
        {Square(2, 2, 2), kS, 4, "a inside b, no vertex shared"},
        {Square(0, 0, 1), Square(1, 0, 1), 2, "side by side on one edge: no edge enters the other's corner"},
        {kS, kS, 1, "the same outline: every compared pair of segments coincides"},
        {kS, {{0, 0}, {1, 3}, {3, 1}}, 7, "b inside a from a shared corner: b's edge enters a's corner"},
        {{{0, 0}, {1, 3}, {3, 1}}, kS, 5, "a inside b from a shared corner"},
        {kS, {{0, 0}, {-1, 3}, {3, 1}}, 3, "each enters the other's corner: crossing"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EnginePath* path = PathOfOutlines({c.a, c.b});
        const EngineContour& a = *path->headContour;
        const EngineContour& b = *path->headContour->next;
        EXPECT_EQ(ContourRelation(a, b), c.want);
        EXPECT_EQ(path_reference::plain_relation::Relation(a, b), c.want);
        DisposePath(path);
    }
    DisposeAll();
}

// A point repeated in an outline is a segment that stays there (the
// degenerate-segment rules, which would drop it, are off). It has no
// direction, so a corner at that vertex is the one of the lines around it
// and each relation is the one worked by hand for the outlines without it:
// the triangle's edges from (0, 0) run inside the square's corner there and
// the square's edges outside the triangle's.
TEST(ContourRelation, SegmentsStayingAtASharedVertexTakeNoPart) {
    const Outline kS = Square(0, 0, 10);
    const Outline kSEnd = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}, {0, 0}};
    const Outline kSStart = {{0, 0}, {0, 0}, {0, 10}, {10, 10}, {10, 0}};
    const struct {
        Outline a, b;
        int want;
        const char* why;
    } kCases[] = {
        {kS, {{0, 0}, {1, 3}, {3, 1}, {0, 0}, {0, 0}}, 7, "b inside a, b stays at the vertex after arriving"},
        {kS, {{0, 0}, {0, 0}, {1, 3}, {3, 1}}, 7, "b inside a, b stays at the vertex before leaving"},
        {kS, {{1, 3}, {3, 1}, {0, 0}, {0, 0}}, 7, "b inside a, b stays at a vertex that is not its start"},
        {kS, {{1, 3}, {3, 1}, {0, 0}, {0, 0}, {0, 0}}, 7, "b inside a, two such segments in a row"},
        {kS, {{1, 3}, {0, 0}, {0, 0}, {3, 1}}, 3,
         "the triangle turned the other way: its corner at (0, 0) is the reflex one, which the square's edges enter"},
        {kSEnd, {{0, 0}, {1, 3}, {3, 1}}, 7, "b inside a, a stays at the vertex"},
        {kSStart, {{0, 0}, {0, 0}, {1, 3}, {3, 1}}, 7, "b inside a, both stay at the vertex"},
        {{{0, 0}, {1, 3}, {3, 1}, {0, 0}, {0, 0}}, kS, 5, "a inside b, a stays at the vertex"},
        {{{0, 0}, {1, 3}, {3, 1}}, kSStart, 5, "a inside b, b stays at the vertex"},
        {kSEnd, {{0, 0}, {-1, 3}, {3, 1}}, 3, "crossing at the vertex stays crossing"},
        {Square(0, 0, 1), {{1, 0}, {1, 1}, {2, 1}, {2, 0}, {1, 0}, {1, 0}}, 2,
         "side by side on one edge, one staying at a shared corner"},
    };
    SetDegenerateSegmentRules(false);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EnginePath* path = PathOfOutlines({c.a, c.b});
        const EngineContour& a = *path->headContour;
        const EngineContour& b = *path->headContour->next;
        // The repeated point made a segment that stays put.
        size_t staying = 0;
        for (const EngineContour* contour : {&a, &b})
            for (const EngineSegment* s = contour->firstSegment; s->next != nullptr; s = s->next)
                staying += IsSamePoint(s->end, s->next->end) && IsSamePoint(s->next->control1, s->end) &&
                                   IsSamePoint(s->next->control2, s->end)
                               ? 1
                               : 0;
        ASSERT_GT(staying, 0u);
        EXPECT_EQ(ContourRelation(a, b), c.want);
        EXPECT_EQ(ContourRelation(b, a), c.want == 7 ? 5 : (c.want == 5 ? 7 : c.want));
        EXPECT_EQ(path_reference::plain_relation::Relation(a, b), c.want);
        DisposePath(path);
    }
    SetDegenerateSegmentRules(true);
    DisposeAll();
}

// Random outlines with vertices on a coarse lattice: shared vertices,
// coincident edges, equal and reversed contours, pinches, crossings, some
// left open, each set in random order.
std::vector<Outline> LatticeOutlines(std::mt19937& random, std::vector<bool>& open) {
    const int count = 2 + int(random() % 60);
    std::vector<Outline> outlines;
    open.clear();
    auto lattice = [&](int most) { return float(int(random() % uint32_t(most + 1))); };
    for (int i = 0; i < count; ++i) {
        const int kind = int(random() % 6);
        if (kind == 0 && !outlines.empty()) {
            Outline copy = outlines[random() % outlines.size()];
            if (random() % 2)
                std::reverse(copy.begin(), copy.end());
            std::rotate(copy.begin(), copy.begin() + ptrdiff_t(random() % copy.size()), copy.end());
            outlines.push_back(copy);
        } else if (kind == 1) {
            const float x = lattice(8), y = lattice(8);
            outlines.push_back(Square(x, y, 1 + lattice(8)));
        } else if (kind == 2) {  // a pinch: two triangles through one point
            const float x = lattice(8), y = lattice(8);
            outlines.push_back({{x, y}, {x - 1, y + 2}, {x + 1, y + 2}, {x, y}, {x + 1, y - 2}, {x - 1, y - 2}});
        } else {
            Outline o;
            const int n = 3 + int(random() % 4);
            for (int k = 0; k < n; ++k)
                o.push_back({lattice(10), lattice(10)});
            outlines.push_back(o);
        }
        open.push_back(random() % 16 == 0);
    }
    return outlines;
}

TEST(ContainmentTree, LatticeSetsMatchThePlainBuild) {
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<bool> open;
        const std::vector<Outline> outlines = LatticeOutlines(random, open);
        EnginePath* path = PathOfOutlines(outlines, open);
        ExpectSameTree(path, path);
        DisposeAll();
    }
}

// Wedges around one point, every one passing it (some twice, as a bow tie
// pinched there, some doubled), inside a square that passes it too: each
// pair meets at that point among all the others' visits of it.
TEST(ContainmentTree, FansThroughOnePointMatchThePlainBuild) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<Outline> outlines = {{{0, 0}, {0, 20}, {20, 20}, {20, 0}}};
        const int wedges = 3 + int(random() % 40);
        for (int i = 0; i < wedges; ++i) {
            const float a = float(i) / float(wedges), b = (float(i) + 0.8f) / float(wedges);
            const Pt near = {20 * a, 20}, far = {20 * b, 20};
            if (random() % 4 == 0)
                outlines.push_back({{0, 0}, near, far, {0, 0}, {far.y * 0.5f, far.x * 0.5f}, {near.y * 0.5f, near.x * 0.5f}});
            else
                outlines.push_back({{0, 0}, near, far});
            if (random() % 5 == 0)
                outlines.push_back(outlines.back());
        }
        std::shuffle(outlines.begin(), outlines.end(), random);
        EnginePath* path = PathOfOutlines(outlines);
        ExpectSameTree(path, path);
        DisposeAll();
    }
}

// Nested squares in random order, some sharing a corner or a side with the
// square around them, with equal squares among them, and cells touching
// one another inside: chains of nodes found inside a new outline, which
// re-place the siblings after them.
TEST(ContainmentTree, NestedAndTouchingSetsMatchThePlainBuild) {
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<Outline> outlines;
        const int rings = 1 + int(random() % 30);
        for (int i = 1; i <= rings; ++i) {
            const bool cornered = random() % 3 == 0;
            const float s = float(2 * i);
            outlines.push_back(cornered ? Square(-float(rings), -float(rings), s + float(rings)) : Square(-s / 2, -s / 2, s));
            if (random() % 5 == 0)
                outlines.push_back(outlines.back());
        }
        const int cells = int(random() % 80);
        const float side = float(1 + random() % 3);
        for (int i = 0; i < cells; ++i)
            outlines.push_back(Square(float(2 * rings) + side * float(i % 9), side * float(i / 9), side));
        std::shuffle(outlines.begin(), outlines.end(), random);
        EnginePath* path = PathOfOutlines(outlines);
        ExpectSameTree(path, path);
        DisposeAll();
    }
}

// Lattice outlines whose edges are curves or lines drawn from one table per
// pair of lattice points (a curve walked backwards reversed), so outlines
// share curved edges as well as vertices: copies, reversed and rotated
// copies, and outlines that borrow a run of another's vertices. The corner
// tests then meet curved edges along each other, which never decide a side
// at any probe radius, and curves beside lines, whose probes move with it.
std::vector<std::vector<EngineCubic>> CurvedLatticeOutlines(std::mt19937& random) {
    std::vector<std::vector<Pt>> corners;
    auto lattice = [&] { return float(int(random() % 7)); };
    const int count = 2 + int(random() % 10);
    for (int i = 0; i < count; ++i) {
        std::vector<Pt> o;
        if (!corners.empty() && random() % 2 == 0) {
            o = corners[random() % corners.size()];
            if (random() % 2)
                std::reverse(o.begin(), o.end());
            std::rotate(o.begin(), o.begin() + ptrdiff_t(random() % o.size()), o.end());
            if (random() % 2)  // keep a run, close it through a new point
                o = {o[0], o[1], {lattice(), lattice()}};
        } else {
            const int n = 3 + int(random() % 4);
            for (int k = 0; k < n; ++k)
                o.push_back({lattice(), lattice()});
        }
        corners.push_back(o);
    }
    std::map<std::pair<std::pair<float, float>, std::pair<float, float>>, EngineCubic> edges;
    std::uniform_real_distribution<float> bend(-4.0f, 4.0f), jitter(-0.005f, 0.005f);
    auto edge = [&](Pt p, Pt q) {
        const auto from = std::make_pair(p.x, p.y), to = std::make_pair(q.x, q.y);
        const bool forward = from < to;
        const auto key = forward ? std::make_pair(from, to) : std::make_pair(to, from);
        auto found = edges.find(key);
        const bool reused = found != edges.end();
        if (!reused) {
            const FPoint a = {key.first.first, key.first.second}, b = {key.second.first, key.second.second};
            EngineCubic c = {a, a, b, b};
            if (random() % 3 != 0) {
                c.c1 = {a.x + (b.x - a.x) / 3 + bend(random), a.y + (b.y - a.y) / 3 + bend(random)};
                c.c2 = {a.x + 2 * (b.x - a.x) / 3 + bend(random), a.y + 2 * (b.y - a.y) / 3 + bend(random)};
            }
            found = edges.emplace(key, c).first;
        }
        EngineCubic c = found->second;
        if (reused && random() % 2 == 0) {
            // Controls moved less than two cubics need to be one: the
            // corner tests take them for the same edge, their probes differ.
            for (float* v : {&c.c1.x, &c.c1.y, &c.c2.x, &c.c2.y})
                *v += jitter(random);
        }
        return forward ? c : EngineCubic{c.p3, c.c2, c.c1, c.p0};
    };
    std::vector<std::vector<EngineCubic>> outlines;
    for (const std::vector<Pt>& o : corners) {
        std::vector<EngineCubic> cubics;
        for (size_t k = 0; k < o.size(); ++k)
            cubics.push_back(edge(o[k], o[(k + 1) % o.size()]));
        outlines.push_back(cubics);
    }
    return outlines;
}

TEST(ContainmentTree, CurvedSetsSharingEdgesMatchThePlainBuild) {
    size_t sharedPairs = 0, pairs = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        EnginePath* path = NewPath();
        for (const std::vector<EngineCubic>& outline : CurvedLatticeOutlines(random)) {
            MoveTo(path, outline[0].p0.x, outline[0].p0.y);
            for (const EngineCubic& c : outline)
                CurveTo(path, c.c1.x, c.c1.y, c.c2.x, c.c2.y, c.p3.x, c.p3.y);
            ClosePath(path);
        }
        for (const EngineContour* a = path->headContour; a != nullptr; a = a->next)
            for (const EngineContour* b = path->headContour; b != nullptr; b = b->next) {
                const int want = path_reference::plain_relation::Relation(*a, *b);
                ASSERT_EQ(ContourRelation(*a, *b), want);
                if (a == b)
                    continue;
                ++pairs;
                sharedPairs += (want == 1 || want == 2 || want == 3 || want == 5 || want == 7) ? 1 : 0;
            }
        ExpectSameTree(path, path);
        DisposeAll();
    }
    // The sweep reaches the corner tests, not only the start-point windings.
    EXPECT_GT(sharedPairs, pairs / 4);
}

// Hundreds of cells, long slivers and outlines around them: walks longer
// than the few siblings whose boxes are read one by one, so siblings are
// passed over by their boxes.
TEST(ContainmentTree, CrowdedSetsMatchThePlainBuild) {
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0, 1);
        std::vector<Outline> outlines;
        const int k = 8 + int(random() % 16);
        for (int y = 0; y < k; ++y)
            for (int x = 0; x < k; ++x)
                if (random() % 8 != 0)
                    outlines.push_back(Square(float(x), float(y), 1));
        for (int i = 0; i < 40; ++i) {
            const float x = unit(random) * float(k), y = unit(random) * float(k);
            outlines.push_back({{x, y}, {x + unit(random) * float(k), y + unit(random) * float(k)}, {x + 0.25f, y}});
        }
        outlines.push_back(Square(0, 0, float(k)));
        outlines.push_back(Square(-1, -1, float(k + 2)));
        outlines.push_back(Square(float(k) / 4, float(k) / 4, float(k) / 2));
        std::shuffle(outlines.begin(), outlines.end(), random);
        EnginePath* path = PathOfOutlines(outlines);
        ExpectSameTree(path, path);
        DisposeAll();
    }
}

// The faces real rebuilds nest: random harness operands merged, under both
// walk modes, and bars through one point.
TEST(ContainmentTree, RebuildFacesMatchThePlainBuild) {
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const harness::Scenario& where = harness::kScenarios[seed % std::size(harness::kScenarios)];
        const harness::Operand a = harness::RandomOperand(random, where), b = harness::RandomOperand(random, where);
        harness::Polygons both = a.polygons;
        both.insert(both.end(), b.polygons.begin(), b.polygons.end());
        for (int mode : {kWalkEvenOdd, kWalkNonZero}) {
            EnginePath* split = nullptr;
            EnginePath* faces = path_reference::FacesOf(harness::PathOf(harness::ShapeOf(both), 1), mode, split);
            if (faces != nullptr)
                ExpectSameTree(faces, split);
            DisposeAll();
        }
    }
    for (int bars : {3, 8, 21}) {
        SCOPED_TRACE(bars);
        EnginePath* path = NewPath();
        path_bench::AddBars(path, bars);
        EnginePath* split = nullptr;
        EnginePath* faces = path_reference::FacesOf(path, kWalkEvenOdd, split);
        ASSERT_NE(faces, nullptr);
        ExpectSameTree(faces, split);
        DisposeAll();
    }
}

// The parent of each contour's node, by the contours' order in the path
// (-1 for the root).
std::vector<int> ParentsOf(const EngineTreeNode& root, EnginePath& path) {
    std::map<const EngineContour*, int> index;
    int k = 0;
    for (const EngineContour* c = path.headContour; c != nullptr; c = c->next)
        index[c] = k++;
    std::vector<int> parents(size_t(k), -2);
    std::vector<std::pair<const EngineTreeNode*, int>> stack = {{root.firstChild, -1}};
    while (!stack.empty()) {
        auto [node, parent] = stack.back();
        stack.pop_back();
        for (; node != nullptr; node = node->nextSibling) {
            const int self = index.at(node->contour);
            parents[size_t(self)] = parent;
            stack.push_back({node->firstChild, self});
        }
    }
    return parents;
}

// k cells in a row, then k squares around the first cell, each around the
// one before, the larger ones also around the first cells of the row: every
// square finds the one before inside, takes its place, and only the cells
// whose boxes meet its own are asked again. The parents follow by hand:
// square i (corner -i, side 1 + 2i) holds square i - 1 and the cells no
// smaller square holds (cell j lies from 100.25 + 3j to 100.75 + 3j, so
// inside square i from i = 100 + 3j on; no side crosses a cell). Such sets of valid contours once
// ran out of the steps a build may take (at 40 squares already).
TEST(ContainmentTree, SquaresAroundARowOfCellsNestAtAnySize) {
    for (const int k : {30, 40, 160, 700}) {
        SCOPED_TRACE(k);
        std::vector<Outline> outlines;
        outlines.push_back(Square(0, 0, 1));
        for (int i = 1; i < k; ++i)
            outlines.push_back(Square(100.25f + float(3 * i), 0, 0.5f));
        for (int i = 1; i <= k; ++i)
            outlines.push_back(Square(-float(i), -float(i), float(1 + 2 * i)));
        std::vector<int> want(size_t(2 * k));
        want[0] = k;  // square 1, at index k
        for (int j = 1; j < k; ++j)
            want[size_t(j)] = 100 + 3 * j <= k ? k - 1 + 100 + 3 * j : -1;
        for (int i = 1; i <= k; ++i)
            want[size_t(k - 1 + i)] = i < k ? k + i : -1;
        EnginePath* path = PathOfOutlines(outlines);
        const CWindingIndex index(path);
        ResetMostTreeSteps();
        EngineTreeNode* root = nullptr;
        ASSERT_EQ(CodeOf([&] { root = BuildContainmentTree(index, *path); }), 0u);
        EXPECT_EQ(ParentsOf(*root, *path), want);
        // Far fewer steps than the limit: about one per box read.
        EXPECT_LT(MostTreeSteps(), 64 * (2 * k + 4) / 4);
        FreeTree();
        if (k <= 160)
            ExpectSameTree(path, path);
        DisposeAll();
    }
}

// Relations that turn against what they answered before (every pair apart
// at first, then each contour inside the one asked after it): the contour
// placed then finds its sibling inside, takes its place, and every later
// sibling in turn finds it inside and takes the place again, each finding
// the boxes that meet its own and reading those of all the places after it
// (those left stay as gaps): about 2 m^2 steps for m siblings, past the
// limit of 64 per contour once m passes ~35. The build ends with 8202 and gives back every node it made, placed
// or not.
int g_calmRelations = 0;
int g_relationsAsked = 0;
int TurningRelation(const EngineContour&, const EngineContour&) { return g_relationsAsked++ < g_calmRelations ? 0 : 5; }

TEST(ContainmentTree, RelationsThatTurnEndWithBrokenGraph) {
    const struct {
        int squares;
        uint32_t want;
    } kCases[] = {{20, 0}, {30, 0}, {50, kErrBrokenGraph}, {1200, kErrBrokenGraph}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.squares);
        // Overlapping squares, so that every box meets every other.
        std::vector<Outline> outlines;
        for (int i = 0; i < c.squares; ++i)
            outlines.push_back(Square(float(i) * 0.001f, 0, 10));
        EnginePath* path = PathOfOutlines(outlines);
        const CWindingIndex index(path);
        const int64_t before = BytesInUse();
        // Every pair asked once while the squares before the last are
        // placed: (n - 1) (n - 2) / 2 asks, then the turn.
        g_relationsAsked = 0;
        g_calmRelations = (c.squares - 1) * (c.squares - 2) / 2;
        SetRelationHook(TurningRelation);
        EXPECT_EQ(CodeOf([&] { BuildContainmentTree(index, *path); }), c.want);
        SetRelationHook(nullptr);
        FreeTree();
        EXPECT_EQ(BytesInUse(), before);
        DisposeAll();
    }
}

// Every field of a result, bit for bit: "" where the two are alike.
std::string ResultDifference(EnginePath* a, EnginePath* b) {
    const auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    if (a == nullptr || b == nullptr)
        return a == b ? "" : "one result missing";
    if (a->contourCount != b->contourCount || !same(a->bounds, b->bounds) || a->normalised != b->normalised)
        return "path fields";
    const EngineContour* ca = a->headContour;
    const EngineContour* cb = b->headContour;
    for (int k = 0; ca != nullptr || cb != nullptr; ++k, ca = ca->next, cb = cb->next) {
        if (ca == nullptr || cb == nullptr || ca->segmentCount != cb->segmentCount || ca->group != cb->group ||
            !same(ca->bounds, cb->bounds))
            return "contour " + std::to_string(k);
        for (const EngineSegment *sa = ca->firstSegment, *sb = cb->firstSegment; sa != nullptr; sa = sa->next, sb = sb->next)
            if (sb == nullptr || !same(sa->control1, sb->control1) || !same(sa->control2, sb->control2) ||
                !same(sa->end, sb->end) || !same(sa->tolerance, sb->tolerance) || (sa->next == nullptr) != (sb->next == nullptr))
                return "contour " + std::to_string(k) + " segments";
    }
    return "";
}

// Face windings sampled with the paired walks (both ways cleared in one
// walk, both samples' windings in one), and relations reading a contour's
// windings at the starts it holds from walks of four, give every operation
// the result they gave with one query at a time, with each switch off in
// turn (the
// same error where one fails): the random harness's operands in every
// scenario, and ragged radial rings of 20 to 120 vertices against another
// or against a near copy (every vertex moved by up to 0.045: slivers whose
// side samples other edges block) at scales 0.01 to 30,000 out to 60,000;
// every binary operation and a normalisation.
TEST(ContainmentTree, PairedFaceSamplingLeavesResultsAlike) {
    struct Setting {
        bool clearancePairs, pairedWindings, startWalks;
    };
    constexpr Setting kSettings[] = {{false, false, false}, {false, true, true}, {true, false, true}, {true, true, false}};
    size_t contours = 0;
    for (uint32_t seed = 1; seed <= 240; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed * 7919);
        const harness::Scenario& where = harness::kScenarios[seed % std::size(harness::kScenarios)];
        harness::Operand a = harness::RandomOperand(random, where), b = harness::RandomOperand(random, where);
        if (seed > 140) {  // ragged rings
            std::uniform_real_distribution<double> unit(-1, 1);
            const double scale = std::pow(10.0, double(seed % 7) * 0.75 - 2);
            const double cx = 60000 * unit(random), cy = 60000 * unit(random);
            const int vertices = 20 + int(seed % 6) * 20;
            const bool nearCopy = seed % 2 == 0;
            for (harness::Operand* operand : {&a, &b}) {
                harness::Polygon ring;
                const double ox = nearCopy ? 0 : 0.6 * scale * unit(random), oy = nearCopy ? 0 : 0.6 * scale * unit(random);
                for (int i = 0; i < vertices; ++i) {
                    const double angle = 2 * M_PI * i / vertices, r = scale * (0.4 + 0.6 * std::fabs(unit(random)));
                    ring.push_back({float(cx + ox + r * std::cos(angle)), float(cy + oy + r * std::sin(angle))});
                }
                if (operand == &b && nearCopy) {
                    ring = a.polygons[0];
                    for (auto& point : ring)
                        point = {float(point.x + 0.045 * unit(random)), float(point.y + 0.045 * unit(random))};
                }
                operand->polygons = {ring};
            }
        }
        const harness::Binary op = harness::kBinaries[seed % std::size(harness::kBinaries)];
        auto run = [&] {
            EnginePath* pa = harness::PathOf(harness::ShapeOf(a.polygons), a.fill);
            if (seed % 5 == 0)
                return Normalize(pa, seed % 2 == 0 ? kTouchFollowParent : 0);
            return harness::RunBinary(op, pa, harness::PathOf(harness::ShapeOf(b.polygons), b.fill));
        };
        EnginePath* want = nullptr;
        const uint32_t wantCode = CodeOf([&] { want = run(); });
        contours += want != nullptr ? size_t(want->contourCount) : 0;
        for (const Setting& setting : kSettings) {
            SCOPED_TRACE(testing::Message() << setting.clearancePairs << setting.pairedWindings << setting.startWalks);
            SetFaceClearancePairs(setting.clearancePairs);
            SetPairedWindings(setting.pairedWindings);
            SetStartWindingWalks(setting.startWalks);
            EnginePath* got = nullptr;
            const uint32_t code = CodeOf([&] { got = run(); });
            SetFaceClearancePairs(true);
            SetPairedWindings(true);
            SetStartWindingWalks(true);
            ASSERT_EQ(code, wantCode);
            ASSERT_EQ(ResultDifference(got, want), "");
        }
        DisposeAll();
    }
    EXPECT_GT(contours, 200u);
}

using StartWindingWalks = PathEngineTest;

// An outline holding the starts of many holes answers them from walks of
// four up to a limit and one query at a time past it: with the walks on and
// off, a square of side 100 with n unit squares inside (even-odd) keeps
// every hole, its area 10,000 - n by hand, on both sides of the limit.
TEST_F(StartWindingWalks, ManyHolesInOneOutlineNestAlike) {
    for (const int holes : {5, 12, 13, 20, 31, 32, 33, 45}) {
        SCOPED_TRACE(holes);
        auto run = [&] {
            EnginePath* path = NewPath();
            AddPolygon(path, {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
            for (int i = 0; i < holes; ++i) {
                const float x = 5 + 10 * float(i % 9), y = 5 + 10 * float(i / 9);
                AddPolygon(path, {{x, y}, {x, y + 1}, {x + 1, y + 1}, {x + 1, y}});
            }
            SetFillRule(path, 0);
            return Normalize(path, kTouchFollowParent);
        };
        EnginePath* results[2] = {};
        for (const bool walks : {true, false}) {
            SetStartWindingWalks(walks);
            results[walks ? 0 : 1] = run();
            SetStartWindingWalks(true);
            ASSERT_NE(results[walks ? 0 : 1], nullptr);
        }
        EXPECT_EQ(results[0]->contourCount, holes + 1);
        EXPECT_DOUBLE_EQ(CoveredArea(results[0]), 10000.0 - holes);
        EXPECT_EQ(ResultDifference(results[0], results[1]), "");
        DisposeAll();
    }
}

}  // namespace
