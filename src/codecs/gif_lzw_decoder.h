#pragma once

#include <cstdint>
#include <vector>

class IRkInputStream;

// Result codes of the GIF codec. Errors end the operation with ENotMyType
// (the code stays in the state for callers that want it); warnings are
// counted and decoding goes on.
namespace UGifCodes {
constexpr uint32_t kShortInput = 40;         // error: a byte, descriptor or sub-block came up short
constexpr uint32_t kWriteFailed = 34;        // error: the output stream took fewer bytes than given
constexpr uint32_t kBadCodeSize = 1013;      // error: minimum code size below 2 or above 11
constexpr uint32_t kNoMoreImages = 1015;     // error: the trailer came while looking for an image
constexpr uint32_t kNotGif = 1016;           // error: no "GIF" signature, or a screen beyond 32,767
constexpr uint32_t kFrameTooLarge = 1017;    // error: a frame side beyond 32,767 or area beyond 2^28
constexpr uint32_t kCorruptData = 1021;      // warning: a code the table cannot hold
constexpr uint32_t kPrematureEnd = 1023;     // warning: end code before the frame was complete
constexpr uint32_t kDataRanOut = 1024;       // warning: the sub-blocks ended before the end code
constexpr uint32_t kTooManyColours = 1027;   // error: more than 256 colours
}  // namespace UGifCodes

// A GIF colour table: count entries in use, the rest black.
struct CGifColourTable {
    uint32_t count = 0;
    uint8_t red[256] = {};
    uint8_t green[256] = {};
    uint8_t blue[256] = {};
};

// Sides and areas the decoder accepts. A frame or screen side beyond 32,767
// does not fit the document's 16-bit rectangles; the area cap bounds what a
// tiny file can make us allocate or decode.
struct CGifDecodeLimits {
    uint32_t maxSide = 32767;
    uint64_t maxFramePixels = uint64_t(1) << 28;
};

// The decoder of one GIF over a stream (not owned; the caller keeps it alive):
// header once, then image descriptors and rows frame after frame. Indices
// are bytes: with minimum code sizes 9 to 11 a root code above 255 keeps its
// low byte, so a 256-entry colour table is never indexed past its end.
class CGifDecodeState {
public:
    explicit CGifDecodeState(IRkInputStream& stream, CGifDecodeLimits limits = {}) noexcept
        : m_stream(stream), m_limits(limits) {}

    IRkInputStream& m_stream;
    CGifDecodeLimits m_limits;
    uint32_t m_errorCode = 0;     // the last error raised
    uint32_t m_warningCount = 0;
    uint32_t m_lastWarning = 0;
    bool m_inputEnded = false;    // a short read after a frame's last row

    uint32_t m_screenWidth = 0, m_screenHeight = 0;
    uint32_t m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    bool m_hasGlobalTable = false;
    bool m_usesLocalTable = false;
    CGifColourTable m_globalTable;
    CGifColourTable m_localTable;
    bool m_interlaced = false;

    // Values of the last graphic control extension and loop block read.
    bool m_transparent = false;
    uint32_t m_transparentIndex = 0;
    uint32_t m_delay = 0;
    uint32_t m_disposal = 0;
    int32_t m_loopCount = -1;

    // Code buffer: the last two bytes of the previous sub-block, then the
    // current one; 3 spare bytes so the 24-bit window never leaves it.
    uint8_t m_codeBuffer[260] = {};
    uint32_t m_bufferBytes = 2, m_bufferBits = 0, m_nextBit = 0;
    bool m_outOfData = false;
    bool m_dataEnded = false;     // the end code came: every further pixel is 0
    uint32_t m_minCodeSize = 0, m_clearCode = 0, m_endCode = 0;
    uint32_t m_codeWidth = 0, m_widthLimit = 0, m_nextFree = 0;
    bool m_firstCall = true;
    uint32_t m_previousCode = 0;
    uint8_t m_previousFirst = 0;
    uint16_t m_prefix[4096] = {};
    uint8_t m_suffix[4096] = {};
    // One string is at most 4094 bytes; one more for the repeated first byte.
    uint8_t m_stack[4097] = {};
    uint32_t m_stackTop = 0;

    std::vector<uint8_t> m_row;
    std::vector<uint8_t> m_frame;  // interlaced frames, in file order, as far as the data reaches
    uint32_t m_storedRowsWithData = 0;  // the rows m_frame holds; later ones are all 0
    uint32_t m_nextRow = 0;
    uint32_t m_pass2 = 0, m_pass3 = 0, m_pass4 = 0;
};

namespace UGifDecode {

// Signature, logical screen and global colour table. "GIF87a" and "GIF89a"
// alike; ENotMyType on anything else or a screen side beyond the limit.
void ReadHeader(CGifDecodeState& state);
// Up to and including the next image descriptor, its local table and the
// minimum code size; graphic control and loop blocks on the way update the
// state. ENotMyType at the trailer (1015), on short input (40), a bad code
// size (1013) or a frame beyond the limits (1017). A frame of width or
// height 0 is returned; read no rows, call SkipFrameData.
void ReadImageDescriptor(CGifDecodeState& state);
// The next row of the frame in display order (width indices). After the
// last row the frame's remaining sub-blocks are skipped.
const uint8_t* ReadRow(CGifDecodeState& state);
// Whether the row ReadRow gives next lies wholly past the end of the
// frame's data, so every index of it is 0 and a caller may fill it instead
// of converting it. An interlaced frame knows once its first row was read.
bool IsFillRow(const CGifDecodeState& state) noexcept;
// Skips the rest of the frame's data up to its block terminator; a short
// read there marks the input ended rather than failing.
void SkipFrameData(CGifDecodeState& state);

const CGifColourTable& GetColourTable(const CGifDecodeState& state) noexcept;
inline bool HasTransparency(const CGifDecodeState& s) noexcept { return s.m_transparent; }
inline uint32_t GetTransparentIndex(const CGifDecodeState& s) noexcept { return s.m_transparentIndex; }
inline uint32_t GetDelay(const CGifDecodeState& s) noexcept { return s.m_delay; }
inline uint32_t GetDisposal(const CGifDecodeState& s) noexcept { return s.m_disposal; }
inline int32_t GetLoopCount(const CGifDecodeState& s) noexcept { return s.m_loopCount; }

}  // namespace UGifDecode
