#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/text_gdi.h"

// The Type 1 font manager: an outside client library that serves outlines
// of the fonts it manages. None is ever loaded (no library is opened by
// name): the manager in place is a stub that never initialises, so every
// glyph takes the FreeType route. Tests install a fake through
// SetFontManager to drive the manager's route.
namespace UFontManager {

// The manager's answers when it is absent.
constexpr int32_t kAbsent = -5;
constexpr int32_t kAbsentAlso = -6;
// The selection flag the outline route passes.
constexpr int32_t kSelectForOutline = 6;

// Outline callbacks: points 16.16 in font units (y up); context is the
// caller's. Each answers 1.
struct Callbacks {
    int32_t (*moveTo)(const platform::FixedPoint point[2], void* context);
    int32_t (*lineTo)(const platform::FixedPoint point[2], void* context);
    int32_t (*curveTo)(const platform::FixedPoint points[6], void* context);
    int32_t (*closePath)(void* context);
};

class IFontManager {
public:
    virtual ~IFontManager() = default;
    // Once; whether the manager can be used.
    virtual bool Initialise() = 0;
    // 1 when the font, selected into the DC, is served by the manager.
    virtual int32_t FontSelected(platform::HDc dc, platform::HFont font) = 0;
    // Selects the font into the DC for the manager; kAbsent when absent.
    virtual int32_t SelectObject(platform::HDc dc, platform::HFont font, int32_t flag) = 0;
    // Drives the callbacks for the glyph of code (a code-page code) under
    // the 2 × 2 matrix (16.16: m11, m12, m21, m22); kAbsent when absent, a
    // negative answer on failure.
    virtual int32_t GetOutline(platform::HDc dc, uint32_t code, const int32_t matrix[4], const Callbacks& callbacks,
                               void* context) = 0;
    virtual void Finish() = 0;
};

// The manager in use (the stub unless a test set another).
IFontManager& Active();
// Installs manager (null: the stub again), not owned, and forgets whether
// the previous one initialised; answers the previous one.
IFontManager* SetFontManager(IFontManager* manager);

// Initialises the manager in use on first call and remembers whether that
// succeeded.
bool IsReady();

// The operating system's platform id as the manager route sees it; tests
// stand in another (null: the platform's again).
using PlatformIdSource = int32_t (*)();
int32_t PlatformId();
PlatformIdSource SetPlatformIdSource(PlatformIdSource source);

}  // namespace UFontManager
