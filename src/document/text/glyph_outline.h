#pragma once

#include <cstdint>

#include "framework/core/interned_string.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"
#include "platform/text_gdi.h"

class CDbPath;
class CMatrix3x3;

// One character as a path of its outline in document units: built at a
// 1000-unit em and scaled by the point size, y down from the em square's
// top, the baseline at y = size (see text/native_outline.h). Fonts served
// by the Type 1 font manager take its route, others FreeType's native
// outline. The path under construction and the current font size are
// process-wide: requests must not overlap.
namespace UGlyphOutline {

// The glyph's path, or null when neither route gives one (an outline
// without contours, a character the face lacks, any failure). With a
// matrix the path is transformed through it. verticalOffset (when given)
// receives, for a face of character set 128, 136, 129 or 134, the
// (descent, ascent) × size × 0.001 of a two-byte character and (0, 0)
// otherwise; other sets leave it. Style bits as UTextGdi (underline is
// dropped). A face of character set 136 has overlapping contours merged.
TRkPtr<CDbPath> GlyphToPath(const CRkString* face, char16_t code, double size, uint32_t style,
                            const uint32_t* stamp, const CMatrix3x3* matrix, FPoint* verticalOffset);

// The routes; each throws what fails inside it and answers null for no
// contours.
TRkPtr<CDbPath> GlyphOutlineToPath(const CRkString* face, char16_t code, double size, uint32_t style,
                                   const uint32_t* stamp, const CMatrix3x3* matrix, FPoint* verticalOffset);
TRkPtr<CDbPath> Type1OutlineToPath(const CRkString* face, char16_t code, double size, uint32_t style,
                                   const uint32_t* stamp, const CMatrix3x3* matrix, FPoint* verticalOffset);

// The font manager's callbacks: points 16.16 in font units; context is the
// caller's matrix (a const CMatrix3x3*) or null. They map with the current
// font size and append to the path under construction (nothing when there
// is none). Each answers 1.
int32_t OnMoveTo(const platform::FixedPoint point[2], void* context);
int32_t OnLineTo(const platform::FixedPoint point[2], void* context);
int32_t OnCurveTo(const platform::FixedPoint points[6], void* context);
int32_t OnClosePath(void* context);

// The size the callbacks scale by: 1.0 until an outline request sets it.
double GetCurrentFontSize();

}  // namespace UGlyphOutline
