#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "geometry/path_boolean.h"
#include "geometry/path_engine.h"
#include "geometry/path_exact_orientation.h"
#include "geometry/path_test_support.h"
#include "geometry/path_winding.h"

// The winding classification takes beside each straight edge it judges
// exactly, against an exact count of its own: every coordinate is a float or
// a double, so the orientation of a point against a segment is decided by
// error-free transformations (each sum and product split into its rounded
// value and its exact error) and the sign of the resulting expansion.
using namespace UPathEngine;

namespace {

using ExactSign::Orientation;

struct ExactLine {
    double ax, ay, bx, by;
};

// The segments of the index, all straight (`curved` otherwise).
void ListLines(const CWindingIndex& index, std::vector<ExactLine>& lines, bool& curved) {
    lines.clear();
    constexpr float kHuge = std::numeric_limits<float>::max();
    index.ForEachLineInBox({-kHuge, -kHuge, kHuge, kHuge}, [&](const EngineCubic& cubic, bool straight) {
        curved = curved || !straight;
        lines.push_back({cubic.p0.x, cubic.p0.y, cubic.p3.x, cubic.p3.y});
    });
}

// Half-crossings of the ray from p towards decreasing x, counted exactly:
// a segment rising past p's height on its left adds one, a falling one takes
// one away (heights half-open at the top). `onLine` when p lies on one.
int ExactWinding(const std::vector<ExactLine>& lines, double px, double py, bool& onLine) {
    int winding = 0;
    for (const ExactLine& line : lines) {
        if ((line.ay <= py) == (line.by <= py))
            continue;
        const int side = Orientation(line.ax, line.ay, line.bx, line.by, px, py);
        onLine = onLine || side == 0;
        if (line.by > line.ay && side < 0)
            ++winding;
        else if (line.by < line.ay && side > 0)
            --winding;
    }
    return winding;
}

struct ExactCheck {
    int64_t judged = 0;
    int64_t takenWrong = 0;  // the winding classification took differs
    int64_t castWrong = 0;   // the ray's count differs
    int64_t notBeside = 0;   // another segment lies between the point and the edge
    int64_t carried = 0;     // windings handed on from the edge before
    int64_t throughVertex = 0;  // of them, through a point where other edges meet
    bool curved = false;
    bool onLine = false;
    std::vector<ExactLine> lines;  // scratch
};

// The point stands for the face on the edge's left: the exact count there
// is the count a thousandth of the way from the edge's middle to it, where
// nothing else lies nearer.
void CheckExactly(void* context, const CWindingIndex& splitPath, const EngineEdge& edge, double x, double y,
                  int16_t taken, int16_t cast) {
    ExactCheck& check = *static_cast<ExactCheck*>(context);
    ListLines(splitPath, check.lines, check.curved);
    const int exact = ExactWinding(check.lines, x, y, check.onLine);
    const double mx = (double(edge.start.x) + edge.end.x) / 2, my = (double(edge.start.y) + edge.end.y) / 2;
    const int near = ExactWinding(check.lines, mx + (x - mx) / 1024, my + (y - my) / 1024, check.onLine);
    ++check.judged;
    check.takenWrong += taken != exact ? 1 : 0;
    check.castWrong += cast != exact ? 1 : 0;
    check.notBeside += near != exact ? 1 : 0;
}

using Ring = std::vector<FPoint>;

EnginePath* RingPath(const Ring& ring) {
    EnginePath* path = NewPath();
    MoveTo(path, ring[0].x, ring[0].y);
    for (size_t i = 1; i < ring.size(); ++i)
        LineTo(path, ring[i].x, ring[i].y);
    ClosePath(path);
    SetFillRule(path, 1);
    return path;
}

enum class Operation { kUnion, kIntersect, kSubtract, kExactlyOnce };
constexpr Operation kOperations[] = {Operation::kUnion, Operation::kIntersect, Operation::kSubtract,
                                     Operation::kExactlyOnce};

// Runs the operation on the two rings with the check watching every
// exactly judged edge's winding.
void RunChecked(const Ring& a, const Ring& b, Operation operation, ExactCheck& check) {
    SideCarryAudit audit;
    audit.observe = CheckExactly;
    audit.context = &check;
    SetSideCarryAudit(&audit);
    EnginePath* first = RingPath(a);
    EnginePath* second = RingPath(b);
    switch (operation) {
        case Operation::kUnion:
            Combine(first, second, kWalkUnion, 0);
            break;
        case Operation::kIntersect:
            Intersect(first, second, 0);
            break;
        case Operation::kSubtract:
            Subtract(first, second, 0);
            break;
        case Operation::kExactlyOnce:
            Combine(first, second, kWalkExactlyOnce, 0);
            break;
    }
    SetSideCarryAudit(nullptr);
    check.carried += audit.carried;
    check.throughVertex += audit.throughVertex;
    DisposeAll();
}

// A ring of twenty vertices near 2,500 and a copy of it about 0.02 away up
// and to the right, the copy crossing the ring's edges near their ends: the
// split leaves some of those crossings without a vertex.
const Ring kNearRing = {
    {0x1.387df8p+11f, -0x1.0670bcp+8f},  {0x1.68d3fp+11f, -0x1.327f7ap+10f},  {0x1.8b72a8p+8f, -0x1.163788p+11f},
    {-0x1.7f4228p+10f, -0x1.76f52ep+11f}, {-0x1.285518p+11f, -0x1.3d8cccp+11f}, {-0x1.364d4p+11f, -0x1.1abdacp+11f},
    {-0x1.376646p+11f, -0x1.18016cp+11f}, {-0x1.387f4cp+11f, -0x1.15452cp+11f}, {-0x1.68d544p+11f, -0x1.39a70cp+10f},
    {-0x1.67f48ep+11f, -0x1.38f2bp+10f},  {-0x1.5cd4e2p+11f, -0x1.375f38p+10f}, {-0x1.3530b2p+11f, -0x1.aa9fa2p+10f},
    {-0x1.f70cb2p+10f, -0x1.71c71ap+10f}, {-0x1.8be1ep+10f, -0x1.9cbd7ep+10f},  {-0x1.70e2d4p+10f, -0x1.582764p+9f},
    {-0x1.8b7d4p+8f, -0x1.fdbbbap+7f},    {0x1.cd7f2p+10f, 0x1.42559ep+9f},     {0x1.18316cp+11f, 0x1.7d6cacp+8f},
    {0x1.364becp+11f, -0x1.b55962p+7f},   {0x1.3764f2p+11f, -0x1.e11d72p+7f},
};
const Ring kNearCopy = {
    {0x1.387ea2p+11f, -0x1.066b7p+8f},    {0x1.68d49ap+11f, -0x1.327e26p+10f},  {0x1.8b77f4p+8f, -0x1.1636dep+11f},
    {-0x1.7f40d4p+10f, -0x1.76f484p+11f}, {-0x1.28546ep+11f, -0x1.3d8c22p+11f}, {-0x1.364c96p+11f, -0x1.1abd02p+11f},
    {-0x1.37659cp+11f, -0x1.1800c2p+11f}, {-0x1.387ea2p+11f, -0x1.154482p+11f}, {-0x1.68d49ap+11f, -0x1.39a5b8p+10f},
    {-0x1.67f3e4p+11f, -0x1.38f15cp+10f}, {-0x1.5cd438p+11f, -0x1.375de4p+10f}, {-0x1.353008p+11f, -0x1.aa9e4ep+10f},
    {-0x1.f70b5ep+10f, -0x1.71c5c6p+10f}, {-0x1.8be08cp+10f, -0x1.9cbc2ap+10f}, {-0x1.70e18p+10f, -0x1.5824bep+9f},
    {-0x1.8b77f4p+8f, -0x1.fdb12p+7f},    {0x1.cd8074p+10f, 0x1.425844p+9f},    {0x1.183216p+11f, 0x1.7d71f8p+8f},
    {0x1.364c96p+11f, -0x1.b54ec8p+7f},   {0x1.37659cp+11f, -0x1.e112d8p+7f},
};

// A random ring (a star or a jagged circle) at the round's scale and place,
// and a copy with every vertex moved on its own by up to a few snap
// distances, sometimes run the other way round.
std::pair<Ring, Ring> NearCopies(std::mt19937& random, int round) {
    std::uniform_real_distribution<double> unit(0, 1);
    constexpr double kScales[] = {0.01, 0.1, 1, 10, 100, 1000, 10000, 30000};
    const double scale = kScales[round % 8] * (0.5 + unit(random));
    const double offset = unit(random) < 0.5 ? 0 : (unit(random) - 0.5) * 120000;
    const int count = 6 + int(unit(random) * 40);
    const double jiggle = 0.005 * (1 + 8 * unit(random));
    const bool star = round % 2 == 0;
    Ring a, b;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * M_PI * (i + (star ? 0 : unit(random) * 0.5)) / count;
        const double radius = star ? 0.3 + unit(random) : 1;
        const double x = offset + scale * radius * std::cos(angle), y = offset + scale * radius * std::sin(angle);
        a.push_back({float(x), float(y)});
        const double dx = jiggle * (2 * unit(random) - 1), dy = jiggle * (2 * unit(random) - 1);
        b.push_back({float(x + dx), float(y + dy)});
    }
    if (unit(random) < 0.3)
        std::reverse(b.begin(), b.end());
    return {a, b};
}

