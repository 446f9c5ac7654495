#pragma once

#include <cstddef>
#include <cstdint>

// Our own stand-in for the few GDI services the library expects: bitmaps
// described like device-independent bitmaps (DIBs), memory device contexts
// with one selected bitmap, palettes, and the row fetch that hands a
// bitmap's scan lines out in DIB layout. Handles are checked against a table
// of live objects, so a stale or foreign handle fails the call instead of
// being followed. Failures return null, 0 or false and set the last error
// (87 for a bad argument, 6 for a bad handle, 8 for memory). Safe to call
// from any thread; one object is not meant to be used by two at once.
namespace platform {

// The DIB header as hosts lay it out: 40 bytes, little-endian, no padding.
struct BitmapInfoHeader {
    uint32_t size;
    int32_t width;
    // Positive: bottom-up rows (the first scan line is the bottom row);
    // negative: top-down.
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    // Colour-table entries; 0 means the full 2^bitCount for 8 bits or fewer.
    uint32_t clrUsed;
    uint32_t clrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40, "the DIB header is 40 bytes");

struct RgbQuad {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t reserved;
};
static_assert(sizeof(RgbQuad) == 4, "a colour-table entry is 4 bytes");

// The header followed by room for a 256-entry colour table or, with bit
// fields, the red, green and blue masks as three u32 in the first entries.
struct BitmapInfo {
    BitmapInfoHeader header;
    RgbQuad colors[256];
    uint32_t spare;
};
static_assert(sizeof(BitmapInfo) == 1068, "the information block is 1068 bytes");

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitFields = 3;
constexpr uint32_t kDibRgbColors = 0;
constexpr int32_t kDeviceCapsBitsPixel = 12;
constexpr int32_t kDeviceCapsPlanes = 14;
constexpr uint16_t kPaletteVersion = 0x300;

// Largest side and largest pixel store a bitmap may have.
constexpr int64_t kMaxBitmapSide = 1 << 16;
constexpr uint64_t kMaxBitmapBytes = uint64_t(1) << 30;

struct PaletteEntry {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t flags;
};

struct LogPalette {
    uint16_t version;
    uint16_t numEntries;
    PaletteEntry entries[256];
};

struct GdiObject;
struct DeviceContext;
using HGdiObj = GdiObject*;
using HBitmap = GdiObject*;
using HPalette = GdiObject*;
using HDc = DeviceContext*;

// Bytes of one DIB scan line: ((width * bits + 31) / 32) * 4, in 64 bits so
// that no side a header can hold wraps it.
uint64_t DibRowBytes(int64_t width, uint32_t bitCount);

// A bitmap from a host's DIB: info is the header with its colour table or
// masks (infoBytes in all), bits the pixel rows (bitsBytes in all). Every
// field is checked: a 40-byte header (later versions are refused), one
// plane, 1, 2, 4, 8, 16, 24 or 32 bits, compression 0 or (16 and 32 bits
// only) 3 with contiguous, disjoint, non-zero masks inside the pixel, at
// most 256 colours and for 8 bits or fewer at most 2^bitCount, all inside
// infoBytes, sides from 0 to kMaxBitmapSide, and rows (padded to 4 bytes)
// inside bitsBytes, sizeImage when given, and kMaxBitmapBytes. The bits are
// copied; a side of 0 makes a bitmap without pixels, which the row fetch
// describes but has no rows of.
HBitmap CreateBitmapFromDib(const void* info, size_t infoBytes, const void* bits, size_t bitsBytes);

// A zeroed 32-bit bitmap for the screen, or in the format of the bitmap
// selected into a memory DC (1 bit for a fresh one). Sides 1..kMaxBitmapSide.
HBitmap CreateCompatibleBitmap(HDc dc, int32_t width, int32_t height);

// version kPaletteVersion and 1 to 256 entries.
HPalette CreatePalette(const LogPalette* palette);
// Copies up to count entries from start; answers how many.
uint32_t GetPaletteEntries(HPalette palette, uint32_t start, uint32_t count, PaletteEntry* entries);

// Frees a bitmap or a palette. A bitmap selected into a DC, a null or stale
// handle fail; the stock bitmap of memory DCs is kept and answers true.
bool DeleteObject(HGdiObj object);

// The screen's DC: always there, never freed; ReleaseDC accepts it only.
HDc GetScreenDC();
bool ReleaseDC(HDc dc);

// A memory DC (reference may be null: the screen) holding the 1 x 1 one-bit
// stock bitmap until another is selected.
HDc CreateCompatibleDC(HDc reference);
// Frees a memory DC; its selected bitmap stays, no longer selected.
bool DeleteDC(HDc dc);

// Selects a bitmap into a memory DC and answers the one it replaces; null
// for a screen DC, a palette, or a bitmap selected into another DC.
HGdiObj SelectObject(HDc dc, HGdiObj object);
// The bitmap selected into a memory DC, or null.
HBitmap GetCurrentBitmap(HDc dc);

// Planes 1 and 32 bits per pixel for every DC; other indexes give 0.
int32_t GetDeviceCaps(HDc dc, int32_t index);

// The row fetch. With bits null: a bit count of 0 in info's header fills the
// header only (the bitmap's size, signed height, bit count, compression,
// image size and table length); another fills the header and the colour
// table or masks as well, when it names the bitmap's own format. With bits:
// copies lines scan lines from start, counted bottom-up when info's height
// is positive and top-down when negative, each DibRowBytes long (padding
// as the bitmap's maker left it), into bits (which must hold them), and fills info as above.
// info's header must have size 40 or more, the bitmap's width, bit count and
// compression and the magnitude of its height; the bitmap must not be
// selected into a DC. Answers the lines copied (lines past the last are not),
// non-zero for the queries, 0 on failure.
int32_t GetDIBits(HDc dc, HBitmap bitmap, uint32_t start, uint32_t lines, void* bits, BitmapInfo* info,
                  uint32_t usage);

// Direct access for drawing into a bitmap (the text rasteriser): top row
// first, rows DibRowBytes apart. Valid until the bitmap is deleted.
struct BitmapPixels {
    uint8_t* rows;
    uint64_t rowBytes;
    int32_t width;
    int32_t height;
    uint16_t bitCount;
};
bool GetBitmapPixels(HBitmap bitmap, BitmapPixels& pixels);

// Live bitmaps, palettes and memory DCs, stock objects not counted.
size_t CountGdiObjects();

}  // namespace platform
