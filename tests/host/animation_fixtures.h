#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/temp_folder.h"
#include "support/layered_document_writer.h"
#include "support/png_fixture_writer.h"

// The cases of an independent model of the animation-host importer, made
// from its cases.json by data/animation_model/make_expectations.py: one
// "key = value" a line, values as JSON text.
class CAnimationModel {
public:
    static const CAnimationModel& Get() {
        static const CAnimationModel model(LARKSPIRE_ANIMATION_MODEL_CASES);
        return model;
    }

    bool Has(const std::string& key) const { return m_values.count(key) != 0; }
    const std::string& Raw(const std::string& key) const {
        static const std::string none = "null";
        const auto found = m_values.find(key);
        return found == m_values.end() ? none : found->second;
    }
    bool IsNull(const std::string& key) const { return Raw(key) == "null"; }
    int64_t Int(const std::string& key) const { return std::stoll(Raw(key), nullptr, 0); }
    bool Bool(const std::string& key) const { return Raw(key) == "true"; }
    int Count(const std::string& key) const { return Has(key + "/#") ? int(Int(key + "/#")) : 0; }
    // A JSON string's text (the escapes the model writes: \" \\ \n \uXXXX
    // for ASCII).
    std::string Str(const std::string& key) const {
        const std::string& raw = Raw(key);
        std::string out;
        for (size_t i = 1; i + 1 < raw.size(); ++i) {
            if (raw[i] != '\\') {
                out.push_back(raw[i]);
                continue;
            }
            const char c = raw[++i];
            if (c == 'n')
                out.push_back('\n');
            else if (c == 'u') {
                out.push_back(char(std::stoi(raw.substr(i + 1, 4), nullptr, 16)));
                i += 4;
            } else
                out.push_back(c);
        }
        return out;
    }
    std::vector<std::string> Strings(const std::string& key) const {
        std::vector<std::string> out;
        for (int i = 0, n = Count(key); i < n; ++i)
            out.push_back(Str(key + "/" + std::to_string(i)));
        return out;
    }
    std::vector<int64_t> Ints(const std::string& key) const {
        std::vector<int64_t> out;
        for (int i = 0, n = Count(key); i < n; ++i)
            out.push_back(Int(key + "/" + std::to_string(i)));
        return out;
    }
    // The keys "<section>/<name>|<mend>" of a section, in file order.
    std::vector<std::string> Cases(const std::string& section) const { return m_cases.at(section); }

private:
    explicit CAnimationModel(const char* path) {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            const size_t equals = line.find(" = ");
            if (equals == std::string::npos)
                continue;
            const std::string key = line.substr(0, equals);
            m_values[key] = line.substr(equals + 3);
            const size_t slash = key.find('/');
            const size_t second = key.find('/', slash + 1);
            if (slash != std::string::npos && second != std::string::npos) {
                const std::string section = key.substr(0, slash);
                const std::string name = key.substr(0, second);
                auto& list = m_cases[section];
                if (list.empty() || list.back() != name)
                    list.push_back(name);
            }
        }
    }

    std::map<std::string, std::string> m_values;
    std::map<std::string, std::vector<std::string>> m_cases;
};

// The bytes as the file name inside the folder, its folders made first.
inline std::string WriteBytes(const CTestFolder& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder.Child(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

inline uint32_t AnimationPicture(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 9) << 16 | uint32_t(y * 5); }

// A plain PNG (no object stream) of 4 x 3 pixels.
inline std::vector<uint8_t> PlainPng() {
    CPngFixtureWriter writer = CPngFixtureWriter::Rgba(4, 3, [](uint32_t x, uint32_t y) {
        return AnimationPicture(int32_t(x), int32_t(y));
    });
    return writer.Write();
}

// The frame list of the body (FNLv of FNMv records), names as given; an
// empty optional writes a record without a name.
inline std::function<void(CObjectStreamWriter&)> FrameNames(std::vector<std::optional<std::u16string>> names) {
    return [names](CObjectStreamWriter& out) {
        out.Begin("FNLv");
        for (const auto& name : names) {
            out.Begin("FNMv");
            if (name)
                out.String("OBNs", *name);
            out.End();
        }
        out.End();
    };
}

// Element eN of the model's documents: a 2 x 2 bitmap at (2N, N) whose
// blue channel is N, so a host bitmap tells which element it was.
inline FixtureElement NumberedBitmap(int n) {
    return FixtureElement::Bitmap(2 * n, n, 2, 2, [n](int32_t, int32_t) { return 0xFF000000u | uint32_t(n); });
}
