/*
 * Keeps a clickable area's origin, size, shape and optional polygon contour in step, and draws,
 * renders and hit-tests it through one cached overlay path. SetSize, SetShape and SetPolygon
 * change that state and drop m_overlay, and GetOverlayPath builds it again when it is next needed.
 * While a polygon is held, the contour leads and TakePolygonBounds derives the area from it;
 * otherwise the area leads and the outline is taken from the overlay. A change of shape therefore
 * has to read the old outline before it stores the new shape.
 */
#include "document/hotspot.h"

#include <cmath>
#include <new>
#include <utility>

#include "document/behavior.h"
#include "document/bitmap/image.h"
#include "document/look/brush_look.h"
#include "document/look/path_look_factory.h"
#include "document/look/path_look.h"
#include "document/path/path.h"
#include "document/path/shape_builders.h"
#include "document/path_attributes.h"
#include "document/pick_info.h"
#include "document/render/render_params.h"
#include "framework/containers/vector.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "framework/geometry/matrix.h"
#include "geometry/baz_info.h"
#include "geometry/contour.h"
#include "geometry/point_enumeration.h"

CDbURL::CDbURL(uint32_t color) : m_color(color) {}

CDbURL::~CDbURL() = default;

TRkPtr<CDbURL> CDbURL::CreateFromRect(const FRect& rect) {
    FRect ordered = rect;
    // Ordering comes first so that floor lands on the smaller edge and ceil on the larger one. A
    // rect running from 10.4 to 3.6 becomes 3.6 to 10.4, giving x = 3 and width = 11 - 3 = 8.
    UGeom::NormalizeRect(ordered);
    TRkPtr<CDbURL> hotspot = RkAdopt(new (std::nothrow) CDbURL());
    const double left = std::floor(double(ordered.left));
    const double top = std::floor(double(ordered.top));
    hotspot->m_x = float(left);
    hotspot->m_y = float(top);
    hotspot->m_width = float(std::fabs(std::ceil(double(ordered.right)) - left));
    hotspot->m_height = float(std::fabs(std::ceil(double(ordered.bottom)) - top));
    return hotspot;
}

FRect CDbURL::Area() const {
    return {m_x, m_y, float(double(m_x) + m_width), float(double(m_y) + m_height)};
}

void CDbURL::GetBounds(int32_t, FRect& rect) { rect = Area(); }

FPoint CDbURL::GetCenter() const {
    const FRect area = Area();
    return {float((double(area.left) + area.right) * 0.5), float((double(area.top) + area.bottom) * 0.5)};
}

void CDbURL::RoundArea() {
    m_x = float(UMath::RoundHalfAway(m_x));
    m_y = float(UMath::RoundHalfAway(m_y));
    m_width = float(UMath::RoundHalfAway(m_width));
    m_height = float(UMath::RoundHalfAway(m_height));
}

// Reads m_polygon without a null test, so callers store the contour first.
void CDbURL::TakePolygonBounds() {
    FRect bounds = kEmptyFRect;
    m_polygon->GetBounds(nullptr, bounds);
    m_x = bounds.left;
    m_y = bounds.top;
    m_width = float(double(bounds.right) - bounds.left);
    m_height = float(double(bounds.bottom) - bounds.top);
}

void CDbURL::ConvertToCorners(CContour& contour) {
    // The guard has to stay a named local: it must live until the conversion below has run.
    CCoarseFlatteningGuard coarse;
    contour.ConvertCurvesToPoints(false, nullptr, nullptr);
}

void CDbURL::Offset(double dx, double dy, uint32_t flags) {
    FPoint origin = {float(m_x + dx), float(m_y + dy)};
    UGeom::RoundPoint(origin);
    // The move is measured from the rounded origin, not taken from dx and dy. From x = 10, a dx of
    // 2.6 moves by 3 and a dx of 0.4 moves by 0, so small steps do not add up over several calls.
    const double movedX = double(origin.x) - m_x;
    const double movedY = double(origin.y) - m_y;
    CMatrix3x3 move;
    move.SetTranslation(movedX, movedY);
    // Built before anything changes, so a failed copy leaves the hotspot
    // where it was.
    TRkPtr<CDbPath> overlay = m_overlay ? RkCast<CDbPath>(m_overlay->CloneTransformed(&move, 0)) : nullptr;
    TRkPtr<CContour> polygon = m_polygon ? m_polygon->CloneTransformed(&move) : nullptr;
    m_overlay = std::move(overlay);
    if (polygon) {
        m_polygon = std::move(polygon);
        // Reading the area back from the moved contour keeps both in agreement; the other branch
        // only needs a new origin, as a move leaves the size alone.
        TakePolygonBounds();
    } else {
        m_x = origin.x;
        m_y = origin.y;
    }
    // The mask and the cached renderings follow the area by the move it
    // made, whole pixels, for every shape.
    CDbElement::Offset(movedX, movedY, flags);
}

