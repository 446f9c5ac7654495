#pragma once

#include <cstdint>

// What an animation-authoring host offers an import: a module provider and
// the modules it hands out, each a plain C++ interface of fixed slot order.
// Handles are opaque 32-bit values; a frame or a group handle is a container
// of new objects. Texts are narrow, NUL-terminated (UTF-8 here). Every slot
// answers a 32-bit status, which the importer does not examine. Slots the
// importer never calls stand as placeholders so the others keep their
// positions. This header includes nothing of the library, so a host builds
// against it alone.

using CTIHandle = uint32_t;

// 4 bytes: red, green, blue, alpha.
struct CTindleColor {
    uint8_t red, green, blue, alpha;
};

// Up to eight stops: positions 0..255 and colours.
#pragma pack(push, 1)
struct CTindleGradient {
    uint8_t stopCount;
    uint8_t positions[8];
    CTindleColor colors[8];
};
#pragma pack(pop)
static_assert(sizeof(CTindleGradient) == 41, "the gradient record is 41 bytes");

// a, b, c, d in the host's fixed form (Math slot 14), tx, ty in twips.
struct CTindleMatrix {
    int32_t a, b, c, d, tx, ty;
};

// One cubic segment in twips: start anchor, its outgoing handle, the end's
// incoming handle, end anchor (x, y each).
struct CTindleSegment {
    int32_t points[8];
};

// A layer's properties; type 2 with the bytes 0 makes a mask layer.
struct CTindleLayerProperties {
    int32_t type;
    uint8_t flags[3];
};

struct CTindlePoint {
    int32_t x, y;
};

// Where the host stands: word 0 the current timeline, word 2 the current
// frame (a container).
struct CTindlePosition {
    CTIHandle timeline;
    uint32_t reserved;
    CTIHandle frame;
};

// The file a host asks about; the path is narrow text.
struct CTIFileSpec {
    const char* path;
};

class CTIModule {
protected:
    ~CTIModule() = default;
};

class CTIMovieModule : public CTIModule {
public:
    virtual int32_t GetPosition(CTindlePosition* position) = 0;  // 0

protected:
    ~CTIMovieModule() = default;
};

// Requested, never called.
class CTISceneModule : public CTIModule {
protected:
    ~CTISceneModule() = default;
};

class CTILayerModule : public CTIModule {
public:
    // Index 0 is the top layer.
    virtual int32_t GetLayerCount(uint16_t* count, CTIHandle timeline) = 0;               // 0
    virtual int32_t GetLayer(CTIHandle* layer, CTIHandle timeline, uint16_t index) = 0;  // 1
    virtual int32_t Unused2() { return 0; }
    virtual int32_t Unused3() { return 0; }
    virtual int32_t AddLayer(CTIHandle* layer, CTIHandle timeline, uint8_t placement) = 0;  // 4
    virtual int32_t SetLayerName(CTIHandle layer, const char* name) = 0;                   // 5
    virtual int32_t Unused6() { return 0; }
    virtual int32_t SetLayerProperties(CTIHandle layer, const CTindleLayerProperties* properties) = 0;  // 7
    // The mask layer masks the layer.
    virtual int32_t SetMaskLayer(CTIHandle maskLayer, CTIHandle layer) = 0;  // 8

protected:
    ~CTILayerModule() = default;
};

class CTIFrameModule : public CTIModule {
public:
    virtual int32_t GetFrameCount(uint16_t* count, CTIHandle layer) = 0;  // 0
    // One handle per keyframe span: the frames of a span answer the same.
    virtual int32_t GetFrame(CTIHandle* frame, CTIHandle layer, uint16_t index) = 0;  // 1
    virtual int32_t Unused2() { return 0; }
    // A new keyframe at the index (one is 1).
    virtual int32_t AddKeyframe(CTIHandle* frame, CTIHandle layer, uint16_t index, int32_t one) = 0;  // 3
    virtual int32_t SetFrameName(CTIHandle frame, const char* name) = 0;                               // 4

protected:
    ~CTIFrameModule() = default;
};

