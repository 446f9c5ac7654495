/*
 * Builds bitmaps from fixture headers, colour tables and scan lines, reads them back through
 * GetDIBits, and checks device contexts, selection and palettes. Make creates a bitmap, Describe
 * queries its header, and FetchAll uses that header to size a buffer and copy the rows. Apart from
 * the row size test, the tests run under a fixture that compares the number of live GDI objects
 * before and after. Whatever a test creates it must therefore delete, and a selected bitmap must
 * first leave its device context.
 */
#include "platform/gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/last_error.h"
#include "support/dib_fixture_writer.h"

using namespace platform;

namespace {

// Returns null when the description is refused; otherwise the caller must delete the bitmap. Both
// buffers die on return, so the bitmap cannot depend on them later.
HBitmap Make(const DibFixture& dib) {
    const std::vector<uint8_t> info = dib.Info();
    const std::vector<uint8_t> bits = dib.Bits();
    return CreateBitmapFromDib(info.data(), info.size(), bits.data(), bits.size());
}

// 2 x 3, 8 bits, each byte naming its row and column (0xRC).
DibFixture Indexed(int32_t height) {
    DibFixture dib;
    dib.width = 2;
    dib.height = height;
    dib.bitCount = 8;
    dib.colours.assign(256, 0);
    for (uint8_t scan = 0; scan < 3; ++scan)
        dib.scanLines.push_back({uint8_t(scan << 4), uint8_t((scan << 4) | 1)});
    return dib;
}

// The header query alone.
BitmapInfo Describe(HBitmap bitmap) {
    BitmapInfo info = {};
    // The size has to be set before the call, since GetDIBits refuses a header that is too small.
    // No lines and no buffer make it a query.
    info.header.size = 40;
    EXPECT_NE(GetDIBits(GetScreenDC(), bitmap, 0, 0, nullptr, &info, kDibRgbColors), 0);
    return info;
}

// The header query, then the whole bitmap in the orientation asked.
std::vector<uint8_t> FetchAll(HBitmap bitmap, bool bottomUp, BitmapInfo& info) {
    info = Describe(bitmap);
    const int32_t rows = info.header.height < 0 ? -info.header.height : info.header.height;
    // The sign of the height tells GetDIBits which orientation is wanted: positive for bottom-up,
    // negative for top-down.
    info.header.height = bottomUp ? rows : -rows;
    // The 0xEE filler exposes bytes that GetDIBits leaves unwritten, including the padding at the
    // end of a row.
    std::vector<uint8_t> bits(DibRowBytes(info.header.width, info.header.bitCount) * rows, 0xEE);
    EXPECT_EQ(GetDIBits(GetScreenDC(), bitmap, 0, uint32_t(rows), bits.data(), &info, kDibRgbColors), rows);
    return bits;
}

// Fails a test that leaves objects behind. It compares counts instead of expecting zero, because
// some objects, such as the stock bitmap, are not the test's to delete.
class GdiObjects : public ::testing::Test {
protected:
    void SetUp() override { m_before = CountGdiObjects(); }
    void TearDown() override { EXPECT_EQ(CountGdiObjects(), m_before) << "objects left alive"; }

private:
    size_t m_before = 0;
};

}  // namespace

TEST(DibRowBytes, PadsToFourBytes) {
    // A row is rounded up to whole 32-bit units. 33 one-bit pixels need 64 bits, so 8 bytes; 3
    // pixels of 24 bits are 72 bits, rounded to 96, so 12 bytes. The last case gives 2^33 bytes,
    // which 32-bit arithmetic could not hold.
    constexpr struct { int64_t width; uint32_t bits; uint64_t want; } kCases[] = {
        {1, 1, 4}, {32, 1, 4}, {33, 1, 8}, {3, 24, 12}, {4, 24, 12}, {5, 16, 12}, {7, 4, 4}, {9, 4, 8},
        {0, 32, 0}, {65536, 32, 262144}, {int64_t(1) << 31, 32, uint64_t(1) << 33}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(DibRowBytes(c.width, c.bits), c.want);
    }
}

using HostDib = GdiObjects;

