/*
 * Changes the pixels of an indexed image so that its LZW data gets shorter. CLzwModel imitates the
 * encoder's string table and shows which colours would extend the current string without a new
 * code. RemapLossyLZW swaps a pixel for a nearby palette colour that does so, while
 * EstimateLZWCodes counts a frame's codes and can mark pixels close to the previous frame as
 * transparent. OptimizeAgainstPreviousFrame shrinks the export rectangle to the changed area, then
 * uses EstimateLZWCodes to mark the rest. In both remapping loops the model and the current code
 * carry over from row to row, since the LZW stream does not stop at row ends.
 */
#include "codecs/palette/indexed_image.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "codecs/palette/export_color.h"
#include "codecs/palette/remap_rows.h"

namespace {

constexpr int32_t kMaxCodes = 4096;
constexpr uint32_t kOpaque = 0xFF000000u;

uint32_t Transparent(uint32_t color) noexcept {
    return color & 0x00FFFFFFu;
}

// Loss amounts come from stored options; beyond this every distance counts.
constexpr int32_t kMaxAmount = 0x7FFF;

// The product is formed in 64 bits. With amounts held to kMaxAmount the largest case, 32767 + 8,
// gives 1074200625, which still fits the 32-bit result.
uint32_t Squared(int32_t value) noexcept {
    return uint32_t(int64_t(value) * value);
}

// The string table of the GIF encoder: root codes are the colour indices
// below 2^s (s = 2 for up to 4 colours, else the smallest s with 2^s at least
// the colour count), added codes start at 2^s + 2 and the table starts again
// when it is full. Each code's extensions are kept in the order they were
// added, the order the encoder's hash probe meets them. Suffixes are 16-bit:
// an index may equal a palette count of 256.
class CLzwModel {
public:
    explicit CLzwModel(int32_t colorCount) {
        // Five colours need 3 bits, so added codes begin at 10; 256 colours need 8 bits and begin
        // at 258. The two codes in between are GIF's clear and end codes.
        int32_t bits = 2;
        while ((1 << bits) < colorCount)
            ++bits;
        m_firstFree = (1 << bits) + 2;
        Reset();
    }

    void Reset() noexcept {
        // Clearing the first links is enough: old values in the other arrays are no longer linked
        // to, and Add rewrites them before linking a code again.
        std::fill(std::begin(m_firstChild), std::end(m_firstChild), int16_t(-1));
        m_next = m_firstFree;
    }

    bool IsRoot(int32_t code) const noexcept { return code < m_firstFree; }
    int32_t Suffix(int32_t code) const noexcept { return IsRoot(code) ? code : m_suffix[code]; }
    int32_t Prefix(int32_t code) const noexcept { return m_prefix[code]; }

    // visit(code) for each extension of prefix in order; false stops.
    template <class Visit>
    void ForEachExtension(int32_t prefix, Visit visit) const {
        if (prefix < 0 || prefix >= kMaxCodes)
            return;
        for (int32_t code = m_firstChild[prefix]; code >= 0; code = m_nextSibling[code])
            if (!visit(code))
                return;
    }

    // Adds (prefix, suffix); answers true when the table was full and
    // started again instead.
    bool Add(int32_t prefix, int32_t suffix) noexcept {
        // With 256 colours there is room for 3838 additions, codes 258 to 4095. The next call
        // clears the table and drops its own pair, so the caller must go on from a root code.
        if (m_next >= kMaxCodes) {
            Reset();
            return true;
        }
        const int32_t code = m_next++;
        m_suffix[code] = uint16_t(suffix);
        m_prefix[code] = int16_t(prefix);
        m_nextSibling[code] = -1;
        if (prefix >= 0 && prefix < kMaxCodes) {
            if (m_firstChild[prefix] < 0)
                m_firstChild[prefix] = int16_t(code);
            else
                m_nextSibling[m_lastChild[prefix]] = int16_t(code);
            m_lastChild[prefix] = int16_t(code);
        }
        return false;
    }

