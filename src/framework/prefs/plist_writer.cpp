/*
 * Serializes a dictionary tree by recursion into one in-memory string, and only then passes that
 * string to the stream. WriteDocument resets the text and the element count, then WritePlist
 * descends through WriteDict, WriteArray and WriteValue, which call one another for nested
 * containers. Each element is counted before its tag is appended, and the shared depth drives both
 * the indentation and the nesting limit. An exception while the text is being built leaves the
 * stream untouched.
 */
#include "framework/prefs/plist_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "framework/containers/dict.h"
#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/streams/rk_stream.h"
#include "framework/core/temp_buffer.h"
#include "framework/containers/vector.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
// Readers never fetch the DTD; the system id only names it.
constexpr std::string_view kDoctype =
    "<!DOCTYPE plist SYSTEM \"file://localhost/System/Library/DTDs/PropertyList.dtd\">";

// Characters XML 1.0 cannot carry, not even as character references.
bool IsForbiddenInXml(char16_t unit) {
    if (unit < 0x20)
        return unit != u'\t' && unit != u'\n' && unit != u'\r';
    return unit == 0xFFFE || unit == 0xFFFF;
}

// The replacement for a byte that needs escaping; empty for one that does not.
// In UTF-8 these ASCII bytes never occur inside a multi-byte sequence.
std::string_view EscapeOf(char byte) {
    switch (byte) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '\r':
        return "&#13;";
    default:
        return {};
    }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UTF-8 would turn an unpaired surrogate into U+FFFD: refused like the
// characters XML cannot carry, so no text changes on the way out.
void CheckWritable(std::u16string_view units) {
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // The pair test has to come first, because the branch below refuses any surrogate. For
        // D83D DE00 the index skips the low half and both units pass; D83D alone, or at the end of
        // the text, throws.
        if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(units[i + 1]))
            ++i;
        else if (IsForbiddenInXml(unit) || IsHighSurrogate(unit) || IsLowSurrogate(unit))
            throw EBadParam();
    }
}

// A null pointer fails all three casts and so counts as not writable. The kinds accepted here must
// match those WriteValue handles: WriteValue emits nothing for any other kind, which would leave a
// key without its value.
bool IsWritable(const IRkObject* value) {
    return dynamic_cast<const CRkString*>(value) || dynamic_cast<const CRkDict*>(value) ||
           dynamic_cast<const IVector*>(value);
}

}  // namespace

// Keeps the depth balanced when an exception unwinds the recursion, which matters because
// WriteDocument does not reset it. The constructor throws before it increments, so a refused
// level, whose destructor never runs, leaves the count as it was.
class CPropertyListWriter::CLevel {
public:
    explicit CLevel(CPropertyListWriter& writer) : m_writer(writer) {
        if (m_writer.m_depth >= kMaxNesting)
            throw EBadParam();
        ++m_writer.m_depth;
    }
    ~CLevel() { --m_writer.m_depth; }
    CLevel(const CLevel&) = delete;
    CLevel& operator=(const CLevel&) = delete;

private:
    CPropertyListWriter& m_writer;
};

TRkPtr<CPropertyListWriter> CPropertyListWriter::Create(TRkPtr<IRkOutputStream> stream) {
    if (!stream)
        throw EBadParam();
    return RkAdopt(new (std::nothrow) CPropertyListWriter(std::move(stream)));
}

