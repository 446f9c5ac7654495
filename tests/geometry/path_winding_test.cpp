#include "geometry/path_winding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>
#include <random>
#include <vector>

#include "geometry/path_conditioning.h"
#include "geometry/path_crossings.h"
#include "geometry/path_engine.h"
#include "geometry/path_graph_support.h"

using namespace UPathEngine;

namespace {

TEST(InsideRule, FollowsTheWalkMode) {
    constexpr struct {
        int16_t winding;
        int mode;
        bool want;
    } kCases[] = {
        {2, 1, false}, {-3, 1, true}, {1, 2, false}, {2, 2, true}, {1, 4, true}, {-1, 3, false},
        {0, 0, false}, {-2, 0, true}, {3, 3, true}, {2, 4, false}, {1, 5, false}, {1, -1, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.winding << " mode " << c.mode);
        EXPECT_EQ(IsInside(c.winding, c.mode), c.want);
    }
}

using WindingNumbers = PathEngineTest;

TEST_F(WindingNumbers, SquareWindsOnceInsideAndNotOutside) {
    EnginePath* square = NewPath();
    AddPolygon(square, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    EnginePath* reversed = NewPath();
    AddPolygon(reversed, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    constexpr struct {
        float x, y;
        int16_t want;
        const char* why;
    } kCases[] = {
        {5, 5, 1, "centre"},   {15, 5, 0, "right of it"}, {-5, 5, 0, "left of it"},
        {5, 15, 0, "below it"}, {0.5f, 9.5f, 1, "near a corner"}, {5, 0.001f, 1, "just inside the top"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(PathWinding(square, c.x, c.y), c.want);
        EXPECT_EQ(PathWinding(reversed, c.x, c.y), -c.want);
    }
}

TEST_F(WindingNumbers, RayThroughAVertexCountsTwoHalves) {
    EnginePath* diamond = NewPath();
    AddPolygon(diamond, {{5, 0}, {10, 5}, {5, 10}, {0, 5}});
    EXPECT_EQ(PathWinding(diamond, 5, 5), -1);
    EXPECT_EQ(PathWinding(diamond, 5, 1), -1);
    EXPECT_EQ(PathWinding(diamond, 1, 1), 0);
}

TEST_F(WindingNumbers, NestedContoursAdd) {
    EnginePath* path = NewPath();
    AddPolygon(path, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    AddPolygon(path, {{2, 2}, {2, 8}, {8, 8}, {8, 2}});
    EXPECT_EQ(PathWinding(path, 5, 5), 2);
    EXPECT_EQ(PathWinding(path, 1, 5), 1);
    EXPECT_EQ(ContourWinding(*path->headContour, 1, 5), 0);
}

TEST_F(WindingNumbers, CurvedOutlineCounts) {
    // A circle of radius 10 from four cubics (k = 0.5523 r), drawn like the
    // positive square.
    constexpr float k = 5.523f;
    EnginePath* circle = NewPath();
    MoveTo(circle, -10, 0);
    CurveTo(circle, -10, k, -k, 10, 0, 10);
    CurveTo(circle, k, 10, 10, k, 10, 0);
    CurveTo(circle, 10, -k, k, -10, 0, -10);
    CurveTo(circle, -k, -10, -10, -k, -10, 0);
    EXPECT_EQ(PathWinding(circle, 0, 0), 1);
    EXPECT_EQ(PathWinding(circle, 6.9f, 6.9f), 1);   // r = 9.76
    EXPECT_EQ(PathWinding(circle, 7.2f, 7.2f), 0);   // r = 10.18
    EXPECT_EQ(PathWinding(circle, -9.9f, 0.5f), 1);
}

// Whether the line from a to b meets y strictly left of x, from the sign
// of the cross product in quad precision (float differences and their
// products are exact there).
bool ExactlyLeftOf(FPoint a, FPoint b, float x, float y) {
    using Q = __float128;
    const Q cross = (Q(x) - Q(a.x)) * (Q(b.y) - Q(a.y)) - (Q(y) - Q(a.y)) * (Q(b.x) - Q(a.x));
    return b.y > a.y ? cross > 0 : cross < 0;
}

// The halving a ray applies to a line, written out from its rule: halve at
// float midpoints down to chords under 0.0025 in x and y, or to depth 17;
// a chord holding y counts 2 halves inside it and 1 at an end, signed by its
// direction, when its middle lies left of the point; a y on a midpoint
// counts in both halves. A line whose chords at depth 17 would still be
// longer than that (either extent over 2^17 of 0.0025) counts as exact ray
// casting would: the same halves where the line itself lies left of the
// point.
int32_t HalvedLineHalves(FPoint p0, FPoint p3, float x, float y, int depth = 0) {
    const float minY = std::min(p0.y, p3.y), maxY = std::max(p0.y, p3.y);
    if (!(y >= minY && y <= maxY) || std::min(p0.x, p3.x) > x || minY == maxY)
        return 0;
    int c = 0;
    if (p3.y > p0.y)
        c = (y > p0.y) + (y < p3.y);
    else
        c = -((y > p3.y) + (y < p0.y));
    const double extent = std::max(std::fabs(double(p3.x) - p0.x), std::fabs(double(p3.y) - p0.y));
    if (depth == 0 && extent / 131072 >= 0.0025)
        return ExactlyLeftOf(p0, p3, x, y) ? c : 0;
    if (depth >= 17 || (std::fabs(double(p3.x) - p0.x) < 0.0025 && std::fabs(double(p3.y) - p0.y) < 0.0025))
        return (double(p0.x) + p3.x) / 2 < x ? c : 0;
    const FPoint m = {float((double(p0.x) + p3.x) * 0.5), float((double(p0.y) + p3.y) * 0.5)};
    return HalvedLineHalves(p0, m, x, y, depth + 1) + HalvedLineHalves(m, p3, x, y, depth + 1);
}

// Lines answer a ray without halving where the point lies clear of them;
// near them (within a chord) the halving decides. Both must count alike:
// random lines at every scale, points anywhere and points within a few
// chords of the line, and heights on the line's ends.
TEST(LineRays, CountAsTheHalvingDoes) {
    std::mt19937 random(39);
    std::uniform_real_distribution<double> unit(-1, 1);
    int checked = 0;
    for (double scale : {0.01, 1.0, 100.0, 4000.0}) {
        for (int i = 0; i < 20000; ++i) {
            const FPoint p0 = {float(scale * unit(random)), float(scale * unit(random))};
            const FPoint p3 = {float(scale * unit(random)), float(scale * unit(random))};
            const EngineCubic line = {p0, p0, p3, p3};
            const double t = (unit(random) + 1) / 2;
            float y = float(p0.y + t * (double(p3.y) - p0.y));
            if (i % 10 == 0)
                y = i % 20 == 0 ? p0.y : p3.y;
            const double lineX = p0.x + t * (double(p3.x) - p0.x);
            const double reach = i % 2 == 0 ? scale : 0.01;
            const float x = float(lineX + reach * unit(random));
            int32_t halves = 0;
            SegmentCrossings(line, x, y, halves, 0);
            ASSERT_EQ(halves, HalvedLineHalves(p0, p3, x, y))
                << "line (" << p0.x << ", " << p0.y << ") (" << p3.x << ", " << p3.y << ") point (" << x << ", " << y << ")";
            ++checked;
        }
    }
    EXPECT_EQ(checked, 80000);
}

// Beside lines the index answers exactly, however near the point: random
// polygons at every scale against ray casting in doubles, at points a
// millionth of an edge's length to either side of a random point of it and
// on the heights of its ends, where the halving would decide by chords.
TEST_F(WindingNumbers, BesideLinesAnswersExactlyNearEveryEdge) {
    std::mt19937 random(390);
    std::uniform_real_distribution<double> unit(-1, 1);
    int checked = 0;
    for (double scale : {0.01, 1.0, 100.0, 4000.0}) {
        for (int round = 0; round < 40; ++round) {
            std::vector<FPoint> polygon;
            for (int i = 0; i < 3 + round % 9; ++i)
                polygon.push_back({float(scale * unit(random)), float(scale * unit(random))});
            EnginePath* path = NewPath();
            MoveTo(path, polygon[0].x, polygon[0].y);
            for (size_t i = 1; i < polygon.size(); ++i)
                LineTo(path, polygon[i].x, polygon[i].y);
            ClosePath(path);
            if (path->headContour == nullptr) {  // conditioning kept no segment
                DisposePath(path);
                continue;
            }
            const CWindingIndex index(path);
            // The outline as the path holds it, after conditioning.
            polygon.clear();
            for (const EngineSegment* segment = path->headContour->firstSegment->next; segment != nullptr;
                 segment = segment->next)
                polygon.push_back(segment->end);
            auto exact = [&](double x, double y) {
                int w = 0;
                for (size_t i = 0; i < polygon.size(); ++i) {
                    const FPoint a = polygon[i], b = polygon[(i + 1) % polygon.size()];
                    const bool up = a.y <= y && b.y > y, down = b.y <= y && a.y > y;
                    if ((up || down) && a.x + (y - a.y) * ((double(b.x) - a.x) / (double(b.y) - a.y)) < x)
                        w += up ? 1 : -1;
                }
                return w;
            };
            for (size_t i = 0; i < polygon.size(); ++i) {
                const FPoint a = polygon[i], b = polygon[(i + 1) % polygon.size()];
                const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
                const double t = (unit(random) + 1) / 2;
                const double px = a.x + t * dx, py = a.y + t * dy;
                for (double side : {-1e-6, 1e-6}) {
                    const double x = px - side * dy, y = py + side * dx;
                    ASSERT_EQ(index.WindingBesideLines(x, y), exact(x, y)) << "scale " << scale << " at " << x << ", " << y;
                    ++checked;
                }
                for (double side : {-1e-6, 1e-6}) {
                    const double x = a.x + side * scale;
                    ASSERT_EQ(index.WindingBesideLines(x, a.y), exact(x, a.y)) << "scale " << scale << " beside a vertex";
                    ++checked;
                }
            }
            DisposePath(path);
        }
    }
    EXPECT_GT(checked, 2000);
}

// Long lines answer rays beside them by their exact side, however long the
// chords the halving would stop at: lines 300-120,000 long anywhere on a
// 64,000-pixel canvas, points 0.001-0.05 to either side of a random point
// of them, through SegmentCrossings (against the halving's rule), and
// through both forms of the index (bands and tree) and ContourWinding on a
// thin triangle along the line, against exact ray casting.
TEST_F(WindingNumbers, LongLinesAnswerTheExactSideNearThem) {
    std::mt19937 random(3939);
    std::uniform_real_distribution<double> unit(0, 1);
    auto exactWinding = [](const std::vector<FPoint>& ring, float x, float y) {
        int halves = 0;
        for (size_t i = 0; i < ring.size(); ++i) {
            const FPoint a = ring[i], b = ring[(i + 1) % ring.size()];
            if (a.y == b.y || y < std::min(a.y, b.y) || y > std::max(a.y, b.y) || !ExactlyLeftOf(a, b, x, y))
                continue;
            const int sign = b.y > a.y ? 1 : -1;
            halves += sign * ((y != a.y ? 1 : 0) + (y != b.y ? 1 : 0));
        }
        return halves / 2;
    };
    int checked = 0;
    for (int i = 0; i < 1500; ++i) {
        const double length = 300 * std::pow(400.0, unit(random));
        const double angle = 2 * M_PI * unit(random);
        const double reach = 64000 - length / 2;
        const double cx = reach * (2 * unit(random) - 1), cy = reach * (2 * unit(random) - 1);
        const double ux = std::cos(angle), uy = std::sin(angle);
        const FPoint a = {float(cx - ux * length / 2), float(cy - uy * length / 2)};
        const FPoint b = {float(cx + ux * length / 2), float(cy + uy * length / 2)};
        // A thin triangle along the line, its apex 0.5 to one side.
        const FPoint apex = {float(cx - uy * 0.5), float(cy + ux * 0.5)};
        const std::vector<FPoint> ring = {a, b, apex};
        EnginePath* path = NewPath();
        MoveTo(path, a.x, a.y);
        LineTo(path, b.x, b.y);
        LineTo(path, apex.x, apex.y);
        ClosePath(path);
        ASSERT_NE(path->headContour, nullptr);
        SetWindingBands(true);
        const CWindingIndex banded(path);
        SetWindingBands(false);
        const CWindingIndex tree(path);
        SetWindingBands(true);
        for (int k = 0; k < 4; ++k) {
            const double t = 0.05 + 0.9 * unit(random);
            const double offset = 0.001 * std::pow(50.0, unit(random)) * (k % 2 == 0 ? 1 : -1);
            const float x = float(a.x + t * (double(b.x) - a.x) - uy * offset);
            const float y = float(a.y + t * (double(b.y) - a.y) + ux * offset);
            SCOPED_TRACE(testing::Message() << "line (" << a.x << ", " << a.y << ") (" << b.x << ", " << b.y
                                            << ") point (" << x << ", " << y << ")");
            int32_t halves = 0;
            SegmentCrossings({a, a, b, b}, x, y, halves, 0);
            ASSERT_EQ(halves, HalvedLineHalves(a, b, x, y));
            // Lines the tolerance ends the walk of may misjudge points within
            // half a chord of them, or within a few float steps where the
            // chords' float midpoints are that coarse (the point's distance
            // as rounded to floats).
            const double extent = std::max(std::fabs(double(b.x) - a.x), std::fabs(double(b.y) - a.y));
            const double distance = std::fabs((double(x) - a.x) * (double(b.y) - a.y) - (double(y) - a.y) * (double(b.x) - a.x)) /
                                    std::hypot(double(b.x) - a.x, double(b.y) - a.y);
            const double step = std::ldexp(1.0, std::ilogb(std::max(std::fabs(x), std::fabs(y))) - 23);
            if (extent / 131072 < 0.0025 && distance < 0.003 + 4 * step)
                continue;
            int want = 0;
            if (a.y != b.y && ExactlyLeftOf(a, b, x, y))
                want = (b.y > a.y ? 1 : -1) * ((y != a.y ? 1 : 0) + (y != b.y ? 1 : 0));
            ASSERT_EQ(halves, want);
            const int winding = exactWinding(ring, x, y);
            ASSERT_EQ(ContourWinding(*path->headContour, x, y), winding);
            ASSERT_EQ(banded.Winding(x, y), winding);
            ASSERT_EQ(tree.Winding(x, y), winding);
            ++checked;
        }
        DisposePath(path);
    }
    EXPECT_GT(checked, 5000);
}

TEST(SidePointPlacement, OffsetsAcrossTheDirection) {
    FPoint one, two;
    // Down the left side of the positive square: inside is +x. At t = 1/3
    // the cut point is (0, 10/3); d = (0, 20/3); sy = 0.0025 dy / (0.0025 + dy).
    ASSERT_TRUE(SidePoints({{0, 0}, {0, 10}, {0, 10}, {0, 10}}, one, two, 0.33333334f, 0.0f));
    const double dy = 10.0 - 10.0 / 3.0;
    const double sy = 0.0025 * dy / (0.0025 + dy);
    EXPECT_NEAR(two.x, sy, 1e-7);
    EXPECT_NEAR(one.x, -sy, 1e-7);
    EXPECT_NEAR(two.y, 10.0 / 3.0, 1e-5);
    // The diagonal at t = 0.5, offset 0.05: sx = 0.05 * 5 / 10, sy = 0.05 * 5 / 5.0025.
    ASSERT_TRUE(SidePoints({{0, 0}, {10, 10}, {10, 10}, {10, 10}}, one, two, 0.5f, 0.05f));
    EXPECT_NEAR(one.x, 5 - 0.05 * 5 / 5.0025, 1e-5);
    EXPECT_NEAR(one.y, 5 + 0.025, 1e-5);
    EXPECT_NEAR(two.x, 5 + 0.05 * 5 / 5.0025, 1e-5);
    EXPECT_NEAR(two.y, 5 - 0.025, 1e-5);
    // Shorter than the offset ahead of the cut: cannot be placed.
    EXPECT_FALSE(SidePoints({{0, 0}, {0.01f, 0}, {0.01f, 0}, {0.01f, 0}}, one, two, 0.5f, 0.05f));
}

// Side points as they were placed one pair per call, from the cut at t.
bool PairOfSidePoints(const EngineCubic& cubic, FPoint& one, FPoint& two, float t, float offset) {
    const double chordTolerance = kEngineEpsilon / 2;
    offset = std::max(offset, float(kEngineEpsilon / 2));
    EngineCubic c = cubic;
    CanonicalLine(c);
    EngineCubic left, right;
    SplitCubic(t, c, left, right);
    const FPoint p = right.p0;
    FPoint toward = right.c1;
    if (IsSamePoint(toward, p))
        toward = IsSamePoint(right.c2, p) ? right.p3 : right.c2;
    const double dx = double(toward.x) - p.x;
    const double dy = double(toward.y) - p.y;
    const double length = std::fabs(dx) + std::fabs(dy);
    if (!(length >= offset))
        return false;
    const double sx = offset * dx / length;
    const double sy = offset * dy / (chordTolerance + std::fabs(dy));
    one = {float(p.x - sy), float(p.y + sx)};
    two = {float(p.x + sy), float(p.y - sx)};
    return true;
}

// Two offsets from one cut give each pair bit for bit as one call per pair:
// seeded lines, curves with controls on their ends, points and segments
// about as long as the offsets, at scales 0.01 to 60,000 on the canvas.
TEST(SidePointPlacement, TwoOffsetsMatchOnePairPerCall) {
    std::mt19937 random(3939);
    std::uniform_real_distribution<float> unit(0, 1);
    const auto same = [](FPoint a, FPoint b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    int placed[2] = {0, 0}, missed[2] = {0, 0};
    for (int round = 0; round < 20000; ++round) {
        SCOPED_TRACE(round);
        const float scale = std::pow(10.0f, float(round % 8) * 0.9f - 2);  // 0.01 .. 19,953 and beyond
        const float reach = round % 11 == 0 ? 0.0004f : scale;  // near the offsets
        const FPoint at = {(unit(random) * 2 - 1) * 60000, (unit(random) * 2 - 1) * 60000};
        const auto near = [&] { return FPoint{at.x + (unit(random) * 2 - 1) * reach, at.y + (unit(random) * 2 - 1) * reach}; };
        EngineCubic cubic = {at, near(), near(), near()};
        switch (round % 4) {
            case 0:  // a line
                cubic.c1 = cubic.p0, cubic.c2 = cubic.p3;
                break;
            case 1:  // controls on the end
                cubic.c1 = cubic.c2 = cubic.p3;
                break;
            case 2:  // a point, or a curve from a point
                cubic.p3 = cubic.p0;
                if (round % 8 == 2)
                    cubic.c1 = cubic.c2 = cubic.p0;
                break;
            default:
                break;
        }
        const float t = round % 3 == 0 ? 0.5f : unit(random);
        const float offsets[2] = {round % 5 == 0 ? 0.0f : unit(random) * 0.002f, unit(random) * 0.01f};
        FPoint ones[2], twos[2];
        bool wasPlaced[2];
        SidePoints(cubic, t, offsets, ones, twos, wasPlaced);
        for (int i = 0; i < 2; ++i) {
            FPoint one{}, two{};
            const bool want = PairOfSidePoints(cubic, one, two, t, offsets[i]);
            ASSERT_EQ(wasPlaced[i], want) << i;
            if (want) {
                ASSERT_TRUE(same(ones[i], one)) << i;
                ASSERT_TRUE(same(twos[i], two)) << i;
            }
            ++(want ? placed : missed)[i];
        }
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_GT(placed[i], 1000);
        EXPECT_GT(missed[i], 100);
    }
}

using EdgeClassification = PathEngineTest;

// A graph of the polygons (listed newest first once built), split and
// classified by the mode.
EngineGraph* ClassifyPolygons(std::initializer_list<std::initializer_list<PointXY>> polygons, uint8_t self,
                              int mode) {
    EnginePath* path = NewPath();
    for (const auto& polygon : polygons)
        AddPolygon(path, polygon);
    EngineGraph* graph = BuildGraph(path);
    SplitAtIntersections(*graph, self);
    ClassifyEdges(*graph, mode, PathFromGraph(*graph));
    return graph;
}

// The squares (0,0)-(10,10) (ring 0) and (5,5)-(15,15) (ring 1).
EngineGraph* ClassifySquares(int mode) {
    return ClassifyPolygons({{{5, 5}, {5, 15}, {15, 15}, {15, 5}}, {{0, 0}, {0, 10}, {10, 10}, {10, 0}}}, 0, mode);
}

// The edge's mid point lies in the other square (edges included).
bool IsInsideOtherSquare(const EngineEdge& edge, int ring) {
    const float x = (edge.start.x + edge.end.x) / 2;
    const float y = (edge.start.y + edge.end.y) / 2;
    return ring == 0 ? (x >= 5 && x <= 15 && y >= 5 && y <= 15) : (x >= 0 && x <= 10 && y >= 0 && y <= 10);
}

bool IsExcluded(const EngineEdge& edge) { return (edge.flags & kEdgeExcluded) != 0; }

TEST_F(EdgeClassification, BooleanModesExcludeByTheOtherSquare) {
    constexpr struct {
        int mode;
        bool excludeInside;
        bool excludeOutside;
        const char* why;
    } kCases[] = {
        {kWalkIntersection, false, true, "intersection: edges outside the other bound nothing"},
        {kWalkUnion, true, false, "union: edges inside the other bound nothing"},
        {kWalkEvenOdd, false, false, "even-odd: every edge flips the parity"},
        {kWalkNonZero, true, false, "non-zero on two positive squares acts as union"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EngineGraph* graph = ClassifySquares(c.mode);
        const auto rings = GraphRings(*graph);
        for (int r = 0; r < 2; ++r)
            for (EngineEdge* edge : RingEdges(*rings[r])) {
                SCOPED_TRACE(testing::Message() << "ring " << r << " edge ending " << edge->end.x << ","
                                                << edge->end.y);
                const bool inside = IsInsideOtherSquare(*edge, r);
                EXPECT_EQ(IsExcluded(*edge), inside ? c.excludeInside : c.excludeOutside);
            }
        DisposeAll();
    }
}

TEST_F(EdgeClassification, OneOfTwoCoincidentEdgesSurvives) {
    EngineGraph* graph = ClassifyPolygons(
        {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{0, 0}, {0, 10}, {10, 10}, {10, 0}}}, 1, kWalkUnion);
    const auto rings = GraphRings(*graph);
    const auto first = RingEdges(*rings[0]);
    const auto second = RingEdges(*rings[1]);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(IsExcluded(*first[i]), IsExcluded(*second[i]));
    }
}

TEST_F(EdgeClassification, UntouchedRingsAreLeftWhole) {
    // Under the intersection rule the outer square bounds nothing, but it
    // meets no other edge: nesting decides about it later.
    EngineGraph* graph = ClassifyPolygons(
        {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{2, 2}, {2, 8}, {8, 8}, {8, 2}}}, 1, kWalkIntersection);
    for (EngineRing* ring : GraphRings(*graph))
        for (EngineEdge* edge : RingEdges(*ring))
            EXPECT_FALSE(IsExcluded(*edge));
}

TEST_F(EdgeClassification, AbortHookStopsBetweenRings) {
    EnginePath* path = NewPath();
    AddPolygon(path, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    EngineGraph* graph = BuildGraph(path);
    EnginePath* split = PathFromGraph(*graph);
    SetAbortHook([] { return true; });
    EXPECT_EQ(CodeOf([&] { ClassifyEdges(*graph, kWalkNonZero, split); }), kErrAborted);
}

}  // namespace

namespace {

// The contour winding past its direct answers (where an index of the
// contour answers) against ContourWinding summed over the segments: equal
// on random contours of lines and curves anywhere up to 64,000 out, at
// points on vertex heights, on the edges and corners of each segment's
// control box, inside a curve's control box beyond the curve, and anywhere
// near the contour.
TEST_F(WindingNumbers, ContourWindingPastItsDirectQueriesMatchesTheSum) {
    std::mt19937 random(3940);
    std::uniform_real_distribution<float> unit(0, 1);
    size_t asked = 0, nonZero = 0;
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        const float scale = std::pow(10.0f, float(round % 5));  // 1 .. 10,000
        const float cx = (unit(random) * 2 - 1) * (64000 - scale * 2), cy = (unit(random) * 2 - 1) * (64000 - scale * 2);
        const auto point = [&] { return FPoint{cx + (unit(random) * 2 - 1) * scale, cy + (unit(random) * 2 - 1) * scale}; };
        EnginePath* path = NewPath();
        const int segments = 3 + int(unit(random) * 20);
        const FPoint start = point();
        MoveTo(path, start.x, start.y);
        for (int i = 0; i < segments; ++i) {
            const FPoint c1 = point(), c2 = point(), end = point();
            if (unit(random) < 0.5f)
                LineTo(path, end.x, end.y);
            else
                CurveTo(path, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
        }
        ClosePath(path);
        const EngineContour* contour = CheckPath(path).headContour;
        ASSERT_NE(contour, nullptr);
        std::vector<FPoint> points;
        FPoint from = contour->firstSegment->end;
        for (const EngineSegment* s = contour->firstSegment->next; s != nullptr; s = s->next) {
            const FPoint p[4] = {from, s->control1, s->control2, s->end};
            float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
            for (const FPoint q : p) {
                minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
                minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
                points.push_back({point().x, q.y});  // on a vertex's height
                points.push_back(q);
            }
            for (const float x : {minX, maxX, (minX + maxX) / 2})
                for (const float y : {minY, maxY, (minY + maxY) / 2})
                    points.push_back({x, y});  // the control box's corners and edges
            // Inside the control box near a control point, often beyond the curve.
            for (const FPoint q : {s->control1, s->control2})
                points.push_back({q.x + (unit(random) - 0.5f) * scale / 50, q.y + (unit(random) - 0.5f) * scale / 50});
            from = s->end;
        }
        for (int i = 0; i < 40; ++i)
            points.push_back(point());
        const CContourWinding winding(*contour);
        for (int i = 0; i < 12; ++i)  // past the direct answers
            ASSERT_EQ(winding.Winding(points[0].x, points[0].y), ContourWinding(*contour, points[0].x, points[0].y));
        for (const FPoint p : points) {
            const int16_t want = ContourWinding(*contour, p.x, p.y);
            ASSERT_EQ(winding.Winding(p.x, p.y), want) << p.x << ", " << p.y;
            nonZero += want != 0 ? 1 : 0;
        }
        asked += points.size();
        DisposeAll();
    }
    EXPECT_GT(nonZero, asked / 10);
}

// A path as the index holds it: every stored segment with its contour's
// place and bounds, read straight from the path.
struct StoredSegments {
    struct Line {
        EngineCubic cubic;
        size_t contour;
    };
    std::vector<Line> lines;
    std::vector<EngineBounds> bounds;
};

StoredSegments StoredSegmentsOf(EnginePath* path) {
    StoredSegments stored;
    for (const EngineContour* contour = CheckPath(path).headContour; contour != nullptr; contour = contour->next) {
        FPoint from = contour->firstSegment->end;
        for (const EngineSegment* s = contour->firstSegment->next; s != nullptr; s = s->next) {
            stored.lines.push_back({{from, s->control1, s->control2, s->end}, stored.bounds.size()});
            from = s->end;
        }
        stored.bounds.push_back(contour->bounds);
    }
    return stored;
}

// Each segment as the bit patterns of its eight coordinates (so that -0 and
// +0 differ), sorted: the visits of a box as a set.
using SegmentBits = std::array<uint32_t, 8>;
SegmentBits BitsOf(const EngineCubic& c) {
    SegmentBits bits;
    const float coordinates[8] = {c.p0.x, c.p0.y, c.c1.x, c.c1.y, c.c2.x, c.c2.y, c.p3.x, c.p3.y};
    std::memcpy(bits.data(), coordinates, sizeof(coordinates));
    return bits;
}

// `polygons` closed random polygons of 3 to 3 + 2 `spread` vertices about
// (cx, cy) within `scale` (near the origin a coordinate is often +0 or -0);
// as stars, radial spikes about the centre as the benchmark draws them; with
// `curved`, every fourth segment of the first a curve.
EnginePath* RandomPolygons(std::mt19937& random, double scale, double cx, double cy, int polygons, int spread,
                           bool star, bool curved) {
    std::uniform_real_distribution<double> unit(-1, 1);
    auto coordinate = [&](double centre) {
        const double u = unit(random);
        if (centre == 0 && std::fabs(u) < 0.15)
            return u < 0 ? -0.0f : 0.0f;
        return float(centre + scale * u);
    };
    EnginePath* path = NewPath();
    for (int polygon = 0; polygon < polygons; ++polygon) {
        const int count = 3 + int((unit(random) + 1) * spread);
        for (int i = 0; i < count; ++i) {
            float x = coordinate(cx), y = coordinate(cy);
            if (star) {
                const double angle = 2 * M_PI * i / count, r = scale * (0.4 + 0.6 * std::fabs(unit(random)));
                x = float(cx + r * std::cos(angle));
                y = float(cy + r * std::sin(angle));
            }
            if (i == 0)
                MoveTo(path, x, y);
            else if (curved && polygon == 0 && i % 4 == 2)
                CurveTo(path, coordinate(cx), coordinate(cy), coordinate(cx), coordinate(cy), x, y);
            else
                LineTo(path, x, y);
        }
        ClosePath(path);
    }
    return path;
}

// Queries of an index (of lines listed in bands; with a curve, the tree),
// against the plain answers worked from every stored segment: the winding
// beside lines summed per contour from where each line meets the ray's
// height (half a crossing at an end, one inside; a contour counts where its
// bounds hold the point), the float winding against PathWinding, and the
// segments met by a box against filtering every segment's control box.
// Random polygons and star pairs at scales 0.01 to 60,000, near the origin
// (vertices and probes on +0 and -0) and out to 64,000; probes at vertices,
// on vertex heights, beside the middles of edges, at random; boxes of none
// to the whole path's size.
TEST_F(WindingNumbers, IndexQueriesMatchThePlainSumsAndFiltering) {
    std::mt19937 random(3941);
    std::uniform_real_distribution<double> unit(-1, 1);
    size_t rays = 0, nonZero = 0, boxes = 0, met = 0, trees = 0;
    for (const double scale : {0.01, 1.0, 100.0, 4000.0, 60000.0}) {
        for (int round = 0; round < 30; ++round) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " round " << round);
            const double reach = 64000 - 2 * scale;
            const double cx = round % 3 == 0 ? 0.0 : reach * unit(random);
            const double cy = round % 3 == 0 ? 0.0 : reach * unit(random);
            const bool curved = round % 5 == 4;
            EnginePath* path = RandomPolygons(random, scale, cx, cy, 1 + round % 4, 20, round % 2 == 1, curved);
            if (CheckPath(path).headContour == nullptr) {
                DisposeAll();
                continue;
            }
            const StoredSegments stored = StoredSegmentsOf(path);
            const CWindingIndex index(path);
            // A tiny curve may be dropped, or lie on its chord.
            const bool lines = index.HoldsOnlyLines();
            ASSERT_TRUE(lines || curved);
            trees += lines ? 0 : 1;
            auto plainBeside = [&](double x, double y) {
                std::vector<int32_t> halves(stored.bounds.size(), 0);
                for (const StoredSegments::Line& line : stored.lines) {
                    const FPoint a = line.cubic.p0, b = line.cubic.p3;
                    if (a.y == b.y || !(y >= std::min(a.y, b.y) && y <= std::max(a.y, b.y)))
                        continue;
                    if (!(a.x + (y - a.y) * ((double(b.x) - a.x) / (double(b.y) - a.y)) < x))
                        continue;
                    const float low = std::min(a.y, b.y), high = std::max(a.y, b.y);
                    halves[line.contour] += (b.y > a.y ? 1 : -1) * ((y > low ? 1 : 0) + (y < high ? 1 : 0));
                }
                int sum = 0;
                for (size_t c = 0; c < halves.size(); ++c) {
                    const EngineBounds& b = stored.bounds[c];
                    if (x >= b.minX && x <= b.maxX && y >= b.minY && y <= b.maxY)
                        sum += halves[c] / 2;
                }
                return sum;
            };
            std::vector<std::pair<double, double>> probes;
            for (const StoredSegments::Line& line : stored.lines) {
                const FPoint a = line.cubic.p0, b = line.cubic.p3;
                const double mx = (double(a.x) + b.x) / 2, my = (double(a.y) + b.y) / 2;
                const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
                const double side = 1e-6 * unit(random);
                probes.push_back({a.x, a.y});
                probes.push_back({mx - side * dy, my + side * dx});
                probes.push_back({cx + scale * unit(random), a.y});  // on a vertex's height
                probes.push_back({cx + scale * unit(random), cy + scale * unit(random)});
            }
            for (const auto& [x, y] : probes) {
                const int16_t want = PathWinding(path, float(x), float(y));
                ASSERT_EQ(index.Winding(float(x), float(y)), want) << x << ", " << y;
                // Curves answer beside them as the halving does, not exactly.
                if (lines) {
                    ASSERT_EQ(index.WindingBesideLines(x, y), plainBeside(x, y)) << x << ", " << y;
                }
                nonZero += want != 0 ? 1 : 0;
                ++rays;
            }
            const EngineBounds all = CheckPath(path).bounds;
            for (size_t i = 0; i < probes.size(); i += 3) {
                const float x = float(probes[i].first), y = float(probes[i].second);
                // None wide, the reach of the exact side test, or up to the path's size.
                const float kinds[] = {0.0f, 0.01f, float(scale / 40), float(scale / 4), float(2 * scale)};
                const float w = kinds[i % 5], h = kinds[(i / 5) % 5];
                EngineBounds box = {x - w, y - h, x + w, y + h};
                if (i % 7 == 0)
                    box = {std::min(x, -0.0f), std::min(y, -0.0f), std::max(x, 0.0f), std::max(y, 0.0f)};
                if (i % 11 == 0)
                    box = all;
                std::vector<SegmentBits> want, got;
                for (const StoredSegments::Line& line : stored.lines) {
                    const EngineCubic& c = line.cubic;
                    const float minX = std::min({c.p0.x, c.c1.x, c.c2.x, c.p3.x});
                    const float maxX = std::max({c.p0.x, c.c1.x, c.c2.x, c.p3.x});
                    const float minY = std::min({c.p0.y, c.c1.y, c.c2.y, c.p3.y});
                    const float maxY = std::max({c.p0.y, c.c1.y, c.c2.y, c.p3.y});
                    if (minX <= box.maxX && maxX >= box.minX && minY <= box.maxY && maxY >= box.minY)
                        want.push_back(BitsOf(line.cubic));
                }
                index.ForEachInBox(box, [&](const EngineCubic& c) { got.push_back(BitsOf(c)); });
                std::sort(want.begin(), want.end());
                std::sort(got.begin(), got.end());
                ASSERT_EQ(got, want) << box.minX << ", " << box.minY << " .. " << box.maxX << ", " << box.maxY;
                met += want.size();
                ++boxes;
            }
            DisposeAll();
        }
    }
    EXPECT_GT(nonZero, rays / 10);
    EXPECT_GT(met, 2 * boxes);
    EXPECT_GT(trees, 15u);
}

// Rays along bands compare the entries' float ends with x and y rounded to
// floats either way: each float must compare with the rounded value as with
// the double itself. Doubles at floats, between neighbours, a rounding half
// way, beyond the float range, infinite, NaN, signed zeros and subnormals,
// each against floats around it.
TEST(FloatRounding, ComparesAsTheDoubleDoes) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kMost = std::numeric_limits<float>::max();
    constexpr float kTiny = std::numeric_limits<float>::denorm_min();
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    // d, the greatest float not above it, the least not below it.
    const struct {
        double d;
        float atMost, atLeast;
    } kCases[] = {
        {1.0, 1.0f, 1.0f},
        {1.0 + 0x1p-30, 1.0f, 1.0f + 0x1p-23f},
        {1.0 + 0x1p-24, 1.0f, 1.0f + 0x1p-23f},  // half way: nearest would pick 1
        {-1.0 - 0x1p-30, -1.0f - 0x1p-23f, -1.0f},
        {0.0, 0.0f, 0.0f},
        {0x1p-160, 0.0f, kTiny},
        {-0x1p-160, -kTiny, -0.0f},
        {double(kMost), kMost, kMost},
        {double(kMost) * 1.5, kMost, kInf},
        {-double(kMost) * 1.5, -kInf, -kMost},
        {double(kInf), kInf, kInf},
        {-double(kInf), -kInf, -kInf},
        {64000.1, 64000.09765625f, 64000.1015625f},  // steps of 1/256 there
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << c.d);
        EXPECT_EQ(FloatAtMost(c.d), c.atMost);
        EXPECT_EQ(FloatAtLeast(c.d), c.atLeast);
    }
    EXPECT_TRUE(std::isnan(FloatAtMost(kNaN)));
    EXPECT_TRUE(std::isnan(FloatAtLeast(kNaN)));
    EXPECT_TRUE(std::signbit(FloatAtMost(-0.0)));
    // The comparisons themselves, against floats a few steps either side.
    std::mt19937 random(4013);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::vector<double> values = {kNaN, 0.0, -0.0, 0x1p-149, -0x1p-149, 0x1p-150, double(kMost), -double(kMost),
                                  double(kMost) * 2, double(kInf), -double(kInf)};
    for (int i = 0; i < 20000; ++i) {
        const double scale = std::pow(2.0, 40 * unit(random));
        const double d = scale * unit(random);
        values.push_back(i % 4 == 0 ? double(float(d)) : d);
    }
    for (const double d : values) {
        const float low = FloatAtMost(d), high = FloatAtLeast(d);
        std::vector<float> floats = {float(kNaN), kInf, -kInf, 0.0f, -0.0f};
        float up = float(d), down = float(d);
        for (int k = 0; k < 3; ++k) {
            floats.push_back(up);
            floats.push_back(down);
            up = std::nextafter(up, kInf);
            down = std::nextafter(down, -kInf);
        }
        for (const float m : floats) {
            ASSERT_EQ(m > d, m > low) << std::hexfloat << m << " " << d;
            ASSERT_EQ(m <= d, m <= low) << std::hexfloat << m << " " << d;
            ASSERT_EQ(m >= d, m >= high) << std::hexfloat << m << " " << d;
            ASSERT_EQ(m < d, m < high) << std::hexfloat << m << " " << d;
        }
    }
}

// A box query on bands skips the listings before the first whose band's
// running right end reaches the box: it must visit what the whole walk
// along each band visits, in the same order, and what filtering every
// segment's control box finds. Lines in rings of every shape the skip
// meets: random polygons and stars at scales 0.01 to 60,000 out to 64,000,
// vertices on a coarse grid (many equal left ends), two clusters far apart
// (empty bands between), triangles (bands of one entry), long spikes across
// many bands, and rings poked with infinite vertices or a NaN start (which
// the path's own appends refuse, but the index must take as it stands).
TEST_F(WindingNumbers, BandSkipsVisitAsTheWholeWalk) {
    std::mt19937 random(3997);
    std::uniform_real_distribution<double> unit(-1, 1);
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    size_t boxes = 0, met = 0, poked = 0;
    for (int round = 0; round < 300; ++round) {
        const int kind = round % 6;
        const double scale = std::array{0.01, 1.0, 100.0, 4000.0, 60000.0}[size_t(round / 6) % 5];
        SCOPED_TRACE(testing::Message() << "round " << round << " kind " << kind << " scale " << scale);
        const double reach = 64000 - 2 * scale;
        const double cx = round % 4 == 0 ? 0.0 : reach * unit(random);
        const double cy = round % 4 == 0 ? 0.0 : reach * unit(random);
        EnginePath* path = NewPath();
        const int rings = 1 + int(unit(random) + 1) * 2;
        for (int ring = 0; ring < rings; ++ring) {
            const int count = kind == 4 ? 3 : 3 + int((unit(random) + 1) * 40);
            // The second cluster lies far below the first.
            const double ringY = kind == 3 && ring % 2 == 1 ? cy - scale * 0.9 : cy;
            for (int i = 0; i < count; ++i) {
                double x = cx + scale * unit(random), y = ringY + scale * (kind == 3 ? 0.05 : 1.0) * unit(random);
                if (kind == 1) {  // spikes about the centre
                    const double angle = 2 * M_PI * i / count;
                    const double r = scale * (i % 2 == 0 ? 0.05 : 0.4 + 0.6 * std::fabs(unit(random)));
                    x = cx + r * std::cos(angle);
                    y = cy + r * std::sin(angle);
                } else if (kind == 2) {  // four columns of x, five rows of y
                    x = cx + scale * std::round(1.5 * unit(random)) / 2;
                    y = cy + scale * std::round(2 * unit(random)) / 2;
                }
                if (i == 0)
                    MoveTo(path, float(x), float(y));
                else
                    LineTo(path, float(x), float(y));
            }
            ClosePath(path);
        }
        if (CheckPath(path).headContour == nullptr) {
            DisposeAll();
            continue;
        }
        if (kind == 5) {
            // A line form keeps its controls on its end, so it stays straight
            // with an infinite end; a NaN only at a start, which no control
            // repeats.
            for (EngineContour* contour = CheckPath(path).headContour; contour != nullptr; contour = contour->next) {
                if (round % 12 == 5)
                    contour->firstSegment->end.x = kNaN;
                else if (round % 12 == 11)
                    contour->firstSegment->end.y = kNaN;
                for (EngineSegment* s = contour->firstSegment->next; s != nullptr; s = s->next) {
                    const double u = unit(random);
                    if (std::fabs(u) > 0.2)
                        continue;
                    FPoint& end = s->end;
                    (u > 0.1 ? end.x : u > 0 ? end.y : u > -0.1 ? end.x : end.y) = u > 0 ? kInf : -kInf;
                    s->control1 = s->control2 = end;
                    ++poked;
                }
            }
        }
        const StoredSegments stored = StoredSegmentsOf(path);
        SetWindingBandSkips(false);
        const CWindingIndex whole(path);
        SetWindingBandSkips(true);
        const CWindingIndex skipping(path);
        ASSERT_TRUE(skipping.HoldsOnlyLines());
        using Visit = std::pair<SegmentBits, bool>;
        auto visits = [](const CWindingIndex& index, const EngineBounds& box) {
            std::vector<Visit> seen;
            index.ForEachLineInBox(box, [&](const EngineCubic& c, bool straight) { seen.push_back({BitsOf(c), straight}); });
            return seen;
        };
        // Probes at vertices and edge middles, and anywhere near.
        std::vector<FPoint> probes;
        for (const StoredSegments::Line& line : stored.lines) {
            const FPoint a = line.cubic.p0, b = line.cubic.p3;
            probes.push_back(a);
            probes.push_back({float((double(a.x) + b.x) / 2), float((double(a.y) + b.y) / 2)});
            probes.push_back({float(cx + scale * unit(random)), float(cy + scale * unit(random))});
        }
        const EngineBounds all = CheckPath(path).bounds;
        for (size_t i = 0; i < probes.size(); i += 2) {
            const FPoint p = probes[i];
            const float kinds[] = {0.0f, 0.01f, float(scale / 40), float(scale / 4), float(2 * scale)};
            const float w = kinds[i % 5], h = kinds[(i / 5) % 5];
            EngineBounds box = {p.x - w, p.y - h, p.x + w, p.y + h};
            if (i % 13 == 0)
                box = all;
            if (i % 17 == 0)  // reaching out to one side without end
                box = {-kInf, p.y - h, p.x, p.y + h};
            if (i % 19 == 0)
                box = {p.x, p.y - h, kInf, p.y + h};
            if (i % 23 == 0)
                box = {kNaN, p.y - h, p.x + w, p.y + h};
            if (i % 29 == 0)  // empty: left above right
                box = {p.x + w + 1, p.y - h, p.x - w, p.y + h};
            const std::vector<Visit> want = visits(whole, box);
            const std::vector<Visit> got = visits(skipping, box);
            ASSERT_EQ(got, want) << box.minX << ", " << box.minY << " .. " << box.maxX << ", " << box.maxY;
            met += got.size();
            ++boxes;
            // The segments whose boxes meet the box; a NaN end makes a side
            // of the box NaN, which meets nothing.
            std::vector<SegmentBits> filtered, seen;
            for (const StoredSegments::Line& line : stored.lines) {
                const EngineCubic& c = line.cubic;
                if (std::min(c.p0.x, c.p3.x) <= box.maxX && std::max(c.p0.x, c.p3.x) >= box.minX &&
                    std::min(c.p0.y, c.p3.y) <= box.maxY && std::max(c.p0.y, c.p3.y) >= box.minY)
                    filtered.push_back(BitsOf(c));
            }
            for (const Visit& v : got)
                seen.push_back(v.first);
            std::sort(filtered.begin(), filtered.end());
            std::sort(seen.begin(), seen.end());
            ASSERT_EQ(seen, filtered);
        }
        DisposeAll();
    }
    EXPECT_GT(met, 2 * boxes);
    EXPECT_GT(poked, 200u);
}

// A pair of points asked of an index in one call, and the ways to two side
// points cleared in one walk, against the one-point queries kept beside
// them (Winding, SideClearance at each offset), bit for bit: seeded
// crowded polygons (1 to 20 contours, so past the paired walk's 16 too),
// lines in bands or, with a curve or the bands off, the tree; scales 0.01 to
// 60,000 near the origin (+0 and -0) and out to 64,000. Pairs: a face
// sample and its confirming sample beside every segment's middle, a point
// and one a float step off, a vertex and a point on its height, points far
// apart in other bands, and points not finite. Offsets: the face samples'
// own, none, and up to a tenth of the scale (ways that other segments
// cross).
TEST_F(WindingNumbers, PairedQueriesMatchOneQueryPerPoint) {
    std::mt19937 random(3943);
    std::uniform_real_distribution<double> unit(-1, 1);
    const auto sameBits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    constexpr float kNotFinite[] = {INFINITY, -INFINITY, NAN};
    size_t pairs = 0, nonZero = 0, differing = 0, ways = 0, blocked = 0, trees = 0;
    for (const double scale : {0.01, 1.0, 100.0, 4000.0, 60000.0}) {
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " round " << round);
            SetWindingBands(round % 6 != 5);
            const double reach = 64000 - 2 * scale;
            const double cx = round % 3 == 0 ? 0.0 : reach * unit(random);
            const double cy = round % 3 == 0 ? 0.0 : reach * unit(random);
            EnginePath* path = RandomPolygons(random, scale, cx, cy, 1 + (round * 7) % 20, 12, round % 2 == 1,
                                              round % 5 == 4);
            if (CheckPath(path).headContour == nullptr) {
                DisposeAll();
                continue;
            }
            const StoredSegments stored = StoredSegmentsOf(path);
            const CWindingIndex index(path);
            trees += index.HoldsOnlyLines() && round % 6 != 5 ? 0 : 1;
            auto askPair = [&](FPoint a, FPoint b) {
                int16_t wa = -99, wb = -99;
                index.Windings(a, b, wa, wb);
                const int16_t wantA = index.Winding(a.x, a.y), wantB = index.Winding(b.x, b.y);
                ASSERT_EQ(wa, wantA) << a.x << ", " << a.y << " with " << b.x << ", " << b.y;
                ASSERT_EQ(wb, wantB) << b.x << ", " << b.y << " with " << a.x << ", " << a.y;
                nonZero += wantA != 0 ? 1 : 0;
                differing += wantA != wantB ? 1 : 0;
                ++pairs;
            };
            for (size_t n = 0; n < stored.lines.size(); ++n) {
                const EngineCubic& cubic = stored.lines[n].cubic;
                const float t = n % 3 == 0 ? 0.5f : float((unit(random) + 1) / 2);
                const float wide = float(scale / 10 * std::fabs(unit(random)));
                const float offsetSets[3][2] = {{kFaceSampleOffset, float(10 * kEngineEpsilon)},
                                                {0.0f, float(10 * kEngineEpsilon)},
                                                {wide / 8, wide}};
                for (const auto& offsets : offsetSets) {
                    double clear[2] = {-1, -1};
                    SideClearances(cubic, index, t, offsets, kOwnPointReach, clear);
                    for (int i = 0; i < 2; ++i) {
                        const double want = SideClearance(cubic, index, t, offsets[i], kOwnPointReach, true);
                        ASSERT_TRUE(sameBits(clear[i], want)) << n << " offset " << offsets[i] << ": " << clear[i]
                                                              << " against " << want;
                        blocked += want < 1 ? 1 : 0;
                        ++ways;
                    }
                    FPoint ones[2], twos[2];
                    bool placed[2];
                    SidePoints(cubic, t, offsets, ones, twos, placed);
                    if (placed[0] && placed[1]) {
                        askPair(twos[0], twos[1]);
                        askPair(ones[1], twos[1]);
                    }
                }
                const FPoint a = cubic.p0;
                askPair(a, {std::nextafter(a.x, INFINITY), a.y});
                askPair(a, {a.x, std::nextafter(a.y, -INFINITY)});
                askPair({float(cx + scale * unit(random)), a.y}, a);
                askPair(a, {float(cx + scale * unit(random)), float(cy + scale * unit(random))});
                if (n % 9 == 0)
                    askPair(a, {kNotFinite[n % 3], a.y});
                if (n % 9 == 3)
                    askPair({a.x, kNotFinite[n % 3]}, a);
                if (HasFailure())
                    return;
            }
            DisposeAll();
        }
    }
    SetWindingBands(true);
    EXPECT_GT(nonZero, pairs / 10);
    EXPECT_GT(differing, pairs / 50);
    EXPECT_GT(blocked, ways / 20);
    EXPECT_GT(trees, 10u);
}

