#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "framework/containers/dict.h"
#include "framework/core/interned_string.h"
#include "framework/containers/vector.h"

namespace {

std::vector<TRkPtr<CRkString>> MakeKeys(int64_t count) {
    std::vector<TRkPtr<CRkString>> keys;
    for (int64_t i = 0; i < count; ++i)
        keys.push_back(CRkString::FromUtf8("BenchKey_" + std::to_string(i)));
    return keys;
}

// Reading preferences by key object: one binary search on addresses.
void BM_DictGetByKey_Ours(benchmark::State& state) {
    const auto keys = MakeKeys(state.range(0));
    TRkPtr<CRkDict> dict = CRkDict::Create();
    for (const auto& key : keys)
        dict->SetLong(key, 7);
    for (auto _ : state)
        for (const auto& key : keys)
            benchmark::DoNotOptimize(dict->GetValue(key.Get()));
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_DictGetByKey_Ours)->Arg(16)->Arg(533);

void BM_DictGetByKey_StdMap(benchmark::State& state) {
    const auto keys = MakeKeys(state.range(0));
    std::map<const IRkObject*, TRkPtr<IRkObject>> map;
    for (const auto& key : keys)
        map[key.Get()] = CRkString::FromLong(7);
    for (auto _ : state)
        for (const auto& key : keys)
            benchmark::DoNotOptimize(TRkPtr<IRkObject>(map.find(key.Get())->second));
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_DictGetByKey_StdMap)->Arg(16)->Arg(533);

// Replacing the values of existing keys: search, then a reference swap.
void BM_DictSetByKey_Ours(benchmark::State& state) {
    const auto keys = MakeKeys(state.range(0));
    TRkPtr<CRkDict> dict = CRkDict::Create();
    const TRkPtr<CRkString> value = CRkString::FromLong(7);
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
        vector.reserve(4);
        for (int64_t i = 0; i < count; ++i)
            vector.push_back(entry);
        benchmark::DoNotOptimize(vector.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_VectorAppend_StdVector)->Arg(4)->Arg(1000);

}  // namespace
