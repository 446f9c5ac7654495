#include "framework/prefs/plist_reader.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "framework/containers/dict.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/core/key_table.h"
#include "framework/streams/rk_stream.h"
#include "framework/core/temp_buffer.h"
#include "framework/containers/vector.h"

static_assert(sizeof(XML_Char) == 1, "expat must hand over UTF-8");

namespace {

enum TagIndex : size_t { kTagPlist, kTagDict, kTagKey, kTagArray, kTagString, kTagBool, kTagInteger, kTagReal, kTagCount };

constexpr const char16_t* kTagNames[] = {u"plist", u"dict",  u"key",     u"array",
                                         u"string", u"bool", u"integer", u"real"};
static_assert(sizeof(kTagNames) / sizeof(kTagNames[0]) == kTagCount);

const TRkKeyTable<kTagCount>& GetTags() {
    static const TRkKeyTable<kTagCount> table(kTagNames);
    return table;
}

[[maybe_unused]] const TRkKeyTable<kTagCount>& sTagsBuiltAtLoad = GetTags();

const CRkString* Tag(TagIndex index) { return GetTags().Get(index); }

// The tag key object of an element name, or null for a name outside the
// vocabulary. Names are compared exactly; the tags are ASCII, so a UTF-8
// name matches when its bytes equal the tag's units.
const CRkString* FindTag(std::string_view name) {
    for (size_t i = 0; i < kTagCount; ++i) {
        const std::u16string_view tag(kTagNames[i]);
        if (tag.size() != name.size())
            continue;
        size_t k = 0;
        while (k < name.size() && char16_t(static_cast<unsigned char>(name[k])) == tag[k])
            ++k;
        if (k == name.size())
            return Tag(TagIndex(i));
    }
    return nullptr;
}

}  // namespace

// One open element of the property list. Events reach the innermost open
// state first; an element a state has no use for is skipped together with
// everything inside it.
class IPropertyListReaderState : public CRkObject {
public:
    // tag: a tag key object, or null for a name outside the vocabulary.
    void StartElement(const CRkString* tag) {
        if (m_child) {
            m_child->StartElement(tag);
        } else if (m_skipDepth > 0) {
            ++m_skipDepth;
        } else {
            m_child = OpenChild(tag);
            if (!m_child)
                m_skipDepth = 1;
        }
    }

    // True when the end element closes this state's own element. The parser
    // checks that ends match their starts, so an end that reaches a state
    // with no open child and nothing skipped is its own.
    bool EndElement() {
        if (m_child) {
            if (m_child->EndElement()) {
                const TRkPtr<IPropertyListReaderState> child = std::move(m_child);
                AdoptChildValue(child->GetValue());
            }
            return false;
        }
        if (m_skipDepth > 0) {
            --m_skipDepth;
            return false;
        }
        return true;
    }

    void Characters(std::string_view text) {
        if (m_child)
            m_child->Characters(text);
        else if (m_skipDepth == 0)
            AddText(text);
    }

    virtual TRkPtr<IRkObject> GetValue() const = 0;

protected:
    // The state of a child element, or null to skip the element.
    virtual TRkPtr<IPropertyListReaderState> OpenChild(const CRkString* tag) = 0;
    virtual void AdoptChildValue(TRkPtr<IRkObject> /*value*/) {}
    virtual void AddText(std::string_view /*text*/) {}

    // The state of an element in value position: dict, array or a scalar.
    static TRkPtr<IPropertyListReaderState> OpenValue(const CRkString* tag);

private:
    TRkPtr<IPropertyListReaderState> m_child;
    // Levels of a skipped element still open.
    int32_t m_skipDepth = 0;
};

