// larkspire-effect: applies one of the library's effects or filters to a PNG
// through the effect interface, as a bitmap-editing host does.

#include <dlfcn.h>
#include <png.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/effect_host.h"
#include "host_program.h"
#include "png_file_writer.h"

namespace {

const SProgram kProgram{"larkspire-effect"};

const char kUsage[] =
    "usage: larkspire-effect IN OUT EFFECT [NAME=VALUE ...]\n"
    "       larkspire-effect --list\n"
    "       larkspire-effect --write-sample FILE\n"
    "\n"
    "Loads liblarkspire.so, takes its effect interface through ABIGetEffectInterface,\n"
    "hands it the picture of the PNG file IN as the host's bitmap, applies EFFECT with\n"
    "the parameters given (the others keep their defaults) and writes the bitmap, the\n"
    "same size as IN, to OUT as a PNG. An effect that reaches past the picture (a drop\n"
    "shadow, an outer glow) is cut at its edge, as in the host's bitmap.\n"
    "\n"
    "Integers are decimal; a colour is hexadecimal RRGGBB (opaque) or AARRGGBB.\n"
    "\n"
    "options:\n"
    "  --list          names every effect with its parameters and their defaults\n"
    "  --write-sample F  writes a picture to try the effects on (96 x 96: a coloured\n"
    "                  block on a transparent margin) to F\n"
    "  --library PATH  the library to load (default: LARKSPIRE_LIBRARY, then the\n"
    "                  one built with this program)\n"
    "  -h, --help      show this text\n"
    "\n"
    "example: larkspire-effect in.png out.png drop-shadow distance=5 opacity=80\n"
    "\n"
    "Exit status: 0 done; 1 IN could not be read, the effect failed or OUT could not\n"
    "be written; 2 a usage error or a library that cannot be loaded.\n";

void Complain(const std::string& cause) { kProgram.Complain(cause); }
int UsageError(const std::string& cause) { return kProgram.UsageError(cause); }

// Decides how ParseValue reads a parameter's text and how DefaultText prints its default. The
// value itself is kept as a double for all three.
enum class EKind { kInteger, kReal, kColour };

// One row of an effect's parameter table. The name is both the NAME typed on the command line and
// the key under which CArgs stores the value.
struct SParam {
    const char* name;
    EKind kind;
    double value;  // the default; a colour's 32 bits fit a double exactly
    const char* what;
};

// The parameters as the operation receives them.
class CArgs {
public:
    // Starts from the defaults of every declared parameter, so an operation finds each name of its
    // table whether or not the user gave it.
    explicit CArgs(const std::vector<SParam>& params) {
        for (const SParam& p : params)
            m_values[p.name] = p.value;
    }
    // Throws std::out_of_range for a name the effect's table lacks, so the names in the tables and
    // in the operations must match. The conversion is exact for integer parameters, which
    // ParseValue limits to 32 bits.
    int32_t Int(const char* name) const { return int32_t(m_values.at(name)); }
    double Real(const char* name) const { return m_values.at(name); }
    uint32_t Colour(const char* name) const { return uint32_t(m_values.at(name)); }
    // Would also add an unknown name; main checks it against the table before calling.
    void Set(const std::string& name, double value) { m_values[name] = value; }

private:
    std::map<std::string, double> m_values;
};

// Ties a command-line name to its parameter table and to the call that runs it. The apply function
// returns false when the effect failed.
struct SEffect {
    const char* name;
    const char* what;
    std::vector<SParam> params;
    std::function<bool(LSIEffectInterface&, const CArgs&)> apply;
};

// The parameters the shadow, glow and bevel operations share.
std::vector<SParam> ShadowParams() {
    // These names must stay in step with the ones DropShadow looks up, and likewise for the glow
    // and bevel tables below.
    return {{"color", EKind::kColour, 0xFF000000, "shadow colour (its alpha is ignored)"},
            {"distance", EKind::kInteger, 7, "offset in pixels"},
            {"opacity", EKind::kInteger, 65, "percent, 0 to 100"},
            {"softness", EKind::kInteger, 4, "blur in pixels"},
            {"angle", EKind::kInteger, 315, "direction in degrees"},
            {"knockout", EKind::kInteger, 0, "1: knock out (the shadow alone, the picture cut out of it)"}};
}

std::vector<SParam> GlowParams() {
    return {{"color", EKind::kColour, 0xFFDF0000, "glow colour"},
            {"width", EKind::kInteger, 5, "in pixels"},
            {"contrast", EKind::kInteger, 65, "percent"},
            {"softness", EKind::kInteger, 12, "edge softness in pixels"},
            {"start", EKind::kInteger, 0, "distance from the edge where the glow starts"}};
}

// The width and softness defaults are the caller's because the two families differ: 10 and 3 for
// the bevels, 2 and 2 for the embosses.
std::vector<SParam> BevelParams(int32_t width, int32_t softness) {
    return {{"color", EKind::kColour, 0xFFDF0000, "colour (outer bevel)"},
            {"width", EKind::kInteger, double(width), "in pixels"},
            {"contrast", EKind::kInteger, 75, "percent"},
            {"softness", EKind::kInteger, double(softness), "edge softness"},
            {"angle", EKind::kInteger, 135, "light angle in degrees"},
            {"slope", EKind::kInteger, 0, "profile 0 .. 6 (0 flat, 1 and 2 sloped, 5 smooth, ...)"},
            {"button", EKind::kInteger, 0, "button state: 0 up, 1 over (lightened), 2 down (pressed, darkened), 3 pressed"}};
}

// A drop of 1 casts the shadow behind the picture and 0 puts it inside the edge. The knockout is
// compared with 0 before narrowing, as a plain cast to 8 bits would turn 256 into 0.
bool DropShadow(LSIEffectInterface& e, const CArgs& a, uint8_t drop) {
    return e.DropShadow(drop, a.Colour("color"), a.Int("distance"), a.Int("opacity"), a.Int("softness"),
                        a.Int("angle"), uint8_t(a.Int("knockout") != 0));
}

// Beware that the flag runs opposite to DropShadow's: here 1 selects the inner variant.
bool Glow(LSIEffectInterface& e, const CArgs& a, uint8_t inner) {
    return e.Glow(inner, a.Colour("color"), a.Int("width"), a.Int("contrast"), a.Int("softness"), a.Int("start"));
}

// The type is 0 for the inner bevel, 1 for the outer one, 2 for raised and 3 for inset emboss, as
// the table in Effects passes them.
bool Bevel(LSIEffectInterface& e, const CArgs& a, int32_t type) {
    return e.Bevel(type, a.Colour("color"), a.Int("width"), a.Int("contrast"), a.Int("softness"), a.Int("angle"),
                   a.Int("slope"), a.Int("button"));
}

std::function<bool(LSIEffectInterface&, const CArgs&)> BevelOfType(int32_t type) {
    // Captures the type by value, since the returned function lives in the table long after this
    // call has ended.
    return [type](LSIEffectInterface& e, const CArgs& a) { return Bevel(e, a, type); };
}

// Built on the first call and kept for the program's life, so the pointers FindEffect returns stay
// valid. The order here is the order --list prints. To add an effect, add a row whose apply
// function reads only names from its own parameter list.
const std::vector<SEffect>& Effects() {
    static const std::vector<SEffect> effects = {
        {"feather", "fades the picture's edge out over about the radius",
         {{"radius", EKind::kInteger, 4, "in pixels, 0 to 1024"}},
         [](LSIEffectInterface& e, const CArgs& a) { return e.Feather(a.Int("radius")); }},
        {"blur", "blur (3 is the editor's Blur, 7 its Blur More)",
         {{"amount", EKind::kInteger, 3, "1 to 10"}},
         [](LSIEffectInterface& e, const CArgs& a) { return e.SimpleBlur(a.Int("amount")); }},
        {"gaussian-blur", "Gaussian blur", {{"radius", EKind::kReal, 4.1, "in pixels, 0.1 to 250"}},
         [](LSIEffectInterface& e, const CArgs& a) { return e.GaussianBlur(a.Real("radius")); }},
        {"sharpen", "sharpen (4 is the editor's Sharpen, 8 its Sharpen More)",
         {{"amount", EKind::kInteger, 4, "1 to 10"}},
         [](LSIEffectInterface& e, const CArgs& a) { return e.Sharpen(a.Int("amount")); }},
        {"unsharp-mask", "unsharp mask",
         {{"amount", EKind::kInteger, 50, "percent"},
          {"radius", EKind::kReal, 4.1, "in pixels"},
          {"threshold", EKind::kInteger, 0, "levels a pixel must differ by"}},
         [](LSIEffectInterface& e, const CArgs& a) {
             return e.UnsharpMask(a.Int("amount"), a.Real("radius"), a.Int("threshold"));
         }},
        {"contrast", "contrast", {{"amount", EKind::kInteger, 20, "-100 to 100"}},
         [](LSIEffectInterface& e, const CArgs& a) { return e.Contrast(a.Int("amount")); }},
        {"brightness", "brightness", {{"amount", EKind::kInteger, 20, "-100 to 100"}},
         [](LSIEffectInterface& e, const CArgs& a) { return e.Brightness(a.Int("amount")); }},
        {"drop-shadow", "shadow behind the picture", ShadowParams(),
         [](LSIEffectInterface& e, const CArgs& a) { return DropShadow(e, a, 1); }},
        {"inner-shadow", "shadow inside the picture's edge", ShadowParams(),
         [](LSIEffectInterface& e, const CArgs& a) { return DropShadow(e, a, 0); }},
        {"glow", "glow around the picture", GlowParams(),
         [](LSIEffectInterface& e, const CArgs& a) { return Glow(e, a, 0); }},
        {"inner-glow", "glow inside the picture's edge", GlowParams(),
         [](LSIEffectInterface& e, const CArgs& a) { return Glow(e, a, 1); }},
        {"inner-bevel", "bevel inside the edge", BevelParams(10, 3), BevelOfType(0)},
        {"outer-bevel", "bevel around the edge", BevelParams(10, 3), BevelOfType(1)},
        {"inset-emboss", "the picture pressed in", BevelParams(2, 2), BevelOfType(3)},
        {"raised-emboss", "the picture raised", BevelParams(2, 2), BevelOfType(2)},
    };
    return effects;
}

// The name has to match exactly, case included. Returns null when there is none.
const SEffect* FindEffect(const std::string& name) {
    for (const SEffect& effect : Effects())
        if (name == effect.name)
            return &effect;
    return nullptr;
}

std::string DefaultText(const SParam& p) {
    // Room enough for each kind: eight hexadecimal digits, at most 11 characters for a 32-bit
    // integer, and a short %g form.
    char text[32];
    if (p.kind == EKind::kColour)
        std::snprintf(text, sizeof text, "%08X", uint32_t(p.value));
    else if (p.kind == EKind::kReal)
        std::snprintf(text, sizeof text, "%g", p.value);
    else
        std::snprintf(text, sizeof text, "%d", int32_t(p.value));
    return text;
}

// Works from the table alone, so the list is available without loading the library.
void List() {
    for (const SEffect& effect : Effects()) {
        std::printf("%s: %s\n", effect.name, effect.what);
        for (const SParam& p : effect.params)
            std::printf("    %s=%s  %s\n", p.name, DefaultText(p).c_str(), p.what);
    }
}

// Whole text only; integers within 32 bits, reals finite.
bool ParseValue(EKind kind, const std::string& text, double& value) {
    // The strto functions skip leading blanks, so " 5" would otherwise pass as a number.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    // These functions set errno on a range error but do not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    if (kind == EKind::kColour) {
        // With length and digits checked first, the conversion below cannot fail, and eight digits
        // just fill 32 bits. This also shuts out a "0x" prefix and a sign.
        if ((text.size() != 6 && text.size() != 8) || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        uint32_t colour = uint32_t(std::strtoul(text.c_str(), &end, 16));
        // Six digits carry no alpha and become opaque: FF8000 gives 0xFFFF8000, while 80FF8000 is
        // kept as it is.
        if (text.size() == 6)
            colour |= 0xFF000000u;
        value = colour;
        return true;
    }
    if (kind == EKind::kReal) {
        // Text with no number in it leaves end at its first character, so the end test refuses it
        // as well. strtod also accepts "inf" and "nan", which isfinite turns away. The value may
        // have been written even when false is returned.
        value = std::strtod(text.c_str(), &end);
        return *end == '\0' && errno == 0 && std::isfinite(value);
    }
    // Read in a wider type first, so that 3000000000 is seen as out of range and not cut to 32
    // bits.
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || n < INT32_MIN || n > INT32_MAX)
        return false;
    value = double(n);
    return true;
}

