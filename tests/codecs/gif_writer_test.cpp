#include "codecs/gif_codecs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <set>
#include <vector>

#include "codecs/giflib_fixture.h"
#include "codecs/palette/export_preview.h"
#include "codecs/recording_writer.h"
#include "codecs/palette/indexed_image.h"
#include "codecs/palette/palette_test_support.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_line_access.h"
#include "document/cel.h"
#include "document/database.h"
#include "document/frame_info.h"
#include "document/layer.h"
#include "document/root_elem.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/files/file.h"
#include "framework/files/file_path.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "framework/streams/rk_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Options = CDbExportOptions;

class CVectorOutput final : public CRkObject, public IRkOutputStream {
public:
    static TRkPtr<CVectorOutput> Create() { return RkAdopt(new (std::nothrow) CVectorOutput()); }
    TZelPtr<IZelStream> GetStream() const override { return nullptr; }
    void SetPosition(uint32_t position) override { m_position = position; }
    uint32_t GetPosition() const override { return m_position; }
    uint32_t Write(const void* source, uint32_t n) override {
        const uint32_t taken = n < m_room ? n : m_room;
        m_room -= taken;
        const auto* bytes = static_cast<const uint8_t*>(source);
        for (uint32_t i = 0; i < taken; ++i, ++m_position) {
            if (m_position < m_bytes.size())
                m_bytes[m_position] = bytes[i];
            else
                m_bytes.push_back(bytes[i]);
        }
        return taken;
    }
    void Flush() override {}
    uint32_t GetEnd() const override { return uint32_t(m_bytes.size()); }

    Bytes m_bytes;
    uint32_t m_position = 0;
    uint32_t m_room = 0xFFFFFFFF;
};

// Distinct opaque colours, none of them the spare slot's (FE 01 02).
std::vector<uint32_t> DistinctColors(int count, uint32_t seed) {
    std::mt19937 random(seed);
    std::set<uint32_t> seen;
    std::vector<uint32_t> colors;
    while (int(colors.size()) < count) {
        const uint32_t color = 0xFF000000u | (random() & 0xFFFFFF);
        if (color != 0xFFFE0102u && seen.insert(color).second)
            colors.push_back(color);
    }
    return colors;
}

// Index frames drawn at random from [0, count).
std::vector<uint8_t> RandomIndices(int width, int height, int count, std::mt19937& random) {
    std::vector<uint8_t> indices(size_t(width) * height);
    for (uint8_t& index : indices)
        index = uint8_t(random() % uint32_t(count));
    return indices;
}

void WritePixels(CDbImage& image, const std::vector<uint32_t>& pixels, int width, int height) {
    CImageLineAccessor accessor{TRkPtr<CDbImage>(&image)};
    for (int y = 0; y < height; ++y)
        accessor.WriteLine(y, pixels.data() + size_t(y) * width, 0, width);
}

TRkPtr<CDb8BitImage> IndexedImage(const std::vector<uint32_t>& palette, int count, int transparency,
                                  const std::vector<uint32_t>& pixels, int width, int height) {
    const TRkPtr<CDb8BitImage> image = CDb8BitImage::CreateBlank(FRect{0, 0, float(width), float(height)});
    image->SetTransparency(transparency);
    image->SetPalette(palette.data(), count);
    WritePixels(*image, pixels, width, height);
    return image;
}

TRkPtr<CDbDatabase> Document(int width, int height) {
    const FRect canvas{0, 0, float(width), float(height)};
    const DbResolution resolution{72.0f, 0};
    return CDbDatabase::CreateDocument(&canvas, &resolution, TRkPtr<CRkDict>(), 0xFFFFFFFF);
}

Options PlainOptions(int format) {
    Options options;
    options.format = format;
    options.colorMode = 0;
    options.paletteType = Options::kPaletteCustom;
    options.ditherMode = 0;
    options.transparency = 0;
    options.lossAmount = 0;
    options.flagsA = 0;
    options.flagsB = 0;
    options.loopCount = -1;
    options.sortMode = 0;
    for (auto& entry : options.entries)
        entry.flags = 0;
    return options;
}

Bytes Write(CDbImage& image, CDbDatabase& document, Options& options) {
    const TRkPtr<IWriter> writer = CGifWriter::Create();
    const TRkPtr<CVectorOutput> output = CVectorOutput::Create();
    writer->WriteDocument(image, &document, options, *output, nullptr);
    return output->m_bytes;
}

size_t TableSize(size_t count) {
    size_t size = 2;
    while (size < count)
        size *= 2;
    return size;
}

void ExpectPalette(const gif_fixture::Palette& got, const std::vector<uint32_t>& colors, size_t tableCount) {
    ASSERT_EQ(got.Count(), TableSize(tableCount));
    for (size_t i = 0; i < colors.size(); ++i) {
        const uint32_t c = colors[i];
        EXPECT_EQ(got.rgb[3 * i], uint8_t(c >> 16)) << i;
        EXPECT_EQ(got.rgb[3 * i + 1], uint8_t(c >> 8)) << i;
        EXPECT_EQ(got.rgb[3 * i + 2], uint8_t(c)) << i;
    }
}

size_t CountOf(const Bytes& bytes, std::initializer_list<uint8_t> pattern) {
    size_t n = 0;
    const std::vector<uint8_t> p(pattern);
    for (size_t i = 0; i + p.size() <= bytes.size(); ++i)
        n += std::equal(p.begin(), p.end(), bytes.begin() + long(i));
    return n;
}

