#include "platform/wide_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <stdlib.h>
#include <type_traits>

namespace UWideFormat {
namespace {

// Digits past this precision are zero for every double (the longest exact
// expansion has 1074 fraction digits), so larger requests are treated as it.
constexpr int kMaxPrecision = 1100;
// Field widths and precisions written in the format saturate here; output is
// cut at the capacity long before.
constexpr int kMaxFieldSize = 1 << 24;

// A va_list in a struct, so helpers can take it by reference whatever the
// ABI makes of va_list (an array on x86-64).
struct ArgList {
    va_list list;
};

// Output cut at capacity - 1 units; once full, nothing further is formatted.
template <class Unit>
class Output {
public:
    Output(Unit* out, size_t capacity)
        : m_out(capacity == 0 ? nullptr : out), m_limit(m_out == nullptr ? 0 : capacity - 1) {}

    bool IsFull() const { return m_count >= m_limit; }
    void Put(Unit unit) {
        if (m_count < m_limit)
            m_out[m_count++] = unit;
    }
    void PutRepeated(Unit unit, size_t count) {
        for (; count > 0 && !IsFull(); --count)
            Put(unit);
    }
    void PutAscii(const char* text, size_t length) {
        for (size_t i = 0; i < length && !IsFull(); ++i)
            Put(Unit(uint8_t(text[i])));
    }
    size_t Finish() {
        if (m_out != nullptr)
            m_out[m_count] = 0;  // m_count <= capacity - 1
        return m_count;
    }

private:
    Unit* m_out;
    size_t m_limit;
    size_t m_count = 0;
};

enum class Length { kNone, kChar, kShort, kLong, kLongLong, kSize };

struct FormatSpec {
    bool leftAlign = false;
    bool plusSign = false;
    bool spaceSign = false;
    bool alternate = false;
    bool zeroPad = false;
    bool widthFromArg = false;
    bool precisionFromArg = false;
    int width = 0;
    int precision = -1;  // -1: none given
    Length length = Length::kNone;
    char conversion = 0;
};

template <class Unit>
bool IsDigitUnit(Unit unit) {
    return unit >= Unit('0') && unit <= Unit('9');
}

template <class Unit>
int ParseCount(const Unit*& p) {
    int value = 0;
    while (IsDigitUnit(*p)) {
        value = value * 10 + int(*p - Unit('0'));
        if (value > kMaxFieldSize)
            value = kMaxFieldSize;
        ++p;
    }
    return value;
}

// Reads a length modifier (h, hh, l, ll, z) when there is one.
template <class Unit>
void ParseLength(const Unit*& p, Length* length) {
    *length = Length::kNone;
    if (*p == Unit('h')) {
        ++p;
        *length = Length::kShort;
        if (*p == Unit('h')) {
            ++p;
            *length = Length::kChar;
        }
    } else if (*p == Unit('l')) {
        ++p;
        *length = Length::kLong;
        if (*p == Unit('l')) {
            ++p;
            *length = Length::kLongLong;
        }
    } else if (*p == Unit('z')) {
        ++p;
        *length = Length::kSize;
    }
}

// Parses the conversion after '%' without touching the arguments. Returns the unit
// after the conversion, or null when the conversion is not one we know.
template <class Unit>
const Unit* ParseFormatSpec(const Unit* p, FormatSpec* spec) {
    for (;; ++p) {
        if (*p == Unit('-')) spec->leftAlign = true;
        else if (*p == Unit('+')) spec->plusSign = true;
        else if (*p == Unit(' ')) spec->spaceSign = true;
        else if (*p == Unit('#')) spec->alternate = true;
        else if (*p == Unit('0')) spec->zeroPad = true;
        else break;
    }
    if (*p == Unit('*')) {
        spec->widthFromArg = true;
        ++p;
    } else {
        spec->width = ParseCount(p);
    }
    if (*p == Unit('.')) {
        ++p;
        if (*p == Unit('*')) {
            spec->precisionFromArg = true;
            ++p;
        } else {
            spec->precision = ParseCount(p);
        }
    }
    ParseLength(p, &spec->length);
    static constexpr char kConversions[] = "diuxXocs%fFeEgG";
    const Unit conversion = *p;
    if (conversion == 0 || conversion > 0x7F ||
        std::strchr(kConversions, char(conversion)) == nullptr)
        return nullptr;
    spec->conversion = char(conversion);
    return p + 1;
}

// A field: [spaces] prefix [zeros] body [spaces]. Zeros fill the width only
// when the conversion allows it.
template <class Unit, class Body>
void PutField(Output<Unit>& out, const FormatSpec& spec, const char* prefix, size_t prefixLength,
              size_t leadingZeros, size_t bodyLength, bool zeroFillsWidth, Body&& putBody) {
    const size_t content = prefixLength + leadingZeros + bodyLength;
    const size_t padding = size_t(spec.width) > content ? size_t(spec.width) - content : 0;
    const bool fillWithZeros = zeroFillsWidth && spec.zeroPad && !spec.leftAlign;
    if (!spec.leftAlign && !fillWithZeros)
        out.PutRepeated(Unit(' '), padding);
    out.PutAscii(prefix, prefixLength);
    out.PutRepeated(Unit('0'), leadingZeros + (fillWithZeros ? padding : 0));
    putBody();
    if (spec.leftAlign)
        out.PutRepeated(Unit(' '), padding);
}

bool IsSignedConversion(char conversion) { return conversion == 'd' || conversion == 'i'; }

// Reads an integer argument of the conversion's length as its 64-bit pattern.
uint64_t ReadIntegerArgument(const FormatSpec& spec, ArgList& args, bool* negative) {
    *negative = false;
    if (IsSignedConversion(spec.conversion)) {
        int64_t value;
        switch (spec.length) {
            case Length::kChar: value = static_cast<signed char>(va_arg(args.list, int)); break;
            case Length::kShort: value = static_cast<short>(va_arg(args.list, int)); break;
            case Length::kLongLong: value = va_arg(args.list, long long); break;
            case Length::kSize: value = va_arg(args.list, ptrdiff_t); break;
            default: value = va_arg(args.list, int); break;  // 'l' is 32-bit
        }
        *negative = value < 0;
        return *negative ? 0 - uint64_t(value) : uint64_t(value);
    }
    switch (spec.length) {
        case Length::kChar: return static_cast<unsigned char>(va_arg(args.list, unsigned));
        case Length::kShort: return static_cast<unsigned short>(va_arg(args.list, unsigned));
        case Length::kLongLong: return va_arg(args.list, unsigned long long);
        case Length::kSize: return va_arg(args.list, size_t);
        default: return va_arg(args.list, unsigned);
    }
}

template <class Unit>
void FormatInteger(Output<Unit>& out, const FormatSpec& spec, ArgList& args) {
    bool negative = false;
    uint64_t magnitude = ReadIntegerArgument(spec, args, &negative);
    const char conversion = spec.conversion;
    const bool hexadecimal = conversion == 'x' || conversion == 'X';
    const unsigned base = conversion == 'o' ? 8 : hexadecimal ? 16 : 10;
    const char* digitSet = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[24];  // 22 octal digits at most
    size_t digitCount = 0;
    const bool isZero = magnitude == 0;
    while (magnitude != 0) {
        digits[sizeof digits - 1 - digitCount++] = digitSet[magnitude % base];
        magnitude /= base;
    }
    // Precision is the minimum digit count; 0 prints nothing for a zero value.
    size_t minDigits = spec.precision < 0 ? 1 : size_t(spec.precision);
    if (conversion == 'o' && spec.alternate && minDigits <= digitCount)
        minDigits = digitCount + 1;  // '#' gives octal a leading 0
    const size_t leadingZeros = minDigits > digitCount ? minDigits - digitCount : 0;
    char prefix[2];
    size_t prefixLength = 0;
    if (IsSignedConversion(conversion)) {
        if (negative) prefix[prefixLength++] = '-';
        else if (spec.plusSign) prefix[prefixLength++] = '+';
        else if (spec.spaceSign) prefix[prefixLength++] = ' ';
    } else if (base == 16 && spec.alternate && !isZero) {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = conversion;
    }
    PutField(out, spec, prefix, prefixLength, leadingZeros, digitCount, spec.precision < 0,
             [&] { out.PutAscii(digits + sizeof digits - digitCount, digitCount); });
}

// Inserts '.' after the leading digit when the digits have none ('#').
size_t InsertPoint(char* text, size_t length, size_t capacity, bool scientific) {
    if (std::memchr(text, '.', length) != nullptr || length + 1 > capacity)
        return length;
    size_t at = length;
    if (scientific) {
        const void* exponent = std::memchr(text, 'e', length);
        at = exponent == nullptr ? length : size_t(static_cast<const char*>(exponent) - text);
    }
    std::memmove(text + at + 1, text + at, length - at);
    text[at] = '.';
    return length + 1;
}

// The exponent after the 'e' of scientific digits (not terminated).
int ReadExponent(const char* begin, const char* end) {
    const char* p = static_cast<const char*>(std::memchr(begin, 'e', size_t(end - begin)));
    if (p == nullptr)
        return 0;
    ++p;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    int exponent = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        exponent = exponent * 10 + (*p - '0');
    return negative ? -exponent : exponent;
}

// The digits of a finite, non-negative value as printf's f, e or g writes them.
size_t FormatFiniteDouble(char* text, size_t capacity, double value, char kind, int precision,
                          bool alternate) {
    char* const end = text + capacity;
    std::to_chars_result result{};
    bool scientific = kind == 'e';
    if (kind == 'f') {
        result = std::to_chars(text, end, value, std::chars_format::fixed, precision);
    } else if (kind == 'e') {
        result = std::to_chars(text, end, value, std::chars_format::scientific, precision);
    } else if (!alternate) {
        result = std::to_chars(text, end, value, std::chars_format::general, precision);
    } else {
        // %#g keeps its trailing zeros, which general formatting drops: choose
        // the style from the decimal exponent as printf does.
        const int significant = precision == 0 ? 1 : precision;
        result = std::to_chars(text, end, value, std::chars_format::scientific, significant - 1);
        if (result.ec != std::errc())
            return 0;
        const int exponent = ReadExponent(text, result.ptr);
        if (exponent >= -4 && exponent < significant) {
            result = std::to_chars(text, end, value, std::chars_format::fixed,
                                   significant - 1 - exponent);
        } else {
            scientific = true;
        }
    }
    if (result.ec != std::errc())
        return 0;
    size_t length = size_t(result.ptr - text);
    if (alternate)
        length = InsertPoint(text, length, capacity, scientific);
    return length;
}

template <class Unit>
void FormatDouble(Output<Unit>& out, const FormatSpec& spec, ArgList& args) {
    const double value = va_arg(args.list, double);
    const char conversion = spec.conversion;
    const bool upper = conversion == 'F' || conversion == 'E' || conversion == 'G';
    const char kind = char(conversion | 0x20);
    const int precision = spec.precision < 0 ? 6 : spec.precision > kMaxPrecision ? kMaxPrecision
                                                                                : spec.precision;
    char text[kMaxPrecision + 400];  // 309 integer digits, the point, the exponent
    size_t length;
    const bool finite = std::isfinite(value);
    if (!finite) {
        std::memcpy(text, std::isnan(value) ? "nan" : "inf", 3);
        length = 3;
    } else {
        length = FormatFiniteDouble(text, sizeof text, std::fabs(value), kind, precision,
                                    spec.alternate);
    }
    if (upper) {
        for (size_t i = 0; i < length; ++i)
            text[i] = text[i] >= 'a' && text[i] <= 'z' ? char(text[i] - 0x20) : text[i];
    }
    char sign[1];
    size_t signLength = 0;
    if (std::signbit(value)) sign[signLength++] = '-';
    else if (spec.plusSign) sign[signLength++] = '+';
    else if (spec.spaceSign) sign[signLength++] = ' ';
    PutField(out, spec, sign, signLength, 0, length, finite,
             [&] { out.PutAscii(text, length); });
}

// One unit of argument text in the output's width: the "C" locale widens a
// byte to the same value and writes '?' for a unit a byte cannot hold.
template <class Unit, class Source>
Unit ConvertUnit(Source source) {
    if constexpr (sizeof(Unit) >= sizeof(Source))
        return Unit(std::make_unsigned_t<Source>(source));
    else
        return source > 0xFF ? Unit('?') : Unit(uint8_t(source));
}

template <class Unit, class Source>
void PutText(Output<Unit>& out, const FormatSpec& spec, const Source* text) {
    static constexpr Source kNullText[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    if (text == nullptr)
        text = kNullText;
    // Never read past the precision: the text need not be terminated there.
    size_t length = 0;
    while ((spec.precision < 0 || length < size_t(spec.precision)) && text[length] != 0)
        ++length;
    PutField(out, spec, "", 0, 0, length, false, [&] {
        for (size_t i = 0; i < length && !out.IsFull(); ++i)
            out.Put(ConvertUnit<Unit>(text[i]));
    });
}

template <class Unit>
void FormatText(Output<Unit>& out, const FormatSpec& spec, ArgList& args) {
    // Wide output: %s and %ls take UTF-16, %hs bytes. Narrow: %s and %hs take
    // bytes, %ls UTF-16.
    const bool wideArgument = sizeof(Unit) == sizeof(char16_t)
                                  ? spec.length != Length::kShort
                                  : spec.length == Length::kLong;
    if (spec.conversion == 'c') {
        const int value = va_arg(args.list, int);
        const Unit unit = wideArgument ? ConvertUnit<Unit>(char16_t(value))
                                       : ConvertUnit<Unit>(char(value));
        PutField(out, spec, "", 0, 0, 1, false, [&] { out.Put(unit); });
    } else if (wideArgument) {
        PutText(out, spec, va_arg(args.list, const char16_t*));
    } else {
        PutText(out, spec, va_arg(args.list, const char*));
    }
}

template <class Unit>
size_t FormatAll(Unit* destination, size_t capacity, const Unit* format, ArgList& args) {
    Output<Unit> out(destination, capacity);
    if (format == nullptr)
        return out.Finish();
    const Unit* p = format;
    while (*p != 0 && !out.IsFull()) {
        if (*p != Unit('%')) {
            out.Put(*p++);
            continue;
        }
        FormatSpec spec;
        const Unit* next = ParseFormatSpec(p + 1, &spec);
        if (next == nullptr) {
            // Not a conversion we know: copy it as text, reading no argument.
            const Unit* stop = p + 1;
            auto endsSpec = [](Unit unit) {
                return (unit >= Unit('a') && unit <= Unit('z')) ||
                       (unit >= Unit('A') && unit <= Unit('Z')) || unit == Unit('%');
            };
            while (*stop != 0 && !endsSpec(*stop))
                ++stop;
            if (*stop != 0)
                ++stop;
            while (p < stop)
                out.Put(*p++);
            continue;
        }
        p = next;
        if (spec.widthFromArg) {
            const int width = va_arg(args.list, int);
            spec.leftAlign = spec.leftAlign || width < 0;
            spec.width = width < 0 ? (width < -kMaxFieldSize ? kMaxFieldSize : -width)
                                   : (width > kMaxFieldSize ? kMaxFieldSize : width);
        }
        if (spec.precisionFromArg) {
            const int precision = va_arg(args.list, int);
            spec.precision = precision < 0 ? -1 : precision;
        }
        switch (spec.conversion) {
            case '%': out.Put(Unit('%')); break;
            case 'c':
            case 's': FormatText(out, spec, args); break;
            case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
                FormatDouble(out, spec, args);
                break;
            default: FormatInteger(out, spec, args); break;
        }
    }
    return out.Finish();
}

template <class Unit>
size_t FormatAny(Unit* destination, size_t capacity, const Unit* format, va_list args) {
    ArgList copy;
    va_copy(copy.list, args);
    const size_t written = FormatAll(destination, capacity, format, copy);
    va_end(copy.list);
    return written;
}

// C isspace: blank, tab, LF, VT, FF, CR.
bool IsScanSpace(char16_t unit) { return unit == u' ' || (unit >= 0x09 && unit <= 0x0D); }

// How a scan ended early: the text ran out (scanf's input failure) or a unit
// did not fit (matching failure).
enum class ScanStop { kNone, kEndOfText, kMismatch };

// Reading position in the text with the conversion's remaining width.
// Units are UTF-16 or bytes (which read as the unit of the same value).
template <class Unit>
class BasicScanInput {
public:
    explicit BasicScanInput(const Unit* text) : m_p(text) {}

    char16_t Peek() const { return m_remaining == 0 ? 0 : char16_t(*m_p); }
    void Take() {
        ++m_p;
        --m_remaining;
    }
    bool TakeIf(char16_t lower) {
        if ((Peek() | 0x20) != lower)
            return false;
        Take();
        return true;
    }
    bool AtEnd() const { return *m_p == 0; }
    void SkipSpace() {
        while (IsScanSpace(*m_p))
            ++m_p;
    }
    void SetWidth(size_t width) { m_remaining = width; }
    const Unit* Position() const { return m_p; }

private:
    const Unit* m_p;
    size_t m_remaining = SIZE_MAX;
};

using ScanInput = BasicScanInput<char16_t>;

int DigitValue(char16_t unit) {
    if (unit >= u'0' && unit <= u'9') return unit - u'0';
    if (unit >= u'a' && unit <= u'z') return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'Z') return unit - u'A' + 10;
    return 99;
}

// strtol / strtoul over the width: a sign, a 0x prefix for base 16 (and base
// 0, which also takes a leading 0 as octal), then digits. Signed results
// saturate to the 64-bit range; unsigned ones wrap a '-', and past 64 bits
// read as the largest value whatever the sign.
bool ScanInteger(ScanInput& in, char conversion, uint64_t* bits) {
    const bool negative = in.Peek() == u'-';
    if (negative || in.Peek() == u'+')
        in.Take();
    int base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16
               : conversion == 'i' ? 0 : 10;
    bool anyDigit = false;
    if ((base == 16 || base == 0) && in.Peek() == u'0') {
        in.Take();
        anyDigit = true;
        if (in.TakeIf(u'x')) base = 16;
        else if (base == 0) base = 8;
    }
    if (base == 0)
        base = 10;
    uint64_t value = 0;
    bool overflow = false;
    for (int digit; (digit = DigitValue(in.Peek())) < base; in.Take()) {
        anyDigit = true;
        if (value > (UINT64_MAX - uint64_t(digit)) / uint64_t(base))
            overflow = true;
        value = value * uint64_t(base) + uint64_t(digit);
    }
    if (!anyDigit)
        return false;
    if (conversion == 'd' || conversion == 'i') {
        const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
        if (overflow || value > limit)
            value = limit;
    } else if (overflow) {
        // strtoul: the '-' is not applied to a value out of range.
        *bits = UINT64_MAX;
        return true;
    }
    *bits = negative ? 0 - value : value;
    return true;
}

// The extent of a floating-point number at the input (decimal, inf,
// infinity, nan, nan(chars)), taken within the width. False when what was
// taken is not a number.
template <class Input>
bool TakeFloatText(Input& in) {
    if (in.Peek() == u'-' || in.Peek() == u'+')
        in.Take();
    if ((in.Peek() | 0x20) == u'i') {
        for (char16_t letter : u"inf")
            if (letter != 0 && !in.TakeIf(letter)) return false;
        if ((in.Peek() | 0x20) == u'i') {
            for (char16_t letter : u"inity")
                if (letter != 0 && !in.TakeIf(letter)) return false;
        }
        return true;
    }
    if ((in.Peek() | 0x20) == u'n') {
        for (char16_t letter : u"nan")
            if (letter != 0 && !in.TakeIf(letter)) return false;
        if (in.Peek() == u'(') {
            in.Take();
            while (DigitValue(in.Peek()) < 36 || in.Peek() == u'_')
                in.Take();
            if (in.Peek() != u')')
                return false;
            in.Take();
        }
        return true;
    }
    bool anyDigit = false;
    for (; DigitValue(in.Peek()) < 10; in.Take())
        anyDigit = true;
    if (in.Peek() == u'.') {
        in.Take();
        for (; DigitValue(in.Peek()) < 10; in.Take())
            anyDigit = true;
    }
    if (!anyDigit)
        return false;
    // An 'e' (and sign) without digits is taken and read as no exponent, as
    // glibc does; strtod then stops before it.
    if (in.TakeIf(u'e')) {
        if (in.Peek() == u'-' || in.Peek() == u'+')
            in.Take();
        while (DigitValue(in.Peek()) < 10)
            in.Take();
    }
    return true;
}

locale_t ClassicLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// Converts taken text (ASCII) as strtod / strtof do in the "C" locale:
// from_chars gives the same correctly rounded value without a locale, and
// straight to float for a float target, so the text is rounded once as scanf
// does (strtod then a cast would round twice near a float half-way point).
// It leaves the value alone out of range, where strtod's infinities, zeros
// and subnormals are taken instead.
template <class Value>
bool ConvertFloatText(const char* begin, const char* end, Value* value) {
    const char* number = begin != end && *begin == '+' ? begin + 1 : begin;  // from_chars takes only '-'
    if (std::from_chars(number, end, *value).ec == std::errc())
        return true;
    const size_t length = size_t(end - begin);
    char small[128];
    char* text = length < sizeof small ? small : static_cast<char*>(std::malloc(length + 1));
    const locale_t locale = ClassicLocale();
    if (text == nullptr || locale == locale_t(0)) {
        if (text != small)
            std::free(text);
        return false;
    }
    std::memcpy(text, begin, length);
    text[length] = 0;
    if constexpr (std::is_same_v<Value, float>)
        *value = strtof_l(text, nullptr, locale);
    else
        *value = strtod_l(text, nullptr, locale);
    if (text != small)
        std::free(text);
    return true;
}

// The taken UTF-16 units (all ASCII) narrowed, then converted.
template <class Value>
bool ParseFloatText(const char16_t* begin, const char16_t* end, Value* value) {
    const size_t length = size_t(end - begin);
    char small[128];
    char* text = length <= sizeof small ? small : static_cast<char*>(std::malloc(length));
    if (text == nullptr)
        return false;
    for (size_t i = 0; i < length; ++i)
        text[i] = char(begin[i]);
    const bool converted = ConvertFloatText(text, text + length, value);
    if (text != small)
        std::free(text);
    return converted;
}

// Stores the low bits of value through the pointer argument the length names.
void StoreInteger(ArgList& args, Length length, uint64_t value) {
    switch (length) {
        case Length::kChar: *va_arg(args.list, uint8_t*) = uint8_t(value); break;
        case Length::kShort: *va_arg(args.list, uint16_t*) = uint16_t(value); break;
        case Length::kLongLong: *va_arg(args.list, uint64_t*) = value; break;
        case Length::kSize: *va_arg(args.list, size_t*) = size_t(value); break;
        default: *va_arg(args.list, uint32_t*) = uint32_t(value); break;  // 'l' is 32-bit
    }
}

struct ScanSpec {
    bool suppress = false;
    size_t width = 0;  // 0: none
    Length length = Length::kNone;
    char conversion = 0;
};

// Parses the conversion after '%'; null for a conversion we do not scan.
const char16_t* ParseScanSpec(const char16_t* p, ScanSpec* spec) {
    if (*p == u'*') {
        spec->suppress = true;
        ++p;
    }
    spec->width = size_t(ParseCount(p));
    ParseLength(p, &spec->length);
    static constexpr char kConversions[] = "diuxXoeEfFgGc%";
    const char16_t conversion = *p;
    if (conversion == 0 || conversion > 0x7F ||
        std::strchr(kConversions, char(conversion)) == nullptr)
        return nullptr;
    const bool isFloat = std::strchr("eEfFgG", char(conversion)) != nullptr;
    if (isFloat && spec->length != Length::kNone && spec->length != Length::kLong)
        return nullptr;
    spec->conversion = char(conversion);
    return p + 1;
}

// One conversion; counts an assignment into *assigned.
ScanStop ScanConversion(ScanInput& in, const ScanSpec& spec, ArgList& args, int* assigned) {
    const char conversion = spec.conversion;
    in.SetWidth(SIZE_MAX);
    if (conversion != 'c')
        in.SkipSpace();
    if (in.AtEnd())
        return ScanStop::kEndOfText;
    if (conversion == '%') {
        if (in.Peek() != u'%')
            return ScanStop::kMismatch;
        in.Take();
        return ScanStop::kNone;
    }
    in.SetWidth(spec.width == 0 ? (conversion == 'c' ? 1 : SIZE_MAX) : spec.width);
    if (conversion == 'c') {
        // Up to width units; a text that ends early gives what it has.
        const char16_t* start = in.Position();
        const size_t wanted = spec.width == 0 ? 1 : spec.width;
        size_t count = 0;
        for (; count < wanted && !in.AtEnd(); ++count)
            in.Take();
        if (!spec.suppress) {
            // %c fills char16_t units, %hc bytes ('?' for a unit past 0xFF).
            if (spec.length == Length::kShort) {
                char* out = va_arg(args.list, char*);
                for (size_t i = 0; i < count; ++i)
                    out[i] = start[i] > 0xFF ? '?' : char(start[i]);
            } else {
                std::memcpy(va_arg(args.list, char16_t*), start, count * sizeof(char16_t));
            }
            ++*assigned;
        }
        return ScanStop::kNone;
    }
    if (std::strchr("eEfFgG", conversion) != nullptr) {
        const char16_t* start = in.Position();
        if (!TakeFloatText(in))
            return ScanStop::kMismatch;
        double value = 0;
        float floatValue = 0;
        const bool isDouble = spec.length == Length::kLong;
        if (isDouble ? !ParseFloatText(start, in.Position(), &value)
                     : !ParseFloatText(start, in.Position(), &floatValue))
            return ScanStop::kMismatch;
        if (!spec.suppress) {
            if (isDouble)
                *va_arg(args.list, double*) = value;
            else
                *va_arg(args.list, float*) = floatValue;
            ++*assigned;
        }
        return ScanStop::kNone;
    }
    uint64_t bits = 0;
    if (!ScanInteger(in, conversion, &bits))
        return ScanStop::kMismatch;
    if (!spec.suppress) {
        StoreInteger(args, spec.length, bits);
        ++*assigned;
    }
    return ScanStop::kNone;
}

// A plain decimal at p (a sign, at most 19 digits around at most one point,
// no exponent after them) converted as strtod converts it; returns where its
// text ends, or null for text of another form or text that reaches end (null:
// no end but the text's own). When the digits make an integer up to 2^53,
// both it and the power of ten (at most 10^19 = 2^19 * 5^19, with 5^19 below
// 2^53) are exact doubles, and the one correctly rounded division gives the
// correctly rounded value of the text.
const unsigned char* ConvertPlainDecimal(const unsigned char* p, const unsigned char* end, double* value) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                              1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
    if (p == end)
        return nullptr;
    const bool negative = *p == '-';
    if (negative || *p == '+')
        ++p;
    // Past 19 digits the sum wraps, but such text is refused below.
    uint64_t digits = 0;
    const auto takeDigits = [&p, end, &digits] {
        for (uint32_t digit; p != end && (digit = uint32_t(*p) - '0') <= 9; ++p)
            digits = digits * 10 + digit;
    };
    const unsigned char* const start = p;
    takeDigits();
    int count = int(p - start);
    int afterPoint = 0;
    if (p != end && *p == '.') {
        const unsigned char* const fraction = ++p;
        takeDigits();
        afterPoint = int(p - fraction);
        count += afterPoint;
    }
    if (p == end || count == 0 || count > 19 || (*p | 0x20) == 'e' || digits > uint64_t(1) << 53)
        return nullptr;
    const double magnitude = double(digits) / kPowersOfTen[afterPoint];
    *value = negative ? -magnitude : magnitude;
    return p;
}

int ScanAny(const char16_t* text, const char16_t* format, ArgList& args) {
    if (text == nullptr)
        return -1;
    ScanInput in(text);
    int assigned = 0;
    ScanStop stop = ScanStop::kNone;
    for (const char16_t* p = format; p != nullptr && *p != 0 && stop == ScanStop::kNone;) {
        if (IsScanSpace(*p)) {
            while (IsScanSpace(*p))
                ++p;
            in.SkipSpace();
            continue;
        }
        if (*p != u'%') {
            in.SetWidth(1);
            stop = in.AtEnd() ? ScanStop::kEndOfText : in.Peek() != *p ? ScanStop::kMismatch
                                                                        : ScanStop::kNone;
            if (stop == ScanStop::kNone)
                in.Take();
            ++p;
            continue;
        }
        ScanSpec spec;
        const char16_t* next = ParseScanSpec(p + 1, &spec);
        if (next == nullptr)
            break;  // reads no argument
        p = next;
        stop = ScanConversion(in, spec, args, &assigned);
    }
    // scanf's EOF: the text ran out before anything was assigned.
    return stop == ScanStop::kEndOfText && assigned == 0 ? -1 : assigned;
}

}  // namespace

