/*
 * Feeds small PNGs built in memory to the importer and compares the calls it makes on a recording
 * host, the pixels it hands over and the size of the string table with what is expected. The
 * fixture takes hold of the engine before a test body runs and gives it back afterwards. The
 * importer and the host live as long as one test, so the tests that import in a loop replace the
 * host each round to start with an empty call list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/engine.h"
#include "host/larkspire_import.h"
#include "framework/core/interned_string.h"
#include "host/recording_host.h"
#include "support/png_fixture_writer.h"

// The importer over the library's own reader: a PNG without the editor's
// private chunks, written by the fixture writer.

namespace {

// Gives each position of the small test pictures its own opaque value, so a swapped axis or
// shifted row shows. Pixel (2, 3) is 0xFF122705: 2 * 9 = 0x12, 3 * 13 = 0x27, 2 + 3 = 5. The
// fields stay apart while x is at most 28 and y at most 19.
uint32_t Colour(uint32_t x, uint32_t y) { return 0xFF000000u | (x * 9) << 16 | (y * 13) << 8 | ((x + y) & 0xFF); }

class PlainPngImport : public ::testing::Test {
protected:
    void SetUp() override { UEngine::EnsureEngine(); }
    void TearDown() override { UEngine::ReleaseEngine(); }
    CLarkspireImport importer;
    CRecordingHost host;
};

}  // namespace

TEST_F(PlainPngImport, ProbingFindsNoLayeredDocumentButTheImportGivesOneBitmapLayer) {
    const CPngFixtureWriter::Bytes png = CPngFixtureWriter::Rgba(7, 5, Colour).Write();
    // Starts at a value other than 0, so the check below proves that the probe wrote the count.
    uint32_t count = 9;
    EXPECT_FALSE(importer.ProbeMemory(png.data(), uint32_t(png.size()), &count));
    EXPECT_EQ(count, 0u);

    AbImportOptions options{};
    options.layersAsLayers = 1;
    options.frameMode = 0;
    EXPECT_EQ(importer.ImportMemory(png.data(), uint32_t(png.size()), &host, &options), 0u);
    // The page first, then the picture's layer with the one image in it.
    ASSERT_GE(host.calls.size(), 5u);
    EXPECT_EQ(host.calls[0], "SetPageSize 7 5");
    // The size check above keeps these four calls clear of calls[0]. Calls between the page and
    // the tail are not compared.
    const std::vector<std::string> tail(host.calls.end() - 4, host.calls.end());
    EXPECT_EQ(tail[0].rfind("NewLayer ", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(tail.begin() + 1, tail.end()),
              (std::vector<std::string>{"NewImage", "AddObject 1", "ReleaseObject"}));
    EXPECT_TRUE(host.flags.empty());
    ASSERT_EQ(host.images.size(), 1u);
    ASSERT_EQ(host.images[0].pixels.size(), 35u);
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 7; ++x)
            EXPECT_EQ(host.images[0].pixels[y * 7 + x], Colour(x, y)) << x << "," << y;
    EXPECT_FALSE(importer.HoldsDocument());
    EXPECT_EQ(UEngine::GetEngine()->GetCurrentDocument(), nullptr);
}

TEST_F(PlainPngImport, DataThatIsNoPngFailsTheReadOnce) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } kCases[] = {
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
        {"cut after the signature", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}},
        {"empty", {}},
    };
    AbImportOptions options{};
    options.frameMode = 1;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        host = CRecordingHost();
        const uint8_t none = 0;
        // data() of an empty vector may be null, so the empty case passes the address of a real
        // byte with a size of 0.
        const uint8_t* data = c.bytes.empty() ? &none : c.bytes.data();
        EXPECT_EQ(importer.ImportMemory(data, uint32_t(c.bytes.size()), &host, &options), 2u);
        EXPECT_EQ(host.calls, (std::vector<std::string>{"SetFailureFlag 2"}));
        uint32_t count = 4;
        EXPECT_FALSE(importer.ProbeMemory(data, uint32_t(c.bytes.size()), &count));
        EXPECT_EQ(count, 0u);
    }
}

// Each import interns the texts of its document; the table lets them go with
// the document, so a host importing one document after another does not grow
// it. The first import, of a document with other texts, builds whatever the
// import keeps for good.
TEST_F(PlainPngImport, ImportsLeaveTheStringTableAsTheyFoundIt) {
    // The tag goes into the texts and into one keyword, so two tags give documents whose tagged
    // strings differ.
    const auto withTexts = [](const std::string& tag) {
        CPngFixtureWriter writer = CPngFixtureWriter::Rgba(3, 2, Colour);
        writer.textsBefore = {{"Title", "A title " + tag}, {"Comment", "Seen once: " + tag}};
        writer.textsAfter = {{"Note " + tag, "after the picture " + tag}};
        return writer.Write();
    };
    AbImportOptions options{};
    options.frameMode = 1;
    const CPngFixtureWriter::Bytes warm = withTexts("to warm up");
    ASSERT_EQ(importer.ImportMemory(warm.data(), uint32_t(warm.size()), &host, &options), 0u);
    const CRkStringFactory& table = CRkStringFactory::GetInstance();
    // Taken after the warm-up import, because strings kept for good would otherwise count as
    // growth in the first round.
    const int32_t before = table.GetEntryCount();
    const CPngFixtureWriter::Bytes png = withTexts("of the document read many times");
    for (int i = 0; i < 20; ++i) {
        host = CRecordingHost();
        ASSERT_EQ(importer.ImportMemory(png.data(), uint32_t(png.size()), &host, &options), 0u);
        EXPECT_EQ(table.GetEntryCount(), before) << "import " << i;
        uint32_t frames = 0;
        importer.ProbeMemory(png.data(), uint32_t(png.size()), &frames);
        EXPECT_EQ(table.GetEntryCount(), before) << "probe " << i;
    }
}
