#include "geometry/path_boolean.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geometry/path_engine.h"
#include "geometry/path_faces.h"
#include "geometry/path_frame.h"
#include "geometry/path_test_support.h"
#include "geometry/path_winding.h"

using namespace UPathEngine;

namespace {

using Polygon = std::vector<PointXY>;

EnginePath* PathOf(std::initializer_list<Polygon> polygons, uint8_t fillRule = 1) {
    EnginePath* path = NewPath();
    for (const Polygon& polygon : polygons) {
        MoveTo(path, polygon[0].x, polygon[0].y);
        for (size_t i = 1; i < polygon.size(); ++i)
            LineTo(path, polygon[i].x, polygon[i].y);
        ClosePath(path);
    }
    SetFillRule(path, fillRule);
    return path;
}

Polygon Square(float x, float y, float side) { return {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}}; }

// A triangle from the origin to two points 3 apart on a side of the square
// of half side 10 around it: area 10 * 3 / 2 = 15.
Polygon Spoke(float x0, float y0, float x1, float y1) { return {{0, 0}, {x0, y0}, {x1, y1}}; }

int ContourCount(EnginePath* path) {
    int count = 0;
    for (const EngineContour* contour = path->headContour; contour != nullptr; contour = contour->next)
        ++count;
    return count;
}

using BooleanOperations = PathEngineTest;

TEST_F(BooleanOperations, SquareNormalisesToOnePositiveContourInGroupOne) {
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        Polygon square = Square(0, 0, 10);
        if (reversed)
            square = {square[0], square[3], square[2], square[1]};
        EnginePath* path = PathOf({square});
        SetUserValue(path, 77);
        EnginePath* result = Normalize(path, kTouchFollowParent);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(ContourCount(result), 1);
        EXPECT_EQ(result->headContour->group, 1);
        EXPECT_EQ(result->normalised, 1);
        EXPECT_EQ(GetUserValue(result), 77);
        EXPECT_EQ(PathWinding(result, 5, 5), 1);
        EXPECT_DOUBLE_EQ(CoveredArea(result), 100);
    }
}

// A square with a same-direction square inside: non-zero covers both (one
// contour, the inner one bounds nothing); even-odd leaves a hole, reversed,
// in the outer one's group.
TEST_F(BooleanOperations, NestedSquaresFollowTheFillRule) {
    EnginePath* nonZero = PathOf({Square(0, 0, 10), Square(3, 3, 4)}, 1);
    EnginePath* evenOdd = PathOf({Square(0, 0, 10), Square(3, 3, 4)}, 0);
    EnginePath* one = Normalize(nonZero, kTouchFollowParent);
    EnginePath* two = Normalize(evenOdd, kTouchFollowParent);
    EXPECT_EQ(ContourCount(one), 1);
    EXPECT_DOUBLE_EQ(CoveredArea(one), 100);
    ASSERT_EQ(ContourCount(two), 2);
    EXPECT_EQ(two->headContour->group, 1);
    EXPECT_EQ(two->headContour->next->group, 1);
    EXPECT_DOUBLE_EQ(CoveredArea(two), 84);
    EXPECT_EQ(PathWinding(two, 5, 5), 0);
    EXPECT_EQ(PathWinding(two, 1, 1), 1);
}

