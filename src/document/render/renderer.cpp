/*
 * Redraws the out-of-date part of a canvas into an off-screen image and copies that image to the
 * caller. Changed areas gather in the draw context; a render runs one guarded pass over their
 * union and then copies whatever the image holds. The guard turns exceptions into the stopped,
 * failed and set-aside states, which the next invalidation clears. While it draws, the pass polls
 * for cancellation and announces its area through one static rectangle. An interrupted pass
 * records the element it reached, so the next one can go on from there instead of clearing the
 * area.
 */
#include "document/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "document/element.h"
#include "document/root_elem.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "framework/streams/error_report.h"
#include "platform/tick_count.h"
#include "raster/blend_modes.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "document/render/render_params.h"

namespace {

// One rectangle serves all renderers, so each announcement overwrites the one before it.
FRect& AnnouncedRect() {
    static FRect rect = {0.0f, 0.0f, 0.0f, 0.0f};
    return rect;
}

constexpr uint8_t kModeReplace = 1;

// What a pass polls between elements: the indicator given, then the
// renderer's progress announcement.
class CPassProgress final : public CProgressIndicator {
public:
    CPassProgress(CProgressIndicator& inner, IProgressCallback& callback)
        : CProgressIndicator(true, 0, 0, 0), m_inner(inner), m_callback(callback) {}
    // The inner poll goes first: when it throws, the pass ends without a further announcement.
    void CheckCancel() override {
        m_inner.CheckCancel();
        m_callback.OnProgress();
    }

private:
    CProgressIndicator& m_inner;
    IProgressCallback& m_callback;
};

}  // namespace

namespace UOnionSkin {

void GetOpacities(uint8_t* before, uint8_t* after) {
    const CRkPrefs* prefs = UPrefs::GetLivePrefs();
    if (before)
        *before = UMath::PercentToByte(prefs ? prefs->GetLong(PrefKey(kPrefOnionSkin_BeforeOpacity)) : 0);
    if (after)
        *after = UMath::PercentToByte(prefs ? prefs->GetLong(PrefKey(kPrefOnionSkin_AfterOpacity)) : 0);
}

}  // namespace UOnionSkin

bool CDrawContext::ImageRect(const FRect& canvas, IRect& pixels, FRect* rounded) {
    // Normalising an empty canvas would turn it into the 64000-pixel square
    // of its sentinel corners.
    if (UGeom::RectIsInverted(canvas))
        return false;
    FRect outward;
    // Rounding outwards keeps partly covered edge pixels: a left of 0.5 and a right of 10.2 become
    // 0 and 11.
    UGeom::RectFromPoints(outward, std::floor(canvas.left), std::floor(canvas.top), std::ceil(canvas.right),
                          std::ceil(canvas.bottom));
    UGeom::FloatRectToIntRect(pixels, outward);
    if (rounded)
        *rounded = outward;
    // Rounding does not widen a canvas whose edges meet on a whole number, such as left 5 and
    // right 5, so the integer rectangle is tested as well.
    return !UGeom::IntRectIsEmpty(pixels);
}

TRkPtr<CDrawContext> CDrawContext::Create(const FRect& canvas) {
    IRect pixels;
    FRect rounded;
    if (!ImageRect(canvas, pixels, &rounded))
        return nullptr;
    TRkPtr<CDrawContext> context = RkAdopt(new (std::nothrow) CDrawContext());
    context->m_image = CDbImage::Create(pixels, 0xFFFFFFFF);
    context->m_invalid = rounded;
    return context;
}

void CDrawContext::AddInvalidRect(const FRect& rect) { UGeom::UnionRect(m_invalid, rect); }

// Joins the area to what is already set aside, so a second interruption loses nothing of the
// first. With the invalid area emptied, a render that is not full finds nothing to draw until
// something new is invalidated.
void CDrawContext::DeferInvalidRect() {
    UGeom::UnionRect(m_deferred, m_invalid);
    m_invalid = kEmptyFRect;
}

