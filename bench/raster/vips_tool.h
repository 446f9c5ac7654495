#pragma once

// libvips through its command-line tool, as the anchor of the raster
// benchmarks (a benchmark-only dependency: `apt-get install libvips-tools`;
// rows using it are skipped without it). Every run pays for a process start
// and for reading and writing the image in the uncompressed .v format;
// BM_VipsCopy_Overhead rows measure that cost alone, to subtract. vips runs
// with one thread, as ours does; its rows count wall time, since the work
// happens in a child process.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

// A scratch folder for the vips side's files, removed at exit.
class CVipsFolder {
public:
    explicit CVipsFolder(const char* prefix) {
        setenv("VIPS_CONCURRENCY", "1", 1);
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            m_folder = pattern;
    }
    ~CVipsFolder() {
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }
    CVipsFolder(const CVipsFolder&) = delete;
    CVipsFolder& operator=(const CVipsFolder&) = delete;

    bool Exists() const { return !m_folder.empty(); }
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }

    // Runs `vips args...`; false when it fails.
    static bool Run(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        std::string program = "vips";
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "vips", nullptr, nullptr, argv.data(), environ) != 0)
            return false;
        int status = 0;
        return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // bytes as an 8-bit image of bands interleaved bands, written as name.v.
    bool WriteImage(const std::string& name, const void* bytes, size_t size, int width, int height,
                    int bands) const {
        const std::string raw = Path(name + ".raw");
        FILE* file = std::fopen(raw.c_str(), "wb");
        if (file == nullptr)
            return false;
        const bool written = std::fwrite(bytes, 1, size, file) == size;
        std::fclose(file);
        return written && Run({"rawload", raw, Path(name + ".v"), std::to_string(width), std::to_string(height),
                               std::to_string(bands)});
    }

private:
    std::string m_folder;
};

// The timed loop of a vips row: args run once per iteration.
inline void RunVipsRow(benchmark::State& state, bool ready, const std::vector<std::string>& args,
                       int64_t items) {
    if (!ready) {
        state.SkipWithError("vips is not installed (apt-get install libvips-tools)");
        return;
    }
    for (auto _ : state)
        if (!CVipsFolder::Run(args)) {
            state.SkipWithError("vips failed");
            return;
        }
    state.SetItemsProcessed(state.iterations() * items);
}
