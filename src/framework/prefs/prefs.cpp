#include "framework/prefs/prefs.h"

#include "framework/core/errors.h"
#include "framework/files/file.h"
#include "framework/files/file_system.h"
#include "framework/core/interned_string.h"
#include "framework/prefs/plist_reader.h"
#include "framework/prefs/plist_writer.h"
#include "framework/streams/resources.h"
#include "framework/files/result_codes.h"
#include "framework/streams/rk_stream.h"
#include "platform/file_io.h"

namespace {

constexpr char16_t kPrefResourceType[] = u"PREF";
constexpr uint32_t kPrefResourceIds[] = {1001, 1002};
// ERROR_RESOURCE_NAME_NOT_FOUND.
constexpr uint32_t kErrorResourceNameNotFound = 1814;
// Embedded lists are read with format id 0, files with none.
constexpr uint16_t kEmbeddedFormat = 0;

void MergeStream(TRkPtr<IRkInputStream> stream, CRkDict& into) {
    CPropertyListReader reader(std::move(stream));
    const TRkPtr<CRkDict> loaded = reader.Parse();
    into.Merge(loaded.Get());
}

struct CSystemPathBytes {
    explicit CSystemPathBytes(const char16_t* path) { ThrowIfError(UFileSys::ToSystemPath(path, bytes, sizeof bytes)); }
    char bytes[UFileSys::kSystemPathCapacity];
};

// A read-only file is not replaced, as the file layer would not delete it.
// Gives the permission bits the replacement takes: the old file's, or those
// of a new file (0666 less the umask) when there is none or a link stands
// there.
uint32_t CheckReplaceable(const char16_t* target) {
    if (UFileSys::CheckIsFolder(target) == kResultOk)
        throw EZelErr(kResultAccessDenied);
    const CSystemPathBytes system(target);
    platform::FileAttributes attributes;
    if (!platform::GetFileAttributes(system.bytes, false, &attributes) || attributes.isSymlink)
        return platform::GetNewFilePermissions();
    if (attributes.isReadOnly)
        throw EZelErr(kResultReadOnly);
    return attributes.permissions;
}

// The folder part of the path (empty for a bare name) into folder.
void GetFolderOf(const char16_t* path, char16_t (&folder)[UFileSys::kPathCapacity]) {
    const char16_t* name = UFileSys::GetFileNamePart(path);
    if (name == nullptr || *name == 0 || UFileSys::IsSeparator(name[UString::WideLength(name) - 1]))
        throw EBadParam();
    const size_t length = size_t(name - path);
    std::char_traits<char16_t>::copy(folder, path, length);
    folder[length] = 0;
}

}  // namespace

TRkPtr<CRkPrefs> CRkPrefs::Create() { return RkAdopt(new (std::nothrow) CRkPrefs()); }

bool CRkPrefs::LoadFromFile(const char16_t* path, bool ignoreErrors) {
    try {
        const TRkPtr<CRkFile> file = CRkFile::CreateFromPathEx(path, true);
        if (!file)
            throw EBadParam();
        if (ignoreErrors && !file->Exists())
            return false;
        MergeStream(CRkInputStream::CreateFromFile(path, kUnknownFormat, 0), *this);
        return true;
    } catch (const EOutOfMem&) {
        throw;
    } catch (const EZelErr&) {
        if (!ignoreErrors)
            throw;
        return false;
    }
}

