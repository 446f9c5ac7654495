/*
 * Tests the GIF encoder and decoder against hand-coded bytes and against giflib. EncodeOurs and
 * DecodeOurs translate between gif_fixture::File and the codec's own state, so one file
 * description can be written by one side and read back by the other. RandomFile makes such
 * descriptions from a seeded generator and ExpectSameImages compares them field by field. Failures
 * show as ENotMyType with an error code left in the state, while some damage inside the pixel data
 * only raises a warning count.
 */
#include "codecs/gif_lzw_decoder.h"
#include "codecs/gif_lzw_encoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "codecs/gif_test_bytes.h"
#include "codecs/giflib_fixture.h"
#include "framework/core/errors.h"
#include "framework/streams/rk_stream.h"

namespace {

using gif_bytes::Bytes;
using gif_bytes::Cat;
using gif_bytes::Screen;

// Output stream in memory whose position is always the end of the bytes. Writes therefore append,
// and moving back discards what lay behind the new position.
class CVectorOutput final : public CRkObject, public IRkOutputStream {
public:
    static TRkPtr<CVectorOutput> Create() { return RkAdopt(new (std::nothrow) CVectorOutput()); }
    TZelPtr<IZelStream> GetStream() const override { return nullptr; }
    // Setting the position to size - 1 removes the last byte; a position past the end would fill
    // the gap with zeros.
    void SetPosition(uint32_t position) override { m_bytes.resize(position); }
    uint32_t GetPosition() const override { return uint32_t(m_bytes.size()); }
    // A write larger than the remaining room is cut and reports the shorter count: with 20 bytes
    // left, a write of 30 stores and returns 20, and later ones return 0.
    uint32_t Write(const void* source, uint32_t n) override {
        const uint32_t taken = n < m_room ? n : m_room;
        m_room -= taken;
        m_bytes.insert(m_bytes.end(), static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + taken);
        return taken;
    }
    void Flush() override {}
    uint32_t GetEnd() const override { return uint32_t(m_bytes.size()); }

