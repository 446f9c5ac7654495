#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "framework/core/object.h"

class CRkDict;
class IPropertyListReaderState;
class IRkInputStream;
struct XML_ParserStruct;

// Events of one XML document, as CXmlParserAdaptor hands them on. Texts are
// the parser's UTF-8 bytes, valid only during the call; nothing is interned
// here, so a hostile document cannot fill the string table with names.
// Character data may come in several pieces. A handler may throw: the parse
// stops and the exception comes out of the parse call.
class IXmlParserCallback {
public:
    virtual void StartElement(std::string_view name) = 0;
    virtual void EndElement(std::string_view name) = 0;
    virtual void Characters(std::string_view text) = 0;

protected:
    ~IXmlParserCallback() = default;
};

// One expat parser driving one callback. The parser is installed with no
// external-entity handler, so nothing outside the document is ever fetched,
// and keeps expat's own limits on entity expansion.
class CXmlParserAdaptor {
public:
    // The whole document is read into memory; longer ones are refused.
    static constexpr uint32_t kMaxDocumentSize = 64u << 20;

    // The callback is not owned and must outlive the adaptor.
    explicit CXmlParserAdaptor(IXmlParserCallback& callback) noexcept : m_callback(callback) {}
    ~CXmlParserAdaptor();
    CXmlParserAdaptor(const CXmlParserAdaptor&) = delete;
    CXmlParserAdaptor& operator=(const CXmlParserAdaptor&) = delete;

    // Makes the parser and installs the handlers. Throws EOutOfMem.
    void Create();
    // Reads the stream from its position up to its end and parses that as
    // one document; a leading UTF-8 byte-order mark is skipped. Malformed
    // XML or a document over kMaxDocumentSize throws EInternalError; what a
    // handler throws comes out unchanged; stream failures propagate.
    void ParseStream(IRkInputStream& stream);
    // The same for bytes in memory.
    void ParseBytes(const char* data, size_t size);

private:
    static void OnStartElement(void* adaptor, const char* name, const char** attributes);
    static void OnEndElement(void* adaptor, const char* name);
    static void OnCharacters(void* adaptor, const char* text, int length);

    // Runs a handler; the first exception stops the parser and is kept for
    // ParseBytes to rethrow.
    template <class Body>
    void Guard(Body&& body) noexcept;

    IXmlParserCallback& m_callback;  // not owned
    XML_ParserStruct* m_parser = nullptr;
    std::exception_ptr m_failure;
};

// Reads an XML property list into a dictionary tree. Every scalar element
// (string, bool, integer, real) becomes its text as an interned string;
// dict becomes a CRkDict and array a vector. Elements outside the vocabulary
// are skipped with everything inside them; so is anything but a dict
// directly inside plist. In a dict, elements alternate between key and value
// position; whatever stands in a position it does not fit shifts the
// alternation, and a value is stored only under the key read just before it.
class CPropertyListReader final : private IXmlParserCallback {
public:
    // Elements nested deeper than this throw EInternalError.
    static constexpr int32_t kMaxNesting = 128;
    // More elements than this in one document throw EInternalError, which
    // bounds the tree a hostile file can make; the writer refuses past the
    // same count, so what is saved loads again. The embedded lists hold
    // under 1,000 elements.
    static constexpr int32_t kMaxElements = 1 << 16;
    // More character data than this throws EInternalError. Entity references
    // can make the text a hundred times longer than the document; without
    // this a document under the size cap could ask for gigabytes.
    static constexpr uint32_t kMaxTextSize = CXmlParserAdaptor::kMaxDocumentSize;

    explicit CPropertyListReader(TRkPtr<IRkInputStream> stream);
    ~CPropertyListReader();
    CPropertyListReader(const CPropertyListReader&) = delete;
    CPropertyListReader& operator=(const CPropertyListReader&) = delete;

    // The dictionary directly inside the plist element, or null when the
    // document has none. Throws as CXmlParserAdaptor::ParseStream and past
    // kMaxNesting, kMaxElements or kMaxTextSize; a failed parse returns
    // nothing and keeps no part of the tree.
    TRkPtr<CRkDict> Parse();

private:
    void StartElement(std::string_view name) override;
    void EndElement(std::string_view name) override;
    void Characters(std::string_view text) override;

    TRkPtr<IRkInputStream> m_stream;
    TRkPtr<CRkDict> m_result;
    TRkPtr<IPropertyListReaderState> m_root;
    int32_t m_depth = 0;
    int32_t m_elementCount = 0;
    uint32_t m_textSize = 0;
};
