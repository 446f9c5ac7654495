#pragma once

#include <cstdint>

#include "framework/containers/observable.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CDbDatabase;
class CDbElement;
class CDbImage;
class CDbRootElem;

// The off-screen image of a document's canvas and the parts of it that are
// out of date.
class CDrawContext final : public CRkObject {
public:
    // An opaque white image over canvas rounded outwards to whole pixels, all
    // of it out of date. Throws EOutOfMem.
    static TRkPtr<CDrawContext> Create(const FRect& canvas);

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

// Draws the frames of one document into its off-screen image and tells the
// observers of message id 1 which area changed. The database makes one and
// tells it what changed; the drawing passes come with the renderer itself.
class CDbRenderer : public virtual CRkObject, public virtual CObservableThing {
public:
    static constexpr int32_t kAreaMessageId = 1;

    // Holds the root; the database is a plain back-pointer (it owns the
    // renderer). The whole canvas starts out of date. Throws EOutOfMem.
    static TRkPtr<CDbRenderer> Create(TRkPtr<CDbRootElem> root, CDbDatabase* database);

    // Marks rect, else the element's bounds with effects grown by one pixel,
    // else the whole canvas out of date; announces that area to the
    // observers of id 1 and leaves the stopped and resume states.
    virtual void Invalidate(CDbElement* element, const FRect* rect);
    // A new off-screen image for canvas, all of it out of date. Called
    // before the root's canvas changes, so the previous canvas is announced.
    virtual void ResetCanvas(const FRect& canvas);

    TRkPtr<CDrawContext> GetDrawContext() const { return m_drawContext; }
    CDbDatabase* GetDatabase() const { return m_database; }
    bool IsStopped() const { return m_stopped != 0; }
    bool IsResumePending() const { return m_resumePending != 0; }

    // The area of the last announcement, shared by every renderer: observers
    // read it when notified and copy it to keep it.
    static FRect GetAnnouncedRect();

    ~CDbRenderer() override;

protected:
    CDbRenderer(TRkPtr<CDbRootElem> root, CDbDatabase* database);

    TRkPtr<CDbRootElem> m_root;
    // Not counted: the database owns the renderer.
    CDbDatabase* m_database;
    TRkPtr<CDrawContext> m_drawContext;
    uint32_t m_lastTick = 0;
    uint32_t m_progressInterval = 0;
    uint8_t m_stopped = 0;
    uint8_t m_resumePending = 0;
    TRkPtr<CDbElement> m_resumeElement;
    FRect m_passArea = kEmptyFRect;
};
