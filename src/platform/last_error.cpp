/*
 * Keeps one error number per thread and translates errno values into the Win32 numbers stored
 * there. SetLastErrorFromErrno maps the value, stores the result through SetLastError and returns
 * it, so a failing call can record and report in one step, and GetLastError reads the same slot
 * later. Nothing here resets the slot by itself: a number stays until the next store, and mapping
 * errno 0 stores success.
 */
#include "platform/last_error.h"

#include <cerrno>

namespace platform {
namespace {

// Each thread starts at kErrorSuccess and cannot overwrite another thread's number.
thread_local uint32_t t_lastError = kErrorSuccess;

constexpr uint32_t kErrorGenFailure = 31;

}  // namespace

uint32_t GetLastError() { return t_lastError; }

void SetLastError(uint32_t error) { t_lastError = error; }

uint32_t Win32ErrorFromErrno(int errnoValue, ExistsMeaning exists) {
    switch (errnoValue) {
        case 0: return kErrorSuccess;
        case ENOENT: return kErrorFileNotFound;
        case ENOTDIR: return kErrorPathNotFound;
        case EMFILE:
        case ENFILE: return kErrorTooManyOpenFiles;
        case EACCES:
        case EPERM: return kErrorAccessDenied;
        case EBADF: return kErrorInvalidHandle;
        case ENOMEM: return kErrorNotEnoughMemory;
        case EROFS: return kErrorWriteProtect;
        case EBUSY:
        case ETXTBSY: return kErrorSharingViolation;
        // The one errno whose number depends on the caller: 80 by default, 183 when kAlreadyExists
        // is passed.
        case EEXIST:
            return exists == ExistsMeaning::kFileExists ? kErrorFileExists : kErrorAlreadyExists;
        case EINVAL: return kErrorInvalidParameter;
        case EPIPE: return kErrorBrokenPipe;
        case ENOSPC:
        case EDQUOT: return kErrorDiskFull;
        case ENAMETOOLONG: return kErrorFilenameExcedRange;
        case ENOTEMPTY: return kErrorDirNotEmpty;
        case EISDIR: return kErrorAccessDenied;
        case EILSEQ: return kErrorNoUnicodeTranslation;
        case ENOTSUP: return kErrorNotSupported;
        default: return kErrorGenFailure;
    }
}

uint32_t SetLastErrorFromErrno(int errnoValue, ExistsMeaning exists) {
    const uint32_t error = Win32ErrorFromErrno(errnoValue, exists);
    SetLastError(error);
    return error;
}

}  // namespace platform
