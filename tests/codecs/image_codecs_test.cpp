/*
 * Checks what the GIF and JPEG codecs report about themselves and how the reader base class
 * behaves around them. Two tables of expected identities drive the tests of format ids, type
 * codes, filters and display names. The base class tests use a fake reader that returns a flat
 * image of a chosen size and records its arguments, so stream handling and scaling can be checked
 * without decoding a real picture. The last test gives the JPEG reader bytes of another format.
 */
#include "codecs/image_reader.h"

#include <new>
#include <string>

#include <gtest/gtest.h>

#include "codecs/gif_codecs.h"
#include "codecs/image_writer.h"
#include "codecs/jpeg_codecs.h"
#include "document/bitmap/image.h"
#include "document/database.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"
#include "framework/streams/rk_stream.h"
#include "framework/temp_folder.h"

namespace {

// Four-character codes worked from their ASCII letters, first in the high byte.
constexpr uint32_t FourCc(const char (&text)[5]) {
    // Each letter goes through uint8_t first, so a negative char cannot spread its sign over the
    // higher bytes. "GIFf" is 47 49 46 66 in hex, giving 0x47494666.
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint8_t(text[3]);
}

// One expected row for a codec. The create pointer lets one loop build each class through its
// interface.
template <class Interface>
struct CodecIdentity {
    const char* name;
    TRkPtr<Interface> (*create)();
    uint16_t formatId;
    uint32_t typeCode;
    const char16_t* filter;
    uint32_t displayNameId;
};
using ReaderIdentity = CodecIdentity<IReader>;
using WriterIdentity = CodecIdentity<IWriter>;

// The JPEG reader's filter lists three suffixes while the writer's names only one, so the two
// cannot share a string as the GIF pair does.
const ReaderIdentity kReaders[] = {
    {"GIF", &CGifReader::Create, 0, FourCc("GIFf"), u"*.gif", 10822},
    {"JPEG", &CJpegReader::Create, 1, FourCc("JPEG"), u"*.jpg;*.jpe;*.jpeg", 10843},
};

const WriterIdentity kWriters[] = {
    {"GIF", &CGifWriter::Create, 0, FourCc("GIFf"), u"*.gif", 10823},
    {"JPEG", &CJpegWriter::Create, 1, FourCc("JPEG"), u"*.jpg", 10844},
};

TEST(CodecIdentity, ReadersAnswerTheirFormat) {
    // The expected codes below come from FourCc itself, so the helper is pinned to literal values
    // first.
    static_assert(FourCc("GIFf") == 0x47494666 && FourCc("JPEG") == 0x4A504547);
    for (const ReaderIdentity& c : kReaders) {
        SCOPED_TRACE(c.name);
        const TRkPtr<IReader> reader = c.create();
        ASSERT_TRUE(reader);
        // The new reader must be held by this pointer alone; a higher count would mean that
        // creation left a reference behind.
        EXPECT_EQ(static_cast<IRkObject*>(reader.Get())->GetRefCount(), 1);
        EXPECT_EQ(reader->GetFormatId(), c.formatId);
        EXPECT_EQ(reader->GetTypeCode(), c.typeCode);
        EXPECT_EQ(reader->GetFileFilter()->View(), c.filter);
        // One interned string per class, whoever asks.
        EXPECT_EQ(reader->GetFileFilter().Get(), c.create()->GetFileFilter().Get());
        // Compares addresses, not text: making a string from the same characters must give the
        // very object the reader returned.
        EXPECT_EQ(reader->GetFileFilter().Get(), CRkString::FromText(c.filter).Get());
        // The library's own table has no codec names: the fallback text.
        EXPECT_EQ(reader->GetDisplayName()->View(), URkResource::kMissingString);
        // Confirms that the id has no entry here. A codec asking for a wrong id would still pass,
        // which the test with its own string module catches.
        EXPECT_FALSE(URkResource::TryLoadString(nullptr, c.displayNameId));
        EXPECT_TRUE(reader->CanReadImages());
        EXPECT_TRUE(reader->IsEnabled());
        // Besides both real codes, this tries one that differs only in the case of a letter, and
        // the two extremes 0 and all ones.
        for (uint32_t code : {FourCc("GIFf"), FourCc("JPEG"), FourCc("gIFf"), 0u, 0xFFFFFFFFu}) {
            EXPECT_EQ(reader->AcceptsTypeCode(code), code == c.typeCode);
            EXPECT_EQ(reader->MatchesTypeCode(code), reader->AcceptsTypeCode(code));
        }
    }
}

TEST(CodecIdentity, WritersAnswerTheirFormatAndTheBaseDefaults) {
    for (const WriterIdentity& c : kWriters) {
        SCOPED_TRACE(c.name);
        const TRkPtr<IWriter> writer = c.create();
        ASSERT_TRUE(writer);
        EXPECT_EQ(writer->GetFormatId(), c.formatId);
        EXPECT_EQ(writer->GetTypeCode(), c.typeCode);
        EXPECT_EQ(writer->GetFileTypeCode(), c.typeCode);
        // Both writers share one creator code, while the file type code follows the format.
        EXPECT_EQ(writer->GetCreatorCode(), FourCc("VEKY"));
        EXPECT_EQ(writer->GetFileFilter()->View(), c.filter);
        EXPECT_EQ(writer->GetFileFilter().Get(), c.create()->GetFileFilter().Get());
        EXPECT_EQ(writer->GetDisplayName()->View(), URkResource::kMissingString);
        EXPECT_FALSE(URkResource::TryLoadString(nullptr, c.displayNameId));
        EXPECT_TRUE(writer->IsEnabled());
        EXPECT_TRUE(writer->QueryFlagA(0));
        EXPECT_TRUE(writer->QueryFlagA(7));
        EXPECT_FALSE(writer->QueryFlagB());
        EXPECT_FALSE(writer->QueryFlagC());
        EXPECT_TRUE(writer->QueryFlagD(0));
        EXPECT_EQ(writer->GetMaxValue(), 0x7FFFFFFF);
        // Nothing is returned to check; the call only has to come back without throwing.
        writer->CallReservedHook(1, 2, 3);
    }
}

TEST(CodecIdentity, GifWriterSharesTheReadersFilterString) {
    EXPECT_EQ(CGifWriter::Create()->GetFileFilter().Get(), CGifReader::Create()->GetFileFilter().Get());
}

// Gives the four ids distinct texts, so a codec that looks up another's id shows the wrong name.
TEST(CodecIdentity, DisplayNamesComeFromTheCurrentModuleOnEveryCall) {
    CRkResourceModule module;
    module.AddString(10822, u"GIF image");
    module.AddString(10823, u"GIF file");
    module.AddString(10843, u"JPEG image");
    module.AddString(10844, u"JPEG file");
    {
        // The module's strings are in force only inside this block. The check after it would fail
        // if a writer class kept the name it had looked up earlier.
        CRkResourceModuleScope scope(module);
        EXPECT_EQ(CGifReader::Create()->GetDisplayName()->View(), u"GIF image");
        EXPECT_EQ(CGifWriter::Create()->GetDisplayName()->View(), u"GIF file");
        EXPECT_EQ(CJpegReader::Create()->GetDisplayName()->View(), u"JPEG image");
        EXPECT_EQ(CJpegWriter::Create()->GetDisplayName()->View(), u"JPEG file");
    }
    EXPECT_EQ(CJpegWriter::Create()->GetDisplayName()->View(), URkResource::kMissingString);
}

TEST(CodecExtensions, SuffixesMatchWithoutRegardToCase) {
    // The dot is part of the suffix: ".gif" alone matches, "gif" and "agif" do not. A trailing
    // space or further letters also prevent a match.
    constexpr struct {
        const char16_t* name;
        bool gif, jpeg;
    } kCases[] = {
        {u"a.gif", true, false},       {u"PICTURE.GIF", true, false}, {u"x.GiF", true, false},
        {u".gif", true, false},        {u"a.gif.bak", false, false},  {u"gif", false, false},
        {u"agif", false, false},       {u"", false, false},           {u"a.jpg", false, true},
        {u"a.JPE", false, true},       {u"dir/a.JpEg", false, true},  {u"a.jpeg ", false, false},
        {u"a.jp", false, false},       {u"a.jpgx", false, false},     {u"\u00C4.JPG", false, true},
    };
    const TRkPtr<IReader> gif = CGifReader::Create();
    const TRkPtr<IReader> jpeg = CJpegReader::Create();
    for (const auto& c : kCases) {
        // Narrowing each unit to a char is good enough for a failure label; the checks use the
        // original name.
        SCOPED_TRACE(std::string(c.name, c.name + std::u16string_view(c.name).size()));
        EXPECT_EQ(gif->AcceptsExtension(c.name), c.gif);
        EXPECT_EQ(jpeg->AcceptsExtension(c.name), c.jpeg);
    }
    EXPECT_FALSE(gif->AcceptsExtension(nullptr));
    // Latin-1 capitals lower too; other units compare as they are.
    EXPECT_TRUE(UImageCodecs::EndsWithNoCase(u"\u00C9T\u00C9", u"\u00E9t\u00E9"));
    EXPECT_FALSE(UImageCodecs::EndsWithNoCase(u"\u0100", u"\u0101"));
}

TEST(CodecFormatDetector, TypeCodesGiveFormatIds) {
    EXPECT_EQ(UImageCodecs::DetectFormat(u"any", FourCc("GIFf")), 0);
    // The type code outranks the name: JPEG wins over a .gif suffix. With code 0 the suffix does
    // not help either, and the answer is kUnknownFormat.
    EXPECT_EQ(UImageCodecs::DetectFormat(u"any.gif", FourCc("JPEG")), 1);
    EXPECT_EQ(UImageCodecs::DetectFormat(u"any.gif", 0), kUnknownFormat);
}

// A reader that only reads images: answers an image of the configured
// rectangle and records what it was asked.
class CFakeImageReader final : public CRkObject, public IReader {
public:
    static TRkPtr<CFakeImageReader> Create() { return RkAdopt(new (std::nothrow) CFakeImageReader()); }
    // Differs from the ids 0 and 1 of the real codecs.
    uint16_t GetFormatId() const override { return 9; }
    TRkPtr<CRkString> GetFileFilter() const override { return CRkString::GetEmpty(); }
    TRkPtr<CRkString> GetDisplayName() const override { return CRkString::GetEmpty(); }
    uint32_t GetTypeCode() const override { return FourCc("TEST"); }
    // The second number is left out of the sum, so passing it in place of a or c changes the
    // result, though swapping a and c would not show.
    TRkPtr<CDbDatabase> ImportDocument(IRkInputStream& stream, uint32_t a, uint32_t, uint32_t c,
                                       CProgressIndicator*) override {
        importedStream = &stream;
        importArgs = a + c;
        // Taken while the call is running, since an extra reference held by the caller is gone
        // once it returns.
        streamRefs = static_cast<IRkObject&>(stream).GetRefCount();
        return nullptr;
    }
    bool AcceptsExtension(const char16_t*) const override { return false; }
    bool AcceptsTypeCode(uint32_t) const override { return false; }
    TRkPtr<CDbImage> ReadImage(IRkInputStream& stream, const FRect& bounds) override {
        ++reads;
        // Bounds and position are recorded before the image is chosen, so they are set even when
        // the answer is null.
        askedBounds = bounds;
        askedPosition = stream.GetPosition();
        return giveImage ? CDbImage::Create(imageRect, 0xFF102030) : nullptr;
    }
    bool CanReadImages() const override { return readsImages; }

