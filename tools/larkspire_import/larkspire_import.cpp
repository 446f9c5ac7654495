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

#include "animation_trace.h"
#include "host/import_host.h"
#include "png_file_writer.h"
#include "support/number_text.h"
#include "support/png_fixture_writer.h"
#include "support/sample_document.h"
#include "support/vector_sample_document.h"

namespace {

// The defaults named here are set at the top of main and the exit codes come from its returns, so
// a change there needs one here as well.
const char kUsage[] =
    "usage: larkspire-import [options] [DOCUMENT]\n"
    "\n"
    "Loads liblarkspire.so, takes its importer through ABIGetImporterInterface and\n"
    "imports DOCUMENT (a layered or a plain PNG) into a host that prints every call\n"
    "it receives (page size, layers, objects, failure flags) and writes each image\n"
    "it is given as image-N.png into the output folder. Without DOCUMENT it writes\n"
    "a sample layered document of three layers (sample.png in the output folder)\n"
    "and imports that; with --shapes a sample of editable shapes (shapes.png: a\n"
    "patterned square, a rounded rectangle, a gradient ellipse, a group of a square\n"
    "and a stroked polyline, and an instance of a symbol).\n"
    "\n"
    "options:\n"
    "  -o, --out DIR       output folder (default: larkspire-out)\n"
    "  --frame-mode N      0 all on one page, 1 a page per frame (default), 2 neither\n"
    "  --layers N          one-page mode: 1 a host layer per layer (default), 0 one, 2 none\n"
    "  --frame N           1-based frame to import, 0 all (default)\n"
    "  --host NAME         illustration (default), or animation: the animation-host\n"
    "                      importer through CTIGetImporterInterface, whose host prints\n"
    "                      every module call (timeline, layers, keyframes, symbols,\n"
    "                      bitmaps, progress, preferences) and writes each bitmap\n"
    "  --no-dialog         animation host: import without the settings dialog (else\n"
    "                      the dialog runs without a user and is confirmed as it opens)\n"
    "  --pref KEY=N        animation host: a preference of the host's section \"Tindle\n"
    "                      PNG Importer\" (ImportStyle 1011 movie clip or 1012 new\n"
    "                      layer, StartFlat 1 one flattened bitmap); may be repeated\n"
    "  --shapes            without DOCUMENT: import the sample of editable shapes\n"
    "  --rasterize         paths the host cannot draw as they are become images\n"
    "                      (paths are kept editable by default)\n"
    "  --library PATH      the library to load (default: LARKSPIRE_LIBRARY, then the\n"
    "                      one built with this program)\n"
    "  -h, --help          show this text\n"
    "\n"
    "A plain PNG with a gAMA chunk is imported gamma-corrected for the screen.\n"
    "Default layer names come from the host's string table; this program has none,\n"
    "so they read \"RESOURCES NOT USED FOR ENGINE\".\n"
    "\n"
    "Every failure prints one line on stderr naming its cause. Exit status: 0 when\n"
    "the import succeeded and every image was written; 1 when the document could not\n"
    "be read or imported (no such file, not readable, not a PNG, damaged, a frame past\n"
    "its frames), the host received a failure flag or an output could not be written\n"
    "(an output folder the run made stays only when something was written into it);\n"
    "2 for a usage error or a library that cannot be loaded.\n";

// Turns zero-terminated 16-bit text into UTF-8 for the terminal, one unit at a time; null gives an
// empty string. The size of the unit picks one, two or three bytes: 0x41 stays 41, 0xE9 becomes C3
// A9 and 0x20AC becomes E2 82 AC.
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

const char kProgram[] = "larkspire-import";

// One line on stderr for each failure, naming its cause.
void Complain(const std::string& cause) { std::fprintf(stderr, "%s: %s\n", kProgram, cause.c_str()); }

// Hands back the exit status for usage errors, so main can complain and leave in one return
// statement.
int UsageError(const std::string& cause) {
    Complain(cause + " (see --help)");
    return 2;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }


// The host: prints each call as it comes, with its points, matrices,
// colours and records, and keeps nothing but a count of the objects it
// handed out and not yet got back. Objects are numbered #1, #2, ... in the
// order made (symbols count too).
class CTracingHost final : public IAbImportHost {
public:
    explicit CTracingHost(std::string folder) : m_folder(std::move(folder)) {}

