#pragma once

// Writes object streams for tests, straight from the format's description
// and independent of the reader: an item is a four-character tag, "{", the
// value, "}". Text values ("b", "i", "f") are their characters; "s" is a
// 16-bit big-endian unit count then the UTF-16 units big-endian; "y" a 32-bit
// big-endian length then the bytes; "v" a nested item sequence. Raw() writes
// bytes as given, for streams the format does not allow.

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

class CObjectStreamWriter {
public:
    using Bytes = std::vector<uint8_t>;

    // tag{text}: any text value, well formed or not.
    CObjectStreamWriter& Text(const char* tag, const std::string& text) {
        Tag(tag);
        Raw(text);
        return Raw("}");
    }
    CObjectStreamWriter& Bool(const char* tag, bool value) { return Text(tag, value ? "1" : "0"); }
    // Lower-case hexadecimal of the 32-bit two's complement.
    CObjectStreamWriter& Int(const char* tag, int32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "%x", unsigned(uint32_t(value)));
        return Text(tag, text);
    }
    // Enough digits to give the same double back.
    CObjectStreamWriter& Float(const char* tag, double value) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", value);
        return Text(tag, text);
    }
    CObjectStreamWriter& String(const char* tag, const std::u16string& units) {
        Tag(tag);
        StringBody(units);
        return Raw("}");
    }
    // The count and units of an "s" value, without tag or braces.
    CObjectStreamWriter& StringBody(const std::u16string& units) {
        if (units.size() > 0xFFFF)
            throw std::length_error("an s value holds at most 65535 units");
        U16(uint16_t(units.size()));
        for (char16_t unit : units)
            U16(uint16_t(unit));
        return *this;
    }
    CObjectStreamWriter& ByteValue(const char* tag, const Bytes& bytes) {
        Tag(tag);
        U32(uint32_t(bytes.size()));
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return Raw("}");
    }
    // tag{ ... End() writes the "}".
    CObjectStreamWriter& Begin(const char* tag) { return Tag(tag); }
    CObjectStreamWriter& End() { return Raw("}"); }

    CObjectStreamWriter& Tag(const char* tag) {
        if (std::string(tag).size() != 4)
            throw std::invalid_argument("a tag has four characters");
        Raw(tag);
        return Raw("{");
    }
    CObjectStreamWriter& Raw(const std::string& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    CObjectStreamWriter& U16(uint16_t value) {
        m_bytes.push_back(uint8_t(value >> 8));
        m_bytes.push_back(uint8_t(value));
        return *this;
    }
    CObjectStreamWriter& U32(uint32_t value) {
        U16(uint16_t(value >> 16));
        return U16(uint16_t(value));
    }

    const Bytes& Get() const { return m_bytes; }

    // The bytes as one zlib stream, as documents store them.
    static Bytes Deflate(const Bytes& bytes, int level = 6) {
        uLongf size = compressBound(uLong(bytes.size()));
        Bytes out(size);
        if (compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), level) != Z_OK)
            throw std::runtime_error("compress2 failed");
        out.resize(size);
        return out;
    }

private:
    Bytes m_bytes;
};
