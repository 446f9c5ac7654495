// larkspire-convert: renders a document to an image file through the
// library's imaging interface, as a host application does.

#include <dlfcn.h>
#include <png.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/imaging.h"
#include "host_program.h"
#include "png_file_writer.h"
#include "support/layered_document_writer.h"
#include "support/sample_document.h"

namespace {

const SProgram kProgram{"larkspire-convert"};

const char kUsage[] =
    "usage: larkspire-convert IN OUT [--frame N] [--size WxH] [--format png|gif|jpeg] [--quality Q]\n"
    "       larkspire-convert --write-sample FILE\n"
    "\n"
    "Loads liblarkspire.so, takes its imaging interface through GetLSImagingInterface,\n"
    "opens IN (a layered document, a plain PNG, a GIF or a JPEG) and writes it to OUT.\n"
    "\n"
    "options:\n"
    "  --frame N        1-based frame to render (default 1; PNG output only)\n"
    "  --size WxH       the output's size in pixels (default: the canvas's)\n"
    "  --format F       png, gif or jpeg (default: from OUT's extension, else png)\n"
    "  --quality Q      0..100 for GIF (colour count) and JPEG (default: the document's)\n"
    "  --write-sample F writes the sample layered document (a 64 x 48 canvas of three\n"
    "                   layers) to F\n"
    "  --library PATH   the library to load (default: LARKSPIRE_LIBRARY, then the\n"
    "                   one built with this program)\n"
    "  -h, --help       show this text\n"
    "\n"
    "Long renders show their progress on stderr; Ctrl-C cancels and leaves no output.\n"
    "Exit status: 0 done; 1 the input could not be read or the output not written;\n"
    "2 a usage error or a library that cannot be loaded; 130 cancelled.\n";

void Complain(const std::string& cause) { kProgram.Complain(cause); }
int UsageError(const std::string& cause) { return kProgram.UsageError(cause); }

// The handler runs between any two instructions, and a volatile sig_atomic_t is the type a signal
// handler may portably write. The main path polls it; nothing resets it.
volatile std::sig_atomic_t sInterrupted = 0;

// Does no more than raise the flag, since printing or freeing memory is not allowed in a signal
// handler. The cancelling itself happens where the flag is read.
void OnInterrupt(int) { sInterrupted = 1; }

// The host's data object over a byte vector.
class CBytes final : public IImagingData {
public:
    std::vector<uint8_t> bytes;
    // The read position, moved by Read and SetPosition alone. Write ignores it.
    size_t position = 0;

    // Copies what is left when fewer bytes remain than asked for, and returns 1 for such a short
    // read. With 10 bytes, position 8 and count 4 it copies 2, moves to 10 and returns 1.
    int32_t Read(uint32_t count, void* destination) override {
        const size_t n = position < bytes.size() ? std::min<size_t>(count, bytes.size() - position) : 0;
        if (n)
            std::memcpy(destination, bytes.data() + position, n);
        position += n;
        return n == count ? 0 : 1;
    }
    // Appends at the end whatever the position is, so output grows in the order of the calls.
    int32_t Write(uint32_t count, const void* source) override {
        const auto* from = static_cast<const uint8_t*>(source);
        bytes.insert(bytes.end(), from, from + count);
        return 0;
    }
    // Takes any position; one past the end makes the next Read copy nothing and leave the position
    // alone.
    int32_t SetPosition(uint32_t to) override {
        position = to;
        return 0;
    }
    // Clamped because the interface has 32-bit sizes. ReadFile keeps input below that limit, but
    // Write can grow the vector beyond it.
    uint32_t GetSize() override { return uint32_t(std::min<size_t>(bytes.size(), UINT32_MAX)); }
};

// Shows a bar on stderr for renders that take a while; Ctrl-C cancels.
class CProgress final : public LSIImagingProgress {
public:
    // Returning false asks the renderer to stop. The flag is checked before the drawing
    // conditions, so cancelling also works for short renders and when stderr is not a terminal.
    bool Continue(uint32_t done, uint32_t total) override {
        if (sInterrupted)
            return false;
        if (total >= kShownFrom && isatty(2)) {
            // The carriage return redraws the bar in place. The product is taken in 64 bits
            // because done * 100 would overflow 32 bits from 42,949,673 on; 512 of 2048 shows 25%.
            std::fprintf(stderr, "\rrendering %3u%%", total ? unsigned(uint64_t(done) * 100 / total) : 100u);
            m_shown = true;
        }
        return true;
    }
    // Ends the bar's line if one was drawn, so output after this object's life starts on a fresh
    // line.
    ~CProgress() {
        if (m_shown)
            std::fprintf(stderr, "\n");
    }

private:
    static constexpr uint32_t kShownFrom = 1024;
    bool m_shown = false;
};

// Appends to bytes, which therefore should come in empty. On failure it returns false with the
// cause filled in, and bytes may hold the part read so far.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& cause) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        cause = std::strerror(errno);
        return false;
    }
    uint8_t buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Checked before the chunk is added, so the vector never passes what the interface's
        // 32-bit size and position can express.
        if (bytes.size() + n > UINT32_MAX) {
            std::fclose(file);
            cause = "larger than 4 GB";
            return false;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    // Has to be asked before fclose, after which the stream may no longer be used. A zero from
    // fread means either end of file or an error, and this tells them apart.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        cause = "not readable";
    return !failed;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& cause) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        cause = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here
    // although fwrite reported success.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        // The cause is taken before remove, which may change errno. The removal keeps a truncated
        // file from passing for a result.
        cause = std::strerror(errno);
        std::remove(path.c_str());
        return false;
    }
    return true;
}