// Windings at many points of one contour, four a walk, against one
// ContourWinding per point: seeded polygons and stars (one with curves in
// five) at scales 0.01 to 60,000, every count from 0 to 13 points, points
// at vertices, a float step off them, beside edges, at random, outside the
// bounds, and not finite.
TEST_F(WindingNumbers, WindingsAtManyPointsMatchOnePerPoint) {
    std::mt19937 random(3947);
    std::uniform_real_distribution<double> unit(-1, 1);
    constexpr float kNotFinite[] = {INFINITY, -INFINITY, NAN};
    size_t asked = 0, nonZero = 0;
    for (const double scale : {0.01, 1.0, 100.0, 4000.0, 60000.0}) {
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " round " << round);
            const double reach = 64000 - 2 * scale;
            const double cx = round % 3 == 0 ? 0.0 : reach * unit(random);
            const double cy = round % 3 == 0 ? 0.0 : reach * unit(random);
            EnginePath* path = RandomPolygons(random, scale, cx, cy, 1, 30, round % 2 == 1, round % 5 == 4);
            const EngineContour* contour = CheckPath(path).headContour;
            if (contour == nullptr) {
                DisposeAll();
                continue;
            }
            std::vector<FPoint> candidates;
            for (const EngineSegment* s = contour->firstSegment; s != nullptr; s = s->next) {
                const FPoint a = s->end;
                candidates.push_back(a);
                candidates.push_back({std::nextafter(a.x, INFINITY), a.y});
                candidates.push_back({a.x, std::nextafter(a.y, -INFINITY)});
                candidates.push_back({float(cx + scale * unit(random)), a.y});
                candidates.push_back({float(cx + 0.3 * scale * unit(random)), float(cy + 0.3 * scale * unit(random))});
            }
            candidates.push_back({float(cx + 3 * scale), float(cy)});
            candidates.push_back({kNotFinite[round % 3], float(cy)});
            candidates.push_back({float(cx), kNotFinite[(round + 1) % 3]});
            for (size_t count = 0; count <= 13; ++count) {
                std::vector<FPoint> points(count);
                for (FPoint& p : points)
                    p = candidates[size_t(random()) % candidates.size()];
                std::vector<int16_t> got(count, -99);
                ContourWindingsAt(*contour, points.data(), count, got.data());
                for (size_t i = 0; i < count; ++i) {
                    const int16_t want = ContourWinding(*contour, points[i].x, points[i].y);
                    ASSERT_EQ(got[i], want) << count << " points, " << i << ": " << points[i].x << ", " << points[i].y;
                    nonZero += want != 0 ? 1 : 0;
                    ++asked;
                }
            }
            DisposeAll();
        }
    }
    EXPECT_GT(nonZero, asked / 10);
}