class SideWindings : public PathEngineTest {};

// The ring and its near copy: classification takes the exact count beside
// every edge, cast or handed on through points of degree two (the carry),
// with the carry's guard and without. With the crossings near two ends left
// without a vertex (their cuts switched off), the unguarded carry hands on
// the face across them, and the exact count catches it.
TEST_F(SideWindings, NearCopiesGetTheExactWindingBesideEveryEdge) {
    SetSideCarryGuard(true);
    for (const Operation operation : kOperations) {
        SCOPED_TRACE(int(operation));
        ExactCheck check;
        RunChecked(kNearRing, kNearCopy, operation, check);
        EXPECT_FALSE(check.curved);
        EXPECT_FALSE(check.onLine);
        EXPECT_GT(check.judged, 20);
        EXPECT_EQ(check.takenWrong, 0);
        EXPECT_EQ(check.castWrong, 0);
        EXPECT_EQ(check.notBeside, 0);
    }
    SetSideCarryGuard(false);
    for (const Operation operation : kOperations) {
        SCOPED_TRACE(int(operation));
        ExactCheck unguarded;
        RunChecked(kNearRing, kNearCopy, operation, unguarded);
        EXPECT_GT(unguarded.carried, 0);
        EXPECT_EQ(unguarded.takenWrong, 0);
        EXPECT_EQ(unguarded.castWrong, 0);
    }
    SetNearEndCrossingCuts(false);
    ExactCheck uncut;
    RunChecked(kNearRing, kNearCopy, Operation::kSubtract, uncut);
    EXPECT_GT(uncut.takenWrong, 0);
    EXPECT_EQ(uncut.castWrong, 0);
}

