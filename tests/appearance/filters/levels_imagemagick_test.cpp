// The levels filter on random images against ImageMagick's -level (source
// range and gamma) followed by +level (destination range), one colour
// channel at a time: an independent implementation in floating point that
// rounds where the filter truncates, so results agree within one step.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "appearance/filters/filter_test_support.h"
#include "appearance/filters/levels_filter.h"
#include "support/image_magick.h"

namespace {

// The side in pixels of the square test picture. It sizes both the generated pixels and the -size
// argument, which must agree because raw RGBA data carries no dimensions.
constexpr int32_t kSide = 48;

// Pixels are held as 0xAARRGGBB, while the raw format wants the bytes R, G, B, A, so alpha moves
// from the top to the end: 0x80112233 is written as 11 22 33 80.
void WriteRgba(const std::string& path, const std::vector<uint32_t>& pixels) {
    std::ofstream file(path, std::ios::binary);
    for (const uint32_t p : pixels) {
        const char bytes[4] = {char(p >> 16), char(p >> 8), char(p), char(p >> 24)};
        file.write(bytes, 4);
    }
}

// The inverse of WriteRgba. A missing file gives an empty vector and a trailing partial pixel is
// dropped, so the caller has to check the count.
std::vector<uint32_t> ReadRgba(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint32_t> pixels;
    unsigned char bytes[4];
    while (file.read(reinterpret_cast<char*>(bytes), 4))
        pixels.push_back(uint32_t(bytes[3]) << 24 | uint32_t(bytes[0]) << 16 | uint32_t(bytes[1]) << 8 | bytes[2]);
    return pixels;
}

// Seventeen significant digits carry the double through the command line without loss; level 51
// becomes "20%".
std::string Percent(int32_t level) {
    std::ostringstream text;
    text.precision(17);
    text << level * 100.0 / 255.0 << '%';
    return text.str();
}

TEST(LevelsImageMagick, ChannelLevelsAgreeWithinOne) {
    if (!HaveImageMagick())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    char folder[] = "/tmp/levels_im_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    // The fixed seed gives the same pictures and levels on every execution.
    std::mt19937 random(1552);
    for (int32_t run = 0; run < 6; ++run) {
        // The square sits at x 63952..64000, y -64000..-63952, so the filter also has to cope with
        // large coordinates of both signs.
        UBlurModel::Picture picture{{64000 - kSide, -64000, 64000, -64000 + kSide}, {}};
        for (int32_t i = 0; i < kSide * kSide; ++i)
            picture.pixels.push_back(random());
        // Source ranges of at least 16 levels, any destination range, gammas
        // 0.2 .. 5; the composite stays neutral except in the last run,
        // where the channels stay neutral instead.
        TRkPtr<CRkDict> params = CLevelsFilter::Create()->GetDefaultParams();
        std::string command = "convert -size " + std::to_string(kSide) + "x" + std::to_string(kSide) +
                              " -depth 8 RGBA:" + dir + "/in.rgba";
        const bool composite = run == 5;
        // Runs 0 to 4 set the colour groups 1, 2 and 3; run 5 sets group 0 alone.
        for (int32_t group = composite ? 0 : 1; group < (composite ? 1 : 4); ++group) {
            // The remainder is at most 239 - low, so high ends at 255 at the latest: low 199 gives
            // high 215..255.
            const int32_t low = int32_t(random() % 200), high = low + 16 + int32_t(random() % uint32_t(240 - low));
            // The two ends are drawn independently, so destLow may lie above destHigh and the
            // output range then runs backwards.
            const int32_t destLow = int32_t(random() % 256), destHigh = int32_t(random() % 256);
            const double gamma = 0.2 + (random() % 1000) / 208.0;
            params->SetLong(FilterKeyObject(LevelsKey(group, 0)), low);
            params->SetLong(FilterKeyObject(LevelsKey(group, 1)), high);
            params->SetLong(FilterKeyObject(LevelsKey(group, 2)), destLow);
            params->SetLong(FilterKeyObject(LevelsKey(group, 3)), destHigh);
            params->SetDouble(FilterKeyObject(LevelsKey(group, 4)), gamma);
            std::ostringstream gammaText;
            gammaText.precision(17);
            gammaText << gamma;
            // Groups 1 to 3 pick R, G or B from the string; the composite takes R and appends
            // "GB". Alpha is in neither selection.
            command += std::string(" -channel ") + "RGBR"[composite ? 0 : group - 1] + (composite ? "GB" : "") +
                       " -level " + Percent(low) + "," + Percent(high) + "," + gammaText.str() + " +level " +
                       Percent(destLow) + "," + Percent(destHigh);
        }
        command += " -depth 8 RGBA:" + dir + "/out.rgba 2>" + dir + "/err.txt";
        SCOPED_TRACE(command);
        WriteRgba(dir + "/in.rgba", picture.pixels);
        std::string errors;
        ASSERT_EQ(RunImageMagick(command, &errors), 0) << errors;
        const std::vector<uint32_t> theirs = ReadRgba(dir + "/out.rgba");
        // A short or absent output stops the test here, before the pixels are compared.
        ASSERT_EQ(theirs.size(), picture.pixels.size());
        const UBlurModel::Picture ours = UFilterTest::RunFilter(&CLevelsFilter::Run, picture, params.Get(),
                                                                picture.bounds);
        UFilterTest::ExpectPixels(ours, {picture.bounds, theirs}, 1);
    }
    std::system(("rm -rf " + dir).c_str());
}

}  // namespace
