/*
 * Carries the settings of one render pass and tracks where an interrupted pass picks up again.
 * Copies made for sub-passes have their own fields but point to one CRenderResumeState, so
 * progress noted through one is seen by all. While resume is pending, ShouldRenderElement turns
 * elements away up to the marker; after that RecordRenderedElement keeps the last one drawn.
 */
#include "document/render/render_params.h"

#include <new>
#include <utility>

#include "document/element.h"
#include "framework/containers/progress.h"
#include "framework/core/errors.h"
#include "document/bitmap/image.h"
#include "raster/mask.h"

namespace URenderOptions {

bool IsPlainMode(const IRenderOptions* options) { return options != nullptr && options->GetMode() == 1; }

}  // namespace URenderOptions

CRenderResumeState::CRenderResumeState() = default;
CRenderResumeState::~CRenderResumeState() = default;

TRkPtr<CRenderResumeState> CRenderResumeState::Create(TRkPtr<CDbElement> marker) {
    TRkPtr<CRenderResumeState> state = RkAdopt(new (std::nothrow) CRenderResumeState());
    if (!state)
        ThrowOutOfMemory();
    // Read before the move, which gives marker away; a null marker means there is nothing to skip.
    state->pending = marker ? 1 : 0;
    state->lastElement = std::move(marker);
    return state;
}

CRenderParams::CRenderParams(const IRect& rect, TRkPtr<CDbImage> target, TRkPtr<CDbMask> clipMask,
                             TRkPtr<IRenderOptions> options, CProgressIndicator* progress,
                             uint8_t forceNormalBlend, TRkPtr<CDbElement> resumeElement,
                             uint8_t opacityOverrideSet, uint8_t opacityOverride)
    : rect(rect),
      target(std::move(target)),
      clipMask(std::move(clipMask)),
      options(std::move(options)),
      progress(progress),
      opacityOverride(opacityOverride),
      opacityOverrideSet(opacityOverrideSet),
      m_resume(CRenderResumeState::Create(std::move(resumeElement))),
      forceNormalBlend(forceNormalBlend) {}

CRenderParams::CRenderParams(const CRenderParams& source) = default;
CRenderParams& CRenderParams::operator=(const CRenderParams& source) = default;

CRenderParams::~CRenderParams() {
    // The shared state releases the last element once no copy holds it.
    m_resume.Reset();
    options.Reset();
    clipMask.Reset();
    target.Reset();
}

void CRenderParams::CheckCancel() const {
    if (progress)
        progress->CheckCancel();
}

// The marker itself is skipped too: with marker B and the order A, B, C, the answers are false,
// false, true. Elements must therefore come in the same order as in the interrupted pass.
bool CRenderParams::ShouldRenderElement(const CDbElement* element) {
    if (!m_resume->pending)
        return true;
    if (element != nullptr && element == m_resume->lastElement.Get())
        m_resume->pending = 0;
    return false;
}

void CRenderParams::RecordRenderedElement(CDbElement* element) {
    // While pending, lastElement is still the marker; overwriting it would leave
    // ShouldRenderElement waiting for the wrong element.
    if (!m_resume->pending)
        m_resume->lastElement = element;
}

IRect CRenderParams::GetClipRectIfSet() const { return useOwnImage ? rect : IRect{0, 0, 0, 0}; }