// The host's bitmap: the PNG's pixels, rows top-down without padding.
class CPictureBitmap final : public ILSHostBitmap {
public:
    uint32_t width = 0, height = 0;
    // Holds width * height entries, filled by ReadPng. The three fields must change together,
    // since LockBits hands out the size and the pointer without comparing them.
    std::vector<uint32_t> pixels;
    int32_t lastStatus = 0;

    int32_t GetWidth(uint32_t* w) override {
        *w = width;
        return 0;
    }
    int32_t GetHeight(uint32_t* h) override {
        *h = height;
        return 0;
    }
    // Locks the whole bitmap or nothing: any other size is refused. The caller gets a pointer
    // straight into pixels, so what it writes there is what main saves later, and the vector must
    // not be resized meanwhile. The stride is in bytes, 384 for a width of 96.
    int32_t LockBits(uint32_t w, uint32_t h, uint32_t, LSBitmapLock* lock) override {
        if (w != width || h != height)
            return 2;  // the host's invalid-parameter status
        lock->width = w;
        lock->height = h;
        lock->stride = int32_t(w * 4);
        lock->scan0 = pixels.data();
        return 0;
    }
    // There is nothing to copy back, because the lock exposes the pixels themselves.
    int32_t UnlockBits(LSBitmapLock*) override { return 0; }
    void SetLastStatus(int32_t status) override { lastStatus = status; }
};

