/*
 * Drives an importer from an already loaded library through one import and reports the outcome.
 * The entry point hands out the importer, a recording host is filled with preferences and passed
 * to Init, and ImportWithSettings then runs against that host. Afterwards the bitmaps the host
 * kept are converted to ARGB pixels and written as PNG files, and the import result and the writes
 * together decide the return value.
 */
#include "animation_trace.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/animation_host.h"
#include "host/recording_animation_host.h"
#include "png_file_writer.h"

namespace {

void Complain(const std::string& cause) { std::fprintf(stderr, "larkspire-import: %s\n", cause.c_str()); }

// The host's rows (blue, green, red, alpha) as 0xAARRGGBB pixels.
std::vector<uint32_t> ToArgb(const CRecordingAnimationHost::Bitmap& bitmap) {
    std::vector<uint32_t> pixels(bitmap.bytes.size() / 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Bytes 10 20 30 FF become 0xFF302010; the shifts give the same value on any byte order.
        const uint8_t* p = &bitmap.bytes[i * 4];
        pixels[i] = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    return pixels;
}

}  // namespace

int RunAnimationTrace(void* libraryHandle, const AnimationTraceOptions& options) {
    using EntryPoint = void (*)(void**);
    const auto get = reinterpret_cast<EntryPoint>(dlsym(libraryHandle, "CTIGetImporterInterface"));
    void* object = nullptr;
    if (get)
        get(&object);
    auto* importer = static_cast<CTIPlugInInterface*>(object);
    if (importer == nullptr) {
        Complain("the library offers no animation-host importer");
        return 1;
    }
    CRecordingAnimationHost host;
    host.echo = true;
    for (const auto& [key, value] : options.prefs)
        host.prefs[key] = value;
    if (!importer->Init(&host)) {
        Complain("the importer did not take the host's modules");
        return 1;
    }
    const CTIFileSpec file = {options.document.c_str()};
    const bool known = importer->CanImport(&file);
    std::printf("can import: %s\n", known ? "yes" : "no");
    const uint32_t result = importer->ImportWithSettings(&file, options.noDialog ? 1 : 0);
    // Counts bitmaps met, not files made: a bitmap that fails still uses up its number.
    int written = 0;
    bool allWritten = true;
    for (const auto& [handle, bitmap] : host.bitmaps) {
        const std::string name = "image-" + std::to_string(++written) + ".png";
        std::string cause;
        const std::vector<uint32_t> pixels = ToArgb(bitmap);
        // The size test comes first because the casts below would turn a negative width or height
        // into a huge unsigned one.
        const bool ok = bitmap.width > 0 && bitmap.height > 0 &&
                        WriteArgbPng(options.folder + "/" + name, pixels.data(), uint32_t(bitmap.width),
                                     uint32_t(bitmap.height), cause);
        std::printf("bitmap %u (%d x %d at %d, %d twips in %u) -> %s\n", handle, bitmap.width, bitmap.height,
                    bitmap.matrix.tx, bitmap.matrix.ty, bitmap.container, ok ? name.c_str() : "(not written)");
        if (!ok) {
            Complain("cannot write " + options.folder + "/" + name + ": " + cause);
            allWritten = false;
        }
    }
    const char* meaning = result == 0 ? "done" : result == 1 ? "cancelled" : "failed";
    std::printf("result: %u (%s), bitmaps: %d\n", result, meaning, written);
    if (result != 0)
        Complain("the import of " + options.document + " " + (result == 1 ? "was cancelled" : "failed"));
    // A single unwritten bitmap makes the run fail even when the importer reports 0.
    return result == 0 && allWritten ? 0 : 1;
}
