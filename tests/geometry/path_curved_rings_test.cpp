// Rings of lines and cubics where a cubic leaves or reaches a vertex with
// its controls within a few hundredths of it: the append splits such a
// cubic at its loop and a piece may round to a segment that stays at the
// vertex, which the nesting once read as a direction (a lobe was dropped).
// Normalised rings are checked against Clipper's area and exact ray casting
// on the operand, both on a flattening fine enough that its sag is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "framework/code_of.h"
#include "geometry/path_random_harness.h"

using namespace artwork;

namespace {

using CurvedRings = PathEngineTest;

// The shape flattened for both oracles (cubics in 64 chords each) and how
// far a cubic may stray from its chords: h^2 / 8 times the second
// derivative's bound, 6 max |P0 - 2 P1 + P2|, |P1 - 2 P2 + P3|, h = 1/64.
harness::Reference ReferenceOf(const Shape& shape, uint8_t fill) {
    harness::Reference want;
    const Flats flats = FlatAll(shape);
    for (const Outline& o : shape) {
        P before = o.start;
        for (const Seg& s : o.segs) {
            const bool line = s.c1.x == s.end.x && s.c1.y == s.end.y && s.c2.x == s.end.x && s.c2.y == s.end.y;
            const double m = line ? 0 : std::max(std::hypot(before.x - 2 * s.c1.x + s.c2.x, before.y - 2 * s.c1.y + s.c2.y),
                                      std::hypot(s.c1.x - 2 * s.c2.x + s.end.x, s.c1.y - 2 * s.c2.y + s.end.y));
            want.sag = std::max(want.sag, 0.75 * m / (64.0 * 64.0));
            before = s.end;
        }
    }
    ForEachSide(flats, [&](P a, P b) {
        want.perimeter += std::hypot(b.x - a.x, b.y - a.y);
        UPathEngine::GrowBounds(want.bounds, FPoint{float(a.x), float(a.y)});
    });
    const EngineBounds& b = want.bounds;
    const double reach = std::max({std::fabs(double(b.minX)), std::fabs(double(b.maxX)), std::fabs(double(b.minY)),
                                   std::fabs(double(b.maxY)), 1.0});
    const double clipperScale = std::ldexp(1.0, 40 - int(std::ceil(std::log2(reach))));
    ClipperLib::Paths paths;
    for (const std::vector<P>& f : flats) {
        ClipperLib::Path path;
        for (P q : f)
            path.push_back({ClipperLib::cInt(std::llround(q.x * clipperScale)),
                            ClipperLib::cInt(std::llround(q.y * clipperScale))});
        paths.push_back(path);
    }
    want.area = ClipperResultArea(paths, {}, ClipperLib::ctUnion,
                                  fill == 1 ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd, clipperScale);
    want.inside = [flats, fill](double x, double y) { return harness::InsideByRule(flats, fill, x, y); };
    want.originals.push_back(flats);
    return want;
}

// The shape normalised under its fill rule (1 non-zero, 0 even-odd) against
// Clipper's area of the flattened shape and ray casting on it at points away
// from its edges; empty when right.
std::string CheckNormalize(const Shape& shape, uint8_t fill, int samples = 200) {
    const harness::Reference want = ReferenceOf(shape, fill);
    EnginePath* result = nullptr;
    const uint32_t code = CodeOf([&] { result = Normalize(PathOf(shape, fill), 0); });
    const std::string fault = code != 0 ? "error " + std::to_string(code) : harness::Judge(result, want, samples, 7);
    DisposeAll();
    return fault;
}

// Reduced from a random ring: a line onto L, a cubic from L whose controls
// lie within 0.02 of L, a cubic making a lobe and a line back. Even-odd, the
// lobe is inside; it was dropped (area 1.3147e6 against 1.4785e6).
TEST_F(CurvedRings, LobeBesideAControlNearItsVertexIsKept) {
    const P kStart = {0x1.8ae692p-1, -0x1.ef444cp+9};
    const P kL = {-0x1.ca39cep+9, -0x1.687d4cp+8};
    Outline ring{kStart, {}};
    ring.segs.push_back({kL, kL, kL});
    ring.segs.push_back({{-0x1.ca3aap+9, -0x1.687dc2p+8}, {-0x1.ca3714p+9, -0x1.687e04p+8}, {0x1.a77a46p+8, 0x1.b88ebep+9}});
    ring.segs.push_back({{-0x1.a99e32p+9, 0x1.ea96e4p+8}, {-0x1.a99d46p+9, 0x1.ea9a32p+8}, {0x1.dac19ap+9, 0x1.b2f85cp+7}});
    ring.segs.push_back({kStart, kStart, kStart});
    for (const uint8_t fill : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(fill == 1 ? "non-zero" : "even-odd");
        const std::string fault = CheckNormalize({ring}, fill, 600);
        EXPECT_TRUE(fault.empty()) << fault;
    }
}

// Rings reduced from the sweep below, each right now under both fill rules.
// The first: a line onto P, a cubic leaving P with its first control 0.007
// from it (it dips back across the line within 0.0004 of P and crosses it
// again 9 units along) and a line back; the crossing search reported the
// touch at P and never cut the real crossing, and the lobe beyond it was
// lost (area 3.93 against 6.37 even-odd). The third is the same with the
// control 0.039 from P and the touch 0.007 from it (50.9 against 68.6
// non-zero). The second: a cubic with both controls near its end, taken
// forward by one face and backward by the other; the append split it at its
// loop one way only, nesting read the two faces as crossing, and the face
// they bound was dropped (83.4 against 123.0 even-odd).
TEST_F(CurvedRings, ReducedRingsMatchClipperAndRayCasting) {
    const struct {
        P start;
        Seg segs[3];
        const char* why;
    } kRings[] = {
        {{-0x1.7ap+2, 0x1.086p+3},
         {{{0x1.7e8p+2, -0x1.e5cp+2}, {0x1.7e8p+2, -0x1.e5cp+2}, {0x1.7e8p+2, -0x1.e5cp+2}},
          {{0x1.7e4p+2, -0x1.e62p+2}, {0x1.198p+1, 0x1.74p-3}, {-0x1.ddp+0, 0x1.2d4p+1}},
          {{-0x1.7ap+2, 0x1.086p+3}, {-0x1.7ap+2, 0x1.086p+3}, {-0x1.7ap+2, 0x1.086p+3}}},
         "a touch at a shared end hides a crossing"},
        {{-0x1.5e5p+3, 0x1.074p+4},
         {{{0x1.b92p+2, -0x1.848p+3}, {0x1.f6p+1, 0x1.19bp+4}, {0x1.f6p+1, 0x1.19bp+4}},
          {{-0x1.ac3p+3, -0x1.15bp+4}, {-0x1.abfp+3, -0x1.15ep+4}, {-0x1.ac4p+3, -0x1.156p+4}},
          {{0x1.899p+3, 0x1.214p+3}, {-0x1.5e5p+3, 0x1.074p+4}, {-0x1.5e5p+3, 0x1.074p+4}}},
         "a cubic stored in two pieces by one face only"},
        {{0x1.56eeb4p+2, -0x1.473bb4p+2},
         {{{-0x1.dfde4p+3, -0x1.8ec9f4p+3}, {0x1.543458p+3, 0x1.119d66p+4}, {0x1.543458p+3, 0x1.119d66p+4}},
          {{0x1.54bdfcp+3, 0x1.110e7ap+4}, {0x1.789ba8p+1, 0x1.748b7ep+3}, {0x1.4344e2p+1, 0x1.9544d2p+2}},
          {{0x1.56eeb4p+2, -0x1.473bb4p+2}, {0x1.56eeb4p+2, -0x1.473bb4p+2}, {0x1.56eeb4p+2, -0x1.473bb4p+2}}},
         "a touch the subdivision finds hides a crossing"},
    };
    for (const auto& r : kRings) {
        const Outline ring{r.start, {std::begin(r.segs), std::end(r.segs)}};
        for (const uint8_t fill : {uint8_t(0), uint8_t(1)}) {
            SCOPED_TRACE(std::string(r.why) + (fill == 1 ? ", non-zero" : ", even-odd"));
            const std::string fault = CheckNormalize({ring}, fill, 600);
            EXPECT_TRUE(fault.empty()) << fault;
        }
    }
}

// A random ring of 3 to 6 vertices, every one of its cubics with both
// controls, or one, within 0.001-0.05 of an end, the rest free or lines;
// base points in [-5, 5] times the scale, moved anywhere on the canvas.
Shape NearControlRing(std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0, 1), base(-5, 5);
    const double scale = std::exp(unit(random) * std::log(60000.0));
    const double room = std::max(0.0, 64000 - 5 * scale);
    // Half the rings lie near the origin, where floats resolve the controls
    // finely enough to make loops at the vertex.
    const double spread = random() % 2 ? room : 0.0;
    const P offset = {(2 * unit(random) - 1) * spread, (2 * unit(random) - 1) * spread};
    auto place = [&](double x, double y) { return F({x * scale + offset.x, y * scale + offset.y}); };
    auto near = [&](P end) {
        const double d = 0.001 + unit(random) * 0.049, angle = unit(random) * 2 * M_PI;
        return F({end.x + d * std::cos(angle), end.y + d * std::sin(angle)});
    };
    const int n = 3 + int(random() % 4);
    std::vector<P> corners;
    for (int k = 0; k < n; ++k)
        corners.push_back(place(base(random), base(random)));
    Outline ring{corners[0], {}};
    for (int k = 0; k < n; ++k) {
        const P p = corners[size_t(k)], q = corners[size_t((k + 1) % n)];
        // The first segment always carries a control near an end.
        const int kind = k == 0 ? 2 + int(random() % 3) : int(random() % 5);
        // Controls that are not near an end bend the segment off its chord
        // by up to a third of it: rings of wild loops are left to other sweeps.
        auto bent = [&](double at) {
            const double bend = (2 * unit(random) - 1) / 3;
            return F({p.x + at * (q.x - p.x) - bend * (q.y - p.y), p.y + at * (q.y - p.y) + bend * (q.x - p.x)});
        };
        const P free1 = bent(1.0 / 3), free2 = bent(2.0 / 3);
        switch (kind) {
        case 0: ring.segs.push_back({q, q, q}); break;
        case 1: ring.segs.push_back({free1, free2, q}); break;
        case 2: {  // both near the start
            const P c1 = near(p);
            ring.segs.push_back({c1, near(p), q});
            break;
        }
        case 3: {  // both near the end
            const P c1 = near(q);
            ring.segs.push_back({c1, near(q), q});
            break;
        }
        default:  // one near its own end
            if (random() % 2)
                ring.segs.push_back({near(p), free2, q});
            else
                ring.segs.push_back({free1, near(q), q});
            break;
        }
    }
    return {ring};
}

