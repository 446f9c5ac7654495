/*
 * Holds a path as an object and does disk work on it through the UFileSys functions, turning their
 * result codes into exceptions with ThrowIfError. CRkFile carries the path text and a flag saying
 * that the path names a temporary file it created and still has to tidy away. CRkFile::Open passes
 * that path to CRkFileRef, which owns one open handle until Close or its destructor. Reading,
 * writing and positioning go through OpenHandle, so they throw EBadParam once the handle is
 * closed.
 */
#include "framework/files/file.h"

#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/files/result_codes.h"

namespace {

// The extension is kept only when it is shorter than this, dot included.
constexpr size_t kMaxExtensionUnits = 7;

}  // namespace

CRkFile::CRkFile() : m_path(CRkString::GetEmpty()) {}

CRkFile::~CRkFile() { DropReservation(); }

// Runs from the destructor and before each path change. It deletes the reserved file only if that
// is still a plain, empty file, so a temporary file that has received data stays on disk.
void CRkFile::DropReservation() noexcept {
    if (!m_reserved)
        return;
    // Cleared before the disk work, so the reservation is given up even when the path cannot be
    // converted or the file is kept.
    m_reserved = false;
    char system[UFileSys::kSystemPathCapacity];
    platform::FileAttributes attributes;
    if (UFileSys::ToSystemPath(m_path->GetText(), system, sizeof system) == kResultOk &&
        platform::GetFileAttributes(system, false, &attributes) && !attributes.isFolder && !attributes.isSymlink &&
        attributes.size == 0)
        platform::DeleteFile(system);
}

TRkPtr<CRkFile> CRkFile::Create() { return RkAdopt(new (std::nothrow) CRkFile()); }

TRkPtr<CRkFile> CRkFile::CreateFromPath(const char16_t* path) {
    if (path == nullptr)
        return nullptr;
    return CreateFromPathEx(path, false);
}

TRkPtr<CRkFile> CRkFile::CreateFromPathEx(const char16_t* path, bool resolve) {
    TRkPtr<CRkFile> file = Create();
    file->SetPathSpec(path, resolve);
    return file;
}

TRkPtr<CRkFile> CRkFile::CreateTemp(const CRkFile* folder, const CRkString* suffix) {
    TRkPtr<CRkFile> file = Create();
    file->SetToTempFile(folder, suffix);
    return file;
}

// A null text becomes the empty string, so m_path can be dereferenced without a check. The
// reservation is dropped before the assignment because the drop finds its file through the old
// path.
void CRkFile::SetPath(TRkPtr<CRkString> text) {
    TRkPtr<CRkString> path = text ? std::move(text) : CRkString::GetEmpty();
    DropReservation();
    m_path = std::move(path);
}

void CRkFile::SetPathSpec(const char16_t* path, bool resolve) {
    char16_t spec[UFileSys::kPathCapacity];
    // A failure throws here, before SetPath, so the old path and any reservation survive.
    ThrowIfError(UFileSys::MakeSpec(path, resolve, spec));
    SetPath(CRkString::FromText(spec));
}

void CRkFile::SetToTempFile(const CRkFile* folder, const CRkString* suffix) {
    char16_t spec[UFileSys::kPathCapacity];
    ThrowIfError(UFileSys::MakeTempFileSpec(folder ? folder->m_path->GetText() : nullptr,
                                            suffix ? suffix->GetText() : nullptr, spec));
    TRkPtr<CRkString> path;
    try {
        path = CRkString::FromText(spec);
    } catch (...) {
        // The name was reserved for nobody.
        UFileSys::DeleteFile(spec);
        throw;
    }
    // SetPath ends any earlier reservation and clears the flag, so the flag for the new file has
    // to be set after it.
    SetPath(std::move(path));
    m_reserved = true;
}

TRkPtr<CRkString> CRkFile::GetURL() const {
    char16_t url[UFileSys::kPathCapacity];
    ThrowIfError(UFileURL::FromPathSpec(m_path->GetText(), UFileSys::kPathCapacity, url));
    return CRkString::FromText(url);
}