    // The sum of the two counters below, since SetFailureFlag raises this one and exactly one of
    // them. The import goes on after a flag; main reads the counts once ImportFile has returned.
    int failures = 0;
    int readFailures = 0;
    int elementFailures = 0;
    // Also numbers the files, and goes up before the write is tried, so an image that could not be
    // written leaves a gap in the names.
    int imageCount = 0;
    int unwrittenImages = 0;
    // Raised in Made and lowered in ReleaseObject. What is left after the import is printed as not
    // released, without changing the exit status.
    int liveObjects = 0;

    IAbElement* NewPath(uint8_t closed) override {
        return Made(CObject::kPath, "NewPath closed=" + std::to_string(closed));
    }
    IAbElement* NewCompoundPath() override { return Made(CObject::kCompound, "NewCompoundPath"); }
    // Made as kPath, so the importer gets an IAbPath here too, and parts added to it later are
    // read as points.
    IAbElement* NewRoundedRect(const float rect[4], const float radii[2], const CAmbrelMatrix* m) override {
        return Made(CObject::kPath, "NewRoundedRect rect=" + Floats(rect, 4) + " radii=" + Floats(radii, 2) +
                                        " matrix=" + Matrix(m));
    }
    // The call carries no pixel size, so it is taken from the rectangle: {10, 20, 110, 70} means
    // 100 x 50 pixels, and a fraction is cut off. The object is made even when the file cannot be
    // written, so the import runs on and the failure shows up in the exit status through
    // unwrittenImages.
    IAbElement* NewImage(const uint32_t* pixels, const float rect[4], const CAmbrelMatrix* m) override {
        const double w = double(rect[2]) - rect[0];
        const double h = double(rect[3]) - rect[1];
        // Comparing before the cast maps a negative or NaN extent to 0, values whose conversion to
        // an unsigned type would be undefined.
        const uint32_t width = w > 0 ? uint32_t(w) : 0;
        const uint32_t height = h > 0 ? uint32_t(h) : 0;
        const std::string name = "image-" + std::to_string(++imageCount) + ".png";
        const std::string path = m_folder + "/" + name;
        // This text stands when the size test below fails, because WriteArgbPng is then not
        // called.
        std::string cause = "the image has no pixels";
        const bool written = width > 0 && height > 0 && WriteArgbPng(path, pixels, width, height, cause);
        IAbElement* object = Made(CObject::kOther, "NewImage rect=" + Floats(rect, 4) + " matrix=" + Matrix(m) +
                                                       " -> " + (written ? name : std::string("(not written)")));
        if (!written) {
            Complain("cannot write " + path + ": " + cause);
            ++unwrittenImages;
        }
        return object;
    }
    IAbElement* NewText(const CAmbrelText* t) override {
        const float sizes[4] = {t->width, t->height, t->boxLeft, t->boxBottom};
        return Made(CObject::kText, "NewText \"" + Narrow(t->characters) + "\" count=" + std::to_string(t->count) +
                                        " width/height/box left/box bottom=" + Floats(sizes, 4) +
                                        " matrix=" + Matrix(&t->matrix) + " path=" + Id(t->path) +
                                        " placement=" + std::to_string(t->placement));
    }
    // The number is one that OpenSymbol returned, so it can be matched with the line that opened
    // the symbol.
    IAbElement* NewInstance(uint32_t symbol, const CAmbrelMatrix* m) override {
        return Made(CObject::kOther, "NewInstance symbol=#" + std::to_string(symbol) + " matrix=" + Matrix(m));
    }
    void SetShadow(IAbElement* object, const CAmbrelShadow* r) override {
        Say("SetShadow " + Id(object) + " drop=" + std::to_string(r->drop) + " color=" + Color(r->color) +
            " distance=" + Float(r->distance) + " opacity=" + std::to_string(r->opacity) + "% blur=" +
            Float(r->blur) + " angle=" + std::to_string(r->angle) + " type=" + std::to_string(r->typeFlag));
    }
    void Reserved() override { Say("Reserved"); }
    void SetGlow(IAbElement* object, const CAmbrelGlow* r) override {
        Say("SetGlow " + Id(object) + " inner=" + std::to_string(r->inner) + " color=" + Color(r->color) +
            " width=" + Float(r->width) + " opacity=" + std::to_string(r->opacity) + "% softness=" +
            Float(r->softness) + " start=" + Float(r->startDistance));
    }
    void SetBlur(IAbElement* object, const CAmbrelBlur* r) override {
        Say("SetBlur " + Id(object) + " kind=" + std::to_string(r->kind) + " amount=" + std::to_string(r->amount) +
            " radius=" + Float(r->radius));
    }
    void SetSharpen(IAbElement* object, const CAmbrelSharpen* r) override {
        Say("SetSharpen " + Id(object) + " kind=" + std::to_string(r->kind) + " amount=" +
            std::to_string(r->amount) + " radius=" + Float(r->radius) + " threshold=" + std::to_string(r->threshold));
    }
    void SetBevel(IAbElement* object, const CAmbrelBevel* r) override {
        Say("SetBevel " + Id(object) + " color=" + Color(r->color) + " width=" + Float(r->width) + " contrast=" +
            std::to_string(r->contrast) + " softness=" + std::to_string(r->softness) + " light=" +
            std::to_string(r->lightAngle) + " type=" + std::to_string(r->bevelType) + " slope=" +
            std::to_string(r->slopeType) + " state=" + std::to_string(r->buttonState));
    }
    void SetOpacity(IAbElement* object, const uint32_t* percent) override {
        Say("SetOpacity " + Id(object) + " " + std::to_string(percent ? *percent : 0) + "%");
    }
    void SetTransparencyGradient(IAbElement* object, const CAmbrelGradient* g) override {
        Say("SetTransparencyGradient " + Id(object) + " " + Gradient(*g));
    }
    IAbElement* OpenGroup(uint8_t clip) override { return Made(CObject::kOther, "OpenGroup clip=" + std::to_string(clip)); }
    void CloseGroup() override { Say("CloseGroup"); }
    // Symbols draw from the same counter as objects, so no number is used twice in a trace. They
    // are not counted in liveObjects, as there is no object behind them to release.
    uint32_t OpenSymbol(const char16_t* name) override {
        const uint32_t symbol = uint32_t(++m_made);
        Say("#" + std::to_string(symbol) + " OpenSymbol \"" + Narrow(name) + "\"");
        return symbol;
    }
    void CloseSymbol() override { Say("CloseSymbol"); }
    void AddObject(IAbElement* object, uint32_t flag) override {
        Say("AddObject " + Id(object) + " " + std::to_string(flag));
    }
    void SetPageSize(float pair[2]) override {
        // The pair is left alone: the canvas's bottom-left lands where its
        // size points.
        std::printf("SetPageSize %g x %g\n", pair[0], pair[1]);
    }
    // The name is read only when the layer is not marked unnamed.
    void NewLayer(const CAmbrelLayer* layer) override {
        Say(layer->unnamed ? std::string("NewLayer (unnamed)") : "NewLayer \"" + Narrow(layer->name) + "\"");
    }
    // Takes back ownership of an object that Made allocated. The line is printed first because the
    // number is read from the object itself, and the delete goes through CObject, whose destructor
    // is virtual, so the whole TObject is destroyed.
    void ReleaseObject(IAbElement* object) override {
        Say("ReleaseObject " + Id(object));
        delete dynamic_cast<CObject*>(object);
        --liveObjects;
    }
    void SetFailureFlag(uint32_t flag) override {
        Say("SetFailureFlag " + std::to_string(flag) +
            (flag == 2 ? " (document not read)" : flag == 1 ? " (an element failed)" : ""));
        ++failures;
        // Picks the counter to raise: 2 means the document was not read, and any other value
        // counts as a failed element, even one that gets no explanation in the printed line.
        ++(flag == 2 ? readFailures : elementFailures);
    }

private:
    // The half of an object that does not depend on the host interface: its number and the kind
    // that tells how its parts are to be read. TObject joins it to an interface, and the host gets
    // from an IAbElement back to it with dynamic_cast.
    class CObject {
    public:
        // The kind must fit what the importer will add to the object, because Part casts an
        // untyped pointer by it alone.
        enum EKind { kPath, kCompound, kText, kOther };
        CObject(EKind kind, int number) : m_kind(kind), m_number(number) {}
        virtual ~CObject() = default;
        std::string Id() const { return "#" + std::to_string(m_number); }

