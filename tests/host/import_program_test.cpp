#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "framework/temp_folder.h"
#include "host/text_file_document.h"
#include "support/png_decode.h"
#include "support/png_fixture_writer.h"
#include "support/program_run.h"
#include "support/sample_document.h"

// larkspire-import run as a user runs it: its layered sample and a plain PNG
// imported, the images the host received decoded by libpng.

namespace {

std::string RunProgram(const std::string& arguments, int& status) {
    const std::string command = std::string(LARKSPIRE_IMPORT_PROGRAM) + " " + arguments + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    status = pclose(pipe);
    return output;
}

ProgramRun RunProgramSplit(const CTestFolder& folder, const std::string& arguments) {
    return RunProgram(LARKSPIRE_IMPORT_PROGRAM, folder, arguments);
}

std::string Bytes(const CPngFixtureWriter::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

bool Exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

}  // namespace

// The sample's three layers arrive as three host layers, each with its one
// bitmap, whose pixels are the ones the fixture writer stored.
TEST(ImportProgram, TheLayeredSampleArrivesLayerByLayer) {
    CTestFolder folder;
    int status = 0;
    const std::string output = RunProgram("--frame-mode 0 --out " + folder.Path().string(), status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("layered, 1 frame(s)"), std::string::npos) << output;
    // The host leaves the page pair alone, so the canvas's bottom-left corner
    // lands at (64, 48): tx = left + 64, ty = 48 - bottom + 48.
    const char* const kExpected[] = {
        "SetPageSize 64 x 48",
        "NewLayer \"Sky\"",
        "NewImage rect={0,0,64,48} matrix={1,0,0,1,64,48} -> image-1.png",
        "NewLayer \"Sun\"",
        "NewImage rect={28,8,52,32} matrix={1,0,0,1,92,64} -> image-2.png",
        "NewLayer \"Edge\"",
        "NewImage rect={0,0,3,48} matrix={1,0,0,1,64,48} -> image-3.png",
    };
    size_t at = 0;
    for (const char* line : kExpected) {
        const size_t found = output.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << output;
        at = found;
    }
    EXPECT_EQ(output.find("SetFailureFlag"), std::string::npos) << output;

    const FixtureDocument sample = MakeSampleDocument();
    for (size_t i = 0; i < sample.layers.size(); ++i) {
        SCOPED_TRACE(i);
        const FixtureElement& bitmap = sample.layers[i].cels[0].elements[0];
        Decoded received;
        ASSERT_TRUE(Decode(folder.Path().string() + "/image-" + std::to_string(i + 1) + ".png", received));
        ASSERT_EQ(received.width, uint32_t(bitmap.width));
        ASSERT_EQ(received.height, uint32_t(bitmap.height));
        std::vector<uint8_t> want;
        for (uint32_t argb : bitmap.pixels)
            want.insert(want.end(), {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)});
        EXPECT_TRUE(received.rgba == want);
    }
}

// A plain PNG arrives as one image with its pixels.
TEST(ImportProgram, APlainPngArrivesAsOneImage) {
    CTestFolder folder;
    const std::string path = folder.Path().string() + "/plain.png";
    const auto png = CPngFixtureWriter::Rgba(5, 4, [](uint32_t x, uint32_t y) { return 0xFF000000u | x << 16 | y; }).Write();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
    int status = 0;
    const std::string output = RunProgram("--frame-mode 0 --out " + folder.Path().string() + " " + path, status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("not a layered document"), std::string::npos) << output;
    EXPECT_NE(output.find("NewImage rect={0,0,5,4} matrix={1,0,0,1,5,4} -> image-1.png"), std::string::npos) << output;
    Decoded sample, received;
    ASSERT_TRUE(Decode(path, sample));
    ASSERT_TRUE(Decode(folder.Path().string() + "/image-1.png", received));
    EXPECT_TRUE(received.rgba == sample.rgba);
}

