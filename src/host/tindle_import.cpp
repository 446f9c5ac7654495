/*
 * Answers an animation host's calls: takes its modules, describes the PNG file type, tests whether
 * a file can be imported and runs an import. ImportWithSettings needs an Init that filled all
 * modules; it loads the preferences, tries the file as a layered document, then either imports one
 * flat bitmap or goes on, through the dialog unless noDialog is set, to the Import a derived class
 * supplies. Two process-wide structs carry the choices, stored ones as dialog control ids and
 * working ones as small numbers. Preferences are written back only after a layered import that
 * produced a document.
 */
#include "host/tindle_import.h"

#include <cstring>

#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/files/file.h"
#include "framework/streams/input_channel.h"
#include "framework/streams/rk_stream.h"
#include "host/larkspire_import.h"
#include "raster/compositing_tables.h"
#include "raster/tile_cache.h"

namespace {

constexpr uint16_t kFormatId = 0;
constexpr uint32_t kFileBufferBytes = 0x10000;
constexpr uint32_t kPngFileType = 0x504E4766;  // "PNGf"

struct ModuleRequest {
    const char* name;
    uint32_t version;
};

// The order matches the slots array in Init, which puts module i into slot i, so a module added or
// moved here has to be added or moved there too.
constexpr ModuleRequest kModules[13] = {
    {"CTIMovieModule", 0x10000},   {"CTISceneModule", 0x10000},        {"CTILayerModule", 0x10000},
    {"CTIFrameModule", 0x10000},   {"CTIShapeModule", 0x10000},        {"CTITextModule", 0x10000},
    {"CTILibraryModule", 0x10000}, {"CTIItemInstanceModule", 0x10000}, {"CTIMathModule", 0x10000},
    {"CTIDialogModule", 0x10000},  {"CTIBitmapModule", 0x10000},       {"CTIUtilsModule", 0x10000},
    {"CTISoundModule", 1},
};

const char* const kPreferenceKeys[4] = {"ImportStyle", "ObjectsStyle", "TextStyle", "StartFlat"};

// The dialog's radio groups: first and second button of each.
constexpr int32_t kGroups[3][2] = {{1011, 1012}, {1013, 1014}, {1015, 1016}};
// What the check box disables and enables, in this order.
constexpr int32_t kFlatDisables[9] = {1017, 1011, 1012, 1004, 1013, 1014, 1005, 1015, 1016};

using platform::DialogControlKind;
// The ids tie the layout to the dialog procedure: 1011 to 1016 are the radio buttons of kGroups,
// 1018 is kFlatCheckBox, and the texts 1017, 1004 and 1005 are disabled along with the buttons
// through kFlatDisables.
constexpr platform::DialogControlTemplate kSettingsControls[] = {
    {1, DialogControlKind::kDefaultPushButton, u"OK", 119, 112, 50, 14, false, true},
    {2, DialogControlKind::kPushButton, u"Cancel", 173, 112, 50, 14, false, true},
    {1017, DialogControlKind::kStaticText, u"File Structure:", 14, 13, 44, 8, true, false},
    {1004, DialogControlKind::kStaticText, u"Objects:", 30, 38, 27, 8, false, false},
    {1005, DialogControlKind::kStaticText, u"Text:", 40, 64, 17, 8, false, false},
    {1011, DialogControlKind::kAutoRadioButton, u"Import as movie clip and retain layers", 60, 13, 131, 10, true,
     true},
    {1012, DialogControlKind::kAutoRadioButton, u"Import into new layer in current scene", 60, 24, 133, 10, false,
     false},
    {1013, DialogControlKind::kAutoRadioButton, u"Rasterize if necessary to maintain appearance", 60, 38, 161, 10,
     true, true},
    {1014, DialogControlKind::kAutoRadioButton, u"Keep all paths editable", 60, 49, 87, 10, false, false},
    {1015, DialogControlKind::kAutoRadioButton, u"Rasterize if necessary to maintain appearance", 60, 64, 161, 10,
     true, true},
    {1016, DialogControlKind::kAutoRadioButton, u"Keep all text editable", 60, 75, 81, 10, false, false},
    {1018, DialogControlKind::kAutoCheckBox, u"Import as a single flattened bitmap", 60, 92, 123, 10, true, true},
};

constexpr platform::DialogTemplate kSettingsDialog = {
    TindlePNGPlugInInterface::kSettingsDialogId,
    u"Larkspire PNG Import Settings",
    u"MS Sans Serif",
    8,
    230,
    134,
    kSettingsControls,
    sizeof kSettingsControls / sizeof kSettingsControls[0],
};

void ResetPixelState() {
    CTile::ResetLruList();
    UCompositing::InitTables();
}

int32_t* StoredField(TindleStoredSettings& stored, int index) {
    switch (index) {
    case 0:
        return &stored.importStyle;
    case 1:
        return &stored.objectsStyle;
    case 2:
        return &stored.textStyle;
    default:
        return &stored.startFlat;
    }
}

// Takes 0 to 2, in the order of kGroups. The flat choice has no field of its own here: it is the
// value 3 in all three fields.
int32_t* WorkingField(TindleWorkingSettings& working, int index) {
    return index == 0 ? &working.importStyle : index == 1 ? &working.objectsStyle : &working.textStyle;
}

void SetFlat(TindleWorkingSettings& working) {
    working.importStyle = working.objectsStyle = working.textStyle = 3;
}

// Leaves out the check box 1018, OK and Cancel, so the flat choice can still be undone while the
// rest is disabled.
void EnableChoices(platform::CDialog& dialog, bool enable) {
    for (const int32_t id : kFlatDisables)
        dialog.EnableControl(id, enable);
}

// Linux paths are bytes; UTF-8 is what hosts pass.
TRkPtr<CRkString> PathText(const char* path) { return CRkString::FromUtf8(path); }

// Puts the working settings back when a flat import of a plain picture ends.
class CWorkingSettingsScope {
public:
    // Copies the settings at construction, so the scope has to exist before they are changed; the
    // destructor puts them back on a return and on an exception alike.
    explicit CWorkingSettingsScope(TindleWorkingSettings& working) : m_working(working), m_saved(working) {}
    ~CWorkingSettingsScope() { m_working = m_saved; }
    CWorkingSettingsScope(const CWorkingSettingsScope&) = delete;
    CWorkingSettingsScope& operator=(const CWorkingSettingsScope&) = delete;

private:
    TindleWorkingSettings& m_working;
    TindleWorkingSettings m_saved;
};

}  // namespace