TRkPtr<CContour> CDbURL::GetPolygon() const { return m_polygon; }

TRkPtr<IVector> CDbURL::GetBehaviors() const { return m_behaviors; }

void CDbURL::SetBehaviors(TRkPtr<IVector> behaviors) { m_behaviors = std::move(behaviors); }

void CDbURL::SetFirstText(TRkPtr<CRkString> text) { m_firstText = std::move(text); }

void CDbURL::SetSecondText(TRkPtr<CRkString> text) { m_secondText = std::move(text); }

void CDbURL::SetThirdText(TRkPtr<CRkString> text) { m_thirdText = std::move(text); }

TRkPtr<CDbPopupMenu> CDbURL::GetPopupMenu() const {
    if (!m_behaviors)
        return nullptr;
    // The first match in vector order wins; entries of other kinds cast to null and are passed
    // over.
    for (int32_t i = 0; i < m_behaviors->GetCount(); ++i)
        if (TRkPtr<CDbPopupMenu> menu = RkCast<CDbPopupMenu>(m_behaviors->GetAt(i)))
            return menu;
    return nullptr;
}

void CDbURL::SetSize(const FPoint& size) {
    double x = m_x;
    double y = m_y;
    double width = size.x;
    double height = size.y;
    if (m_shape == kEllipse) {
        // A hotspot ellipse is always a circle about the same centre.
        const double radius = std::trunc((width + height) / 4.0 + 0.5);
        x += width / 2.0 - radius;
        y += height / 2.0 - radius;
        width = height = 2.0 * radius;
    }
    m_x = float(UMath::RoundHalfAway(x));
    m_y = float(UMath::RoundHalfAway(y));
    m_width = float(UMath::RoundHalfAway(width));
    m_height = float(UMath::RoundHalfAway(height));
    Invalidate(kInvalidateBoth);
}

void CDbURL::SetShape(int32_t shape) {
    if (shape == kEllipse) {
        // Stored before SetSize, which makes a circle only when the shape is already the ellipse.
        m_shape = kEllipse;
        m_polygon = nullptr;
        SetSize({m_width, m_height});
    } else if (shape == kPolygon) {
        if (!m_polygon) {
            // Must run while m_shape still names the old shape: under kPolygon without a contour
            // the overlay would be built as a rectangle, and a circle would lose its outline. The
            // clone keeps the conversion below away from the contour owned by the overlay.
            TRkPtr<CContour> polygon = GetOutlineContour()->Clone();
            polygon->SetClosed(true, true);
            ConvertToCorners(*polygon);
            m_polygon = std::move(polygon);
            m_shape = kPolygon;
            TakePolygonBounds();
        }
    } else {
        // A polygon is held only under the polygon shape, so that a later
        // change back cannot bring an outline of another area back.
        m_shape = shape;
        m_polygon = nullptr;
        RoundArea();
    }
    // Needed even after the polygon branch, because GetOutlineContour may just have built an
    // overlay of the old shape.
    m_overlay = nullptr;
}

void CDbURL::SetPolygon(const CContour* polygon) {
    if (polygon != nullptr) {
        // Cloning first leaves the caller's curves untouched, and also lets a caller pass the
        // contour this hotspot already holds.
        TRkPtr<CContour> copy = polygon->Clone();
        ConvertToCorners(*copy);
        m_polygon = std::move(copy);
        m_shape = kPolygon;
        TakePolygonBounds();
    } else if (m_shape == kPolygon) {
        m_shape = kRectangle;
        m_polygon = nullptr;
        // The area was taken from the contour's bounds, which may be fractional, so it is rounded
        // now that it stands alone as a rectangle.
        RoundArea();
    }
    m_overlay = nullptr;
}

void CDbURL::Invalidate(uint32_t flags) {
    m_overlay = nullptr;
    CDbElement::Invalidate(flags);
}

void CDbURL::GetOverlayAttributes(CDbPathAttributes& attributes) const {
    attributes.brushLook = CDbBrushPathLook::CreatePencil(nullptr, false);
    attributes.fillLook = CDbFillPathLook::CreateSolid();
    attributes.brushColor = 0xFF000000;
    attributes.fillColor = m_color;
}

