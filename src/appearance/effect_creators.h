#pragma once

#include <new>

#include "document/look/effect_look.h"
#include "framework/core/object.h"

// An effect creator: a stateless object answering one class id and making
// its kind from a dictionary (the defaults for null). Create hands back the
// only reference; EOutOfMem.
#define LARKSPIRE_DECLARE_EFFECT_CREATOR(Name)                                          \
    class Name final : public CRkObject, public IDbEffectLookCreator {                  \
    public:                                                                            \
        static TRkPtr<Name> Create();                                                   \
        RkGuid GetClassId() const override;                                             \
        TRkPtr<IDbEffectLook> CreateEffect(TRkPtr<CRkDict> params) const override;     \
    }

// The bodies; make is an expression of params (the dictionary's TRkPtr).
#define LARKSPIRE_DEFINE_EFFECT_CREATOR(Name, classId, make)                            \
    TRkPtr<Name> Name::Create() { return RkAdopt(new (std::nothrow) Name()); }           \
    RkGuid Name::GetClassId() const { return classId; }                                 \
    TRkPtr<IDbEffectLook> Name::CreateEffect(TRkPtr<CRkDict> params) const { return make; }

LARKSPIRE_DECLARE_EFFECT_CREATOR(CDbShadowEffectCreator);
LARKSPIRE_DECLARE_EFFECT_CREATOR(CDbInnerShadowCreator);
LARKSPIRE_DECLARE_EFFECT_CREATOR(CDbInnerGlowCreator);
LARKSPIRE_DECLARE_EFFECT_CREATOR(CDbColorFillCreator);
