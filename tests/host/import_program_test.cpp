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
#include "support/png_fixture_writer.h"

// larkspire-import run as a user runs it: its sample document imported, the
// image the host received compared with libpng's decode of the sample.

namespace {

struct Decoded {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

bool Decode(const std::string& path, Decoded& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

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

struct ProgramRun {
    int status = -1;  // the exit status
    std::string err;  // what went to stderr
};

// Runs the program with stdout thrown away and stderr kept in a file.
ProgramRun RunProgramSplit(const CTestFolder& folder, const std::string& arguments) {
    const std::string errPath = folder.Child("stderr.txt");
    const std::string command =
        std::string(LARKSPIRE_IMPORT_PROGRAM) + " " + arguments + " >/dev/null 2>'" + errPath + "'";
    ProgramRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(errPath);
    std::stringstream text;
    text << in.rdbuf();
    run.err = text.str();
    std::remove(errPath.c_str());
    return run;
}

std::string Bytes(const CPngFixtureWriter::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

bool Exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

}  // namespace

TEST(ImportProgram, TheSampleArrivesAsOneImageWithItsPixels) {
    CTestFolder folder;
    int status = 0;
    const std::string output = RunProgram("--frame-mode 0 --out " + folder.Path().string(), status);
    EXPECT_EQ(status, 0) << output;
    // Page size before the layer; the host leaves the page pair alone, so the
    // canvas's bottom-left corner lands at (64, 48): tx = 0 + 64 and
    // ty = 48 - 48 + 48. Then the image is added and released.
    const size_t page = output.find("SetPageSize 64 x 48");
    const size_t layer = output.find("NewLayer \"");
    const size_t image = output.find("NewImage rect={0,0,64,48} matrix={1,0,0,1,64,48} -> image-1.png");
    const size_t add = output.find("AddObject 1");
    const size_t release = output.find("ReleaseObject");
    ASSERT_NE(page, std::string::npos) << output;
    ASSERT_NE(image, std::string::npos) << output;
    EXPECT_LT(page, layer);
    EXPECT_LT(layer, image);
    EXPECT_LT(image, add);
    EXPECT_LT(add, release);
    EXPECT_EQ(output.find("SetFailureFlag"), std::string::npos) << output;

    Decoded sample, received;
    ASSERT_TRUE(Decode(folder.Path().string() + "/sample.png", sample));
    ASSERT_TRUE(Decode(folder.Path().string() + "/image-1.png", received));
    EXPECT_EQ(received.width, sample.width);
    EXPECT_EQ(received.height, sample.height);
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