// Exact areas worked by hand for the cases the operations must get right.
TEST_F(BooleanOperations, CasesMatchExactAreas) {
    const struct {
        std::initializer_list<Polygon> a, b;
        int mode;
        double area;
        const char* why;
    } kCases[] = {
        {{Square(0, 0, 10)}, {Square(5, 5, 10)}, kWalkUnion, 175, "overlapping squares, union"},
        {{Square(0, 0, 10)}, {Square(5, 5, 10)}, kWalkIntersection, 25, "overlapping squares, intersection"},
        {{Square(0, 0, 10)}, {Square(5, 5, 10)}, kWalkExactlyOnce, 150, "overlapping squares, covered once"},
        {{Square(0, 0, 10)}, {Square(20, 0, 10)}, kWalkUnion, 200, "disjoint, union"},
        {{Square(0, 0, 10)}, {Square(10, 0, 10)}, kWalkUnion, 200, "shared edge"},
        {{Square(0, 0, 10)}, {{{10, 5}, {10, 15}, {20, 15}, {20, 5}}}, kWalkUnion, 200, "partly shared edge"},
        {{Square(0, 0, 10)}, {Square(10, 10, 10)}, kWalkUnion, 200, "shared vertex"},
        {{Square(0, 0, 10)}, {Square(0, 0, 10)}, kWalkUnion, 100, "identical squares"},
        {{Square(0, 0, 10)}, {Square(0, 0, 10)}, kWalkIntersection, 100, "identical squares, intersection"},
        {{Square(0, 0, 10)}, {Square(2, 2, 4)}, kWalkExactlyOnce, 84, "a hole"},
        {{Square(0, 0, 10)}, {Square(0, 0, 5)}, kWalkUnion, 100, "touching inside"},
        {{Square(0, 0, 10)}, {Square(0, 0, 5)}, kWalkIntersection, 25, "touching inside, intersection"},
        // Twelve spokes in separate sectors, meeting only at the origin: a
        // walk there chooses among 23 edges.
        {{Spoke(10, -9, 10, -6), Spoke(10, 4, 10, 7), Spoke(1, 10, -2, 10), Spoke(-10, 7, -10, 4),
          Spoke(-10, -6, -10, -9), Spoke(-2, -10, 1, -10)},
         {Spoke(10, -2, 10, 1), Spoke(7, 10, 4, 10), Spoke(-6, 10, -9, 10), Spoke(-10, 1, -10, -2),
          Spoke(-9, -10, -6, -10), Spoke(4, -10, 7, -10)},
         kWalkUnion, 180, "twelve spokes meeting at one point, union"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EnginePath* a = PathOf(c.a);
        EnginePath* b = PathOf(c.b);
        EnginePath* result = nullptr;
        ASSERT_EQ(CodeOf([&] { result = Combine(a, b, c.mode, kTouchFollowParent); }), 0u);
        ASSERT_NE(result, nullptr);
        EXPECT_NEAR(CoveredArea(result), c.area, 1e-9);
        DisposeAll();
    }
}

TEST_F(BooleanOperations, DisjointIntersectionIsEmptyNotNull) {
    EnginePath* result = Intersect(PathOf({Square(0, 0, 10)}), PathOf({Square(20, 0, 10)}), kTouchFollowParent);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->headContour, nullptr);
    EXPECT_EQ(result->normalised, 1);
}

TEST_F(BooleanOperations, OverlapIntersectionIsOneContour) {
    EnginePath* result = Intersect(PathOf({Square(0, 0, 10)}), PathOf({Square(5, 5, 10)}), kTouchFollowParent);
    ASSERT_EQ(ContourCount(result), 1);
    EXPECT_DOUBLE_EQ(CoveredArea(result), 25);
    EXPECT_EQ(PathWinding(result, 7, 7), 1);
}

TEST_F(BooleanOperations, SubtractKeepsWhatOnlyTheFirstCovers) {
    EnginePath* result = Subtract(PathOf({Square(0, 0, 10)}), PathOf({Square(5, 5, 10)}), kTouchFollowParent);
    EXPECT_DOUBLE_EQ(CoveredArea(result), 75);
    EXPECT_EQ(PathWinding(result, 7, 7), 0);
    EXPECT_EQ(PathWinding(result, 2, 2), 1);
}

TEST_F(BooleanOperations, NoClosedContourGivesNull) {
    EnginePath* open = NewPath();
    MoveTo(open, 0, 0);
    LineTo(open, 10, 0);
    LineTo(open, 10, 10);
    EXPECT_EQ(Normalize(open, kTouchFollowParent), nullptr);
    EXPECT_EQ(Combine(nullptr, nullptr, kWalkUnion, kTouchFollowParent), nullptr);
}