// ContourWinding as the winding rule states it: 0 outside the bounds, else
// every segment's half-crossings (SegmentCrossings, each halved as it
// comes), summed and halved.
int16_t SummedContourWinding(const EngineContour& contour, float x, float y) {
    const EngineBounds& b = contour.bounds;
    if (!(x >= b.minX && x <= b.maxX && y >= b.minY && y <= b.maxY))
        return 0;
    int32_t halves = 0;
    FPoint from = contour.firstSegment->end;
    for (const EngineSegment* s = contour.firstSegment->next; s != nullptr; s = s->next) {
        SegmentCrossings({from, s->control1, s->control2, s->end}, x, y, halves, 0);
        halves = std::clamp(halves, -65536, 65536);
        from = s->end;
    }
    return int16_t(std::clamp(halves / 2, -32768, 32767));
}

// Lines answer a contour's ray without halving where that is decided from
// the start (lying flat, wholly left of the point, or clear of it by more
// than a chord): the same windings as every segment halved, single and
// paired, on polygons of lines in both forms among curves, at scales 0.01
// to 20,000 anywhere within 64,000 (where float steps pass the chord
// tolerance and the halving's midpoints round onto the ends), with lines
// over 330 long (counted by their exact side), points on every vertex's
// height, on the halving's midpoint heights, on a line where it meets the
// height and a float step either side, just right of its far end, and
// anywhere near.
TEST_F(WindingNumbers, ContourLinesCountAsTheirHalving) {
    std::mt19937 random(3941);
    std::uniform_real_distribution<float> unit(0, 1);
    size_t asked = 0, nonZero = 0;
    for (int round = 0; round < 84; ++round) {
        SCOPED_TRACE(round);
        const float scale = std::pow(10.0f, float(round % 7) * 0.75f - 2);  // 0.01 .. 3,162
        const float reach = round % 5 == 4 ? 20000.0f : scale;
        const float cx = (unit(random) * 2 - 1) * (64000 - reach * 2), cy = (unit(random) * 2 - 1) * (64000 - reach * 2);
        const auto point = [&] { return FPoint{cx + (unit(random) * 2 - 1) * reach, cy + (unit(random) * 2 - 1) * reach}; };
        EnginePath* path = NewPath();
        const int segments = 3 + int(unit(random) * 21);
        FPoint last = point();
        MoveTo(path, last.x, last.y);
        for (int i = 0; i < segments; ++i) {
            FPoint end = point();
            if (unit(random) < 0.2f)  // a float step or two off the last height
                end.y = std::nextafter(last.y, unit(random) < 0.5f ? -1e9f : 1e9f);
            const float kind = unit(random);
            if (kind < 0.6f)
                LineTo(path, end.x, end.y);
            else if (kind < 0.8f)
                CurveTo(path, end.x, end.y, end.x, end.y, end.x, end.y);  // both controls on the end
            else
                CurveTo(path, point().x, point().y, point().x, point().y, end.x, end.y);
            last = end;
        }
        ClosePath(path);
        const EngineContour* contour = CheckPath(path).headContour;
        ASSERT_NE(contour, nullptr);
        std::vector<FPoint> points;
        FPoint from = contour->firstSegment->end;
        const EngineBounds& b = contour->bounds;
        for (const EngineSegment* s = contour->firstSegment->next; s != nullptr; s = s->next) {
            const FPoint p0 = from, p3 = s->end;
            std::vector<float> heights = {p0.y, p3.y};
            FPoint a = p0, c = p3;
            for (int depth = 0; depth < 3; ++depth) {  // the halving's middles towards either end
                const float m = float((double(a.y) + c.y) * 0.5);
                heights.push_back(m);
                (depth % 2 == 0 ? c : a) = {float((double(a.x) + c.x) * 0.5), m};
            }
            for (const float y : heights) {
                if (p0.y != p3.y && y >= std::min(p0.y, p3.y) && y <= std::max(p0.y, p3.y)) {
                    const double lineX = p0.x + (double(y) - p0.y) / (double(p3.y) - p0.y) * (double(p3.x) - p0.x);
                    const float at = float(lineX);
                    for (const float x : {at, std::nextafter(at, 1e9f), std::nextafter(at, -1e9f),
                                          std::nextafter(std::max(p0.x, p3.x), 1e9f)})
                        points.push_back({x, y});
                }
                points.push_back({b.minX + unit(random) * (b.maxX - b.minX), y});
            }
            from = s->end;
        }
        for (int i = 0; i < 60; ++i)
            points.push_back(point());
        for (size_t i = 0; i < points.size(); ++i) {
            const FPoint p = points[i], q = points[(i * 7 + 3) % points.size()];
            const int16_t want = SummedContourWinding(*contour, p.x, p.y);
            ASSERT_EQ(ContourWinding(*contour, p.x, p.y), want) << p.x << ", " << p.y;
            SetContourLineChords(false);
            ASSERT_EQ(ContourWinding(*contour, p.x, p.y), want) << p.x << ", " << p.y;
            SetContourLineChords(true);
            const CContourWinding paired(*contour);
            int16_t wp = 0, wq = 0;
            paired.Windings(p, q, wp, wq);
            ASSERT_EQ(wp, want) << p.x << ", " << p.y;
            ASSERT_EQ(wq, SummedContourWinding(*contour, q.x, q.y)) << q.x << ", " << q.y;
            nonZero += want != 0 ? 1 : 0;
        }
        // Four at a time, on one contour's answers past its direct queries
        // too; the points spread over the contour and beyond its box.
        const CContourWinding batched(*contour);
        for (size_t i = 0; i + 4 <= points.size(); i += 4) {
            const FPoint four[4] = {points[i], points[(i * 5 + 1) % points.size()], points[i + 2],
                                    FPoint{points[i + 3].x, points[i].y}};
            int16_t windings[4];
            batched.Windings(four, windings);
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(windings[k], SummedContourWinding(*contour, four[k].x, four[k].y))
                    << four[k].x << ", " << four[k].y;
        }
        asked += points.size();
        DisposeAll();
    }
    EXPECT_GT(nonZero, asked / 10);
}

}  // namespace
