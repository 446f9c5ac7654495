/*
 * Fills a pixel buffer by looking up, for each of its pixels, a position in another image. The
 * source is first copied into a flat array whose reads outside the image give one fixed colour, so
 * the samplers need no edge cases. SampleInto chooses the sampler once and walks the target in
 * blocks of rows; each pixel centre goes through the inverse matrix, becomes a 16.16 position and
 * is handed to the sampler. Colours are weighted by alpha wherever pixels are blended, so hidden
 * colour in transparent pixels does not bleed into visible ones.
 */
#include "raster/transform_sampling.h"

#include <algorithm>
#include <cmath>

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "raster/compositing_math.h"
#include "raster/rect_utils.h"
#include "raster/resample_kernels.h"

CImageSampleSource::CImageSampleSource(const CPixelBuffer& source, uint32_t outside) : m_outside(outside) {
    const IRect& bounds = source.GetBounds();
    // An empty source keeps width and height at 0, so every Read fails its range test and gives
    // the outside colour.
    if (UGeom::IntRectIsEmpty(bounds))
        return;
    m_width = URect::Width(bounds);
    m_height = URect::Height(bounds);
    // Row bytes are 32-bit.
    if (m_width >= (int64_t(1) << 30))
        ThrowOutOfMemory();
    // The bounds hold at most kMaxPixelBufferPixels: the product cannot wrap.
    UAlloc::TranslateBadAlloc([&] { m_pixels.resize(size_t(m_width * m_height)); });
    // The rectangle is in the source's own coordinates, the array starts at 0: with bounds.top =
    // 10, row y = 2 is copied from row 12 to offset 2 * m_width.
    for (int64_t y = 0; y < m_height; ++y) {
        const IRect row = {bounds.left, int32_t(bounds.top + y), bounds.right, int32_t(bounds.top + y + 1)};
        source.CopyPixelsOut(row, m_pixels.data() + size_t(y * m_width), uint32_t(m_width * 4));
    }
}

