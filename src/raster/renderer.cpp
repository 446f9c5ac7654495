/*
 * Keeps a document's off-screen image and tracks which area of it is out of date. Create hands the
 * root's canvas to ResetCanvas, which makes a new draw context and then goes through Invalidate.
 * Invalidate adds the changed area to the context, stores it in the shared announcement rectangle
 * and notifies the observers.
 */
#include "raster/renderer.h"

#include <cmath>
#include <new>
#include <utility>

#include "document/element.h"
#include "document/root_elem.h"
#include "framework/geometry/geometry.h"
#include "raster/image.h"

namespace {

FRect& AnnouncedRect() {
    static FRect rect = {0.0f, 0.0f, 0.0f, 0.0f};
    return rect;
}

}  // namespace

TRkPtr<CDrawContext> CDrawContext::Create(const FRect& canvas) {
    TRkPtr<CDrawContext> context = RkAdopt(new (std::nothrow) CDrawContext());
    FRect rounded;
    // Rounding outwards keeps partly covered pixels: 0.5 to 9.2 becomes 0 to 10.
    UGeom::RectFromPoints(rounded, std::floor(canvas.left), std::floor(canvas.top), std::ceil(canvas.right),
                          std::ceil(canvas.bottom));
    IRect pixels;
    UGeom::FloatRectToIntRect(pixels, rounded);
    context->m_image = CDbImage::Create(pixels, 0xFFFFFFFF);
    context->m_invalid = rounded;
    return context;
}

void CDrawContext::AddInvalidRect(const FRect& rect) { UGeom::UnionRect(m_invalid, rect); }

void CDrawContext::DeferInvalidRect() {
    // The union keeps an area set aside earlier, so repeated deferrals add up until
    // TakeDeferredRect.
    UGeom::UnionRect(m_deferred, m_invalid);
    m_invalid = kEmptyFRect;
}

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
    // Comes before ResetCanvas, which already sends a notification under this id.
    renderer->EnsureObservable(kAreaMessageId);
    renderer->ResetCanvas(renderer->m_root ? renderer->m_root->GetCanvasRect() : kEmptyFRect);
    return renderer;
}

void CDbRenderer::Invalidate(CDbElement* element, const FRect* rect) {
    FRect area = kEmptyFRect;
    if (rect) {
        area = *rect;
    } else if (element) {
        element->GetBounds(1, area);
        if (!UGeom::RectIsInverted(area))
            UGeom::InsetRect(area, -1.0, -1.0);
    } else if (m_root) {
        area = m_root->GetCanvasRect();
    }
    if (m_drawContext)
        m_drawContext->AddInvalidRect(area);
    // Stored before the notification, because observers read the area through GetAnnouncedRect
    // while they are being notified.
    AnnouncedRect() = area;
    EnableAndNotify(kAreaMessageId, 0);
    m_stopped = 0;
    m_resumePending = 0;
}

void CDbRenderer::ResetCanvas(const FRect& canvas) {
    m_drawContext = CDrawContext::Create(canvas);
    // Adds the root's current canvas to the new context, which Create has already marked out of
    // date over the new canvas.
    Invalidate(nullptr, nullptr);
}

FRect CDbRenderer::GetAnnouncedRect() { return AnnouncedRect(); }
