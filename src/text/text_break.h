#pragma once

#include <cstdint>

// Where a line of text may end and begin: the kinsoku-style tables of
// closing punctuation, small kana and opening brackets, and the rules that
// keep numbers with their prefixes and signs. Codes are UTF-16 units; every
// index is checked against the count, so a caller may pass any index.
namespace UTextBreak {

// Linear search of an ascending table, stopping at the first entry above
// the code.
bool InSortedTable(const char16_t* table, uint32_t count, char16_t code);
// U+0020, U+0009 and U+3000.
bool IsBreakingSpace(char16_t code);
// A..Z, a..z and U+30FF..U+FF00 (ideographs, Hangul and the like).
bool IsWordChar(char16_t code);
// 0..9 and the full-width digits.
bool IsDigit(char16_t code);
// Whether character index may begin a line: closing punctuation, small
// kana and sound marks may not; a hyphen or full stop may when a digit
// (or one more of them and then a digit) follows.
bool MayStartLine(const char16_t* codes, uint32_t index, uint32_t count);
// Whether a line may end between index - 1 and index (index >= 1);
// isSpace is the breaking-space test of character index.
bool CanBreakBefore(const char16_t* codes, uint32_t index, uint32_t count, bool isSpace);

}  // namespace UTextBreak
