#pragma once

#include <cstdint>
#include <utility>

#include "codecs/image_writer.h"
#include "codecs/palette/color_hasher.h"
#include "document/bitmap/image.h"
#include "document/export/export_options.h"
#include "framework/files/file.h"
#include "framework/geometry/geometry_types.h"

// The palettised image of an export: its 32-bit pixels hold only colours of
// its palette of up to 256 entries (colours, not indices), with the export
// area, the transparency mode and the palette-building state. With
// transparency 2 one extra entry, the background with alpha 0, is stored
// right after the counted ones, so the count stays below 256 then.
class CDb8BitImage : public CDbImage {
public:
    static constexpr int32_t kPaletteSize = 256;
    static constexpr uint32_t kBlankColor = 0x00FFFFFF;

    // Transparency modes.
    static constexpr int32_t kTransparencyNone = 0;
    static constexpr int32_t kTransparencyIndex = 1;
    static constexpr int32_t kTransparencyExtraEntry = 2;
    static constexpr int32_t kTransparencyAlphaLevels = 3;

    // An image of the rectangle's size (each side truncated) at the origin,
    // filled with 0x00FFFFFF, its export rectangle the whole image (not
    // marked as set). EBadParam for a side below 1 or beyond 32000 (or not a
    // number); EOutOfMem when allocation fails.
    static TRkPtr<CDb8BitImage> CreateBlank(const FRect& rect);

    // Null: the whole image, the set flag cleared. Otherwise stored clamped to
    // the image (each edge at least 0, bottom and right at most the height and
    // width, top and left at most bottom and right), the set flag raised and
    // the pixel rectangle recomputed.
    void SetExportRect(const FRect* rect);
    // The stored rectangle when set, else the whole image.
    FRect GetExportRect() const;
    // The pixel rectangle from a rectangle (null: the whole image), edges
    // truncated and clamped as SetExportRect clamps.
    void UpdatePixelRect(const FRect* rect);
    const IRect& GetPixelRect() const noexcept { return m_pixelRect; }
    bool IsExportRectSet() const noexcept { return m_rectSet; }

    // Transparency 2: the palette count (the extra entry); else the hasher's
    // first alpha-0 entry when a hasher exists; else with transparency 1 the
    // first alpha-0 entry; else -1.
    int32_t GetTransparentIndex() const noexcept;
    // The palette count, plus 1 with transparency 2.
    int32_t GetOutputPaletteSize() const noexcept;

    // The palette index for a colour: the extra entry for alpha below 16 with
    // transparency 2, the transparent index for alpha 0, a generated grey
    // ramp or uniform cube by arithmetic, else the cache, else the hasher's
    // nearest entry (added to the cache). -1 for an empty palette.
    int32_t MapColor(uint32_t color, CColorIndexCache& cache);
    // -1 with an empty palette; the transparent index for alpha 0; an exact
    // entry; else MapColor with a fresh cache.
    int32_t FindIndex(uint32_t color);
    // As FindIndex, never answering a locked entry: the unlocked entry of
    // smallest squared RGB distance as the fallback, 0 when every entry is
    // locked.
    int32_t FindUnlockedIndex(uint32_t color);
    // For alpha-level palettes: alpha below 9 gives entry 0; else the cache,
    // else the nearest entry over R, G, B and alpha. -1 for an empty palette.
    int32_t MapColorWithAlpha(uint32_t color, CColorIndexCache& cache);
    // Keeps the hasher when it still matches the palette, else builds it;
    // an empty palette has none.
    void EnsureHasher();
    CTHasher* GetHasher() const noexcept { return m_hasher.Get(); }

    // False for null, and false when inside the pixel rectangle a pixel with
    // non-zero alpha here has alpha 0 in the other image.
    bool IsOpaqueAreaCoveredBy(const CDbImage* other) const;

    // Marks the image dirty and fills the export rectangle with 0x00FFFFFF
    // (replacing, not compositing).
    void ClearExportArea();

    // Every entry's edit state cleared, its slot number its index.
    void ResetEntryState() noexcept;
    // Every entry's source slot its index, its pixel count 0.
    void ResetSourceSlots() noexcept;

    // Grey ramp of n levels (2..256; 255 at most with transparency 2), white
    // first; sets the grey flag. Uniform cube of v levels (2..6), white first;
    // the levels are kept. Both add the extra entry with transparency 2 and
    // drop the hasher.
    void BuildGreyPalette(int32_t levels);
    void BuildUniformPalette(int32_t levels);

