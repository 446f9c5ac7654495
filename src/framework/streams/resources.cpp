/*
 * Builds resource modules and answers lookups in them. String tables pass line by line from
 * AddStringTable through ParseTableLine and Unescape into AddString, while for a binary entry only
 * the type name is copied and the bytes are pointed at. The URkResource functions turn a null
 * module into the current one, then hand the entry out as a new string or a stream. The pointer to
 * the current module is shared by these lookups, so a module must stay alive for as long as it is
 * current.
 */
#include "framework/streams/resources.h"

#include <new>

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"

namespace {

// Not owned. Null stands for the library's own module, which therefore need not be built before a
// lookup asks for it.
const CRkResourceModule* g_currentModule = nullptr;

// Only a to z change, by the fixed ASCII distance: 97 (a) becomes 65 (A). Accented letters pass
// through, so they match only themselves.
char16_t AsciiUpper(char16_t unit) { return unit >= u'a' && unit <= u'z' ? char16_t(unit - 32) : unit; }

bool SameTypeName(std::u16string_view a, std::u16string_view b) {
    // Equal lengths are settled first because the loop indexes both texts by the length of a.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    return true;
}

// The text of a table line with its escapes replaced.
std::u16string Unescape(std::u16string_view text) {
    std::u16string out;
    // An escape turns two units into one, so the result never outgrows the input and this one
    // reservation is enough.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            out.push_back(text[i]);
            continue;
        }
        // Steps onto the unit after the backslash; a backslash that ends the text has nothing to
        // escape and is refused.
        if (++i == text.size())
            throw EInternalError();
        switch (text[i]) {
            case u'r': out.push_back(u'\r'); break;
            case u'n': out.push_back(u'\n'); break;
            case u't': out.push_back(u'\t'); break;
            case u'\\': out.push_back(u'\\'); break;
            default: throw EInternalError();
        }
    }
    return out;
}

// "<id><tab><text>", the id decimal and at most 9 digits.
void ParseTableLine(std::string_view line, CRkResourceModule& module) {
    const size_t tab = line.find('\t');
    // The tab's index is also the number of id digits. Zero means no id, and nine digits give at
    // most 999999999, which fits in 32 bits, so the loop below needs no overflow check.
    if (tab == 0 || tab == std::string_view::npos || tab > 9)
        throw EInternalError();
    uint32_t id = 0;
    for (size_t i = 0; i < tab; ++i) {
        if (line[i] < '0' || line[i] > '9')
            throw EInternalError();
        id = id * 10 + uint32_t(line[i] - '0');
    }
    // Splits at the first tab only, so later raw tabs stay in the text. The named pointer keeps
    // the converted string alive while Unescape reads its view.
    const TRkPtr<CRkString> text = CRkString::FromUtf8(line.substr(tab + 1));
    module.AddString(id, Unescape(text->View()));
}

CRkResourceModule BuildLibraryModule() {
    CRkResourceModule module;
    module.AddStringTable(std::string_view(reinterpret_cast<const char*>(URkEmbedded::kStringTable),
                                           URkEmbedded::kStringTableSize));
    for (size_t i = 0; i < URkEmbedded::kResourceCount; ++i) {
        const RkEmbeddedResource& resource = URkEmbedded::kResources[i];
        module.AddBinary(resource.type, resource.id, resource.bytes, resource.size);
    }
    // Leaving by move is fine for the entries: a moved deque hands over its storage, so each
    // resource.type still points at the string beside it.
    return module;
}

}  // namespace

void CRkResourceModule::AddString(uint32_t id, std::u16string_view text) {
    // The new text is built before the map is touched, so running out of memory while copying it
    // leaves no empty entry behind.
    UAlloc::TranslateBadAlloc([&] { m_strings[id] = std::u16string(text); });
}

