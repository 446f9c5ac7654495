/*
 * Writes layered documents to memory with the fixture writer and imports them through the
 * library's own reader, checking the layers, groups and pixels that reach a recording host. No
 * reader is substituted here, so the engine is set up before each test and released after it. The
 * last test cuts the object stream in half and expects the read to fail before any bitmap arrives.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/engine.h"
#include "host/larkspire_import.h"
#include "host/recording_host.h"
#include "support/layered_document_writer.h"

// The importer over the library's own reader: layered documents written by
// the fixture writer, imported one host layer per document layer.

namespace {

// Gives each pixel a value that depends on its position, so shifted or swapped rows are noticed.
// From x = 24 on, x * 11 exceeds 255 and spills into the top byte (24 * 11 = 264), which does no
// harm because whole words are compared.
uint32_t Pattern(int32_t x, int32_t y) { return 0x80000000u | uint32_t(x * 11) << 16 | uint32_t(y * 7) << 8 | 0x33; }

// Builds a layer with a single cel, which makes a document of such layers one frame long.
FixtureLayer LayerOf(const char16_t* name, std::vector<FixtureElement> elements) {
    FixtureLayer layer;
    layer.name = name;
    layer.cels.push_back(FixtureCel{std::move(elements), false, std::nullopt});
    return layer;
}

class LayeredImport : public ::testing::Test {
protected:
    void SetUp() override { UEngine::EnsureEngine(); }
    void TearDown() override { UEngine::ReleaseEngine(); }
    uint32_t Import(const FixtureDocument& document) {
        // Kept in a member so the bytes outlive the import. Each call overwrites the previous
        // file.
        file = CLayeredDocumentWriter().File(document);
        AbImportOptions options{};
        options.layersAsLayers = 1;
        options.frameMode = 0;
        return importer.ImportMemory(file.data(), uint32_t(file.size()), &host, &options);
    }
    CLarkspireImport importer;
    CRecordingHost host;
    std::vector<uint8_t> file;
};

}  // namespace

TEST_F(LayeredImport, EachLayerBecomesAHostLayerWithItsBitmaps) {
    FixtureDocument document;
    document.width = 40;
    document.height = 30;
    const auto a = FixtureElement::Bitmap(2, 3, 5, 4, Pattern);
    // Reaches past the right edge of the 40-wide canvas, and its pixels are still expected whole,
    // not cropped.
    const auto b = FixtureElement::Bitmap(10, 1, 130, 2, Pattern);
    const auto c = FixtureElement::Bitmap(0, 0, 1, 1, Pattern);
    document.layers = {LayerOf(u"One", {a}), LayerOf(u"Two", {b, c})};
    uint32_t frames = 0;
    const auto probe = CLayeredDocumentWriter().File(document);
    EXPECT_TRUE(importer.ProbeMemory(probe.data(), uint32_t(probe.size()), &frames));
    EXPECT_EQ(frames, 1u);

    ASSERT_EQ(Import(document), 0u);
    EXPECT_TRUE(host.flags.empty());
    EXPECT_EQ(host.Calls("NewLayer"), (std::vector<std::string>{"NewLayer One", "NewLayer Two"}));
    // Elements go to the host bottom first: in "Two", c lies below b.
    const FixtureElement* order[] = {&a, &c, &b};
    ASSERT_EQ(host.images.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const FixtureElement& want = *order[i];
        EXPECT_EQ(host.images[i].rect[0], float(want.left));
        EXPECT_EQ(host.images[i].rect[1], float(want.top));
        EXPECT_EQ(host.images[i].pixels, want.pixels);
    }
}

// A group arrives as a host group around its bitmap; no flag.
TEST_F(LayeredImport, GroupsArriveAsHostGroups) {
    FixtureDocument document;
    const auto a = FixtureElement::Bitmap(0, 0, 2, 2, Pattern);
    const auto b = FixtureElement::Bitmap(0, 0, 1, 1, Pattern);
    document.layers = {LayerOf(u"One", {a, FixtureElement::Group({b})})};
    ASSERT_EQ(Import(document), 0u);
    EXPECT_TRUE(host.flags.empty());
    EXPECT_EQ(host.Calls("OpenGroup").size(), 1u);
    EXPECT_EQ(host.Calls("CloseGroup").size(), 1u);
    ASSERT_EQ(host.images.size(), 2u);
    EXPECT_EQ(host.liveObjects, 0);
}

TEST_F(LayeredImport, DamagedDocumentFailsTheRead) {
    FixtureDocument document;
    document.layers = {LayerOf(u"One", {FixtureElement::Bitmap(0, 0, 2, 2, Pattern)})};
    file = CLayeredDocumentWriter().File(document);
    // The stream cut: the file is patched to carry half of it.
    for (const auto& span : CPngFixtureWriter::Chunks(file))
        if (span.type == "vkBS") {
            CObjectStreamWriter::Bytes stream = CLayeredDocumentWriter().Stream(document);
            stream.resize(stream.size() / 2);
            // The shortened stream is compressed again and put back as a proper chunk, so the
            // damage lies in the object stream and not in the file around it.
            file = CPngFixtureWriter::PatchChunk(file, "vkBS", CPngFixtureWriter::Deflate(stream));
        }
    AbImportOptions options{};
    options.frameMode = 0;
    // Calls the importer directly because the fixture's Import would write a fresh, undamaged file
    // over the patched one.
    EXPECT_EQ(importer.ImportMemory(file.data(), uint32_t(file.size()), &host, &options), 2u);
    EXPECT_EQ(host.flags, (std::vector<uint32_t>{2}));
    EXPECT_TRUE(host.images.empty());
}
