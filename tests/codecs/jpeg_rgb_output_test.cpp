/*
 * Checks how decoded JPEG rows become RGB, first on single pixels and then on whole files.
 * OutputSpaceFor picks the space libjpeg is asked to deliver, and ConvertRowToRgb turns a row in
 * that space into three bytes per pixel, so the two must agree. The file tests write a one-row
 * picture with libjpeg, decode it through both functions and allow a few levels for coding loss.
 */
#include "codecs/jpeg_rgb_output.h"

#include <csetjmp>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/libjpeg_fixture.h"
#include "framework/core/errors.h"

namespace {

TEST(JpegRgbOutput, ConvertsEachSpaceByHand) {
    constexpr struct {
        J_COLOR_SPACE space;
        uint8_t in[4];
        uint8_t want[3];
        const char* why;
    } kCases[] = {
        {JCS_CMYK, {255, 0, 128, 255}, {255, 0, 128}, "full k keeps the colour bytes"},
        {JCS_CMYK, {255, 255, 255, 0}, {0, 0, 0}, "k 0 is black"},
        {JCS_CMYK, {100, 200, 50, 128}, {50, 100, 25}, "c k / 255 truncated: 50.2, 100.4, 25.1"},
        {JCS_CMYK, {254, 1, 255, 254}, {253, 0, 254}, "253.0, 0.99, 254"},
        {JCS_GRAYSCALE, {77}, {77, 77, 77}, "grey to three equal channels"},
        {JCS_RGB, {1, 2, 3}, {1, 2, 3}, "RGB is copied"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // No case expects a 9, so a channel that the conversion leaves unwritten fails the
        // comparison.
        uint8_t rgb[3] = {9, 9, 9};
        UJpegRgbOutput::ConvertRowToRgb(c.space, c.in, rgb, 1);
        EXPECT_EQ(rgb[0], c.want[0]);
        EXPECT_EQ(rgb[1], c.want[1]);
        EXPECT_EQ(rgb[2], c.want[2]);
    }
    uint8_t rgb[3];
    const uint8_t in[3] = {};
    // OutputSpaceFor answers YCbCr files with RGB, so a YCbCr row never comes from that path and
    // is refused.
    EXPECT_THROW(UJpegRgbOutput::ConvertRowToRgb(JCS_YCbCr, in, rgb, 1), EBadParam);
}

TEST(JpegRgbOutput, AsksForCmykOnlyForInkFiles) {
    EXPECT_EQ(UJpegRgbOutput::OutputSpaceFor(JCS_CMYK), JCS_CMYK);
    EXPECT_EQ(UJpegRgbOutput::OutputSpaceFor(JCS_YCCK), JCS_CMYK);
    EXPECT_EQ(UJpegRgbOutput::OutputSpaceFor(JCS_YCbCr), JCS_RGB);
    EXPECT_EQ(UJpegRgbOutput::OutputSpaceFor(JCS_GRAYSCALE), JCS_RGB);
    EXPECT_EQ(UJpegRgbOutput::OutputSpaceFor(JCS_RGB), JCS_RGB);
}

// The file decoded through OutputSpaceFor and ConvertRowToRgb.
std::vector<uint8_t> DecodeToRgb(const std::vector<uint8_t>& bytes, J_COLOR_SPACE& fileSpace) {
    jpeg_decompress_struct info{};
    CLibjpegError error;
    info.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = LibjpegErrorExit;
    // The error manager and this jump target must be in place before the first libjpeg call that
    // can fail, because libjpeg does not expect error_exit to return. A failure lands here,
    // releases the decompressor and gives the caller an empty vector, which its size check
    // catches.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        ADD_FAILURE() << "libjpeg could not read the file";
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    fileSpace = info.jpeg_color_space;
    // The output space has to be chosen after the header is read and before decompression starts,
    // as jpeg_start_decompress fixes output_components from it: 4 for CMYK, 3 for RGB.
    info.out_color_space = UJpegRgbOutput::OutputSpaceFor(info.jpeg_color_space);
    jpeg_start_decompress(&info);
    std::vector<uint8_t> row(size_t(info.output_width) * info.output_components);
    std::vector<uint8_t> rgb(size_t(info.output_width) * 3);
    JSAMPROW rowPointer = row.data();
    // Only one row is read, so the file must be one row high: jpeg_finish_decompress raises an
    // error while rows remain.
    jpeg_read_scanlines(&info, &rowPointer, 1);
    UJpegRgbOutput::ConvertRowToRgb(info.out_color_space, row.data(), rgb.data(), info.output_width);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return rgb;
}

TEST(JpegRgbOutput, InkFilesDecodeToColourTimesBlack) {
    // Flat runs of 8 pixels, so quality 100 returns them within a level or two.
    const uint8_t kInks[][4] = {{255, 0, 128, 255}, {40, 200, 90, 180}, {255, 255, 255, 0}, {10, 20, 30, 100}};
    std::vector<uint8_t> pixels;
    for (const auto& ink : kInks)
        for (int i = 0; i < 8; ++i)
            pixels.insert(pixels.end(), ink, ink + 4);
    for (J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
        SCOPED_TRACE(stored == JCS_CMYK ? "CMYK" : "YCCK");
        const std::vector<uint8_t> file = WriteWithLibjpeg({32, 1, 4, JCS_CMYK, stored, 0}, pixels);
        ASSERT_FALSE(file.empty());
        J_COLOR_SPACE fileSpace = JCS_UNKNOWN;
        const std::vector<uint8_t> rgb = DecodeToRgb(file, fileSpace);
        EXPECT_EQ(fileSpace, stored);
        ASSERT_EQ(rgb.size(), 32u * 3);
        for (size_t run = 0; run < 4; ++run)
            for (int c = 0; c < 3; ++c) {
                // For the second ink, red is 40 x 180 / 255 = 28. Pixel 3 of each run is compared,
                // which is pixel 11 for that run, well inside its own 8-pixel block.
                const int want = kInks[run][c] * kInks[run][3] / 255;
                EXPECT_NEAR(rgb[(run * 8 + 3) * 3 + c], want, 3) << "run " << run << " channel " << c;
            }
    }
}

TEST(JpegRgbOutput, GreyFilesDecodeToEqualChannels) {
    std::vector<uint8_t> grey;
    for (int x = 0; x < 16; ++x)
        grey.push_back(uint8_t(x < 8 ? 30 : 220));
    const std::vector<uint8_t> file = WriteWithLibjpeg({16, 1, 1, JCS_GRAYSCALE, JCS_GRAYSCALE, 0}, grey);
    ASSERT_FALSE(file.empty());
    J_COLOR_SPACE fileSpace = JCS_UNKNOWN;
    const std::vector<uint8_t> rgb = DecodeToRgb(file, fileSpace);
    EXPECT_EQ(fileSpace, JCS_GRAYSCALE);
    ASSERT_EQ(rgb.size(), 16u * 3);
    // The three channels must match exactly even where coding moved the grey level, so only the
    // level itself gets a tolerance, at one pixel inside each half.
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(rgb[x * 3], rgb[x * 3 + 1]);
        EXPECT_EQ(rgb[x * 3], rgb[x * 3 + 2]);
    }
    EXPECT_NEAR(rgb[3 * 3], 30, 2);
    EXPECT_NEAR(rgb[12 * 3], 220, 2);
}

}  // namespace
