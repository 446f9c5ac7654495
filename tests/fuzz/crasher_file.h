#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

// The bytes of a file in the including test's crashers folder, which its
// target names in LARKSPIRE_CRASHERS_DIR; a missing file fails the test.
inline std::string ReadCrasher(const char* name) {
    std::ifstream file(std::string(LARKSPIRE_CRASHERS_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}
