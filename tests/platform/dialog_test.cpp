/*
 * Runs a small dialog without a screen: a script plays the user, Proc answers the messages, and a
 * Record keeps what arrived. Each test passes its Record's address as the dialog parameter, then
 * checks the result of DialogBoxParam and the list of messages. A script applies while its scope
 * object lives, so it has to be made before the dialog runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog.h"

// The dialog runner: control states a procedure drives, the user as a
// script, automatic radio groups and check boxes as Win32 keeps them.

namespace {

using platform::CDialog;
using platform::DialogControlKind;

// The first of the two flags starts a group: set on 11, 13 and 20, it splits the radio buttons
// into 11-12 and 13-14.
constexpr platform::DialogControlTemplate kControls[] = {
    {1, DialogControlKind::kDefaultPushButton, u"OK", 0, 0, 10, 10, false, true},
    {2, DialogControlKind::kPushButton, u"Cancel", 0, 0, 10, 10, false, true},
    {10, DialogControlKind::kStaticText, u"Label", 0, 0, 10, 10, true, false},
    {11, DialogControlKind::kAutoRadioButton, u"a", 0, 0, 10, 10, true, true},
    {12, DialogControlKind::kAutoRadioButton, u"b", 0, 0, 10, 10, false, false},
    {13, DialogControlKind::kAutoRadioButton, u"c", 0, 0, 10, 10, true, true},
    {14, DialogControlKind::kAutoRadioButton, u"d", 0, 0, 10, 10, false, false},
    {20, DialogControlKind::kAutoCheckBox, u"flag", 0, 0, 10, 10, true, true},
};
// The last 8 is the number of rows in kControls and has to change with them.
constexpr platform::DialogTemplate kTemplate = {42, u"Test", u"MS Sans Serif", 8, 100, 50, kControls, 8};

// Clearing one of the flags makes Proc log that button's command but leave the dialog open.
struct Record {
    std::vector<std::string> messages;
    bool endOnOk = true;
    bool endOnCancel = true;
};

// The parameter is the Record's address on every message, so the Record must outlive the dialog.
intptr_t Proc(CDialog& dialog, uint32_t message, int32_t id, intptr_t parameter) {
    auto* record = reinterpret_cast<Record*>(parameter);
    if (message == platform::kMessageInitDialog) {
        record->messages.push_back("init");
        dialog.CheckRadioButton(11, 12, 12);
        return 1;
    }
    record->messages.push_back("command " + std::to_string(id));
    // OK ends with 7 and Cancel with 0, so the result tells which way the dialog closed.
    if (id == 1 && record->endOnOk)
        dialog.EndDialog(7);
    if (id == 2 && record->endOnCancel)
        dialog.EndDialog(0);
    return 0;
}

}  // namespace

TEST(DialogRunner, WithoutAScriptTheUserPressesEnter) {
    Record record;
    EXPECT_EQ(platform::DialogBoxParam(kTemplate, 0, Proc, reinterpret_cast<intptr_t>(&record)), 7);
    EXPECT_EQ(record.messages, (std::vector<std::string>{"init", "command 1"}));
}

TEST(DialogRunner, RadioButtonsCheckWithinTheirGroupOnly) {
    Record record;
    std::vector<uint32_t> states;
    const platform::CDialogScriptScope script([&](CDialog& dialog) {
        // Each call adds five states, for 11, 12, 13, 14 and 20 in that order, so the list checked
        // below reads in rows of five.
        const auto snap = [&] {
            for (int id : {11, 12, 13, 14, 20})
                states.push_back(dialog.IsDlgButtonChecked(id));
        };
        snap();                         // the procedure checked 12
        EXPECT_TRUE(dialog.Click(13));  // the second group
        snap();
        EXPECT_TRUE(dialog.Click(11));  // back in the first
        snap();
        // Each click turns the box over, so three leave it checked; every one of them also sends a
        // command.
        EXPECT_TRUE(dialog.Click(20));
        EXPECT_TRUE(dialog.Click(20));
        EXPECT_TRUE(dialog.Click(20));
        snap();
        // A refused click sends no command: neither 10 nor 99 appears in the messages below.
        EXPECT_FALSE(dialog.Click(10));  // static text takes no click
        EXPECT_FALSE(dialog.Click(99));
        dialog.PressEscape();
    });
    EXPECT_EQ(platform::DialogBoxParam(kTemplate, 0, Proc, reinterpret_cast<intptr_t>(&record)), 0);
    EXPECT_EQ(states, (std::vector<uint32_t>{0, 1, 0, 0, 0, /**/ 0, 1, 1, 0, 0, /**/ 1, 0, 1, 0, 0,
                                             /**/ 1, 0, 1, 0, 1}));
    EXPECT_EQ(record.messages, (std::vector<std::string>{"init", "command 13", "command 11", "command 20",
                                                         "command 20", "command 20", "command 2"}));
}

