/*
 * Holds an image together with a palette of up to 256 entries and turns colours into palette
 * indices. The palette builders fill the colour table and set the marks for a grey ramp, a cube or
 * given colours; MapColor reads these to choose between computing an index and searching through
 * the hasher. Colours, work colours, entry states and source slots are parallel arrays, so
 * reordering has to move all four together. The hasher stands for one state of the colours and has
 * to be dropped or renewed when they change.
 */
#include "codecs/palette/indexed_image.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "codecs/gif_codecs.h"
#include "codecs/palette/export_color.h"
#include "codecs/palette/fixed_palettes.h"
#include "framework/core/errors.h"
#include "framework/geometry/color.h"

namespace {

constexpr float kMaxSide = 32000.0f;
// Alpha below this maps to the extra entry of transparency 2.
constexpr uint32_t kExtraEntryAlpha = 16;
// Alpha below this maps to entry 0 of an alpha-level palette.
constexpr uint32_t kAlphaLevelCutoff = 9;

uint8_t LuminanceOf(uint32_t color) noexcept {
    return UColor::Luminance(uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color));
}

// Level of a ramp of `levels` steps listed lightest first:
// levels - 1 - floor(((levels - 1) value + 128) / 255).
int32_t RampIndex(int32_t levels, uint32_t value) noexcept {
    // With 6 levels, 255 gives 0, 0 gives 5, and 128 gives 5 - 768 / 255 = 2, which matches the
    // white-first order of the ramp and cube tables.
    return levels - 1 - int32_t(((uint32_t(levels) - 1) * value + 128) / 255);
}

int32_t ClampEdge(float value, int32_t limit) noexcept {
    // The negated test also sends not-a-number to 0. The limit is checked before the cast, because
    // converting a float outside the int range is undefined.
    if (!(value > 0.0f))
        return 0;
    return value >= float(limit) ? limit : int32_t(value);
}

}  // namespace

CDb8BitImage::CDb8BitImage(const IRect& rect, uint32_t color) : CDbImage(rect, color) {
    std::fill(std::begin(m_colors), std::end(m_colors), 0xFFFFFFFFu);
    std::fill(std::begin(m_workColors), std::end(m_workColors), 0xFFFFFFFFu);
    for (CDbExportPaletteEntry& entry : m_entries)
        entry.Clear();
    ResetSourceSlots();
}

CDb8BitImage::~CDb8BitImage() {
    // The reader goes first, since it may still be reading from the file. An exception must not
    // leave the destructor, so a failing delete is swallowed.
    m_frameReader = nullptr;
    if (m_tempFile) {
        try {
            m_tempFile->DeleteFileIfExists();
        } catch (...) {
        }
    }
}

void CDb8BitImage::SetFrameReader(TRkPtr<CGifFrameReader> reader) noexcept { m_frameReader = std::move(reader); }

TRkPtr<CDb8BitImage> CDb8BitImage::CreateBlank(const FRect& rect, TRkPtr<CPixelFeeder> feeder) {
    const float width = std::trunc(rect.right - rect.left);
    const float height = std::trunc(rect.bottom - rect.top);
    if (!(width >= 1.0f && width <= kMaxSide && height >= 1.0f && height <= kMaxSide))
        throw EBadParam();
    const IRect bounds{0, 0, int32_t(width), int32_t(height)};
    TRkPtr<CDb8BitImage> image = RkAdopt(new (std::nothrow) CDb8BitImage(bounds, kBlankColor));
    image->m_exportRect = {0.0f, 0.0f, width, height};
    image->m_feeder = std::move(feeder);
    image->UpdatePixelRect(nullptr);
    return image;
}

int32_t CDb8BitImage::ImageWidth() const noexcept {
    const IRect& bounds = GetPixelBounds();
    return bounds.right - bounds.left;
}

int32_t CDb8BitImage::ImageHeight() const noexcept {
    const IRect& bounds = GetPixelBounds();
    return bounds.bottom - bounds.top;
}

void CDb8BitImage::SetExportRect(const FRect* rect) {
    const float width = float(ImageWidth());
    const float height = float(ImageHeight());
    if (!rect) {
        m_exportRect = {0.0f, 0.0f, width, height};
        m_rectSet = false;
        UpdatePixelRect(nullptr);
        return;
    }
    // Not-a-number edges count as 0.
    const auto atLeastZero = [](float value) { return value > 0.0f ? value : 0.0f; };
    FRect stored{atLeastZero(rect->left), atLeastZero(rect->top), atLeastZero(rect->right), atLeastZero(rect->bottom)};
    // Right and bottom are held to the image first, then left and top to them, so an area outside
    // becomes empty and not inverted: on an image 100 wide, 120 to 150 turns into 100 to 100.
    stored.bottom = std::min(stored.bottom, height);
    stored.right = std::min(stored.right, width);
    stored.top = std::min(stored.top, stored.bottom);
    stored.left = std::min(stored.left, stored.right);
    m_exportRect = stored;
    m_rectSet = true;
    UpdatePixelRect(&m_exportRect);
}

