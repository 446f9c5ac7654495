#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "framework/core/object.h"
#include "framework/prefs/plist_reader.h"

class CRkDict;
class CRkString;
class IRkOutputStream;
class IVector;

// Writes a dictionary tree as an XML property list: a UTF-8 byte-order mark,
// the XML declaration, the DOCTYPE line, <plist version="0.9">, one tab per
// nesting level and CR LF line ends. Dictionaries and vectors keep their
// structure and strings become <string> elements; the typed setters store
// every scalar as a string, so numbers and flags come back as strings.
// Pairs are written in the dictionary's entry order; a pair with a null key,
// a null value or a value that is neither a string, a dictionary nor a vector
// is left out whole (so no key is written without its value).
//
// Texts get the XML escapes for '&', '<' and '>', and CR is written as
// "&#13;" so that it survives XML line-end normalisation. A text holding a
// character that XML cannot carry (controls other than tab, LF and CR; U+FFFE,
// U+FFFF) or an unpaired surrogate throws EBadParam rather than making a file
// that cannot be read back or that reads back changed; so does nesting deeper
// than kMaxNesting (which a dictionary that contains itself would reach), and
// a document of more elements than the reader takes (kMaxElements).
//
// The document is built in memory and handed to the stream in one write, so
// a refused document writes nothing. Stream failures propagate as EZelErr.
class CPropertyListWriter final : public CRkObject {
public:
    // Dictionaries and arrays inside one another, the top-level dict
    // included: what the reader takes back, with the plist element above
    // them and a scalar below.
    static constexpr int32_t kMaxNesting = CPropertyListReader::kMaxNesting - 2;
    // Elements in one document, plist, dict, key, array and string alike:
    // what the reader takes back.
    static constexpr int32_t kMaxElements = CPropertyListReader::kMaxElements;

    // Throws EOutOfMem.
    static TRkPtr<CPropertyListWriter> Create(TRkPtr<IRkOutputStream> stream);

    void WriteDocument(const CRkDict& dict);

private:
    explicit CPropertyListWriter(TRkPtr<IRkOutputStream> stream) noexcept : m_stream(std::move(stream)) {}

    void WriteByteOrderMark();
    void WriteLine(std::string_view text);
    void WritePlist(const CRkDict& dict);
    void WriteDict(const CRkDict& dict);
    void WriteKey(const CRkString& key);
    void WriteValue(const IRkObject& value);
    void WriteArray(const IVector& vector);
    void WriteString(const CRkString& text);
    void WriteIndent();
    // The bytes as they stand.
    void WriteText(std::string_view bytes);
    // One more element start; past kMaxElements throws EBadParam.
    void CountElement();
    // The string's UTF-8 bytes with the XML escapes.
    void WriteEscaped(const CRkString& text);
    // One nesting level deeper for the guard's life.
    class CLevel;

    TRkPtr<IRkOutputStream> m_stream;
    int32_t m_depth = 0;
    // The document being built and its elements so far.
    std::string m_document;
    int32_t m_elementCount = 0;
};
