#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/temp_folder.h"

// larkspire-import run as a user runs it: its sample document imported, the
// image the host received compared with libpng's decode of the sample.

namespace {

struct Decoded {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

bool Decode(const std::string& path, Decoded& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

std::string RunProgram(const std::string& arguments, int& status) {
    const std::string command = std::string(LARKSPIRE_IMPORT_PROGRAM) + " " + arguments + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    status = pclose(pipe);
    return output;
}

}  // namespace

TEST(ImportProgram, TheSampleArrivesAsOneImageWithItsPixels) {
    CTestFolder folder;
    int status = 0;
    const std::string output = RunProgram("--frame-mode 0 --out " + folder.Path().string(), status);
    EXPECT_EQ(status, 0) << output;
    // Page size before the layer; the host leaves the page pair alone, so the
    // canvas's bottom-left corner lands at (64, 48): tx = 0 + 64 and
    // ty = 48 - 48 + 48. Then the image is added and released.
    const size_t page = output.find("SetPageSize 64 x 48");
    const size_t layer = output.find("NewLayer \"");
    const size_t image = output.find("NewImage rect={0,0,64,48} matrix={1,0,0,1,64,48} -> image-1.png");
    const size_t add = output.find("AddObject 1");
    const size_t release = output.find("ReleaseObject");
    ASSERT_NE(page, std::string::npos) << output;
    ASSERT_NE(image, std::string::npos) << output;
    EXPECT_LT(page, layer);
    EXPECT_LT(layer, image);
    EXPECT_LT(image, add);
    EXPECT_LT(add, release);
    EXPECT_EQ(output.find("SetFailureFlag"), std::string::npos) << output;

    Decoded sample, received;
    ASSERT_TRUE(Decode(folder.Path().string() + "/sample.png", sample));
    ASSERT_TRUE(Decode(folder.Path().string() + "/image-1.png", received));
    EXPECT_EQ(received.width, sample.width);
    EXPECT_EQ(received.height, sample.height);
    EXPECT_TRUE(received.rgba == sample.rgba);
}

TEST(ImportProgram, HelpAndFailures) {
    CTestFolder folder;
    int status = 0;
    const std::string help = RunProgram("--help", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(help.find("usage: larkspire-import"), std::string::npos);

    const std::string missing = RunProgram("--out " + folder.Path().string() + " " + folder.Path().string() + "/none.png", status);
    EXPECT_NE(status, 0);
    EXPECT_NE(missing.find("SetFailureFlag 2"), std::string::npos) << missing;
    EXPECT_NE(missing.find("result: 2"), std::string::npos) << missing;

    RunProgram("--frame-mode x", status);
    EXPECT_NE(status, 0);
}
