#pragma once

#include <cstdint>
#include <vector>

#include "framework/geometry/geometry_types.h"
#include "framework/geometry/matrix.h"
#include "raster/pixel_buffer.h"

// The sampler's view of a source: all its pixels copied once into one
// row-major array. Positions are relative to the source's top-left; a read
// outside gives the outside colour.
class CImageSampleSource {
public:
    // Copies every pixel of source; EOutOfMem when the array cannot be had.
    CImageSampleSource(const CPixelBuffer& source, uint32_t outside);

    uint32_t Read(int64_t x, int64_t y) const {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return m_outside;
        return m_pixels[size_t(y * m_width + x)];
    }
    int64_t GetWidth() const { return m_width; }
    int64_t GetHeight() const { return m_height; }
    uint32_t GetOutside() const { return m_outside; }

private:
    std::vector<uint32_t> m_pixels;
    int64_t m_width = 0;
    int64_t m_height = 0;
    uint32_t m_outside;
};

// Samplers of general transforms. Positions are 16.16 fixed point relative
// to the source's top-left (65536 = one pixel), held in 64 bits so that
// positions past 32767 pixels stay exact; shifts are arithmetic.
namespace UTransformSampling {

constexpr int32_t kNearestSampler = 0;
constexpr int32_t kBilinearSampler = 1;
constexpr int32_t kBicubicSampler = 2;

// Sampler bits of the resampling flags: 0x80 bicubic, else 0x40 bilinear,
// else 0x20 nearest, else bicubic.
int32_t SamplerFromFlags(uint32_t flags);

// The pixel at ((x + 32768) >> 16, (y + 32768) >> 16).
uint32_t SampleNearest(const CImageSampleSource& source, int64_t x, int64_t y);
// The 2 x 2 block at (x >> 16, y >> 16), rows interpolated by fx = (x >> 8)
// & 255, then the results by fy, with InterpolatePixels.
uint32_t SampleBilinear(const CImageSampleSource& source, int64_t x, int64_t y);
// The 4 x 4 block whose second column and row are (x >> 16, y >> 16); tap
// (j, i) weighs K(j - 1 - fx / 256) K(i - 1 - fy / 256), K the cubic a = -1
// from a table at 1/256 steps from -2. In doubles A = sum w alpha and C =
// sum w alpha c; A <= 0 gives 0x00FFFFFF, else c = C / A and alpha = A,
// each + 0.5 truncated and clamped to 0..255.
uint32_t SampleBicubic(const CImageSampleSource& source, int64_t x, int64_t y);

// Alpha-aware interpolation of p0 and p1 by f (0..255): f 0 gives p0, 255
// gives p1; otherwise alpha = Mix(a0, a1, f), the colour p1's when a0 is 0,
// p0's when a1 is 0, else each channel Mix(c0, c1, w) with w = T[Mul8(f, a1)]
// [Mul8(255 - f, a0) + Mul8(f, a1)], T[a][b] = floor(255 a / b).
uint32_t InterpolatePixels(uint32_t p0, uint32_t p1, uint32_t f);

// The bicubic weight table: entry i is K(-2 + i / 256), 1280 entries.
const double* BicubicWeights();

// The fixed-point sample position of a source coordinate v (in pixels, the
// centre of pixel k at k + 0.5): floor((v - 0.5) * 65536 - 0.5), the same
// rule at every k, clamped far outside any image (NaN counts as outside).
int64_t FixedPosition(double v);

// Fills target (over its bounds) by sampling source through inverse, which
// maps destination points (x + 0.5, y + 0.5) to source positions relative
// to the source's top-left (divided by w when w is neither 0 nor 1). Rows go
// in blocks of at most 16384 pixels (at least one row). EOutOfMem when the
// block cannot be had.
void SampleInto(const CImageSampleSource& source, const CMatrix3x3& inverse, int32_t sampler, CPixelBuffer& target);

}  // namespace UTransformSampling
