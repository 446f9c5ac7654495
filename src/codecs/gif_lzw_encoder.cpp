/*
 * Codes one GIF frame with LZW and writes it to a stream together with the blocks around it.
 * StartFrame writes the headers and resets the coder; rows then pass through EncodePixel, which
 * turns runs of indices into codes, EmitCode, which packs codes into bytes, and FlushBlock, which
 * sends the bytes out as sub-blocks. FinishFrame drains what is still held and closes the file.
 * The calls must come in that order, as they share the string table, bit accumulator and block
 * buffer in CGifEncodeState.
 */
#include "codecs/gif_lzw_encoder.h"

#include <cstring>

#include "framework/core/errors.h"
#include "framework/streams/rk_stream.h"

namespace {

[[noreturn]] void Fail(CGifEncodeState& state, uint32_t code) {
    state.m_errorCode = code;
    throw ENotMyType();
}

void Write(CGifEncodeState& state, const void* bytes, uint32_t n) {
    if (state.m_stream.Write(bytes, n) != n)
        Fail(state, UGifCodes::kWriteFailed);
}

void PutLe16(uint8_t* out, uint32_t value) noexcept {
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
}

// Places past colours.count go out black, because the file holds a power of two of entries: 5
// colours with a tableSize of 8 give 24 bytes. Neither number may exceed 256, the room in rgb.
void WriteColourTable(CGifEncodeState& state, const CGifColourTable& colours, uint32_t tableSize) {
    uint8_t rgb[768] = {};
    for (uint32_t i = 0; i < colours.count; ++i) {
        rgb[3 * i] = colours.red[i];
        rgb[3 * i + 1] = colours.green[i];
        rgb[3 * i + 2] = colours.blue[i];
    }
    Write(state, rgb, tableSize * 3);
}

bool SameTable(const CGifColourTable& a, const CGifColourTable& b) noexcept {
    return a.count == b.count && std::memcmp(a.red, b.red, a.count) == 0 &&
           std::memcmp(a.green, b.green, a.count) == 0 && std::memcmp(a.blue, b.blue, a.count) == 0;
}

void FlushBlock(CGifEncodeState& state) {
    if (state.m_blockLength == 0)
        return;
    state.m_block[0] = uint8_t(state.m_blockLength);
    Write(state, state.m_block, state.m_blockLength + 1);
    state.m_blockLength = 0;
}

// At width 12 the limit is 4096 instead of 4095. m_nextFree stops at 4096, so the test in EmitCode
// cannot push the width to 13.
void SetWidth(CGifEncodeState& state, uint32_t width) noexcept {
    state.m_codeWidth = width;
    state.m_maxCode = width == 12 ? 4096 : (1u << width) - 1;
}

// Codes go least significant bit first through a 32-bit accumulator; the
// width grows once the next free code no longer fits it.
void EmitCode(CGifEncodeState& state, uint32_t code) {
    state.m_accumulator |= code << state.m_accumulatedBits;
    state.m_accumulatedBits += state.m_codeWidth;
    while (state.m_accumulatedBits >= 8) {
        state.m_block[1 + state.m_blockLength++] = uint8_t(state.m_accumulator);
        if (state.m_blockLength == 255)
            FlushBlock(state);
        state.m_accumulator >>= 8;
        state.m_accumulatedBits -= 8;
    }
    // The test follows the output, so the width changes one code after entry 511 is taken: with
    // m_nextFree at 512 the next code still goes out in 9 bits and the one after it in 10. A
    // decoder adds its entries one code later and needs this delay.
    if (state.m_nextFree > state.m_maxCode)
        SetWidth(state, state.m_codeWidth + 1);
}

void ClearHash(CGifEncodeState& state) noexcept {
    std::memset(state.m_hashCodes, 0, sizeof state.m_hashCodes);
}

// Extends the current string while the table knows it, otherwise emits it and starts a new one at
// pixel. Pixels must be below m_clearCode: with code size 2, a pixel of 4 would read as the clear
// code.
void EncodePixel(CGifEncodeState& state, uint32_t pixel) {
    if (state.m_noPixelYet) {
        state.m_noPixelYet = false;
        state.m_prefix = pixel;
        return;
    }
    constexpr int32_t kSlots = int32_t(CGifEncodeState::kHashSlots);
    const uint32_t key = state.m_prefix << 8 | pixel;
    // The sum is at most 255 * 16 + 4095 = 8175, so one subtraction of 5003 brings it into range.
    int32_t slot = int32_t((pixel << 4) + state.m_prefix);
    if (slot >= kSlots)
        slot -= kSlots;
    if (state.m_hashCodes[slot] != 0) {
        const int32_t displacement = slot == 0 ? 1 : kSlots - slot;
        // The search ends because fewer than 4096 codes share 5003 slots and the step, being below
        // a prime count, reaches them all. It leaves slot on the empty place that the new string
        // takes below.
        while (state.m_hashCodes[slot] != 0) {
            if (state.m_hashKeys[slot] == key) {
                state.m_prefix = state.m_hashCodes[slot];
                return;
            }
            slot -= displacement;
            if (slot < 0)
                slot += kSlots;
        }
    }
    EmitCode(state, state.m_prefix);
    if (state.m_nextFree < 4096) {
        state.m_hashCodes[slot] = uint16_t(state.m_nextFree++);
        state.m_hashKeys[slot] = key;
    } else {
        // Table full: start again with an empty table at the initial width.
        ClearHash(state);
        // m_nextFree goes back before the clear code is emitted but the width after it, because
        // the decoder still reads that code at 12 bits.
        state.m_nextFree = state.m_clearCode + 2;
        EmitCode(state, state.m_clearCode);
        SetWidth(state, state.m_initialWidth);
    }
    state.m_prefix = pixel;
}

void EncodeRow(CGifEncodeState& state, const uint8_t* row) {
    for (uint32_t x = 0; x < state.m_settings.width; ++x)
        EncodePixel(state, row[x]);
}

}  // namespace

