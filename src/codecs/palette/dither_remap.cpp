/*
 * Replaces each pixel of the image with a palette colour, by plain nearest match, error diffusion
 * or a 2 x 2 pattern. Dither chooses the method; each method gives RemapRows::Run a function that
 * maps one row, finding an index with the help of a small colour cache, counting it with
 * CountPixel and writing its OutputColor. The diffusion methods keep column errors from row to
 * row, so their rows must come in order, one by one. EnsureHasher runs before the rows wherever
 * MapColor is used.
 */
#include "codecs/palette/indexed_image.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "codecs/palette/export_color.h"
#include "codecs/palette/remap_rows.h"
#include "framework/geometry/color.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"

namespace {

using Options = CDbExportOptions;

constexpr int32_t kDefaultSmoothing = 7;
// Added to the diffused error by column and row, in tenths of the amount.
constexpr int32_t kModulation[16] = {6, 0, -6, 0, 0, 0, 0, 0, -6, 0, 6, 0, 0, 0, 0, 0};

int32_t Channel(uint32_t color, int32_t c) noexcept {
    return int32_t(color >> (16 - 8 * c) & 0xFF);
}

uint32_t WithChannels(uint32_t alpha, const int32_t* rgb) noexcept {
    return alpha << 24 | uint32_t(std::clamp(rgb[0], 0, 255)) << 16 | uint32_t(std::clamp(rgb[1], 0, 255)) << 8 |
           uint32_t(std::clamp(rgb[2], 0, 255));
}

int32_t AbsoluteDifference(uint32_t a, uint32_t b) noexcept {
    int32_t sum = 0;
    for (int32_t c = 0; c < 3; ++c)
        sum += std::abs(Channel(a, c) - Channel(b, c));
    return sum;
}

// The next error of one channel: the new error f, unless half the carried
// error brings it nearer to 0; dropped inside the dead zone; held to a byte.
int32_t NextError(int32_t wanted, int32_t output, int32_t carried, int32_t deadZone) noexcept {
    // With wanted 130, output 120 and carried 8, f is 10 and next is 10 + 4 - 8 = 6. With carried
    // -20, next would be 20, so the plain 10 is taken.
    const int32_t f = wanted - output;
    int32_t next = f + carried / 2 - carried;
    if (std::abs(f) < std::abs(next))
        next = f;
    if (std::abs(next) < deadZone)
        next = 0;
    // wanted is not clamped, so the error can pass a byte's range; the limit also lets callers
    // store it in int16_t without loss.
    return std::clamp(next, -255, 255);
}

// t = trunc((86 column + 170 carried) / 256), u = trunc(t A / 100); the
// diffused part trunc(u A / 100) and the modulation trunc(u M / 10).
int32_t DiffusedValue(int32_t value, int32_t columnError, int32_t carried, int32_t amount,
                      int32_t modulation) noexcept {
    // The weights add to 256, about a third for the column error and two thirds for the carried
    // one. With both errors 30, amount 50 and modulation 6, t is 30, u is 15, and a value of 100
    // becomes 100 + 7 + 9 = 116. The amount applies twice, so 50 passes on about a quarter of the
    // error before modulation.
    const int32_t t = (86 * columnError + 170 * carried) / 256;
    const int32_t u = t * amount / 100;
    return value + u * amount / 100 + u * modulation / 10;
}

}  // namespace

void CDb8BitImage::Dither(const CDbExportOptions& options, CProgressIndicator* progress) {
    const bool snap = options.paletteType == Options::kPaletteAdaptive && (options.flagsB & Options::kSnapToWeb);
    // SnapToWebSafe needs a difference below the tolerance, so a setting of 0 or 1 halves to 0 and
    // snaps nothing.
    const int32_t tolerance = options.webSnapTolerance / 2;
    // Alpha levels come first, whatever the dither mode, which then only turns diffusion on or
    // off.
    if (m_transparency == kTransparencyAlphaLevels)
        DitherAlphaLevels(options.ditherMode != 0, snap, tolerance, options.ditherAmount, progress);
    else if (options.ditherMode == 1)
        DitherDiffusion(snap, tolerance, options.ditherAmount, progress);
    else if (options.ditherMode == 2)
        DitherPattern(progress);
    else if (options.format == Options::kFormatAnimatedGif)
        RemapNearest(progress);
    else
        RemapNearestSmoothed((options.flagsA & Options::kOptimizePalette) != 0, options.lossAmount, progress);
    m_ditherUsed = options.ditherMode;
}