TEST(DialogRunner, DisabledControlsAndEndedDialogsTakeNoInput) {
    Record record;
    const platform::CDialogScriptScope script([&](CDialog& dialog) {
        // Enter works through the default button, so disabling control 1 blocks both the key and
        // the click.
        EXPECT_TRUE(dialog.EnableControl(1, false));
        EXPECT_FALSE(dialog.PressEnter());
        EXPECT_FALSE(dialog.Click(1));
        EXPECT_TRUE(dialog.EnableControl(1, true));
        // Proc calls EndDialog(7) during this click, so the dialog has ended by the next line. The
        // later EndDialog(3) is refused, and the result stays 7.
        EXPECT_TRUE(dialog.Click(1));
        EXPECT_TRUE(dialog.HasEnded());
        EXPECT_FALSE(dialog.Click(2));
        EXPECT_FALSE(dialog.EndDialog(3));
    });
    EXPECT_EQ(platform::DialogBoxParam(kTemplate, 0, Proc, reinterpret_cast<intptr_t>(&record)), 7);
    EXPECT_EQ(record.messages, (std::vector<std::string>{"init", "command 1"}));
}

// A script that leaves the dialog open gets it closed as Escape closes it;
// a procedure that ignores even that still ends with 0.
TEST(DialogRunner, AnOpenDialogIsClosedWhenTheScriptEnds) {
    Record record;
    const platform::CDialogScriptScope script([](CDialog&) {});
    EXPECT_EQ(platform::DialogBoxParam(kTemplate, 0, Proc, reinterpret_cast<intptr_t>(&record)), 0);
    EXPECT_EQ(record.messages, (std::vector<std::string>{"init", "command 2"}));

    Record stubborn;
    // Proc now ignores command 2, which is sent only once all the same.
    stubborn.endOnCancel = false;
    EXPECT_EQ(platform::DialogBoxParam(kTemplate, 0, Proc, reinterpret_cast<intptr_t>(&stubborn)), 0);
    EXPECT_EQ(stubborn.messages, (std::vector<std::string>{"init", "command 2"}));
}

TEST(DialogRunner, TheScriptScopePutsThePreviousScriptBack) {
    int outer = 0;
    const platform::CDialogScriptScope first([&](CDialog& dialog) {
        ++outer;
        dialog.PressEnter();
    });
    {
        // Lives only to the end of this block; its Escape gives 0, where the outer script's Enter
        // gives 7.
        const platform::CDialogScriptScope second([](CDialog& dialog) { dialog.PressEscape(); });
        Record record;
        EXPECT_EQ(platform::DialogBoxParam(kTemplate, 0, Proc, reinterpret_cast<intptr_t>(&record)), 0);
    }
    Record record;
    EXPECT_EQ(platform::DialogBoxParam(kTemplate, 0, Proc, reinterpret_cast<intptr_t>(&record)), 7);
    // The outer script ran only for the second dialog, so the inner one had replaced it, not
    // joined it.
    EXPECT_EQ(outer, 1);
}