    Bytes m_bytes;
    // Bytes still accepted. The default is more than the tests write, and moving the position back
    // does not give room back.
    uint32_t m_room = 0xFFFFFFFF;
};

// Splits the packed r, g, b triples into the three separate arrays of the encoder's table. The
// palette must not hold more colours than those arrays have entries.
CGifColourTable ToTable(const gif_fixture::Palette& palette) {
    CGifColourTable table;
    table.count = uint32_t(palette.Count());
    for (uint32_t i = 0; i < table.count; ++i) {
        table.red[i] = palette.rgb[3 * i];
        table.green[i] = palette.rgb[3 * i + 1];
        table.blue[i] = palette.rgb[3 * i + 2];
    }
    return table;
}

// Reverses ToTable. Tables from the decoder count their padding entries too, so results are
// compared with Padded palettes.
gif_fixture::Palette ToPalette(const CGifColourTable& table) {
    gif_fixture::Palette palette;
    for (uint32_t i = 0; i < table.count; ++i)
        palette.rgb.insert(palette.rgb.end(), {table.red[i], table.green[i], table.blue[i]});
    return palette;
}

// Our encoder over a file description; each further frame goes over the
// previous frame's trailer, as the writer does.
Bytes EncodeOurs(const gif_fixture::File& file) {
    const TRkPtr<CVectorOutput> output = CVectorOutput::Create();
    // One header table serves all frames of the file, while each frame gets a fresh state. This is
    // how a later frame's colours can be compared with those already in the header.
    CGifHeaderTable header;
    for (size_t i = 0; i < file.frames.size(); ++i) {
        const gif_fixture::Frame& frame = file.frames[i];
        CGifFrameSettings settings;
        settings.screenWidth = uint32_t(file.screenWidth);
        settings.screenHeight = uint32_t(file.screenHeight);
        settings.left = uint32_t(frame.left);
        settings.top = uint32_t(frame.top);
        settings.width = uint32_t(frame.width);
        settings.height = uint32_t(frame.height);
        // A frame without a local palette passes the global one. The encoder is never told which
        // it was and decides by comparing colours whether to write a local table.
        settings.colours = ToTable(frame.local.Count() ? frame.local : file.global);
        settings.transparent = frame.transparent >= 0;
        // Without transparency the value is -1, which becomes 255 here; that is the 0xFF index
        // byte in the hand-coded file below.
        settings.transparentIndex = uint8_t(frame.transparent);
        settings.delay = uint16_t(frame.delay);
        settings.disposal = uint8_t(frame.disposal);
        settings.loopCount = file.loopCount;
        // A file with one frame is not an animation, whatever its loop count.
        settings.animation = file.frames.size() > 1;
        settings.firstFrame = i == 0;
        settings.interlaced = frame.interlaced;
        // FinishFrame leaves the trailer byte 0x3B at the end. A reader would stop there, so it is
        // dropped before the next frame is appended.
        if (i > 0)
            output->SetPosition(output->GetPosition() - 1);
        // The state holds references to the stream and is used for one frame, in the order start,
        // pixels, finish. WriteFrame gets width x height indices in display order, also when the
        // frame is interlaced.
        CGifEncodeState state(*output, settings, header);
        UGifEncode::StartFrame(state);
        UGifEncode::WriteFrame(state, frame.indices.data());
        UGifEncode::FinishFrame(state);
    }
    return output->m_bytes;
}

// What DecodeOurs found. Entry i of tables is the table in force for frame i, global or local; the
// frames' own local palettes stay empty.
struct Decoded {
    gif_fixture::File file;
    std::vector<CGifColourTable> tables;
    uint32_t warnings = 0;
    uint32_t endCode = 0;  // the error that ended the frame list
};

// Reads a whole file into a description. Errors in the header or in a row leave this function, but
// an ENotMyType from a descriptor only ends the frame list, so the frames read before it are kept
// and endCode tells the reason.
Decoded DecodeOurs(const Bytes& bytes, CGifDecodeLimits limits = {}) {
    const TRkPtr<CRkInputStream> input = CRkInputStream::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), 0);
    CGifDecodeState state(*input, limits);
    Decoded result;
    UGifDecode::ReadHeader(state);
    result.file.screenWidth = int(state.m_screenWidth);
    result.file.screenHeight = int(state.m_screenHeight);
    result.file.global = ToPalette(state.m_globalTable);
    // The loop has no other way out than the exception: a proper end of the file throws as well,
    // with kNoMoreImages.
    for (;;) {
        try {
            UGifDecode::ReadImageDescriptor(state);
        } catch (const ENotMyType&) {
            result.endCode = state.m_errorCode;
            break;
        }
        gif_fixture::Frame frame;
        frame.left = int(state.m_left);
        frame.top = int(state.m_top);
        frame.width = int(state.m_width);
        frame.height = int(state.m_height);
        frame.interlaced = state.m_interlaced;
        // The fixture marks a frame without transparency by -1, so a plain 0 would wrongly name
        // index 0.
        frame.transparent = UGifDecode::HasTransparency(state) ? int(UGifDecode::GetTransparentIndex(state)) : -1;
        frame.delay = int(UGifDecode::GetDelay(state));
        frame.disposal = int(UGifDecode::GetDisposal(state));
        result.tables.push_back(UGifDecode::GetColourTable(state));
        // A frame without area has no row to read, so its data must be skipped by hand; otherwise
        // the next descriptor would be looked for inside it.
        if (frame.width == 0 || frame.height == 0)
            UGifDecode::SkipFrameData(state);
        else
            for (int y = 0; y < frame.height; ++y) {
                // The row is copied before the next ReadRow call, so nothing depends on how long
                // the pointer stays valid.
                const uint8_t* row = UGifDecode::ReadRow(state);
                frame.indices.insert(frame.indices.end(), row, row + frame.width);
            }
        result.file.frames.push_back(std::move(frame));
    }
    // Asked for only now, because the loop block comes after the header and is met while
    // descriptors are being looked for.
    result.file.loopCount = UGifDecode::GetLoopCount(state);
    result.warnings = state.m_warningCount;
    return result;
}


// Image separator 0x2C, then left 0, top 0, width 1 and height 1 as 16-bit values with the low
// byte first. The last byte, 0, means no local table and no interlacing.
Bytes Descriptor1x1() { return {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0}; }

// Pixel 0 of a 1 x 1 frame at code size 2: clear 4, 0, end 5 at three bits
// each is 100 000 101, least significant bit first: 0x44 0x01.
Bytes Frame1x1() {
    Bytes bytes = Descriptor1x1();
    // Code size 2, a sub-block of 2 bytes, its data, and the empty sub-block that ends the frame.
    bytes.insert(bytes.end(), {0x02, 0x02, 0x44, 0x01, 0x00});
    return bytes;
}


