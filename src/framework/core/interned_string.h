#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/core/factory.h"
#include "framework/core/keyed_hash.h"
#include "framework/geometry/geometry_types.h"
#include "framework/core/guid.h"
#include "framework/core/object.h"

// Immutable UTF-16 text in a reference-counted object. Every string made by
// the functions below is interned in one process-wide table, so equal texts
// are one object and keys compare by identity. The empty string is a separate
// singleton that is never in the table. Interned strings stay until the
// factory is released at unload (or purged through a notification).
class CRkString final : public CRkObject {
public:
    // The shared constants: "", "true", "false", CR LF and " ".
    static TRkPtr<CRkString> GetEmpty();
    static TRkPtr<CRkString> GetTrue();
    static TRkPtr<CRkString> GetFalse();
    static TRkPtr<CRkString> GetCrLf();
    static TRkPtr<CRkString> GetSpace();

    // Interned; a new string borrows the text, which must outlive the library.
    static TRkPtr<CRkString> FromLiteral(const char16_t* text);
    // Interned; a new string copies the text. Null or empty gives GetEmpty.
    static TRkPtr<CRkString> FromText(const char16_t* text);
    static TRkPtr<CRkString> FromText(std::u16string_view text);
    // Narrow text in the system encoding (CR LF collapses to CR). Throws
    // ECharConversionFailed when the bytes cannot be converted.
    static TRkPtr<CRkString> FromNarrow(const char* text);
    // UTF-8; line ends are kept.
    static TRkPtr<CRkString> FromUtf8(const char* text);
    static TRkPtr<CRkString> FromUtf8(std::string_view text);
    // UTF-16 printf (framework/wide_format.h); output past 2047 units is cut.
    // The format is always our own text, never outside input.
    static TRkPtr<CRkString> Format(const char16_t* format, ...);

    // The stored text forms of values.
    static TRkPtr<CRkString> FromLong(int32_t value);                   // "%ld"
    static TRkPtr<CRkString> FromDouble(double value);                  // "%.18g"
    static TRkPtr<CRkString> FromPoint(FPoint point);                   // "%.18g %.18g"
    static TRkPtr<CRkString> FromGUID(const RkGuid& guid);              // braced, lower-case hex
    static TRkPtr<CRkString> FromColor(uint32_t argb);                  // "#rrggbb" or "#rrggbbaa"
    static TRkPtr<CRkString> FromBool(bool value);                      // GetTrue or GetFalse
    // Local time of seconds since 1970 as the locale's date ("%x"), or date
    // and time ("%c") when withTime is set; empty when the time cannot be
    // converted. Defined with the resources (framework/local_time.cpp).
    static TRkPtr<CRkString> FromLocalTime(int64_t time, bool withTime);

    // Readers of the text forms; null reads as the empty text.
    static FPoint ToPoint(const CRkString* text);
    static RkGuid ToGUID(const CRkString* text);
    static uint32_t ToColor(const CRkString* text);

    // The units followed by the other's, interned; null or empty other gives
    // this string itself.
    TRkPtr<CRkString> Append(TRkPtr<CRkString> other) const;
    // A length of 0 or less gives this string itself.
    TRkPtr<CRkString> AppendText(const char16_t* text, int32_t length) const;
    // Narrow printf of at most 1023 bytes, then FromNarrow, then Append. The
    // format is always our own text.
    TRkPtr<CRkString> AppendFormat(const char* format, ...) const;
    // Every unit through UTextConv::ToLowerWide, interned.
    TRkPtr<CRkString> ToLower() const;

    int32_t GetLength() const noexcept { return m_length; }
    // Terminated by a 0 unit.
    const char16_t* GetText() const noexcept { return m_text; }
    std::u16string_view View() const noexcept { return {m_text, size_t(m_length)}; }
    bool IsBorrowed() const noexcept { return m_borrowed != 0; }

    // -1, 0 or 1 by unsigned units; a null other gives 1. Without case, both
    // sides go through UTextConv::ToLowerWide.
    int Compare(const CRkString* other, bool caseSensitive) const;
    // At most capacity - 1 units and a terminator. A capacity below 1 writes
    // nothing and gives false.
    bool CopyTo(char16_t* buffer, int32_t capacity) const;
    // Narrow text (system encoding, CR expanded to CR LF) in at most size - 1
    // bytes, terminated. A null string writes an empty text and gives false.
    static bool CopyToNarrow(const CRkString* text, char* buffer, int32_t size);

    TRkPtr<CRkString> AsString() const override;
    bool AsBool() const override;
    int32_t AsLong() const override;
    double AsDouble() const override;

    // A new string over the pieces (null pointers skipped), owned and not
    // interned. Throws EOutOfMem.
    static TRkPtr<CRkString> CreateJoined(std::u16string_view a, std::u16string_view b = {},
                                          std::u16string_view c = {});

    ~CRkString() override;

private:
    friend class CRkStringFactory;
    CRkString(const char16_t* text, int32_t length, bool borrowed) noexcept;

    const char16_t* m_text;
    int32_t m_length : 31;
    uint32_t m_borrowed : 1;
};

// The interning table of strings, keyed by UTF-16 text.
template <>
struct TFactoryTraits<CRkString> {
    using Key = std::u16string_view;
    static uint64_t Hash(Key text) noexcept { return UKeyedHash::Hash(text.data(), text.size() * sizeof(char16_t)); }
    static bool Matches(const CRkString& string, Key text) noexcept { return string.View() == text; }
    static Key KeyOf(const CRkString& string) noexcept { return string.View(); }
};

// Every text a document read meets is interned, so the table also drops the
// strings only it holds: once it has doubled since its last purge (it stays
// within twice what is held, at least kPurgeFloor entries) and when a read or
// an import ends (CRkStringPurgeScope). Only unreferenced strings go, so no
// identity anyone can compare changes.
class CRkStringFactory final : public CFactory<CRkString> {
public:
    static constexpr int32_t kPurgeFloor = 4096;

    static TRkPtr<CRkStringFactory> Create();
    // The global factory, created on first use, released at unload.
    static CRkStringFactory& GetInstance();
    // The global factory with a reference added.
    static TRkPtr<CRkStringFactory> Get();

    // FromLiteral (borrow) and FromText (copy): null or empty gives GetEmpty.
    TRkPtr<CRkString> MakeString(std::u16string_view text, bool borrow);
    TRkPtr<CRkString> MakeFromNarrow(const char* text, size_t length);
    // Joins the pieces into a new owned string and interns it.
    TRkPtr<CRkString> InternJoined(std::u16string_view a, std::u16string_view b = {},
                                   std::u16string_view c = {});

private:
    CRkStringFactory() = default;
    // The purge of the doubled table; the string just made is held by its
    // caller and stays.
    void PurgeWhenDoubled() noexcept;
};

// A stack guard: the strings only the table holds go when the scope ends,
// however it ends.
class CRkStringPurgeScope {
public:
    CRkStringPurgeScope() = default;
    CRkStringPurgeScope(const CRkStringPurgeScope&) = delete;
    CRkStringPurgeScope& operator=(const CRkStringPurgeScope&) = delete;
    ~CRkStringPurgeScope() { CRkStringFactory::GetInstance().Purge(); }
};

namespace UString {
// Units before the terminator; 0 for null.
size_t WideLength(const char16_t* text) noexcept;
// Where the suffix starts at the end of the text, or null. Not exact: units are
// compared after ASCII lower-casing (A to Z only).
const char16_t* FindSuffix(const char16_t* text, const char16_t* suffix, bool exact) noexcept;
}  // namespace UString
