/*
 * Chooses what libjpeg decodes to and packs each decoded row as RGB; the caller passes the space
 * actually decoded to, since it fixes whether a pixel is read as one, three or four samples.
 */
#include "codecs/jpeg_rgb_output.h"

#include <cstring>

#include "framework/core/errors.h"

namespace UJpegRgbOutput {

J_COLOR_SPACE OutputSpaceFor(J_COLOR_SPACE fileSpace) noexcept {
    return fileSpace == JCS_CMYK || fileSpace == JCS_YCCK ? JCS_CMYK : JCS_RGB;
}

void ConvertRowToRgb(J_COLOR_SPACE outputSpace, const JSAMPLE* row, uint8_t* rgb, uint32_t width) {
    switch (outputSpace) {
    case JCS_RGB:
        std::memcpy(rgb, row, size_t(width) * 3);
        return;
    case JCS_GRAYSCALE:
        for (uint32_t x = 0; x < width; ++x)
            rgb[3 * size_t(x)] = rgb[3 * size_t(x) + 1] = rgb[3 * size_t(x) + 2] = row[x];
        return;
    case JCS_CMYK:
        for (uint32_t x = 0; x < width; ++x) {
            const JSAMPLE* cmyk = row + 4 * size_t(x);
            const uint32_t black = cmyk[3];
            // A stored 200 with black 128 gives 25600 / 255, so 100.
            for (int c = 0; c < 3; ++c)
                rgb[3 * size_t(x) + c] = uint8_t(cmyk[c] * black / 255);
        }
        return;
    default:
        throw EBadParam();
    }
}

}  // namespace UJpegRgbOutput