// Fixes the exact layout for one frame. The flag byte 0x80 announces a global table of two
// entries, a graphic control block is written even without delay or transparency, and 0x3B closes
// the file.
TEST(GifLzwEncoder, WritesTheHandCodedSmallestFile) {
    gif_fixture::File file;
    file.screenWidth = file.screenHeight = 1;
    file.global.rgb = {0, 0, 0, 255, 255, 255};
    file.frames.push_back({0, 0, 1, 1, false, {}, {1}});
    // clear 4, pixel 1, end 5 at three bits: 100 001 101 -> 0x4C 0x01.
    const Bytes want = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                        0x21, 0xF9, 0x04, 0x00, 0, 0, 0xFF, 0x00, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x00,
                        0x02, 0x02, 0x4C, 0x01, 0x00, 0x3B};
    EXPECT_EQ(EncodeOurs(file), want);
}

// The packed byte repeats the table size in two fields: 0xE6 is 1 110 0 110, a table of 2^(6 + 1)
// = 128 entries. The code size follows the largest index that can occur, so a transparent index
// may raise it without growing the table.
TEST(GifLzwEncoder, TableSizeAndCodeSizeFollowTheColourCount) {
    constexpr struct { uint32_t colours; int transparent; uint8_t packed; uint8_t codeSize; const char* why; } kCases[] = {
        {256, -1, 0xF7, 8, "256 colours: 256 entries, code size 8"},
        {3, -1, 0x91, 2, "3 colours: 4 entries, code size 2"},
        {1, -1, 0x80, 2, "1 colour: 2 entries, code size at least 2"},
        {100, -1, 0xE6, 7, "100 colours: 128 entries"},
        {100, 200, 0xE6, 8, "transparent index 200 needs code size 8, the table keeps 128"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        gif_fixture::File file;
        file.screenWidth = file.screenHeight = 2;
        // Only the number of colours matters here, so they are all the same grey.
        file.global.rgb.assign(3 * c.colours, 7);
        file.frames.push_back({0, 0, 2, 2, false, {}, {0, 0, 0, 0}, c.transparent});
        const Bytes bytes = EncodeOurs(file);
        EXPECT_EQ(bytes[10], c.packed);
        // The low three bits n mean 2^(n + 1) entries of 3 bytes: for 0x91, n is 1 and the table
        // takes 3 << 2 = 12 bytes.
        const size_t tableBytes = size_t(3) << ((c.packed & 7) + 1);
        // The signature takes 6 bytes and the screen descriptor 7; the control block starts right
        // after the table.
        const size_t control = 13 + tableBytes;
        // The control block is 8 bytes long with the index at offset 6. The descriptor follows at
        // 8 and takes 10, which puts the code size at 18 and the first sub-block's length at 19.
        EXPECT_EQ(bytes[control + 6], c.transparent >= 0 ? uint8_t(c.transparent) : 0xFF);
        EXPECT_EQ(bytes[control + 8], 0x2C);
        EXPECT_EQ(bytes[control + 8 + 10], c.codeSize);
        // The sum is 22 plus the data length: control block 8, descriptor 10, code size 1, length
        // byte 1, terminator 1 and trailer 1. It holds because the data of a 2 x 2 frame fits in
        // one sub-block.
        EXPECT_EQ(bytes.size(), control + 8 + 10 + 1 + 2 + (bytes[control + 8 + 11]) + 1 - 1 + 1);
    }
}

// A count of -1 means no loop block at all, which differs from a block holding 0.
TEST(GifLzwEncoder, LoopBlockOnlyForAnimationsWithACount) {
    for (const int loop : {-1, 0, 5}) {
        SCOPED_TRACE(loop);
        gif_fixture::File file;
        file.screenWidth = file.screenHeight = 1;
        file.global.rgb = {0, 0, 0, 255, 255, 255};
        file.loopCount = loop;
        file.frames = {{0, 0, 1, 1, false, {}, {1}}, {0, 0, 1, 1, false, {}, {0}}};
        const Bytes bytes = EncodeOurs(file);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(text.find("NETSCAPE2.0") != std::string::npos, loop >= 0);
        // The semicolon is 0x3B, the trailer. Two of them would mean that the first frame's
        // trailer had not been overwritten.
        EXPECT_EQ(std::count(text.begin(), text.end(), ';'), 1);
        // The search starts at 1 to pass over the file's own signature; a hit would mean the
        // second frame wrote a header again.
        EXPECT_EQ(text.find("GIF89a", 1), std::string::npos);
        EXPECT_EQ(DecodeOurs(bytes).file.loopCount, loop);
        EXPECT_EQ(gif_fixture::Decode(bytes).loopCount, loop);
    }
}

// A frame whose table differs from the header's gets a local table.
TEST(GifLzwEncoder, LocalTableOnlyWhenTheColoursDiffer) {
    gif_fixture::File file;
    file.screenWidth = file.screenHeight = 1;
    file.global.rgb = {0, 0, 0, 255, 255, 255};
    file.frames = {{0, 0, 1, 1, false, {}, {1}}, {0, 0, 1, 1, false, {}, {0}},
                   {0, 0, 1, 1, false, {{1, 2, 3, 4, 5, 6, 7, 8, 9}}, {2}}};
    const gif_fixture::File back = gif_fixture::Decode(EncodeOurs(file));
    ASSERT_EQ(back.frames.size(), 3u);
    EXPECT_EQ(back.frames[1].local.Count(), 0u);
    // Three colours need a table of four entries, and the fourth is written as black.
    EXPECT_EQ(back.frames[2].local.rgb, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
    EXPECT_EQ(back.frames[2].indices, Bytes{2});
}

// Makes a valid file: sides from 1 to maxSide, 2 to 256 colours, and one frame or 2 to 4 animated
// ones. The numbers are drawn in a fixed order, so adding or moving a call to random changes every
// file made after it.
gif_fixture::File RandomFile(std::mt19937& random, int maxSide, bool animated) {
    gif_fixture::File file;
    file.screenWidth = 1 + int(random() % maxSide);
    file.screenHeight = 1 + int(random() % maxSide);
    const uint32_t colours = 2 + random() % 255;
    for (uint32_t i = 0; i < 3 * colours; ++i)
        file.global.rgb.push_back(uint8_t(random()));
    // Animated files get -1, 0 or 1, which covers no block, a block with 0 and a block with a
    // count.
    file.loopCount = animated ? int(random() % 3) - 1 : -1;
    const int frames = animated ? 2 + int(random() % 3) : 1;
    for (int f = 0; f < frames; ++f) {
        gif_fixture::Frame frame;
        frame.width = 1 + int(random() % file.screenWidth);
        frame.height = 1 + int(random() % file.screenHeight);
        // Keeps the frame inside the screen: on a screen 10 wide, a frame 4 wide gets a left edge
        // from 0 to 6.
        frame.left = int(random() % (file.screenWidth - frame.width + 1));
        frame.top = int(random() % (file.screenHeight - frame.height + 1));
        // Interlacing is tried on single images only.
        frame.interlaced = !animated && random() % 2;
        frame.delay = int(random() % 500);
        frame.disposal = animated ? int(random() % 4) : 0;
        frame.transparent = random() % 2 ? int(random() % colours) : -1;
        // Runs of few colours, so the string table fills and clears.
        const uint32_t spread = 1 + random() % colours;
        uint8_t value = 0;
        for (int i = 0; i < frame.width * frame.height; ++i) {
            // A new value is drawn for about one pixel in four, which leaves runs for the
            // compressor to join into strings.
            if (random() % 4 == 0)
                value = uint8_t(random() % spread);
            frame.indices.push_back(value);
        }
        file.frames.push_back(std::move(frame));
    }
    return file;
}

// Colour tables are not compared here, because a decoder returns them padded; callers check them
// separately.
void ExpectSameImages(const gif_fixture::File& got, const gif_fixture::File& want) {
    // Must stop on a mismatch, since the loop below indexes both lists with the same i.
    ASSERT_EQ(got.frames.size(), want.frames.size());
    EXPECT_EQ(got.screenWidth, want.screenWidth);
    EXPECT_EQ(got.screenHeight, want.screenHeight);
    EXPECT_EQ(got.loopCount, want.loopCount);
    for (size_t i = 0; i < want.frames.size(); ++i) {
        SCOPED_TRACE(i);
        const gif_fixture::Frame &g = got.frames[i], &w = want.frames[i];
        EXPECT_EQ(g.left, w.left);
        EXPECT_EQ(g.top, w.top);
        EXPECT_EQ(g.width, w.width);
        EXPECT_EQ(g.height, w.height);
        EXPECT_EQ(g.interlaced, w.interlaced);
        EXPECT_EQ(g.transparent, w.transparent);
        EXPECT_EQ(g.delay, w.delay);
        EXPECT_EQ(g.disposal, w.disposal);
        EXPECT_TRUE(g.indices == w.indices);
    }
}

// The written palette padded to its table size, as a decoder sees it.
gif_fixture::Palette Padded(const gif_fixture::Palette& palette) {
    // The size is the next power of two, at least 2: 3 colours become 4, 5 become 8, and 256 stay
    // as they are. The added entries are black.
    gif_fixture::Palette padded = palette;
    size_t size = 2;
    while (size < palette.Count())
        size *= 2;
    padded.rgb.resize(3 * size, 0);
    return padded;
}

// Odd rounds are animated, and the last ten may have sides of up to 700 instead of 40, so that the
// string table fills. The fixed seed makes a failing round repeatable.
TEST(GifLzwCrossCheck, GiflibDecodesWhatWeEncode) {
    std::mt19937 random(74);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const gif_fixture::File file = RandomFile(random, round < 50 ? 40 : 700, round % 2 == 1);
        const gif_fixture::File back = gif_fixture::Decode(EncodeOurs(file));
        ExpectSameImages(back, file);
        EXPECT_EQ(back.global.rgb, Padded(file.global).rgb);
    }
}

TEST(GifLzwCrossCheck, WeDecodeWhatGiflibEncodes) {
    std::mt19937 random(7474);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        gif_fixture::File file = RandomFile(random, round < 50 ? 40 : 700, round % 2 == 1);
        // Every third round gives the last frame a local table of three colours, so both kinds of
        // table are read.
        if (round % 3 == 0)
            file.frames.back().local.rgb = {9, 8, 7, 6, 5, 4, 3, 2, 1};
        // The indices were drawn for the global palette and may be too large for the local one, so
        // they are brought into range. For frames using the global palette the remainder changes
        // nothing.
        for (auto& frame : file.frames)
            for (auto& index : frame.indices)
                index = uint8_t(index % (frame.local.Count() ? 3 : file.global.Count()));
        const Decoded back = DecodeOurs(gif_fixture::Encode(file));
        ExpectSameImages(back.file, file);
        EXPECT_EQ(back.file.global.rgb, Padded(file.global).rgb);
        if (round % 3 == 0) {
            EXPECT_EQ(ToPalette(back.tables.back()).rgb, Padded(file.frames.back().local).rgb);
        }
        EXPECT_EQ(back.warnings, 0u);
        // The list must have ended at the trailer; without this check, a descriptor error after
        // the last frame would go unnoticed.
        EXPECT_EQ(back.endCode, UGifCodes::kNoMoreImages);
    }
}

