#pragma once

#include <cstdint>

#include "framework/containers/dict.h"

class CRkResourceModule;
struct RkEmbeddedResource;

// The preference dictionary. Readers pass a key object of framework/
// pref_keys.h to a typed getter of CRkDict and get the getter's default for
// an absent key. Values merged from property lists are their texts, converted
// only when a getter reads them.
class CRkPrefs final : public CRkDict {
public:
    // Empty. Throws EOutOfMem.
    static TRkPtr<CRkPrefs> Create();

    // Merges a property-list file: its keys replace the current values, the
    // others stay. Shortcuts in the path are resolved. A failed load changes
    // nothing. With ignoreErrors, a missing file or a failure of the file
    // layer or the parser gives false instead of a throw; an allocation
    // failure throws either way. True when the file was merged.
    virtual bool LoadFromFile(const char16_t* path, bool ignoreErrors);

    // Writes the whole dictionary as a property list (every scalar as a
    // string), replacing the file of that name. The document goes to a new
    // temporary file in the same folder, which is renamed over the target
    // only when complete, so a failed save leaves the old file as it was.
    // A folder at the path is refused (kResultAccessDenied) and never
    // deleted; a symbolic link at the path is replaced, its target left
    // alone, except that a ".lnk" shortcut is resolved first, so the file it
    // names is the one replaced and the shortcut stays. Failures throw EZelErr.
    virtual void SaveToFile(const char16_t* path);

private:
    CRkPrefs() = default;
};

// The preferences of the embedded lists: "PREF" 1001, then 1002 (whose values
// win where both hold a key), from the current resource module. A missing
// list throws ELastError; a list without bytes EOutOfMem; a malformed list
// EInternalError.
TRkPtr<CRkPrefs> CreatePreferences();

// Parses the bytes as a property list and merges its dictionary into prefs;
// a document without one merges nothing. Throws as CPropertyListReader::Parse.
void MergePropertyListResource(const void* bytes, uint32_t size, CRkDict& prefs);

// The two dictionaries engine start-up publishes: the live preferences every
// subsystem reads, and the second one only the default-shape builders read.
// Null until published; readers treat a missing dictionary as one where every
// key is absent. The holders own their dictionaries until replaced or unload.
namespace UPrefs {
CRkPrefs* GetLivePrefs() noexcept;
CRkPrefs* GetShapeDefaultPrefs() noexcept;
void SetLivePrefs(TRkPtr<CRkPrefs> prefs) noexcept;
void SetShapeDefaultPrefs(TRkPtr<CRkPrefs> prefs) noexcept;
// A live boolean, or the fallback when nothing is published.
bool GetLiveBool(const IRkObject* key, bool fallback);
// A live integer, or the fallback when nothing is published.
int32_t GetLiveLong(const IRkObject* key, int32_t fallback);
// A live double, or the fallback when nothing is published.
double GetLiveDouble(const IRkObject* key, double fallback);
}  // namespace UPrefs

// Holds one module resource while it is read; the bytes belong to the
// module, so releasing only forgets them.
class CRkResourceLock {
public:
    CRkResourceLock() noexcept = default;
    CRkResourceLock(const CRkResourceLock&) = delete;
    CRkResourceLock& operator=(const CRkResourceLock&) = delete;

    // The resource's bytes; a null module means the current one. Not found
    // throws ELastError (1814, resource name not found); a resource without
    // bytes throws EOutOfMem.
    const void* Load(const CRkResourceModule* module, uint32_t id, const char16_t* type);
    // Bytes of the loaded resource; 0 when none is loaded.
    uint32_t GetSize() const noexcept;
    void Release() noexcept;

private:
    const CRkResourceModule* m_module = nullptr;      // not owned
    const RkEmbeddedResource* m_resource = nullptr;   // not owned
    const void* m_bytes = nullptr;
};
