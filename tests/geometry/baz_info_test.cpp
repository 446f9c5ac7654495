#include "geometry/baz_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "contour_test_support.h"
#include "geometry/bezier.h"

// trunc(a + (b - a) t) per field, worked by hand.
TEST(BazInfoInterpolate, TruncatesBetweenTheEnds) {
    constexpr CBazInfo kA = {32, 0, 255};
    constexpr CBazInfo kB = {64, 10, 0};
    constexpr struct {
        double t;
        CBazInfo want;
    } kCases[] = {
        {0.0005, kA},          // below 0.001: a itself
        {0.9995, kB},          // above 0.999: b itself
        {0.5, {48, 5, 127}},   // 255 - 127.5 truncates to 127
        {0.25, {40, 2, 191}},  // 2.5 -> 2, 191.25 -> 191
        {0.001, {32, 0, 254}}, // 254.745 -> 254
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.t);
        CBazInfo out;
        UBazInfo::Interpolate(out, c.t, kA, kB);
        ExpectSample(out, c.want);
    }
}

TEST(BazInfoSample, ReadsThePiecewiseLinearRun) {
    const CBazInfo run[3] = {Pressure(0), Pressure(100), Pressure(200)};
    constexpr struct {
        int32_t n;
        double t;
        uint8_t pressure;
    } kCases[] = {
        {2, 1.0, 100},   // the second of a 2-sample run
        {2, 0.5, 50},
        {3, 0.75, 150},  // pos 1.5: halfway between samples 1 and 2
        {3, 1.0, 200},   // the end, nothing read past it
        {3, 0.0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.t);
        CBazInfo out;
        UBazInfo::Sample(c.n, run, c.t, out);
        EXPECT_EQ(out.pressure, c.pressure);
    }
}

TEST(BazInfoCounts, OnlyPowersOfTwoUpTo64) {
    for (int32_t count = -2; count <= 130; ++count) {
        const bool valid = count == 1 || count == 2 || count == 4 || count == 8 || count == 16 ||
                           count == 32 || count == 64;
        EXPECT_EQ(UBazInfo::IsValidCount(count), valid) << count;
    }
}

TEST(BazInfoResampling, TakesTheShortestRunWithinTheLimit) {
    CBazInfo out[kMaxRunSamples];
    bool met = false;

    const CBazInfo constant[5] = {Pressure(7), Pressure(7), Pressure(7), Pressure(7), Pressure(7)};
    EXPECT_EQ(UBazInfo::FindShortestResampling(constant, 5, 0.0, 1.0, 0, out, met), 2);
    EXPECT_TRUE(met);
    ExpectSample(out[1], Pressure(7));

    // Nearly linear: {0, 128, 255} against {0, 255} differs by 1 at t = 0.5
    // (128 against trunc(127.5)), so limit 1 takes 2 samples and limit 0 3.
    const CBazInfo linear[3] = {Pressure(0), Pressure(128), Pressure(255)};
    EXPECT_EQ(UBazInfo::FindShortestResampling(linear, 3, 0.0, 1.0, 1, out, met), 2);
    EXPECT_TRUE(met);
    EXPECT_EQ(UBazInfo::FindShortestResampling(linear, 3, 0.0, 1.0, 0, out, met), 3);

    // A kink at the middle: 2 samples miss it by 50 at t = 0.5; 3 are exact.
    const CBazInfo kinked[3] = {Pressure(0), Pressure(100), Pressure(100)};
    EXPECT_EQ(UBazInfo::FindShortestResampling(kinked, 3, 0.0, 1.0, 49, out, met), 3);
    EXPECT_TRUE(met);
    EXPECT_EQ(UBazInfo::FindShortestResampling(kinked, 3, 0.0, 1.0, 50, out, met), 2);

    // Alternating 0 / 255: the whole run needs all 65 samples; a part of it
    // that puts the samples between the originals is not met even by 65
    // (both checked against a python model of the rule).
    CBazInfo zigzag[kMaxRunSamples];
    for (int32_t i = 0; i < kMaxRunSamples; ++i)
        zigzag[i] = Pressure(i % 2 == 0 ? 0 : 255);
    EXPECT_EQ(UBazInfo::FindShortestResampling(zigzag, kMaxRunSamples, 0.0, 1.0, 0, out, met), 65);
    EXPECT_TRUE(met);
    EXPECT_EQ(UBazInfo::FindShortestResampling(zigzag, kMaxRunSamples, 0.0, 0.75, 0, out, met), 65);
    EXPECT_FALSE(met);
}

