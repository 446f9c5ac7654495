#include "framework/core/text_conv.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "platform/code_page.h"
#include "platform/last_error.h"

namespace {

constexpr char16_t kCr = 0x0D;
constexpr char16_t kLf = 0x0A;

// Codes that never take the ASCII fast paths: the controls (CR and LF among
// them), '$', '@', '\\', '`' and DEL. The code-page conversion handles them.
constexpr bool IsClassFlagged(unsigned code) {
    return code < 0x20 || code == 0x24 || code == 0x40 || code == 0x5C || code == 0x60 || code == 0x7F;
}

struct LowerPair {
    char16_t upper;
    char16_t lower;
};

// The library's own lower-case table for U+00C0 to U+01FE. It follows the
// Unicode simple mapping except that U+0130 gives U+0131, U+018E gives U+018F,
// U+019D gives U+019E, U+01AF gives U+01B1, and U+0191, U+01A4, U+01AC,
// U+01F6, U+01F7 and U+01F8 stay as they are. Stored names and keys were
// compared with these rules, so the table stays as it is.
constexpr LowerPair kLowerTable[] = {
    {0x00C0, 0x00E0}, {0x00C1, 0x00E1}, {0x00C2, 0x00E2}, {0x00C3, 0x00E3}, {0x00C4, 0x00E4},
    {0x00C5, 0x00E5}, {0x00C6, 0x00E6}, {0x00C7, 0x00E7}, {0x00C8, 0x00E8}, {0x00C9, 0x00E9},
    {0x00CA, 0x00EA}, {0x00CB, 0x00EB}, {0x00CC, 0x00EC}, {0x00CD, 0x00ED}, {0x00CE, 0x00EE},
    {0x00CF, 0x00EF}, {0x00D0, 0x00F0}, {0x00D1, 0x00F1}, {0x00D2, 0x00F2}, {0x00D3, 0x00F3},
    {0x00D4, 0x00F4}, {0x00D5, 0x00F5}, {0x00D6, 0x00F6}, {0x00D8, 0x00F8}, {0x00D9, 0x00F9},
    {0x00DA, 0x00FA}, {0x00DB, 0x00FB}, {0x00DC, 0x00FC}, {0x00DD, 0x00FD}, {0x00DE, 0x00FE},
    {0x0100, 0x0101}, {0x0102, 0x0103}, {0x0104, 0x0105}, {0x0106, 0x0107}, {0x0108, 0x0109},
    {0x010A, 0x010B}, {0x010C, 0x010D}, {0x010E, 0x010F}, {0x0110, 0x0111}, {0x0112, 0x0113},
    {0x0114, 0x0115}, {0x0116, 0x0117}, {0x0118, 0x0119}, {0x011A, 0x011B}, {0x011C, 0x011D},
    {0x011E, 0x011F}, {0x0120, 0x0121}, {0x0122, 0x0123}, {0x0124, 0x0125}, {0x0126, 0x0127},
    {0x0128, 0x0129}, {0x012A, 0x012B}, {0x012C, 0x012D}, {0x012E, 0x012F}, {0x0130, 0x0131},
    {0x0132, 0x0133}, {0x0134, 0x0135}, {0x0136, 0x0137}, {0x0139, 0x013A}, {0x013B, 0x013C},
    {0x013D, 0x013E}, {0x013F, 0x0140}, {0x0141, 0x0142}, {0x0143, 0x0144}, {0x0145, 0x0146},
    {0x0147, 0x0148}, {0x014A, 0x014B}, {0x014C, 0x014D}, {0x014E, 0x014F}, {0x0150, 0x0151},
    {0x0152, 0x0153}, {0x0154, 0x0155}, {0x0156, 0x0157}, {0x0158, 0x0159}, {0x015A, 0x015B},
    {0x015C, 0x015D}, {0x015E, 0x015F}, {0x0160, 0x0161}, {0x0162, 0x0163}, {0x0164, 0x0165},
    {0x0166, 0x0167}, {0x0168, 0x0169}, {0x016A, 0x016B}, {0x016C, 0x016D}, {0x016E, 0x016F},
    {0x0170, 0x0171}, {0x0172, 0x0173}, {0x0174, 0x0175}, {0x0176, 0x0177}, {0x0178, 0x00FF},
    {0x0179, 0x017A}, {0x017B, 0x017C}, {0x017D, 0x017E}, {0x0182, 0x0183}, {0x0184, 0x0185},
    {0x0187, 0x0188}, {0x018B, 0x018C}, {0x018E, 0x018F}, {0x0198, 0x0199}, {0x019D, 0x019E},
    {0x01A0, 0x01A1}, {0x01A2, 0x01A3}, {0x01A7, 0x01A8}, {0x01AF, 0x01B1}, {0x01B3, 0x01B4},
    {0x01B5, 0x01B6}, {0x01B8, 0x01B9}, {0x01BC, 0x01BD}, {0x01C4, 0x01C6}, {0x01C5, 0x01C6},
    {0x01C7, 0x01C9}, {0x01C8, 0x01C9}, {0x01CA, 0x01CC}, {0x01CB, 0x01CC}, {0x01CD, 0x01CE},
    {0x01CF, 0x01D0}, {0x01D1, 0x01D2}, {0x01D3, 0x01D4}, {0x01D5, 0x01D6}, {0x01D7, 0x01D8},
    {0x01D9, 0x01DA}, {0x01DB, 0x01DC}, {0x01DE, 0x01DF}, {0x01E0, 0x01E1}, {0x01E2, 0x01E3},
    {0x01E4, 0x01E5}, {0x01E6, 0x01E7}, {0x01E8, 0x01E9}, {0x01EA, 0x01EB}, {0x01EC, 0x01ED},
    {0x01EE, 0x01EF}, {0x01F1, 0x01F3}, {0x01F2, 0x01F3}, {0x01F4, 0x01F5}, {0x01FA, 0x01FB},
    {0x01FC, 0x01FD}, {0x01FE, 0x01FF}, {0, 0},
};
static_assert(std::size(kLowerTable) == 138, "137 pairs and the terminator");

}  // namespace

