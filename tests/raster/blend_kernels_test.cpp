#include "raster/blend_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/core/errors.h"
#include "framework/prefs/prefs.h"
#include "raster/blend_pixel_evaluator.h"
#include "raster/compositing_tables.h"

namespace {

constexpr uint32_t kGuard = 0xDEADBEEF;
constexpr int kGuardPixels = 4;

struct NamedTable {
    std::string name;
    UBlendKernels table;
};

std::vector<NamedTable> TablesToCheck() {
    std::vector<NamedTable> tables;
    UBlendKernels table{};
    FillReferenceBlendKernels(table);
    tables.push_back({"reference", table});
    tables.push_back({"active", ActiveBlendKernels()});
    if (CanRunBlendKernels(BlendKernelIsa::kSse2)) {
        FillReferenceBlendKernels(table);
        FillSse2BlendKernels(table);
        tables.push_back({"sse2", table});
    }
    if (CanRunBlendKernels(BlendKernelIsa::kAvx2)) {
        FillReferenceBlendKernels(table);
        FillAvx2BlendKernels(table);
        tables.push_back({"avx2", table});
    }
    if (CanRunBlendKernels(BlendKernelIsa::kAvx512)) {
        FillReferenceBlendKernels(table);
        FillAvx512BlendKernels(table);
        tables.push_back({"avx512", table});
    }
    return tables;
}

// Pixels biased toward the alphas the rules treat specially.
uint32_t RandomPixel(std::mt19937& rng) {
    const uint32_t rgb = rng() & 0xFFFFFF;
    switch (rng() % 6) {
    case 0: return rgb;
    case 1: return 0xFF000000u | rgb;
    default: return (rng() << 24) | rgb;
    }
}

uint8_t RandomByte(std::mt19937& rng) {
    switch (rng() % 5) {
    case 0: return 0;
    case 1: return 255;
    default: return uint8_t(rng());
    }
}

// Runs of one kind of value, as in a rendered layer: wholly transparent or
// opaque stretches (which the vectorised kernels take shortcuts through),
// stretches of random alphas, and single pixels between them.
class RunMaker {
public:
    explicit RunMaker(std::mt19937& rng) : m_rng(rng) {}
    uint32_t NextPixel() {
        Advance();
        const uint32_t rgb = m_rng() & 0xFFFFFF;
        switch (m_kind) {
        case 0: return rgb;
        case 1: return 0xFF000000u | rgb;
        case 2: return m_rng() % 2 ? rgb : 0xFF000000u | rgb;
        default: return RandomPixel(m_rng);
        }
    }
    uint8_t NextMaskByte() {
        Advance();
        return m_kind == 0 ? 0 : m_kind == 1 ? 255 : RandomByte(m_rng);
    }

private:
    void Advance() {
        if (m_left-- > 0)
            return;
        m_kind = m_rng() % 4;
        m_left = int32_t(m_rng() % 3 == 0 ? m_rng() % 3 : 4 + m_rng() % 28);
    }
    std::mt19937& m_rng;
    int32_t m_kind = 0, m_left = 0;
};

// One kernel call on freshly made buffers, every pixel then compared with the
// model; guard pixels after each buffer catch writes past the rectangle.
struct CallShape {
    uint8_t mode;
    bool constantSource, hasMask, inPlace;
    uint8_t opacity;
    int32_t rows, width, start;
    ptrdiff_t stride;
    bool runs = false;  // values in runs (RunMaker) instead of one by one
};

class BlendKernelsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UCompositing::InitTables(); }
};

// A buffer of rows at a stride of its own, starting off alignment, with
// guard elements after it.
template <class T>
struct Block {
    std::vector<T> data;
    int32_t start;
    ptrdiff_t stride;
    Block(const CallShape& shape, int32_t extraStride, T guard)
        : data(size_t(shape.start) + size_t(shape.rows) * size_t(shape.stride + extraStride) + kGuardPixels, guard),
          start(shape.start), stride(shape.stride + extraStride) {}
    T* Rows() { return data.data() + start; }
    T& At(int32_t x, int32_t y) { return data[size_t(start) + size_t(y) * stride + x]; }
    const T& At(int32_t x, int32_t y) const { return data[size_t(start) + size_t(y) * stride + x]; }
    bool Inside(size_t at, const CallShape& shape) const {
        if (at < size_t(start))
            return false;
        const size_t offset = at - start;
        return int32_t(offset / stride) < shape.rows && int32_t(offset % stride) < shape.width;
    }
};

void CheckCall(const UBlendKernels& table, const CallShape& shape, std::mt19937& rng) {
    Block<uint32_t> src(shape, 0, kGuard), dst(shape, 1, kGuard), out(shape, 3, kGuard);
    Block<uint8_t> mask(shape, 2, 0xA5);
    const uint32_t colour = RandomPixel(rng);
    RunMaker srcRuns(rng), dstRuns(rng), maskRuns(rng);
    for (int32_t y = 0; y < shape.rows; ++y)
        for (int32_t x = 0; x < shape.width; ++x) {
            src.At(x, y) = shape.runs ? srcRuns.NextPixel() : RandomPixel(rng);
            dst.At(x, y) = shape.runs ? dstRuns.NextPixel() : RandomPixel(rng);
            out.At(x, y) = RandomPixel(rng);
            mask.At(x, y) = shape.runs ? maskRuns.NextMaskByte() : RandomByte(rng);
        }
    const Block<uint32_t> dstBefore = dst, outBefore = out;
    Block<uint32_t>& result = shape.inPlace ? dst : out;
    uint32_t* output = result.Rows();
    const uint8_t* maskRows = shape.hasMask ? mask.Rows() : nullptr;
    const uint8_t slot = shape.mode >= kBlendModeCount ? uint8_t(kBlendReplace) : shape.mode;
    if (shape.constantSource)
        table.constSource[slot](colour, dst.Rows(), dst.stride, maskRows, mask.stride, output, result.stride,
                                shape.rows, shape.width, shape.opacity, shape.mode);
    else
        table.pixelSource[slot](src.Rows(), src.stride, dst.Rows(), dst.stride, maskRows, mask.stride, output,
                                result.stride, shape.rows, shape.width, shape.opacity, shape.mode);
    const Block<uint32_t>& before = shape.inPlace ? dstBefore : outBefore;
    for (size_t at = 0; at < result.data.size(); ++at) {
        if (!result.Inside(at, shape)) {
            ASSERT_EQ(result.data[at], before.data[at]) << "write outside the rectangle at " << at;
        }
    }
    for (int32_t y = 0; y < shape.rows; ++y)
        for (int32_t x = 0; x < shape.width; ++x) {
            UBlendModel::PixelCase c;
            c.mode = shape.mode;
            c.constantSource = shape.constantSource;
            c.hasMask = shape.hasMask;
            c.inPlace = shape.inPlace;
            c.source = shape.constantSource ? colour : src.At(x, y);
            c.destination = dstBefore.At(x, y);
            c.mask = mask.At(x, y);
            c.opacity = shape.opacity;
            const uint32_t want = UBlendModel::Evaluate(c);
            ASSERT_EQ(result.At(x, y), want) << std::hex << "src " << c.source << " dst " << c.destination
                                             << " mask " << unsigned(c.mask) << std::dec << " at x " << x
                                             << " y " << y;
        }
    if (!shape.inPlace) {
        ASSERT_EQ(dst.data, dstBefore.data) << "the destination changed under a separate output";
    }
}

