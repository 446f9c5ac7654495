/*
 * Feeds documents built in memory to LSImaging, runs its operations and compares result codes,
 * canvas and pixels. Open leaves its document in the installed engine, where later operations and
 * the helpers here find it, so an engine has to be installed first and a new one is made for each
 * test. Expected pixels come from a second path: the document is rendered flat, the matching image
 * operation is applied directly, and the outcome is compared with a render of the current
 * document. Saved GIFs and JPEGs are decoded with giflib and djpeg, so the codecs' output is
 * judged by other decoders.
 */
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <numbers>
#include <random>
#include <set>
#include <vector>

#include "codecs/palette/indexed_image.h"
#include "document/bitmap/image.h"
#include "document/cel.h"
#include "document/database.h"
#include "document/export/export_options.h"
#include "document/layer.h"
#include "document/render/render_params.h"
#include "document/root_elem.h"
#include "framework/core/errors.h"
#include "framework/files/memory_handle.h"
#include "framework/files/zel_memory_streams.h"
#include "framework/geometry/geometry.h"
#include "framework/temp_folder.h"
#include "framework/geometry/matrix.h"
#include "framework/streams/input_channel.h"
#include "framework/streams/rk_stream.h"
#include "codecs/giflib_fixture.h"
#include "host/effect_interface.h"
#include "host/engine.h"
#include "host/imaging.h"
#include "raster/resample_flags.h"
#include "reader/file_reader.h"
#include "support/layered_document_writer.h"
#include "support/png_fixture_writer.h"

// The imaging interface over documents written by the fixture writer: the
// result codes, the canvas, and each transform against the image
// operations it stands on.

namespace {

// A growable byte buffer standing in for the host's file. Reads follow the position, while writes
// append at the end whatever the position is, so one object serves as a source or as a sink, not
// as a file rewritten in place.
class CMemoryData final : public IImagingData {
public:
    std::vector<uint8_t> bytes;
    size_t position = 0;
    int writes = 0;

    int32_t Read(uint32_t count, void* destination) override {
        // A read is cut to what is left: with 10 bytes, position 8 and count 4 it copies 2. The
        // position is compared first because the unsigned subtraction would wrap for a position
        // past the end. A short read still returns 0.
        const size_t n = position < bytes.size() ? std::min<size_t>(count, bytes.size() - position) : 0;
        if (n)
            std::memcpy(destination, bytes.data() + position, n);
        position += n;
        return 0;
    }
    int32_t Write(uint32_t count, const void* source) override {
        // Counts calls, not bytes, so a test can tell that a rejected save did not touch the host
        // at all.
        ++writes;
        const auto* from = static_cast<const uint8_t*>(source);
        bytes.insert(bytes.end(), from, from + count);
        return 0;
    }
    int32_t SetPosition(uint32_t to) override {
        position = to;
        return 0;
    }
    uint32_t GetSize() override { return uint32_t(bytes.size()); }
};

// Red follows x and green follows y, so a shifted, flipped or turned picture shows in the pixels.
// The masks wrap the values: x = 52 gives 260 & 0xFF = 4.
uint32_t Pattern(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 5 & 0xFF) << 16 | uint32_t(y * 3 & 0xFF) << 8 | 0x40; }

FixtureLayer LayerOf(std::vector<FixtureElement> elements) {
    FixtureLayer layer;
    layer.name = u"L";
    layer.cels.push_back(FixtureCel{std::move(elements), false, std::nullopt});
    return layer;
}

// One opaque picture covering the canvas.
FixtureDocument PictureDocument(int32_t width, int32_t height, double left = 0, double top = 0) {
    FixtureDocument document;
    document.left = left;
    document.top = top;
    document.width = width;
    document.height = height;
    // The bitmap sits at the canvas origin with the canvas size, so it covers the canvas exactly
    // when left and top are whole numbers.
    document.layers = {LayerOf({FixtureElement::Bitmap(int32_t(left), int32_t(top), width, height, Pattern)})};
    return document;
}

// Seeded layers of random translucent rectangles.
FixtureDocument RandomDocument(uint32_t seed, int32_t width, int32_t height, int layers) {
    // The standard fixes the output of mt19937 for a given seed, and plain remainders are used in
    // place of library distributions, whose results may differ between implementations. The draws
    // stand in separate statements, which fixes their order.
    std::mt19937 random(seed);
    FixtureDocument document;
    document.width = width;
    document.height = height;
    document.canvasColor = 0xFF204060;
    for (int i = 0; i < layers; ++i) {
        // Sizes run from 1 to the full width or height, so no rectangle is empty. Positions run
        // from -5 to the size plus 4; for a width of 100 that is -5 to 104, so rectangles can
        // overhang the canvas or miss it.
        const int32_t w = 1 + int32_t(random() % uint32_t(width));
        const int32_t h = 1 + int32_t(random() % uint32_t(height));
        const int32_t x = int32_t(random() % uint32_t(width + 10)) - 5;
        const int32_t y = int32_t(random() % uint32_t(height + 10)) - 5;
        const uint32_t base = random();
        document.layers.push_back(LayerOf({FixtureElement::Bitmap(x, y, w, h, [&](int32_t px, int32_t py) {
            // Setting bit 29 keeps alpha at 0x20 or more, so no pixel is fully transparent, while
            // the other bits vary with the position and the seed.
            return (base ^ uint32_t(px * 2654435761u) ^ uint32_t(py * 40503u)) | 0x20000000u;
        })}));
    }
    return document;
}

