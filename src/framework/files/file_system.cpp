/*
 * Carries out file operations on UTF-16 paths and open handles by calling the platform layer and
 * turning its last error into a result code. CSystemPath stands between the two: it rejects null
 * and over-long paths and holds the converted bytes for the length of a call. Because failures are
 * read back from the last error, the code must be fetched right after the failing call, before
 * another platform call can replace it. Tree deletion is a pair of functions that call each other
 * and work from open folders. Results are returned as codes, except that DeleteIfExists and
 * DeleteFileIfExists pass theirs to ThrowIfError.
 */
#include "framework/files/file_system.h"

#include <string>

#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/files/result_codes.h"
#include "platform/last_error.h"

namespace UFileSys {
namespace {

constexpr int kDeleteAttempts = 10;
constexpr uint32_t kNewFilePermissions = 0666;
// A reserved temporary name is private until its owner replaces it.
constexpr uint32_t kTempFilePermissions = 0600;
constexpr uint32_t kComFailureBase = 0x80070000;

// The last error as a result code; a failure never reads as success even if
// nothing set the last error.
uint32_t FailureCode() {
    const uint32_t code = LastError();
    return code != kResultOk ? code : kResultInternalError;
}

// A COM-style failure carrying the last Win32 error, as the shell reports.
uint32_t ComFailureCode() {
    // The low 16 bits of the error sit beside the 0x8007 prefix: error 2 gives 0x80070002. With no
    // error set, kErrorInvalidFunction takes its place, so the code still names a failure.
    const uint32_t error = platform::GetLastError();
    return kComFailureBase | (error != 0 ? error & 0xFFFF : platform::kErrorInvalidFunction);
}

// A path as system bytes, with the 1024-unit limit of the path buffers.
struct CSystemPath {
    uint32_t Set(const char16_t* path) {
        if (path == nullptr)
            return kResultBadParam;
        // This limit is what makes the byte buffer large enough: 1023 units need at most 3 * 1023
        // bytes, as a surrogate pair takes four bytes for two units.
        if (UString::WideLength(path) + 1 > size_t(kPathCapacity))
            return kResultPathTooLong;
        return ToSystemPath(path, bytes, kSystemPathCapacity);
    }
    // For deletion: a trailing '/' makes the system resolve a link in the
    // last component, so "alias/" would enter the link's target.
    uint32_t SetNamingTheLastComponent(const char16_t* path) {
        if (const uint32_t result = Set(path))
            return result;
        // Stops at length 1 so that "/" stays the root; "alias//" becomes "alias".
        for (size_t length = std::char_traits<char>::length(bytes); length > 1 && bytes[length - 1] == '/';)
            bytes[--length] = 0;
        return kResultOk;
    }
    char bytes[kSystemPathCapacity];
};

uint32_t DeleteFileAt(platform::FolderRef folder, const char* name) {
    platform::FileAttributes attributes;
    if (!platform::GetFileAttributes(folder, name, false, &attributes))
        return FailureCode();
    // A read-only file is refused with its own code before any removal is tried.
    if (attributes.isReadOnly && !attributes.isFolder)
        return kResultReadOnly;
    // Only access denied is tried again, at once and up to kDeleteAttempts calls in all; any other
    // error ends the loop the first time it appears.
    for (int attempt = 1;; ++attempt) {
        if (platform::DeleteFile(folder, name))
            return kResultOk;
        if (platform::GetLastError() != platform::kErrorAccessDenied || attempt == kDeleteAttempts)
            return FailureCode();
    }
}

// Declared ahead because DeleteContentsAt and DeleteFolderAt call each other, one level of the
// tree per round.
uint32_t DeleteFolderAt(platform::FolderRef parent, const char* name, int64_t pathUnits);

// Entries are reached through the open folder, never by a path that a
// link could redirect; pathUnits is the folder's own path length in units.
uint32_t DeleteContentsAt(platform::FolderRef parent, const char* name, int64_t pathUnits) {
    platform::CFolderReader reader;
    if (!reader.Open(parent, name))
        return FailureCode();
    platform::CFolderReader::Entry entry{};
    while (reader.Next(&entry)) {
        // The 1 is the separator between folder and name. Each level adds at least two units, so
        // the limit also bounds the recursion, and the folders held open with it, to about 511
        // levels.
        const int64_t entryUnits = pathUnits + 1 + CountPathUnits(entry.name);
        if (entryUnits + 1 > kPathCapacity)
            return kResultPathTooLong;
        const uint32_t result = entry.attributes.isFolder
                                    ? DeleteFolderAt(reader.GetFolder(), entry.name, entryUnits)
                                    : DeleteFileAt(reader.GetFolder(), entry.name);
        // The first failure ends the walk and leaves the tree partly deleted; entries removed
        // before it are not restored.
        if (result != kResultOk)
            return result;
    }
    // Next returns false both at the end and on a failure; only the last error tells the two
    // apart.
    return platform::GetLastError() == platform::kErrorSuccess ? kResultOk : FailureCode();
}

uint32_t DeleteFolderAt(platform::FolderRef parent, const char* name, int64_t pathUnits) {
    // The folder has to be empty before RemoveFolder, so its contents go first. The reader that
    // listed them is out of scope by then.
    if (const uint32_t result = DeleteContentsAt(parent, name, pathUnits))
        return result;
    return platform::RemoveFolder(parent, name) ? kResultOk : FailureCode();
}

// *failure is kResultOk on success and otherwise holds the code of the bad path or the failed
// lookup. followLinks chooses whether a link or its target is described.
bool GetAttributes(const char16_t* path, bool followLinks, platform::FileAttributes* attributes,
                   uint32_t* failure) {
    CSystemPath system;
    if ((*failure = system.Set(path)) != kResultOk)
        return false;
    if (!platform::GetFileAttributes(system.bytes, followLinks, attributes)) {
        *failure = FailureCode();
        return false;
    }
    return true;
}

// Fills exactly eight units from the right and writes no terminator: 0x1A gives "0000001A".
void WriteHexName(uint32_t counter, char16_t* out) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    for (int digit = 7; digit >= 0; --digit, counter >>= 4)
        out[digit] = char16_t(kHexDigits[counter & 0x0F]);
}

}  // namespace

