/*
 * Makes, converts and joins UTF-16 strings, sharing one object among equal non-empty texts. The
 * From functions hand their units to the factory's MakeString, which builds a string only when the
 * table has no equal one; the Append functions join first and intern the result. Both routes end
 * in PurgeWhenDoubled, which drops strings only the table still holds. Some readers compare
 * pointers instead of text, which works only for strings that came through the factory. Parsing
 * scans into variables preset with the default.
 */
#include "framework/core/interned_string.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "framework/core/errors.h"
#include "framework/core/temp_buffer.h"
#include "framework/core/text_conv.h"
#include "platform/wide_format.h"

namespace {

constexpr size_t kFormatUnits = 2048;      // 2047 units and the terminator
constexpr size_t kAppendFormatBytes = 1024;  // 1023 bytes and the terminator
// The length is a signed 31-bit field: 2^30 - 1 units is the most it holds.
constexpr uint64_t kMaxLength = (uint64_t(1) << 30) - 1;

bool StartsWithHexPrefix(std::u16string_view text) {
    return text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X');
}

}  // namespace

// Only stores the pointer: a borrowed text has to outlive the string, any other has to come from
// new char16_t[], because the destructor deletes it as an array.
CRkString::CRkString(const char16_t* text, int32_t length, bool borrowed) noexcept
    : m_text(text), m_length(length), m_borrowed(borrowed ? 1u : 0u) {}

CRkString::~CRkString() {
    if (!m_borrowed)
        delete[] m_text;
}

// Built directly and not with FromLiteral, because MakeString sends every empty text back here and
// would re-enter the static's own initialisation.
TRkPtr<CRkString> CRkString::GetEmpty() {
    // Never in the table: every path that would make an empty string comes here.
    static TRkPtr<CRkString> empty = RkAdopt(new (std::nothrow) CRkString(u"", 0, true));
    return empty;
}

// The static holder adds a reference to the table's own, so the count stays above 1 and Purge
// leaves the object in place. AsBool and AsLong need that, since they recognise the text by this
// pointer.
TRkPtr<CRkString> CRkString::GetTrue() {
    static TRkPtr<CRkString> holder = FromLiteral(u"true");
    return holder;
}

TRkPtr<CRkString> CRkString::GetFalse() {
    static TRkPtr<CRkString> holder = FromLiteral(u"false");
    return holder;
}

TRkPtr<CRkString> CRkString::GetCrLf() {
    static TRkPtr<CRkString> holder = FromLiteral(u"\r\n");
    return holder;
}

TRkPtr<CRkString> CRkString::GetSpace() {
    static TRkPtr<CRkString> holder = FromLiteral(u" ");
    return holder;
}

// Borrows the array instead of copying it, so it must stay valid and unchanged while the string
// lives. When an equal string is interned already, that one is returned instead.
TRkPtr<CRkString> CRkString::FromLiteral(const char16_t* text) {
    return CRkStringFactory::GetInstance().MakeString(
        std::u16string_view(text ? text : u"", UString::WideLength(text)), true);
}

TRkPtr<CRkString> CRkString::FromText(const char16_t* text) {
    return FromText(std::u16string_view(text ? text : u"", UString::WideLength(text)));
}

TRkPtr<CRkString> CRkString::FromText(std::u16string_view text) {
    return CRkStringFactory::GetInstance().MakeString(text, false);
}

TRkPtr<CRkString> CRkString::FromNarrow(const char* text) {
    return CRkStringFactory::GetInstance().MakeFromNarrow(text, text ? std::strlen(text) : 0);
}

TRkPtr<CRkString> CRkString::FromUtf8(const char* text) {
    if (text == nullptr)
        return GetEmpty();
    return FromUtf8(std::string_view(text));
}

TRkPtr<CRkString> CRkString::FromUtf8(std::string_view text) {
    if (text.empty())
        return GetEmpty();
    // Keeps the later int32_t casts in range: the longest text let through, 1073741822 bytes, can
    // fill 2147483644 bytes of units, just below INT32_MAX.
    if (text.size() >= size_t(INT32_MAX) / 2)
        ThrowOutOfMemory();
    // A UTF-8 byte gives at most one unit; the conversion writes no terminator.
    CTempBuffer buffer(int64_t(text.size() + 1) * int64_t(sizeof(char16_t)));
    auto* units = static_cast<char16_t*>(buffer.Data());
    const int32_t bytes = UTextConv::Utf8ToWide(units, int32_t(text.size() + 1), int32_t(text.size()), text.data());
    return FromText(std::u16string_view(units, size_t(bytes / 2)));
}

TRkPtr<CRkString> CRkString::Format(const char16_t* format, ...) {
    char16_t buffer[kFormatUnits];
    va_list args;
    va_start(args, format);
    const size_t units = UWideFormat::FormatV(buffer, kFormatUnits, format, args);
    va_end(args);
    return FromText(std::u16string_view(buffer, units));
}

