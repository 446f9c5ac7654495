/*
 * Chooses the blur kernels for this CPU and runs the two passes of the separable blur over a
 * caller's block. Both entry points filter rows into a scratch block and then columns from it back
 * into the caller's pixels; the banded one cuts each pass into strips and reports after each. The
 * kernel tables are built on first use and then stay fixed.
 */
#include "raster/gaussian_blur.h"

#include <algorithm>
#include <vector>

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "raster/kernel_choice.h"

namespace {

UGaussianBlurKernels MakeReferenceTable() {
    UGaussianBlurKernels table{};
    FillReferenceGaussianBlurKernels(table);
    return table;
}

UGaussianBlurKernels MakeActiveTable() {
    UGaussianBlurKernels table = MakeReferenceTable();
    // The table starts as the reference one and is overridden only when both the configured
    // ceiling and the CPU allow it.
    if (AllowedKernelCeiling() == KernelCeiling::kAny && CanRunGaussianBlurAvx2())
        FillAvx2GaussianBlurKernels(table);
    return table;
}

}  // namespace

bool CanRunGaussianBlurAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    // AVX2 support does not imply FMA, so both are tested.
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

const UGaussianBlurKernels& ReferenceGaussianBlurKernels() {
    static const UGaussianBlurKernels table = MakeReferenceTable();
    return table;
}

const UGaussianBlurKernels& ActiveGaussianBlurKernels() {
    static const UGaussianBlurKernels table = MakeActiveTable();
    return table;
}

void GaussianBlurBlock(uint32_t* pixels, int32_t width, int32_t height, double sigma,
                       const UGaussianBlurKernels& kernels) {
    // Called ahead of the block checks, this also rejects a bad sigma before anything is
    // allocated.
    const int32_t reach = GaussianBlurReach(sigma);
    if (pixels == nullptr || width < 1 || height < 1)
        throw EBadParam();
    // Offsets past the longer side never fall inside a window.
    const CGaussianWeights weights(sigma, std::min(reach, std::max(width, height) - 1));
    UAlloc::TranslateBadAlloc([&] {
        std::vector<uint32_t> rows(size_t(width) * size_t(height));
        // A pass needs distinct input and output, hence the scratch block. It is allocated before
        // the first write, so running out of memory there leaves the pixels as they were.
        kernels.pass(pixels, rows.data(), width, height, false, weights);
        kernels.pass(rows.data(), pixels, width, height, true, weights);
    });
}

void GaussianBlurBlockBanded(uint32_t* pixels, int32_t width, int32_t height, double sigma,
                             const CGaussianBandPoll& poll, const UGaussianBlurKernels& kernels) {
    const int32_t reach = GaussianBlurReach(sigma);
    if (pixels == nullptr || width < 1 || height < 1)
        throw EBadParam();
    // For a 50 x 20 block, sigma 100 has a reach of 300 but the radius is cut to 49.
    const CGaussianWeights weights(sigma, std::min(reach, std::max(width, height) - 1));
    // Rounded up: a height of 300 gives 427 / 128 = 3 bands, of 128, 128 and 44 rows.
    const int32_t rowBands = (height + kGaussianBandLines - 1) / kGaussianBandLines;
    const int32_t columnBands = (width + kGaussianBandLines - 1) / kGaussianBandLines;
    const int32_t total = rowBands + columnBands;
    int32_t done = 0;
    // Counts finished bands of both passes in one sequence, so done reaches total after the last
    // column band.
    auto tell = [&] {
        ++done;
        if (poll.poll != nullptr)
            poll.poll(poll.context, done, total);
    };
    const size_t stride = size_t(width);
    UAlloc::TranslateBadAlloc([&] {
        std::vector<uint32_t> rows(stride * size_t(height));
        // Rows are independent in the row pass, so a band is a block of its own.
        for (int32_t top = 0; top < height; top += kGaussianBandLines) {
            const int32_t lines = std::min(kGaussianBandLines, height - top);
            // This pass only reads the caller's pixels, so a poll that throws before the column
            // pass leaves them untouched.
            kernels.pass(pixels + size_t(top) * stride, rows.data() + size_t(top) * stride, width, lines, false,
                         weights);
            tell();
        }
        // Columns likewise in the column pass; the pass wants rows of its own
        // width, so a band of columns is gathered into a narrow block.
        std::vector<uint32_t> in(size_t(kGaussianBandLines) * size_t(height));
        // Both buffers are sized for a full band and reused. A narrower last band packs its rows
        // columns apart, not 128, because the pass takes the width as its stride.
        std::vector<uint32_t> out(in.size());
        for (int32_t left = 0; left < width; left += kGaussianBandLines) {
            const int32_t columns = std::min(kGaussianBandLines, width - left);
            for (int32_t y = 0; y < height; ++y)
                std::copy_n(rows.data() + size_t(y) * stride + size_t(left), columns,
                            in.data() + size_t(y) * size_t(columns));
            // Input comes from the row-pass result, never from pixels, so bands already written
            // back cannot affect later ones.
            kernels.pass(in.data(), out.data(), columns, height, true, weights);
            for (int32_t y = 0; y < height; ++y)
                std::copy_n(out.data() + size_t(y) * size_t(columns), columns,
                            pixels + size_t(y) * stride + size_t(left));
            tell();
        }
    });
}