TindleStoredSettings& TindlePNGPlugInInterface::GetStoredSettings() {
    static TindleStoredSettings stored;
    return stored;
}

TindleWorkingSettings& TindlePNGPlugInInterface::GetWorkingSettings() {
    static TindleWorkingSettings working;
    return working;
}

const platform::DialogTemplate& TindlePNGPlugInInterface::GetSettingsDialogTemplate() { return kSettingsDialog; }

bool TindlePNGPlugInInterface::HasModules() const {
    return m_movie && m_scene && m_layer && m_frame && m_shape && m_text && m_library && m_itemInstance && m_math &&
           m_dialog && m_bitmap && m_utils && m_sound;
}

// --- the host's four operations ------------------------------------------------

bool TindlePNGPlugInInterface::Init(CTIModuleProvider* provider) {
    if (provider == nullptr)
        return false;
    void** const slots[13] = {
        reinterpret_cast<void**>(&m_movie),  reinterpret_cast<void**>(&m_scene),
        reinterpret_cast<void**>(&m_layer),  reinterpret_cast<void**>(&m_frame),
        reinterpret_cast<void**>(&m_shape),  reinterpret_cast<void**>(&m_text),
        reinterpret_cast<void**>(&m_library), reinterpret_cast<void**>(&m_itemInstance),
        reinterpret_cast<void**>(&m_math),   reinterpret_cast<void**>(&m_dialog),
        reinterpret_cast<void**>(&m_bitmap), reinterpret_cast<void**>(&m_utils),
        reinterpret_cast<void**>(&m_sound),
    };
    // Modules of an earlier Init are forgotten: an import needs all thirteen
    // from this one.
    for (void** slot : slots)
        *slot = nullptr;
    try {
        for (int i = 0; i < 13; ++i) {
            void* module = nullptr;
            const int32_t status = provider->GetModule(kModules[i].name, kModules[i].version, &module);
            // A failure midway leaves the later slots null. If module 5 is refused, slots 0 to 4
            // are filled, but HasModules answers false and ImportWithSettings fails before it uses
            // them.
            if (status != 0)
                return false;
            *slots[i] = module;
        }
    } catch (...) {
        return false;
    }
    return true;
}

