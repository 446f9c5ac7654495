#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

// Whether ImageMagick's convert is on the path, for tests that decode or
// composite through it as an independent implementation.
inline bool HaveImageMagick() {
    FILE* pipe = popen("convert -version 2>/dev/null", "r");
    if (!pipe)
        return false;
    char line[256] = {};
    const bool found = std::fgets(line, sizeof(line), pipe) && std::string(line).find("ImageMagick") != std::string::npos;
    pclose(pipe);
    return found;
}

// Runs one convert command (stderr kept in a side file), on one thread and
// tried up to three times: on a loaded machine convert can fail to start its
// worker threads, which is no answer about the pixels. Gives the exit status
// of the last try and, on failure, what convert printed.
inline int RunImageMagick(const std::string& command, std::string* diagnostics = nullptr) {
    char errors[] = "/tmp/convert_errors_XXXXXX";
    const int fd = mkstemp(errors);
    if (fd < 0)
        return -1;
    close(fd);
    int status = -1;
    for (int attempt = 0; attempt < 3 && status != 0; ++attempt)
        status = std::system(("MAGICK_THREAD_LIMIT=1 " + command + " 2>" + errors).c_str());
    if (status != 0 && diagnostics) {
        std::ifstream in(errors);
        diagnostics->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    unlink(errors);
    return status;
}