// Seeded rings and near copies from 0.01 to 30,000 across, anywhere within
// 60,000 of the origin, under the four operations: every winding taken
// beside an edge is the exact count, with the carry on and with it off, with
// its guard and without. With the crossings near two ends left without a
// vertex, some windings the unguarded carry hands on are not.
TEST_F(SideWindings, SeededNearCopiesGetExactWindings) {
    SetSideCarryGuard(true);
    std::mt19937 random(6);
    ExactCheck check, cast, unguarded, uncut;
    for (int round = 0; round < 160; ++round) {
        SCOPED_TRACE(round);
        const auto [a, b] = NearCopies(random, round);
        for (const Operation operation : kOperations) {
            RunChecked(a, b, operation, check);
            SetSideCarry(false);
            RunChecked(a, b, operation, cast);
            SetSideCarry(true);
            SetSideCarryGuard(false);
            RunChecked(a, b, operation, unguarded);
            SetNearEndCrossingCuts(false);
            RunChecked(a, b, operation, uncut);
            SetNearEndCrossingCuts(true);
            SetSideCarryGuard(true);
        }
        ASSERT_EQ(check.takenWrong, 0);
        ASSERT_EQ(cast.takenWrong, 0);
        ASSERT_EQ(unguarded.takenWrong, 0);
    }
    for (const ExactCheck* run : {&check, &cast, &unguarded}) {
        EXPECT_FALSE(run->curved);
        EXPECT_FALSE(run->onLine);
        EXPECT_EQ(run->castWrong, 0);
        EXPECT_EQ(run->notBeside, 0);
        EXPECT_GT(run->judged, 10000);
    }
    // Near copies leave many crossings uncut and many graphs bent in their
    // last pass, where nothing is carried; still a good share is.
    EXPECT_GT(check.carried, check.judged / 8);
    EXPECT_GT(unguarded.carried, check.carried);
    EXPECT_EQ(cast.carried, 0);
    EXPECT_GT(uncut.takenWrong, 0);
    EXPECT_EQ(uncut.castWrong, 0);
}

