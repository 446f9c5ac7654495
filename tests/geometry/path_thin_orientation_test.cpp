// Contours whose side samples cannot tell inside from outside (spikes and
// slivers narrower than the sample offset) are oriented by their signed
// area; only contours with no area to speak of are still removed.
#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/path_boolean.h"
#include "geometry/path_clipper_support.h"
#include "geometry/path_crossings.h"
#include "geometry/path_engine.h"
#include "geometry/path_faces.h"
#include "geometry/path_test_support.h"
#include "geometry/path_winding.h"

using namespace UPathEngine;

namespace {

using ThinOrientation = PathEngineTest;

ClipperLib::Paths ClipperRing(const std::vector<PointXY>& ring, double scale) {
    ClipperLib::Path path;
    for (const PointXY& p : ring)
        path.push_back({ClipperLib::cInt(std::llround(p.x * scale)), ClipperLib::cInt(std::llround(p.y * scale))});
    return {path};
}

double Perimeter(const std::vector<PointXY>& ring) {
    double length = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const PointXY a = ring[i], b = ring[(i + 1) % ring.size()];
        length += std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    }
    return length;
}

// The non-zero winding of the ring at (x, y) by a ray to +x, and the
// distance to its nearest side.
int RingWinding(const std::vector<PointXY>& ring, double x, double y) {
    int winding = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const PointXY a = ring[i], b = ring[(i + 1) % ring.size()];
        if ((a.y <= y) == (b.y <= y))
            continue;
        const double t = (y - a.y) / (double(b.y) - a.y);
        if (a.x + t * (double(b.x) - a.x) > x)
            winding += b.y > a.y ? 1 : -1;
    }
    return winding;
}

double RingDistance(const std::vector<PointXY>& ring, double x, double y) {
    double best = INFINITY;
    for (size_t i = 0; i < ring.size(); ++i) {
        const PointXY a = ring[i], b = ring[(i + 1) % ring.size()];
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
        const double length2 = dx * dx + dy * dy;
        double t = length2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / length2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(a.x + t * dx - x, a.y + t * dy - y));
    }
    return best;
}

struct Normalised {
    uint32_t code;
    double area;
    EnginePath* result;
};

Normalised NormaliseRing(const std::vector<PointXY>& ring) {
    EnginePath* path = NewPath();
    AddPolygon(path, ring);
    SetFillRule(path, 1);
    Normalised out{0, 0, nullptr};
    out.code = EngineCodeOf([&] { out.result = Normalize(path, 0); });
    if (out.code == 0 && out.result != nullptr)
        out.area = CoveredArea(out.result);
    return out;
}

