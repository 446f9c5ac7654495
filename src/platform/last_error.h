#pragma once

#include <cstdint>

// The calling thread's "last error" in Win32 numbering. The platform layer sets
// it whenever a call standing in for a Win32 one fails, so the framework can
// report the same numbers the original system did.
namespace platform {

constexpr uint32_t kErrorSuccess = 0;
constexpr uint32_t kErrorInvalidFunction = 1;
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorTooManyOpenFiles = 4;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorNotEnoughMemory = 8;
constexpr uint32_t kErrorInvalidData = 13;
constexpr uint32_t kErrorWriteProtect = 19;
constexpr uint32_t kErrorSharingViolation = 32;
constexpr uint32_t kErrorLockViolation = 33;
constexpr uint32_t kErrorHandleEof = 38;
constexpr uint32_t kErrorNotSupported = 50;
constexpr uint32_t kErrorFileExists = 80;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorBrokenPipe = 109;
constexpr uint32_t kErrorDiskFull = 112;
constexpr uint32_t kErrorInsufficientBuffer = 122;
constexpr uint32_t kErrorInvalidName = 123;
constexpr uint32_t kErrorDirNotEmpty = 145;
constexpr uint32_t kErrorBusy = 170;
constexpr uint32_t kErrorAlreadyExists = 183;
constexpr uint32_t kErrorFilenameExcedRange = 206;
constexpr uint32_t kErrorNoUnicodeTranslation = 1113;
constexpr uint32_t kErrorDirectory = 267;

uint32_t GetLastError();
void SetLastError(uint32_t error);

// Whether EEXIST means "the file exists" (80, for creating files) or "it
// already exists" (183, for creating folders and renaming onto a name).
enum class ExistsMeaning { kFileExists, kAlreadyExists };

// Maps an errno value to its Win32 number; unknown values map to 31
// (ERROR_GEN_FAILURE) so a failure is never reported as success.
uint32_t Win32ErrorFromErrno(int errnoValue, ExistsMeaning exists = ExistsMeaning::kFileExists);

// Sets the last error from errno (or the given value) and returns the number set.
uint32_t SetLastErrorFromErrno(int errnoValue, ExistsMeaning exists = ExistsMeaning::kFileExists);

}  // namespace platform