TRkPtr<CRkString> CRkFile::GetExtension() const {
    const char16_t* name = UFileSys::GetFileNamePart(m_path->GetText());
    if (name == nullptr)
        return CRkString::GetEmpty();
    const std::u16string_view part(name);
    // The last dot counts and stays in the result: "a.tar.gz" gives ".gz". The limit admits at
    // most six units, so ".jpeg" (5) is kept while ".backup" (7) gives the empty string.
    const size_t dot = part.rfind(u'.');
    if (dot == std::u16string_view::npos || part.size() - dot >= kMaxExtensionUnits)
        return CRkString::GetEmpty();
    return CRkString::FromText(part.substr(dot));
}

void CRkFile::CreateNew(uint32_t creator, uint32_t type) const {
    ThrowIfError(UFileSys::CreateNewFile(m_path->GetText(), creator, type));
}

uint32_t CRkFile::GetFileType() const {
    uint32_t type = 0;
    ThrowIfError(UFileSys::GetFileType(m_path->GetText(), &type));
    return type;
}

// Any result other than kResultOk reads as false, so an error looks the same as a missing file.
bool CRkFile::Exists() const { return UFileSys::Exists(m_path->GetText()) == kResultOk; }

// Deleted by name, the reservation is over: dropping it later would delete
// whatever another process has since created under the same name.
void CRkFile::DeleteIfExists() const {
    m_reserved = false;
    UFileSys::DeleteIfExists(m_path->GetText());
}

void CRkFile::DeleteFileIfExists() const {
    m_reserved = false;
    UFileSys::DeleteFileIfExists(m_path->GetText());
}

TRkPtr<CRkFileRef> CRkFile::Open(bool forWriting, uint32_t userValue) const {
    return CRkFileRef::Create(*this, forWriting, userValue);
}

TRkPtr<CRkString> CRkFile::AsString() const { return GetURL(); }

CRkFileRef::CRkFileRef(UFileSys::FileHandle handle, uint32_t userValue) noexcept
    : m_handle(handle), m_userValue(userValue) {}

CRkFileRef::~CRkFileRef() {
    if (m_handle != platform::kNoFile)
        UFileSys::CloseFile(m_handle);
}

TRkPtr<CRkFileRef> CRkFileRef::Create(const CRkFile& file, bool forWriting, uint32_t userValue) {
    UFileSys::FileHandle handle = platform::kNoFile;
    ThrowIfError(UFileSys::OpenFile(file.GetPath()->GetText(), forWriting, &handle));
    CRkFileRef* fresh = new (std::nothrow) CRkFileRef(handle, userValue);
    // No object exists to close the handle later, so it is closed here.
    if (fresh == nullptr)
        UFileSys::CloseFile(handle);
    return RkAdopt(fresh);
}

UFileSys::FileHandle CRkFileRef::OpenHandle() const {
    if (m_handle == platform::kNoFile)
        throw EBadParam();
    return m_handle;
}

// Returns the number of bytes read, or -1 at the end of the data, which is tested before
// ThrowIfError so that it does not become an exception.
int32_t CRkFileRef::Read(void* destination, int32_t n) {
    const UFileSys::FileHandle handle = OpenHandle();
    if (n < 0)
        throw EBadParam();
    uint32_t count = 0;
    const uint32_t result = UFileSys::ReadFile(handle, destination, uint32_t(n), &count);
    if (result == kResultEndOfData)
        return -1;
    ThrowIfError(result);
    return int32_t(count);
}

void CRkFileRef::Write(const void* source, uint32_t n) { ThrowIfError(UFileSys::WriteFile(OpenHandle(), source, n)); }

void CRkFileRef::SetPosition(uint64_t offset) { ThrowIfError(UFileSys::SetPosition(OpenHandle(), offset)); }

uint64_t CRkFileRef::GetPosition() const {
    uint64_t offset = 0;
    ThrowIfError(UFileSys::GetPosition(OpenHandle(), &offset));
    return offset;
}

uint64_t CRkFileRef::GetSize() const {
    uint64_t size = 0;
    ThrowIfError(UFileSys::GetSize(OpenHandle(), &size));
    return size;
}

void CRkFileRef::Flush() { ThrowIfError(UFileSys::FlushFile(OpenHandle())); }

void CRkFileRef::Close() {
    // The handle is taken out of the object first. If CloseFile then fails and throws, the
    // destructor will not close the same handle again, and a repeated Close does nothing.
    const UFileSys::FileHandle handle = std::exchange(m_handle, platform::kNoFile);
    if (handle != platform::kNoFile)
        ThrowIfError(UFileSys::CloseFile(handle));
}
