#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "framework/core/interned_string.h"

namespace {

std::vector<std::u16string> MakeKeys(size_t count) {
    std::vector<std::u16string> keys;
    keys.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::u16string key = u"PreferenceKey_";
        for (size_t n = i; n; n /= 10)
            key.push_back(char16_t(u'0' + n % 10));
        keys.push_back(std::move(key));
    }
    return keys;
}

// Looking up texts that are already interned: the path every FromText of a
// known key takes.
void BM_InternExisting_Ours(benchmark::State& state) {
    const auto keys = MakeKeys(size_t(state.range(0)));
    std::vector<TRkPtr<CRkString>> held;
    for (const auto& key : keys)
        held.push_back(CRkString::FromText(key));
    for (auto _ : state)
        for (const auto& key : keys)
            benchmark::DoNotOptimize(CRkString::FromText(key));
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_InternExisting_Ours)->Arg(500)->Arg(5000);

void BM_InternExisting_UnorderedSet(benchmark::State& state) {
    const auto keys = MakeKeys(size_t(state.range(0)));
    std::unordered_set<std::u16string> table(keys.begin(), keys.end());
    for (auto _ : state)
        for (const auto& key : keys)
            benchmark::DoNotOptimize(table.find(key));
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_InternExisting_UnorderedSet)->Arg(500)->Arg(5000);

// Copying and dropping smart pointers: a plain increment and decrement.
void BM_PointerCopy_Ours(benchmark::State& state) {
    TRkPtr<CRkString> text = CRkString::FromText(u"copied");
    for (auto _ : state) {
        TRkPtr<CRkString> copy = text;
        benchmark::DoNotOptimize(copy.Get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointerCopy_Ours);

void BM_PointerCopy_SharedPtr(benchmark::State& state) {
    auto text = std::make_shared<std::u16string>(u"copied");
    for (auto _ : state) {
        std::shared_ptr<std::u16string> copy = text;
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointerCopy_SharedPtr);

}  // namespace
