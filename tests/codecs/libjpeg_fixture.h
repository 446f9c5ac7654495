#pragma once

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

// Test files written by plain libjpeg, which shares nothing with our coding
// stages, and its error exit for tests.

struct CLibjpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

inline void LibjpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<CLibjpegError*>(info->err)->jump, 1);
}

struct CLibjpegFixture {
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 3;
    J_COLOR_SPACE inSpace = JCS_RGB;
    J_COLOR_SPACE fileSpace = JCS_YCbCr;
    // Every table entry; 0 uses libjpeg's tables at quality 100.
    unsigned flatStep = 0;
    // The first component's sampling factors (the others stay 1 x 1).
    int lumaH = 1;
    int lumaV = 1;
    bool progressive = false;
    // A JFIF density unit (0 none, 1 per inch, 2 per centimetre) and value;
    // -1 keeps libjpeg's default.
    int densityUnit = -1;
    uint16_t density = 0;
};

// Rows of width x components bytes. Empty when libjpeg fails.
inline std::vector<uint8_t> WriteWithLibjpeg(const CLibjpegFixture& fixture, const std::vector<uint8_t>& pixels) {
    jpeg_compress_struct info{};
    CLibjpegError error;
    info.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = LibjpegErrorExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = fixture.width;
    info.image_height = fixture.height;
    info.input_components = fixture.components;
    info.in_color_space = fixture.inSpace;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, fixture.fileSpace);
    for (int c = 0; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.comp_info[0].h_samp_factor = fixture.lumaH;
    info.comp_info[0].v_samp_factor = fixture.lumaV;
    if (fixture.densityUnit >= 0) {
        info.density_unit = UINT8(fixture.densityUnit);
        info.X_density = info.Y_density = fixture.density;
    }
    if (fixture.progressive)
        jpeg_simple_progression(&info);
    if (fixture.flatStep == 0) {
        jpeg_set_quality(&info, 100, TRUE);
    } else {
        unsigned table[64];
        for (unsigned& entry : table)
            entry = fixture.flatStep;
        jpeg_add_quant_table(&info, 0, table, 100, TRUE);
        jpeg_add_quant_table(&info, 1, table, 100, TRUE);
    }
    jpeg_start_compress(&info, TRUE);
    for (uint32_t y = 0; y < fixture.height; ++y) {
        JSAMPROW row = const_cast<JSAMPLE*>(pixels.data() + size_t(y) * fixture.width * fixture.components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}
