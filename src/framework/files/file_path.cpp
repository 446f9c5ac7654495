/*
 * Turns UTF-16 paths held in caller-supplied buffers into other forms: trimmed copies, joined
 * paths, file-name parts, UTF-8 for the operating system, and escaped URLs. The functions share no
 * state, and what they write is measured against the capacity with the terminator counted in.
 * ToSystemPath and FromSystemPath are a matched pair and must treat lone surrogates alike, or a
 * path would change on a round trip. The URL half builds on the path half: FromPathSpec trims with
 * CopyPath, then EscapePath converts with ToSystemPath and escapes byte by byte.
 */
#include "framework/files/file_path.h"

#include <cstring>

#include "framework/core/interned_string.h"
#include "framework/files/result_codes.h"

namespace UFileSys {
namespace {

constexpr uint32_t kErrorNoUnicodeTranslation = 1113;

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The separator a path already uses, so joined paths stay in one style.
char16_t PreferredSeparator(const char16_t* path, size_t length) {
    // Scans backwards so that the last separator decides: "a\b/c" yields '/'.
    for (size_t i = length; i > 0; --i)
        if (IsSeparator(path[i - 1]))
            return path[i - 1];
    return u'/';
}

// One code point from UTF-8 (lone surrogates in their three-byte form
// allowed); false for a malformed or overlong sequence.
bool DecodeNext(const unsigned char*& at, const unsigned char* end, uint32_t* codePoint) {
    const unsigned lead = *at;
    int trail = 0;
    uint32_t value = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
        *codePoint = lead;
        ++at;
        return true;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
        // Covers stray trail bytes (80 to BF), C0 and C1, which could only start overlong forms,
        // and F5 upwards, which would pass 0x10FFFF.
        return false;
    }
    // The sequence needs trail + 1 bytes; a truncated one fails here, before at[i] could read past
    // the end.
    if (end - at <= trail)
        return false;
    for (int i = 1; i <= trail; ++i) {
        if ((at[i] & 0xC0) != 0x80)
            return false;
        value = (value << 6) | (at[i] & 0x3F);
    }
    // E0 80 80 has valid trail bytes but decodes to 0, below the 0x800 minimum, so it is refused
    // as overlong. F4 90 80 80 gives 0x110000, past the last code point.
    if (value < minimum || value > 0x10FFFF)
        return false;
    // The cursor moves only on success; CountPathUnits depends on finding it unmoved after a
    // failure.
    at += trail + 1;
    *codePoint = value;
    return true;
}

}  // namespace

bool IsSeparator(char16_t unit) noexcept { return unit == u'\\' || unit == u'/'; }

uint32_t CopyPath(int32_t capacity, const char16_t* source, char16_t* out) {
    if (source == nullptr || out == nullptr)
        return kResultBadParam;
    const size_t length = UString::WideLength(source);
    if (capacity < 1 || length + 1 > size_t(capacity))
        return kResultPathTooLong;
    // memmove allows source to overlap out, so a path can be trimmed in place.
    std::memmove(out, source, (length + 1) * sizeof(char16_t));
    if (length == 0 || !IsSeparator(out[length - 1]))
        return kResultOk;
    // Only one separator goes: "a//" becomes "a/". "C:\" keeps its separator because the unit
    // before it is ':', and "C:" alone would no longer name the root.
    const bool loneSeparator = length == 1;
    const bool driveRoot = length >= 2 && out[length - 2] == u':';
    if (!loneSeparator && !driveRoot)
        out[length - 1] = 0;
    return kResultOk;
}

uint32_t JoinPath(char16_t* buffer, const char16_t* component, int32_t capacity) {
    if (buffer == nullptr || component == nullptr)
        return kResultBadParam;
    const size_t length = UString::WideLength(buffer);
    const size_t addition = UString::WideLength(component);
    const bool insert = length > 0 && !IsSeparator(buffer[length - 1]);
    const size_t joined = length + (insert ? 1 : 0) + addition;
    if (capacity < 1 || joined + 1 > size_t(capacity))
        return kResultPathTooLong;
    // The fit is already proven, so the buffer may change from here on. An inserted separator
    // overwrites the old terminator, and the copy brings the component's own.
    size_t at = length;
    if (insert)
        buffer[at++] = PreferredSeparator(buffer, length);
    std::memmove(buffer + at, component, (addition + 1) * sizeof(char16_t));
    // Joining "a" with an empty component first makes "a/" and loses the separator again here.
    // Without an insertion nothing is trimmed, so "/" joined with "" stays "/".
    if (insert && joined > 0 && IsSeparator(buffer[joined - 1]))
        buffer[joined - 1] = 0;
    return kResultOk;
}

