/*
 * Times dictionary lookup, building and replacement, vector appends and the search for an unused
 * name, with standard containers doing the same work alongside. Keys, names and values are
 * prepared before the timed loop. Lookup and replacement reuse one filled container, while
 * building and appending create and destroy a container in every iteration. Items processed are
 * iterations times the element count, so the cost per element can be compared across sizes and
 * between the paired benchmarks. Dictionary tests compare keys by address, so the key list has to
 * stay alive for as long as the containers built from it.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "framework/containers/dict.h"
#include "framework/containers/element_name.h"
#include "framework/core/interned_string.h"
#include "framework/containers/vector.h"

namespace {

// Makes "BenchKey_0", "BenchKey_1" and so on, all different. The returned pointers hold the key
// objects, which the map benchmarks refer to only by raw address.
std::vector<TRkPtr<CRkString>> MakeKeys(int64_t count) {
    std::vector<TRkPtr<CRkString>> keys;
    for (int64_t i = 0; i < count; ++i)
        keys.push_back(CRkString::FromUtf8("BenchKey_" + std::to_string(i)));
    return keys;
}

// Reading preferences by key object: one binary search on addresses.
void BM_DictGetByKey_Ours(benchmark::State& state) {
    const auto keys = MakeKeys(state.range(0));
    // Filled before timing starts, so each timed lookup finds its key.
    TRkPtr<CRkDict> dict = CRkDict::Create();
    for (const auto& key : keys)
        dict->SetLong(key, 7);
    for (auto _ : state)
        for (const auto& key : keys)
            benchmark::DoNotOptimize(dict->GetValue(key.Get()));
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_DictGetByKey_Ours)->Arg(16)->Arg(533)->Arg(100000)->Arg(1000000);

// The map orders raw addresses and doesn't own its keys; the keys vector keeps them alive.
void BM_DictGetByKey_StdMap(benchmark::State& state) {
    const auto keys = MakeKeys(state.range(0));
    std::map<const IRkObject*, TRkPtr<IRkObject>> map;
    for (const auto& key : keys)
        map[key.Get()] = CRkString::FromLong(7);
    // The iterator from find is used unchecked because every key was inserted above. Copying the
    // value pointer also charges each lookup for taking and dropping a reference.
    for (auto _ : state)
        for (const auto& key : keys)
            benchmark::DoNotOptimize(TRkPtr<IRkObject>(map.find(key.Get())->second));
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_DictGetByKey_StdMap)->Arg(16)->Arg(533)->Arg(100000)->Arg(1000000);

// The same lookups as a plain lower bound over a sorted array of the keys:
// the floor a binary search over addresses can reach.
void BM_DictGetByKey_LowerBound(benchmark::State& state) {
    const auto keys = MakeKeys(state.range(0));
    std::vector<std::pair<const IRkObject*, TRkPtr<IRkObject>>> sorted;
    for (const auto& key : keys)
        sorted.emplace_back(key.Get(), CRkString::FromLong(7));
    // lower_bound only works on a range sorted by the same order it searches with, so both compare
    // the address in first.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto _ : state)
        for (const auto& key : keys) {
            // The result isn't compared with the key, which is fine only while every key is
            // present: a missing one would yield its successor or the end iterator.
            const auto it = std::lower_bound(sorted.begin(), sorted.end(), key.Get(),
                                             [](const auto& p, const IRkObject* k) { return p.first < k; });
            benchmark::DoNotOptimize(TRkPtr<IRkObject>(it->second));
        }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_DictGetByKey_LowerBound)->Arg(16)->Arg(533)->Arg(100000)->Arg(1000000);

// Building a dictionary from keys in file order (here shuffled), then reading
// it in entry order once, as the property-list writer does. The time per
// pair should stay near flat from a thousand pairs to a million.
void BM_DictBuild_Ours(benchmark::State& state) {
    auto keys = MakeKeys(state.range(0));
    // Both build benchmarks shuffle with seed 5, so for a given count they insert in the same
    // order. Without the shuffle, keys would arrive in creation order, which may follow their
    // addresses.
    std::shuffle(keys.begin(), keys.end(), std::mt19937(5));
    // One shared value keeps the making of values out of the timed loop.
    const TRkPtr<CRkString> value = CRkString::FromLong(7);
    for (auto _ : state) {
        TRkPtr<CRkDict> dict = CRkDict::Create();
        for (const auto& key : keys)
            dict->SetValue(key, value);
        // Reading an entry after the last insert means that any ordering work put off until then
        // is counted as well.
        benchmark::DoNotOptimize(dict->GetKeyAt(0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_DictBuild_Ours)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

// The same shuffled build into a tree ordered by address. Taking begin() is valid because the
// smallest range is 1000 keys, so the map isn't empty.
void BM_DictBuild_StdMap(benchmark::State& state) {
    auto keys = MakeKeys(state.range(0));
    std::shuffle(keys.begin(), keys.end(), std::mt19937(5));
    const TRkPtr<CRkString> value = CRkString::FromLong(7);
    for (auto _ : state) {
        std::map<const IRkObject*, TRkPtr<IRkObject>> map;
        for (const auto& key : keys)
            map[key.Get()] = value;
        benchmark::DoNotOptimize(map.begin()->second.Get());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_DictBuild_StdMap)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

// Replacing the values of existing keys: search, then a reference swap.
void BM_DictSetByKey_Ours(benchmark::State& state) {
    const auto keys = MakeKeys(state.range(0));
    TRkPtr<CRkDict> dict = CRkDict::Create();
    const TRkPtr<CRkString> value = CRkString::FromLong(7);
    // This first pass inserts every key, so the timed loop only replaces values and the dictionary
    // keeps its size.
    for (const auto& key : keys)
        dict->SetValue(key, value);
    for (auto _ : state)
        for (const auto& key : keys)
            dict->SetValue(key, value);
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_DictSetByKey_Ours)->Arg(16)->Arg(533);

void BM_DictSetByKey_StdMap(benchmark::State& state) {
    const auto keys = MakeKeys(state.range(0));
    std::map<const IRkObject*, TRkPtr<IRkObject>> map;
    const TRkPtr<CRkString> value = CRkString::FromLong(7);
    for (const auto& key : keys)
        map[key.Get()] = value;
    // Every key is already present, so operator[] finds the existing node and assigns to it
    // without allocating one.
    for (auto _ : state)
        for (const auto& key : keys)
            map[key.Get()] = value;
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_DictSetByKey_StdMap)->Arg(16)->Arg(533);

// Building a child list: appends into a fresh vector.
void BM_VectorAppend_Ours(benchmark::State& state) {
    const TRkPtr<CRkString> entry = CRkString::FromText(u"entry");
    const int64_t count = state.range(0);
    // The vector is created inside the loop, so its setup and release are spread over 4 appends in
    // one run and 1000 in the other.
    for (auto _ : state) {
        TRkPtr<IVector> vector = CVector::CreateEmpty();
        for (int64_t i = 0; i < count; ++i)
            vector->Append(entry);
        benchmark::DoNotOptimize(vector.Get());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_VectorAppend_Ours)->Arg(4)->Arg(1000);

void BM_VectorAppend_StdVector(benchmark::State& state) {
    const TRkPtr<CRkString> entry = CRkString::FromText(u"entry");
    const int64_t count = state.range(0);
    for (auto _ : state) {
        std::vector<TRkPtr<IRkObject>> vector;
        // Room for 4 entries up front means the short run allocates once, while the run of 1000
        // still has to grow.
        vector.reserve(4);
        for (int64_t i = 0; i < count; ++i)
            vector.push_back(entry);
        benchmark::DoNotOptimize(vector.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_VectorAppend_StdVector)->Arg(4)->Arg(1000);

// A name taken n times over ("Symbol", "Symbol 1" .. "Symbol n-1"): one
// MakeUnique finds "Symbol n". Each call reads the names once, so the time per
// name stays flat.
std::vector<std::string> SymbolNames(int64_t count) {
    // A count of 3 gives "Symbol", "Symbol 1" and "Symbol 2", so the first free number equals the
    // count.
    std::vector<std::string> names{"Symbol"};
    for (int64_t n = 1; n < count; ++n)
        names.push_back("Symbol " + std::to_string(n));
    return names;
}

void BM_MakeUnique_Ours(benchmark::State& state) {
    const auto names = SymbolNames(state.range(0));
    // The list is filled once and reused, so each timed call searches the same count names and
    // should come to the same answer.
    TRkPtr<IVector> existing = CVector::CreateEmpty();
    for (const auto& name : names)
        existing->Append(CRkString::FromUtf8(name));
    const TRkPtr<CRkString> candidate = CRkString::FromText(u"Symbol");
    for (auto _ : state)
        benchmark::DoNotOptimize(UElementName::MakeUnique(candidate, existing.Get(), false));
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}
BENCHMARK(BM_MakeUnique_Ours)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

void BM_MakeUnique_UnorderedSet(benchmark::State& state) {
    const auto names = SymbolNames(state.range(0));
    for (auto _ : state) {
        // The set is built inside the loop because the search starts from a plain list of names,
        // as MakeUnique does.
        const std::unordered_set<std::string> taken(names.begin(), names.end());
        std::string found;
        // The set is finite, so the loop ends without a bound. With 1000 names, numbers 1 to 999
        // are taken and "Symbol 1000" is the first miss.
        for (int64_t n = 1;; ++n) {
            found = "Symbol " + std::to_string(n);
            if (taken.count(found) == 0)
                break;
        }
        benchmark::DoNotOptimize(found.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}
BENCHMARK(BM_MakeUnique_UnorderedSet)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

}  // namespace
