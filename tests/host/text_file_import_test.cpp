// A text in two styles and a bitmap, written by the fixture writer, read by
// the library's reader and imported into the recording host: as a text with
// its runs, and as an image of the text when the host cannot draw it as
// text. Expected values are worked from the fixture's values.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/engine.h"
#include "host/larkspire_import.h"
#include "host/recording_host.h"
#include "host/text_file_document.h"

namespace {

std::string Rgba(int r, int g, int b, int a) {
    return std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "," + std::to_string(a);
}

class TextFileImport : public ::testing::Test {
protected:
    void SetUp() override { UEngine::EnsureEngine(); }
    void TearDown() override { UEngine::ReleaseEngine(); }
    uint32_t Import(const FixtureDocument& document, bool keepText) {
        file = CLayeredDocumentWriter().File(document);
        AbImportOptions options{};
        options.layersAsLayers = 1;
        options.frameMode = 0;
        options.keepPathsEditable = 1;
        options.keepTextEditable = keepText ? 1 : 0;
        // The canvas's bottom-left corner at the host's origin: a document
        // point (x, y) arrives as (x, 100 - y).
        host.movesOrigin = true;
        return importer.ImportMemory(file.data(), uint32_t(file.size()), &host, &options);
    }
    // The bitmap below the text arrives first, as the fixture stored it.
    void ExpectBitmapFirst() {
        ASSERT_FALSE(host.images.empty());
        const CRecordingHost::Image& image = host.images[0];
        const float rect[4] = {150, 60, 154, 63};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(image.rect[i], rect[i]) << i;
        EXPECT_EQ(image.matrix.tx, 150.0);
        EXPECT_EQ(image.matrix.ty, 37.0);  // 100 - bottom 63
        EXPECT_EQ(image.pixels, TextFileBitmap().pixels);
    }
    CLarkspireImport importer;
    CRecordingHost host;
    std::vector<uint8_t> file;
};

}  // namespace

TEST_F(TextFileImport, KeptTextArrivesAsTheRecordAndItsRuns) {
    ASSERT_EQ(Import(TextFileDocument(), true), 0u);
    EXPECT_TRUE(host.flags.empty());
    const std::vector<std::string> calls = {"SetPageSize 200 100", "NewLayer Words", "NewImage",   "AddObject 1",
                                            "ReleaseObject",       "NewText",        "AddTextRun", "AddTextRun",
                                            "AddTextRun",          "AddObject 1",    "ReleaseObject"};
    EXPECT_EQ(host.calls, calls);
    ExpectBitmapFirst();
    EXPECT_EQ(host.images.size(), 1u);
    EXPECT_EQ(host.liveObjects, 0);

    ASSERT_EQ(host.texts.size(), 1u);
    const CRecordingHost::Text& sent = host.texts[0];
    EXPECT_EQ(sent.units, u"Hello World");
    EXPECT_TRUE(sent.terminated);
    EXPECT_EQ(sent.text.count, 11u);
    EXPECT_EQ(sent.text.boxLeft, 10.0f);
    EXPECT_GT(sent.text.width, 0.0f);
    EXPECT_GT(sent.text.height, 0.0f);
    const CAmbrelMatrix& m = sent.text.matrix;
    EXPECT_EQ(m.a, 1.0);
    EXPECT_EQ(m.b, 0.0);
    EXPECT_EQ(m.c, 0.0);
    EXPECT_EQ(m.d, 1.0);
    EXPECT_EQ(m.tx, 0.0);
    EXPECT_EQ(sent.text.path, nullptr);
    EXPECT_EQ(sent.text.placement, 0u);

    // The first character alone, the rest of "Hello ", then "World".
    struct Want {
        uint32_t start, length;
        const char* font;
        uint32_t bits;
        std::string colour;
        double size;
    };
    const Want want[] = {{0, 1, "DejaVu Sans", 0, Rgba(16, 32, 48, 255), 12},
                         {1, 5, "DejaVu Sans", 0, Rgba(16, 32, 48, 255), 12},
                         {6, 5, "DejaVu Serif", 1, Rgba(255, 0, 0, 255), 18}};
    ASSERT_EQ(sent.runs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CRecordingHost::Run& run = sent.runs[i];
        EXPECT_EQ(run.start, want[i].start);
        EXPECT_EQ(run.length, want[i].length);
        EXPECT_EQ(run.font, want[i].font);
        EXPECT_EQ(run.style.styleBits, want[i].bits);
        EXPECT_EQ(CRecordingHost::Color(run.style.color), want[i].colour);
        EXPECT_EQ(run.style.pointSize, want[i].size);
        EXPECT_EQ(run.style.hasStroke, 0);
        EXPECT_EQ(run.style.underline, 0);
        EXPECT_EQ(run.style.leading, 1.0);
        EXPECT_EQ(run.style.leadingMode, 2u);  // the document's mode 0
        EXPECT_EQ(run.style.alignment, 0);
        EXPECT_EQ(run.style.baselineShift, 0.0);
    }
}

// With the option off a text the host can draw as text stays text; a run
// widened twice cannot, and the text arrives as an image of its glyphs in
// the two colours.
TEST_F(TextFileImport, TextOffArrivesAsAnImageOnlyWhenTheHostCannotDrawIt) {
    ASSERT_EQ(Import(TextFileDocument(false), false), 0u);
    EXPECT_EQ(host.Calls("NewText").size(), 1u);
    EXPECT_EQ(host.images.size(), 1u);

    host = CRecordingHost();
    ASSERT_EQ(Import(TextFileDocument(true), false), 0u);
    EXPECT_TRUE(host.flags.empty());
    EXPECT_TRUE(host.Calls("NewText").empty());
    EXPECT_TRUE(host.Calls("AddTextRun").empty());
    const std::vector<std::string> calls = {"SetPageSize 200 100", "NewLayer Words", "NewImage", "AddObject 1",
                                            "ReleaseObject",       "NewImage",       "AddObject 1", "ReleaseObject"};
    EXPECT_EQ(host.calls, calls);
    ExpectBitmapFirst();
    ASSERT_EQ(host.images.size(), 2u);
    const CRecordingHost::Image& image = host.images[1];
    // Placed like the bitmap: (left, 100 - bottom). The glyphs start at the
    // box's top-left; the widened run wraps below the box.
    EXPECT_LT(image.rect[0], image.rect[2]);
    EXPECT_LT(image.rect[1], image.rect[3]);
    EXPECT_EQ(image.matrix.tx, double(image.rect[0]));
    EXPECT_EQ(image.matrix.ty, 100.0 - image.rect[3]);
    const int width = int(image.rect[2] - image.rect[0]);
    int left = 1 << 20, top = 1 << 20, bottom = -(1 << 20);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        if (image.pixels[i] >> 24 != 0) {
            left = std::min(left, int(image.rect[0]) + int(i) % width);
            top = std::min(top, int(image.rect[1]) + int(i) / width);
            bottom = std::max(bottom, int(image.rect[1]) + int(i) / width + 1);
        }
    EXPECT_GE(left, 10);
    EXPECT_GE(top, 20);
    EXPECT_GT(bottom, top);
    // Fully covered pixels carry a run's colour; nothing else is opaque.
    size_t dark = 0, red = 0, other = 0;
    for (uint32_t pixel : image.pixels) {
        if (pixel >> 24 != 0xFF)
            continue;
        if (pixel == 0xFF102030u)
            ++dark;
        else if (pixel == 0xFFFF0000u)
            ++red;
        else
            ++other;
    }
    EXPECT_GT(dark, 0u);
    EXPECT_GT(red, 20u);
    EXPECT_EQ(other, 0u);
}
