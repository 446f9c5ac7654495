#pragma once

#include <cstdint>

// What long operations ask of the host's user interface: whether input is
// waiting on the calling thread (so Escape can cancel), and a wait cursor.
// There is no window system here, so a host or a test installs callbacks; with
// none installed nothing is ever pending and the wait cursor is only counted.
// The hooks are process-wide; the callbacks run on the thread that polls, and
// a host answers for that thread's own queue.
namespace platform {

enum class PendingEventKind : uint8_t { kLeftButtonDown, kRightButtonDown, kKeyDown };

constexpr uint32_t kVirtualKeyEscape = 27;

struct UiHooks {
    // Whether an event of the kind is waiting, looked at without removing it.
    // For kKeyDown, *keyCode receives the virtual key of the first waiting
    // key-down. Null: nothing is ever pending.
    bool (*peekPendingEvent)(PendingEventKind kind, uint32_t* keyCode, void* context) = nullptr;
    // +1 begins a wait cursor, -1 ends one. Null: only the counter below.
    void (*showWaitCursor)(int32_t delta, void* context) = nullptr;
    void* context = nullptr;
};

// Replaces the installed hooks; a default-constructed UiHooks removes them.
void SetUiHooks(const UiHooks& hooks);
UiHooks GetUiHooks();

// False without a hook. keyCode may be null; it is set to 0 when nothing is
// pending.
bool PeekPendingEvent(PendingEventKind kind, uint32_t* keyCode);

// Always counted, then passed to the hook when one is installed.
void BeginWaitCursor();
void EndWaitCursor();
// Wait cursors begun and not yet ended.
int32_t GetWaitCursorDepth();

}  // namespace platform
