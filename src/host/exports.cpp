#include "host/exports.h"

// The interface objects arrive with the host subsystem. Until then every entry
// point leaves the caller's pointer untouched, so a host that preset it to
// null sees that nothing is offered.

void ABIGetEffectInterface(void** /*effectInterface*/) {}
void ABIGetImporterInterface(void** /*importerInterface*/) {}
void GetLSImagingInterface(void** /*imagingInterface*/) {}
void CTIGetImporterInterface(void** /*importerInterface*/) {}
