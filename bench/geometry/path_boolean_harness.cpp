// The long run of the boolean operations' random harness: many more seeds
// than the test runs, at every scenario, counting wrong results and errors
// against Clipper's areas and exact ray casting, and printing each failing
// pair reduced to the fewest vertices that still fail.
//
//   bench_geometry_path_boolean_harness [pair rounds] [chain rounds] [first seed] [scenario name part]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "geometry/path_random_harness.h"

int main(int argc, char** argv) {
    const uint32_t pairRounds = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 2000;
    const uint32_t chainRounds = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 500;
    const uint32_t firstSeed = argc > 3 ? uint32_t(std::strtoul(argv[3], nullptr, 10)) : 1000;
    const std::string only = argc > 4 ? argv[4] : "";
    constexpr int kSteps = 10;
    constexpr int kSamples = 60;
    constexpr size_t kShownPerScenario = 5;
    int totalWrong = 0;
    for (const harness::Scenario& where : harness::kScenarios) {
        if (std::string(where.name).find(only) == std::string::npos)
            continue;
        std::vector<harness::Fault> pairFaults, chainFaults;
        for (uint32_t seed = firstSeed; seed < firstSeed + pairRounds; ++seed)
            harness::PairRound(where, seed, kSamples, pairFaults.size() < kShownPerScenario, pairFaults);
        for (uint32_t seed = firstSeed; seed < firstSeed + chainRounds; ++seed)
            harness::ChainRound(where, seed, kSteps, kSamples, chainFaults.size() < kShownPerScenario, chainFaults);
        // Six results per pair round (two normalisations, four operations);
        // a chain round stops at its first wrong step.
        std::printf("%-24s pairs: %u rounds, %u results, %zu wrong | chains: %u rounds of %d steps, %zu wrong\n",
                    where.name, pairRounds, pairRounds * 6, pairFaults.size(), chainRounds, kSteps, chainFaults.size());
        for (size_t i = 0; i < pairFaults.size() && i < kShownPerScenario; ++i)
            std::printf("  %s\n    reduced: %s\n", pairFaults[i].what.c_str(), pairFaults[i].reduced.c_str());
        for (size_t i = 0; i < chainFaults.size() && i < kShownPerScenario; ++i)
            std::printf("  %s\n    reduced: %s\n", chainFaults[i].what.c_str(), chainFaults[i].reduced.c_str());
        totalWrong += int(pairFaults.size() + chainFaults.size());
        std::fflush(stdout);
    }
    return totalWrong == 0 ? 0 : 1;
}
