/*
 * Tests progress indicators and wait cursors against a fake input queue and recorded cursor calls.
 * The code under test reaches the host through platform::UiHooks, so each test that needs a host
 * installs its own hooks and puts the saved ones back. CheckCancel asks the peek hook about
 * waiting input and throws EUserCanceled when an Escape key counts. The remaining tests cover
 * which positions, maximums and texts are stored, and how long a wait cursor stays shown.
 */
#include "framework/containers/progress.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "framework/core/errors.h"
#include "platform/events.h"

namespace {

// The input a test pretends is waiting on the thread's queue.
struct FakeQueue {
    bool leftDown = false;
    bool rightDown = false;
    std::optional<uint32_t> keyDown;
    int32_t peeks = 0;
};

// Answers from the FakeQueue that the fixture passes as context. Like a real peek it removes
// nothing, so an input stays waiting until the test clears it.
bool PeekFake(platform::PendingEventKind kind, uint32_t* keyCode, void* context) {
    auto& queue = *static_cast<FakeQueue*>(context);
    ++queue.peeks;
    switch (kind) {
    case platform::PendingEventKind::kLeftButtonDown:
        return queue.leftDown;
    case platform::PendingEventKind::kRightButtonDown:
        return queue.rightDown;
    case platform::PendingEventKind::kKeyDown:
        *keyCode = queue.keyDown.value_or(0);
        return queue.keyDown.has_value();
    }
    return false;
}

class ProgressTest : public ::testing::Test {
protected:
    // Keeps the hooks that were installed before, so TearDown can restore them. TearDown runs
    // before m_queue is destroyed, which means the installed context pointer never outlives the
    // queue.
    void SetUp() override {
        m_saved = platform::GetUiHooks();
        platform::UiHooks hooks;
        hooks.peekPendingEvent = PeekFake;
        hooks.context = &m_queue;
        platform::SetUiHooks(hooks);
    }
    void TearDown() override { platform::SetUiHooks(m_saved); }