// Still images of 2 to 256 colours, opaque or with a transparent entry,
// sequential or interlaced: giflib decodes exactly the indexes and colours.
TEST(GifWriterStill, GiflibDecodesWrittenIndexesAndPalette) {
    constexpr struct {
        int colors, width, height;
        bool transparent, interlaced;
    } kCases[] = {{2, 17, 9, false, false},  {3, 1, 1, false, true},     {16, 40, 33, true, false},
                  {100, 64, 21, false, true}, {128, 31, 47, true, true}, {200, 90, 60, false, false},
                  {255, 50, 50, true, false}, {256, 73, 80, false, true}};
    uint32_t seed = 1;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.colors << " colours " << c.width << "x" << c.height);
        std::mt19937 random(++seed);
        std::vector<uint32_t> palette = DistinctColors(c.colors, seed);
        const int transparentIndex = c.transparent ? int(random() % uint32_t(c.colors)) : -1;
        if (c.transparent)
            palette[size_t(transparentIndex)] &= 0x00FFFFFF;
        const std::vector<uint8_t> indices = RandomIndices(c.width, c.height, c.colors, random);
        std::vector<uint32_t> pixels;
        for (uint8_t index : indices)
            pixels.push_back(palette[index]);
        const TRkPtr<CDb8BitImage> image =
            IndexedImage(palette, c.colors, c.transparent ? 1 : 0, pixels, c.width, c.height);
        const TRkPtr<CDbDatabase> document = Document(c.width, c.height);
        Options options = PlainOptions(Options::kFormatGif);
        options.transparency = c.transparent ? 1 : 0;
        options.flagsA = c.interlaced ? Options::kFlagGfi : 0;
        const Bytes bytes = Write(*image, *document, options);

        const gif_fixture::File file = gif_fixture::Decode(bytes);
        EXPECT_EQ(file.screenWidth, c.width);
        EXPECT_EQ(file.screenHeight, c.height);
        EXPECT_EQ(file.loopCount, -1);
        // Entries past the colours are black: the spare slot only enters
        // the table when a reserved index needs it.
        ExpectPalette(file.global, palette, size_t(c.colors));
        for (size_t i = 3 * size_t(c.colors); i < file.global.rgb.size(); ++i)
            ASSERT_EQ(file.global.rgb[i], 0) << i;
        ASSERT_EQ(file.frames.size(), 1u);
        const gif_fixture::Frame& frame = file.frames[0];
        EXPECT_EQ(frame.width, c.width);
        EXPECT_EQ(frame.height, c.height);
        EXPECT_EQ(frame.interlaced, c.interlaced);
        EXPECT_TRUE(frame.local.rgb.empty());
        EXPECT_EQ(frame.transparent, transparentIndex);
        EXPECT_EQ(frame.delay, 20);
        EXPECT_EQ(frame.disposal, 1);
        EXPECT_EQ(frame.indices, indices);

        // Our reader gives back the colours, alpha 0 where transparent.
        const TRkPtr<CRkInputStream> input = CRkInputStream::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), 0);
        std::vector<TRkPtr<CDbFrameInfo>> records;
        CDbExportOptions readOptions;
        int32_t loop = 0;
        FRect screen;
        const auto frames = CGifReader::ReadFrames(*input, records, readOptions, loop, false, screen);
        ASSERT_EQ(frames.size(), 1u);
        std::vector<uint32_t> row(size_t(c.width));
        CImageLineAccessor accessor(frames[0]);
        for (int y = 0; y < c.height; ++y) {
            accessor.ReadLine(y, row.data(), 0, c.width);
            for (int x = 0; x < c.width; ++x) {
                const uint32_t want = pixels[size_t(y) * c.width + x];
                if (want >> 24 == 0)
                    ASSERT_EQ(row[size_t(x)] >> 24, 0u) << x << "," << y;
                else
                    ASSERT_EQ(row[size_t(x)], want) << x << "," << y;
            }
        }
    }
}

