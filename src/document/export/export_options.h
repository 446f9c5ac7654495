#pragma once

#include <cstdint>

#include "framework/containers/vector.h"
#include "framework/core/interned_string.h"
#include "framework/core/object.h"

// One palette slot's edit state.
struct CDbExportPaletteEntry {
    static constexpr uint8_t kEdited = 0x01;       // editedColor replaces the slot's colour
    static constexpr uint8_t kLocked = 0x02;
    static constexpr uint8_t kTransparent = 0x04;
    static constexpr uint8_t kCarried = 0x08;      // travels with kTransparent into the image palette
    static constexpr uint8_t kUnused = 0x10;       // not in the last reduced palette
    static constexpr uint8_t kClearedBits = 0x1F;  // bits 5-7 are kept by every clear

    uint32_t editedColor = 0xFFFFFFFF;  // 0xAARRGGBB
    int32_t pixelCount = 0;             // pixels that used the slot in the last reduction
    int16_t slotNumber = 0;             // the slot's number before any sorting
    uint8_t flags = 0;

    void Clear() noexcept {
        editedColor = 0xFFFFFFFF;
        pixelCount = 0;
        slotNumber = 0;
        flags &= uint8_t(~kClearedBits);
    }
};

// How one image is exported: format, palette building, dithering,
// transparency, the palette with its per-slot edit state, JPEG settings,
// scaling and cropping. A plain record: copying copies every field and shares
// the frame list (the reference is copied, not the vector).
//
// Every palette count the record walks is held to 0..kPaletteSize, whatever
// was stored in paletteCount.
class CDbExportOptions {
public:
    static constexpr int32_t kPaletteSize = 256;

    // Flags A.
    static constexpr uint8_t kScaleGiven = 0x01;     // CLPi, XSZi, YSZi
    static constexpr uint8_t kFlagCns = 0x02;
    static constexpr uint8_t kFlagCls = 0x04;
    static constexpr uint8_t kCropGiven = 0x08;      // LRTi, LRLi, LRBi, LRRi
    static constexpr uint8_t kOptimizePalette = 0x10;
    static constexpr uint8_t kProgressiveJpeg = 0x20;
    static constexpr uint8_t kFlagGfi = 0x40;
    static constexpr uint8_t kFlagAac = 0x80;
    static constexpr uint8_t kDefaultFlagsA = 0x96;
    // Flags B.
    static constexpr uint8_t kFlagAad = 0x01;
    static constexpr uint8_t kFlagApl = 0x02;
    static constexpr uint8_t kSnapToWeb = 0x04;
    static constexpr uint8_t kPaletteCurrent = 0x10;

    // Export formats.
    static constexpr int32_t kFormatGif = 0;
    static constexpr int32_t kFormatJpeg = 1;
    static constexpr int32_t kFormatAlphaPalette = 2;
    static constexpr int32_t kFormatBlackWhitePalette = 3;
    static constexpr int32_t kFormatAnimatedGif = 4;
    static constexpr int32_t kFormatOther = 7;
    // Palette types.
    static constexpr int32_t kPaletteCustom = 0;
    static constexpr int32_t kPaletteAdaptive = 1;
    static constexpr int32_t kPaletteUniform = 2;
    static constexpr int32_t kPaletteGrey = 3;
    static constexpr int32_t kPaletteExact = 6;
    static constexpr int32_t kPaletteWeb = 7;

    // Clears the palette entries, then resets.
    CDbExportOptions();

    // Every field to its default; the palette entries keep their colours and
    // counts but lose their edited, locked and transparent flags. The web
    // snap tolerance comes from the live preference "MirelleRange" (14 with
    // none published).
    void Reset();

    // Picks a palette type from the record's own colours (slots below the
    // count) when the colour mode and palette type are both 0: web for none
    // or all web-safe colours, a grey ramp for all greys, else the exact
    // palette with web snapping.
    void ChoosePaletteFromColors();

    // Stable bubble sort of the used slots by the sort mode (0 slot number
    // ascending, 1 luminance lightest first, 2 pixel count descending; other
    // modes as 0). Unused slots (kUnused) sink behind the used ones. Entry and
    // colour move together.
    void SortPalette();

    // paletteCount held to 0..kPaletteSize.
    int32_t GetUsedSlotCount() const noexcept;

    int32_t format;
    int32_t mccValue;
    int32_t mctValue;
    int32_t colorMode;        // 0 palette, 1 opaque full colour, 2 full colour keeping alpha
    int32_t paletteType;
    int16_t colorLimit;
    int16_t levels;           // steps per channel of the uniform palette
    int32_t ditherMode;       // 0 none, 1 diffusion, 2 pattern
    int16_t ditherAmount;     // percent
    int32_t transparency;     // 0 none, 1 index, 2 one transparent slot, 3 alpha levels
    CDbExportPaletteEntry entries[kPaletteSize];
    uint32_t colors[kPaletteSize];
    int16_t paletteCount;
    int16_t webSnapTolerance;
    int16_t lossAmount;
    TRkPtr<IVector> frameList;  // shared between copies
    int32_t loopCount;        // -1 no loop block
    int16_t jpegQuality;
    int16_t jpegSmoothing;
    int16_t jpegSubsampling;
    int16_t selectiveQuality;
    uint8_t selectiveEnabled;
    uint8_t selectiveKeepsText;
    uint8_t selectiveKeepsButtons;
    int16_t scalePercent;
    int16_t width;
    int16_t height;
    int16_t cropTop;
    int16_t cropLeft;
    int16_t cropBottom;
    int16_t cropRight;
    uint8_t flagsA;
    uint8_t flagsB = 0;
    int32_t builtPaletteType;
    int32_t sortMode;
    uint8_t paletteBuilt;
    char16_t reservedText[256];
};

// An export matte colour and whether it was given.
struct CDbExportMatte {
    uint32_t color = 0xFFFFFFFF;
    uint8_t isSet = 0;
};

// The HTML and file-naming settings stored beside the export options. Only
// read and copied here.
class CDbSliceExportInfo {
public:
    CDbSliceExportInfo();

    // Every field that has a default back to it; the LXD text, the naming
    // codes and the no-HTM flag are kept.
    void Reset();

    int32_t xfsValue;
    TRkPtr<CRkString> htmlTemplateName;
    TRkPtr<CRkString> lxdText;
    TRkPtr<CRkString> imdText;
    TRkPtr<CRkString> efbText;
    TRkPtr<CRkString> efxText;
    int32_t lssValue;
    int32_t htmValue;
    int32_t sliceNamingCodes[6] = {};
    int32_t frameNamingCodes[2] = {};
    uint8_t nysFlag;
    uint8_t gslFlag;
    uint8_t lsuFlag;
    uint8_t dsuFlag;
    uint8_t lsdFlag;
    uint8_t sixthFlag;
    int32_t xmdValue;
    uint8_t trmFlag;
    uint8_t noHtmFlag = 0;  // the inverse of the stored HTMb
    uint8_t xadFlag;
    int32_t encValue;
    int32_t talValue;
    int32_t tpwValue;
    uint8_t xtmFlag;
    uint8_t threeFlags[3];
    TRkPtr<CRkString> seventhText;
};
