/*
 * Keeps the process-wide factory pointer, swapped and read without ownership, and sorts fill kinds
 * into classes with a switch that does not depend on the factory.
 */
#include "document/look/path_look_factory.h"

namespace {
IDbPathLookFactory* g_factory = nullptr;
}  // namespace

IDbPathLookFactory* UDbPathLooks::SetFactory(IDbPathLookFactory* factory) noexcept {
    IDbPathLookFactory* previous = g_factory;
    g_factory = factory;
    return previous;
}

IDbPathLookFactory* UDbPathLooks::GetFactory() noexcept { return g_factory; }

uint8_t CDbFillPathLook::GetFillKindClass(uint8_t kind) {
    switch (kind) {
    case UDbFillKind::kLinear: case UDbFillKind::kRadial: case UDbFillKind::kConical: case UDbFillKind::kSatin:
    case UDbFillKind::kPinch: case UDbFillKind::kFolds: case UDbFillKind::kElliptical:
    case UDbFillKind::kRectangular: case UDbFillKind::kBars: case UDbFillKind::kRipple: case UDbFillKind::kWaves:
    case UDbFillKind::kContourGrad:
        return 1;
    case UDbFillKind::kPattern:
        return 2;
    case UDbFillKind::kWebDither:
        return 3;
    // Solid, kinds 1, 6 and 11 and values above 17 end here: 6 gives 0, while 7 (pinch) gives 1.
    default:
        return 0;
    }
}
