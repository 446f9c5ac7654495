#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "framework/core/object.h"
#include "framework/streams/rk_stream.h"
#include "framework/files/zel_memory_streams.h"

// One binary resource compiled into the library: its type name, numeric id
// and bytes. The build generates the table from the files under resources/.
struct RkEmbeddedResource {
    const char16_t* type;
    uint32_t id;
    const unsigned char* bytes;
    uint32_t size;
};

// Defined by the generated source (see resources/resources.cmake).
namespace URkEmbedded {
extern const RkEmbeddedResource kResources[];
extern const size_t kResourceCount;
// The library's string table in its file form (UTF-8).
extern const unsigned char* const kStringTable;
extern const size_t kStringTableSize;
}  // namespace URkEmbedded

// A resource module: a string table (id -> UTF-16 text) and binary resources
// found by type and id. The library has its own; a host or a test can build
// another and make it current. Binary bytes are not copied and must outlive
// the module.
class CRkResourceModule {
public:
    CRkResourceModule() = default;
    CRkResourceModule(CRkResourceModule&&) = default;
    // Its entries point into their own storage: a copy would point into the
    // original's.
    CRkResourceModule(const CRkResourceModule&) = delete;
    CRkResourceModule& operator=(const CRkResourceModule&) = delete;

    // Replaces any text under the id. Throws EOutOfMem.
    void AddString(uint32_t id, std::u16string_view text);
    // Lines of "<id><tab><text>" in UTF-8; '#' starts a comment line, blank
    // lines are skipped, and in the text \r, \n, \t and \\ stand for CR, LF,
    // tab and a backslash. A malformed line throws EInternalError.
    void AddStringTable(std::string_view utf8);
    void AddBinary(std::u16string_view type, uint32_t id, const void* bytes, uint32_t size);

    // Null when the module has no such entry.
    const std::u16string* FindString(uint32_t id) const;
    // Types compare without regard to ASCII case, as resource names do.
    const RkEmbeddedResource* FindBinary(std::u16string_view type, uint32_t id) const;

private:
    struct CBinary {
        std::u16string type;           // the text resource.type points at
        RkEmbeddedResource resource;
    };

    std::map<uint32_t, std::u16string> m_strings;
    // A deque: entries never move, so streams may keep pointers to them.
    std::deque<CBinary> m_binaries;
};

// A host stream over one resource's bytes: a memory stream that keeps the
// resource it reads.
class CRkWinResourceInputStream final : public CRkZelMemInputStream {
public:
    static TZelPtr<CRkWinResourceInputStream> Create(const RkEmbeddedResource& resource);

private:
    explicit CRkWinResourceInputStream(const RkEmbeddedResource& resource) noexcept
        : CRkZelMemInputStream(resource.bytes, resource.size), m_resource(&resource) {}

    const RkEmbeddedResource* m_resource;  // not owned; lives as long as its module
};

namespace URkResource {

// The text of every string id without an entry.
inline constexpr char16_t kMissingString[] = u"RESOURCES NOT USED FOR ENGINE";
// Entries longer than this many units are cut.
constexpr size_t kMaxStringUnits = 1023;
constexpr uint32_t kPrdfId = 30000;

// The library's own module (built on first use from the embedded data).
const CRkResourceModule& GetLibraryModule();
// The current module: the library's own unless one was made current.
const CRkResourceModule& GetCurrentModule();
// Makes module current (null restores the library's own); returns the module
// that was current before, null when it was the library's own.
const CRkResourceModule* SetCurrentModule(const CRkResourceModule* module) noexcept;

// In every lookup a null module means the current one.
// The entry as a new string, or kMissingString when the id has none.
TRkPtr<CRkString> LoadString(const CRkResourceModule* module, uint32_t id);
// The same, but null when the id has no entry.
TRkPtr<CRkString> TryLoadString(const CRkResourceModule* module, uint32_t id);
// A host stream over the resource; a missing one throws EResourceNotFound, an
// empty one EOutOfMem.
TZelPtr<IZelStream> OpenResourceStream(const CRkResourceModule* module, uint32_t name, const char16_t* type);
// The template document "PRDF" 30000 as an input stream of format 0.
TRkPtr<CRkInputStream> OpenPrdfStream(const CRkResourceModule* module);

}  // namespace URkResource

// Makes a module current for a scope, restoring the previous one after.
class CRkResourceModuleScope {
public:
    explicit CRkResourceModuleScope(const CRkResourceModule& module) noexcept
        : m_previous(URkResource::SetCurrentModule(&module)) {}
    ~CRkResourceModuleScope() { URkResource::SetCurrentModule(m_previous); }
    CRkResourceModuleScope(const CRkResourceModuleScope&) = delete;
    CRkResourceModuleScope& operator=(const CRkResourceModuleScope&) = delete;

private:
    const CRkResourceModule* m_previous;
};