// Style objects the Shape module makes.
class CTIFillStyle {
public:
    virtual int32_t Unused0() { return 0; }
    virtual int32_t SetSolidColor(const CTindleColor* color) = 0;                                     // 1
    virtual int32_t SetLinearGradient(const CTindleGradient* gradient, const CTindleMatrix* matrix) = 0;  // 2
    virtual int32_t Unused3() { return 0; }
    virtual int32_t SetRadialGradient(const CTindleGradient* gradient, const CTindleMatrix* matrix) = 0;  // 4

protected:
    ~CTIFillStyle() = default;
};

class CTILineStyle {
public:
    virtual int32_t Unused0() { return 0; }
    // Called after the colour.
    virtual int32_t Apply() = 0;                                // 1
    virtual int32_t Unused2() { return 0; }
    virtual int32_t SetColor(const CTindleColor* color) = 0;   // 3
    virtual int32_t SetWidth(int32_t twips) = 0;               // 4

protected:
    ~CTILineStyle() = default;
};

class CTIEdgeList {
public:
    virtual int32_t Unused0() { return 0; }
    virtual int32_t Unused1() { return 0; }
    virtual int32_t Unused2() { return 0; }
    virtual int32_t Unused3() { return 0; }
    virtual int32_t AddSegment(const CTindleSegment* segment) = 0;  // 4

protected:
    ~CTIEdgeList() = default;
};

class CTIShapeModule : public CTIModule {
public:
    virtual int32_t NewLineStyle(CTILineStyle** style) = 0;   // 0
    virtual int32_t FreeLineStyle(CTILineStyle* style) = 0;   // 1
    virtual int32_t NewFillStyle(CTIFillStyle** style) = 0;   // 2
    virtual int32_t FreeFillStyle(CTIFillStyle* style) = 0;   // 3
    virtual int32_t Unused4() { return 0; }
    virtual int32_t Unused5() { return 0; }
    virtual int32_t NewEdgeList(CTIEdgeList** edges) = 0;     // 6
    virtual int32_t FreeEdgeList(CTIEdgeList* edges) = 0;     // 7
    virtual int32_t Unused8() { return 0; }
    virtual int32_t Unused9() { return 0; }
    virtual int32_t Unused10() { return 0; }
    virtual int32_t Unused11() { return 0; }
    virtual int32_t Unused12() { return 0; }
    virtual int32_t NewShape(CTIHandle* shape, CTIHandle container, int32_t zero) = 0;                  // 13
    virtual int32_t AddEdges(CTIHandle shape, CTIEdgeList* edges, CTILineStyle* lineStyle) = 0;       // 14
    // Completes the shape (one is 1).
    virtual int32_t CompleteShape(CTIHandle* shape, CTIFillStyle* fillStyle, int32_t one) = 0;        // 15
    virtual int32_t NewGroup(CTIHandle* group, CTIHandle container) = 0;                               // 16

protected:
    ~CTIShapeModule() = default;
};

// Attribute objects the Text module makes.
class CTITextAttributes {
public:
    virtual int32_t Unused0() { return 0; }
    virtual int32_t Reset(int32_t zero1, int32_t zero2) = 0;  // 1
    virtual int32_t Unused2() { return 0; }
    virtual int32_t Unused3() { return 0; }
    virtual int32_t SetDirection(uint8_t vertical, uint8_t leftToRight) = 0;  // 4

protected:
    ~CTITextAttributes() = default;
};

class CTIParagraphAttributes {
public:
    virtual int32_t Unused0() { return 0; }
    virtual int32_t AlignLeft() = 0;                  // 1
    virtual int32_t AlignCentre() = 0;                // 2
    virtual int32_t AlignRight() = 0;                 // 3
    virtual int32_t AlignJustified() = 0;             // 4
    virtual int32_t SetSpaceBefore(int32_t value) = 0;  // 5
    virtual int32_t SetSpaceAfter(int32_t value) = 0;   // 6
    virtual int32_t SetIndent(int32_t twips) = 0;       // 7
    virtual int32_t SetExtraLeading(int16_t twips) = 0;  // 8

protected:
    ~CTIParagraphAttributes() = default;
};

