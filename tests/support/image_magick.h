#pragma once

#include <cstdio>
#include <string>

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
