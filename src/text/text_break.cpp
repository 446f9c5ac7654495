/*
 * Decides where a line of UTF-16 text may break by classifying the units on both sides of a gap.
 * CanBreakBefore first looks at the unit before the gap, then asks MayStartLine about the one
 * after it, and last keeps numbers with their prefixes. The punctuation sets are ascending tables
 * searched through InSortedTable. Nothing is kept between calls.
 */
#include "text/text_break.h"

namespace {

// New entries must go in ascending order: the search stops at the first larger entry, so one
// placed after a larger code would never be found.
constexpr char16_t kNoLineStartAscii[] = {0x0021, 0x0029, 0x002C, 0x002D, 0x002E, 0x003A, 0x003B, 0x003E,
                                          0x003F, 0x005D, 0x007D, 0x2019, 0x201D, 0x2032, 0x2033};
constexpr char16_t kNoLineStartKana[] = {
    0x3001, 0x3002, 0x3005, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x3017, 0x3019, 0x301B, 0x3041, 0x3043,
    0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x309B, 0x309C, 0x309D, 0x309E, 0x30A1, 0x30A3,
    0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x30FB, 0x30FC, 0x30FD, 0x30FE};
// U+FF9E stands twice, as the stored table has it; the search is unaffected.
constexpr char16_t kNoLineStartFullWidth[] = {
    0xFF01, 0xFF06, 0xFF09, 0xFF0C, 0xFF0D, 0xFF0E, 0xFF0F, 0xFF1A, 0xFF1B, 0xFF1E, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF63,
    0xFF64, 0xFF65, 0xFF67, 0xFF68, 0xFF69, 0xFF6A, 0xFF6B, 0xFF6C, 0xFF6D, 0xFF6E, 0xFF6F, 0xFF70, 0xFF9E, 0xFF9E, 0xFF9F};
constexpr char16_t kNumericPunct[] = {0x002D, 0x002E, 0xFF0D, 0xFF0E};
constexpr char16_t kNoLineEnd[] = {0x0028, 0x003C, 0x0040, 0x005B, 0x007B, 0x007E, 0x2018, 0x201C,
                                   0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014, 0x3016, 0x3018,
                                   0x301A, 0xFF08, 0xFF1C, 0xFF20, 0xFF3B, 0xFF5B, 0xFF5E, 0xFF62};
constexpr char16_t kNumberPrefix[] = {0x0024, 0x002B, 0x002C, 0x002D, 0x002E, 0x00A3, 0x00A5, 0x20A9, 0x20AC,
                                      0x7B2C, 0xFF04, 0xFF0B, 0xFF0C, 0xFF0D, 0xFF0E, 0xFFE1, 0xFFE5};
static_assert(sizeof(kNoLineStartAscii) / sizeof(char16_t) == 15);
static_assert(sizeof(kNoLineStartKana) / sizeof(char16_t) == 42);
static_assert(sizeof(kNoLineStartFullWidth) / sizeof(char16_t) == 30);
static_assert(sizeof(kNoLineEnd) / sizeof(char16_t) == 24);
static_assert(sizeof(kNumberPrefix) / sizeof(char16_t) == 17);

// The ordinal prefix that keeps a following number on its line.
constexpr char16_t kOrdinalPrefix = 0x7B2C;

template <uint32_t N>
bool In(const char16_t (&table)[N], char16_t code) {
    return UTextBreak::InSortedTable(table, N, code);
}

}  // namespace

namespace UTextBreak {

bool InSortedTable(const char16_t* table, uint32_t count, char16_t code) {
    for (uint32_t i = 0; i < count && table[i] <= code; ++i)
        if (table[i] == code)
            return true;
    return false;
}

bool IsBreakingSpace(char16_t code) { return code == 0x0020 || code == 0x0009 || code == 0x3000; }

bool IsWordChar(char16_t code) {
    return (code >= 0x0041 && code <= 0x005A) || (code >= 0x0061 && code <= 0x007A) ||
           (code >= 0x30FF && code <= 0xFF00);
}

bool IsDigit(char16_t code) { return (code >= 0x0030 && code <= 0x0039) || (code >= 0xFF10 && code <= 0xFF19); }

bool MayStartLine(const char16_t* codes, uint32_t index, uint32_t count) {
    if (codes == nullptr || index >= count)
        return true;
    const char16_t c = codes[index];
    bool listed = false;
    // Each range has its own table. Codes from U+30FF to U+FF00 reach none of them and stay
    // unlisted, so they may start a line.
    if (c < 0x3001)
        listed = In(kNoLineStartAscii, c);
    else if (c <= 0x30FE)
        listed = In(kNoLineStartKana, c);
    else if (c >= 0xFF01)
        listed = In(kNoLineStartFullWidth, c);
    if (!listed)
        return true;
    if (!In(kNumericPunct, c))
        return false;
    if (index + 1 >= count)
        return false;
    const char16_t next = codes[index + 1];
    // In "a.5" the stop may start a line, but in "-.5" it may not, because the sign before it
    // would be cut off.
    if (IsDigit(next))
        return !(index > 0 && In(kNumericPunct, codes[index - 1]));
    // This accepts the sign of "-.5": a second mark follows, then a digit.
    return index + 2 < count && In(kNumericPunct, next) && IsDigit(codes[index + 2]);
}

bool CanBreakBefore(const char16_t* codes, uint32_t index, uint32_t count, bool isSpace) {
    if (codes == nullptr || index == 0 || index >= count)
        return true;
    const char16_t p = codes[index - 1];
    const char16_t c = codes[index];
    const bool previousIsWord = IsWordChar(p);
    if (!previousIsWord) {
        // A digit holds on to whatever follows unless that is a space, so "5a" has no break.
        if (IsDigit(p) && !isSpace)
            return false;
        if (In(kNoLineEnd, p))
            return false;
    }
    if (!IsWordChar(c) && !MayStartLine(codes, index, count))
        return false;
    // U+7B2C counts as a word character, so it is excepted here to reach the number tests below.
    // After other word characters a break is allowed, even between two letters.
    if (previousIsWord && p != kOrdinalPrefix)
        return true;
    if (IsDigit(c))
        return !In(kNumberPrefix, p);
    // A leading decimal point counts as part of the number: "$.5" stays whole just as "$5" does.
    if ((c == 0x002E || c == 0xFF0E) && index + 1 < count && IsDigit(codes[index + 1]))
        return !In(kNumberPrefix, p);
    return true;
}

}  // namespace UTextBreak