class CTICharacterAttributes {
public:
    virtual int32_t Unused0() { return 0; }
    virtual int32_t SetFontName(const char* name) = 0;          // 1
    virtual int32_t Unused2() { return 0; }
    virtual int32_t SetBold(uint8_t bold) = 0;                  // 3
    virtual int32_t SetItalic(uint8_t italic) = 0;              // 4
    virtual int32_t SetColor(const CTindleColor* color) = 0;    // 5
    virtual int32_t SetSize(int32_t twips) = 0;                 // 6
    virtual int32_t SetKerning(int16_t twips) = 0;              // 7
    virtual int32_t SetAutoKern(uint8_t autoKern) = 0;          // 8
    virtual int32_t Commit() = 0;                               // 9

protected:
    ~CTICharacterAttributes() = default;
};

class CTITextModule : public CTIModule {
public:
    virtual int32_t NewTextAttributes(CTITextAttributes** attributes) = 0;                 // 0
    virtual int32_t FreeTextAttributes(CTITextAttributes* attributes) = 0;                 // 1
    virtual int32_t NewParagraphAttributes(CTIParagraphAttributes** attributes) = 0;       // 2
    virtual int32_t FreeParagraphAttributes(CTIParagraphAttributes* attributes) = 0;       // 3
    virtual int32_t NewCharacterAttributes(CTICharacterAttributes** attributes) = 0;       // 4
    virtual int32_t FreeCharacterAttributes(CTICharacterAttributes* attributes) = 0;       // 5
    virtual int32_t NewTextItem(CTIHandle* item, CTIHandle container, CTITextAttributes* attributes) = 0;  // 6
    // Appends a run (zero is 0).
    virtual int32_t AppendRun(CTIHandle item, const char* text, int32_t byteLength, int32_t zero,
                              CTIParagraphAttributes* paragraph, CTICharacterAttributes* character) = 0;  // 7
    virtual int32_t BeginRuns(CTIHandle item, int32_t zero1, int32_t zero2, CTIParagraphAttributes* paragraph,
                              CTICharacterAttributes* character) = 0;  // 8
    virtual int32_t Unused9() { return 0; }
    virtual int32_t SetWidth(CTIHandle item, int32_t twips) = 0;                  // 10
    virtual int32_t SetHeight(CTIHandle item, int32_t twips) = 0;                 // 11
    virtual int32_t SetMatrix(CTIHandle item, const CTindleMatrix* matrix) = 0;   // 12

protected:
    ~CTITextModule() = default;
};

class CTILibraryModule : public CTIModule {
public:
    virtual int32_t NewFolder(CTIHandle* folder, const char* name, int32_t zero) = 0;               // 0
    virtual int32_t NewSymbol(CTIHandle* symbol, int32_t zero, int32_t kind, CTIHandle folder) = 0;  // 1
    virtual int32_t Unused2() { return 0; }
    // 0 when there is no such folder.
    virtual int32_t FindFolder(CTIHandle* folder, const char* name) = 0;  // 3

protected:
    ~CTILibraryModule() = default;
};

class CTIItemInstanceModule : public CTIModule {
public:
    virtual int32_t NewInstance(CTIHandle* instance, CTIHandle container, CTIHandle symbol) = 0;  // 0
    virtual int32_t SetMatrix(CTIHandle instance, const CTindleMatrix* matrix) = 0;               // 1
    // Red, green, blue, alpha percent, then their four offsets.
    virtual int32_t SetColorTransform(CTIHandle instance, const int16_t values[8]) = 0;  // 2

protected:
    ~CTIItemInstanceModule() = default;
};

class CTIMathModule : public CTIModule {
public:
    virtual int32_t SetIdentity(CTindleMatrix* matrix) = 0;                                    // 0
    virtual int32_t SetTranslation(CTindleMatrix* matrix, const CTindlePoint* point) = 0;      // 1
    virtual int32_t SetSkew(CTindleMatrix* matrix, int32_t fixedAngle) = 0;                    // 2
    virtual int32_t Unused3() { return 0; }
    virtual int32_t SetRotation(CTindleMatrix* matrix, int32_t fixedAngle) = 0;                // 4
    virtual int32_t SetScale(CTindleMatrix* matrix, int32_t sx, int32_t sy) = 0;               // 5
    virtual int32_t Unused6() { return 0; }
    virtual int32_t Unused7() { return 0; }
    virtual int32_t Unused8() { return 0; }
    virtual int32_t Unused9() { return 0; }
    virtual int32_t Multiply(const CTindleMatrix* a, const CTindleMatrix* b, CTindleMatrix* out) = 0;  // 10
    virtual int32_t Unused11() { return 0; }
    virtual int32_t Unused12() { return 0; }
    virtual int32_t Unused13() { return 0; }
    // The host's fixed form of a float.
    virtual int32_t ToFixed(float value) = 0;  // 14

protected:
    ~CTIMathModule() = default;
};