// A dense star of 1,500 vertices reduced to 94 whose spikes are about 0.01
// wide: the walk gives two contours of 92 segments whose every sample lands
// undecided or on the wrong side, and two triangles.
const std::vector<PointXY> kDenseStar = {
    {-0x1.5b1446p-4f, -0x1.3cc9fcp+1f}, {0x1.5e389cp-1f, 0x1.cb439p+0f}, {0x1.ec7ff2p-2f, 0x1.486b38p+0f},
    {0x1.b8953p-2f, 0x1.28e558p+0f}, {0x1.781ce4p-1f, 0x1.fdcbf2p+0f}, {0x1.eeb9eep-2f, 0x1.52fc14p+0f},
    {0x1.66c0e4p-1f, 0x1.f080a8p+0f}, {0x1.61a622p-1f, 0x1.ebef9ap+0f}, {0x1.45b65p-1f, 0x1.d1e706p+0f},
    {0x1.a02632p-1f, 0x1.3272cep+1f}, {0x1.a1a598p-2f, 0x1.361b8p+0f}, {0x1.4359acp-1f, 0x1.e065fp+0f},
    {0x1.dbb03ap-2f, 0x1.65047cp+0f}, {0x1.8c0e06p-1f, 0x1.296912p+1f}, {0x1.615582p-1f, 0x1.0b606cp+1f},
    {0x1.032818p-1f, 0x1.8dde62p+0f}, {0x1.2c259ep-1f, 0x1.cfdee4p+0f}, {0x1.104ep-1f, 0x1.a7bd36p+0f},
    {0x1.71efb6p-1f, 0x1.33e19cp+1f}, {0x1.710af2p-2f, 0x1.3482ap+0f}, {0x1.75bcc4p-2f, 0x1.3f3032p+0f},
    {0x1.1b83aep-1f, 0x1.e86586p+0f}, {0x1.0f8fbep-1f, 0x1.e37a7p+0f}, {0x1.8953c8p-2f, 0x1.5f4ac6p+0f},
    {0x1.a85eaep-2f, 0x1.8e9312p+0f}, {0x1.4f1006p-2f, 0x1.3e75ep+0f}, {0x1.2fbb1cp-1f, 0x1.20eba4p+1f},
    {0x1.8a4bf2p-2f, 0x1.8ea9b2p+0f}, {0x1.6538a4p-2f, 0x1.6b7146p+0f}, {0x1.6e225ep-2f, 0x1.7d5ae6p+0f},
    {0x1.fc596cp-2f, 0x1.0ffefp+1f}, {0x1.7405ecp-2f, 0x1.940602p+0f}, {0x1.0ecc2ap-1f, 0x1.2dfc84p+1f},
    {0x1.dd285ap-2f, 0x1.17651cp+1f}, {0x1.cf3794p-2f, 0x1.215f48p+1f}, {0x1.358e1ap-2f, 0x1.9c6694p+0f},
    {0x1.97a2e2p-2f, 0x1.13108ap+1f}, {0x1.119d74p-2f, 0x1.92e73ep+0f}, {0x1.146564p-2f, 0x1.ae87a4p+0f},
    {0x1.7f23eep-3f, 0x1.2ddfep+0f}, {0x1.0325bcp-2f, 0x1.9d01e2p+0f}, {0x1.5e2fcep-2f, 0x1.2887fp+1f},
    {0x1.5d6cecp-3f, 0x1.28ef46p+0f}, {0x1.a48eacp-3f, 0x1.6f4102p+0f}, {0x1.5278bep-2f, 0x1.298e8p+1f},
    {-0x1.0a0726p-1f, 0x1.ff18f6p-1f}, {-0x1.cdc5dap-1f, 0x1.bb891ep+0f}, {-0x1.18d4fep+0f, 0x1.0c802p+1f},
    {-0x1.ad4d6ep-1f, 0x1.9a25acp+0f}, {-0x1.a1de7ep-1f, 0x1.8e2e96p+0f}, {-0x1.240984p+0f, 0x1.0f3a3cp+1f},
    {-0x1.0699fcp+0f, 0x1.d00972p+0f}, {-0x1.ddd41ep-1f, 0x1.a33c64p+0f}, {-0x1.93e914p-1f, 0x1.5c307ep+0f},
    {-0x1.57233ap-1f, 0x1.23f326p+0f}, {-0x1.347052p+0f, 0x1.0509cap+1f}, {-0x1.11a494p+0f, 0x1.cb5fap+0f},
    {-0x1.e06966p-1f, 0x1.932c6ap+0f}, {-0x1.058c96p+0f, 0x1.ad3bb2p+0f}, {-0x1.fbe22cp-1f, 0x1.9de35cp+0f},
    {-0x1.ef6d3ap-1f, 0x1.92fca8p+0f}, {-0x1.804288p+0f, 0x1.b2632ep+0f}, {-0x1.7f1c2ap+0f, 0x1.adf562p+0f},
    {-0x1.042d3ep+0f, 0x1.22242cp+0f}, {-0x1.88f766p+0f, 0x1.b6091cp+0f}, {-0x1.d17816p-1f, 0x1.00e1ecp+0f},
    {-0x1.eea116p-1f, 0x1.0ea762p+0f}, {-0x1.b97dbp+0f, 0x1.dc5e86p+0f}, {-0x1.b59fd8p+0f, 0x1.d5dc84p+0f},
    {-0x1.401bbp+0f, 0x1.573fap+0f}, {-0x1.61edbp+0f, 0x1.789f7p+0f}, {-0x1.6db22p+0f, 0x1.838b64p+0f},
    {-0x1.505d88p+0f, 0x1.63f19ep+0f}, {-0x1.a47ce4p+0f, 0x1.b8f256p+0f}, {-0x1.6ca1e2p+0f, 0x1.7d737p+0f},
    {-0x1.4f28a4p+0f, 0x1.5d0dcep+0f}, {-0x1.43a0d6p+0f, 0x1.5101a6p+0f}, {-0x1.1cbf3ep+0f, 0x1.24e378p+0f},
    {-0x1.c51f42p+0f, 0x1.d0375p+0f}, {-0x1.9e2854p+0f, 0x1.a0bc1cp+0f}, {-0x1.d8d93ep-1f, 0x1.da408ap-1f},
    {-0x1.b3b5bp+0f, 0x1.a3da2ap+0f}, {-0x1.918364p+0f, 0x1.7e3c8ap+0f}, {-0x1.c5cd58p-1f, 0x1.af71cap-1f},
    {-0x1.07b66ep+0f, 0x1.ef9dacp-1f}, {-0x1.a98c52p+0f, 0x1.8f6b26p+0f}, {-0x1.d6b1fep-1f, 0x1.b47406p-1f},
    {-0x1.46c35cp+0f, 0x1.2df65ap+0f}, {-0x1.e80918p+0f, 0x1.c08394p+0f}, {-0x1.e43ae4p+0f, 0x1.bbad56p+0f},
    {-0x1.5bda7p+0f, 0x1.2b6938p+0f}, {-0x1.dce68ep+0f, 0x1.95195cp+0f}, {-0x1.2e751ap+0f, 0x1.f7993p-1f},
    {-0x1.5b1446p-4f, -0x1.3cc9fcp+1f}
};

