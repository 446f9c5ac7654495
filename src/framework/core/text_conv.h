#pragma once

#include <cstdint>

// Conversions between UTF-16 and the two byte encodings the library meets:
// UTF-8, and narrow text in the code page of a GDI character set. Inside the
// library a line ends with CR alone; narrow text uses CR LF, so the narrow
// conversions collapse CR LF on the way in and expand lone CRs on the way
// out. The UTF-8 conversions keep line ends. None throws; every out-parameter
// may be null; failures leave the out-parameters at 0.
namespace UTextConv {

// Character set 1, the default set, enables the ASCII fast paths.
constexpr uint16_t kDefaultCharset = 1;

bool MultiByteToWide(const char* bytes, int32_t byteCount, int32_t* bytesUsed, char16_t* units,
                     int32_t unitCapacity, int32_t* unitsWritten, uint16_t charset);
bool WideToMultiByte(const char16_t* units, int32_t unitCount, int32_t* unitsUsed, char* bytes,
                     int32_t byteCapacity, int32_t* bytesWritten, uint16_t charset);

// Bytes written (units times 2); 0 on failure or when the buffer is too small.
// Writes no terminator.
int32_t Utf8ToWide(char16_t* units, int32_t unitCapacity, int32_t byteCount, const char* bytes);
// Bytes written; 0 on failure or when the buffer is smaller than the measure.
int32_t WideToUtf8(char* bytes, int32_t byteCapacity, int32_t unitCount, const char16_t* units);

// Removes the LF of every CR LF in place; writes a 0 unit after the new end
// when a unit was removed.
void CollapseCrLf(char16_t* units, int32_t* unitCount);
// Inserts LF after every lone CR, within capacity; false when a byte was lost.
// An empty text (count 0) gives true, whatever the capacity.
bool ExpandLoneCr(char* bytes, int32_t* byteCount, int32_t capacity);

// 7-bit text without control codes, '$', '@', '\\', '`' or DEL; a null output
// only counts.
bool AsciiToWideFast(const char* bytes, int32_t byteCount, int32_t* bytesUsed, char16_t* units,
                     int32_t unitCapacity, int32_t* unitsWritten);
bool WideToAsciiFast(const char16_t* units, int32_t unitCount, int32_t* unitsUsed, char* bytes,
                     int32_t byteCapacity, int32_t* bytesWritten);

// The library's own lower-casing table (not Unicode's: U+0130 gives U+0131,
// and a few letters of Latin Extended-B differ or stay).
char16_t ToLowerWide(char16_t unit) noexcept;
bool IsDigitWide(char16_t unit) noexcept;
// U+0020, U+0009, U+000B, U+000D, U+2002, U+2003, U+2009; not LF, FF or NBSP.
bool IsSpaceWide(char16_t unit) noexcept;

}  // namespace UTextConv

namespace UFontUtils {
// The code page of an 8-bit GDI character set: 1 → the ANSI page, 2 → 0
// (CP_ACP), 255 → 1 (CP_OEMCP), others as the system reports them (0 when
// it knows none).
uint32_t CodePageForCharset(uint16_t charset);
}  // namespace UFontUtils