namespace UTransformSampling {
namespace {

using UCompositing::Mix8;
using UCompositing::Mul8;

// The taps use entries 256 j + 256 - f with j 0..3 and f 0..255, that is 1 to 1024, so every index
// lies inside the table.
constexpr int32_t kBicubicEntries = 1280;
constexpr int64_t kBlockPixels = 16384;
// Positions beyond this many pixels lie outside every image yet keep the
// sampler's arithmetic far from 64-bit limits.
constexpr double kFarPixels = 1099511627776.0;  // 2^40

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// floor(255 a / b) for a <= b, 0 for b = 0: the compositing division table's
// values, computed so that no table needs building first.
uint32_t Divide(uint32_t a, uint32_t b) { return b == 0 ? 0 : (255 * a) / b; }

uint32_t RoundClampByte(double v) {
    const double r = v + 0.5;
    // Written as a negated test so that NaN also ends here and is not converted to an integer.
    if (!(r > 0.0))
        return 0;
    if (r >= 255.0)
        return 255;
    return uint32_t(r);
}

}  // namespace

int32_t SamplerFromFlags(uint32_t flags) {
    if (flags & 0x80)
        return kBicubicSampler;
    if (flags & 0x40)
        return kBilinearSampler;
    if (flags & 0x20)
        return kNearestSampler;
    return kBicubicSampler;
}

const double* BicubicWeights() {
    // Built on the first call and constant afterwards, so the returned pointer stays valid for
    // later calls.
    static const std::vector<double> table = [] {
        std::vector<double> values(kBicubicEntries);
        for (int32_t i = 0; i < kBicubicEntries; ++i)
            values[size_t(i)] = UResample::CubicKernel(-2.0 + double(i) / 256.0);
        return values;
    }();
    return table.data();
}

int64_t FixedPosition(double v) {
    // The centre of pixel 0, v = 0.5, gives floor(-0.5) = -1, one step below 0. The nearest
    // sampler still reads pixel 0, and the bilinear one gets px = -1 with fx = 255, which selects
    // px + 1 = 0 unblended.
    const double position = std::floor((v - 0.5) * 65536.0 - 0.5);
    // The negated comparison is true for NaN as well. The limits come to 2^56 in fixed point,
    // which leaves room for the samplers' additions.
    if (!(position > -kFarPixels * 65536.0))
        return int64_t(-kFarPixels * 65536.0);
    if (position > kFarPixels * 65536.0)
        return int64_t(kFarPixels * 65536.0);
    return int64_t(position);
}

uint32_t InterpolatePixels(uint32_t p0, uint32_t p1, uint32_t f) {
    if (f == 255)
        return p1;
    if (f == 0)
        return p0;
    const uint32_t a0 = p0 >> 24;
    const uint32_t a1 = p1 >> 24;
    const uint32_t alpha = Mix8(a0, a1, f) << 24;
    // A fully transparent pixel has no colour to contribute, so the other pixel's colour is taken
    // whole and only alpha is blended.
    if (a0 == 0)
        return alpha | (p1 & 0xFFFFFF);
    if (a1 == 0)
        return alpha | (p0 & 0xFFFFFF);
    const uint32_t share = Mul8(f, a1);
    // The denominator contains share itself, which keeps Divide's a <= b rule and the weight
    // within 255; if both shares round to 0 the weight is 0.
    const uint32_t w = Divide(share, Mul8(255 - f, a0) + share);
    return alpha | (Mix8(Channel(p0, 16), Channel(p1, 16), w) << 16) |
           (Mix8(Channel(p0, 8), Channel(p1, 8), w) << 8) | Mix8(Channel(p0, 0), Channel(p1, 0), w);
}

uint32_t SampleNearest(const CImageSampleSource& source, int64_t x, int64_t y) {
    return source.Read((x + 32768) >> 16, (y + 32768) >> 16);
}

uint32_t SampleBilinear(const CImageSampleSource& source, int64_t x, int64_t y) {
    const int64_t px = x >> 16;
    const int64_t py = y >> 16;
    const uint32_t fx = uint32_t((x >> 8) & 255);
    const uint32_t fy = uint32_t((y >> 8) & 255);
    const uint32_t upper = InterpolatePixels(source.Read(px, py), source.Read(px + 1, py), fx);
    const uint32_t lower = InterpolatePixels(source.Read(px, py + 1), source.Read(px + 1, py + 1), fx);
    return InterpolatePixels(upper, lower, fy);
}

uint32_t SampleBicubic(const CImageSampleSource& source, int64_t x, int64_t y) {
    const double* weights = BicubicWeights();
    const int64_t px = (x >> 16) - 1;
    const int64_t py = (y >> 16) - 1;
    const int32_t fx = int32_t((x >> 8) & 255);
    const int32_t fy = int32_t((y >> 8) & 255);
    // K(j - 1 - f / 256) is entry 256 j + 256 - f.
    double a = 0.0, r = 0.0, g = 0.0, b = 0.0;
    // Each tap's colour is weighted by its alpha; a stays on the 0..255 scale, so it serves as the
    // divisor and as the resulting alpha.
    for (int32_t i = 0; i < 4; ++i) {
        const double wy = weights[256 * i + 256 - fy];
        for (int32_t j = 0; j < 4; ++j) {
            const double w = weights[256 * j + 256 - fx] * wy;
            const uint32_t pixel = source.Read(px + j, py + i);
            const double wa = w * double(pixel >> 24);
            a += wa;
            r += wa * double(Channel(pixel, 16));
            g += wa * double(Channel(pixel, 8));
            b += wa * double(Channel(pixel, 0));
        }
    }
    // The cubic has negative lobes, so the sum can drop to 0 or below even with visible pixels in
    // the block; leaving here also avoids dividing by 0.
    if (a <= 0.0)
        return 0x00FFFFFF;
    if (a != 1.0) {
        r /= a;
        g /= a;
        b /= a;
    }
    return (RoundClampByte(a) << 24) | (RoundClampByte(r) << 16) | (RoundClampByte(g) << 8) | RoundClampByte(b);
}

namespace {

template <uint32_t (*Sample)(const CImageSampleSource&, int64_t, int64_t)>
void SampleRows(const CImageSampleSource& source, const CMatrix3x3& m, const IRect& rows, uint32_t* out) {
    // An affine matrix has w = 1 everywhere, so the third column is worked out only when it
    // differs from the identity's.
    const bool projective = m.m02 != 0.0 || m.m12 != 0.0 || m.m22 != 1.0;
    for (int32_t y = rows.top; y < rows.bottom; ++y) {
        const double Y = double(y) + 0.5;
        for (int32_t x = rows.left; x < rows.right; ++x) {
            // Each pixel from the formula, not stepped: the same position
            // whatever the block layout.
            const double X = double(x) + 0.5;
            double sx = X * m.m00 + Y * m.m10 + m.m20;
            double sy = X * m.m01 + Y * m.m11 + m.m21;
            if (projective) {
                const double w = X * m.m02 + Y * m.m12 + m.m22;
                // At w = 0 the point has no finite image; the undivided position is used instead
                // of an infinity.
                if (w != 0.0 && w != 1.0) {
                    sx /= w;
                    sy /= w;
                }
            }
            *out++ = Sample(source, FixedPosition(sx), FixedPosition(sy));
        }
    }
}

}  // namespace

void SampleInto(const CImageSampleSource& source, const CMatrix3x3& inverse, int32_t sampler, CPixelBuffer& target) {
    const IRect& bounds = target.GetBounds();
    if (UGeom::IntRectIsEmpty(bounds))
        return;
    const int64_t width = URect::Width(bounds);
    // The empty test above guarantees width >= 1. A width of 1000 gives 16 rows a block, a width
    // of 20000 gives 0, raised to 1.
    const int64_t blockRows = std::max<int64_t>(kBlockPixels / width, 1);
    std::vector<uint32_t> block;
    UAlloc::TranslateBadAlloc([&] { block.resize(size_t(std::min<int64_t>(blockRows, URect::Height(bounds)) * width)); });
    const auto rowsFn = sampler == kNearestSampler    ? &SampleRows<SampleNearest>
                        : sampler == kBilinearSampler ? &SampleRows<SampleBilinear>
                                                      : &SampleRows<SampleBicubic>;
    // Counted in 64 bits, as top + blockRows may pass the 32-bit range when the bounds end near
    // its limit.
    for (int64_t top = bounds.top; top < bounds.bottom; top += blockRows) {
        const IRect rows = {bounds.left, int32_t(top), bounds.right,
                            int32_t(std::min<int64_t>(top + blockRows, bounds.bottom))};
        rowsFn(source, inverse, rows, block.data());
        target.SetPixels(rows, block.data(), uint32_t(width * 4));
    }
}

}  // namespace UTransformSampling
