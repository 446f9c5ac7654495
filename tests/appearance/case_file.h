#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The model's case files: one record a line, led by a word; lines led by
// "#" and blank lines are skipped. visit(word, rest, line) sees the others
// and answers false for a word it does not know.
template <class Visit>
void ReadCaseLines(const std::string& path, Visit visit) {
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << path;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream rest(line);
        std::string word;
        rest >> word;
        if (word.empty() || word == "#")
            continue;
        if (!visit(word, rest, line)) {
            ADD_FAILURE() << "unexpected " << word << " in " << path;
            return;
        }
    }
}

// The numbers left on a line.
inline std::vector<uint32_t> ReadNumbers(std::istringstream& in) {
    std::vector<uint32_t> values;
    uint32_t v = 0;
    while (in >> v)
        values.push_back(v);
    return values;
}
