#include "host/exports.h"

#include "host/built_once.h"
#include "host/effect_interface.h"
#include "host/engine.h"
#include "host/imaging.h"
#include "host/larkspire_import.h"
#include "host/tindle_import.h"
#include "raster/compositing_tables.h"
#include "raster/tile_cache.h"

namespace {

TBuiltOnce<CLarkspireImport> sImporter;
TBuiltOnce<LSImaging> sImaging;
TBuiltOnce<LSEffectInterface> sEffects;
TBuiltOnce<CTindleLarkspireImport> sAnimationImporter;

}  // namespace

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

// Nothing escapes: on any failure the caller's pointer stays as it was.
void CTIGetImporterInterface(void** importerInterface) {
    if (importerInterface == nullptr)
        return;
    try {
        CTindleLarkspireImport* importer = &sAnimationImporter.Get();
        UEngine::EnsureEngine();
        *importerInterface = static_cast<CTIPlugInInterface*>(importer);
    } catch (...) {
    }
}