// Positions {0, 0.25, 1} with pressures {0, 100, 200}: by hand, t = 0.125
// is halfway to the second sample (50), t = 0.625 halfway from it (150).
TEST(BazInfoResampling, SpreadsPositionedSamplesUniformly) {
    const float positions[3] = {0.0f, 0.25f, 1.0f};
    const CBazInfo run[3] = {Pressure(0), Pressure(100), Pressure(200)};
    CBazInfo out[kMaxRunSamples];
    EXPECT_EQ(UBazInfo::ResampleAtPositions(positions, run, 3, out), 65);
    EXPECT_EQ(out[0].pressure, 0);
    EXPECT_EQ(out[8].pressure, 50);
    EXPECT_EQ(out[16].pressure, 100);
    EXPECT_EQ(out[40].pressure, 150);
    EXPECT_EQ(out[64].pressure, 200);
}

// A = {0, 100} over [0, 0.25], B = {255, 254} over [0.25, 1]. Sample 16
// (t = 0.25) is A's end; sample 17 is B at (17/64 - 1/4) / (3/4) = 1/48,
// trunc(255 - 1/48) = 254.
TEST(BazInfoJoin, StretchesBothRunsAroundTheSplit) {
    const CBazInfo a[2] = {Pressure(0), Pressure(100)};
    const CBazInfo b[2] = {Pressure(255), Pressure(254)};
    CBazInfo out[kMaxRunSamples];
    EXPECT_EQ(UBazInfo::Join(out, a, 2, b, 2, 0.25), 65);
    EXPECT_EQ(out[0].pressure, 0);
    EXPECT_EQ(out[8].pressure, 50);
    EXPECT_EQ(out[16].pressure, 100);
    EXPECT_EQ(out[17].pressure, 254);
    EXPECT_EQ(out[64].pressure, 254);

    // A split of 0 samples A only at 0 (sample 1 is B at 1/64:
    // trunc(254.98) = 254); a split of 1 uses A alone.
    UBazInfo::Join(out, a, 2, b, 2, 0.0);
    EXPECT_EQ(out[0].pressure, 0);
    EXPECT_EQ(out[1].pressure, 254);
    UBazInfo::Join(out, a, 2, b, 2, 1.0);
    EXPECT_EQ(out[32].pressure, 50);
    EXPECT_EQ(out[64].pressure, 100);
}

TEST(BazInfoCompress, ReadsTheLimitOnceAndClampsIt) {
    constexpr struct {
        int32_t stored;
        int32_t want;
    } kCases[] = {{8, 8}, {250, 100}, {-4, 0}, {0, 0}, {100, 100}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stored);
        ScopedLivePref pref(kPrefBezInterpMaxErr, c.stored);
        EXPECT_EQ(UBazInfo::GetMaxInterpolationError(), c.want);
    }
    // Without published preferences the key reads as absent: 0.
    UBazInfo::ForgetMaxInterpolationError();
    EXPECT_EQ(UBazInfo::GetMaxInterpolationError(), 0);
    {
        // Kept for the process: publishing a value later changes nothing.
        TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
        prefs->SetLongByName(u"BezInterpMaxErr", 50);
        UPrefs::SetLivePrefs(prefs);
        EXPECT_EQ(UBazInfo::GetMaxInterpolationError(), 0);
        UPrefs::SetLivePrefs(nullptr);
    }
}

TEST(BazInfoCompress, MeetsTheLimitWithTheFewestSamples) {
    ScopedLivePref pref(kPrefBezInterpMaxErr, 8);
    // Pressure rising 0..100 in the first quarter, then 100..200: 2 and 3
    // samples miss the knee by far more than 8, 5 samples hold it exactly.
    CBazInfo joined[kMaxRunSamples];
    const CBazInfo a[2] = {Pressure(0), Pressure(100)};
    const CBazInfo b[2] = {Pressure(100), Pressure(200)};
    UBazInfo::Join(joined, a, 2, b, 2, 0.25);
    CBazInfoSamples out;
    EXPECT_TRUE(UBazInfo::Compress(joined, nullptr, kMaxRunSamples, 0.0, 1.0, out));
    ASSERT_EQ(out.count, 5u);
    // t = 0, 1/4, 1/2, 3/4, 1: 0, 100, 100 + 100/3, 100 + 200/3, 200.
    const uint8_t want[5] = {0, 100, 133, 166, 200};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(out.samples[i].pressure, want[i]) << i;
}

namespace {

int32_t FlattenCount(const CBezCubic& cubic) {
    CRealPt records[kMaxRunSamples];
    uint16_t seed = 0;
    return UBazInfo::FlattenSegment(cubic, kDefaultBazInfo, kDefaultBazInfo, seed, records);
}

}  // namespace