// Folds several system errors into one code. A number without a case passes through unchanged,
// zero included, which is why FailureCode tests for kResultOk.
uint32_t MapWin32Error(uint32_t win32Error) noexcept {
    switch (win32Error) {
        case platform::kErrorFileNotFound:
        case platform::kErrorPathNotFound: return kResultNotFound;
        case platform::kErrorTooManyOpenFiles: return kResultTooManyOpenFiles;
        case platform::kErrorAccessDenied:
        case 12: return kResultAccessDenied;  // 12: invalid access
        case platform::kErrorNotEnoughMemory: return kResultOutOfMemory;
        case platform::kErrorSharingViolation: return kResultSharingViolation;
        default: return win32Error;
    }
}

uint32_t LastError() noexcept { return MapWin32Error(platform::GetLastError()); }

// Every failure answers kResultNotFound, also a null or over-long path or a denied lookup. Links
// are not followed, so a link whose target is gone still exists.
uint32_t CheckExists(const char16_t* path) {
    platform::FileAttributes attributes;
    uint32_t failure = kResultOk;
    return GetAttributes(path, false, &attributes, &failure) ? kResultOk : kResultNotFound;
}

uint32_t Exists(const char16_t* path) { return CheckExists(path); }

// Follows links, so a link to a folder passes. Unlike CheckExists it hands on the lookup's own
// failure; an existing file that is no folder gives kResultNotFound.
uint32_t CheckIsFolder(const char16_t* path) {
    platform::FileAttributes attributes;
    uint32_t failure = kResultOk;
    if (!GetAttributes(path, true, &attributes, &failure))
        return failure;
    return attributes.isFolder ? kResultOk : kResultNotFound;
}

