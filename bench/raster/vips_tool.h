#pragma once

// libvips through its command-line tool, the anchor of several raster
// benchmarks (a benchmark-only dependency: `apt-get install libvips-tools`).
// Rows that use it pay for a process start and for reading and writing the
// uncompressed .v format; each benchmark has an overhead row to subtract.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace UVipsTool {

// Runs `vips args...` with one thread; false when it cannot start or fails.
inline bool Run(const std::vector<std::string>& args) {
    setenv("VIPS_CONCURRENCY", "1", 1);
    std::vector<std::string> copies = args;
    std::string program = "vips";
    std::vector<char*> argv = {program.data()};
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "vips", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The timed loop of a vips row: each iteration one run; the row is skipped
// when the inputs are not ready (no vips) or a run fails.
inline void TimeRuns(benchmark::State& state, bool ready, const std::vector<std::string>& args, int64_t items) {
    if (!ready) {
        state.SkipWithError("vips is not installed (apt-get install libvips-tools)");
        return;
    }
    for (auto _ : state)
        if (!Run(args)) {
            state.SkipWithError("vips failed");
            return;
        }
    state.SetItemsProcessed(state.iterations() * items);
}

// A scratch folder under /tmp, removed with everything in it.
class CScratchFolder {
public:
    explicit CScratchFolder(const char* stem) {
        std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~CScratchFolder() {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    bool Exists() const { return !m_path.empty(); }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

}  // namespace UVipsTool