uint32_t AppendBackslash(char16_t* path, int32_t capacity) {
    if (path == nullptr)
        return kResultBadParam;
    const size_t length = UString::WideLength(path);
    // An empty path stays empty, because a separator alone would turn it into the root.
    if (length == 0 || IsSeparator(path[length - 1]))
        return kResultOk;
    if (capacity < 1 || length + 2 > size_t(capacity))
        return kResultPathTooLong;
    path[length] = PreferredSeparator(path, length);
    path[length + 1] = 0;
    return kResultOk;
}

const char16_t* GetFileNamePart(const char16_t* path) noexcept {
    const size_t length = UString::WideLength(path);
    if (length == 0)
        return nullptr;
    // A trailing separator belongs to the part: look for the one before it.
    const size_t searchEnd = IsSeparator(path[length - 1]) ? length - 1 : length;
    // Zero stands when no separator is found: the whole path is then the name. For "/a/b/" the
    // search skips the last '/', stops at the one before 'b' and gives "b/".
    size_t start = 0;
    for (size_t i = searchEnd; i > 0; --i)
        if (IsSeparator(path[i - 1])) {
            start = i;
            break;
        }
    // Only the last ':' counts. In "C:\" it has index 1, which is length - 2, so the result points
    // at the terminator: an empty part, not null.
    for (size_t i = length; i > 0; --i)
        if (path[i - 1] == u':') {
            if (i - 1 == length - 2)
                return path + length;
            break;
        }
    return path + start;
}

uint32_t GetPath(const char16_t* spec, int32_t capacity, char16_t* out) { return CopyPath(capacity, spec, out); }

uint32_t GetFileName(const char16_t* spec, int32_t capacity, char16_t* out) {
    if (spec == nullptr || out == nullptr)
        return kResultBadParam;
    const char16_t* name = GetFileNamePart(spec);
    if (name == nullptr)
        return kResultPathTooLong;
    // The part may still end in a separator, which CopyPath drops: "/a/b/" gives "b".
    return CopyPath(capacity, name, out);
}

uint32_t ToSystemPath(const char16_t* path, char* out, int32_t capacity) {
    if (path == nullptr || out == nullptr)
        return kResultBadParam;
    // Counts the bytes needed, even past the end of out, while put stores a byte only where a
    // terminator still fits after it. The test after the loop can therefore compare the full
    // length.
    int64_t at = 0;
    auto put = [&](uint32_t byte) {
        if (at + 1 < capacity)
            out[at] = char(byte);
        ++at;
    };
    for (const char16_t* unit = path; *unit; ++unit) {
        uint32_t value = *unit;
        // unit[1] is at worst the terminator. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
        // four bytes; a half without its partner falls to the three-byte branch.
        if (IsHighSurrogate(value) && IsLowSurrogate(unit[1])) {
            value = 0x10000 + ((value - 0xD800) << 10) + (uint32_t(unit[1]) - 0xDC00);
            ++unit;
        }
        if (value < 0x80) {
            put(value);
        } else if (value < 0x800) {
            put(0xC0 | (value >> 6));
            put(0x80 | (value & 0x3F));
        } else if (value < 0x10000) {
            put(0xE0 | (value >> 12));
            put(0x80 | ((value >> 6) & 0x3F));
            put(0x80 | (value & 0x3F));
        } else {
            put(0xF0 | (value >> 18));
            put(0x80 | ((value >> 12) & 0x3F));
            put(0x80 | ((value >> 6) & 0x3F));
            put(0x80 | (value & 0x3F));
        }
    }
    if (capacity < 1 || at + 1 > capacity) {
        // On overflow out becomes the empty string, so a cut-off path is not left behind.
        if (capacity > 0)
            out[0] = 0;
        return kResultPathTooLong;
    }
    out[at] = 0;
    return kResultOk;
}