    bool readsImages = true;
    bool giveImage = true;
    IRect imageRect{0, 0, 1, 1};
    int reads = 0;
    FRect askedBounds{};
    // Starts at a value no test expects, so a recorded 0 proves that ReadImage ran.
    uint32_t askedPosition = 99;
    IRkInputStream* importedStream = nullptr;
    uint32_t importArgs = 0;
    int32_t streamRefs = 0;
};

TEST(ReaderBase, AnswersNothingByDefault) {
    const TRkPtr<CFakeImageReader> reader = CFakeImageReader::Create();
    IReader& base = *reader;
    const TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromMemory("GIF89a", 6, 0);
    // The IReader:: prefix turns off virtual dispatch, so the base bodies run even where the fake
    // overrides them.
    EXPECT_FALSE(base.IReader::ReadImage(*stream, FRect{0, 0, 10, 10}));
    EXPECT_FALSE(base.IReader::ReadImageWithOptions(*stream, nullptr, nullptr, nullptr));
    EXPECT_FALSE(base.IReader::CanReadImages());
    EXPECT_FALSE(base.IsEnabled());
    // The fake's AcceptsTypeCode always says false, so this match cannot come from there; it has
    // to follow GetTypeCode.
    EXPECT_TRUE(base.MatchesTypeCode(FourCc("TEST")));
    EXPECT_FALSE(base.MatchesTypeCode(FourCc("TESt")));
    FPoint size{3.0f, 4.0f};
    // Both flags start true so that clearing them is visible, while the size must keep its
    // starting values.
    bool readable = true, second = true;
    base.QueryImageSize(u"whatever.jpg", size, readable, 0, second);
    EXPECT_FALSE(readable);
    EXPECT_FALSE(second);
    EXPECT_EQ(size.x, 3.0f);
    EXPECT_EQ(size.y, 4.0f);
}

TEST(ReaderBase, JpegReaderKeepsTheBaseSizeQuery) {
    FPoint size{1.0f, 2.0f};
    bool readable = true, second = true;
    // The path does not exist, yet the query must neither throw nor touch the size.
    CJpegReader::Create()->QueryImageSize(u"/no/such/file.jpg", size, readable, 0, second);
    EXPECT_FALSE(readable);
    EXPECT_FALSE(second);
    EXPECT_EQ(size.x, 1.0f);
}

TEST(ReaderBase, ImportHeldKeepsTheStreamForTheCall) {
    const TRkPtr<CFakeImageReader> reader = CFakeImageReader::Create();
    const TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromMemory("x", 1, 0);
    // The count is compared with this starting value: one more during the call, the same again
    // after it.
    const int32_t before = stream->GetRefCount();
    EXPECT_FALSE(reader->ImportDocumentHeld(stream.Get(), 5, 6, 7, nullptr));
    EXPECT_EQ(reader->importedStream, stream.Get());
    // 5 + 7 = 12; had the middle 6 slipped in, the sum would be 11 or 13.
    EXPECT_EQ(reader->importArgs, 12u);
    EXPECT_EQ(reader->streamRefs, before + 1);
    EXPECT_EQ(stream->GetRefCount(), before);
    EXPECT_THROW(reader->ImportDocumentHeld(nullptr, 0, 0, 0, nullptr), EBadParam);
}

TEST(ReaderBase, ReadImageTransformedFitsLargeImagesByOneAxis) {
    CTestFolder folder;
    // The fake ignores the contents; the file only has to exist so that it can be opened.
    const std::u16string path = Wide(folder.WriteFile("picture.bin", "some bytes"));
    // Sizes worked by hand: the scale is H / h when h >= w, else W / w, and
    // only a scale below 1 shrinks.
    constexpr struct {
        IRect rect;
        int32_t maxWidth, maxHeight;
        int32_t wantWidth, wantHeight;
        const char* why;
    } kCases[] = {
        {{0, 0, 200, 100}, 50, 400, 50, 25, "wide image: W / w = 0.25"},
        {{0, 0, 100, 200}, 50, 400, 100, 200, "tall image: H / h = 2, kept though wider than the box"},
        {{0, 0, 40, 30}, 50, 400, 40, 30, "fits: returned as read"},
        {{0, 0, 100, 100}, 50, 40, 40, 40, "square: the height decides"},
        {{0, 0, 400, 100}, 100, 100, 100, 25, "wide in a square box"},
        {{7, 9, 207, 109}, 50, 400, 50, 25, "moved to the origin first"},
    };
    // In the square case h >= w holds by equality, so the scale is 40 / 100 = 0.4 and the result
    // 40 x 40; going by width would give 50 x 50. In the last case the rectangle from 7, 9 to 207,
    // 109 measures 200 x 100, so it shrinks by 0.25 to 50 x 25.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CFakeImageReader> reader = CFakeImageReader::Create();
        reader->imageRect = c.rect;
        const TRkPtr<CDbImage> image = reader->ReadImageTransformed(path.c_str(), c.maxWidth, c.maxHeight);
        ASSERT_TRUE(image);
        // The reader must receive the opened stream at its start.
        EXPECT_EQ(reader->askedPosition, 0u);
        // The box reaches ReadImage as its bounds, before any scaling.
        EXPECT_EQ(reader->askedBounds.right, float(c.maxWidth));
        EXPECT_EQ(reader->askedBounds.bottom, float(c.maxHeight));
        const IRect& bounds = image->GetPixelBounds();
        EXPECT_EQ(bounds.left, 0);
        EXPECT_EQ(bounds.top, 0);
        EXPECT_EQ(bounds.right - bounds.left, c.wantWidth);
        EXPECT_EQ(bounds.bottom - bounds.top, c.wantHeight);
        // The flat colour survives the resampling.
        EXPECT_EQ(image->GetPixel(c.wantWidth / 2, c.wantHeight / 2), 0xFF102030u);
    }
}