// The library's renderer straight over the document: frame 0 over the
// canvas colour.
TRkPtr<CDbImage> Render(CDbDatabase& document, int32_t frame = 0) {
    // The image takes the canvas rectangle as its bounds, so pixels are addressed in document
    // coordinates: on a canvas starting at (10, 20), the first pixel is (10, 20) and not (0, 0).
    const TRkPtr<CDbRootElem> root = document.GetRoot();
    IRect canvas;
    UGeom::FloatRectToIntRect(canvas, root->GetCanvasRect());
    TRkPtr<CDbImage> image = CDbImage::Create(canvas, root->GetCanvasColor());
    CRenderParams params(canvas, image, nullptr, nullptr, nullptr, 0, nullptr, 0, 255);
    root->RenderFrameForExport(params, frame);
    return image;
}

// Builds a second document from the same bytes without going through LSImaging, so an expected
// image can be rendered from a source that the operation under test has not replaced.
TRkPtr<CDbDatabase> ReadDirect(const std::vector<uint8_t>& bytes) {
    CStreamInputChannel channel(CRkInputStream::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), 0));
    CDbFileReader reader(channel);
    return reader.ReadDocument(CDbFileReader::kReadForHosts);
}

// Rows are packed with no padding, the stride being the width times 4 bytes, so two results for
// the same rectangle compare element by element. {10, 20, 50, 50} gives 40 * 30 = 1200 values.
std::vector<uint32_t> PixelsOf(const CDbImage& image, const IRect& rect) {
    std::vector<uint32_t> out(size_t(rect.right - rect.left) * size_t(rect.bottom - rect.top));
    image.ReadPixels(rect, out.data(), uint32_t(rect.right - rect.left) * 4, 0x00FFFFFF);
    return out;
}

// Layers holding something, frames and bitmaps of the current document.
struct Shape {
    int32_t layers = 0, frames = 0, elements = 0;
};

// The engine holds the current document, while the LSImaging member holds the recorded format.
// Both are new for each test: gtest constructs a fixture object per test, and SetUp then installs
// an engine without a document.
class Imaging : public ::testing::Test {
protected:
    void SetUp() override { UEngine::ReplaceEngine(); }
    void TearDown() override { UEngine::ReleaseEngine(); }

    // The data object dies when this returns, so Open has to take what it needs from the source
    // during the call.
    int32_t OpenBytes(std::vector<uint8_t> bytes) {
        CMemoryData data;
        data.bytes = std::move(bytes);
        return imaging.Open(&data);
    }
    int32_t OpenDocument(const FixtureDocument& document) { return OpenBytes(CLayeredDocumentWriter().File(document)); }
    // Needs an installed engine. The returned pointer holds a reference, so a test can keep the
    // old document alive after an operation has put another in its place.
    TRkPtr<CDbDatabase> Current() { return UEngine::GetEngine()->GetCurrentDocument(); }
    FRect Canvas() { return Current()->GetRoot()->GetCanvasRect(); }
    Shape ShapeOf() {
        Shape shape;
        const TRkPtr<CDbRootElem> root = Current()->GetRoot();
        shape.frames = root->GetFrameCount();
        for (int32_t i = 0; i < root->GetLayerCount(); ++i) {
            const TRkPtr<CDbLayer> layer = root->GetLayerAt(i);
            const TRkPtr<CDbCel> cel = layer->GetCel(0);
            // Layers of another kind, and layers with nothing in the cel of frame 0, add to
            // neither count. Content that appears in later frames alone is therefore not seen.
            if (layer->GetKind() != 1 || !cel || cel->GetChildCount() == 0)
                continue;
            ++shape.layers;
            shape.elements += cel->GetChildCount();
        }
        return shape;
    }
    // The one bitmap a transform leaves.
    TRkPtr<CDbImage> OnlyImage() {
        const TRkPtr<CDbRootElem> root = Current()->GetRoot();
        for (int32_t i = 0; i < root->GetLayerCount(); ++i) {
            const TRkPtr<CDbLayer> layer = root->GetLayerAt(i);
            // Takes the first layer of kind 1 whose first cel holds exactly one child. If that
            // child is not an image the cast gives null, the same answer as finding no such layer,
            // so callers check once.
            if (layer->GetKind() == 1 && layer->GetCel(0) && layer->GetCel(0)->GetChildCount() == 1)
                return TRkPtr<CDbImage>(dynamic_cast<CDbImage*>(layer->GetCel(0)->GetChildAt(0).Get()));
        }
        return nullptr;
    }

    LSImaging imaging;
};

}  // namespace

// Most arguments here would earn another code if a document were open: format 0 answers 1,
// Resize(0, 0) answers 3 and Contrast(1000) answers 4. Getting 2 from them shows that the document
// is checked first.
TEST_F(Imaging, WithoutADocumentEveryOperationAnswersTwoBeforeItsArguments) {
    CMemoryData data;
    int32_t format = 0;
    int32_t l = 0, t = 0, r = 0, b = 0;
    EXPECT_EQ(imaging.Save(&data, &format), 2);
    EXPECT_EQ(imaging.SaveWithQuality(&data, &format, 500), 2);
    EXPECT_EQ(imaging.GetCanvasRect(&l, &t, &r, &b), 2);
    EXPECT_EQ(imaging.SetCanvasRect(5, 5, 1, 1), 2);
    EXPECT_EQ(imaging.Resize(0, 0), 2);
    EXPECT_EQ(imaging.Contrast(1000), 2);
    EXPECT_EQ(imaging.Brightness(-1000), 2);
    EXPECT_EQ(imaging.Sharpen(0), 2);
    EXPECT_EQ(imaging.Rotate(90), 2);
    EXPECT_EQ(imaging.CorrectRedEye(9, 9, 0, 0), 2);
    EXPECT_FALSE(imaging.IsNotAnimatedGif());
    EXPECT_EQ(imaging.GetFrameCount(), 0);
    uint32_t pixel = 0;
    EXPECT_EQ(imaging.RenderPixels(0, 1, 1, &pixel, nullptr), 2);
    EXPECT_EQ(data.writes, 0);
}