// A failure part way leaves the units written so far without a terminator, so out must not be read
// then; ResolveShortcut empties its target in that case.
uint32_t FromSystemPath(const char* bytes, char16_t* out, int32_t capacity) {
    if (bytes == nullptr || out == nullptr)
        return kResultBadParam;
    const auto* at = reinterpret_cast<const unsigned char*>(bytes);
    const auto* end = at + std::strlen(bytes);
    int64_t written = 0;
    bool lastWasHigh = false;
    while (at < end) {
        uint32_t value = 0;
        if (!DecodeNext(at, end, &value))
            return kErrorNoUnicodeTranslation;
        // Two surrogate halves in separate three-byte forms would come back
        // as a pair and then leave as four bytes: not the same path.
        if (lastWasHigh && IsLowSurrogate(value))
            return kErrorNoUnicodeTranslation;
        lastWasHigh = IsHighSurrogate(value);
        const int units = value >= 0x10000 ? 2 : 1;
        if (written + units + 1 > capacity)
            return kResultPathTooLong;
        if (units == 2) {
            // 0x1F600 less 0x10000 is 0xF600: the upper bits 0x3D give D83D, the lower ten 0x200
            // give DE00.
            out[written++] = char16_t(0xD800 + ((value - 0x10000) >> 10));
            out[written++] = char16_t(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            out[written++] = char16_t(value);
        }
    }
    // Only empty input gets here with a capacity below 1; otherwise the test in the loop has
    // already returned.
    if (capacity < 1)
        return kResultPathTooLong;
    out[written] = 0;
    return kResultOk;
}

int64_t CountPathUnits(const char* bytes) noexcept {
    if (bytes == nullptr)
        return 0;
    const auto* at = reinterpret_cast<const unsigned char*>(bytes);
    const auto* end = at + std::strlen(bytes);
    int64_t units = 0;
    while (at < end) {
        uint32_t value = 0;
        if (!DecodeNext(at, end, &value)) {
            // Steps over one byte and tries again from the next, so a name that cannot be decoded
            // still gets a length for the path limit in DeleteContentsAt.
            ++at;
            ++units;
            continue;
        }
        units += value >= 0x10000 ? 2 : 1;
    }
    return units;
}

}  // namespace UFileSys

namespace UFileURL {

bool NeedsEscape(uint8_t byte) noexcept { return byte <= 32 || byte >= 128 || byte == '/' || byte == '%'; }

uint32_t EscapePath(const char16_t* path, char16_t* out, int32_t capacity, int32_t* length) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    if (length)
        *length = 0;
    if (path == nullptr || out == nullptr)
        return kResultBadParam;
    char bytes[UFileSys::kSystemPathCapacity];
    if (UFileSys::ToSystemPath(path, bytes, int32_t(sizeof bytes)) != kResultOk)
        return kResultPathTooLong;
    int64_t at = 0;
    for (const char* byte = bytes; *byte; ++byte) {
        const auto value = uint8_t(*byte);
        const int width = NeedsEscape(value) ? 3 : 1;
        // Tested with the full width, so an escape is written whole or not at all. Failing here
        // leaves out unterminated and *length at 0.
        if (at + width + 1 > capacity)
            return kResultUrlTooSmall;
        if (width == 3) {
            out[at++] = u'%';
            out[at++] = char16_t(kHexDigits[value >> 4]);
            out[at++] = char16_t(kHexDigits[value & 0x0F]);
        } else {
            // '/' does not get here, since NeedsEscape turns it into "%2F"; a '/' in the output
            // stands for a '\'. "C:\a b" comes out as "C|/a%20b".
            out[at++] = value == '\\' ? u'/' : value == ':' ? u'|' : char16_t(value);
        }
    }
    if (capacity < 1)
        return kResultUrlTooSmall;
    out[at] = 0;
    if (length)
        *length = int32_t(at);
    return kResultOk;
}

uint32_t FromPathSpec(const char16_t* spec, int32_t capacity, char16_t* out) {
    static constexpr char16_t kPrefix[] = u"file:///";
    constexpr int32_t kPrefixLength = 8;
    if (spec == nullptr || out == nullptr)
        return kResultBadParam;
    char16_t path[UFileSys::kPathCapacity];
    if (const uint32_t result = UFileSys::CopyPath(UFileSys::kPathCapacity, spec, path))
        return result;
    const size_t length = UString::WideLength(path);
    if (length > 0 && UFileSys::IsSeparator(path[length - 1]))
        path[length - 1] = 0;
    // The prefix is copied with its terminator, nine units, so this test has to come first.
    if (capacity < kPrefixLength + 1)
        return kResultUrlTooSmall;
    std::memcpy(out, kPrefix, sizeof kPrefix);
    int32_t escaped = 0;
    if (const uint32_t result = EscapePath(path, out + kPrefixLength, capacity - kPrefixLength, &escaped))
        return result;
    const int32_t total = kPrefixLength + escaped;
    // A path ending in three backslashes still has one after both trims, and EscapePath made it
    // '/'. A '/' of the path itself became "%2F" and stays.
    if (out[total - 1] == u'/')
        out[total - 1] = 0;
    return kResultOk;
}

}  // namespace UFileURL