// A figure eight: (0,0) (10,10) (10,0) (0,10) crosses itself at (5,5); its
// two lobes are triangles of 25 each and wind in opposite directions. Both
// come out positive; they touch at (5,5).
TEST_F(BooleanOperations, FigureEightKeepsBothLobes) {
    EnginePath* result = Normalize(PathOf({{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}), kTouchFollowParent);
    EXPECT_NEAR(CoveredArea(result), 50, 1e-9);
    EXPECT_EQ(PathWinding(result, 2, 5), 1);
    EXPECT_EQ(PathWinding(result, 8, 5), 1);
    EXPECT_EQ(PathWinding(result, 5, 2), 0);
}

// An inner square touching the outer one at a vertex, even-odd: the pinched
// face must not be lost; 100 - 18.
TEST_F(BooleanOperations, InnerSquareTouchingAtAVertexKeepsTheArea) {
    EnginePath* path = PathOf({Square(0, 0, 10), {{0, 5}, {3, 8}, {6, 5}, {3, 2}}}, 0);
    EnginePath* result = Normalize(path, kTouchFollowParent);
    ASSERT_NE(result, nullptr);
    EXPECT_NEAR(CoveredArea(result), 82, 1e-9);
}

// Coincident edges under the even-odd rule, which tests no sides: of each
// coincident pair one edge is kept, and the contour walks on through it.
// Areas by hand: the hairs cover nothing, the squares 100 each.
TEST_F(BooleanOperations, EvenOddKeepsOneOfEachCoincidentPair) {
    const struct {
        std::initializer_list<Polygon> polygons;
        double area;
        const char* why;
    } kCases[] = {
        {{{{0, 0}, {0, 10}, {10, 10}, {10, 5}, {15, 5}, {10, 5}, {10, 0}}},
         100,
         "a hair out of the right side: its edge and the next one folding back onto it"},
        {{{{0, 0}, {0, 10}, {10, 10}, {10, 5}, {15, 5}, {20, 5}, {15, 5}, {10, 5}, {10, 0}}},
         100,
         "a hair of two edges each way: the way back from (15,5) retraces the way out, found through their shared vertex"},
        {{Square(0, 0, 10), {{10, 0}, {20, 0}, {20, 10}, {10, 10}}},
         200,
         "two squares sharing a side in the same direction"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EnginePath* result = nullptr;
        ASSERT_EQ(CodeOf([&] { result = Normalize(PathOf(c.polygons, 0), kTouchFollowParent); }), 0u);
        ASSERT_NE(result, nullptr);
        EXPECT_NEAR(CoveredArea(result), c.area, 1e-9);
        EXPECT_EQ(PathWinding(result, 5, 5), 1);
        DisposeAll();
    }
}

// Contours with hairs, merged without cutting each contour against itself
// (as the merge of two operands runs): the base of a hair is then a point
// where the contour's two edges are not joined. Both sides of a hair have
// the same status, so the first pass excludes its edges; they are admitted
// again because the edge before the hair or the one after it is kept and
// meets nothing else at the base, or the walk would stop at each base and
// lose the contour. Areas by hand (hairs cover nothing): 200 for the squares
// touching at (0,0), 175 for the squares overlapping by 25.
TEST_F(BooleanOperations, HairsAtUnjoinedVerticesKeepTheContourWhole) {
    const struct {
        Polygon hairy, other;
        double area;
        PointXY inOther;
        const char* why;
    } kCases[] = {
        {{{0, 0}, {0, 10}, {10, 10}, {10, 7}, {15, 7}, {10, 7}, {10, 3}, {15, 3}, {10, 3}, {10, 0}},
         Square(-10, -10, 10), 200, {-5, -5}, "two outward hairs, squares touching at a corner"},
        {{{15, 7}, {10, 7}, {10, 3}, {15, 3}, {10, 3}, {10, 0}, {0, 0}, {0, 10}, {10, 10}, {10, 7}},
         Square(-10, -10, 10), 200, {-5, -5}, "the same drawn from a hair's tip: its way back comes first"},
        {{{0, 0}, {0, 10}, {10, 10}, {10, 7}, {6, 7}, {10, 7}, {10, 3}, {5, 3}, {10, 3}, {10, 0}},
         Square(-5, -5, 10), 175, {-2, -2}, "inward hairs, one tip on the other square's side"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EnginePath* result = nullptr;
        ASSERT_EQ(CodeOf([&] { result = Rebuild(PathOf({c.hairy, c.other}), kWalkUnion, kTouchFollowParent, 0); }),
                  0u);
        ASSERT_NE(result, nullptr);
        EXPECT_NEAR(CoveredArea(result), c.area, 1e-9);
        EXPECT_EQ(PathWinding(result, 8, 8), 1);
        EXPECT_EQ(PathWinding(result, c.inOther.x, c.inOther.y), 1);
        EXPECT_EQ(PathWinding(result, 20, 5), 0);
        DisposeAll();
    }
}

// Long thin shapes (a hairline's outline): triangles, slivers and bent
// five-cornered bands 300-120,000 long, 0.005-1 wide, anywhere on a
// 64,000-pixel canvas, drawn either way,
// normalised (with and without the one-ring shortcut), united with a far
// copy and cut by a square around them. A reversed outline has the area's
// opposite: no result may have it. A shape wider than a few snap distances
// of its frame keeps its area, by the shoelace formula in quad precision,
// within what moving each vertex by the frame's float spacing allows;
// narrower ones may snap shut, wholly or at one end, but never grow.
TEST_F(BooleanOperations, LongThinShapesKeepTheirAreaAndOrientation) {
    std::mt19937 random(3901);
    std::uniform_real_distribution<double> unit(0, 1);
    auto shoelace = [](const Polygon& polygon) {
        __float128 twice = 0;
        for (size_t i = 0; i < polygon.size(); ++i) {
            const PointXY a = polygon[i], b = polygon[(i + 1) % polygon.size()];
            twice += __float128(a.x) * b.y - __float128(b.x) * a.y;
        }
        return std::fabs(double(twice / 2));
    };
    // Reduced from a fuzzer's find: the orientation's samples beside the
    // 7,000-long edge read the wrong side and the outline came back reversed.
    {
        const Polygon found = {{3669.6206f, 3916.9380f}, {3564.8330f, 3805.0601f}, {-1235.6543f, -1319.0432f},
                               {-3148.6206f, -3360.9551f}, {-3669.7358f, -3917.1855f}};
        for (const bool shortcut : {true, false}) {
            SetIdleRingRebuild(shortcut);
            EnginePath* normalised = Normalize(PathOf({found}), kTouchFollowParent);
            ASSERT_NE(normalised, nullptr);
            EXPECT_NEAR(CoveredArea(normalised), shoelace(found), 1e-6 * shoelace(found));
        }
        SetIdleRingRebuild(true);
        DisposeAll();
    }
    int kept = 0;
    for (int i = 0; i < 600; ++i) {
        const double length = 300 * std::pow(400.0, unit(random));
        const double width = 0.005 * std::pow(200.0, unit(random));
        const double angle = 2 * M_PI * unit(random);
        const double reach = 60000 - length / 2;
        const double cx = reach * (2 * unit(random) - 1), cy = reach * (2 * unit(random) - 1);
        const double ux = std::cos(angle), uy = std::sin(angle);
        auto at = [&](double along, double across) {
            return PointXY{float(cx + ux * along - uy * across), float(cy + uy * along + ux * across)};
        };
        Polygon shape;
        if (i % 3 == 0) {
            shape = {at(-length / 2, 0), at(length / 2, 0), at(length * (unit(random) - 0.5) * 0.9, width)};
        } else if (i % 3 == 1) {
            shape = {at(-length / 2, 0), at(length / 2, 0), at(length / 2, width), at(-length / 2, width)};
        } else {
            // Five corners, as a hairline's outline with a bend: two on one
            // side between the ends, one on the other.
            const double t1 = 0.05 + 0.4 * unit(random), t2 = 0.55 + 0.4 * unit(random);
            shape = {at(-length / 2, 0), at(length * (t1 - 0.5), width * unit(random) / 2),
                     at(length * (t2 - 0.5), width * (0.5 + unit(random) / 2)), at(length / 2, 0),
                     at(length * (unit(random) - 0.5) * 0.9, -width / 2)};
        }
        if (i % 4 >= 2)
            std::reverse(shape.begin(), shape.end());
        Polygon copy = shape;
        const float shift = cy > 0 ? -float(width) - 1.0f : float(width) + 1.0f;
        for (PointXY& p : copy)
            p = {p.x - float(uy) * shift, p.y + float(ux) * shift};
        float minX = shape[0].x, maxX = minX, minY = shape[0].y, maxY = minY;
        for (const PointXY& p : shape) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        const Polygon around = {{minX - 2, minY - 2}, {minX - 2, maxY + 2}, {maxX + 2, maxY + 2}, {maxX + 2, minY - 2}};
        const double area = shoelace(shape), copyArea = shoelace(copy);
        const double spacing = std::ldexp(1.0, std::ilogb(std::max({std::fabs(cx), std::fabs(cy), length})) - 23);
        const double bound = 2 * length * spacing + 1e-9 * length;
        const double frameScale = LocalFrameFor({minX - 2, minY - 2, maxX + 2, maxY + 2}).Scale();
        const bool wide = width > 4 * 0.015 * frameScale;
        kept += wide ? 1 : 0;
        SCOPED_TRACE(testing::Message() << "shape " << i << " length " << length << " width " << width << " at "
                                        << cx << ", " << cy << " area " << area);
        auto check = [&](EnginePath* result, double want, double allowed, const char* what) {
            SCOPED_TRACE(what);
            const double got = result == nullptr ? 0.0 : CoveredArea(result);
            if (wide)
                EXPECT_NEAR(got, want, allowed);
            else
                EXPECT_TRUE(got >= -allowed && got <= want + allowed) << got << " for " << want;
        };
        for (const bool shortcut : {true, false}) {
            SetIdleRingRebuild(shortcut);
            check(Normalize(PathOf({shape}), kTouchFollowParent), area, bound, shortcut ? "shortcut" : "full");
        }
        SetIdleRingRebuild(true);
        check(Combine(PathOf({shape}), PathOf({copy}), kWalkUnion, kTouchFollowParent), area + copyArea, 2 * bound,
              "united");
        check(Combine(PathOf({shape}), PathOf({around}), kWalkIntersection, kTouchFollowParent), area, bound, "cut");
        DisposeAll();
    }
    EXPECT_GT(kept, 100);
}

// A failure anywhere in an operation gives back every arena byte the call
// took and leaves the operands as they were: an abort at every check
// (8201), the arena running out at every allocation (8199 from the same
// check) and a broken tree at every relation the nesting asks (8202, the
// error a build that runs out of steps raises), over every operation on
// operands whose faces nest (rings around squares, some touching).
int g_failAt = 0;
int g_checks = 0;

bool AbortAtCheck() { return ++g_checks == g_failAt; }

bool OutOfMemoryAtCheck() {
    if (++g_checks == g_failAt)
        RaiseError(kErrOutOfMemory);
    return false;
}

int BrokenAtRelation(const EngineContour& a, const EngineContour& b) {
    if (++g_checks == g_failAt)
        RaiseError(kErrBrokenGraph);
    return ContourRelation(a, b);
}

TEST_F(BooleanOperations, FailingCallsGiveBackEveryByte) {
    auto star = [](float cx, float cy, float r, int points) {
        Polygon ring;
        for (int i = 0; i < 2 * points; ++i) {
            const double angle = M_PI * i / points, radius = i % 2 == 0 ? r : r / 2;
            ring.push_back({float(cx + radius * std::cos(angle)), float(cy + radius * std::sin(angle))});
        }
        return ring;
    };
    const struct {
        const char* name;
        uint32_t code;
        bool relations;  // counts the nesting's relations instead of checks
        AbortHook hook;
    } kFailures[] = {{"abort", kErrAborted, false, AbortAtCheck},
                     {"out of memory", kErrOutOfMemory, false, OutOfMemoryAtCheck},
                     {"broken tree", kErrBrokenGraph, true, nullptr}};
    for (int operation = 0; operation < 6; ++operation) {
        for (const auto& failure : kFailures) {
            SCOPED_TRACE(testing::Message() << "operation " << operation << ", " << failure.name);
            EnginePath* a = PathOf({star(0, 0, 20, 7), Square(-4, -4, 8), Square(-2, -2, 2), Square(30, 0, 6)}, 0);
            EnginePath* b = PathOf({star(6, 3, 18, 5), Square(-4, -4, 4), Square(31, 1, 4)}, 1);
            const std::string textA = EnumerationText(a), textB = EnumerationText(b);
            auto run = [&] {
                switch (operation) {
                    case 0: return Normalize(a, kTouchFollowParent);
                    case 1: return Combine(a, b, kWalkUnion, kTouchFollowParent);
                    case 2: return Combine(a, b, kWalkIntersection, kTouchDrop);
                    case 3: return Combine(a, b, kWalkExactlyOnce, kTouchFollowParent);
                    case 4: return Intersect(b, a, kTouchFollowParent);
                    default: return Subtract(a, b, kTouchFollowParent);
                }
            };
            // Counted once through, then failed at each in turn.
            g_failAt = 0;
            g_checks = 0;
            if (failure.relations)
                SetRelationHook(BrokenAtRelation);
            else
                SetAbortHook(failure.hook);
            EnginePath* whole = nullptr;
            ASSERT_EQ(CodeOf([&] { whole = run(); }), 0u);
            ASSERT_NE(whole, nullptr);
            const int count = g_checks;
            ASSERT_GT(count, failure.relations ? 2 : 20);
            const int64_t before = BytesInUse();
            for (g_failAt = 1; g_failAt <= count; ++g_failAt) {
                g_checks = 0;
                EnginePath* result = nullptr;
                ASSERT_EQ(CodeOf([&] { result = run(); }), failure.code) << "failing at " << g_failAt;
                ASSERT_EQ(BytesInUse(), before) << "failing at " << g_failAt;
                ASSERT_EQ(EnumerationText(a), textA);
                ASSERT_EQ(EnumerationText(b), textB);
            }
            SetAbortHook(nullptr);
            SetRelationHook(nullptr);
            DisposeAll();
        }
    }
}

}  // namespace
