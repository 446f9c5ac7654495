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

// The final look of the export in the image. Full colour: the picture
// itself, which for JPEG, with a document and the preview wanted, is written
// to a temporary file and read back so the preview shows the compression
// (the encoded size is the file's). The palette path waits for the palette
// building of the indexed image and throws EInternalError until then.
// A failed JPEG round trip deletes its file, clears the export area and
// passes the failure on.
void MakeExportPreview(CDb8BitImage& image, CDbExportOptions& options, bool measure, CDbDatabase* document,
                       CProgressIndicator* progress);

// The encoded size of the image, unless it is known already (0 or more) or
// the image is dirty: the format's writer writes it into a temporary file
// (GIF writers; animated GIF keeps the file with the image) or a counting
// stream (other writers). A failure leaves the size 0 and passes on; other
// formats than animated GIF drop a kept temporary file either way.
void MeasureExportSize(CDb8BitImage& image, CDbExportOptions& options, CDbDatabase* document,
                       CProgressIndicator* progress);

}  // namespace UExportColor