// Colours and looks are read only while building, so a cached path keeps those it was built with.
// The returned path is the cached object itself, not a copy; a caller that wants to change it
// clones it first, as RenderImage does.
TRkPtr<CDbPath> CDbURL::GetOverlayPath(bool rebuild) {
    if (rebuild)
        m_overlay = nullptr;
    if (m_overlay)
        return m_overlay;
    CDbPathAttributes attributes;
    GetOverlayAttributes(attributes);
    TRkPtr<CDbPath> path;
    if (m_shape == kEllipse) {
        path = BuildEllipsePath(Area(), &attributes);
    } else if (m_shape == kPolygon && m_polygon) {
        path = CDbPath::Create(&attributes);
        // Shared: the overlay is replaced, never edited, when the polygon
        // changes.
        path->AppendContour(m_polygon);
    } else {
        // Also taken by unknown shape values and by a polygon shape that holds no contour.
        path = BuildRectPath(Area(), 0.0, &attributes, nullptr);
    }
    path->SetBlendMode(0);
    path->SetOpacity(kOverlayOpacity);
    path->SetWordAttribute(CDbPath::kPlaceInside);
    m_overlay = path;
    return path;
}

// Returns a live contour that belongs to this hotspot or its overlay, so callers clone it before
// changing it. It can build the overlay as a side effect.
TRkPtr<CContour> CDbURL::GetOutlineContour() {
    if (m_shape == kPolygon && m_polygon)
        return m_polygon;
    return GetOverlayPath()->GetContour(0);
}

void CDbURL::Render(CRenderParams& params) {
    if (IsVisible())
        GetOverlayPath()->Render(params);
}

TRkPtr<CDbImage> CDbURL::RenderImage(CProgressIndicator* progress, int32_t renderKey, const FRect*) {
    // Works on a clone because the outline is removed below; the cached overlay must keep it for
    // Render.
    TRkPtr<CDbPath> copy = RkCast<CDbPath>(GetOverlayPath()->CloneTransformed(nullptr, 4));
    CDbPathAttributes cleared;
    copy->GetPathAttributes(cleared);
    cleared.brushLook = nullptr;
    cleared.fillTexture = nullptr;
    // The mask limits the write to the two fields cleared above.
    copy->SetPathAttributes(cleared, CDbPathAttributes::kBrushLook | CDbPathAttributes::kFillTexture, 0);
    return copy->GetMaskedImageCached(progress, renderKey, false);
}

bool CDbURL::HitTest(const FRect& area, IVector* result, CPickInfo* record, const IRenderOptions* options,
                     uint32_t flags, int32_t value) {
    if (!IsVisible())
        return false;
    const double tolerance = options != nullptr ? options->GetPickTolerance() : kDefaultPickTolerance;
    FRect grown = Area();
    // A negative inset grows the rect: {10, 10, 30, 30} with tolerance 5 becomes {5, 5, 35, 35}.
    // This cheap test rejects distant areas before an overlay has to be built.
    UGeom::InsetRect(grown, -tolerance, -tolerance);
    if (!UGeom::RectsIntersect(grown, area))
        return false;
    const bool recording = result != nullptr && record != nullptr;
    bool hit = true;
    if (m_shape != kRectangle) {
        if (!recording)
            return CDbElement::HitTest(area, nullptr, nullptr, options, flags, value);
        // The overlay is asked without result or record, so that it adds no entry of its own; the
        // caller's record is appended once below, for the hotspot.
        hit = GetOverlayPath()->HitTestMasked(area, nullptr, nullptr, options, flags & ~1u, value);
    }
    if (hit && recording)
        result->Append(TRkPtr<IRkObject>(record));
    return hit;
}

FPoint CDbURL::GetLinkAnchor() {
    const FRect area = Area();
    if (m_shape == kEllipse)
        return {float(area.left + 5.0), float((double(area.top) + area.bottom) * 0.5)};
    // Unknown shapes are drawn as rectangles, and anchored alike.
    if (m_shape != kPolygon || !m_polygon)
        return {float(area.left + 5.0), float(area.top + 10.0)};
    // Points at or beyond 3.2e7 stand for nothing.
    FPoint best = {area.left, area.top};
    double bestX = 3.2e7;
    TRkPtr<IDbPointEnumeration> points = GetOutlineContour()->GetDbPointEnumeration();
    while (points->HasMore()) {
        CRealPt point;
        points->Next(nullptr, point);
        // The strict comparison keeps the first of several equally leftmost points.
        if (point.x < bestX) {
            bestX = point.x;
            best = {point.x, point.y};
        }
    }
    return best;
}

void CDbURL::GetLinkCurve(const CDbURL& from, CDbURL* to, FPoint& start, FPoint& control1, FPoint& control2,
                          FPoint& end) {
    start = from.GetCenter();
    if (to == nullptr)
        return;
    end = to->GetLinkAnchor();
    // With start.x = 100 and end.x = 500 this is 300, putting the controls at x = 400 and x = 200.
    // For a gap of 40 it would be 30, so the minimum of 100 applies and keeps a visible bend
    // between close hotspots.
    const double d = std::max(std::fabs(double(end.x) - start.x) * 0.75, 100.0);
    control1 = {float(start.x + d), start.y};
    control2 = {float(end.x - d), end.y};
}
