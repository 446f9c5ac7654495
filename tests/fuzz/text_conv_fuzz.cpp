// The library's text conversions over any bytes or units, with the output
// sizes the input chooses. The code-page layer (tested by its own target) is
// the reference: narrow text decodes to what it gives with every CR LF
// collapsed, encodes to the longest head that fits with lone CRs expanded,
// and UTF-8 converts only into a buffer that holds the whole measure.
//
// Input: the operation, the character set (an index into the table), an
// output capacity, then the bytes (or little-endian units).

#include <algorithm>
#include <string>
#include <vector>

#include "framework/core/text_conv.h"
#include "fuzz/fuzz_support.h"
#include "platform/code_page.h"

namespace {

constexpr uint16_t kCharsets[] = {1, 0, 2, 255, 77, 128, 129, 130, 134, 136, 161, 162, 177, 178, 186, 204, 222, 238, 999};

constexpr char16_t kCr = 0x0D;
constexpr char16_t kLf = 0x0A;

// A page conversion, or nothing when it fails.
std::u16string DecodeAll(uint32_t codePage, const std::string& bytes) {
    const int measure = platform::MultiByteToWideChar(codePage, bytes.data(), int(bytes.size()), nullptr, 0);
    std::u16string units(size_t(std::max(measure, 0)), u'\0');
    if (measure > 0)
        platform::MultiByteToWideChar(codePage, bytes.data(), int(bytes.size()), units.data(), measure);
    return units;
}

int Measure(uint32_t codePage, const char16_t* units, int count) {
    return count == 0 ? 0 : platform::WideCharToMultiByte(codePage, units, count, nullptr, 0);
}

template <class Text>
Text WithoutCrLfPairs(const Text& text) {
    Text out;
    for (size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == kCr && i + 1 < text.size() && text[i + 1] == kLf)
            ++i;
    }
    return out;
}

std::string WithLoneCrsExpanded(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            out.push_back('\n');
    }
    return out;
}

void CheckNarrowDecode(const std::string& bytes, uint16_t charset, int32_t capacity) {
    std::u16string units(size_t(capacity) + 4, u'\x5A5A');
    int32_t used = -1;
    int32_t written = -1;
    const bool ok = UTextConv::MultiByteToWide(bytes.data(), int32_t(bytes.size()), &used, units.data(), capacity,
                                               &written, charset);
    FUZZ_CHECK(std::all_of(units.begin() + capacity, units.end(), [](char16_t u) { return u == 0x5A5A; }));
    const std::u16string decoded = DecodeAll(UFontUtils::CodePageForCharset(charset), bytes);
    if (!ok) {
        FUZZ_CHECK(used == 0 && written == 0);
        // Only a buffer too small for the whole text (or a page that gives
        // nothing) fails.
        FUZZ_CHECK(decoded.empty() || int32_t(decoded.size()) > capacity);
        return;
    }
    FUZZ_CHECK(used == int32_t(bytes.size()));
    FUZZ_CHECK(units.substr(0, size_t(written)) == WithoutCrLfPairs(decoded));
}

void CheckNarrowEncode(const std::u16string& units, uint16_t charset, int32_t capacity) {
    std::string bytes(size_t(capacity) + 4, '\x5A');
    int32_t used = -1;
    int32_t written = -1;
    const bool ok = UTextConv::WideToMultiByte(units.data(), int32_t(units.size()), &used, bytes.data(), capacity,
                                               &written, charset);
    FUZZ_CHECK(std::all_of(bytes.begin() + capacity, bytes.end(), [](char b) { return b == '\x5A'; }));
    if (units.empty()) {
        FUZZ_CHECK(ok && used == 0 && written == 0);
        return;
    }
    if (!ok) {
        FUZZ_CHECK(used == 0 && written == 0);
        return;
    }
    const uint32_t codePage = UFontUtils::CodePageForCharset(charset);
    FUZZ_CHECK(used >= 1 && used <= int32_t(units.size()));
    FUZZ_CHECK(written >= 1 && written <= capacity);
    // The head that went through fits, and one more unit would not.
    const int headBytes = Measure(codePage, units.data(), used);
    FUZZ_CHECK(headBytes <= capacity);
    if (used < int32_t(units.size()))
        FUZZ_CHECK(Measure(codePage, units.data(), used + 1) > capacity);
    std::string head(size_t(headBytes), '\0');
    platform::WideCharToMultiByte(codePage, units.data(), used, head.data(), headBytes);
    FUZZ_CHECK(bytes.substr(0, size_t(written)) == WithLoneCrsExpanded(head));
}

