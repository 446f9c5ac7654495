/*
 * Encodes the pixels through libpng one converted row at a time, and once the file is open,
 * encoder errors, cancellation and a failed close all run down to one shared cleanup that decides
 * the cause and whether the file stays.
 */
#pragma once

// The host programs' PNG output: 0xAARRGGBB pixels written as an RGBA PNG.

#include <png.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Writes the picture; on failure answers the cause and leaves no file. A set
// stop flag (a signal handler's) ends the rows early, as "cancelled".
inline bool WriteArgbPng(const std::string& path, const uint32_t* pixels, uint32_t width, uint32_t height,
                         std::string& cause, const volatile std::sig_atomic_t* stop = nullptr) {
    const auto stopped = [stop] { return stop != nullptr && *stop != 0; };
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        cause = std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(size_t(width) * 4);
    bool ok = png && info;
    // libpng reports an error by jumping back here with a nonzero result, so the row buffer is
    // built before this point and the cleanup below still runs.
    if (ok && setjmp(png_jmpbuf(png))) {
        ok = false;
    } else if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (uint32_t y = 0; y < height && !stopped(); ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                // Widening to size_t first keeps the index from wrapping at 32 bits.
                const uint32_t argb = pixels[size_t(y) * width + x];
                uint8_t* out = &row[size_t(x) * 4];
                // PNG wants the bytes as R, G, B, A: 0x80FF4020 becomes FF 40 20 80.
                out[0] = uint8_t(argb >> 16);
                out[1] = uint8_t(argb >> 8);
                out[2] = uint8_t(argb);
                out[3] = uint8_t(argb >> 24);
            }
            png_write_row(png, row.data());
        }
        if (stopped())
            ok = false;
        else
            png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
    const bool closed = std::fclose(file) == 0;
    if (stopped())
        cause = "cancelled";
    else if (!ok)
        cause = "the PNG encoder failed";
    else if (!closed)
        cause = std::strerror(errno);
    if (!ok || !closed)
        std::remove(path.c_str());
    return ok && closed;
}
