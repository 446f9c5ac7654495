#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Modal dialogs without a window system: a dialog is its template and the
// states of its controls (checked, enabled). The library's dialog procedure
// drives the states through the calls a Win32 procedure makes; the user is a
// script that clicks controls and presses keys, installed by a host or a test.
// With no script installed the user presses Enter at once, so a dialog never
// waits for anyone.
namespace platform {

enum class DialogControlKind : uint8_t {
    kPushButton,
    kDefaultPushButton,
    kStaticText,
    kAutoRadioButton,
    kAutoCheckBox,
};

// One control of a template, in dialog units.
struct DialogControlTemplate {
    int32_t id;
    DialogControlKind kind;
    const char16_t* text;
    int16_t x, y, width, height;
    bool groupStart;
    bool tabStop;
};

struct DialogTemplate {
    uint32_t resourceId;
    const char16_t* caption;
    const char16_t* fontName;
    int16_t pointSize;
    int16_t width, height;
    const DialogControlTemplate* controls;
    size_t controlCount;
};

constexpr uint32_t kMessageInitDialog = 0x0110;
constexpr uint32_t kMessageCommand = 0x0111;
constexpr int32_t kIdOk = 1;
constexpr int32_t kIdCancel = 2;
constexpr uint32_t kButtonUnchecked = 0;
constexpr uint32_t kButtonChecked = 1;

class CDialog;

// The procedure: kMessageInitDialog with the caller's parameter, then
// kMessageCommand with the control id for every click or key the user sends.
// Its answer to the initialisation is kept; the others are not read.
using DialogProc = intptr_t (*)(CDialog& dialog, uint32_t message, int32_t controlId, intptr_t parameter);

// A running dialog. Ids the template does not have are refused (false, or
// unchecked and disabled when asked).
class CDialog {
public:
    CDialog(const DialogTemplate& dialogTemplate, DialogProc proc, intptr_t parameter);

    // What a procedure calls.
    // Checks check and unchecks the other buttons of first..last.
    bool CheckRadioButton(int32_t first, int32_t last, int32_t check);
    bool CheckDlgButton(int32_t id, uint32_t state);
    uint32_t IsDlgButtonChecked(int32_t id) const;
    // GetDlgItem and EnableWindow in one.
    bool EnableControl(int32_t id, bool enable);
    // Only the first call counts; a dialog ended takes no further input.
    bool EndDialog(intptr_t result);

    // What the user does. A click on a disabled, unknown or static control,
    // or after the end, does nothing and answers false. An automatic radio
    // button checks itself and unchecks its group, a check box toggles; then
    // the procedure hears the command.
    bool Click(int32_t id);
    // The default push button, when there is an enabled one.
    bool PressEnter();
    // Cancel, as Escape sends it (whether or not a Cancel button exists).
    bool PressEscape();

    bool IsEnabled(int32_t id) const;
    bool HasEnded() const { return m_ended; }
    intptr_t GetResult() const { return m_result; }
    intptr_t GetInitAnswer() const { return m_initAnswer; }
    const DialogTemplate& GetTemplate() const { return m_template; }
    // What the caller gave DialogBoxParam for the procedure.
    intptr_t GetParameter() const { return m_parameter; }

    // Sends the initialisation; DialogBoxParam does it.
    void Initialise();

private:
    struct ControlState {
        const DialogControlTemplate* control;
        bool checked;
        bool enabled;
    };

    ControlState* Find(int32_t id);
    const ControlState* Find(int32_t id) const;
    void Command(int32_t id);

    const DialogTemplate& m_template;
    DialogProc m_proc;
    intptr_t m_parameter;
    std::vector<ControlState> m_controls;
    bool m_ended = false;
    intptr_t m_result = 0;
    intptr_t m_initAnswer = 0;
};

// The user of the modal dialogs: called once a dialog is initialised. It
// acts on the dialog until it ends; a dialog it leaves open is closed as
// Escape closes it.
using DialogScript = std::function<void(CDialog& dialog)>;

// Replaces the process-wide script; an empty one restores the default
// (Enter at once). Returns the script that was installed.
DialogScript SetDialogScript(DialogScript script);

// Runs the template as a modal dialog over the parent window (a host handle,
// only passed on) and answers the result given to EndDialog. A procedure or
// script that throws passes it on.
intptr_t DialogBoxParam(const DialogTemplate& dialogTemplate, uintptr_t parent, DialogProc proc,
                        intptr_t parameter);

// Installs a script for a scope, restoring the previous one after.
class CDialogScriptScope {
public:
    explicit CDialogScriptScope(DialogScript script) : m_previous(SetDialogScript(std::move(script))) {}
    ~CDialogScriptScope() { SetDialogScript(std::move(m_previous)); }
    CDialogScriptScope(const CDialogScriptScope&) = delete;
    CDialogScriptScope& operator=(const CDialogScriptScope&) = delete;

private:
    DialogScript m_previous;
};

}  // namespace platform
