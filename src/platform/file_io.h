#pragma once

#include <cstdint>

// POSIX files standing in for the Win32 file calls the framework was built on.
// Paths are byte strings (UTF-8 by convention); nothing here rewrites a path.
// Every failing call sets the thread's last error (platform/last_error.h) in
// Win32 numbering and reports the failure through its result; nothing throws.
//
// Share modes live in an in-process registry of open files keyed by device
// and inode: a reader shares with readers only, a writer shares with nobody.
// An open that Windows would refuse fails with 32 (sharing violation).
// "Read-only" means the file has no write permission bit at all; it is
// checked explicitly because root could write anyway.
namespace platform {

// An open file of this registry; 0 is never a valid handle.
using FileHandle = uint32_t;
constexpr FileHandle kNoFile = 0;

struct FileAttributes {
    bool isFolder = false;
    bool isSymlink = false;  // only when the links were not followed
    bool isReadOnly = false;
    // The permission bits (st_mode & 07777).
    uint32_t permissions = 0;
    uint64_t size = 0;
    // 100 ns intervals since 1601-01-01 UTC, the Win32 FILETIME scale.
    uint64_t lastWriteTime = 0;
};

// A folder to resolve relative names against: the process's current folder,
// or an open folder of CFolderReader.
struct FolderRef {
    int fd;
};
FolderRef CurrentFolder();

// lstat (followLinks false) or stat of name in the folder.
bool GetFileAttributes(FolderRef folder, const char* name, bool followLinks, FileAttributes* out);
bool GetFileAttributes(const char* path, bool followLinks, FileAttributes* out);

// Opens an existing regular file: for reading, shared with other readers; for
// writing (read and write access), not shared. A folder or any other kind of
// file fails with 5, a read-only file opened for writing with 5.
FileHandle OpenExistingFile(const char* path, bool forWriting);

// Creates a file that must not exist yet (O_CREAT | O_EXCL: never through a
// symbolic link) with the given permission bits (before the umask), and
// closes it. An existing name fails with 80 (file exists).
bool CreateNewFile(const char* path, uint32_t permissions);
// Sets the permission bits (& 07777) of a file, following no link in the last
// component.
bool SetFilePermissions(const char* path, uint32_t permissions);
// The bits a file created now with 0666 gets: 0666 less the process's umask.
uint32_t GetNewFilePermissions();
// Pushes a folder's entries (a rename into it) to the device. Filesystems
// that cannot sync a folder count as success.
bool SyncFolder(const char* path);

bool IsOpenFile(FileHandle file);
bool CloseFile(FileHandle file);
// Reads until n bytes or the end of the file; *done gets the bytes read.
bool ReadFile(FileHandle file, void* destination, uint32_t n, uint32_t* done);
// Writes all n bytes or fails; a write that stops short without a system
// error reports 112 (disk full).
bool WriteFile(FileHandle file, const void* source, uint32_t n, uint32_t* done);
bool SetFilePosition(FileHandle file, uint64_t offset);
bool GetFilePosition(FileHandle file, uint64_t* offset);
bool GetFileSize(FileHandle file, uint64_t* size);
// Pushes written data to the device; a file opened for reading only checks
// the handle.
bool FlushFile(FileHandle file);

// Removes a file or a symbolic link (never what a link points at). A folder
// fails with 5, as Win32's DeleteFile does.
bool DeleteFile(FolderRef folder, const char* name);
bool DeleteFile(const char* path);
// Removes an empty folder; a symbolic link fails with 267 (not a folder).
bool RemoveFolder(FolderRef folder, const char* name);
bool RemoveFolder(const char* path);
// Renames from over to in one step: whatever to names (a symbolic link
// too) is replaced, not followed, and nothing is deleted first. EEXIST reads
// as 183 (already exists), the number of a rename onto a name.
bool RenameFile(const char* from, const char* to);

// Walks the entries of one folder, "." and ".." left out. The folder is opened
// without following a symbolic link in its last component, and subfolders are
// opened relative to it, so a walk never leaves the tree through a link.
class CFolderReader {
public:
    struct Entry {
        const char* name;  // valid until the next call of Next
        FileAttributes attributes;  // of the entry itself, links not followed
    };

    CFolderReader() noexcept = default;
    ~CFolderReader();
    CFolderReader(const CFolderReader&) = delete;
    CFolderReader& operator=(const CFolderReader&) = delete;

    // A symbolic link or a file fails with 267.
    bool Open(FolderRef parent, const char* name);
    bool Open(const char* path) { return Open(CurrentFolder(), path); }
    // False at the end (last error 0) or on a failure (last error set).
    bool Next(Entry* entry);
    FolderRef GetFolder() const noexcept { return FolderRef{m_fd}; }

private:
    void Close() noexcept;

    int m_fd = -1;
    void* m_stream = nullptr;  // the DIR of m_fd
};

// The temporary folder: $TMPDIR when set and not empty, else "/tmp".
const char* GetTempFolder();

// The canonical absolute path behind a path, every link followed; false
// (with the last error set) for a dangling link or a path too long.
bool ResolvePath(const char* path, char* out, uint32_t capacity);

}  // namespace platform