// Every field a host supplies is checked before a byte is copied.
TEST_F(HostDib, MalformedDescriptionsFailCleanly) {
    const auto good = [] {
        DibFixture dib;
        dib.width = 3;
        dib.height = 2;
        dib.bitCount = 24;
        // Nine bytes are three 24-bit pixels. Padded, a row takes 12 bytes and the image 24, which
        // is why a stated image size of 23 is one too small.
        dib.scanLines.assign(2, std::vector<uint8_t>(9, 0x55));
        return dib;
    };
    // A valid 16-bit bitmap with 5, 6 and 5 bits for red, green and blue; the mask cases below
    // each spoil one part of it.
    const auto masks565 = [&] {
        DibFixture dib = good();
        dib.bitCount = 16;
        dib.compression = 3;
        dib.colours = {0xF800, 0x07E0, 0x001F};
        dib.scanLines.assign(2, std::vector<uint8_t>(6, 0));
        return dib;
    };
    // Each entry breaks one rule of the good fixture. Widths and heights may reach 65536, so 65537
    // is the first value refused, and INT32_MIN has no positive counterpart in 32 bits. In the 1
    // GiB case both sides are within the cap, but 196608 bytes a row times 65536 rows is 12 GiB.
    const std::vector<std::pair<const char*, std::function<void(DibFixture&)>>> kCases = {
        {"header size below 40", [](DibFixture& d) { d.headerSize = 12; }},
        {"two planes", [](DibFixture& d) { d.planes = 2; }},
        {"3 bits per pixel", [](DibFixture& d) { d.bitCount = 3; }},
        {"0 bits per pixel", [](DibFixture& d) { d.bitCount = 0; }},
        {"64 bits per pixel", [](DibFixture& d) { d.bitCount = 64; }},
        {"RLE8 compression", [](DibFixture& d) { d.compression = 1; }},
        {"PNG compression", [](DibFixture& d) { d.compression = 5; }},
        {"bit fields on 24 bits", [](DibFixture& d) { d.compression = 3, d.colours = {0xFF0000, 0xFF00, 0xFF}; }},
        {"negative width", [](DibFixture& d) { d.width = -3; }},
        {"width past the cap", [](DibFixture& d) { d.width = 65537; }},
        {"height past the cap", [](DibFixture& d) { d.height = -65537; }},
        {"most negative height", [](DibFixture& d) { d.height = INT32_MIN; }},
        {"image size below the rows", [](DibFixture& d) { d.sizeImage = 23; }},
        {"rows past 1 GiB", [](DibFixture& d) { d.width = 65536, d.height = 65536; }},
        {"bits one byte short", [](DibFixture&) {}},
    };
    for (const auto& [why, mutate] : kCases) {
        SCOPED_TRACE(why);
        DibFixture dib = good();
        // Taken before the change, so the pixel buffer still belongs to the good description and
        // only the header differs.
        std::vector<uint8_t> bits = dib.Bits();
        mutate(dib);
        // This case spoils the buffer, not the header, so its mutator is empty and the byte is
        // removed here.
        if (std::string(why) == "bits one byte short")
            bits.pop_back();
        const std::vector<uint8_t> info = dib.Info();
        // Clears the code left by the previous case, which would otherwise satisfy the check
        // below.
        SetLastError(0);
        EXPECT_EQ(CreateBitmapFromDib(info.data(), info.size(), bits.data(), bits.size()), nullptr);
        EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
    }
    // 0x0FE0 shares bit 0x0800 with the red mask 0xF800, 0xD800 lacks bit 0x2000 in the middle of
    // its run, and 0x1F800 sets bit 16, outside a 16-bit pixel.
    const std::vector<std::pair<const char*, std::function<void(DibFixture&)>>> kMaskCases = {
        {"a zero mask", [](DibFixture& d) { d.colours[2] = 0; }},
        {"overlapping masks", [](DibFixture& d) { d.colours[1] = 0x0FE0; }},
        {"a mask with a gap", [](DibFixture& d) { d.colours[0] = 0xD800; }},
        {"a mask past 16 bits", [](DibFixture& d) { d.colours[0] = 0x1F800; }},
        {"masks cut off", [](DibFixture& d) { d.colours.pop_back(); }},
    };
    for (const auto& [why, mutate] : kMaskCases) {
        SCOPED_TRACE(why);
        DibFixture dib = masks565();
        // Creating the unchanged bitmap first shows that the later refusal comes from the mutation
        // and not from the fixture.
        HBitmap fine = Make(dib);
        ASSERT_NE(fine, nullptr) << "unchanged, it is accepted";
        EXPECT_TRUE(DeleteObject(fine));
        mutate(dib);
        EXPECT_EQ(Make(dib), nullptr);
    }
}

