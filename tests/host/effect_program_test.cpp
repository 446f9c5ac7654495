// larkspire-effect run as the README runs it on a PNG from the fixture
// writer; what it writes decoded by libpng and compared with the effect
// interface applied to the same picture in this process.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "framework/temp_folder.h"
#include "host/effect_fixtures.h"
#include "host/effect_interface.h"
#include "host/engine.h"
#include "raster/compositing_tables.h"
#include "support/png_decode.h"
#include "support/png_fixture_writer.h"
#include "support/program_run.h"

using namespace effect_fixtures;

namespace {

// The arguments go on as one string, so callers quote each path themselves and put a space between
// it and the next word.
ProgramRun RunEffect(const CTestFolder& folder, const std::string& arguments) {
    return RunProgram(LARKSPIRE_EFFECT_PROGRAM, folder, arguments);
}

// Single quotes keep a path with spaces in it one word for a shell. The path must hold no single
// quote of its own, which would end the quoting early.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// True for a directory as well as for a file; whatever makes stat fail, not just a missing name,
// counts as not there.
bool Exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before the
// program under test opens the file. Binary mode keeps bytes equal to a newline from being
// translated.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The test picture as a PNG file, written by the fixture writer.
std::string WritePicture(const CTestFolder& folder, const std::vector<uint32_t>& pixels, uint32_t width = kSide,
                         uint32_t height = kSide) {
    // The name is fixed, so a second call in the same folder replaces the first picture.
    const std::string path = folder.Child("in.png");
    // Pixels are row by row without padding and must number width x height: in a picture 50 wide,
    // (2, 1) is read from index 52.
    WriteBytes(path, CPngFixtureWriter::Rgba(width, height, [&](uint32_t x, uint32_t y) {
                         return pixels[size_t(y) * width + x];
                     }).Write());
    return path;
}

// Turns each ARGB word into the byte order of the decoded PNG, red first and alpha last:
// 0x8000C040 becomes 00, C0, 40, 80.
std::vector<uint8_t> Rgba(const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> out;
    for (const uint32_t p : argb)
        out.insert(out.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
    return out;
}

class EffectProgram : public ::testing::Test {
protected:
    // The program's library sets itself up through the entry point; this
    // process's copy the same way.
    void SetUp() override {
        UCompositing::InitTables();
        UEngine::ReplaceEngine();
    }
    // Runs after a failed ASSERT too, so an engine made in SetUp does not outlive its test.
    void TearDown() override { UEngine::ReleaseEngine(); }
};

}  // namespace

TEST_F(EffectProgram, WritesTheEffectAppliedToThePicture) {
    // The parameters not given are the defaults --list shows.
    const struct {
        // What follows the two paths on the command line. The direct call beside it spells out
        // every parameter, so "brightness" against Brightness(20) also pins the default amount at
        // 20.
        const char* arguments;
        std::function<bool(LSEffectInterface&)> direct;
    } kCases[] = {
        {"blur", [](LSEffectInterface& e) { return e.SimpleBlur(3); }},
        {"gaussian-blur radius=2.5", [](LSEffectInterface& e) { return e.GaussianBlur(2.5); }},
        {"sharpen amount=8", [](LSEffectInterface& e) { return e.Sharpen(8); }},
        {"unsharp-mask amount=80 radius=3 threshold=2", [](LSEffectInterface& e) { return e.UnsharpMask(80, 3, 2); }},
        {"contrast amount=-30", [](LSEffectInterface& e) { return e.Contrast(-30); }},
        {"brightness", [](LSEffectInterface& e) { return e.Brightness(20); }},
        {"feather radius=6", [](LSEffectInterface& e) { return e.Feather(6); }},
        {"drop-shadow distance=5 opacity=80",
         [](LSEffectInterface& e) { return e.DropShadow(1, 0xFF000000, 5, 80, 4, 315, 0); }},
        {"inner-shadow color=A01020 knockout=1 angle=-45",
         [](LSEffectInterface& e) { return e.DropShadow(0, 0xFFA01020, 7, 65, 4, -45, 1); }},
        {"glow color=8000C040 width=3", [](LSEffectInterface& e) { return e.Glow(0, 0x8000C040, 3, 65, 12, 0); }},
        {"inner-glow start=2", [](LSEffectInterface& e) { return e.Glow(1, 0xFFDF0000, 5, 65, 12, 2); }},
        {"inner-bevel slope=5 button=2",
         [](LSEffectInterface& e) { return e.Bevel(0, 0xFFDF0000, 10, 75, 3, 135, 5, 2); }},
        {"outer-bevel width=4 color=ff2040a0",
         [](LSEffectInterface& e) { return e.Bevel(1, 0xFF2040A0, 4, 75, 3, 135, 0, 0); }},
        {"inset-emboss", [](LSEffectInterface& e) { return e.Bevel(3, 0xFFDF0000, 2, 75, 2, 135, 0, 0); }},
        {"raised-emboss angle=45 contrast=90",
         [](LSEffectInterface& e) { return e.Bevel(2, 0xFFDF0000, 2, 90, 2, 45, 0, 0); }},
    };
    CTestFolder folder;
    const std::vector<uint32_t> pattern = TestPattern(64);
    const std::string in = WritePicture(folder, pattern);
    const std::string out = folder.Child("out.png");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = RunEffect(folder, Quoted(in) + " " + Quoted(out) + " " + c.arguments);
        // Stops here on failure, with the program's own message in the report, since there may be
        // no file to decode.
        ASSERT_EQ(run.status, 0) << run.err;
        // A run that succeeds must also be silent on the error stream.
        EXPECT_EQ(run.err, "");
        Decoded written;
        ASSERT_TRUE(Decode(out, written));
        ASSERT_EQ(written.width, uint32_t(kSide));
        ASSERT_EQ(written.height, uint32_t(kSide));

        // A fresh bitmap for every case: the effect changes the pixels in place, and a reused one
        // would carry the previous case's result.
        CFakeBitmap bitmap(kSide, kSide);
        Fill(bitmap, pattern);
        LSEffectInterface effects;
        ASSERT_TRUE(effects.SetBitmap(&bitmap));
        ASSERT_TRUE(c.direct(effects));
        // An effect that changed nothing would let a program that merely copies its input pass the
        // comparison below.
        ASSERT_NE(bitmap.Pixels(), pattern);
        EXPECT_EQ(written.rgba, Rgba(bitmap.Pixels()));
        // Without this a case whose run wrote nothing could be compared with the file left by the
        // case before.
        std::remove(out.c_str());
    }
}

