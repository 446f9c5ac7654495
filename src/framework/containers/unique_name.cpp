/*
 * Interns 32-bit identifiers as shared name objects and draws fresh ones from a pseudo-random
 * sequence. NewUniqueName seeds the shared generator state if nobody has, then advances it until
 * the global factory accepts an identifier as new. RemapThroughDict builds on this to replace
 * stored names consistently within one dictionary.
 */
#include "framework/containers/unique_name.h"

#include <new>

#include "framework/containers/dict.h"
#include "framework/core/errors.h"
#include "platform/tick_count.h"

namespace {

constexpr int32_t kModulus = 2147483647;  // 2^31 - 1
constexpr int32_t kMultiplier = 48271;
// Schrage's factors: kModulus = kMultiplier * kQuotient + kRemainder.
constexpr int32_t kQuotient = 44488;
constexpr int32_t kRemainder = 3399;
// Widened to 64 bits for the check; AdvanceGenerator gives wrong states if one constant is changed
// without the others.
static_assert(int64_t(kMultiplier) * kQuotient + kRemainder == kModulus);

struct GeneratorState {
    int32_t state = 0;
    bool seeded = false;
};

GeneratorState g_generator;

// A state in 1..2^31-2: the generator's fixed point 0 is never reached from it.
int32_t SeedFrom(uint64_t value) {
    // 2147483647 leaves remainder 0 and becomes 1; 2147483648 leaves 1 and stays.
    const int32_t seed = int32_t(value % uint64_t(kModulus));
    return seed == 0 ? 1 : seed;
}

}  // namespace

TRkPtr<CUniqueNameFactory> CUniqueNameFactory::Create() {
    return RkAdopt(new (std::nothrow) CUniqueNameFactory());
}

CUniqueNameFactory& CUniqueNameFactory::GetInstance() {
    static TRkPtr<CUniqueNameFactory> instance = Create();
    return *instance;
}

TRkPtr<CUniqueNameFactory> CUniqueNameFactory::Get() { return TRkPtr<CUniqueNameFactory>(&GetInstance()); }

TRkPtr<CUniqueName> CUniqueNameFactory::FindOrCreate(uint32_t id, bool onlyIfNew) {
    // FindOrAdd returns a name in either case; only the flag set by the maker tells a new one from
    // an existing one.
    bool made = false;
    TRkPtr<CUniqueName> name = FindOrAdd(id, [id, &made] {
        made = true;
        return RkAdopt(new (std::nothrow) CUniqueName(id));
    });
    return onlyIfNew && !made ? nullptr : name;
}

TRkPtr<CUniqueName> GetUniqueName(uint32_t id) { return CUniqueNameFactory::GetInstance().FindOrCreate(id, false); }

TRkPtr<CUniqueName> NewUniqueName() {
    if (!g_generator.seeded)
        UUniqueName::SeedGenerator(uint32_t(platform::GetMillisecondsSinceLoad() % uint64_t(kModulus)));
    CUniqueNameFactory& factory = CUniqueNameFactory::GetInstance();
    for (int32_t draw = 0; draw < UUniqueName::kMaxDraws; ++draw) {
        g_generator.state = UUniqueName::AdvanceGenerator(g_generator.state);
        const uint32_t id = uint32_t(g_generator.state);
        if (id == 0 || id == 0xFFFFFFFFu)
            continue;
        // Looks up and claims in one step, so a free identifier is interned as soon as it is
        // found.
        if (TRkPtr<CUniqueName> fresh = factory.FindOrCreate(id, true))
            return fresh;
    }
    throw EInternalError();
}

namespace UUniqueName {

void SeedGenerator(uint32_t seed) {
    g_generator.state = SeedFrom(seed);
    g_generator.seeded = true;
}

int32_t AdvanceGenerator(int32_t state) noexcept {
    // Computes state * kMultiplier modulo kModulus without leaving 32 bits, as both products stay
    // below 2^31. State 44488 gives hi 1 and lo 0, so next is -3399, and adding the modulus makes
    // 2147480248.
    const int32_t hi = state / kQuotient;
    const int32_t lo = state % kQuotient;
    int32_t next = kMultiplier * lo - kRemainder * hi;
    if (next <= 0)
        next += kModulus;
    return next;
}

TRkPtr<CUniqueName> RemapThroughDict(TRkPtr<CRkDict>& holder, TRkPtr<CUniqueName> name) {
    const uint32_t id = CUniqueName::GetId(name.Get());
    // Tested before the dictionary is made, so a document without real names creates none.
    if (id == 0 || id == 0xFFFFFFFFu)
        return name;
    if (!holder)
        holder = CRkDict::Create();
    if (TRkPtr<CUniqueName> mapped = RkCast<CUniqueName>(holder->GetValue(name.Get())))
        return mapped;
    TRkPtr<CUniqueName> fresh = NewUniqueName();
    // Recorded so that the next occurrence of the same stored name gets the same fresh one.
    holder->SetValue(std::move(name), fresh);
    return fresh;
}

}  // namespace UUniqueName
