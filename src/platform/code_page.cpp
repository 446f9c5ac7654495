#include "platform/code_page.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <mutex>
#include <vector>

#include "platform/last_error.h"

namespace platform {
namespace {

constexpr char16_t kReplacementUnit = 0xFFFD;
constexpr uint32_t kDefaultAnsiCodePage = 1252;
constexpr uint32_t kDefaultOemCodePage = 437;

// The process's ANSI and OEM pages.

std::atomic<uint32_t> g_ansiCodePage{kDefaultAnsiCodePage};
std::atomic<uint32_t> g_oemCodePage{kDefaultOemCodePage};
std::once_flag g_environmentRead;

// A page number from the environment: decimal digits only, and never 0 or 1,
// which would name the ANSI or OEM page itself.
bool ParseCodePage(const char* text, uint32_t* codePage) {
    if (text == nullptr || *text == '\0')
        return false;
    uint32_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + uint32_t(*p - '0');
        if (value > 65535)
            return false;
    }
    if (value <= kCodePageOem)
        return false;
    *codePage = value;
    return true;
}

void ReadEnvironmentOnce() {
    std::call_once(g_environmentRead, [] {
        uint32_t codePage = 0;
        if (ParseCodePage(std::getenv("LARKSPIRE_ANSI_CODEPAGE"), &codePage))
            g_ansiCodePage.store(codePage);
        if (ParseCodePage(std::getenv("LARKSPIRE_OEM_CODEPAGE"), &codePage))
            g_oemCodePage.store(codePage);
    });
}

uint32_t ResolveCodePage(uint32_t codePage) {
    if (codePage == kCodePageAnsi)
        return GetAnsiCodePage();
    if (codePage == kCodePageOem)
        return GetOemCodePage();
    return codePage;
}

// Output with a capacity. Without a buffer it only counts (measure mode).
// The count is 64-bit so a measure can never wrap.

template <class Unit>
struct OutputSink {
    Unit* out;
    int64_t capacity;
    int64_t count = 0;
    bool overflow = false;

    bool Put(Unit value) {
        if (out != nullptr) {
            if (count >= capacity) {
                overflow = true;
                return false;
            }
            out[count] = value;
        }
        ++count;
        return true;
    }
};

// Turns the sink's state into the Win32 result.
template <class Unit>
int FinishConversion(const OutputSink<Unit>& sink) {
    if (sink.overflow) {
        SetLastError(kErrorInsufficientBuffer);
        return 0;
    }
    if (sink.count > INT_MAX) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    return int(sink.count);
}

// UTF-8, decoded by hand so each ill-formed sequence becomes exactly one
// U+FFFD over its maximal valid prefix (the Unicode "maximal subpart" rule).

// Bounds of the second byte after a lead byte; the later ones are 80..BF.
struct Utf8Lead {
    int length;  // 0: not a lead byte
    uint8_t secondLow, secondHigh;
};

Utf8Lead ClassifyUtf8Lead(uint8_t lead) {
    if (lead < 0x80) return {1, 0, 0};
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};  // no encoded surrogates
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
    return {0, 0, 0};
}

