/*
 * Runs a CDbFileReader over PNG bytes held in memory and turns the outcome of ReadPng into a
 * number a test can compare. Small generated pictures and chunks with deflated streams supply the
 * input.
 */
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/errors.h"
#include "framework/streams/input_channel.h"
#include "document/bitmap/image.h"
#include "reader/file_reader.h"
#include "support/png_fixture_writer.h"

using Bytes = std::vector<uint8_t>;

// A reader over bytes held for its lifetime.
class CPngUnderTest {
public:
    explicit CPngUnderTest(Bytes file) : m_file(std::move(file)), m_memory(m_file.data(), m_file.size()), m_reader(m_memory) {}
    CDbFileReader& Reader() { return m_reader; }
    // ReadPng; the code of the EZelErr it threw, or 0.
    uint32_t Read(uint32_t flags = CDbFileReader::kReadForHosts, const CDbReadLimits& limits = {}) {
        m_reader.SetReadLimits(limits);
        try {
            m_reader.ReadPng(flags);
        } catch (const EZelErr& error) {
            return error.GetCode();
        }
        return 0;
    }

private:
    // The order of these members matters: m_memory is built on the data pointer of m_file and
    // m_reader on m_memory, so the bytes must be in place first.
    Bytes m_file;
    CMemInputChannel m_memory;
    CDbFileReader m_reader;
};

inline uint32_t PixelAt(const CDbImage& image, int32_t x, int32_t y) { return image.GetPixel(x, y); }

// A small opaque RGBA picture with distinct pixels.
inline CPngFixtureWriter SmallPicture(uint32_t width = 3, uint32_t height = 2) {
    // Pixel (1, 1) becomes 0xFF285A07. From x = 7 or y = 3 the products pass 255 and spill into
    // the neighbouring channel.
    return CPngFixtureWriter::Rgba(width, height, [](uint32_t x, uint32_t y) { return 0xFF000000u | (x * 40) << 16 | (y * 90) << 8 | 7; });
}

inline CPngFixtureWriter::Chunk StreamChunk(const char* type, const Bytes& stream) {
    return {type, CPngFixtureWriter::Deflate(stream)};
}