// Lines of 1000 pixels of all 256 indices fill the table many times over.
TEST(GifLzwCrossCheck, FullTablesRoundTripBothWays) {
    std::mt19937 random(1000);
    gif_fixture::File file;
    file.screenWidth = 1000;
    file.screenHeight = 200;
    // 768 bytes are 256 colours of 3 bytes; the values wrap at 256.
    for (int i = 0; i < 768; ++i)
        file.global.rgb.push_back(uint8_t(i));
    gif_fixture::Frame frame;
    frame.width = 1000;
    frame.height = 200;
    // The data changes character every 1500 pixels: noise over 256 indices makes new strings
    // quickly, while four indices let them grow long.
    for (int i = 0; i < 1000 * 200; ++i)
        frame.indices.push_back(uint8_t(random() % (i % 3000 < 1500 ? 256 : 4)));
    file.frames.push_back(frame);
    ExpectSameImages(gif_fixture::Decode(EncodeOurs(file)), file);
    ExpectSameImages(DecodeOurs(gif_fixture::Encode(file)).file, file);
}

// GIF87a is accepted beside GIF89a. A wrong letter or a file shorter than the signature fails in
// ReadHeader, so the exception reaches the caller.
TEST(GifLzwDecoder, HeaderSignatureAndVersion) {
    Bytes old = Screen(Frame1x1());
    old[4] = '7';
    EXPECT_EQ(DecodeOurs(old).file.frames.size(), 1u);
    Bytes wrong = Screen(Frame1x1());
    wrong[2] = 'X';
    EXPECT_THROW(DecodeOurs(wrong), ENotMyType);
    EXPECT_THROW(DecodeOurs(Bytes{'G', 'I', 'F', '8', '9'}), ENotMyType);
}

