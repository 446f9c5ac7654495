#pragma once

#include <cstdint>
#include <vector>

#include "document/database.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"
#include "host/animation_host.h"
#include "host/tindle_translation.h"
#include "platform/dialog.h"

class CDbLayer;
class CRkString;


// The settings as the host's preferences keep them: the control ids of the
// dialog's choices (ImportStyle 1011 or 1012, ObjectsStyle 1013 or 1014,
// TextStyle 1015 or 1016) and StartFlat 0 or 1.
struct TindleStoredSettings {
    int32_t importStyle = 1011;
    int32_t objectsStyle = 1013;
    int32_t textStyle = 1015;
    int32_t startFlat = 0;
};

// The settings an import uses. Import: 1 a movie clip with layers, 2 a new
// layer in the current scene, 3 one flattened bitmap. Objects and text: 1
// rasterise where needed, 2 keep editable, 3 flat.
struct TindleWorkingSettings {
    int32_t importStyle = 1;
    int32_t objectsStyle = 1;
    int32_t textStyle = 1;
};

// What the settings dialog works on; the importer keeps it when the dialog
// is confirmed, so a cancelled dialog changes nothing.
struct TindleDialogSettings {
    TindleStoredSettings stored;
    TindleWorkingSettings working;
};

// The plug-in's side of the host interface: modules, file types, the trial
// read and the settings. None of the host's operations lets an exception out.
class TindlePNGPlugInInterface : public CTIPlugInInterface {
public:
    static constexpr uint32_t kResultDone = 0;
    static constexpr uint32_t kResultCancelled = 1;
    static constexpr uint32_t kResultFailed = 2;
    static constexpr uint32_t kSettingsDialogId = 7331;
    static constexpr int32_t kFlatCheckBox = 1018;

    bool Init(CTIModuleProvider* provider) override;
    bool GetFileTypeInfo(uint32_t index, uint8_t* flag, char* filter, char* name, uint32_t* codes,
                         uint32_t* count) override;
    bool CanImport(const CTIFileSpec* file) override;
    uint32_t ImportWithSettings(const CTIFileSpec* file, uint32_t noDialog) override;

    // Reads the document and brings it into the host. False when no document
    // came; a failed read or walk throws.
    virtual bool Import(const char16_t* path, const char* narrowPath) = 0;
    virtual bool IsCancelled() = 0;

    // The settings dialog over the host's parent window; confirmed (OK) is
    // written to the byte and answered.
    bool ShowSettingsDialog(uint8_t* confirmed);
    // The dialog's procedure; parameter is the TindleDialogSettings it works
    // on.
    static intptr_t ImportSettingsDialogProc(platform::CDialog& dialog, uint32_t message, int32_t controlId,
                                             intptr_t parameter);
    static const platform::DialogTemplate& GetSettingsDialogTemplate();

    // Process-wide; they live until unload.
    static TindleStoredSettings& GetStoredSettings();
    static TindleWorkingSettings& GetWorkingSettings();
    static constexpr const char* kPreferenceSection = "Tindle PNG Importer";

    // Whether every module came from the last Init.
    bool HasModules() const;
    // Where the host stands now (Movie slot 0), for the next Import.
    void FillHostPosition() { m_movie->GetPosition(&m_position); }

protected:
    ~TindlePNGPlugInInterface() = default;

    // Reads the four stored settings from the host, then mends what no
    // choice of the dialog gives.
    void ReadStoredSettings();
    void WriteStoredSettings();
    // Whether the file reads as a layered document (a probe); throws what
    // the read throws.
    static bool ReadsAsLayered(const char16_t* path);

    CTIMovieModule* m_movie = nullptr;
    CTISceneModule* m_scene = nullptr;
    CTILayerModule* m_layer = nullptr;
    CTIFrameModule* m_frame = nullptr;
    CTIShapeModule* m_shape = nullptr;
    CTITextModule* m_text = nullptr;
    CTILibraryModule* m_library = nullptr;
    CTIItemInstanceModule* m_itemInstance = nullptr;
    CTIMathModule* m_math = nullptr;
    CTIDialogModule* m_dialog = nullptr;
    CTIBitmapModule* m_bitmap = nullptr;
    CTIUtilsModule* m_utils = nullptr;
    CTISoundModule* m_sound = nullptr;
    // Movie slot 0 fills it before each import.
    CTindlePosition m_position = {0, 0, 0};
};