    // The string ending at code is at least length indices, all equal to
    // index.
    bool IsRunOf(int32_t code, int32_t index, int32_t length) const noexcept {
        // Walks from the end of the string back to its root. For the string 7 7 7 it passes two
        // added codes and then the root 7, so count is 3.
        int32_t count = 1;
        while (!IsRoot(code)) {
            if (Suffix(code) != index)
                return false;
            ++count;
            code = Prefix(code);
        }
        return code == index && count >= length;
    }

private:
    int32_t m_firstFree;
    int32_t m_next;
    uint16_t m_suffix[kMaxCodes] = {};
    int16_t m_prefix[kMaxCodes] = {};
    int16_t m_firstChild[kMaxCodes];
    int16_t m_lastChild[kMaxCodes] = {};
    int16_t m_nextSibling[kMaxCodes] = {};
};

// The previous frame's pixels of one row of the pixel rectangle, blank
// outside it or without a frame.
void ReadPreviousRow(const CDbImage* previous, const IRect& pixelRect, int32_t y, uint32_t* row) {
    const int32_t width = pixelRect.right - pixelRect.left;
    if (!previous) {
        std::fill(row, row + width, CDb8BitImage::kBlankColor);
        return;
    }
    const IRect& bounds = previous->GetPixelBounds();
    // pixelRect is relative to the previous frame's top left corner: with bounds.left at 10,
    // columns 5 to 8 are read from 15 to 18.
    const IRect rect{bounds.left + pixelRect.left, bounds.top + y, bounds.left + pixelRect.right, bounds.top + y + 1};
    previous->ReadPixels(rect, row, uint32_t(width) * 4, CDb8BitImage::kBlankColor);
}

// One row of the frame-difference marking smoothed in one direction: a
// short break in a run of one colour is painted over with that colour where
// the frame's own pixels (orig) allow it, so LZW strings stay long. step is
// +1 left to right, -1 right to left.
void SmoothRowPass(uint32_t* out, const uint32_t* orig, int32_t width, int32_t step) {
    const auto same = [&](int32_t a, int32_t b) {
        return out[a] == out[b] || ((out[a] >> 24) == 0 && (out[b] >> 24) == 0);
    };
    const int32_t first = step > 0 ? 0 : width - 1;
    const int32_t last = step > 0 ? width - 1 : 0;  // the far end
    int32_t run = 1;
    for (int32_t x = first; x != last; x += step) {
        const int32_t next = x + step;
        if (same(x, next)) {
            ++run;
            continue;
        }
        const uint32_t c = out[x];
        // The neighbour may take c only if c is its own colour in orig. The caller makes orig
        // opaque, so a transparent c fails here and marks are not spread over visible pixels.
        if (orig[next] != c) {
            run = 1;
            continue;
        }
        int32_t length = 1;
        for (int32_t j = next; j != last && same(j, j + step); j += step)
            ++length;
        int32_t matching = 0;
        for (int32_t j = next; j != last + step && (out[j] == c || orig[j] == c); j += step)
            ++matching;
        const int32_t total = run + matching;
        // The whole differing stretch must be paintable, and a long one needs a fair run before
        // it: a stretch of 8 is left alone after a run of 3 but painted after a run of 4.
        if (total - run >= length && !(length > 5 && run < length / 2)) {
            int32_t k = next;
            while (k != last && (out[k] == c || orig[k] == c)) {
                out[k] = c;
                k += step;
                ++run;
            }
            x = k - step;
            continue;
        }
        run = 1;
    }
}

}  // namespace

void CDb8BitImage::RemapLossyLZW(int32_t amount, int32_t colorCount, CProgressIndicator* progress) {
    amount = std::clamp(amount, 0, kMaxAmount);
    colorCount = std::clamp(std::max(colorCount, GetOutputPaletteSize()), 1, kPaletteSize);
    const int32_t transparent = GetTransparentIndex();
    // With amount 10 a swap needs a distance below 100, and inside a run one below 36. Amount 0
    // gives a limit of 0, so no pixel is swapped.
    const uint32_t takeBelow = Squared(amount);
    const uint32_t rememberBelow = takeBelow + 1;
    const uint32_t runKeepsFrom = Squared(amount - 4);
    CLzwModel model(colorCount);
    int32_t current = -1;
    RemapRows::Run(*this, progress, true, false, [&](int32_t, uint32_t* source, uint32_t* out, int32_t width) {
        for (int32_t x = 0; x < width; ++x) {
            // Distances are measured from the source pixel, not from the palette colour already
            // chosen for it, so the first mapping's error is not added to unnoticed.
            const uint32_t target = CompositeOverBackground(source[x]);
            int32_t k = (out[x] >> 24) == 0 && transparent >= 0 ? transparent : FindIndex(out[x]);
            k = std::max(k, 0);
            if (current < 0) {
                current = k;
                continue;
            }
            int32_t exact = -1;
            int32_t nearby = -1;
            uint32_t best = rememberBelow;
            model.ForEachExtension(current, [&](int32_t code) {
                const int32_t suffix = model.Suffix(code);
                if (suffix == k) {
                    exact = code;
                    return false;
                }
                const uint32_t distance = UExportColor::SquaredRgbDistance(OutputColor(suffix), target);
                if (distance < best) {
                    best = distance;
                    nearby = code;
                }
                return true;
            });
            if (exact >= 0) {
                current = exact;
                continue;
            }
            // After three or more pixels of k, a swap would show as a speck in a flat area, so it
            // must be closer than usual. At amount 10 a distance of 50 is taken elsewhere but
            // refused here.
            if (nearby >= 0 && best < takeBelow && !(model.IsRunOf(current, k, 3) && best >= runKeepsFrom)) {
                out[x] = OutputColor(model.Suffix(nearby));
                current = nearby;
                continue;
            }
            // The answer can be ignored, because the root code k is valid in a restarted table
            // too.
            model.Add(current, k);
            current = k;
        }
    });
}

