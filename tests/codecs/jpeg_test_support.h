/*
 * Builds seeded pictures and examines encoded JPEG files by two separate routes. DecodeWithDjpeg
 * runs the external program and yields RGB pixels, which Psnr can compare with the source picture;
 * ReadBack stays in the process and takes the stored values from libjpeg without decoding to
 * pixels. Failure is reported by value: an empty image from the first, ok left false by the
 * second.
 */
#pragma once

#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "codecs/libjpeg_fixture.h"
#include "framework/temp_folder.h"

// What the JPEG tests share: test pictures, decoding with djpeg, PSNR and
// libjpeg's own reading of a file's header, tables and coefficients.
namespace UJpegTest {

struct CImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
};

// Smooth colour gradients with seeded grey noise: enough detail that coarser
// blocks lose visibly, while halved chroma loses little.
inline CImage MakeTestImage(uint32_t width, uint32_t height, uint32_t seed) {
    CImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-40, 40);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // One draw serves the three channels of a pixel, so the noise changes brightness and
            // leaves the colour differences alone.
            const int grain = noise(random);
            for (int c = 0; c < 3; ++c) {
                // The base runs from 40 to 215, so with grain of -40 to 40 the sum stays within 0
                // to 255.
                const int base = 40 + int((x * (1 + c) + y * (3 - c)) % 176);
                const int value = base + grain;
                image.rgb[(size_t(y) * width + x) * 3 + c] = uint8_t(value < 0 ? 0 : (value > 255 ? 255 : value));
            }
        }
    return image;
}

// libjpeg-turbo's djpeg decodes the file into a binary PPM; empty when it
// fails.
inline CImage DecodeWithDjpeg(const std::vector<uint8_t>& file) {
    CTestFolder folder;
    const std::string path = folder.WriteFile("in.jpg", std::string(file.begin(), file.end()));
    const std::string command = "djpeg -ppm '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    std::string bytes;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        bytes.append(chunk, n);
    // The exit status is known once the pipe is closed; a failure discards even output that looks
    // complete.
    if (pclose(pipe) != 0)
        return {};
    CImage image;
    unsigned width = 0, height = 0, maxValue = 0;
    char kind = 0;
    int consumed = 0;
    // Greyscale files come as PGM; their samples stand for all three channels.
    if (std::sscanf(bytes.c_str(), "P%c %u %u %u%n", &kind, &width, &height, &maxValue, &consumed) != 4 ||
        maxValue != 255 || (kind != '6' && kind != '5'))
        return {};
    const size_t channels = kind == '6' ? 3 : 1;
    // %n gives the length up to the end of the maximum value, and one whitespace byte follows it.
    // For "P6", "16 8" and "255" on three lines, consumed is 11 and the samples start at 12.
    const size_t start = size_t(consumed) + 1;
    const size_t samples = size_t(width) * height * channels;
    if (bytes.size() < start + samples)
        return {};
    image.width = width;
    image.height = height;
    // Each colour sample is pushed once (4 - 3) and each grey sample three times (4 - 1).
    for (size_t i = 0; i < samples; ++i)
        for (size_t c = 0; c < 4 - channels; ++c)
            image.rgb.push_back(uint8_t(bytes[start + i]));
    return image;
}

inline bool HaveDjpeg() { return std::system("djpeg -version >/dev/null 2>&1") == 0; }

// PSNR over the pixels where inside(x, y) is want.
template <class Inside>
inline double Psnr(const CImage& a, const CImage& b, Inside inside, bool want) {
    double squares = 0.0;
    size_t count = 0;
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < a.width; ++x) {
            if (inside(x, y) != want)
                continue;
            for (int c = 0; c < 3; ++c) {
                const size_t i = (size_t(y) * a.width + x) * 3 + c;
                const double d = double(a.rgb[i]) - b.rgb[i];
                squares += d * d;
                ++count;
            }
        }
    const double mse = squares / double(count);
    // Identical pixels would divide by zero, so they score a fixed 99. A mean square error of 1
    // gives about 48.1 dB.
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// What libjpeg itself reads back from a file: header values, tables in
// natural order, and the quantised coefficients of every block.
struct CReadBack {
    bool ok = false;
    uint32_t width = 0, height = 0;
    int components = 0;
    int lumaFactor = 0;
    bool progressive = false;
    int densityUnit = 0, xDensity = 0, yDensity = 0;
    std::vector<uint16_t> tables[2];
    uint32_t blockColumns[3] = {};
    std::vector<std::vector<int16_t>> blocks[3];  // per component, row-major blocks of 64
};

inline CReadBack ReadBack(const std::vector<uint8_t>& file) {
    CReadBack result;
    jpeg_decompress_struct info{};
    CLibjpegError error;
    info.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = LibjpegErrorExit;
    // libjpeg reports fatal errors by jumping here, so the jump target must be set before the
    // first call that can fail. A fresh result is returned, so partly filled values don't get out.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return CReadBack{};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // Reads the entropy-coded data without dequantising or inverse transform, so the coefficients
    // are exactly those in the file.
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
    result.width = info.image_width;
    result.height = info.image_height;
    result.components = info.num_components;
    result.lumaFactor = info.comp_info[0].h_samp_factor;
    result.progressive = info.progressive_mode;
    result.densityUnit = info.density_unit;
    result.xDensity = info.X_density;
    result.yDensity = info.Y_density;
    for (int t = 0; t < 2; ++t)
        if (info.quant_tbl_ptrs[t])
            result.tables[t].assign(info.quant_tbl_ptrs[t]->quantval, info.quant_tbl_ptrs[t]->quantval + 64);
    for (int c = 0; c < info.num_components && c < 3; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        result.blockColumns[c] = comp.width_in_blocks;
        for (JDIMENSION row = 0; row < comp.height_in_blocks; ++row) {
            // The row pointer is good only until the next access to the array, so the blocks are
            // copied out at once.
            JBLOCKARRAY line =
                info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), arrays[c], row, 1, FALSE);
            for (JDIMENSION column = 0; column < comp.width_in_blocks; ++column)
                result.blocks[c].emplace_back(line[0][column], line[0][column] + 64);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    result.ok = true;
    return result;
}

}  // namespace UJpegTest