// The animation-host importer: reads a document and builds it in the host
// through its modules, frame by frame and layer by layer. One object lives in
// static storage.
class CTindleLarkspireImport final : public TindlePNGPlugInInterface, public ITindleObjectTranslator {
public:
    struct Position {
        CTIHandle container;
        int32_t frameIndex;
    };

    CTindleLarkspireImport() = default;
    CTindleLarkspireImport(const CTindleLarkspireImport&) = delete;
    CTindleLarkspireImport& operator=(const CTindleLarkspireImport&) = delete;
    ~CTindleLarkspireImport();

    bool Import(const char16_t* path, const char* narrowPath) override;
    bool IsCancelled() override { return m_cancelled != 0; }

    // The walk over the current document (which must be set).
    void WalkDocument();

    void PushPosition(CTIHandle container, int32_t frameIndex);
    void ReplacePosition(CTIHandle container);
    void PopPosition();
    // A new layer of the timeline named after the document layer, or the
    // import's own name when there is none.
    void AddSceneLayer(CTIHandle timeline, const CDbLayer* layer, CTIHandle* newLayer);
    void AddNamedKeyframe(CTIHandle layer, CTIHandle* frame, const CRkString* name, int32_t frameIndex);
    // The host layer for the document layer index (adding one above the
    // top when needed) and its keyframe at the index become current.
    void SelectLayerAndFrame(const CRkString* layerName, int32_t documentLayerIndex, const CRkString* frameName,
                             int32_t frameIndex, CTIHandle timeline);

    // Whether a multi-frame item whose record has the part index (a shared
    // cel's -1 counting as frame 0) and that lasts span frames is to be
    // translated again in the frame: after its start, before its end.
    static bool LastsInto(int32_t partIndex, int32_t span, int32_t frameIndex);

    // Document pixels to twips about the canvas origin, truncated.
    CTindlePoint ToTwips(float x, float y) const;

    // ITindleObjectTranslator. Paths and text as editable host objects come
    // with the element translation: until then they throw EInternalError.
    void TranslatePath(CDbPath& path, const CDbBrushParms* brush, uint32_t strokeColor, const CDbStdFillParms* fill,
                       IDbPathFillShape* fillHandles, uint32_t fillColor) override;
    void TranslateImage(CDbImage& image) override;
    void TranslateText(CDbText& text) override;
    void BeginGroup() override;
    void EndGroup() override;
    CTIHandle BeginSymbol(int32_t masterKind, bool mask) override;
    void EndSymbol() override;
    void PlaceInstance(CDbElement* element, CTIHandle symbol, uint8_t opacity) override;
    void PushLayer(CTIHandle timeline, uint8_t placement, uint8_t masked) override;
    int32_t GetCurrentFrame() override { return m_frameIndex; }
    void AddNamedLayerAtFrame(CTIHandle timeline, int32_t frameIndex) override;

    // For tests and the trace tool.
    const std::vector<Position>& GetPositionStack() const { return m_stack; }
    CTIHandle GetCurrentContainer() const { return m_container; }
    bool HoldsDocument() const { return m_document != nullptr; }
    void SetFrameIndex(int32_t frameIndex) { m_frameIndex = frameIndex; }

    static constexpr uint32_t kImportStringId = 1;   // "Larkspire PNG"
    static constexpr uint32_t kFolderStringId = 2;   // "Larkspire Objects"

private:
    std::vector<Position> m_stack;
    TRkPtr<CDbDatabase> m_document;
    CTIHandle m_folder = 0;
    uint8_t m_cancelled = 0;
    int32_t m_frameIndex = 0;
    CTIHandle m_container = 0;
    CTIHandle m_maskLayer = 0;
    FPoint m_origin = {0.0f, 0.0f};
};