// The library refuses larger bitmaps; checked before anything is allocated.
constexpr uint32_t kMaxSide = 64000;
// Both limits are needed: 64000 x 64000 passes the side limit but has about 4.1 billion pixels,
// against 268,435,456 allowed here, which is 1 GiB at four bytes each.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

// Straight-alpha 0xAARRGGBB pixels, libpng's BGRA bytes read as a
// little-endian word.
bool ReadPng(const std::string& path, CPictureBitmap& bitmap, std::string& cause) {
    // libpng's simplified API expects the structure zeroed and the version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        // The message lives inside image, so it is copied out before the structure is freed.
        cause = image.message[0] ? image.message : "not a PNG";
        png_image_free(&image);
        return false;
    }
    // Only the header has been read so far. The product is taken in 64 bits because two sides
    // within the limit can overflow 32.
    if (image.width > kMaxSide || image.height > kMaxSide || uint64_t(image.width) * image.height > kMaxPixels) {
        cause = "larger than the library takes (" + std::to_string(image.width) + " x " +
                std::to_string(image.height) + ")";
        // Leaving between begin and finish skips libpng's own cleanup, so the read state has to be
        // released here.
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    bitmap.width = image.width;
    bitmap.height = image.height;
    bitmap.pixels.assign(size_t(image.width) * image.height, 0);
    static_assert(PNG_IMAGE_PIXEL_SIZE(PNG_FORMAT_BGRA) == sizeof(uint32_t));
    // A row stride of 0 means tightly packed rows, matching the stride LockBits reports. No
    // background colour is needed, as the format keeps the alpha channel.
    if (!png_image_finish_read(&image, nullptr, bitmap.pixels.data(), 0, nullptr)) {
        cause = image.message[0] ? image.message : "damaged";
        png_image_free(&image);
        return false;
    }
    // Rebuilds each word from its bytes in memory, so the result does not depend on the machine's
    // byte order. The bytes 10 20 30 FF in hexadecimal become 0xFF302010. All four are read before
    // p is overwritten.
    for (uint32_t& p : bitmap.pixels) {
        const auto* b = reinterpret_cast<const uint8_t*>(&p);
        p = uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
    }
    return true;
}