    protected:
        // Prints one part of an object: a point for a path, a child object for a compound path, a
        // run for text. The pointer is used during the call and not kept. For kOther the type of
        // the part is not known, so it is not looked into.
        void Part(const void* part) const {
            if (m_kind == kPath) {
                const auto* p = static_cast<const CAmbrelPoint*>(part);
                const float values[6] = {p->anchorX, p->anchorY, p->previousX, p->previousY, p->nextX, p->nextY};
                Say("  " + Id() + ".AddPoint anchor/previous/next=" + Floats(values, 6));
            } else if (m_kind == kCompound) {
                // The child was passed as an IAbElement pointer and has to be cast back to that
                // same type; a cast straight to CObject would give a wrong address, since CObject
                // is a second base.
                Say("  " + Id() + ".AddPath " + CTracingHost::Id(static_cast<const IAbElement*>(part)));
            } else if (m_kind == kText) {
                const auto* run = static_cast<const CAmbrelTextRun*>(part);
                Say("  " + Id() + ".AddTextRun start=" + std::to_string(run->start) +
                    " length=" + std::to_string(run->length) + " " + Style(*run->style));
            } else {
                Say("  " + Id() + ".AddPart");
            }
        }

    private:
        EKind m_kind;
        int m_number;
    };
    // Path objects are IAbPath, as the host interface asks.
    template <class TInterface>
    class TObject final : public TInterface, public CObject {
    public:
        using CObject::CObject;
        // The leading spaces here and in the calls below set what is done to an object apart from
        // the calls on the host.
        void SetGradientFill(const CAmbrelGradient* g) override { Say("  " + Id() + ".SetGradientFill " + Gradient(*g)); }
        void SetFillColor(const CAmbrelColor* c) override { Say("  " + Id() + ".SetFillColor " + Color(*c)); }
        void SetStroke(float width, const CAmbrelColor* c, uint8_t flag) override {
            Say("  " + Id() + ".SetStroke width=" + Float(width) + " color=" + Color(*c) +
                " flag=" + std::to_string(flag));
        }
        // Passed on to the base so that the reading of parts is written once and not per
        // interface.
        void AddPart(const void* part) override { Part(part); }
    };

