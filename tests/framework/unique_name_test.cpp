/*
 * Checks how 32-bit identifiers become shared CUniqueName objects, how fresh identifiers are
 * drawn, and how stored names are remapped through a dictionary. The tests run their own copy of
 * the generator beside the real one and ask the factory which identifiers are in use, so a
 * prediction has to be made before the draw it predicts. Factory and generator are shared by the
 * whole process, so tests that expect a particular sequence seed the generator first.
 */
#include "framework/containers/unique_name.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/containers/dict.h"
#include "framework/core/errors.h"

namespace {

// The minimal standard generator straight from its definition, in 64 bits.
uint32_t NextState(uint32_t state) { return uint32_t(uint64_t(state) * 48271u % 2147483647u); }

// Reduces the reference from Find to a bool at once, so that asking does not itself keep a name
// alive.
bool IsInUse(uint32_t id) { return bool(CUniqueNameFactory::GetInstance().Find(id)); }

// The identifier NewUniqueName must give after the state: the first one of
// the sequence not in use.
uint32_t PredictNextFresh(uint32_t& state) {
    do
        state = NextState(state);
    while (IsInUse(state));
    // The caller's state has moved too, so a second call predicts the draw after this one; pass a
    // copy to look ahead without moving.
    return state;
}

TEST(UniqueNameInterning, OneObjectPerIdentifier) {
    for (uint32_t id : {5u, 0u, 0xFFFFFFFFu, 3079u * 2 + 5}) {
        SCOPED_TRACE(id);
        TRkPtr<CUniqueName> first = GetUniqueName(id);
        TRkPtr<CUniqueName> second = GetUniqueName(id);
        ASSERT_TRUE(first);
        EXPECT_EQ(first.Get(), second.Get());
        EXPECT_EQ(CUniqueName::GetId(first.Get()), id);
        EXPECT_EQ(CUniqueNameFactory::GetInstance().Find(id).Get(), first.Get());
    }
    EXPECT_EQ(CUniqueName::GetId(nullptr), 0u);
    // 5 and 3079 * 2 + 5 share a bucket and stay two names.
    EXPECT_NE(GetUniqueName(5).Get(), GetUniqueName(3079u * 2 + 5).Get());
}

TEST(UniqueNameInterning, OnlyIfNewRefusesAnIdentifierInUse) {
    CUniqueNameFactory& factory = CUniqueNameFactory::GetInstance();
    TRkPtr<CUniqueName> existing = GetUniqueName(77);
    // The name 77 is held by existing, so asking for a new one gives null, while the same call
    // without that condition returns the held object.
    EXPECT_FALSE(factory.FindOrCreate(77, true));
    EXPECT_EQ(factory.FindOrCreate(77, false).Get(), existing.Get());
    EXPECT_FALSE(factory.Find(78787878));
    TRkPtr<CUniqueName> created = factory.FindOrCreate(78787878, true);
    ASSERT_TRUE(created);
    EXPECT_EQ(factory.Find(78787878).Get(), created.Get());
}

TEST(UniqueNameGenerator, SchrageStepMatchesTheDefinition) {
    // From seed 1 the minimal standard states are 48271, 182605794, 1291394886.
    int32_t state = 1;
    for (int32_t want : {48271, 182605794, 1291394886}) {
        state = UUniqueName::AdvanceGenerator(state);
        EXPECT_EQ(state, want);
    }
    // Seeds around the quotient and the ends of the range, where the
    // intermediate goes negative.
    for (uint32_t seed : {2u, 44487u, 44488u, 44489u, 123456789u, 2147483645u, 2147483646u}) {
        SCOPED_TRACE(seed);
        // At seed 44488 the product 48271 * 44488 is 2147480248, the modulus less 3399, so a step
        // that subtracts first arrives at -3399 and has to add the modulus back.
        uint32_t reference = seed;
        int32_t ours = int32_t(seed);
        for (int i = 0; i < 1000; ++i) {
            reference = NextState(reference);
            ours = UUniqueName::AdvanceGenerator(ours);
            ASSERT_EQ(uint32_t(ours), reference) << "step " << i;
        }
    }
}

TEST(UniqueNameGenerator, DrawsFollowTheSequenceAndSkipIdentifiersInUse) {
    UUniqueName::SeedGenerator(20240601);
    uint32_t state = 20240601;
    const uint32_t first = PredictNextFresh(state);
    // The copy finds the identifier after first while state stays put, so that second can be
    // predicted from the same point, this time passing over skipped.
    uint32_t lookAhead = state;
    const uint32_t skipped = PredictNextFresh(lookAhead);
    TRkPtr<CUniqueName> taken = GetUniqueName(skipped);  // now in use
    const uint32_t second = PredictNextFresh(state);
    ASSERT_NE(second, skipped);
    EXPECT_EQ(CUniqueName::GetId(NewUniqueName().Get()), first);
    TRkPtr<CUniqueName> next = NewUniqueName();
    EXPECT_EQ(CUniqueName::GetId(next.Get()), second);
    EXPECT_EQ(next.Get(), GetUniqueName(second).Get());  // interned
}

TEST(UniqueNameGenerator, SeedsAreBroughtIntoRange) {
    // 0 and 2^31 - 1 are both 0 modulo the modulus: the state becomes 1.
    for (uint32_t seed : {0u, 2147483647u}) {
        SCOPED_TRACE(seed);
        UUniqueName::SeedGenerator(seed);
        uint32_t state = 1;
        // Asking for the first free state after 1, instead of writing 48271, keeps the check valid
        // when that name is already in use.
        const uint32_t want = PredictNextFresh(state);
        EXPECT_EQ(CUniqueName::GetId(NewUniqueName().Get()), want);
    }
}

TEST(UniqueNameGenerator, TwoDrawsDifferAndAreNeverNoName) {
    TRkPtr<CUniqueName> a = NewUniqueName();
    TRkPtr<CUniqueName> b = NewUniqueName();
    EXPECT_NE(CUniqueName::GetId(a.Get()), CUniqueName::GetId(b.Get()));
    // Generator states stay between 1 and 2147483646, so neither 0 nor 0xFFFFFFFF can be drawn.
    for (const auto& name : {a, b}) {
        EXPECT_NE(CUniqueName::GetId(name.Get()), 0u);
        EXPECT_NE(CUniqueName::GetId(name.Get()), 0xFFFFFFFFu);
    }
}

TEST(UniqueNameGenerator, GivesUpAfterOneHundredThousandDrawsInUse) {
    const uint32_t seed = 987654321;
    uint32_t state = seed;
    // The references are kept so that these identifiers are still in use when the generator,
    // seeded to the same start, runs through them.
    std::vector<TRkPtr<CUniqueName>> taken;
    taken.reserve(UUniqueName::kMaxDraws);
    for (int32_t i = 0; i < UUniqueName::kMaxDraws; ++i) {
        state = NextState(state);
        taken.push_back(GetUniqueName(state));
    }
    UUniqueName::SeedGenerator(seed);
    try {
        NewUniqueName();
        ADD_FAILURE() << "no exception";
    } catch (const EInternalError& error) {
        EXPECT_EQ(error.GetCode(), 0x80040014u);
    }
    // The state went on by exactly that many draws.
    const uint32_t after = PredictNextFresh(state);
    EXPECT_EQ(CUniqueName::GetId(NewUniqueName().Get()), after);
}

TEST(UniqueNameRemap, EachStoredNameMapsToOneFreshName) {
    TRkPtr<CRkDict> holder;
    TRkPtr<CUniqueName> stored = GetUniqueName(4242);
    // The null holder is filled in by this first call, and the later calls with it find the entry
    // there.
    TRkPtr<CUniqueName> mapped = UUniqueName::RemapThroughDict(holder, stored);
    ASSERT_TRUE(holder);
    ASSERT_TRUE(mapped);
    EXPECT_NE(mapped.Get(), stored.Get());
    EXPECT_EQ(UUniqueName::RemapThroughDict(holder, stored).Get(), mapped.Get());
    TRkPtr<CUniqueName> other = UUniqueName::RemapThroughDict(holder, GetUniqueName(4243));
    EXPECT_NE(other.Get(), mapped.Get());
    EXPECT_EQ(holder->GetCount(), 2);
    // A new holder gives new fresh names.
    TRkPtr<CRkDict> secondHolder;
    EXPECT_NE(UUniqueName::RemapThroughDict(secondHolder, stored).Get(), mapped.Get());
}

TEST(UniqueNameRemap, NoNamePassesThroughWithoutAnEntry) {
    TRkPtr<CRkDict> holder = CRkDict::Create();
    for (uint32_t id : {0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        TRkPtr<CUniqueName> name = GetUniqueName(id);
        EXPECT_EQ(UUniqueName::RemapThroughDict(holder, name).Get(), name.Get());
    }
    EXPECT_FALSE(UUniqueName::RemapThroughDict(holder, nullptr));
    EXPECT_EQ(holder->GetCount(), 0);
    TRkPtr<CRkDict> empty;
    // A name that needs no mapping must not cause a dictionary to be created either.
    UUniqueName::RemapThroughDict(empty, GetUniqueName(0));
    EXPECT_FALSE(empty);
}

}  // namespace
