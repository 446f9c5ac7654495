/*
 * Computes the result each filter should give, one output pixel at a time, so that a real filter
 * can be compared with it. Each filter function starts from a full copy of the source and replaces
 * pixels only inside its working rectangle. Reads go to the source and writes to the copy, so no
 * pixel is computed from a neighbour that is already filtered. Zoom and Radial gather their
 * samples in Sums, while Motion keeps its own totals because it weighs transparent samples
 * differently.
 */
#include "appearance/filters/pixel_filter_model.h"

#include <algorithm>
#include <cmath>

namespace UPixelFilterModel {

namespace {

int Channel(uint32_t pixel, int index) { return int((pixel >> (24 - 8 * index)) & 0xFF); }  // 0 = alpha

// Expects four values already in 0..255, alpha first; nothing is masked here, so a larger value
// would spill into the neighbouring channel.
uint32_t Pack(const int c[4]) {
    return uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | uint32_t(c[3]);
}

// Right and bottom are exclusive. The coordinates are 64-bit so that a walker far outside is
// rejected before it is narrowed to 32 bits.
bool Inside(const IRect& r, int64_t x, int64_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Rounds to the nearest whole number with halves going away from zero: 2.5 gives 3 and -2.5 gives
// -3.
double H(double x) { return x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5); }

// Averages samples with two divisors: n counts every sample, v only those with alpha. Transparent
// samples thus thin the alpha without darkening the colour. One opaque red and one transparent
// sample give alpha 255 / 2 = 127 but red 255 / 1 = 255.
struct Sums {
    int64_t n = 0, v = 0, c[4] = {0, 0, 0, 0};
    void Take(uint32_t p) {
        ++n;
        if ((p >> 24) == 0)
            return;
        ++v;
        for (int i = 0; i < 4; ++i)
            c[i] += Channel(p, i);
    }
    // With no samples at all the pixel keeps its own value; with only transparent samples the
    // result is 0.
    uint32_t Result(uint32_t own) const {
        if (n == 0)
            return own;
        int out[4];
        out[0] = int(std::min<int64_t>(c[0] / n, 255));
        for (int i = 1; i < 4; ++i)
            out[i] = v == 0 ? 0 : int(std::min<int64_t>(c[i] / v, 255));
        return Pack(out);
    }
};

// The smallest half-open box around the pixels with alpha. If there are none it stays inverted,
// left above right, which is what Radial tests for.
IRect AlphaBox(const Picture& p) {
    IRect box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t y = p.bounds.top; y < p.bounds.bottom; ++y)
        for (int32_t x = p.bounds.left; x < p.bounds.right; ++x)
            if (p.At(x, y) >> 24)
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
    return box;
}

// Disjoint rectangles give an empty or inverted result, over which the callers' loops simply do
// not run.
IRect Cut(const IRect& a, const IRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

}  // namespace

Picture Unsharp(const Picture& source, const IRect& rect, double radius, int32_t amount, int32_t threshold) {
    const double r = std::clamp(std::min(radius, 70.0), 0.1, 250.0);
    const Picture blurred = UBlurModel::Gaussian(source, rect, r);
    // The amount becomes a factor over 256. At 100 percent k is 255, so a difference of 40 adds
    // 10200 >> 8 = 39.
    const int64_t k = int64_t(std::floor(std::clamp(amount, 1, 500) * 0.01 * 255 + 0.5));
    const int t = std::clamp(threshold, 0, 255);
    Picture out = source;
    const IRect part = Cut(rect, source.bounds);
    for (int32_t y = part.top; y < part.bottom; ++y)
        for (int32_t x = part.left; x < part.right; ++x) {
            int c[4];
            for (int i = 0; i < 4; ++i) {
                const int s = Channel(source.At(x, y), i), d = s - Channel(blurred.At(x, y), i);
                // Only channels brighter than their blurred value by more than t change. As t is
                // at least 0, the shifted product is positive and the sum can only overrun at 255.
                // Alpha is sharpened like the colours.
                c[i] = d > t ? int(std::min<int64_t>(255, s + ((k * d) >> 8))) : s;
            }
            out.At(x, y) = Pack(c);
        }
    return out;
}

Picture Brightness(const Picture& source, const IRect& rect, int32_t brightness, int32_t contrast) {
    // Indexed by positive contrast 1 to 99, with gain[50] equal to 1. Contrast 100 has no entry
    // and is handled apart below.
    static const double gain[100] = {
        0,    0.01, 0.02, 0.04, 0.05, 0.06, 0.07, 0.08, 0.1,  0.11, 0.12, 0.14, 0.15, 0.16, 0.17, 0.18, 0.2,
        0.21, 0.22, 0.24, 0.25, 0.27, 0.28, 0.3,  0.32, 0.34, 0.36, 0.38, 0.4,  0.42, 0.44, 0.46, 0.48, 0.5,
        0.53, 0.56, 0.59, 0.62, 0.65, 0.68, 0.71, 0.74, 0.77, 0.8,  0.83, 0.86, 0.89, 0.92, 0.95, 0.98, 1,
        1.06, 1.12, 1.18, 1.24, 1.3,  1.36, 1.42, 1.48, 1.54, 1.6,  1.66, 1.72, 1.78, 1.84, 1.9,  1.96, 2,
        2.12, 2.25, 2.37, 2.5,  2.62, 2.75, 2.87, 3,    3.2,  3.4,  3.6,  3.8,  4,    4.3,  4.7,  4.9,  5,
        5.5,  6,    6.5,  6.8,  7,    7.3,  7.5,  7.8,  8,    8.4,  8.7,  9,    9.4,  9.6,  9.8};
    const int bri = std::clamp(brightness, -100, 100), con = std::clamp(contrast, -100, 100);
    const IRect part = Cut(rect, source.bounds);
    double sum[3] = {0, 0, 0}, count = 0;
    for (int32_t y = part.top; y < part.bottom; ++y)
        for (int32_t x = part.left; x < part.right; ++x)
            if (source.At(x, y) >> 24) {
                for (int i = 0; i < 3; ++i)
                    sum[i] += Channel(source.At(x, y), i + 1);
                count += 1;
            }
    const bool hasMean = count > 0;
    // The mean comes from the source before brightness is added. A mean colour of (100, 200, 50)
    // gives 30 + 120 + 5 = 155.
    const double m = hasMean ? H(0.3 * (sum[0] / count) + 0.6 * (sum[1] / count) + 0.1 * (sum[2] / count)) : 0;
    Picture out = source;
    for (int32_t y = part.top; y < part.bottom; ++y)
        for (int32_t x = part.left; x < part.right; ++x) {
            int c[4] = {Channel(source.At(x, y), 0), 0, 0, 0};
            for (int i = 1; i < 4; ++i) {
                // Brightness is clamped before contrast is applied, so levels pushed past 0 or 255
                // are already equal when the contrast step sees them.
                int v = std::clamp(Channel(source.At(x, y), i) + bri, 0, 255);
                if (con > 0 && hasMean) {
                    // Distances from the mean grow by the gain: at contrast 50 and m 128, 150
                    // becomes 172 and 100 becomes 72. At 100 each level goes to an end, and one
                    // equal to the mean goes to 255.
                    if (v >= m)
                        v = con == 100 ? 255 : std::min(255, int(v + H((v - m) * gain[con])));
                    else
                        v = con == 100 ? 0 : std::max(0, int(v - H((m - v) * gain[con])));
                } else if (con < 0 && hasMean) {
                    // con is negative, so e is zero or below and both branches move v towards the
                    // mean: at -50 and m 128, 178 becomes 153 and 78 becomes 103.
                    const int e = int(H(std::fabs(v - m) * 0.01 * con));
                    v = v > m ? v + e : v < m ? v - e : v;
                }
                c[i] = v;
            }
            out.At(x, y) = Pack(c);
        }
    return out;
}

Picture Zoom(const Picture& source, const IRect& rect, int64_t cx, int64_t cy, int64_t amount, int64_t quality) {
    const IRect r = Cut(rect, source.bounds);
    // The spacing of samples in steps: quality 100 gives 1, a sample at every step, and quality 0
    // gives 4.
    const double inc = 1.0 / (double(quality) * 0.0075 + 0.25);
    Picture out = source;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            const int64_t dx = cx - x, dy = cy - y, sx = cx >= x ? 1 : -1, sy = cy >= y ? 1 : -1;
            const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
            const bool xMajor = ax >= ay;
            const int64_t major = std::max(ax, ay), minor = std::min(ax, ay);
            // The number of steps each way grows with the distance from the centre: 100 pixels
            // away at amount 50 gives 25. On the centre n is 0, so the loop is skipped and the
            // pixel stays.
            const int64_t n = int64_t(double(major) * (double(amount) * 0.01) * 0.5);
            Sums s;
            // Two walkers start on the pixel, p1 heading for the centre and p2 directly away. err
            // starts at half the major distance, which centres the minor steps along the line.
            int64_t p1x = x, p1y = y, p2x = x, p2y = y, err = int64_t(0.5 * double(major));
            double acc = 0;
            for (int64_t i = 0; i < n; ++i) {
                acc += 1;
                if (acc >= inc) {
                    // The count restarts from zero instead of carrying the remainder, so a spacing
                    // of 1.5 samples at every second step. Sampling comes before the move, so at
                    // spacing 1 the pixel itself is taken twice.
                    acc = 0;
                    if (Inside(r, p1x, p1y))
                        s.Take(source.At(int32_t(p1x), int32_t(p1y)));
                    if (Inside(r, p2x, p2y))
                        s.Take(source.At(int32_t(p2x), int32_t(p2y)));
                }
                err += minor;
                if (err >= major) {
                    err -= major;
                    if (xMajor) {
                        p1y += sy;
                        p2y -= sy;
                    } else {
                        p1x += sx;
                        p2x -= sx;
                    }
                }
                if (xMajor) {
                    p1x += sx;
                    p2x -= sx;
                } else {
                    p1y += sy;
                    p2y -= sy;
                }
            }
            out.At(x, y) = s.Result(source.At(x, y));
        }
    return out;
}

