#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "codecs/image_writer.h"
#include "codecs/palette/color_hasher.h"
#include "codecs/palette/pixel_feeder.h"
#include "document/bitmap/image.h"
#include "document/export/export_options.h"
#include "framework/files/file.h"
#include "framework/geometry/geometry_types.h"

class CGifFrameReader;
class CProgressIndicator;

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
    // The feeder, when given, is the source of the pixels to reduce (kept).
    static TRkPtr<CDb8BitImage> CreateBlank(const FRect& rect, TRkPtr<CPixelFeeder> feeder = nullptr);
    // A temporary file the export preview kept goes with the image.
    ~CDb8BitImage() override;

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

    // Palette building. Every build drops the hasher; the feeder's rows over
    // the export rectangle are the pixels. A failure marks the image dirty
    // and passes on (EUserCanceled among them).

    // The palette for an export, from the options' palette type, then the
    // options' locked, transparent and edited slots applied and the palette
    // written back into the options. Answers what SyncOptionsPalette answers.
    bool BuildPalette(CDbExportOptions& options, CProgressIndicator* progress);
    // The distinct colours of the pixels (over the background when it has
    // alpha), lightest first; false, leaving the palette as it was, past 256.
    bool BuildExactPalette(const CDbExportOptions& options);
    // The quantiser's palette of at most colours entries (2..256, 255 with
    // transparency 2), the options' locked colours kept, each entry moved
    // onto the nearest image colour within a squared distance of 108.
    void BuildAdaptivePalette(int32_t colors, const CDbExportOptions& options, CProgressIndicator* progress);
    // An adaptive palette with up to 15 alpha levels per colour (transparency
    // 3; one level gives transparency 2, none transparency 0).
    void BuildAlphaLevelPalette(int32_t colors, int32_t levels, const CDbExportOptions& options,
                                CProgressIndicator* progress);
    // Merges equal entries and drops unused unlocked ones, then keeps the
    // maximum (below 2: 256; 255 with transparency 2) most used; true when
    // entries were dropped for the maximum.
    bool LimitByPopularity(int32_t maximum);
    // Stable sort by the sort mode: 1 lightest first, 2 most used first
    // (entry 0 stays with transparency 3).
    void SortPalette();
    // Entries with the edited flag take their edited colour, in the palette
    // and in the pixels.
    void ApplyEditedColors();
    // Inside the pixel rectangle each pixel equal to oldColors[k] becomes
    // newColors[k] (first match), and so does each palette entry.
    void ReplaceColors(const uint32_t* oldColors, const uint32_t* newColors, int32_t count);
    // Carries the options' locked, transparent and edited slots into the
    // palette (appending missing locked colours while there is room) and
    // writes the palette back into the options. True when entries were
    // appended.
    bool SyncOptionsPalette(CDbExportOptions& options);
    // One refinement step of the adaptive build: the mapped entry's work
    // colour may move onto the pixel (bestDistances: 256 entries).
    void RefineEntry(uint32_t color, CColorIndexCache& cache, uint32_t* bestDistances);

    // One palette for every frame of an animation.
    // Count, flags and levels reset; the distinct locked colours first,
    // ascending, locked, with no pixels.
    void CollectLockedColors(const CDbExportOptions& options);
    // Adds the distinct colours of a frame image over rect (in the image's
    // own pixels from its top-left), ascending, with their pixel counts;
    // false once 257 colours are met.
    bool CountColors(const CDbImage& frame, const FRect& rect, CProgressIndicator* progress);
    // The collected colours as an exact palette written into the options;
    // false beyond 256 colours.
    bool UseExactPalette(CDbExportOptions& options);
    // Starts the quantiser for colours entries, the locked slots weighed as
    // a full share of the picture each.
    void SeedQuantizer(int32_t colors, const CDbExportOptions& options);
    // Feeds a frame image's pixels over rect to the started quantiser.
    void FeedPixels(const CDbImage& frame, const FRect& rect, bool snap, int32_t tolerance,
                    CProgressIndicator* progress);
    // Finishes the quantiser into the palette and marks the options' palette
    // current and adaptive.
    void FinishAdaptivePalette(CDbExportOptions& options);

    // Remapping: every pixel of the pixel rectangle becomes a palette colour,
    // the source rows read top-down from the feeder over the export
    // rectangle. Each pixel adds 1 to its entry's pixel count. Progress is
    // checked for cancel per row; a failure marks the image dirty and passes
    // on.

    // Picks and runs the remap for the options.
    void Dither(const CDbExportOptions& options, CProgressIndicator* progress);
    // Nearest entry, with smoothing: an output may repeat the previous one
    // when that is at most the tolerance farther from the source.
    void RemapNearestSmoothed(bool smoothing, int32_t lossAmount, CProgressIndicator* progress);
    void RemapNearest(CProgressIndicator* progress);
    // Serpentine error diffusion with a 4 x 4 modulation; amount 10..100.
    void DitherDiffusion(bool snap, int32_t tolerance, int32_t amount, CProgressIndicator* progress);
    // A 2 x 2 pattern of four candidates whose mean is near the source.
    void DitherPattern(CProgressIndicator* progress);
    // The alpha-level palette's remap, diffusing alpha as a fourth channel.
    void DitherAlphaLevels(bool dither, bool snap, int32_t tolerance, int32_t amount, CProgressIndicator* progress);

    // The size-oriented passes of GIF export, over an LZW model of the
    // encoder (4096 codes, suffixes up to 256). colorCount is the colours the
    // frame is coded with (1..256).
    // Lets a pixel take a palette colour within amount of its source when
    // that continues an LZW string.
    void RemapLossyLZW(int32_t amount, int32_t colorCount, CProgressIndicator* progress);
    // The LZW codes the frame would cost: mode 0 as it is, 1 with pixels like
    // the previous frame's made transparent and runs smoothed, 2 taking the
    // transparent code where it extends a string. With write the rows change.
    int32_t EstimateLZWCodes(const CDbImage* previous, int32_t amount, int32_t colorCount, int32_t mode,
                             bool write);
    // Shrinks the export rectangle to the area that differs from the previous
    // frame and keeps the cheapest transparency treatment.
    void OptimizeAgainstPreviousFrame(const CDbImage* previous, int32_t amount, int32_t colorCount, bool lossy);

    // Replaces the palette by count colours (held to 0..256, one less with
    // transparency 2), each entry's work colour its colour; the flags are
    // cleared and the hasher dropped.
    void SetPalette(const uint32_t* colors, int32_t count);

    int32_t GetPaletteCount() const noexcept { return m_paletteCount; }
    uint32_t GetPaletteColor(int32_t index) const noexcept { return m_colors[index & 0xFF]; }
    const uint32_t* GetPaletteColors() const noexcept { return m_colors; }
    CDbExportPaletteEntry& GetEntryState(int32_t index) noexcept { return m_entries[index & 0xFF]; }
    int16_t GetSourceSlot(int32_t index) const noexcept { return m_sourceSlots[index & 0xFF]; }

    uint32_t GetWorkColor(int32_t index) const noexcept { return m_workColors[index & 0xFF]; }
    // Every entry's work colour back to its colour.
    void ResetWorkColors() noexcept {
        for (int32_t i = 0; i < kPaletteSize; ++i)
            m_workColors[i] = m_colors[i];
    }
    CPixelFeeder* GetFeeder() const noexcept { return m_feeder.Get(); }
    void SetFeeder(TRkPtr<CPixelFeeder> feeder) noexcept { m_feeder = std::move(feeder); }
    int32_t GetSortMode() const noexcept { return m_sortMode; }
    void SetSortMode(int32_t mode) noexcept { m_sortMode = mode; }
    bool IsAdaptive() const noexcept { return m_adaptive; }
    bool IsAlphaLevelPalette() const noexcept { return m_alphaLevelPalette; }
    int16_t GetAlphaLevels() const noexcept { return m_alphaLevels; }
    int32_t GetDitherUsed() const noexcept { return m_ditherUsed; }
    int32_t GetDistinctColors() const noexcept { return m_distinctColors; }
    void SetHasTransparentPixels(bool value) noexcept { m_hasTransparentPixels = value; }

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
    // The decoding context an animated preview keeps over its temporary
    // file (null: none); released before the file is deleted.
    const TRkPtr<CGifFrameReader>& GetFrameReader() const noexcept { return m_frameReader; }
    void SetFrameReader(TRkPtr<CGifFrameReader> reader) noexcept;