// Mode 0 counts the pixels as they are. Mode 1 marks each pixel close to the previous frame as
// transparent and then smooths the marks. Mode 2 decides pixel by pixel, choosing whichever of
// colour and mark extends the current string. Pixels are stored only when write is set.
int32_t CDb8BitImage::EstimateLZWCodes(const CDbImage* previous, int32_t amount, int32_t colorCount, int32_t mode,
                                       bool write) {
    amount = std::clamp(amount, 0, kMaxAmount);
    colorCount = std::clamp(colorCount, 1, kPaletteSize);
    int32_t transparent = GetTransparentIndex();
    if (transparent < 0) {
        transparent = colorCount - 1;
        // With no transparent entry and a full palette there is no index left for marks, so the
        // answer is one code per pixel and nothing is written.
        if (m_paletteCount == kPaletteSize)
            return ImageWidth() * ImageHeight();
    }
    // Small amounts are raised so that the two formulas meet: amount 0 gives 9, amount 9 gives 13
    // and amount 10 gives 14.
    int32_t threshold = amount + 4;
    if (threshold < 14)
        threshold = threshold / 2 + 7;
    const uint32_t limit = Squared(threshold);
    if (!previous)
        mode = 0;

    std::unordered_map<uint32_t, int32_t> firstEntry;
    // Running backwards lets the lowest index win when a colour occurs twice.
    for (int32_t i = m_paletteCount - 1; i >= 0; --i)
        firstEntry[m_colors[i]] = i;
    const auto indexOf = [&](uint32_t color) {
        const auto found = firstEntry.find(color);
        return found == firstEntry.end() ? int32_t(m_paletteCount) : found->second;
    };
    const auto close = [&](uint32_t pixel, uint32_t before) {
        // Without transparency the previous pixel counts as opaque whatever its alpha. Otherwise a
        // transparent one cannot stand in for a visible pixel.
        if (m_transparency == kTransparencyNone)
            before |= kOpaque;
        if ((before >> 24) == 0)
            return false;
        pixel |= kOpaque;
        return pixel == before || UExportColor::SquaredRgbDistance(pixel, before) <= limit;
    };

    CLzwModel model(std::max(colorCount, GetOutputPaletteSize()));
    int32_t codes = 0;
    int32_t current = -1;
    const IRect rect = m_pixelRect;
    const int32_t width = rect.right - rect.left;
    if (width <= 0 || rect.bottom <= rect.top)
        return 0;
    std::vector<uint32_t> row(static_cast<size_t>(width));
    std::vector<uint32_t> before(static_cast<size_t>(width));
    std::vector<uint32_t> orig(static_cast<size_t>(width));
    CImageLineAccessor lines{TRkPtr<CDbImage>(this)};
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        lines.ReadLine(y, row.data(), rect.left, width);
        ReadPreviousRow(previous, rect, y, before.data());
        if (mode == 1) {
            for (int32_t x = 0; x < width; ++x) {
                // The opaque copy must be taken before the mark is set, as SmoothRowPass needs the
                // real colour to paint over a mark.
                orig[size_t(x)] = row[size_t(x)] | kOpaque;
                if (close(row[size_t(x)], before[size_t(x)]))
                    row[size_t(x)] = Transparent(row[size_t(x)]);
            }
            SmoothRowPass(row.data(), orig.data(), width, 1);
            SmoothRowPass(row.data(), orig.data(), width, -1);
        }
        for (int32_t x = 0; x < width; ++x) {
            uint32_t& pixel = row[size_t(x)];
            if (m_transparency == kTransparencyNone && mode == 0)
                pixel |= kOpaque;
            const bool isClose = mode == 2 && close(pixel, before[size_t(x)]);
            int32_t k = (pixel >> 24) != 0 ? indexOf(pixel) : transparent;
            if (current < 0) {
                if (isClose) {
                    pixel = Transparent(pixel);
                    k = transparent;
                }
                current = k;
                continue;
            }
            int32_t exact = -1;
            int32_t clear = -1;
            // The search goes on after an exact match while a close pixel still lacks a
            // transparent extension, because that one is preferred below.
            model.ForEachExtension(current, [&](int32_t code) {
                const int32_t suffix = model.Suffix(code);
                if (suffix == k && exact < 0)
                    exact = code;
                if (isClose && suffix == transparent && clear < 0)
                    clear = code;
                return exact < 0 || (isClose && clear < 0);
            });
            if (clear >= 0) {
                pixel = Transparent(pixel);
                current = clear;
            } else if (exact >= 0) {
                current = exact;
            } else {
                if (isClose) {
                    pixel = Transparent(pixel);
                    k = transparent;
                }
                ++codes;
                if (model.Add(current, k))
                    ++codes;  // the clear code
                current = k;
            }
        }
        if (write)
            lines.WriteLine(y, row.data(), rect.left, width);
    }
    // The string still open at the end costs one more code.
    return codes + (current >= 0 ? 1 : 0);
}

