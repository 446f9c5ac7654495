#include "host/exports.h"

#include "host/built_once.h"
#include "host/engine.h"
#include "host/imaging.h"
#include "host/larkspire_import.h"
#include "raster/compositing_tables.h"
#include "raster/tile_cache.h"

namespace {

TBuiltOnce<CLarkspireImport> sImporter;
TBuiltOnce<LSImaging> sImaging;

}  // namespace

// The effect and animation-host interfaces arrive with their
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

// Each call starts a new engine, without a current document: a host calls
// it once and keeps the object.
void GetLSImagingInterface(void** imagingInterface) {
    if (imagingInterface == nullptr)
        return;
    try {
        LSImaging* imaging = &sImaging.Get();
        CTile::ResetLruList();
        UCompositing::InitTables();
        UEngine::ReplaceEngine();
        *imagingInterface = static_cast<LSIImaging*>(imaging);
    } catch (...) {
    }
}
void CTIGetImporterInterface(void** /*importerInterface*/) {}