// Normalised under the non-zero rule it covers what Clipper's union
// covers, within the perimeter times the snap distance, and every sample
// point farther than three snap distances from the ring's sides lies
// inside the result exactly where a ray cast on the ring says; with the
// area's say switched off the result was empty.
TEST_F(ThinOrientation, ReducedDenseStarNormalisesAsClipper) {
    const double scale = 1 << 20;
    const double want = ClipperResultArea(ClipperRing(kDenseStar, scale), {}, ClipperLib::ctUnion,
                                          ClipperLib::pftNonZero, scale);
    const double band = Perimeter(kDenseStar) * kSnapDistance;
    ASSERT_GT(want, 4.2);
    for (const bool byArea : {false, true}) {
        SCOPED_TRACE(byArea);
        SetAreaOrientation(byArea);
        const int64_t before = AreaOrientations();
        const Normalised got = NormaliseRing(kDenseStar);
        ASSERT_EQ(got.code, 0u);
        if (!byArea) {
            EXPECT_EQ(got.result->contourCount, 0);
            DisposeAll();
            continue;
        }
        EXPECT_EQ(AreaOrientations() - before, 2);
        EXPECT_NEAR(got.area, want, band);
        std::mt19937 random(89);
        std::uniform_real_distribution<float> x(-0.6f, 1.1f), y(-2.5f, 2.5f);
        int judged = 0;
        for (int i = 0; i < 4000; ++i) {
            const float px = x(random), py = y(random);
            if (RingDistance(kDenseStar, px, py) < 3 * kSnapDistance)
                continue;
            ++judged;
            EXPECT_EQ(PathWinding(got.result, px, py) == 1, RingWinding(kDenseStar, px, py) != 0) << px << ", " << py;
        }
        EXPECT_GT(judged, 300);
        DisposeAll();
    }
}

