#pragma once

#include <cstdint>

#include "framework/containers/observable.h"
#include "framework/containers/progress.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CDbDatabase;
class CDbElement;
class CDbImage;
class CDbRootElem;
class CRenderParams;

// The onion-skin opacities of the live preferences "OnionSkin_BeforeOpacity"
// and "OnionSkin_AfterOpacity" as bytes (UMath::PercentToByte; a missing key
// or no preferences read 0). Either address may be null.
namespace UOnionSkin {
void GetOpacities(uint8_t* before, uint8_t* after);
}  // namespace UOnionSkin

// The off-screen image of a document's canvas and the parts of it that are
// out of date.
class CDrawContext final : public CRkObject {
public:
    // An opaque white image over canvas rounded outwards to whole pixels, all
    // of it out of date; null when the canvas is empty or covers no whole
    // pixel (a document without a root or canvas has nothing to draw into).
    // Throws EOutOfMem.
    static TRkPtr<CDrawContext> Create(const FRect& canvas);
    // The pixels Create's image covers (canvas rounded outwards, also given
    // in rounded when asked); false when it makes no image.
    static bool ImageRect(const FRect& canvas, IRect& pixels, FRect* rounded = nullptr);

    TRkPtr<CDbImage> GetImage() const { return m_image; }
    FRect GetInvalidRect() const { return m_invalid; }
    void AddInvalidRect(const FRect& rect);
    void Validate() { m_invalid = kEmptyFRect; }
    // Sets the invalid area aside (an interrupted full render).
    void DeferInvalidRect();
    // Takes the set-aside area back; whether anything is then out of date.
    bool TakeDeferredRect();

private:
    CDrawContext() = default;

    TRkPtr<CDbImage> m_image;
    FRect m_invalid = kEmptyFRect;
    FRect m_deferred = kEmptyFRect;
};

// Draws the frames of one document into its off-screen image and copies
// that image into callers' blocks; tells the observers of message id 1 which
// area changed. The database makes one and tells it what changed.
//
// A pass redraws the invalid area: the after-frames of the onion skin,
// farthest first, the current frame, then the before-frames, nearest first.
// Between elements the pass polls a progress indicator (the wait cursor,
// which cancels on Escape, unless one is injected) and tells the renderer's
// own OnProgress. A full render that is interrupted (EUserInterrupted) sets
// its area aside and resumes after the last element drawn on the next full
// render; one that is cancelled or fails stops the renderer until the next
// Invalidate or ResetCanvas.
class CDbRenderer : public virtual CRkObject, public virtual IProgressCallback, public virtual CObservableThing {
public:
    static constexpr int32_t kAreaMessageId = 1;
    // Detail texts of the reports of a failed full render.
    static constexpr uint32_t kRenderErrorDetailId = 3058;
    // Least milliseconds between two progress announcements.
    static constexpr uint32_t kDefaultProgressInterval = 250;

    // Holds the root; the database is a plain back-pointer (it owns the
    // renderer). The whole canvas starts out of date. Without a root, or
    // over an empty canvas, there is no draw context: passes draw nothing
    // and Render leaves the caller's block as it was. Throws EOutOfMem.
    static TRkPtr<CDbRenderer> Create(TRkPtr<CDbRootElem> root, CDbDatabase* database);

    // Redraws what is out of date for the frame (a pass), then copies the
    // off-screen image into the block at the zoom
    // (UImageUtils::CopyImageToBufferZoomed: destination is in zoomed
    // pixels), whatever the pass gave. True when the pass completed or had
    // nothing to do; false when it ended by an exception, which is then
    // handled here (see the class comment); a render that is not full
    // changes nothing on failure and reports nothing. While stopped only the
    // copy happens: after a cancellation the answer is true (the user chose
    // the image as it stands), after a failure false, so no caller takes the
    // stale image for a finished one. The copy's own errors (EBadParam for a
    // bad zoom or block) pass out.
    virtual bool Render(int32_t frame, const IRect& destination, double zoom, uint32_t* pixels,
                        uint32_t rowBytes, bool full);

    // Marks rect, else the element's bounds with effects grown by one pixel,
    // else the whole canvas out of date; announces that area to the
    // observers of id 1 and leaves the stopped and resume states.
    virtual void Invalidate(CDbElement* element, const FRect* rect);
    // A new off-screen image for canvas, all of it out of date. Called
    // before the root's canvas changes, so the previous canvas is announced.
    virtual void ResetCanvas(const FRect& canvas);

    // Announces the area of the pass to the observers of id 1, at most once
    // per progress interval.
    void OnProgress() override;

    TRkPtr<CDrawContext> GetDrawContext() const { return m_drawContext; }
    CDbDatabase* GetDatabase() const { return m_database; }
    bool IsStopped() const { return m_stopped != 0; }
    bool IsResumePending() const { return m_resumePending != 0; }
    // The last element an interrupted pass drew, or null.
    TRkPtr<CDbElement> GetResumeElement() const { return m_resumeElement; }
    void SetProgressInterval(uint32_t milliseconds) { m_progressInterval = milliseconds; }
    // The indicator polled between elements instead of the wait cursor; null
    // goes back to the wait cursor. Borrowed: it must outlive its use here.
    void SetProgressIndicator(CProgressIndicator* indicator) { m_progress = indicator; }

    // The area of the last announcement, shared by every renderer: observers
    // read it when notified and copy it to keep it.
    static FRect GetAnnouncedRect();

    ~CDbRenderer() override;

protected:
    CDbRenderer(TRkPtr<CDbRootElem> root, CDbDatabase* database);

    // The pass and its exception handling; the answer of Render.
    bool RenderPassGuarded(int32_t frame, bool full);
    // Throws what the drawing throws; an interruption first records where
    // to resume.
    void RenderPass(int32_t frame);
    // Draws the onion-skin frames, the current frame and the before-frames.
    void DrawFrames(int32_t frame, const CRenderParams& current);
    void Announce(const FRect& area);

    TRkPtr<CDbRootElem> m_root;
    // Not counted: the database owns the renderer.
    CDbDatabase* m_database;
    TRkPtr<CDrawContext> m_drawContext;
    uint32_t m_lastTick = 0;
    uint32_t m_progressInterval = kDefaultProgressInterval;
    uint8_t m_stopped = 0;
    uint8_t m_resumePending = 0;
    TRkPtr<CDbElement> m_resumeElement;
    FRect m_passArea = kEmptyFRect;
    // Set with stopped when a failure (not a cancellation) stopped it.
    bool m_failed = false;
    // Borrowed; null polls the wait cursor.
    CProgressIndicator* m_progress = nullptr;
};
