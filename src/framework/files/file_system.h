#pragma once

#include <cstdint>

#include "framework/files/file_path.h"
#include "platform/file_io.h"

// The file layer: thin functions over the platform's files. Each returns a
// result code (framework/result_codes.h: 0 for success, the file-layer codes,
// or a Win32 error number unchanged) and none throws, except DeleteIfExists
// and DeleteFileIfExists, which throw EZelErr with the code. Paths are UTF-16
// in 1024-unit buffers; longer ones fail with kResultPathTooLong.
//
// Shortcuts are symbolic links whose name ends in ".lnk"; a plain file with
// that name is no shortcut. Deleting never follows a symbolic link: a link is
// removed as a file and its target stays, also when the path names it with
// trailing separators ("alias/").
namespace UFileSys {

using FileHandle = platform::FileHandle;

// 2, 3 -> not found; 4 -> too many open files; 5, 12 -> access denied;
// 8 -> out of memory; 32 -> sharing violation; anything else unchanged.
uint32_t MapWin32Error(uint32_t win32Error) noexcept;
// MapWin32Error of the thread's last error.
uint32_t LastError() noexcept;

// 0 when the path names anything (a dangling link too), else kResultNotFound.
uint32_t CheckExists(const char16_t* path);
uint32_t Exists(const char16_t* path);
// 0 for a folder (links followed), kResultNotFound for a file, LastError when
// nothing can be read.
uint32_t CheckIsFolder(const char16_t* path);
// This platform keeps no four-character file types: writes 0, returns 0.
uint32_t GetFileType(const char16_t* path, uint32_t* type);

// CopyPath into out (kPathCapacity units); with resolve set and the path
// existing, ResolveIfShortcut on the copy.
uint32_t MakeSpec(const char16_t* path, bool resolve, char16_t* out);
// True when the path ends in ".lnk" (any case) and is a symbolic link.
bool IsShortcutPath(const char16_t* path);
// The canonical target of a shortcut into target (capacity units; empty on
// failure). isFolder and lastWriteTime (FILETIME units) are optional. A
// failure returns a COM-style code 0x8007xxxx with the Win32 number.
uint32_t ResolveShortcut(const char16_t* path, char16_t* target, int32_t capacity, bool* isFolder,
                         uint64_t* lastWriteTime);
// Replaces a shortcut path in place by its target; 0 when it is none.
uint32_t ResolveIfShortcut(char16_t* path, int32_t capacity);

// The first free name for i = 1, 2, ...: i as 8 upper-case hexadecimal
// digits followed by the suffix (may be null), joined to the folder. The
// name is reserved by creating an empty file exclusively (never through a
// link), so two callers can never be handed the same name.
uint32_t MakeTempName(const char16_t* folder, const char16_t* suffix, char16_t* out, int32_t capacity);
// MakeTempName in the folder, or in the temporary folder when folder is null
// (kResultNotFound when that cannot be had); out holds kPathCapacity units.
uint32_t MakeTempFileSpec(const char16_t* folder, const char16_t* suffix, char16_t* out);
uint32_t MakeTempFileSpecNoPrefix(const char16_t* folder, char16_t* out);

// Creates an empty file that must not exist yet (kResultFileExists when it
// does); the Macintosh creator and type codes are accepted and not stored.
uint32_t CreateNewFile(const char16_t* path, uint32_t creator, uint32_t type);
// kResultReadOnly for a file without write permission (left in place);
// access denied for a folder; retried up to 10 times while access is denied.
uint32_t DeleteFile(const char16_t* path);
// Deletes what the folder holds: folders recursively, everything else
// (symbolic links included) as a file. Stops at the first failure, leaving
// what was not yet deleted.
uint32_t DeleteTreeContents(const char16_t* folder);
// DeleteTreeContents, then the folder itself.
uint32_t DeleteFolder(const char16_t* folder);
// kResultNotFound when nothing is there; a folder (not a link to one) goes to
// DeleteFolder, anything else to DeleteFile.
uint32_t DeletePath(const char16_t* path);
// DeletePath when the path exists. Throws EZelErr with the code on failure.
void DeleteIfExists(const char16_t* path);
// For "replace this file" callers: deletes a file that exists, but refuses a
// folder with kResultAccessDenied rather than deleting a tree. Throws
// EZelErr with the code on failure.
void DeleteFileIfExists(const char16_t* path);
// Renames source over target in one step: a file or symbolic link at the
// target is replaced, never followed, and nothing is deleted first.
uint32_t RenameFile(const char16_t* source, const char16_t* target);

// Opens an existing file: readers share with readers, a writer (read and
// write access) shares with nobody. *file is 0 on failure.
uint32_t OpenFile(const char16_t* path, bool forWriting, FileHandle* file);
uint32_t CloseFile(FileHandle file);
// With a count a short read is no failure; without one, fewer than n bytes
// give kResultEndOfData. No bytes at all for n > 0 give kResultEndOfData.
uint32_t ReadFile(FileHandle file, void* destination, uint32_t n, uint32_t* count);
// All n bytes or a failure code (never 0 for a short write).
uint32_t WriteFile(FileHandle file, const void* source, uint32_t n);
uint32_t SetPosition(FileHandle file, uint64_t offset);
uint32_t GetPosition(FileHandle file, uint64_t* offset);
uint32_t GetSize(FileHandle file, uint64_t* size);
// Pushes a writer's data to the device.
uint32_t FlushFile(FileHandle file);

}  // namespace UFileSys
