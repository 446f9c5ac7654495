/*
 * Checks how event polling and the wait cursor reach installed UI hooks, and that the two
 * millisecond clocks advance. The hook functions get a Seen through the context pointer and log
 * their calls there, so a test can compare what was passed on. Installed hooks outlast a test
 * body, so the fixture saves them first and puts them back afterwards.
 */
#include "platform/events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/tick_count.h"

namespace {

struct Seen {
    std::vector<platform::PendingEventKind> kinds;
    std::vector<int32_t> cursorDeltas;
};

// Logs each kind it is asked about, even those it declines. For a key-down it writes through
// keyCode without a null check, so the caller must supply storage.
bool PeekEscapeOnly(platform::PendingEventKind kind, uint32_t* keyCode, void* context) {
    static_cast<Seen*>(context)->kinds.push_back(kind);
    if (kind != platform::PendingEventKind::kKeyDown)
        return false;
    *keyCode = platform::kVirtualKeyEscape;
    return true;
}

void RecordCursor(int32_t delta, void* context) { static_cast<Seen*>(context)->cursorDeltas.push_back(delta); }

// Restores whatever hooks were installed before the test.
class UiHooksTest : public ::testing::Test {
protected:
    void SetUp() override { m_saved = platform::GetUiHooks(); }
    // By now a Seen local to the test body is destroyed, so leaving its hooks installed would keep
    // a dangling context.
    void TearDown() override { platform::SetUiHooks(m_saved); }
    platform::UiHooks m_saved;
};

using UiHooks = UiHooksTest;

TEST_F(UiHooks, WithoutHooksNothingIsPending) {
    platform::SetUiHooks({});
    // Starts nonzero so that the 0 below shows the call clears it.
    uint32_t key = 99;
    EXPECT_FALSE(platform::PeekPendingEvent(platform::PendingEventKind::kKeyDown, &key));
    EXPECT_EQ(key, 0u);
    EXPECT_FALSE(platform::PeekPendingEvent(platform::PendingEventKind::kLeftButtonDown, nullptr));
}

TEST_F(UiHooks, AnInstalledHookAnswersWithItsContext) {
    Seen seen;
    platform::UiHooks hooks;
    hooks.peekPendingEvent = PeekEscapeOnly;
    hooks.context = &seen;
    platform::SetUiHooks(hooks);
    uint32_t key = 0;
    EXPECT_FALSE(platform::PeekPendingEvent(platform::PendingEventKind::kRightButtonDown, &key));
    EXPECT_EQ(key, 0u);
    EXPECT_TRUE(platform::PeekPendingEvent(platform::PendingEventKind::kKeyDown, &key));
    EXPECT_EQ(key, platform::kVirtualKeyEscape);
    // The hook writes the key regardless, so this null pointer must not reach it.
    EXPECT_TRUE(platform::PeekPendingEvent(platform::PendingEventKind::kKeyDown, nullptr));
    EXPECT_EQ(seen.kinds, (std::vector<platform::PendingEventKind>{platform::PendingEventKind::kRightButtonDown,
                                                                     platform::PendingEventKind::kKeyDown,
                                                                     platform::PendingEventKind::kKeyDown}));
    platform::SetUiHooks({});
    EXPECT_FALSE(platform::PeekPendingEvent(platform::PendingEventKind::kKeyDown, &key));
}

TEST_F(UiHooks, TheWaitCursorIsCountedWithOrWithoutAHook) {
    platform::SetUiHooks({});
    const int32_t depth = platform::GetWaitCursorDepth();
    platform::BeginWaitCursor();
    EXPECT_EQ(platform::GetWaitCursorDepth(), depth + 1);
    Seen seen;
    platform::UiHooks hooks;
    hooks.showWaitCursor = RecordCursor;
    hooks.context = &seen;
    platform::SetUiHooks(hooks);
    // The first begin came before the hook, so the hook hears only 1, -1, -1 while the depth still
    // returns to its start.
    platform::BeginWaitCursor();
    platform::EndWaitCursor();
    platform::EndWaitCursor();
    EXPECT_EQ(platform::GetWaitCursorDepth(), depth);
    EXPECT_EQ(seen.cursorDeltas, (std::vector<int32_t>{1, -1, -1}));
}

TEST(TickCount, BothClocksAdvanceWithRealTime) {
    // The tick count is 32 bits wide and can wrap, but unsigned subtraction survives that: 10 -
    // 0xFFFFFFF6 is 20.
    const uint32_t tickBefore = platform::GetTickCount();
    const uint64_t sinceLoadBefore = platform::GetMillisecondsSinceLoad();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Whole milliseconds of a steady clock: 20 ms of sleep is at least 20.
    EXPECT_GE(uint32_t(platform::GetTickCount() - tickBefore), 20u);
    EXPECT_GE(platform::GetMillisecondsSinceLoad() - sinceLoadBefore, 20u);
}

}  // namespace