TEST_F(Imaging, OpenTakesLayeredDocumentsAndPlainPngsAsFullColour) {
    ASSERT_EQ(OpenDocument(PictureDocument(30, 20)), 0);
    // The bytes opened are a PNG file, yet the recorded format is JPEG; a later save as opened
    // therefore writes a JPEG.
    EXPECT_EQ(imaging.GetRecordedFormat(), LSImaging::kFormatJpeg);
    EXPECT_EQ(ShapeOf().layers, 1);
    EXPECT_TRUE(imaging.IsNotAnimatedGif());

    ASSERT_EQ(OpenBytes(CPngFixtureWriter::Rgba(7, 5, [](uint32_t x, uint32_t y) { return Pattern(int32_t(x), int32_t(y)); })
                            .Write()),
              0);
    EXPECT_EQ(imaging.GetRecordedFormat(), LSImaging::kFormatJpeg);
    EXPECT_EQ(ShapeOf().layers, 1);
    // The picture is opaque, so the canvas colour does not mix in and the value is exact: 3 * 5 =
    // 0x0F and 2 * 3 = 0x06 give 0xFF0F0640.
    EXPECT_EQ(Render(*Current())->GetPixel(3, 2), Pattern(3, 2));
}

// A failed open keeps the document and the format it was opened with, so
// saving as opened still writes what the host opened.
TEST_F(Imaging, AFailedOpenKeepsTheDocumentAndItsRecordedFormat) {
    EXPECT_EQ(OpenBytes({}), 5);
    EXPECT_EQ(imaging.GetRecordedFormat(), LSImaging::kFormatNone);

    ASSERT_EQ(OpenDocument(PictureDocument(30, 20)), 0);
    // Holding a reference keeps this address in use, so the pointer comparisons below cannot be
    // fooled by a new document allocated in the same place.
    const TRkPtr<CDbDatabase> before = Current();
    // The start of a BMP file, with its size field of 0x3E matching the 62 bytes it is padded to.
    // It is a known picture type that Open does not take, as opposed to the empty input above.
    std::vector<uint8_t> bmp = {'B', 'M', 0x3E, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0};
    bmp.resize(62, 0);
    EXPECT_EQ(OpenBytes(bmp), 5);
    EXPECT_EQ(Current().Get(), before.Get());
    EXPECT_EQ(imaging.GetRecordedFormat(), LSImaging::kFormatJpeg);
    // A PNG cut inside its data is no document either.
    std::vector<uint8_t> cut = CLayeredDocumentWriter().File(PictureDocument(30, 20));
    cut.resize(cut.size() / 2);
    EXPECT_EQ(OpenBytes(cut), 5);
    EXPECT_EQ(Current().Get(), before.Get());
}

TEST_F(Imaging, SaveFormatsOutsideGifAndJpegAnswerOneAndWriteNothing) {
    ASSERT_EQ(OpenDocument(PictureDocument(10, 10)), 0);
    // A document is open and quality 50 is in range, so the format code is the one reason left for
    // the answer 1.
    for (int32_t code : {0, 4, -1, 7}) {
        CMemoryData data;
        int32_t format = code;
        EXPECT_EQ(imaging.Save(&data, &format), 1) << code;
        EXPECT_EQ(imaging.SaveWithQuality(&data, &format, 50), 1) << code;
        EXPECT_EQ(data.writes, 0);
    }
    // As opened resolves to the recorded format and tells the host.
    LSImaging fresh;
    // The fresh object finds the open document through the engine, or it would answer 2. Its own
    // recorded format is still none, so as opened resolves to none and the save answers 1.
    CMemoryData data;
    int32_t format = LSImaging::kFormatAsOpened;
    EXPECT_EQ(fresh.Save(&data, &format), 1);
    EXPECT_EQ(format, LSImaging::kFormatNone);
}

// trunc((1 - (100 - q) / 40) * 256) above 80, trunc((1 - (80 - q) / 84) * 128)
// up to 80; qualities past 100 count as 100.
TEST_F(Imaging, GifQualityMapsToAColourLimit) {
    // At 90 the upper branch gives (1 - 10 / 40) * 256 = 192, and at 81 it gives 134.4, cut to
    // 134. At 50 the lower branch gives (1 - 30 / 84) * 128 = 82.28, cut to 82. Quality 0 still
    // leaves 6 colours. The quality is unsigned, so 0xFFFFFFFF counts as 100 too.
    const struct {
        uint32_t quality;
        int16_t limit;
    } cases[] = {{100, 256}, {90, 192}, {81, 134}, {80, 128}, {50, 82}, {1, 7}, {0, 6}, {150, 256}, {0xFFFFFFFF, 256}};
    for (const auto& c : cases)
        EXPECT_EQ(LSImaging::GifColorLimit(c.quality), c.limit) << c.quality;
}

