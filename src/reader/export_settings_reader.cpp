// The stored export-settings block: the export options, the slice export
// record and the matte colour.

#include <algorithm>

#include "document/export/export_options.h"
#include "framework/containers/vector.h"
#include "framework/core/interned_string.h"
#include "reader/file_reader.h"

namespace {

// Reads the export-settings block into records owned by the caller. ReadExportSettings walks the
// tags and hands nested palette and code-list blocks to their own readers. Except for the matte,
// nothing is reset first, so a tag missing from the block leaves the caller's value in place.
// Values that depend on several tags are settled after the loop, when the palette type, the stored
// count and the number of named colours are all known. The order of those closing steps matters.
constexpr DbTag kFcl = MakeDbTag("FCLi");
constexpr DbTag kBcl = MakeDbTag("BCLi");
constexpr DbTag kClm = MakeDbTag("CLMb");
constexpr DbTag kCll = MakeDbTag("CLLb");
constexpr DbTag kClt = MakeDbTag("CLTb");
// Item tags inside the "NM4v" and "NMFv" blocks, passed to ReadCodeList so that one loop serves
// both.
constexpr DbTag kNm4Item = MakeDbTag("NM4i");
constexpr DbTag kNmfItem = MakeDbTag("NMFi");

// A stored 16-bit count or limit held to the 256 palette slots.
int16_t SlotCount(int32_t value) noexcept {
    // The narrowing comes before the clamp, so only the low 16 bits count: 300 gives 256, -5 gives
    // 0, and 65537 gives 1.
    return int16_t(std::clamp<int32_t>(int16_t(value), 0, CDbExportOptions::kPaletteSize));
}

// Clears as well as sets, so a stored false switches off a bit the caller had on.
void SetBit(uint8_t& flags, uint8_t bit, bool on) noexcept { flags = on ? flags | bit : flags & uint8_t(~bit); }

}  // namespace

// Works as a small state machine: "FCLi" opens the next slot and the edit tags after it change
// that slot. Colour A, locked, colour B, edited gives slot 0 = A with the locked bit and slot 1 =
// B with the edited bit. On return, named holds the number of slots filled, from 0 to 256.
void CDbFileReader::ReadExportPalette(CDbExportOptions& options, int32_t& named) {
    CDbBlockScope block(GetObjectStream());
    // Starts again for each palette block, so when there are several, the last one decides the
    // count.
    named = 0;
    // The slot the edit tags apply to; -1 before the first "FCLi". Past the
    // 256th "FCLi" it stays 255.
    int32_t current = -1;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        if (tag == kFcl) {
            // Read before the limit is tested, so a colour beyond the last slot is still consumed
            // from the stream.
            const uint32_t colour = uint32_t(ReadInt(tag));
            if (named < CDbExportOptions::kPaletteSize) {
                options.colors[named] = colour;
                current = named++;
            }
            continue;
        }
        // An edit tag ahead of the first colour has no slot to go to and is read past like an
        // unknown tag.
        if (current < 0 || (tag != kBcl && tag != kClm && tag != kCll && tag != kClt)) {
            ReadValue(tag, nullptr, 0);
            continue;
        }
        CDbExportPaletteEntry& entry = options.entries[current];
        if (tag == kBcl)
            entry.editedColor = uint32_t(ReadInt(tag));
        else if (tag == kClm)
            SetBit(entry.flags, CDbExportPaletteEntry::kEdited, ReadBool(tag));
        else if (tag == kCll)
            SetBit(entry.flags, CDbExportPaletteEntry::kLocked, ReadBool(tag));
        else
            SetBit(entry.flags, CDbExportPaletteEntry::kTransparent, ReadBool(tag));
    }
}

// Fills codes from the front in stored order and reads past items beyond count. With fewer items
// the rest keeps the caller's values: four items for six places change only codes[0] to codes[3].
void CDbFileReader::ReadCodeList(DbTag itemTag, int32_t* codes, int32_t count) {
    CDbBlockScope block(GetObjectStream());
    int32_t filled = 0;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        if (tag == itemTag && filled < count)
            codes[filled++] = ReadInt(tag);
        else
            ReadValue(tag, nullptr, 0);
    }
}