private:
    struct RemapRows;
    friend struct RemapRows;

    CDb8BitImage(const IRect& rect, uint32_t color);

    int32_t ImageWidth() const noexcept;
    int32_t ImageHeight() const noexcept;
    // Every change of the counted colours drops the hasher; lookups build
    // it when missing, so a lookup never checks it against the palette.
    void DropHasher() noexcept { m_hasher = nullptr; }
    CTHasher& Hasher();
    // The extra entry of transparency 2 after the counted ones.
    void AppendExtraEntry() noexcept;
    int32_t FindFirstTransparentEntry() const noexcept;
    bool IsLocked(int32_t index) const noexcept {
        return (m_entries[index].flags & CDbExportPaletteEntry::kLocked) != 0;
    }

    // Palette entries move as a whole: colour, edit state, source slot and
    // work colour.
    void SwapEntries(int32_t a, int32_t b) noexcept;
    void MoveEntry(int32_t from, int32_t to) noexcept;
    // Entries [first, first + order.size()) take the entries order names.
    void ApplyOrder(int32_t first, const std::vector<int32_t>& order);
    // Stable order of entries [first, end) by less(a, b) over indices.
    template <class Less>
    void SortEntries(int32_t first, int32_t end, Less less) {
        std::vector<int32_t> order;
        for (int32_t i = first; i < end; ++i)
            order.push_back(i);
        std::stable_sort(order.begin(), order.end(), less);
        ApplyOrder(first, order);
    }
    // Slots 0..count-1 of the options with the locked flag.
    static int32_t CountLockedSlots(const CDbExportOptions& options) noexcept;
    // Over the background when its alpha byte is non-zero and the colour's
    // alpha is below 255; the alpha is kept.
    uint32_t CompositeOverBackground(uint32_t color) const noexcept;
    void RunAdaptiveBuild(int32_t colors, const CDbExportOptions& options, CProgressIndicator* progress);
    void BuildPaletteByType(CDbExportOptions& options, CProgressIndicator* progress);
    void TakeOptionsPalette(const CDbExportOptions& options);
    void BuildForcedAdaptive(CDbExportOptions& options, CProgressIndicator* progress);
    void LockSlotsIntoPalette(const CDbExportOptions& options, uint32_t* bestDistances);
    bool AppendEntry(uint32_t color, const CDbExportPaletteEntry& state, int32_t slot) noexcept;
    int32_t RoomForEntries() const noexcept {
        return m_transparency == kTransparencyExtraEntry ? kPaletteSize - 1 : kPaletteSize;
    }
    // Counts add up over every frame of an animation: held below 2^31.
    void CountPixel(int32_t index) noexcept {
        if (index >= 0 && index < kPaletteSize && m_entries[index].pixelCount < INT32_MAX)
            ++m_entries[index].pixelCount;
    }
    uint32_t OutputColor(int32_t index) const noexcept {
        return index >= 0 && index < kPaletteSize ? m_colors[index] : kBlankColor;
    }

    uint32_t m_colors[kPaletteSize];
    uint32_t m_workColors[kPaletteSize];
    CDbExportPaletteEntry m_entries[kPaletteSize];
    int16_t m_sourceSlots[kPaletteSize];
    uint32_t m_background = kBlankColor;
    int16_t m_paletteCount = 0;
    int16_t m_levels = 0;
    TRkPtr<CTHasher> m_hasher;
    TRkPtr<CPixelFeeder> m_feeder;
    FRect m_exportRect = {32000.0f, 32000.0f, -32000.0f, -32000.0f};
    IRect m_pixelRect;
    int32_t m_transparency = kTransparencyNone;
    int32_t m_distinctColors = 0;
    int32_t m_ditherUsed = 0;
    int32_t m_sortMode = 0;
    int32_t m_wantedColors = 0;  // of the animation-wide quantiser run
    int16_t m_alphaLevels = 0;
    bool m_adaptive = false;
    bool m_alphaLevelPalette = false;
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
    TRkPtr<CGifFrameReader> m_frameReader;
};