void CheckUtf8(const std::string& bytes, const std::u16string& units, int32_t capacity) {
    std::u16string wide(size_t(capacity) + 4, u'\x5A5A');
    const int measure =
        platform::MultiByteToWideChar(platform::kCodePageUtf8, bytes.data(), int(bytes.size()), nullptr, 0);
    const int32_t wideBytes = UTextConv::Utf8ToWide(wide.data(), capacity, int32_t(bytes.size()), bytes.data());
    FUZZ_CHECK(wideBytes == (capacity >= measure ? 2 * measure : 0));
    FUZZ_CHECK(std::all_of(wide.begin() + capacity, wide.end(), [](char16_t u) { return u == 0x5A5A; }));

    std::string narrow(size_t(capacity) + 4, '\x5A');
    const int narrowMeasure = Measure(platform::kCodePageUtf8, units.data(), int(units.size()));
    const int32_t narrowBytes = UTextConv::WideToUtf8(narrow.data(), capacity, int32_t(units.size()), units.data());
    FUZZ_CHECK(narrowBytes == (capacity >= narrowMeasure ? narrowMeasure : 0));
    FUZZ_CHECK(std::all_of(narrow.begin() + capacity, narrow.end(), [](char b) { return b == '\x5A'; }));
}

void CheckLineEnds(const std::string& bytes, const std::u16string& units, int32_t capacity) {
    std::u16string collapsed = units;
    int32_t count = int32_t(collapsed.size());
    UTextConv::CollapseCrLf(collapsed.data(), &count);
    FUZZ_CHECK(collapsed.substr(0, size_t(count)) == WithoutCrLfPairs(units));

    // The text is in the buffer already; it may fill it or, cut, overfill it.
    std::string buffer = bytes;
    buffer.resize(std::max(bytes.size(), size_t(capacity)), '\x5A');
    buffer.append(4, '\x5A');
    const std::string before = buffer;
    int32_t byteCount = int32_t(bytes.size());
    const bool ok = UTextConv::ExpandLoneCr(buffer.data(), &byteCount, capacity);
    const std::string text = bytes.substr(0, std::min(bytes.size(), size_t(capacity)));
    const std::string want = WithLoneCrsExpanded(text);
    FUZZ_CHECK(byteCount >= 0 && byteCount <= capacity);
    if (ok)
        FUZZ_CHECK(buffer.substr(0, size_t(byteCount)) == want);
    else
        FUZZ_CHECK(want.compare(0, size_t(byteCount), buffer, 0, size_t(byteCount)) == 0);
    // Nothing at or past the capacity is touched.
    FUZZ_CHECK(buffer.compare(size_t(capacity), std::string::npos, before, size_t(capacity)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const uint8_t operation = input.TakeByte() % 4;
    const uint16_t charset = kCharsets[input.TakeIndex(std::size(kCharsets))];
    const int32_t capacity = 1 + input.TakeU16() % 2048;
    const std::string bytes(reinterpret_cast<const char*>(input.Rest()), input.RestSize());
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    switch (operation) {
        case 0: CheckNarrowDecode(bytes, charset, capacity); break;
        case 1: CheckNarrowEncode(units, charset, capacity); break;
        case 2: CheckUtf8(bytes, units, capacity); break;
        default: CheckLineEnds(bytes, units, capacity); break;
    }
    return 0;
}