void DecodeUtf8(const char* text, size_t byteCount, OutputSink<char16_t>& sink) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    size_t pos = 0;
    while (pos < byteCount) {
        const uint8_t lead = bytes[pos];
        const Utf8Lead shape = ClassifyUtf8Lead(lead);
        if (shape.length == 1) {
            if (!sink.Put(lead))
                return;
            ++pos;
            continue;
        }
        // Take continuation bytes while they fit the sequence.
        size_t taken = 1;
        uint32_t codePoint = shape.length == 0 ? 0 : lead & (0xFF >> (shape.length + 1));
        while (shape.length != 0 && taken < size_t(shape.length) && pos + taken < byteCount) {
            const uint8_t next = bytes[pos + taken];
            const uint8_t low = taken == 1 ? shape.secondLow : 0x80;
            const uint8_t high = taken == 1 ? shape.secondHigh : 0xBF;
            if (next < low || next > high)
                break;
            codePoint = (codePoint << 6) | (next & 0x3F);
            ++taken;
        }
        pos += taken;
        if (shape.length == 0 || taken < size_t(shape.length)) {
            if (!sink.Put(kReplacementUnit))
                return;
        } else if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            if (!sink.Put(char16_t(0xD800 + (codePoint >> 10))) ||
                !sink.Put(char16_t(0xDC00 + (codePoint & 0x3FF))))
                return;
        } else if (!sink.Put(char16_t(codePoint))) {
            return;
        }
    }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void EncodeUtf8(const char16_t* units, size_t unitCount, OutputSink<char>& sink) {
    for (size_t i = 0; i < unitCount; ++i) {
        uint32_t codePoint = units[i];
        if (IsHighSurrogate(units[i]) && i + 1 < unitCount && IsLowSurrogate(units[i + 1])) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
        } else if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            codePoint = kReplacementUnit;  // a lone surrogate
        }
        char encoded[4];
        int length;
        if (codePoint < 0x80) {
            encoded[0] = char(codePoint);
            length = 1;
        } else if (codePoint < 0x800) {
            encoded[0] = char(0xC0 | (codePoint >> 6));
            encoded[1] = char(0x80 | (codePoint & 0x3F));
            length = 2;
        } else if (codePoint < 0x10000) {
            encoded[0] = char(0xE0 | (codePoint >> 12));
            encoded[1] = char(0x80 | ((codePoint >> 6) & 0x3F));
            encoded[2] = char(0x80 | (codePoint & 0x3F));
            length = 3;
        } else {
            encoded[0] = char(0xF0 | (codePoint >> 18));
            encoded[1] = char(0x80 | ((codePoint >> 12) & 0x3F));
            encoded[2] = char(0x80 | ((codePoint >> 6) & 0x3F));
            encoded[3] = char(0x80 | (codePoint & 0x3F));
            length = 4;
        }
        for (int k = 0; k < length; ++k) {
            if (!sink.Put(encoded[k]))
                return;
        }
    }
}

// The other pages go through iconv. Descriptors are opened once per thread and
// page (an iconv_t must not be used by two threads at once) and reset before
// each conversion, so a stateful page never carries a shift state over.

const iconv_t kNoDescriptor = iconv_t(-1);

struct PageName {
    uint32_t codePage;
    const char* name;
};

