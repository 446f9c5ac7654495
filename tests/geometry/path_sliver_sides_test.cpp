// Kept edges that do not close in a graph whose splitting settled: side
// samples taken beyond a sliver beside an edge read both faces "inside",
// the edge is dropped, every walk stops open and the result came back
// empty. The rebuild classifies such a graph again, carefully, sampling
// only where no other edge lies between a sample and its edge.
#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/path_artwork_support.h"
#include "geometry/path_boolean.h"
#include "geometry/path_clipper_support.h"
#include "geometry/path_crossings.h"
#include "geometry/path_engine.h"
#include "geometry/path_frame.h"
#include "geometry/path_test_support.h"

using namespace UPathEngine;

namespace {

using SliverSides = PathEngineTest;

struct Cubic {
    double c1x, c1y, c2x, c2y, x, y;
};

struct CurvedRing {
    double startX, startY;
    std::vector<Cubic> cubics;
};

EnginePath* PathOfRing(const CurvedRing& ring, bool nonZero) {
    EnginePath* path = NewPath();
    MoveTo(path, float(ring.startX), float(ring.startY));
    for (const Cubic& c : ring.cubics)
        CurveTo(path, float(c.c1x), float(c.c1y), float(c.c2x), float(c.c2y), float(c.x), float(c.y));
    ClosePath(path);
    SetFillRule(path, nonZero ? 1 : 0);
    return path;
}

// The ring flattened finely (512 chords a cubic, from its float points),
// for Clipper, in integer units of `unit` around the given centre.
ClipperLib::Path ClipperRing(const CurvedRing& ring, double centreX, double centreY, double unit) {
    ClipperLib::Path out;
    double x0 = float(ring.startX), y0 = float(ring.startY);
    for (const Cubic& c : ring.cubics) {
        const double x1 = float(c.c1x), y1 = float(c.c1y), x2 = float(c.c2x), y2 = float(c.c2y);
        const double x3 = float(c.x), y3 = float(c.y);
        for (int i = 1; i <= 512; ++i) {
            const double t = i / 512.0, u = 1 - t;
            const double x = u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3;
            const double y = u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3;
            out.push_back({ClipperLib::cInt(std::llround((x - centreX) / unit)),
                           ClipperLib::cInt(std::llround((y - centreY) / unit))});
        }
        x0 = x3;
        y0 = y3;
    }
    return out;
}

double Perimeter(const ClipperLib::Path& p, double unit) {
    double length = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        length += std::hypot(double(b.X - a.X), double(b.Y - a.Y)) * unit;
    }
    return length;
}

struct Expected {
    double area;
    double bound;  // what snapping may move: perimeter x snap distance x sqrt 2 in the local frame's units
};

// Clipper's union of the rings, each under the fill rule (Normalize: one ring).
Expected ClipperExpected(const std::vector<CurvedRing>& rings, bool nonZero) {
    EngineBounds box = {1e30f, 1e30f, -1e30f, -1e30f};
    for (const CurvedRing& r : rings) {
        auto grow = [&](double x, double y) {
            box.minX = std::min(box.minX, float(x)), box.maxX = std::max(box.maxX, float(x));
            box.minY = std::min(box.minY, float(y)), box.maxY = std::max(box.maxY, float(y));
        };
        grow(r.startX, r.startY);
        for (const Cubic& c : r.cubics)
            grow(c.c1x, c.c1y), grow(c.c2x, c.c2y), grow(c.x, c.y);
    }
    const double centreX = (double(box.minX) + box.maxX) / 2, centreY = (double(box.minY) + box.maxY) / 2;
    const double extent = std::max(double(box.maxX) - box.minX, double(box.maxY) - box.minY);
    const double unit = std::max(extent, 1e-3) / double(1 << 28);
    // Each ring on its own side: the fill rule applies to each operand.
    ClipperLib::Paths operands[2];
    double perimeter = 0;
    for (size_t i = 0; i < rings.size() && i < 2; ++i) {
        operands[i].push_back(ClipperRing(rings[i], centreX, centreY, unit));
        perimeter += Perimeter(operands[i].back(), unit);
    }
    const double area = ClipperResultArea(operands[0], operands[1], ClipperLib::ctUnion,
                                          nonZero ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd, 1 / unit);
    const double frameScale = LocalFrameFor(box).Scale();
    return {area, std::max(1e-4 * area, perimeter * kSnapDistance * std::sqrt(2.0) * frameScale) + 1e-9};
}

