#pragma once

#include "document/element.h"

// A hotspot of the web layer (slices derive from it). The root element
// collects hotspots by this type; their content comes with the hotspots
// themselves.
class CDbURL : public CDbElement {
protected:
    CDbURL() = default;
};