    static std::string Style(const CAmbrelTextStyle& s) {
        // A null font name prints as empty, because building a std::string from null is undefined.
        std::string out = "font=\"" + std::string(s.fontName ? s.fontName : "") + "\"";
        out += std::string((s.styleBits & CAmbrelTextStyle::kBold) ? " bold" : "") +
               ((s.styleBits & CAmbrelTextStyle::kItalic) ? " italic" : "") + (s.underline ? " underline" : "");
        out += " size=" + Float(s.pointSize) + " color=" + Color(s.color);
        // The stroke colour is shown only when the style says it has one.
        if (s.hasStroke)
            out += " stroke=" + Color(s.strokeColor);
        out += " leading=" + Float(s.leading) + "/mode " + std::to_string(s.leadingMode) + " kerning=" +
               Float(s.kerning) + " shift=" + Float(s.baselineShift) + " before/after/indent=" +
               Float(s.spaceBefore) + "/" + Float(s.spaceAfter) + "/" + Float(s.indent) +
               " alignment=" + std::to_string(s.alignment);
        return out;
    }

    // The trace goes to stdout and complaints go to stderr, so the two can be redirected
    // separately.
    static void Say(const std::string& line) { std::printf("%s\n", line.c_str()); }
    static std::string Float(double value) { return FloatText(value); }
    static std::string Floats(const float* values, int count) { return FloatsText(values, count); }
    // The matrix is read without a null check, so callers must pass one. Six %g numbers take about
    // 13 characters each at most, which fits the buffer with room to spare.
    static std::string Matrix(const CAmbrelMatrix* m) {
        char text[160];
        std::snprintf(text, sizeof text, "{%g,%g,%g,%g,%g,%g}", m->a, m->b, m->c, m->d, m->tx, m->ty);
        return text;
    }
    static std::string Color(const CAmbrelColor& c) {
        return "rgba(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
               std::to_string(c.alpha) + ")";
    }
    // Lists the stops as colour@position, then the geometry. The loop ends at kMaxStops even when
    // stopCount claims more, so a bad count cannot carry it beyond that limit.
    static std::string Gradient(const CAmbrelGradient& g) {
        std::string out = "type=" + std::to_string(g.type) + " stops=";
        for (uint32_t i = 0; i < g.stopCount && i < CAmbrelGradient::kMaxStops; ++i)
            out += (i ? "," : "") + Color(g.stopColors[i]) + "@" + Float(g.stopPositions[i]);
        const float geometry[6] = {g.startX, g.startY, g.firstAngle, g.firstLength, g.secondAngle, g.secondLength};
        return out + " start/angle1/length1/angle2/length2=" + Floats(geometry, 6) +
               " repeat=" + std::to_string(g.repeatCount);
    }
    // The number of an object for the trace, or "#null" for a null pointer. A non-null pointer
    // must come from Made: the result of the cast is used unchecked, and an object of another
    // class would make it null.
    static std::string Id(const IAbElement* object) {
        return object ? dynamic_cast<const CObject*>(object)->Id() : std::string("#null");
    }
    // The one place where objects are created: it counts, numbers and prints them. Ownership
    // passes to the importer, which gives an object back through ReleaseObject. If a path is made
    // first and a symbol opened next, the object after them is #3.
    IAbElement* Made(CObject::EKind kind, const std::string& line) {
        ++liveObjects;
        // Kind kPath gets the IAbPath interface and the others plain IAbElement. The cast gives
        // both arms of the conditional one common pointer type; they are otherwise unrelated
        // template classes.
        IAbElement* object = kind == CObject::kPath ? static_cast<IAbElement*>(new TObject<IAbPath>(kind, ++m_made))
                                                    : new TObject<IAbElement>(kind, ++m_made);
        Say(Id(object) + " " + line);
        return object;
    }

