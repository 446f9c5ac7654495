// A layered document of editable shapes, written by the fixture writer and
// read by the library's reader, imported into a recording host: every call
// with its points, matrices and colours, worked by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/engine.h"
#include "host/larkspire_import.h"
#include "host/recording_host.h"
#include "support/vector_sample_document.h"

namespace {

using Trace = std::vector<std::string>;

class VectorImport : public ::testing::Test {
protected:
    void SetUp() override { UEngine::EnsureEngine(); }
    void TearDown() override { UEngine::ReleaseEngine(); }
    uint32_t Import(const FixtureDocument& document, uint8_t keepPaths) {
        file = CLayeredDocumentWriter().File(document);
        AbImportOptions options{};
        options.layersAsLayers = 1;
        options.frameMode = 0;
        options.keepPathsEditable = keepPaths;
        options.keepTextEditable = 1;
        // The host puts the canvas's bottom-left corner at its origin: a
        // document point (x, y) arrives as (x, 100 - y).
        host.movesOrigin = true;
        return importer.ImportMemory(file.data(), uint32_t(file.size()), &host, &options);
    }
    CLarkspireImport importer;
    CRecordingHost host;
    std::vector<uint8_t> file;
};

}  // namespace

TEST_F(VectorImport, ShapesArriveWithTheirPointsMatricesAndColours) {
    ASSERT_EQ(Import(MakeVectorSampleDocument(), 1), 0u);
    EXPECT_TRUE(host.flags.empty());
    const Trace want = {
        "SetPageSize 200 100",
        "NewLayer Shapes",
        // Bottom first: the patterned square, its pattern not a fill the
        // host takes, so the grey under it.
        "#1 NewPath closed=1",
        "#1.AddPoint {160,40,160,40,160,40}",
        "#1.AddPoint {190,40,190,40,190,40}",
        "#1.AddPoint {190,10,190,10,190,10}",
        "#1.AddPoint {160,10,160,10,160,10}",
        "#1.SetFillColor 128,128,128,255",
        "AddObject #1 1",
        "ReleaseObject #1",
        // The rectangle: radius min(40, 40) / 2 x 0.5 = 10; mirrored about
        // y = 30, then flipped about 100: y' = y + 40.
        "#2 NewRoundedRect rect={100,10,140,50} radii={10,10} matrix={1,0,0,1,0,40}",
        "#2.SetStroke 3 0,0,255,255 flag=1",
        "#2.SetFillColor 0,255,0,255",
        "AddObject #2 1",
        "ReleaseObject #2",
        // The ellipse: handles 20 x 0.5523 = 11.0457 and 10 x 0.5523 =
        // 5.5228 along the tangents (100 - float(24.4772) is the float
        // 75.52285, printed 75.5229). Bounds {20, 20, 60, 40}: start (0, 1),
        // first length 40 / 40 along 0 degrees (sent as 360), second 20 / 20
        // along 90 (sent as 270).
        "#3 NewPath closed=1",
        "#3.AddPoint {60,70,60,75.5229,60,64.4772}",
        "#3.AddPoint {40,60,51.0457,60,28.9543,60}",
        "#3.AddPoint {20,70,20,64.4772,20,75.5229}",
        "#3.AddPoint {40,80,28.9543,80,51.0457,80}",
        "#3.SetGradientFill type=1 n=2 0,0,0,255@0 255,255,255,255@1 geometry={0,1,360,1,270,1} repeat=0",
        "AddObject #3 1",
        "ReleaseObject #3",
        // The group, its polyline below the square.
        "#4 OpenGroup clip=0",
        "#5 NewPath closed=0",
        "#5.AddPoint {40,40,40,40,40,40}",
        "#5.AddPoint {60,20,60,20,60,20}",
        "#5.AddPoint {80,40,80,40,80,40}",
        "#5.SetStroke 2 0,0,255,255 flag=1",
        "AddObject #5 1",
        "ReleaseObject #5",
        "#6 NewPath closed=1",
        "#6.AddPoint {10,40,10,40,10,40}",
        "#6.AddPoint {30,40,30,40,30,40}",
        "#6.AddPoint {30,20,30,20,30,20}",
        "#6.AddPoint {10,20,10,20,10,20}",
        "#6.SetFillColor 255,0,0,255",
        "AddObject #6 1",
        "ReleaseObject #6",
        "CloseGroup",
        "AddObject #4 1",
        "ReleaseObject #4",
        // The symbol, defined at its first instance: the master's square in
        // the master's own coordinates; the instance moves it by (150, 20),
        // flipped: ty = 100 - 20 = 80.
        "#7 OpenSymbol Star",
        "#8 OpenGroup clip=0",
        "#9 NewPath closed=1",
        "#9.AddPoint {0,100,0,100,0,100}",
        "#9.AddPoint {10,100,10,100,10,100}",
        "#9.AddPoint {10,90,10,90,10,90}",
        "#9.AddPoint {0,90,0,90,0,90}",
        "#9.SetFillColor 51,102,153,255",
        "AddObject #9 1",
        "ReleaseObject #9",
        "CloseGroup",
        "AddObject #8 1",
        "ReleaseObject #8",
        "CloseSymbol",
        "#10 NewInstance symbol=7 matrix={1,0,0,1,150,80}",
        "AddObject #10 1",
        "ReleaseObject #10",
    };
    EXPECT_EQ(host.trace, want);
    EXPECT_EQ(host.liveObjects, 0);
}

// Without editable paths a pattern fill is drawn; everything else the host
// takes stays editable.
TEST_F(VectorImport, WithoutEditablePathsThePatternIsDrawn) {
    ASSERT_EQ(Import(MakeVectorSampleDocument(), 0), 0u);
    EXPECT_TRUE(host.flags.empty());
    ASSERT_EQ(host.images.size(), 1u);
    // The square (160, 60)-(190, 90) as a bitmap: its bottom-left at host
    // (160, 10).
    EXPECT_EQ(host.trace[2], "#1 NewImage rect={160,60,190,90} matrix={1,0,0,1,160,10}");
    EXPECT_EQ(host.Calls("NewRoundedRect").size(), 1u);
    EXPECT_EQ(host.Calls("NewInstance").size(), 1u);
    EXPECT_EQ(host.Calls("NewPath").size(), 4u);
    EXPECT_EQ(host.liveObjects, 0);
}
