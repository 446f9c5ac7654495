#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Our own printf and scanf over UTF-16 (and narrow printf), standing in for
// the C run time's: independent of the process locale (decimal point '.', no
// grouping) and with the original's 32-bit "long": the 'l' length reads and
// writes int32_t / uint32_t.
//
// Format conversions: d i u x X o c s % with flags "-+ #0", width and
// precision (also '*'), lengths hh h l ll z; f F e E g G for double, digit
// for digit as glibc's printf writes them (inf and nan in letters).
// %s takes a const char16_t*, %hs a const char*; %c a char16_t (as int).
// Bytes widen to the same unit value and units above 0xFF narrow to '?'
// (the "C" locale). A null string prints "(null)". A conversion not listed
// here is copied as text and reads no argument.
//
// Scan conversions: d i u x X o with widths and lengths hh h l ll z (l: 32-bit),
// e f g E G F (float*, or double* with l), %c (char16_t*, %hc char*), %% and
// literal units; white space in the format skips any white space in the text
// (space, tab, LF, VT, FF, CR). Standard scanf rules as glibc applies them:
// numeric conversions skip leading white space, the width limits the units a
// conversion takes, a conversion stops at the first unit it cannot use, and
// values assigned before a failing conversion keep their values. An unknown
// conversion ends the scan without taking its pointer. Hexadecimal floats are
// not read (the "0" before the 'x' is).
namespace UWideFormat {

// Formats into out (capacity units including the terminator). Output longer
// than capacity - 1 units is cut; the result is always terminated when
// capacity > 0. Returns the units written, without the terminator.
size_t FormatV(char16_t* out, size_t capacity, const char16_t* format, va_list args);
size_t Format(char16_t* out, size_t capacity, const char16_t* format, ...);

// The same over narrow text; %s takes a const char*.
size_t FormatNarrowV(char* out, size_t capacity, const char* format, va_list args);
size_t FormatNarrow(char* out, size_t capacity, const char* format, ...);

// Returns the number of conversions assigned; -1 when the text ends before the
// first conversion (scanf's EOF: the text ran out while nothing had been
// assigned). A null text gives -1.
int ScanV(const char16_t* text, const char16_t* format, va_list args);
int Scan(const char16_t* text, const char16_t* format, ...);

// Scan(text, u"%lf", value) over narrow text, each byte read as the unit of
// the same value, without widening it first.
int ScanDouble(const char* text, double* value);

// The narrow fast case of ScanDouble: a sign, at most 19 digits around at
// most one point and no exponent after them, of a value that one exact
// division gives. Returns where that text ends (the first byte past it, which
// lies before end) with the value as ScanDouble gives it, or null (value
// untouched) for text of any other form or text that reaches end; ScanDouble
// still reads the other forms. Reads no byte at or past end.
const char* ScanPlainDecimal(const char* text, const char* end, double* value);

// Scan(text, u"%lx", value) over narrow text, each byte read as the unit of
// the same value: the same spellings, results and overflow.
int ScanHex32(const char* text, uint32_t* value);

}  // namespace UWideFormat