TEST_F(Imaging, CanvasRectsAreCheckedAgainstTheCanvas) {
    ASSERT_EQ(OpenDocument(PictureDocument(100, 100)), 0);
    // The rows run in order on one document, and an accepted rectangle becomes the canvas the next
    // row is checked against. {0, 0, 1, 1} passes twice, and {0, 0, 2, 1} then fails because the
    // canvas is only one unit wide. Empty and inverted rectangles answer 4 as well.
    const struct {
        uint32_t l, t, r, b;
        int32_t result;
    } cases[] = {{0, 0, 101, 100, 4}, {10, 10, 10, 50, 4}, {10, 50, 20, 50, 4}, {0xFFFFFFFF, 0, 100, 100, 4},
                 {20, 10, 10, 50, 4}, {0, 0, 100, 100, 0}, {0, 0, 1, 1, 0}, {0, 0, 1, 1, 0}, {0, 0, 2, 1, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(imaging.SetCanvasRect(c.l, c.t, c.r, c.b), c.result) << c.l << "," << c.t << "," << c.r << "," << c.b;
    const FRect canvas = Canvas();
    EXPECT_EQ(canvas.right - canvas.left, 1.0f);
    EXPECT_EQ(canvas.bottom - canvas.top, 1.0f);
    // The crop touches no element.
    EXPECT_EQ(ShapeOf().elements, 1);
}

TEST_F(Imaging, GetCanvasRectTruncatesEachSide) {
    ASSERT_EQ(OpenDocument(PictureDocument(100, 100)), 0);
    // The canvas is set on the root element because the interface's own SetCanvasRect takes whole
    // numbers.
    Current()->GetRoot()->SetCanvasRect(FRect{0.5f, 0.5f, 99.9f, 99.9f});
    int32_t l = -1, t = -1, r = -1, b = -1;
    ASSERT_EQ(imaging.GetCanvasRect(&l, &t, &r, &b), 0);
    EXPECT_EQ((std::vector<int32_t>{l, t, r, b}), (std::vector<int32_t>{0, 0, 99, 99}));
    // Truncation goes toward zero, so -7.5 becomes -7 and not -8. Sides beyond the range of
    // int32_t stop at its limits.
    Current()->GetRoot()->SetCanvasRect(FRect{-3e9f, -7.5f, 3e9f, 1e30f});
    ASSERT_EQ(imaging.GetCanvasRect(&l, &t, &r, &b), 0);
    EXPECT_EQ((std::vector<int32_t>{l, t, r, b}), (std::vector<int32_t>{INT32_MIN, -7, INT32_MAX, INT32_MAX}));
}

TEST_F(Imaging, ResizeResamplesTheFlatRenderOntoTheNewCanvas) {
    const FixtureDocument source = RandomDocument(7, 100, 100, 4);
    ASSERT_EQ(OpenDocument(source), 0);
    // A zero side answers 3 and a size too large answers 4. 0x80000000 does not fit a signed
    // 32-bit side; 100000 does, but the two sides together ask for 10,000,000,000 pixels. The
    // layer count afterwards shows that no rejected call flattened the document.
    EXPECT_EQ(imaging.Resize(0, 100), 3);
    EXPECT_EQ(imaging.Resize(100, 0), 3);
    EXPECT_EQ(imaging.Resize(0x80000000u, 10), 4);
    EXPECT_EQ(imaging.Resize(10, 0xFFFFFFFFu), 4);
    EXPECT_EQ(imaging.Resize(100000, 100000), 4);
    EXPECT_EQ(ShapeOf().layers, 4);

    // Rendered from a separate reading of the file, then resampled once with the export flags.
    // Going from 100 by 100 to 200 by 100 stretches x alone, so swapped sides would show.
    const TRkPtr<CDbImage> flat = Render(*ReadDirect(CLayeredDocumentWriter().File(source)));
    const IRect target{0, 0, 200, 100};
    const TRkPtr<CDbImage> expected =
        flat->CreateResampled(target, UImageUtils::GetResampleFlags(UImageUtils::kResampleExport));
    ASSERT_EQ(imaging.Resize(200, 100), 0);
    const FRect canvas = Canvas();
    EXPECT_EQ((std::vector<float>{canvas.left, canvas.top, canvas.right, canvas.bottom}),
              (std::vector<float>{0, 0, 200, 100}));
    const Shape shape = ShapeOf();
    EXPECT_EQ(shape.layers, 1);
    EXPECT_EQ(shape.frames, 1);
    EXPECT_EQ(shape.elements, 1);
    EXPECT_EQ(PixelsOf(*Render(*Current()), target), PixelsOf(*expected, target));
}

TEST_F(Imaging, RotateTurnsTheFlatRenderAboutItsCentre) {
    ASSERT_EQ(OpenDocument(PictureDocument(100, 50)), 0);
    ASSERT_EQ(imaging.Rotate(0), 0);
    EXPECT_EQ(ShapeOf().elements, 1);

    // Opened again so that the quarter turn starts from the source and not from whatever Rotate(0)
    // left.
    ASSERT_EQ(OpenDocument(PictureDocument(100, 50)), 0);
    const TRkPtr<CDbImage> flat = Render(*Current());
    ASSERT_EQ(imaging.Rotate(90), 0);
    const TRkPtr<CDbImage> turned = OnlyImage();
    ASSERT_TRUE(turned);
    const IRect bounds = turned->GetPixelBounds();
    // Turning 100 by 50 about (50, 25) swaps the half extents, so the picture spans about 25 to 75
    // across and -25 to 75 down. The tolerance leaves room for an extra pixel at each edge. The
    // canvas follows the bitmap, so its top is negative.
    EXPECT_NEAR(bounds.right - bounds.left, 50, 2);
    EXPECT_NEAR(bounds.bottom - bounds.top, 100, 2);
    EXPECT_NEAR((bounds.left + bounds.right) / 2.0, 50, 1.0);
    EXPECT_NEAR((bounds.top + bounds.bottom) / 2.0, 25, 1.0);
    const FRect canvas = Canvas();
    EXPECT_EQ((std::vector<float>{canvas.left, canvas.top, canvas.right, canvas.bottom}),
              (std::vector<float>{float(bounds.left), float(bounds.top), float(bounds.right), float(bounds.bottom)}));

    // The clone the image class makes under the same matrix.
    CMatrix3x3 matrix;
    matrix.SetIdentity();
    // With the pre-multiplying calls, the last one added acts on a point first: the centre moves
    // to the origin, the picture turns, and the centre moves back. Corner (0, 0) becomes (-50,
    // -25), then (25, -50), then (75, -25). Another order would turn about the wrong point.
    matrix.SetTranslation(50, 25);
    matrix.PreRotate(std::numbers::pi / 2);
    matrix.PreTranslate(-50, -25);
    const TRkPtr<CDbElement> clone = flat->CloneTransformed(&matrix, 0x487);
    const auto* expected = dynamic_cast<const CDbImage*>(clone.Get());
    ASSERT_TRUE(expected);
    const IRect& cloneBounds = expected->GetPixelBounds();
    ASSERT_EQ((std::vector<int32_t>{cloneBounds.left, cloneBounds.top, cloneBounds.right, cloneBounds.bottom}),
              (std::vector<int32_t>{bounds.left, bounds.top, bounds.right, bounds.bottom}));
    EXPECT_EQ(PixelsOf(*turned, bounds), PixelsOf(*expected, bounds));
    // A positive angle turns clockwise as seen: the source's top-left
    // corner lands top right; the pixel centred on (X, Y) reads the source
    // at (Y + 25, 75 - X).
    EXPECT_EQ(turned->GetPixel(74, -24) & 0xFFFFFF, Pattern(1, 0) & 0xFFFFFF);
}

TEST_F(Imaging, CorrectRedEyeWorksInsideTheCanvasAndKeepsItsOrigin) {
    FixtureDocument document = PictureDocument(40, 30, 10, 20);
    // The bitmap function counts from the bitmap's own corner: the red disc is centred on (20, 15)
    // there, which is (30, 35) in the document and the middle of the eye rectangle used below.
    document.layers = {LayerOf({FixtureElement::Bitmap(10, 20, 40, 30, [](int32_t x, int32_t y) {
        const int dx = x - 20, dy = y - 15;
        return dx * dx + dy * dy < 25 ? 0xFFD01010u : 0xFF808080u;
    })})};
    ASSERT_EQ(OpenDocument(document), 0);
    // The canvas spans (10, 20) to (50, 50). The first rectangle lies outside it, the second
    // passes the right side by one, and the third has no width.
    EXPECT_EQ(imaging.CorrectRedEye(0, 0, 5, 5), 4);
    EXPECT_EQ(imaging.CorrectRedEye(10, 20, 51, 50), 4);
    EXPECT_EQ(imaging.CorrectRedEye(20, 30, 20, 40), 4);
    const TRkPtr<CDbImage> flat = Render(*Current());
    const IRect eye{20, 25, 40, 45};
    const TRkPtr<CDbImage> expected = flat->CreateRedEyeCorrected(eye);
    ASSERT_EQ(imaging.CorrectRedEye(20, 25, 40, 45), 0);
    const FRect canvas = Canvas();
    EXPECT_EQ((std::vector<float>{canvas.left, canvas.top, canvas.right, canvas.bottom}),
              (std::vector<float>{10, 20, 50, 50}));
    const IRect all{10, 20, 50, 50};
    const std::vector<uint32_t> after = PixelsOf(*Render(*Current()), all);
    EXPECT_EQ(after, PixelsOf(*expected, all));
    // Guards the equality above: if the correction changed nothing, both sides would match the
    // flat render and prove nothing.
    EXPECT_NE(after, PixelsOf(*flat, all));
}

// Out of range the adjustments answer 4 and keep the document; in range the
// new document's pixels are the flat render run through the effect interface,
// whose operations are checked against the filters themselves.
TEST_F(Imaging, AdjustmentsCheckTheirRangesAndRunTheEffectInterface) {
    // A row pairs an operation with the effect that should produce the same pixels. The rows sit
    // on both sides of the limits: -100 to 100 for contrast and brightness, 1 to 10 for
    // sharpening.
    const struct {
        int32_t (LSImaging::*operation)(int32_t);
        bool (LSEffectInterface::*effect)(int32_t);
        int32_t amount;
        int32_t result;
    } cases[] = {{&LSImaging::Contrast, &LSEffectInterface::Contrast, 101, 4},
                 {&LSImaging::Contrast, &LSEffectInterface::Contrast, -101, 4},
                 {&LSImaging::Contrast, &LSEffectInterface::Contrast, 100, 0},
                 {&LSImaging::Contrast, &LSEffectInterface::Contrast, -100, 0},
                 {&LSImaging::Brightness, &LSEffectInterface::Brightness, 101, 4},
                 {&LSImaging::Brightness, &LSEffectInterface::Brightness, -101, 4},
                 {&LSImaging::Brightness, &LSEffectInterface::Brightness, 60, 0},
                 {&LSImaging::Brightness, &LSEffectInterface::Brightness, -100, 0},
                 {&LSImaging::Sharpen, &LSEffectInterface::Sharpen, 0, 4},
                 {&LSImaging::Sharpen, &LSEffectInterface::Sharpen, 11, 4},
                 {&LSImaging::Sharpen, &LSEffectInterface::Sharpen, 1, 0},
                 {&LSImaging::Sharpen, &LSEffectInterface::Sharpen, 10, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        // Opened again for each row, since a successful adjustment replaces the document and the
        // next would otherwise work on adjusted pixels. The canvas starts at (5, 7), so a lost
        // origin would show.
        ASSERT_EQ(OpenDocument(PictureDocument(20, 10, 5, 7)), 0);
        const TRkPtr<CDbDatabase> before = Current();
        const TRkPtr<CDbImage> flat = Render(*before);
        EXPECT_EQ((imaging.*c.operation)(c.amount), c.result);
        if (c.result != 0) {
            EXPECT_EQ(Current().Get(), before.Get());
            continue;
        }
        LSEffectInterface direct;
        direct.SetImage(flat);
        ASSERT_TRUE((direct.*c.effect)(c.amount));
        const IRect& all = flat->GetPixelBounds();
        EXPECT_NE(Current().Get(), before.Get());
        EXPECT_EQ(PixelsOf(*Render(*Current()), all), PixelsOf(*direct.GetImage(), all));
    }
}

TEST_F(Imaging, AnAnimatedDocumentKeepsItsFirstFrameOnly) {
    FixtureDocument document;
    document.width = 8;
    document.height = 8;
    document.frameCount = 3;
    FixtureLayer layer;
    layer.name = u"A";
    layer.celPerFrame = true;
    // One flat colour per frame, blue, green and red in that order, so a single pixel tells which
    // frame was drawn.
    for (uint32_t colour : {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u})
        layer.cels.push_back(FixtureCel{{FixtureElement::Bitmap(0, 0, 8, 8, [=](int32_t, int32_t) { return colour; })},
                                        false, std::nullopt});
    document.layers = {layer};
    ASSERT_EQ(OpenDocument(document), 0);
    EXPECT_EQ(imaging.GetFrameCount(), 3);
    std::vector<uint32_t> pixels(64);
    // Frame numbers start at 0, so 1 is the green frame and 3 is past the end. With both sizes 0
    // the frame comes at canvas size, 64 pixels; index 27 is row 3, column 3.
    ASSERT_EQ(imaging.RenderPixels(1, 0, 0, pixels.data(), nullptr), 0);
    EXPECT_EQ(pixels[27], 0xFF00FF00u);
    EXPECT_EQ(imaging.RenderPixels(3, 0, 0, pixels.data(), nullptr), 4);
    // The size does not change, yet the document is still replaced by a flat render of frame 0, so
    // the other two frames are gone.
    ASSERT_EQ(imaging.Resize(8, 8), 0);
    EXPECT_EQ(imaging.GetFrameCount(), 1);
    ASSERT_EQ(imaging.RenderPixels(0, 0, 0, pixels.data(), nullptr), 0);
    EXPECT_EQ(pixels[27], 0xFF0000FFu);
}

// Frames drawn for hosts are the renderer's pixels, band by band.
TEST_F(Imaging, RenderPixelsGivesTheRenderersPixels) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        // The seed changes the size as well as the content: seed 1 gives 127 by 311 and seed 3
        // gives 201 by 333.
        const FixtureDocument source = RandomDocument(seed, 90 + int32_t(seed) * 37, 300 + int32_t(seed) * 11, 5);
        const std::vector<uint8_t> file = CLayeredDocumentWriter().File(source);
        ASSERT_EQ(OpenBytes(file), 0);
        const TRkPtr<CDbImage> expected = Render(*ReadDirect(file));
        const IRect bounds = expected->GetPixelBounds();
        std::vector<uint32_t> pixels(size_t(bounds.right - bounds.left) * size_t(bounds.bottom - bounds.top));
        ASSERT_EQ(imaging.RenderPixels(0, 0, 0, pixels.data(), nullptr), 0);
        EXPECT_EQ(pixels, PixelsOf(*expected, bounds)) << seed;
    }
}

TEST_F(Imaging, RenderPixelsStopsWhenTheProgressCancels) {
    // Lets the first call continue and refuses the second. The call count must then stay at 2,
    // which shows that rendering does not ask again after a refusal. The 600 rows make the picture
    // tall enough for a second call.
    struct CStop final : LSIImagingProgress {
        int calls = 0;
        bool Continue(uint32_t done, uint32_t total) override {
            EXPECT_LE(done, total);
            return ++calls < 2;
        }
    } stop;
    ASSERT_EQ(OpenDocument(PictureDocument(10, 600)), 0);
    std::vector<uint32_t> pixels(6000);
    EXPECT_EQ(imaging.RenderPixels(0, 0, 0, pixels.data(), &stop), 6);
    EXPECT_EQ(stop.calls, 2);
    EXPECT_EQ(imaging.RenderPixels(0, 0, 0, nullptr, nullptr), 4);
    // 0x10000 * 0x10000 is 2^32 pixels, a product that would wrap to 0 in 32 bits. The answer has
    // to be 4, as the buffer holds just 6000.
    EXPECT_EQ(imaging.RenderPixels(0, 0x10000, 0x10000, pixels.data(), nullptr), 4);
}

namespace {

// True while the engine's writer for the format is a stand-in that throws
// EInternalError for any work.
bool WriterNotBuilt(uint16_t formatId, CDbDatabase& document) {
    // Tries to write a blank one-unit image into memory. A missing writer or an EInternalError
    // counts as not built.
    const TRkPtr<IWriter> writer = UEngine::GetEngine()->GetWriter(formatId);
    if (!writer)
        return true;
    try {
        const FRect rect{0, 0, 1, 1};
        const TRkPtr<CDb8BitImage> image = CDb8BitImage::CreateBlank(rect);
        CDbExportOptions options;
        const TRkPtr<CRkHandle> handle = CRkHandle::Create(1024);
        const TZelPtr<CRkZelRkHandleOutputStream> host = CRkZelRkHandleOutputStream::Create(handle, 0, true, 1024);
        host->Open(1, 1);
        const TRkPtr<CRkOutputStream> stream = CRkOutputStream::CreateFromStream(host.Get(), formatId);
        writer->WriteDocument(*image, &document, options, *stream, nullptr);
    } catch (const EInternalError&) {
        // Any other exception falls through to false, so a writer that exists but fails leads to a
        // failed test and not to a skipped one.
        return true;
    } catch (...) {
    }
    return false;
}

// Four flat colours: a picture a GIF holds without loss.
FixtureDocument QuarterDocument() {
    FixtureDocument document = PictureDocument(40, 30);
    document.layers = {LayerOf({FixtureElement::Bitmap(0, 0, 40, 30, [](int32_t x, int32_t y) {
        static const uint32_t kColours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF000000u};
        // The two comparisons form an index from 0 to 3: red top left, green top right, blue
        // bottom left, black bottom right. At (25, 20) it is 1 + 2 = 3, black.
        return kColours[(x >= 20) + 2 * (y >= 15)];
    })})};
    return document;
}

// The read callback for giflib. UserData points to the bytes and the offset reached so far, and
// the offset moves on with each call. Near the end it returns fewer bytes than asked. The pair
// must outlive the open GIF, since giflib keeps just the pointer.
int ReadGifBytes(GifFileType* gif, GifByteType* to, int n) {
    auto* source = static_cast<std::pair<const std::vector<uint8_t>*, size_t>*>(gif->UserData);
    const size_t left = source->first->size() - source->second;
    const size_t count = std::min(left, size_t(n));
    std::memcpy(to, source->first->data() + source->second, count);
    source->second += count;
    return int(count);
}

}  // namespace