// A random star (radii 0.4 to 1 of the scale round the centre) of `count`
// vertices, at the scale and centre given.
Ring StarRing(std::mt19937& random, int count, double scale, double cx, double cy) {
    std::uniform_real_distribution<double> radius(0.4, 1);
    Ring ring;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * M_PI * i / count, r = scale * radius(random);
        ring.push_back({float(cx + r * std::cos(angle)), float(cy + r * std::sin(angle))});
    }
    return ring;
}

// Every float of the result's records, in order, and the contour count.
std::vector<float> ResultRecords(const Ring& a, const Ring& b, Operation operation) {
    EnginePath* first = RingPath(a);
    EnginePath* second = RingPath(b);
    EnginePath* result = nullptr;
    switch (operation) {
        case Operation::kUnion:
            result = Combine(first, second, kWalkUnion, 0);
            break;
        case Operation::kIntersect:
            result = Intersect(first, second, 0);
            break;
        case Operation::kSubtract:
            result = Subtract(first, second, 0);
            break;
        case Operation::kExactlyOnce:
            result = Combine(first, second, kWalkExactlyOnce, 0);
            break;
    }
    std::vector<float> records;
    if (result != nullptr) {
        records.push_back(float(result->contourCount));
        for (const EngineContour* contour = result->headContour; contour != nullptr; contour = contour->next)
            for (const EngineSegment* s = contour->firstSegment; s != nullptr; s = s->next)
                records.insert(records.end(), {s->control1.x, s->control1.y, s->control2.x, s->control2.y,
                                               s->end.x, s->end.y});
    }
    DisposeAll();
    return records;
}