bool TindlePNGPlugInInterface::GetFileTypeInfo(uint32_t index, uint8_t* flag, char* filter, char* name,
                                               uint32_t* codes, uint32_t* count) {
    // Null buffers are refused before anything is written.
    if (count == nullptr || flag == nullptr || filter == nullptr || name == nullptr)
        return false;
    // The count comes in as the capacity of codes and goes out as the number written. A caller
    // asking with 3, or with null codes, still gets true and both strings, but a count of 0.
    const uint32_t asked = *count;
    *count = 0;
    if (index != 0)
        return false;
    // Both lengths include the terminating zero: 5 characters and 1 for the filter, 8 and 1 for
    // the name. The caller's buffers therefore need at least 6 and 9 bytes.
    std::memcpy(filter, "*.png", 6);
    std::memcpy(name, "PNG File", 9);
    *flag = 0;
    if (asked >= 4 && codes != nullptr) {
        *count = 4;
        for (uint32_t i = 0; i < 4; ++i)
            codes[i] = 0x10000001 + i;
    }
    return true;
}

bool TindlePNGPlugInInterface::ReadsAsLayered(const char16_t* path) {
    ResetPixelState();
    // Declared first and so destroyed last: the document and the channel are released before this
    // scope ends.
    const CRkStringPurgeScope purge;
    CStreamInputChannel channel(CRkInputStream::CreateFromFile(path, kFormatId, kFileBufferBytes));
    const TRkPtr<CDbDatabase> document = UAbImport::ReadImportDocument(channel, true);
    return document != nullptr;
}

bool TindlePNGPlugInInterface::CanImport(const CTIFileSpec* file) {
    if (file == nullptr || file->path == nullptr)
        return false;
    try {
        const TRkPtr<CRkString> path = PathText(file->path);
        const TRkPtr<CRkFile> object = CRkFile::CreateFromPath(path->GetText());
        if (object) {
            // The extension is compared in lower case and with its dot, so picture.PNG passes. A
            // match on extension or file type accepts the file without reading it as a document;
            // the trial read runs only when both fail, and a read that throws counts as no.
            const TRkPtr<CRkString> extension = object->GetExtension();
            if (extension && extension->ToLower()->View() == u".png")
                return true;
            if (object->GetFileType() == kPngFileType)
                return true;
        }
        return ReadsAsLayered(path->GetText());
    } catch (...) {
        return false;
    }
}

void TindlePNGPlugInInterface::ReadStoredSettings() {
    TindleStoredSettings& stored = GetStoredSettings();
    for (int i = 0; i < 4; ++i)
        m_utils->GetPreference(kPreferenceSection, kPreferenceKeys[i], StoredField(stored, i));
    // Zero is not a control id of the dialog, so in a style field it is taken as unset and becomes
    // the group's first button. For startFlat zero is valid, and there a value other than 0 and 1,
    // such as 7, becomes 0.
    if (stored.importStyle == 0)
        stored.importStyle = 1011;
    if (stored.objectsStyle == 0)
        stored.objectsStyle = 1013;
    if (stored.textStyle == 0)
        stored.textStyle = 1015;
    if (stored.startFlat != 0 && stored.startFlat != 1)
        stored.startFlat = 0;
}

void TindlePNGPlugInInterface::WriteStoredSettings() {
    TindleStoredSettings& stored = GetStoredSettings();
    for (int i = 0; i < 4; ++i)
        m_utils->SetPreference(kPreferenceSection, kPreferenceKeys[i], *StoredField(stored, i));
}

