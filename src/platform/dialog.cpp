/*
 * Runs a modal dialog to its end in one synchronous call, with no event loop. DialogBoxParam
 * builds a CDialog from the template, sends the initialisation, then lets the installed script, or
 * a single Enter, act as the user. Input changes a control's state first and then reaches the
 * procedure as a command, and the procedure answers by changing other controls or calling
 * EndDialog. A dialog still open after that gets Escape and finally a forced result of 0, so the
 * call returns once the procedure and script do.
 */
#include "platform/dialog.h"

#include <utility>

namespace platform {

namespace {

DialogScript& Script() {
    static DialogScript script;
    return script;
}

bool IsButton(DialogControlKind kind) { return kind != DialogControlKind::kStaticText; }

}  // namespace

// Keeps a reference to the template and pointers into its control array, so both must outlive the
// dialog. Controls start unchecked and enabled, in template order, which Click relies on to find
// radio groups.
CDialog::CDialog(const DialogTemplate& dialogTemplate, DialogProc proc, intptr_t parameter)
    : m_template(dialogTemplate), m_proc(proc), m_parameter(parameter) {
    m_controls.reserve(dialogTemplate.controlCount);
    for (size_t i = 0; i < dialogTemplate.controlCount; ++i)
        m_controls.push_back({&dialogTemplate.controls[i], false, true});
}

// With duplicate ids the first control in template order wins.
CDialog::ControlState* CDialog::Find(int32_t id) {
    for (ControlState& state : m_controls)
        if (state.control->id == id)
            return &state;
    return nullptr;
}

const CDialog::ControlState* CDialog::Find(int32_t id) const {
    return const_cast<CDialog*>(this)->Find(id);
}

void CDialog::Initialise() {
    if (m_proc)
        m_initAnswer = m_proc(*this, kMessageInitDialog, 0, m_parameter);
}

// A check id outside first..last still clears the whole range and answers true. With 10, 12 and
// 11, button 11 ends up checked and 10 and 12 unchecked.
bool CDialog::CheckRadioButton(int32_t first, int32_t last, int32_t check) {
    if (first > last)
        return false;
    bool any = false;
    for (ControlState& state : m_controls) {
        const int32_t id = state.control->id;
        if (id >= first && id <= last && IsButton(state.control->kind)) {
            state.checked = id == check;
            any = true;
        }
    }
    return any;
}

bool CDialog::CheckDlgButton(int32_t id, uint32_t state) {
    ControlState* control = Find(id);
    if (!control || !IsButton(control->control->kind))
        return false;
    // Any state other than kButtonUnchecked counts as checked.
    control->checked = state != kButtonUnchecked;
    return true;
}

uint32_t CDialog::IsDlgButtonChecked(int32_t id) const {
    const ControlState* control = Find(id);
    return control && control->checked ? kButtonChecked : kButtonUnchecked;
}

bool CDialog::EnableControl(int32_t id, bool enable) {
    ControlState* control = Find(id);
    if (!control)
        return false;
    control->enabled = enable;
    return true;
}

bool CDialog::IsEnabled(int32_t id) const {
    const ControlState* control = Find(id);
    return control && control->enabled;
}

bool CDialog::EndDialog(intptr_t result) {
    if (m_ended)
        return false;
    m_ended = true;
    m_result = result;
    return true;
}

void CDialog::Command(int32_t id) {
    if (m_proc)
        m_proc(*this, kMessageCommand, id, m_parameter);
}

bool CDialog::Click(int32_t id) {
    ControlState* control = m_ended ? nullptr : Find(id);
    if (!control || !control->enabled || !IsButton(control->control->kind))
        return false;
    if (control->control->kind == DialogControlKind::kAutoCheckBox) {
        control->checked = !control->checked;
    } else if (control->control->kind == DialogControlKind::kAutoRadioButton) {
        // The group runs from the last group start at or before the button
        // to the next group start.
        size_t index = size_t(control - m_controls.data());
        // With group starts at indexes 2 and 5, a click on 3 gives begin 2 and end 5. The forward
        // walk starts past the button, so its own groupStart flag cannot end its group.
        size_t begin = index;
        while (begin > 0 && !m_controls[begin].control->groupStart)
            --begin;
        size_t end = index + 1;
        while (end < m_controls.size() && !m_controls[end].control->groupStart)
            ++end;
        for (size_t i = begin; i < end; ++i)
            if (m_controls[i].control->kind == DialogControlKind::kAutoRadioButton)
                m_controls[i].checked = i == index;
    }
    // Sent last, so the procedure already reads the new check states.
    Command(id);
    return true;
}

bool CDialog::PressEnter() {
    for (const ControlState& state : m_controls)
        if (state.control->kind == DialogControlKind::kDefaultPushButton)
            return Click(state.control->id);
    return false;
}

// Skips Click, so a disabled Cancel button does not block it. True means the command was sent, not
// that the dialog ended.
bool CDialog::PressEscape() {
    if (m_ended)
        return false;
    Command(kIdCancel);
    return true;
}

DialogScript SetDialogScript(DialogScript script) { return std::exchange(Script(), std::move(script)); }

intptr_t DialogBoxParam(const DialogTemplate& dialogTemplate, uintptr_t /*parent*/, DialogProc proc,
                        intptr_t parameter) {
    CDialog dialog(dialogTemplate, proc, parameter);
    dialog.Initialise();
    // A copy: a script may install another while it runs.
    const DialogScript script = Script();
    // The procedure may already have ended the dialog during initialisation; the script is then
    // not run.
    if (!dialog.HasEnded()) {
        if (script)
            script(dialog);
        else
            dialog.PressEnter();
    }
    if (!dialog.HasEnded())
        dialog.PressEscape();
    // A procedure that ignores Cancel still ends here: nobody is left to
    // answer it.
    if (!dialog.HasEnded())
        dialog.EndDialog(0);
    return dialog.GetResult();
}

}  // namespace platform
