/*
 * Times interning of UTF-16 texts, in a filled table and in a new one, against unordered_set, and
 * the copying of counted pointers against shared_ptr. The lookup benchmark goes through
 * CRkString::FromText, while the filling benchmarks create a CRkStringFactory of their own in
 * every iteration, so each pass starts with no texts from the one before. All texts are distinct
 * and made before timing begins. Throughput is counted per string, or per copy for the pointers.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "framework/core/interned_string.h"

namespace {

// Digits are appended lowest first, so 120 ends in "021", and 0 adds none, leaving the bare
// prefix. The keys still differ, as the last digit written is never zero.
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
    // Holding a pointer to every string keeps them all alive, so the timed calls look up existing
    // texts instead of making them.
    std::vector<TRkPtr<CRkString>> held;
    for (const auto& key : keys)
        held.push_back(CRkString::FromText(key));
    for (auto _ : state)
        for (const auto& key : keys)
            benchmark::DoNotOptimize(CRkString::FromText(key));
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_InternExisting_Ours)->Arg(500)->Arg(5000)->Arg(100000)->Arg(1000000);

void BM_InternExisting_UnorderedSet(benchmark::State& state) {
    const auto keys = MakeKeys(size_t(state.range(0)));
    // The set owns copies of the texts; each find hashes and compares the whole text, as a lookup
    // by content must.
    std::unordered_set<std::u16string> table(keys.begin(), keys.end());
    for (auto _ : state)
        for (const auto& key : keys)
            benchmark::DoNotOptimize(table.find(key));
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_InternExisting_UnorderedSet)->Arg(500)->Arg(5000)->Arg(100000)->Arg(1000000);

// Filling a fresh table with new texts: the path of a large property list.
// The time per string should stay flat as the table grows.
void BM_InternNew_Ours(benchmark::State& state) {
    const auto keys = MakeKeys(size_t(state.range(0)));
    // The table is created and destroyed inside the loop, so both count towards the time per
    // string.
    for (auto _ : state) {
        TRkPtr<CRkStringFactory> table = CRkStringFactory::Create();
        for (const auto& key : keys)
            benchmark::DoNotOptimize(table->MakeString(key, false));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_InternNew_Ours)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

void BM_InternNew_UnorderedSet(benchmark::State& state) {
    const auto keys = MakeKeys(size_t(state.range(0)));
    for (auto _ : state) {
        // insert copies each key, since the same keys are needed again in the next iteration.
        std::unordered_set<std::u16string> table;
        for (const auto& key : keys)
            benchmark::DoNotOptimize(table.insert(key));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_InternNew_UnorderedSet)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

// Texts that all add the same under h * 33 + unit (blocks of "Aa" and "B@"):
// an unkeyed table chains every one of them in one bucket.
std::vector<std::u16string> MakeCollidingKeys(size_t count) {
    std::vector<std::u16string> keys;
    // Bit b of the counter picks block b, so 5 gives "B@AaB@" followed by 17 "Aa" blocks. Every
    // key has 40 units, and 20 bits allow 1,048,576 different keys, enough for the largest run of
    // 1,000,000.
    for (size_t bits = 0; bits < count; ++bits) {
        std::u16string key;
        // Both blocks add the same amount: 65 * 33 + 97 and 66 * 33 + 64 are each 2242, so
        // swapping one for the other leaves the hash unchanged.
        for (int b = 0; b < 20; ++b)
            key += (bits >> b) & 1 ? u"B@" : u"Aa";
        keys.push_back(std::move(key));
    }
    return keys;
}

// Does the same work as BM_InternNew_Ours, so a gap in time per string between the two shows the
// effect of the colliding keys, along with their different length.
void BM_InternColliding_Ours(benchmark::State& state) {
    const auto keys = MakeCollidingKeys(size_t(state.range(0)));
    for (auto _ : state) {
        TRkPtr<CRkStringFactory> table = CRkStringFactory::Create();
        for (const auto& key : keys)
            benchmark::DoNotOptimize(table->MakeString(key, false));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_InternColliding_Ours)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

// The standard set gets the same texts but uses std::hash, so it needn't see them as colliding.
void BM_InternColliding_UnorderedSet(benchmark::State& state) {
    const auto keys = MakeCollidingKeys(size_t(state.range(0)));
    for (auto _ : state) {
        std::unordered_set<std::u16string> table;
        for (const auto& key : keys)
            benchmark::DoNotOptimize(table.insert(key));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_InternColliding_UnorderedSet)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

// Copying and dropping smart pointers: a plain increment and decrement.
void BM_PointerCopy_Ours(benchmark::State& state) {
    // The outer pointer keeps its reference throughout, so dropping a copy never brings the count
    // to zero and no string is freed in the loop.
    TRkPtr<CRkString> text = CRkString::FromText(u"copied");
    for (auto _ : state) {
        TRkPtr<CRkString> copy = text;
        benchmark::DoNotOptimize(copy.Get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointerCopy_Ours);

// Copies of a shared_ptr may be made from several threads, so its count has to be kept
// thread-safe, a cost this figure can include.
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