TEST(FlattenSegment, WritesTheEndsWithSamplesAndSeeds) {
    const CBezCubic line = {{0, 0}, {0, 0}, {30, 40}, {30, 40}};
    CRealPt records[kMaxRunSamples];
    uint16_t seed = 65535;
    ASSERT_EQ(UBazInfo::FlattenSegment(line, Pressure(10), Pressure(20), seed, records), 2);
    EXPECT_EQ(records[0].x, 0.0f);
    EXPECT_EQ(records[1].x, 30.0f);
    EXPECT_EQ(records[1].y, 40.0f);
    EXPECT_EQ(records[0].pressure, 10);
    EXPECT_EQ(records[1].pressure, 20);
    // Seeds count on and wrap in 16 bits; flags stay 0.
    EXPECT_EQ(records[0].seed, 65535);
    EXPECT_EQ(records[1].seed, 0);
    EXPECT_EQ(seed, 1);
    EXPECT_EQ(records[0].flags, 0);
    EXPECT_EQ(records[1].flags, 0);
}

// Coincident ends: only the top piece has a zero chord, so how deep the
// halves go depends on the control's reach (counts from an independent model
// of the halving rule).
TEST(FlattenSegment, SplitsClosedLoopsByTheirSize) {
    constexpr struct {
        CBezCubic cubic;
        int32_t records;
    } kCases[] = {
        {{{0, 0}, {10, 0}, {10, 0}, {0, 0}}, 3},
        {{{0, 0}, {1, 0}, {0, 1}, {0, 0}}, 9},
        {{{0, 0}, {10, 0}, {0, 10}, {0, 0}}, 17},
        {{{0, 0}, {1000, 0}, {0, 1000}, {0, 0}}, 65},
        {{{5, 5}, {5, 5}, {5, 5}, {5, 5}}, 2},  // a single point is a line form
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.records);
        EXPECT_EQ(FlattenCount(c.cubic), c.records);
    }
}

TEST(FlattenSegment, InterpolatesSamplesByHalving) {
    // A loop deep enough to split twice at its start: the first accepted end
    // sits at a quarter or less, its sample an integer halving of the ends.
    const CBezCubic loop = {{0, 0}, {1000, 0}, {0, 1000}, {0, 0}};
    CRealPt records[kMaxRunSamples];
    uint16_t seed = 0;
    const int32_t count = UBazInfo::FlattenSegment(loop, Pressure(0), Pressure(255), seed, records);
    ASSERT_EQ(count, 65);
    // 64 pieces of 1/64 each: record k carries the pressure at k/64, built
    // by six halvings of (0, 255): floor chains that a hand model gives.
    for (int32_t k = 0; k < count; ++k) {
        int32_t low = 0;
        int32_t high = 255;
        int32_t value = k == 64 ? 255 : 0;
        if (k != 0 && k != 64) {
            int32_t lowIndex = 0;
            int32_t highIndex = 64;
            while (true) {
                const int32_t midIndex = (lowIndex + highIndex) / 2;
                const int32_t mid = (low + high) >> 1;
                if (midIndex == k) {
                    value = mid;
                    break;
                }
                if (k < midIndex) {
                    highIndex = midIndex;
                    high = mid;
                } else {
                    lowIndex = midIndex;
                    low = mid;
                }
            }
        }
        EXPECT_EQ(records[k].pressure, value) << k;
        EXPECT_EQ(records[k].seed, k);
    }
}

TEST(FlattenSegment, CoarseCounterLowersTheRecordCount) {
    const CBezCubic gentle = {{0, 0}, {33, 10}, {66, 10}, {100, 0}};
    const int32_t fine = FlattenCount(gentle);
    int32_t coarse = 0;
    {
        CCoarseFlatteningGuard guard;
        EXPECT_TRUE(UBazInfo::IsFlatteningCoarse());
        coarse = FlattenCount(gentle);
    }
    EXPECT_FALSE(UBazInfo::IsFlatteningCoarse());
    EXPECT_LT(coarse, fine);
    EXPECT_GE(coarse, 2);
}