// A block of colour ramps with a transparent margin: edges for the shadows,
// glows and bevels, detail for the filters.
void WriteSample(const std::string& path, std::string& cause, bool& ok) {
    // The block covers 16 to 79 in both directions, 64 pixels a side.
    constexpr uint32_t kSize = 96, kMargin = 16;
    std::vector<uint32_t> pixels(size_t(kSize) * kSize, 0x00FFFFFF);
    for (uint32_t y = kMargin; y < kSize - kMargin; ++y)
        for (uint32_t x = kMargin; x < kSize - kMargin; ++x) {
            // Runs from 0 at x = 16 to 63 * 255 / 63 = 255 at x = 79. Multiplying before dividing
            // matters in integers; the other order would give 0 everywhere but in the last column.
            const uint32_t r = (x - kMargin) * 255 / (kSize - 2 * kMargin - 1);
            const uint32_t g = (y - kMargin) * 255 / (kSize - 2 * kMargin - 1);
            // A checkerboard of 8-pixel squares: at (16, 16) the sum is 2 + 2, even, giving 0x40;
            // at (24, 16) it is 3 + 2, odd, giving 0xC0.
            const uint32_t b = ((x / 8 + y / 8) % 2) ? 0xC0 : 0x40;
            pixels[size_t(y) * kSize + x] = 0xFF000000 | r << 16 | g << 8 | b;
        }
    ok = WriteArgbPng(path, pixels.data(), kSize, kSize, cause);
}

}  // namespace