EnginePath* Run(const std::vector<CurvedRing>& rings, bool nonZero) {
    if (rings.size() == 1)
        return Normalize(PathOfRing(rings[0], nonZero), 0);
    return Combine(PathOfRing(rings[0], nonZero), PathOfRing(rings[1], nonZero), kWalkUnion, 0);
}

double AreaOf(const std::vector<CurvedRing>& rings, bool nonZero, uint32_t& code) {
    EnginePath* result = nullptr;
    code = EngineCodeOf([&] { result = Run(rings, nonZero); });
    return code == 0 ? std::fabs(artwork::EngineArea(result)) : 0;
}

// Found by random search (a Normalize of a five-cubic ring within 0.6 of
// the origin, one of eight cubics left of a dense star reduced): an edge
// runs 0.002 from another (a vertex snapped onto a neighbour), the samples
// at 0.0025 land beyond it and read "inside" on both sides.
const CurvedRing kTinyRing = {
    -0x1.3p-3, -0x1.84p-1,
    {{-0x1.12p-1, -0x1.3cp-1, -0x1.14p-1, -0x1.3fp-1, -0x1.54p-2, 0x1p-7},
     {-0x1p-2, -0x1.8p-6, -0x1p-2, -0x1.4p-6, -0x1.cp-2, -0x1.ep-2},
     {-0x1.ccp-2, -0x1.ep-2, -0x1.c8p-2, -0x1.ep-2, -0x1.64p-2, -0x1.26p-2},
     {-0x1p-1, -0x1.37p-1, -0x1.04p-1, -0x1.39p-1, -0x1.d8p-3, -0x1.3p-5},
     {0x1.bp-4, -0x1.82p-1, 0x1.ap-4, -0x1.7fp-1, -0x1.3p-3, -0x1.84p-1}}};

const CurvedRing kDenseStarPart = {
    -0x1.82214p-2, 0x1.13cc06p-1,
    {{-0x1.3f4b96p-3, 0x1.294a1cp-5, -0x1.3f4b96p-3, 0x1.294a1cp-5, -0x1.b72f2ep-2, 0x1.9975d4p-4},
     {-0x1.a7c4a8p-1, 0x1.eef23cp-3, -0x1.a7c4a8p-1, 0x1.eef23cp-3, -0x1.8ababcp-2, 0x1.d21aa2p-4},
     {-0x1.8ababcp-2, 0x1.d21aa2p-4, -0x1.8ababcp-2, 0x1.d21aa2p-4, -0x1.28a178p-1, 0x1.61644ap-3},
     {-0x1.2d776cp-1, 0x1.695ca4p-3, -0x1.2d776cp-1, 0x1.695ca4p-3, -0x1.d950f8p-2, 0x1.1f99fcp-3},
     {-0x1.d950f8p-2, 0x1.1f99fcp-3, -0x1.d950f8p-2, 0x1.1f99fcp-3, -0x1.965786p-1, 0x1.ff4be6p-3},
     {-0x1.965786p-1, 0x1.ff4be6p-3, -0x1.965786p-1, 0x1.ff4be6p-3, -0x1.91b0a4p-2, 0x1.00bb3ap-3},
     {-0x1.91b0a4p-2, 0x1.00bb3ap-3, -0x1.91b0a4p-2, 0x1.00bb3ap-3, -0x1.4b50e6p-1, 0x1.afc8f8p-3},
     {-0x1.03be6ep-1, 0x1.71c78ep-1, -0x1.03be6ep-1, 0x1.71c78ep-1, -0x1.82214p-2, 0x1.13cc06p-1}}};

TEST_F(SliverSides, ReducedRingsCoverWhatClipperGives) {
    struct Row {
        const char* name;
        const CurvedRing* ring;
    };
    const Row rows[] = {{"tiny ring", &kTinyRing}, {"dense star part", &kDenseStarPart}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Expected want = ClipperExpected({*row.ring}, true);
        ASSERT_GT(want.area, 0.1);
        uint32_t code = 0;
        const double got = AreaOf({*row.ring}, true, code);
        EXPECT_EQ(code, 0u);
        EXPECT_NEAR(got, want.area, want.bound);
        // The quick classification alone leaves the kept edges open: the
        // walks are dropped and nothing is left. (The dense star part was
        // found with a cut curve's controls left at its crossing; moved
        // with the vertex, its quick classification comes out right.)
        SetCarefulReclassify(false);
        SetDisplacedCutTangents(false);
        const double quick = AreaOf({*row.ring}, true, code);
        SetCarefulReclassify(true);
        SetDisplacedCutTangents(true);
        EXPECT_EQ(code, 0u);
        EXPECT_LT(quick, want.area / 2);
        DisposeAll();
    }
}

