#include "host/exports.h"

#include <mutex>
#include <optional>

#include "host/engine.h"
#include "host/larkspire_import.h"

namespace {

// Built once; a construction that throws leaves the flag unset, so the next
// call tries again instead of handing out an unbuilt object.
CLarkspireImport* GetImporter() {
    static std::once_flag built;
    static std::optional<CLarkspireImport> importer;
    std::call_once(built, [] { importer.emplace(); });
    return &*importer;
}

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
        CLarkspireImport* importer = GetImporter();
        UEngine::EnsureEngine();
        *importerInterface = static_cast<ABIPlugInInterface*>(importer);
    } catch (...) {
    }
}

void GetLSImagingInterface(void** /*imagingInterface*/) {}
void CTIGetImporterInterface(void** /*importerInterface*/) {}
