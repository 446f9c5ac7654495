#pragma once

#include <cstdint>

// Path algebra over UTF-16 paths held in buffers of 1024 units (terminator
// included). Both '/' and '\' separate components, so native paths and the
// backslash forms of stored paths work alike; where a separator is inserted
// it is the one the path already uses last ('/' when it has none). Every
// function returns a result code (framework/result_codes.h) and none throws.
namespace UFileSys {

constexpr int32_t kPathCapacity = 1024;
// A path of 1023 units in UTF-8: at most three bytes a unit, and a terminator.
constexpr int32_t kSystemPathCapacity = 3 * (kPathCapacity - 1) + 1;

bool IsSeparator(char16_t unit) noexcept;

// Copies source into out (capacity units); then drops one trailing separator
// unless the path is a lone separator or ends in ":\" (a drive root).
// kResultPathTooLong when length + 1 > capacity.
uint32_t CopyPath(int32_t capacity, const char16_t* source, char16_t* out);
// Appends component to the path in buffer, with a separator between them when
// the buffer is non-empty and does not end in one; when a separator was
// inserted, a trailing separator of the result is dropped. The buffer is left
// unchanged when the result would not fit.
uint32_t JoinPath(char16_t* buffer, const char16_t* component, int32_t capacity);
// Appends a separator to a non-empty path that does not end in one.
uint32_t AppendBackslash(char16_t* path, int32_t capacity);
// Where the file-name part of the path starts (inside path), or null for an
// empty path. A path ending in a separator names its last folder with that
// separator; a drive root (next-to-last unit ':') has an empty part.
const char16_t* GetFileNamePart(const char16_t* path) noexcept;
// CopyPath of the whole spec.
uint32_t GetPath(const char16_t* spec, int32_t capacity, char16_t* out);
// CopyPath of the file-name part; kResultPathTooLong when there is none.
uint32_t GetFileName(const char16_t* spec, int32_t capacity, char16_t* out);

// The bytes handed to the operating system: UTF-8, with an unpaired
// surrogate kept in its three-byte form so that no path is altered.
// kResultPathTooLong when it does not fit.
uint32_t ToSystemPath(const char16_t* path, char* out, int32_t capacity);
// Back from the system's bytes; bytes that are not such UTF-8 fail with the
// Win32 number 1113 (no Unicode translation) rather than being replaced.
uint32_t FromSystemPath(const char* bytes, char16_t* out, int32_t capacity);
// The UTF-16 length of system bytes, an undecodable byte counting as one.
int64_t CountPathUnits(const char* bytes) noexcept;

}  // namespace UFileSys

// "file:///" URLs of paths.
namespace UFileURL {

// Bytes at or below 32, at or above 128, '/' and '%'.
bool NeedsEscape(uint8_t byte) noexcept;
// The path's UTF-8 bytes one by one: a byte that needs escaping becomes "%XX"
// (upper-case hexadecimal); otherwise '\' becomes '/', ':' becomes '|' and any
// other byte is kept. Writes a terminator; *length gets the units written.
// kResultUrlTooSmall when out cannot hold the result.
uint32_t EscapePath(const char16_t* path, char16_t* out, int32_t capacity, int32_t* length);
// "file:///" and the escaped path without a trailing separator.
uint32_t FromPathSpec(const char16_t* spec, int32_t capacity, char16_t* out);

}  // namespace UFileURL
