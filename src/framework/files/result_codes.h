#pragma once

#include <cstdint>

// Result codes that cross the host-stream boundary and the file layer. They
// are returned, not thrown; the EZelErr classes carry the same numbers when a
// code becomes an exception.
constexpr uint32_t kResultOk = 0;
constexpr uint32_t kResultBadParam = 0x80040001;
constexpr uint32_t kResultOutOfMemory = 0x80040002;
constexpr uint32_t kResultNoInterface = 0x80040004;
constexpr uint32_t kResultInternalError = 0x80040014;
// A read that got fewer bytes than asked with no count to report it in, a
// read at the end of a file, or a write that found no room.
constexpr uint32_t kResultEndOfData = 0x80040054;
// An operation or open mode the stream does not support; also access denied.
constexpr uint32_t kResultNotSupported = 0x80040055;
// A bad access mode, or an operation that needs one before Open gave one.
constexpr uint32_t kResultBadAccessMode = 0x80040056;

// The file layer.
constexpr uint32_t kResultNotFound = 0x80040006;
constexpr uint32_t kResultTooManyOpenFiles = 0x80040053;
constexpr uint32_t kResultAccessDenied = 0x80040055;
constexpr uint32_t kResultSharingViolation = 0x8004141C;
constexpr uint32_t kResultUrlTooSmall = 0x80040385;
constexpr uint32_t kResultFileExists = 0x80040386;
constexpr uint32_t kResultPathTooLong = 0x80040389;
constexpr uint32_t kResultReadOnly = 0x80041422;
// A file position or size that does not fit the 32-bit stream interface.
constexpr uint32_t kResultOutOfBounds = 0x80041431;
