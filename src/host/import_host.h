#pragma once

#include <cstddef>
#include <cstdint>

// What an illustration host implements so that an import can build its
// content: plain C++ interfaces of fixed slot order, and plain records passed
// by address, read by the host during the call only. The library keeps
// ownership of every record and never frees a host object; it calls
// ReleaseObject when it is done with one. This header includes nothing of the
// library, so a host can build against it alone.

// The host's placement matrix: x' = a x + c y + tx, y' = b x + d y + ty.
struct CAmbrelMatrix {
    double a, b, c, d, tx, ty;
};

// A colour, each channel 0..255.
struct CAmbrelColor {
    uint16_t red, green, blue, alpha;
};

// A host layer, or a page when the host asked for frames as pages; with
// unnamed 1 the name is left unset (and may be null).
struct CAmbrelLayer {
    const char16_t* name;
    uint8_t unnamed;
};

// The records below hold no pointers, so their layout is the same for every
// host: fields at fixed byte offsets, little-endian, padding bytes 0.

// A path point in host coordinates: the anchor, then the handle towards the
// previous point, then the one towards the next.
struct CAmbrelPoint {
    float anchorX, anchorY;
    float previousX, previousY;
    float nextX, nextY;
};

// A colour or transparency gradient. Fractions are of the object's bounds:
// start x from the left edge, start y from the bottom edge, the first length
// of the width, the second of the height. Angles in degrees.
struct CAmbrelGradient {
    static constexpr uint32_t kMaxStops = 32;
    // Host gradient types.
    static constexpr uint32_t kLinear = 1;
    static constexpr uint32_t kRadial = 2;
    static constexpr uint32_t kRectangular = 4;
    static constexpr uint32_t kBars = 17;
    static constexpr uint32_t kRipple = 18;
    static constexpr uint32_t kConical = 24;

    uint32_t stopCount;
    CAmbrelColor stopColors[kMaxStops];
    float stopPositions[kMaxStops];
    float startX, startY;
    float firstAngle, firstLength;
    float secondAngle, secondLength;
    // Ripple and bars; 0 for the other types.
    uint32_t repeatCount;
    uint32_t type;
};

// A drop shadow (drop 1) or an inner shadow (drop 0).
struct CAmbrelShadow {
    uint8_t drop;
    CAmbrelColor color;
    float distance;
    uint32_t opacity;  // percent
    float blur;
    uint32_t angle;
    uint8_t typeFlag;
};

struct CAmbrelBevel {
    CAmbrelColor color;
    float width;
    uint32_t contrast;
    uint32_t softness;
    uint32_t lightAngle;
    uint32_t bevelType;
    uint32_t slopeType;
    uint32_t buttonState;
};

// A glow (inner 0) or an inner glow (inner 1).
struct CAmbrelGlow {
    uint8_t inner;
    CAmbrelColor color;
    float width;
    uint32_t opacity;  // percent
    float softness;
    float startDistance;
};

// Kind 0 Gaussian blur, 1 blur or blur more.
struct CAmbrelBlur {
    uint8_t kind;
    uint32_t amount;
    float radius;
};

// Kind 1 sharpen or sharpen more, 0 unsharp mask.
struct CAmbrelSharpen {
    uint8_t kind;
    uint32_t amount;
    float radius;
    uint32_t threshold;
};

static_assert(sizeof(CAmbrelColor) == 8);
static_assert(sizeof(CAmbrelPoint) == 24);
static_assert(offsetof(CAmbrelGradient, stopColors) == 4 && offsetof(CAmbrelGradient, stopPositions) == 260);
static_assert(offsetof(CAmbrelGradient, startX) == 388 && offsetof(CAmbrelGradient, firstAngle) == 396);
static_assert(offsetof(CAmbrelGradient, secondLength) == 408 && offsetof(CAmbrelGradient, type) == 416);
static_assert(sizeof(CAmbrelGradient) == 420);
static_assert(offsetof(CAmbrelShadow, color) == 2 && offsetof(CAmbrelShadow, distance) == 12);
static_assert(offsetof(CAmbrelShadow, blur) == 20 && offsetof(CAmbrelShadow, typeFlag) == 28);
static_assert(sizeof(CAmbrelShadow) == 32);
static_assert(offsetof(CAmbrelBevel, width) == 8 && offsetof(CAmbrelBevel, buttonState) == 32);
static_assert(sizeof(CAmbrelBevel) == 36);
static_assert(offsetof(CAmbrelGlow, color) == 2 && offsetof(CAmbrelGlow, width) == 12);
static_assert(offsetof(CAmbrelGlow, startDistance) == 24 && sizeof(CAmbrelGlow) == 28);
static_assert(offsetof(CAmbrelBlur, amount) == 4 && sizeof(CAmbrelBlur) == 12);
static_assert(offsetof(CAmbrelSharpen, threshold) == 12 && sizeof(CAmbrelSharpen) == 16);


