/*
 * Works out expected blur pictures by brute force for the filter tests to compare with.
 * RandomPicture makes the input, and Convolve, Gaussian and AverageFill each take a source Picture
 * and return a changed copy, leaving the source as it was. Gaussian makes two passes of BlurLine,
 * first along rows and then along columns. Pixels are 32-bit values with alpha in the top byte,
 * then red, green and blue, and are addressed through Picture::At by canvas coordinates, not by
 * offsets from the corner.
 */
#include "appearance/filters/blur_model.h"

#include <algorithm>
#include <cmath>

namespace UBlurModel {

// Subtracting the origin before the cast to size_t keeps negative coordinates valid. With bounds
// (-60, 17, 140, 180), At(-50, 20) is 3 x 200 + 10 = index 610. Nothing is range-checked, so the
// point must lie inside bounds.
uint32_t Picture::At(int32_t x, int32_t y) const {
    return pixels[size_t(y - bounds.top) * size_t(bounds.right - bounds.left) + size_t(x - bounds.left)];
}

uint32_t& Picture::At(int32_t x, int32_t y) {
    return pixels[size_t(y - bounds.top) * size_t(bounds.right - bounds.left) + size_t(x - bounds.left)];
}

Picture RandomPicture(const IRect& bounds, std::mt19937& random) {
    Picture picture{bounds, {}};
    picture.pixels.resize(size_t(bounds.right - bounds.left) * size_t(bounds.bottom - bounds.top));
    for (uint32_t& pixel : picture.pixels) {
        // The number and order of draws decide the picture: a partial pixel takes three, the
        // others two. A change here alters the test data that each seed gives.
        const uint32_t kind = random() % 3;
        const uint32_t alpha = kind == 0 ? 255 : kind == 1 ? 0 : random() % 256;
        pixel = alpha << 24 | (random() & 0xFFFFFF);
    }
    return picture;
}

Picture Convolve(const Picture& source, const IRect& rect, const std::vector<int32_t>& kernel, int32_t n,
                 int32_t divisor, int32_t offset, bool withAlpha) {
    // n must be odd for the window to be centred; 3 gives one neighbour on each side.
    const int32_t h = n / 2;
    // Results go to a copy while the sums read source, so a finished pixel never feeds into its
    // neighbours.
    Picture out = source;
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x) {
            uint32_t result = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                if (shift == 24 && !withAlpha) {
                    result |= source.At(x, y) & 0xFF000000;
                    continue;
                }
                long long sum = 0;
                for (int dy = -h; dy <= h; ++dy)
                    for (int dx = -h; dx <= h; ++dx) {
                        const int32_t nx = std::clamp(x + dx, source.bounds.left, source.bounds.right - 1);
                        const int32_t ny = std::clamp(y + dy, source.bounds.top, source.bounds.bottom - 1);
                        // The casts to long long keep negative weights negative; multiplying an
                        // int32_t by the unsigned channel directly would turn them into huge
                        // positive numbers.
                        sum += (long long)kernel[size_t((dy + h) * n + dx + h)] * (long long)((source.At(nx, ny) >> shift) & 0xFF);
                    }
                // The division truncates toward zero and comes before the offset. The clamp then
                // makes the value fit its byte.
                const long long value = std::clamp<long long>(sum / divisor - offset, 0, 255);
                result |= uint32_t(value) << shift;
            }
            out.At(x, y) = result;
        }
    return out;
}