// A single image of 100 colours: a 128-entry table, one control block
// (delay 20, disposal 1, no transparency), no loop block.
TEST(GifWriterStill, HundredColoursGiveTheDocumentedBytes) {
    const std::vector<uint32_t> palette = DistinctColors(100, 7);
    std::vector<uint32_t> pixels(64);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = palette[i % 100];
    const TRkPtr<CDb8BitImage> image = IndexedImage(palette, 100, 0, pixels, 8, 8);
    const TRkPtr<CDbDatabase> document = Document(8, 8);
    Options options = PlainOptions(Options::kFormatGif);
    const Bytes bytes = Write(*image, *document, options);
    ASSERT_GT(bytes.size(), 13u);
    EXPECT_EQ(bytes[10], 0x80 | 6 << 4 | 6) << "128-entry global table";
    EXPECT_EQ(CountOf(bytes, {0x21, 0xF9, 0x04, 0x04, 0x14, 0x00, 0xFF, 0x00}), 1u);
    EXPECT_EQ(CountOf(bytes, {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E'}), 0u);
    EXPECT_EQ(bytes.back(), 0x3B);
}

// Transparency 2 over 255 colours: the extra entry is index 255, and the
// written file declares it, so transparent pixels read back transparent.
TEST(GifWriterStill, ExtraEntryAt255ReadsBackTransparent) {
    const std::vector<uint32_t> palette = DistinctColors(255, 9);
    const TRkPtr<CDb8BitImage> image = CDb8BitImage::CreateBlank(FRect{0, 0, 16, 16});
    image->SetTransparency(2);
    image->SetPalette(palette.data(), 255);
    ASSERT_EQ(image->GetPaletteCount(), 255);
    ASSERT_EQ(image->GetTransparentIndex(), 255);
    ASSERT_EQ(image->GetOutputPaletteSize(), 256);
    std::vector<uint32_t> pixels(256);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i % 3 == 0 ? 0x00FFFFFFu : palette[i % 255];
    WritePixels(*image, pixels, 16, 16);
    const TRkPtr<CDbDatabase> document = Document(16, 16);
    Options options = PlainOptions(Options::kFormatGif);
    options.transparency = 2;
    const Bytes bytes = Write(*image, *document, options);
    const gif_fixture::File file = gif_fixture::Decode(bytes);
    ASSERT_EQ(file.frames.size(), 1u);
    EXPECT_EQ(file.global.Count(), 256u);
    EXPECT_EQ(file.frames[0].transparent, 255);
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(file.frames[0].indices[i], i % 3 == 0 ? 255 : i % 255) << i;
}

// A stream that takes fewer bytes than asked fails the write.
TEST(GifWriterStill, ShortStreamIsReported) {
    const std::vector<uint32_t> palette = DistinctColors(4, 3);
    const std::vector<uint32_t> pixels(100, palette[1]);
    const TRkPtr<CDb8BitImage> image = IndexedImage(palette, 4, 0, pixels, 10, 10);
    const TRkPtr<CDbDatabase> document = Document(10, 10);
    for (uint32_t room : {0u, 5u, 30u, 40u}) {
        SCOPED_TRACE(room);
        Options options = PlainOptions(Options::kFormatGif);
        const TRkPtr<IWriter> writer = CGifWriter::Create();
        const TRkPtr<CVectorOutput> output = CVectorOutput::Create();
        output->m_room = room;
        EXPECT_THROW(writer->WriteDocument(*image, document.Get(), options, *output, nullptr), EZelErr);
    }
}

TEST(GifWriterStill, RefusesImagesThatAreNotIndexed) {
    const TRkPtr<CDbImage> plain = CDbImage::Create(IRect{0, 0, 4, 4}, 0xFF000000);
    const TRkPtr<CDbDatabase> document = Document(4, 4);
    Options options = PlainOptions(Options::kFormatGif);
    const TRkPtr<IWriter> writer = CGifWriter::Create();
    const TRkPtr<CVectorOutput> output = CVectorOutput::Create();
    EXPECT_THROW(writer->WriteDocument(*plain, document.Get(), options, *output, nullptr), EBadParam);
}

struct CAnimation {
    int width = 0, height = 0;
    std::vector<uint32_t> palette;
    std::vector<std::vector<uint32_t>> frames;  // colours of each frame
    TRkPtr<CDbDatabase> document;
    TRkPtr<CDb8BitImage> image;
    Options options = PlainOptions(Options::kFormatAnimatedGif);
};

// A document of whole-canvas bitmaps, one per frame, and the first frame as
// the given palettised image; the options hold the palette as current.
CAnimation MakeAnimation(int width, int height, int colors, int frameCount, uint32_t seed) {
    CAnimation a;
    a.width = width;
    a.height = height;
    a.palette = DistinctColors(colors, seed);
    std::mt19937 random(seed);
    a.document = Document(width, height);
    const TRkPtr<CDbRootElem> root = a.document->GetRoot();
    root->SetFrameCount(frameCount);
    TRkPtr<CDbLayer> layer = root->GetFirstNormalLayer();
    for (int f = 0; f < frameCount; ++f) {
        std::vector<uint32_t> pixels;
        // Later frames change only a band, so cropping has something to do.
        for (int i = 0; i < width * height; ++i) {
            const int y = i / width;
            const bool changes = f == 0 || (y >= f * 2 && y < f * 2 + 3);
            pixels.push_back(changes ? a.palette[random() % uint32_t(colors)] : a.frames[0][size_t(i)]);
        }
        const TRkPtr<CDbImage> bitmap = CDbImage::Create(IRect{0, 0, width, height}, 0xFF000000);
        WritePixels(*bitmap, pixels, width, height);
        layer->GetCel(f)->InsertChildAt(bitmap, CDbElement::kAppendIndex);
        a.frames.push_back(std::move(pixels));
    }
    a.image = IndexedImage(a.palette, colors, 0, a.frames[0], width, height);
    a.options.paletteCount = int16_t(colors);
    for (int i = 0; i < colors; ++i)
        a.options.colors[i] = a.palette[size_t(i)];
    a.options.flagsB = Options::kPaletteCurrent;
    a.options.loopCount = 0;
    return a;
}

void SetFrameList(Options& options, const std::vector<std::array<int, 3>>& records) {
    const TRkPtr<IVector> list = CVector::Create(int32_t(records.size()), 4);
    for (const auto& r : records)
        list->Append(CDbFrameInfo::Create(r[1], r[0], uint8_t(r[2]), nullptr, 0));
    options.frameList = list;
}

int IndexOf(const std::vector<uint32_t>& palette, uint32_t color) {
    for (size_t i = 0; i < palette.size(); ++i)
        if (palette[i] == color)
            return int(i);
    return -1;
}

// Frames composed as a viewer shows them: each frame over what the previous
// disposal left; the colours of every shown frame.
std::vector<std::vector<uint32_t>> Compose(const gif_fixture::File& file) {
    std::vector<uint32_t> canvas(size_t(file.screenWidth) * file.screenHeight, 0);
    std::vector<std::vector<uint32_t>> shown;
    for (const gif_fixture::Frame& frame : file.frames) {
        const gif_fixture::Palette& map = frame.local.Count() ? frame.local : file.global;
        const std::vector<uint32_t> before = canvas;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const int index = frame.indices[size_t(y) * frame.width + x];
                if (index == frame.transparent)
                    continue;
                EXPECT_LT(size_t(index), map.Count());
                const size_t at = size_t(frame.top + y) * file.screenWidth + size_t(frame.left + x);
                canvas[at] = 0xFF000000u | uint32_t(map.rgb[3 * index]) << 16 | uint32_t(map.rgb[3 * index + 1]) << 8 |
                             map.rgb[3 * index + 2];
            }
        shown.push_back(canvas);
        if (frame.disposal == 2)
            for (int y = 0; y < frame.height; ++y)
                for (int x = 0; x < frame.width; ++x)
                    canvas[size_t(frame.top + y) * file.screenWidth + size_t(frame.left + x)] = 0;
        else if (frame.disposal == 3)
            canvas = before;
    }
    return shown;
}

// Three full frames with delays and disposals: one header, one loop block,
// three control blocks, one trailer; giflib decodes every frame's indexes.
TEST(GifWriterAnimation, FramesDecodeWithDelaysAndDisposal) {
    CAnimation a = MakeAnimation(23, 17, 60, 3, 41);
    SetFrameList(a.options, {{{5, 0, 1}}, {{30, 2, 1}}, {{250, 3, 1}}});
    a.options.flagsA = Options::kFlagGfi;  // never interlaced in an animation
    const Bytes bytes = Write(*a.image, *a.document, a.options);
    EXPECT_EQ(CountOf(bytes, {'G', 'I', 'F', '8', '9', 'a'}), 1u);
    EXPECT_EQ(CountOf(bytes, {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}), 1u);
    EXPECT_EQ(CountOf(bytes, {0x21, 0xF9, 0x04}), 3u);
    EXPECT_EQ(bytes.back(), 0x3B);
    EXPECT_EQ(bytes[bytes.size() - 2], 0x00);
    const gif_fixture::File file = gif_fixture::Decode(bytes);
    EXPECT_EQ(file.loopCount, 0);
    ASSERT_EQ(file.frames.size(), 3u);
    constexpr int kDelays[] = {5, 30, 250}, kDisposals[] = {1, 2, 3};
    for (size_t f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        const gif_fixture::Frame& frame = file.frames[f];
        EXPECT_EQ(frame.delay, kDelays[f]);
        EXPECT_EQ(frame.disposal, kDisposals[f]);
        EXPECT_FALSE(frame.interlaced);
        EXPECT_EQ(frame.transparent, -1);
        ASSERT_EQ(frame.indices.size(), a.frames[f].size());
        for (size_t i = 0; i < frame.indices.size(); ++i)
            ASSERT_EQ(frame.indices[i], IndexOf(a.palette, a.frames[f][i])) << i;
    }
}

TEST(GifWriterAnimation, IncludeFlagsAndLoopCount) {
    const struct {
        int included[3];
        int loop;
        std::vector<size_t> written;
    } kCases[] = {{{1, 0, 1}, -1, {0, 2}}, {{0, 0, 0}, 3, {2}}, {{1, 1, 0}, 0, {0, 1}}};
    for (const auto& c : kCases) {
        CAnimation a = MakeAnimation(9, 12, 5, 3, 77);
        SetFrameList(a.options, {{{7, 1, c.included[0]}}, {{8, 1, c.included[1]}}, {{9, 1, c.included[2]}}});
        a.options.loopCount = c.loop;
        const Bytes bytes = Write(*a.image, *a.document, a.options);
        const gif_fixture::File file = gif_fixture::Decode(bytes);
        EXPECT_EQ(file.loopCount, c.loop);
        EXPECT_EQ(CountOf(bytes, {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E'}), c.loop >= 0 ? 1u : 0u);
        ASSERT_EQ(file.frames.size(), c.written.size());
        for (size_t k = 0; k < c.written.size(); ++k) {
            const size_t f = c.written[k];
            EXPECT_EQ(file.frames[k].delay, 7 + int(f));
            for (size_t i = 0; i < file.frames[k].indices.size(); ++i)
                ASSERT_EQ(file.frames[k].indices[i], IndexOf(a.palette, a.frames[f][i])) << f << " " << i;
        }
    }
}

// A stored disposal of 0 is written as 1 without a transparent index and as
// 2 with one.
TEST(GifWriterAnimation, StoredDisposalZero) {
    for (bool transparent : {false, true}) {
        CAnimation a = MakeAnimation(6, 6, 4, 2, 5);
        if (transparent) {
            a.palette[3] &= 0x00FFFFFF;
            a.options.colors[3] = a.palette[3];
            a.options.transparency = 1;
            a.image = IndexedImage(a.palette, 4, 1, a.frames[0], 6, 6);
        }
        SetFrameList(a.options, {{{10, 0, 1}}, {{10, 0, 1}}});
        const gif_fixture::File file = gif_fixture::Decode(Write(*a.image, *a.document, a.options));
        ASSERT_EQ(file.frames.size(), 2u);
        EXPECT_EQ(file.frames[0].disposal, transparent ? 2 : 1);
        EXPECT_EQ(file.frames[0].transparent, transparent ? 3 : -1);
    }
}

// A multi-frame document written as a still GIF gives the image alone.
TEST(GifWriterAnimation, StillFormatWritesOnlyTheImage) {
    CAnimation a = MakeAnimation(8, 8, 6, 3, 12);
    a.options.format = Options::kFormatGif;
    a.options.flagsA = Options::kFlagGfi;
    const gif_fixture::File file = gif_fixture::Decode(Write(*a.image, *a.document, a.options));
    ASSERT_EQ(file.frames.size(), 1u);
    EXPECT_TRUE(file.frames[0].interlaced);
    EXPECT_EQ(file.loopCount, -1);
}

class GifWriterCropping : public testing::Test {
protected:
    void TearDown() override { UPrefs::SetLivePrefs(nullptr); }
};

// Cropping to what changed with a reserved transparent index: the frames a
// viewer composes are the document's frames, and the reserved slot is as
// documented for 100 and 128 colours.
TEST_F(GifWriterCropping, ComposedFramesMatchTheDocument) {
    constexpr struct {
        int colors;
        bool dangerous;
        size_t table;
        int firstTransparent, laterTransparent;
    } kCases[] = {{100, false, 128, 100, 100}, {128, false, 256, -1, 128}, {128, true, 128, -1, 128},
                  {37, false, 64, 37, 37}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.colors << (c.dangerous ? " dangerous" : ""));
        const TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
        prefs->SetBool(TRkPtr<IRkObject>(const_cast<CRkString*>(PrefKey(kPrefAnimGifDangerousOpt))), c.dangerous);
        UPrefs::SetLivePrefs(prefs);
        CAnimation a = MakeAnimation(20, 16, c.colors, 4, uint32_t(c.colors));
        a.options.flagsA = Options::kFlagAac;
        a.options.flagsB |= Options::kFlagAad;
        SetFrameList(a.options, {{{4, 1, 1}}, {{4, 1, 1}}, {{4, 1, 1}}, {{4, 1, 1}}});
        const Bytes bytes = Write(*a.image, *a.document, a.options);

        const TRkPtr<CRkInputStream> input = CRkInputStream::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), 0);
        std::vector<TRkPtr<CDbFrameInfo>> records;
        CDbExportOptions readOptions;
        int32_t loop = -1;
        FRect screen;
        EXPECT_EQ(CGifReader::ReadFrames(*input, records, readOptions, loop, false, screen).size(), 4u);
        if (c.dangerous) {
            // The declared index lies beyond the table, which giflib need not
            // accept: read the header and the control blocks by hand.
            EXPECT_EQ(bytes[10] & 7, 6) << "128-entry table";
            std::vector<int> declared;
            for (size_t i = 0; i + 8 <= bytes.size(); ++i)
                if (bytes[i] == 0x21 && bytes[i + 1] == 0xF9 && bytes[i + 2] == 0x04)
                    declared.push_back(bytes[i + 3] & 1 ? bytes[i + 6] : -1);
            EXPECT_EQ(declared, (std::vector<int>{-1, 128, 128, 128}));
            continue;
        }
        const gif_fixture::File file = gif_fixture::Decode(bytes);
        ASSERT_EQ(file.frames.size(), 4u);
        EXPECT_EQ(file.global.Count(), c.table);
        EXPECT_EQ(std::vector<uint8_t>(file.global.rgb.begin() + 3 * c.colors, file.global.rgb.begin() + 3 * c.colors + 3),
                  (std::vector<uint8_t>{0xFE, 0x01, 0x02}));
        EXPECT_EQ(file.frames[0].transparent, c.firstTransparent);
        for (size_t f = 1; f < 4; ++f)
            EXPECT_EQ(file.frames[f].transparent, c.laterTransparent);
        EXPECT_LT(size_t(file.frames[2].width) * file.frames[2].height, size_t(a.width) * a.height)
            << "a later frame is cropped to its changed band";
        const auto shown = Compose(file);
        for (size_t f = 0; f < 4; ++f)
            ASSERT_EQ(shown[f], a.frames[f]) << "frame " << f;
    }
}

}  // namespace

namespace {

// With cropping on, a frame recorded with disposal 2 that the next frame
// covers opaquely needs no restoring and is written with disposal 1; the
// last frame has no next one and keeps 2.
TEST(GifWriterAnimation, CoveredFramesNeedNoRestore) {
    CAnimation a = MakeAnimation(12, 10, 9, 3, 21);
    a.options.flagsA = Options::kFlagAac;
    SetFrameList(a.options, {{{3, 2, 1}}, {{3, 2, 1}}, {{3, 2, 1}}});
    const gif_fixture::File file = gif_fixture::Decode(Write(*a.image, *a.document, a.options));
    ASSERT_EQ(file.frames.size(), 3u);
    EXPECT_EQ(file.frames[0].disposal, 1);
    EXPECT_EQ(file.frames[1].disposal, 1);
    EXPECT_EQ(file.frames[2].disposal, 2);
    const auto shown = Compose(file);
    for (size_t f = 0; f < 3; ++f)
        ASSERT_EQ(shown[f], a.frames[f]) << "frame " << f;
}

// Without a current palette the shared palette is built first; with a
// custom palette type that is the options' own colours.
TEST(GifWriterAnimation, PaletteNotCurrentIsBuiltFirst) {
    CAnimation a = MakeAnimation(10, 7, 12, 2, 33);
    a.options.flagsB = 0;
    a.image = CDb8BitImage::CreateBlank(FRect{0, 0, 10, 7});
    const gif_fixture::File file = gif_fixture::Decode(Write(*a.image, *a.document, a.options));
    ASSERT_EQ(file.frames.size(), 2u);
    ExpectPalette(file.global, a.palette, a.palette.size());
    for (size_t f = 0; f < 2; ++f)
        for (size_t i = 0; i < file.frames[f].indices.size(); ++i)
            ASSERT_EQ(file.frames[f].indices[i], IndexOf(a.palette, a.frames[f][i])) << f << " " << i;
}

// A canvas twice the image's size: every frame is rendered over the canvas
// and resampled to the image. Frames of one colour stay that colour.
TEST(GifWriterAnimation, ScaledFramesAreResampledToTheImage) {
    const std::vector<uint32_t> palette = DistinctColors(3, 55);
    const TRkPtr<CDbDatabase> document = Document(20, 16);
    const TRkPtr<CDbRootElem> root = document->GetRoot();
    root->SetFrameCount(3);
    const TRkPtr<CDbLayer> layer = root->GetFirstNormalLayer();
    for (int f = 0; f < 3; ++f)
        layer->GetCel(f)->InsertChildAt(CDbImage::Create(IRect{0, 0, 20, 16}, palette[size_t(f)]),
                                        CDbElement::kAppendIndex);
    const TRkPtr<CDb8BitImage> image = IndexedImage(palette, 3, 0, std::vector<uint32_t>(80, palette[0]), 10, 8);
    Options options = PlainOptions(Options::kFormatAnimatedGif);
    options.paletteCount = 3;
    for (int i = 0; i < 3; ++i)
        options.colors[i] = palette[size_t(i)];
    options.flagsB = Options::kPaletteCurrent;
    const gif_fixture::File file = gif_fixture::Decode(Write(*image, *document, options));
    EXPECT_EQ(file.screenWidth, 10);
    EXPECT_EQ(file.screenHeight, 8);
    ASSERT_EQ(file.frames.size(), 3u);
    for (size_t f = 0; f < 3; ++f) {
        EXPECT_EQ(file.frames[f].width, 10);
        EXPECT_EQ(file.frames[f].height, 8);
        EXPECT_EQ(file.frames[f].indices, std::vector<uint8_t>(80, uint8_t(f))) << f;
    }
}

TEST(GifFrameReader, HoldsADecodingContextOverAWrittenGif) {
    EXPECT_THROW(CGifFrameReader::Create(nullptr), EBadParam);
    const std::vector<uint32_t> palette = DistinctColors(5, 4);
    const TRkPtr<CDb8BitImage> image = IndexedImage(palette, 5, 0, std::vector<uint32_t>(42, palette[2]), 7, 6);
    const TRkPtr<CDbDatabase> document = Document(7, 6);
    Options options = PlainOptions(Options::kFormatGif);
    const Bytes bytes = Write(*image, *document, options);
    const TRkPtr<CGifFrameReader> reader =
        CGifFrameReader::Create(CRkInputStream::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), 0));
    UGifDecode::ReadHeader(reader->GetState());
    EXPECT_EQ(reader->GetState().m_screenWidth, 7u);
    EXPECT_EQ(reader->GetState().m_screenHeight, 6u);
    UGifDecode::ReadImageDescriptor(reader->GetState());
    EXPECT_EQ(UGifDecode::ReadRow(reader->GetState())[3], 2);
}

}  // namespace

