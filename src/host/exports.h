#pragma once

// The library's whole boundary: four functions, each storing the address of a
// process-wide interface object through its argument. The objects live in
// static storage until unload; the host never frees them.

#define LARKSPIRE_EXPORT extern "C" __attribute__((visibility("default")))

LARKSPIRE_EXPORT void ABIGetEffectInterface(void** effectInterface);
LARKSPIRE_EXPORT void ABIGetImporterInterface(void** importerInterface);
LARKSPIRE_EXPORT void GetLSImagingInterface(void** imagingInterface);
LARKSPIRE_EXPORT void CTIGetImporterInterface(void** importerInterface);
