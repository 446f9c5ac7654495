#pragma once

#include <cstdint>

#include "platform/gdi.h"

// Conversion of DIB scan lines (as the row fetch hands them out) to opaque
// 0xAARRGGBB pixels. The format is taken from the information block once per
// bitmap and checked whole; the row converters then trust it.
struct DibChannel {
    uint32_t mask;
    uint32_t shift;
    // mask >> shift: the largest raw value, expanded to 255 (0: no bits).
    uint32_t max;
};

struct DibRowFormat {
    uint32_t bitCount;
    int32_t width;
    // Red, green, blue: from the masks with bit fields, else the defaults
    // (5-5-5 for 16 bits, 8-8-8 for 32 bits).
    DibChannel channels[3];
    // 0xFFRRGGBB for 4 and 8 bits; indexes past the table's length read
    // opaque black, as the zeroed block holds there.
    uint32_t table[256];
    // Bytes of one scan line, padded to 4.
    uint64_t rowBytes;
};

// The format of a bitmap described by info's header and colour area.
// EBadParam for a width or height not above 0 (or beyond the platform's
// sides), a bit count other than 1, 4, 8, 16, 24 or 32, a compression other
// than 0 or (16 and 32 bits only) 3, or a table longer than the bit count
// allows. A mask of 0 makes its channel 0.
DibRowFormat CheckDibRowFormat(const platform::BitmapInfo& info);

// row holds format.rowBytes bytes; pixels receives format.width pixels.
//   1 bit:  MSB first; set 0xFFFFFFFF, clear 0xFF000000 (no table lookup).
//   4, 8:   the table entry of the index, high nibble first for 4 bits.
//   16, 32 (32 with bit fields): each channel c = (v & mask) >> shift
//           expanded as floor(c * 255 / max); alpha 255.
//   24, 32: bytes blue, green, red; a 32-bit pixel's fourth byte is ignored.
void ConvertDibRow(const DibRowFormat& format, const uint8_t* row, uint32_t* pixels);
