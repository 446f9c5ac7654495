#pragma once

#include <cstdint>

#include "appearance/brush_tip.h"
#include "framework/core/factory.h"
#include "framework/core/object.h"

// Tip masks are interned by their whole key, chained by the key's own hash.
template <>
struct TFactoryTraits<CDbBrushMask> {
    using Key = const CDbBrushMaskRuntimeParms&;
    static uint64_t Hash(Key parms) noexcept { return parms.Hash(); }
    static bool Matches(const CDbBrushMask& mask, Key parms) noexcept { return mask.GetParms().IsEqual(parms); }
    static Key KeyOf(const CDbBrushMask& mask) noexcept { return mask.GetParms(); }
};

// The process-wide store of tip masks, so that a stroke of thousands of
// dabs draws each distinct tip once. Masks live until the store goes at
// unload: nothing asks it to purge. Not locked; the library is called on
// one thread at a time.
class CDbBrushMaskFactory final : public CFactory<CDbBrushMask> {
public:
    // The one store, made on the first call. EOutOfMem.
    static TRkPtr<CDbBrushMaskFactory> Get();

    // The mask of the key, made (without its image) and held when new; the
    // one handed out last is checked before the table. EOutOfMem.
    TRkPtr<CDbBrushMask> GetMask(const CDbBrushMaskRuntimeParms& parms);

private:
    CDbBrushMaskFactory() = default;

    TRkPtr<CDbBrushMask> m_lastMask;
};
