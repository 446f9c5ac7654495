#pragma once

#include <cstdint>

#include "framework/core/errors.h"
#include "framework/core/object.h"

class CRkString;

// Keeps up to 20 distinct error reports for the embedding application to
// show. Nothing in the library installs one; a host does (URkError below).
class CRkErrorCollector final : public CRkObject {
public:
    static constexpr int32_t kMaxEntries = 20;

    struct Entry {
        uint32_t kind = 0;
        TRkPtr<CRkString> detail;   // what was being done
        TRkPtr<CRkString> message;  // the error itself
        uint8_t flag = 0;
    };

    static TRkPtr<CRkErrorCollector> Create();

    // Records nothing for kind 0 without a message, for a report equal to one
    // already held (same kind, same message and detail objects), or when 20
    // are held; the last case is counted in GetDroppedCount.
    void Add(uint32_t kind, TRkPtr<CRkString> message, TRkPtr<CRkString> detail, uint8_t flag);

    int32_t GetCount() const noexcept { return m_count; }
    // Throws EArrayIndexOutOfBounds outside 0..GetCount()-1.
    const Entry& GetEntry(int32_t index) const;
    // Reports lost because the collector was full.
    int32_t GetDroppedCount() const noexcept { return m_dropped; }
    void Clear() noexcept;

private:
    CRkErrorCollector() = default;

    Entry m_entries[kMaxEntries];
    int32_t m_count = 0;
    int32_t m_dropped = 0;
};

// Turns errors into texts of the current resource module's string table.
namespace URkError {

// The message id of a result code from the 58-pair table; 3094 otherwise.
uint32_t GetMessageId(uint32_t code) noexcept;
// 0, user cancellation (0x80045208) and 0x800455f1 are not reported.
bool IsSilentCode(uint32_t code) noexcept;
// Null for 0; else the text of the code's message id (the string table's
// placeholder when the id has no entry).
TRkPtr<CRkString> GetMessageForCode(uint32_t code);
// The text of id, else of id 3022, else null.
TRkPtr<CRkString> LoadDetailText(uint32_t id);
// The error's own message for code 0x80041427 when it has one; else the
// code's message.
TRkPtr<CRkString> GetMessageForError(const EZelErr& error);

// Drops silent errors; otherwise hands the report to the installed collector
// (kind 0, flag 1), if any.
void Report(EZelErr error, TRkPtr<CRkString> detail);
void ReportWithDetailId(EZelErr error, uint32_t detailId);
// Code 0x80041417 with detail id 3022.
void ReportDefault();

// Installs the process-wide collector (null removes it); returns the one that
// was installed before.
TRkPtr<CRkErrorCollector> InstallCollector(TRkPtr<CRkErrorCollector> collector) noexcept;
CRkErrorCollector* GetCollector() noexcept;

}  // namespace URkError