// Star-shaped rings of 100 to 1,500 vertices at random angles and radii,
// scaled so the mean spike is 0.005 to 0.02 wide (scales 0.1 to 5), at
// the origin and near (+-60,000, +-60,000): normalised, each covers what
// Clipper's union does within its perimeter times the snap distance.
// Without the area's say some lost nearly everything (4 in 1,000 rounds of
// this generator; round 18 here, 268 vertices at scale 0.79, came back
// empty against 0.914).
TEST_F(ThinOrientation, DenseSpikyStarsSweepAsClipper) {
    std::mt19937 random(1);
    std::uniform_real_distribution<double> unit(0, 1);
    int lostBefore = 0, byArea = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int vertices = 100 + int(random() % 1401);
        const double width = 0.005 + 0.015 * unit(random);
        const double scale = std::clamp(width * vertices / (2 * M_PI), 0.1, 5.0);
        const double offsets[] = {0, 60000, -60000};
        const double cx = offsets[round % 3], cy = offsets[(round / 3) % 3];
        const double low = 0.05 + 0.45 * unit(random);
        std::vector<double> angles(static_cast<size_t>(vertices));
        for (double& a : angles)
            a = 2 * M_PI * unit(random);
        std::sort(angles.begin(), angles.end());
        std::vector<PointXY> ring;
        for (const double a : angles) {
            const double r = scale * (low + (1 - low) * unit(random));
            ring.push_back({float(cx + r * std::cos(a)), float(cy + r * std::sin(a))});
        }
        const double clipperScale = 1 << 16;
        const double want = ClipperResultArea(ClipperRing(ring, clipperScale), {}, ClipperLib::ctUnion,
                                              ClipperLib::pftNonZero, clipperScale);
        const double band = Perimeter(ring) * kSnapDistance;
        SetAreaOrientation(false);
        const Normalised old = NormaliseRing(ring);
        lostBefore += old.code == 0 && std::fabs(old.area - want) > band;
        DisposeAll();
        SetAreaOrientation(true);
        const int64_t before = AreaOrientations();
        const Normalised got = NormaliseRing(ring);
        byArea += AreaOrientations() != before;
        ASSERT_EQ(got.code, 0u);
        EXPECT_NEAR(got.area, want, band) << vertices << " vertices, scale " << scale;
        DisposeAll();
    }
    // The sweep reaches contours the samples cannot orient, and results
    // that lost their area that way.
    EXPECT_GT(byArea, 0);
    EXPECT_GT(lostBefore, 0);
}

struct HandContour {
    const char* name;
    std::vector<PointXY> points;
};

// Contours with no orientation are still removed: a dot (repeated points
// kept with the drop rules off), lines walked there and back, a sliver
// with every point on one line, one a float step wide, each either way
// round. Hand areas: 0, 0, 0, 1e-7.
TEST_F(ThinOrientation, ContoursWithNoAreaAreStillRemoved) {
    const HandContour cases[] = {
        {"dot", {{5, 5}, {5, 5}, {5, 5}}},
        {"there and back", {{0, 0}, {10, 10}, {20, 20}, {10, 10}}},
        {"there and back at 60,000", {{60000, 60000}, {60010, 60020}, {60000, 60000}, {60010, 60020}}},
        {"sliver on a line", {{0, 0}, {10, 0}, {20, 0}, {5, 0}}},
        {"a float step wide", {{0, 0}, {1, 1e-7f}, {2, 0}, {1, 0}}},
    };
    for (const HandContour& c : cases) {
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (reversed ? " reversed" : ""));
            std::vector<PointXY> points = c.points;
            if (reversed)
                std::reverse(points.begin(), points.end());
            SetDegenerateSegmentRules(false);
            EnginePath* path = NewPath();
            AddPolygon(path, points);
            SetDegenerateSegmentRules(true);
            ASSERT_NE(path->headContour, nullptr);
            EXPECT_EQ(AreaOrientation(*path->headContour), 1);
            OrientContours(*path);
            EXPECT_EQ(path->headContour, nullptr);
            DisposeAll();
        }
    }
    // A cubic there and back along the same curve.
    EnginePath* path = NewPath();
    MoveTo(path, 0, 0);
    CurveTo(path, 3, 4, 6, 4, 10, 0);
    CurveTo(path, 6, 4, 3, 4, 0, 0);
    ClosePath(path);
    ASSERT_NE(path->headContour, nullptr);
    EXPECT_EQ(AreaOrientation(*path->headContour), 1);
    OrientContours(*path);
    EXPECT_EQ(path->headContour, nullptr);
}