// Rows of another length than the seeded square's: a picture 50 x 30 cut
// from it, whose shadow thrown right runs past the edge.
TEST_F(EffectProgram, KeepsThePicturesSizeAndRows) {
    const std::vector<uint32_t> square = TestPattern(8);
    constexpr uint32_t kWidth = 50, kHeight = 30;
    std::vector<uint32_t> pixels;
    // The cut starts at column 6, row 8 of the square, so pixel (0, 0) comes from index 8 x kSide
    // + 6. The square must be at least 56 wide and 38 high for the last pixel to lie inside it.
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            pixels.push_back(square[size_t(y + 8) * kSide + x + 6]);
    CTestFolder folder;
    const std::string in = WritePicture(folder, pixels, kWidth, kHeight);
    const std::string out = folder.Child("out.png");
    const ProgramRun run = RunEffect(folder, Quoted(in) + " " + Quoted(out) + " drop-shadow angle=0 softness=1");
    ASSERT_EQ(run.status, 0) << run.err;
    Decoded written;
    ASSERT_TRUE(Decode(out, written));
    ASSERT_EQ(written.width, kWidth);
    ASSERT_EQ(written.height, kHeight);

    CFakeBitmap bitmap(kWidth, kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            bitmap.At(x, y) = pixels[size_t(y) * kWidth + x];
    LSEffectInterface effects;
    ASSERT_TRUE(effects.SetBitmap(&bitmap));
    // Distance 7 and opacity 65 are the defaults the command line leaves out. The colour is 0
    // here, where the table of the first test has 0xFF000000 for the same default; both are
    // expected to match the program.
    ASSERT_TRUE(effects.DropShadow(1, 0, 7, 65, 1, 0, 0));
    EXPECT_EQ(written.rgba, Rgba(bitmap.Pixels()));
}

TEST_F(EffectProgram, ListAndHelpSayWhatThereIs) {
    CTestFolder folder;
    const std::string listing = folder.Child("list.txt");
    // Run through std::system directly so that the shell can send the listing to a file; 0 means
    // the program itself ended with 0.
    ASSERT_EQ(std::system((std::string(LARKSPIRE_EFFECT_PROGRAM) + " --list >" + Quoted(listing)).c_str()), 0);
    std::ifstream in(listing);
    std::vector<std::string> names;
    // Effect names start at the first column and end at a colon; lines that begin with a space are
    // skipped. "blur: ..." gives "blur", and a line without a colon is taken whole.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != ' ')
            names.push_back(line.substr(0, line.find(':')));
    const std::vector<std::string> kNames = {"feather",      "blur",        "gaussian-blur", "sharpen",
                                             "unsharp-mask", "contrast",    "brightness",    "drop-shadow",
                                             "inner-shadow", "glow",        "inner-glow",    "inner-bevel",
                                             "outer-bevel",  "inset-emboss", "raised-emboss"};
    // The order counts as well as the names, so a new effect has to be added here at the place
    // where it is listed.
    EXPECT_EQ(names, kNames);
    EXPECT_EQ(RunEffect(folder, "--help").status, 0);
}

TEST_F(EffectProgram, FailuresSayWhyAndLeaveNoOutput) {
    CTestFolder folder;
    const std::string in = WritePicture(folder, TestPattern(2));
    const std::string notPng = folder.Child("text.png");
    WriteBytes(notPng, {'n', 'o', 't', ' ', 'a', ' ', 'P', 'N', 'G'});
    const std::string out = folder.Child("out.png");
    const std::string io = Quoted(in) + " " + Quoted(out) + " ";
    const struct {
        // Some values sit just outside what is accepted: 4294967296 is 2 to the power 32 and would
        // become 0 if cut to 32 bits, "nan" is text that number parsers commonly accept, and 12345
        // has five digits where the colours in the first test have six or eight.
        std::string arguments;
        // In this table 2 stands for a wrong command line or a library that does not load, and 1
        // for a picture that cannot be read or written.
        int status;
        // Only a part of the message, looked for anywhere in the error output, so the wording
        // around it may change.
        const char* says;
    } kCases[] = {
        {Quoted(in) + " " + Quoted(out), 2, "missing EFFECT"},
        {io + "sparkle", 2, "no effect 'sparkle'"},
        {io + "blur radius=2", 2, "blur has no parameter 'radius'"},
        {io + "blur amount", 2, "blur has no parameter 'amount'"},
        {io + "blur amount=3.5", 2, "amount needs a 32-bit integer"},
        {io + "blur amount=4294967296", 2, "amount needs a 32-bit integer"},
        {io + "gaussian-blur radius=nan", 2, "radius needs a number"},
        {io + "glow color=12345", 2, "color needs a colour"},
        {io + "blur --fast", 2, "unknown option '--fast'"},
        {Quoted(folder.Child("none.png")) + " " + Quoted(out) + " blur", 1, "cannot read"},
        {Quoted(notPng) + " " + Quoted(out) + " blur", 1, "cannot read"},
        {Quoted(in) + " " + Quoted(folder.Child("no/such/out.png")) + " blur", 1, "cannot write"},
        {io + "blur --library /nonexistent/liblarkspire.so", 2, "cannot load the library"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = RunEffect(folder, c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // Position 0 means that the output begins with the program's name, not merely that it
        // contains it.
        EXPECT_EQ(run.err.find("larkspire-effect: "), 0u) << run.err;
        // No step of this test creates out.png, so if it is there a failed run has left it.
        EXPECT_FALSE(Exists(out));
    }
}
