// The Gaussian blur's definition: its kernel, its weights and the reference
// pass, one pixel at a time in the order of the window.
#include "raster/gaussian_blur.h"

#include <algorithm>
#include <cmath>

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"

namespace {

void CheckSigma(double sigma) {
    if (!(sigma > 0) || !std::isfinite(sigma))
        throw EBadParam();
}

// c = (1 / (6.28318 s))^0.5, the kernel's scale. It overflows only for a
// sigma near the smallest double; 1 stands in then, the scale cancelling in
// every quotient.
double KernelScale(double sigma) {
    const double scale = std::sqrt(1.0 / (6.28318 * sigma));
    return std::isfinite(scale) ? scale : 1.0;
}

// c exp(-d^2 / (2 s^2)). The centre is c itself, so an underflowing s^2
// gives 0 beside it instead of 0 / 0 at it.
double KernelEntry(double scale, double sigma, int64_t offset) {
    if (offset == 0)
        return scale;
    const double squared = double(offset) * double(offset);
    return scale * std::exp(-squared / (2.0 * sigma * sigma));
}

// A quotient of sums in 0 .. 255 (a little past 255 from rounding), to the
// nearest byte, halves up.
uint32_t RoundToByte(double quotient) {
    const double rounded = std::round(quotient);
    return rounded >= 255.0 ? 255u : rounded <= 0.0 ? 0u : uint32_t(rounded);
}

void ReferencePass(const uint32_t* in, uint32_t* out, int32_t width, int32_t height, bool vertical,
                   const CGaussianWeights& weights) {
    const int32_t lines = vertical ? width : height;
    const int32_t length = vertical ? height : width;
    const ptrdiff_t step = vertical ? width : 1;
    const ptrdiff_t lineStep = vertical ? 1 : width;
    for (int32_t line = 0; line < lines; ++line) {
        const uint32_t* source = in + line * lineStep;
        uint32_t* target = out + line * lineStep;
        for (int32_t i = 0; i < length; ++i)
            target[i * step] = GaussianPixelReference(source, step, length, i, weights);
    }
}

}  // namespace

namespace UImageUtils {

void MakeGaussianKernel(double sigma, int32_t length, double* kernel) {
    CheckSigma(sigma);
    if (length < 1 || kernel == nullptr)
        throw EBadParam();
    const int32_t half = length / 2;
    const double scale = KernelScale(sigma);
    for (int32_t i = 0; i <= half && i < length; ++i)
        kernel[i] = KernelEntry(scale, sigma, int64_t(i) - half);
    // Past the centre, the mirror of the entries before it; an even length
    // keeps its computed centre and mirrors only what follows.
    for (int32_t i = half + 1; i < length; ++i)
        kernel[i] = kernel[length - 1 - i];
}

}  // namespace UImageUtils

int32_t GaussianBlurReach(double sigma) {
    CheckSigma(sigma);
    const double reach = std::ceil(3.0 * sigma);
    return reach >= 2147483647.0 ? 2147483647 : int32_t(reach);
}

CGaussianWeights::CGaussianWeights(double sigma, int32_t radius) : m_radius(radius) {
    CheckSigma(sigma);
    if (radius < 0)
        throw EBadParam();
    UAlloc::TranslateBadAlloc([&] { m_weights.resize(size_t(2) * size_t(radius) + 1); });
    const double scale = KernelScale(sigma);
    for (int32_t d = 0; d <= radius; ++d)
        m_weights[size_t(radius - d)] = m_weights[size_t(radius + d)] = KernelEntry(scale, sigma, d);
}

uint32_t GaussianPixelReference(const uint32_t* line, ptrdiff_t step, int32_t length, int32_t position,
                                const CGaussianWeights& weights) {
    const int32_t first = int32_t(std::max<int64_t>(int64_t(position) - weights.Radius(), 0));
    const int32_t last = int32_t(std::min<int64_t>(int64_t(position) + weights.Radius(), int64_t(length) - 1));
    double alphaSum = 0, weightSum = 0, redSum = 0, greenSum = 0, blueSum = 0, colourWeightSum = 0;
    for (int32_t j = first; j <= last; ++j) {
        const double w = weights[j - position];
        const uint32_t pixel = line[j * step];
        const uint32_t alpha = pixel >> 24;
        alphaSum += alpha * w;
        weightSum += w;
        if (alpha != 0) {
            redSum += ((pixel >> 16) & 0xFF) * w;
            greenSum += ((pixel >> 8) & 0xFF) * w;
            blueSum += (pixel & 0xFF) * w;
            colourWeightSum += w;
        }
    }
    const uint32_t alpha = RoundToByte(alphaSum / weightSum);
    if (!(colourWeightSum > 0))
        return alpha << 24;
    return alpha << 24 | RoundToByte(redSum / colourWeightSum) << 16 |
           RoundToByte(greenSum / colourWeightSum) << 8 | RoundToByte(blueSum / colourWeightSum);
}

void FillReferenceGaussianBlurKernels(UGaussianBlurKernels& table) { table.pass = ReferencePass; }
