// Digests of the boolean operations' full results, for checking that a change
// meant to make them faster leaves every result exactly as it was: each
// result path is walked and its elements' coordinates hashed bit for bit,
// with every error code, over seeded rounds of the random harness's operands
// (every scenario, both fill rules, normalisation, the four operations and
// chains fed their own results), the union benchmark's polygon pairs, and the
// stars and bars of the splitting benchmark. Run it before and after a change
// and compare the output.
//
//   bench_geometry_path_boolean_digest [rounds per scenario] [first seed]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "framework/code_of.h"
#include "geometry/path_random_harness.h"
#include "path_bench_shapes.h"

namespace {

using namespace UPathEngine;

// FNV-1a over 64 bits.
struct Digest {
    uint64_t value = 1469598103934665603ull;
    void Add(const void* bytes, size_t size) {
        const unsigned char* p = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ p[i]) * 1099511628211ull;
    }
    void Add(uint32_t word) { Add(&word, sizeof word); }
    void Add(float x) {
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        Add(bits);
    }
};

void AddPath(Digest& digest, EnginePath* path) {
    if (path == nullptr) {
        digest.Add(0xDEADu);
        return;
    }
    EnumerateCallbacks callbacks{};
    callbacks.moveTo = [](float x, float y, void* data) {
        Digest& d = *static_cast<Digest*>(data);
        d.Add(1u), d.Add(x), d.Add(y);
    };
    callbacks.lineTo = [](float x, float y, void* data) {
        Digest& d = *static_cast<Digest*>(data);
        d.Add(2u), d.Add(x), d.Add(y);
    };
    callbacks.curveTo = [](float c1x, float c1y, float c2x, float c2y, float x, float y, void* data) {
        Digest& d = *static_cast<Digest*>(data);
        d.Add(3u);
        for (float v : {c1x, c1y, c2x, c2y, x, y})
            d.Add(v);
    };
    callbacks.closePath = [](void* data) { static_cast<Digest*>(data)->Add(4u); };
    callbacks.newSubPath = [](void* data) { static_cast<Digest*>(data)->Add(5u); };
    Enumerate(path, callbacks, &digest);
}

// Runs one operation, hashing its error code and its result.
template <class Body>
void AddRun(Digest& digest, Body&& body) {
    EnginePath* result = nullptr;
    const uint32_t code = CodeOf([&] { result = body(); });
    digest.Add(code);
    if (code == 0)
        AddPath(digest, result);
}

void ScenarioDigests(uint32_t rounds, uint32_t firstSeed) {
    for (const harness::Scenario& where : harness::kScenarios) {
        Digest pairs, chains;
        for (uint32_t seed = firstSeed; seed < firstSeed + rounds; ++seed) {
            std::mt19937 random(seed);
            const harness::Operand a = harness::RandomOperand(random, where), b = harness::RandomOperand(random, where);
            auto make = [](const harness::Operand& o) { return harness::PathOf(harness::ShapeOf(o.polygons), o.fill); };
            AddRun(pairs, [&] { return Normalize(make(a), 0); });
            AddRun(pairs, [&] { return Normalize(make(b), 0); });
            for (harness::Binary op : harness::kBinaries)
                AddRun(pairs, [&] { return harness::RunBinary(op, make(a), make(b)); });
            DisposeAll();

            // A chain: each step's result is the next step's first operand.
            EnginePath* current = nullptr;
            AddRun(chains, [&] { return current = Normalize(make(a), 0); });
            for (int step = 0; step < 6 && current != nullptr; ++step) {
                const harness::Operand next = harness::RandomOperand(random, where);
                const harness::Binary op = harness::kBinaries[random() % 4];
                EnginePath* made = nullptr;
                const uint32_t code = CodeOf([&] { made = harness::RunBinary(op, current, make(next)); });
                chains.Add(code);
                if (code != 0)
                    break;
                AddPath(chains, made);
                current = made;
            }
            DisposeAll();
        }
        std::printf("%-24s pairs %016llx chains %016llx\n", where.name, (unsigned long long)pairs.value,
                    (unsigned long long)chains.value);
        std::fflush(stdout);
    }
}

// The union benchmark's pairs (bench/geometry/path_boolean_bench.cpp).
void BenchmarkPairsDigest() {
    std::mt19937 random(2026);
    std::uniform_real_distribution<double> radius(20, 50), offset(-30, 30);
    Digest digest;
    for (int pair = 0; pair < 1000; ++pair) {
        EnginePath* operands[2];
        for (EnginePath*& path : operands) {
            path = NewPath();
            const double cx = offset(random), cy = offset(random);
            for (int i = 0; i < 100; ++i) {
                const double angle = 2 * M_PI * i / 100, r = radius(random);
                const float x = float(cx + r * std::cos(angle)), y = float(cy + r * std::sin(angle));
                i == 0 ? MoveTo(path, x, y) : LineTo(path, x, y);
            }
            ClosePath(path);
        }
        AddRun(digest, [&] { return Combine(operands[0], operands[1], kWalkUnion, 0); });
        DisposeAll();
    }
    std::printf("%-24s %016llx\n", "benchmark unions", (unsigned long long)digest.value);
    std::fflush(stdout);
}

// The splitting benchmark's star {n/((n-1)/2)} and n bars through one point,
// normalised under both fill rules.
void StarsAndBarsDigest() {
    for (int n : {31, 101}) {
        Digest digest;
        for (int shape = 0; shape < 2; ++shape) {
            for (uint8_t fill : {uint8_t(0), uint8_t(1)}) {
                EnginePath* path = NewPath();
                if (shape == 0)
                    path_bench::AddStar(path, n);
                else
                    path_bench::AddBars(path, n);
                SetFillRule(path, fill);
                AddRun(digest, [&] { return Normalize(path, 0); });
                DisposeAll();
            }
        }
        std::printf("stars and bars n = %-5d %016llx\n", n, (unsigned long long)digest.value);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const uint32_t rounds = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 1000;
    const uint32_t firstSeed = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 1;
    ScenarioDigests(rounds, firstSeed);
    BenchmarkPairsDigest();
    StarsAndBarsDigest();
    return 0;
}
