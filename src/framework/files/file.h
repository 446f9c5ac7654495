#pragma once

#include <cstdint>

#include "framework/files/file_system.h"
#include "framework/core/object.h"

class CRkString;
class CRkFileRef;

// A path object: names a file or folder (shortcuts optionally resolved),
// temporary files, and answers the path as a "file:///" URL. Every failure of
// the file layer throws EZelErr with the layer's code; allocation failures
// throw EOutOfMem.
class CRkFile final : public CRkObject {
public:
    // An empty path.
    static TRkPtr<CRkFile> Create();
    // Null for a null path; no shortcut resolution.
    static TRkPtr<CRkFile> CreateFromPath(const char16_t* path);
    static TRkPtr<CRkFile> CreateFromPathEx(const char16_t* path, bool resolve);
    // A fresh temporary name in the folder, or in the temporary folder when
    // folder is null. The name is reserved by creating the file, empty and
    // exclusively (UFileSys::MakeTempName): callers open it for writing or
    // delete it, never create it again. A reserved file still empty when
    // this object goes (or takes another path) was abandoned and is deleted.
    static TRkPtr<CRkFile> CreateTemp(const CRkFile* folder, const CRkString* suffix);

    // Stores the text as it is; null stores the empty path.
    void SetPath(TRkPtr<CRkString> text);
    // UFileSys::MakeSpec, then SetPath; a throw leaves the path as it was.
    void SetPathSpec(const char16_t* path, bool resolve);
    // Reserves a temporary name by creating the file, as CreateTemp does;
    // a throw leaves the path as it was.
    void SetToTempFile(const CRkFile* folder, const CRkString* suffix);
    // Never null.
    const TRkPtr<CRkString>& GetPath() const noexcept { return m_path; }

    TRkPtr<CRkString> GetURL() const;
    // The file-name part's text from its last '.', dot included, when shorter
    // than 7 units; else the empty string.
    TRkPtr<CRkString> GetExtension() const;
    // Throws EZelErr 0x80040386 when the file exists (it is left untouched).
    void CreateNew(uint32_t creator, uint32_t type) const;
    uint32_t GetFileType() const;
    bool Exists() const;
    // Deletes a file or a whole folder tree (links are removed, never followed).
    void DeleteIfExists() const;
    // Deletes a file, but refuses to delete a folder: for callers that replace
    // a file by writing a new one.
    void DeleteFileIfExists() const;
    TRkPtr<CRkFileRef> Open(bool forWriting, uint32_t userValue) const;

    // The URL.
    TRkPtr<CRkString> AsString() const override;

    ~CRkFile() override;

private:
    CRkFile();
    // Deletes the file this object reserved when it is still an empty
    // regular file; what the caller wrote, or put there instead, stays.
    void DropReservation() noexcept;

    TRkPtr<CRkString> m_path;
    // The path names a temporary file this object created.
    mutable bool m_reserved = false;
};

// An open file; destroying it closes it. A closed file throws EBadParam from
// every operation but Close; a failure of the layer throws EZelErr.
class CRkFileRef final : public CRkObject {
public:
    // Opens the file's path: for reading shared with readers, for writing
    // shared with nobody.
    static TRkPtr<CRkFileRef> Create(const CRkFile& file, bool forWriting, uint32_t userValue);

    // Up to n bytes (a negative n throws EBadParam); -1 at the end of the file.
    int32_t Read(void* destination, int32_t n);
    // All n bytes or a throw.
    void Write(const void* source, uint32_t n);
    void SetPosition(uint64_t offset);
    uint64_t GetPosition() const;
    uint64_t GetSize() const;
    void Flush();
    void Close();

    bool IsOpen() const noexcept { return m_handle != platform::kNoFile; }
    uint32_t GetUserValue() const noexcept { return m_userValue; }

    ~CRkFileRef() override;

private:
    CRkFileRef(UFileSys::FileHandle handle, uint32_t userValue) noexcept;
    UFileSys::FileHandle OpenHandle() const;

    UFileSys::FileHandle m_handle;
    uint32_t m_userValue;
};