TEST(GifLzwDecoder, GraphicControlValues) {
    // Bit 0 of the packed byte is transparency and bits 2 to 4 are the disposal: 0x09 is 010 0 1,
    // disposal 2 with transparency. Disposal 7 is reported as it stands.
    constexpr struct { uint8_t packed; bool transparent; uint32_t disposal; } kCases[] = {
        {0x09, true, 2}, {0x1C, false, 7}, {0x00, false, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.packed));
        const Decoded d = DecodeOurs(Screen(Cat({{0x21, 0xF9, 0x04, c.packed, 0x34, 0x12, 0x01, 0x00}, Frame1x1(),
                                                 Frame1x1()})));
        ASSERT_EQ(d.file.frames.size(), 2u);
        for (const auto& frame : d.file.frames) {
            // The second frame has no control block of its own: the last one holds.
            EXPECT_EQ(frame.transparent, c.transparent ? 1 : -1);
            EXPECT_EQ(frame.disposal, int(c.disposal));
            EXPECT_EQ(frame.delay, 0x1234);
        }
    }
}

// The control block is read by its length: sizes below 4 are ignored and
// every following sub-block is skipped, never a descriptor swallowed.
TEST(GifLzwDecoder, GraphicControlOfEverySize) {
    // Each size is followed by two frames, and both must be found.
    for (int size = 0; size <= 255; ++size) {
        SCOPED_TRACE(size);
        Bytes control = {0x21, 0xF9, uint8_t(size)};
        // 0x05 means disposal 1 with transparency, and the delay bytes 0x09 0x2C read as 0x2C09.
        // The filler 0x2C is the image separator, so a reader that lost its place would take it
        // for a descriptor.
        for (int i = 0; i < size; ++i)
            control.push_back(uint8_t(i == 0 ? 0x05 : i == 1 ? 0x09 : i == 3 ? 0x01 : 0x2C));
        // At size 0 the size byte is itself the terminator; another zero would be a stray byte
        // between blocks.
        if (size > 0)
            control.push_back(0x00);
        const Decoded d = DecodeOurs(Screen(Cat({control, Frame1x1(), Frame1x1()})));
        ASSERT_EQ(d.file.frames.size(), 2u);
        EXPECT_EQ(d.file.frames[0].transparent, size >= 4 ? 1 : -1);
        EXPECT_EQ(d.file.frames[0].disposal, size >= 4 ? 1 : 0);
        EXPECT_EQ(d.file.frames[0].delay, size >= 4 ? 0x2C09 : 0);
    }
}