TEST_F(Imaging, GifExportDecodesInGiflibToTheCanvasPixels) {
    ASSERT_EQ(OpenDocument(QuarterDocument()), 0);
    CMemoryData out;
    int32_t format = LSImaging::kFormatGif;
    const int32_t result = imaging.SaveWithQuality(&out, &format, 100);
    if (WriterNotBuilt(CRkEngine::kGifFormatId, *Current()))
        GTEST_SKIP() << "the GIF writer is not built yet (it throws EInternalError for any image)";
    ASSERT_EQ(result, 0);
    std::pair<const std::vector<uint8_t>*, size_t> source{&out.bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, ReadGifBytes, &error);
    ASSERT_NE(gif, nullptr) << error;
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 40);
    EXPECT_EQ(gif->SHeight, 30);
    ASSERT_GE(gif->ImageCount, 1);
    const SavedImage& frame = gif->SavedImages[0];
    // A frame's own colour table takes precedence over the one shared by the file, and either may
    // be absent.
    const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    ASSERT_NE(map, nullptr);
    const TRkPtr<CDbImage> flat = Render(*Current());
    int mismatches = 0;
    for (int y = 0; y < frame.ImageDesc.Height; ++y)
        for (int x = 0; x < frame.ImageDesc.Width; ++x) {
            // RasterBits holds one palette index per pixel, row by row within the frame. The frame
            // may cover part of the screen, so its Left and Top are added to find the canvas
            // pixel. Alpha is masked off because the table holds red, green and blue alone.
            const GifColorType c = map->Colors[frame.RasterBits[y * frame.ImageDesc.Width + x]];
            const uint32_t want = flat->GetPixel(frame.ImageDesc.Left + x, frame.ImageDesc.Top + y);
            mismatches += (uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue) != (want & 0xFFFFFF);
        }
    EXPECT_EQ(mismatches, 0);
    DGifCloseFile(gif, &error);

    // Quality 0 holds a many-coloured picture to six colours.
    ASSERT_EQ(OpenDocument(RandomDocument(5, 60, 40, 6)), 0);
    CMemoryData few;
    format = LSImaging::kFormatGif;
    ASSERT_EQ(imaging.SaveWithQuality(&few, &format, 0), 0);
    // Starts the callback at offset 0 of the new file; the earlier GIF has been closed and no
    // longer reads through this pair.
    source = {&few.bytes, 0};
    gif = DGifOpen(&source, ReadGifBytes, &error);
    ASSERT_NE(gif, nullptr) << error;
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    const SavedImage& reduced = gif->SavedImages[0];
    // Collects the distinct indices in use. GifColorLimit(0) allows 6, and the lower bound of 2
    // rules out a blank frame that would pass the limit trivially.
    std::set<int> used(reduced.RasterBits, reduced.RasterBits + reduced.ImageDesc.Width * reduced.ImageDesc.Height);
    EXPECT_LE(used.size(), 6u);
    EXPECT_GE(used.size(), 2u);
    DGifCloseFile(gif, &error);
}

