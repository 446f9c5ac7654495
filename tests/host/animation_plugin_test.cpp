/*
 * Drives the importer the way an animation host would: Init against a recording host, then probes,
 * the settings dialog and whole imports. Most tests loop over the cases of CAnimationModel, build
 * the input a case describes and compare the answers, the recorded host calls and the settings
 * with the values under the same key. The stored and working settings are reached through static
 * accessors and outlive any one importer, so the fixture resets them around each test. Dialogs are
 * worked by a script object that has to be in place before the call that opens them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/animation_fixtures.h"
#include "host/engine.h"
#include "host/recording_animation_host.h"
#include "host/tindle_import.h"
#include "platform/dialog.h"

// The animation-host importer's side of the host interface: modules, file
// types, the trial read, the settings dialog and the settings' round trip
// through the host's preferences. Expected values come from an independent
// model of the importer (data/animation_model) and from the rules by hand.

namespace {

const CAnimationModel& Model() { return CAnimationModel::Get(); }

// Writes through the references the accessors return, so the change is seen by every importer in
// the process, not just by the one under test.
void ResetSettings() {
    TindlePNGPlugInInterface::GetStoredSettings() = {};
    TindlePNGPlugInInterface::GetWorkingSettings() = {};
}

// The order of the values is that of the model's stored lists, so the result can be compared with
// Ints directly.
std::vector<int64_t> StoredNow() {
    const TindleStoredSettings& s = TindlePNGPlugInInterface::GetStoredSettings();
    return {s.importStyle, s.objectsStyle, s.textStyle, s.startFlat};
}

// Three values, not four: the working settings are compared without a startFlat.
std::vector<int64_t> WorkingNow() {
    const TindleWorkingSettings& w = TindlePNGPlugInInterface::GetWorkingSettings();
    return {w.importStyle, w.objectsStyle, w.textStyle};
}

// One layer "Back", one frame "one", no elements.
FixtureDocument SmallDocument() {
    FixtureDocument document;
    document.width = 16;
    document.height = 12;
    FixtureLayer layer;
    layer.name = u"Back";
    // The single default cel goes with the single name in the frame list below; a further frame
    // would need an entry in both.
    layer.cels.push_back(FixtureCel{});
    document.layers = {layer};
    document.extraBodyItems = FrameNames({u"one"});
    return document;
}

class AnimationPlugIn : public ::testing::Test {
protected:
    // GoogleTest builds the fixture before SetUp and destroys it after TearDown. The importer
    // member is therefore constructed before this test takes the engine and destroyed after it has
    // released it.
    void SetUp() override {
        UEngine::EnsureEngine();
        ResetSettings();
    }
    void TearDown() override {
        ResetSettings();
        UEngine::ReleaseEngine();
    }
    CTindleLarkspireImport importer;
    CTestFolder folder;
};

}  // namespace

TEST_F(AnimationPlugIn, InitAsksForTheThirteenModulesAndStopsAtTheFirstRefusal) {
    for (const std::string& key : Model().Cases("init")) {
        SCOPED_TRACE(key);
        CTindleLarkspireImport fresh;
        // Raw gives the JSON text with its quotes, hence the escaped ones here. This has to be
        // tested before Int is called, since std::stoll would throw on a text value.
        if (Model().Raw(key + "/refuse_index") == "\"null provider\"") {
            EXPECT_FALSE(fresh.Init(nullptr));
            EXPECT_FALSE(fresh.HasModules());
            continue;
        }
        CRecordingAnimationHost host;
        // Null in the model means that no module is refused. The -1 also never equals i below, so
        // each expected line then ends in 0.
        host.refuseModule = Model().IsNull(key + "/refuse_index") ? -1 : int(Model().Int(key + "/refuse_index"));
        EXPECT_EQ(fresh.Init(&host), Model().Bool(key + "/ok"));
        EXPECT_EQ(fresh.HasModules(), Model().Bool(key + "/ok"));
        std::vector<std::string> expected;
        for (int i = 0, n = Model().Count(key + "/requests"); i < n; ++i) {
            const std::string request = key + "/requests/" + std::to_string(i);
            // The model writes versions as hexadecimal text, and base 16 accepts it with or
            // without a leading 0x.
            const uint32_t version = uint32_t(std::stoul(Model().Str(request + "/1"), nullptr, 16));
            char line[96];
            // With refuse_index 2, requests 0 and 1 end in "-> 0" and request 2 in "-> 5".
            std::snprintf(line, sizeof line, "Provider.0('%s', 0x%X) -> %s", Model().Str(request + "/0").c_str(),
                          version, i == host.refuseModule ? "5" : "0");
            expected.push_back(line);
        }
        // Comparing whole lists checks the order of the requests too, and that none follows the
        // refused one.
        EXPECT_EQ(host.calls, expected);
    }
}

TEST_F(AnimationPlugIn, AnImportWithoutEveryModuleFailsWithoutCallingTheHost) {
    CRecordingAnimationHost host;
    // Counting from 0, this is the last of the thirteen modules: Init has been given the other
    // twelve and must still fail.
    host.refuseModule = 12;
    EXPECT_FALSE(importer.Init(&host));
    // Drops the requests made by Init, so that the check for no calls below covers the import
    // alone.
    host.calls.clear();
    const std::string path = WriteBytes(folder, "in.png", CLayeredDocumentWriter().File(SmallDocument()));
    const CTIFileSpec spec = {path.c_str()};
    EXPECT_EQ(importer.ImportWithSettings(&spec, 1), TindlePNGPlugInInterface::kResultFailed);
    EXPECT_TRUE(host.calls.empty());
    // An importer that never saw Init has to fail in the same way as one whose Init was refused.
    CTindleLarkspireImport never;
    EXPECT_EQ(never.ImportWithSettings(&spec, 1), TindlePNGPlugInInterface::kResultFailed);
}

TEST_F(AnimationPlugIn, FileTypeInfoKnowsOnlyIndexZero) {
    for (const std::string& key : Model().Cases("get_file_type_info")) {
        SCOPED_TRACE(key);
        const uint32_t index = uint32_t(Model().Int(key + "/index"));
        uint32_t count = uint32_t(Model().Int(key + "/count_in"));
        // The flag, the buffers and the codes start with filler values, so the checks can tell an
        // argument that was written from one left alone.
        uint8_t flag = 0x55;
        char filter[6];
        char name[9];
        // The fill leaves no terminator in either buffer, so reading them as strings below relies
        // on the call having written its own.
        std::memset(filter, 'x', sizeof filter);
        std::memset(name, 'x', sizeof name);
        uint32_t codes[4] = {7, 7, 7, 7};
        const bool nulls = Model().Bool(key + "/null_args");
        // The null cases drop the four outputs but still pass count, which is both read and
        // written: it goes in as count_in and is compared with count afterwards.
        const bool answer = importer.GetFileTypeInfo(index, nulls ? nullptr : &flag, nulls ? nullptr : filter,
                                                     nulls ? nullptr : name, nulls ? nullptr : codes, &count);
        EXPECT_EQ(answer, Model().Bool(key + "/ret"));
        EXPECT_EQ(count, uint32_t(Model().Int(key + "/count")));
        // A null filter in the model means that nothing may be written, so the fillers must still
        // be there.
        if (!Model().IsNull(key + "/filter")) {
            EXPECT_EQ(std::string(filter), Model().Str(key + "/filter"));
            EXPECT_EQ(std::string(name), Model().Str(key + "/name"));
            EXPECT_EQ(flag, 0);
        } else {
            EXPECT_EQ(flag, 0x55);
            EXPECT_EQ(filter[0], 'x');
        }
        if (!Model().IsNull(key + "/codes")) {
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(codes[i], uint32_t(std::stoul(Model().Str(key + "/codes/" + std::to_string(i)), nullptr, 16)));
        } else {
            EXPECT_EQ(codes[0], 7u);
        }
    }
}

TEST_F(AnimationPlugIn, CanImportByExtensionOrByATrialRead) {
    const std::vector<uint8_t> layered = CLayeredDocumentWriter().File(SmallDocument());
    const std::vector<uint8_t> plain = PlainPng();
    for (const std::string& key : Model().Cases("can_import")) {
        SCOPED_TRACE(key);
        // The case without a path stands for two inputs: no file spec at all, and a spec whose
        // path is null.
        if (Model().IsNull(key + "/path")) {
            EXPECT_FALSE(importer.CanImport(nullptr));
            const CTIFileSpec none = {nullptr};
            EXPECT_FALSE(importer.CanImport(&none));
            continue;
        }
        // A folder for each case, so that a file written for an earlier case cannot be found under
        // the same name by a later one.
        const CTestFolder own;
        const std::string name = Model().Str(key + "/path");
        const std::string kind = Model().Str(key + "/file");
        // For any kind other than layered or plain nothing is written, and the path names a file
        // that does not exist.
        std::string path = own.Child(name);
        if (kind == "layered")
            path = WriteBytes(own, name, layered);
        else if (kind == "plain")
            path = WriteBytes(own, name, plain);
        const CTIFileSpec spec = {path.c_str()};
        EXPECT_EQ(importer.CanImport(&spec), Model().Bool(key + "/answer")) << path;
    }
}

TEST_F(AnimationPlugIn, CanImportTurnsDownDamagedFilesWithoutThrowing) {
    std::vector<uint8_t> cut = CLayeredDocumentWriter().File(SmallDocument());
    cut.resize(cut.size() / 2);
    // Half a document, an empty file and the start of a GIF.
    const std::vector<uint8_t> cases[] = {cut, {}, {'G', 'I', 'F', '8', '9', 'a'}};
    for (const auto& bytes : cases) {
        // The name doc.bin gives no hint of a PNG, so the answer has to come from reading the
        // bytes. An exception that got out of CanImport would fail the test as well.
        const std::string path = WriteBytes(folder, "doc.bin", bytes);
        const CTIFileSpec spec = {path.c_str()};
        EXPECT_FALSE(importer.CanImport(&spec));
    }
}

// The dialog's procedure over the runner: each scripted click, then the
// checked and disabled controls and the settings it works on.
TEST_F(AnimationPlugIn, SettingsDialogFollowsTheModelsControlStates) {
    CRecordingAnimationHost host;
    ASSERT_TRUE(importer.Init(&host));
    for (const std::string& key : Model().Cases("dialog")) {
        if (key.back() != '1')
            continue;  // the model's unmended cases let a cancelled dialog change the settings
        SCOPED_TRACE(key);
        const std::vector<int64_t> storedIn = Model().Ints(key + "/stored_in");
        const std::vector<int64_t> workingIn = Model().Ints(key + "/working_in");
        TindlePNGPlugInInterface::GetStoredSettings() = {int32_t(storedIn[0]), int32_t(storedIn[1]),
                                                         int32_t(storedIn[2]), int32_t(storedIn[3])};
        TindlePNGPlugInInterface::GetWorkingSettings() = {int32_t(workingIn[0]), int32_t(workingIn[1]),
                                                          int32_t(workingIn[2])};
        struct Snapshot {
            std::vector<int64_t> checked, disabled, working, stored;
            std::string ended;
        };
        std::vector<Snapshot> seen;
        // Copies the state while the dialog is open, as it can no longer be asked once
        // ShowSettingsDialog has returned.
        const auto snap = [&](const platform::CDialog& dialog) {
            Snapshot s;
            const platform::DialogTemplate& t = dialog.GetTemplate();
            for (size_t i = 0; i < t.controlCount; ++i) {
                const int32_t id = t.controls[i].id;
                if (dialog.IsDlgButtonChecked(id) == platform::kButtonChecked)
                    s.checked.push_back(id);
                if (!dialog.IsEnabled(id))
                    s.disabled.push_back(id);
            }
            // The template does not list its controls by rising id, 1017 coming before 1004, so
            // the ids are sorted before they are compared.
            std::sort(s.checked.begin(), s.checked.end());
            std::sort(s.disabled.begin(), s.disabled.end());
            // Reads the settings through the dialog's own parameter, not through the static
            // accessors, which are checked after the dialog has closed.
            const auto* settings = reinterpret_cast<const TindleDialogSettings*>(dialog.GetParameter());
            s.working = {settings->working.importStyle, settings->working.objectsStyle,
                         settings->working.textStyle};
            s.stored = {settings->stored.importStyle, settings->stored.objectsStyle, settings->stored.textStyle,
                        settings->stored.startFlat};
            // Kept as text, "null" or the number, to match the raw JSON value in the trace.
            s.ended = dialog.HasEnded() ? std::to_string(dialog.GetResult()) : "null";
            seen.push_back(s);
        };
        const int events = Model().Count(key + "/script");
        const platform::CDialogScriptScope script([&](platform::CDialog& dialog) {
            // The first snapshot shows the dialog before any input. Three events thus give four
            // snapshots if the last one ends the dialog, and five if the closing Escape below is
            // needed.
            snap(dialog);
            for (int i = 0; i < events && !dialog.HasEnded(); ++i) {
                const std::string event = key + "/script/" + std::to_string(i);
                const std::string raw = Model().Raw(event);
                // A script entry is either a quoted key name or a bare number, which is the id of
                // the control to click.
                if (raw == "\"enter\"")
                    dialog.PressEnter();
                else if (raw == "\"escape\"")
                    dialog.PressEscape();
                else
                    dialog.Click(int32_t(Model().Int(event)));
                snap(dialog);
            }
            // Ends a dialog that the script leaves open. The model's trace counts this step too.
            if (!dialog.HasEnded()) {
                dialog.PressEscape();
                snap(dialog);
            }
        });
        // Neither 0 nor 1, so the check below shows that the call sets the value on confirming and
        // on cancelling alike.
        uint8_t confirmed = 9;
        EXPECT_EQ(importer.ShowSettingsDialog(&confirmed), Model().Bool(key + "/confirmed"));
        EXPECT_EQ(confirmed, Model().Bool(key + "/confirmed") ? 1 : 0);
        ASSERT_EQ(int(seen.size()), Model().Count(key + "/trace"));
        for (size_t i = 0; i < seen.size(); ++i) {
            const std::string step = key + "/trace/" + std::to_string(i);
            SCOPED_TRACE(step);
            EXPECT_EQ(seen[i].checked, Model().Ints(step + "/checked"));
            EXPECT_EQ(seen[i].disabled, Model().Ints(step + "/disabled"));
            EXPECT_EQ(seen[i].working, Model().Ints(step + "/working"));
            EXPECT_EQ(seen[i].stored, Model().Ints(step + "/stored"));
            EXPECT_EQ(seen[i].ended, Model().Raw(step + "/ended"));
        }
        EXPECT_EQ(StoredNow(), Model().Ints(key + "/stored_after"));
        EXPECT_EQ(WorkingNow(), Model().Ints(key + "/working_after"));
    }
}

TEST_F(AnimationPlugIn, TheDialogIsTheSettingsResource) {
    const platform::DialogTemplate& t = TindlePNGPlugInInterface::GetSettingsDialogTemplate();
    EXPECT_EQ(t.resourceId, 7331u);
    EXPECT_EQ(std::u16string(t.caption), u"Larkspire PNG Import Settings");
    EXPECT_EQ(t.width, 230);
    EXPECT_EQ(t.height, 134);
    const std::vector<int32_t> ids = {1, 2, 1017, 1004, 1005, 1011, 1012, 1013, 1014, 1015, 1016, 1018};
    // Stops the test on a different count, which also keeps the later use of controls[11] inside
    // the array.
    ASSERT_EQ(t.controlCount, ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(t.controls[i].id, ids[i]);
    EXPECT_EQ(std::u16string(t.controls[11].text), u"Import as a single flattened bitmap");
    EXPECT_EQ(t.controls[11].x, 60);
    EXPECT_EQ(t.controls[11].y, 92);
}

// Whole ImportWithSettings sequences on one importer against the model:
// every module call, the result, and the settings left behind.
TEST_F(AnimationPlugIn, ImportWithSettingsFollowsTheModel) {
    const std::vector<uint8_t> layered = CLayeredDocumentWriter().File(SmallDocument());
    const std::vector<uint8_t> plain = PlainPng();
    for (const std::string& key : Model().Cases("import_with_settings")) {
        // The last character of a key is its mend mark, and as in the dialog test only the cases
        // ending in 1 are run.
        if (key.back() != '1')
            continue;
        SCOPED_TRACE(key);
        bool representable = true;
        for (int i = 0, n = Model().Count(key + "/imports"); i < n; ++i) {
            const std::string kind = Model().Str(key + "/imports/" + std::to_string(i) + "/file");
            // A file that reads as a document when probed and fails, or gives
            // none, when imported cannot be made of one file's bytes.
            representable = representable && kind != "layered_fail" && kind != "layered_nodoc";
        }
        if (!representable)
            continue;
        // Settings are reset once for a case, not for each import, so a later import starts from
        // what the earlier ones left behind.
        ResetSettings();
        CTindleLarkspireImport fresh;
        CRecordingAnimationHost host;
        // A preference is set only if the case names it; the others stay absent from the host's
        // map.
        for (const std::string pref : {"ImportStyle", "ObjectsStyle", "TextStyle", "StartFlat"})
            if (Model().Has(key + "/host_prefs/" + pref))
                host.prefs[pref] = int32_t(Model().Int(key + "/host_prefs/" + pref));
        ASSERT_TRUE(fresh.Init(&host));
        for (int i = 0, n = Model().Count(key + "/imports"); i < n; ++i) {
            const std::string run = key + "/imports/" + std::to_string(i);
            SCOPED_TRACE(run);
            const std::string kind = Model().Str(run + "/file");
            std::string path = folder.Child("in.png");
            // An unreadable file is made by writing none, so the file of the previous run has to
            // go first.
            std::remove(path.c_str());
            if (kind == "plain")
                WriteBytes(folder, "in.png", plain);
            else if (kind != "unreadable")
                WriteBytes(folder, "in.png", layered);
            // The poll count runs on over the imports of a case, so the next poll is the present
            // count plus one: after 3 polls the cancel falls on the fourth.
            if (kind == "layered_cancel")
                host.cancelAtPoll = host.polls + 1;
            // Clears the calls of Init or of the run before, so the list holds this import alone.
            host.calls.clear();
            bool shown = false;
            const int events = Model().Count(run + "/script");
            const platform::CDialogScriptScope script([&](platform::CDialog& dialog) {
                // Set only if the importer really opens the dialog, which the check of
                // dialog_shown relies on.
                shown = true;
                for (int e = 0; e < events && !dialog.HasEnded(); ++e) {
                    const std::string raw = Model().Raw(run + "/script/" + std::to_string(e));
                    // These scripts may hold "enter" and control ids only. An "escape" would reach
                    // Int, and std::stoll would throw on it.
                    if (raw == "\"enter\"")
                        dialog.PressEnter();
                    else
                        dialog.Click(int32_t(Model().Int(run + "/script/" + std::to_string(e))));
                }
            });
            const CTIFileSpec spec = {path.c_str()};
            EXPECT_EQ(fresh.ImportWithSettings(&spec, uint32_t(Model().Int(run + "/no_dialog"))),
                      uint32_t(Model().Int(run + "/result")));
            // Ends the cancel request with this run, so that it cannot reach into the next import.
            host.cancelAtPoll = 0;
            std::vector<std::string> calls;
            // Works on a copy of each line, in which the full path in the test folder becomes the
            // bare in.png that the model writes.
            for (std::string line : host.calls) {
                const size_t at = line.find(path);
                if (at != std::string::npos)
                    line.replace(at, path.size(), "in.png");
                calls.push_back(line);
            }
            EXPECT_EQ(calls, Model().Strings(run + "/calls"));
            EXPECT_EQ(shown, Model().Bool(run + "/dialog_shown"));
            EXPECT_EQ(StoredNow(), Model().Ints(run + "/stored_after"));
            EXPECT_EQ(WorkingNow(), Model().Ints(run + "/working_after"));
        }
    }
}

TEST_F(AnimationPlugIn, NullArgumentsFail) {
    CRecordingAnimationHost host;
    // Init has to succeed here, so that the failures below come from the arguments and not from
    // missing modules.
    ASSERT_TRUE(importer.Init(&host));
    EXPECT_EQ(importer.ImportWithSettings(nullptr, 0), TindlePNGPlugInInterface::kResultFailed);
    const CTIFileSpec none = {nullptr};
    EXPECT_EQ(importer.ImportWithSettings(&none, 0), TindlePNGPlugInInterface::kResultFailed);
    uint32_t count = 4;
    EXPECT_FALSE(importer.GetFileTypeInfo(0, nullptr, nullptr, nullptr, nullptr, &count));
    EXPECT_FALSE(importer.GetFileTypeInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr));
    // The thirteen calls are the module requests of Init, so none of the four failing calls above
    // reached the host.
    EXPECT_TRUE(host.calls.size() == 13u);
}