namespace {

// Cropping keeps the previous colour of a pixel that moved by less than
// amount + 8 (squared distances), so each later frame may drift by that much
// more; the first frame's LZW-aware remap moves a pixel by less than the
// amount. A loss amount makes the file smaller.
TEST(GifWriterAnimation, LossyFramesStayCloseAndShrink) {
    constexpr int kWidth = 40, kHeight = 30, kLevels = 64, kAmount = 8;
    std::vector<uint32_t> greys;
    for (int i = 0; i < kLevels; ++i)
        greys.push_back(0xFF000000u | uint32_t(i * 4) * 0x010101u);
    std::mt19937 random(8);
    const TRkPtr<CDbDatabase> document = Document(kWidth, kHeight);
    const TRkPtr<CDbRootElem> root = document->GetRoot();
    root->SetFrameCount(3);
    const TRkPtr<CDbLayer> layer = root->GetFirstNormalLayer();
    std::vector<std::vector<uint32_t>> frames;
    std::vector<int> level(size_t(kWidth) * kHeight);
    int walk = 30;
    for (int& l : level) {
        walk = std::clamp(walk + int(random() % 5) - 2, 0, kLevels - 1);
        l = walk;
    }
    for (int f = 0; f < 3; ++f) {
        std::vector<uint32_t> pixels;
        for (int& l : level) {
            if (f > 0 && random() % 4 == 0)
                l = std::clamp(l + int(random() % 3) - 1, 0, kLevels - 1);
            pixels.push_back(greys[size_t(l)]);
        }
        const TRkPtr<CDbImage> bitmap = CDbImage::Create(IRect{0, 0, kWidth, kHeight}, 0xFF000000);
        WritePixels(*bitmap, pixels, kWidth, kHeight);
        layer->GetCel(f)->InsertChildAt(bitmap, CDbElement::kAppendIndex);
        frames.push_back(std::move(pixels));
    }
    size_t sizes[2] = {};
    for (int lossy = 0; lossy < 2; ++lossy) {
        SCOPED_TRACE(lossy);
        const TRkPtr<CDb8BitImage> image = IndexedImage(greys, kLevels, 0, frames[0], kWidth, kHeight);
        Options options = PlainOptions(Options::kFormatAnimatedGif);
        options.paletteCount = kLevels;
        for (int i = 0; i < kLevels; ++i)
            options.colors[i] = greys[size_t(i)];
        options.flagsA = Options::kFlagAac;
        options.flagsB = Options::kPaletteCurrent | Options::kFlagAad;
        options.lossAmount = int16_t(lossy ? kAmount : 0);
        const Bytes bytes = Write(*image, *document, options);
        sizes[lossy] = bytes.size();
        const auto shown = Compose(gif_fixture::Decode(bytes));
        ASSERT_EQ(shown.size(), 3u);
        const int amount = lossy ? kAmount : 0;
        for (size_t f = 0; f < 3; ++f) {
            const double bound = double(f) * (amount + 8) + amount;
            for (size_t i = 0; i < shown[f].size(); ++i)
                ASSERT_LE(std::sqrt(double(palette_test::Distance(shown[f][i], frames[f][i]))), bound)
                    << f << " " << i;
        }
    }
    EXPECT_LT(sizes[1], sizes[0]);
}

}  // namespace