// Every mode (and two numbers past the end) through every variant, widths 1
// to 40, strides wider than the rows, starts off vector alignment.
TEST_F(BlendKernelsTest, EveryTableMatchesTheModel) {
    std::mt19937 rng(20240601);
    const uint8_t extraModes[] = {30, 200};
    for (const NamedTable& named : TablesToCheck()) {
        for (int modeIndex = 0; modeIndex < kBlendModeCount + 2; ++modeIndex) {
            const uint8_t mode = modeIndex < kBlendModeCount ? uint8_t(modeIndex) : extraModes[modeIndex - kBlendModeCount];
            for (int variant = 0; variant < 24; ++variant) {
                CallShape shape{};
                shape.mode = mode;
                shape.constantSource = variant & 1;
                shape.hasMask = variant & 2;
                shape.inPlace = variant & 4;
                const int opacityKind = variant >> 3;  // 255, partial, 0
                if (mode == kBlendReplaceOutsideMask && !shape.constantSource)
                    continue;
                for (int32_t width = 1; width <= 40; ++width) {
                    shape.opacity = opacityKind == 0 ? 255 : opacityKind == 1 ? uint8_t(1 + rng() % 254) : 0;
                    shape.rows = 1 + int32_t(rng() % 3);
                    shape.width = width;
                    shape.stride = width + ptrdiff_t(rng() % 4);
                    shape.start = int32_t(rng() % 8);
                    SCOPED_TRACE(named.name + " mode " + std::to_string(mode) + " variant " +
                                 std::to_string(variant) + " width " + std::to_string(width));
                    CheckCall(named.table, shape, rng);
                    if (HasFatalFailure())
                        return;
                }
            }
        }
    }
}