void CPropertyListWriter::WriteDocument(const CRkDict& dict) {
    m_document.clear();
    m_elementCount = 0;
    try {
        UAlloc::TranslateBadAlloc([&] {
            WriteByteOrderMark();
            WriteLine("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
            WriteLine(kDoctype);
            WritePlist(dict);
        });
    } catch (...) {
        // Swapping with a temporary releases the buffer, whereas clear() could keep a large
        // capacity for as long as the writer lives.
        std::string().swap(m_document);
        throw;
    }
    // The text moves into a local so that its memory is freed on return, even when the stream
    // throws.
    std::string document;
    document.swap(m_document);
    // The stream takes at most 4 GiB less one byte per call.
    constexpr size_t kChunk = size_t(1) << 30;
    // A text of 2.5 GiB goes out as pieces of 1, 1 and 0.5 GiB; a short count from any of them
    // ends the save with an exception.
    for (size_t at = 0; at < document.size(); at += kChunk) {
        const uint32_t n = uint32_t(std::min(kChunk, document.size() - at));
        if (m_stream->Write(document.data() + at, n) != n)
            throw EInternalError();
    }
}

void CPropertyListWriter::CountElement() {
    // The check precedes the increment, so element 65,536 is still accepted and the next one
    // throws.
    if (m_elementCount >= kMaxElements)
        throw EBadParam();
    ++m_elementCount;
}

void CPropertyListWriter::WriteByteOrderMark() { WriteText(kByteOrderMark); }

void CPropertyListWriter::WriteLine(std::string_view text) {
    WriteText(text);
    WriteText(kLineEnd);
}

void CPropertyListWriter::WritePlist(const CRkDict& dict) {
    CountElement();
    WriteLine("<plist version=\"0.9\">");
    WriteDict(dict);
    WriteLine("</plist>");
}

void CPropertyListWriter::WriteDict(const CRkDict& dict) {
    CountElement();
    WriteIndent();
    WriteLine("<dict>");
    {
        // The level covers only the entries, so both dict tags stand at the outer depth and the
        // keys and values one tab further in. WritePlist opens no level, which puts the top dict
        // at the margin.
        CLevel level(*this);
        const int32_t count = dict.GetCount();
        for (int32_t i = 0; i < count; ++i) {
            const TRkPtr<CRkString> key = RkCast<CRkString>(dict.GetKeyAt(i));
            const TRkPtr<IRkObject> value = dict.GetValueAt(i);
            // Skipping comes before WriteKey, so a pair left out uses up none of the element
            // limit.
            if (!key || !IsWritable(value.Get()))
                continue;
            WriteKey(*key);
            WriteValue(*value);
        }
    }
    WriteIndent();
    WriteLine("</dict>");
}

void CPropertyListWriter::WriteKey(const CRkString& key) {
    CountElement();
    WriteIndent();
    WriteText("<key>");
    WriteEscaped(key);
    WriteLine("</key>");
}

void CPropertyListWriter::WriteValue(const IRkObject& value) {
    if (const auto* vector = dynamic_cast<const IVector*>(&value))
        WriteArray(*vector);
    else if (const auto* dict = dynamic_cast<const CRkDict*>(&value))
        WriteDict(*dict);
    else if (const auto* text = dynamic_cast<const CRkString*>(&value))
        WriteString(*text);
}

void CPropertyListWriter::WriteArray(const IVector& vector) {
    CountElement();
    WriteIndent();
    WriteLine("<array>");
    {
        CLevel level(*this);
        const TRkPtr<IEnumeration> entries = vector.GetEnumeration();
        while (entries->HasMoreElements()) {
            const TRkPtr<IRkObject> entry = entries->Next();
            // A skipped entry leaves no placeholder, so later entries move down: of "a", null,
            // "b", the text "b" reads back at index 1.
            if (IsWritable(entry.Get()))
                WriteValue(*entry);
        }
    }
    WriteIndent();
    WriteLine("</array>");
}

void CPropertyListWriter::WriteString(const CRkString& text) {
    CountElement();
    WriteIndent();
    WriteText("<string>");
    WriteEscaped(text);
    WriteLine("</string>");
}

void CPropertyListWriter::WriteIndent() {
    // CLevel keeps the depth within the run of tabs.
    static constexpr auto kTabs = [] {
        std::array<char, kMaxNesting> tabs{};
        tabs.fill('\t');
        return tabs;
    }();
    // The depth is at most kMaxNesting, as CLevel refuses to go beyond it, so the view never runs
    // past the array.
    WriteText(std::string_view(kTabs.data(), size_t(m_depth)));
}

void CPropertyListWriter::WriteText(std::string_view bytes) { m_document.append(bytes); }

void CPropertyListWriter::WriteEscaped(const CRkString& text) {
    CheckWritable(text.View());
    CTempBuffer utf8;
    CTempBuffer::FromStringUtf8(utf8, &text);
    // This view ends at the first zero byte. CheckWritable has already refused U+0000, so a text
    // cannot be cut short here.
    const std::string_view bytes(utf8.Bytes());
    // Unescaped bytes are copied in runs. For "a&b" the loop stops at index 1, writes "a" and
    // "&amp;", and sets runStart to 2; the call after the loop writes the remaining "b".
    size_t runStart = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const std::string_view escape = EscapeOf(bytes[i]);
        if (escape.empty())
            continue;
        WriteText(bytes.substr(runStart, i - runStart));
        WriteText(escape);
        runStart = i + 1;
    }
    WriteText(bytes.substr(runStart));
}