// Half the diagonal, rounded down, plus one is the half side. For {0, 0, 6, 8} the middle is (3,
// 4) and the diagonal 5, so d is 6 and the square {-3, -2, 9, 10}.
IRect Circumscribed(const IRect& r) {
    const int64_t cx = r.left + (int64_t(r.right) - r.left) / 2, cy = r.top + (int64_t(r.bottom) - r.top) / 2;
    const int64_t dx = r.right - cx, dy = r.bottom - cy;
    int64_t d;
    if (dx == 0 && dy == 0)
        d = 1;
    else if (dx == 0)
        d = dy + 1;
    else if (dy == 0)
        d = dx + 1;
    else
        d = int64_t(std::floor(std::sqrt(double(dx * dx + dy * dy)))) + 1;
    return {int32_t(cx - d), int32_t(cy - d), int32_t(cx + d), int32_t(cy + d)};
}

Picture Radial(const Picture& source, const IRect& rect, int64_t amount, int64_t quality) {
    Picture out = source;
    const IRect box = AlphaBox(source);
    if (box.left >= box.right)
        return out;
    // The same rectangle limits both the pixels written and the samples read.
    const IRect r = Cut(Cut(rect, source.bounds), Circumscribed(box));
    // The integer halving rounds odd sizes up: a box from 10 to 15 has its centre at 13.
    const double cx = box.left + (box.right - box.left + 1) / 2, cy = box.top + (box.bottom - box.top + 1) / 2;
    const double s = double(amount) * 0.01 * 1.570795 * 0.5;
    // Quality 100 gives 30 angles to each side. At quality 0 there are none, and Result returns
    // the pixel unchanged.
    const int64_t n = int64_t(std::floor(double(std::min<int64_t>(quality, 10000)) * 0.01 * 30.0 + 0.5));
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            const double dx = x - cx, dy = y - cy, rad = std::sqrt(dx * dx + dy * dy), t = std::atan2(dy, dx);
            Sums sums;
            for (int64_t i = 0; i < n; ++i) {
                // The first offset is 0, so the pixel itself is sampled twice; the last stops one
                // step short of s.
                const double d = s * double(i) / double(n);
                for (const double a : {t - d, t + d}) {
                    const int64_t px = std::llround(rad * std::cos(a) + cx), py = std::llround(rad * std::sin(a) + cy);
                    if (Inside(r, px, py))
                        sums.Take(source.At(int32_t(px), int32_t(py)));
                }
            }
            out.At(x, y) = sums.Result(source.At(x, y));
        }
    return out;
}