// Seeded tiny curved rings (scales 0.1 to 5) and their unions with a near
// copy (every point moved 0.01 to 0.1 times the scale), at the origin and
// near +-60,000, against Clipper's area. Counts the results outside what
// snapping may move with the careful pass and without; the careful pass
// may only mend.
struct SweepCounts {
    int wrong = 0;
    int errors = 0;
    int cases = 0;
    std::vector<bool> faulty;  // wrong or failed, by round
};

SweepCounts Sweep(uint32_t seed, int rounds) {
    SweepCounts counts;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-0.5, 0.5), zeroOne(0, 1);
    const double offsets[] = {0, 60000, -60000};
    for (int round = 0; round < rounds; ++round) {
        const double scale = 0.1 * std::pow(50.0, zeroOne(random));
        const double ox = offsets[round % 3], oy = offsets[(round / 3) % 3];
        const int n = 3 + int(random() % 4);
        auto point = [&](double& x, double& y) { x = ox + unit(random) * scale, y = oy + unit(random) * scale; };
        CurvedRing a;
        point(a.startX, a.startY);
        for (int i = 0; i < n; ++i) {
            Cubic c;
            point(c.c1x, c.c1y);
            point(c.c2x, c.c2y);
            if (i + 1 == n)
                c.x = a.startX, c.y = a.startY;
            else
                point(c.x, c.y);
            a.cubics.push_back(c);
        }
        const bool nonZero = random() % 2 == 0;
        std::vector<CurvedRing> rings = {a};
        if (round % 2 == 1) {
            const double move = scale * (0.01 + 0.09 * zeroOne(random));
            CurvedRing b = a;
            auto nudge = [&](double& x, double& y) { x += unit(random) * 2 * move, y += unit(random) * 2 * move; };
            nudge(b.startX, b.startY);
            for (size_t i = 0; i < b.cubics.size(); ++i) {
                nudge(b.cubics[i].c1x, b.cubics[i].c1y);
                nudge(b.cubics[i].c2x, b.cubics[i].c2y);
                if (i + 1 == b.cubics.size())
                    b.cubics[i].x = b.startX, b.cubics[i].y = b.startY;
                else
                    nudge(b.cubics[i].x, b.cubics[i].y);
            }
            rings.push_back(b);
        }
        const Expected want = ClipperExpected(rings, nonZero);
        uint32_t code = 0;
        const double got = AreaOf(rings, nonZero, code);
        ++counts.cases;
        if (code != 0)
            ++counts.errors;
        else if (!(std::fabs(got - want.area) <= want.bound))
            ++counts.wrong;
        counts.faulty.push_back(code != 0 || !(std::fabs(got - want.area) <= want.bound));
        DisposeAll();
    }
    return counts;
}

TEST_F(SliverSides, SeededTinyRingsAndNearCopiesAsClipper) {
    const int rounds = std::getenv("LARKSPIRE_SLIVER_ROUNDS") != nullptr ? std::atoi(std::getenv("LARKSPIRE_SLIVER_ROUNDS")) : 300;
    const uint32_t seed = 3901;
    const SweepCounts careful = Sweep(seed, rounds);
    SetCarefulReclassify(false);
    const SweepCounts quick = Sweep(seed, rounds);
    SetCarefulReclassify(true);
    std::printf("tiny rings and near copies: %d cases, wrong %d (quick only %d), errors %d (quick only %d)\n",
                careful.cases, careful.wrong, quick.wrong, careful.errors, quick.errors);
    // The unions of near copies still meet faults elsewhere (coincident
    // chains crossing within the snap distance): 5 of these 300 either way.
    ASSERT_EQ(careful.faulty.size(), quick.faulty.size());
    for (size_t i = 0; i < careful.faulty.size(); ++i)
        EXPECT_FALSE(careful.faulty[i] && !quick.faulty[i]) << "round " << i << " made wrong";
    EXPECT_LE(careful.wrong + careful.errors, 5);
}

}  // namespace
