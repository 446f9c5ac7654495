#pragma once

#include <cstdint>

#include "codecs/gif_lzw_decoder.h"

class IRkOutputStream;

// What one GIF frame is written with. Indices are bytes; the colour table
// holds count (at most 256) colours.
struct CGifFrameSettings {
    uint32_t screenWidth = 0, screenHeight = 0;
    uint32_t left = 0, top = 0, width = 0, height = 0;
    CGifColourTable colours;
    bool transparent = false;
    uint8_t transparentIndex = 0;
    uint16_t delay = 0;        // hundredths of a second
    uint8_t disposal = 0;      // 0..7
    int32_t loopCount = -1;    // below 0: no loop block
    bool animation = false;
    bool firstFrame = true;
    bool interlaced = false;
};

// The colour table last written into a file header; a frame whose table
// differs from it gets a local table. One per file being written.
struct CGifHeaderTable {
    CGifColourTable colours;
};

// The encoder of one frame over a stream (not owned): created, started,
// fed rows, finished. Every finished frame ends with the trailer, so it is
// a complete file; a writer adding a frame moves back over the trailer.
class CGifEncodeState {
public:
    CGifEncodeState(IRkOutputStream& stream, const CGifFrameSettings& settings, CGifHeaderTable& header) noexcept
        : m_stream(stream), m_settings(settings), m_header(header) {}

    IRkOutputStream& m_stream;
    CGifFrameSettings m_settings;
    CGifHeaderTable& m_header;
    uint32_t m_errorCode = 0;

    uint32_t m_initialWidth = 0, m_codeWidth = 0, m_maxCode = 0;
    uint32_t m_accumulator = 0, m_accumulatedBits = 0;
    uint32_t m_prefix = 0;
    bool m_noPixelYet = true;
    uint32_t m_clearCode = 0, m_endCode = 0, m_nextFree = 0;
    uint32_t m_rowsWritten = 0;

    // Open addressing over a prime number of slots: code 0 marks an empty
    // slot (no string code is that low), the key is (prefix << 8) | pixel.
    static constexpr uint32_t kHashSlots = 5003;
    uint16_t m_hashCodes[kHashSlots] = {};
    uint32_t m_hashKeys[kHashSlots] = {};

    // Length byte first, then up to 255 data bytes.
    uint8_t m_block[256] = {};
    uint32_t m_blockLength = 0;
};

namespace UGifEncode {

// The header and global table (first frame of a file), the loop block, the
// graphic control extension, the image descriptor with a local table when
// needed, the code size and the first clear code. ENotMyType with 1027
// past 256 colours.
void StartFrame(CGifEncodeState& state);
// One row of width indices.
void WriteRow(CGifEncodeState& state, const uint8_t* row);
// The whole frame, width x height indices row after row; interlaced frames
// are coded in pass order (rows 0, 8, ..; 4, 12, ..; 2, 6, ..; 1, 3, ..).
void WriteFrame(CGifEncodeState& state, const uint8_t* indices);
// The end code, the block terminator and the trailer; flushes the stream.
void FinishFrame(CGifEncodeState& state);

// The smallest bits >= 1 with count <= 2^bits: the colour table holds
// 2^bits entries.
uint32_t TableBits(uint32_t colourCount) noexcept;

}  // namespace UGifEncode
