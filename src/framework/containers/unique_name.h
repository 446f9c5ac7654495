#pragma once

#include <cstdint>

#include "framework/core/factory.h"
#include "framework/core/keyed_hash.h"
#include "framework/core/object.h"

class CRkDict;

// A 32-bit identifier interned like a string: one object per value in the
// process, so names compare by identity and can key dictionaries. 0 and
// 0xFFFFFFFF mean "no name".
class CUniqueName final : public CRkObject {
public:
    // The identifier; 0 for null.
    static uint32_t GetId(const CUniqueName* name) noexcept { return name ? name->m_id : 0; }

private:
    friend class CUniqueNameFactory;
    explicit CUniqueName(uint32_t id) noexcept : m_id(id) {}

    uint32_t m_id;
};

template <>
struct TFactoryTraits<CUniqueName> {
    using Key = uint32_t;
    // Identifiers can come from files, so they are hashed under the process key too.
    static uint64_t Hash(Key id) noexcept { return UKeyedHash::Hash(&id, sizeof id); }
    static bool Matches(const CUniqueName& name, Key id) noexcept { return CUniqueName::GetId(&name) == id; }
    static Key KeyOf(const CUniqueName& name) noexcept { return CUniqueName::GetId(&name); }
};

// The interning table of unique names. Nothing registers it with an
// observable, so every identifier ever interned stays in use for the life of
// the process and is never drawn again.
class CUniqueNameFactory final : public CFactory<CUniqueName> {
public:
    static TRkPtr<CUniqueNameFactory> Create();
    // The global factory, created on first use, released at unload.
    static CUniqueNameFactory& GetInstance();
    // The global factory with a reference added.
    static TRkPtr<CUniqueNameFactory> Get();

    // The interned name for the identifier, created and interned when absent;
    // null when it exists and onlyIfNew is set. Throws EOutOfMem.
    TRkPtr<CUniqueName> FindOrCreate(uint32_t id, bool onlyIfNew);

private:
    CUniqueNameFactory() = default;
};

// A fresh name whose identifier was not in use: the minimal standard
// generator (Park and Miller, multiplier 48271, modulus 2^31 - 1), seeded once
// from the milliseconds since load, skipping 0, 0xFFFFFFFF and identifiers in
// use. Throws EInternalError after 100000 draws without a free identifier.
TRkPtr<CUniqueName> NewUniqueName();

// The interned name for any identifier (0 and 0xFFFFFFFF included), created
// when absent.
TRkPtr<CUniqueName> GetUniqueName(uint32_t id);

namespace UUniqueName {

constexpr int32_t kMaxDraws = 100000;

// Fixes the generator state, as if seeded now; the next draw advances from
// it. The value is brought into 1..2^31-2 (modulo 2^31 - 1, 0 becomes 1).
void SeedGenerator(uint32_t seed);
// The state one step of the generator makes from a state in 1..2^31-2.
int32_t AdvanceGenerator(int32_t state) noexcept;

// The name that replaces a stored name while reading one document: each
// distinct stored name maps to one fresh name per dictionary, created in the
// holder when it is empty. Null, 0 and 0xFFFFFFFF come back unchanged.
TRkPtr<CUniqueName> RemapThroughDict(TRkPtr<CRkDict>& holder, TRkPtr<CUniqueName> name);

}  // namespace UUniqueName
