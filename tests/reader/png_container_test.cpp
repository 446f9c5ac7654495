/*
 * Exercises a PNG reader on files built in memory, from damaged and oversized ones to plain and
 * layered pictures. A CPngFixtureWriter produces the bytes, sometimes patched afterwards, and
 * CPngUnderTest runs the reader over them. Its Read gives 0 or an error code, after which the
 * tests look at the picture, object stream, texts, resolution or export options the reader holds.
 * ReadDocument goes further and builds a database, reporting failure by exception instead of a
 * code. Live preferences are state shared by the whole process, so the gamma test publishes them
 * for one case at a time.
 */
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "framework/containers/dict.h"
#include "framework/core/interned_string.h"
#include "document/cel.h"
#include "document/database.h"
#include "document/root_elem.h"
#include "document/layer.h"
#include "framework/containers/vector.h"
#include "framework/prefs/prefs.h"
#include "framework/streams/resources.h"
#include "reader/png_read_support.h"
#include "support/object_stream_writer.h"

namespace {

// The tests expect this code for a bad signature and for what libpng itself refuses, such as a
// zero width or a chunk above its cap. Truncated files and exceeded reader limits give
// kDatabaseError, so the two codes tell which check stopped the read.
constexpr uint32_t kNotMyType = 0x80041419;
constexpr uint32_t kDatabaseError = 0x80041412;

// Adds private chunks to the ordinary small picture, which keeps its own image data. The same file
// can therefore be read as layered or, with flags 0, as a flat picture.
Bytes LayeredFile(std::vector<CPngFixtureWriter::Chunk> before, std::vector<CPngFixtureWriter::Chunk> after = {}) {
    CPngFixtureWriter png = SmallPicture();
    png.chunksBefore = std::move(before);
    png.chunksAfter = std::move(after);
    return png.Write();
}

// A minimal object stream holding a single integer. It is enough for HasObjectStream to be true,
// but it has no root block, so ReadDocument cannot make a document of it.
Bytes SomeStream() { return CObjectStreamWriter().Int("ABCi", 1).Get(); }

// A missing key gives the marker "<absent>" instead of a null pointer, so comparisons still work
// and a failure prints something readable. Two missing values compare equal, so a test that
// compares two dictionaries must also rule the marker out.
std::u16string TextOf(const CRkDict& dictionary, const char16_t* key) {
    TRkPtr<CRkString> value = dictionary.GetStringByName(key);
    return value ? std::u16string(value->View()) : u"<absent>";
}

TEST(PngContainerErrors, FailWithTheCodesOfTheirCause) {
    const Bytes plain = SmallPicture().Write();
    Bytes junk = plain;
    // Byte 1 is the 'P' of the PNG signature; the length and the rest of the file stay intact, so
    // only the signature can be the cause.
    junk[1] = 'Q';
    // The signature is 8 bytes long. A cut at 5 therefore fails as an unknown type, while a cut at
    // 8 + 5 leaves a whole signature and 5 of the 8 bytes of length and type that open the first
    // chunk. Dropping the last byte of the file removes only the end of the IEND checksum, and
    // that still counts as cut short.
    const struct {
        Bytes file;
        uint32_t code;
        const char* why;
    } cases[] = {
        {Bytes(plain.begin(), plain.begin() + 5), kNotMyType, "5 bytes: the signature is cut"},
        {Bytes(), kNotMyType, "nothing at all"},
        {junk, kNotMyType, "not a PNG signature"},
        {Bytes(plain.begin(), plain.begin() + 8 + 5), kDatabaseError, "cut inside the first chunk"},
        {Bytes(plain.begin(), plain.end() - 1), kDatabaseError, "cut inside IEND"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CPngUnderTest png(c.file);
        EXPECT_EQ(png.Read(), c.code);
    }
}

// Fails after handing out some bytes, as a host stream that breaks might.
class CFailingChannel final : public IInputChannel {
public:
    // Keeps a reference, not a copy, so the bytes must outlive the channel.
    explicit CFailingChannel(const Bytes& file) : m_file(file) {}
    void Open() override { m_at = 0; }
    int32_t Read(void* destination, int32_t n) override {
        // The check comes before the copy, so a refused request delivers nothing and leaves the
        // position alone. The signature (8 bytes) and the IHDR chunk (25) end at byte 33, so the
        // header can still be read and the failure falls in what follows. A request ending exactly
        // at byte 40 succeeds. The copy itself is not checked against the file's size, which
        // relies on a file of at least 40 bytes.
        if (m_at + size_t(n) > 40)
            throw EUserCanceled();
        std::memcpy(destination, m_file.data() + m_at, size_t(n));
        m_at += size_t(n);
        return n;
    }
    void Close() override {}

private:
    const Bytes& m_file;
    size_t m_at = 0;
};

TEST(PngContainerErrors, FailingInputGivesItsOwnCode) {
    const Bytes file = SmallPicture().Write();
    CFailingChannel channel(file);
    CDbFileReader reader(channel);
    // A try block is used instead of EXPECT_THROW because the code inside the exception matters:
    // the channel's own error must come through unchanged, not turned into a database error.
    try {
        reader.ReadPng(CDbFileReader::kReadForHosts);
        FAIL() << "read succeeded";
    } catch (const EZelErr& error) {
        EXPECT_EQ(error.GetCode(), EUserCanceled::kCode);
    }
}

// Every cut after the signature, at a chunk's start or inside it, is a file
// cut short; for a layered file too, whose image data the reader skips.
TEST(PngContainerErrors, TruncationAtEveryChunkBoundaryIsReported) {
    const Bytes stream = SomeStream();
    // The second file has private chunks on both sides of the image data, with a tile chunk of
    // more than 65,536 bytes behind it, so cuts also fall in chunks read after the skipped
    // picture.
    const Bytes files[] = {
        SmallPicture().Write(),
        LayeredFile({{"vkBF", CPngFixtureWriter::HeaderRecord()}, StreamChunk("vkBS", stream)},
                    {{"vkBT", CPngFixtureWriter::TileChunk(1, true, Bytes(65536, 9))}}),
    };
    // A PNG chunk is 4 bytes of length, 4 of type, the data and 4 of checksum, 12 + length in all.
    // The four cuts leave none of the chunk, its length only, its length and type, and everything
    // but the last checksum byte. For IEND, whose length is 0, that means 0, 4, 8 and 11 of its 12
    // bytes.
    for (const Bytes& file : files)
        for (const auto& span : CPngFixtureWriter::Chunks(file))
            for (size_t cut : {span.offset, span.offset + 4, span.offset + 8, span.offset + 12 + span.length - 1}) {
                SCOPED_TRACE(span.type + " cut at " + std::to_string(cut));
                CPngUnderTest png(Bytes(file.begin(), file.begin() + long(cut)));
                EXPECT_EQ(png.Read(), kDatabaseError);
            }
}

TEST(PngContainerErrors, HeaderSizesLibpngRefuses) {
    const Bytes plain = SmallPicture().Write();
    // The IHDR data starts at 16, after the signature (8), the length (4) and the type (4), and is
    // 13 bytes long, hence 29. Within it the width is at offset 0 and the height at 4, both
    // big-endian.
    const Bytes ihdr(plain.begin() + 16, plain.begin() + 29);
    Bytes zeroWidth = ihdr, hugeHeight = ihdr;
    CPngFixtureWriter::PutU32(zeroWidth, 0, 0);
    // PNG allows dimensions up to 2^31 - 1, so this height is the first value out of range.
    CPngFixtureWriter::PutU32(hugeHeight, 4, 0x80000000u);
    for (const Bytes& header : {zeroWidth, hugeHeight}) {
        CPngUnderTest png(CPngFixtureWriter::PatchChunk(plain, "IHDR", header));
        EXPECT_EQ(png.Read(), kNotMyType);
    }
}

// A header of 1,000,000 x 1,000,000 over a few bytes of image data: refused
// by the pixel limit before a row is allocated.
TEST(PngContainerLimits, FlatPictureAbovePixelLimitIsRefusedUpFront) {
    const Bytes plain = SmallPicture(1, 1).Write();
    Bytes header(plain.begin() + 16, plain.begin() + 29);
    // At 4 bytes a pixel this declares 4,000,000,000,000 bytes of picture, while the image data
    // still belongs to a 1 x 1 picture.
    CPngFixtureWriter::PutU32(header, 0, 1000000);
    CPngFixtureWriter::PutU32(header, 4, 1000000);
    CPngUnderTest png(CPngFixtureWriter::PatchChunk(plain, "IHDR", header));
    EXPECT_EQ(png.Read(), kDatabaseError);
    EXPECT_FALSE(png.Reader().GetFlatImage());

    // The same picture at its real size passes a limit just large enough.
    CPngUnderTest small(SmallPicture(4, 3).Write());
    CDbReadLimits limits;
    // The limit counts decoded bytes, 4 for each pixel: 4 x 3 pixels need 48. The limit is
    // inclusive, so 48 passes and 47 is refused.
    limits.maxPixelBytes = 4 * 3 * 4;
    EXPECT_EQ(small.Read(CDbFileReader::kReadForHosts, limits), 0u);
    // Reuses the same object, so a second Read must start over and not profit from the picture the
    // first one decoded.
    limits.maxPixelBytes -= 1;
    EXPECT_EQ(small.Read(CDbFileReader::kReadForHosts, limits), kDatabaseError);
}

// A negative limit set by a caller is a limit of 0, never no limit: the
// remaining room limit - used must not turn into a huge unsigned number.
TEST(PngContainerLimits, NegativeMemoryLimitsRefuseLikeZero) {
    // -48 is the exact negative of what the 4 x 3 picture needs, and INT64_MIN is the value from
    // which subtracting any positive count overflows a signed 64-bit number.
    for (const int64_t limit : {int64_t(-1), int64_t(-48), INT64_MIN}) {
        SCOPED_TRACE(limit);
        CDbReadLimits pixels;
        pixels.maxPixelBytes = limit;
        CPngUnderTest flat(SmallPicture(4, 3).Write());
        EXPECT_EQ(flat.Read(CDbFileReader::kReadForHosts, pixels), kDatabaseError);
        EXPECT_FALSE(flat.Reader().GetFlatImage());

        // The chunk limit is tested with a separate settings object, so the pixel limit keeps its
        // default and cannot be what refuses the file.
        CDbReadLimits chunks;
        chunks.maxChunkBytes = limit;
        CPngUnderTest layered(LayeredFile({{"vkBS", Bytes(16, 1)}}));
        EXPECT_EQ(layered.Read(CDbFileReader::kReadForHosts, chunks), kDatabaseError);
        EXPECT_FALSE(layered.Reader().HasObjectStream());
    }
}

// libpng refuses other chunks above 8,000,000 bytes; private ones may be as
// large as the chunk limit allows, and with flags 0 are passed over unread.
TEST(PngContainerLimits, LargePrivateChunkIsReadPastLibpngsCap) {
    // One byte above libpng's cap, the smallest size that shows the private chunk takes another
    // path.
    Bytes big(8000001);
    // The multiplication alone repeats every 256 bytes; the shifted term adds 1 for every 512, so
    // blocks that are swapped or repeated show up in the comparison. Byte 0 is 0, for example, and
    // byte 512 is 3584 + 1, which is 1 modulo 256.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7 + (i >> 9));
    const Bytes file = LayeredFile({{"vkBS", big}});
    CPngUnderTest png(file);
    ASSERT_EQ(png.Read(), 0u);
    ASSERT_TRUE(png.Reader().HasObjectStream());
    EXPECT_EQ(png.Reader().GetObjectStreamBuffer(), big);
    EXPECT_FALSE(png.Reader().GetFlatImage()) << "with an object stream the picture is not decoded";

    // With flags 0 the same file yields the picture and no object stream, the reverse of the first
    // read.
    CPngUnderTest flat(file);
    ASSERT_EQ(flat.Read(0), 0u);
    EXPECT_FALSE(flat.Reader().HasObjectStream());
    EXPECT_TRUE(flat.Reader().GetFlatImage());

    CDbReadLimits limits;
    // One byte less than the chunk holds. The refusal now comes from the reader's own limit, hence
    // kDatabaseError, whereas the unknown chunk below meets libpng's cap and gives kNotMyType.
    limits.maxChunkBytes = 8000000;
    EXPECT_EQ(png.Read(CDbFileReader::kReadForHosts, limits), kDatabaseError);

    // Other chunks of that size meet the cap of 8,000,000 bytes.
    CPngUnderTest other(LayeredFile({{"abCd", big}}));
    EXPECT_EQ(other.Read(), kNotMyType);
}

// A text chunk declaring almost 2 GB in a file of a few hundred bytes: libpng
// would buffer it at that length before reading; the cap refuses it first
// (without it the read ends, 2 GB later, as a file cut short).
TEST(PngContainerLimits, StandardChunkDeclaringGigabytesIsRefusedUpFront) {
    Bytes chunk = CPngFixtureWriter::RawChunk("iTXt", Bytes(16, 'a'));
    // The length field is the first 4 bytes of a chunk. The checksum covers only type and data, so
    // changing the length leaves it as it was.
    CPngFixtureWriter::PutU32(chunk, 0, 1953066862);
    CPngUnderTest png(CPngFixtureWriter::InsertBefore(SmallPicture().Write(), "IDAT", chunk));
    EXPECT_EQ(png.Read(), kNotMyType);
}

// A declared length of 2^31 - 1 in a file of a few hundred bytes is a file
// cut short, found while reading, not an allocation of 2 GB.
TEST(PngContainerLimits, DeclaredChunkLengthIsNotAllocatedAhead) {
    Bytes chunk = CPngFixtureWriter::RawChunk("vkBS", Bytes(16, 1));
    CPngFixtureWriter::PutU32(chunk, 0, 0x7FFFFFFF);
    CPngUnderTest png(CPngFixtureWriter::InsertBefore(SmallPicture().Write(), "IDAT", chunk));
    CDbReadLimits limits;
    // Raised far above the declared length, because a refusal by the limit would give the same
    // kDatabaseError and hide whether the missing data was noticed.
    limits.maxChunkBytes = int64_t(1) << 40;
    EXPECT_EQ(png.Read(CDbFileReader::kReadForHosts, limits), kDatabaseError);
}

// An image data stream that inflates past the picture: the picture is read
// and the rest ignored.
TEST(PngContainerLimits, ImageDataInflatingPastThePictureIsIgnored) {
    const Bytes plain = SmallPicture(2, 2).Write();
    // Rows of filter byte 0 and 2 RGBA pixels, then 100,000 bytes more.
    Bytes raw;
    // Pixels are written as 0xAARRGGBB, the form PixelAt returns. The third has alpha 0 but a
    // colour, which must survive decoding.
    const uint32_t pixels[4] = {0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0};
    for (int y = 0; y < 2; ++y) {
        raw.push_back(0);
        for (int x = 0; x < 2; ++x) {
            const uint32_t p = pixels[y * 2 + x];
            // PNG stores red, green, blue, alpha, so the alpha in the top byte goes last:
            // 0x80405060 becomes 40 50 60 80.
            raw.insert(raw.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
        }
    }
    // The picture takes 2 rows of 1 + 2 x 4 bytes, 18 in all; the surplus makes the stream inflate
    // to 100,018.
    raw.resize(raw.size() + 100000, 0);
    CPngUnderTest png(CPngFixtureWriter::PatchChunk(plain, "IDAT", CPngFixtureWriter::Deflate(raw)));
    ASSERT_EQ(png.Read(), 0u);
    const TRkPtr<CDbImage> image = png.Reader().GetFlatImage();
    ASSERT_TRUE(image);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(PixelAt(*image, i % 2, i / 2), pixels[i]) << i;
}

TEST(PngContainerResolution, FromPhysInPixelsPerMetre) {
    // The resolution comes out per centimetre, the metre value divided by 100: 3,780 gives 37.8,
    // and the fallback of 2,834 gives 28.34. The unit reported is 1 even when the fallback is
    // used.
    const struct {
        bool phys;
        uint32_t x;
        int unit;
        float want;
        const char* why;
    } cases[] = {
        {false, 0, 0, 28.34f, "no pHYs: 2,834 per metre, 72 per inch"},
        {true, 3780, PNG_RESOLUTION_METER, 37.8f, "3,780 per metre"},
        {true, 3780, PNG_RESOLUTION_UNKNOWN, 28.34f, "unit 0 is only an aspect ratio"},
        {true, 0, PNG_RESOLUTION_METER, 28.34f, "0 per metre says nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CPngFixtureWriter writer = SmallPicture();
        writer.hasPhys = c.phys;
        writer.physX = c.x;
        // Twice the horizontal value, so a reader that took the vertical one would give 75.6 and
        // fail.
        writer.physY = c.x * 2;
        writer.physUnit = c.unit;
        CPngUnderTest png(writer.Write());
        ASSERT_EQ(png.Read(), 0u);
        EXPECT_FLOAT_EQ(png.Reader().GetResolution(), c.want);
        EXPECT_EQ(png.Reader().GetResolutionUnit(), 1u);
    }
}

TEST(PngContainerText, KeysAndValuesAreCleanedAndCut) {
    CPngFixtureWriter writer = SmallPicture();
    // The title's literal is split after \xE9 because the following c is a hex digit and would
    // otherwise join the escape.
    writer.textsBefore = {{"Creation Time", "today"},
                          {"Title", std::string("a\tb\xE9" "c\r\nd")},
                          {"Long", std::string(1500, 'x')},
                          {"Software", "Some Painter"},
                          {"Squeezed", "zipped words", PNG_TEXT_COMPRESSION_zTXt}};
    writer.textsAfter = {{"Comment", "written after the pixels"}};
    CPngUnderTest png(writer.Write());
    ASSERT_EQ(png.Read(), 0u);
    const TRkPtr<CRkDict> texts = png.Reader().GetTextDictionary();
    ASSERT_TRUE(texts);
    // The space is dropped from the key, so the entry is found only under the joined name.
    EXPECT_EQ(TextOf(*texts, u"CreationTime"), u"today");
    EXPECT_EQ(TextOf(*texts, u"Creation Time"), u"<absent>");
    EXPECT_EQ(TextOf(*texts, u"Title"), u"a b c\n\nd") << "TAB and 0xE9 become spaces; CR and LF each LF";
    // Values are cut to 1,023 characters; the 1,500 written here lose the rest without an error.
    EXPECT_EQ(TextOf(*texts, u"Long"), std::u16string(1023, u'x'));
    EXPECT_EQ(TextOf(*texts, u"Software"), u"Some Painter") << "the file's own value is kept";
    EXPECT_EQ(TextOf(*texts, u"Squeezed"), u"zipped words");
    EXPECT_EQ(TextOf(*texts, u"Comment"), u"written after the pixels");
}

// Text behind the image data of a layered file, which libpng never reads
// there, gives the dictionary libpng gives for the same chunks in a plain
// file.
TEST(PngContainerText, LateTextOfLayeredFileMatchesLibpngsReading) {
    const std::vector<CPngFixtureWriter::Text> late = {
        {"Comment", "plain text\tafter"},
        {"Squeezed", std::string(3000, 'q'), PNG_TEXT_COMPRESSION_zTXt},
        {"Intl", "caf\xC3\xA9 au lait", PNG_ITXT_COMPRESSION_NONE},
        {"IntlZ", "deflated international", PNG_ITXT_COMPRESSION_zTXt},
        {"Creation Time", "late"},
    };
    CPngFixtureWriter plainWriter = SmallPicture();
    plainWriter.textsBefore = {{"Title", "early"}};
    plainWriter.textsAfter = late;
    // Copying the plain writer first makes both files carry the same texts; the object stream is
    // the only difference.
    CPngFixtureWriter layeredWriter = plainWriter;
    layeredWriter.chunksBefore = {StreamChunk("vkBS", SomeStream())};
    CPngUnderTest plain(plainWriter.Write()), layered(layeredWriter.Write());
    ASSERT_EQ(plain.Read(), 0u);
    ASSERT_EQ(layered.Read(), 0u);
    // Confirms that the layered path was taken; without an object stream the picture would be
    // decoded and both files read the same way.
    ASSERT_TRUE(layered.Reader().HasObjectStream());
    const TRkPtr<CRkDict> want = plain.Reader().GetTextDictionary(), got = layered.Reader().GetTextDictionary();
    for (const char16_t* key : {u"Title", u"Comment", u"Squeezed", u"Intl", u"IntlZ", u"CreationTime"}) {
        SCOPED_TRACE(std::string(key, key + std::char_traits<char16_t>::length(key)));
        EXPECT_EQ(TextOf(*got, key), TextOf(*want, key));
        // Needed because TextOf gives the same marker for a key missing from both dictionaries,
        // which the comparison above would accept.
        EXPECT_NE(TextOf(*got, key), u"<absent>");
    }
    // Catches extra entries under keys that the loop does not ask for.
    EXPECT_EQ(got->GetCount(), want->GetCount());
    EXPECT_EQ(TextOf(*got, u"Intl"), u"caf   au lait") << "each of the two UTF-8 bytes of the e-acute becomes a space";
    // The cut applies to the inflated text: 3,000 characters become 1,023, as for uncompressed
    // values.
    EXPECT_EQ(TextOf(*got, u"Squeezed"), std::u16string(1023, u'q'));
}

TEST(PngContainerPlain, ExportOptionsFollowThePicture) {
    CPngFixtureWriter palette;
    palette.width = 2;
    palette.height = 1;
    palette.bitDepth = 8;
    palette.colourType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{0x11, 0x22, 0x33}, {0x80, 0x80, 0x80}};
    // One row of two palette indices, one byte each at bit depth 8.
    palette.rows = {{0, 1}};
    CPngUnderTest png(palette.Write());
    ASSERT_EQ(png.Read(), 0u);
    const CDbExportOptions& options = png.Reader().GetExportOptions();
    EXPECT_EQ(options.format, 2);
    EXPECT_EQ(options.colorMode, 0);
    EXPECT_EQ(options.paletteCount, 2);
    // Palette entries are stored as opaque 0xAARRGGBB, so 11 22 33 gains an alpha of FF.
    EXPECT_EQ(options.colors[0], 0xFF112233u);
    EXPECT_EQ(options.colors[1], 0xFF808080u);
    EXPECT_EQ(png.Reader().GetCanvasColor(), 0x00FFFFFFu);

    CPngUnderTest rgb(SmallPicture().Write());
    ASSERT_EQ(rgb.Read(), 0u);
    EXPECT_EQ(rgb.Reader().GetExportOptions().format, 2);
    EXPECT_EQ(rgb.Reader().GetExportOptions().colorMode, 2);
}

TEST(PngContainerPlain, FlatPictureBecomesTheOneLayer) {
    CPngUnderTest png(SmallPicture().Write());
    ASSERT_EQ(png.Read(), 0u);
    const TRkPtr<CDbLayer> layer = png.Reader().MakeFlatPictureLayer();
    EXPECT_EQ(layer->GetName().Get(), URkResource::LoadString(nullptr, 10511).Get());
    EXPECT_EQ(layer->GetKind(), CDbLayer::kNormalLayer);
    EXPECT_EQ(layer->GetBlendMode(), 0);
    EXPECT_EQ(layer->GetOpacity(), 255);
    EXPECT_FALSE(layer->IsCelPerFrame());
    ASSERT_EQ(layer->GetFrameCount(), 1);
    EXPECT_TRUE(layer->IsVisibleInFrame(0));
    const TRkPtr<IVector> elements = layer->GetCel(0)->GetChildren();
    ASSERT_EQ(elements->GetCount(), 1);
    // Compares addresses: the layer's only element must be the reader's own image object, not a
    // copy. FlatLayerOf relies on the same identity.
    EXPECT_EQ(elements->GetAt(0).Get(), static_cast<IRkObject*>(png.Reader().GetFlatImage().Get()));
    const IRect bounds = png.Reader().GetFlatImage()->GetPixelBounds();
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.top, 0);
    // Right and bottom are exclusive, so they equal the picture's width of 3 and height of 2.
    EXPECT_EQ(bounds.right, 3);
    EXPECT_EQ(bounds.bottom, 2);

    CPngUnderTest layered(LayeredFile({StreamChunk("vkBS", SomeStream())}));
    ASSERT_EQ(layered.Read(), 0u);
    // With an object stream the picture is not decoded, so there is nothing to build the layer
    // from and the call throws.
    EXPECT_THROW(layered.Reader().MakeFlatPictureLayer(), EInternalError);
}

// A plain PNG as a document: the root over the picture's canvas and
// resolution, the flat picture's layer among the layers, the export options
// in slot 0.
TRkPtr<CDbLayer> FlatLayerOf(const CDbRootElem& root, const CDbImage& image) {
    // Looks through all the layers instead of assuming a position or a count. A layer matches only
    // if its cel for frame 0 holds the image and nothing else; null means that none does.
    for (int32_t i = 0; i < root.GetLayerCount(); ++i) {
        const TRkPtr<CDbLayer> layer = root.GetLayerAt(i);
        const TRkPtr<IVector> elements = layer->GetCel(0)->GetChildren();
        if (elements->GetCount() == 1 && elements->GetAt(0).Get() == static_cast<const IRkObject*>(&image))
            return layer;
    }
    return nullptr;
}

TEST(ReadDocument, PlainPngBecomesADocumentOfItsPicture) {
    CPngFixtureWriter writer = SmallPicture();
    writer.hasPhys = true;
    writer.physX = writer.physY = 3780;
    writer.textsBefore = {{"Title", "flat"}};
    CPngUnderTest png(writer.Write());
    // ReadDocument does the reading itself, so no Read comes first, and the flat image stays
    // available from the reader afterwards.
    const TRkPtr<CDbDatabase> document = png.Reader().ReadDocument(CDbFileReader::kReadForHosts);
    ASSERT_TRUE(document);
    const TRkPtr<CDbRootElem> root = document->GetRoot();
    const FRect canvas = root->GetCanvasRect();
    EXPECT_EQ(canvas.left, 0.0f);
    EXPECT_EQ(canvas.top, 0.0f);
    EXPECT_EQ(canvas.right, 3.0f);
    EXPECT_EQ(canvas.bottom, 2.0f);
    EXPECT_FLOAT_EQ(document->GetResolution().value, 37.8f);
    EXPECT_EQ(document->GetResolution().units, 1u);
    const TRkPtr<CDbImage> image = png.Reader().GetFlatImage();
    ASSERT_TRUE(image);
    EXPECT_TRUE(FlatLayerOf(*root, *image));
    // Starts from a default object, which the document fills from slot 0; the values match those
    // the reader gives for a plain RGB picture.
    CDbExportOptions slot0;
    document->ApplyExportOptions(&slot0, 0);
    EXPECT_EQ(slot0.format, 2);
    EXPECT_EQ(slot0.colorMode, 2);
}

TEST(ReadDocument, ProbeOnlyAndLayeredFiles) {
    CPngUnderTest probe(SmallPicture().Write());
    // Must be set before reading. The null result is then a normal outcome, unlike the exception
    // for an unusable stream below.
    probe.Reader().SetProbeOnly(true);
    EXPECT_FALSE(probe.Reader().ReadDocument(CDbFileReader::kReadForHosts)) << "probe only: no document, no error";

    const Bytes layered = LayeredFile({StreamChunk("vkBS", SomeStream())});
    CPngUnderTest flat(layered);
    // Without kReadForHosts the object stream is passed over, so its missing root block does no
    // harm here.
    const TRkPtr<CDbDatabase> document = flat.Reader().ReadDocument(0);
    ASSERT_TRUE(document) << "flags 0 open the flat picture";
    EXPECT_TRUE(FlatLayerOf(*document->GetRoot(), *flat.Reader().GetFlatImage()));

    // A stream without the root block gives no document.
    CPngUnderTest full(layered);
    EXPECT_THROW(full.Reader().ReadDocument(CDbFileReader::kReadForHosts), EDatabaseError);
}

// Publishes live preferences for one test and takes them away after.
class CLivePrefsScope {
public:
    explicit CLivePrefsScope(bool ignoreGamma) {
        TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
        prefs->SetBoolByName(u"IgnorePNGGammaOnRead", ignoreGamma);
        UPrefs::SetLivePrefs(prefs);
    }
    // Leaves no preferences published instead of restoring earlier ones, so scopes must not be
    // nested. It also runs when a failed ASSERT leaves the test early.
    ~CLivePrefsScope() { UPrefs::SetLivePrefs(nullptr); }
};

// Grey samples through gamma: out = 255 (in / 255)^(1 / (file gamma x 2.2222))
// in double precision, libpng's tables within 1.
TEST(PngContainerGamma, AppliedInRangeUnlessThePreferenceSaysNo) {
    // 0 and 255 stay the same under any gamma; the values between show the curve. With a file
    // gamma of 1.0 the exponent is 0.45, and 64 becomes 137.
    const uint8_t samples[] = {0, 1, 64, 128, 200, 255};
    const struct {
        double fileGamma;
        int prefs;  // -1 none published, 0 false, 1 true
        bool corrected;
        const char* why;
    } cases[] = {
        {1.0, -1, true, "no live preferences: the embedded default false"},
        {1.0, 0, true, "preference false"},
        {1.0, 1, false, "preference true"},
        {0.1, -1, false, "below 0.2"},
        {5.0, -1, false, "5.0 is outside"},
        {0.0, -1, false, "no gAMA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CPngFixtureWriter writer;
        writer.width = sizeof samples;
        writer.height = 1;
        writer.colourType = PNG_COLOR_TYPE_GRAY;
        writer.rows = {Bytes(std::begin(samples), std::end(samples))};
        writer.gamma = c.fileGamma;
        // Lives until the end of the loop body, so the preference is in place during Read and gone
        // before the next case.
        std::unique_ptr<CLivePrefsScope> prefs;
        if (c.prefs >= 0)
            prefs = std::make_unique<CLivePrefsScope>(c.prefs == 1);
        CPngUnderTest png(writer.Write());
        ASSERT_EQ(png.Read(), 0u);
        const TRkPtr<CDbImage> image = png.Reader().GetFlatImage();
        for (size_t i = 0; i < sizeof samples; ++i) {
            // With a file gamma of 0 the exponent is infinite in IEEE arithmetic; the result is
            // not used, since that case expects the samples unchanged.
            const double exact = 255.0 * std::pow(samples[i] / 255.0, 1.0 / (c.fileGamma * 2.2222222222222223));
            const int want = c.corrected ? int(std::floor(exact + 0.5)) : samples[i];
            const uint32_t pixel = PixelAt(*image, int32_t(i), 0);
            EXPECT_EQ(pixel >> 24, 0xFFu);
            // The tolerance of 1 still separates the outcomes: at a file gamma of 0.1, correction
            // would turn 128 into about 11.
            EXPECT_NEAR(int(pixel & 0xFF), want, 1) << "sample " << int(samples[i]);
            EXPECT_EQ(pixel & 0xFF, (pixel >> 8) & 0xFF);
        }
    }
}

}  // namespace