// What was invalidated in the meantime is kept, since the two areas are joined.
bool CDrawContext::TakeDeferredRect() {
    UGeom::UnionRect(m_invalid, m_deferred);
    m_deferred = kEmptyFRect;
    return !UGeom::RectIsInverted(m_invalid);
}

CDbRenderer::CDbRenderer(TRkPtr<CDbRootElem> root, CDbDatabase* database)
    : m_root(std::move(root)), m_database(database) {}

CDbRenderer::~CDbRenderer() = default;

TRkPtr<CDbRenderer> CDbRenderer::Create(TRkPtr<CDbRootElem> root, CDbDatabase* database) {
    TRkPtr<CDbRenderer> renderer = RkAdopt(new (std::nothrow) CDbRenderer(std::move(root), database));
    // Must come before ResetCanvas, which already announces on this message.
    renderer->EnsureObservable(kAreaMessageId);
    renderer->ResetCanvas(renderer->m_root ? renderer->m_root->GetCanvasRect() : kEmptyFRect);
    return renderer;
}

// A given rect wins over the element; with neither and no root the area stays empty but is still
// announced. Dropping the resume state makes the next pass clear and redraw its whole area,
// because elements drawn before the interruption may be the ones that changed.
void CDbRenderer::Invalidate(CDbElement* element, const FRect* rect) {
    FRect area = kEmptyFRect;
    if (rect) {
        area = *rect;
    } else if (element) {
        element->GetBounds(1, area);
        // Only real bounds are grown; an element without any contributes the empty area.
        if (!UGeom::RectIsInverted(area))
            UGeom::InsetRect(area, -1.0, -1.0);
    } else if (m_root) {
        area = m_root->GetCanvasRect();
    }
    if (m_drawContext)
        m_drawContext->AddInvalidRect(area);
    Announce(area);
    m_stopped = 0;
    m_failed = false;
    m_resumePending = 0;
    m_resumeElement.Reset();
}

void CDbRenderer::Announce(const FRect& area) {
    // Stored before the notification, because observers read it while they are being notified.
    AnnouncedRect() = area;
    EnableAndNotify(kAreaMessageId, 0);
}

// The new context starts wholly invalid on its own. Invalidate is still needed to announce the
// root's canvas and to clear the stopped and resume states, which belonged to the old image.
void CDbRenderer::ResetCanvas(const FRect& canvas) {
    m_drawContext = CDrawContext::Create(canvas);
    Invalidate(nullptr, nullptr);
}

FRect CDbRenderer::GetAnnouncedRect() { return AnnouncedRect(); }

bool CDbRenderer::Render(int32_t frame, const IRect& destination, double zoom, uint32_t* pixels, uint32_t rowBytes,
                         bool full) {
    const bool ok = RenderPassGuarded(frame, full);
    if (m_drawContext)
        UImageUtils::CopyImageToBufferZoomed(*m_drawContext->GetImage(), destination, zoom, pixels, rowBytes);
    return ok;
}

// A render that is not full swallows the exception and leaves the stopped state alone. If it was
// interrupted, RenderPass has still recorded the resume element and the area is still invalid, so
// the next pass goes on from there.
bool CDbRenderer::RenderPassGuarded(int32_t frame, bool full) {
    if (!full) {
        try {
            RenderPass(frame);
        } catch (...) {
            return false;
        }
        // A stopped renderer leaves the pass early without an exception, so an earlier failure is
        // answered from the flag.
        return !m_failed;
    }
    if (m_drawContext)
        m_drawContext->TakeDeferredRect();
    try {
        RenderPass(frame);
        return !m_failed;
    } catch (const EUserInterrupted&) {
        if (m_drawContext)
            m_drawContext->DeferInvalidRect();
    } catch (const EUserCanceled&) {
        // This render answers false; later ones find stopped set but failed clear and answer true
        // until the next Invalidate.
        m_stopped = 1;
    } catch (const EZelErr& error) {
        m_stopped = 1;
        m_failed = true;
        URkError::ReportWithDetailId(error, kRenderErrorDetailId);
    } catch (...) {
        m_stopped = 1;
        m_failed = true;
        URkError::ReportDefault();
    }
    return false;
}

