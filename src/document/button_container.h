#pragma once

#include <cstdint>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CRenderParams;
class IVector;

// The side interface of symbol instances through which frame walks and
// render-key checks reach the master they show.
class IDbButtonContainer : public virtual IRkObject {
public:
    // The frame count of the instance's master; 0 while unbound.
    virtual int32_t GetMasterFrameCount() const = 0;
    // Appends the hotspots the instance places (copies of its master's).
    virtual void GetHotspots(IVector& result) = 0;
    // Unites rect with the instance's bounds in the document's frame.
    virtual void GetFrameBounds(FRect& rect, int32_t frame) = 0;
    // Draws the hotspots the instance places that meet the pass's target
    // rectangle.
    virtual void DrawHotspots(CRenderParams& params) = 0;
};