TEST(ReaderBase, ReadImageTransformedAnswersNullWithoutAnImage) {
    CTestFolder folder;
    const std::u16string path = Wide(folder.WriteFile("picture.bin", "x"));
    const TRkPtr<CFakeImageReader> reader = CFakeImageReader::Create();
    reader->giveImage = false;
    EXPECT_FALSE(reader->ReadImageTransformed(path.c_str(), 10, 10));
    // Shows that the null came from ReadImage itself and not from an earlier exit.
    EXPECT_EQ(reader->reads, 1);
    reader->readsImages = false;
    // Not even opened: a missing file is no error then.
    EXPECT_FALSE(reader->ReadImageTransformed(u"/no/such/file", 10, 10));
    EXPECT_EQ(reader->reads, 1);
    reader->readsImages = true;
    // With CanReadImages true again, the same missing path is opened and the failure is thrown,
    // not turned into null.
    EXPECT_THROW(reader->ReadImageTransformed(u"/no/such/file", 10, 10), EZelErr);
    // A box without area: no zero-sized or mirrored copy.
    reader->giveImage = true;
    // Wider than tall, so the width decides: the boxes below give 0 / 20 = 0 and -5 / 20 = -0.25.
    // Neither scale is positive, and both must throw.
    reader->imageRect = IRect{0, 0, 20, 10};
    EXPECT_THROW(reader->ReadImageTransformed(path.c_str(), 0, 0), EBadParam);
    EXPECT_THROW(reader->ReadImageTransformed(path.c_str(), -5, 100), EBadParam);
    // Only the deciding axis counts: a wide image in a box of height -5 is
    // scaled by W / w = 5, so it comes back as read.
    EXPECT_TRUE(reader->ReadImageTransformed(path.c_str(), 100, -5));
}

// A GIF signature has no JPEG start marker, and all three entry points must answer null without
// throwing. The stream is not rewound between them, so the later calls begin wherever the earlier
// ones left it.
TEST(CodecBodies, TheJpegReaderAnswersNothingForAnotherFormat) {
    const TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromMemory("GIF89a", 6, 0);
    const TRkPtr<IReader> reader = CJpegReader::Create();
    EXPECT_FALSE(reader->ImportDocument(*stream, 0, 0, 0, nullptr));
    EXPECT_FALSE(reader->ReadImage(*stream, FRect{0, 0, 1, 1}));
    EXPECT_FALSE(reader->ReadImageWithOptions(*stream, nullptr, nullptr, nullptr));
}

}  // namespace
