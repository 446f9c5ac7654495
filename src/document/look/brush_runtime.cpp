/*
 * Makes the per-stroke brush state, in a place where the mask type behind its scratch pointer is
 * fully defined.
 */
#include "document/look/brush_runtime.h"

#include <new>

#include "raster/mask.h"

CDbBrushRuntimeParms::CDbBrushRuntimeParms() = default;

CDbBrushRuntimeParms::~CDbBrushRuntimeParms() = default;

TRkPtr<CDbBrushRuntimeParms> CDbBrushRuntimeParms::Create() {
    return RkAdopt(new (std::nothrow) CDbBrushRuntimeParms());
}
