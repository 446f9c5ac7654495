#include "geometry/path_faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geometry/path_engine.h"
#include "geometry/path_graph.h"
#include "geometry/path_test_support.h"
#include "geometry/path_winding.h"

using namespace UPathEngine;

namespace {

// The orientation as it was sampled before the walk stopped after the
// last sample that can fall due and counted the due indexes down instead
// of dividing: every segment visited on every pass.
int PlainContourOrientation(const EngineContour& contour) {
    if (contour.segmentCount < 2)
        return 1;
    const CContourWinding own(contour);
    int32_t step = std::max(1, contour.segmentCount / 2);
    int32_t sum = 0;
    int32_t samples = 0;
    bool restart = true;
    while (restart) {
        restart = false;
        sum = 0;
        samples = 0;
        FPoint before = contour.firstSegment->end;
        int32_t index = 0;
        bool pending = true;
        for (const EngineSegment* segment = contour.firstSegment->next; segment != nullptr; segment = segment->next) {
            const EngineCubic cubic = {before, segment->control1, segment->control2, segment->end};
            before = segment->end;
            pending = pending || index % step == 0;
            ++index;
            if (!pending)
                continue;
            if (IsSamePoint(cubic.p3, cubic.p0) && IsSamePoint(cubic.c1, cubic.c2))
                continue;
            pending = false;
            FPoint one, two;
            const bool placed = SidePoints(cubic, one, two, 0.5f, 0.0f);
            int16_t windingTwo = 0, windingOne = 0;
            if (placed)
                own.Windings(two, one, windingTwo, windingOne);
            const bool twoInside = windingTwo != 0;
            const bool oneInside = windingOne != 0;
            if (placed && twoInside != oneInside) {
                sum += twoInside ? 1 : -1;
                ++samples;
            } else if (step > 1) {
                step = 1;
                restart = true;
                break;
            }
        }
    }
    if (samples == 0 || std::abs(sum) != samples)
        return 1;
    return sum < 0 ? 0 : 2;
}

using FaceWalkSteps = PathEngineTest;

// On a square ring no vertex is shared: a step goes on along the ring in
// its direction, excluded neighbour or not; where two rings share a corner
// the turn picks among the edges there.
TEST_F(FaceWalkSteps, LoneVerticesContinueAlongTheRing) {
    EnginePath* path = NewPath();
    AddPolygon(path, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    EngineGraph* graph = BuildGraph(path);
    ASSERT_NE(graph, nullptr);
    EngineEdge& first = *graph->firstRing->firstEdge;  // (0,0) to (0,10)
    const struct {
        bool forward;
        bool excludeNeighbour;
        const char* why;
    } kCases[] = {{true, false, "forward to the next edge"},
                  {false, false, "backward to the previous edge"},
                  {true, true, "forward onto an excluded edge: the walk stops there"},
                  {false, true, "backward onto an excluded edge"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EngineEdge& neighbour = c.forward ? *first.next : *first.previous;
        neighbour.flags = c.excludeNeighbour ? neighbour.flags | kEdgeExcluded : neighbour.flags & ~kEdgeExcluded;
        bool forward = c.forward, single = false;
        EXPECT_EQ(NextEdge(1, forward, first, single), &neighbour);
        EXPECT_EQ(forward, c.forward);
        EXPECT_TRUE(single);
        neighbour.flags &= ~kEdgeExcluded;
    }
    FreeGraph();
    // Two squares meeting at (10,10): arriving there forward along the
    // first square's right-going top edge, turn 1 and turn 0 pick different
    // edges of the other square and say the vertex offered more than one.
    EnginePath* corner = NewPath();
    AddPolygon(corner, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    AddPolygon(corner, {{10, 10}, {10, 20}, {20, 20}, {20, 10}});
    graph = BuildGraph(corner);
    ASSERT_NE(graph, nullptr);
    SplitAtIntersections(*graph, 1);
    EngineEdge* top = nullptr;
    for (EngineRing* ring = graph->firstRing;; ring = ring->next) {
        EngineEdge* e = ring->firstEdge;
        do {
            if (e->start.x == 0 && e->start.y == 10 && e->end.x == 10 && e->end.y == 10)
                top = e;
            e = e->next;
        } while (e != ring->firstEdge);
        if (ring->next == graph->firstRing)
            break;
    }
    ASSERT_NE(top, nullptr);
    bool forward = true, single = true;
    EngineEdge* high = NextEdge(1, forward, *top, single);
    EXPECT_FALSE(single);
    forward = true;
    EngineEdge* low = NextEdge(0, forward, *top, single);
    EXPECT_FALSE(single);
    EXPECT_NE(high, low);
    FreeGraph();
}

using ContourOrientations = PathEngineTest;

// Seeded contours of 1 to 80 segments, either way round: regular and
// random stars, slivers narrower than the side offset, self-crossing
// scribbles, curves, and runs of repeated points (kept as point segments
// with the drop rules off) placed where samples fall due, so samples pass
// on, restart and end undecided.
TEST_F(ContourOrientations, MatchThePlainSampling) {
    std::mt19937 random(3977);
    std::uniform_real_distribution<float> unit(0, 1);
    int answers[3] = {0, 0, 0};
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        SetDegenerateSegmentRules(round % 3 != 0);
        const int kind = round % 5;
        const int vertices = 1 + int(random() % 80);
        const float scale = std::pow(10.0f, float(round % 4)) * 0.5f;
        const float cx = (unit(random) * 2 - 1) * 60000, cy = (unit(random) * 2 - 1) * 60000;
        const bool reversed = random() % 2 == 0;
        EnginePath* path = NewPath();
        for (int i = 0; i < vertices; ++i) {
            const int k = reversed ? vertices - 1 - i : i;
            const double angle = 2 * M_PI * k / vertices;
            double r = 1;
            if (kind == 1 || kind == 4)
                r = 0.2 + unit(random);
            float x = cx + float(scale * r * std::cos(angle)), y = cy + float(scale * r * std::sin(angle));
            if (kind == 2)  // a sliver about 0.001 wide
                y = cy + float(k % 2) * 0.001f;
            if (kind == 3) {  // a scribble
                x = cx + (unit(random) * 2 - 1) * scale;
                y = cy + (unit(random) * 2 - 1) * scale;
            }
            if (i == 0) {
                MoveTo(path, x, y);
                continue;
            }
            if (kind == 4 && random() % 3 == 0)
                CurveTo(path, x + scale * 0.3f, y, x, y + scale * 0.3f, x, y);
            else
                LineTo(path, x, y);
            // Repeated points stay as point segments with the rules off.
            for (int repeat = int(random() % 8 == 0 ? 1 + random() % 3 : 0); repeat > 0; --repeat)
                LineTo(path, x, y);
        }
        ClosePath(path);
        SetDegenerateSegmentRules(true);
        const EngineContour* contour = path->headContour;
        if (contour == nullptr)
            continue;
        const int want = PlainContourOrientation(*contour);
        ASSERT_EQ(ContourOrientation(*contour), want);
        ++answers[want];
        DisposeAll();
    }
    // Each answer comes up.
    for (const int count : answers)
        EXPECT_GT(count, 100);
}

// Wider than the sweep above: up to 300 segments (answers past the direct
// queries), dots, slivers and contours about as small as the side offset,
// scales 0.01 to 60,000 anywhere on the canvas, either way round, and
// OrientContours leaving each contour as the plain sampling says.
TEST_F(ContourOrientations, MatchThePlainSamplingAtEveryScale) {
    std::mt19937 random(3978);
    std::uniform_real_distribution<float> unit(0, 1);
    const float kScales[] = {0.0001f, 0.01f, 1, 250, 8000, 60000};
    int answers[3] = {0, 0, 0};
    for (int round = 0; round < 720; ++round) {
        SCOPED_TRACE(round);
        const int kind = round % 6;
        const float scale = kScales[(round / 6) % 6];
        const int vertices = 1 + int(random() % (round % 4 == 0 ? 300 : 40));
        const float room = 64000 - scale * 1.5f;
        const float cx = (unit(random) * 2 - 1) * std::max(room, 0.0f), cy = (unit(random) * 2 - 1) * std::max(room, 0.0f);
        const bool reversed = random() % 2 == 0;
        SetDegenerateSegmentRules(kind != 0);
        EnginePath* path = NewPath();
        for (int i = 0; i < vertices; ++i) {
            const int k = reversed ? vertices - 1 - i : i;
            const double angle = 2 * M_PI * k / vertices;
            const double r = kind == 1 ? 0.1 + unit(random) : 1;
            float x = cx + float(scale * r * std::cos(angle)), y = cy + float(scale * r * std::sin(angle));
            if (kind == 0 && random() % 4 != 0)  // a dot, now and then a step away
                x = cx, y = cy;
            if (kind == 2)  // a sliver a few float steps wide
                y = k % 2 == 0 ? cy : std::nextafter(std::nextafter(cy, 1e9f), 1e9f);
            if (kind == 3) {  // a scribble
                x = cx + (unit(random) * 2 - 1) * scale;
                y = cy + (unit(random) * 2 - 1) * scale;
            }
            if (i == 0) {
                MoveTo(path, x, y);
                continue;
            }
            if (kind >= 4 && random() % 2 == 0)  // curves, bulging either way
                CurveTo(path, x + scale * (unit(random) - 0.5f), y, x, y + scale * (unit(random) - 0.5f), x, y);
            else
                LineTo(path, x, y);
            if (kind == 5 && random() % 6 == 0)
                LineTo(path, x, y);
        }
        ClosePath(path);
        SetDegenerateSegmentRules(true);
        EngineContour* contour = path->headContour;
        if (contour == nullptr) {
            DisposeAll();
            continue;
        }
        const int want = PlainContourOrientation(*contour);
        ASSERT_EQ(ContourOrientation(*contour), want);
        ++answers[want];
        // Oriented, a contour is kept as it was (2), reversed (0) or dropped
        // (the signed area's say on undetermined ones is tested apart).
        const FPoint start = contour->firstSegment->next != nullptr ? contour->firstSegment->next->end : FPoint{};
        SetAreaOrientation(false);
        OrientContours(*path);
        SetAreaOrientation(true);
        if (want == 1) {
            EXPECT_EQ(path->headContour, nullptr);
        } else {
            ASSERT_NE(path->headContour, nullptr);
            if (want == 2) {
                EXPECT_TRUE(IsSamePoint(path->headContour->firstSegment->next->end, start));
            }
        }
        DisposeAll();
    }
    for (const int count : answers)
        EXPECT_GT(count, 50);
}

using FaceWalkOutput = PathEngineTest;

// The walk lists its steps before appending them into one block: where an
// edge it appends is not finite (an end poked into a classified graph of
// two crossing squares and a triangle), the walk fails with the append's
// error as it does when each step is appended as it is made (the switch
// off) and keeps nothing; where the poked side is never appended, both
// walks give the same contours.
TEST_F(FaceWalkOutput, NonFiniteEdgesFailAsWhenAppendedStepByStep) {
    const float kBad[] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    int failed = 0, walked = 0;
    for (int poke = 0; poke < 48; ++poke) {
        SCOPED_TRACE(testing::Message() << "poke " << poke);
        uint32_t codes[2] = {};
        std::string texts[2];
        for (int pass = 0; pass < 2; ++pass) {
            SetSegmentBatches(pass == 0);
            EnginePath* path = NewPath();
            AddPolygon(path, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
            AddPolygon(path, {{5, 5}, {5, 15}, {15, 15}, {15, 5}});
            AddPolygon(path, {{2, 12}, {8, 3}, {12, 12}});
            EngineGraph* graph = BuildGraph(path);
            ASSERT_NE(graph, nullptr);
            SplitAtIntersections(*graph, 1);
            DropPoints(*graph);
            const CWindingIndex winding(*graph);
            ClassifyEdges(*graph, poke % 3 == 0 ? kWalkEvenOdd : kWalkNonZero, winding);
            std::vector<EngineEdge*> edges;
            EngineRing* ring = graph->firstRing;
            do {
                EngineEdge* e = ring->firstEdge;
                do {
                    edges.push_back(e);
                    e = e->next;
                } while (e != ring->firstEdge);
                ring = ring->next;
            } while (ring != graph->firstRing);
            EngineEdge& poked = *edges[size_t(poke / 2) % edges.size()];
            // A forward step appends the end, a backward one the start.
            (poke % 2 == 0 ? poked.end.x : poked.start.y) = kBad[(poke / 4) % 2];
            const int64_t before = BytesInUse();
            EnginePath* faces = nullptr;
            codes[pass] = CodeOf([&] { faces = WalkFaces(*graph); });
            if (faces != nullptr) {
                texts[pass] = EnumerationText(faces);
                DisposePath(faces);
            }
            EXPECT_EQ(BytesInUse(), before);
            FreeGraph();
            DisposeAll();
        }
        SetSegmentBatches(true);
        EXPECT_EQ(codes[0], codes[1]);
        EXPECT_EQ(texts[0], texts[1]);
        (codes[0] != 0 ? failed : walked) += 1;
    }
    EXPECT_GT(failed, 10);
}

}  // namespace
