#pragma once

// Numbers as the host traces print them: %g, lists in braces.

#include <cstdio>
#include <string>

inline std::string FloatText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

inline std::string FloatsText(const float* values, int count) {
    std::string out = "{";
    for (int i = 0; i < count; ++i)
        out += (i ? "," : "") + FloatText(values[i]);
    return out + "}";
}