class CTIDialogModule : public CTIModule {
public:
    virtual int32_t BeginProgress(int32_t zero, uint16_t total, int32_t one) = 0;  // 0
    virtual int32_t Unused1() { return 0; }
    virtual int32_t StepProgress() = 0;                  // 2
    virtual int32_t EndProgress() = 0;                   // 3
    // Set to non-zero when the user cancelled.
    virtual int32_t PollCancel(uint8_t* cancelled) = 0;  // 4
    virtual int32_t Unused5() { return 0; }
    virtual int32_t GetParentWindow(uintptr_t* window) = 0;  // 6

protected:
    ~CTIDialogModule() = default;
};

class CTIBitmapModule : public CTIModule {
public:
    // Imports the file as one bitmap item (one is 1).
    virtual int32_t ImportFile(CTIHandle* item, CTIHandle container, const char* path, int32_t one) = 0;  // 0
    virtual int32_t Unused1() { return 0; }
    virtual int32_t Unused2() { return 0; }
    virtual int32_t NewBitmap(CTIHandle* bitmap, int32_t zero1, int32_t width, int32_t height, int32_t zero2) = 0;  // 3
    // The row's 4 x width bytes (blue, green, red, alpha a pixel).
    virtual int32_t GetRow(CTIHandle bitmap, int32_t row, uint8_t** bytes) = 0;  // 4
    virtual int32_t Unused5() { return 0; }
    virtual int32_t PlaceBitmap(CTIHandle* item, CTIHandle bitmap, CTIHandle container) = 0;  // 6
    virtual int32_t Unused7() { return 0; }
    virtual int32_t Unused8() { return 0; }
    virtual int32_t Unused9() { return 0; }
    virtual int32_t SetMatrix(CTIHandle item, const CTindleMatrix* matrix) = 0;  // 10

protected:
    ~CTIBitmapModule() = default;
};

class CTIUtilsModule : public CTIModule {
public:
    virtual int32_t Unused0() { return 0; }
    virtual int32_t Unused1() { return 0; }
    // Leaves value alone for a key the host does not know (or writes 0).
    virtual int32_t GetPreference(const char* section, const char* key, int32_t* value) = 0;  // 2
    virtual int32_t Unused3() { return 0; }
    virtual int32_t SetPreference(const char* section, const char* key, int32_t value) = 0;  // 4

protected:
    ~CTIUtilsModule() = default;
};

// Requested, never called.
class CTISoundModule : public CTIModule {
protected:
    ~CTISoundModule() = default;
};

// Slot 0: the module of that name and version through module; 0 when it came.
class CTIModuleProvider {
public:
    virtual int32_t GetModule(const char* name, uint32_t version, void** module) = 0;

protected:
    ~CTIModuleProvider() = default;
};

// The importer a host obtains through CTIGetImporterInterface, in slot order.
class CTIPlugInInterface {
public:
    // True when every module came.
    virtual bool Init(CTIModuleProvider* provider) = 0;
    // Only index 0 is known: "*.png" into filter (6 bytes), "PNG File" into
    // name (9 bytes), flag 0, and when *count is at least 4 the four codes
    // (count becomes 4, else 0). The host's buffers must be that large.
    virtual bool GetFileTypeInfo(uint32_t index, uint8_t* flag, char* filter, char* name, uint32_t* codes,
                                 uint32_t* count) = 0;
    virtual bool CanImport(const CTIFileSpec* file) = 0;
    // 0 done, 1 cancelled, 2 failed.
    virtual uint32_t ImportWithSettings(const CTIFileSpec* file, uint32_t noDialog) = 0;

protected:
    ~CTIPlugInInterface() = default;
};