TEST(ImportProgram, HelpSaysWhatTheProgramDoes) {
    int status = 0;
    const std::string help = RunProgram("--help", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(help.find("usage: larkspire-import"), std::string::npos);
    EXPECT_NE(help.find("gAMA"), std::string::npos);
    EXPECT_NE(help.find("Exit status"), std::string::npos);
}

// What a user meets: each failure is one line on stderr naming its cause,
// with a non-zero status; a run that fails leaves no output folder it made.
TEST(ImportProgram, FailuresNameTheirCauseAndStatus) {
    CTestFolder folder;
    const std::string plain = folder.WriteFile(
        "plain.png", Bytes(CPngFixtureWriter::Rgba(4, 3, [](uint32_t x, uint32_t y) { return 0xFF000000u | x << 16 | y; })
                           .Write()));
    const std::string whole = Bytes(CPngFixtureWriter::Rgba(40, 30, [](uint32_t x, uint32_t y) {
                                        return 0xFF000000u | (x * 6) << 16 | (y * 7) << 8 | ((x * y) & 0xFF);
                                    }).Write());
    folder.WriteFile("cut.png", whole.substr(0, whole.size() - 40));
    folder.WriteFile("gif.png", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13));
    folder.WriteFile("garbage.png", std::string("\x89PNG\r\n\x1a\n", 8) + "not a chunk at all");
    folder.WriteFile("blocker", "a file where a folder should go");
    std::filesystem::create_directories(folder.Child("taken/image-1.png"));
    std::filesystem::create_directories(folder.Child("a-folder.png"));
    const std::string out = folder.Child("out");
    const std::string dir = folder.Path().string() + "/";

    const struct {
        std::string arguments;
        int status;
        std::vector<std::string> pieces;  // each in the one line, in order
        const char* why;
    } kCases[] = {
        {dir + "none.png", 1, {"no such file: ", dir + "none.png"}, "no such file"},
        {dir + "plain.png/inner.png", 1, {"cannot read ", "inner.png", "Not a directory"}, "not readable"},
        {dir + "a-folder.png", 1, {"a-folder.png is a folder"}, "a folder"},
        {dir + "gif.png", 1, {"gif.png is not a PNG file"}, "not a PNG"},
        {dir + "garbage.png", 1, {"garbage.png is damaged"}, "damaged after the signature"},
        {dir + "cut.png", 1, {"cut.png is damaged"}, "image data cut short"},
        {"--frame 2 " + dir + "plain.png", 1, {"frame 2 is past the 1 frame(s) of ", "plain.png"}, "frame past"},
        {"--out " + dir + "blocker " + dir + "plain.png", 1, {"cannot make the output folder", "blocker"},
         "output is a file"},
        {"--out " + dir + "blocker/sub " + dir + "plain.png", 1, {"cannot make the output folder", "Not a directory"},
         "output below a file"},
        {"--out " + dir + "taken " + dir + "plain.png", 1, {"cannot write ", "taken/image-1.png", "Is a directory"},
         "an image that cannot be written"},
        {"--fram 2", 2, {"unknown option '--fram'", "see --help"}, "misspelt option"},
        {"--out", 2, {"'--out' needs a value", "see --help"}, "missing value"},
        {"--frame-mode 3", 2, {"'--frame-mode' takes 0, 1 or 2, not '3'", "see --help"}, "value out of range"},
        {"--layers x", 2, {"'--layers' takes 0, 1 or 2, not 'x'", "see --help"}, "value not a number"},
        {"--frame -1", 2, {"'--frame' takes a frame number", "not '-1'", "see --help"}, "negative frame"},
        {dir + "plain.png " + dir + "cut.png", 2, {"unexpected argument '", "cut.png'", "see --help"},
         "two documents"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const bool namesOut = c.arguments.find("--out ") != std::string::npos;
        const ProgramRun run = RunProgramSplit(folder, (namesOut ? "" : "--out " + out + " ") + c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_EQ(run.err.rfind("larkspire-import: ", 0), 0u) << run.err;
        size_t at = 0;
        for (const std::string& piece : c.pieces) {
            const size_t found = run.err.find(piece, at);
            EXPECT_NE(found, std::string::npos) << "missing " << piece << " in " << run.err;
            at = found == std::string::npos ? at : found + piece.size();
        }
        EXPECT_FALSE(Exists(out)) << "a failed run left " << out;
    }
    // The folder that was there stays, with what the run could not write.
    EXPECT_TRUE(Exists(folder.Child("taken/image-1.png")));

    // Frame 1 of a plain PNG is its one picture; a clean run says nothing on
    // stderr.
    const ProgramRun first = RunProgramSplit(folder, "--out " + out + " --frame 1 " + plain);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_TRUE(Exists(out + "/image-1.png"));
}

// The animation host: the sample becomes one movie clip of three host layers
// (the bottom document layer at the bottom), each with its bitmap, placed in
// the host's frame; the bitmaps decode to the sample's pixels.
TEST(ImportProgram, TheAnimationHostTracesTheSample) {
    CTestFolder folder;
    int status = 0;
    const std::string output = RunProgram("--host animation --out " + folder.Path().string(), status);
    EXPECT_EQ(status, 0) << output;
    // Handles as the tracing host gives them: objects 1, 2, ...; bitmaps
    // and their items from 5001.
    const char* const kExpected[] = {
        "Provider.0('CTIMovieModule', 0x10000) -> 0",
        "Provider.0('CTISoundModule', 0x1) -> 0",
        "can import: yes",
        "Utils.2('Tindle PNG Importer', 'ImportStyle') -> unset",
        "Dialog.6() -> 2000",
        "Movie.0() -> [1000, 0, 1001]",
        "Dialog.0(0, 3, 1)",
        "Library.0('Larkspire Objects', 0) -> 1",
        "Library.1(0, 0, 1) -> 2 [layer 3, keyframe 4]",
        "Layer.5(3, 'Sky')",
        "Bitmap.3(0, 64, 48, 0) -> 5001",
        "Bitmap.6(5001, 4) -> 5002",
        "Layer.4(2, 1) -> 5 [keyframe 6 x1]",
        "Layer.5(5, 'Sun')",
        "Bitmap.3(0, 24, 24, 0) -> 5003",
        "Bitmap.10(5004, [65536, 0, 0, 65536, 560, 160])",
        "Layer.5(7, 'Edge')",
        "ItemInstance.0(1001, 2) -> 9",
        "ItemInstance.2(9, [100, 100, 100, 100, 0, 0, 0, 0])",
        "Dialog.3()",
        "Utils.4('Tindle PNG Importer', 'StartFlat', 0)",
        "result: 0 (done), bitmaps: 3",
    };
    size_t at = 0;
    for (const char* line : kExpected) {
        const size_t found = output.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << output;
        at = found;
    }
    const FixtureDocument sample = MakeSampleDocument();
    for (size_t i = 0; i < sample.layers.size(); ++i) {
        SCOPED_TRACE(i);
        const FixtureElement& bitmap = sample.layers[i].cels[0].elements[0];
        Decoded received;
        ASSERT_TRUE(Decode(folder.Path().string() + "/image-" + std::to_string(i + 1) + ".png", received));
        ASSERT_EQ(received.width, uint32_t(bitmap.width));
        std::vector<uint8_t> want;
        for (uint32_t argb : bitmap.pixels)
            want.insert(want.end(), {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)});
        EXPECT_TRUE(received.rgba == want);
    }

    // The host's stored choice "new layer in the current scene", confirmed
    // by the dialog, gives one layer named after the importer.
    CTestFolder second;
    const std::string scene = RunProgram("--host animation --pref ImportStyle=1012 --out " +
                                             second.Path().string() + " " + folder.Path().string() + "/sample.png",
                                         status);
    EXPECT_EQ(status, 0) << scene;
    EXPECT_NE(scene.find("Layer.4(1000, 1) -> 1 [keyframe 2 x1]\nLayer.5(1, 'Larkspire PNG')"), std::string::npos)
        << scene;
    EXPECT_EQ(scene.find("Library."), std::string::npos) << scene;

    // A plain PNG: the host imports the file itself.
    const std::string plain = folder.Path().string() + "/plain.png";
    const auto png = CPngFixtureWriter::Rgba(2, 2, [](uint32_t, uint32_t) { return 0xFF102030u; }).Write();
    std::ofstream(plain, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
    const std::string flat = RunProgram("--host animation --out " + second.Path().string() + " " + plain, status);
    EXPECT_EQ(status, 0) << flat;
    EXPECT_NE(flat.find("Bitmap.0(1001, '" + plain + "', 1) -> 1"), std::string::npos) << flat;
    EXPECT_EQ(flat.find("Dialog.6"), std::string::npos) << flat;
}

// The sample of editable shapes: paths with their points, a rounded
// rectangle, a gradient, a group and a symbol instance, printed as the host
// receives them. The host leaves the page pair (200, 100) alone, so a
// document point (x, y) arrives at (x + 200, 200 - y).
TEST(ImportProgram, TheShapesSamplePrintsPointsMatricesAndColours) {
    CTestFolder folder;
    int status = 0;
    const std::string output = RunProgram("--shapes --frame-mode 0 --out " + folder.Path().string(), status);
    EXPECT_EQ(status, 0) << output;
    const char* const kExpected[] = {
        "SetPageSize 200 x 100",
        "NewLayer \"Shapes\"",
        "#1 NewPath closed=1",
        "  #1.AddPoint anchor/previous/next={360,140,360,140,360,140}",
        "  #1.SetFillColor rgba(128,128,128,255)",
        "AddObject #1 1",
        "ReleaseObject #1",
        // Mirrored about y = 30 and flipped: y' = y + 40, then the offset.
        "#2 NewRoundedRect rect={100,10,140,50} radii={10,10} matrix={1,0,0,1,200,140}",
        "  #2.SetStroke width=3 color=rgba(0,0,255,255) flag=1",
        "  #2.SetFillColor rgba(0,255,0,255)",
        "#3 NewPath closed=1",
        "  #3.AddPoint anchor/previous/next={260,170,260,175.523,260,164.477}",
        "  #3.SetGradientFill type=1 stops=rgba(0,0,0,255)@0,rgba(255,255,255,255)@1 "
        "start/angle1/length1/angle2/length2={0,1,360,1,270,1} repeat=0",
        "#4 OpenGroup clip=0",
        "#5 NewPath closed=0",
        "  #5.AddPoint anchor/previous/next={240,140,240,140,240,140}",
        "  #5.SetStroke width=2 color=rgba(0,0,255,255) flag=1",
        "CloseGroup",
        "#7 OpenSymbol \"Star\"",
        "CloseSymbol",
        "#10 NewInstance symbol=#7 matrix={1,0,0,1,350,180}",
        "ReleaseObject #10",
        "result: 0, images: 0, failure flags: 0",
    };
    size_t at = 0;
    for (const char* line : kExpected) {
        const size_t found = output.find(std::string(line) + "\n", at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << output;
        at = found;
    }
    EXPECT_EQ(output.find("not released"), std::string::npos) << output;
    EXPECT_TRUE(Exists(folder.Child("shapes.png")));
}

// Without editable paths the patterned square the host cannot fill arrives
// as an image.
TEST(ImportProgram, RasterizedShapesArriveAsImages) {
    CTestFolder folder;
    int status = 0;
    const std::string output =
        RunProgram("--shapes --rasterize --frame-mode 0 --out " + folder.Path().string(), status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("#1 NewImage rect={160,60,190,90} matrix={1,0,0,1,360,110} -> image-1.png"),
              std::string::npos)
        << output;
    Decoded received;
    ASSERT_TRUE(Decode(folder.Child("image-1.png"), received));
    EXPECT_EQ(received.width, 30u);
    EXPECT_EQ(received.height, 30u);
}

// A document with a text in two styles above a bitmap: the program prints
// the text record and one style per run, worked from the document's values.
// The page pair (200, 100) stays, so (x, y) arrives at (x + 200, 200 - y).
TEST(ImportProgram, TextsArriveWithTheirRecordAndRuns) {
    CTestFolder folder;
    const std::string path = folder.Child("words.png");
    const auto bytes = CLayeredDocumentWriter().File(TextFileDocument());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    int status = 0;
    const std::string output =
        RunProgram("--frame-mode 0 --out " + folder.Child("out") + " " + path, status);
    EXPECT_EQ(status, 0) << output;
    const char* const kExpected[] = {
        "SetPageSize 200 x 100",
        "NewLayer \"Words\"",
        "#1 NewImage rect={150,60,154,63} matrix={1,0,0,1,350,137} -> image-1.png",
        "#2 NewText \"Hello World\" count=11 width/height/box left/box bottom=",
        "  #2.AddTextRun start=0 length=1 font=\"DejaVu Sans\" size=12 color=rgba(16,32,48,255) leading=1/mode 2 "
        "kerning=0 shift=0 before/after/indent=0/0/0 alignment=0",
        "  #2.AddTextRun start=1 length=5 font=\"DejaVu Sans\" size=12 color=rgba(16,32,48,255) leading=1/mode 2 ",
        "  #2.AddTextRun start=6 length=5 font=\"DejaVu Serif\" bold size=18 color=rgba(255,0,0,255) leading=1/mode 2 ",
        "AddObject #2 1",
        "ReleaseObject #2",
        "result: 0, images: 1, failure flags: 0",
    };
    size_t at = 0;
    for (const char* line : kExpected) {
        const size_t found = output.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << output;
        at = found;
    }
    EXPECT_EQ(output.find("not released"), std::string::npos) << output;
    Decoded received;
    ASSERT_TRUE(Decode(folder.Child("out/image-1.png"), received));
    ASSERT_EQ(received.width, 4u);
    ASSERT_EQ(received.height, 3u);
    std::vector<uint8_t> want;
    for (uint32_t argb : TextFileBitmap().pixels)
        want.insert(want.end(), {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)});
    EXPECT_TRUE(received.rgba == want);
}