// One cubic whose end lies 0.005 off its own start, closed by a line that
// short. Every point of the line lies within the snap distance of the
// loop's ends, so the loop passed for a copy of the line: its face walk
// stopped there, open, and the ring normalised to nothing (Clipper's area
// 1379.87).
TEST_F(CurvedRings, LoopClosedByATinyLineIsKept) {
    Outline ring{{13.5148973, 19.2418003}, {}};
    ring.segs.push_back({{97.2101746, -27.8521557}, {-27.5407181, -67.5751114}, {13.5165386, 19.2370987}});
    ring.segs.push_back({ring.start, ring.start, ring.start});
    for (const uint8_t fill : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(fill == 1 ? "non-zero" : "even-odd");
        const std::string fault = CheckNormalize({ring}, fill, 400);
        EXPECT_TRUE(fault.empty()) << fault;
    }
}

// A teardrop cubic whose end lies 0.0013 and 0.0023 off its start, within
// the chord tolerance of the winding count in both axes: the count took the
// whole cubic for its chord and found winding 0 inside, so the face was
// dropped (Clipper's area 1.0164). Its winding, away from the edge, is the
// ray casting's on the flattened cubic.
TEST_F(CurvedRings, TeardropWithEndsWithinTheChordToleranceWindsInside) {
    Outline ring{{0.580082417, 0.218032598}, {}};
    ring.segs.push_back({{2.97270918, 1.24407685}, {1.77280414, -2.09602094}, {0.578784943, 0.215716466}});
    ring.segs.push_back({ring.start, ring.start, ring.start});
    EnginePath* path = PathOf({ring}, 1);
    const Flats flats = FlatAll({ring});
    int checked = 0;
    for (double x = 0.6; x < 2.2; x += 0.05) {
        for (double y = -1.2; y < 0.6; y += 0.05) {
            if (EdgeDistance(flats, x, y) < 0.01)
                continue;
            ++checked;
            ASSERT_EQ(UPathEngine::PathWinding(path, float(x), float(y)), RayWinding(flats, x, y)) << x << ", " << y;
        }
    }
    EXPECT_GT(checked, 500);
    for (const uint8_t fill : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(fill == 1 ? "non-zero" : "even-odd");
        const std::string fault = CheckNormalize({ring}, fill, 400);
        EXPECT_TRUE(fault.empty()) << fault;
    }
}

