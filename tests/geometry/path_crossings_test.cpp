#include "geometry/path_crossings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <utility>

#include "geometry/path_conditioning.h"
#include "geometry/path_records.h"

using namespace UPathEngine;

namespace {

constexpr EngineCubic Line(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}, {x1, y1}, {x1, y1}}; }

TEST(CubicCrossing, CrossingLinesAreCutAtTheirMeetingPoint) {
    // x = 4 + 2t... worked by hand: (0,0)-(8,8) meets (0,8)-(8,0) at (4,4);
    // (0,1)-(10,1) meets (3,-5)-(3,5) at (3,1).
    constexpr struct {
        EngineCubic a, b;
        float x, y;
    } kCases[] = {
        {Line(0, 0, 8, 8), Line(0, 8, 8, 0), 4, 4},
        {Line(0, 1, 10, 1), Line(3, -5, 3, 5), 3, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.x);
        EngineCubic aLeft, aRight, bLeft, bRight;
        ASSERT_TRUE(IntersectCubics(c.a, c.b, aLeft, aRight, bLeft, bRight));
        EXPECT_NEAR(aLeft.p3.x, c.x, 1e-4);
        EXPECT_NEAR(aLeft.p3.y, c.y, 1e-4);
        EXPECT_NEAR(bLeft.p3.x, c.x, 1e-4);
        EXPECT_NEAR(bLeft.p3.y, c.y, 1e-4);
        EXPECT_TRUE(IsSamePoint(aLeft.p0, c.a.p0));
        EXPECT_TRUE(IsSamePoint(aRight.p3, c.a.p3));
        EXPECT_TRUE(IsSamePoint(aLeft.p3, aRight.p0));
    }
}

TEST(CubicCrossing, CurveCrossingALineMatchesTheFormula) {
    // The arch (0,0) (0,-8) (10,-8) (10,0) has y(t) = -24 t (1 - t) and
    // x(t) = 30 t^2 - 20 t^3; it meets y = -3 at t = (1 - sqrt(0.5)) / 2.
    const EngineCubic arch = {{0, 0}, {0, -8}, {10, -8}, {10, 0}};
    const EngineCubic line = Line(-1, -3, 4, -3);
    const double t = (1.0 - std::sqrt(0.5)) / 2.0;
    const double x = 30 * t * t - 20 * t * t * t;
    EngineCubic aLeft, aRight, bLeft, bRight;
    ASSERT_TRUE(IntersectCubics(arch, line, aLeft, aRight, bLeft, bRight));
    EXPECT_NEAR(aLeft.p3.x, x, 1e-3);
    EXPECT_NEAR(aLeft.p3.y, -3, 1e-3);
    EXPECT_NEAR(bLeft.p3.x, x, 1e-3);
}

