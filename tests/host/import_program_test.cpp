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
#include "support/sample_document.h"

// larkspire-import run as a user runs it: its layered sample and a plain PNG
// imported, the images the host received decoded by libpng.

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

// The sample's three layers arrive as three host layers, each with its one
// bitmap, whose pixels are the ones the fixture writer stored.
TEST(ImportProgram, TheLayeredSampleArrivesLayerByLayer) {
    CTestFolder folder;
    int status = 0;
    const std::string output = RunProgram("--frame-mode 0 --out " + folder.Path().string(), status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("layered, 1 frame(s)"), std::string::npos) << output;
    // The host leaves the page pair alone, so the canvas's bottom-left corner
    // lands at (64, 48): tx = left + 64, ty = 48 - bottom + 48.
    const char* const kExpected[] = {
        "SetPageSize 64 x 48",
        "NewLayer \"Sky\"",
        "NewImage rect={0,0,64,48} matrix={1,0,0,1,64,48} -> image-1.png",
        "NewLayer \"Sun\"",
        "NewImage rect={28,8,52,32} matrix={1,0,0,1,92,64} -> image-2.png",
        "NewLayer \"Edge\"",
        "NewImage rect={0,0,3,48} matrix={1,0,0,1,64,48} -> image-3.png",
    };
    size_t at = 0;
    for (const char* line : kExpected) {
        const size_t found = output.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << output;
        at = found;
    }
    EXPECT_EQ(output.find("SetFailureFlag"), std::string::npos) << output;

    const FixtureDocument sample = MakeSampleDocument();
    for (size_t i = 0; i < sample.layers.size(); ++i) {
        SCOPED_TRACE(i);
        const FixtureElement& bitmap = sample.layers[i].cels[0].elements[0];
        Decoded received;
        ASSERT_TRUE(Decode(folder.Path().string() + "/image-" + std::to_string(i + 1) + ".png", received));
        ASSERT_EQ(received.width, uint32_t(bitmap.width));
        ASSERT_EQ(received.height, uint32_t(bitmap.height));
        std::vector<uint8_t> want;
        for (uint32_t argb : bitmap.pixels)
            want.insert(want.end(), {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)});
        EXPECT_TRUE(received.rgba == want);
    }
}

// A plain PNG arrives as one image with its pixels.
TEST(ImportProgram, APlainPngArrivesAsOneImage) {
    CTestFolder folder;
    const std::string path = folder.Path().string() + "/plain.png";
    const auto png = CPngFixtureWriter::Rgba(5, 4, [](uint32_t x, uint32_t y) { return 0xFF000000u | x << 16 | y; }).Write();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
    int status = 0;
    const std::string output = RunProgram("--frame-mode 0 --out " + folder.Path().string() + " " + path, status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("not a layered document"), std::string::npos) << output;
    EXPECT_NE(output.find("NewImage rect={0,0,5,4} matrix={1,0,0,1,5,4} -> image-1.png"), std::string::npos) << output;
    Decoded sample, received;
    ASSERT_TRUE(Decode(path, sample));
    ASSERT_TRUE(Decode(folder.Path().string() + "/image-1.png", received));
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
