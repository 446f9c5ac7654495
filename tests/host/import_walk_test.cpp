/*
 * Runs CLarkspireImport against documents built in memory and compares the calls it makes on a
 * recording host, in order, with the expected list. The fixture swaps the importer's document
 * reader for ImportSource::Read, so the bytes passed in are placeholders and the document comes
 * from ImportSource::Next(), or the read fails when ImportSource::Throws() is set. That reader and
 * source are static state shared by the whole process, so TearDown has to restore them. The tests
 * cover frame and layer selection, coordinate mapping, failures at element, walk and read level,
 * and what the importer still holds once an import ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/database.h"
#include "document/current_document.h"
#include "document/group.h"
#include "framework/geometry/matrix.h"
#include "host/engine.h"
#include "host/larkspire_import.h"
#include "host/import_documents.h"
#include "host/recording_host.h"

namespace {

using Calls = std::vector<std::string>;

// The frame number counts from 1 when single is 0, with 0 selecting every frame, but counts from 0
// when single is 1. So Options(0, 2, 2) picks the second frame, while Options(0, 2, 2, 1) asks for
// a third.
AbImportOptions Options(uint32_t frameMode, uint8_t layersAsLayers, uint32_t frameNumber = 0, uint8_t single = 0) {
    AbImportOptions options{};
    options.singleFrame = single;
    options.layersAsLayers = layersAsLayers;
    options.keepPathsEditable = 1;
    options.keepTextEditable = 1;
    options.frameMode = frameMode;
    options.frameNumber = frameNumber;
    return options;
}

// Holds one importer and one host per test. Tests that import more than once assign a fresh
// CRecordingHost to the member, which clears the recorded calls and switches but keeps the
// address.
class ImportWalk : public ::testing::Test {
protected:
    void SetUp() override { CLarkspireImport::SetDocumentReader(&ImportSource::Read); }
    // The reader is set on the class and not on the importer instance, so leaving it installed
    // would affect later tests in the same process. Clearing Next() also drops the source's
    // reference to the last document.
    void TearDown() override {
        CLarkspireImport::SetDocumentReader(nullptr);
        ImportSource::Next() = nullptr;
        ImportSource::Throws() = false;
    }

    // Hands the document over through the source for the length of one call. A test that needs the
    // source filled afterwards, for a probe or a direct open, must set Next() again itself.
    uint32_t Import(const TRkPtr<CDbDatabase>& document, const AbImportOptions& options) {
        ImportSource::Next() = document;
        const char bytes[] = "document";
        const uint32_t result = importer.ImportMemory(bytes, sizeof bytes, &host, &options);
        ImportSource::Next() = nullptr;
        return result;
    }

    CLarkspireImport importer;
    CRecordingHost host;
};

// The two-frame, two-layer document with one bitmap per layer and frame.
CDocumentBuilder TwoByTwo() {
    // The builder starts with layer L0, so one AddLayer gives two. Each bitmap is 4 by 3 and
    // shifted 10 per layer and per frame: layer 1 in frame 1 gets {10, 10, 14, 13}.
    CDocumentBuilder doc({0, 0, 40, 30}, 2);
    doc.AddLayer("L1");
    for (int32_t frame = 0; frame < 2; ++frame)
        for (int32_t layer = 0; layer < 2; ++layer)
            doc.AddImage(layer, frame, {layer * 10, frame * 10, layer * 10 + 4, frame * 10 + 3});
    return doc;
}

// The calls one successfully imported bitmap produces: the object is created, added, then released
// by the importer.
const Calls kImage = {"NewImage", "AddObject 1", "ReleaseObject"};

Calls Join(std::initializer_list<Calls> parts) {
    Calls out;
    for (const Calls& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace

// In frame mode 0 each frame repeats the page size and then its layers, so the same layer names
// come round again for the second frame.
TEST_F(ImportWalk, OnePageWithLayersAsLayersOpensEachDocumentLayerPerFrame) {
    CDocumentBuilder doc = TwoByTwo();
    EXPECT_EQ(Import(doc.Document(), Options(0, 1)), 0u);
    const Calls page = {"SetPageSize 40 30"};
    EXPECT_EQ(host.calls, Join({page, {"NewLayer L0"}, kImage, {"NewLayer L1"}, kImage, page, {"NewLayer L0"},
                                kImage, {"NewLayer L1"}, kImage}));
    EXPECT_EQ(host.liveObjects, 0);
}

// The layers byte has three outcomes in frame mode 0: 1 opens a host layer per document layer, 0
// opens a single unnamed one before the first page size and shares it between frames, and 2 opens
// none. Frame mode 2 ignores it, as its case passes 1 and still expects no layer.
TEST_F(ImportWalk, LayerOptionsAndFrameSelection) {
    const struct {
        const char* name;
        AbImportOptions options;
        Calls want;
    } kCases[] = {
        {"one unnamed layer, before the page size", Options(0, 0),
         Join({{"NewLayer unnamed", "SetPageSize 40 30"}, kImage, kImage, {"SetPageSize 40 30"}, kImage, kImage})},
        {"layers byte 2 opens no layer", Options(0, 2),
         Join({{"SetPageSize 40 30"}, kImage, kImage, {"SetPageSize 40 30"}, kImage, kImage})},
        {"single frame 0 in one-page mode: first frame, no page size", Options(0, 2, 0, 1), Join({kImage, kImage})},
        {"frame number 2: the second frame only", Options(0, 2, 2), Join({{"SetPageSize 40 30"}, kImage, kImage})},
        {"frame mode 2: no page, layer or size calls", Options(2, 1), Join({kImage, kImage, kImage, kImage})},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CDocumentBuilder doc = TwoByTwo();
        // Without a fresh host the calls of the previous case would still be in the list compared
        // below.
        host = CRecordingHost();
        EXPECT_EQ(Import(doc.Document(), c.options), 0u);
        EXPECT_EQ(host.calls, c.want);
    }
}

// In frame mode 1 a host layer stands for a frame, not for a document layer. The number in a
// made-up name is the frame's 1-based position and not a count of unnamed frames: frame 3 becomes
// "Larkspire 3" although only one unnamed frame precedes it.
TEST_F(ImportWalk, FramesAsPagesNameUnnamedFramesAndSetThePageSizeOnce) {
    CDocumentBuilder doc({0, 0, 40, 30}, 3);
    // The list is shorter than the three frames, so the last frame is unnamed by omission and the
    // first by null.
    doc.NameFrames({nullptr, "B"});
    EXPECT_EQ(Import(doc.Document(), Options(1, 1)), 0u);
    EXPECT_EQ(host.calls, (Calls{"SetPageSize 40 30", "NewLayer Larkspire 1", "NewLayer B", "NewLayer Larkspire 3"}));
}

TEST_F(ImportWalk, HiddenLayersAndTheWebLayerAreNotWalked) {
    CDocumentBuilder doc = TwoByTwo();
    // Visibility is kept per frame. Layer 1 is hidden in the second frame only, which leaves L0
    // and L1 on the first page, L0 on the second, and three bitmaps instead of four.
    doc.Layer(1).SetVisibleInFrame(1, 0);
    EXPECT_EQ(Import(doc.Document(), Options(0, 1)), 0u);
    EXPECT_EQ(host.Calls("NewLayer"), (Calls{"NewLayer L0", "NewLayer L1", "NewLayer L0"}));
    EXPECT_EQ(host.images.size(), 3u);
}

// A selection with no matching frame gives result 2 and flag 2. The page size has already been
// sent by then, except with a single frame, which sends none.
TEST_F(ImportWalk, SelectionOutsideTheDocumentFailsAfterThePageSize) {
    const struct {
        const char* name;
        int32_t frames;
        AbImportOptions options;
        Calls want;
    } kCases[] = {
        {"frame number past the count", 2, Options(0, 2, 3), {"SetPageSize 40 30", "SetFailureFlag 2"}},
        {"0-based single frame past the count", 2, Options(0, 2, 2, 1), {"SetFailureFlag 2"}},
        {"no frames", 0, Options(1, 1), {"SetPageSize 40 30", "SetFailureFlag 2"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CDocumentBuilder doc({0, 0, 40, 30}, 1);
        // Overrides the builder's single frame, so that both 2 and 0 frames can be tried with the
        // same setup.
        doc.root->SetFrameCount(c.frames);
        host = CRecordingHost();
        EXPECT_EQ(Import(doc.Document(), c.options), 2u);
        EXPECT_EQ(host.calls, c.want);
    }
}

// The mapping set up by an import stays usable after it returns, which is why MapPoint and
// MakeHostMatrix can be queried here.
TEST_F(ImportWalk, CoordinatesFlipAboutTheCanvasAndFollowTheHostsOrigin) {
    CDocumentBuilder doc({0, 0, 400, 300}, 1);
    EXPECT_EQ(Import(doc.Document(), Options(2, 1)), 0u);
    EXPECT_FLOAT_EQ(importer.MapPoint({0, 0}).x, 0.0f);
    EXPECT_FLOAT_EQ(importer.MapPoint({0, 0}).y, 300.0f);

    // The document's y runs down and the host's runs up, yet d is expected to be 1, because the
    // object is first mirrored about its rectangle's centre line. For y from 20 to 60 that line is
    // 40, so y becomes 80 - y, and the flip gives 300 - (80 - y) = y + 220.
    const CAmbrelMatrix m = importer.MakeHostMatrix(CMatrix3x3(), {10, 20, 30, 60});
    const double want[6] = {1, 0, 0, 1, 0, 220};
    const double got[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(got[i], want[i]) << i;

    host.movesOrigin = true;
    host.origin[0] = 36;
    host.origin[1] = 36;
    // Frame mode 0 is used this time because it makes the SetPageSize call that mode 2 omits. The
    // origin is added after the flip: (0, 0) goes to (0 + 36, 300 - 0 + 36) = (36, 336).
    EXPECT_EQ(Import(doc.Document(), Options(0, 1)), 0u);
    const struct {
        FPoint in, out;
    } kPoints[] = {{{0, 0}, {36, 336}}, {{0, 300}, {36, 36}}, {{400, 0}, {436, 336}}};
    for (const auto& p : kPoints) {
        EXPECT_FLOAT_EQ(importer.MapPoint(p.in).x, p.out.x);
        EXPECT_FLOAT_EQ(importer.MapPoint(p.in).y, p.out.y);
    }
}

TEST_F(ImportWalk, HostMatrixOfATransformedObject) {
    // A canvas offset from the origin: flip base 20 + 120 = 140, offsets
    // (-10, -20). Scale 2 in x, then move by (5, 7): the object's point
    // (x, y) lands at (2x + 5, y + 7) in the document, so at
    // (2x + 5 - 10, 140 - (y + 7) - 20) on the host. The mirror about the
    // rectangle's centre line (y = 40) comes first: y' = 80 - y, so the
    // host sees (2x - 5, 33 + y) for (x, y); a = 2, d = 1, tx = -5, ty = 33.
    CDocumentBuilder doc({10, 20, 110, 120}, 1);
    EXPECT_EQ(Import(doc.Document(), Options(2, 1)), 0u);
    // The translation sits in the third row, so points multiply as row vectors.
    CMatrix3x3 transform(2, 0, 0, 0, 1, 0, 5, 7, 1);
    const CAmbrelMatrix m = importer.MakeHostMatrix(transform, {10, 20, 30, 60});
    const double want[6] = {2, 0, 0, 1, -5, 33};
    const double got[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(got[i], want[i]) << i;
}

TEST_F(ImportWalk, BitmapsArriveWithTheirPixelsAtTheirBounds) {
    CDocumentBuilder doc({0, 0, 100, 100}, 1);
    doc.AddImage(0, 0, {5, 5, 15, 15});
    EXPECT_EQ(Import(doc.Document(), Options(2, 1)), 0u);
    ASSERT_EQ(host.images.size(), 1u);
    const CRecordingHost::Image& image = host.images[0];
    EXPECT_EQ(std::vector<float>(image.rect, image.rect + 4), (std::vector<float>{5, 5, 15, 15}));
    // The translation is the host position of the bitmap's lower left corner: left edge 5, and
    // bottom edge 15 flipped in a canvas 100 high, 100 - 15 = 85. The pixel rows are not flipped;
    // row 0 below is document row 5, the top of the bitmap.
    const double want[6] = {1, 0, 0, 1, 5, 85};
    const double got[6] = {image.matrix.a, image.matrix.b, image.matrix.c,
                           image.matrix.d, image.matrix.tx, image.matrix.ty};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(got[i], want[i]) << i;
    ASSERT_EQ(image.pixels.size(), 100u);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(image.pixels[size_t(y * 10 + x)], CDocumentBuilder::Pattern(x + 5, y + 5)) << x << "," << y;
}

// A failing element raises flag 1, but the import still returns 0. The flag alone tells the host
// that something was left out.
TEST_F(ImportWalk, AnElementThatCannotGoFailsAloneAndTheWalkGoesOn) {
    CDocumentBuilder doc({0, 0, 100, 100}, 1);
    doc.AddImage(0, 0, {0, 0, 2, 2});
    doc.Layer(0).GetCel(0)->InsertChildAt(CDbGroup::Create(), CDbElement::kAppendIndex);
    doc.AddImage(0, 0, {4, 4, 6, 6});
    host.answerNullImages = true;
    EXPECT_EQ(Import(doc.Document(), Options(2, 1)), 0u);
    // The empty group between them still arrives as a group.
    EXPECT_EQ(host.calls, (Calls{"NewImage", "SetFailureFlag 1", "OpenGroup", "CloseGroup", "AddObject 1",
                                 "ReleaseObject", "NewImage", "SetFailureFlag 1"}));
    EXPECT_EQ(host.liveObjects, 0);
}

TEST_F(ImportWalk, AHostThatThrowsFromAddObjectStillGetsItsObjectBack) {
    CDocumentBuilder doc({0, 0, 100, 100}, 1);
    doc.AddImage(0, 0, {0, 0, 2, 2});
    doc.AddImage(0, 0, {4, 4, 6, 6});
    host.throwOnAdd = true;
    EXPECT_EQ(Import(doc.Document(), Options(2, 1)), 0u);
    // The release comes before the flag because the object is given back while the exception
    // unwinds, and the failure is reported only once it has been caught.
    const Calls once = {"NewImage", "AddObject 1", "ReleaseObject", "SetFailureFlag 1"};
    EXPECT_EQ(host.calls, Join({once, once}));
    EXPECT_EQ(host.liveObjects, 0);
}

TEST_F(ImportWalk, AHostThatThrowsFromReleaseObjectFailsThatElementOnly) {
    CDocumentBuilder doc({0, 0, 100, 100}, 1);
    doc.AddImage(0, 0, {0, 0, 2, 2});
    doc.AddImage(0, 0, {4, 4, 6, 6});
    host.throwOnRelease = true;
    EXPECT_EQ(Import(doc.Document(), Options(2, 1)), 0u);
    const Calls once = {"NewImage", "AddObject 1", "ReleaseObject", "SetFailureFlag 1"};
    EXPECT_EQ(host.calls, Join({once, once}));
    EXPECT_EQ(host.liveObjects, 0);
    // Both throwing: the release while unwinding is still made, once.
    host = CRecordingHost();
    // An exception escaping a destructor during unwinding would end the process, so the one thrown
    // by the release has to be contained. The call list stays the same as with a single throw.
    host.throwOnAdd = host.throwOnRelease = true;
    EXPECT_EQ(Import(doc.Document(), Options(2, 1)), 0u);
    EXPECT_EQ(host.calls, Join({once, once}));
    EXPECT_EQ(host.liveObjects, 0);
}

TEST_F(ImportWalk, AWalkFailureReportsFlagOneAndTheFailureResult) {
    CDocumentBuilder doc = TwoByTwo();
    // Throws an int, so a handler for std::exception alone would miss it. The host records the
    // call before the hook runs, hence "NewLayer L0" in the list. Unlike an element failure, this
    // stops the walk and gives result 2.
    host.onNewLayer = [] { throw 7; };
    EXPECT_EQ(Import(doc.Document(), Options(0, 1)), 2u);
    EXPECT_EQ(host.calls, (Calls{"SetPageSize 40 30", "NewLayer L0", "SetFailureFlag 1"}));
}

// Flag 2 marks a failure to get at the document or frame, flag 1 a failure while walking it. Here
// nothing reaches the host before the flag.
TEST_F(ImportWalk, AFailedReadReportsFlagTwoOnce) {
    ImportSource::Throws() = true;
    const AbImportOptions options = Options(0, 1);
    const char bytes[] = "x";
    EXPECT_EQ(importer.ImportMemory(bytes, 1, &host, &options), 2u);
    EXPECT_EQ(host.calls, (Calls{"SetFailureFlag 2"}));
}

TEST_F(ImportWalk, NoDocumentIsHeldAfterwardsAndTheEnginesDocumentIsPutBack) {
    UEngine::EnsureEngine();
    CDocumentBuilder other({0, 0, 4, 4}, 1);
    const TRkPtr<CDbDatabase> found = other.Document();
    // Only the UEngine side is set here, but both engines are checked after each import, once for
    // a walk that completes and once for one that throws.
    UEngine::GetEngine()->SetCurrentDocument(found);
    CDocumentBuilder doc = TwoByTwo();
    for (const bool walkFails : {false, true}) {
        host = CRecordingHost();
        if (walkFails)
            host.onNewLayer = [] { throw 1; };
        Import(doc.Document(), Options(0, 1));
        EXPECT_FALSE(importer.HoldsDocument());
        EXPECT_EQ(UEngine::GetEngine()->GetCurrentDocument().Get(), found.Get());
        EXPECT_EQ(UDbEngine::GetCurrentDocument().Get(), found.Get());
    }
    UEngine::ReleaseEngine();
}

// The host given to an import may be gone once the import returns; a direct
// open afterwards has no host to report to, whichever way the import ended.
TEST_F(ImportWalk, TheHostIsForgottenWhenTheImportEnds) {
    CDocumentBuilder doc = TwoByTwo();
    const struct {
        const char* why;
        bool readFails;
        bool walkThrows;
        uint32_t result;
    } kCases[] = {{"completed", false, false, 0u}, {"read failed", true, false, 2u}, {"walk threw", false, true, 2u}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        host = CRecordingHost();
        if (c.walkThrows)
            host.onNewLayer = [] { throw 3; };
        ImportSource::Throws() = c.readFails;
        EXPECT_EQ(Import(doc.Document(), Options(0, 1)), c.result);
        ImportSource::Throws() = false;
        ASSERT_FALSE(host.calls.empty());
        // Emptied so that any call made by the direct opens below would show up.
        host.calls.clear();

        ImportSource::Next() = doc.Document();
        EXPECT_FALSE(importer.OpenMemory("x", 1));
        EXPECT_FALSE(importer.OpenFile(u"/nonexistent/document.png"));
        EXPECT_FALSE(importer.OpenMemory(nullptr, 0));
        ImportSource::Next() = nullptr;
        EXPECT_TRUE(host.calls.empty());
        EXPECT_FALSE(importer.HoldsDocument());
    }
}

TEST_F(ImportWalk, ImportOptionsAreCopiedFromTheBlock) {
    // The block as a host lays it out, deliberately unaligned.
    alignas(8) uint8_t raw[17] = {};
    // The 9s belong to none of the fields checked below, so a copy that read the wrong byte would
    // show. The 32-bit values are stored low byte first: 5, 0, 0, 0 reads as frame number 5.
    const uint8_t block[16] = {1, 9, 2, 0, 1, 9, 9, 9, 2, 0, 0, 0, 5, 0, 0, 0};
    std::memcpy(raw + 1, block, 16);
    CDocumentBuilder doc({0, 0, 4, 4}, 1);
    ImportSource::Next() = doc.Document();
    importer.ImportMemory("x", 1, &host, reinterpret_cast<const AbImportOptions*>(raw + 1));
    // The settings are static and can still be read after the import has ended.
    const AbImportSettings& s = CLarkspireImport::GetSettings();
    EXPECT_EQ(s.singleFrame, 1);
    EXPECT_EQ(s.layersAsLayers, 2);
    EXPECT_EQ(s.keepPathsEditable, 0);
    EXPECT_EQ(s.keepTextEditable, 1);
    EXPECT_EQ(s.frameMode, 2u);
    EXPECT_EQ(s.frameNumber, 5u);
}

TEST_F(ImportWalk, NullArgumentsAnswerWithoutTouchingTheHost) {
    const AbImportOptions options = Options(0, 1);
    // ImportFile takes a pointer to the path pointer, so null is possible at two levels and both
    // are tried.
    const char* nullPath = nullptr;
    EXPECT_EQ(importer.ImportFile(nullptr, &host, &options), 2u);
    EXPECT_EQ(importer.ImportFile(&nullPath, &host, &options), 2u);
    EXPECT_EQ(importer.ImportMemory(nullptr, 4, &host, &options), 2u);
    const char* path = "/nonexistent";
    EXPECT_EQ(importer.ImportFile(&path, nullptr, &options), 2u);
    EXPECT_EQ(importer.ImportFile(&path, &host, nullptr), 2u);
    EXPECT_TRUE(host.calls.empty());
    // Starts at 7 so that the zero afterwards proves the probe writes the count even when it
    // fails.
    uint32_t count = 7;
    EXPECT_FALSE(importer.ProbeFile(nullptr, &count));
    EXPECT_EQ(count, 0u);
    count = 7;
    EXPECT_FALSE(importer.ProbeMemory(nullptr, 3, &count));
    EXPECT_EQ(count, 0u);
}

// Probing goes through the same installed reader as importing. The second probe starts with count
// still at 3, so a failed read must reset it to 0.
TEST_F(ImportWalk, ProbesAnswerTheFrameCount) {
    CDocumentBuilder doc({0, 0, 4, 4}, 3);
    ImportSource::Next() = doc.Document();
    uint32_t count = 0;
    EXPECT_TRUE(importer.ProbeMemory("x", 1, &count));
    EXPECT_EQ(count, 3u);
    ImportSource::Throws() = true;
    EXPECT_FALSE(importer.ProbeMemory("x", 1, &count));
    EXPECT_EQ(count, 0u);
}
