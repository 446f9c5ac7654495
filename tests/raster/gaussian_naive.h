#pragma once

// The Gaussian blur written out step by step in doubles, independent of the
// library's code, for the tests of the blur core and of the bitmap
// element's blur.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace UGaussianNaive {

// The blur written out step by step in doubles, independent of the code:
// weight c exp(-d^2 / (2 s^2)) with c = sqrt(1 / (6.28318 s)), windows cut to
// the block, rows first, then columns of the row results; alpha over every
// pixel, colour over pixels of alpha above 0 (0 without any), each quotient
// rounded to nearest with halves up.
class CNaiveBlur {
public:
    explicit CNaiveBlur(double sigma) : m_sigma(sigma), m_reach(int64_t(std::ceil(3 * sigma))) {
        m_scale = std::sqrt(1.0 / (6.28318 * sigma));
    }

    std::vector<uint32_t> Blur(const std::vector<uint32_t>& in, int w, int h) const {
        std::vector<uint32_t> rows(in.size()), out(in.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                rows[size_t(y) * w + x] = Pixel(&in[size_t(y) * w], 1, w, x);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out[size_t(y) * w + x] = Pixel(&rows[size_t(x)], w, h, y);
        return out;
    }

private:
    double Weight(int64_t d) const {
        if (d == 0)
            return m_scale;
        return m_scale * std::exp(-(double(d) * double(d)) / (2.0 * m_sigma * m_sigma));
    }
    static uint32_t Round(double q) { return uint32_t(std::round(q)); }

    uint32_t Pixel(const uint32_t* line, int step, int length, int x) const {
        double sa = 0, sw = 0, sc[3] = {0, 0, 0}, swc = 0;
        for (int64_t xi = std::max<int64_t>(x - m_reach, 0); xi <= std::min<int64_t>(x + m_reach, length - 1); ++xi) {
            const double w = Weight(xi - x);
            const uint32_t p = line[xi * step];
            sa += (p >> 24) * w;
            sw += w;
            if (p >> 24) {
                for (int c = 0; c < 3; ++c)
                    sc[c] += ((p >> (16 - 8 * c)) & 0xFF) * w;
                swc += w;
            }
        }
        uint32_t result = Round(sa / sw) << 24;
        if (swc > 0)
            for (int c = 0; c < 3; ++c)
                result |= Round(sc[c] / swc) << (16 - 8 * c);
        return result;
    }

    double m_sigma;
    int64_t m_reach;
    double m_scale;
};

// Pixels biased toward alpha 0 and 255, which the rule treats apart.
inline std::vector<uint32_t> RandomPixels(std::mt19937& rng, size_t count) {
    std::vector<uint32_t> pixels(count);
    for (uint32_t& p : pixels) {
        const uint32_t rgb = rng() & 0xFFFFFF;
        switch (rng() % 4) {
        case 0: p = rgb; break;
        case 1: p = 0xFF000000u | rgb; break;
        default: p = rng(); break;
        }
    }
    return pixels;
}

}  // namespace UGaussianNaive