void CDb8BitImage::RemapNearestSmoothed(bool smoothing, int32_t lossAmount, CProgressIndicator* progress) {
    const int32_t tolerance = UPrefs::GetLiveLong(PrefKey(kPrefLZWSmoothingAmount), kDefaultSmoothing);
    smoothing = smoothing && !m_grey && lossAmount <= tolerance;
    EnsureHasher();
    CColorIndexCache cache;
    // Held outside the row function, so a run can continue from the end of one row into the next.
    bool havePrevious = false;
    uint32_t previous = 0;
    RemapRows::Run(*this, progress, true, true, [&](int32_t, uint32_t* source, uint32_t* out, int32_t width) {
        for (int32_t x = 0; x < width; ++x) {
            // Written back to source because the smoothing pass below measures its differences
            // against the composited colour.
            if (!m_alphaLevelPalette)
                source[x] = CompositeOverBackground(source[x]);
            const int32_t index = MapColor(source[x], cache);
            CountPixel(index);
            out[x] = OutputColor(index);
        }
        if (!smoothing)
            return;
        for (int32_t x = 0; x < width; ++x) {
            // Lengthens runs of one colour: the previous output replaces c when it is at most the
            // tolerance farther from the source and the alphas agree. With tolerance 7 and c 10
            // away, a previous colour 17 away is taken and one 18 away is not. A c that starts a
            // run of three stays, and x <= width - 3 keeps that look ahead inside the row.
            const uint32_t c = out[x];
            if (havePrevious && c != previous && (source[x] >> 24) == (previous >> 24) &&
                !(x <= width - 3 && out[x + 1] == c && out[x + 2] == c) &&
                AbsoluteDifference(c, source[x]) + tolerance >= AbsoluteDifference(previous, source[x]))
                out[x] = previous;
            previous = out[x];
            havePrevious = true;
        }
    });
}

void CDb8BitImage::RemapNearest(CProgressIndicator* progress) {
    EnsureHasher();
    CColorIndexCache cache;
    RemapRows::Run(*this, progress, true, true, [&](int32_t, uint32_t* source, uint32_t* out, int32_t width) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t index = MapColor(CompositeOverBackground(source[x]), cache);
            CountPixel(index);
            out[x] = OutputColor(index);
        }
    });
}

void CDb8BitImage::DitherDiffusion(bool snap, int32_t tolerance, int32_t amount, CProgressIndicator* progress) {
    amount = std::clamp(amount, 10, 100);
    const int32_t deadZone = amount == 100 ? 2 : 5;
    EnsureHasher();
    CColorIndexCache cache;
    const int32_t width = m_pixelRect.right - m_pixelRect.left;
    // One error per column, written by one row and read at the same column by the next.
    std::vector<int16_t> columnErrors[3];
    for (auto& errors : columnErrors)
        errors.assign(static_cast<size_t>(std::max(width, 0)), 0);
    RemapRows::Run(*this, progress, true, true, [&](int32_t y, uint32_t* source, uint32_t* out, int32_t w) {
        int32_t carried[3] = {0, 0, 0};
        // Even rows run left to right and odd rows right to left, so carried errors do not always
        // drift the same way.
        const bool leftToRight = (y & 1) == 0;
        for (int32_t step = 0; step < w; ++step) {
            const int32_t x = leftToRight ? step : w - 1 - step;
            uint32_t pixel = source[x];
            if (m_grey) {
                // Multiplying by 0x010101 copies the luminance byte into all three channels: 0x80
                // becomes 0x808080.
                const uint32_t luminance =
                    UColor::Luminance(uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel));
                pixel = (pixel & 0xFF000000u) | luminance * 0x010101u;
            } else {
                if (snap)
                    pixel = UExportColor::SnapToWebSafe(pixel, tolerance);
                if (!m_alphaLevelPalette && (m_background >> 24) != 0 && (pixel >> 24) != 0xFF)
                    pixel = UExportColor::CompositeOver(pixel, m_background) | 0xFF000000u;
            }
            const int32_t modulation = kModulation[(x & 3) + 4 * (y & 3)];
            int32_t wanted[3];
            for (int32_t c = 0; c < 3; ++c)
                wanted[c] = DiffusedValue(Channel(pixel, c), columnErrors[c][size_t(x)], carried[c], amount,
                                          modulation);
            // Only the lookup colour is clamped; the error below is taken from the unclamped
            // wanted values.
            const int32_t index = MapColor(WithChannels(pixel >> 24, wanted), cache);
            CountPixel(index);
            const uint32_t output = OutputColor(index);
            out[x] = output;
            // When this holds, the output shows no colour, so its error is dropped instead of
            // tinting the pixels after it.
            const bool clear = (output >> 24) == 0 && ((pixel >> 24) == 0 ||
                                                       m_transparency == kTransparencyExtraEntry || m_adaptive);
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t next = clear ? 0 : NextError(wanted[c], Channel(output, c), carried[c], deadZone);
                carried[c] = next;
                columnErrors[c][size_t(x)] = int16_t(next);
            }
        }
    });
}