class IAbPath;

// A text for the host: every character, its laid-out size, where its box
// starts and how it is placed. The box edges are in document coordinates;
// the matrix is the host's. Pointers are valid during NewText only.
struct CAmbrelText {
    const char16_t* characters;  // all of them, NUL-terminated
    uint32_t count;
    float height;  // of the laid-out text
    float width;
    float boxLeft;
    float boxBottom;
    CAmbrelMatrix matrix;
    // The path the text follows (made for the text and not on the page), or
    // null.
    IAbPath* path;
    // Along the path: 0, 1, 2 or 3; 0 without a path.
    uint32_t placement;
};

// The style of one run of a text. A field that does not apply stays 0.
struct CAmbrelTextStyle {
    static constexpr uint16_t kBold = 1;
    static constexpr uint16_t kItalic = 2;

    const char* fontName;  // UTF-8, NUL-terminated, at most 2047 bytes
    uint16_t styleBits;
    CAmbrelColor color;
    CAmbrelColor strokeColor;  // set when hasStroke
    uint8_t hasStroke;
    double pointSize;
    double leading;
    uint32_t leadingMode;
    double kerning;
    double baselineShift;
    uint8_t underline;
    double spaceBefore;
    double spaceAfter;
    double indent;
    uint16_t alignment;  // 0 start, 1 centre, 2 end, 3 justified
    uint8_t reserved[18];
};

// A style run, handed to a text object's fourth slot: characters start ..
// start + length - 1 in the style.
struct CAmbrelTextRun {
    uint32_t start;
    uint32_t length;
    const CAmbrelTextStyle* style;
};

// A host object. The fourth slot depends on what the object is: a point of a
// path, a path of a compound path, a style run of a text.
class IAbElement {
public:
    virtual void SetGradientFill(const CAmbrelGradient* gradient) = 0;
    virtual void SetFillColor(const CAmbrelColor* color) = 0;
    virtual void SetStroke(float width, const CAmbrelColor* color, uint8_t flag) = 0;
    virtual void AddPart(const void* part) = 0;

protected:
    ~IAbElement() = default;
};

// A path object, as NewPath answers it.
class IAbPath : public IAbElement {
public:
    void AddPoint(const CAmbrelPoint* point) { AddPart(point); }

protected:
    ~IAbPath() = default;
};

// The fourth slot by what the object is: a compound path takes its paths
// (the IAbElement that NewPath answered), a path its points.
inline void AbAddPoint(IAbElement& path, const CAmbrelPoint& point) { path.AddPart(&point); }
inline void AbAddPath(IAbElement& compound, IAbElement& path) { compound.AddPart(&path); }
// A text object takes its style runs.
inline void AbAddTextRun(IAbElement& text, uint32_t start, uint32_t length, const CAmbrelTextStyle& style) {
    const CAmbrelTextRun run = {start, length, &style};
    text.AddPart(&run);
}