    FakeQueue m_queue;
    platform::UiHooks m_saved;
};

// Whether the check throws EUserCanceled (any other exception fails).
bool Cancels(CProgressIndicator& indicator) {
    // Turns the exception into a result that a table can hold, and checks the error code on the
    // way. Other exception types pass through and fail the calling test.
    try {
        indicator.CheckCancel();
        return false;
    } catch (const EUserCanceled& error) {
        EXPECT_EQ(error.GetCode(), 0x80045208u);
        return true;
    }
}

using ProgressCancel = ProgressTest;

// A waiting click hides the Escape from a plain indicator but not from a wait cursor. In the row
// "left click before escape" the indicator returns normally while the wait cursor throws. A click
// alone cancels neither.
TEST_F(ProgressCancel, EscapeCancelsUnlessAClickWaitsFirst) {
    constexpr uint32_t kEscape = 27;
    constexpr uint32_t kLetterA = 65;
    const struct {
        const char* why;
        bool left, right;
        std::optional<uint32_t> key;
        bool progressCancels, waitCursorCancels;
    } kCases[] = {
        {"nothing waiting", false, false, std::nullopt, false, false},
        {"escape", false, false, kEscape, true, true},
        {"a letter", false, false, kLetterA, false, false},
        {"left click before escape", true, false, kEscape, false, true},
        {"right click before escape", false, true, kEscape, false, true},
        {"left click alone", true, false, std::nullopt, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        m_queue.leftDown = c.left;
        m_queue.rightDown = c.right;
        m_queue.keyDown = c.key;
        CProgressIndicator progress(false, 0, 100, 0);
        EXPECT_EQ(Cancels(progress), c.progressCancels);
        CRkWaitCursor waitCursor;
        EXPECT_EQ(Cancels(waitCursor), c.waitCursorCancels);
    }
}

TEST_F(ProgressCancel, AnEscapeLeftWaitingCancelsEveryCheck) {
    m_queue.keyDown = 27;
    CProgressIndicator progress(false, 0, 10, 0);
    CRkWaitCursor waitCursor;
    // Repeating the checks shows that CheckCancel does not use up the key. Otherwise the first
    // indicator would cancel and the second would find nothing.
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        EXPECT_TRUE(Cancels(progress));
        EXPECT_TRUE(Cancels(waitCursor));
    }
    m_queue.keyDown.reset();  // the host drained its queue
    EXPECT_FALSE(Cancels(progress));
    EXPECT_FALSE(Cancels(waitCursor));
}

TEST(ProgressWithoutHooks, NothingEverCancels) {
    const platform::UiHooks saved = platform::GetUiHooks();
    platform::SetUiHooks({});
    CProgressIndicator progress(false, 0, 1, 0);
    CRkWaitCursor waitCursor;
    EXPECT_NO_THROW(progress.CheckCancel());
    EXPECT_NO_THROW(waitCursor.CheckCancel());
    platform::SetUiHooks(saved);
}

// Counts the Update calls that follow stored positions.
class CCountingIndicator final : public CProgressIndicator {
public:
    using CProgressIndicator::CProgressIndicator;
    // Replaces the base method, so the count rises by one for each change the indicator wants
    // shown.
    void Update() override { ++m_updates; }
    int32_t m_updates = 0;
};

TEST(ProgressPosition, ValuesOutsideTheRangeNeedAlwaysUpdate) {
    constexpr struct { bool alwaysUpdate; int32_t value; bool stored; } kCases[] = {
        {false, 10, true}, {false, 20, true}, {false, 15, true},    {false, 21, false},
        {false, 9, false}, {true, 21, true},  {true, -500, true}, {true, 15, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.alwaysUpdate << " " << c.value);
        // The range is 10 to 20 with both ends included, and the position starts at 12. Without
        // always-update a value such as 21 is dropped, not clamped to 20: the position stays 12
        // and Update is not called. With always-update even -500 is stored.
        CCountingIndicator progress(c.alwaysUpdate, 10, 20, 12);
        progress.SetPosition(c.value);
        EXPECT_EQ(progress.GetPosition(), c.stored ? c.value : 12);
        EXPECT_EQ(progress.m_updates, c.stored ? 1 : 0);
    }
}

TEST(ProgressSetters, AChangedMaximumOrTextIsStoredAndShownTheSameOneIsNot) {
    CCountingIndicator progress(false, 0, 10, 0);
    // Passing the current maximum is no change, so no update follows.
    progress.SetMaximum(10);
    EXPECT_EQ(progress.m_updates, 0);
    progress.SetMaximum(40);
    EXPECT_EQ(progress.GetMaximum(), 40);
    EXPECT_EQ(progress.m_updates, 1);
    const TRkPtr<CRkString> text = CRkString::FromLiteral(u"Frame 2");
    progress.SetText(text);
    EXPECT_EQ(progress.GetText().Get(), text.Get());
    EXPECT_EQ(progress.m_updates, 2);
    // Equal texts are one interned string: nothing changes.
    progress.SetText(CRkString::FromLiteral(u"Frame 2"));
    EXPECT_EQ(progress.m_updates, 2);
    // Null differs from the stored text, so clearing the text counts as a change and is shown.
    progress.SetText(nullptr);
    EXPECT_EQ(progress.m_updates, 3);
}

TEST(ProgressPosition, AWaitCursorStoresEveryValue) {
    CRkWaitCursor waitCursor;
    EXPECT_TRUE(waitCursor.GetAlwaysUpdate());
    for (int32_t value : {5, -3, 1 << 30}) {
        waitCursor.SetPosition(value);
        EXPECT_EQ(waitCursor.GetPosition(), value);
    }
    // From here the range check applies again. It tests just the new value, so the stored 1 << 30
    // stays although it lies outside the range too.
    waitCursor.SetAlwaysUpdate(false);
    waitCursor.SetPosition(1);  // outside 0..0 now
    EXPECT_EQ(waitCursor.GetPosition(), 1 << 30);
}

std::vector<int32_t> g_cursorDeltas;

void RecordCursor(int32_t delta, void* /*context*/) { g_cursorDeltas.push_back(delta); }

TEST(WaitCursorLifetime, ShownFromConstructionToDestructionAlsoOnAThrow) {
    const platform::UiHooks saved = platform::GetUiHooks();
    platform::UiHooks hooks;
    hooks.showWaitCursor = RecordCursor;
    platform::SetUiHooks(hooks);
    g_cursorDeltas.clear();
    // Depths are measured from this starting value, so the test does not depend on the count being
    // zero.
    const int32_t depth = platform::GetWaitCursorDepth();
    {
        CRkWaitCursor outer;
        EXPECT_EQ(platform::GetWaitCursorDepth(), depth + 1);
        try {
            CRkWaitCursor inner;
            EXPECT_EQ(platform::GetWaitCursorDepth(), depth + 2);
            // Unwinding destroys the inner cursor before the handler runs, so the depth is already
            // back to one above the start after the catch.
            throw std::runtime_error("leaves the scope");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(platform::GetWaitCursorDepth(), depth + 1);
    }
    EXPECT_EQ(platform::GetWaitCursorDepth(), depth);
    // One call for each change, in order: outer shown, inner shown, inner gone, outer gone. The
    // deltas add up to 0, which leaves the host's count balanced.
    EXPECT_EQ(g_cursorDeltas, (std::vector<int32_t>{1, 1, -1, -1}));
    platform::SetUiHooks(saved);
}

}  // namespace
