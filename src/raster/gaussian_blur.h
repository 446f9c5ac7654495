#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The separable Gaussian blur of 32-bit straight-alpha pixels (0xAARRGGBB)
// over a caller block. Along one line, for the pixel at i with the window j
// from max(i - r, 0) to min(i + r, length - 1) and weights w(j - i):
//     alpha  = round(sum a_j w / sum w)                   over the window
//     colour = round(sum c_j w / sum w)                   over the window's pixels of alpha > 0
// colour is 0 where that second weight sum is 0 (no pixel of alpha > 0, or
// only weights that underflowed). Sums in doubles in window order; rounding
// to nearest, halves up. Rounding, not truncation, so that a uniform area
// keeps its value exactly and an opaque one stays opaque.

namespace UImageUtils {

// The kernel of length n: h = n / 2, entry i = c exp(-(i - h)^2 / (2 s^2))
// for i <= h with c = (1 / (6.28318 s))^0.5, and entry i = entry n - 1 - i
// for i > h (for an even n the centre h stays as computed). The centre is c
// even when s^2 underflows.
// sigma must be finite and above 0 and length at least 1 (EBadParam).
void MakeGaussianKernel(double sigma, int32_t length, double* kernel);

}  // namespace UImageUtils

// ceil(3 sigma), the blur's reach, capped at 2^31 - 1 (a reach beyond any
// block changes nothing). sigma must be finite and above 0 (EBadParam).
int32_t GaussianBlurReach(double sigma);

// The weights one pass uses: w(d) for d = -radius .. radius at [d + radius],
// equal to the kernel entries at d from its centre. radius is the reach cut
// to what a line of the block can use, so a huge sigma costs no memory.
// When c is not finite (sigma below about 3e-309) it is taken as 1: it
// cancels in every quotient, and only the centre weight is above 0 there.
class CGaussianWeights {
public:
    // sigma finite and above 0; radius >= 0. Throws EOutOfMem.
    CGaussianWeights(double sigma, int32_t radius);

    int32_t Radius() const { return m_radius; }
    const double* Data() const { return m_weights.data(); }
    double operator[](int32_t offset) const { return m_weights[size_t(offset + m_radius)]; }

private:
    int32_t m_radius;
    std::vector<double> m_weights;
};

// One pass over a block of width x height pixels, rows width apart: along
// the rows (horizontal) or down the columns, from in into out (distinct
// blocks), every line with weights of radius at least min(reach, length - 1).
using GaussianPassFn = void (*)(const uint32_t* in, uint32_t* out, int32_t width, int32_t height,
                                bool vertical, const CGaussianWeights& weights);

struct UGaussianBlurKernels {
    GaussianPassFn pass;
};

// The definition, one pixel at a time.
void FillReferenceGaussianBlurKernels(UGaussianBlurKernels& table);
// Replaces the pass with one giving identical pixels; the CPU must support
// AVX2 and FMA (CanRunGaussianBlurAvx2).
void FillAvx2GaussianBlurKernels(UGaussianBlurKernels& table);
bool CanRunGaussianBlurAvx2();

// The reference table, and the table in use, chosen on first use as the
// blend kernels are (the same build option, environment switches and
// preference force the reference).
const UGaussianBlurKernels& ReferenceGaussianBlurKernels();
const UGaussianBlurKernels& ActiveGaussianBlurKernels();

// The reference result for the pixel at position of a line of length
// pixels, step pixels apart. The vectorised pass falls back on it.
uint32_t GaussianPixelReference(const uint32_t* line, ptrdiff_t step, int32_t length, int32_t position,
                                const CGaussianWeights& weights);

// Blurs the block in place: rows, then columns, through a second block of
// the same size. width and height at least 1, sigma finite and above 0
// (EBadParam). Throws EOutOfMem; the block is unchanged then.
void GaussianBlurBlock(uint32_t* pixels, int32_t width, int32_t height, double sigma,
                       const UGaussianBlurKernels& kernels = ActiveGaussianBlurKernels());

// Told between bands of the banded blur: bands done so far and the total.
// It may throw to stop the blur; the block is then part-blurred, so callers
// blur a scratch block and keep their own pixels until it returns.
struct CGaussianBandPoll {
    void (*poll)(void* context, int32_t done, int32_t total) = nullptr;
    void* context = nullptr;
};

// Lines per band of GaussianBlurBlockBanded.
constexpr int32_t kGaussianBandLines = 128;

// GaussianBlurBlock with the same pixels, done in bands so that the poll
// runs often: the row pass in bands of rows, the column pass in bands of
// columns (each gathered into a narrow block and back), the poll after
// each band. total = ceil(height / 128) + ceil(width / 128).
void GaussianBlurBlockBanded(uint32_t* pixels, int32_t width, int32_t height, double sigma,
                             const CGaussianBandPoll& poll,
                             const UGaussianBlurKernels& kernels = ActiveGaussianBlurKernels());
