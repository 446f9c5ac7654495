#pragma once

// Writes PNG files for tests through libpng's write API, straight from the
// PNG format and the editor's private chunk layout, independent of the
// reader: the private chunks go in with png_write_chunk before or after the
// image data. Chunk-level helpers cut and patch finished files for the
// malformed cases libpng would not write.

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

class CPngFixtureWriter {
public:
    using Bytes = std::vector<uint8_t>;

    struct Chunk {
        std::string type;  // four characters
        Bytes data;
    };
    struct Text {
        std::string key;
        std::string value;
        int compression = PNG_TEXT_COMPRESSION_NONE;
    };

    // The picture: rows of packed samples as the PNG stores them (one
    // row = width * channels * depth / 8 bytes, rounded up).
    uint32_t width = 1;
    uint32_t height = 1;
    int bitDepth = 8;
    int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    bool interlaced = false;
    std::vector<Bytes> rows;
    std::vector<png_color> palette;
    Bytes paletteAlpha;             // tRNS of a palette image
    png_color_16 transparent = {};  // tRNS of a grey or RGB image
    bool hasTransparent = false;
    double gamma = 0.0;             // gAMA when not 0
    bool hasPhys = false;
    uint32_t physX = 0, physY = 0;
    int physUnit = PNG_RESOLUTION_METER;
    std::vector<Text> textsBefore;  // before the image data
    std::vector<Text> textsAfter;   // after it
    std::vector<Chunk> chunksBefore;
    std::vector<Chunk> chunksAfter;

