/*
 * Forwards input polling and wait-cursor changes to one process-wide set of callbacks, kept in a
 * plain global without a lock.
 */
#include "platform/events.h"

namespace platform {

namespace {

UiHooks g_hooks;
int32_t g_waitCursorDepth = 0;

void ShowWaitCursor(int32_t delta) {
    // The count changes before the callback runs, so a hook that calls GetWaitCursorDepth sees the
    // new depth.
    g_waitCursorDepth += delta;
    if (g_hooks.showWaitCursor)
        g_hooks.showWaitCursor(delta, g_hooks.context);
}

}  // namespace

void SetUiHooks(const UiHooks& hooks) { g_hooks = hooks; }

UiHooks GetUiHooks() { return g_hooks; }

bool PeekPendingEvent(PendingEventKind kind, uint32_t* keyCode) {
    uint32_t code = 0;
    const bool pending = g_hooks.peekPendingEvent && g_hooks.peekPendingEvent(kind, &code, g_hooks.context);
    if (keyCode)
        *keyCode = pending ? code : 0;
    return pending;
}

void BeginWaitCursor() { ShowWaitCursor(+1); }

void EndWaitCursor() { ShowWaitCursor(-1); }

int32_t GetWaitCursorDepth() { return g_waitCursorDepth; }

}  // namespace platform
