#pragma once

#include "framework/core/object.h"

class CDbDatabase;

// The document a host interface is working on: an importer sets it while it
// walks what it read and clears it afterwards. The engine of the host layer
// owns the notion; it lives here because elements, below that layer, read
// it for effects and picks.
namespace UDbEngine {

// Null when no document is current.
TRkPtr<CDbDatabase> GetCurrentDocument();
// Holds a reference until replaced; null clears.
void SetCurrentDocument(TRkPtr<CDbDatabase> document);

}  // namespace UDbEngine