// A ring of one to four cubics round a centre whose last cubic ends within
// 0.02 (in local units) of the ring's start, closed by a line; one cubic
// alone makes a teardrop loop. Sizes 0.1 to 60,000, half of them moved
// anywhere on the canvas.
Shape LoopNearItsStart(std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0, 1);
    auto in = [&](double low, double high) { return low + (high - low) * unit(random); };
    const double size = std::exp(in(std::log(0.1), std::log(60000.0)));
    const double room = std::max(0.0, 64000 - 3 * size);
    const P offset = random() % 2 ? P{in(-room, room), in(-room, room)} : P{0, 0};
    const int n = 1 + int(random() % 4);
    const double turn = random() % 2 ? 1 : -1;
    const P c = {offset.x + in(-0.3, 0.3) * size, offset.y + in(-0.3, 0.3) * size};
    std::vector<P> corners;
    for (int i = 0; i < n; ++i) {
        const double a = turn * 2 * M_PI * (i + in(-0.2, 0.2)) / n, r = in(0.4, 1) * size;
        corners.push_back(F({c.x + r * std::cos(a), c.y + r * std::sin(a)}));
    }
    Outline ring{corners[0], {}};
    for (int i = 0; i < n; ++i) {
        const P p = corners[size_t(i)], q = corners[size_t((i + 1) % n)];
        const double a0 = std::atan2(p.y - c.y, p.x - c.x), a1 = std::atan2(q.y - c.y, q.x - c.x);
        const double r0 = std::hypot(p.x - c.x, p.y - c.y), r1 = std::hypot(q.x - c.x, q.y - c.y);
        P c1, c2;
        if (n == 1) {  // both controls out to one side: a teardrop
            const double k = 1.6 * size;
            c1 = F({p.x + k * std::cos(a0 + turn * 0.8), p.y + k * std::sin(a0 + turn * 0.8)});
            c2 = F({p.x + k * std::cos(a0 + turn * 2.3), p.y + k * std::sin(a0 + turn * 2.3)});
        } else {  // along the tangents of a circle through the corners
            const double k = in(0.3, 0.7);
            c1 = F({p.x - turn * k * r0 * std::sin(a0), p.y + turn * k * r0 * std::cos(a0)});
            c2 = F({q.x + turn * k * r1 * std::sin(a1), q.y - turn * k * r1 * std::cos(a1)});
        }
        ring.segs.push_back({c1, c2, q});
    }
    // A local unit of the frame the rebuild works in, in document units.
    EngineBounds bounds = UPathEngine::kEmptyEngineBounds;
    for (const Seg& s : ring.segs)
        for (const P& q : {s.c1, s.c2, s.end})
            UPathEngine::GrowBounds(bounds, FPoint{float(q.x), float(q.y)});
    // Half the ends lie within 0.003, inside the winding count's chord
    // tolerance in both axes.
    const double local = UPathEngine::LocalFrameFor(bounds).Scale() * (random() % 2 ? 1 : 0.15);
    P& end = ring.segs.back().end;
    end = F({end.x + in(-0.02, 0.02) * local, end.y + in(-0.02, 0.02) * local});
    ring.segs.push_back({ring.start, ring.start, ring.start});
    return {ring};
}