    // A width x height RGBA picture whose pixel (x, y) is colour(x, y) as
    // 0xAARRGGBB.
    template <class F>
    static CPngFixtureWriter Rgba(uint32_t width, uint32_t height, F colour) {
        CPngFixtureWriter png;
        png.width = width;
        png.height = height;
        for (uint32_t y = 0; y < height; ++y) {
            Bytes row;
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t argb = colour(x, y);
                row.insert(row.end(), {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)});
            }
            png.rows.push_back(row);
        }
        return png;
    }

    Bytes Write() const {
        Bytes out;
        std::vector<png_bytep> pointers;
        for (const Bytes& row : rows)
            pointers.push_back(const_cast<png_bytep>(row.data()));
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Error, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            throw std::runtime_error("libpng refused to write the fixture");
        }
        png_set_write_fn(png, &out, Append, nullptr);
        png_set_IHDR(png, info, width, height, bitDepth, colourType,
                     interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (!palette.empty())
            png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (!paletteAlpha.empty())
            png_set_tRNS(png, info, paletteAlpha.data(), int(paletteAlpha.size()), nullptr);
        if (hasTransparent)
            png_set_tRNS(png, info, nullptr, 0, &transparent);
        if (gamma != 0.0)
            png_set_gAMA(png, info, gamma);
        if (hasPhys)
            png_set_pHYs(png, info, physX, physY, physUnit);
        SetTexts(png, info, textsBefore);
        png_write_info(png, info);
        for (const Chunk& chunk : chunksBefore)
            png_write_chunk(png, reinterpret_cast<png_const_bytep>(chunk.type.c_str()), chunk.data.data(),
                            chunk.data.size());
        png_write_image(png, pointers.data());
        for (const Chunk& chunk : chunksAfter)
            png_write_chunk(png, reinterpret_cast<png_const_bytep>(chunk.type.c_str()), chunk.data.data(),
                            chunk.data.size());
        png_infop end = png_create_info_struct(png);
        SetTexts(png, end, textsAfter);
        png_write_end(png, end);
        png_destroy_info_struct(png, &end);
        png_destroy_write_struct(&png, &info);
        return out;
    }

    // Payloads of the private chunks.
    static Bytes HeaderRecord(uint32_t magic = 0xFADECAFE, size_t size = 72) {
        Bytes data(size, 0);
        PutU32(data, 0, magic);
        return data;
    }
    // A tile chunk: the 76-byte header, then the zlib data of content.
    static Bytes TileChunk(int32_t id, bool byteTile, const Bytes& content, uint32_t magic = 0xFACECAFE) {
        Bytes data(76, 0);
        PutU32(data, 0, magic);
        PutU32(data, 4, uint32_t(id));
        PutU32(data, 8, byteTile ? 1 : 0);
        const Bytes compressed = Deflate(content);
        data.insert(data.end(), compressed.begin(), compressed.end());
        return data;
    }
    // The 65,536 stored bytes of a colour tile whose pixel i (row-major, 128
    // to a row) is colour(i), stored big-endian A R G B.
    template <class F>
    static Bytes ColourTileBytes(F colour) {
        Bytes bytes(65536);
        for (uint32_t i = 0; i < 16384; ++i)
            PutU32(bytes, 4 * i, colour(i));
        return bytes;
    }
    static Bytes Deflate(const Bytes& bytes) {
        uLongf size = compressBound(uLong(bytes.size()));
        Bytes out(size);
        if (compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), 6) != Z_OK)
            throw std::runtime_error("compress2 failed");
        out.resize(size);
        return out;
    }

    // Chunk-level views of a finished file.
    struct ChunkSpan {
        size_t offset;  // of the length field
        uint32_t length;
        std::string type;
    };
    static std::vector<ChunkSpan> Chunks(const Bytes& file) {
        std::vector<ChunkSpan> spans;
        for (size_t at = 8; at + 8 <= file.size();) {
            const uint32_t length = GetU32(file, at);
            spans.push_back({at, length, std::string(reinterpret_cast<const char*>(&file[at + 4]), 4)});
            at += 12 + size_t(length);
        }
        return spans;
    }
    // Replaces the data of the first chunk of the type and writes its CRC.
    static Bytes PatchChunk(const Bytes& file, const std::string& type, const Bytes& data) {
        for (const ChunkSpan& span : Chunks(file)) {
            if (span.type != type)
                continue;
            Bytes out(file.begin(), file.begin() + long(span.offset));
            const Bytes chunk = RawChunk(type, data);
            out.insert(out.end(), chunk.begin(), chunk.end());
            out.insert(out.end(), file.begin() + long(span.offset + 12 + span.length), file.end());
            return out;
        }
        throw std::invalid_argument("no such chunk");
    }
    // Inserts a raw chunk before the first chunk of the type.
    static Bytes InsertBefore(const Bytes& file, const std::string& type, const Bytes& chunk) {
        for (const ChunkSpan& span : Chunks(file))
            if (span.type == type) {
                Bytes out(file.begin(), file.begin() + long(span.offset));
                out.insert(out.end(), chunk.begin(), chunk.end());
                out.insert(out.end(), file.begin() + long(span.offset), file.end());
                return out;
            }
        throw std::invalid_argument("no such chunk");
    }
    // Length, type, data and the CRC of type and data.
    static Bytes RawChunk(const std::string& type, const Bytes& data, bool breakCrc = false) {
        Bytes out(8);
        PutU32(out, 0, uint32_t(data.size()));
        std::memcpy(&out[4], type.data(), 4);
        out.insert(out.end(), data.begin(), data.end());
        uint32_t crc = uint32_t(crc32(0, &out[4], uInt(4 + data.size())));
        if (breakCrc)
            crc ^= 1;
        out.resize(out.size() + 4);
        PutU32(out, out.size() - 4, crc);
        return out;
    }

    static void PutU32(Bytes& bytes, size_t at, uint32_t value) {
        bytes[at] = uint8_t(value >> 24);
        bytes[at + 1] = uint8_t(value >> 16);
        bytes[at + 2] = uint8_t(value >> 8);
        bytes[at + 3] = uint8_t(value);
    }
    static uint32_t GetU32(const Bytes& bytes, size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    }

private:
    static void Append(png_structp png, png_bytep data, size_t n) {
        auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
        out->insert(out->end(), data, data + n);
    }
    static void Error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
    static void SetTexts(png_structp png, png_infop info, const std::vector<Text>& texts) {
        if (texts.empty())
            return;
        std::vector<png_text> entries(texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            entries[i].compression = texts[i].compression;
            entries[i].key = const_cast<char*>(texts[i].key.c_str());
            entries[i].text = const_cast<char*>(texts[i].value.c_str());
            entries[i].text_length = texts[i].value.size();
        }
        png_set_text(png, info, entries.data(), int(entries.size()));
    }
};
