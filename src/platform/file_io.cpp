/*
 * Carries out file and folder operations with POSIX calls and reports their failures as Win32
 * last-error numbers. OpenExistingFile checks a new descriptor and enters it in a process-wide
 * registry, which hands out the FileHandle; reading, writing, positioning, sizing and flushing
 * turn that handle back into a descriptor through DescriptorOf, and CloseFile takes the entry out.
 * Operations on names do not consult the registry, so its share rules play no part in deleting,
 * renaming or changing permissions. CFolderReader keeps its own directory stream and examines
 * entries relative to that open folder.
 */
#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/last_error.h"

namespace platform {
namespace {

// Seconds from 1601-01-01 (the FILETIME epoch) to 1970-01-01.
constexpr int64_t kFileTimeEpochOffset = 11644473600;
constexpr int64_t kFileTimeUnitsPerSecond = 10000000;
// One read or write call moves at most this much; Linux caps near 2 GB.
constexpr uint32_t kMaxTransfer = 1u << 30;

// One registered descriptor. Device and inode are taken from the descriptor when it is opened, so
// two hard links or two spellings of a path count as the same file.
struct OpenFile {
    int fd;
    dev_t device;
    ino_t inode;
    bool writer;
};

// The open files of this process. The library is called on one thread at a
// time, but the lock is cheap and keeps the registry sound if that changes.
class CFileRegistry {
public:
    // Win32 share rules for our two kinds of open: readers share reading
    // only, writers share nothing.
    bool Conflicts(dev_t device, ino_t inode, bool writer) const {
        // The map is keyed by handle, so finding a file by device and inode means a scan. With one
        // reader open, a second reader passes and a writer conflicts; with a writer open, both
        // conflict.
        for (const auto& [handle, file] : m_files)
            if (file.device == device && file.inode == inode && (writer || file.writer))
                return true;
        return false;
    }

    FileHandle Add(const OpenFile& file) {
        // Handles count up from 1. After the counter wraps past 4294967295 the loop steps over 0,
        // which is kNoFile, and over numbers still in use, since emplace would leave an existing
        // entry as it was and two opens would share one handle.
        do {
            ++m_lastHandle;
        } while (m_lastHandle == kNoFile || m_files.count(m_lastHandle) != 0);
        m_files.emplace(m_lastHandle, file);
        return m_lastHandle;
    }

    bool Find(FileHandle handle, OpenFile* out) const {
        const auto found = m_files.find(handle);
        if (found == m_files.end())
            return false;
        *out = found->second;
        return true;
    }

    // Copies the entry out before erasing it, because the registry does not close descriptors:
    // whoever removes an entry has to close its fd.
    bool Remove(FileHandle handle, OpenFile* out) {
        const auto found = m_files.find(handle);
        if (found == m_files.end())
            return false;
        *out = found->second;
        m_files.erase(found);
        return true;
    }