namespace {

// A document whose frames are the given pixel frames, each a whole-canvas
// bitmap.
TRkPtr<CDbDatabase> FramesDocument(int width, int height, const std::vector<std::vector<uint32_t>>& frames) {
    const TRkPtr<CDbDatabase> document = Document(width, height);
    const TRkPtr<CDbRootElem> root = document->GetRoot();
    root->SetFrameCount(int32_t(frames.size()));
    const TRkPtr<CDbLayer> layer = root->GetFirstNormalLayer();
    for (size_t f = 0; f < frames.size(); ++f) {
        const TRkPtr<CDbImage> bitmap = CDbImage::Create(IRect{0, 0, width, height}, 0xFF000000);
        WritePixels(*bitmap, frames[f], width, height);
        layer->GetCel(int32_t(f))->InsertChildAt(bitmap, CDbElement::kAppendIndex);
    }
    return document;
}

uint32_t Channel(uint32_t color, int shift) { return color >> shift & 0xFF; }

// Frames whose colours do not meet: an exact or adaptive palette type built
// while writing is shared by every frame, so each frame keeps its own
// colours (exactly for the exact type; within one 5-bit step per channel
// for the adaptive one, whose entries are means of few close colours),
// whatever order the previews sort their palettes in.
TEST(GifWriterAnimation, SharedPaletteHoldsTheColoursOfEveryFrame) {
    constexpr int kWidth = 12, kHeight = 9;
    // Three colours a frame: reds, then greens, then blues.
    const uint32_t kColours[3][3] = {{0xFFC01010u, 0xFF901818u, 0xFFF04040u},
                                     {0xFF10B020u, 0xFF208840u, 0xFF60E070u},
                                     {0xFF1020C0u, 0xFF3030F0u, 0xFF101870u}};
    std::mt19937 random(90);
    std::vector<std::vector<uint32_t>> frames(3);
    std::set<uint32_t> all;
    for (int f = 0; f < 3; ++f)
        for (int i = 0; i < kWidth * kHeight; ++i) {
            // Uneven shares, so sorting by use orders each frame differently.
            const uint32_t pick = random() % 6;
            frames[size_t(f)].push_back(kColours[f][pick < 3 ? 0 : pick < 5 ? 1 : 2]);
            all.insert(frames[size_t(f)].back());
        }
    const TRkPtr<CDbDatabase> document = FramesDocument(kWidth, kHeight, frames);
    const struct {
        int paletteType;
        int sortMode;
        uint32_t tolerance;
    } kCases[] = {{Options::kPaletteExact, 0, 0}, {Options::kPaletteExact, 2, 0}, {Options::kPaletteExact, 1, 0},
                  {Options::kPaletteAdaptive, 0, 8}, {Options::kPaletteAdaptive, 2, 8}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.paletteType << " sort " << c.sortMode);
        Options options = PlainOptions(Options::kFormatAnimatedGif);
        options.paletteType = c.paletteType;
        options.colorLimit = 32;
        options.paletteCount = 0;
        options.sortMode = c.sortMode;
        options.loopCount = 0;
        const TRkPtr<CDb8BitImage> image = CDb8BitImage::CreateBlank(FRect{0, 0, kWidth, kHeight});
        const gif_fixture::File file = gif_fixture::Decode(Write(*image, *document, options));
        EXPECT_EQ(options.flagsB & Options::kPaletteCurrent, 0) << "the caller's options stay as given";
        ASSERT_EQ(file.frames.size(), 3u);
        const gif_fixture::Palette& map = file.global;
        if (c.tolerance == 0) {
            // The nine colours, in a 16-entry table.
            std::set<uint32_t> table;
            for (size_t i = 0; i < all.size(); ++i)
                table.insert(0xFF000000u | uint32_t(map.rgb[3 * i]) << 16 | uint32_t(map.rgb[3 * i + 1]) << 8 |
                             map.rgb[3 * i + 2]);
            EXPECT_EQ(table, all);
            EXPECT_EQ(map.Count(), 16u);
        }
        const auto shown = Compose(file);
        for (size_t f = 0; f < 3; ++f)
            for (size_t i = 0; i < shown[f].size(); ++i)
                for (int shift : {16, 8, 0}) {
                    const uint32_t got = Channel(shown[f][i], shift), want = Channel(frames[f][i], shift);
                    ASSERT_LE(got > want ? got - want : want - got, c.tolerance)
                        << "frame " << f << " pixel " << i << " shift " << shift;
                }
    }
}

}  // namespace