namespace {

// string, bool, integer, real and key: the text, interned once at the end
// (the pieces are gathered as bytes, so no partial text is interned).
class CPrimitiveTagState final : public IPropertyListReaderState {
public:
    TRkPtr<IRkObject> GetValue() const override {
        return m_text.empty() ? CRkString::GetEmpty() : CRkString::FromUtf8(std::string_view(m_text));
    }

protected:
    TRkPtr<IPropertyListReaderState> OpenChild(const CRkString* /*tag*/) override { return nullptr; }
    void AddText(std::string_view text) override { m_text.append(text); }

private:
    std::string m_text;
};

class CVectorTagState final : public IPropertyListReaderState {
public:
    TRkPtr<IRkObject> GetValue() const override { return m_vector; }

protected:
    TRkPtr<IPropertyListReaderState> OpenChild(const CRkString* tag) override { return OpenValue(tag); }
    void AdoptChildValue(TRkPtr<IRkObject> value) override { m_vector->Append(std::move(value)); }

private:
    TRkPtr<IVector> m_vector = CVector::CreateEmpty();
};

class CDictTagState final : public IPropertyListReaderState {
public:
    TRkPtr<IRkObject> GetValue() const override { return m_dict; }

protected:
    TRkPtr<IPropertyListReaderState> OpenChild(const CRkString* tag) override {
        // Every element, whether it opens a state or not, takes its turn.
        const bool keyPosition = m_expectKey;
        m_expectKey = !m_expectKey;
        if (!keyPosition)
            return OpenValue(tag);
        // A key serves only the value right after it.
        m_currentKey = nullptr;
        if (tag == Tag(kTagKey))
            return RkAdopt(new (std::nothrow) CPrimitiveTagState());
        return nullptr;
    }

    void AdoptChildValue(TRkPtr<IRkObject> value) override {
        // The flag has turned since the child opened: clear means a key ended.
        if (!m_expectKey) {
            m_currentKey = RkCast<CRkString>(std::move(value));
            return;
        }
        if (m_currentKey)
            m_dict->SetValue(std::move(m_currentKey), std::move(value));
        m_currentKey = nullptr;
    }

private:
    TRkPtr<CRkDict> m_dict = CRkDict::Create();
    bool m_expectKey = true;
    TRkPtr<CRkString> m_currentKey;
};

class CPlistTagState final : public IPropertyListReaderState {
public:
    TRkPtr<IRkObject> GetValue() const override { return m_result; }

protected:
    TRkPtr<IPropertyListReaderState> OpenChild(const CRkString* tag) override {
        if (tag == Tag(kTagDict))
            return RkAdopt(new (std::nothrow) CDictTagState());
        return nullptr;
    }
    // A later dict replaces an earlier one.
    void AdoptChildValue(TRkPtr<IRkObject> value) override { m_result = RkCast<CRkDict>(std::move(value)); }

private:
    TRkPtr<CRkDict> m_result;
};

}  // namespace

TRkPtr<IPropertyListReaderState> IPropertyListReaderState::OpenValue(const CRkString* tag) {
    if (tag == nullptr || tag == Tag(kTagKey) || tag == Tag(kTagPlist))
        return nullptr;
    if (tag == Tag(kTagDict))
        return RkAdopt(new (std::nothrow) CDictTagState());
    if (tag == Tag(kTagArray))
        return RkAdopt(new (std::nothrow) CVectorTagState());
    return RkAdopt(new (std::nothrow) CPrimitiveTagState());
}

CXmlParserAdaptor::~CXmlParserAdaptor() {
    if (m_parser)
        XML_ParserFree(m_parser);
}

void CXmlParserAdaptor::Create() {
    if (m_parser)
        return;
    m_parser = XML_ParserCreate(nullptr);
    if (m_parser == nullptr)
        ThrowOutOfMemory();
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, OnStartElement, OnEndElement);
    XML_SetCharacterDataHandler(m_parser, OnCharacters);
}