void CRkPrefs::SaveToFile(const char16_t* path) {
    const TRkPtr<CRkFile> file = CRkFile::CreateFromPathEx(path, true);
    if (!file)
        throw EBadParam();
    const char16_t* target = file->GetPath()->GetText();
    const uint32_t permissions = CheckReplaceable(target);
    char16_t folder[UFileSys::kPathCapacity];
    GetFolderOf(target, folder);
    // Created exclusively (0600, never through a link), then given the old
    // file's bits just before it takes the old one's place. This platform
    // keeps no creator or type codes ('ttxt', 'TEXT' elsewhere).
    char16_t temp[UFileSys::kPathCapacity];
    ThrowIfError(UFileSys::MakeTempName(folder, u".tmp", temp, UFileSys::kPathCapacity));
    try {
        {
            const TRkPtr<CRkOutputStream> stream = CRkOutputStream::CreateForFile(temp, kUnknownFormat);
            CPropertyListWriter::Create(stream)->WriteDocument(*this);
            stream->Flush();
        }
        const CSystemPathBytes systemTemp(temp);
        if (!platform::SetFilePermissions(systemTemp.bytes, permissions))
            throw ELastError();
        ThrowIfError(UFileSys::RenameFile(temp, target));
    } catch (...) {
        UFileSys::DeleteFile(temp);
        throw;
    }
    // The rename lasts only once the folder's entries reach the disk. The
    // file is already in place, so a folder that cannot be synced is no
    // failure of the save.
    const CSystemPathBytes systemFolder(folder[0] ? folder : u".");
    platform::SyncFolder(systemFolder.bytes);
}

TRkPtr<CRkPrefs> CreatePreferences() {
    TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
    CRkResourceLock lock;
    for (const uint32_t id : kPrefResourceIds) {
        const void* bytes = lock.Load(nullptr, id, kPrefResourceType);
        MergePropertyListResource(bytes, lock.GetSize(), *prefs);
        lock.Release();
    }
    return prefs;
}

void MergePropertyListResource(const void* bytes, uint32_t size, CRkDict& prefs) {
    MergeStream(CRkInputStream::CreateFromMemory(bytes, size, kEmbeddedFormat), prefs);
}

const void* CRkResourceLock::Load(const CRkResourceModule* module, uint32_t id, const char16_t* type) {
    Release();
    const CRkResourceModule& source = module ? *module : URkResource::GetCurrentModule();
    const RkEmbeddedResource* resource = type ? source.FindBinary(type, id) : nullptr;
    if (resource == nullptr)
        throw ELastError(kErrorResourceNameNotFound);
    if (resource->bytes == nullptr)
        ThrowOutOfMemory();
    m_module = &source;
    m_resource = resource;
    m_bytes = resource->bytes;
    return m_bytes;
}

uint32_t CRkResourceLock::GetSize() const noexcept { return m_resource ? m_resource->size : 0; }

void CRkResourceLock::Release() noexcept {
    m_module = nullptr;
    m_resource = nullptr;
    m_bytes = nullptr;
}

namespace UPrefs {
namespace {

TRkPtr<CRkPrefs>& LiveHolder() {
    static TRkPtr<CRkPrefs> holder;
    return holder;
}

TRkPtr<CRkPrefs>& ShapeDefaultHolder() {
    static TRkPtr<CRkPrefs> holder;
    return holder;
}

}  // namespace

CRkPrefs* GetLivePrefs() noexcept { return LiveHolder().Get(); }

CRkPrefs* GetShapeDefaultPrefs() noexcept { return ShapeDefaultHolder().Get(); }

void SetLivePrefs(TRkPtr<CRkPrefs> prefs) noexcept { LiveHolder() = std::move(prefs); }

void SetShapeDefaultPrefs(TRkPtr<CRkPrefs> prefs) noexcept { ShapeDefaultHolder() = std::move(prefs); }

bool GetLiveBool(const IRkObject* key, bool fallback) {
    const CRkPrefs* live = GetLivePrefs();
    return live ? live->GetBool(key) : fallback;
}

int32_t GetLiveLong(const IRkObject* key, int32_t fallback) {
    const CRkPrefs* live = GetLivePrefs();
    return live ? live->GetLong(key) : fallback;
}

double GetLiveDouble(const IRkObject* key, double fallback) {
    const CRkPrefs* live = GetLivePrefs();
    return live ? live->GetDouble(key) : fallback;
}

}  // namespace UPrefs