    std::mutex& Lock() { return m_lock; }

private:
    std::mutex m_lock;
    std::unordered_map<FileHandle, OpenFile> m_files;
    FileHandle m_lastHandle = kNoFile;
};

CFileRegistry& Registry() {
    static CFileRegistry registry;
    return registry;
}

// Returns false so that a caller can write "return Fail(errno)"; errno is read as the argument,
// before any other call can change it.
bool Fail(int errnoValue) {
    SetLastErrorFromErrno(errnoValue);
    return false;
}

bool FailWith(uint32_t win32Error) {
    SetLastError(win32Error);
    return false;
}

// Example: 1970-01-01 plus 1500 ns gives 11644473600 * 10000000 + 15 = 116444736000000015. Times
// before 1601 become 0, since the result is unsigned.
uint64_t ToFileTime(const struct timespec& time) {
    const int64_t seconds = int64_t(time.tv_sec) + kFileTimeEpochOffset;
    if (seconds < 0)
        return 0;
    return uint64_t(seconds) * kFileTimeUnitsPerSecond + uint64_t(time.tv_nsec) / 100;
}

void FillAttributes(const struct stat& info, FileAttributes* out) {
    out->isFolder = S_ISDIR(info.st_mode);
    out->isSymlink = S_ISLNK(info.st_mode);
    // A symbolic link is never called read-only, because its own mode bits do not govern writing
    // to its target. For other entries a single write bit suffices: 0444 is read-only, 0464 is
    // not.
    out->isReadOnly = !out->isSymlink && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    out->permissions = uint32_t(info.st_mode & 07777);
    out->size = info.st_size > 0 ? uint64_t(info.st_size) : 0;
    out->lastWriteTime = ToFileTime(info.st_mtim);
}

// The descriptor behind a handle, or -1 with the last error set to 6.
int DescriptorOf(FileHandle file, bool* writer = nullptr) {
    auto& registry = Registry();
    // The lock covers the lookup only. The caller gets a copy of the descriptor number, which
    // stays good until CloseFile is called on the handle.
    std::lock_guard guard(registry.Lock());
    OpenFile entry{};
    if (file == kNoFile || !registry.Find(file, &entry)) {
        SetLastError(kErrorInvalidHandle);
        return -1;
    }
    if (writer)
        *writer = entry.writer;
    return entry.fd;
}

}  // namespace

FolderRef CurrentFolder() { return FolderRef{AT_FDCWD}; }

bool GetFileAttributes(FolderRef folder, const char* name, bool followLinks, FileAttributes* out) {
    if (name == nullptr || out == nullptr)
        return FailWith(kErrorInvalidParameter);
    // With AT_SYMLINK_NOFOLLOW a link is described itself, so isSymlink can be true; with
    // followLinks the target is described and a dangling link fails.
    struct stat info {};
    if (fstatat(folder.fd, name, &info, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return Fail(errno);
    *out = FileAttributes{};
    FillAttributes(info, out);
    return true;
}

bool GetFileAttributes(const char* path, bool followLinks, FileAttributes* out) {
    return GetFileAttributes(CurrentFolder(), path, followLinks, out);
}

FileHandle OpenExistingFile(const char* path, bool forWriting) {
    if (path == nullptr) {
        SetLastError(kErrorInvalidParameter);
        return kNoFile;
    }
    // Non-blocking so that a FIFO cannot hang the open; it is refused below.
    const int flags = (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int fd = open(path, flags);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return kNoFile;
    }
    struct stat info {};
    uint32_t refusal = kErrorSuccess;
    // Every check works on the open descriptor, not on the path, so the file examined is the file
    // that will be used. Once it is known to be a regular file, O_NONBLOCK is cleared again; it
    // was wanted for the open alone.
    if (fstat(fd, &info) != 0)
        refusal = Win32ErrorFromErrno(errno);
    else if (!S_ISREG(info.st_mode))
        refusal = kErrorAccessDenied;
    else if (forWriting && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        refusal = kErrorAccessDenied;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        refusal = Win32ErrorFromErrno(errno);
    if (refusal == kErrorSuccess) {
        auto& registry = Registry();
        // The conflict check and the Add share one lock, so two opens of the same file cannot both
        // find it free.
        std::lock_guard guard(registry.Lock());
        if (registry.Conflicts(info.st_dev, info.st_ino, forWriting))
            refusal = kErrorSharingViolation;
        else
            return registry.Add(OpenFile{fd, info.st_dev, info.st_ino, forWriting});
    }
    // Reached only when the open is refused; on success the registry entry has taken over fd.
    close(fd);
    SetLastError(refusal);
    return kNoFile;
}

bool CreateNewFile(const char* path, uint32_t permissions) {
    if (path == nullptr)
        return FailWith(kErrorInvalidParameter);
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode_t(permissions & 07777));
    if (fd < 0)
        return Fail(errno);
    close(fd);
    return true;
}

bool SetFilePermissions(const char* path, uint32_t permissions) {
    if (path == nullptr)
        return FailWith(kErrorInvalidParameter);
    // O_NOFOLLOW: a link put in the file's place is refused, not followed.
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Fail(errno);
    const bool changed = fchmod(fd, mode_t(permissions & 07777)) == 0;
    // Saved before close, which may overwrite errno.
    const int error = errno;
    close(fd);
    return changed || Fail(error);
}

uint32_t GetNewFilePermissions() {
    // The umask is read from /proc, since setting it to read it back would
    // change it for every thread meanwhile.
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        // Reads line by line until one matches. The space in the format also matches the tab that
        // follows the label, and %o reads octal: a mask of 027 gives 0666 & ~027 = 0640.
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return 0666u & ~mask;
    }
    // Without a readable mask the common 022 is assumed, which gives 0644.
    return 0666u & ~022u;
}

bool SyncFolder(const char* path) {
    if (path == nullptr)
        return FailWith(kErrorInvalidParameter);
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Fail(errno);
    // EINVAL and EROFS count as synced, since they mean the filesystem has no folder sync to offer
    // or cannot be written. errno is looked at only after fsync has failed.
    const bool synced = fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    const int error = errno;
    close(fd);
    return synced || Fail(error);
}

bool IsOpenFile(FileHandle file) {
    // DescriptorOf sets the last error for an unknown handle; putting the old value back lets this
    // query be made without disturbing an error the caller has yet to read.
    const uint32_t saved = GetLastError();
    const bool open = DescriptorOf(file) >= 0;
    SetLastError(saved);
    return open;
}

bool CloseFile(FileHandle file) {
    auto& registry = Registry();
    OpenFile entry{};
    {
        // The entry leaves the registry before the descriptor is closed, so the handle is invalid
        // afterwards even if close reports an error, and a second CloseFile fails with the invalid
        // handle error instead of closing a reused descriptor number.
        std::lock_guard guard(registry.Lock());
        if (file == kNoFile || !registry.Remove(file, &entry))
            return FailWith(kErrorInvalidHandle);
    }
    // On Linux the descriptor is already released when close returns EINTR, so this counts as
    // closed; a retry could hit a descriptor opened meanwhile.
    if (close(entry.fd) != 0 && errno != EINTR)
        return Fail(errno);
    return true;
}

bool ReadFile(FileHandle file, void* destination, uint32_t n, uint32_t* done) {
    if (done)
        *done = 0;
    const int fd = DescriptorOf(file);
    if (fd < 0)
        return false;
    if (destination == nullptr && n > 0)
        return FailWith(kErrorInvalidParameter);
    uint32_t total = 0;
    // read may return less than asked, so the loop goes on until n bytes are in or read returns 0.
    // With n = 3221225472 (3 GB) each call asks for at most 1073741824 bytes.
    while (total < n) {
        const uint32_t chunk = n - total < kMaxTransfer ? n - total : kMaxTransfer;
        const ssize_t got = read(fd, static_cast<char*>(destination) + total, chunk);
        // An interrupted read is repeated from the same place. On any other error *done still
        // tells how many bytes had arrived, and the file position has moved past them.
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (done)
                *done = total;
            return Fail(errno);
        }
        // End of file is a success: 100 bytes asked for with 40 left gives true and *done = 40, so
        // callers have to compare *done with n.
        if (got == 0)
            break;
        total += uint32_t(got);
    }
    if (done)
        *done = total;
    return true;
}

bool WriteFile(FileHandle file, const void* source, uint32_t n, uint32_t* done) {
    if (done)
        *done = 0;
    const int fd = DescriptorOf(file);
    if (fd < 0)
        return false;
    if (source == nullptr && n > 0)
        return FailWith(kErrorInvalidParameter);
    uint32_t total = 0;
    while (total < n) {
        const uint32_t chunk = n - total < kMaxTransfer ? n - total : kMaxTransfer;
        const ssize_t put = write(fd, static_cast<const char*>(source) + total, chunk);
        if (put < 0 && errno == EINTR)
            continue;
        // Updated on each pass, so *done is right whichever way the loop ends: after 4096 bytes
        // and then an error it holds 4096.
        if (done)
            *done = total + (put > 0 ? uint32_t(put) : 0);
        if (put < 0)
            return Fail(errno);
        // A write that accepts nothing yet reports no error would make this loop spin forever, so
        // it ends as disk full.
        if (put == 0)
            return FailWith(kErrorDiskFull);
        total += uint32_t(put);
    }
    return true;
}

bool SetFilePosition(FileHandle file, uint64_t offset) {
    const int fd = DescriptorOf(file);
    if (fd < 0)
        return false;
    // off_t is signed; a larger offset would turn negative in the cast.
    if (offset > uint64_t(INT64_MAX))
        return FailWith(kErrorInvalidParameter);
    const off_t reached = lseek(fd, off_t(offset), SEEK_SET);
    if (reached < 0)
        return Fail(errno);
    // Catches an off_t narrower than 64 bits, where the cast would have cut the offset and lseek
    // gone somewhere else.
    if (uint64_t(reached) != offset)
        return FailWith(kErrorInvalidParameter);
    return true;
}

bool GetFilePosition(FileHandle file, uint64_t* offset) {
    const int fd = DescriptorOf(file);
    if (fd < 0)
        return false;
    if (offset == nullptr)
        return FailWith(kErrorInvalidParameter);
    // Moving by 0 from the current position reports it without changing it.
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0)
        return Fail(errno);
    *offset = uint64_t(at);
    return true;
}

