/*
 * Decodes a GIF in steps that share one CGifDecodeState: ReadHeader once, then for each frame
 * ReadImageDescriptor followed by ReadRow for its rows or SkipFrameData. The descriptor step also
 * takes in the extension blocks before the image and resets the code table; rows pull pixels from
 * DecodePixel, which pulls codes from ReadCode, which refills from sub-blocks. Broken structure
 * sets an error code and throws ENotMyType, while bad or missing codes only count as warnings.
 * Between frames the stream must stand just past the frame's terminator, and m_outOfData records
 * that the terminator has been dealt with.
 */
#include "codecs/gif_lzw_decoder.h"

#include <cstring>
#include <new>

#include "framework/core/errors.h"
#include "framework/streams/rk_stream.h"

namespace {

[[noreturn]] void Fail(CGifDecodeState& state, uint32_t code) {
    state.m_errorCode = code;
    throw ENotMyType();
}

// For damage that decoding can continue past: nothing is thrown, and only the count and the latest
// code are kept.
void Warn(CGifDecodeState& state, uint32_t code) noexcept {
    ++state.m_warningCount;
    state.m_lastWarning = code;
}

void ReadExact(CGifDecodeState& state, void* destination, uint32_t n) {
    if (n != 0 && state.m_stream.Read(destination, n) != n)
        Fail(state, UGifCodes::kShortInput);
}

uint8_t ReadByte(CGifDecodeState& state) {
    uint8_t value = 0;
    ReadExact(state, &value, 1);
    return value;
}

// Low byte first: 0x2C, 0x01 gives 300.
uint32_t Le16(const uint8_t* bytes) noexcept { return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8; }

// The callers pass 2 << (0 to 7), so count is at most 256 and its triples fit the 768 bytes. The
// whole table is replaced, so no entry of an earlier, larger table remains past count.
void ReadColourTable(CGifDecodeState& state, CGifColourTable& table, uint32_t count) {
    uint8_t rgb[768];
    ReadExact(state, rgb, count * 3);
    table = CGifColourTable();
    table.count = count;
    for (uint32_t i = 0; i < count; ++i) {
        table.red[i] = rgb[3 * i];
        table.green[i] = rgb[3 * i + 1];
        table.blue[i] = rgb[3 * i + 2];
    }
}

// Skips sub-blocks up to and including the terminator.
void SkipSubBlocks(CGifDecodeState& state) {
    uint8_t skipped[255];
    for (;;) {
        const uint8_t length = ReadByte(state);
        if (length == 0)
            return;
        ReadExact(state, skipped, length);
    }
}

// Reads one sub-block into block (255 bytes); returns its length.
uint32_t ReadSubBlock(CGifDecodeState& state, uint8_t* block) {
    const uint8_t length = ReadByte(state);
    ReadExact(state, block, length);
    return length;
}

// The graphic control extension by its block length: the first sub-block's
// first four bytes when it holds that many, then whatever follows.
void ReadGraphicControl(CGifDecodeState& state) {
    uint8_t block[255];
    // A length of 0 is the terminator itself, already consumed; skipping again here would eat the
    // block that follows.
    if (const uint32_t length = ReadSubBlock(state, block); length == 0) {
        return;
    } else if (length >= 4) {
        // The packed byte 0x09 gives transparency on and disposal 2. The values stay in the state,
        // so the last control block before an image is the one in force.
        state.m_transparent = (block[0] & 1) != 0;
        state.m_disposal = (block[0] >> 2) & 7;
        state.m_delay = Le16(block + 1);
        state.m_transparentIndex = block[3];
    }
    SkipSubBlocks(state);
}

void ReadApplication(CGifDecodeState& state) {
    uint8_t block[255];
    uint32_t length = ReadSubBlock(state, block);
    if (length == 0)
        return;
    if (length == 11 && std::memcmp(block, "NETSCAPE2.0", 11) == 0) {
        length = ReadSubBlock(state, block);
        if (length == 0)
            return;
        // The loop count follows a leading 1, low byte first: 01 05 00 gives 5. Other shapes leave
        // the count as it was.
        if (length == 3 && block[0] == 1)
            state.m_loopCount = int32_t(Le16(block + 1));
    }
    SkipSubBlocks(state);
}

// With a minimum code size of 2 the clear code is 4, the end code 5, the first free code 6, and
// codes start 3 bits wide until the table reaches 8. The clear and end codes must be set before
// this runs.
void ResetTable(CGifDecodeState& state) noexcept {
    state.m_codeWidth = state.m_minCodeSize + 1;
    state.m_widthLimit = state.m_clearCode * 2;
    state.m_nextFree = state.m_clearCode + 2;
    state.m_stackTop = 0;
}

void StartImageData(CGifDecodeState& state) noexcept {
    state.m_clearCode = 1u << state.m_minCodeSize;
    state.m_endCode = state.m_clearCode + 1;
    // Two bytes and no bits make the first ReadCode refill at once, and give its carry-over step
    // two bytes to move.
    state.m_bufferBytes = 2;
    state.m_bufferBits = 0;
    state.m_nextBit = 0;
    state.m_outOfData = false;
    state.m_dataEnded = false;
    state.m_firstCall = true;
    ResetTable(state);
}

// Codes are least significant bit first, taken from a 24-bit window; the
// last two bytes of a sub-block move to the front so a code may straddle.
uint32_t ReadCode(CGifDecodeState& state) {
    while (state.m_nextBit + state.m_codeWidth > state.m_bufferBits) {
        // Once the terminator is read, more reading would take the next block for pixel data, so
        // each further request gets the end code.
        if (state.m_outOfData) {
            Warn(state, UGifCodes::kDataRanOut);
            return state.m_endCode;
        }
        uint8_t* buffer = state.m_codeBuffer;
        buffer[0] = buffer[state.m_bufferBytes - 2];
        buffer[1] = buffer[state.m_bufferBytes - 1];
        const uint32_t length = ReadSubBlock(state, buffer + 2);
        if (length == 0) {
            state.m_outOfData = true;
            Warn(state, UGifCodes::kDataRanOut);
            return state.m_endCode;
        }
        // The position moves with the two carried bytes. With 2056 bits buffered and the next code
        // at 2050, it becomes 10, which leaves the 6 unread bits just before the new data at bit
        // 16.
        state.m_nextBit = state.m_nextBit - state.m_bufferBits + 16;
        state.m_bufferBytes = 2 + length;
        state.m_bufferBits = 8 * (2 + length);
    }
    const uint8_t* window = state.m_codeBuffer + (state.m_nextBit >> 3);
    // A code starts at most 7 bits into its first byte and is at most 12 bits wide, so 19 bits are
    // enough and three bytes always cover it.
    const uint32_t bits = uint32_t(window[0]) | uint32_t(window[1]) << 8 | uint32_t(window[2]) << 16;
    const uint32_t code = (bits >> (state.m_nextBit & 7)) & ((1u << state.m_codeWidth) - 1);
    state.m_nextBit += state.m_codeWidth;
    return code;
}

// Called only while data remains (DecodeRow stops at its end).
uint8_t DecodePixel(CGifDecodeState& state) {
    uint32_t code;
    if (state.m_firstCall) {
        // Acting as if a clear code had come first sets up the table even when the file leaves
        // that code out; if it is there, the loop below passes over it.
        state.m_firstCall = false;
        code = state.m_clearCode;
    } else {
        // Pixels left from the last code go out before a new one is read. They were pushed last to
        // first, so popping restores their order.
        if (state.m_stackTop > 0)
            return state.m_stack[--state.m_stackTop];
        code = ReadCode(state);
    }
    if (code == state.m_clearCode) {
        ResetTable(state);
        do
            code = ReadCode(state);
        while (code == state.m_clearCode);
        // An end code right here counts as corrupt data, not as the end.
        if (code > state.m_clearCode) {
            Warn(state, UGifCodes::kCorruptData);
            code = 0;
        }
        state.m_previousCode = code;
        state.m_previousFirst = uint8_t(code);
        return uint8_t(code);
    }
    if (code == state.m_endCode) {
        if (!state.m_outOfData) {
            // The end code may come before the terminator, so the rest is skipped here. Setting
            // m_outOfData then keeps SkipFrameData from skipping a second time into the next
            // block.
            SkipSubBlocks(state);
            state.m_outOfData = true;
        }
        state.m_dataEnded = true;
        Warn(state, UGifCodes::kPrematureEnd);
        return 0;
    }
    uint32_t incoming = code;
    if (code >= state.m_nextFree) {
        // A code beyond the next free one would let the table loop; read it
        // as the next free code and keep 0 as the previous code.
        if (code > state.m_nextFree) {
            Warn(state, UGifCodes::kCorruptData);
            incoming = 0;
        }
        // The code being defined right now stands for the previous string plus its own first
        // pixel. If 6 is the next free code and the previous code was 1, reading 6 yields 1, 1 and
        // stores entry 6 as prefix 1, suffix 1.
        state.m_stack[state.m_stackTop++] = state.m_previousFirst;
        code = state.m_previousCode;
    }
    // Each prefix is below its own code, so the walk ends within 4096 steps.
    while (code >= state.m_clearCode) {
        state.m_stack[state.m_stackTop++] = state.m_suffix[code];
        code = state.m_prefix[code];
    }
    const uint8_t first = uint8_t(code);
    // A full table stays in use unchanged until a clear code arrives. Width grows as soon as the
    // next free code reaches the limit, so at 8 entries codes go from 3 to 4 bits, and it stops at
    // 12.
    if (state.m_nextFree < 4096) {
        state.m_prefix[state.m_nextFree] = uint16_t(state.m_previousCode);
        state.m_suffix[state.m_nextFree] = first;
        ++state.m_nextFree;
        if (state.m_nextFree >= state.m_widthLimit && state.m_codeWidth < 12) {
            ++state.m_codeWidth;
            state.m_widthLimit *= 2;
        }
    }
    state.m_previousCode = incoming;
    state.m_previousFirst = first;
    return first;
}

// A string may run over the end of a row: its remaining pixels wait on the state's stack for the
// next call.
void DecodeRow(CGifDecodeState& state, uint8_t* row) {
    for (uint32_t x = 0; x < state.m_width; ++x) {
        // Past the end every pixel is 0: no need to ask for each one.
        if (state.m_dataEnded) {
            Warn(state, UGifCodes::kPrematureEnd);
            std::memset(row + x, 0, state.m_width - x);
            return;
        }
        row[x] = DecodePixel(state);
    }
}

// Where display row `row` of an interlaced frame stands in file order.
uint32_t StoredRow(const CGifDecodeState& state, uint32_t row) noexcept {
    if (row % 8 == 0)
        return row / 8;
    if (row % 8 == 4)
        return row / 8 + state.m_pass2;
    if (row % 4 == 2)
        return row / 4 + state.m_pass3;
    return row / 2 + state.m_pass4;
}

// Contents are reset to zero even when the buffer is reused, and a failed allocation leaves
// through ThrowOutOfMemory.
template <typename T>
void Allocate(std::vector<T>& buffer, size_t size) {
    try {
        buffer.assign(size, T());
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
}

}  // namespace

void UGifDecode::ReadHeader(CGifDecodeState& state) {
    uint8_t signature[6];
    // Only the first three bytes are compared, so any version passes. A stream too short for the
    // signature counts as not a GIF, not as short input.
    if (state.m_stream.Read(signature, 6) != 6 || std::memcmp(signature, "GIF", 3) != 0)
        Fail(state, UGifCodes::kNotGif);
    uint8_t screen[7];
    ReadExact(state, screen, 7);
    state.m_screenWidth = Le16(screen);
    state.m_screenHeight = Le16(screen + 2);
    if (state.m_screenWidth > state.m_limits.maxSide || state.m_screenHeight > state.m_limits.maxSide)
        Fail(state, UGifCodes::kNotGif);
    state.m_hasGlobalTable = (screen[4] & 0x80) != 0;
    state.m_globalTable = CGifColourTable();
    // The low three bits give the table size: 0 means 2 colours, 7 means 256.
    if (state.m_hasGlobalTable)
        ReadColourTable(state, state.m_globalTable, 2u << (screen[4] & 7));
    state.m_width = state.m_screenWidth;
    state.m_height = state.m_screenHeight;
    state.m_left = state.m_top = 0;
}

void UGifDecode::ReadImageDescriptor(CGifDecodeState& state) {
    // Set when the stream ended while the previous frame's leftovers were skipped; that frame was
    // still delivered, and the failure surfaces here instead.
    if (state.m_inputEnded)
        Fail(state, UGifCodes::kShortInput);
    for (;;) {
        const uint8_t introducer = ReadByte(state);
        if (introducer == 0x3B)
            Fail(state, UGifCodes::kNoMoreImages);
        if (introducer == 0x2C)
            break;
        if (introducer != 0x21)
            continue;  // stray bytes between blocks are passed over
        const uint8_t label = ReadByte(state);
        if (label == 0xF9)
            ReadGraphicControl(state);
        else if (label == 0xFF)
            ReadApplication(state);
        else
            SkipSubBlocks(state);
    }
    uint8_t descriptor[9];
    ReadExact(state, descriptor, 9);
    const uint32_t width = Le16(descriptor + 4), height = Le16(descriptor + 6);
    // Checked on locals, with the area in 64 bits, before the state changes or any row buffer is
    // allocated.
    if (width > state.m_limits.maxSide || height > state.m_limits.maxSide ||
        uint64_t(width) * height > state.m_limits.maxFramePixels)
        Fail(state, UGifCodes::kFrameTooLarge);
    state.m_left = Le16(descriptor);
    state.m_top = Le16(descriptor + 2);
    state.m_width = width;
    state.m_height = height;
    state.m_interlaced = (descriptor[8] & 0x40) != 0;
    state.m_usesLocalTable = (descriptor[8] & 0x80) != 0;
    if (state.m_usesLocalTable)
        ReadColourTable(state, state.m_localTable, 2u << (descriptor[8] & 7));
    const uint8_t minCodeSize = ReadByte(state);
    // Codes start one bit wider than this size, so 11 is the largest that respects the 12-bit
    // limit.
    if (minCodeSize < 2 || minCodeSize > 11)
        Fail(state, UGifCodes::kBadCodeSize);
    state.m_minCodeSize = minCodeSize;
    StartImageData(state);
    state.m_nextRow = 0;
    Allocate(state.m_row, width);
    if (state.m_interlaced) {
        // ReadRow appends decoded rows at the end of m_frame, so it must start empty for each
        // frame.
        state.m_frame.clear();
        // These are the file positions where passes 2 to 4 begin. A height of 10 gives 2, 3 and 5:
        // rows 0 and 8 come first, then 4, then 2 and 6, then the odd rows, so display row 6 is
        // stored at 6 / 4 + 3 = 4.
        state.m_pass2 = (height + 7) / 8;
        state.m_pass3 = state.m_pass2 + (height + 3) / 8;
        state.m_pass4 = state.m_pass3 + (height + 1) / 4;
    }
}

const uint8_t* UGifDecode::ReadRow(CGifDecodeState& state) {
    const uint32_t row = state.m_nextRow;
    // Asking past the last row is a caller error; a frame of height 0 has no row to ask for and
    // needs SkipFrameData.
    if (row >= state.m_height)
        throw EInternalError();
    const uint8_t* result;
    if (!state.m_interlaced) {
        DecodeRow(state, state.m_row.data());
        result = state.m_row.data();
    } else {
        // The second display row is stored far into the file data, so the first call has to decode
        // the whole frame.
        if (row == 0) {
            // Only the rows the data reaches are kept: the frame grows with
            // them, so a huge frame declared by a few bytes takes no memory.
            uint32_t y = 0;
            for (; y < state.m_height && !state.m_dataEnded; ++y) {
                const size_t at = state.m_frame.size();
                try {
                    state.m_frame.resize(at + state.m_width);
                } catch (const std::bad_alloc&) {
                    ThrowOutOfMemory();
                }
                DecodeRow(state, state.m_frame.data() + at);
            }
            // A row in which the data ran out partway counts as stored, since DecodeRow filled its
            // tail with 0; rows after it share the zeroed m_row.
            state.m_storedRowsWithData = y;
            if (y < state.m_height) {
                Warn(state, UGifCodes::kPrematureEnd);
                std::memset(state.m_row.data(), 0, state.m_width);
            }
        }
        const uint32_t stored = StoredRow(state, row);
        result = stored < state.m_storedRowsWithData ? state.m_frame.data() + size_t(stored) * state.m_width
                                                     : state.m_row.data();
    }
    state.m_nextRow = row + 1;
    // Taking the last row also moves the stream past the terminator, ready for the next
    // ReadImageDescriptor. The returned row is not touched by this.
    if (state.m_nextRow == state.m_height)
        SkipFrameData(state);
    return result;
}

// Tells whether the next ReadRow would return only fill. An interlaced frame answers false before
// its first row, because nothing has been decoded yet to judge by.
bool UGifDecode::IsFillRow(const CGifDecodeState& state) noexcept {
    if (state.m_nextRow >= state.m_height)
        return false;
    if (!state.m_interlaced)
        return state.m_dataEnded;
    return state.m_nextRow > 0 && StoredRow(state, state.m_nextRow) >= state.m_storedRowsWithData;
}

void UGifDecode::SkipFrameData(CGifDecodeState& state) {
    if (state.m_outOfData)
        return;
    state.m_outOfData = true;
    try {
        SkipSubBlocks(state);
    } catch (const ENotMyType&) {
        // Input that ends here does not spoil the frame already read, so the error is held back
        // for the next ReadImageDescriptor.
        state.m_inputEnded = true;
    }
}

// The reference points into the state, so a later header or local table overwrites what it shows;
// copy it to keep a frame's colours.
const CGifColourTable& UGifDecode::GetColourTable(const CGifDecodeState& state) noexcept {
    return state.m_usesLocalTable ? state.m_localTable : state.m_globalTable;
}