TEST_F(HostDib, ColourTablesMustFitTheirBitCount) {
    DibFixture dib;
    dib.width = 8;
    dib.height = 1;
    dib.bitCount = 1;
    dib.scanLines = {{0xA5}};
    dib.colours = {0x000000};
    EXPECT_EQ(Make(dib), nullptr) << "two entries implied, one given";
    // Stating one entry makes the same one-entry table acceptable. One-bit pixels can address two
    // colours, so a count of three is refused even with three entries present.
    dib.clrUsed = 1;
    HBitmap shortTable = Make(dib);
    EXPECT_NE(shortTable, nullptr) << "clrUsed 1 with one entry";
    EXPECT_TRUE(DeleteObject(shortTable));
    dib.clrUsed = 3;
    dib.colours = {0, 0, 0};
    EXPECT_EQ(Make(dib), nullptr) << "three entries for a one-bit pixel";
}

TEST_F(HostDib, AreaFreeAndTwoBitBitmapsAreDescribed) {
    DibFixture empty;
    empty.height = 5;
    empty.bitCount = 32;
    const std::vector<uint8_t> info = empty.Info();
    // With a width of 0 there are no pixel bytes, so a null buffer of size 0 is accepted and the
    // height is still kept.
    HBitmap bitmap = CreateBitmapFromDib(info.data(), info.size(), nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    BitmapInfo asked = Describe(bitmap);
    EXPECT_EQ(asked.header.width, 0);
    EXPECT_EQ(asked.header.height, 5);
    EXPECT_TRUE(DeleteObject(bitmap));

    DibFixture twoBit;
    twoBit.width = 4;
    twoBit.height = -1;
    twoBit.bitCount = 2;
    twoBit.colours = {0, 0x555555, 0xAAAAAA, 0xFFFFFF};
    // 0x1B is 00 01 10 11 in binary: the four pixels use colours 0, 1, 2 and 3, the leftmost in
    // the high bits.
    twoBit.scanLines = {{0x1B}};
    bitmap = Make(twoBit);
    ASSERT_NE(bitmap, nullptr);
    const std::vector<uint8_t> bits = FetchAll(bitmap, false, asked);
    EXPECT_EQ(asked.header.bitCount, 2);
    EXPECT_EQ(bits, (std::vector<uint8_t>{0x1B, 0, 0, 0}));
    EXPECT_TRUE(DeleteObject(bitmap));
}

using RowFetch = GdiObjects;

// Stored order and asked order are independent: a top-down request of a
// bottom-up bitmap starts with its last scan line.
TEST_F(RowFetch, ScanLinesFollowTheAskedOrientation) {
    for (int32_t height : {3, -3}) {
        SCOPED_TRACE(height);
        HBitmap bitmap = Make(Indexed(height));
        ASSERT_NE(bitmap, nullptr);
        BitmapInfo info;
        const std::vector<uint8_t> topDown = FetchAll(bitmap, false, info);
        const std::vector<uint8_t> bottomUp = FetchAll(bitmap, true, info);
        // Row r from the top holds scan line (height > 0 ? 2 - r : r).
        for (int32_t r = 0; r < 3; ++r) {
            // For height 3 and r = 0 the scan is 2, so topDown starts 0x20, 0x21 and bottomUp has
            // 0x20 at index 8. Rows are 4 bytes apart because two 8-bit pixels are padded.
            const uint8_t scan = uint8_t(height > 0 ? 2 - r : r);
            EXPECT_EQ(topDown[r * 4], scan << 4);
            EXPECT_EQ(topDown[r * 4 + 1], (scan << 4) | 1);
            EXPECT_EQ(bottomUp[(2 - r) * 4], scan << 4);
        }
        EXPECT_EQ(info.header.height, 3) << "the asked height is kept";
        EXPECT_TRUE(DeleteObject(bitmap));
    }
}

TEST_F(RowFetch, QueriesFillHeaderThenColours) {
    DibFixture dib = Indexed(3);
    dib.clrUsed = 2;
    dib.colours = {0x102030, 0x405060};
    HBitmap bitmap = Make(dib);
    ASSERT_NE(bitmap, nullptr);
    BitmapInfo info = Describe(bitmap);
    EXPECT_EQ(info.header.width, 2);
    EXPECT_EQ(info.header.height, 3);
    EXPECT_EQ(info.header.bitCount, 8);
    EXPECT_EQ(info.header.compression, kBiRgb);
    // Three rows of 4 bytes each.
    EXPECT_EQ(info.header.sizeImage, 12u);
    EXPECT_EQ(info.header.clrUsed, 2u);
    EXPECT_EQ(info.colors[1].red, 0) << "the header query leaves the colours";
    // The second query starts from the header filled in by the first, and this time the colour
    // table is delivered too.
    ASSERT_NE(GetDIBits(GetScreenDC(), bitmap, 0, 0, nullptr, &info, kDibRgbColors), 0);
    EXPECT_EQ(info.colors[1].red, 0x40);
    EXPECT_EQ(info.colors[1].green, 0x50);
    EXPECT_EQ(info.colors[1].blue, 0x60);
    EXPECT_EQ(info.colors[2].red, 0) << "past the table the block stays zero";

    std::vector<uint8_t> row(4);
    EXPECT_EQ(GetDIBits(GetScreenDC(), bitmap, 2, 5, row.data(), &info, kDibRgbColors), 1) << "cut at the end";
    EXPECT_EQ(GetDIBits(GetScreenDC(), bitmap, 3, 1, row.data(), &info, kDibRgbColors), 0) << "past the end";
    // Each refusal below alters a single field of a copy, so info stays valid for the next case.
    BitmapInfo other = info;
    other.header.bitCount = 32;
    EXPECT_EQ(GetDIBits(GetScreenDC(), bitmap, 0, 1, row.data(), &other, kDibRgbColors), 0) << "no conversion";
    other = info;
    other.header.width = 1;
    EXPECT_EQ(GetDIBits(GetScreenDC(), bitmap, 0, 1, row.data(), &other, kDibRgbColors), 0) << "width differs";
    other = info;
    other.header.size = 12;
    EXPECT_EQ(GetDIBits(GetScreenDC(), bitmap, 0, 1, row.data(), &other, kDibRgbColors), 0) << "small header";
    EXPECT_EQ(GetDIBits(GetScreenDC(), bitmap, 0, 1, row.data(), &info, 1), 0) << "palette indexes";
    EXPECT_EQ(GetDIBits(GetScreenDC(), nullptr, 0, 1, row.data(), &info, kDibRgbColors), 0);
    EXPECT_EQ(GetDIBits(nullptr, bitmap, 0, 1, row.data(), &info, kDibRgbColors), 0);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(GetDIBits(GetScreenDC(), bitmap, 0, 0, nullptr, &info, kDibRgbColors), 0) << "stale handle";
}

TEST_F(RowFetch, BitFieldsComeBackAsMasks) {
    DibFixture dib;
    dib.width = 1;
    dib.height = 1;
    dib.bitCount = 16;
    dib.compression = kBiBitFields;
    dib.colours = {0xF800, 0x07E0, 0x001F};
    // Little-endian 0x07E0, a pixel with all its green bits set.
    dib.scanLines = {{0xE0, 0x07}};
    HBitmap bitmap = Make(dib);
    ASSERT_NE(bitmap, nullptr);
    BitmapInfo info;
    const std::vector<uint8_t> bits = FetchAll(bitmap, true, info);
    uint32_t masks[3];
    // For bit fields the colour area holds three 32-bit masks instead of colours, so the raw bytes
    // are copied out.
    std::memcpy(masks, info.colors, sizeof masks);
    EXPECT_EQ(info.header.compression, kBiBitFields);
    EXPECT_EQ(masks[0], 0xF800u);
    EXPECT_EQ(masks[1], 0x07E0u);
    EXPECT_EQ(masks[2], 0x001Fu);
    EXPECT_EQ(bits, (std::vector<uint8_t>{0xE0, 0x07, 0, 0}));
    EXPECT_TRUE(DeleteObject(bitmap));
}

using MemoryDc = GdiObjects;

TEST_F(MemoryDc, SelectionGuardsDeletionAndTheRowFetch) {
    HDc dc = CreateCompatibleDC(GetScreenDC());
    ASSERT_NE(dc, nullptr);
    HBitmap stock = GetCurrentBitmap(dc);
    ASSERT_NE(stock, nullptr);
    HBitmap bitmap = Make(Indexed(3));
    // Selecting returns the bitmap that was held before, which is how the stock bitmap can be put
    // back later.
    EXPECT_EQ(SelectObject(dc, bitmap), stock);
    EXPECT_EQ(GetCurrentBitmap(dc), bitmap);
    EXPECT_FALSE(DeleteObject(bitmap)) << "still selected";

    HDc second = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(second, bitmap), nullptr) << "one DC at a time";
    EXPECT_EQ(SelectObject(GetScreenDC(), bitmap), nullptr) << "the screen takes no bitmap";

    // The header can still be queried while the bitmap is selected; only copying rows is refused.
    BitmapInfo info = Describe(bitmap);
    std::vector<uint8_t> row(4);
    EXPECT_EQ(GetDIBits(GetScreenDC(), bitmap, 0, 1, row.data(), &info, kDibRgbColors), 0) << "no rows";

    EXPECT_EQ(SelectObject(dc, stock), bitmap);
    EXPECT_EQ(GetDIBits(GetScreenDC(), bitmap, 0, 1, row.data(), &info, kDibRgbColors), 1);
    // Deleting a stock object reports success without removing it, so the context still holds it
    // afterwards.
    EXPECT_TRUE(DeleteObject(stock)) << "stock objects stay";
    EXPECT_EQ(GetCurrentBitmap(dc), stock);

    // Deleting a DC lets its bitmap go.
    EXPECT_EQ(SelectObject(second, bitmap), stock);
    EXPECT_TRUE(DeleteDC(second));
    EXPECT_FALSE(DeleteDC(second)) << "stale";
    // Works only because deleting the second context ended the selection; a selected bitmap is
    // refused.
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap)) << "stale";
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(MemoryDc, CompatibleBitmapsTakeTheDcFormat) {
    HBitmap screenBitmap = CreateCompatibleBitmap(GetScreenDC(), 3, 2);
    ASSERT_NE(screenBitmap, nullptr);
    BitmapInfo info;
    const std::vector<uint8_t> bits = FetchAll(screenBitmap, true, info);
    EXPECT_EQ(info.header.bitCount, 32);
    EXPECT_EQ(info.header.height, 2);
    // Two rows of three 4-byte pixels make 24 bytes.
    EXPECT_EQ(bits, std::vector<uint8_t>(24, 0)) << "zeroed";
    HDc dc = CreateCompatibleDC(nullptr);
    // The format comes from the bitmap currently in the context, so a fresh memory context yields
    // one bit per pixel, not the 32 of the screen.
    HBitmap mono = CreateCompatibleBitmap(dc, 40, 2);
    ASSERT_NE(mono, nullptr);
    FetchAll(mono, true, info);
    EXPECT_EQ(info.header.bitCount, 1) << "a fresh memory DC holds a one-bit bitmap";
    EXPECT_EQ(info.colors[1].red, 255);

    BitmapPixels pixels;
    // pixels.rows points at the bitmap's own storage, so the write below shows up in the next
    // fetch.
    ASSERT_TRUE(GetBitmapPixels(screenBitmap, pixels));
    EXPECT_EQ(pixels.rowBytes, 12u);
    pixels.rows[12] = 0x7F;  // row 1 from the top, the first scan line bottom-up
    EXPECT_EQ(FetchAll(screenBitmap, true, info)[0], 0x7F);

    // Unlike a host-supplied description, a zero width is refused here, as are a zero height, a
    // negative width and a width past 65536.
    for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-1, 5}, {65537, 1}})
        EXPECT_EQ(CreateCompatibleBitmap(GetScreenDC(), w, h), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, 1, 1), nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, kDeviceCapsPlanes), 1);
    EXPECT_EQ(GetDeviceCaps(GetScreenDC(), kDeviceCapsBitsPixel), 32);
    EXPECT_EQ(GetDeviceCaps(dc, 8), 0);
    // Releasing suits the screen context; a memory context is refused and has to go through
    // DeleteDC.
    EXPECT_TRUE(ReleaseDC(GetScreenDC()));
    EXPECT_FALSE(ReleaseDC(dc));
    EXPECT_TRUE(DeleteObject(mono));
    EXPECT_TRUE(DeleteObject(screenBitmap));
    EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(MemoryDc, PalettesAreCheckedAndKept) {
    LogPalette palette = {};
    palette.version = kPaletteVersion;
    palette.numEntries = 2;
    palette.entries[1] = {10, 20, 30, 0};
    HPalette handle = CreatePalette(&palette);
    ASSERT_NE(handle, nullptr);
    PaletteEntry got[3] = {};
    // Asks for three entries from index 1, but the palette has two, so just one is returned.
    EXPECT_EQ(GetPaletteEntries(handle, 1, 3, got), 1u);
    EXPECT_EQ(got[0].green, 20);
    HDc dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(dc, handle), nullptr) << "a palette is not a bitmap";
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteObject(handle));
    // 0 and 257 entries fail on the count, as 256 is the most allowed. Version 0x200 fails on its
    // own, since two entries were accepted above.
    for (auto [version, count] : {std::pair{0x300, 0}, {0x300, 257}, {0x200, 2}}) {
        palette.version = uint16_t(version);
        palette.numEntries = uint16_t(count);
        EXPECT_EQ(CreatePalette(&palette), nullptr);
    }
    EXPECT_EQ(CreatePalette(nullptr), nullptr);
}