TRkPtr<CRkString> CRkString::FromLong(int32_t value) { return Format(u"%ld", value); }

TRkPtr<CRkString> CRkString::FromDouble(double value) { return Format(u"%.18g", value); }

TRkPtr<CRkString> CRkString::FromPoint(FPoint point) {
    return Format(u"%.18g %.18g", double(point.x), double(point.y));
}

// The eight bytes of data4 follow one another with no dash after the second, unlike the usual
// registry form; the braced format in ToGUID has to match this layout.
TRkPtr<CRkString> CRkString::FromGUID(const RkGuid& guid) {
    return Format(u"{%08lx-%04lx-%04lx-%02lx%02lx%02lx%02lx%02lx%02lx%02lx%02lx}", guid.data1,
                  uint32_t(guid.data2), uint32_t(guid.data3), uint32_t(guid.data4[0]), uint32_t(guid.data4[1]),
                  uint32_t(guid.data4[2]), uint32_t(guid.data4[3]), uint32_t(guid.data4[4]),
                  uint32_t(guid.data4[5]), uint32_t(guid.data4[6]), uint32_t(guid.data4[7]));
}

// Alpha goes last and is left out when opaque: 0xFF102030 gives #102030 and 0x80102030 gives
// #10203080. ToColor reads both forms back to the same value.
TRkPtr<CRkString> CRkString::FromColor(uint32_t argb) {
    const uint32_t alpha = argb >> 24;
    const uint32_t red = (argb >> 16) & 0xFF;
    const uint32_t green = (argb >> 8) & 0xFF;
    const uint32_t blue = argb & 0xFF;
    if (alpha == 255)
        return Format(u"#%02lx%02lx%02lx", red, green, blue);
    return Format(u"#%02lx%02lx%02lx%02lx", red, green, blue, alpha);
}

TRkPtr<CRkString> CRkString::FromBool(bool value) { return value ? GetTrue() : GetFalse(); }

FPoint CRkString::ToPoint(const CRkString* text) {
    FPoint point;
    if (text)
        UWideFormat::Scan(text->GetText(), u"%g %g", &point.x, &point.y);
    return point;
}

RkGuid CRkString::ToGUID(const CRkString* text) {
    RkGuid guid;
    if (text == nullptr || text->GetLength() == 0)
        return guid;
    uint32_t fields[11] = {};
    const char16_t* units = text->GetText();
    if (units[0] == u'{') {
        UWideFormat::Scan(units, u"{%08lx-%04lx-%04lx-%02lx%02lx%02lx%02lx%02lx%02lx%02lx%02lx}", &fields[0],
                          &fields[1], &fields[2], &fields[3], &fields[4], &fields[5], &fields[6], &fields[7],
                          &fields[8], &fields[9], &fields[10]);
    } else {
        const char16_t* format = StartsWithHexPrefix(text->View())
                                     ? u"%lx %lx %lx %lx %lx %lx %lx %lx %lx %lx %lx"
                                     : u"%ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld";
        UWideFormat::Scan(units, format, &fields[0], &fields[1], &fields[2], &fields[3], &fields[4], &fields[5],
                          &fields[6], &fields[7], &fields[8], &fields[9], &fields[10]);
    }
    // Each field was scanned as 32 bits and is cut to its member's width here, so 65537 ends up as
    // 1 in data2.
    guid.data1 = fields[0];
    guid.data2 = uint16_t(fields[1]);
    guid.data3 = uint16_t(fields[2]);
    for (int i = 0; i < 8; ++i)
        guid.data4[i] = uint8_t(fields[3 + i]);
    return guid;
}

// Null or empty text gives opaque white. The length helps select the form: #102030 is 7 units and
// stays opaque, #10203080 is 9 and carries alpha, and 16 32 48 64 without the # is read as
// decimals, giving 0x40102030.
uint32_t CRkString::ToColor(const CRkString* text) {
    if (text == nullptr || text->GetLength() == 0)
        return 0xFFFFFFFF;
    uint32_t red = 0, green = 0, blue = 0, alpha = 255;
    const char16_t* units = text->GetText();
    const int32_t length = text->GetLength();
    if (units[0] == u'#') {
        if (length > 7) {
            // Room for alpha digits: an alpha that is not there reads as 0,
            // as a missing number does in every other form.
            alpha = 0;
            UWideFormat::Scan(units + 1, u"%02lx%02lx%02lx%02lx", &red, &green, &blue, &alpha);
        } else {
            UWideFormat::Scan(units + 1, u"%02lx%02lx%02lx", &red, &green, &blue);
        }
    } else if (length >= 7) {
        // Blank-separated decimals; a missing alpha reads as 0.
        alpha = 0;
        UWideFormat::Scan(units, u"%ld %ld %ld %ld", &red, &green, &blue, &alpha);
    } else {
        UWideFormat::Scan(units, u"%02lx%02lx%02lx", &red, &green, &blue);
    }
    // Decimal input can pass 255, and the masks keep it from spilling into the neighbouring
    // channel: 300 becomes 44.
    return (alpha & 0xFF) << 24 | (red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF);
}