void CDbFileReader::ReadExportSettings(CDbExportOptions& options, CDbSliceExportInfo& slice,
                                       CDbExportMatte* matte) {
    CDbBlockScope block(GetObjectStream());
    // The matte is the one output cleared up front, so a block without a colour leaves the default
    // and not an earlier matte. A null pointer means the caller does not want it.
    if (matte)
        *matte = CDbExportMatte{};
    // Stays 0 when there is no palette block or it names no colours; the stored count is then kept
    // after the loop.
    int32_t namedSlots = 0;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        switch (tag) {
            case MakeDbTag("FMTi"): {
                const int32_t format = ReadInt(tag);
                // Values above 7 and the value 5 become 0, and 6 becomes 1. The values 0 to 4 and
                // 7 are kept.
                options.format = (format > 7 || format == 5) ? 0 : format == 6 ? 1 : format;
                break;
            }
            case MakeDbTag("MCCi"): options.mccValue = ReadInt(tag); break;
            case MakeDbTag("MCTi"): options.mctValue = ReadInt(tag); break;
            case MakeDbTag("CLRi"): options.colorMode = ReadInt(tag); break;
            case MakeDbTag("PLTi"): options.paletteType = ReadInt(tag); break;
            // The limit and the count below are held to 0 to 256, while most of the other 16-bit
            // settings are simply narrowed.
            case MakeDbTag("PLRi"): options.colorLimit = SlotCount(ReadInt(tag)); break;
            case MakeDbTag("PLNi"): options.paletteCount = SlotCount(ReadInt(tag)); break;
            case MakeDbTag("PLDi"): {
                // One number carries both mode and amount. Above 5 it is the amount itself with
                // mode 1, so 75 gives mode 1 and amount 75. Otherwise 1 and 2 name the mode, other
                // values give mode 0, and the amount is 100.
                const int16_t value = int16_t(ReadInt(tag));
                options.ditherMode = value > 5 || value == 1 ? 1 : value == 2 ? 2 : 0;
                options.ditherAmount = value > 5 ? value : 100;
                break;
            }
            case MakeDbTag("PTNi"): options.transparency = ReadInt(tag); break;
            case MakeDbTag("PLOb"): SetBit(options.flagsA, CDbExportOptions::kOptimizePalette, ReadBool(tag)); break;
            // The number of named colours goes to a local and not straight to paletteCount,
            // because "PLNi" may come before or after this block.
            case MakeDbTag("PALv"): ReadExportPalette(options, namedSlots); break;
            case MakeDbTag("ASTi"): options.webSnapTolerance = int16_t(ReadInt(tag)); break;
            case MakeDbTag("GLTi"): options.lossAmount = int16_t(ReadInt(tag)); break;
            case MakeDbTag("FLPi"): options.loopCount = ReadInt(tag); break;
            case MakeDbTag("JPQi"): options.jpegQuality = int16_t(ReadInt(tag)); break;
            case MakeDbTag("JPSi"): options.jpegSmoothing = int16_t(ReadInt(tag)); break;
            case MakeDbTag("JPOi"): options.jpegSubsampling = int16_t(ReadInt(tag)); break;
            case MakeDbTag("JSQi"): options.selectiveQuality = int16_t(ReadInt(tag)); break;
            case MakeDbTag("JSEb"): options.selectiveEnabled = ReadBool(tag); break;
            case MakeDbTag("JSTb"): options.selectiveKeepsText = ReadBool(tag); break;
            case MakeDbTag("JSBb"): options.selectiveKeepsButtons = ReadBool(tag); break;
            case MakeDbTag("JPPb"): SetBit(options.flagsA, CDbExportOptions::kProgressiveJpeg, ReadBool(tag)); break;
            case MakeDbTag("CNSb"): SetBit(options.flagsA, CDbExportOptions::kFlagCns, ReadBool(tag)); break;
            case MakeDbTag("CLSb"): SetBit(options.flagsA, CDbExportOptions::kFlagCls, ReadBool(tag)); break;
            case MakeDbTag("GFIb"): SetBit(options.flagsA, CDbExportOptions::kFlagGfi, ReadBool(tag)); break;
            case MakeDbTag("AACb"): SetBit(options.flagsA, CDbExportOptions::kFlagAac, ReadBool(tag)); break;
            case MakeDbTag("AADb"): SetBit(options.flagsB, CDbExportOptions::kFlagAad, ReadBool(tag)); break;
            case MakeDbTag("APLb"): SetBit(options.flagsB, CDbExportOptions::kFlagApl, ReadBool(tag)); break;
            case MakeDbTag("APSb"): SetBit(options.flagsB, CDbExportOptions::kSnapToWeb, ReadBool(tag)); break;
            case MakeDbTag("CLPi"):
                options.scalePercent = int16_t(ReadInt(tag));
                // The percentage, width and height share this one bit. It tells that at least one
                // of them was stored, not which.
                options.flagsA |= CDbExportOptions::kScaleGiven;
                break;
            case MakeDbTag("XSZi"):
                options.width = int16_t(ReadInt(tag));
                options.flagsA |= CDbExportOptions::kScaleGiven;
                break;
            case MakeDbTag("YSZi"):
                options.height = int16_t(ReadInt(tag));
                options.flagsA |= CDbExportOptions::kScaleGiven;
                break;
            case MakeDbTag("LRTi"):
                options.cropTop = int16_t(ReadInt(tag));
                // Any single edge sets the bit; edges missing from the block keep the values the
                // caller had.
                options.flagsA |= CDbExportOptions::kCropGiven;
                break;
            case MakeDbTag("LRLi"):
                options.cropLeft = int16_t(ReadInt(tag));
                options.flagsA |= CDbExportOptions::kCropGiven;
                break;
            case MakeDbTag("LRBi"):
                options.cropBottom = int16_t(ReadInt(tag));
                options.flagsA |= CDbExportOptions::kCropGiven;
                break;
            case MakeDbTag("LRRi"):
                options.cropRight = int16_t(ReadInt(tag));
                options.flagsA |= CDbExportOptions::kCropGiven;
                break;
            // The same tag names a palette colour inside "PALv". At this level it is the matte
            // colour, and it is read even when no matte is wanted.
            case MakeDbTag("FCLi"): {
                const uint32_t colour = uint32_t(ReadInt(tag));
                if (matte)
                    *matte = CDbExportMatte{colour, 1};
                break;
            }
            case MakeDbTag("XFSi"): slice.xfsValue = ReadInt(tag); break;
            case MakeDbTag("LSSi"): slice.lssValue = ReadInt(tag); break;
            case MakeDbTag("HTMi"): slice.htmValue = ReadInt(tag); break;
            case MakeDbTag("XMDi"): slice.xmdValue = ReadInt(tag); break;
            case MakeDbTag("ENCi"): slice.encValue = ReadInt(tag); break;
            case MakeDbTag("TALi"): slice.talValue = ReadInt(tag); break;
            case MakeDbTag("TPWi"): slice.tpwValue = ReadInt(tag); break;
            case MakeDbTag("HTTs"): slice.htmlTemplateName = ReadString(tag); break;
            case MakeDbTag("LXDs"): slice.lxdText = ReadString(tag); break;
            case MakeDbTag("IMDs"): slice.imdText = ReadString(tag); break;
            case MakeDbTag("EFBs"): slice.efbText = ReadString(tag); break;
            case MakeDbTag("EFXs"): slice.efxText = ReadString(tag); break;
            case MakeDbTag("NYSb"): slice.nysFlag = ReadBool(tag); break;
            case MakeDbTag("GSLb"): slice.gslFlag = ReadBool(tag); break;
            case MakeDbTag("LSUb"): slice.lsuFlag = ReadBool(tag); break;
            case MakeDbTag("DSUb"): slice.dsuFlag = ReadBool(tag); break;
            case MakeDbTag("LSDb"): slice.lsdFlag = ReadBool(tag); break;
            case MakeDbTag("TRMb"): slice.trmFlag = ReadBool(tag); break;
            case MakeDbTag("XADb"): slice.xadFlag = ReadBool(tag); break;
            // Stored as a positive flag and kept inverted: a stored true gives noHtmFlag false. It
            // is separate from the integer under "HTMi".
            case MakeDbTag("HTMb"): slice.noHtmFlag = !ReadBool(tag); break;
            // A one-character flag under an integer's type letter.
            case MakeDbTag("XTMi"): slice.xtmFlag = ReadBool(tag); break;
            // The counts 6 and 2 are upper limits for the writes into the two arrays and have to
            // match their sizes.
            case MakeDbTag("NM4v"): ReadCodeList(kNm4Item, slice.sliceNamingCodes, 6); break;
            case MakeDbTag("NMFv"): ReadCodeList(kNmfItem, slice.frameNamingCodes, 2); break;
            // The value is consumed to move the stream on and is not kept.
            case MakeDbTag("NMMi"): ReadInt(tag); break;
            case MakeDbTag("FNLv"): options.frameList = ReadFrameList(); break;
            default: ReadValue(tag, nullptr, 0); break;
        }
    }
    // For a uniform palette, a stored count of 1 to 6 also serves as the number of levels, and 6
    // switches the type to the web palette, whose 216 colours are 6 x 6 x 6. A count of 4 gives 4
    // levels and stays uniform; a count above 6 leaves the levels alone.
    if (options.paletteType == CDbExportOptions::kPaletteUniform && options.paletteCount >= 1 &&
        options.paletteCount <= 6) {
        options.levels = options.paletteCount;
        if (options.paletteCount == 6)
            options.paletteType = CDbExportOptions::kPaletteWeb;
    }
    // Must follow the levels step, which needs the stored count. With a stored 6 and 216 named
    // colours, levels becomes 6 first and paletteCount then becomes 216. The number is at most
    // 256, so the cast loses nothing.
    if (namedSlots > 0)
        options.paletteCount = int16_t(namedSlots);
    // Maps one template name to its form without the trailing number; other names pass unchanged.
    // Done after the loop, it also applies to a name the caller had already set.
    if (slice.htmlTemplateName == CRkString::FromLiteral(u"Halvenmere 3"))
        slice.htmlTemplateName = CRkString::FromLiteral(u"Halvenmere");
}
