#pragma once

#include <cstdint>
#include <vector>

#include "framework/streams/input_channel.h"
#include "reader/tiles.h"

// Chunk types as the PNG file stores them, the first letter in the high byte.
constexpr uint32_t MakePngChunkType(const char (&text)[5]) noexcept {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

constexpr uint32_t kPngChunkHeader = MakePngChunkType("vkBF");
constexpr uint32_t kPngChunkTile = MakePngChunkType("vkBT");
constexpr uint32_t kPngChunkStream = MakePngChunkType("vkBS");
constexpr uint32_t kPngChunkTopStream = MakePngChunkType("vkTS");

// A big-endian 32-bit number of the file.
inline uint32_t ReadPngU32(const uint8_t* bytes) noexcept {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// libpng buffers a chunk it parses at its declared length before reading it,
// with no cap of its own in some builds: other chunks than the image data
// and the private ones are refused above this many bytes.
constexpr uint32_t kMaxStandardPngChunkBytes = 8000000;

// True for the four chunk types the document reader keeps away from libpng.
bool IsPrivatePngChunk(uint32_t type) noexcept;

// What the filter does with a private chunk.
class IPngPrivateChunkHandler {
public:
    // False skips the chunk unread (its CRC is not checked).
    virtual bool WantsChunk(uint32_t type) = 0;
    // The chunk's data, its CRC checked; the handler may take the bytes.
    virtual void HandleChunk(uint32_t type, std::vector<uint8_t>& data) = 0;
    // A text chunk ("tEXt", "zTXt", "iTXt") that ReadToEnd met, which libpng
    // never saw; one whose CRC does not match is passed over, as libpng
    // does with a damaged ancillary chunk.
    virtual void HandleLateText(uint32_t type, const std::vector<uint8_t>& data) = 0;

protected:
    ~IPngPrivateChunkHandler() = default;
};

// Stands between the document's bytes and libpng: libpng reads the file
// through Read and sees every chunk but the private ones, which the filter
// reads itself and hands to the handler, so libpng's limits stay on for the
// standard chunks while a private chunk may be as large as the budget allows.
// A private chunk's data is read in steps and charged as it arrives, so a
// declared length never allocates more than the file holds.
//
// Failures are exceptions: the data ending inside the 8-byte signature
// throws ENotMyType; ending later, EDatabaseError (the file was cut short); a
// private chunk with a length above 2^31 - 1 or a CRC that does not match,
// and another chunk but the image data above kMaxStandardPngChunkBytes,
// throw ENotMyType; the budget its EDatabaseError. What the handler throws
// passes through.
class CPngChunkFilter {
public:
    // The input must be open and outlive the filter; the handler and budget
    // too.
    CPngChunkFilter(IInputChannel& input, IPngPrivateChunkHandler& handler, CDbMemoryBudget& budget) noexcept
        : m_input(input), m_handler(handler), m_budget(budget) {}

    // Exactly n bytes of the file as libpng sees it.
    void Read(uint8_t* destination, size_t n);
    // For a reader that stopped after the header of the first image data
    // chunk: skips the rest of it and reads every later chunk up to and
    // including IEND, private ones and text through the handler.
    void ReadToEnd();

    // Bytes taken from the input.
    uint64_t GetDelivered() const noexcept { return m_delivered; }
    bool HasSeenEnd() const noexcept { return m_sawEnd; }

private:
    void Take(uint8_t* destination, size_t n);
    void Discard(uint64_t n);
    // Reads chunk headers until one libpng is to see; false at IEND when
    // stopAtEnd is set (IEND consumed whole).
    bool NextVisibleChunk(bool stopAtEnd);
    void ReadPrivateChunk(uint32_t type, uint32_t length);
    // The data of the chunk whose header was just read, charged as it
    // arrives; false when the CRC does not match.
    bool ReadChunkData(uint32_t length, std::vector<uint8_t>& data);

    IInputChannel& m_input;               // not owned
    IPngPrivateChunkHandler& m_handler;   // not owned
    CDbMemoryBudget& m_budget;            // not owned
    uint64_t m_delivered = 0;
    uint32_t m_signatureLeft = 8;
    uint8_t m_header[8] = {};
    uint32_t m_headerLeft = 0;            // header bytes not yet given to libpng
    uint64_t m_chunkLeft = 0;             // data and CRC bytes of the visible chunk
    bool m_sawEnd = false;
};
