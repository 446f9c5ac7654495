#pragma once

#include <map>
#include <string>

// larkspire-import --host animation: the animation-host importer driven by a
// recording host that prints every module call.
struct AnimationTraceOptions {
    std::string folder;    // where the host's bitmaps go, image-N.png
    std::string document;  // the file to import
    bool noDialog = false;
    std::map<std::string, int> prefs;  // the host's preferences
};

// Runs the import through the importer the entry point hands out; 0 when it
// was done and every bitmap was written, 1 otherwise (each cause on stderr).
int RunAnimationTrace(void* libraryHandle, const AnimationTraceOptions& options);