TEST(GifLzwDecoder, LoopCountFromTheNetscapeBlockOnly) {
    // A count is taken only from a sub-block of length 3 whose first byte is 1, under exactly this
    // name. The count has its low byte first: 0x10 0x27 is 0x2710, or 10000.
    const struct { const char* id; Bytes sub; int loop; } kCases[] = {
        {"NETSCAPE2.0", {3, 1, 5, 0}, 5},
        {"NETSCAPE2.0", {3, 1, 0, 0}, 0},
        {"NETSCAPE2.0", {3, 1, 0x10, 0x27}, 10000},
        {"netscape2.0", {3, 1, 5, 0}, -1},
        {"ANIMEXTS1.0", {3, 1, 5, 0}, -1},
        {"NETSCAPE2.0", {3, 2, 5, 0}, -1},
        {"NETSCAPE2.0", {4, 1, 5, 0, 0}, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        Bytes block = {0x21, 0xFF, 11};
        // The name is 11 characters, copied without its closing zero.
        block.insert(block.end(), c.id, c.id + 11);
        block.insert(block.end(), c.sub.begin(), c.sub.end());
        block.push_back(0);
        const Decoded d = DecodeOurs(Screen(Cat({block, Frame1x1()})));
        EXPECT_EQ(d.file.loopCount, c.loop);
        // A block whose count is ignored must still be skipped as a whole, or the frame behind it
        // would be lost.
        EXPECT_EQ(d.file.frames.size(), 1u);
    }
    EXPECT_EQ(DecodeOurs(Screen(Frame1x1())).file.loopCount, -1);
}

TEST(GifLzwDecoder, MinimumCodeSizeRange) {
    for (const int size : {0, 1, 2, 11, 12, 255}) {
        SCOPED_TRACE(size);
        Bytes frame = Descriptor1x1();
        // A clear code at size + 1 bits in two bytes, then the terminator:
        // the frame reads as corrupt but decodes.
        frame.insert(frame.end(), {uint8_t(size), 0x00});
        const Bytes file = Screen(frame);
        // Codes start one bit wider than the code size and GIF allows 12 bits, so 11 is the
        // largest size that can work.
        if (size >= 2 && size <= 11) {
            EXPECT_EQ(DecodeOurs(file).file.frames.size(), 1u);
        } else {
            // Driven step by step because DecodeOurs would catch this exception.
            const TRkPtr<CRkInputStream> in = CRkInputStream::CreateFromMemory(file.data(), uint32_t(file.size()), 0);
            CGifDecodeState state(*in);
            UGifDecode::ReadHeader(state);
            EXPECT_THROW(UGifDecode::ReadImageDescriptor(state), ENotMyType);
            EXPECT_EQ(state.m_errorCode, UGifCodes::kBadCodeSize);
        }
    }
}

// Code size 9 (clear 512): clear, root 300, end at ten bits each. 300 is
// kept as its low byte, 44.
TEST(GifLzwDecoder, WideRootCodesKeepTheirLowByte) {
    // The first code takes the lowest bits. Three codes of ten bits make 30, so four bytes carry
    // them and the top two bits stay 0.
    const uint32_t bits = 512 | 300u << 10 | 513u << 20;
    Bytes frame = Descriptor1x1();
    frame.insert(frame.end(), {0x09, 0x04, uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16),
                               uint8_t(bits >> 24), 0x00});
    const Decoded d = DecodeOurs(Screen(frame));
    ASSERT_EQ(d.file.frames.size(), 1u);
    EXPECT_EQ(d.file.frames[0].indices, Bytes{44});
    // Cutting 300 down to 44 does not count as damage.
    EXPECT_EQ(d.warnings, 0u);
}