// Opened GIFs and JPEGs: only a GIF of several frames is an animated GIF,
// and a JPEG saved as opened stays a JPEG.
TEST_F(Imaging, OpenedGifsAndJpegsAnswerWhetherTheyAreAnimated) {
    gif_fixture::File animated;
    animated.screenWidth = 4;
    animated.screenHeight = 3;
    animated.global.rgb = {0, 0, 0, 255, 255, 255};
    // Each frame fills its 4 by 3 pixels with one palette index, the first black and the second
    // white. The still GIF below is the same file cut to one frame, so the frame count is what
    // changes the answer.
    for (uint8_t index : {0, 1}) {
        gif_fixture::Frame frame;
        frame.width = 4;
        frame.height = 3;
        frame.indices.assign(12, index);
        animated.frames.push_back(frame);
    }
    ASSERT_EQ(OpenBytes(gif_fixture::Encode(animated)), 0);
    EXPECT_EQ(imaging.GetFrameCount(), 2);
    EXPECT_FALSE(imaging.IsNotAnimatedGif());

    gif_fixture::File still = animated;
    still.frames.resize(1);
    ASSERT_EQ(OpenBytes(gif_fixture::Encode(still)), 0);
    EXPECT_TRUE(imaging.IsNotAnimatedGif());

    ASSERT_EQ(OpenDocument(RandomDocument(11, 24, 16, 2)), 0);
    CMemoryData jpeg;
    int32_t format = LSImaging::kFormatJpeg;
    ASSERT_EQ(imaging.SaveWithQuality(&jpeg, &format, 90), 0);
    ASSERT_GE(jpeg.bytes.size(), 2u);
    // 0xFF 0xD8 is the start-of-image marker that opens a JPEG file.
    EXPECT_EQ(jpeg.bytes[0], 0xFF);
    EXPECT_EQ(jpeg.bytes[1], 0xD8);
    ASSERT_EQ(OpenBytes(jpeg.bytes), 0);
    EXPECT_TRUE(imaging.IsNotAnimatedGif());
    CMemoryData again;
    format = 1;  // as opened
    ASSERT_EQ(imaging.Save(&again, &format), 0);
    // Save replaces the as-opened code in the host's variable with the format it settled on, which
    // is how the host learns what was written.
    EXPECT_EQ(format, LSImaging::kFormatJpeg);
    ASSERT_GE(again.bytes.size(), 2u);
    EXPECT_EQ(again.bytes[1], 0xD8);
}

