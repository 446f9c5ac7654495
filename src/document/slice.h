#pragma once

#include "document/hotspot.h"

// A slice of the web layer: a hotspot that also names a region to export.
// The root element collects slices by this type; their content comes with
// the slices themselves.
class CDbSliceURL : public CDbURL {
protected:
    CDbSliceURL() = default;
};