// Answers type 0 without looking at the path, so success does not show that the file exists.
uint32_t GetFileType(const char16_t* /*path*/, uint32_t* type) {
    if (type)
        *type = 0;
    return kResultOk;
}

uint32_t MakeSpec(const char16_t* path, bool resolve, char16_t* out) {
    if (const uint32_t result = CopyPath(kPathCapacity, path, out))
        return result;
    // A missing path is no error even with resolve set: it stays as copied, so a spec can name a
    // file yet to be created. A ".lnk" link whose target is gone does fail.
    if (resolve && CheckExists(out) == kResultOk)
        return ResolveIfShortcut(out, kPathCapacity);
    return kResultOk;
}

// Both conditions are needed: an ordinary file ending in ".lnk" is left alone, and so is a
// symbolic link with another ending. Testing the suffix first spares other paths a lookup.
bool IsShortcutPath(const char16_t* path) {
    if (UString::FindSuffix(path, u".lnk", false) == nullptr)
        return false;
    platform::FileAttributes attributes;
    uint32_t failure = kResultOk;
    return GetAttributes(path, false, &attributes, &failure) && attributes.isSymlink;
}

uint32_t ResolveShortcut(const char16_t* path, char16_t* target, int32_t capacity, bool* isFolder,
                         uint64_t* lastWriteTime) {
    if (target == nullptr || capacity < 1)
        return kResultBadParam;
    // Emptied before the first step that can fail, so a failure does not leave an old target in
    // the buffer.
    target[0] = 0;
    CSystemPath system;
    if (const uint32_t result = system.Set(path))
        return result;
    char resolved[kSystemPathCapacity];
    platform::FileAttributes attributes;
    // The attributes are those of the resolved path, so a target that cannot be looked up fails
    // the whole call.
    if (!platform::ResolvePath(system.bytes, resolved, kSystemPathCapacity) ||
        !platform::GetFileAttributes(resolved, true, &attributes))
        return ComFailureCode();
    // FromSystemPath reports through its result and sets no last error, so the result is stored
    // there for ComFailureCode to pick up: 1113 leaves as 0x80070459.
    if (const uint32_t result = FromSystemPath(resolved, target, capacity)) {
        target[0] = 0;
        platform::SetLastError(result == kResultPathTooLong ? platform::kErrorInsufficientBuffer : result);
        return ComFailureCode();
    }
    if (isFolder)
        *isFolder = attributes.isFolder;
    if (lastWriteTime)
        *lastWriteTime = attributes.lastWriteTime;
    return kResultOk;
}

uint32_t ResolveIfShortcut(char16_t* path, int32_t capacity) {
    if (path == nullptr)
        return kResultBadParam;
    if (!IsShortcutPath(path))
        return kResultOk;
    // Resolving into a separate buffer keeps path intact on every failure, even the last one:
    // CopyPath checks the size before it writes.
    char16_t target[kPathCapacity];
    if (const uint32_t result = ResolveShortcut(path, target, kPathCapacity, nullptr, nullptr))
        return result;
    return CopyPath(capacity, target, path);
}