// Pages whose iconv name is not "CP<number>".
constexpr PageName kPageNames[] = {
    {10000, "MACINTOSH"},  {20127, "ASCII"},      {20866, "KOI8-R"},
    {21866, "KOI8-U"},     {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"}, {28594, "ISO-8859-4"}, {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"}, {28597, "ISO-8859-7"}, {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"}, {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},
    {50220, "ISO-2022-JP"}, {51932, "EUC-JP"},    {51949, "EUC-KR"},
    {54936, "GB18030"},
};

// The UTF-16 and UTF-32 pages are not byte encodings: Win32 refuses them here.
bool IsRefusedPage(uint32_t codePage) {
    return codePage == 1200 || codePage == 1201 || codePage == 12000 || codePage == 12001 ||
           codePage == 65000;
}

struct PageConverter {
    uint32_t codePage;
    iconv_t toUtf16;
    iconv_t fromUtf16;
};

class PageConverterCache {
public:
    ~PageConverterCache() {
        for (const PageConverter& entry : m_entries) {
            iconv_close(entry.toUtf16);
            iconv_close(entry.fromUtf16);
        }
    }

    // Null for a page iconv does not know.
    const PageConverter* Find(uint32_t codePage) {
        for (const PageConverter& entry : m_entries) {
            if (entry.codePage == codePage)
                return &entry;
        }
        if (IsRefusedPage(codePage))
            return nullptr;
        char name[16];
        std::snprintf(name, sizeof name, "CP%u", unsigned(codePage));
        for (const PageName& known : kPageNames) {
            if (known.codePage == codePage)
                std::snprintf(name, sizeof name, "%s", known.name);
        }
        const iconv_t toUtf16 = iconv_open("UTF-16LE", name);
        if (toUtf16 == kNoDescriptor)
            return nullptr;
        const iconv_t fromUtf16 = iconv_open(name, "UTF-16LE");
        if (fromUtf16 == kNoDescriptor) {
            iconv_close(toUtf16);
            return nullptr;
        }
        // Only pages iconv opens are kept, so the cache stays small.
        try {
            m_entries.push_back({codePage, toUtf16, fromUtf16});
        } catch (...) {
            iconv_close(toUtf16);
            iconv_close(fromUtf16);
            return nullptr;
        }
        return &m_entries.back();
    }

private:
    std::vector<PageConverter> m_entries;
};

thread_local PageConverterCache t_converters;

// One iconv step from *in into a stack chunk, handed to emit. Returns the
// errno of the step (0 when all input was taken).
template <class Emit>
int ConvertStep(iconv_t cd, char** in, size_t* inLeft, Emit&& emit) {
    char chunk[1024];
    char* outPos = chunk;
    size_t outLeft = sizeof chunk;
    const size_t result = iconv(cd, in, inLeft, &outPos, &outLeft);
    const int error = result == size_t(-1) ? errno : 0;
    emit(chunk, size_t(outPos - chunk));
    return error;
}

// Emits what a stateful page still holds (a pending base character, a shift
// back to the initial state).
template <class Emit>
void FlushState(iconv_t cd, Emit&& emit) {
    char chunk[64];
    char* outPos = chunk;
    size_t outLeft = sizeof chunk;
    iconv(cd, nullptr, nullptr, &outPos, &outLeft);
    emit(chunk, size_t(outPos - chunk));
}

void DecodeWithIconv(iconv_t cd, const char* bytes, size_t byteCount,
                     OutputSink<char16_t>& sink) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    auto emit = [&sink](const char* data, size_t size) {
        for (size_t i = 0; i + 1 < size; i += 2) {
            if (!sink.Put(char16_t(uint8_t(data[i]) | (uint8_t(data[i + 1]) << 8))))
                return;
        }
    };
    char* in = const_cast<char*>(bytes);
    size_t inLeft = byteCount;
    while (inLeft > 0 && !sink.overflow) {
        const size_t before = inLeft;
        const int error = ConvertStep(cd, &in, &inLeft, emit);
        if (error == 0 || (error == E2BIG && inLeft < before))
            continue;
        // An invalid or truncated sequence: one U+FFFD, then go on after its
        // first byte (a bad trail byte is read again as a byte of its own).
        FlushState(cd, emit);
        sink.Put(kReplacementUnit);
        ++in;
        --inLeft;
    }
    FlushState(cd, emit);
}

void EncodeWithIconv(iconv_t cd, const char16_t* units, size_t unitCount,
                     OutputSink<char>& sink) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    auto emit = [&sink](const char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            if (!sink.Put(data[i]))
                return;
        }
    };
    // A character the page cannot hold becomes '?', fed through iconv so a
    // stateful page shifts back first.
    auto emitDefault = [&cd, &emit] {
        char question[2] = {'?', 0};
        char* in = question;
        size_t inLeft = sizeof question;
        ConvertStep(cd, &in, &inLeft, emit);
    };
    // The units go to iconv as little-endian bytes, a chunk at a time; a
    // chunk never splits a surrogate pair, and a lone surrogate is sent as '?'.
    constexpr size_t kChunkUnits = 256;
    char input[2 * (kChunkUnits + 1)];
    size_t i = 0;
    while (i < unitCount && !sink.overflow) {
        size_t inSize = 0;
        while (i < unitCount && inSize < 2 * kChunkUnits) {
            char16_t unit = units[i++];
            const bool pair = IsHighSurrogate(unit) && i < unitCount && IsLowSurrogate(units[i]);
            if (!pair && unit >= 0xD800 && unit <= 0xDFFF)
                unit = u'?';
            input[inSize++] = char(unit & 0xFF);
            input[inSize++] = char(unit >> 8);
            if (pair) {
                input[inSize++] = char(units[i] & 0xFF);
                input[inSize++] = char(units[i] >> 8);
                ++i;
            }
        }
        char* in = input;
        size_t inLeft = inSize;
        while (inLeft > 0 && !sink.overflow) {
            const size_t before = inLeft;
            const int error = ConvertStep(cd, &in, &inLeft, emit);
            if (error == 0 || (error == E2BIG && inLeft < before))
                continue;
            // Unmappable: one '?' per UTF-16 unit of the character, as the
            // table-driven pages do for a surrogate pair.
            const char16_t first = char16_t(uint8_t(in[0]) | (uint8_t(in[1]) << 8));
            const size_t skip = IsHighSurrogate(first) && inLeft >= 4 ? 4 : 2;
            for (size_t k = 0; k < skip; k += 2)
                emitDefault();
            in += skip;
            inLeft -= skip;
        }
    }
    FlushState(cd, emit);
}