// Where rings cross, the winding on the left of the edge leaving the
// crossing is handed on from the edge arriving there, stepped by the edges
// turned past: each is the exact count (by exact orientation, independent
// of the engine), and the results are those of a ray cast beside each such
// edge, on two overlapping squares (one vertex of each inside the other),
// three triangles fanning out of one point (a vertex where six edges meet,
// turns over half a circle), a square with a triangle lying along one of
// its sides from a corner (a direction along another edge, given up), and
// seeded star pairs from 0.01 to 1000 across, anywhere within 60,000.
TEST_F(SideWindings, WindingsCarriedThroughCrossingsAreExact) {
    // With whether a winding is handed on through a crossing: not along the
    // square's side, nor in stars a hundredth across, which the snapping
    // folds onto themselves.
    std::vector<bool> crosses = {true, true, false};
    std::vector<std::pair<Ring, Ring>> cases = {
        {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{5, 5}, {5, 15}, {15, 15}, {15, 5}}},
        {{{0, 0}, {4, 10}, {-4, 10}, {0, 0}, {10, 4}, {10, -4}}, {{0, 0}, {-10, -3}, {-10, 3}}},
        {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{0, 0}, {6, 0}, {3, -5}}},
    };
    std::mt19937 random(3912);
    std::uniform_real_distribution<double> shift(-0.4, 0.4);
    constexpr double kScales[] = {0.01, 1, 100, 1000};
    constexpr double kPlaces[] = {0, 1000, 60000};
    for (int round = 0; round < 48; ++round) {
        const double scale = kScales[round % 4], place = kPlaces[(round / 4) % 3];
        const Ring a = StarRing(random, 40, scale, place, place);
        const Ring b = StarRing(random, 40, scale, place + scale * shift(random), place + scale * shift(random));
        cases.push_back({a, b});
        crosses.push_back(scale >= 1);
    }
    ExactCheck check;
    for (size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        const auto& [a, b] = cases[n];
        const int64_t before = check.throughVertex;
        for (const Operation operation : kOperations) {
            RunChecked(a, b, operation, check);
            const std::vector<float> handed = ResultRecords(a, b, operation);
            SetVertexCarry(false);
            const std::vector<float> cast = ResultRecords(a, b, operation);
            SetVertexCarry(true);
            EXPECT_EQ(handed, cast);
        }
        EXPECT_EQ(check.throughVertex > before, crosses[n]);
        ASSERT_EQ(check.takenWrong, 0);
    }
    EXPECT_FALSE(check.curved);
    EXPECT_FALSE(check.onLine);
    EXPECT_EQ(check.castWrong, 0);
    EXPECT_EQ(check.notBeside, 0);
    EXPECT_GT(check.throughVertex, 2000);
}

// The exact count itself, by hand: a square (0,0) (0,10) (10,10) (10,0) is
// +1 inside, 0 outside; run the other way -1; a point a double's step off
// the left side is inside or outside by the side it lies on, and a point on
// the side is reported.
TEST_F(SideWindings, ExactCountMatchesHandCounts) {
    const std::vector<ExactLine> square = {{0, 0, 0, 10}, {0, 10, 10, 10}, {10, 10, 10, 0}, {10, 0, 0, 0}};
    std::vector<ExactLine> reversed;
    for (const ExactLine& line : square)
        reversed.push_back({line.bx, line.by, line.ax, line.ay});
    const double step = std::nextafter(0.0, 1.0);
    struct Case {
        double x, y;
        int inside, reversedInside;
        bool onLine;
    };
    const Case kCases[] = {
        {5, 5, 1, -1, false},      {15, 5, 0, 0, false},        {-1, 5, 0, 0, false},
        {step, 5, 1, -1, false},   {-step, 5, 0, 0, false},     {0, 5, 0, 0, true},
        {5, 9.999999999999998, 1, -1, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        bool onLine = false;
        EXPECT_EQ(ExactWinding(square, c.x, c.y, onLine), c.inside);
        EXPECT_EQ(onLine, c.onLine);
        onLine = false;
        EXPECT_EQ(ExactWinding(reversed, c.x, c.y, onLine), c.reversedInside);
    }
    // A slanted line's side decided beyond double rounding: with t the
    // double nearest 1/3 (1/3 - t = 2^-54 / 3), the point (1, t) lies below
    // the line from (0,0) to (3,1) by 3t - 1 = -2^-54, where 3t rounds to 1
    // and a product in doubles puts it on the line; one step left of 1 it
    // lies above.
    const double third = 1.0 / 3;
    EXPECT_EQ(Orientation(0, 0, 3, 1, 3 * third, third), -1);
    EXPECT_EQ(Orientation(0, 0, 3, 1, std::nextafter(3 * third, 0.0), third), 1);
}

}  // namespace