// The host's callback interface, in slot order. Content arrives after the
// page size and the layer or page it belongs to; per object: creation, its
// attribute and point calls, AddObject, ReleaseObject.
class IAbImportHost {
public:
    virtual IAbElement* NewPath(uint8_t closed) = 0;
    virtual IAbElement* NewCompoundPath() = 0;
    virtual IAbElement* NewRoundedRect(const float rect[4], const float radii[2], const CAmbrelMatrix* matrix) = 0;
    // Pixels 0xAARRGGBB, rows top down, 4 x width bytes each, valid during
    // the call only. Null when the host cannot take the image.
    virtual IAbElement* NewImage(const uint32_t* pixels, const float rect[4], const CAmbrelMatrix* matrix) = 0;
    virtual IAbElement* NewText(const CAmbrelText* text) = 0;
    virtual IAbElement* NewInstance(uint32_t symbol, const CAmbrelMatrix* matrix) = 0;
    virtual void SetShadow(IAbElement* object, const CAmbrelShadow* shadow) = 0;
    // Never called.
    virtual void Reserved() = 0;
    virtual void SetGlow(IAbElement* object, const CAmbrelGlow* glow) = 0;
    virtual void SetBlur(IAbElement* object, const CAmbrelBlur* blur) = 0;
    virtual void SetSharpen(IAbElement* object, const CAmbrelSharpen* sharpen) = 0;
    virtual void SetBevel(IAbElement* object, const CAmbrelBevel* bevel) = 0;
    // Percent 0..99.
    virtual void SetOpacity(IAbElement* object, const uint32_t* percent) = 0;
    virtual void SetTransparencyGradient(IAbElement* object, const CAmbrelGradient* gradient) = 0;
    // Objects added until CloseGroup go into the group.
    virtual IAbElement* OpenGroup(uint8_t clip) = 0;
    virtual void CloseGroup() = 0;
    // Objects added until CloseSymbol form the symbol.
    virtual uint32_t OpenSymbol(const char16_t* name) = 0;
    virtual void CloseSymbol() = 0;
    // Puts the object into the open group, symbol, layer or page.
    virtual void AddObject(IAbElement* object, uint32_t one) = 0;
    // In: the page size. Out, as the host leaves it: where the canvas's
    // bottom-left corner lands.
    virtual void SetPageSize(float pair[2]) = 0;
    virtual void NewLayer(const CAmbrelLayer* layer) = 0;
    virtual void ReleaseObject(IAbElement* object) = 0;
    // 1 after an element or image that failed, 2 after a document read that
    // failed.
    virtual void SetFailureFlag(uint32_t flag) = 0;

protected:
    ~IAbImportHost() = default;
};

// The text records hold pointers: natural alignment on a 64-bit host.
static_assert(sizeof(void*) != 8 || (offsetof(CAmbrelText, count) == 8 && offsetof(CAmbrelText, height) == 12 &&
                                     offsetof(CAmbrelText, boxBottom) == 24 && offsetof(CAmbrelText, matrix) == 32 &&
                                     offsetof(CAmbrelText, path) == 80 && offsetof(CAmbrelText, placement) == 88 &&
                                     sizeof(CAmbrelText) == 96));
static_assert(sizeof(void*) != 8 ||
              (offsetof(CAmbrelTextStyle, styleBits) == 8 && offsetof(CAmbrelTextStyle, color) == 10 &&
               offsetof(CAmbrelTextStyle, strokeColor) == 18 && offsetof(CAmbrelTextStyle, hasStroke) == 26 &&
               offsetof(CAmbrelTextStyle, pointSize) == 32 && offsetof(CAmbrelTextStyle, leadingMode) == 48 &&
               offsetof(CAmbrelTextStyle, kerning) == 56 && offsetof(CAmbrelTextStyle, underline) == 72 &&
               offsetof(CAmbrelTextStyle, spaceBefore) == 80 && offsetof(CAmbrelTextStyle, indent) == 96 &&
               offsetof(CAmbrelTextStyle, alignment) == 104 && sizeof(CAmbrelTextStyle) == 128));

// The options block a host passes with every import, 16 bytes.
struct AbImportOptions {
    // Non-zero: the page size is left alone, and in one-page mode the frame
    // number is the 0-based index of the one frame to import.
    uint8_t singleFrame;
    uint8_t reserved1;
    // One-page mode: 1 a host layer per document layer, 0 one host layer,
    // any other value none.
    uint8_t layersAsLayers;
    uint8_t keepPathsEditable;
    uint8_t keepTextEditable;
    uint8_t reserved5[3];
    // 0 one page, 1 a page per frame, anything else no page, layer or page
    // size calls.
    uint32_t frameMode;
    // 1-based frame to import, 0 all frames.
    uint32_t frameNumber;
};
static_assert(sizeof(AbImportOptions) == 16, "the options block is 16 bytes");

// The importer a host obtains through ABIGetImporterInterface. Results of
// the imports: 0 done, 2 failed (the host also learns of a failed read
// through SetFailureFlag(2)). Paths are NUL-terminated UTF-8 (or raw bytes),
// passed by the address of a pointer.
class ABIPlugInInterface {
public:
    virtual bool IsReady() = 0;
    virtual bool ProbeMemory(const void* data, uint32_t size, uint32_t* frameCount) = 0;
    virtual bool ProbeFile(const char* const* path, uint32_t* frameCount) = 0;
    virtual uint32_t ImportMemory(const void* data, uint32_t size, IAbImportHost* host,
                                  const AbImportOptions* options) = 0;
    virtual uint32_t ImportFile(const char* const* path, IAbImportHost* host, const AbImportOptions* options) = 0;
    virtual bool OpenFile(const char16_t* path) = 0;

protected:
    ~ABIPlugInInterface() = default;
};
