#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

// A fresh private folder for one test, removed with everything in it when the
// test ends. Links inside are removed, never followed.
class CTestFolder {
public:
    CTestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "larkspire-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp failed";
        m_path = pattern;
    }
    ~CTestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CTestFolder(const CTestFolder&) = delete;
    CTestFolder& operator=(const CTestFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string Child(const std::string& name) const { return (m_path / name).string(); }

    // A file with the given bytes.
    std::string WriteFile(const std::string& name, const std::string& bytes) const {
        const std::string path = Child(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

private:
    std::filesystem::path m_path;
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// UTF-16 from ASCII/UTF-8 test paths (the paths here are ASCII).
inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
