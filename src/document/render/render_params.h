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

// Where an interrupted pass resumes: while pending, the marker (the last
// element drawn before the interruption); otherwise the last element drawn.
// Pending only while an element is held. One per pass, shared by every copy
// of the pass's record.
class CRenderResumeState final : public CRkObject {
public:
    static TRkPtr<CRenderResumeState> Create(TRkPtr<CDbElement> marker);

    TRkPtr<CDbElement> lastElement;
    uint8_t pending = 0;

    ~CRenderResumeState() override;

private:
    CRenderResumeState();
};

// The record that carries one render pass down the element tree, on the
// stack of whoever starts the pass. It holds a reference to each object it
// names, except the progress indicator, which it only borrows. Operations
// that need one changed field for a sub-pass copy the record and write that
// field directly. A copy shares the resume state of its source, so the
// marker met through any copy is met for the whole pass.
class CRenderParams {
public:
    // Frame index, shared-layer and use-own-image flags 0; resume is pending
    // when a resume element is given. Throws EOutOfMem when the resume state
    // cannot be made.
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
    // Resume not pending: true. Pending: false, and meeting the marker ends
    // the pending state (the marker was drawn before the interruption).
    bool ShouldRenderElement(const CDbElement* element);
    // The element becomes the last one drawn, unless resume is pending.
    void RecordRenderedElement(CDbElement* element);
    // The last element drawn (or the marker while pending); null for none.
    TRkPtr<CDbElement> GetLastRenderedElement() const { return m_resume->lastElement; }
    bool IsResumePending() const { return m_resume->pending != 0; }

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

private:
    // The last element and the resume-pending byte; never null.
    TRkPtr<CRenderResumeState> m_resume;

public:
    // The render key of the pass.
    int32_t frameIndex = 0;
    // Set while a cel of a layer that keeps one cel for all frames draws.
    uint8_t sharedLayer = 0;
    // Elements composite with blend mode 0 instead of their own.
    uint8_t forceNormalBlend;
    uint8_t useOwnImage = 0;
};