void CDb8BitImage::DitherPattern(CProgressIndicator* progress) {
    EnsureHasher();
    CColorIndexCache cache;
    RemapRows::Run(*this, progress, true, false, [&](int32_t y, uint32_t* source, uint32_t* out, int32_t width) {
        for (int32_t x = 0; x < width; ++x) {
            if (progress) {
                progress->CheckCancel();
                progress->SetPosition(progress->GetPosition() + width * 2 / 3);
            }
            const uint32_t pixel = m_alphaLevelPalette ? source[x] : CompositeOverBackground(source[x]);
            int32_t candidates[4];
            candidates[0] = MapColor(pixel, cache);
            // Each round adds the error left so far to the pixel and maps again. On a palette of
            // black and white with nearest matching, a grey of 100 gives the values 100, 200, 45
            // and 145, so the candidates are black, white, black, white.
            int32_t values[3] = {Channel(pixel, 0), Channel(pixel, 1), Channel(pixel, 2)};
            for (int32_t k = 0; k < 3; ++k) {
                const uint32_t chosen = OutputColor(candidates[k]);
                for (int32_t c = 0; c < 3; ++c)
                    values[c] = Channel(pixel, c) + values[c] - Channel(chosen, c);
                candidates[k + 1] = MapColor(WithChannels(pixel >> 24, values), cache);
            }
            // Without the swap, those candidates would put black in one column and white in the
            // other; swapped, they form a checkerboard.
            if (candidates[0] == candidates[2])
                std::swap(candidates[2], candidates[3]);
            const int32_t index = candidates[(x & 1) + 2 * (y & 1)];
            CountPixel(index);
            out[x] = OutputColor(index);
        }
    });
}

void CDb8BitImage::DitherAlphaLevels(bool dither, bool snap, int32_t tolerance, int32_t amount,
                                     CProgressIndicator* progress) {
    m_sortMode = 0;
    amount = std::clamp(amount, 10, 100);
    const int32_t deadZone = amount == 100 ? 2 : 5;
    CColorIndexCache cache;
    const int32_t width = m_pixelRect.right - m_pixelRect.left;
    // Channels red, green, blue, then alpha.
    std::vector<int16_t> columnErrors[4];
    for (auto& errors : columnErrors)
        errors.assign(static_cast<size_t>(std::max(width, 0)), 0);
    RemapRows::Run(*this, progress, true, true, [&](int32_t y, uint32_t* source, uint32_t* out, int32_t w) {
        int32_t carried[4] = {0, 0, 0, 0};
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t pixel = snap ? UExportColor::SnapToWebSafe(source[x], tolerance) : source[x];
            const int32_t modulation = kModulation[(x & 3) + 4 * (y & 3)];
            int32_t wanted[4];
            for (int32_t c = 0; c < 3; ++c)
                wanted[c] = DiffusedValue(Channel(pixel, c), columnErrors[c][size_t(x)], carried[c], amount,
                                          modulation);
            const int32_t alpha = int32_t(pixel >> 24);
            // Fully clear and fully opaque pixels keep their alpha; only values between take
            // diffused error, with no modulation.
            wanted[3] = alpha == 0 || alpha == 255
                            ? alpha
                            : DiffusedValue(alpha, columnErrors[3][size_t(x)], carried[3], amount, 0);
            const int32_t index =
                MapColorWithAlpha(WithChannels(uint32_t(std::clamp(wanted[3], 0, 255)), wanted), cache);
            CountPixel(index);
            const uint32_t output = OutputColor(index);
            out[x] = output;
            // Without dithering all errors stay 0, so wanted is just the pixel's own channels and
            // no pixel affects another.
            const bool clear = !dither || ((output >> 24) == 0 && alpha == 0);
            for (int32_t c = 0; c < 4; ++c) {
                const int32_t outputChannel = c < 3 ? Channel(output, c) : int32_t(output >> 24);
                const int32_t next = clear ? 0 : NextError(wanted[c], outputChannel, carried[c], deadZone);
                carried[c] = next;
                columnErrors[c][size_t(x)] = int16_t(next);
            }
        }
    });
}
