#include "host/exports.h"

#include "host/built_once.h"
#include "host/engine.h"
#include "host/larkspire_import.h"

namespace {

TBuiltOnce<CLarkspireImport> sImporter;

}  // namespace

// The effect, imaging and animation-host interfaces arrive with their
// subsystems. Until then those entry points leave the caller's pointer
// untouched, so a host that preset it to null sees that nothing is offered.

void ABIGetEffectInterface(void** /*effectInterface*/) {}

// Nothing escapes: on any failure the caller's pointer stays as it was.
void ABIGetImporterInterface(void** importerInterface) {
    if (importerInterface == nullptr)
        return;
    try {
        CLarkspireImport* importer = &sImporter.Get();
        UEngine::EnsureEngine();
        *importerInterface = static_cast<ABIPlugInInterface*>(importer);
    } catch (...) {
    }
}

void GetLSImagingInterface(void** /*imagingInterface*/) {}
void CTIGetImporterInterface(void** /*importerInterface*/) {}