namespace UTextConv {

namespace {

template <class T>
void Store(T* out, T value) {
    if (out)
        *out = value;
}

}  // namespace

bool MultiByteToWide(const char* bytes, int32_t byteCount, int32_t* bytesUsed, char16_t* units,
                     int32_t unitCapacity, int32_t* unitsWritten, uint16_t charset) {
    Store(bytesUsed, 0);
    Store(unitsWritten, 0);
    if (byteCount == 0)
        return true;
    if (bytes == nullptr || byteCount < 0 || units == nullptr || unitCapacity <= 0)
        return false;
    int32_t count = 0;
    if (charset != kDefaultCharset || !AsciiToWideFast(bytes, byteCount, nullptr, units, unitCapacity, &count)) {
        count = platform::MultiByteToWideChar(UFontUtils::CodePageForCharset(charset), bytes, byteCount, units,
                                              unitCapacity);
        if (count <= 0)
            return false;
    }
    CollapseCrLf(units, &count);
    Store(bytesUsed, byteCount);
    Store(unitsWritten, count);
    return true;
}

bool WideToMultiByte(const char16_t* units, int32_t unitCount, int32_t* unitsUsed, char* bytes,
                     int32_t byteCapacity, int32_t* bytesWritten, uint16_t charset) {
    Store(unitsUsed, 0);
    Store(bytesWritten, 0);
    if (unitCount == 0)
        return true;
    if (units == nullptr || unitCount < 0 || bytes == nullptr || byteCapacity <= 0)
        return false;
    int32_t count = 0;
    int32_t used = unitCount;
    if (charset != kDefaultCharset || !WideToAsciiFast(units, unitCount, nullptr, bytes, byteCapacity, &count)) {
        const uint32_t codePage = UFontUtils::CodePageForCharset(charset);
        count = platform::WideCharToMultiByte(codePage, units, unitCount, bytes, byteCapacity);
        if (count == 0 && platform::GetLastError() == platform::kErrorInsufficientBuffer &&
            byteCapacity != INT32_MAX) {
            // Keep the longest head of the text that fits; the caller sees
            // how many units went through. A longer head never needs fewer
            // bytes, so halving finds the same head as dropping one unit at
            // a time, without measuring a long text once per unit.
            int32_t fits = 0;                 // a head known to fit (0: nothing)
            int32_t tooLong = unitCount;      // the whole text does not
            while (tooLong - fits > 1) {
                const int32_t head = fits + (tooLong - fits) / 2;
                if (platform::WideCharToMultiByte(codePage, units, head, nullptr, 0) <= byteCapacity)
                    fits = head;
                else
                    tooLong = head;
            }
            used = fits;
            count = used > 0 ? platform::WideCharToMultiByte(codePage, units, used, bytes, byteCapacity) : 0;
        }
    }
    if (count <= 0)
        return false;
    if (!ExpandLoneCr(bytes, &count, byteCapacity))
        return false;
    Store(unitsUsed, used);
    Store(bytesWritten, count);
    return true;
}

int32_t Utf8ToWide(char16_t* units, int32_t unitCapacity, int32_t byteCount, const char* bytes) {
    if (bytes == nullptr)
        return 0;
    const int32_t measure = platform::MultiByteToWideChar(platform::kCodePageUtf8, bytes, byteCount, nullptr, 0);
    if (measure < 1 || units == nullptr || unitCapacity <= 0)
        return 0;
    const int32_t written = platform::MultiByteToWideChar(platform::kCodePageUtf8, bytes, byteCount, units,
                                                          unitCapacity);
    return written > 0 ? written * 2 : 0;
}

int32_t WideToUtf8(char* bytes, int32_t byteCapacity, int32_t unitCount, const char16_t* units) {
    if (units == nullptr)
        return 0;
    const int32_t measure = platform::WideCharToMultiByte(platform::kCodePageUtf8, units, unitCount, nullptr, 0);
    if (measure <= 0 || bytes == nullptr || byteCapacity <= 0)
        return 0;
    const int32_t written = platform::WideCharToMultiByte(platform::kCodePageUtf8, units, unitCount, bytes,
                                                          std::min(byteCapacity, measure));
    return std::max(written, 0);
}

void CollapseCrLf(char16_t* units, int32_t* unitCount) {
    if (units == nullptr || unitCount == nullptr)
        return;
    const int32_t count = *unitCount;
    if (count < 2)
        return;
    // One pass writing behind the read: a text of many pairs must not move
    // its tail once per pair. The units freed at the end become 0.
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        units[kept++] = units[i];
        if (units[i] == kCr && i + 1 < count && units[i + 1] == kLf)
            ++i;
    }
    std::fill(units + kept, units + count, char16_t(0));
    *unitCount = kept;
}