TEST_F(Imaging, JpegExportDecodesInDjpegCloseToTheCanvasPixels) {
    ASSERT_EQ(OpenDocument(RandomDocument(11, 48, 32, 3)), 0);
    CMemoryData out;
    // Opening recorded JPEG, so as opened must pick the JPEG writer and report that back even when
    // the check below skips the rest.
    int32_t format = LSImaging::kFormatAsOpened;
    const int32_t result = imaging.SaveWithQuality(&out, &format, 100);
    EXPECT_EQ(format, LSImaging::kFormatJpeg);
    if (WriterNotBuilt(CRkEngine::kJpegFormatId, *Current()))
        GTEST_SKIP() << "the JPEG writer is not built yet (it throws EInternalError for any image)";
    ASSERT_EQ(result, 0);
    CTestFolder folder;
    const std::string jpeg = folder.Child("out.jpg");
    const std::string ppm = folder.Child("out.ppm");
    std::ofstream(jpeg, std::ios::binary).write(reinterpret_cast<const char*>(out.bytes.data()), long(out.bytes.size()));
    // Runs the djpeg command, which has to be on the path; the quotes keep spaces in the folder
    // name from splitting the arguments.
    ASSERT_EQ(std::system(("djpeg -pnm -outfile '" + ppm + "' '" + jpeg + "'").c_str()), 0);
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    // One whitespace byte separates the header from the samples. It is taken with get because
    // formatted input would also skip leading samples that happen to look like whitespace.
    in.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(width, 48);
    ASSERT_EQ(height, 32);
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), long(rgb.size()));
    const TRkPtr<CDbImage> flat = Render(*Current());
    double total = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t want = flat->GetPixel(x, y);
            // Three bytes per pixel in the order red, green, blue: pixel (2, 1) starts at (48 + 2)
            // * 3 = 150. The differences are summed without sign, so errors up and down cannot
            // cancel out; over 48 * 32 * 3 = 4608 samples, a mean below 4 allows a total below
            // 18432.
            const uint8_t* got = &rgb[(size_t(y) * width + x) * 3];
            total += std::abs(int(got[0]) - int(want >> 16 & 0xFF)) + std::abs(int(got[1]) - int(want >> 8 & 0xFF)) +
                     std::abs(int(got[2]) - int(want & 0xFF));
        }
    // Quality 100 keeps the mean error of a channel within a few levels.
    EXPECT_LT(total / (width * height * 3), 4.0);
}
