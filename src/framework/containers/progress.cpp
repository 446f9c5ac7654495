/*
 * Keeps the position, range and text of a long operation and lets the user break it off with
 * Escape. Setters store the new value first and then call Update, so an override of Update can
 * read it through the getters. Cancelling works by exception: CheckCancel peeks at the waiting
 * input and throws through the operation that called it.
 */
#include "framework/containers/progress.h"

#include <utility>

#include "framework/core/errors.h"
#include "platform/events.h"

namespace {

bool IsEscapePending() {
    uint32_t key = 0;
    return platform::PeekPendingEvent(platform::PendingEventKind::kKeyDown, &key) &&
           key == platform::kVirtualKeyEscape;
}

}  // namespace

CProgressIndicator::CProgressIndicator(bool alwaysUpdate, int32_t minimum, int32_t maximum,
                                       int32_t current) noexcept
    : m_minimum(minimum), m_maximum(maximum), m_current(current), m_alwaysUpdate(alwaysUpdate) {}

void CProgressIndicator::CheckCancel() {
    // A click waiting means the user is doing something else: do not cancel.
    if (platform::PeekPendingEvent(platform::PendingEventKind::kLeftButtonDown, nullptr) ||
        platform::PeekPendingEvent(platform::PendingEventKind::kRightButtonDown, nullptr))
        return;
    if (IsEscapePending())
        m_escapeSeen = true;
    if (m_escapeSeen) {
        // Cleared before the throw, so a later call cancels only if it finds an Escape waiting
        // itself.
        m_escapeSeen = false;
        throw EUserCanceled();
    }
}

void CProgressIndicator::SetPosition(int32_t value) {
    // Both ends are valid: with a range of 0 to 100, 100 is stored and 101 is dropped without an
    // Update.
    if (!m_alwaysUpdate && (value < m_minimum || value > m_maximum))
        return;
    m_current = value;
    Update();
}

void CProgressIndicator::SetMaximum(int32_t maximum) {
    if (maximum == m_maximum)
        return;
    m_maximum = maximum;
    Update();
}

void CProgressIndicator::SetText(TRkPtr<CRkString> text) {
    if (text.Get() == m_text.Get())
        return;
    m_text = std::move(text);
    Update();
}

// The empty range does not matter, since always-update lets SetPosition accept any value.
CRkWaitCursor::CRkWaitCursor() : CProgressIndicator(true, 0, 0, 0) {
    platform::BeginWaitCursor();
    m_shown = true;
}

CRkWaitCursor::~CRkWaitCursor() {
    if (m_shown)
        platform::EndWaitCursor();
}

void CRkWaitCursor::CheckCancel() {
    if (IsEscapePending())
        throw EUserCanceled();
}