    std::string m_folder;
    int m_made = 0;
};

// The sample: a layered document of three layers (support/sample_document.h),
// written by the repository's fixture writer.
bool WriteSample(const std::string& path, bool shapes, std::string& cause) {
    // The whole document is built in memory before the file is opened, so the file is created only
    // once there is something to put into it.
    const CLayeredDocumentWriter::Bytes bytes =
        CLayeredDocumentWriter().File(shapes ? MakeVectorSampleDocument() : MakeSampleDocument());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        cause = std::strerror(errno);
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Kept at once, because fclose may change errno before the cause is put into words.
    const int writeError = errno;
    // The result of closing counts too: buffered bytes may reach the disk only now, so a full disk
    // can show up here after fwrite reported success.
    const bool closed = std::fclose(file) == 0;
    // When the write itself failed its saved error is the cause; when only the close failed, errno
    // still holds the reason.
    if (!ok || !closed)
        cause = std::strerror(ok ? errno : writeError);
    return ok && closed;
}

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// What a look at the file tells before the library reads it.
struct DocumentFile {
    bool isPng = false;
    bool layered = false;  // holds the editor's object database
    // Set when libpng accepts the header. Together with layered it lets main tell a plain PNG,
    // which has one frame, from a document whose frame count is unknown.
    bool headerReadable = false;
};

// Whether the file can be opened and read; the cause when not.
bool CheckReadable(const std::string& path, std::string& cause) {
    // Runs before fopen so that a missing file gets its own message, and so that a folder is
    // caught, which some systems let fopen open for reading.
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        cause = errno == ENOENT ? "no such file: " + path : "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        cause = path + " is a folder, not a document";
        return false;
    }
    // Opening is the real test of permission; nothing is read, and the file is closed again at
    // once.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        cause = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::fclose(file);
    return true;
}