// A regular star of 2m points alternating radii 0.5 and 1 (m = 1,000), its
// spikes 0.003 wide at the base: no sample decides (at the origin), and
// the contour is kept, reversed where it was drawn the other way, with its
// hand area m * 0.5 * 1 * sin(pi / m) = 1.5708; at the origin and at
// (100, 100).
TEST_F(ThinOrientation, SpikyStarIsKeptAndOrientedByArea) {
    const int m = 1000;
    const double want = m * 0.5 * std::sin(M_PI / m);
    for (const double at : {0.0, 100.0}) {
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(testing::Message() << at << (reversed ? " reversed" : ""));
            std::vector<PointXY> points;
            for (int i = 0; i < 2 * m; ++i) {
                const double angle = M_PI * i / m, r = i % 2 == 0 ? 0.5 : 1;
                points.push_back({float(at + r * std::cos(angle)), float(at + r * std::sin(angle))});
            }
            if (reversed)
                std::reverse(points.begin(), points.end());
            EnginePath* path = NewPath();
            AddPolygon(path, points);
            ASSERT_NE(path->headContour, nullptr);
            if (at == 0) {
                ASSERT_EQ(ContourOrientation(*path->headContour), 1);
            }
            OrientContours(*path);
            ASSERT_NE(path->headContour, nullptr);
            // Kept positive: winding +1 inside.
            EXPECT_NEAR(CoveredArea(path), want, 0.01);
            EXPECT_EQ(PathWinding(path, float(at + 0.2), float(at)), 1);
            DisposeAll();
        }
    }
}

// Wherever the samples decide, the signed area gives the same answer (or
// none for contours within a snap distance squared): seeded star-shaped
// rings, some sides bent into gentle cubics, either way round, scales 0.05
// to 60,000 anywhere on the canvas.
TEST_F(ThinOrientation, AreaAgreesWithDecidedSamples) {
    std::mt19937 random(8901);
    std::uniform_real_distribution<double> unit(0, 1);
    const double kScales[] = {0.05, 1, 250, 8000, 30000};
    int compared = 0;
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        const double scale = kScales[round % 5];
        const int vertices = 3 + int(random() % 200);
        const double room = 64000 - 1.5 * scale;
        const double cx = (2 * unit(random) - 1) * room, cy = (2 * unit(random) - 1) * room;
        const bool reversed = random() % 2 == 0;
        std::vector<double> angles(static_cast<size_t>(vertices));
        for (double& a : angles)
            a = 2 * M_PI * unit(random);
        std::sort(angles.begin(), angles.end());
        if (reversed)
            std::reverse(angles.begin(), angles.end());
        EnginePath* path = NewPath();
        float px = 0, py = 0;
        for (int i = 0; i < vertices; ++i) {
            const double r = scale * (0.3 + 0.7 * unit(random));
            const float x = float(cx + r * std::cos(angles[size_t(i)])), y = float(cy + r * std::sin(angles[size_t(i)]));
            if (i == 0) {
                MoveTo(path, x, y);
            } else if (random() % 4 == 0) {  // controls at the chord's thirds, moved up to 5 % of it aside
                const double dx = double(x) - px, dy = double(y) - py, aside = 0.1 * (unit(random) - 0.5);
                CurveTo(path, float(px + dx / 3 - dy * aside), float(py + dy / 3 + dx * aside),
                        float(px + 2 * dx / 3 - dy * aside), float(py + 2 * dy / 3 + dx * aside), x, y);
            } else {
                LineTo(path, x, y);
            }
            px = x, py = y;
        }
        ClosePath(path);
        if (path->headContour != nullptr) {
            const int sampled = ContourOrientation(*path->headContour);
            const int area = AreaOrientation(*path->headContour);
            if (sampled != 1 && area != 1) {
                ++compared;
                EXPECT_EQ(area, sampled);
            }
        }
        DisposeAll();
    }
    EXPECT_GT(compared, 400);
}

}  // namespace
