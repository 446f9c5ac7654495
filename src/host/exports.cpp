#include "host/exports.h"

#include "host/built_once.h"
#include "host/effect_interface.h"
#include "host/engine.h"
#include "host/larkspire_import.h"

namespace {

TBuiltOnce<CLarkspireImport> sImporter;
TBuiltOnce<LSEffectInterface> sEffects;

}  // namespace

// The imaging and animation-host interfaces arrive with their subsystems.
// Until then those entry points leave the caller's pointer untouched, so a
// host that preset it to null sees that nothing is offered.

// Every call makes a new engine. Nothing escapes: on any failure the
// caller's pointer stays as it was.
void ABIGetEffectInterface(void** effectInterface) {
    if (effectInterface == nullptr)
        return;
    try {
        LSEffectInterface* effects = &sEffects.Get();
        UEngine::ReplaceEngine();
        *effectInterface = static_cast<LSIEffectInterface*>(effects);
    } catch (...) {
    }
}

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
