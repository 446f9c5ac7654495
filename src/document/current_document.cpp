/*
 * Holds the current document and one pair of dictionaries in function-local statics made on first
 * use; callers share the document itself but get only clones of the dictionaries.
 */
#include "document/current_document.h"

#include <utility>

#include "document/database.h"
#include "framework/containers/dict.h"

namespace {

TRkPtr<CDbDatabase>& CurrentDocument() {
    static TRkPtr<CDbDatabase> document;
    return document;
}

struct DocDicts {
    TRkPtr<CRkDict> patterns;
    TRkPtr<CRkDict> textures;
};

DocDicts& EngineDocDicts() {
    static DocDicts dicts;
    return dicts;
}

TRkPtr<CRkDict> CloneOrMake(TRkPtr<CRkDict>& held) {
    // An empty slot is filled first and keeps its dictionary, so later calls clone the same one
    // and what is held is never handed out itself.
    if (!held)
        held = CRkDict::Create();
    return held->Clone();
}

}  // namespace

namespace UDbEngine {

TRkPtr<CDbDatabase> GetCurrentDocument() { return CurrentDocument(); }

void SetCurrentDocument(TRkPtr<CDbDatabase> document) { CurrentDocument() = std::move(document); }

void SetDocDicts(TRkPtr<CRkDict> patterns, TRkPtr<CRkDict> textures) {
    DocDicts& dicts = EngineDocDicts();
    dicts.patterns = patterns ? std::move(patterns) : CRkDict::Create();
    dicts.textures = textures ? std::move(textures) : CRkDict::Create();
}

TRkPtr<CRkDict> CopyFirstDocDict() { return CloneOrMake(EngineDocDicts().patterns); }

TRkPtr<CRkDict> CopySecondDocDict() { return CloneOrMake(EngineDocDicts().textures); }

}  // namespace UDbEngine
