// The seeded random harness of the boolean operations: random polygons
// (simple star-shaped, self-crossing, star polygons, some on a coarse grid so
// that vertices and edges coincide) in pairs under every operation and in
// chains of operations, each result checked against Clipper's area and exact
// ray casting on the original polygons. A failing pair is reduced to the
// fewest vertices that still fail. The test runs a fixed set of seeds; the
// long run (bench/geometry/path_boolean_harness.cpp) runs many more.
#pragma once

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>
#include <cstdio>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "geometry/path_artwork_support.h"
#include "geometry/path_crossings.h"
#include "geometry/path_frame.h"

namespace harness {

using namespace artwork;

// Where the artwork lies: base shapes span [-5, 5], scaled, then moved.
struct Scenario {
    const char* name;
    double scale;
    double offsetX, offsetY;
};
inline constexpr Scenario kScenarios[] = {
    {"scale 0.01", 0.01, 0, 0},
    {"scale 1", 1, 0, 0},
    {"scale 100", 100, 0, 0},
    {"scale 1000", 1000, 0, 0},
    {"scale 1 near 60,000", 1, 60000, -59000},
    {"scale 1000 near 60,000", 1000, 55000, 52000},
    {"across the canvas", 12000, 0, 0},
};
inline void PrintTo(const Scenario& where, std::ostream* out) { *out << where.name; }

using Polygon = std::vector<P>;
using Polygons = std::vector<Polygon>;

struct Operand {
    Polygons polygons;
    uint8_t fill;  // 1 non-zero, 0 even-odd
};

inline Shape ShapeOf(const Polygons& polygons) {
    Shape shape;
    for (const Polygon& p : polygons)
        shape.push_back(Poly(p));
    return shape;
}

// One random outline in base units, placed by the scenario.
inline Polygon RandomPolygon(std::mt19937& random, const Scenario& where) {
    std::uniform_real_distribution<double> unit(0, 1);
    auto in = [&](double low, double high) { return low + (high - low) * unit(random); };
    const int kind = int(random() % 3);
    const P centre{in(-2.5, 2.5), in(-2.5, 2.5)};
    std::vector<P> base;
    if (kind == 0) {  // simple, star-shaped about its centre
        const int n = 3 + int(random() % 10);
        std::vector<double> angles;
        for (int i = 0; i < n; ++i)
            angles.push_back(in(0, 2 * M_PI));
        std::sort(angles.begin(), angles.end());
        for (double a : angles) {
            const double r = in(0.4, 2.5);
            base.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
        }
    } else if (kind == 1) {  // self-crossing: points anywhere in a box
        const int n = 3 + int(random() % 7);
        for (int i = 0; i < n; ++i)
            base.push_back({centre.x + in(-2.5, 2.5), centre.y + in(-2.5, 2.5)});
    } else {  // a star polygon {n/k}
        const int n = 5 + int(random() % 9);
        int k = 2 + int(random() % std::max(1, (n - 1) / 2 - 1));
        while (std::gcd(n, k) != 1)
            --k;
        const double r = in(1, 2.5), turn = in(0, 2 * M_PI);
        for (int i = 0; i < n; ++i) {
            const double a = turn + 2 * M_PI * double(i) * k / n;
            base.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
        }
    }
    // A third of the outlines lie on a grid of 0.25, where corners meet and
    // edges run along each other.
    const bool grid = random() % 3 == 0;
    Polygon out;
    for (P q : base) {
        if (grid)
            q = {std::round(q.x * 4) / 4, std::round(q.y * 4) / 4};
        out.push_back(F({where.offsetX + where.scale * q.x, where.offsetY + where.scale * q.y}));
    }
    return out;
}

inline Operand RandomOperand(std::mt19937& random, const Scenario& where) {
    Operand operand;
    operand.polygons.push_back(RandomPolygon(random, where));
    if (random() % 4 == 0)
        operand.polygons.push_back(RandomPolygon(random, where));
    operand.fill = uint8_t(random() % 2);
    return operand;
}

inline ClipperLib::Paths ClipperPaths(const Polygons& polygons, double clipperScale) {
    ClipperLib::Paths out;
    for (const Polygon& polygon : polygons) {
        ClipperLib::Path path;
        for (P q : polygon)
            path.push_back({ClipperLib::cInt(std::llround(q.x * clipperScale)),
                            ClipperLib::cInt(std::llround(q.y * clipperScale))});
        out.push_back(path);
    }
    return out;
}

// Clipper's integer grid: a power of two that keeps the largest coordinate
// near 2^36.
inline double ClipperScaleOf(const Scenario& where) {
    const double reach = std::fabs(where.offsetX) + std::fabs(where.offsetY) + 10 * where.scale;
    return std::ldexp(1.0, 36 - int(std::ceil(std::log2(reach))));
}

inline bool InsideByRule(const Flats& flats, uint8_t fill, double x, double y) {
    const int w = RayWinding(flats, x, y);
    return fill == 1 ? w != 0 : (w % 2) != 0;
}

// What every result is checked against: the region by exact ray casting on
// the original polygons, Clipper's area, and the originals' edges (samples
// keep away from them).
struct Reference {
    std::function<bool(double, double)> inside;
    double area = 0;
    // Clipper's other reading of its result, when taken; either may stand.
    double unitedArea = std::numeric_limits<double>::quiet_NaN();
    std::vector<Flats> originals;
    double perimeter = 0;
    // How far the flattened originals may lie from the curves they stand
    // for: samples keep that much farther away, the area may miss by it.
    double sag = 0;
    EngineBounds bounds = UPathEngine::kEmptyEngineBounds;

