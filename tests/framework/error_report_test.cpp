/*
 * Checks how error codes become message texts and how reports reach a collector. A code is mapped
 * to a string id, the id is looked up in the current resource module, and Report hands the text
 * with its detail to the installed collector. Both the module and the collector are shared state:
 * a scope object sets the first, and the ErrorReporting fixture swaps the second in and back out
 * around each of its tests.
 */
#include "framework/streams/error_report.h"

#include <string>

#include <gtest/gtest.h>

#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"

namespace {

// A collector installed for one test, removed afterwards.
class ErrorReporting : public testing::Test {
protected:
    // InstallCollector returns the collector it replaces, which is kept so that TearDown can put
    // it back. Without that, ErrorReportingOff, which requires that none is installed, would
    // depend on the order of the tests.
    void SetUp() override { m_previous = URkError::InstallCollector(m_collector); }
    void TearDown() override { URkError::InstallCollector(m_previous); }

    TRkPtr<CRkErrorCollector> m_collector = CRkErrorCollector::Create();
    TRkPtr<CRkErrorCollector> m_previous;
};

TEST(ErrorMessageIds, TableLookups) {
    // Plain system numbers and 0x8004.... codes go through the same lookup, so 2 and 0x80040006
    // both lead to 3093. A code with no entry of its own, such as 0x12345678, gets 3094.
    constexpr struct {
        uint32_t code, id;
    } kCases[] = {
        {2, 3093},           {8, 3091},           {1157, 3103},        {112, 3095},
        {0x80041429, 3153},  {0x8004000D, 3094},  {0x80041417, 3098},  {0x80041427, 3098},
        {0x80040001, 3092},  {0x80040006, 3093},  {0x80040389, 3093},  {0x80041422, 3107},
        {0x80040055, 3107},  {0x8004142E, 10046}, {0x80041435, 3177},  {0x800412C3, 3106},
        {0x80040002, 3091},  {0x12345678, 3094},  {0, 3094},           {0x80041412, 3094},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(URkError::GetMessageId(c.code), c.id) << std::hex << c.code;
    EXPECT_EQ(URkError::GetMessageId(ELastError(2).GetCode()), 3093u);
}

TEST(ErrorMessageIds, SilentCodes) {
    // Silence belongs to single codes, not to a range: 0x80045208, the code of EUserCanceled, is
    // silent, while 0x80041425, the code of EUserInterrupted, is not.
    constexpr struct {
        uint32_t code;
        bool silent;
    } kCases[] = {{0, true}, {0x80045208, true}, {0x800455F1, true}, {0x80041425, false}, {1, false}};
    for (const auto& c : kCases)
        EXPECT_EQ(URkError::IsSilentCode(c.code), c.silent) << std::hex << c.code;
}

TEST(ErrorMessageTexts, FromTheCurrentModule) {
    CRkResourceModule module;
    module.AddString(3093, u"The file could not be found.");
    module.AddString(3098, u"Something went wrong.");
    module.AddString(3022, u"While working.");
    // The strings are found through the current module, so the lookups below need this scope to be
    // alive.
    CRkResourceModuleScope scope(module);
    // Code 0 means no error and gives null, although GetMessageId maps it to 3094.
    EXPECT_FALSE(URkError::GetMessageForCode(0));
    EXPECT_EQ(URkError::GetMessageForCode(2)->View(), u"The file could not be found.");
    // An id without an entry gives the string table's placeholder.
    EXPECT_EQ(URkError::GetMessageForCode(0x80041429)->View(), URkResource::kMissingString);
    EXPECT_EQ(URkError::LoadDetailText(3093)->View(), u"The file could not be found.");
    // 4444 has no string here, so the general detail text, 3022, takes its place.
    EXPECT_EQ(URkError::LoadDetailText(4444)->View(), u"While working.");
    EXPECT_EQ(URkError::GetMessageForError(EZelErr(0x80041427, CRkString::FromText(u"own")))->View(), u"own");
    EXPECT_EQ(URkError::GetMessageForError(EZelErr(0x80041427))->View(), u"Something went wrong.");
    // Only 0x80041427 uses the error's own message.
    EXPECT_EQ(URkError::GetMessageForError(EZelErr(2, CRkString::FromText(u"own")))->View(),
              u"The file could not be found.");
}

TEST(ErrorMessageTexts, DetailFallsBackToNothing) {
    // With no module string for 4444 or for the fallback 3022 the result is null, not the
    // placeholder that a message lookup gives.
    EXPECT_FALSE(URkError::LoadDetailText(4444));
}

TEST_F(ErrorReporting, SilentErrorsRecordNothing) {
    // A detail text does not make a silent error worth recording.
    URkError::Report(EUserCanceled(), CRkString::FromText(u"detail"));
    URkError::Report(EZelErr(0x800455F1), CRkString::FromText(u"detail"));
    URkError::Report(EZelErr(0), nullptr);
    EXPECT_EQ(m_collector->GetCount(), 0);
}

TEST_F(ErrorReporting, RepeatsAreRecordedOnceAndTwentyAreKept) {
    URkError::Report(EOutOfMem(), CRkString::FromText(u"saving"));
    URkError::Report(EOutOfMem(), CRkString::FromText(u"saving"));
    EXPECT_EQ(m_collector->GetCount(), 1);
    // Each pass has a detail of a different length, so none counts as a repeat. The 24 new reports
    // and the one for "saving" make 25; 20 are kept and 5 are counted as dropped.
    for (int i = 1; i < 25; ++i)
        URkError::Report(EOutOfMem(), CRkString::FromText(u"step " + std::u16string(size_t(i), u'x')));
    EXPECT_EQ(m_collector->GetCount(), CRkErrorCollector::kMaxEntries);
    EXPECT_EQ(m_collector->GetDroppedCount(), 5);
    // The earliest entry survives, so a full collector turns away new reports and does not push
    // out old ones.
    const CRkErrorCollector::Entry& first = m_collector->GetEntry(0);
    EXPECT_EQ(first.kind, 0u);
    EXPECT_EQ(first.flag, 1);
    EXPECT_EQ(first.detail->View(), u"saving");
    // No module is set in this test, hence the placeholder as message.
    EXPECT_EQ(first.message->View(), URkResource::kMissingString);
    // With 20 entries the valid indexes are 0 to 19.
    EXPECT_THROW(m_collector->GetEntry(20), EArrayIndexOutOfBounds);
    m_collector->Clear();
    EXPECT_EQ(m_collector->GetCount(), 0);
}

TEST_F(ErrorReporting, DefaultReportUsesItsCodeAndDetail) {
    CRkResourceModule module;
    module.AddString(3098, u"Unexpected.");
    module.AddString(3022, u"While working.");
    CRkResourceModuleScope scope(module);
    // Takes message 3098 and detail 3022, both supplied by the module above.
    URkError::ReportDefault();
    URkError::ReportWithDetailId(EZelErr(0x80041427, CRkString::FromText(u"Disk on fire.")), 9999);
    // An assertion, because GetEntry below throws when the entries are not there.
    ASSERT_EQ(m_collector->GetCount(), 2);
    EXPECT_EQ(m_collector->GetEntry(0).message->View(), u"Unexpected.");
    EXPECT_EQ(m_collector->GetEntry(0).detail->View(), u"While working.");
    EXPECT_EQ(m_collector->GetEntry(1).message->View(), u"Disk on fire.");
}

TEST(ErrorReportingOff, NothingHappensWithoutACollector) {
    // The two reports below must simply return when there is nowhere to record them.
    ASSERT_EQ(URkError::GetCollector(), nullptr);
    URkError::Report(EOutOfMem(), CRkString::FromText(u"x"));
    URkError::ReportDefault();
    TRkPtr<CRkErrorCollector> collector = CRkErrorCollector::Create();
    // Kind 0 without a message is ignored, even with a detail; the same call with kind 3 is
    // recorded.
    collector->Add(0, nullptr, CRkString::FromText(u"d"), 1);
    EXPECT_EQ(collector->GetCount(), 0);
    collector->Add(3, nullptr, CRkString::FromText(u"d"), 1);
    EXPECT_EQ(collector->GetCount(), 1);
}

}  // namespace