size_t FormatV(char16_t* out, size_t capacity, const char16_t* format, va_list args) {
    return FormatAny(out, capacity, format, args);
}

size_t Format(char16_t* out, size_t capacity, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const size_t written = FormatV(out, capacity, format, args);
    va_end(args);
    return written;
}

size_t FormatNarrowV(char* out, size_t capacity, const char* format, va_list args) {
    return FormatAny(out, capacity, format, args);
}

size_t FormatNarrow(char* out, size_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const size_t written = FormatNarrowV(out, capacity, format, args);
    va_end(args);
    return written;
}

int ScanV(const char16_t* text, const char16_t* format, va_list args) {
    ArgList copy;
    va_copy(copy.list, args);
    const int assigned = ScanAny(text, format, copy);
    va_end(copy.list);
    return assigned;
}

int ScanDouble(const char* text, double* value) {
    if (text == nullptr)
        return -1;
    BasicScanInput<unsigned char> in(reinterpret_cast<const unsigned char*>(text));
    in.SkipSpace();
    if (in.AtEnd())
        return -1;
    if (ConvertPlainDecimal(in.Position(), nullptr, value) != nullptr)
        return 1;
    const char* start = reinterpret_cast<const char*>(in.Position());
    if (!TakeFloatText(in) || !ConvertFloatText(start, reinterpret_cast<const char*>(in.Position()), value))
        return 0;
    return 1;
}