uint32_t MakeTempName(const char16_t* folder, const char16_t* suffix, char16_t* out, int32_t capacity) {
    if (folder == nullptr || out == nullptr)
        return kResultBadParam;
    const size_t suffixLength = UString::WideLength(suffix);
    // The nine units are eight digits and the terminator.
    if (suffixLength + 9 > size_t(kPathCapacity))
        return kResultPathTooLong;
    char16_t name[kPathCapacity];
    if (suffixLength > 0)
        std::char_traits<char16_t>::copy(name + 8, suffix, suffixLength);
    name[8 + suffixLength] = 0;
    // Ends when the counter wraps to 0, after every eight-digit name was found taken. Folder
    // "/tmp" and suffix ".txt" give "/tmp/00000001.txt", then "/tmp/00000002.txt" if the first
    // exists.
    for (uint32_t counter = 1; counter != 0; ++counter) {
        WriteHexName(counter, name);
        char16_t candidate[kPathCapacity];
        // JoinPath appends in place, so the candidate is built anew from the folder in each round.
        if (const uint32_t result = CopyPath(kPathCapacity, folder, candidate))
            return result;
        if (const uint32_t result = JoinPath(candidate, name, kPathCapacity))
            return result;
        CSystemPath system;
        if (const uint32_t result = system.Set(candidate))
            return result;
        // Creating the file is itself the test for a free name. A separate check beforehand would
        // let another process take the name in between.
        if (platform::CreateNewFile(system.bytes, kTempFilePermissions)) {
            const uint32_t result = CopyPath(capacity, candidate, out);
            // When out is too small the caller never learns the name, so the file just created has
            // to go or it would stay behind.
            if (result != kResultOk)
                platform::DeleteFile(system.bytes);
            return result;
        }
        // Only a taken name is worth another number; other failures, such as a missing folder, end
        // the search at once.
        if (platform::GetLastError() != platform::kErrorFileExists)
            return FailureCode();
    }
    return kResultFileExists;
}

uint32_t MakeTempFileSpec(const char16_t* folder, const char16_t* suffix, char16_t* out) {
    // Declared outside the branch because folder may point into it until MakeTempName returns.
    char16_t tempFolder[kPathCapacity];
    if (folder == nullptr) {
        if (FromSystemPath(platform::GetTempFolder(), tempFolder, kPathCapacity) != kResultOk)
            return kResultNotFound;
        folder = tempFolder;
    }
    return MakeTempName(folder, suffix, out, kPathCapacity);
}

uint32_t MakeTempFileSpecNoPrefix(const char16_t* folder, char16_t* out) {
    return MakeTempFileSpec(folder, nullptr, out);
}

uint32_t CreateNewFile(const char16_t* path, uint32_t /*creator*/, uint32_t /*type*/) {
    CSystemPath system;
    if (const uint32_t result = system.Set(path))
        return result;
    // Answers early for a name in use, dangling links included. The create call below still
    // settles the case of a file that appears in between.
    if (CheckExists(path) == kResultOk)
        return kResultFileExists;
    if (platform::CreateNewFile(system.bytes, kNewFilePermissions))
        return kResultOk;
    // MapWin32Error has no case for kErrorFileExists and would pass the raw number on, so it is
    // translated here.
    return platform::GetLastError() == platform::kErrorFileExists ? kResultFileExists : FailureCode();
}

uint32_t DeleteFile(const char16_t* path) {
    CSystemPath system;
    if (const uint32_t result = system.SetNamingTheLastComponent(path))
        return result;
    return DeleteFileAt(platform::CurrentFolder(), system.bytes);
}

// Empties the folder but keeps it, where DeleteFolder removes it too. The length passed along
// starts the count against the path limit.
uint32_t DeleteTreeContents(const char16_t* folder) {
    CSystemPath system;
    if (const uint32_t result = system.SetNamingTheLastComponent(folder))
        return result;
    return DeleteContentsAt(platform::CurrentFolder(), system.bytes, int64_t(UString::WideLength(folder)));
}

uint32_t DeleteFolder(const char16_t* folder) {
    CSystemPath system;
    if (const uint32_t result = system.SetNamingTheLastComponent(folder))
        return result;
    return DeleteFolderAt(platform::CurrentFolder(), system.bytes, int64_t(UString::WideLength(folder)));
}

uint32_t DeletePath(const char16_t* path) {
    CSystemPath system;
    if (const uint32_t result = system.SetNamingTheLastComponent(path))
        return result;
    platform::FileAttributes attributes;
    // The link itself is examined, so a link to a folder is not taken for the folder. Any failure
    // of this lookup reads as kResultNotFound.
    if (!platform::GetFileAttributes(system.bytes, false, &attributes))
        return kResultNotFound;
    return attributes.isFolder ? DeleteFolder(path) : DeleteFile(path);
}

