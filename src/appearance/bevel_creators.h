#pragma once

#include "document/look/effect_look.h"
#include "framework/core/object.h"

// The bevel family's creators, all answering the family's class id. The
// kind creators make their kind from the dictionary (the kind's defaults for
// null); the generic one picks the kind from "BevelType": none gives an inner
// bevel from the dictionary, a value outside 0 .. 4 an inner bevel with its
// defaults. Each Create hands back the only reference; EOutOfMem.
#define LARKSPIRE_BEVEL_CREATOR(Name)                                                   \
    class Name final : public CRkObject, public IDbEffectLookCreator {                  \
    public:                                                                            \
        static TRkPtr<Name> Create();                                                   \
        RkGuid GetClassId() const override;                                             \
        TRkPtr<IDbEffectLook> CreateEffect(TRkPtr<CRkDict> params) const override;     \
    }

LARKSPIRE_BEVEL_CREATOR(CDbInnerBevelEffectCreator);
LARKSPIRE_BEVEL_CREATOR(CDbOuterBevelEffectCreator);
LARKSPIRE_BEVEL_CREATOR(CDbGlowEffectCreator);
LARKSPIRE_BEVEL_CREATOR(CDbInsetEmbossEffectCreator);
LARKSPIRE_BEVEL_CREATOR(CDbRaisedEmbossEffectCreator);
LARKSPIRE_BEVEL_CREATOR(CDbBevelEffectCreator);

#undef LARKSPIRE_BEVEL_CREATOR
