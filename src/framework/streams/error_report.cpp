/*
 * Turns error codes into message texts and collects the reports for a host that installed a
 * collector. A report passes the silent-code test, gets its message through the code table or from
 * the error itself, and lands in the collector's fixed array beside the caller's detail text. The
 * collector is one process-wide pointer; while it is null, Report does nothing.
 */
#include "framework/streams/error_report.h"

#include <iterator>
#include <utility>

#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"

namespace {

constexpr uint32_t kDefaultMessageId = 3094;
constexpr uint32_t kDefaultDetailId = 3022;
constexpr uint32_t kOwnMessageCode = 0x80041427;
constexpr uint32_t kDefaultReportCode = 0x80041417;
constexpr uint32_t kSilentCodes[] = {0, EUserCanceled::kCode, 0x800455F1};

struct MessagePair {
    uint32_t code;
    uint32_t id;
};

// Searched in order; 0x8004000D stands twice with the same id. The last four
// rows are Win32 numbers as ELastError carries them: file not found, not
// enough memory, a needed library file missing, disk full.
constexpr MessagePair kMessageTable[] = {
    {0x80041417, 3098}, {0x80041427, 3098}, {0x80040001, 3092}, {0x80041429, 3153}, {0x8004142F, 3092},
    {0x8004142A, 3155}, {0x8004142B, 3156}, {0x8004142C, 3157}, {0x80040002, 3091}, {0x80040003, 3094},
    {0x80040004, 3094}, {0x80040005, 3094}, {0x80040006, 3093}, {0x80040389, 3093}, {0x80040387, 3095},
    {0x80040388, 3096}, {0x80040384, 3097}, {0x80040007, 3094}, {0x80040008, 3094}, {0x80040009, 3094},
    {0x8004000A, 3094}, {0x8004000B, 3094}, {0x8004000C, 3094}, {0x8004000D, 3094}, {0x8004000E, 3094},
    {0x8004000F, 3094}, {0x80040010, 3094}, {0x8004000D, 3094}, {0x80040011, 3094}, {0x80040012, 3094},
    {0x80040013, 3094}, {0x80040014, 3094}, {0x80040015, 3094}, {0x80040016, 3094}, {0x80040017, 3094},
    {0x80004001, 3094}, {0x80041418, 3099}, {0x80041416, 3100}, {0x8004141D, 3101}, {0x8004141F, 3104},
    {0x80041420, 3105}, {0x80041421, 3106}, {0x800412C3, 3106}, {0x80041422, 3107}, {0x8004142D, 3108},
    {0x80041426, 3109}, {0x80041428, 3154}, {0x80040055, 3107}, {0x8004142E, 10046}, {0x80041430, 3164},
    {0x80041432, 3171}, {0x80041433, 3175}, {0x80041434, 3176}, {0x80041435, 3177}, {2, 3093},
    {8, 3091},          {1157, 3103},       {112, 3095},
};
// Fails the build when a row is added or lost without this count being changed too.
static_assert(std::size(kMessageTable) == 58);

TRkPtr<CRkErrorCollector> g_collector;

}  // namespace

TRkPtr<CRkErrorCollector> CRkErrorCollector::Create() { return RkAdopt(new (std::nothrow) CRkErrorCollector()); }

void CRkErrorCollector::Add(uint32_t kind, TRkPtr<CRkString> message, TRkPtr<CRkString> detail, uint8_t flag) {
    if (kind == 0 && !message)
        return;
    // Repeats are looked for before the capacity test, so a report already held is not counted as
    // dropped when the array is full.
    for (int32_t i = 0; i < m_count; ++i) {
        const Entry& held = m_entries[i];
        if (held.kind == kind && held.message == message && held.detail == detail)
            return;
    }
    if (m_count == kMaxEntries) {
        ++m_dropped;
        return;
    }
    // The texts are moved only here, after the loop has finished comparing them.
    Entry& entry = m_entries[m_count++];
    entry.kind = kind;
    entry.detail = std::move(detail);
    entry.message = std::move(message);
    entry.flag = flag;
}

// The reference points into the collector's own array, so Clear empties the entry behind it and a
// later Add can refill it.
const CRkErrorCollector::Entry& CRkErrorCollector::GetEntry(int32_t index) const {
    if (index < 0 || index >= m_count)
        throw EArrayIndexOutOfBounds();
    return m_entries[index];
}

void CRkErrorCollector::Clear() noexcept {
    // Assigning an empty Entry gives up the references to the texts; resetting the count alone
    // would hold them until the slot was reused.
    for (int32_t i = 0; i < m_count; ++i)
        m_entries[i] = Entry{};
    m_count = 0;
    m_dropped = 0;
}

namespace URkError {

uint32_t GetMessageId(uint32_t code) noexcept {
    // The first match wins: 0x80041418 gives 3099, while 5 has no row and falls through to 3094.
    for (const MessagePair& pair : kMessageTable)
        if (pair.code == code)
            return pair.id;
    return kDefaultMessageId;
}

bool IsSilentCode(uint32_t code) noexcept {
    for (const uint32_t silent : kSilentCodes)
        if (code == silent)
            return true;
    return false;
}

TRkPtr<CRkString> GetMessageForCode(uint32_t code) {
    if (code == 0)
        return nullptr;
    return URkResource::LoadString(nullptr, GetMessageId(code));
}

TRkPtr<CRkString> LoadDetailText(uint32_t id) {
    TRkPtr<CRkString> text = URkResource::TryLoadString(nullptr, id);
    return text ? text : URkResource::TryLoadString(nullptr, kDefaultDetailId);
}

// An error with the own-message code but no text of its own goes on to the table, which gives 3098
// for it.
TRkPtr<CRkString> GetMessageForError(const EZelErr& error) {
    if (error.GetCode() == kOwnMessageCode)
        if (TRkPtr<CRkString> own = error.GetInfo())
            return own;
    return GetMessageForCode(error.GetCode());
}

void Report(EZelErr error, TRkPtr<CRkString> detail) {
    // Tested before the message is looked up, so a dropped report loads no message text.
    if (IsSilentCode(error.GetCode()) || !g_collector)
        return;
    // Held across the call: Add cannot lose the collector it runs on.
    TRkPtr<CRkErrorCollector> collector = g_collector;
    collector->Add(0, GetMessageForError(error), std::move(detail), 1);
}

// The detail text is an argument, so it is loaded before Report decides whether to drop the error.
void ReportWithDetailId(EZelErr error, uint32_t detailId) { Report(std::move(error), LoadDetailText(detailId)); }

// The table maps this code to message 3098.
void ReportDefault() { ReportWithDetailId(EZelErr(kDefaultReportCode), kDefaultDetailId); }

TRkPtr<CRkErrorCollector> InstallCollector(TRkPtr<CRkErrorCollector> collector) noexcept {
    // The caller receives the reference to the previous collector and can install it again later.
    return std::exchange(g_collector, std::move(collector));
}

// The pointer is borrowed: it stays valid only while the collector is installed or held elsewhere.
CRkErrorCollector* GetCollector() noexcept { return g_collector.Get(); }

}  // namespace URkError