// A path that CheckExists cannot look up counts as missing, so a null or over-long one returns
// quietly; only a failed deletion reaches the caller.
void DeleteIfExists(const char16_t* path) {
    if (CheckExists(path) == kResultOk)
        ThrowIfError(DeletePath(path));
}

void DeleteFileIfExists(const char16_t* path) {
    if (CheckExists(path) != kResultOk)
        return;
    platform::FileAttributes attributes;
    uint32_t failure = kResultOk;
    if (!GetAttributes(path, false, &attributes, &failure))
        ThrowIfError(failure);
    // A folder gets kResultAccessDenied without any attempt to delete it.
    ThrowIfError(attributes.isFolder ? kResultAccessDenied : DeleteFile(path));
}

uint32_t RenameFile(const char16_t* source, const char16_t* target) {
    CSystemPath from;
    if (const uint32_t result = from.Set(source))
        return result;
    CSystemPath to;
    if (const uint32_t result = to.Set(target))
        return result;
    return platform::RenameFile(from.bytes, to.bytes) ? kResultOk : FailureCode();
}

// Past the null test, *file is kNoFile on every failure, so the caller never holds a stale handle.
uint32_t OpenFile(const char16_t* path, bool forWriting, FileHandle* file) {
    if (file == nullptr)
        return kResultBadParam;
    *file = platform::kNoFile;
    CSystemPath system;
    if (const uint32_t result = system.Set(path))
        return result;
    const FileHandle opened = platform::OpenExistingFile(system.bytes, forWriting);
    if (opened == platform::kNoFile)
        return FailureCode();
    *file = opened;
    return kResultOk;
}

uint32_t CloseFile(FileHandle file) {
    if (!platform::IsOpenFile(file))
        return kResultBadParam;
    return platform::CloseFile(file) ? kResultOk : FailureCode();
}

uint32_t ReadFile(FileHandle file, void* destination, uint32_t n, uint32_t* count) {
    if (count)
        *count = 0;
    // A null buffer is accepted when n is 0, here and in WriteFile.
    if (!platform::IsOpenFile(file) || (destination == nullptr && n > 0))
        return kResultBadParam;
    uint32_t got = 0;
    const bool read = platform::ReadFile(file, destination, n, &got);
    if (count)
        *count = got;
    // A failing read is reported as itself, even after some bytes came.
    if (!read)
        return FailureCode();
    // With 10 bytes left and n = 16, a caller that passes count gets kResultOk and 10, while one
    // without count gets kResultEndOfData, having no other way to notice the short read. The next
    // read gets 0 bytes and reports the end to both. Reading 0 bytes succeeds even at the end.
    if (n > 0 && (got == 0 || (got < n && count == nullptr)))
        return kResultEndOfData;
    return kResultOk;
}

uint32_t WriteFile(FileHandle file, const void* source, uint32_t n) {
    if (!platform::IsOpenFile(file) || (source == nullptr && n > 0))
        return kResultBadParam;
    uint32_t written = 0;
    return platform::WriteFile(file, source, n, &written) ? kResultOk : FailureCode();
}

uint32_t SetPosition(FileHandle file, uint64_t offset) {
    if (!platform::IsOpenFile(file))
        return kResultBadParam;
    return platform::SetFilePosition(file, offset) ? kResultOk : FailureCode();
}

uint32_t GetPosition(FileHandle file, uint64_t* offset) {
    if (!platform::IsOpenFile(file) || offset == nullptr)
        return kResultBadParam;
    return platform::GetFilePosition(file, offset) ? kResultOk : FailureCode();
}

uint32_t GetSize(FileHandle file, uint64_t* size) {
    if (!platform::IsOpenFile(file) || size == nullptr)
        return kResultBadParam;
    return platform::GetFileSize(file, size) ? kResultOk : FailureCode();
}

uint32_t FlushFile(FileHandle file) {
    if (!platform::IsOpenFile(file))
        return kResultBadParam;
    return platform::FlushFile(file) ? kResultOk : FailureCode();
}

}  // namespace UFileSys
