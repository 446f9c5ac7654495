/*
 * Turns a platform bitmap into an image element with its top-left at (0, 0). The platform is asked
 * for the header first, then for one scan line at a time, which is converted to 32-bit pixels and
 * written through a line accessor. Only one row is held in scratch memory, whatever the height.
 */
#include "document/bitmap/image_utils.h"

#include "document/bitmap/image.h"
#include "document/bitmap/image_line_access.h"
#include "framework/core/errors.h"
#include "framework/core/temp_buffer.h"
#include "raster/dib_rows.h"
#include "raster/drawing_dc.h"

namespace UImageUtils {

TRkPtr<CDbImage> CreateImageFromBitmap(platform::HBitmap bitmap) {
    const TRkPtr<CRkDrawingDC> surface = CRkDrawingDC::GetShared();
    platform::HDc dc = surface->GetDC();
    platform::BitmapInfo info = {};
    info.header.size = sizeof(platform::BitmapInfoHeader);
    // With a null buffer and a bit count of 0 this call only fills in the header.
    if (platform::GetDIBits(dc, bitmap, 0, 0, nullptr, &info, platform::kDibRgbColors) == 0)
        throw EBadParam();
    // Sides, bit count and compression are checked before anything is sized.
    const platform::BitmapInfoHeader header = info.header;
    DibRowFormat format = CheckDibRowFormat(info);
    const int32_t width = format.width;
    const int32_t height = header.height < 0 ? -header.height : header.height;
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, width, height}, 0x00FFFFFF);
    CTempBuffer row(int64_t(format.rowBytes));
    CTempBuffer pixels(int64_t(width) * 4);
    CImageLineAccessor lines(image);
    for (int32_t scan = 0; scan < height; ++scan) {
        // A row the platform did not deliver would convert stale bytes.
        if (platform::GetDIBits(dc, bitmap, uint32_t(scan), 1, row.Data(), &info, platform::kDibRgbColors) != 1)
            throw EBadParam();
        if (scan == 0)
            format = CheckDibRowFormat(info);  // now with the colour table or masks
        ConvertDibRow(format, static_cast<const uint8_t*>(row.Data()), static_cast<uint32_t*>(pixels.Data()));
        const int32_t target = header.height > 0 ? height - 1 - scan : scan;
        lines.WriteLine(target, static_cast<const uint32_t*>(pixels.Data()), 0, width);
    }
    return image;
}

}  // namespace UImageUtils