    void Add(const Polygons& polygons) {
        const Flats flats = FlatAll(ShapeOf(polygons));
        originals.push_back(flats);
        ForEachSide(flats, [&](P a, P b) {
            perimeter += std::hypot(b.x - a.x, b.y - a.y);
            UPathEngine::GrowBounds(bounds, FPoint{float(a.x), float(a.y)});
        });
    }
};

// The result against the reference; empty when right. The area may differ
// by the snap distance along every edge (scaled as the engine's frame
// scales its tolerances); no sample point away from the edges may wind
// wrongly.
inline std::string Judge(EnginePath* result, const Reference& want, int samples, uint32_t seed) {
    const double frameScale = UPathEngine::LocalFrameFor(want.bounds).Scale();
    const double got = EngineArea(result);
    const double bound =
        std::max(1e-4 * want.area, want.perimeter * UPathEngine::kSnapDistance * std::sqrt(2.0) * frameScale) +
        2 * want.perimeter * want.sag + 1e-9;
    char text[256];
    std::string fault;
    if (!(std::fabs(got - want.area) <= bound) && !(std::fabs(got - want.unitedArea) <= bound)) {
        std::snprintf(text, sizeof text, "area %.9g, Clipper %.9g (bound %.3g)", got, want.area, bound);
        fault = text;
    }
    const EngineBounds& b = want.bounds;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> ux(b.minX, b.maxX), uy(b.minY, b.maxY);
    const double extent = std::max(double(b.maxX) - b.minX, double(b.maxY) - b.minY);
    const double margin = std::max(0.05 * frameScale, 1e-6 * extent) + want.sag;
    int bad = 0, checked = 0;
    for (int i = 0; i < samples * 20 && checked < samples; ++i) {
        const double x = float(ux(random)), y = float(uy(random));
        bool nearEdge = false;
        for (const Flats& flats : want.originals)
            nearEdge = nearEdge || EdgeDistance(flats, x, y) < margin;
        if (nearEdge)
            continue;
        ++checked;
        const int expected = want.inside(x, y) ? 1 : 0;
        const int wound = result == nullptr ? 0 : UPathEngine::PathWinding(result, float(x), float(y));
        if (wound != expected && bad++ == 0) {
            std::snprintf(text, sizeof text, "%swinding %d, want %d at (%.9g, %.9g)", fault.empty() ? "" : "; ", wound,
                          expected, x, y);
            fault += text;
        }
    }
    if (bad > 0)
        fault += " (" + std::to_string(bad) + " of " + std::to_string(checked) + " points)";
    return fault;
}

// The binary operations and how each combines inside-ness and Clipper types.
enum class Binary { kUnion, kIntersect, kSubtract, kXor };
inline constexpr Binary kBinaries[] = {Binary::kUnion, Binary::kIntersect, Binary::kSubtract, Binary::kXor};
inline const char* Name(Binary op) {
    switch (op) {
    case Binary::kUnion: return "union";
    case Binary::kIntersect: return "intersect";
    case Binary::kSubtract: return "subtract";
    case Binary::kXor: return "xor";
    }
    return "";
}
inline bool Apply(Binary op, bool a, bool b) {
    switch (op) {
    case Binary::kUnion: return a || b;
    case Binary::kIntersect: return a && b;
    case Binary::kSubtract: return a && !b;
    case Binary::kXor: return a != b;
    }
    return false;
}
inline ClipperLib::ClipType ClipTypeOf(Binary op) {
    switch (op) {
    case Binary::kUnion: return ClipperLib::ctUnion;
    case Binary::kIntersect: return ClipperLib::ctIntersection;
    case Binary::kSubtract: return ClipperLib::ctDifference;
    case Binary::kXor: return ClipperLib::ctXor;
    }
    return ClipperLib::ctUnion;
}
inline ClipperLib::PolyFillType FillOf(uint8_t fill) { return fill == 1 ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd; }

inline EnginePath* RunBinary(Binary op, EnginePath* a, EnginePath* b) {
    using namespace UPathEngine;
    switch (op) {
    case Binary::kUnion: return Combine(a, b, kWalkUnion, 0);
    case Binary::kIntersect: return Intersect(a, b, 0);
    case Binary::kSubtract: return Subtract(a, b, 0);
    case Binary::kXor: return Combine(a, b, kWalkExactlyOnce, 0);
    }
    return nullptr;
}

inline double AreaOf(const ClipperLib::Paths& paths, double clipperScale) {
    double area = 0;
    for (const auto& path : paths)
        area += ClipperLib::Area(path);
    return std::fabs(area) / (clipperScale * clipperScale);
}

// The area of the same result united alone under the non-zero rule. The two
// readings of a Clipper result agree but where Clipper itself slipped: in
// one chain of ten operations at scale 1000 its signed areas summed 25,000
// (0.14 %) short of the region, while its own union of the result, the
// engine and 20 million ray-cast samples agreed on the region's area.
inline double UnitedAreaOf(const ClipperLib::Paths& paths, double clipperScale) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    ClipperLib::Paths region;
    clipper.Execute(ClipperLib::ctUnion, region, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return AreaOf(region, clipperScale);
}

// An operation on original polygons: a normalisation of one operand (op
// absent) or a binary operation on two.
struct PairCase {
    Operand a, b;
    bool normalise = false;
    Binary op = Binary::kUnion;
};

inline std::string DescribePolygons(const Polygons& polygons) {
    std::string out;
    char text[64];
    for (const Polygon& polygon : polygons) {
        out += " [";
        for (size_t i = 0; i < polygon.size(); ++i) {
            std::snprintf(text, sizeof text, "%s(%.9g, %.9g)", i == 0 ? "" : ", ", polygon[i].x, polygon[i].y);
            out += text;
        }
        out += "]";
    }
    return out;
}

inline std::string Describe(const PairCase& c) {
    std::string out = c.normalise ? "normalise" : Name(c.op);
    out += c.a.fill == 1 ? " non-zero a:" : " even-odd a:";
    out += DescribePolygons(c.a.polygons);
    if (!c.normalise) {
        out += c.b.fill == 1 ? " non-zero b:" : " even-odd b:";
        out += DescribePolygons(c.b.polygons);
    }
    return out;
}

inline std::string CheckPair(const PairCase& c, double clipperScale, int samples, uint32_t seed) {
    using namespace UPathEngine;
    Reference want;
    want.Add(c.a.polygons);
    const Flats flatA = want.originals[0];
    ClipperLib::Clipper clipper;
    clipper.AddPaths(ClipperPaths(c.a.polygons, clipperScale), ClipperLib::ptSubject, true);
    ClipperLib::Paths solution;
    if (c.normalise) {
        want.inside = [&](double x, double y) { return InsideByRule(flatA, c.a.fill, x, y); };
        clipper.Execute(ClipperLib::ctUnion, solution, FillOf(c.a.fill), FillOf(c.a.fill));
    } else {
        want.Add(c.b.polygons);
        const Flats flatB = want.originals[1];
        want.inside = [&, flatB](double x, double y) {
            return Apply(c.op, InsideByRule(flatA, c.a.fill, x, y), InsideByRule(flatB, c.b.fill, x, y));
        };
        clipper.AddPaths(ClipperPaths(c.b.polygons, clipperScale), ClipperLib::ptClip, true);
        clipper.Execute(ClipTypeOf(c.op), solution, FillOf(c.a.fill), FillOf(c.b.fill));
    }
    want.area = AreaOf(solution, clipperScale);
    want.unitedArea = UnitedAreaOf(solution, clipperScale);
    EnginePath* result = nullptr;
    const uint32_t code = CodeOf([&] {
        EnginePath* a = PathOf(ShapeOf(c.a.polygons), c.a.fill);
        if (c.normalise) {
            result = Normalize(a, 0);
        } else {
            EnginePath* b = PathOf(ShapeOf(c.b.polygons), c.b.fill);
            result = RunBinary(c.op, a, b);
        }
    });
    std::string fault = code != 0 ? "error " + std::to_string(code) : Judge(result, want, samples, seed);
    DisposeAll();
    return fault;
}

// Drops vertices (and whole outlines) while the case still fails.
inline PairCase Reduce(PairCase c, double clipperScale, int samples, uint32_t seed) {
    bool shrunk = true;
    while (shrunk) {
        shrunk = false;
        for (Operand* operand : {&c.a, &c.b}) {
            if (operand == &c.b && c.normalise)
                continue;
            for (size_t i = 0; i < operand->polygons.size() && !shrunk; ++i) {
                if (operand->polygons.size() > 1) {
                    PairCase trial = c;
                    Operand& o = operand == &c.a ? trial.a : trial.b;
                    o.polygons.erase(o.polygons.begin() + long(i));
                    if (!CheckPair(trial, clipperScale, samples, seed).empty()) {
                        c = trial;
                        shrunk = true;
                        break;
                    }
                }
                for (size_t j = 0; operand->polygons[i].size() > 3 && j < operand->polygons[i].size(); ++j) {
                    PairCase trial = c;
                    Operand& o = operand == &c.a ? trial.a : trial.b;
                    o.polygons[i].erase(o.polygons[i].begin() + long(j));
                    if (!CheckPair(trial, clipperScale, samples, seed).empty()) {
                        c = trial;
                        shrunk = true;
                        break;
                    }
                }
            }
        }
    }
    return c;
}

// The contours of an engine result as polygons (the operands here are
// polygons, so every result segment is a line).
inline Polygons PolygonsOf(EnginePath* path) {
    Polygons out;
    if (path == nullptr)
        return out;
    for (const EngineContour* contour = path->headContour; contour != nullptr; contour = contour->next) {
        Polygon polygon;
        for (const EngineSegment* s = contour->firstSegment->next; s != nullptr; s = s->next)
            polygon.push_back({s->end.x, s->end.y});
        if (polygon.size() >= 3)
            out.push_back(polygon);
    }
    return out;
}

struct Fault {
    std::string what;     // scenario, round, operation and the fault
    std::string reduced;  // the reduced case, when reduced
};

// One pair round: both operands normalised each alone, then every binary
// operation on the pair. Appends a fault per wrong result.
inline void PairRound(const Scenario& where, uint32_t seed, int samples, bool reduce, std::vector<Fault>& faults) {
    std::mt19937 random(seed);
    const Operand a = RandomOperand(random, where), b = RandomOperand(random, where);
    const double clipperScale = ClipperScaleOf(where);
    std::vector<PairCase> cases;
    for (const Operand* single : {&a, &b}) {
        PairCase c;
        c.a = *single;
        c.normalise = true;
        cases.push_back(c);
    }
    for (Binary op : kBinaries)
        cases.push_back({a, b, false, op});
    for (const PairCase& c : cases) {
        const std::string fault = CheckPair(c, clipperScale, samples, seed);
        if (fault.empty())
            continue;
        Fault f;
        f.what = std::string(where.name) + " pair " + std::to_string(seed) + " " +
                 (c.normalise ? "normalise" : Name(c.op)) + ": " + fault;
        if (reduce) {
            const PairCase small = Reduce(c, clipperScale, samples, seed);
            f.reduced = Describe(small) + " -> " + CheckPair(small, clipperScale, samples, seed);
        }
        faults.push_back(f);
    }
}

// One chain round: a random operand normalised, then `steps` random binary
// operations each with a new random operand, every step's result fed to
// the next as the engine made it. Each result is checked against ray
// casting on all the original polygons so far and Clipper's chain of the
// same operations. Stops at the first wrong step.
inline void ChainRound(const Scenario& where, uint32_t seed, int steps, int samples, bool reduce,
                       std::vector<Fault>& faults) {
    using namespace UPathEngine;
    std::mt19937 random(seed ^ 0x9E3779B9u);
    const double clipperScale = ClipperScaleOf(where);
    const Operand first = RandomOperand(random, where);
    Reference want;
    want.Add(first.polygons);
    std::vector<Flats> flats = {want.originals[0]};
    std::vector<std::pair<Binary, uint8_t>> ops;  // of steps 1..; fill of the operand
    std::vector<uint8_t> fills = {first.fill};
    auto inside = [&](double x, double y) {
        bool in = InsideByRule(flats[0], fills[0], x, y);
        for (size_t i = 0; i < ops.size(); ++i)
            in = Apply(ops[i].first, in, InsideByRule(flats[i + 1], ops[i].second, x, y));
        return in;
    };
    want.inside = inside;
    ClipperLib::Paths clipperResult;
    {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(ClipperPaths(first.polygons, clipperScale), ClipperLib::ptSubject, true);
        clipper.Execute(ClipperLib::ctUnion, clipperResult, FillOf(first.fill), FillOf(first.fill));
    }
    EnginePath* current = nullptr;
    Polygons before;  // the result the failing step started from, as polygons
    Operand lastOperand;
    std::string fault;
    uint32_t code = CodeOf([&] { current = Normalize(PathOf(ShapeOf(first.polygons), first.fill), 0); });
    int step = 0;
    for (;;) {
        want.area = AreaOf(clipperResult, clipperScale);
        want.unitedArea = UnitedAreaOf(clipperResult, clipperScale);
        if (code != 0) {
            fault = "error " + std::to_string(code);
            break;
        }
        fault = Judge(current, want, samples, seed + uint32_t(step));
        if (!fault.empty() || step == steps)
            break;
        ++step;
        const Operand next = RandomOperand(random, where);
        const Binary op = kBinaries[random() % 4];
        ops.push_back({op, next.fill});
        fills.push_back(next.fill);
        want.Add(next.polygons);
        flats.push_back(want.originals.back());
        ClipperLib::Clipper clipper;
        clipper.AddPaths(clipperResult, ClipperLib::ptSubject, true);
        clipper.AddPaths(ClipperPaths(next.polygons, clipperScale), ClipperLib::ptClip, true);
        ClipperLib::Paths solution;
        clipper.Execute(ClipTypeOf(op), solution, ClipperLib::pftNonZero, FillOf(next.fill));
        clipperResult = solution;
        before = PolygonsOf(current);
        lastOperand = next;
        EnginePath* operand = nullptr;
        code = CodeOf([&] {
            operand = PathOf(ShapeOf(next.polygons), next.fill);
            current = RunBinary(op, current, operand);
        });
    }
    DisposeAll();
    if (fault.empty())
        return;
    Fault f;
    f.what = std::string(where.name) + " chain " + std::to_string(seed) + " step " + std::to_string(step) +
             (step > 0 ? std::string(" (") + Name(ops.back().first) + ")" : std::string()) + ": " + fault;
    // The failing step again as a pair: the result it started from (as
    // non-zero polygons) and its operand; reduced when that fails too.
    if (reduce && step > 0) {
        PairCase c;
        c.a = {before, 1};
        c.b = lastOperand;
        c.op = ops.back().first;
        if (CheckPair(c, clipperScale, samples, seed).empty()) {
            f.reduced = "(the step as a pair of polygons gives no fault)";
        } else {
            const PairCase small = Reduce(c, clipperScale, samples, seed);
            f.reduced = Describe(small) + " -> " + CheckPair(small, clipperScale, samples, seed);
        }
    }
    faults.push_back(f);
}

}  // namespace harness
