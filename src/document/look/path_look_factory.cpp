#include "document/look/path_look_factory.h"

#include "framework/core/interned_string.h"

namespace {
IDbPathLookFactory* g_factory = nullptr;
}  // namespace

IDbPathLookFactory* UDbPathLooks::SetFactory(IDbPathLookFactory* factory) noexcept {
    IDbPathLookFactory* previous = g_factory;
    g_factory = factory;
    return previous;
}

IDbPathLookFactory* UDbPathLooks::GetFactory() noexcept { return g_factory; }

TRkPtr<IDbPathLook> CDbFillPathLook::CreateSolid() { return g_factory ? g_factory->CreateSolid() : nullptr; }

TRkPtr<IDbPathLook> CDbFillPathLook::Create(const CRkString* category, const CRkString* internalName,
                                            const CRkString* userName, const CDbStdFillParms& parms,
                                            uint8_t flag) {
    return g_factory ? g_factory->CreateFill(category, internalName, userName, parms, flag) : nullptr;
}
