#pragma once

#include <cstdint>

class CDb8BitImage;
class CDbDatabase;
class CDbExportOptions;
class CProgressIndicator;

// The export's colour work from start to end on a palettised image: the
// preview of the final look and the measure of the encoded size.
namespace UExportColor {

// The options as the preview uses them: transparency 3 becomes 2 unless the
// palette type is adaptive (1) and the format keeps alpha levels (2), where
// 2 becomes 3; JPEG (format 1) means full colour (mode 1); a dither amount
// of 0 means no dithering; a custom palette (type 0) of fewer than 2
// colours becomes an adaptive one of at most 128.
void NormalizePreviewOptions(CDbExportOptions& options) noexcept;

// The final look of the export in the image, the feeder attached to the
// document for the call. Palette (colour mode 0): the palette built, the
// pixels remapped, edited colours applied and unused colours reduced, the
// options' slots marked used or unused. Full colour: the feeder's rows,
// flattened for colour mode 1 (and 2 over an opaque explicit matte); for
// JPEG, with a document and the preview wanted, written to a temporary file
// and read back so the preview shows the compression (the encoded size is
// the file's). A failure marks the image dirty (the palette path and the
// round trip also clear the export area) and passes on.
void MakeExportPreview(CDb8BitImage& image, CDbExportOptions& options, bool measure, CDbDatabase* document,
                       CProgressIndicator* progress);

// After a remap: the palette limited by popularity (and the pixels remapped
// again) when the options ask for fewer colours than it holds or for an
// optimised palette, unless the palette is current or the export animated;
// otherwise the palette sorted.
void ReduceUnusedColors(CDb8BitImage& image, CDbExportOptions& options, CProgressIndicator* progress);

// The one palette of an animated GIF (format 4; other formats only lose
// the current-palette flag): from the first frame when it suffices, else
// from all frames remapped together; exact (type 6) from the colours of all
// frames while they are at most 256, adaptive (type 1, or 6 beyond 256 at a
// limit of 256) from all frames' pixels. A failure of the adaptive build
// leaves the image dirty with a one-entry black palette and passes on.
void ReduceToIndexed(CDb8BitImage& image, CDbExportOptions& options, CDbDatabase* document,
                     CProgressIndicator* progress);

// The encoded size of the image, unless it is known already (0 or more) or
// the image is dirty: the format's writer writes it into a temporary file
// (GIF writers; animated GIF keeps the file with the image) or a counting
// stream (other writers). A failure leaves the size 0 and passes on; other
// formats than animated GIF drop a kept temporary file either way.
void MeasureExportSize(CDb8BitImage& image, CDbExportOptions& options, CDbDatabase* document,
                       CProgressIndicator* progress);

}  // namespace UExportColor