// Win32's checks: input given, a count of -1 or above 0, a capacity of 0
// (measure) or a buffer to go with it.
bool CheckArguments(const void* input, int count, const void* output, int capacity) {
    if (input == nullptr || count == 0 || count < -1 || capacity < 0 ||
        (capacity > 0 && output == nullptr)) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    return true;
}

// Both directions: checks, the length of a -1 count (through the terminating
// 0, which is converted like any element), then UTF-8 or the page's iconv.
template <class In, class Out>
int Convert(uint32_t codePage, const In* input, int count, Out* output, int capacity,
            void (*convertUtf8)(const In*, size_t, OutputSink<Out>&),
            iconv_t PageConverter::*direction,
            void (*convertPage)(iconv_t, const In*, size_t, OutputSink<Out>&)) {
    if (!CheckArguments(input, count, output, capacity))
        return 0;
    size_t length = size_t(count);
    if (count == -1) {
        length = 0;
        while (input[length] != 0)
            ++length;
        ++length;
    }
    OutputSink<Out> sink{capacity == 0 ? nullptr : output, capacity};
    const uint32_t page = ResolveCodePage(codePage);
    if (page == kCodePageUtf8) {
        convertUtf8(input, length, sink);
    } else {
        const PageConverter* converter = t_converters.Find(page);
        if (converter == nullptr) {
            SetLastError(kErrorInvalidParameter);
            return 0;
        }
        convertPage(converter->*direction, input, length, sink);
    }
    return FinishConversion(sink);
}

}  // namespace

uint32_t GetAnsiCodePage() {
    ReadEnvironmentOnce();
    return g_ansiCodePage.load();
}

uint32_t GetOemCodePage() {
    ReadEnvironmentOnce();
    return g_oemCodePage.load();
}

void SetAnsiCodePage(uint32_t codePage) {
    ReadEnvironmentOnce();
    if (codePage > kCodePageOem)
        g_ansiCodePage.store(codePage);
}

void SetOemCodePage(uint32_t codePage) {
    ReadEnvironmentOnce();
    if (codePage > kCodePageOem)
        g_oemCodePage.store(codePage);
}

bool CodePageOfCharset(uint32_t charset, uint32_t* codePage) {
    struct CharsetPage {
        uint32_t charset, codePage;
    };
    static constexpr CharsetPage kCharsetPages[] = {
        {0, 1252},   {128, 932},  {129, 949},  {130, 1361}, {134, 936},  {136, 950},
        {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
        {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {77, 10000},
    };
    for (const CharsetPage& entry : kCharsetPages) {
        if (entry.charset == charset) {
            if (codePage == nullptr)
                return false;
            *codePage = entry.codePage;
            return true;
        }
    }
    return false;
}

int MultiByteToWideChar(uint32_t codePage, const char* bytes, int byteCount,
                        char16_t* units, int unitCapacity) {
    return Convert(codePage, bytes, byteCount, units, unitCapacity, DecodeUtf8,
                   &PageConverter::toUtf16, DecodeWithIconv);
}

int WideCharToMultiByte(uint32_t codePage, const char16_t* units, int unitCount,
                        char* bytes, int byteCapacity) {
    return Convert(codePage, units, unitCount, bytes, byteCapacity, EncodeUtf8,
                   &PageConverter::fromUtf16, EncodeWithIconv);
}

}  // namespace platform