void CDb8BitImage::OptimizeAgainstPreviousFrame(const CDbImage* previous, int32_t amount, int32_t colorCount,
                                                bool lossy) {
    amount = std::clamp(amount, 0, kMaxAmount);
    const FRect exportRect = GetExportRect();
    UpdatePixelRect(&exportRect);
    const IRect rect = m_pixelRect;
    // Starts inside out, so the first changed pixel sets all four sides and an unchanged frame can
    // be told by left >= right.
    IRect box{rect.right, rect.bottom, rect.left, rect.top};
    // At amount 0 a distance below 16 takes the previous colour. In lossy mode one from 16 to 63
    // keeps its own colour but does not widen the box either.
    const uint32_t takeBelow = Squared(amount + 4);
    const uint32_t keepBelow = Squared(amount + 8);
    const int32_t width = rect.right - rect.left;
    if (width > 0) {
        std::vector<uint32_t> row(static_cast<size_t>(width));
        std::vector<uint32_t> before(static_cast<size_t>(width));
        CImageLineAccessor lines{TRkPtr<CDbImage>(this)};
        for (int32_t y = rect.top; y < rect.bottom; ++y) {
            lines.ReadLine(y, row.data(), rect.left, width);
            ReadPreviousRow(previous, rect, y, before.data());
            for (int32_t x = 0; x < width; ++x) {
                uint32_t& pixel = row[size_t(x)];
                const uint32_t prior = before[size_t(x)];
                if ((pixel >> 24) == 0)
                    continue;
                bool unchanged = lossy && pixel == prior;
                // Only a visible previous pixel may lend its colour: taking a
                // transparent one would make this pixel disappear.
                if (!unchanged && previous && (prior >> 24) != 0) {
                    const uint32_t distance = UExportColor::SquaredRgbDistance(pixel, prior);
                    if (distance < takeBelow) {
                        pixel = prior;
                        unchanged = lossy;
                    }
                    if (lossy && distance < keepBelow)
                        unchanged = true;
                }
                if (unchanged)
                    continue;
                box.left = std::min(box.left, rect.left + x);
                box.right = std::max(box.right, rect.left + x + 1);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y + 1);
            }
            lines.WriteLine(y, row.data(), rect.left, width);
        }
    }
    // A frame without changes still exports one pixel.
    if (box.left >= box.right || box.top >= box.bottom)
        box = {rect.left, rect.top, rect.left + 1, rect.top + 1};
    if (exportRect.left < 1.0f && box.left == 1)
        box.left = 0;
    const FRect shrunk{float(box.left), float(box.top), float(box.right), float(box.bottom)};
    SetExportRect(&shrunk);
    if (!previous)
        return;
    if (!lossy) {
        EstimateLZWCodes(previous, amount, colorCount, 2, true);
        return;
    }
    // The dry runs come before the merged run, which writes its marks. Equal counts favour merged,
    // then marked: 900, 900 and 950 pick marked, while three equal counts leave the merged pixels
    // in place.
    const int32_t plain = EstimateLZWCodes(nullptr, amount, colorCount, 0, false);
    const int32_t marked = EstimateLZWCodes(previous, amount, colorCount, 1, false);
    const int32_t merged = EstimateLZWCodes(previous, amount, colorCount, 2, true);
    if (plain < marked && plain < merged)
        EstimateLZWCodes(nullptr, amount, colorCount, 0, true);
    else if (marked <= plain && marked < merged)
        EstimateLZWCodes(previous, amount, colorCount, 1, true);
}
