#pragma once

// What the host programs share: their messages, and their way into the
// library (loaded by path with dlopen, one entry point asked for its
// interface object).

#include <dlfcn.h>

#include <cstdio>
#include <string>

// One line on stderr, "program: cause".
struct SProgram {
    const char* name;

    void Complain(const std::string& cause) const { std::fprintf(stderr, "%s: %s\n", name, cause.c_str()); }
    // The exit status of a usage error.
    int UsageError(const std::string& cause) const {
        Complain(cause + " (see --help)");
        return 2;
    }

    // The object the entry point hands out, or null after saying that the
    // library cannot be loaded or offers no such interface (what names it).
    // The library stays loaded for the program's life.
    void* TakeInterface(const char* library, const char* entryPoint, const char* what) const {
        void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            Complain(std::string("cannot load the library: ") + dlerror());
            return nullptr;
        }
        using EntryPoint = void (*)(void**);
        const auto get = reinterpret_cast<EntryPoint>(dlsym(handle, entryPoint));
        void* object = nullptr;
        if (get)
            get(&object);
        if (object == nullptr)
            Complain(std::string("the library offers no ") + what);
        return object;
    }
};
