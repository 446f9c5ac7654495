// The seeded random harness on a fixed set of seeds, at every scale and
// place artwork takes on the canvas: no wrong result is allowed. A fault
// prints the case reduced to the fewest vertices that still fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/path_random_harness.h"

namespace {

using harness::Fault;
using harness::Scenario;

class RandomBooleans : public PathEngineTest, public ::testing::WithParamInterface<Scenario> {};

constexpr uint32_t kPairSeeds = 300;
constexpr uint32_t kChainSeeds = 60;
constexpr int kChainSteps = 8;
constexpr int kSamples = 40;

TEST_P(RandomBooleans, PairsMatchClipperAndRayCasting) {
    std::vector<Fault> faults;
    for (uint32_t seed = 1; seed <= kPairSeeds; ++seed)
        harness::PairRound(GetParam(), seed, kSamples, true, faults);
    for (const Fault& f : faults)
        ADD_FAILURE() << f.what << "\n  reduced: " << f.reduced;
}

TEST_P(RandomBooleans, ChainsMatchClipperAndRayCasting) {
    std::vector<Fault> faults;
    for (uint32_t seed = 1; seed <= kChainSeeds; ++seed)
        harness::ChainRound(GetParam(), seed, kChainSteps, kSamples, true, faults);
    for (const Fault& f : faults)
        ADD_FAILURE() << f.what << "\n  reduced: " << f.reduced;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, RandomBooleans, ::testing::ValuesIn(harness::kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != 0; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

}  // namespace