// Accepts one to nine digits and nothing else, so signs and blanks fail. The largest value,
// 999999999, fits 32 bits, which means stoul cannot throw. The value is left alone on failure.
bool ParseNumber(const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = uint32_t(std::stoul(text));
    return true;
}

std::string Lower(std::string text) {
    // The cast matters: tolower is undefined for negative values, which a plain char may hold for
    // bytes above 127.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Looks at what follows the last dot of the whole path: "a.JPG" gives jpeg, while a name without a
// dot or with an unknown extension gives png.
std::string FormatFromName(const std::string& path) {
    const size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : Lower(path.substr(dot + 1));
    if (extension == "gif")
        return "gif";
    if (extension == "jpg" || extension == "jpeg")
        return "jpeg";
    return "png";
}

const char* ResultText(int32_t result) {
    switch (result) {
    case LSImaging::kBadFormat:
        return "not a document the library can open";
    case LSImaging::kNoDocument:
        return "no document is open";
    case LSImaging::kZeroSize:
        return "a zero width or height";
    case LSImaging::kOutOfRange:
        return "out of range";
    default:
        return "the library failed";
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The --library option, parsed below, overrides this choice. An empty variable counts as
    // unset.
    const char* library = std::getenv("LARKSPIRE_LIBRARY");
    if (library == nullptr || *library == '\0')
        library = LARKSPIRE_LIBRARY;
    std::vector<std::string> positional;
    std::string format, sample;
    uint32_t frame = 1, width = 0, height = 0, quality = 0;
    bool hasQuality = false, hasSize = false, hasFrame = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves the loop's index past it, so it is not parsed again.
        // It does so even when that argument looks like an option; it fails only at the end of the
        // list.
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--frame") {
            if (!value(text) || !ParseNumber(text, frame) || frame < 1)
                return UsageError("--frame needs a frame number from 1");
            hasFrame = true;
        } else if (arg == "--size") {
            // A missing value and a missing 'x' both end up as npos. "64x48" splits at 2 into 64
            // and 48; "64x48x2" fails because the second part, "48x2", is not a number.
            const size_t x = value(text) ? text.find('x') : std::string::npos;
            if (x == std::string::npos || !ParseNumber(text.substr(0, x), width) ||
                !ParseNumber(text.substr(x + 1), height) || width < 1 || height < 1)
                return UsageError("--size needs WxH, both at least 1");
            hasSize = true;
        } else if (arg == "--format") {
            if (!value(text) || (Lower(text) != "png" && Lower(text) != "gif" && Lower(text) != "jpeg" &&
                                 Lower(text) != "jpg"))
                return UsageError("--format needs png, gif or jpeg");
            // From here on the format has one spelling for JPEG, which the comparisons below rely
            // on.
            format = Lower(text) == "jpg" ? "jpeg" : Lower(text);
        } else if (arg == "--quality") {
            if (!value(text) || !ParseNumber(text, quality) || quality > 100)
                return UsageError("--quality needs a number from 0 to 100");
            hasQuality = true;
        } else if (arg == "--library") {
            if (!value(text))
                return UsageError("--library needs a path");
            // Points into argv, which lasts as long as the program, and not into text, which ends
            // with this round of the loop. The index was already advanced by value().
            library = argv[i];
        } else if (arg == "--write-sample") {
            if (!value(sample))
                return UsageError("--write-sample needs a file");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option '" + arg + "'");
        } else {
            positional.push_back(arg);
        }
    }
    std::string cause;
    // Handled before the library is loaded, so the sample can be written without one.
    if (!sample.empty()) {
        if (!positional.empty())
            return UsageError("--write-sample takes no IN or OUT");
        if (!WriteFile(sample, CLayeredDocumentWriter().File(MakeSampleDocument()), cause)) {
            Complain("cannot write '" + sample + "': " + cause);
            return 1;
        }
        return 0;
    }
    if (positional.size() < 2)
        return UsageError(positional.empty() ? "missing IN" : "missing OUT");
    if (positional.size() > 2)
        return UsageError("unexpected argument '" + positional[2] + "'");
    const std::string& in = positional[0];
    const std::string& out = positional[1];
    // The option checks that follow depend on the format, so it has to be settled first.
    if (format.empty())
        format = FormatFromName(out);
    if (hasFrame && frame != 1 && format != "png")
        return UsageError("--frame past 1 needs --format png (GIF and JPEG export the first frame)");
    if (hasQuality && format == "png")
        return UsageError("--quality applies to gif and jpeg");

    // Lives until main returns, so the pointer given to Open stays valid through rendering and
    // saving.
    CBytes input;
    if (!ReadFile(in, input.bytes, cause)) {
        Complain("cannot read '" + in + "': " + cause);
        return 1;
    }

    void* object = kProgram.TakeInterface(library, "GetLSImagingInterface", "imaging interface");
    if (object == nullptr)
        return 2;
    LSIImaging& imaging = *static_cast<LSIImaging*>(object);

    // Installed just before the first library call on the document. Output is written only after
    // the flag has been looked at again.
    std::signal(SIGINT, OnInterrupt);
    int32_t result = imaging.Open(&input);
    if (result != LSImaging::kDone) {
        Complain("cannot open '" + in + "': " + ResultText(result));
        return 1;
    }
    const int32_t frames = imaging.GetFrameCount();
    // Compared in 64 bits, so neither side changes its value by conversion. A document with no
    // frames is refused here too, as the frame number is at least 1.
    if (int64_t(frame) > frames) {
        Complain("'" + in + "' has " + std::to_string(frames) + " frame(s), not frame " + std::to_string(frame));
        return 1;
    }

    // PNG output is rendered to pixels and encoded by this program; the library encodes GIF and
    // JPEG itself further down.
    if (format == "png") {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        imaging.GetCanvasRect(&left, &top, &right, &bottom);
        // An inverted canvas rectangle counts as empty instead of wrapping round to a huge
        // unsigned size.
        const uint32_t w = hasSize ? width : uint32_t(std::max(0, right - left));
        const uint32_t h = hasSize ? height : uint32_t(std::max(0, bottom - top));
        std::vector<uint32_t> pixels;
        // Each side may have nine digits on the command line, so the buffer can be too large to
        // allocate; this turns the exception into a message.
        try {
            pixels.resize(size_t(w) * h);
        } catch (...) {
            Complain("not enough memory for " + std::to_string(w) + " x " + std::to_string(h) + " pixels");
            return 1;
        }
        // The command line counts frames from 1 and RenderPixels from 0, hence the subtraction in
        // the call.
        CProgress progress;
        // The canvas's own size asks for no resampling.
        result = imaging.RenderPixels(int32_t(frame - 1), hasSize ? w : 0, hasSize ? h : 0, pixels.data(),
                                      &progress);
        if (result == LSImaging::kCanceled) {
            Complain("cancelled");
            return 130;
        }
        if (result != LSImaging::kDone) {
            Complain("cannot render '" + in + "': " + ResultText(result));
            return 1;
        }
        // Ctrl-C may arrive after the renderer's last progress call, in which case the render
        // still reports success.
        if (sInterrupted) {
            Complain("cancelled");
            return 130;
        }
        // The writer gets the flag as well, so a false result can mean a cancel or a failure, and
        // the flag decides which is reported.
        if (!WriteArgbPng(out, pixels.data(), w, h, cause, &sInterrupted)) {
            if (sInterrupted) {
                Complain("cancelled");
                return 130;
            }
            Complain("cannot write '" + out + "': " + cause);
            return 1;
        }
        return 0;
    }

    // Save has no size parameter, so the open document is resized first. The PNG path passes the
    // size to RenderPixels instead.
    if (hasSize) {
        result = imaging.Resize(width, height);
        if (result != LSImaging::kDone) {
            Complain("cannot resize to " + std::to_string(width) + "x" + std::to_string(height) + ": " +
                     ResultText(result));
            return 1;
        }
    }
    CBytes output;
    int32_t code = format == "gif" ? LSImaging::kFormatGif : LSImaging::kFormatJpeg;
    // A separate flag tells whether a quality was given, because 0 is a valid quality and could
    // not stand for "none".
    result = hasQuality ? imaging.SaveWithQuality(&output, &code, quality) : imaging.Save(&output, &code);
    // These calls take no progress object, so a cancel is noticed once they return. The result is
    // still only in memory then, and no file has been created.
    if (sInterrupted) {
        Complain("cancelled");
        return 130;
    }
    if (result != LSImaging::kDone) {
        Complain("cannot save '" + out + "' as " + format + ": " + ResultText(result));
        return 1;
    }
    if (!WriteFile(out, output.bytes, cause)) {
        Complain("cannot write '" + out + "': " + cause);
        return 1;
    }
    return 0;
}