// A wide run makes sure the vector bodies, not only their tails, are covered
// with many random pixels.
TEST_F(BlendKernelsTest, WideRowsMatchTheModel) {
    std::mt19937 rng(77);
    for (const NamedTable& named : TablesToCheck()) {
        for (uint8_t mode : {uint8_t(kBlendNormal), uint8_t(kBlendReplace), uint8_t(kBlendMultiply),
                             uint8_t(kBlendScreen), uint8_t(kBlendOverScalar)}) {
            for (int variant = 0; variant < 8; ++variant) {
                CallShape shape{mode, bool(variant & 1), bool(variant & 2), bool(variant & 4),
                                uint8_t(rng()), 7, 517, 3, 523};
                SCOPED_TRACE(named.name + " mode " + std::to_string(mode) + " variant " + std::to_string(variant));
                CheckCall(named.table, shape, rng);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// The modes with vectorised kernels over rows made of runs: blocks that are
// wholly transparent or opaque in source, mask or destination, and blocks
// that change kind within a register. Constant colours of every alpha kind
// come from RandomPixel.
TEST_F(BlendKernelsTest, RunsOfOneAlphaMatchTheModel) {
    std::mt19937 rng(4242);
    const uint8_t modes[] = {kBlendNormal, kBlendReplace, kBlendMultiply, kBlendScreen, kBlendOverScalar};
    for (const NamedTable& named : TablesToCheck()) {
        for (uint8_t mode : modes) {
            for (int variant = 0; variant < 24; ++variant) {
                const int opacityKind = variant >> 3;  // 255, partial, 0
                for (int32_t width : {7, 8, 9, 16, 31, 64, 133}) {
                    const uint8_t opacity = opacityKind == 0 ? 255 : opacityKind == 1 ? uint8_t(1 + rng() % 254) : 0;
                    CallShape shape{mode, bool(variant & 1), bool(variant & 2), bool(variant & 4), opacity,
                                    5, width, int32_t(rng() % 8), width + ptrdiff_t(rng() % 4), true};
                    SCOPED_TRACE(named.name + " mode " + std::to_string(mode) + " variant " +
                                 std::to_string(variant) + " width " + std::to_string(width));
                    CheckCall(named.table, shape, rng);
                    if (HasFatalFailure())
                        return;
                }
            }
        }
    }
}

// Every pair of source and destination alpha, one row per source alpha, so
// the vectorised quotient T[a][alpha] meets every pair it can: source-over
// modes at full coverage (a = A(s)), and the replace mode by a mask that
// runs through every weight, for source alphas around the special ones.
TEST_F(BlendKernelsTest, EveryAlphaPairMatchesTheModel) {
    std::mt19937 rng(31337);
    std::vector<uint32_t> src(256 * 256), dst(256 * 256), out(256 * 256);
    std::vector<uint8_t> mask(256 * 256);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            src[y * 256 + x] = (y << 24) | (rng() & 0xFFFFFF);
            dst[y * 256 + x] = (x << 24) | (rng() & 0xFFFFFF);
            mask[y * 256 + x] = uint8_t(y);
        }
    const auto check = [&](const std::string& what, uint8_t mode, bool withMask) {
        for (size_t at = 0; at < out.size(); ++at) {
            UBlendModel::PixelCase c;
            c.mode = mode;
            c.hasMask = withMask;
            c.source = src[at];
            c.destination = dst[at];
            c.mask = mask[at];
            c.opacity = 255;
            ASSERT_EQ(out[at], UBlendModel::Evaluate(c)) << what << std::hex << " src " << c.source << " dst "
                                                         << c.destination << " mask " << unsigned(c.mask);
        }
    };
    for (const NamedTable& named : TablesToCheck()) {
        for (uint8_t mode : {kBlendNormal, kBlendMultiply, kBlendScreen, kBlendOverScalar}) {
            named.table.pixelSource[mode](src.data(), 256, dst.data(), 256, nullptr, 0, out.data(), 256, 256, 256,
                                          255, mode);
            check(named.name + " mode " + std::to_string(mode), mode, false);
            if (HasFatalFailure())
                return;
        }
        for (uint32_t sourceAlpha : {0u, 1u, 77u, 128u, 254u, 255u}) {
            std::vector<uint32_t> flat(src.size());
            for (size_t at = 0; at < src.size(); ++at)
                flat[at] = (sourceAlpha << 24) | (src[at] & 0xFFFFFF);
            std::swap(flat, src);
            named.table.pixelSource[kBlendReplace](src.data(), 256, dst.data(), 256, mask.data(), 256, out.data(),
                                                   256, 256, 256, 255, kBlendReplace);
            check(named.name + " replace, source alpha " + std::to_string(sourceAlpha), kBlendReplace, true);
            std::swap(flat, src);
            if (HasFatalFailure())
                return;
        }
    }
}

// The vectorised screen kernels work each colour channel out in 16-bit
// lanes: every (source channel, destination channel, destination alpha)
// triple, three to a pixel, one row per destination alpha, at source alphas
// running through every value, against the reference kernel (itself checked
// against the model above, and here on a sample); then constant colours
// over every (destination channel, destination alpha) pair; at full and
// partial opacity, in place and into another buffer.
TEST_F(BlendKernelsTest, ScreenOverEveryChannelTripleMatchesTheReference) {
    constexpr int32_t kWidth = (65536 + 2) / 3;
    std::vector<uint32_t> src(size_t(256) * kWidth), dst(src.size()), want(src.size()), got(src.size());
    for (uint32_t da = 0; da < 256; ++da)
        for (uint32_t x = 0; x < uint32_t(kWidth); ++x) {
            uint32_t s = ((x * 13 + da * 7) & 0xFF) << 24, d = da << 24;
            for (uint32_t channel = 0; channel < 3; ++channel) {
                const uint32_t pair = (3 * x + channel) & 0xFFFF;
                s |= (pair >> 8) << (8 * channel);
                d |= (pair & 0xFF) << (8 * channel);
            }
            src[da * kWidth + x] = s;
            dst[da * kWidth + x] = d;
        }
    const PixelSourceKernel reference = ReferenceBlendKernels().pixelSource[kBlendScreen];
    for (const uint8_t opacity : {uint8_t(255), uint8_t(131)}) {
        reference(src.data(), kWidth, dst.data(), kWidth, nullptr, 0, want.data(), kWidth, 256, kWidth, opacity,
                  kBlendScreen);
        for (const NamedTable& named : TablesToCheck()) {
            named.table.pixelSource[kBlendScreen](src.data(), kWidth, dst.data(), kWidth, nullptr, 0, got.data(),
                                                  kWidth, 256, kWidth, opacity, kBlendScreen);
            ASSERT_EQ(got, want) << named.name << " pixel source, opacity " << int(opacity);
            got = dst;
            named.table.pixelSource[kBlendScreen](src.data(), kWidth, got.data(), kWidth, nullptr, 0, got.data(),
                                                  kWidth, 256, kWidth, opacity, kBlendScreen);
            ASSERT_EQ(got, want) << named.name << " pixel source in place, opacity " << int(opacity);
        }
    }
    for (size_t at = 0; at < src.size(); at += 997) {
        UBlendModel::PixelCase c;
        c.mode = kBlendScreen;
        c.source = src[at];
        c.destination = dst[at];
        c.opacity = 131;
        ASSERT_EQ(want[at], UBlendModel::Evaluate(c)) << std::hex << c.source << " over " << c.destination;
    }
    // Constant colours: each row holds every (d, A(d)) pair of one channel
    // slot, the other slots and the colour varied.
    std::vector<uint32_t> pairs(65536);
    for (uint32_t at = 0; at < 65536; ++at)
        pairs[at] = ((at >> 8) << 24) | ((at & 0xFF) * 0x010101u ^ (at * 0x9E3779B1u >> 8 & 0xFF00FF));
    std::vector<uint32_t> wantPairs(pairs.size()), gotPairs(pairs.size());
    const ConstSourceKernel referenceColour = ReferenceBlendKernels().constSource[kBlendScreen];
    std::mt19937 rng(5150);
    for (const NamedTable& named : TablesToCheck()) {
        for (int colourIndex = 0; colourIndex < 24; ++colourIndex) {
            const uint32_t colour = colourIndex < 2 ? (colourIndex ? 0xFFFFFFFFu : 0x80000000u) : RandomPixel(rng);
            const uint8_t opacity = colourIndex % 3 ? 255 : RandomByte(rng);
            referenceColour(colour, pairs.data(), 256, nullptr, 0, wantPairs.data(), 256, 256, 256, opacity,
                            kBlendScreen);
            named.table.constSource[kBlendScreen](colour, pairs.data(), 256, nullptr, 0, gotPairs.data(), 256, 256,
                                                  256, opacity, kBlendScreen);
            ASSERT_EQ(gotPairs, wantPairs) << named.name << std::hex << " colour " << colour << " opacity "
                                           << int(opacity);
        }
    }
}

// Screen at full coverage sorts pixels by whether source and destination
// both have alpha (those alone need the colour work) and handles each row
// in chunks that may span rows: every share of such pixels from none to all,
// rows narrower than a register, rows with tails, rows that end inside a
// chunk and chunks that end inside a row, strides wider than the rows and
// starts off alignment, in place and into another buffer, against the
// reference kernel; writes outside the rectangle are caught by guards.
TEST_F(BlendKernelsTest, ScreenByPixelClassMatchesTheReference) {
    std::mt19937 rng(6502);
    struct Shape {
        int32_t rows, width;
    };
    const Shape shapes[] = {{1, 1030}, {5, 300}, {9, 255}, {3, 7}, {40, 9}, {2, 2061}, {64, 33}, {7, 1024}, {3, 16}};
    const PixelSourceKernel reference = ReferenceBlendKernels().pixelSource[kBlendScreen];
    const ConstSourceKernel referenceColour = ReferenceBlendKernels().constSource[kBlendScreen];
    // A pixel whose alpha is zero with probability clear, else 1 to 255
    // with the ends favoured.
    const auto pixel = [&rng](double clear) {
        const uint32_t rgb = rng() & 0xFFFFFF;
        if (std::uniform_real_distribution<double>(0, 1)(rng) < clear)
            return rgb;
        const uint32_t kind = rng() % 4;
        return (kind == 0 ? 0xFF000000u : kind == 1 ? 0x01000000u : uint32_t(1 + rng() % 255) << 24) | rgb;
    };
    for (const NamedTable& named : TablesToCheck()) {
        for (const Shape& shape : shapes) {
            for (double clear : {0.0, 0.03, 0.3, 0.7, 0.97, 1.0}) {
                const ptrdiff_t stride = shape.width + ptrdiff_t(rng() % 5);
                const size_t start = rng() % 8, size = start + size_t(shape.rows) * size_t(stride) + kGuardPixels;
                std::vector<uint32_t> src(size, kGuard), dst(size, kGuard);
                for (int32_t y = 0; y < shape.rows; ++y)
                    for (int32_t x = 0; x < shape.width; ++x) {
                        const size_t at = start + size_t(y) * size_t(stride) + size_t(x);
                        src[at] = pixel(clear);
                        dst[at] = pixel(clear);
                    }
                const uint32_t colour = pixel(clear);
                for (bool constant : {false, true}) {
                    // The reference into a separate buffer; in place, the
                    // same inside the rectangle and the destination outside.
                    std::vector<uint32_t> want(size, kGuard);
                    if (constant)
                        referenceColour(colour, dst.data() + start, stride, nullptr, 0, want.data() + start, stride,
                                        shape.rows, shape.width, 255, kBlendScreen);
                    else
                        reference(src.data() + start, stride, dst.data() + start, stride, nullptr, 0,
                                  want.data() + start, stride, shape.rows, shape.width, 255, kBlendScreen);
                    std::vector<uint32_t> wantInPlace = dst;
                    for (int32_t y = 0; y < shape.rows; ++y)
                        for (int32_t x = 0; x < shape.width; ++x) {
                            const size_t at = start + size_t(y) * size_t(stride) + size_t(x);
                            wantInPlace[at] = want[at];
                        }
                    for (bool inPlace : {false, true}) {
                        std::vector<uint32_t> got = inPlace ? dst : std::vector<uint32_t>(size, kGuard);
                        const uint32_t* from = inPlace ? got.data() + start : dst.data() + start;
                        if (constant)
                            named.table.constSource[kBlendScreen](colour, from, stride, nullptr, 0, got.data() + start,
                                                                  stride, shape.rows, shape.width, 255, kBlendScreen);
                        else
                            named.table.pixelSource[kBlendScreen](src.data() + start, stride, from, stride, nullptr, 0,
                                                                  got.data() + start, stride, shape.rows, shape.width,
                                                                  255, kBlendScreen);
                        ASSERT_EQ(got, inPlace ? wantInPlace : want)
                            << named.name << (constant ? " constant colour" : " pixel source")
                            << (inPlace ? " in place" : "") << " rows " << shape.rows << " width " << shape.width
                            << " clear share " << clear;
                    }
                }
            }
        }
    }
}

// Screen at full coverage chooses per stretch of rows whether to sort pixels
// by class (where few need the colour work, or where they come in runs) or
// take the pair loop on all of them, and looks again after a stretch: bands
// of rows where nearly every pixel needs it, where nearly none does and
// where half do in runs of 40, in turn and long enough to make it switch
// ways several times, in place and into another buffer, against the
// reference kernel.
TEST_F(BlendKernelsTest, ScreenOverBandsOfDenseAndSparseRowsMatchesTheReference) {
    std::mt19937 rng(1987);
    const PixelSourceKernel reference = ReferenceBlendKernels().pixelSource[kBlendScreen];
    for (const int32_t width : {300, 77}) {
        const int32_t rows = width == 300 ? 600 : 2200, band = width == 300 ? 70 : 250;
        const size_t size = size_t(rows) * size_t(width);
        std::vector<uint32_t> src(size), dst(size);
        for (size_t at = 0; at < size; ++at) {
            const size_t kind = (at / size_t(width) / size_t(band)) % 3;
            const bool sparse = kind == 1, gap = kind == 2 && (at / 40) % 2 != 0;
            const auto pixel = [&]() {
                const uint32_t alpha = sparse && rng() % 8 != 0 ? 0u : 1 + rng() % 255;
                return (alpha << 24) | (rng() & 0xFFFFFF);
            };
            src[at] = gap ? rng() & 0xFFFFFF : pixel();
            dst[at] = pixel();
        }
        std::vector<uint32_t> want(size);
        reference(src.data(), width, dst.data(), width, nullptr, 0, want.data(), width, rows, width, 255,
                  kBlendScreen);
        for (const NamedTable& named : TablesToCheck())
            for (bool inPlace : {false, true}) {
                std::vector<uint32_t> got = inPlace ? dst : std::vector<uint32_t>(size, kGuard);
                const uint32_t* from = inPlace ? got.data() : dst.data();
                named.table.pixelSource[kBlendScreen](src.data(), width, from, width, nullptr, 0, got.data(), width,
                                                      rows, width, 255, kBlendScreen);
                ASSERT_EQ(got, want) << named.name << " width " << width << (inPlace ? " in place" : "");
            }
    }
}

// The pixels with alpha on both sides that screen at full coverage packs
// (in rows where at most about a third of the pixels have it) meet every
// pair of source and destination alpha from 1 to 255: one row per source
// alpha, each destination alpha beside three pixels transparent on one side
// or the other, so every pair goes through the packed pixels' own division;
// every table against the model.
TEST_F(BlendKernelsTest, ScreenPackedPixelsMeetEveryAlphaPair) {
    std::mt19937 rng(4004);
    const int32_t rows = 255, width = 1024;
    std::vector<uint32_t> src(size_t(rows) * width), dst(src.size()), out(src.size());
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const size_t at = size_t(y) * width + size_t(x);
            const bool between = (x & 3) != 0;
            // Between the pairs a transparent source, a transparent
            // destination and a transparent source again.
            const uint32_t sourceAlpha = between && (x & 1) ? 0u : uint32_t(y + 1);
            const uint32_t destinationAlpha = between ? ((x & 1) ? uint32_t(rng() % 256) : 0u) : uint32_t(x / 4);
            src[at] = (sourceAlpha << 24) | (rng() & 0xFFFFFF);
            dst[at] = (destinationAlpha << 24) | (rng() & 0xFFFFFF);
        }
    for (const NamedTable& named : TablesToCheck()) {
        named.table.pixelSource[kBlendScreen](src.data(), width, dst.data(), width, nullptr, 0, out.data(), width,
                                              rows, width, 255, kBlendScreen);
        for (size_t at = 0; at < out.size(); ++at) {
            UBlendModel::PixelCase c;
            c.mode = kBlendScreen;
            c.source = src[at];
            c.destination = dst[at];
            c.opacity = 255;
            ASSERT_EQ(out[at], UBlendModel::Evaluate(c))
                << named.name << std::hex << " src " << c.source << " dst " << c.destination;
        }
    }
}

// The vectorised source-over kernels divide in floats; a host that unmasks
// floating-point exceptions must not trap in them, so no lane may divide
// 0 / 0 or by 0: not a transparent pixel over a transparent one, not the
// filler lanes past the last packed pixels of a row split by pixel class.
// Every table, modes 0, 2, 5 and 24, pixel and constant source, with and
// without a mask, at full and partial opacity, over every share of
// transparent pixels, the results checked against the reference kernels.
TEST_F(BlendKernelsTest, SourceOverKernelsRaiseNoFloatingPointException) {
    std::mt19937 rng(1987);
    const int32_t rows = 6, width = 203;
    const size_t size = size_t(rows) * width;
    const auto pixel = [&rng](double clear) {
        const uint32_t rgb = rng() & 0xFFFFFF;
        if (std::uniform_real_distribution<double>(0, 1)(rng) < clear)
            return rgb;
        return (rng() % 3 == 0 ? 0xFF000000u : uint32_t(1 + rng() % 255) << 24) | rgb;
    };
    for (const NamedTable& named : TablesToCheck()) {
        for (uint8_t mode : {kBlendNormal, kBlendMultiply, kBlendScreen, kBlendOverScalar}) {
            for (double clear : {0.0, 0.3, 0.7, 1.0}) {
                std::vector<uint32_t> src(size), dst(size);
                std::vector<uint8_t> mask(size);
                for (size_t at = 0; at < size; ++at) {
                    src[at] = pixel(clear);
                    dst[at] = pixel(clear);
                    mask[at] = RandomByte(rng);
                }
                const uint32_t colour = pixel(clear);
                for (bool masked : {false, true}) {
                    for (uint8_t opacity : {uint8_t(255), uint8_t(131)}) {
                        for (bool constant : {false, true}) {
                            const uint8_t* m = masked ? mask.data() : nullptr;
                            const auto run = [&](const UBlendKernels& table, std::vector<uint32_t>& out) {
                                if (constant)
                                    table.constSource[mode](colour, dst.data(), width, m, width, out.data(), width,
                                                            rows, width, opacity, mode);
                                else
                                    table.pixelSource[mode](src.data(), width, dst.data(), width, m, width,
                                                            out.data(), width, rows, width, opacity, mode);
                            };
                            std::vector<uint32_t> want(size), got(size);
                            run(ReferenceBlendKernels(), want);
                            std::feclearexcept(FE_ALL_EXCEPT);
                            run(named.table, got);
                            const bool raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO) != 0;
                            const std::string what = named.name + " mode " + std::to_string(mode) + " clear share " +
                                                     std::to_string(clear) + (masked ? " masked" : "") +
                                                     " opacity " + std::to_string(opacity) +
                                                     (constant ? " constant colour" : " pixel source");
                            ASSERT_FALSE(raised) << what;
                            ASSERT_EQ(got, want) << what;
                        }
                    }
                }
            }
        }
    }
}

// rows x width pixels at stride, the low byte of alpha(x, y) as each one's
// alpha and random channels, guard pixels past each row and after the last.
template <class Alpha>
std::vector<uint32_t> GuardedRows(int32_t rows, int32_t width, ptrdiff_t stride, Alpha alpha, std::mt19937& rng) {
    std::vector<uint32_t> pixels(size_t(rows) * size_t(stride) + kGuardPixels, kGuard);
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels[size_t(y) * stride + x] = ((alpha(x, y) & 0xFF) << 24) | uint32_t(rng() & 0xFFFFFF);
    return pixels;
}

// A constant colour without a mask over every destination alpha, in calls
// large enough for the vectorised kernels' own constant-colour loops (by a
// table of the destination alpha, or a division a register), and around the
// size where they start to: every colour alpha kind and opacity kind, in
// place and into another buffer, rows wider than a register with tails of
// every length.
TEST_F(BlendKernelsTest, ConstantColourOverEveryDestinationAlphaMatchesTheModel) {
    std::mt19937 rng(8086);
    struct Shape {
        int32_t rows, width;
    };
    const Shape shapes[] = {{4, 256}, {3, 263}, {1, 1023}, {1, 1024}, {32, 32}, {5, 205}, {2, 9}};
    const uint32_t colourAlphas[] = {0, 1, 77, 128, 156, 254, 255};
    const uint8_t opacities[] = {255, 254, 200, 128, 1, 0};
    for (const NamedTable& named : TablesToCheck()) {
        for (uint8_t mode : {kBlendNormal, kBlendOverScalar}) {
            for (const Shape& shape : shapes) {
                const ptrdiff_t stride = shape.width + 3;
                const std::vector<uint32_t> dst = GuardedRows(
                    shape.rows, shape.width, stride, [](int32_t x, int32_t y) { return uint32_t(x + 37 * y); }, rng);
                for (uint32_t colourAlpha : colourAlphas) {
                    for (uint8_t opacity : opacities) {
                        const uint32_t colour = (colourAlpha << 24) | (rng() & 0xFFFFFF);
                        for (bool inPlace : {true, false}) {
                            std::vector<uint32_t> out = inPlace ? dst : std::vector<uint32_t>(dst.size(), kGuard);
                            const std::vector<uint32_t> before = out;
                            named.table.constSource[mode](colour, inPlace ? out.data() : dst.data(), stride, nullptr,
                                                          0, out.data(), stride, shape.rows, shape.width, opacity,
                                                          mode);
                            for (size_t at = 0; at < out.size(); ++at) {
                                const bool inside = at < size_t(shape.rows) * size_t(stride) &&
                                                    int32_t(at % size_t(stride)) < shape.width;
                                if (!inside) {
                                    ASSERT_EQ(out[at], before[at]) << "write outside the rectangle at " << at;
                                    continue;
                                }
                                UBlendModel::PixelCase c;
                                c.mode = mode;
                                c.constantSource = true;
                                c.inPlace = inPlace;
                                c.source = colour;
                                c.destination = dst[at];
                                c.opacity = opacity;
                                ASSERT_EQ(out[at], UBlendModel::Evaluate(c))
                                    << named.name << " mode " << int(mode) << " rows " << shape.rows << " width "
                                    << shape.width << " opacity " << int(opacity) << std::hex << " colour "
                                    << colour << " dst " << dst[at] << (inPlace ? " in place" : "");
                            }
                        }
                    }
                }
            }
        }
    }
}

// A constant colour without a mask in calls large enough for the vectorised
// kernels' own constant-colour loops, against the reference table bit for
// bit: every colour alpha at opacity 255 and seeded colours at lower
// opacities, over destinations holding every alpha with random channels,
// rows whose last register holds every count of pixels from 0 to 16,
// strides wider than the rows and rows that follow each other in memory (a
// kernel may run them as one row), in place and into another buffer
// (nothing outside the rectangle written), and calls of over a megabyte of
// pixels, which a kernel may walk with fetches ahead past the end of a row.
TEST_F(BlendKernelsTest, ConstantColourInLargeCallsEqualsTheReference) {
    std::mt19937 rng(6144);
    const UBlendKernels& reference = ReferenceBlendKernels();
    struct Call {
        uint32_t colour;
        uint8_t opacity;
        int32_t rows, width;
        ptrdiff_t padding = 5;  // the stride past the width
    };
    std::vector<Call> calls;
    for (uint32_t alpha = 0; alpha < 256; ++alpha)
        calls.push_back({(alpha << 24) | uint32_t(rng() & 0xFFFFFF), 255, 1, int32_t(1024 + alpha % 17)});
    for (uint8_t opacity : {254, 200, 128, 77, 1, 0})
        for (int32_t tail = 0; tail <= 16; ++tail)
            calls.push_back({RandomPixel(rng), opacity, 3, 352 + tail});
    for (uint8_t opacity : {255, 200, 1})
        for (int32_t tail = 0; tail <= 16; ++tail)
            calls.push_back({RandomPixel(rng), opacity, 5, 300 + tail, 0});
    calls.push_back({0x9C3A7FD1, 255, 2, (1 << 17) + 9});
    calls.push_back({0x80FF2001, 77, 513, 515});
    calls.push_back({0x9C3A7FD1, 255, 600, 517, 0});
    for (const NamedTable& named : TablesToCheck()) {
        for (uint8_t mode : {kBlendNormal, kBlendOverScalar}) {
            for (const Call& call : calls) {
                const ptrdiff_t stride = call.width + call.padding;
                const std::vector<uint32_t> dst = GuardedRows(
                    call.rows, call.width, stride, [](int32_t x, int32_t y) { return uint32_t(x * 7 + y * 13); }, rng);
                for (bool inPlace : {true, false}) {
                    std::vector<uint32_t> out = inPlace ? dst : std::vector<uint32_t>(dst.size(), kGuard);
                    std::vector<uint32_t> want = out;
                    named.table.constSource[mode](call.colour, inPlace ? out.data() : dst.data(), stride, nullptr, 0,
                                                  out.data(), stride, call.rows, call.width, call.opacity, mode);
                    reference.constSource[mode](call.colour, inPlace ? want.data() : dst.data(), stride, nullptr, 0,
                                                want.data(), stride, call.rows, call.width, call.opacity, mode);
                    for (size_t at = 0; at < out.size(); ++at)
                        ASSERT_EQ(out[at], want[at])
                            << named.name << " mode " << int(mode) << " width " << call.width << " opacity "
                            << int(call.opacity) << std::hex << " colour " << call.colour << " dst " << dst[at]
                            << (inPlace ? " in place" : "") << std::dec << " at " << at;
                }
            }
        }
    }
}

// Colours that meet every branch of the colour models: greys and black,
// ties between the largest channels (red wins over green, green over blue),
// channels one apart, pure and random colours.
uint32_t ModelColour(std::mt19937& rng) {
    uint32_t c[3];
    for (uint32_t& channel : c)
        channel = rng() & 0xFF;
    switch (rng() % 8) {
    case 0: c[1] = c[2] = c[0]; break;
    case 1: c[1] = c[0]; break;
    case 2: c[2] = c[1]; break;
    case 3: c[2] = c[0]; break;
    case 4: c[rng() % 3] = 0; c[rng() % 3] = 255; break;
    case 5: c[1] = std::min<uint32_t>(255, c[0] + 1); c[2] = c[0] > 0 ? c[0] - 1 : 0; break;
    default: break;
    }
    const uint32_t alpha = rng() % 4 == 0 ? 0 : rng() % 3 == 0 ? 255 : rng() & 0xFF;
    return (alpha << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
}

// The colour-model modes over many colour pairs, through both kernels of
// every table, in place and with a mask at partial opacity.
TEST_F(BlendKernelsTest, ColourModelModesMatchTheModelOverManyColours) {
    std::mt19937 rng(1964);
    constexpr int32_t kSide = 256;
    std::vector<uint32_t> src(kSide * kSide), dst(kSide * kSide);
    std::vector<uint8_t> mask(kSide * kSide);
    for (size_t at = 0; at < src.size(); ++at) {
        src[at] = ModelColour(rng);
        dst[at] = ModelColour(rng);
        mask[at] = RandomByte(rng);
    }
    for (const NamedTable& named : TablesToCheck()) {
        for (uint8_t mode : {kBlendHue, kBlendSaturation, kBlendColor, kBlendLuminosity}) {
            for (int variant = 0; variant < 4; ++variant) {
                const bool constant = variant & 1, withMask = variant & 2;
                const uint8_t opacity = withMask ? 201 : 255;
                const uint32_t colour = ModelColour(rng);
                std::vector<uint32_t> out = dst;
                if (constant)
                    named.table.constSource[mode](colour, out.data(), kSide, withMask ? mask.data() : nullptr, kSide,
                                                  out.data(), kSide, kSide, kSide, opacity, mode);
                else
                    named.table.pixelSource[mode](src.data(), kSide, out.data(), kSide,
                                                  withMask ? mask.data() : nullptr, kSide, out.data(), kSide, kSide,
                                                  kSide, opacity, mode);
                for (size_t at = 0; at < out.size(); ++at) {
                    UBlendModel::PixelCase c;
                    c.mode = mode;
                    c.constantSource = constant;
                    c.hasMask = withMask;
                    c.source = constant ? colour : src[at];
                    c.destination = dst[at];
                    c.mask = mask[at];
                    c.opacity = opacity;
                    ASSERT_EQ(out[at], UBlendModel::Evaluate(c))
                        << named.name << " mode " << int(mode) << " variant " << variant << std::hex << " src "
                        << c.source << " dst " << c.destination << " mask " << unsigned(c.mask);
                }
            }
        }
    }
}

TEST_F(BlendKernelsTest, RemappedAlphaMatchesTheModel) {
    std::mt19937 rng(5);
    for (const NamedTable& named : TablesToCheck()) {
        for (int32_t kind = 1; kind <= 5; ++kind) {
            UCompositing::SelectAlphaRemap(kind, rng() & 0xFF);
            for (int variant = 0; variant < 8; ++variant) {
                CallShape shape{kBlendOverRemapped, bool(variant & 1), bool(variant & 2), bool(variant & 4),
                                RandomByte(rng), 3, 33, 1, 35};
                SCOPED_TRACE(named.name + " kind " + std::to_string(kind));
                CheckCall(named.table, shape, rng);
            }
        }
    }
    UCompositing::SelectAlphaRemap(0, 0);
}

TEST_F(BlendKernelsTest, EraseToCanvasFollowsTheCanvasColour) {
    std::mt19937 rng(9);
    for (uint32_t canvas : {0x00FFFFFFu, 0xFF336699u, 0x80000000u}) {
        UCompositing::SetCanvasColor(canvas);
        for (int variant = 0; variant < 8; ++variant) {
            CallShape shape{kBlendEraseToCanvas, bool(variant & 1), bool(variant & 2), bool(variant & 4),
                            RandomByte(rng), 2, 19, 2, 21};
            CheckCall(ReferenceBlendKernels(), shape, rng);
        }
    }
    UCompositing::SetCanvasColor(0x00FFFFFF);
}

// The vectorised source-over divides in single precision instead of reading
// the division table; that is exact for every pair it can meet (a <= b).
TEST_F(BlendKernelsTest, FloatQuotientEqualsTheDivisionTable) {
    for (uint32_t b = 1; b < 256; ++b)
        for (uint32_t a = 0; a <= b; ++a) {
            const volatile float numerator = float(255 * a), denominator = float(b);
            ASSERT_EQ(uint32_t(numerator / denominator), UCompositing::Divide(a, b)) << a << "/" << b;
        }
}

// The pair path of screen divides with both sides offset by 1/256 and the
// numerator 255 a + 255/256 as one fused multiply-add, so no divisor is 0:
// that quotient truncated is still the division table's entry for every
// a <= b with b > 0, and 255 for a = b, a = 0 included (a transparent
// destination, where alpha = a).
TEST_F(BlendKernelsTest, OffsetFusedQuotientEqualsTheDivisionTable) {
    for (uint32_t b = 0; b < 256; ++b)
        for (uint32_t a = 0; a <= b; ++a) {
            const volatile float numerator = std::fma(float(a), 255.0f, 255.0f / 256);
            const volatile float denominator = float(b) + 1.0f / 256;
            const uint32_t want = a == b ? 255 : UCompositing::Divide(a, b);
            ASSERT_EQ(uint32_t(numerator / denominator), want) << a << "/" << b;
        }
}

TEST_F(BlendKernelsTest, EmptyRectanglesTouchNothing) {
    uint32_t pixel = 0x12345678;
    const uint32_t source = 0xFF000000;
    for (const NamedTable& named : TablesToCheck())
        for (int mode = 0; mode < kBlendModeCount; ++mode) {
            SCOPED_TRACE(named.name + " mode " + std::to_string(mode));
            named.table.constSource[mode](0xFF000000, &pixel, 1, nullptr, 0, &pixel, 1, 0, 1, 255, uint8_t(mode));
            named.table.constSource[mode](0xFF000000, &pixel, 1, nullptr, 0, &pixel, 1, 1, 0, 255, uint8_t(mode));
            named.table.constSource[mode](0xFF000000, &pixel, 1, nullptr, 0, &pixel, 1, -3, -1, 255, uint8_t(mode));
            if (mode != kBlendReplaceOutsideMask)
                named.table.pixelSource[mode](&source, 1, &pixel, 1, nullptr, 0, &pixel, 1, 1, 0, 255, uint8_t(mode));
            EXPECT_EQ(pixel, 0x12345678u);
        }
}

TEST_F(BlendKernelsTest, ReplaceOutsideMaskPixelKernelThrowsBeforeWriting) {
    uint32_t source[2] = {0xFF0000FF, 0xFF00FF00};
    uint32_t dest[2] = {0x11223344, 0x55667788};
    const uint8_t mask[2] = {0, 255};
    try {
        UCompositing::GetPixelSourceKernel(kBlendReplaceOutsideMask)(source, 2, dest, 2, mask, 2, dest, 2, 1, 2, 255,
                                                                     kBlendReplaceOutsideMask);
        FAIL() << "no exception";
    } catch (const EInternalError& error) {
        EXPECT_EQ(error.GetCode(), 0x80040014u);
    }
    EXPECT_EQ(dest[0], 0x11223344u);
    EXPECT_EQ(dest[1], 0x55667788u);
}

// A published "TryToUseVecOps" of false keeps the reference table whatever
// the CPU supports; unpublished, the embedded default (true) holds.
TEST_F(BlendKernelsTest, PreferenceOffKeepsTheReferenceTable) {
    TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
    prefs->SetBoolByName(u"TryToUseVecOps", false);
    UPrefs::SetLivePrefs(prefs);
    UCompositing::InitTables();
    const bool offWithPreference = UCompositing::sUseVectorOps;
    const bool sameAsReference =
        std::memcmp(&ActiveBlendKernels(), &ReferenceBlendKernels(), sizeof(UBlendKernels)) == 0;
    UPrefs::SetLivePrefs(nullptr);
    UCompositing::InitTables();
    EXPECT_FALSE(offWithPreference);
    EXPECT_TRUE(sameAsReference);
}

// The table in use is the widest the CPU and the switches allow: with
// nothing forced on an AVX2 CPU the source-over kernels of modes 0, 2, 5,
// 11 to 14 and 24 are the AVX2 ones, and on an AVX-512 CPU those of modes
// 0, 1, 2, 5 and 24 the AVX-512 ones; LARKSPIRE_SSE2_KERNELS=1 stops at the
// SSE2 ones and LARKSPIRE_REFERENCE_KERNELS=1 keeps the reference.
TEST_F(BlendKernelsTest, ActiveTableIsTheWidestAllowed) {
    const auto switchOn = [](const char* name) {
        const char* value = std::getenv(name);
        return value && std::string(value) == "1";
    };
    UBlendKernels want{};
    FillReferenceBlendKernels(want);
    std::string which = "reference";
    if (!switchOn("LARKSPIRE_REFERENCE_KERNELS") && CanRunBlendKernels(BlendKernelIsa::kSse2)) {
        FillSse2BlendKernels(want);
        which = "sse2";
        if (!switchOn("LARKSPIRE_SSE2_KERNELS") && CanRunBlendKernels(BlendKernelIsa::kAvx2)) {
            FillAvx2BlendKernels(want);
            which = "avx2";
            if (CanRunBlendKernels(BlendKernelIsa::kAvx512)) {
                FillAvx512BlendKernels(want);
                which = "avx512";
            }
        }
    }
    SCOPED_TRACE("expecting the " + which + " kernels");
    const UBlendKernels& active = ActiveBlendKernels();
    for (uint8_t mode : {kBlendNormal, kBlendMultiply, kBlendScreen, kBlendHue, kBlendSaturation, kBlendColor,
                         kBlendLuminosity, kBlendOverScalar}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        EXPECT_EQ(active.pixelSource[mode], want.pixelSource[mode]);
        EXPECT_EQ(active.constSource[mode], want.constSource[mode]);
        if (which != "reference") {
            EXPECT_NE(active.pixelSource[mode], ReferenceBlendKernels().pixelSource[mode]);
        }
    }
    if (which == "avx2" || which == "avx512") {
        UBlendKernels sse2 = ReferenceBlendKernels();
        FillSse2BlendKernels(sse2);
        for (uint8_t mode : {kBlendNormal, kBlendMultiply, kBlendScreen, kBlendOverScalar})
            EXPECT_NE(active.pixelSource[mode], sse2.pixelSource[mode]) << "mode " << int(mode);
    }
    if (which == "avx512") {
        UBlendKernels avx2 = ReferenceBlendKernels();
        FillSse2BlendKernels(avx2);
        FillAvx2BlendKernels(avx2);
        for (uint8_t mode : {kBlendNormal, kBlendReplace, kBlendMultiply, kBlendScreen, kBlendOverScalar})
            EXPECT_NE(active.pixelSource[mode], avx2.pixelSource[mode]) << "mode " << int(mode);
        for (uint8_t mode : {kBlendHue, kBlendSaturation, kBlendColor, kBlendLuminosity})
            EXPECT_EQ(active.pixelSource[mode], avx2.pixelSource[mode]) << "mode " << int(mode);
    }
}

// The switch is on only when the active table really holds a vectorised
// kernel, and off in a forced reference run.
TEST_F(BlendKernelsTest, VectorSwitchTellsWhetherAKernelWasReplaced) {
    const UBlendKernels& active = ActiveBlendKernels();
    const UBlendKernels& reference = ReferenceBlendKernels();
    bool replaced = false;
    for (int mode = 0; mode < kBlendModeCount; ++mode)
        replaced = replaced || active.constSource[mode] != reference.constSource[mode] ||
                   active.pixelSource[mode] != reference.pixelSource[mode];
    EXPECT_EQ(UCompositing::sUseVectorOps, replaced);
    const char* forced = std::getenv("LARKSPIRE_REFERENCE_KERNELS");
    if (forced && std::string(forced) == "1") {
        EXPECT_FALSE(UCompositing::sUseVectorOps);
    }
}

TEST_F(BlendKernelsTest, NumbersPastTheLastModeGetTheReplaceKernels) {
    for (uint8_t mode : {uint8_t(30), uint8_t(200), uint8_t(255)}) {
        EXPECT_EQ(UCompositing::GetConstSourceKernel(mode), UCompositing::GetConstSourceKernel(kBlendReplace));
        EXPECT_EQ(UCompositing::GetPixelSourceKernel(mode), UCompositing::GetPixelSourceKernel(kBlendReplace));
    }
}

}  // namespace