uint32_t TindlePNGPlugInInterface::ImportWithSettings(const CTIFileSpec* file, uint32_t noDialog) {
    if (file == nullptr || file->path == nullptr || !HasModules())
        return kResultFailed;
    try {
        ReadStoredSettings();
        const TRkPtr<CRkString> path = PathText(file->path);
        if (!ReadsAsLayered(path->GetText())) {  // resets the pixel state
            // A plain picture: one bitmap, for this import only.
            CWorkingSettingsScope restore(GetWorkingSettings());
            SetFlat(GetWorkingSettings());
            FillHostPosition();
            // Import finishes before the scope's destructor runs, so the whole import sees 3 in
            // the working fields. This path shows no dialog and writes no preferences.
            return Import(path->GetText(), file->path) ? kResultDone : kResultFailed;
        }
        if (noDialog == 0) {
            uint8_t confirmed = 0;
            if (!ShowSettingsDialog(&confirmed))
                return kResultCancelled;
        }
        FillHostPosition();
        // No document from a file that read as one is a failure, as a
        // raised one is: nothing is written back.
        if (!Import(path->GetText(), file->path))
            return kResultFailed;
        // Cancellation is asked about only after Import has returned true. A cancelled import
        // still writes the stored settings, and an exception while writing turns either result
        // into kResultFailed.
        const uint32_t result = IsCancelled() ? kResultCancelled : kResultDone;
        WriteStoredSettings();
        return result;
    } catch (...) {
        return kResultFailed;
    }
}

// --- the settings dialog --------------------------------------------------------

bool TindlePNGPlugInInterface::ShowSettingsDialog(uint8_t* confirmed) {
    uintptr_t parent = 0;
    m_dialog->GetParentWindow(&parent);
    // The dialog works on copies: only a confirmed dialog changes settings.
    TindleDialogSettings settings = {GetStoredSettings(), GetWorkingSettings()};
    // The procedure gets the address of the local copies, so they must outlive the dialog. The
    // result is the value given to EndDialog: 1 for OK, 0 for Cancel.
    const intptr_t result = platform::DialogBoxParam(kSettingsDialog, parent, ImportSettingsDialogProc,
                                                     reinterpret_cast<intptr_t>(&settings));
    const bool ok = result != 0;
    if (ok) {
        GetStoredSettings() = settings.stored;
        GetWorkingSettings() = settings.working;
    }
    if (confirmed)
        *confirmed = ok ? 1 : 0;
    return ok;
}

intptr_t TindlePNGPlugInInterface::ImportSettingsDialogProc(platform::CDialog& dialog, uint32_t message,
                                                            int32_t controlId, intptr_t parameter) {
    auto* settings = reinterpret_cast<TindleDialogSettings*>(parameter);
    if (settings == nullptr)
        return 0;
    TindleStoredSettings& stored = settings->stored;
    TindleWorkingSettings& working = settings->working;
    if (message == platform::kMessageInitDialog) {
        // The group number g doubles as the field index, which holds because the groups stand in
        // the order import, objects, text.
        for (int g = 0; g < 3; ++g)
            dialog.CheckRadioButton(kGroups[g][0], kGroups[g][1], *StoredField(stored, g));
        // The working copy is made flat here already, because OK with the box still checked skips
        // the radio buttons and takes the copy as it is.
        if (stored.startFlat == 1) {
            EnableChoices(dialog, false);
            dialog.CheckDlgButton(kFlatCheckBox, platform::kButtonChecked);
            SetFlat(working);
        }
        return 1;
    }
    if (message != platform::kMessageCommand)
        return 0;
    switch (controlId) {
    case kFlatCheckBox:
        if (dialog.IsDlgButtonChecked(kFlatCheckBox) == platform::kButtonChecked) {
            EnableChoices(dialog, false);
            SetFlat(working);
            stored.startFlat = 1;
        } else {
            EnableChoices(dialog, true);
            stored.startFlat = 0;
        }
        return 0;
    case platform::kIdOk:
        // A button's place in its group gives the working value and its id the stored one: with
        // 1014 checked, g and b are both 1, so objectsStyle becomes 2 in the working copy and 1014
        // in the stored one. This also replaces the 3s left behind when the box was checked and
        // then cleared. With the box checked, the stored radio choices stay as they were for a
        // later dialog.
        if (dialog.IsDlgButtonChecked(kFlatCheckBox) != platform::kButtonChecked) {
            for (int g = 0; g < 3; ++g) {
                for (int b = 0; b < 2; ++b) {
                    if (dialog.IsDlgButtonChecked(kGroups[g][b]) == platform::kButtonChecked) {
                        *WorkingField(working, g) = b + 1;
                        *StoredField(stored, g) = kGroups[g][b];
                        break;
                    }
                }
            }
        }
        dialog.EndDialog(1);
        return 1;
    case platform::kIdCancel:
        dialog.EndDialog(0);
        return 0;
    default:
        return 0;
    }
}