const char* ScanPlainDecimal(const char* text, const char* end, double* value) {
    return reinterpret_cast<const char*>(ConvertPlainDecimal(reinterpret_cast<const unsigned char*>(text),
                                                             reinterpret_cast<const unsigned char*>(end), value));
}

int ScanHex32(const char* text, uint32_t* value) {
    if (text == nullptr)
        return -1;
    auto* p = reinterpret_cast<const unsigned char*>(text);
    while (IsScanSpace(*p))
        ++p;
    if (*p == 0)
        return -1;
    const bool negative = *p == '-';
    if (negative || *p == '+')
        ++p;
    bool anyDigit = false;
    if (*p == '0') {
        anyDigit = true;
        if ((*++p | 0x20) == 'x')
            ++p;
    }
    // strtoul: past 64 bits the value reads as the largest one, whatever the
    // sign; otherwise a '-' wraps it. The low 32 bits are kept.
    uint64_t bits = 0;
    bool overflow = false;
    for (int digit; (digit = DigitValue(*p)) < 16; ++p) {
        anyDigit = true;
        overflow |= (bits >> 60) != 0;
        bits = bits * 16 + uint64_t(digit);
    }
    if (!anyDigit)
        return 0;
    *value = overflow ? UINT32_MAX : uint32_t(negative ? 0 - bits : bits);
    return 1;
}

int Scan(const char16_t* text, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int assigned = ScanV(text, format, args);
    va_end(args);
    return assigned;
}

}  // namespace UWideFormat
