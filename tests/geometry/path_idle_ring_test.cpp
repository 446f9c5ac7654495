#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "geometry/path_arena.h"
#include "geometry/path_boolean.h"
#include "geometry/path_engine.h"
#include "geometry/path_test_support.h"
#include "geometry/path_winding.h"

// A single closed ring of lines that splitting cannot act on is normalised
// straight from its graph. Every result here is compared, record for record
// and bit for bit, with the whole pipeline's on the same operands.

using namespace UPathEngine;

namespace {

using Ring = std::vector<PointXY>;

EnginePath* PathOfRings(const std::vector<Ring>& rings, uint8_t fillRule, int32_t userValue, float tolerance) {
    EnginePath* path = NewPath();
    SetTolerance(path, tolerance);
    for (const Ring& ring : rings)
        AddPolygon(path, ring);
    SetFillRule(path, fillRule);
    SetUserValue(path, userValue);
    return path;
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(FPoint a, FPoint b) { return SameBits(a.x, b.x) && SameBits(a.y, b.y); }
bool SameBits(const EngineBounds& a, const EngineBounds& b) {
    return SameBits(a.minX, b.minX) && SameBits(a.minY, b.minY) && SameBits(a.maxX, b.maxX) && SameBits(a.maxY, b.maxY);
}

// Every field of the two results, in list order: empty when they agree.
std::string Difference(EnginePath* a, EnginePath* b) {
    if (a == nullptr || b == nullptr)
        return a == b ? "" : "one result is null";
    if (!SameBits(a->bounds, b->bounds))
        return "path bounds";
    if (a->contourCount != b->contourCount || !SameBits(a->tolerance, b->tolerance) || a->magic != b->magic ||
        a->userValue != b->userValue || a->fillRule != b->fillRule || a->normalised != b->normalised)
        return "path fields";
    const EngineContour* ca = a->headContour;
    const EngineContour* cb = b->headContour;
    for (int k = 0; ca != nullptr || cb != nullptr; ++k, ca = ca->next, cb = cb->next) {
        const std::string where = "contour " + std::to_string(k) + ": ";
        if (ca == nullptr || cb == nullptr)
            return where + "missing";
        if (!SameBits(ca->bounds, cb->bounds) || ca->segmentCount != cb->segmentCount || ca->group != cb->group)
            return where + "fields";
        const EngineSegment* sa = ca->firstSegment;
        const EngineSegment* sb = cb->firstSegment;
        for (int j = 0; sa != nullptr || sb != nullptr; ++j, sa = sa->next, sb = sb->next) {
            if (sa == nullptr || sb == nullptr)
                return where + "segment count";
            if (!SameBits(sa->control1, sb->control1) || !SameBits(sa->control2, sb->control2) ||
                !SameBits(sa->end, sb->end) || !SameBits(sa->tolerance, sb->tolerance))
                return where + "segment " + std::to_string(j);
            if (sa->next == nullptr && (sa != ca->lastSegment || sb != cb->lastSegment))
                return where + "last segment";
        }
    }
    return "";
}

// Runs the operation on fresh operands with a shortcut on, then off: the
// same error code and the same records. `use` switches the shortcut and
// `taken` counts how often it was taken (the direct form by default).
// Returns whether it was taken.
bool RunsAlike(const std::function<EnginePath*()>& operation, void (*use)(bool) = SetIdleRingRebuild,
               int64_t (*taken)() = IdleRingRebuilds) {
    struct Outcome {
        uint32_t code = 0;
        EnginePath* result = nullptr;
        int64_t direct = 0;
    } outcome[2];
    for (int pass = 0; pass < 2; ++pass) {
        use(pass == 0);
        const int64_t before = taken();
        outcome[pass].code = EngineCodeOf([&] { outcome[pass].result = operation(); });
        outcome[pass].direct = taken() - before;
    }
    use(true);
    EXPECT_EQ(outcome[0].code, outcome[1].code);
    EXPECT_EQ(outcome[1].direct, 0);
    EXPECT_EQ(Difference(outcome[0].result, outcome[1].result), "");
    DisposeAll();
    return outcome[0].direct > 0;
}

bool NormalisesAlike(const std::vector<Ring>& rings, uint8_t fillRule, int32_t touchPolicy) {
    return RunsAlike([&] { return Normalize(PathOfRings(rings, fillRule, 4711, 0.25f), touchPolicy); });
}

// A ring star-shaped about (cx, cy): n vertices at increasing angles (each
// step jittered by up to `jitter` of it), radii in [0.4, 1] * scale.
Ring StarRing(std::mt19937& random, int n, double cx, double cy, double scale, double jitter, bool reversed) {
    std::uniform_real_distribution<double> unit(0, 1);
    Ring ring;
    for (int i = 0; i < n; ++i) {
        const double angle = 2 * M_PI * (i + jitter * (unit(random) - 0.5)) / n;
        const double r = scale * (0.4 + 0.6 * unit(random));
        ring.push_back({float(cx + r * std::cos(angle)), float(cy + r * std::sin(angle))});
    }
    if (reversed)
        std::reverse(ring.begin(), ring.end());
    return ring;
}

// Where artwork lies: a centre anywhere within +-64,000 that keeps a shape
// of the scale there.
double Centre(std::mt19937& random, double scale) {
    const double reach = std::max(0.0, 64000 - 2 * scale);
    return std::uniform_real_distribution<double>(-reach, reach)(random);
}

PointXY Between(PointXY a, PointXY b, double t) {
    return {float(a.x + (double(b.x) - a.x) * t), float(a.y + (double(b.y) - a.y) * t)};
}

// The ways a ring is made nearly degenerate; each keeps it a simple ring
// in exact arithmetic, and puts something within or just beyond the snap
// distance and the line reach.
enum class Bend { kNone, kCollinearRun, kTinyEdge, kSpike, kNearEdge, kTwinPoint };

Ring Bent(std::mt19937& random, Ring ring, Bend bend, double scale) {
    std::uniform_int_distribution<size_t> at(0, ring.size() - 1);
    std::uniform_real_distribution<double> unit(0, 1);
    const double distances[] = {0.001, 0.004, 0.009, 0.011, 0.0149, 0.0151, 0.016, 0.02, 0.05, 0.5};
    const double d = distances[std::uniform_int_distribution<size_t>(0, std::size(distances) - 1)(random)];
    const size_t i = at(random);
    const PointXY a = ring[i], b = ring[(i + 1) % ring.size()];
    const double length = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    switch (bend) {
        case Bend::kNone:
            break;
        case Bend::kCollinearRun: {
            // Points on the edge, in order.
            Ring run;
            const int k = 1 + int(unit(random) * 4);
            for (int j = 1; j <= k; ++j)
                run.push_back(Between(a, b, double(j) / (k + 1)));
            ring.insert(ring.begin() + long(i) + 1, run.begin(), run.end());
            break;
        }
        case Bend::kTinyEdge:
            ring.insert(ring.begin() + long(i) + 1, Between(a, b, std::min(0.5, d / length)));
            break;
        case Bend::kSpike: {
            // Out from the edge's middle and back, the two sides d apart at
            // the base.
            const PointXY m = Between(a, b, 0.5);
            const double ux = (double(b.x) - a.x) / length, uy = (double(b.y) - a.y) / length;
            const double reach = scale * (0.05 + unit(random));
            const PointXY tip = {float(m.x + uy * reach), float(m.y - ux * reach)};
            const PointXY back = {float(m.x + ux * d), float(m.y + uy * d)};
            ring.insert(ring.begin() + long(i) + 1, {m, tip, back});
            break;
        }
        case Bend::kNearEdge: {
            // A vertex moved to within d of the line through its second
            // neighbour's edge, on the side it came from.
            const size_t j = (i + 2) % ring.size();
            const PointXY p = ring[(i + 3) % ring.size()];
            const PointXY c = ring[j];
            const double ex = double(p.x) - c.x, ey = double(p.y) - c.y, el = std::hypot(ex, ey);
            const PointXY foot = Between(c, p, 0.5);
            ring[i] = {float(foot.x - ey / el * d), float(foot.y + ex / el * d)};
            break;
        }
        case Bend::kTwinPoint:
            // A vertex d from the next but one's.
            ring[i] = {float(ring[(i + 2) % ring.size()].x + d), ring[(i + 2) % ring.size()].y};
            break;
    }
    return ring;
}

using IdleRingRebuild = PathEngineTest;

// The union benchmark's operands and stars like them at every scale and
// place, both ways round, under both rules and both touch policies: most are
// made directly, and each is the pipeline's result.
TEST_F(IdleRingRebuild, StarRingsAnywhereMatchThePipeline) {
    std::mt19937 random(39001);
    const double scales[] = {0.05, 1, 30, 1000, 20000, 60000};
    int rounds = 0, direct = 0;
    for (int round = 0; round < 1200; ++round) {
        const double scale = scales[size_t(round) % std::size(scales)];
        const int n = 3 + int(random() % 150);
        const double cx = Centre(random, scale), cy = Centre(random, scale);
        const Ring ring = StarRing(random, n, cx, cy, scale, 0.8, round % 2 == 1);
        SCOPED_TRACE(testing::Message() << "round " << round << " n " << n << " scale " << scale);
        const bool made = NormalisesAlike({ring}, uint8_t(round / 2 % 2), int32_t(round / 4 % 2));
        // Below unit scale the vertices of a dense star crowd within the
        // snap distance of each other.
        if (scale >= 1) {
            ++rounds;
            direct += made ? 1 : 0;
        }
    }
    // Stars this coarse cross nothing of their own.
    EXPECT_GT(direct, rounds * 9 / 10);
}

// Nearly degenerate rings: whether made directly or declined, the result
// is the pipeline's, and each kind is made directly in some rounds.
TEST_F(IdleRingRebuild, NearlyDegenerateRingsMatchThePipeline) {
    struct Case {
        const char* name;
        Bend bend;
    };
    const Case cases[] = {{"collinear run", Bend::kCollinearRun},
                          {"tiny edge", Bend::kTinyEdge},
                          {"spike", Bend::kSpike},
                          {"vertex near an edge", Bend::kNearEdge},
                          {"vertex near a vertex", Bend::kTwinPoint}};
    std::mt19937 random(39002);
    const double scales[] = {0.02, 1, 100, 3000, 50000};
    for (const Case& c : cases) {
        int direct = 0, declined = 0;
        for (int round = 0; round < 800; ++round) {
            const double scale = scales[size_t(round) % std::size(scales)];
            const double cx = round % 3 == 0 ? 0.0 : Centre(random, scale);
            const double cy = round % 3 == 0 ? 0.0 : Centre(random, scale);
            const int n = 4 + int(random() % 40);
            const Ring ring = Bent(random, StarRing(random, n, cx, cy, scale, 0.5, round % 2 == 1), c.bend, scale);
            SCOPED_TRACE(testing::Message() << c.name << " round " << round << " scale " << scale);
            (NormalisesAlike({ring}, uint8_t(round / 2 % 2), int32_t(round / 4 % 2)) ? direct : declined) += 1;
        }
        SCOPED_TRACE(c.name);
        EXPECT_GT(direct, 0);
        if (c.bend != Bend::kCollinearRun) {
            EXPECT_GT(declined, 0);
        }
    }
}

// Rings of random points mostly cross themselves and are declined; thin
// axis-aligned and huge or tiny rings run through the frame.
TEST_F(IdleRingRebuild, RandomRingsMatchThePipeline) {
    std::mt19937 random(39003);
    int declined = 0;
    for (int round = 0; round < 300; ++round) {
        const double scale = std::pow(10.0, -2 + int(round % 7));
        std::uniform_real_distribution<double> coordinate(-scale, scale);
        const double cx = Centre(random, scale), cy = Centre(random, scale);
        Ring ring;
        const int n = 3 + int(random() % 12);
        for (int i = 0; i < n; ++i)
            ring.push_back({float(cx + coordinate(random)), float(cy + coordinate(random))});
        SCOPED_TRACE(testing::Message() << "round " << round);
        declined += NormalisesAlike({ring}, uint8_t(round % 2), kTouchFollowParent) ? 0 : 1;
    }
    EXPECT_GT(declined, 0);
}

// Where the result is known without the pipeline: the rule keeps the ring
// whole, positively oriented, in group 1, with the path's user value; and
// where the direct form must leave it to the pipeline.
TEST_F(IdleRingRebuild, DecidesOnlyWhatItCanProve) {
    const Ring square = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    const Ring reversed = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        const char* name;
        std::function<EnginePath*()> operation;
        bool direct;
    };
    auto ring = [](std::vector<Ring> rings, uint8_t rule = 1) { return PathOfRings(rings, rule, 9, 0.5f); };
    const Case cases[] = {
        {"square", [&] { return Normalize(ring({square}), kTouchFollowParent); }, true},
        {"square reversed, even-odd", [&] { return Normalize(ring({reversed}, 0), kTouchDrop); }, true},
        {"with an open contour beside", [&] {
             EnginePath* path = ring({square});
             MoveTo(path, 20, 20);
             LineTo(path, 30, 25);
             return Normalize(path, kTouchFollowParent);
         }, true},
        {"a curve", [&] {
             EnginePath* path = NewPath();
             MoveTo(path, 0, 0);
             CurveTo(path, 0, 5, 5, 10, 10, 10);
             LineTo(path, 10, 0);
             ClosePath(path);
             return Normalize(path, kTouchFollowParent);
         }, false},
        {"lines appended as cubics, controls on their ends", [&] {
             EnginePath* path = NewPath();
             MoveTo(path, 0, 0);
             CurveTo(path, 0, 0, 0, 10, 0, 10);
             CurveTo(path, 0, 10, 10, 10, 10, 10);
             CurveTo(path, 10, 10, 10, 0, 10, 0);
             ClosePath(path);
             return Normalize(path, kTouchFollowParent);
         }, true},
        {"two rings apart", [&] { return Normalize(ring({square, {{20, 0}, {20, 5}, {25, 5}}}), kTouchFollowParent); },
         false},
        {"a bow-tie", [&] { return Normalize(ring({{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}), kTouchFollowParent); }, false},
        {"a corner within the snap distance of an edge",
         [&] { return Normalize(ring({{{0, 0}, {0, 10}, {5, 0.01f}, {10, 10}, {10, 0}}}), kTouchFollowParent); }, false},
        {"a hair out and back", [&] { return Normalize(ring({{{0, 0}, {10, 0}}}), kTouchFollowParent); }, false},
        {"the union mode", [&] { return Rebuild(ring({square}), kWalkUnion, kTouchFollowParent, 1); }, false},
        {"not cut against itself", [&] { return Rebuild(ring({square}), kWalkNonZero, kTouchFollowParent, 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunsAlike(c.operation), c.direct);
    }
    // The result by hand: the square's four corners from (0, 0), turned so
    // that the winding inside is +1.
    for (const Ring& r : {square, reversed}) {
        EnginePath* result = Normalize(ring({r}), kTouchFollowParent);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(EnumerationText(result), "M0,0 L0,10 L10,10 L10,0 L0,0 Z");
        EXPECT_EQ(result->headContour->group, 1);
        EXPECT_EQ(result->normalised, 1);
        EXPECT_EQ(result->userValue, 9);
        EXPECT_EQ(result->tolerance, 0.0f);
        EXPECT_EQ(PathWinding(result, 5, 5), 1);
        DisposeAll();
    }
}

// Unions, intersections and differences of star pairs, as the union
// benchmark makes them, and of pairs far out on the canvas: the operands'
// normalisations are made directly and the merged results are unchanged.
TEST_F(IdleRingRebuild, OperationsOnStarPairsMatchThePipeline) {
    std::mt19937 random(39004);
    int direct = 0;
    for (int round = 0; round < 120; ++round) {
        const double scale = round % 3 == 2 ? 4000.0 : 35.0;
        const double cx = round % 4 == 3 ? 58000.0 : 0.0;
        std::uniform_real_distribution<double> offset(-scale, scale);
        const Ring a = StarRing(random, 100, cx + offset(random), offset(random), scale, 0, false);
        const Ring b = StarRing(random, 100, cx + offset(random), offset(random), scale, 0.5, round % 2 == 1);
        SCOPED_TRACE(testing::Message() << "round " << round);
        const int mode = round % 3 == 0 ? kWalkUnion : (round % 3 == 1 ? kWalkIntersection : kWalkExactlyOnce);
        direct += RunsAlike([&] {
            return Combine(PathOfRings({a}, 1, 1, 0), PathOfRings({b}, uint8_t(round % 2), 2, 0), mode,
                           kTouchFollowParent);
        });
        direct += RunsAlike([&] {
            return Subtract(PathOfRings({a}, 1, 1, 0), PathOfRings({b}, 1, 2, 0), kTouchFollowParent);
        });
    }
    EXPECT_GT(direct, 200);
}

// The abort hook is asked on the direct way too: an answer of true ends
// the normalisation with 8201 and leaves no result.
TEST_F(IdleRingRebuild, AbortEndsItAsTheWholePipeline) {
    EnginePath* path = PathOfRings({{{0, 0}, {0, 10}, {10, 10}, {10, 0}}}, 1, 0, 0);
    const EnginePath* live = GetLivePaths();
    SetAbortHook([] { return true; });
    EnginePath* result = nullptr;
    EXPECT_EQ(EngineCodeOf([&] { result = Normalize(path, kTouchFollowParent); }), kErrAborted);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(GetLivePaths(), live);
    SetAbortHook(nullptr);
    const int64_t before = IdleRingRebuilds();
    EXPECT_EQ(EngineCodeOf([&] { result = Normalize(path, kTouchFollowParent); }), 0u);
    EXPECT_EQ(IdleRingRebuilds(), before + 1);
}

// The merge takes the records of the operands' normalised temporaries
// instead of copying them where the copy would store them unchanged: the
// results equal the copying merge's bit for bit, operands given normalised
// are copied and left as they were, and operands holding curves are copied.
// Star pairs at two scales and far out on the canvas, nearly degenerate
// rings, operands of several rings (several contours, in order), every
// operation, with the drop rules on and off.
using OperandMoves = PathEngineTest;

TEST_F(OperandMoves, MergesMatchTheCopyingMerge) {
    constexpr Bend kBends[] = {Bend::kNone, Bend::kTinyEdge, Bend::kSpike, Bend::kNearEdge, Bend::kTwinPoint};
    std::mt19937 random(39105);
    int moved = 0, copied = 0;
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const double scale = round % 3 == 2 ? 4000.0 : 35.0;
        const double cx = round % 4 == 3 ? 58000.0 : 0.0;
        std::uniform_real_distribution<double> offset(-scale, scale);
        const Bend bend = kBends[size_t(round) % std::size(kBends)];
        std::vector<Ring> a = {Bent(random, StarRing(random, 60, cx + offset(random), offset(random), scale, 0.5, false),
                                    bend, scale)};
        std::vector<Ring> b = {StarRing(random, 60, cx + offset(random), offset(random), scale, 0.5, round % 2 == 1)};
        if (round % 5 == 1) {
            // A second ring overlapping the first and a third apart.
            a.push_back(StarRing(random, 30, cx + offset(random), offset(random), scale, 0.5, false));
            b.push_back(StarRing(random, 30, cx + 4 * scale, 3 * scale, scale, 0.5, true));
        }
        const int mode = round % 3 == 0 ? kWalkUnion : (round % 3 == 1 ? kWalkIntersection : kWalkExactlyOnce);
        const int kind = round % 6;  // 4: a normalised, 5: b holds a curve
        SetDegenerateSegmentRules(round % 7 != 3);
        auto operands = [&](EnginePath*& pa, EnginePath*& pb) {
            pa = PathOfRings(a, uint8_t(round % 2), 1, 0);
            pb = PathOfRings(b, 1, 2, 0);
            if (kind == 5) {
                MoveTo(pb, float(cx), 0);
                CurveTo(pb, float(cx + scale), float(scale), float(cx + scale), float(-scale), float(cx), float(scale));
                ClosePath(pb);
            }
        };
        for (const bool subtract : {false, true}) {
            const bool took = RunsAlike(
                [&] {
                    EnginePath *pa, *pb;
                    operands(pa, pb);
                    EnginePath* given = nullptr;
                    if (kind == 4) {
                        // The same normalisation twice: what the operand must stay.
                        given = Normalize(pa, kTouchFollowParent);
                        pa = Normalize(pa, kTouchFollowParent);
                    }
                    EnginePath* result =
                        subtract ? Subtract(pa, pb, kTouchFollowParent) : Combine(pa, pb, mode, kTouchFollowParent);
                    if (given != nullptr) {
                        EXPECT_EQ(Difference(pa, given), "");
                    }
                    return result;
                },
                SetContourMoves, ContourMoves);
            (took ? moved : copied) += 1;
        }
        SetDegenerateSegmentRules(true);
        if (HasFailure())
            return;
    }
    EXPECT_GT(moved, 200);
}

// The idle ring's walk and every face walk take their contour's records in
// one block (the walk listed first, then appended), cut pieces come from
// blocks of the graph's, and the operands' appends take chunks: results
// and errors equal those of records one block each, bit for bit, over
// normalisations and every operation on star rings made nearly degenerate,
// several rings, curves, tolerances, the drop rules off, anywhere on the
// canvas; disposing everything gives back every byte; and an abort at any
// allocation's check either ends the operation with 8201, keeping nothing,
// or lets it finish with the same result.
using SegmentBatchWalks = PathEngineTest;

TEST_F(SegmentBatchWalks, MatchRecordsOneBlockEach) {
    constexpr Bend kBends[] = {Bend::kNone, Bend::kCollinearRun, Bend::kTinyEdge, Bend::kSpike, Bend::kNearEdge,
                               Bend::kTwinPoint};
    std::mt19937 random(39206);
    int batched = 0, pieced = 0, chunked = 0, aborted = 0, finished = 0;
    for (int round = 0; round < 160; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const double scale = round % 4 == 1 ? 0.5 : (round % 4 == 2 ? 4000.0 : 35.0);
        const double cx = round % 5 == 4 ? Centre(random, scale) : 0.0;
        std::uniform_real_distribution<double> offset(-scale, scale);
        const int n = round % 10 == 7 ? 12 : 60;
        const Bend bend = kBends[size_t(round) % std::size(kBends)];
        std::vector<Ring> a = {Bent(random, StarRing(random, n, cx + offset(random), offset(random), scale, 0.5, false),
                                    bend, scale)};
        std::vector<Ring> b = {StarRing(random, n, cx + offset(random), offset(random), scale, 0.5, round % 2 == 1)};
        if (round % 6 == 1) {
            a.push_back(StarRing(random, n / 2, cx + offset(random), offset(random), scale, 0.5, true));
            b.push_back(StarRing(random, n / 2, cx + 4 * scale, 3 * scale, scale, 0.5, false));
        }
        const bool curve = round % 7 == 2;
        const float tolerance = round % 3 == 0 ? 0.25f : 0.0f;
        const int mode = round % 3 == 0 ? kWalkUnion : (round % 3 == 1 ? kWalkIntersection : kWalkExactlyOnce);
        const int operation = round % 4;  // 0: normalise a, 1: combine, 2: subtract, 3: normalise b
        SetDegenerateSegmentRules(round % 9 != 4);
        auto operands = [&](EnginePath*& pa, EnginePath*& pb) {
            pa = PathOfRings(a, uint8_t(round % 2), 1, tolerance);
            pb = PathOfRings(b, 1, 2, tolerance);
            if (curve) {
                MoveTo(pb, float(cx), 0);
                CurveTo(pb, float(cx + scale), float(scale), float(cx - scale), float(scale), float(cx + scale),
                        float(-scale));
                ClosePath(pb);
            }
        };
        auto run = [&](EnginePath* pa, EnginePath* pb) {
            switch (operation) {
                case 0: return Normalize(pa, kTouchFollowParent);
                case 1: return Combine(pa, pb, mode, kTouchFollowParent);
                case 2: return Subtract(pa, pb, kTouchFollowParent);
                default: return Normalize(pb, kTouchFollowParent);
            }
        };
        const auto buildAndRun = [&] {
            EnginePath *pa, *pb;
            operands(pa, pb);
            return run(pa, pb);
        };
        batched += RunsAlike(buildAndRun, SetSegmentBatches, SegmentBatchesTaken);
        pieced += RunsAlike(buildAndRun, SetPieceBlocks, PieceBlocksTaken);
        chunked += RunsAlike(buildAndRun, SetAppendChunks, AppendChunksTaken);
        for (const bool batches : {true, false}) {
            SetSegmentBatches(batches);
            SetPieceBlocks(batches);
            SetAppendChunks(batches);
            const int64_t before = BytesInUse();
            EnginePath *pa, *pb;
            operands(pa, pb);
            EnginePath* whole = nullptr;
            ASSERT_EQ(EngineCodeOf([&] { whole = run(pa, pb); }), 0u);
            // Only some rounds abort at every check: the small rings.
            static int polls = 0, abortAt = 0;
            for (abortAt = 1; n == 12 && abortAt < 100000; ++abortAt) {
                polls = 0;
                SetAbortHook([] { return ++polls == abortAt; });
                const int64_t held = BytesInUse();
                EnginePath* result = nullptr;
                const uint32_t code = EngineCodeOf([&] { result = run(pa, pb); });
                SetAbortHook(nullptr);
                if (code == kErrAborted) {
                    ASSERT_EQ(result, nullptr);
                    ASSERT_EQ(BytesInUse(), held) << "abort at check " << abortAt;
                    ++aborted;
                    continue;
                }
                ASSERT_EQ(code, 0u);
                ASSERT_EQ(Difference(result, whole), "") << "abort at check " << abortAt;
                DisposePath(result);
                ++finished;
                break;
            }
            DisposePath(whole);
            DisposePath(pa);
            DisposePath(pb);
            EXPECT_EQ(BytesInUse(), before);
            DisposeAll();
        }
        SetSegmentBatches(true);
        SetPieceBlocks(true);
        SetAppendChunks(true);
        SetDegenerateSegmentRules(true);
        if (HasFailure())
            return;
    }
    EXPECT_GT(batched, 150);
    EXPECT_GT(pieced, 60);
    EXPECT_GT(chunked, 150);
    EXPECT_GT(aborted, 100);
    EXPECT_GT(finished, 20);
}

}  // namespace
