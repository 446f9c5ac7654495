#pragma once

#include <cstdint>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CDbImage;
class IWriter;

// Where export code finds the writer of a format id: the engine installs
// itself when it starts and removes itself when it goes.
class IWriterLookup {
public:
    // The writer registered under the id, or null.
    virtual TRkPtr<IWriter> GetWriter(uint16_t formatId) = 0;

protected:
    ~IWriterLookup() = default;
};

// What maps a document rectangle onto an image: add the offset, then
// multiply by the scale.
struct CExportRectScale {
    double offsetX;
    double offsetY;
    double scaleX;
    double scaleY;
};

namespace UExportColor {

// The format id of the writer an export format uses: GIF (0) for the GIF,
// palette-with-alpha and animated GIF formats (0, 2, 4), JPEG (1) for every
// other code.
uint16_t GetWriterFormatId(int32_t format) noexcept;

// The writer of the export format through the installed lookup; null when
// none is installed or it has no writer for the id.
TRkPtr<IWriter> GetWriterForFormat(int32_t format);

// Installs the lookup (not owned; null removes it) and answers the one it
// replaces.
IWriterLookup* SetWriterLookup(IWriterLookup* lookup) noexcept;

// Offset (-left, -top); scale = image size / rectangle size, in doubles, the
// image size from its pixel bounds. A null rectangle counts as (0, 0, 10,
// 10), a null image as 10 x 10. A rectangle without width or height gives a
// scale of 0 on that axis instead of a division by zero.
CExportRectScale ComputeRectToImageScale(const FRect* rect, const CDbImage* image) noexcept;

}  // namespace UExportColor