// The signature, then the chunk headers (length and type), as far as the
// file goes: the editor keeps its layered document in "vkBS" or "vkTS".
DocumentFile LookAt(const std::string& path) {
    // Every field starts out false, so a file that cannot be opened is reported as not a PNG.
    DocumentFile found;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return found;
    uint8_t signature[8] = {};
    found.isPng = std::fread(signature, 1, 8, file) == 8 && std::memcmp(signature, kPngSignature, 8) == 0;
    uint8_t header[8];
    // Walks from chunk to chunk without reading their data. It ends at the first header that is
    // not complete, which is also how it stops after a seek beyond the end of the file, as fseek
    // allows that.
    while (found.isPng && std::fread(header, 1, 8, file) == 8) {
        // The length is stored with its highest byte first: 00 00 01 00 is 256.
        const uint32_t length = uint32_t(header[0]) << 24 | uint32_t(header[1]) << 16 | uint32_t(header[2]) << 8 |
                                header[3];
        if (std::memcmp(header + 4, "vkBS", 4) == 0 || std::memcmp(header + 4, "vkTS", 4) == 0)
            found.layered = true;
        // The extra 4 bytes are the checksum after the data, so a chunk of length 256 is passed
        // with a seek of 260. A length above 0x7FFFFFFF is more than PNG permits, so the walk ends
        // there and keeps what it has found.
        if (length > 0x7FFFFFFFu || std::fseek(file, long(length) + 4, SEEK_CUR) != 0)
            break;
    }
    std::fclose(file);
    // libpng's simplified interface opens the file by name, separately from the walk above. Just
    // the header is read, so success says nothing about the picture data.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    found.headerReadable = found.isPng && png_image_begin_read_from_file(&image, path.c_str()) != 0;
    // Releases what libpng holds for the started read, which is never finished here.
    png_image_free(&image);
    return found;
}

// Removes the output folder the run made when the run failed and left it
// empty; a folder that was there, or holds something, stays.
void RemoveIfMadeAndEmpty(const std::string& folder, bool made) {
    // rmdir refuses a folder that has entries, so it needs no separate test for emptiness, and its
    // failure is the wanted outcome in that case.
    if (made)
        rmdir(folder.c_str());
}

// The value of an option that takes a number from 0 to limit.
bool ParseNumber(const char* text, uint32_t limit, uint32_t& value) {
    // The value is written only on success, so a caller's default survives a rejected text.
    char* end = nullptr;
    // strtoul reports overflow through errno and does not clear it on success, so an older error
    // would otherwise be taken for one of its own.
    errno = 0;
    // This also turns away an empty text. Without it "-1" would be accepted and wrapped round to a
    // very large number.
    if (*text < '0' || *text > '9')  // strtoul would take a sign or spaces
        return false;
    const unsigned long parsed = std::strtoul(text, &end, 10);
    // With a limit of 2, "3" fails on the limit and "1x" fails because the conversion stopped
    // before the end of the text.
    if (errno != 0 || *end != '\0' || parsed > limit)
        return false;
    value = uint32_t(parsed);
    return true;
}

}  // namespace