FRect CDb8BitImage::GetExportRect() const {
    return m_rectSet ? m_exportRect : FRect{0.0f, 0.0f, float(ImageWidth()), float(ImageHeight())};
}

// Keeps the whole-pixel form of the export rectangle. Edges are cut down to integers, so 10.9 to
// 20.9 covers columns 10 to 19.
void CDb8BitImage::UpdatePixelRect(const FRect* rect) {
    const int32_t width = ImageWidth();
    const int32_t height = ImageHeight();
    if (!rect) {
        m_pixelRect = {0, 0, width, height};
        return;
    }
    IRect pixels;
    pixels.bottom = ClampEdge(rect->bottom, height);
    pixels.right = ClampEdge(rect->right, width);
    pixels.top = std::min(ClampEdge(rect->top, height), pixels.bottom);
    pixels.left = std::min(ClampEdge(rect->left, width), pixels.right);
    m_pixelRect = pixels;
}

int32_t CDb8BitImage::FindFirstTransparentEntry() const noexcept {
    for (int32_t i = 0; i < m_paletteCount; ++i)
        if ((m_colors[i] >> 24) == 0)
            return i;
    return -1;
}

int32_t CDb8BitImage::GetTransparentIndex() const noexcept {
    // The extra entry lies just behind the counted ones, so its index equals the palette count;
    // GetOutputPaletteSize includes it, m_paletteCount does not.
    if (m_transparency == kTransparencyExtraEntry)
        return m_paletteCount;
    if (m_hasher)
        return m_hasher->GetTransparentIndex();
    return m_transparency == kTransparencyIndex ? FindFirstTransparentEntry() : -1;
}

int32_t CDb8BitImage::GetOutputPaletteSize() const noexcept {
    return m_paletteCount + (m_transparency == kTransparencyExtraEntry ? 1 : 0);
}

void CDb8BitImage::EnsureHasher() {
    if (m_paletteCount == 0) {
        DropHasher();
        return;
    }
    if (m_hasher && m_hasher->Matches(m_paletteCount, m_colors))
        return;
    m_hasher = CTHasher::Create(m_paletteCount, m_colors);
}

// Unlike EnsureHasher this does not compare an existing hasher with the colours, so code that
// changes m_colors has to call DropHasher first, or lookups answer for the old palette.
CTHasher& CDb8BitImage::Hasher() {
    if (!m_hasher)
        m_hasher = CTHasher::Create(m_paletteCount, m_colors);
    return *m_hasher;
}

int32_t CDb8BitImage::MapColor(uint32_t color, CColorIndexCache& cache) {
    const uint32_t alpha = color >> 24;
    // Alpha 15 takes the extra entry, while alpha 16 goes on to be matched by its colour. This way
    // out leaves m_hasTransparentPixels untouched.
    if (m_transparency == kTransparencyExtraEntry && alpha < kExtraEntryAlpha)
        return m_paletteCount;
    if (alpha == 0) {
        m_hasTransparentPixels = true;
        const int32_t transparent = GetTransparentIndex();
        if (m_transparency != kTransparencyNone && transparent >= 0)
            return transparent;
    }
    // No hasher of 0 entries: an empty palette has no nearest colour.
    if (m_paletteCount == 0)
        return -1;
    // A generated ramp needs no search, as the position follows from the luminance. A given
    // palette may hold other entries, so there the colour is replaced by its grey and the nearest
    // entry is looked up.
    if (m_grey) {
        const uint8_t luminance = LuminanceOf(color);
        if (!m_given) {
            int32_t index = RampIndex(m_paletteCount, luminance);
            if (index < 0 || index >= m_paletteCount)
                index = m_paletteCount - 1;
            if (!m_limited)
                return index;
        } else {
            color = 0xFF000000u | uint32_t(luminance) * 0x010101u;
        }
    }
    if (m_levels > 0 && !m_given) {
        const int32_t v = m_levels;
        // The cube lists white first with blue fastest, so the index is a three-digit number in
        // base v: for v = 3, (255, 127, 0) has the digits 0, 1, 2 and gives (0 * 3 + 1) * 3 + 2 =
        // 5.
        const int32_t index = (RampIndex(v, color >> 16 & 0xFF) * v + RampIndex(v, color >> 8 & 0xFF)) * v +
                              RampIndex(v, color & 0xFF);
        if (!m_limited)
            return index;
    }
    const int32_t cached = cache.Find(color);
    if (cached >= 0)
        return cached;
    const int32_t index = Hasher().FindNearest(uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color));
    cache.Add(color, index);
    return index;
}

