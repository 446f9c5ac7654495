#pragma once

#include "framework/core/object.h"

class CDbDatabase;
class CRkDict;

// What the document model reads of the engine of the host layer: the
// document a host interface is working on, and the engine's pattern and
// texture dictionaries. The engine owns these notions; they live here because
// elements and roots, below that layer, read them.
namespace UDbEngine {

// Null when no document is current.
TRkPtr<CDbDatabase> GetCurrentDocument();
// Holds a reference until replaced; null clears.
void SetCurrentDocument(TRkPtr<CDbDatabase> document);

// Installs the engine's pattern and texture dictionaries (null: a new empty
// one). Until the engine installs its own, both are empty dictionaries made
// on first use, as a new engine's are.
void SetDocDicts(TRkPtr<CRkDict> patterns, TRkPtr<CRkDict> textures);
// A clone of the engine's pattern dictionary; every new root takes one.
TRkPtr<CRkDict> CopyFirstDocDict();
// A clone of the engine's texture dictionary; every new root takes one.
TRkPtr<CRkDict> CopySecondDocDict();

}  // namespace UDbEngine