// Works in a fixed order: options, a look at the document, the library, the output folder, then
// the import. The steps that can fail without leaving anything on disk come first.
int main(int argc, char** argv) {
    std::string folder = "larkspire-out";
    std::string document;
    const char* library = std::getenv("LARKSPIRE_LIBRARY");
    // An empty variable counts as unset. A later --library replaces either choice.
    if (library == nullptr || *library == '\0')
        library = LARKSPIRE_LIBRARY;
    uint32_t frameMode = 1, layers = 1, frame = 0;
    std::string hostName = "illustration";
    AnimationTraceOptions animation;
    bool shapes = false, rasterize = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options are handled as they are met, so help wins over mistakes further to the right but
        // not over those before it.
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--no-dialog") {
            animation.noDialog = true;
            continue;
        }
        if (arg == "--shapes" || arg == "--rasterize") {
            (arg == "--shapes" ? shapes : rasterize) = true;
            continue;
        }
        // An option that takes a value has to be listed here as well as handled below; left out,
        // it would be refused as unknown.
        const bool takesValue = arg == "-o" || arg == "--out" || arg == "--library" || arg == "--frame-mode" ||
                                arg == "--layers" || arg == "--frame" || arg == "--host" || arg == "--pref";
        if (takesValue) {
            if (i + 1 >= argc)
                return UsageError(Quoted(arg) + " needs a value");
            // The next argument is taken whatever it looks like, even when it starts with a dash,
            // and the index moves past it.
            const char* value = argv[++i];
            if (arg == "-o" || arg == "--out") {
                if (*value == '\0')
                    return UsageError(Quoted(arg) + " needs a folder name");
                folder = value;
            } else if (arg == "--library") {
                library = value;
            } else if (arg == "--host") {
                hostName = value;
                if (hostName != "illustration" && hostName != "animation")
                    return UsageError(Quoted(arg) + " takes illustration or animation, not " + Quoted(value));
            } else if (arg == "--pref") {
                const std::string pref = value;
                // Split at the first equals sign: "ImportStyle=1012" gives the key ImportStyle and
                // the number 1012, while "A=B=1" is refused because "B=1" is not a number. The
                // limit keeps the number within a positive int.
                const size_t equals = pref.find('=');
                uint32_t number = 0;
                if (equals == std::string::npos || equals == 0 ||
                    !ParseNumber(pref.c_str() + equals + 1, 0x7FFFFFFF, number))
                    return UsageError(Quoted(arg) + " takes KEY=N, not " + Quoted(value));
                // A key given twice keeps the last number.
                animation.prefs[pref.substr(0, equals)] = int(number);
            } else if (arg == "--frame-mode" && !ParseNumber(value, 2, frameMode)) {
                return UsageError(Quoted(arg) + " takes 0, 1 or 2, not " + Quoted(value));
            } else if (arg == "--layers" && !ParseNumber(value, 2, layers)) {
                return UsageError(Quoted(arg) + " takes 0, 1 or 2, not " + Quoted(value));
            } else if (arg == "--frame" && !ParseNumber(value, 0xFFFFFFFFu, frame)) {
                return UsageError(Quoted(arg) + " takes a frame number (0 for all), not " + Quoted(value));
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + Quoted(arg));
        } else if (arg.empty()) {
            return UsageError("an empty DOCUMENT name");
        } else if (document.empty()) {
            document = arg;
        } else {
            return UsageError("unexpected argument " + Quoted(arg) + ": one DOCUMENT at most");
        }
    }

    if (shapes && !document.empty())
        return UsageError("'--shapes' imports its own sample, not " + Quoted(document));

    // The document is looked at before anything is made, so a run that
    // cannot start leaves nothing behind.
    DocumentFile look;
    if (!document.empty()) {
        std::string cause;
        // The comma operator prints the complaint and then yields 1 as the exit status.
        if (!CheckReadable(document, cause))
            return Complain(cause), 1;
        look = LookAt(document);
        if (!look.isPng)
            return Complain(document + " is not a PNG file"), 1;
    }

    // RTLD_NOW resolves the library's functions at loading, so a missing one is reported here and
    // not in the middle of an import. RTLD_LOCAL keeps its symbols from being used to resolve
    // those of libraries loaded later.
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        Complain(std::string("cannot load the library: ") + dlerror());
        return 2;
    }
    using EntryPoint = void (*)(void**);
    const auto getImporter = reinterpret_cast<EntryPoint>(dlsym(handle, "ABIGetImporterInterface"));
    // Stays null when the entry point is missing or hands out nothing, so one test below covers
    // both.
    void* object = nullptr;
    if (getImporter)
        getImporter(&object);
    auto* importer = static_cast<ABIPlugInInterface*>(object);
    if (importer == nullptr) {
        Complain(std::string(library) + " offers no importer");
        dlclose(handle);
        return 2;
    }

    struct stat existing {};
    const bool folderWasThere = stat(folder.c_str(), &existing) == 0;
    if (folderWasThere && !S_ISDIR(existing.st_mode)) {
        Complain("cannot make the output folder " + folder + ": a file of that name is there");
        dlclose(handle);
        return 1;
    }
    // Makes one level only, so the parent folder must exist. The mode is narrowed by the process's
    // umask.
    if (!folderWasThere && mkdir(folder.c_str(), 0777) != 0) {
        Complain("cannot make the output folder " + folder + ": " + std::strerror(errno));
        dlclose(handle);
        return 1;
    }
    const bool madeFolder = !folderWasThere;
    // From here on the library stays loaded until the process ends: once it
    // has drawn text it holds process-lifetime state (its handle registry,
    // fontconfig's caches) that unloading would only orphan.
    const auto fail = [&](const std::string& cause) {
        if (!cause.empty())
            Complain(cause);
        RemoveIfMadeAndEmpty(folder, madeFolder);
        return 1;
    };

    if (document.empty()) {
        // From here the sample stands in for a named document, and the rest of main treats both
        // alike.
        document = folder + (shapes ? "/shapes.png" : "/sample.png");
        std::string cause;
        if (!WriteSample(document, shapes, cause))
            return fail("cannot write " + document + ": " + cause);
        std::printf("sample document: %s\n", document.c_str());
        // The earlier look was skipped because the file did not exist yet.
        look = LookAt(document);
    }

    // This host uses the dialog and preference options; the frame, layer and rasterize settings
    // are not passed to it.
    if (hostName == "animation") {
        animation.folder = folder;
        animation.document = document;
        const int status = RunAnimationTrace(handle, animation);
        // RunAnimationTrace has printed its own causes, so what remains is the folder and the
        // status.
        if (status != 0)
            return fail("");
        return 0;
    }

    uint32_t frames = 0;
    // Points into document, so that string must not be changed before the import below has
    // finished.
    const char* path = document.c_str();
    const bool layered = importer->ProbeFile(&path, &frames);
    std::printf("document: %s (%s)\n", path,
                layered ? ("layered, " + std::to_string(frames) + " frame(s)").c_str() : "not a layered document");
    // A plain PNG is one picture: one frame. Otherwise the count is unknown
    // and the import tells what is wrong.
    const bool framesKnown = layered || (!look.layered && look.headerReadable);
    if (!layered && framesKnown)
        frames = 1;
    // Frame 0 means all and is never out of range. Asking for frame 3 of a two-frame document ends
    // here, before the importer is called.
    if (frame > 0 && framesKnown && frame > frames)
        return fail("frame " + std::to_string(frame) + " is past the " + std::to_string(frames) +
                    " frame(s) of " + document);

    // The braces set members not assigned below to zero.
    AbImportOptions options{};
    options.layersAsLayers = uint8_t(layers);
    // The option is the reverse of the switch: --rasterize gives 0, and its absence gives 1.
    options.keepPathsEditable = rasterize ? 0 : 1;
    // Has no switch on the command line, so text is asked for as text in every run.
    options.keepTextEditable = 1;
    options.frameMode = frameMode;
    options.frameNumber = frame;
    // Has to outlive the import, because the counts it gathered decide the exit status afterwards.
    CTracingHost host(folder);
    const uint32_t result = importer->ImportFile(&path, &host, &options);
    std::printf("result: %u, images: %d, failure flags: %d\n", result, host.imageCount, host.failures);
    if (host.liveObjects != 0)
        std::printf("objects not released: %d\n", host.liveObjects);

    // The most telling cause wins: an unread document, then failed elements, then a bare nonzero
    // result. With a read failure and two failed elements, the document is reported as damaged and
    // the two are not mentioned.
    std::string cause;
    if (host.readFailures > 0)
        cause = document + " is damaged: the document could not be read";
    else if (host.elementFailures > 0)
        cause = std::to_string(host.elementFailures) + " element(s) of " + document + " could not be imported";
    else if (result != 0)
        cause = "the import of " + document + " failed";
    // Images that could not be written were each reported by NewImage, so the cause may be empty
    // here while the run still ends with 1.
    if (!cause.empty() || host.unwrittenImages > 0)
        return fail(cause);
    return 0;
}