// Inserting each LF in place would move the rest of the text once per lone
// CR. Instead a first pass finds how far the walk gets: the buffer at any
// moment is the expanded head followed by the rest of the input, cut at the
// capacity. A second pass then writes the result from the back, so every
// byte moves once.
bool ExpandLoneCr(char* bytes, int32_t* byteCount, int32_t capacity) {
    if (byteCount == nullptr)
        return false;
    // Without room there is nothing to expand; only text that was there is lost.
    if (bytes == nullptr || capacity <= 0)
        return *byteCount <= 0;
    const int64_t input = std::min(*byteCount, capacity);
    if (input < 0) {
        *byteCount = int32_t(input);
        return true;
    }
    int64_t written = 0;  // expanded head
    int64_t consumed = 0; // input bytes behind it
    bool ok = true;
    bool lastExpanded = false;
    for (;;) {
        const int64_t count = std::min(written + (input - consumed), int64_t(capacity));
        if (written >= std::min(count, int64_t(capacity) - 1))
            break;
        const bool lone = bytes[consumed] == '\r' &&
                          !(written + 1 < count && bytes[consumed + 1] == '\n');
        ++consumed;
        ++written;
        lastExpanded = lone;
        if (lone) {
            // A full buffer loses its last byte to the LF.
            if (count == capacity)
                ok = false;
            ++written;
        }
    }
    const int64_t count = std::min(written + (input - consumed), int64_t(capacity));
    std::memmove(bytes + written, bytes + consumed, size_t(count - written));
    // Expand the head from the back; only the last byte taken needs its flag,
    // the others are lone exactly when the byte after them is not LF.
    int64_t to = written;
    for (int64_t from = consumed - 1; from >= 0; --from) {
        const char byte = bytes[from];
        const bool lone = from == consumed - 1 ? lastExpanded : byte == '\r' && bytes[from + 1] != '\n';
        if (lone)
            bytes[--to] = '\n';
        bytes[--to] = byte;
    }
    int32_t result = int32_t(count);
    if (result == capacity && bytes[result - 1] == '\r') {
        bytes[result - 1] = 0;
        --result;
        ok = false;
    }
    *byteCount = result;
    return ok;
}

