#pragma once

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

// RGB from every JPEG colour space the reader meets. libjpeg turns
// greyscale, YCbCr and RGB files into RGB itself; CMYK and YCCK files are
// decoded as CMYK (libjpeg's YCCK conversion, with its clamping) and turned
// into RGB here.
namespace UJpegRgbOutput {

// The output colour space to ask libjpeg for: JCS_CMYK for CMYK and YCCK
// files, JCS_RGB for the rest.
J_COLOR_SPACE OutputSpaceFor(J_COLOR_SPACE fileSpace) noexcept;

// One decoded row of width pixels in outputSpace (JCS_RGB, JCS_GRAYSCALE or
// JCS_CMYK) as RGB triples. Grey g gives (g, g, g); CMYK (c, m, y, k) as
// stored gives (c k / 255, m k / 255, y k / 255), truncated. Another space
// throws EBadParam.
void ConvertRowToRgb(J_COLOR_SPACE outputSpace, const JSAMPLE* row, uint8_t* rgb, uint32_t width);

}  // namespace UJpegRgbOutput
