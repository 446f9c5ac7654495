/*
 * Drives the converter as a separate process and judges it by exit status, error text and files
 * left behind: 0 for a finished run, 2 for arguments it rejects and 1 for work that fails. Each
 * test has a temporary folder of its own, and the pixel and failure tests first let the program
 * write its sample there as their input. A successful render is decoded and compared byte for byte
 * with RenderDirect, so both sides must deliver the same canvas, size and channel order.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

#include "document/bitmap/image.h"
#include "document/database.h"
#include "document/render/render_params.h"
#include "document/root_elem.h"
#include "framework/geometry/geometry.h"
#include "framework/streams/input_channel.h"
#include "framework/streams/rk_stream.h"
#include "framework/temp_folder.h"
#include "host/engine.h"
#include "raster/resample_flags.h"
#include "reader/file_reader.h"
#include "support/layered_document_writer.h"
#include "support/png_decode.h"
#include "support/program_run.h"
#include "support/sample_document.h"

// larkspire-convert run as the README runs it; what it writes decoded by
// libpng and compared with the library's renderer run in this process.

namespace {

ProgramRun RunConvert(const CTestFolder& folder, const std::string& arguments) {
    return RunProgram(LARKSPIRE_CONVERT_PROGRAM, folder, arguments);
}

// A failed stat counts as absent whatever the cause, so a missing parent folder also gives false.
bool Exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

// The library's renderer over the file read in this process, as RGBA bytes.
std::vector<uint8_t> RenderDirect(const std::vector<uint8_t>& file, const IRect* size = nullptr) {
    // The engine is put in place before the document objects are made and released after the
    // pixels have been copied into out, so the returned bytes depend on nothing from it.
    UEngine::ReplaceEngine();
    CStreamInputChannel channel(CRkInputStream::CreateFromMemory(file.data(), uint32_t(file.size()), 0));
    CDbFileReader reader(channel);
    const TRkPtr<CDbDatabase> document = reader.ReadDocument(CDbFileReader::kReadForHosts);
    const TRkPtr<CDbRootElem> root = document->GetRoot();
    IRect canvas;
    UGeom::FloatRectToIntRect(canvas, root->GetCanvasRect());
    TRkPtr<CDbImage> image = CDbImage::Create(canvas, root->GetCanvasColor());
    CRenderParams params(canvas, image, nullptr, nullptr, nullptr, 0, nullptr, 0, 255);
    root->RenderFrameForExport(params, 0);
    if (size) {
        image = image->CreateResampled(*size, UImageUtils::GetResampleFlags(UImageUtils::kResampleExport));
        // The walk below follows canvas, so it has to take the new size as well; with 150x70 the
        // loops then give 10500 pixels instead of the 3072 of the 64x48 sample.
        canvas = *size;
    }
    std::vector<uint8_t> out;
    for (int32_t y = canvas.top; y < canvas.bottom; ++y)
        for (int32_t x = canvas.left; x < canvas.right; ++x) {
            const uint32_t argb = image->GetPixel(x, y);
            // GetPixel packs alpha on top, while the decoded PNG runs red, green, blue, alpha:
            // 0xFFE03020 becomes E0 30 20 FF.
            out.insert(out.end(), {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)});
        }
    UEngine::ReleaseEngine();
    return out;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// The README's first command: the sample written, then rendered to PNG.
TEST(ConvertProgram, TheSampleRendersToTheRenderersPixels) {
    CTestFolder folder;
    const std::string sample = folder.Child("sample.png");
    const std::string out = folder.Child("sample-render.png");
    ProgramRun run = RunConvert(folder, "--write-sample '" + sample + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadAll(sample), CLayeredDocumentWriter().File(MakeSampleDocument()));
    run = RunConvert(folder, "'" + sample + "' '" + out + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    Decoded decoded;
    ASSERT_TRUE(Decode(out, decoded));
    EXPECT_EQ(decoded.width, 64u);
    EXPECT_EQ(decoded.height, 48u);
    EXPECT_TRUE(decoded.rgba == RenderDirect(ReadAll(sample)));
    // Where one opaque layer shows alone, its own colours: the sky at
    // (10, 40), the sun's centre at (40, 20).
    const auto at = [&](uint32_t x, uint32_t y) {
        // Four bytes a pixel and 64 pixels a row: (10, 40) starts at byte (40 * 64 + 10) * 4 =
        // 10280.
        const uint8_t* p = &decoded.rgba[(size_t(y) * 64 + x) * 4];
        return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(at(10, 40), SampleSky(10, 40));
    EXPECT_EQ(at(40, 20), 0xFFE03020u);

    // 150x70 is not in the sample's 4:3 proportion, so a run that kept the proportion would miss
    // one of the two sizes.
    run = RunConvert(folder, "'" + sample + "' '" + folder.Child("big.png") + "' --size 150x70");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(Decode(folder.Child("big.png"), decoded));
    EXPECT_EQ(decoded.width, 150u);
    EXPECT_EQ(decoded.height, 70u);
    const IRect size{0, 0, 150, 70};
    EXPECT_TRUE(decoded.rgba == RenderDirect(ReadAll(sample), &size));
}

TEST(ConvertProgram, UsageErrorsExitTwoNamingTheArgument) {
    CTestFolder folder;
    // The test creates none of the inputs named here, so status 2 rather than 1 also shows that
    // the arguments are rejected before a missing input is reported.
    const struct {
        const char* arguments;
        const char* named;
    } cases[] = {
        {"", "missing IN"},
        {"in.png", "missing OUT"},
        {"a b c", "'c'"},
        {"a b --frame 0", "--frame"},
        {"a b --frame x", "--frame"},
        {"a b --size 10", "--size"},
        {"a b --size 0x10", "--size"},
        {"a b --format bmp", "--format"},
        {"a b --quality 101", "--quality"},
        {"a b.png --quality 50", "--quality"},
        {"a b --bogus", "'--bogus'"},
        {"a b --frame 2 --format gif", "--frame"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunConvert(folder, c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << c.arguments << ": " << run.err;
    }
}

TEST(ConvertProgram, FailuresExitOneAndLeaveNoOutput) {
    CTestFolder folder;
    const std::string sample = folder.Child("sample.png");
    ASSERT_EQ(RunConvert(folder, "--write-sample '" + sample + "'").status, 0);
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the program runs.
    std::ofstream(folder.Child("junk.png")) << "not an image at all";
    const struct {
        std::string arguments;
        const char* cause;
    } cases[] = {
        {"'" + folder.Child("none.png") + "' '" + folder.Child("o1.png") + "'", "cannot read"},
        {"'" + folder.Child("junk.png") + "' '" + folder.Child("o2.png") + "'", "cannot open"},
        {"'" + sample + "' '" + folder.Child("o3.png") + "' --frame 2", "frame 2"},
        {"'" + sample + "' '" + folder.Child("no/such/o4.png") + "'", "cannot write"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunConvert(folder, c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
    }
    // o4.png is not looked for, as the folder it names was not made.
    for (const char* name : {"o1.png", "o2.png", "o3.png"})
        EXPECT_FALSE(Exists(folder.Child(name))) << name;
}
