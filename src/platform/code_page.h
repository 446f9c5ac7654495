#pragma once

#include <cstdint>

// Code-page conversion standing in for MultiByteToWideChar and
// WideCharToMultiByte with flags 0, over glibc iconv (UTF-8 by hand):
//   - invalid input bytes become U+FFFD;
//   - a unit the target page cannot hold becomes the page's default
//     character ('?' for the single-byte and DBCS pages);
//   - lone surrogates become U+FFFD on the way to UTF-8 (and '?' elsewhere);
//   - an ill-formed UTF-8 sequence becomes one U+FFFD per maximal subpart;
//     in the other pages a bad byte becomes U+FFFD and the next byte is read
//     on its own.
// There is no "best fit": a character the page lacks is never approximated.
// Failures return 0 and set the last error (platform/last_error.h):
// 122 when the output buffer is too small, 87 for a bad argument or an
// unknown code page or a result too long for an int.
namespace platform {

constexpr uint32_t kCodePageAnsi = 0;  // CP_ACP: the "ANSI" page below
constexpr uint32_t kCodePageOem = 1;   // CP_OEMCP: the "OEM" page below
constexpr uint32_t kCodePageUtf8 = 65001;

// The process's "ANSI" and "OEM" pages: 1252 and 437 unless changed here or by
// the environment variables LARKSPIRE_ANSI_CODEPAGE / LARKSPIRE_OEM_CODEPAGE
// (read once, on first use; a value that is not a decimal page number above 1
// is ignored). Setting 0 or 1 (the ANSI or OEM page itself) is ignored.
uint32_t GetAnsiCodePage();
uint32_t GetOemCodePage();
void SetAnsiCodePage(uint32_t codePage);
void SetOemCodePage(uint32_t codePage);

// The code page of an 8-bit GDI character set, as TranslateCharsetInfo reports
// it: 0 → 1252, 128 → 932, 129 → 949, 130 → 1361, 134 → 936, 136 → 950, 161 → 1253,
// 162 → 1254, 163 → 1258, 177 → 1255, 178 → 1256, 186 → 1257, 204 → 1251,
// 222 → 874, 238 → 1250, 77 → 10000. False for a set it does not know.
bool CodePageOfCharset(uint32_t charset, uint32_t* codePage);

// bytes/units: a count of -1 converts through the terminating 0, which is
// counted in the result; a count of 0 or below -1 is a bad argument. A
// capacity of 0 only measures. Returns the units or bytes written (or
// needed), 0 on failure. Safe from any thread (iconv descriptors are cached
// per thread).
int MultiByteToWideChar(uint32_t codePage, const char* bytes, int byteCount,
                        char16_t* units, int unitCapacity);
int WideCharToMultiByte(uint32_t codePage, const char16_t* units, int unitCount,
                        char* bytes, int byteCapacity);

}  // namespace platform