int main(int argc, char** argv) {
    // An empty variable counts as unset, and --library below overrides either source.
    const char* library = std::getenv("LARKSPIRE_LIBRARY");
    if (library == nullptr || *library == '\0')
        library = LARKSPIRE_LIBRARY;
    std::vector<std::string> positional;
    std::string sample;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help and --list act as soon as they are met, so arguments after them are not looked at.
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--list") {
            List();
            return 0;
        } else if (arg == "--write-sample") {
            if (i + 1 >= argc)
                return UsageError("--write-sample needs a file");
            sample = argv[++i];
        } else if (arg == "--library") {
            if (i + 1 >= argc)
                return UsageError("--library needs a path");
            library = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option '" + arg + "'");
        } else {
            positional.push_back(arg);
        }
    }
    // Needs no library, so it is done before one is loaded.
    if (!sample.empty()) {
        if (!positional.empty())
            return UsageError("--write-sample takes no IN, OUT or EFFECT");
        std::string cause;
        bool ok = false;
        WriteSample(sample, cause, ok);
        if (!ok)
            Complain("cannot write '" + sample + "': " + cause);
        return ok ? 0 : 1;
    }
    if (positional.size() < 3)
        return UsageError(positional.empty() ? "missing IN" : positional.size() == 1 ? "missing OUT" : "missing EFFECT");
    const std::string& in = positional[0];
    const std::string& out = positional[1];
    // The effect and its parameters are checked before IN is read or the library is loaded, so a
    // typing error costs nothing and ends with status 2.
    const SEffect* effect = FindEffect(positional[2]);
    if (effect == nullptr)
        return UsageError("no effect '" + positional[2] + "' (--list names them)");
    CArgs args(effect->params);
    for (size_t i = 3; i < positional.size(); ++i) {
        const std::string& text = positional[i];
        // Splits at the first '=': distance=5 gives "distance" and "5". Without one, the name
        // becomes the whole text and the check below refuses it.
        const size_t eq = text.find('=');
        const std::string name = text.substr(0, eq);
        const SParam* param = nullptr;
        for (const SParam& p : effect->params)
            if (name == p.name)
                param = &p;
        if (eq == std::string::npos || param == nullptr)
            return UsageError(std::string(effect->name) + " has no parameter '" + name + "'");
        double value = 0;
        if (!ParseValue(param->kind, text.substr(eq + 1), value))
            return UsageError(name + " needs " +
                              (param->kind == EKind::kColour ? "a colour RRGGBB or AARRGGBB"
                               : param->kind == EKind::kReal ? "a number"
                                                              : "a 32-bit integer"));
        // A parameter given twice keeps its last value.
        args.Set(name, value);
    }

    CPictureBitmap bitmap;
    std::string cause;
    if (!ReadPng(in, bitmap, cause)) {
        Complain("cannot read '" + in + "': " + cause);
        return 1;
    }

    void* object = kProgram.TakeInterface(library, "ABIGetEffectInterface", "effect interface");
    if (object == nullptr)
        return 2;
    LSIEffectInterface& effects = *static_cast<LSIEffectInterface*>(object);

    // The effects work on the bitmap set here, so this comes before apply.
    if (!effects.SetBitmap(&bitmap)) {
        Complain("the library refused the picture of '" + in + "'");
        return 1;
    }
    // The result is kept and judged later, because the bitmap has to be detached after a failure
    // as well.
    const bool applied = effect->apply(effects, args);
    // The library must not keep a bitmap that goes away with this program.
    effects.SetBitmap(nullptr);
    if (!applied) {
        Complain(std::string(effect->name) + " failed on '" + in + "'");
        return 1;
    }
    // Reached only when the effect succeeded, so a failed one leaves OUT untouched. The size is
    // still that of IN.
    if (!WriteArgbPng(out, bitmap.pixels.data(), bitmap.width, bitmap.height, cause)) {
        Complain("cannot write '" + out + "': " + cause);
        return 1;
    }
    return 0;
}
