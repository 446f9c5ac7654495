#pragma once

#include <cstdint>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CDbElement;
class CDbImage;
class CDbMask;
class CProgressIndicator;

// What a render pass is drawn with besides its target: the pick tolerance
// and the drawing mode (1 is the plain, outline-only mode).
class IRenderOptions : public virtual IRkObject {
public:
    virtual double GetPickTolerance() const = 0;
    virtual int32_t GetMode() const = 0;
};

namespace URenderOptions {
// False for null; else whether the mode is exactly 1.
bool IsPlainMode(const IRenderOptions* options);
}  // namespace URenderOptions

// The record that carries one render pass down the element tree, on the
// stack of whoever starts the pass. It holds a reference to each object it
// names, except the progress indicator, which it only borrows. Operations
// that need one changed field for a sub-pass copy the record and write that
// field directly.
class CRenderParams {
public:
    // Frame index, shared-layer and use-own-image flags 0; the resume flag
    // is set when a resume element is given.
    CRenderParams(const IRect& rect, TRkPtr<CDbImage> target, TRkPtr<CDbMask> clipMask,
                  TRkPtr<IRenderOptions> options, CProgressIndicator* progress, uint8_t forceNormalBlend,
                  TRkPtr<CDbElement> resumeElement, uint8_t opacityOverrideSet, uint8_t opacityOverride);
    CRenderParams(const CRenderParams& source);
    CRenderParams& operator=(const CRenderParams& source);
    ~CRenderParams();

    int32_t GetFrameIndex() const { return frameIndex; }
    void SetFrameIndex(int32_t index) { frameIndex = index; }
    void SetOpacityOverride(uint8_t opacity) {
        opacityOverride = opacity;
        opacityOverrideSet = 1;
    }
    // Asks the progress indicator, which may throw EUserCanceled or
    // EUserInterrupted; nothing without one.
    void CheckCancel() const;
    // False while an interrupted pass still looks for the element it
    // stopped after; meeting that element ends the search (and answers
    // false: it was drawn before). True otherwise. The resume state is this
    // record's own.
    bool ShouldRenderElement(const CDbElement* element);
    // Unless the search is on, the element becomes the last one drawn.
    void RecordRenderedElement(CDbElement* element);
    // The last element drawn, or the one searched for; null for none.
    TRkPtr<CDbElement> GetLastRenderedElement() const { return resumeElement; }
    // The target rectangle when the use-own-image flag is set, else
    // {0, 0, 0, 0}.
    IRect GetClipRectIfSet() const;

    // The part of the target being drawn; right and bottom exclusive.
    IRect rect;
    TRkPtr<CDbImage> target;
    // Extra coverage that multiplies every composite; null for none.
    TRkPtr<CDbMask> clipMask;
    TRkPtr<IRenderOptions> options;
    CProgressIndicator* progress;  // borrowed
    uint8_t opacityOverride;
    uint8_t opacityOverrideSet;
    // While resumePending: the element after which an interrupted pass
    // continues; otherwise the last element drawn.
    TRkPtr<CDbElement> resumeElement;
    // The render key of the pass.
    int32_t frameIndex = 0;
    // Set while a cel of a layer that keeps one cel for all frames draws.
    uint8_t sharedLayer = 0;
    uint8_t resumePending;
    // Elements composite with blend mode 0 instead of their own.
    uint8_t forceNormalBlend;
    uint8_t useOwnImage = 0;
};