namespace {

uint32_t RoundHalfUp(double value) { return uint32_t(std::floor(value + 0.5)); }

// One line of the Gaussian: length pixels step apart.
void BlurLine(const std::vector<uint32_t>& in, std::vector<uint32_t>& out, size_t first, size_t step,
              int32_t length, double sigma, int32_t reach) {
    for (int32_t i = 0; i < length; ++i) {
        double weightSum = 0, alphaSum = 0, colourWeight = 0;
        double colour[3] = {0, 0, 0};
        // The window is cut at the ends of the line, not padded with edge pixels. Dividing by the
        // weights actually summed makes up for the missing part.
        for (int32_t j = std::max(i - reach, 0); j <= std::min(i + reach, length - 1); ++j) {
            const double d = double(j - i);
            const double w = std::exp(-d * d / (2 * sigma * sigma));
            const uint32_t pixel = in[first + size_t(j) * step];
            weightSum += w;
            alphaSum += w * double(pixel >> 24);
            // Transparent pixels lower alpha but lend no colour. Opaque red and transparent white
            // at equal weight give alpha 127.5, rounded to 128, and pure red.
            if ((pixel >> 24) != 0) {
                colourWeight += w;
                colour[0] += w * double((pixel >> 16) & 0xFF);
                colour[1] += w * double((pixel >> 8) & 0xFF);
                colour[2] += w * double(pixel & 0xFF);
            }
        }
        uint32_t result = RoundHalfUp(alphaSum / weightSum) << 24;
        if (colourWeight > 0)
            result |= RoundHalfUp(colour[0] / colourWeight) << 16 | RoundHalfUp(colour[1] / colourWeight) << 8 |
                      RoundHalfUp(colour[2] / colourWeight);
        out[first + size_t(i) * step] = result;
    }
}

}  // namespace

Picture Gaussian(const Picture& source, const IRect& rect, double sigma) {
    const int32_t reach = int32_t(std::ceil(3 * sigma));
    // Cutting to the bounds comes before growing, so the reach is counted from the part of rect
    // that lies in the picture.
    IRect part = {std::max(rect.left, source.bounds.left), std::max(rect.top, source.bounds.top),
                  std::min(rect.right, source.bounds.right), std::min(rect.bottom, source.bounds.bottom)};
    part = {std::max(part.left - reach, source.bounds.left), std::max(part.top - reach, source.bounds.top),
            std::min(part.right + reach, source.bounds.right), std::min(part.bottom + reach, source.bounds.bottom)};
    const int32_t w = part.right - part.left, h = part.bottom - part.top;
    std::vector<uint32_t> block(size_t(w) * size_t(h)), rows(block.size()), done(block.size());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            block[size_t(y) * size_t(w) + size_t(x)] = source.At(part.left + x, part.top + y);
    for (int32_t y = 0; y < h; ++y)
        BlurLine(block, rows, size_t(y) * size_t(w), 1, w, sigma, reach);
    // Steps of w walk down a column. The input is the row pass already rounded to 8 bits, so
    // swapping the passes could change the last digit.
    for (int32_t x = 0; x < w; ++x)
        BlurLine(rows, done, size_t(x), size_t(w), h, sigma, reach);
    Picture out = source;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            out.At(part.left + x, part.top + y) = done[size_t(y) * size_t(w) + size_t(x)];
    return out;
}

Picture AverageFill(const Picture& source, uint8_t threshold) {
    // Starts inside out, so the first visible pixel sets all four edges, and a box still inverted
    // afterwards means nothing was visible.
    IRect box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t y = source.bounds.top; y < source.bounds.bottom; ++y)
        for (int32_t x = source.bounds.left; x < source.bounds.right; ++x)
            if ((source.At(x, y) >> 24) > threshold)
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
    Picture out = source;
    // Besides keeping an invisible picture unchanged, this guards the divisions below: a box that
    // exists holds a pixel of alpha above 0, so alphaSum is not zero.
    if (box.left >= box.right)
        return out;
    // 64-bit sums are needed, since 255 x 255 per pixel would overflow 32 bits at about 66,000
    // opaque white pixels.
    unsigned long long sums[3] = {0, 0, 0}, alphaSum = 0;
    for (int32_t y = box.top; y < box.bottom; ++y)
        for (int32_t x = box.left; x < box.right; ++x) {
            const uint32_t p = source.At(x, y);
            const unsigned long long a = p >> 24;
            alphaSum += a;
            sums[0] += a * ((p >> 16) & 0xFF);
            sums[1] += a * ((p >> 8) & 0xFF);
            sums[2] += a * (p & 0xFF);
        }
    const uint32_t colour = 0xFF000000 | uint32_t(sums[0] / alphaSum) << 16 | uint32_t(sums[1] / alphaSum) << 8 |
                            uint32_t(sums[2] / alphaSum);
    for (int32_t y = box.top; y < box.bottom; ++y)
        for (int32_t x = box.left; x < box.right; ++x)
            out.At(x, y) = colour;
    return out;
}

}  // namespace UBlurModel
