#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Writes device-independent bitmaps byte by byte as a host lays them out
// (40-byte header, colour table or masks, rows padded to 4 bytes), without
// the library's structs, and the same DIB as a .bmp file for other decoders.
struct DibFixture {
    int32_t width = 0;
    // Positive: bottom-up (scanLines[0] is the bottom row).
    int32_t height = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t clrUsed = 0;
    // 0x00RRGGBB entries, or the three masks with compression 3.
    std::vector<uint32_t> colours;
    // Scan lines in stored order, each unpadded; the writer pads them.
    std::vector<std::vector<uint8_t>> scanLines;
    uint32_t headerSize = 40;
    uint16_t planes = 1;
    uint32_t sizeImage = 0;

    static void Put16(std::vector<uint8_t>& out, uint32_t value) {
        out.push_back(uint8_t(value));
        out.push_back(uint8_t(value >> 8));
    }
    static void Put32(std::vector<uint8_t>& out, uint32_t value) {
        Put16(out, value & 0xFFFF);
        Put16(out, value >> 16);
    }

    size_t RowBytes() const { return (size_t(width) * bitCount + 31) / 32 * 4; }

    // The header and the colour area, as CreateBitmapFromDib takes them.
    std::vector<uint8_t> Info() const {
        std::vector<uint8_t> out;
        Put32(out, headerSize);
        Put32(out, uint32_t(width));
        Put32(out, uint32_t(height));
        Put16(out, planes);
        Put16(out, bitCount);
        Put32(out, compression);
        Put32(out, sizeImage);
        Put32(out, 2835);
        Put32(out, 2835);
        Put32(out, clrUsed);
        Put32(out, 0);
        out.resize(headerSize, 0);
        for (uint32_t colour : colours)
            Put32(out, colour);
        return out;
    }

    std::vector<uint8_t> Bits() const {
        std::vector<uint8_t> out;
        for (const std::vector<uint8_t>& line : scanLines) {
            std::vector<uint8_t> padded = line;
            padded.resize(RowBytes(), 0);
            out.insert(out.end(), padded.begin(), padded.end());
        }
        return out;
    }

    // BITMAPFILEHEADER ("BM", file size, two reserved words, bits offset)
    // followed by the DIB.
    void WriteBmp(const std::string& path) const {
        const std::vector<uint8_t> info = Info();
        const std::vector<uint8_t> bits = Bits();
        std::vector<uint8_t> file = {'B', 'M'};
        Put32(file, uint32_t(14 + info.size() + bits.size()));
        Put32(file, 0);
        Put32(file, uint32_t(14 + info.size()));
        file.insert(file.end(), info.begin(), info.end());
        file.insert(file.end(), bits.begin(), bits.end());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                    std::streamsize(file.size()));
    }
};