TRkPtr<CRkString> CRkString::Append(TRkPtr<CRkString> other) const {
    if (!other || other->GetLength() == 0)
        return AsString();
    return CRkStringFactory::GetInstance().InternJoined(View(), other->View());
}

TRkPtr<CRkString> CRkString::AppendText(const char16_t* text, int32_t length) const {
    if (text == nullptr || length <= 0)
        return AsString();
    return CRkStringFactory::GetInstance().InternJoined(View(), std::u16string_view(text, size_t(length)));
}

TRkPtr<CRkString> CRkString::AppendFormat(const char* format, ...) const {
    char buffer[kAppendFormatBytes];
    va_list args;
    va_start(args, format);
    UWideFormat::FormatNarrowV(buffer, kAppendFormatBytes, format, args);
    va_end(args);
    return Append(FromNarrow(buffer));
}

TRkPtr<CRkString> CRkString::ToLower() const {
    if (m_length == 0)
        return AsString();
    CTempBuffer buffer(int64_t(m_length) * int64_t(sizeof(char16_t)));
    auto* units = static_cast<char16_t*>(buffer.Data());
    std::transform(m_text, m_text + m_length, units, UTextConv::ToLowerWide);
    return FromText(std::u16string_view(units, size_t(m_length)));
}

// Orders by unsigned unit values, null before any string and a prefix before the longer text: ab
// against abc leaves the loop and gives -1, abc against ab stops at index 2 with 1.
int CRkString::Compare(const CRkString* other, bool caseSensitive) const {
    if (other == this)
        return 0;
    if (other == nullptr)
        return 1;
    for (int32_t i = 0; i < m_length; ++i) {
        if (i >= other->m_length)
            return 1;
        char16_t mine = m_text[i];
        char16_t theirs = other->m_text[i];
        if (!caseSensitive) {
            mine = UTextConv::ToLowerWide(mine);
            theirs = UTextConv::ToLowerWide(theirs);
        }
        if (mine != theirs)
            return mine < theirs ? -1 : 1;
    }
    return m_length == other->m_length ? 0 : -1;
}

// The capacity includes the terminator: hello with capacity 4 is stored as hel. A cut text still
// returns true, unlike in CopyToNarrow.
bool CRkString::CopyTo(char16_t* buffer, int32_t capacity) const {
    if (buffer == nullptr || capacity < 1)
        return false;
    const int32_t units = std::min(m_length, capacity - 1);
    std::copy(m_text, m_text + units, buffer);
    buffer[units] = 0;
    return true;
}

bool CRkString::CopyToNarrow(const CRkString* text, char* buffer, int32_t size) {
    if (buffer == nullptr || size < 1)
        return false;
    // Terminated before the null check so that a null text leaves an empty string behind.
    buffer[0] = 0;
    if (text == nullptr)
        return false;
    int32_t unitsUsed = 0;
    int32_t bytes = 0;
    const bool converted = UTextConv::WideToMultiByte(text->m_text, text->m_length, &unitsUsed, buffer, size - 1,
                                                      &bytes, UTextConv::kDefaultCharset);
    buffer[converted ? bytes : 0] = 0;
    // A text cut to fit the buffer is not a success.
    return converted && unitsUsed == text->m_length;
}

TRkPtr<CRkString> CRkString::AsString() const { return TRkPtr<CRkString>(const_cast<CRkString*>(this)); }

// A string built as true through the factory is the very object GetTrue holds, so a pointer test
// is enough. Case matters: True gives false.
bool CRkString::AsBool() const {
    return this == GetTrue().Get() || (m_length == 1 && m_text[0] == u'1');
}

int32_t CRkString::AsLong() const {
    if (this == GetTrue().Get())
        return 1;
    if (this == GetFalse().Get())
        return 0;
    if (StartsWithHexPrefix(View())) {
        // Read as unsigned so that all 32 bits fit: 0xFFFFFFFF gives -1. At most eight digits
        // after the prefix count.
        uint32_t value = 0;
        UWideFormat::Scan(m_text + 2, u"%08lx", &value);
        return int32_t(value);
    }
    int32_t value = 0;
    UWideFormat::Scan(m_text, u"%ld", &value);
    return value;
}

double CRkString::AsDouble() const {
    double value = 0.0;
    UWideFormat::Scan(m_text, u"%lg", &value);
    return value;
}