TEST(GifLzwDecoder, DamagedDataGivesIndexZeroWithWarnings) {
    // At code size 2 the codes 0 to 3 are pixels, 4 is clear, 5 is end, and 6 is the first free
    // one. In the last case the second pixel is expected to be 1, not 0.
    const struct { Bytes data; Bytes want; const char* why; } kCases[] = {
        // 2 x 1 frame: clear, 1, end -> the second pixel is 0.
        {{0x02, 0x02, 0x4C, 0x01, 0x00}, {1, 0}, "end code before the frame is complete"},
        // clear, end: an end right after a clear is corrupt data, index 0.
        {{0x02, 0x01, 0x2C, 0x00}, {0, 0}, "end code right after a clear code"},
        // clear, 1, then the sub-blocks end.
        {{0x02, 0x01, 0x0C, 0x00}, {1, 0}, "data runs out"},
        // clear, 1, 7 (beyond the next free code 6).
        {{0x02, 0x02, 0xCC, 0x01, 0x00}, {1, 1}, "code beyond the next free one"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // The descriptor is for a frame 2 wide and 1 high, so the first pixel can be good while
        // the second depends on the damage.
        Bytes frame = {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0};
        frame.insert(frame.end(), c.data.begin(), c.data.end());
        const Decoded d = DecodeOurs(Screen(frame));
        ASSERT_EQ(d.file.frames.size(), 1u);
        EXPECT_EQ(d.file.frames[0].indices, c.want);
        EXPECT_GT(d.warnings, 0u);
    }
}

// Data whose end code's last bit sits in a sub-block of its own: after the
// last row the rest of the data is skipped, so what follows is not read as
// a block introducer.
TEST(GifLzwDecoder, LeftoverSubBlocksAreSkippedAfterTheLastRow) {
    // These are the trailer, the image separator and the extension introducer, the bytes that mean
    // something between blocks.
    for (const uint8_t leftover : {0x3B, 0x2C, 0x21}) {
        SCOPED_TRACE(int(leftover));
        Bytes first = Descriptor1x1();
        // The byte 0x44 alone holds clear and pixel 0, so the only row is complete before the
        // second sub-block is needed.
        first.insert(first.end(), {0x02, 0x01, 0x44, 0x01, leftover, 0x00});
        const Decoded d = DecodeOurs(Screen(Cat({first, Frame1x1()})));
        EXPECT_EQ(d.file.frames.size(), 2u);
        EXPECT_EQ(d.endCode, UGifCodes::kNoMoreImages);
    }
}

TEST(GifLzwDecoder, InterlacedRowsComeInDisplayOrder) {
    // A 1 x 10 frame coded in file order 0 8 4 2 6 1 3 5 7 9 with index = row:
    // expect 0..9 in display order. Coded with giflib, rows reordered by hand.
    gif_fixture::File file;
    file.screenWidth = 1;
    file.screenHeight = 10;
    for (int i = 0; i < 30; ++i)
        file.global.rgb.push_back(uint8_t(i));
    // Ten rows give each of the four interlace passes at least one row, and the first pass two: 0
    // and 8.
    file.frames.push_back({0, 0, 1, 10, true, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}});
    const Bytes bytes = gif_fixture::Encode(file);
    EXPECT_EQ(DecodeOurs(bytes).file.frames[0].indices, (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(gif_fixture::Decode(EncodeOurs(file)).frames[0].indices, (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(GifLzwDecoder, SizesBeyondTheLimitsFail) {
    // In the last case both sides are allowed, but 32767 x 16385 is about 537 million pixels
    // against a limit of about 268 million, so only the area check can refuse it.
    constexpr struct { uint16_t screen; uint16_t width, height; uint32_t code; const char* why; } kCases[] = {
        {65535, 1, 1, UGifCodes::kNotGif, "screen beyond 32,767"},
        {4, 65535, 65535, UGifCodes::kFrameTooLarge, "frame of 65535 x 65535"},
        {4, 32768, 1, UGifCodes::kFrameTooLarge, "frame side beyond 32,767"},
        {4, 32767, 16385, UGifCodes::kFrameTooLarge, "frame area beyond 2^28"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const Bytes file = {'G', 'I', 'F', '8', '9', 'a', uint8_t(c.screen), uint8_t(c.screen >> 8),
                            uint8_t(c.screen), uint8_t(c.screen >> 8), 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                            0x2C, 0, 0, 0, 0, uint8_t(c.width), uint8_t(c.width >> 8), uint8_t(c.height),
                            uint8_t(c.height >> 8), 0x00, 0x02, 0x01, 0x2C, 0x00, 0x3B};
        const TRkPtr<CRkInputStream> in = CRkInputStream::CreateFromMemory(file.data(), uint32_t(file.size()), 0);
        CGifDecodeState state(*in);
        // Either call may be the one that throws, so both stand in one block and the error code
        // tells which limit was met.
        EXPECT_THROW({
            UGifDecode::ReadHeader(state);
            UGifDecode::ReadImageDescriptor(state);
        }, ENotMyType);
        EXPECT_EQ(state.m_errorCode, c.code);
    }
}

// Every cut of a valid animated file ends cleanly: the header cut fails,
// later cuts keep the frames read before the damaged one.
TEST(GifLzwDecoder, CutAndMutatedFilesFailCleanly) {
    std::mt19937 random(42);
    const Bytes whole = EncodeOurs(RandomFile(random, 12, true));
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Bytes part(whole.begin(), whole.begin() + cut);
        // ENotMyType is the only accepted failure; any other exception leaves the test and fails
        // it. The frames read are not looked at here.
        try {
            DecodeOurs(part);
        } catch (const ENotMyType&) {
        }
    }
    CGifDecodeLimits limits;
    // A changed size field may declare a huge frame. The limit of 65,536 pixels keeps 2000 rounds
    // quick.
    limits.maxFramePixels = 1 << 16;
    for (int round = 0; round < 2000; ++round) {
        Bytes mutated = whole;
        for (int flips = 1 + int(random() % 4); flips > 0; --flips)
            mutated[random() % mutated.size()] = uint8_t(random());
        try {
            const Decoded d = DecodeOurs(mutated, limits);
            // Each frame that is returned must be complete, with missing pixels filled in, so
            // callers can rely on width x height indices.
            for (const auto& frame : d.file.frames)
                EXPECT_EQ(frame.indices.size(), size_t(frame.width) * frame.height);
        } catch (const ENotMyType&) {
        } catch (const EOutOfMem&) {
        }
    }
}

TEST(GifLzwEncoder, ShortWritesFail) {
    gif_fixture::File file;
    file.screenWidth = file.screenHeight = 1;
    file.global.rgb = {0, 0, 0, 255, 255, 255};
    file.frames.push_back({0, 0, 1, 1, false, {}, {1}});
    const TRkPtr<CVectorOutput> output = CVectorOutput::Create();
    // Signature, screen descriptor and a table of two colours take 13 + 6 = 19 bytes, so the room
    // runs out just after them, still within StartFrame.
    output->m_room = 20;
    CGifHeaderTable header;
    CGifFrameSettings settings;
    settings.screenWidth = settings.screenHeight = settings.width = settings.height = 1;
    settings.colours = ToTable(file.global);
    CGifEncodeState state(*output, settings, header);
    EXPECT_THROW(UGifEncode::StartFrame(state), ENotMyType);
    EXPECT_EQ(state.m_errorCode, UGifCodes::kWriteFailed);
}

}  // namespace
