// larkspire-import: imports a document through the library's illustration-host
// importer, as a host application does, and shows what the host is given.

#include <dlfcn.h>
#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "host/import_host.h"
#include "support/png_fixture_writer.h"
#include "support/sample_document.h"

namespace {

const char kUsage[] =
    "usage: larkspire-import [options] [DOCUMENT]\n"
    "\n"
    "Loads liblarkspire.so, takes its importer through ABIGetImporterInterface and\n"
    "imports DOCUMENT (a layered or a plain PNG) into a host that prints every call\n"
    "it receives (page size, layers, objects, failure flags) and writes each image\n"
    "it is given as image-N.png into the output folder. Without DOCUMENT it writes\n"
    "a sample layered document of three layers (sample.png in the output folder)\n"
    "and imports that.\n"
    "\n"
    "options:\n"
    "  -o, --out DIR       output folder (default: larkspire-out)\n"
    "  --frame-mode N      0 all on one page, 1 a page per frame (default), 2 neither\n"
    "  --layers N          one-page mode: 1 a host layer per layer (default), 0 one, 2 none\n"
    "  --frame N           1-based frame to import, 0 all (default)\n"
    "  --library PATH      the library to load (default: LARKSPIRE_LIBRARY, then the\n"
    "                      one built with this program)\n"
    "  -h, --help          show this text\n"
    "\n"
    "Exit status: 0 when the import succeeded, 1 when it failed or the host received\n"
    "a failure flag, 2 for a usage error or a library that cannot be loaded.\n";

std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text) {
        const uint32_t c = *text;
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | c >> 6));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xE0 | c >> 12));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool WritePng(const std::string& path, const uint32_t* pixels, uint32_t width, uint32_t height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(size_t(width) * 4);
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png))) {
        ok = false;
    } else if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t argb = pixels[size_t(y) * width + x];
                uint8_t* out = &row[size_t(x) * 4];
                out[0] = uint8_t(argb >> 16);
                out[1] = uint8_t(argb >> 8);
                out[2] = uint8_t(argb);
                out[3] = uint8_t(argb >> 24);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && ok;
}

// The host: prints each call as it comes and keeps nothing but a count of
// the objects it handed out and not yet got back.
class CTracingHost final : public IAbImportHost {
public:
    explicit CTracingHost(std::string folder) : m_folder(std::move(folder)) {}

    int failures = 0;
    int imageCount = 0;
    int liveObjects = 0;

    IAbElement* NewPath(uint8_t closed) override { return Made("NewPath closed=" + std::to_string(closed)); }
    IAbElement* NewCompoundPath() override { return Made("NewCompoundPath"); }
    IAbElement* NewRoundedRect(const float rect[4], const float radii[2], const CAmbrelMatrix* m) override {
        std::printf("NewRoundedRect rect={%g,%g,%g,%g} radii={%g,%g} matrix=%s\n", rect[0], rect[1], rect[2],
                    rect[3], radii[0], radii[1], Matrix(m).c_str());
        return Object();
    }
    IAbElement* NewImage(const uint32_t* pixels, const float rect[4], const CAmbrelMatrix* m) override {
        const double w = double(rect[2]) - rect[0];
        const double h = double(rect[3]) - rect[1];
        const uint32_t width = w > 0 ? uint32_t(w) : 0;
        const uint32_t height = h > 0 ? uint32_t(h) : 0;
        const std::string name = "image-" + std::to_string(++imageCount) + ".png";
        const bool written = width > 0 && height > 0 && WritePng(m_folder + "/" + name, pixels, width, height);
        std::printf("NewImage rect={%g,%g,%g,%g} matrix=%s -> %s\n", rect[0], rect[1], rect[2], rect[3],
                    Matrix(m).c_str(), written ? name.c_str() : "(not written)");
        return Object();
    }
    IAbElement* NewText(const CAmbrelText*) override { return Made("NewText"); }
    IAbElement* NewInstance(uint32_t symbol, const CAmbrelMatrix* m) override {
        return Made("NewInstance symbol=" + std::to_string(symbol) + " matrix=" + Matrix(m));
    }
    void SetShadow(IAbElement*, const CAmbrelShadow*) override { Say("SetShadow"); }
    void Reserved() override { Say("Reserved"); }
    void SetGlow(IAbElement*, const CAmbrelGlow*) override { Say("SetGlow"); }
    void SetBlur(IAbElement*, const CAmbrelBlur*) override { Say("SetBlur"); }
    void SetSharpen(IAbElement*, const CAmbrelSharpen*) override { Say("SetSharpen"); }
    void SetBevel(IAbElement*, const CAmbrelBevel*) override { Say("SetBevel"); }
    void SetOpacity(IAbElement*, const uint32_t* percent) override {
        Say("SetOpacity " + std::to_string(percent ? *percent : 0));
    }
    void SetTransparencyGradient(IAbElement*, const CAmbrelGradient*) override { Say("SetTransparencyGradient"); }
    IAbElement* OpenGroup(uint8_t clip) override { return Made("OpenGroup clip=" + std::to_string(clip)); }
    void CloseGroup() override { Say("CloseGroup"); }
    uint32_t OpenSymbol(const char16_t* name) override {
        Say("OpenSymbol " + Narrow(name));
        return ++m_symbols;
    }
    void CloseSymbol() override { Say("CloseSymbol"); }
    void AddObject(IAbElement*, uint32_t flag) override { Say("AddObject " + std::to_string(flag)); }
    void SetPageSize(float pair[2]) override {
        // The pair is left alone: the canvas's bottom-left lands where its
        // size points.
        std::printf("SetPageSize %g x %g\n", pair[0], pair[1]);
    }
    void NewLayer(const CAmbrelLayer* layer) override {
        Say(layer->unnamed ? std::string("NewLayer (unnamed)") : "NewLayer \"" + Narrow(layer->name) + "\"");
    }
    void ReleaseObject(IAbElement* object) override {
        Say("ReleaseObject");
        delete static_cast<CObject*>(object);
        --liveObjects;
    }
    void SetFailureFlag(uint32_t flag) override {
        Say("SetFailureFlag " + std::to_string(flag) +
            (flag == 2 ? " (document not read)" : flag == 1 ? " (an element failed)" : ""));
        ++failures;
    }

private:
    class CObject final : public IAbElement {
    public:
        void SetGradientFill(const CAmbrelGradient*) override { std::printf("  SetGradientFill\n"); }
        void SetFillColor(const CAmbrelColor* c) override {
            std::printf("  SetFillColor %u,%u,%u,%u\n", c->red, c->green, c->blue, c->alpha);
        }
        void SetStroke(float width, const CAmbrelColor*, uint8_t flag) override {
            std::printf("  SetStroke width=%g flag=%u\n", width, flag);
        }
        void AddPart(const void*) override { std::printf("  AddPart\n"); }
    };