// Four cubics with k = 0.55229187012 approximate a circle of radius 100; the
// true circle is the measure, not the code's own output.
TEST(FlattenSegment, CircleStaysOnTheCircle) {
    constexpr double kK = 0.55229187012;
    constexpr float r = 100.0f;
    const float k = float(kK * r);
    const CBezCubic quarters[4] = {
        {{r, 0}, {r, k}, {k, r}, {0, r}},
        {{0, r}, {-k, r}, {-r, k}, {-r, 0}},
        {{-r, 0}, {-r, -k}, {-k, -r}, {0, -r}},
        {{0, -r}, {k, -r}, {r, -k}, {r, 0}},
    };
    for (const CBezCubic& quarter : quarters) {
        CRealPt records[kMaxRunSamples];
        uint16_t seed = 0;
        const int32_t count =
            UBazInfo::FlattenSegment(quarter, kDefaultBazInfo, kDefaultBazInfo, seed, records);
        ASSERT_GE(count, 2);
        for (int32_t i = 0; i < count; ++i) {
            const double radius = std::hypot(double(records[i].x), double(records[i].y));
            EXPECT_NEAR(radius, 100.0, 0.25) << i;
            if (i > 0) {
                // The chords stay close too: their midpoints sag by less.
                const double mx = (double(records[i].x) + records[i - 1].x) / 2;
                const double my = (double(records[i].y) + records[i - 1].y) / 2;
                EXPECT_NEAR(std::hypot(mx, my), 100.0, 0.25) << i;
            }
        }
    }
}

namespace {

// The flattening as its steps read, with an explicit stack of pending right
// halves: accept at depth 6 or when flat enough (writing the end with its
// sample and the next seed), else split, the middle sample the field-wise
// halving of the ends, and go on with the left half.
int32_t FlattenByPendingStack(const CBezCubic& cubic, const CBazInfo& start, const CBazInfo& end, uint16_t& seed,
                              bool coarse, CRealPt* out) {
    struct Piece {
        CBezCubic cubic;
        CBazInfo start, end;
        int32_t depth;
    };
    std::vector<Piece> pending;
    int32_t count = 0;
    out[count++].SetFromBaz(cubic.p0, start, seed++);
    Piece piece = {cubic, start, end, 0};
    for (;;) {
        if (piece.depth >= 6 || UBezier::IsFlatEnough(piece.cubic, coarse)) {
            out[count++].SetFromBaz(piece.cubic.p1, piece.end, seed++);
            if (pending.empty())
                return count;
            piece = pending.back();
            pending.pop_back();
            continue;
        }
        Piece left;
        Piece right;
        UBezier::SplitHalf(piece.cubic, left.cubic, right.cubic);
        const CBazInfo middle = {uint16_t((piece.start.velocity + piece.end.velocity) / 2),
                                 uint16_t((piece.start.duration + piece.end.duration) / 2),
                                 uint8_t((piece.start.pressure + piece.end.pressure) / 2)};
        left.start = piece.start;
        left.end = right.start = middle;
        right.end = piece.end;
        left.depth = right.depth = piece.depth + 1;
        pending.push_back(right);
        piece = left;
    }
}

}  // namespace

// Seeded cubics of every kind (curves from a thousandth of a pixel to a
// 128,000-pixel canvas, loops, lines, single points, ends on one spot),
// random samples and seeds (wrapping past 65,535), fine and coarse: every
// record the same, field for field.
TEST(FlattenSegment, EqualsThePendingStackForm) {
    std::mt19937 random(4409);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto sample = [&] { return CBazInfo{uint16_t(random()), uint16_t(random()), uint8_t(random())}; };
    for (int trial = 0; trial < 4000; ++trial) {
        const double scale = std::pow(10.0, unit(random) * 8.0 - 3.0);
        const auto coordinate = [&] { return float((unit(random) - 0.5) * scale); };
        const auto point = [&] { return FPoint{coordinate(), coordinate()}; };
        CBezCubic cubic = {point(), point(), point(), point()};
        switch (trial % 5) {
        case 1: cubic.c1 = cubic.p0; cubic.c2 = cubic.p1; break;  // a line
        case 2: cubic.p1 = cubic.p0; break;                       // a loop
        case 3: cubic.c1 = cubic.c2 = cubic.p1 = cubic.p0; break; // one point
        default: break;
        }
        const CBazInfo start = sample();
        const CBazInfo end = sample();
        const uint16_t firstSeed = uint16_t(random());
        const bool coarse = trial % 3 == 2;
        SCOPED_TRACE(testing::Message() << "trial " << trial << " coarse " << coarse);
        CRealPt want[65];
        CRealPt got[65];
        uint16_t wantSeed = firstSeed;
        uint16_t gotSeed = firstSeed;
        const int32_t wantCount = FlattenByPendingStack(cubic, start, end, wantSeed, coarse, want);
        if (coarse)
            UBazInfo::RaiseCoarseFlattening();
        const int32_t gotCount = UBazInfo::FlattenSegment(cubic, start, end, gotSeed, got);
        if (coarse)
            UBazInfo::LowerCoarseFlattening();
        ASSERT_EQ(gotCount, wantCount);
        EXPECT_EQ(gotSeed, wantSeed);
        for (int32_t i = 0; i < gotCount; ++i) {
            ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(CRealPt)), 0) << "record " << i;
        }
    }
}