void CDbRenderer::RenderPass(int32_t frame) {
    // Restarted for each pass, so the first announcement comes at least one interval into it.
    m_lastTick = platform::GetTickCount();
    m_passArea = kEmptyFRect;
    if (m_drawContext)
        m_passArea = m_drawContext->GetInvalidRect();
    if (m_stopped || !m_root || !m_drawContext || UGeom::RectIsInverted(m_passArea))
        return;
    CRkWaitCursor waitCursor;
    CPassProgress progress(m_progress ? *m_progress : waitCursor, *this);
    IRect area;
    UGeom::FloatRectToIntRect(area, m_passArea);
    TRkPtr<CDbImage> image = m_drawContext->GetImage();
    CRenderParams current(area, image, nullptr, nullptr, &progress, 0, m_resumePending ? m_resumeElement : nullptr, 0,
                          255);
    try {
        // A resumed pass must not fill the area again: that would wipe out what the interrupted
        // pass had drawn.
        if (!m_resumePending) {
            const uint32_t colour = m_root->GetCanvasColor();
            UCompositing::SetCanvasColor(colour);
            image->FillRect(area, colour, kModeReplace);
        }
        DrawFrames(frame, current);
        // Reached only after the last frame is drawn; after an exception the area stays invalid.
        m_drawContext->Validate();
        m_resumePending = 0;
        m_resumeElement.Reset();
    } catch (const EUserInterrupted&) {
        // Recorded for both kinds of render, then thrown on so that RenderPassGuarded decides what
        // becomes of the area.
        m_resumePending = 1;
        m_resumeElement = current.GetLastRenderedElement();
        throw;
    }
}

// The three parameter sets differ only in the opacity override. For frame 3 of 10 with two frames
// after and one before, the order is 5, 4, 3, 2, and frame 2 gets the top flag.
void CDbRenderer::DrawFrames(int32_t frame, const CRenderParams& current) {
    uint8_t beforeOpacity = 0;
    uint8_t afterOpacity = 0;
    UOnionSkin::GetOpacities(&beforeOpacity, &afterOpacity);
    CRenderParams before(current);
    before.SetOpacityOverride(beforeOpacity);
    CRenderParams after(current);
    after.SetOpacityOverride(afterOpacity);

    // In 64 bits: counts and frame come from the document and may be large.
    const int64_t frameCount = m_root->GetFrameCount();
    const int64_t last = std::min<int64_t>(frameCount - 1, int64_t(frame) + m_root->GetOnionSkinAfter());
    for (int64_t i = last; i > frame; --i)
        m_root->RenderFrame(after, int32_t(i), false);
    const int64_t first = std::max<int64_t>(0, int64_t(frame) - m_root->GetOnionSkinBefore());
    // The current frame is drawn even when it lies below first (a negative
    // frame, then without the top flag); the top flag goes with the last
    // frame drawn.
    int64_t i = frame;
    do {
        m_root->RenderFrame(i == frame ? current : before, int32_t(i), i == first);
        --i;
    } while (i >= first);
}

// Unsigned subtraction carries over the wrap: from a last tick of 0xFFFFFFF0 to a present one of
// 0x0000000A is 26 milliseconds, still under the default 250.
void CDbRenderer::OnProgress() {
    const uint32_t now = platform::GetTickCount();
    // The difference, not last + interval: it stays right when the tick
    // count wraps.
    if (now - m_lastTick < m_progressInterval)
        return;
    m_lastTick = now;
    if (!UGeom::RectIsInverted(m_passArea))
        Announce(m_passArea);
}
