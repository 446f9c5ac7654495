#pragma once

#include <cstdint>

#include "framework/core/interned_string.h"
#include "framework/core/object.h"

// Told of progress by a long operation, as often as the operation likes; the
// receiver decides what to show and how often.
class IProgressCallback : public virtual IRkObject {
public:
    virtual void OnProgress() = 0;
};

// Progress of a long operation. At each step the operation calls CheckCancel
// and then SetPosition. Not reference-counted: a stack object or a member.
class CProgressIndicator {
public:
    CProgressIndicator(bool alwaysUpdate, int32_t minimum, int32_t maximum, int32_t current) noexcept;
    virtual ~CProgressIndicator() = default;

    // Shows the position; nothing in the library draws one.
    virtual void Update() {}
    // Throws EUserCanceled when an Escape key-down waits on the calling
    // thread's input, unless a mouse-down waits too. Nothing is removed, so
    // the Escape stays for the host's own loop.
    virtual void CheckCancel();
    virtual void SetAlwaysUpdate(bool alwaysUpdate) { m_alwaysUpdate = alwaysUpdate; }
    virtual bool GetAlwaysUpdate() const { return m_alwaysUpdate; }

    // A value outside minimum..maximum is ignored unless always-update is set;
    // otherwise stored, then Update.
    void SetPosition(int32_t value);
    int32_t GetPosition() const { return m_current; }
    // The span a long operation announces before its first step; the
    // position is left as it is.
    void SetRange(int32_t minimum, int32_t maximum) {
        m_minimum = minimum;
        m_maximum = maximum;
    }
    int32_t GetMinimum() const { return m_minimum; }
    int32_t GetMaximum() const { return m_maximum; }
    // A different maximum, or a different text (strings are interned, so
    // equal texts are one object), is stored and shown with Update; the same
    // one changes nothing.
    void SetMaximum(int32_t maximum);
    void SetText(TRkPtr<CRkString> text);
    const TRkPtr<CRkString>& GetText() const { return m_text; }

    CProgressIndicator(const CProgressIndicator&) = delete;
    CProgressIndicator& operator=(const CProgressIndicator&) = delete;

private:
    int32_t m_minimum;
    int32_t m_maximum;
    int32_t m_current;
    bool m_alwaysUpdate;
    bool m_escapeSeen = false;
    TRkPtr<CRkString> m_text;
};

// Shows the host's wait cursor from construction to destruction, also when
// an exception leaves the scope. Always updates.
class CRkWaitCursor final : public CProgressIndicator {
public:
    CRkWaitCursor();
    ~CRkWaitCursor() override;

    // Throws EUserCanceled on every call while an Escape key-down waits;
    // other keys and mouse input are ignored.
    void CheckCancel() override;

private:
    bool m_shown = false;
};
