/*
 * Reads a DIB's header and colour area once into a DibRowFormat, then uses that to turn raw scan
 * lines into opaque pixels. CheckDibRowFormat does the validation, by throwing EBadParam, and
 * reduces each colour mask to a shift and a maximum. ConvertDibRow picks a loop by bit count and
 * does no checks of its own, so it needs a format that CheckDibRowFormat returned.
 */
#include "raster/dib_rows.h"

#include <bit>
#include <cstring>

#include "framework/core/errors.h"

namespace {

// A mask of 0 names no bits: that channel reads 0.
DibChannel ChannelOf(uint32_t mask) {
    if (mask == 0)
        return {0, 0, 0};
    // The lowest set bit gives the shift: 0x7C00 has shift 10 and max 31. A zero mask would count
    // 32 zeros, and shifting a 32-bit value that far is undefined, hence the early return above.
    const uint32_t shift = uint32_t(std::countr_zero(mask));
    return {mask, shift, mask >> shift};
}

uint32_t Expand(const DibChannel& channel, uint32_t value) {
    if (channel.max == 0)
        return 0;
    // Widened to 64 bits because a mask may cover up to 32 bits, and raw * 255 would then
    // overflow. The division rounds down: a 5-bit raw value of 16 gives 4080 / 31 = 131, and 31
    // gives exactly 255.
    const uint64_t raw = (value & channel.mask) >> channel.shift;
    return uint32_t(raw * 255 / channel.max);
}

uint32_t FromMasks(const DibChannel (&channels)[3], uint32_t value) {
    return 0xFF000000u | (Expand(channels[0], value) << 16) | (Expand(channels[1], value) << 8) |
           Expand(channels[2], value);
}

// Assembled byte by byte, so the result depends neither on the host's byte order nor on the row's
// alignment.
uint32_t Le16(const uint8_t* bytes) { return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8); }

uint32_t Le32(const uint8_t* bytes) { return Le16(bytes) | (Le16(bytes + 2) << 16); }

}  // namespace

DibRowFormat CheckDibRowFormat(const platform::BitmapInfo& info) {
    const platform::BitmapInfoHeader& header = info.header;
    // A negative height is accepted and only its size is checked. Widening before the negation
    // keeps the lowest 32-bit value from overflowing.
    const int64_t height = header.height < 0 ? -int64_t(header.height) : header.height;
    if (header.width <= 0 || height <= 0 || header.width > platform::kMaxBitmapSide ||
        height > platform::kMaxBitmapSide)
        throw EBadParam();
    DibRowFormat format = {};
    format.bitCount = header.bitCount;
    format.width = header.width;
    format.rowBytes = platform::DibRowBytes(header.width, header.bitCount);
    const uint32_t bits = header.bitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        throw EBadParam();
    uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    if (bits == 16)
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    if (header.compression == platform::kBiBitFields) {
        if (bits != 16 && bits != 32)
            throw EBadParam();
        // With bit fields the colour area starts with three 32-bit masks, in red, green, blue
        // order, instead of palette entries.
        std::memcpy(masks, info.colors, sizeof masks);
        // A 16-bit pixel has no bits above 15. Left in the mask, they would raise max beyond what
        // raw can reach, and full intensity would no longer expand to 255.
        if (bits == 16)
            for (uint32_t& mask : masks)
                mask &= 0xFFFF;
    } else if (header.compression != platform::kBiRgb) {
        throw EBadParam();
    }
    for (int channel = 0; channel < 3; ++channel)
        format.channels[channel] = ChannelOf(masks[channel]);
    if (bits == 4 || bits == 8) {
        if (header.clrUsed > (1u << bits))
            throw EBadParam();
        // All 256 entries are filled even for 4 bits or a short table, so no index byte can read
        // an unset entry.
        for (uint32_t i = 0; i < 256; ++i) {
            const platform::RgbQuad& entry = info.colors[i];
            format.table[i] = 0xFF000000u | (uint32_t(entry.red) << 16) | (uint32_t(entry.green) << 8) | entry.blue;
        }
    }
    return format;
}

void ConvertDibRow(const DibRowFormat& format, const uint8_t* row, uint32_t* pixels) {
    const int32_t width = format.width;
    switch (format.bitCount) {
    case 1:
        // Pixel 10, for example, is in byte 1 at shift 7 - 2 = 5.
        for (int32_t x = 0; x < width; ++x)
            pixels[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0xFFFFFFFFu : 0xFF000000u;
        break;
    case 4:
        for (int32_t x = 0; x < width; ++x)
            pixels[x] = format.table[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
        break;
    case 8:
        for (int32_t x = 0; x < width; ++x)
            pixels[x] = format.table[row[x]];
        break;
    case 16:
        for (int32_t x = 0; x < width; ++x)
            pixels[x] = FromMasks(format.channels, Le16(row + 2 * x));
        break;
    case 24:
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + 3 * x;
            pixels[x] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
        break;
    case 32:
        for (int32_t x = 0; x < width; ++x)
            pixels[x] = FromMasks(format.channels, Le32(row + 4 * x));
        break;
    // Writes nothing; CheckDibRowFormat lets no other bit count through.
    default:
        break;
    }
}