    static void Say(const std::string& line) { std::printf("%s\n", line.c_str()); }
    static std::string Matrix(const CAmbrelMatrix* m) {
        char text[160];
        std::snprintf(text, sizeof text, "{%g,%g,%g,%g,%g,%g}", m->a, m->b, m->c, m->d, m->tx, m->ty);
        return text;
    }
    IAbElement* Object() {
        ++liveObjects;
        return new CObject();
    }
    IAbElement* Made(const std::string& line) {
        Say(line);
        return Object();
    }

    std::string m_folder;
    uint32_t m_symbols = 0;
};

// The sample: a layered document of three layers (support/sample_document.h),
// written by the repository's fixture writer.
bool WriteSample(const std::string& path) {
    const CLayeredDocumentWriter::Bytes bytes = CLayeredDocumentWriter().File(MakeSampleDocument());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

bool ParseNumber(const char* text, uint32_t& value) {
    char* end = nullptr;
    errno = 0;
    const unsigned long parsed = std::strtoul(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed > 0xFFFFFFFFul)
        return false;
    value = uint32_t(parsed);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = "larkspire-out";
    std::string document;
    const char* library = std::getenv("LARKSPIRE_LIBRARY");
    if (library == nullptr || *library == '\0')
        library = LARKSPIRE_LIBRARY;
    uint32_t frameMode = 1, layers = 1, frame = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if ((arg == "-o" || arg == "--out") && hasValue) {
            folder = argv[++i];
        } else if (arg == "--library" && hasValue) {
            library = argv[++i];
        } else if (arg == "--frame-mode" && hasValue) {
            if (!ParseNumber(argv[++i], frameMode))
                return std::fputs(kUsage, stderr), 2;
        } else if (arg == "--layers" && hasValue) {
            uint32_t value = 0;
            if (!ParseNumber(argv[++i], value) || value > 255)
                return std::fputs(kUsage, stderr), 2;
            layers = value;
        } else if (arg == "--frame" && hasValue) {
            if (!ParseNumber(argv[++i], frame))
                return std::fputs(kUsage, stderr), 2;
        } else if (!arg.empty() && arg[0] != '-' && document.empty()) {
            document = arg;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }

    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "larkspire-import: cannot make %s: %s\n", folder.c_str(), std::strerror(errno));
        return 2;
    }
    if (document.empty()) {
        document = folder + "/sample.png";
        if (!WriteSample(document)) {
            std::fprintf(stderr, "larkspire-import: cannot write %s\n", document.c_str());
            return 2;
        }
        std::printf("sample document: %s\n", document.c_str());
    }

    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "larkspire-import: %s\n", dlerror());
        return 2;
    }
    using EntryPoint = void (*)(void**);
    const auto getImporter = reinterpret_cast<EntryPoint>(dlsym(handle, "ABIGetImporterInterface"));
    void* object = nullptr;
    if (getImporter)
        getImporter(&object);
    auto* importer = static_cast<ABIPlugInInterface*>(object);
    if (importer == nullptr) {
        std::fprintf(stderr, "larkspire-import: the library offers no importer\n");
        dlclose(handle);
        return 2;
    }

    uint32_t frames = 0;
    const char* path = document.c_str();
    const bool layered = importer->ProbeFile(&path, &frames);
    std::printf("document: %s (%s)\n", path,
                layered ? ("layered, " + std::to_string(frames) + " frame(s)").c_str() : "not a layered document");

    AbImportOptions options{};
    options.layersAsLayers = uint8_t(layers);
    options.keepPathsEditable = 1;
    options.keepTextEditable = 1;
    options.frameMode = frameMode;
    options.frameNumber = frame;
    CTracingHost host(folder);
    const uint32_t result = importer->ImportFile(&path, &host, &options);
    std::printf("result: %u, images: %d, failure flags: %d\n", result, host.imageCount, host.failures);
    if (host.liveObjects != 0)
        std::printf("objects not released: %d\n", host.liveObjects);
    dlclose(handle);
    return result == 0 && host.failures == 0 ? 0 : 1;
}