// Unlike the other filters here, this does not cut rect to the source, so the caller must pass one
// that lies within its bounds.
Picture Motion(const Picture& source, const IRect& rect, int32_t angle, int32_t distance) {
    Picture out = source;
    const double pi = std::acos(-1.0);
    const double theta = (((angle % 360) + 360) % 360) * pi / 180.0;
    // Sines and cosines can put a whole offset a hair below its value, and plain truncation would
    // lose a pixel: 4.9999999999 gives 5, while 4.7 gives 4 and -4.7 gives -4.
    const auto whole = [](double v) {
        const double r = std::round(v);
        return std::fabs(v - r) < 1e-9 ? int64_t(r) : int64_t(v);
    };
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x) {
            int64_t n = 0, c[4] = {0, 0, 0, 0};
            for (int64_t k = 0; k <= distance; ++k) {
                // y is subtracted because rows run downwards, so an angle of 90 samples upwards.
                const int64_t px = x + whole(double(k) * std::cos(theta)), py = y - whole(double(k) * std::sin(theta));
                if (!Inside(rect, px, py))
                    break;
                const uint32_t p = source.At(int32_t(px), int32_t(py));
                ++n;
                if (p >> 24)
                    for (int i = 0; i < 4; ++i)
                        c[i] += Channel(p, i);
            }
            // Step 0 lies inside rect, so this happens only for a negative distance.
            if (n == 0)
                continue;
            int o[4];
            // All four channels are divided by the full count. One opaque red and one transparent
            // sample give alpha 127 and red 127, where Sums would keep red at 255.
            for (int i = 0; i < 4; ++i)
                o[i] = int(std::min<int64_t>(c[i] / n, 255));
            out.At(x, y) = Pack(o);
        }
    return out;
}

Picture Invert(const Picture& source, const IRect& rect) {
    Picture out = source;
    const IRect part = Cut(rect, source.bounds);
    for (int32_t y = part.top; y < part.bottom; ++y)
        for (int32_t x = part.left; x < part.right; ++x) {
            const uint32_t p = source.At(x, y);
            // Fully transparent pixels keep their colour bits. Complementing the low 24 bits is
            // 255 - c per channel: 0x80102030 becomes 0x80EFDFCF.
            if (p >> 24)
                out.At(x, y) = (p & 0xFF000000) | (~p & 0x00FFFFFF);
        }
    return out;
}

}  // namespace UPixelFilterModel