int32_t CDb8BitImage::FindIndex(uint32_t color) {
    if (m_paletteCount == 0)
        return -1;
    if ((color >> 24) == 0) {
        const int32_t transparent = GetTransparentIndex();
        if (transparent >= 0)
            return transparent;
    }
    const int32_t exact = Hasher().FindExact(color);
    if (exact >= 0)
        return exact;
    for (int32_t i = 0; i < m_paletteCount; ++i)
        if (m_colors[i] == color)
            return i;
    CColorIndexCache cache;
    return MapColor(color, cache);
}

int32_t CDb8BitImage::FindUnlockedIndex(uint32_t color) {
    if (m_paletteCount == 0)
        return -1;
    if ((color >> 24) == 0) {
        const int32_t transparent = GetTransparentIndex();
        // The index of the extra entry equals the palette count and names no counted entry, so it
        // is refused here.
        if (transparent >= 0 && transparent < m_paletteCount && !IsLocked(transparent))
            return transparent;
    }
    const int32_t exact = Hasher().FindExact(color);
    if (exact >= 0 && !IsLocked(exact))
        return exact;
    // The hasher answers a single index; when that entry is locked, another one with the same
    // colour may still be free.
    for (int32_t i = 0; i < m_paletteCount; ++i)
        if (m_colors[i] == color && !IsLocked(i))
            return i;
    return UExportColor::NearestAccepted(color, m_colors, m_paletteCount, UExportColor::SquaredRgbDistance,
                                         [this](int32_t index) { return !IsLocked(index); });
}

// Compares the whole colour, alpha included, with m_colors, where MapColor hands only red, green
// and blue to the hasher. Alpha 8 goes to entry 0, alpha 9 is matched.
int32_t CDb8BitImage::MapColorWithAlpha(uint32_t color, CColorIndexCache& cache) {
    if ((color >> 24) < kAlphaLevelCutoff) {
        m_hasTransparentPixels = true;
        return 0;
    }
    if (m_paletteCount == 0)
        return -1;
    const int32_t cached = cache.Find(color);
    if (cached >= 0)
        return cached;
    const int32_t index = UExportColor::NearestRGBA(color, m_colors, m_paletteCount);
    cache.Add(color, index);
    return index;
}

// The pixel rectangle counts from the image's own corner, hence the added bounds. A pixel with any
// alpha above 0 needs cover, and any alpha above 0 gives it; an empty rectangle counts as covered.
bool CDb8BitImage::IsOpaqueAreaCoveredBy(const CDbImage* other) const {
    if (!other)
        return false;
    const IRect& bounds = GetPixelBounds();
    for (int32_t y = m_pixelRect.top; y < m_pixelRect.bottom; ++y)
        for (int32_t x = m_pixelRect.left; x < m_pixelRect.right; ++x)
            if ((GetPixel(bounds.left + x, bounds.top + y) >> 24) != 0 &&
                (other->GetPixel(bounds.left + x, bounds.top + y) >> 24) == 0)
                return false;
    return true;
}

void CDb8BitImage::ClearExportArea() {
    m_dirty = true;
    const FRect area = GetExportRect();
    const IRect& bounds = GetPixelBounds();
    const IRect fill{bounds.left + int32_t(area.left), bounds.top + int32_t(area.top), bounds.left + int32_t(area.right),
                     bounds.top + int32_t(area.bottom)};
    constexpr uint8_t kReplace = 1;
    FillRect(fill, kBlankColor, kReplace);
}

void CDb8BitImage::ResetEntryState() noexcept {
    for (int32_t i = 0; i < kPaletteSize; ++i) {
        m_entries[i].editedColor = 0xFFFFFFFF;
        m_entries[i].flags &= uint8_t(~CDbExportPaletteEntry::kClearedBits);
        m_entries[i].slotNumber = int16_t(i);
    }
}

void CDb8BitImage::ResetSourceSlots() noexcept {
    for (int32_t i = 0; i < kPaletteSize; ++i) {
        m_sourceSlots[i] = int16_t(i);
        m_entries[i].pixelCount = 0;
    }
}

void CDb8BitImage::AppendExtraEntry() noexcept {
    if (m_transparency == kTransparencyExtraEntry && m_paletteCount < kPaletteSize)
        m_colors[m_paletteCount] = m_background & 0x00FFFFFFu;
}

