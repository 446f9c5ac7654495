#pragma once

#include "document/look/effect_look.h"
#include "framework/containers/dict.h"
#include "framework/containers/vector.h"
#include "framework/core/guid.h"
#include "framework/core/object.h"

class CDbLookDict;

// How stored effects become effect objects: the registry of creators (the
// engine's creator vector), the lookup by class id and the effect lists a
// new document receives.
namespace UDbEffects {

// Appends the engine's 27 creators in registry order: inner bevel, outer
// bevel, glow, inset emboss, raised emboss, drop shadow, inner shadow, inner
// glow, colour fill, then one per pixel filter in the filter table's order
// (a waiting creator for a filter not built yet). EOutOfMem.
void RegisterEngineCreators(IVector& creators);

// The registry the effect code reads: the current engine's creator vector,
// installed by the engine (null: no engine). Installing one also installs
// the hook that gives each new document its standard fills and effect
// lists (new_document_looks.h); removing it removes that hook.
void SetEngineCreators(TRkPtr<IVector> creators) noexcept;
TRkPtr<IVector> GetEngineCreators() noexcept;

// Null when object is not a creator.
TRkPtr<IDbEffectLookCreator> AsEffectCreator(TRkPtr<IRkObject> object);

// The creator for classId among creators: a new generic bevel creator for
// the bevel family's id (its five kind creators share that id), else the
// first whose id is equal; null for none. EOutOfMem for a null vector.
TRkPtr<IDbEffectLookCreator> FindCreatorIn(const IVector* creators, const RkGuid& classId);

// The effect of a stored dictionary through the installed registry, or null
// when no creator has its "EffectZelID" (or params is null). EOutOfMem
// without a registry; the creator's exceptions pass.
TRkPtr<IDbEffectLook> CreateEffectFromParams(TRkPtr<CRkDict> params);

// Adds to a new document's look dictionary one effect list (category and
// internal name of its effect, no user name, flag 1) for every registered
// kind whose id starts none of the effect lists already there, in registry
// order; kinds sharing an id get one list. Every list is built before the
// first is added, so a creator that throws leaves the dictionary as it was.
// EOutOfMem without a registry.
void AddMissingEffectLooks(CDbLookDict& looks);

}  // namespace UDbEffects