TEST(CubicCrossing, NoCrossingCases) {
    constexpr struct {
        EngineCubic a, b;
        const char* why;
    } kCases[] = {
        {Line(0, 0, 10, 0), Line(0, 1, 10, 1), "parallel lines"},
        {Line(0, 0, 10, 0), Line(20, -5, 20, 5), "boxes apart"},
        {Line(0, 0, 10, 10), Line(10, 10, 0, 0), "the same line reversed"},
        {Line(0, 0, 10, 0), Line(10, 0, 10, 10), "a shared corner"},
        {{{0, 0}, {3, 3}, {7, 3}, {10, 0}}, {{0, 0}, {3.01f, 3}, {7, 3.01f}, {10, 0}}, "controls within 0.05"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EngineCubic aLeft, aRight, bLeft, bRight;
        EXPECT_FALSE(IntersectCubics(c.a, c.b, aLeft, aRight, bLeft, bRight));
    }
}

// Lines joined end to end, in both line forms: they meet only at the joint
// unless a far end lies on the other line (within a quarter to a half of the
// engine epsilon), which is then cut at the foot of that end. By hand: the
// far end (4, 0.001) lies 0.001 above the other line, whose foot is (4, 0);
// 0.02 is far beyond.
TEST(CubicCrossing, LinesJoinedAtTheirEnds) {
    constexpr auto kToEnd = [](float x0, float y0, float x1, float y1) {
        return EngineCubic{{x0, y0}, {x0, y0}, {x0, y0}, {x1, y1}};
    };
    constexpr auto kOwnEnds = [](float x0, float y0, float x1, float y1) {
        return EngineCubic{{x0, y0}, {x0, y0}, {x1, y1}, {x1, y1}};
    };
    const struct {
        EngineCubic a, b;
        bool meets;
        bool cutA;  // which line is cut at (4, 0) when they meet
        const char* why;
    } kCases[] = {
        {Line(0, 0, 10, 0), Line(10, 10, 10, 0), false, false, "a corner"},
        {kToEnd(0, 0, 10, 0), kOwnEnds(3, -7, 10, 0), false, false, "a sharp corner"},
        {Line(0, 0, 10, 0), Line(4, 0.02f, 10, 0), false, false, "a fold 0.02 apart"},
        {Line(0, 0, 10, 0), Line(4, 0.001f, 10, 0), true, true, "a fold onto the first"},
        {kOwnEnds(0, 0, 10, 0), kToEnd(4, 0.001f, 10, 0), true, true, "a fold onto the first, other forms"},
        {Line(4, 0.001f, 10, 0), Line(0, 0, 10, 0), true, false, "a fold onto the second"},
        {Line(10, 0, 0, 0), Line(10, 0, 4, 0.001f), true, true, "a fold from the starts"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EngineCubic aLeft, aRight, bLeft, bRight;
        ASSERT_EQ(IntersectCubics(c.a, c.b, aLeft, aRight, bLeft, bRight), c.meets);
        if (!c.meets)
            continue;
        const EngineCubic& cut = c.cutA ? aLeft : bLeft;
        EXPECT_NEAR(cut.p3.x, 4, 0.003);
        EXPECT_NEAR(cut.p3.y, 0, 0.003);
    }
}

TEST(CubicCrossing, EndOnTheOtherCurveCutsOnlyTheOther) {
    // b starts on the middle of a: a is cut there, b's left half is its start.
    EngineCubic aLeft, aRight, bLeft, bRight;
    ASSERT_TRUE(IntersectCubics(Line(0, 0, 10, 0), Line(5, 0, 5, 10), aLeft, aRight, bLeft, bRight));
    EXPECT_NEAR(aLeft.p3.x, 5, 0.003);
    EXPECT_EQ(aLeft.p3.y, 0);
    EXPECT_TRUE(IsSamePoint(bLeft.p0, bLeft.p3));
}

// Where two polylines of many chords cross, in doubles, skipping chords
// that start within `skip` of `end` (a point both share); NaN when they
// do not.
struct Crossing {
    double x = std::numeric_limits<double>::quiet_NaN(), y = x;
};
Crossing PolylineCrossing(const EngineCubic& a, const EngineCubic& b, FPoint end, double skip) {
    constexpr int kChords = 1024;
    auto at = [](const EngineCubic& c, double t) {
        const double u = 1 - t;
        return std::pair<double, double>{
            u * u * u * c.p0.x + 3 * u * u * t * c.c1.x + 3 * u * t * t * c.c2.x + t * t * t * c.p3.x,
            u * u * u * c.p0.y + 3 * u * u * t * c.c1.y + 3 * u * t * t * c.c2.y + t * t * t * c.p3.y};
    };
    auto far = [&](std::pair<double, double> p) { return std::hypot(p.first - end.x, p.second - end.y) > skip; };
    Crossing found;
    for (int i = 0; i < kChords; ++i) {
        const auto p = at(a, double(i) / kChords), q = at(a, double(i + 1) / kChords);
        if (!far(p) || !far(q))
            continue;
        for (int j = 0; j < kChords; ++j) {
            const auto r = at(b, double(j) / kChords), s = at(b, double(j + 1) / kChords);
            if (!far(r) || !far(s))
                continue;
            const double dx = q.first - p.first, dy = q.second - p.second;
            const double ex = s.first - r.first, ey = s.second - r.second;
            const double det = dx * ey - dy * ex;
            if (det == 0)
                continue;
            const double u = ((r.first - p.first) * ey - (r.second - p.second) * ex) / det;
            const double v = ((r.first - p.first) * dy - (r.second - p.second) * dx) / det;
            if (u >= 0 && u <= 1 && v >= 0 && v <= 1)
                found = {p.first + u * dx, p.second + u * dy};
        }
    }
    return found;
}

// From curved rings: b leaves the end it shares with a with its first
// control a few hundredths from it or less, dips across a within the snap
// distance of that end and crosses it again units along. The touch at the
// shared end is no crossing to cut; reported, it hid the real one (the ring
// lost a face). Newton found the touch in the first pair; in the second,
// against a line, the subdivision did.
TEST(CubicCrossing, ATouchAtASharedEndDoesNotHideACrossingFartherAlong) {
    const struct {
        EngineCubic a, b;
    } kCases[] = {
        {{{-0x1.632056p+2f, 0x1.f10e5p+2f},
          {-0x1.2f638p+2f, 0x1.abb602p+2f},
          {-0x1.13b27ap+1f, 0x1.9fccbp+1f},
          {0x1.7e8p+2f, -0x1.e5cp+2f}},
         {{0x1.7e8p+2f, -0x1.e5cp+2f}, {0x1.7e4p+2f, -0x1.e62p+2f}, {0x1.198p+1f, 0x1.74p-3f}, {-0x1.ddp+0f, 0x1.2d4p+1f}}},
        {Line(-0x1.dfddap+3f, -0x1.8ecbp+3f, 0x1.543458p+3f, 0x1.119d66p+4f),
         {{0x1.543458p+3f, 0x1.119d66p+4f},
          {0x1.54bdfcp+3f, 0x1.110e7ap+4f},
          {0x1.789ba8p+1f, 0x1.748b7ep+3f},
          {0x1.4344e2p+1f, 0x1.9544d2p+2f}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.b.c1.x);
        const Crossing want = PolylineCrossing(c.a, c.b, c.a.p3, 0.05);
        ASSERT_FALSE(std::isnan(want.x));
        EngineCubic aLeft, aRight, bLeft, bRight;
        ASSERT_TRUE(IntersectCubics(c.a, c.b, aLeft, aRight, bLeft, bRight));
        // Both cut where the polylines cross (their sag is below 1e-5).
        EXPECT_LT(std::hypot(aLeft.p3.x - want.x, aLeft.p3.y - want.y), 1e-3);
        EXPECT_LT(std::hypot(bLeft.p3.x - want.x, bLeft.p3.y - want.y), 1e-3);
    }
}

TEST(CanonicalLineForm, BothLineFormsCompareAlike) {
    EngineCubic engineForm = Line(1, 2, 5, 6);
    CanonicalLine(engineForm);
    EXPECT_TRUE(IsSamePoint(engineForm.c1, {1, 2}));
    EXPECT_TRUE(IsSamePoint(engineForm.c2, {5, 6}));
    EngineCubic startForm = {{1, 2}, {1, 2}, {1, 2}, {5, 6}};
    CanonicalLine(startForm);
    EXPECT_TRUE(IsSamePoint(startForm.c2, {5, 6}));
    EngineCubic curve = {{0, 0}, {2, 2}, {2, 2}, {5, 0}};
    CanonicalLine(curve);
    EXPECT_TRUE(IsSamePoint(curve.c1, {2, 2}));
}

TEST(CoincidentCubics, MatchEitherDirection) {
    constexpr EngineCubic arch = {{0, 0}, {0, -8}, {10, -8}, {10, 0}};
    constexpr struct {
        EngineCubic other;
        bool want;
        const char* why;
    } kCases[] = {
        {arch, true, "itself"},
        {{{10, 0}, {10, -8}, {0, -8}, {0, 0}}, true, "reversed"},
        {{{0, 0}, {0.02f, -8}, {10, -8.02f}, {10, 0}}, true, "controls 0.04 apart"},
        {{{0, 0}, {0, -9}, {10, -9}, {10, 0}}, false, "a higher arch"},
        {{{0, 0}, {0, -8}, {10, -8}, {10, 1}}, false, "another end"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(SameCubic(arch, c.other), c.want);
    }
    // Controls far apart but the same straight line: the sample points decide.
    EXPECT_TRUE(SameCubic({{0, 0}, {0, 0}, {10, 0}, {10, 0}}, {{0, 0}, {5, 0}, {5, 0}, {10, 0}}));
}

TEST(PointOnCurve, NarrowsToThePiece) {
    // A straight cubic with its controls on its ends halves along the chord,
    // so the range tracks x / 10. The leftmost piece whose box reaches
    // x - 0.0025 wins: about 0.24975.
    constexpr EngineCubic straight = {{0, 0}, {0, 0}, {10, 0}, {10, 0}};
    EngineCubicRange piece = {straight, 0.0, 1.0};
    ASSERT_TRUE(PointOnCubic(piece, {2.5f, 0}, 0));
    EXPECT_GT(piece.low, 0.2497);
    EXPECT_LT(piece.high, 0.2501);
    EXPECT_LT(piece.high - piece.low, 1e-5);
    EngineCubicRange again = {Line(0, 0, 10, 0), 0.0, 1.0};
    EXPECT_FALSE(PointOnCubic(again, {2.5f, 0.01f}, 0));
    // Near an end is not on the curve at depth 0, unless the end rule is off.
    EngineCubicRange nearEnd = {Line(0, 0, 10, 0), 0.0, 1.0};
    EXPECT_FALSE(PointOnCubic(nearEnd, {0.01f, 0}, 0));
    EXPECT_TRUE(PointOnCubic(nearEnd, {0.01f, 0}, 0, false));
}

// The rule as written: the leftmost piece of depth 21 whose control box,
// grown by the slack (a quarter of the epsilon below, half of it above),
// holds the point, halving at 0.5 all the way down; boxes are tested at
// every depth on the way.
bool ModelPointOnCubic(EngineCubicRange& piece, FPoint point, int depth) {
    const EngineCubic& c = piece.cubic;
    const float minX = std::fmin(std::fmin(c.p0.x, c.c1.x), std::fmin(c.c2.x, c.p3.x));
    const float minY = std::fmin(std::fmin(c.p0.y, c.c1.y), std::fmin(c.c2.y, c.p3.y));
    const float maxX = std::fmax(std::fmax(c.p0.x, c.c1.x), std::fmax(c.c2.x, c.p3.x));
    const float maxY = std::fmax(std::fmax(c.p0.y, c.c1.y), std::fmax(c.c2.y, c.p3.y));
    if (minX > point.x + 0.00125 || maxX < point.x - 0.0025 || minY > point.y + 0.00125 || maxY < point.y - 0.0025)
        return false;
    if (depth > 20)
        return true;
    const double middle = (piece.low + piece.high) * 0.5;
    EngineCubicRange halves[2] = {{{}, piece.low, middle}, {{}, middle, piece.high}};
    SplitCubic(0.5f, c, halves[0].cubic, halves[1].cubic);
    for (EngineCubicRange& half : halves)
        if (ModelPointOnCubic(half, point, depth + 1)) {
            piece = half;
            return true;
        }
    return false;
}

// Lines of every length and slope at coordinates up to 60,000, asked for
// points beside them at distances around the slack and the float spacing
// there, and for points far off: the answer and the piece found are the
// rule's.
TEST(PointOnCurve, LinesAnswerAsTheHalvingRule) {
    std::mt19937 random(1717);
    std::uniform_real_distribution<double> unit(0, 1), turn(0, 2 * M_PI);
    constexpr double kScales[] = {1, 100, 4096, 60000};
    constexpr double kOffsets[] = {0, 0.001, 0.002, 0.0025, 0.003, 0.0035, 0.004, 0.006, 0.01, 0.1, 3};
    int on = 0, off = 0;
    for (const double scale : kScales) {
        for (int round = 0; round < 2000; ++round) {
            const double cx = scale * (unit(random) - 0.5), cy = scale * (unit(random) - 0.5);
            const double length = std::pow(10.0, 4 * unit(random) - 2) * (scale > 100 ? 10 : 1), angle = turn(random);
            const FPoint a = {float(cx), float(cy)};
            const FPoint b = {float(cx + length * std::cos(angle)), float(cy + length * std::sin(angle))};
            const EngineCubic line = {a, a, b, b};
            const double t = 1.2 * unit(random) - 0.1;
            const double offset = kOffsets[round % std::size(kOffsets)] * (round % 3 == 0 ? 1 : -1);
            const double nx = -std::sin(angle), ny = std::cos(angle);
            const FPoint point = {float(a.x + t * (double(b.x) - a.x) + offset * nx),
                                  float(a.y + t * (double(b.y) - a.y) + offset * ny)};
            for (const bool endRule : {true, false}) {
                EngineCubicRange engine = {line, 0.0, 1.0};
                EngineCubicRange model = {line, 0.0, 1.0};
                const bool nearEnd = IsWithinSnap(point, a) || IsWithinSnap(point, b);
                const bool expected = !(endRule && nearEnd) && ModelPointOnCubic(model, point, 0);
                ASSERT_EQ(PointOnCubic(engine, point, 0, endRule), expected)
                    << scale << " " << round << " " << offset;
                if (expected) {
                    EXPECT_EQ(engine.low, model.low);
                    EXPECT_EQ(engine.high, model.high);
                }
                (expected ? on : off) += 1;
            }
        }
    }
    EXPECT_GT(on, 2000);
    EXPECT_GT(off, 2000);
}

// Two lines meeting at an end touch only there unless a far end lies on the
// other line. The controls-on-their-own-ends form and the controls-on-the-
// far-end form are one line to the test; the second goes through the
// general sector rule.
TEST(SharedEnd, LinesAnswerAsInTheOtherLineForm) {
    std::mt19937 random(2323);
    std::uniform_real_distribution<double> coordinate(-50, 50), unit(0, 1);
    int touching = 0, reaching = 0;
    for (int round = 0; round < 3000; ++round) {
        const FPoint shared = {float(coordinate(random)), float(coordinate(random))};
        const FPoint farA = {float(coordinate(random)), float(coordinate(random))};
        FPoint farB = {float(coordinate(random)), float(coordinate(random))};
        if (round % 4 == 0) {
            // b's far end on a, or a's far end on b when b runs past it.
            const double t = 0.1 + 0.8 * unit(random);
            farB = {float(shared.x + t * (double(farA.x) - shared.x)), float(shared.y + t * (double(farA.y) - shared.y))};
        } else if (round % 4 == 1) {
            farB = {float(shared.x + 1.5 * (double(farA.x) - shared.x)), float(shared.y + 1.5 * (double(farA.y) - shared.y))};
        }
        // The four ways the shared point can be an end of each.
        const bool aStarts = round % 2 == 0, bStarts = round % 3 == 0;
        const FPoint a0 = aStarts ? shared : farA, a3 = aStarts ? farA : shared;
        const FPoint b0 = bStarts ? shared : farB, b3 = bStarts ? farB : shared;
        const EngineCubic a = {a0, a0, a3, a3}, aOther = {a0, a3, a3, a3};
        const EngineCubic b = {b0, b0, b3, b3};
        const bool expected = SharedEndTest(aOther, b);
        EXPECT_EQ(SharedEndTest(a, b), expected) << round;
        (expected ? touching : reaching) += 1;
    }
    EXPECT_GT(touching, 1000);
    EXPECT_GT(reaching, 500);
}

TEST(SharedEnd, TouchingOnlyAtTheEnd) {
    EXPECT_TRUE(SharedEndTest(Line(0, 0, 10, 0), Line(10, 0, 10, 10)));
    // b's far end lies on a's corner side: folded back along a, it touches more.
    EXPECT_FALSE(SharedEndTest({{0, 0}, {0, 0}, {10, 0}, {10, 0}}, {{10, 0}, {10, 0}, {5, 0}, {5, 0}}));
    EXPECT_FALSE(SharedEndTest(Line(0, 0, 10, 0), Line(20, 0, 30, 0)));
}

// Same bits, NaN included.
bool SameCubicBits(const EngineCubic& a, const EngineCubic& b) { return std::memcmp(&a, &b, sizeof(EngineCubic)) == 0; }

// A pair of lines of one of the shapes two edges of artwork make near each
// other: crossing, nearly parallel, overlapping on one line, meeting at an
// end or joined at ends exactly, an end on or just beside the other, tiny,
// or a point; about a centre at the given offset.
std::pair<EngineCubic, EngineCubic> RandomLinePair(std::mt19937& random, int kind, double offset) {
    std::uniform_real_distribution<double> unit(0, 1), turn(0, 2 * M_PI);
    const double length = std::pow(10.0, 3 * unit(random) - 1.5);
    const double cx = offset + 50 * (unit(random) - 0.5), cy = -offset + 50 * (unit(random) - 0.5);
    // A quarter of them along an axis, where a box is as thin as its line.
    const double angle = unit(random) < 0.25 ? M_PI / 2 * std::floor(4 * unit(random)) : turn(random);
    const double ux = std::cos(angle), uy = std::sin(angle);
    auto at = [&](double along, double beside) {
        return FPoint{float(cx + along * ux - beside * uy), float(cy + along * uy + beside * ux)};
    };
    constexpr double kBeside[] = {0, 1e-5, 0.0005, 0.001, 0.0025, 0.004, 0.0075, 0.01, 0.014, 0.016, 0.03, 0.2};
    const double beside = kBeside[size_t(unit(random) * std::size(kBeside))] * (unit(random) < 0.5 ? -1 : 1);
    const FPoint a0 = at(0, 0), a3 = at(length, 0);
    FPoint b0, b3;
    switch (kind) {
    case 0: {  // crossing, or passing near
        const double bAngle = turn(random);
        const double mid = length * (1.4 * unit(random) - 0.2);
        const double half = length * unit(random);
        b0 = {float(a0.x + mid * ux - half * std::cos(bAngle)), float(a0.y + mid * uy - half * std::sin(bAngle))};
        b3 = {float(a0.x + mid * ux + half * std::cos(bAngle)), float(a0.y + mid * uy + half * std::sin(bAngle))};
        break;
    }
    case 1: {  // nearly parallel, a little turned
        const double tilt = (unit(random) - 0.5) * 1e-3;
        b0 = at(length * (unit(random) - 0.5), beside);
        b3 = at(length * (0.5 + unit(random)), beside + tilt * length);
        break;
    }
    case 2:  // on one line, overlapping or not, either way round
        b0 = at(length * (2 * unit(random) - 0.5), beside * 1e-3);
        b3 = at(length * (2 * unit(random) - 0.5), 0);
        break;
    case 3: {  // an end of b on a, or beside it by the offsets
        const double along = length * (1.2 * unit(random) - 0.1);
        b0 = at(along, beside);
        b3 = at(along + length * (unit(random) - 0.5), length * (unit(random) - 0.5));
        break;
    }
    case 4: {  // joined at an end exactly, the far end anywhere, also along a
        const double along = unit(random) < 0.3 ? length * 1.3 * unit(random) : length * (unit(random) - 0.5);
        b0 = unit(random) < 0.5 ? a0 : a3;
        b3 = at(along, unit(random) < 0.5 ? beside : length * (unit(random) - 0.5));
        break;
    }
    case 5:  // ends within the snap distance of each other
        b0 = {float(a3.x + 0.02 * (unit(random) - 0.5)), float(a3.y + 0.02 * (unit(random) - 0.5))};
        b3 = at(length * (unit(random) - 0.5), length * (unit(random) - 0.5));
        break;
    default:  // tiny lines, or a point
        b0 = at(length * unit(random), beside);
        b3 = unit(random) < 0.3 ? b0 : FPoint{float(b0.x + 0.01 * (unit(random) - 0.5)), b0.y};
        break;
    }
    if (unit(random) < 0.5)
        std::swap(b0, b3);
    // Either line form: controls on their own ends, or both on the far end.
    const EngineCubic a = unit(random) < 0.5 ? EngineCubic{a0, a0, a3, a3} : EngineCubic{a0, a3, a3, a3};
    const EngineCubic b = unit(random) < 0.5 ? EngineCubic{b0, b0, b3, b3} : EngineCubic{b0, b3, b3, b3};
    return unit(random) < 0.5 ? std::pair{a, b} : std::pair{b, a};
}

// Two lines take a shortcut through the crossing search; it must answer as
// the general search does, with the same halves, on every shape of pair at
// every scale of the canvas, and on lines with infinite or NaN ends.
TEST(CubicCrossing, LinePairsAnswerAsTheGeneralSearch) {
    std::mt19937 random(3939);
    constexpr double kOffsets[] = {0, 1000, 4096, 60000, -64000};
    int crossings = 0, misses = 0;
    for (const double offset : kOffsets) {
        for (int round = 0; round < 7000; ++round) {
            const auto [a, b] = RandomLinePair(random, round % 7, offset);
            EngineCubic fast[4], general[4];
            const bool expected = IntersectCubicsGenerally(a, b, general[0], general[1], general[2], general[3]);
            ASSERT_EQ(IntersectCubics(a, b, fast[0], fast[1], fast[2], fast[3]), expected)
                << offset << " " << round;
            for (int k = 0; k < 4 && expected; ++k)
                ASSERT_TRUE(SameCubicBits(fast[k], general[k])) << offset << " " << round << " " << k;
            (expected ? crossings : misses) += 1;
        }
    }
    EXPECT_GT(crossings, 8000);
    EXPECT_GT(misses, 8000);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const EngineCubic kOdd[] = {Line(0, 0, inf, 10), Line(-inf, 5, 10, 5), Line(0, nan, 10, 0), Line(inf, inf, inf, inf)};
    for (const EngineCubic& odd : kOdd)
        for (const EngineCubic& other : {Line(0, 0, 10, 10), Line(5, -5, 5, 5), odd}) {
            EngineCubic fast[4], general[4];
            const bool expected = IntersectCubicsGenerally(odd, other, general[0], general[1], general[2], general[3]);
            ASSERT_EQ(IntersectCubics(odd, other, fast[0], fast[1], fast[2], fast[3]), expected);
            for (int k = 0; k < 4 && expected; ++k)
                EXPECT_TRUE(SameCubicBits(fast[k], general[k]));
        }
}

TEST(NewtonSearch, ConvergesOrGivesUp) {
    double s = 0.5, t = 0.5;
    ASSERT_TRUE(NewtonIntersect({{0, 0}, {0, 0}, {8, 8}, {8, 8}}, {{0, 8}, {0, 8}, {8, 0}, {8, 0}}, s, t));
    EXPECT_NEAR(s, 0.5, 1e-6);
    EXPECT_NEAR(t, 0.5, 1e-6);
    s = 0.5;
    t = 0.5;
    EXPECT_FALSE(NewtonIntersect({{0, 0}, {0, 0}, {10, 0}, {10, 0}}, {{0, 1}, {0, 1}, {10, 1}, {10, 1}}, s, t));
}

// Newton's steps in the two lanes of a register give the same answer and the
// same bits of s and t as one lane at a time, from any start: random cubics
// and line pairs of every shape near the origin and far out on the canvas,
// and ends that are infinite or NaN.
TEST(NewtonSearch, PackedStepsMatchOneLaneAtATime) {
    std::mt19937 random(3991);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    int converged = 0, failed = 0;
    for (const double offset : {0.0, 4096.0, 60000.0, -64000.0}) {
        for (int round = 0; round < 6000; ++round) {
            EngineCubic a, b;
            if (round % 2 == 0) {
                std::tie(a, b) = RandomLinePair(random, round / 2 % 7, offset);
            } else {
                auto point = [&] { return FPoint{float(offset + 100 * unit(random)), float(offset + 100 * unit(random))}; };
                a = {point(), point(), point(), point()};
                b = {point(), point(), point(), point()};
            }
            if (round % 97 == 0)
                a.c1.x = round % 2 == 0 ? inf : nan;
            const double s0 = 1.4 * unit(random) - 0.2, t0 = 1.4 * unit(random) - 0.2;
            double s = s0, t = t0, sRef = s0, tRef = t0;
            SetPackedNewton(true);
            const bool packed = NewtonIntersect(a, b, s, t);
            SetPackedNewton(false);
            const bool reference = NewtonIntersect(a, b, sRef, tRef);
            SetPackedNewton(true);
            ASSERT_EQ(packed, reference) << offset << " " << round;
            ASSERT_TRUE(same(s, sRef) && same(t, tRef)) << offset << " " << round << ": " << s << " " << sRef << ", " << t
                                                        << " " << tRef;
            (packed ? converged : failed) += 1;
        }
    }
    EXPECT_GT(converged, 4000);
    EXPECT_GT(failed, 2000);
}

// A caller keeping only the outer ends of b's halves gets the same answer,
// the same halves of a and the same outer ends of b as when b is cut, for
// line pairs of every shape and scale and for curves.
TEST(CubicCrossing, OuterEndsOfBAgreeWithTheCut) {
    std::mt19937 random(3992);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto samePoint = [](FPoint p, FPoint q) { return std::memcmp(&p, &q, sizeof p) == 0; };
    int crossings = 0;
    for (const double offset : {0.0, 4096.0, 60000.0, -64000.0}) {
        for (int round = 0; round < 6000; ++round) {
            EngineCubic a, b;
            if (round % 5 != 4) {
                std::tie(a, b) = RandomLinePair(random, round % 7, offset);
            } else {
                auto point = [&] { return FPoint{float(offset + 100 * unit(random)), float(offset + 100 * unit(random))}; };
                a = {point(), point(), point(), point()};
                b = {point(), point(), point(), point()};
            }
            EngineCubic cut[4], ends[4];
            const bool expected = IntersectCubics(a, b, cut[0], cut[1], cut[2], cut[3]);
            ASSERT_EQ(IntersectCubics(a, b, ends[0], ends[1], ends[2], ends[3], true), expected) << offset << " " << round;
            if (!expected)
                continue;
            ++crossings;
            ASSERT_TRUE(SameCubicBits(ends[0], cut[0]) && SameCubicBits(ends[1], cut[1])) << offset << " " << round;
            ASSERT_TRUE(samePoint(ends[2].p0, cut[2].p0) && samePoint(ends[3].p3, cut[3].p3)) << offset << " " << round;
        }
    }
    EXPECT_GT(crossings, 5000);
}

}  // namespace