bool GetFileSize(FileHandle file, uint64_t* size) {
    const int fd = DescriptorOf(file);
    if (fd < 0)
        return false;
    if (size == nullptr)
        return FailWith(kErrorInvalidParameter);
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return Fail(errno);
    *size = info.st_size > 0 ? uint64_t(info.st_size) : 0;
    return true;
}

bool FlushFile(FileHandle file) {
    bool writer = false;
    const int fd = DescriptorOf(file, &writer);
    if (fd < 0)
        return false;
    // fdatasync writes the data and the metadata needed to read it back, such as the size, but may
    // leave out timestamps. EINVAL and EROFS mean the file cannot be synced and are let pass.
    if (writer && fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS)
        return Fail(errno);
    return true;
}

bool DeleteFile(FolderRef folder, const char* name) {
    FileAttributes attributes;
    // The entry is looked at without following links, so a link to a folder is deleted as a link.
    // This call also rejects a null name.
    if (!GetFileAttributes(folder, name, false, &attributes))
        return false;
    if (attributes.isFolder)
        return FailWith(kErrorAccessDenied);
    if (unlinkat(folder.fd, name, 0) != 0)
        return Fail(errno);
    return true;
}

bool DeleteFile(const char* path) { return DeleteFile(CurrentFolder(), path); }