// Seeds 1..last but the skipped ones: each seed's ring normalised, odd
// seeds non-zero, even ones even-odd; every fault reported.
template <size_t kSkipped>
void SweepNormalize(uint32_t last, Shape (*make)(std::mt19937&), const uint32_t (&skipped)[kSkipped]) {
    int faults = 0;
    for (uint32_t seed = 1; seed <= last; ++seed) {
        if (std::find(std::begin(skipped), std::end(skipped), seed) != std::end(skipped))
            continue;
        std::mt19937 random(seed);
        const Shape shape = make(random);
        const uint8_t fill = uint8_t(seed % 2);
        const std::string fault = CheckNormalize(shape, fill);
        if (!fault.empty())
            ++faults;
        EXPECT_TRUE(fault.empty()) << "seed " << seed << (fill == 1 ? " non-zero: " : " even-odd: ") << fault;
    }
    EXPECT_EQ(faults, 0);
}

constexpr uint32_t kNoneSkipped[] = {0};

TEST_F(CurvedRings, RingsEndingNearTheirStartMatchClipperAndRayCasting) {
    SweepNormalize(400, LoopNearItsStart, kNoneSkipped);
}

TEST_F(CurvedRings, RingsWithControlsNearTheirVerticesMatchClipperAndRayCasting) {
    SweepNormalize(600, NearControlRing, kNoneSkipped);
}

}  // namespace
