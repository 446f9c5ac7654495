/*
 * Blends a 64 by 64 block of random pixels twice, once through the kernel UCompositing hands out
 * and once through the convert program, then compares the results channel by channel. Pixels are
 * words with alpha in the top byte and travel to and from convert as headerless files in a
 * temporary folder. Each test parameter pairs a mode number with convert's name for the operator.
 */
#include "raster/blend_modes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "raster/compositing_tables.h"
#include "support/image_magick.h"

// Normal, multiply and screen on opaque destinations against ImageMagick's
// compositor: an independent implementation in floating point, so results
// agree within one step of rounding.
namespace {

constexpr int kSide = 64;

// Bytes go out as R, G, B, A whatever the host's byte order: 0x80112233 becomes 11 22 33 80. The
// stream closes on return, so the file is complete before convert opens it.
void WriteRgba(const std::string& path, const std::vector<uint32_t>& pixels) {
    std::ofstream file(path, std::ios::binary);
    for (uint32_t p : pixels) {
        const char bytes[4] = {char(p >> 16), char(p >> 8), char(p), char(p >> 24)};
        file.write(bytes, 4);
    }
}

// Inverse of WriteRgba. A file that can't be opened gives an empty vector, and a trailing group of
// under four bytes is dropped.
std::vector<uint32_t> ReadRgba(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint32_t> pixels;
    unsigned char bytes[4];
    while (file.read(reinterpret_cast<char*>(bytes), 4))
        pixels.push_back((uint32_t(bytes[3]) << 24) | (uint32_t(bytes[0]) << 16) | (uint32_t(bytes[1]) << 8) | bytes[2]);
    return pixels;
}

class ImageMagickCompose : public ::testing::TestWithParam<std::pair<uint8_t, const char*>> {
protected:
    static void SetUpTestSuite() { UCompositing::InitTables(); }
};

TEST_P(ImageMagickCompose, OpaqueDestinationsAgreeWithinOne) {
    if (!HaveImageMagick())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const auto [mode, compose] = GetParam();
    // mkdtemp overwrites the X's in place, so this must be a writable array, copied into dir only
    // afterwards.
    char folder[] = "/tmp/blend_im_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;

    std::mt19937 rng(mode * 1000 + 17);
    std::vector<uint32_t> src(kSide * kSide), dst(kSide * kSide);
    for (int i = 0; i < kSide * kSide; ++i) {
        src[i] = rng();
        // Only the destination's alpha is forced to 255; source alpha stays random.
        dst[i] = 0xFF000000u | (rng() & 0xFFFFFF);
    }
    WriteRgba(dir + "/src.rgba", src);
    WriteRgba(dir + "/dst.rgba", dst);
    // Raw RGBA carries no header, so size and depth must precede each input.
    const std::string geometry = "-size " + std::to_string(kSide) + "x" + std::to_string(kSide) + " -depth 8 ";
    // The destination comes first because convert composites the second image over the first.
    const std::string command = "convert " + geometry + "RGBA:" + dir + "/dst.rgba " + geometry + "RGBA:" + dir +
                                "/src.rgba -compose " + compose + " -composite -depth 8 RGBA:" + dir +
                                "/out.rgba 2>" + dir + "/err.txt";
    std::string errors;
    ASSERT_EQ(RunImageMagick(command, &errors), 0) << command << "\n" << errors;
    const std::vector<uint32_t> theirs = ReadRgba(dir + "/out.rgba");
    // Guards the indexing of theirs below; a missing output file stops here with size 0.
    ASSERT_EQ(theirs.size(), dst.size());

    std::vector<uint32_t> ours = dst;
    // Runs in place, with ours as both destination and output, no mask and full opacity.
    UCompositing::GetPixelSourceKernel(mode)(src.data(), kSide, ours.data(), kSide, nullptr, 0, ours.data(), kSide,
                                             kSide, kSide, 255, mode);
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8) {
            // The casts to int keep 3 - 4 at -1 instead of wrapping as unsigned.
            const int diff = std::abs(int((ours[i] >> shift) & 0xFF) - int((theirs[i] >> shift) & 0xFF));
            worst = std::max(worst, diff);
            ASSERT_LE(diff, 1) << std::hex << "src " << src[i] << " dst " << dst[i] << " ours " << ours[i]
                               << " theirs " << theirs[i];
        }
    RecordProperty("worst_difference", worst);
    // Reached only when every assertion held, since a failed one returns earlier and leaves the
    // folder behind.
    std::system(("rm -rf " + dir).c_str());
}

// The second string serves both as the -compose argument and as the test's name suffix.
INSTANTIATE_TEST_SUITE_P(Modes, ImageMagickCompose,
                         ::testing::Values(std::make_pair(uint8_t(kBlendNormal), "Over"),
                                           std::make_pair(uint8_t(kBlendMultiply), "Multiply"),
                                           std::make_pair(uint8_t(kBlendScreen), "Screen")),
                         [](const auto& info) { return std::string(info.param.second); });

}  // namespace