uint32_t UGifEncode::TableBits(uint32_t colourCount) noexcept {
    uint32_t bits = 1;
    while (colourCount > (1u << bits))
        ++bits;
    return bits;
}

void UGifEncode::StartFrame(CGifEncodeState& state) {
    const CGifFrameSettings& s = state.m_settings;
    const uint32_t n = s.colours.count;
    if (n > 256)
        Fail(state, UGifCodes::kTooManyColours);
    const uint32_t bits = TableBits(n);
    const uint32_t tableSize = 1u << bits;
    // The decoder accepts no code size below 2, so a two-colour frame is coded with 2: clear code
    // 4, end code 5, first free code 6.
    uint32_t codeSize = bits < 2 ? 2 : bits;
    if (!s.animation || s.firstFrame) {
        uint8_t header[13] = {'G', 'I', 'F', '8', '9', 'a'};
        PutLe16(header + 6, s.screenWidth);
        PutLe16(header + 8, s.screenHeight);
        header[10] = uint8_t(0x80 | (bits - 1) << 4 | (bits - 1));
        Write(state, header, 13);
        WriteColourTable(state, s.colours, tableSize);
        state.m_header.colours = s.colours;
    }
    if (s.animation && s.firstFrame && s.loopCount >= 0) {
        uint8_t loop[19] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01};
        PutLe16(loop + 16, uint32_t(s.loopCount));
        Write(state, loop, 19);
    }
    uint8_t control[8] = {0x21, 0xF9, 0x04, uint8_t(s.disposal << 2 | (s.transparent ? 1 : 0))};
    PutLe16(control + 4, s.delay);
    control[6] = s.transparent ? s.transparentIndex : 0xFF;
    Write(state, control, 8);
    // An index beyond the table still has to be codable.
    if (s.transparent && s.transparentIndex >= n)
        while ((1u << codeSize) <= s.transparentIndex)
            ++codeSize;
    const bool local = !SameTable(s.colours, state.m_header.colours);
    uint8_t descriptor[10] = {0x2C};
    PutLe16(descriptor + 1, s.left);
    PutLe16(descriptor + 3, s.top);
    PutLe16(descriptor + 5, s.width);
    PutLe16(descriptor + 7, s.height);
    descriptor[9] = uint8_t((s.interlaced ? 0x40 : 0) | (local ? 0x80 | (bits - 1) : 0));
    Write(state, descriptor, 10);
    if (local)
        WriteColourTable(state, s.colours, tableSize);
    const uint8_t codeSizeByte = uint8_t(codeSize);
    Write(state, &codeSizeByte, 1);

    state.m_initialWidth = codeSize + 1;
    SetWidth(state, state.m_initialWidth);
    state.m_clearCode = 1u << codeSize;
    state.m_endCode = state.m_clearCode + 1;
    state.m_nextFree = state.m_clearCode + 2;
    state.m_accumulator = state.m_accumulatedBits = 0;
    state.m_blockLength = 0;
    state.m_noPixelYet = true;
    state.m_rowsWritten = 0;
    ClearHash(state);
    EmitCode(state, state.m_clearCode);
}

void UGifEncode::WriteRow(CGifEncodeState& state, const uint8_t* row) {
    EncodeRow(state, row);
    ++state.m_rowsWritten;
}

void UGifEncode::WriteFrame(CGifEncodeState& state, const uint8_t* indices) {
    const uint32_t width = state.m_settings.width, height = state.m_settings.height;
    if (!state.m_settings.interlaced) {
        for (uint32_t y = 0; y < height; ++y)
            WriteRow(state, indices + size_t(y) * width);
        return;
    }
    constexpr struct { uint32_t start, step; } kPasses[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    for (const auto& pass : kPasses)
        for (uint32_t y = pass.start; y < height; y += pass.step)
            WriteRow(state, indices + size_t(y) * width);
}

void UGifEncode::FinishFrame(CGifEncodeState& state) {
    // A block whose write failed still holds 255 bytes when CGifWriter closes the frame, and the
    // next EmitCode would store past m_block. Flushed here, the block has room for the last codes:
    // 7 + 12 + 12 bits make at most 4 bytes.
    if (state.m_blockLength > 250)
        FlushBlock(state);
    if (!state.m_noPixelYet)
        EmitCode(state, state.m_prefix);
    EmitCode(state, state.m_endCode);
    if (state.m_accumulatedBits > 0) {
        state.m_block[1 + state.m_blockLength++] = uint8_t(state.m_accumulator);
        state.m_accumulator = state.m_accumulatedBits = 0;
    }
    FlushBlock(state);
    static constexpr uint8_t kTail[2] = {0x00, 0x3B};
    Write(state, kTail, 2);
    state.m_stream.Flush();
}