void CRkResourceModule::AddStringTable(std::string_view utf8) {
    while (!utf8.empty()) {
        // Without a newline, end is npos and substr takes the whole rest, so the last line needs
        // no terminator.
        const size_t end = utf8.find('\n');
        std::string_view line = utf8.substr(0, end);
        utf8 = end == std::string_view::npos ? std::string_view() : utf8.substr(end + 1);
        // Comes before the blank test, so that in a CRLF table a line holding just the CR counts
        // as blank.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        ParseTableLine(line, *this);
    }
}

void CRkResourceModule::AddBinary(std::u16string_view type, uint32_t id, const void* bytes, uint32_t size) {
    UAlloc::TranslateBadAlloc([&] {
        // The entry takes its final place in the deque before resource.type is set. A short string
        // keeps its characters inside the object, so a pointer taken before a move would be left
        // behind.
        CBinary& added = m_binaries.emplace_back();
        added.type = std::u16string(type);
        added.resource = {added.type.c_str(), id, static_cast<const unsigned char*>(bytes), size};
    });
}

const std::u16string* CRkResourceModule::FindString(uint32_t id) const {
    const auto found = m_strings.find(id);
    return found == m_strings.end() ? nullptr : &found->second;
}

const RkEmbeddedResource* CRkResourceModule::FindBinary(std::u16string_view type, uint32_t id) const {
    // Searches in the order of adding, so of two entries with the same type and id the first is
    // found, whereas a repeated string id keeps the last text.
    for (const CBinary& binary : m_binaries)
        if (binary.resource.id == id && SameTypeName(binary.type, type))
            return &binary.resource;
    return nullptr;
}

TZelPtr<CRkWinResourceInputStream> CRkWinResourceInputStream::Create(const RkEmbeddedResource& resource) {
    return ZelAdopt(new (std::nothrow) CRkWinResourceInputStream(resource));
}

namespace URkResource {

const CRkResourceModule& GetLibraryModule() {
    // Built once on the first call, even when threads race for it; if building throws, the next
    // call tries again.
    static const CRkResourceModule module = BuildLibraryModule();
    return module;
}

const CRkResourceModule& GetCurrentModule() { return g_currentModule ? *g_currentModule : GetLibraryModule(); }

const CRkResourceModule* SetCurrentModule(const CRkResourceModule* module) noexcept {
    return std::exchange(g_currentModule, module);
}

TRkPtr<CRkString> TryLoadString(const CRkResourceModule* module, uint32_t id) {
    const CRkResourceModule& from = module ? *module : GetCurrentModule();
    const std::u16string* text = from.FindString(id);
    // An empty text counts as missing here, so LoadString answers kMissingString for it too.
    if (text == nullptr || text->empty())
        return nullptr;
    return CRkString::FromText(std::u16string_view(*text).substr(0, kMaxStringUnits));
}

TRkPtr<CRkString> LoadString(const CRkResourceModule* module, uint32_t id) {
    TRkPtr<CRkString> text = TryLoadString(module, id);
    return text ? text : CRkString::FromLiteral(kMissingString);
}

TZelPtr<IZelStream> OpenResourceStream(const CRkResourceModule* module, uint32_t name, const char16_t* type) {
    const CRkResourceModule& from = module ? *module : GetCurrentModule();
    const RkEmbeddedResource* resource = from.FindBinary(type ? type : u"", name);
    if (resource == nullptr)
        throw EResourceNotFound();
    if (resource->bytes == nullptr || resource->size == 0)
        throw EOutOfMem();
    // The stream keeps a pointer to the module's entry, so the module has to outlive the stream.
    TZelPtr<CRkWinResourceInputStream> stream = CRkWinResourceInputStream::Create(*resource);
    return TZelPtr<IZelStream>(stream.Get());
}

TRkPtr<CRkInputStream> OpenPrdfStream(const CRkResourceModule* module) {
    TZelPtr<IZelStream> stream = OpenResourceStream(module, kPrdfId, u"PRDF");
    return CRkInputStream::CreateFromStream(stream.Get(), 0);
}

}  // namespace URkResource