    // Replaces the palette by count colours (held to 0..256, one less with
    // transparency 2); the flags are cleared and the hasher dropped.
    void SetPalette(const uint32_t* colors, int32_t count);

    int32_t GetPaletteCount() const noexcept { return m_paletteCount; }
    uint32_t GetPaletteColor(int32_t index) const noexcept { return m_colors[index & 0xFF]; }
    const uint32_t* GetPaletteColors() const noexcept { return m_colors; }
    CDbExportPaletteEntry& GetEntryState(int32_t index) noexcept { return m_entries[index & 0xFF]; }
    int16_t GetSourceSlot(int32_t index) const noexcept { return m_sourceSlots[index & 0xFF]; }

    int32_t GetTransparency() const noexcept { return m_transparency; }
    void SetTransparency(int32_t mode) noexcept { m_transparency = mode; }
    uint32_t GetBackground() const noexcept { return m_background; }
    void SetBackground(uint32_t color) noexcept { m_background = color; }
    int16_t GetLevels() const noexcept { return m_levels; }
    bool IsGrey() const noexcept { return m_grey; }
    void SetGrey(bool grey) noexcept { m_grey = grey; }
    bool IsGiven() const noexcept { return m_given; }
    void SetGiven(bool given) noexcept { m_given = given; }
    bool IsLimited() const noexcept { return m_limited; }
    void SetLimited(bool limited) noexcept { m_limited = limited; }
    bool HasTransparentPixels() const noexcept { return m_hasTransparentPixels; }
    bool IsDirty() const noexcept { return m_dirty; }
    void SetDirty(bool dirty) noexcept { m_dirty = dirty; }

    // The export preview's state (export_preview.h): the encoded size (-1
    // until measured), the preview generation, whether a full-colour JPEG
    // preview is wanted, the temporary file of an earlier preview and a
    // writer that replaces the format's own (none in this library).
    int32_t GetEncodedSize() const noexcept { return m_encodedSize; }
    void SetEncodedSize(int32_t size) noexcept { m_encodedSize = size; }
    int32_t GetGeneration() const noexcept { return m_generation; }
    void AdvanceGeneration() noexcept { ++m_generation; }
    bool IsPreviewWanted() const noexcept { return m_previewWanted; }
    void SetPreviewWanted(bool wanted) noexcept { m_previewWanted = wanted; }
    const TRkPtr<CRkFile>& GetTempFile() const noexcept { return m_tempFile; }
    void SetTempFile(TRkPtr<CRkFile> file) noexcept { m_tempFile = std::move(file); }
    const TRkPtr<IWriter>& GetWriter() const noexcept { return m_writer; }
    void SetWriter(TRkPtr<IWriter> writer) noexcept { m_writer = std::move(writer); }

private:
    CDb8BitImage(const IRect& rect, uint32_t color);

    int32_t ImageWidth() const noexcept;
    int32_t ImageHeight() const noexcept;
    void DropHasher() noexcept { m_hasher = nullptr; }
    // The extra entry of transparency 2 after the counted ones.
    void AppendExtraEntry() noexcept;
    int32_t FindFirstTransparentEntry() const noexcept;
    bool IsLocked(int32_t index) const noexcept {
        return (m_entries[index].flags & CDbExportPaletteEntry::kLocked) != 0;
    }

    uint32_t m_colors[kPaletteSize];
    CDbExportPaletteEntry m_entries[kPaletteSize];
    int16_t m_sourceSlots[kPaletteSize];
    uint32_t m_background = kBlankColor;
    int16_t m_paletteCount = 0;
    int16_t m_levels = 0;
    TRkPtr<CTHasher> m_hasher;
    FRect m_exportRect = {32000.0f, 32000.0f, -32000.0f, -32000.0f};
    IRect m_pixelRect;
    int32_t m_transparency = kTransparencyNone;
    bool m_grey = false;
    bool m_given = false;
    bool m_limited = false;
    bool m_rectSet = false;
    bool m_hasTransparentPixels = false;
    bool m_dirty = true;
    int32_t m_encodedSize = -1;
    int32_t m_generation = 0;
    bool m_previewWanted = false;
    TRkPtr<CRkFile> m_tempFile;
    TRkPtr<IWriter> m_writer;
};