bool RemoveFolder(FolderRef folder, const char* name) {
    FileAttributes attributes;
    if (!GetFileAttributes(folder, name, false, &attributes))
        return false;
    // Checked first so that a file or a link gets 267 whatever errno unlinkat would have chosen.
    if (!attributes.isFolder)
        return FailWith(kErrorDirectory);
    if (unlinkat(folder.fd, name, AT_REMOVEDIR) != 0)
        return Fail(errno);
    return true;
}

bool RemoveFolder(const char* path) { return RemoveFolder(CurrentFolder(), path); }

bool RenameFile(const char* from, const char* to) {
    if (from == nullptr || to == nullptr)
        return FailWith(kErrorInvalidParameter);
    if (std::rename(from, to) != 0) {
        // The second argument selects the "already exists" reading of EEXIST, unlike Fail, which
        // passes none.
        SetLastErrorFromErrno(errno, ExistsMeaning::kAlreadyExists);
        return false;
    }
    return true;
}

CFolderReader::~CFolderReader() { Close(); }

void CFolderReader::Close() noexcept {
    // closedir also closes the descriptor the stream was made from, so m_fd must not be closed a
    // second time.
    if (m_stream)
        closedir(static_cast<DIR*>(m_stream));
    else if (m_fd >= 0)
        close(m_fd);
    m_stream = nullptr;
    m_fd = -1;
}

bool CFolderReader::Open(FolderRef parent, const char* name) {
    // Whatever this reader had open is closed first, even if the new open then fails. For that
    // reason parent must not be this reader's own GetFolder, whose descriptor is gone by the time
    // openat runs; use a second reader to go down a level.
    Close();
    if (name == nullptr)
        return FailWith(kErrorInvalidParameter);
    const int fd = openat(parent.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP || errno == ENOTDIR ? FailWith(kErrorDirectory) : Fail(errno);
    // On success the stream owns fd; on failure fd still belongs to this function and is closed
    // here.
    DIR* stream = fdopendir(fd);
    if (stream == nullptr) {
        const int error = errno;
        close(fd);
        return Fail(error);
    }
    m_fd = fd;
    m_stream = stream;
    return true;
}

bool CFolderReader::Next(Entry* entry) {
    if (m_stream == nullptr || entry == nullptr)
        return FailWith(kErrorInvalidHandle);
    for (;;) {
        // readdir returns null both at the end and on an error, and only a nonzero errno tells
        // them apart, so it has to be cleared before each call.
        errno = 0;
        const dirent* found = readdir(static_cast<DIR*>(m_stream));
        if (found == nullptr) {
            if (errno != 0)
                return Fail(errno);
            SetLastError(kErrorSuccess);
            return false;
        }
        if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0)
            continue;
        // Points into the stream's own buffer, hence its short life; copy the name to keep it.
        entry->name = found->d_name;
        entry->attributes = FileAttributes{};
        // Can fail when the entry disappears between readdir and this lookup. Next then returns
        // false with a last error other than 0, so a caller must check the error before taking
        // false for the end of the folder.
        return GetFileAttributes(GetFolder(), found->d_name, false, &entry->attributes);
    }
}

const char* GetTempFolder() {
    // The pointer belongs to the environment: a later change of TMPDIR may invalidate it, so it
    // should be copied if kept.
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] != 0 ? folder : "/tmp";
}

bool ResolvePath(const char* path, char* out, uint32_t capacity) {
    if (path == nullptr || out == nullptr || capacity == 0)
        return FailWith(kErrorInvalidParameter);
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr)
        return Fail(errno);
    const size_t length = std::strlen(resolved);
    // The terminating zero needs a byte too: with a capacity of 10, a path of 9 bytes fits and one
    // of 10 does not. When it does not fit, out is left untouched.
    const bool fits = length < capacity;
    if (fits)
        std::memcpy(out, resolved, length + 1);
    std::free(resolved);
    return fits ? true : FailWith(kErrorFilenameExcedRange);
}

}  // namespace platform