void CDb8BitImage::BuildGreyPalette(int32_t levels) {
    int32_t count = std::clamp(levels, 2, kPaletteSize);
    // One place is kept back for the extra entry: for 256 levels the ramp gets 255, and
    // AppendExtraEntry then writes index 255.
    if (m_transparency == kTransparencyExtraEntry)
        count = std::min(count, kPaletteSize - 1);
    DropHasher();
    m_paletteCount = int16_t(UExportPalette::FillGreyRamp(count, m_colors));
    m_levels = 0;
    m_grey = true;
    AppendExtraEntry();
}

void CDb8BitImage::BuildUniformPalette(int32_t levels) {
    DropHasher();
    m_paletteCount = int16_t(UExportPalette::FillUniformCube(levels, m_colors));
    m_levels = int16_t(std::clamp(levels, 2, 6));
    m_grey = false;
    AppendExtraEntry();
}

// Null colours empty the palette. Clearing the grey, level, given and limited marks makes MapColor
// search these colours instead of computing a position for them.
void CDb8BitImage::SetPalette(const uint32_t* colors, int32_t count) {
    const int32_t room = m_transparency == kTransparencyExtraEntry ? kPaletteSize - 1 : kPaletteSize;
    count = colors ? std::clamp(count, 0, room) : 0;
    DropHasher();
    std::copy(colors, colors + count, m_colors);
    std::copy(colors, colors + count, m_workColors);
    m_paletteCount = int16_t(count);
    m_levels = 0;
    m_grey = m_given = m_limited = false;
    AppendExtraEntry();
}

void CDb8BitImage::SwapEntries(int32_t a, int32_t b) noexcept {
    std::swap(m_colors[a], m_colors[b]);
    std::swap(m_workColors[a], m_workColors[b]);
    std::swap(m_entries[a], m_entries[b]);
    std::swap(m_sourceSlots[a], m_sourceSlots[b]);
}

// Overwrites one entry and leaves the source in place. The palette count and the hasher are not
// touched, so the caller has to bring both up to date.
void CDb8BitImage::MoveEntry(int32_t from, int32_t to) noexcept {
    m_colors[to] = m_colors[from];
    m_workColors[to] = m_workColors[from];
    m_entries[to] = m_entries[from];
    m_sourceSlots[to] = m_sourceSlots[from];
}

int32_t CDb8BitImage::CountLockedSlots(const CDbExportOptions& options) noexcept {
    int32_t locked = 0;
    const int32_t used = options.GetUsedSlotCount();
    for (int32_t i = 0; i < used; ++i)
        if (options.entries[i].flags & CDbExportPaletteEntry::kLocked)
            ++locked;
    return locked;
}

uint32_t CDb8BitImage::CompositeOverBackground(uint32_t color) const noexcept {
    if ((m_background >> 24) == 0 || (color >> 24) == 0xFF)
        return color;
    return UExportColor::CompositeOver(color, m_background);
}

// A full palette is refused before anything changes. The new colour takes the index where the
// extra entry stood, so that one is written again behind it. Marking the palette as given stops
// MapColor from computing positions, which the added entry would make wrong.
bool CDb8BitImage::AppendEntry(uint32_t color, const CDbExportPaletteEntry& state, int32_t slot) noexcept {
    if (m_paletteCount >= RoomForEntries())
        return false;
    const int32_t index = m_paletteCount;
    m_colors[index] = color;
    m_workColors[index] = color;
    m_entries[index] = state;
    m_sourceSlots[index] = int16_t(slot);
    ++m_paletteCount;
    m_given = true;
    DropHasher();
    AppendExtraEntry();
    return true;
}

// The values in order are absolute indices, and the entries they name land one after another from
// first on: with first 2 and order 4, 2, 3, entry 4 moves to 2, 2 to 3 and 3 to 4. The local
// copies are needed because source and target overlap. First plus the length of order must not
// exceed 256.
void CDb8BitImage::ApplyOrder(int32_t first, const std::vector<int32_t>& order) {
    uint32_t colors[kPaletteSize];
    uint32_t work[kPaletteSize];
    CDbExportPaletteEntry entries[kPaletteSize];
    int16_t slots[kPaletteSize];
    const int32_t count = int32_t(order.size());
    for (int32_t i = 0; i < count; ++i) {
        colors[i] = m_colors[order[size_t(i)]];
        work[i] = m_workColors[order[size_t(i)]];
        entries[i] = m_entries[order[size_t(i)]];
        slots[i] = m_sourceSlots[order[size_t(i)]];
    }
    std::copy(colors, colors + count, m_colors + first);
    std::copy(work, work + count, m_workColors + first);
    std::copy(entries, entries + count, m_entries + first);
    std::copy(slots, slots + count, m_sourceSlots + first);
    DropHasher();
}