namespace {

// The engine's GIF writer, found through the lookup as the engine does.
class CGifLookup final : public IWriterLookup {
public:
    TRkPtr<IWriter> GetWriter(uint16_t id) override { return id == 0 ? writer : nullptr; }
    TRkPtr<IWriter> writer = CGifWriter::Create();
};

Bytes FileBytes(const CRkFile& file) {
    char path[4096];
    EXPECT_EQ(UFileSys::ToSystemPath(file.GetPath()->GetText(), path, int32_t(sizeof path)), 0u);
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Measuring an animated export keeps its file with the image and a frame
// reader over it: the frames the reader gives back are those giflib decodes
// from the file, geometry, control values, colours and indexes alike; a
// cropped animation has frames smaller than the screen. Another format
// drops both.
TEST(GifAnimatedPreview, FramesReadBackEqualGiflibsDecoding) {
    for (const bool cropped : {false, true}) {
        SCOPED_TRACE(cropped ? "cropped" : "whole frames");
        CGifLookup lookup;
        CLookupScope scope{&lookup};
        CAnimation a = MakeAnimation(21, 14, 30, 4, 64);
        SetFrameList(a.options, {{{6, 1, 1}}, {{7, 2, 1}}, {{8, 1, 1}}, {{9, 3, 1}}});
        if (cropped) {
            a.options.flagsA = Options::kFlagAac;
            a.options.flagsB |= Options::kFlagAad;
        }
        a.image->SetDirty(false);
        UExportColor::MeasureExportSize(*a.image, a.options, a.document.Get(), nullptr);
        ASSERT_TRUE(a.image->GetTempFile());
        ASSERT_TRUE(a.image->GetFrameReader());
        const Bytes bytes = FileBytes(*a.image->GetTempFile());
        EXPECT_EQ(size_t(a.image->GetEncodedSize()), bytes.size());
        const gif_fixture::File file = gif_fixture::Decode(bytes);
        ASSERT_EQ(file.frames.size(), 4u);

        CGifPreviewFrame frame;
        for (size_t f = 0; f < file.frames.size(); ++f) {
            SCOPED_TRACE(f);
            const gif_fixture::Frame& want = file.frames[f];
            ASSERT_TRUE(a.image->GetFrameReader()->ReadNextFrame(frame));
            EXPECT_EQ(int(frame.left), want.left);
            EXPECT_EQ(int(frame.top), want.top);
            ASSERT_EQ(int(frame.width), want.width);
            ASSERT_EQ(int(frame.height), want.height);
            EXPECT_EQ(frame.transparentIndex, want.transparent);
            EXPECT_EQ(int(frame.delay), want.delay);
            EXPECT_EQ(int(frame.disposal), want.disposal);
            EXPECT_EQ(frame.indices, want.indices);
            const gif_fixture::Palette& map = want.local.Count() ? want.local : file.global;
            ASSERT_EQ(frame.colours.count, map.Count());
            for (size_t i = 0; i < map.Count(); ++i) {
                EXPECT_EQ(frame.colours.red[i], map.rgb[3 * i]) << i;
                EXPECT_EQ(frame.colours.green[i], map.rgb[3 * i + 1]) << i;
                EXPECT_EQ(frame.colours.blue[i], map.rgb[3 * i + 2]) << i;
            }
        }
        EXPECT_FALSE(a.image->GetFrameReader()->ReadNextFrame(frame)) << "the trailer ends the frames";
        EXPECT_FALSE(a.image->GetFrameReader()->ReadNextFrame(frame));
        if (cropped) {
            EXPECT_LT(file.frames[2].width * file.frames[2].height, a.width * a.height);
        }

        a.options.format = Options::kFormatGif;
        a.image->SetEncodedSize(-1);
        UExportColor::MeasureExportSize(*a.image, a.options, a.document.Get(), nullptr);
        EXPECT_FALSE(a.image->GetTempFile());
        EXPECT_FALSE(a.image->GetFrameReader());
    }
}

// A kept file that is not a GIF (cut or overwritten) fails as damaged input.
TEST(GifAnimatedPreview, ADamagedFileFailsAsNotAGif) {
    const struct {
        Bytes bytes;
    } kCases[] = {{{}}, {{'G', 'I', 'F'}}, {{'P', 'N', 'G', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}}};
    for (const auto& c : kCases) {
        const TRkPtr<CGifFrameReader> reader = CGifFrameReader::Create(
            CRkInputStream::CreateFromMemory(c.bytes.data(), uint32_t(c.bytes.size()), 0));
        CGifPreviewFrame frame;
        EXPECT_THROW(reader->ReadNextFrame(frame), ENotMyType) << c.bytes.size();
    }
}

}  // namespace