namespace {

// The two fast paths differ only in their element types.
template <class In, class Out>
bool CopyAsciiFast(const In* input, int32_t inputCount, int32_t* inputUsed, Out* output, int32_t outputCapacity,
                   int32_t* outputWritten) {
    const int32_t capacity = output ? outputCapacity : INT32_MAX;
    int32_t taken = 0;
    bool ok = true;
    for (; taken < inputCount; ++taken) {
        const auto code = static_cast<std::make_unsigned_t<In>>(input[taken]);
        if (code >= 0x80 || IsClassFlagged(code) || taken >= capacity) {
            ok = false;
            break;
        }
        if (output)
            output[taken] = static_cast<Out>(code);
    }
    Store(inputUsed, taken);
    Store(outputWritten, taken);
    return ok;
}

}  // namespace

bool AsciiToWideFast(const char* bytes, int32_t byteCount, int32_t* bytesUsed, char16_t* units,
                     int32_t unitCapacity, int32_t* unitsWritten) {
    return CopyAsciiFast(bytes, byteCount, bytesUsed, units, unitCapacity, unitsWritten);
}

bool WideToAsciiFast(const char16_t* units, int32_t unitCount, int32_t* unitsUsed, char* bytes,
                     int32_t byteCapacity, int32_t* bytesWritten) {
    return CopyAsciiFast(units, unitCount, unitsUsed, bytes, byteCapacity, bytesWritten);
}

char16_t ToLowerWide(char16_t unit) noexcept {
    if (unit >= u'A' && unit <= u'Z')
        return char16_t(unit + 0x20);
    // The table holds U+00C0 to U+01FE only; every other unit (most text)
    // stays without a walk through it.
    if (unit < 0x00C0 || unit > 0x01FE)
        return unit;
    for (const LowerPair* pair = kLowerTable; pair->upper != 0; ++pair)
        if (pair->upper == unit)
            return pair->lower;
    return unit;
}

bool IsDigitWide(char16_t unit) noexcept { return unit >= u'0' && unit <= u'9'; }

bool IsSpaceWide(char16_t unit) noexcept {
    switch (unit) {
        case 0x0020: case 0x0009: case 0x000B: case 0x000D:
        case 0x2002: case 0x2003: case 0x2009:
            return true;
        default:
            return false;
    }
}

}  // namespace UTextConv

namespace UFontUtils {

uint32_t CodePageForCharset(uint16_t charset) {
    switch (charset) {
        case 1: return platform::GetAnsiCodePage();
        case 2: return platform::kCodePageAnsi;
        case 255: return platform::kCodePageOem;
        default: {
            uint32_t codePage = 0;
            return platform::CodePageOfCharset(charset, &codePage) ? codePage : 0;
        }
    }
}

}  // namespace UFontUtils