void CXmlParserAdaptor::ParseStream(IRkInputStream& stream) {
    const uint32_t end = stream.GetEnd();
    const uint32_t position = stream.GetPosition();
    const uint32_t size = end > position ? end - position : 0;
    if (size > kMaxDocumentSize)
        throw EInternalError();
    CTempBuffer buffer(size == 0 ? 1 : size);
    uint32_t total = 0;
    while (total < size) {
        const uint32_t count = stream.Read(buffer.Bytes() + total, size - total);
        if (count == 0)
            break;
        if (count > size - total)
            throw EInternalError();
        total += count;
    }
    const char* data = buffer.Bytes();
    if (total > 4 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
        data += 3;
        total -= 3;
    }
    ParseBytes(data, total);
}

void CXmlParserAdaptor::ParseBytes(const char* data, size_t size) {
    if (size > kMaxDocumentSize)
        throw EInternalError();
    Create();
    m_failure = nullptr;
    const XML_Status status = XML_Parse(m_parser, data, int(size), XML_TRUE);
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    if (status != XML_STATUS_OK)
        throw EInternalError();
}

template <class Body>
void CXmlParserAdaptor::Guard(Body&& body) noexcept {
    // The parser may deliver an event already under way after a stop.
    if (m_failure)
        return;
    try {
        body();
        return;
    } catch (const std::bad_alloc&) {
        m_failure = std::make_exception_ptr(EOutOfMem());
    } catch (...) {
        m_failure = std::current_exception();
    }
    XML_StopParser(m_parser, XML_FALSE);
}

void CXmlParserAdaptor::OnStartElement(void* adaptor, const char* name, const char** /*attributes*/) {
    auto& self = *static_cast<CXmlParserAdaptor*>(adaptor);
    self.Guard([&] { self.m_callback.StartElement(name); });
}

void CXmlParserAdaptor::OnEndElement(void* adaptor, const char* name) {
    auto& self = *static_cast<CXmlParserAdaptor*>(adaptor);
    self.Guard([&] { self.m_callback.EndElement(name); });
}

void CXmlParserAdaptor::OnCharacters(void* adaptor, const char* text, int length) {
    auto& self = *static_cast<CXmlParserAdaptor*>(adaptor);
    if (length > 0)
        self.Guard([&] { self.m_callback.Characters(std::string_view(text, size_t(length))); });
}

CPropertyListReader::CPropertyListReader(TRkPtr<IRkInputStream> stream) : m_stream(std::move(stream)) {
    if (!m_stream)
        throw EBadParam();
}

CPropertyListReader::~CPropertyListReader() = default;

TRkPtr<CRkDict> CPropertyListReader::Parse() {
    m_root = nullptr;
    m_result = nullptr;
    m_depth = 0;
    m_elementCount = 0;
    m_textSize = 0;
    try {
        CXmlParserAdaptor adaptor(*this);
        adaptor.Create();
        adaptor.ParseStream(*m_stream);
    } catch (...) {
        m_root = nullptr;
        m_result = nullptr;
        throw;
    }
    m_root = nullptr;
    return m_result;
}

void CPropertyListReader::StartElement(std::string_view name) {
    if (m_depth >= kMaxNesting || m_elementCount >= kMaxElements)
        throw EInternalError();
    ++m_depth;
    ++m_elementCount;
    const CRkString* tag = FindTag(name);
    if (m_root)
        m_root->StartElement(tag);
    else if (tag == Tag(kTagPlist))
        m_root = RkAdopt(new (std::nothrow) CPlistTagState());
}

void CPropertyListReader::EndElement(std::string_view /*name*/) {
    --m_depth;
    if (m_root && m_root->EndElement()) {
        m_result = RkCast<CRkDict>(m_root->GetValue());
        m_root = nullptr;
    }
}

void CPropertyListReader::Characters(std::string_view text) {
    if (text.size() > kMaxTextSize - m_textSize)
        throw EInternalError();
    m_textSize += uint32_t(text.size());
    if (m_root)
        m_root->Characters(text);
}
