/*
 * Carries the settings and resume state of one render pass. ShouldRenderElement and
 * RecordRenderedElement share resumePending and resumeElement: while the flag is set, the element
 * is the one being searched for, and afterwards it is the last one drawn. A copied record takes
 * that state along, but later changes in the copy do not reach its source.
 */
#include "raster/render_params.h"

#include <utility>

#include "document/element.h"
#include "framework/containers/progress.h"
#include "raster/image.h"
#include "raster/mask.h"

namespace URenderOptions {

bool IsPlainMode(const IRenderOptions* options) { return options != nullptr && options->GetMode() == 1; }

}  // namespace URenderOptions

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
      resumeElement(std::move(resumeElement)),
      resumePending(this->resumeElement ? 1 : 0),
      forceNormalBlend(forceNormalBlend) {}

CRenderParams::CRenderParams(const CRenderParams& source) = default;
CRenderParams& CRenderParams::operator=(const CRenderParams& source) = default;

CRenderParams::~CRenderParams() {
    resumeElement.Reset();
    options.Reset();
    clipMask.Reset();
    target.Reset();
}

void CRenderParams::CheckCancel() const {
    if (progress)
        progress->CheckCancel();
}

bool CRenderParams::ShouldRenderElement(const CDbElement* element) {
    if (!resumePending)
        return true;
    // Only the flag is cleared, so the element stays stored as the last one drawn. Resuming after
    // B in the order A, B, C answers false, false, true.
    if (element == resumeElement.Get())
        resumePending = 0;
    return false;
}

void CRenderParams::RecordRenderedElement(CDbElement* element) {
    // During the search the stored element is still the one to find; overwriting it would lose the
    // resume point.
    if (!resumePending)
        resumeElement = element;
}

IRect CRenderParams::GetClipRectIfSet() const { return useOwnImage ? rect : IRect{0, 0, 0, 0}; }
