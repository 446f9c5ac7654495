// The XML property-list reader over any bytes. It either gives a dictionary
// tree or throws EInternalError (malformed XML, a limit hit) or EOutOfMem;
// the tree it gives holds only strings, dictionaries and vectors, is no
// deeper and no larger than the reader's caps allow, and has string keys.
// The parser adaptor under it must hand on balanced element events.

#include <string>
#include <vector>

#include "framework/containers/dict.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/prefs/plist_reader.h"
#include "framework/streams/rk_stream.h"
#include "framework/containers/vector.h"
#include "fuzz/fuzz_support.h"

namespace {

// Walks a value; returns the elements below it, itself included.
int32_t CheckValue(const IRkObject* value, int32_t depth) {
    FUZZ_CHECK(value != nullptr);
    FUZZ_CHECK(depth <= CPropertyListReader::kMaxNesting);
    if (dynamic_cast<const CRkString*>(value) != nullptr)
        return 1;
    int32_t count = 1;
    if (const auto* dict = dynamic_cast<const CRkDict*>(value)) {
        for (int32_t i = 0; i < dict->GetCount(); ++i) {
            const TRkPtr<IRkObject> key = dict->GetKeyAt(i);
            FUZZ_CHECK(dynamic_cast<const CRkString*>(key.Get()) != nullptr);
            count += 1 + CheckValue(dict->GetValueAt(i).Get(), depth + 1);
        }
        return count;
    }
    const auto* vector = dynamic_cast<const IVector*>(value);
    FUZZ_CHECK(vector != nullptr);
    for (int32_t i = 0; i < vector->GetCount(); ++i)
        count += CheckValue(vector->GetAt(i).Get(), depth + 1);
    return count;
}

// Checks that every end names the innermost open start.
class CBalanceCheck final : public IXmlParserCallback {
public:
    void StartElement(std::string_view name) override { m_open.emplace_back(name); }
    void EndElement(std::string_view name) override {
        FUZZ_CHECK(!m_open.empty() && m_open.back() == name);
        m_open.pop_back();
    }
    void Characters(std::string_view text) override { FUZZ_CHECK(!text.empty()); }
    bool IsClosed() const { return m_open.empty(); }

private:
    std::vector<std::string> m_open;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > CXmlParserAdaptor::kMaxDocumentSize)
        return 0;
    try {
        CPropertyListReader reader(CRkInputStream::CreateFromMemory(data, uint32_t(size), kUnknownFormat));
        if (const TRkPtr<CRkDict> dict = reader.Parse()) {
            // Keys and values both count as elements; the plist element too.
            FUZZ_CHECK(CheckValue(dict.Get(), 2) < CPropertyListReader::kMaxElements);
        }
    } catch (const EInternalError&) {
    } catch (const EOutOfMem&) {
    }

    CBalanceCheck balance;
    bool parsed = false;
    try {
        CXmlParserAdaptor adaptor(balance);
        adaptor.ParseBytes(reinterpret_cast<const char*>(data), size);
        parsed = true;
    } catch (const EInternalError&) {
    } catch (const EOutOfMem&) {
    }
    // A document that parses closes every element it opened.
    if (parsed)
        FUZZ_CHECK(balance.IsClosed());
    return 0;
}
