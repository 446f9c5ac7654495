#pragma once

#include <cstdint>

#include "framework/geometry/geometry_types.h"
#include "host/import_host.h"

struct CDbBrushParms;
struct CDbStdFillParms;
class IDbPathFillShape;

// The stroke and fill a host path is sent; null brush or fill sends none.
struct CAmbrelPathStyle {
    const CDbBrushParms* brush = nullptr;
    uint32_t strokeColor = 0xFF000000;
    const CDbStdFillParms* fill = nullptr;
    IDbPathFillShape* fillShape = nullptr;
    uint32_t fillColor = 0xFFFFFFFF;
};

// A 0xAARRGGBB colour for the host; the grey form carries the alpha as a
// grey level, 255 - A, fully opaque (transparency gradients).
void ToHostColor(CAmbrelColor& out, uint32_t argb, bool grey);
// The largest distance from the point to a corner of the rectangle.
double MaxCornerDistance(const FPoint& point, const FRect& rect);