// The result is not yet in the table; the factory enters it. Adding in 64 bits lets the limit be
// checked before anything is allocated.
TRkPtr<CRkString> CRkString::CreateJoined(std::u16string_view a, std::u16string_view b, std::u16string_view c) {
    const uint64_t total = uint64_t(a.size()) + b.size() + c.size();
    if (total > kMaxLength)
        ThrowOutOfMemory();
    std::unique_ptr<char16_t[]> units(new (std::nothrow) char16_t[total + 1]);
    if (!units)
        ThrowOutOfMemory();
    char16_t* end = std::copy(a.begin(), a.end(), units.get());
    end = std::copy(b.begin(), b.end(), end);
    end = std::copy(c.begin(), c.end(), end);
    *end = 0;
    TRkPtr<CRkString> joined = RkAdopt(new (std::nothrow) CRkString(units.get(), int32_t(total), false));
    units.release();
    return joined;
}

TRkPtr<CRkStringFactory> CRkStringFactory::Create() { return RkAdopt(new (std::nothrow) CRkStringFactory()); }

CRkStringFactory& CRkStringFactory::GetInstance() {
    static TRkPtr<CRkStringFactory> instance = Create();
    return *instance;
}

TRkPtr<CRkStringFactory> CRkStringFactory::Get() { return TRkPtr<CRkStringFactory>(&GetInstance()); }

// Purges once the table has at least twice the entries the last purge left, and at least twice
// kPurgeFloor. With 50000 left and a lower floor the next one comes at 100000, so each walk over
// the whole table follows at least 50000 additions.
void CRkStringFactory::PurgeWhenDoubled() noexcept {
    if (GetEntryCount() / 2 >= std::max(GetCountAfterPurge(), kPurgeFloor))
        Purge();
}

// A text that starts with a zero unit counts as empty too. The lambda runs only when no equal
// string is found.
TRkPtr<CRkString> CRkStringFactory::MakeString(std::u16string_view text, bool borrow) {
    if (text.empty() || text[0] == 0)
        return CRkString::GetEmpty();
    if (text.size() > kMaxLength)
        ThrowOutOfMemory();
    TRkPtr<CRkString> string = FindOrAdd(text, [text, borrow] {
        return borrow ? RkAdopt(new (std::nothrow) CRkString(text.data(), int32_t(text.size()), true))
                      : CRkString::CreateJoined(text);
    });
    // The local pointer already holds a second reference here, so the purge cannot drop the string
    // about to be returned.
    PurgeWhenDoubled();
    return string;
}

TRkPtr<CRkString> CRkStringFactory::MakeFromNarrow(const char* text, size_t length) {
    if (text == nullptr || length == 0)
        return CRkString::GetEmpty();
    // Keeps the sizes below within int32_t: at most 536870910 bytes give 1073741820 units of room,
    // two for each input byte.
    if (length >= size_t(INT32_MAX) / 4)
        throw ECharConversionFailed();
    const int32_t capacity = int32_t(2 * length);
    CTempBuffer buffer((int64_t(capacity) + 1) * int64_t(sizeof(char16_t)));
    auto* units = static_cast<char16_t*>(buffer.Data());
    int32_t written = 0;
    if (!UTextConv::MultiByteToWide(text, int32_t(length), nullptr, units, capacity, &written,
                                    UTextConv::kDefaultCharset))
        throw ECharConversionFailed();
    return MakeString(std::u16string_view(units, size_t(written)), false);
}

// The joined text must exist before it can be hashed, so it is built first and dropped again when
// an equal string is interned. Append and AppendText return earlier when they have nothing to add.
TRkPtr<CRkString> CRkStringFactory::InternJoined(std::u16string_view a, std::u16string_view b,
                                                 std::u16string_view c) {
    TRkPtr<CRkString> string = Intern(CRkString::CreateJoined(a, b, c));
    PurgeWhenDoubled();
    return string;
}

namespace UString {

size_t WideLength(const char16_t* text) noexcept {
    if (text == nullptr)
        return 0;
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

// Returns a pointer into text, or null when the suffix is absent, empty or null. Without exact
// only A to Z are folded: photo.PNG with .png gives the address of .PNG, 5 units in.
const char16_t* FindSuffix(const char16_t* text, const char16_t* suffix, bool exact) noexcept {
    const size_t suffixLength = WideLength(suffix);
    const size_t textLength = WideLength(text);
    if (suffixLength == 0 || textLength < suffixLength)
        return nullptr;
    const char16_t* candidate = text + (textLength - suffixLength);
    auto lowerAscii = [](char16_t unit) { return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 0x20) : unit; };
    for (size_t i = 0; i < suffixLength; ++i) {
        const bool same = exact ? candidate[i] == suffix[i] : lowerAscii(candidate[i]) == lowerAscii(suffix[i]);
        if (!same)
            return nullptr;
    }
    return candidate;
}

}  // namespace UString
