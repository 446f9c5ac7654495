/*
 * Copies hotspots, optionally through a matrix, and cuts them to a rectangle. CloneTransformed,
 * CutPiece and IntersectWithRect start from a fresh hotspot made by CreateFromRect and fill it
 * through CopyFrom, whose geometry step replaces the area given at creation. CopyFrom lets the
 * element copy its part, then takes geometry and behaviours, and last reuses the source's overlay
 * if it still fits. The order matters, since the geometry step drops any overlay set before it.
 */
#include "document/hotspot.h"

#include <cmath>
#include <utility>

#include "document/behavior.h"
#include "document/look/path_look.h"
#include "document/path/path.h"
#include "framework/containers/vector.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "framework/geometry/matrix.h"
#include "geometry/apu_path.h"
#include "geometry/contour.h"
#include "geometry/contour_list.h"
#include "geometry/path_boolean.h"

namespace {

// A translation by whole pixels in place of a pure translation.
CMatrix3x3 RoundedTranslation(const CMatrix3x3& matrix) {
    CMatrix3x3 rounded;
    // Only the offsets survive, so the caller checks for a pure translation first. An offset of
    // (2.5, -1.2) becomes (3, -1).
    rounded.SetTranslation(UMath::RoundHalfAway(matrix.m20), UMath::RoundHalfAway(matrix.m21));
    return rounded;
}

bool CoversAPixel(CDbURL& hotspot) {
    const FPoint size = hotspot.GetSize();
    return size.x >= 1.0f && size.y >= 1.0f;
}

}  // namespace

void CDbURL::CopyFromOptions(const CDbURL& source, bool geometry, bool shareBehaviors) {
    // Even with both options off, CopyFrom still copies the element part and the first text.
    CopyFrom(source, nullptr, (geometry ? kCopyGeometry : 0) | (shareBehaviors ? kCopyShareBehaviors : 0));
}

bool CDbURL::CopyGeometry(const CDbURL& source, const CMatrix3x3* matrix, uint32_t flags) {
    FRect bounds = source.Area();
    bool cornersTransformed = false;
    bool overlayStale = false;
    // Here m_shape is still the shape this object had before the copy. In these cases the bounds
    // themselves go through the matrix: {10, 10, 30, 20} scaled by 2 gives {20, 20, 60, 40}.
    // Otherwise they stay untransformed and the outline is transformed further down.
    if (matrix != nullptr && (matrix->IsTranslation() || (IsSlice() && m_shape != kPolygon))) {
        FQuad corners;
        matrix->TransformRectCorners(bounds, corners);
        UGeom::QuadBounds(corners, bounds);
        UGeom::NormalizeRect(bounds);
        bounds = {float(UMath::RoundHalfAway(bounds.left)), float(UMath::RoundHalfAway(bounds.top)),
                  float(UMath::RoundHalfAway(bounds.right)), float(UMath::RoundHalfAway(bounds.bottom))};
        cornersTransformed = true;
        // The upright bounds of a rotated or skewed quad are not the quad, so the source's overlay
        // put through the same matrix would not match this area.
        overlayStale = !matrix->IsTranslation();
    }
    // The origin is set before SetSize, which rounds it and shifts it for an ellipse.
    m_x = bounds.left;
    m_y = bounds.top;
    // Under the shape this hotspot had before the copy.
    SetSize({float(double(bounds.right) - bounds.left), float(double(bounds.bottom) - bounds.top)});
    // Assigned directly, as SetShape would convert the current outline. Dropping the contour for
    // other shapes also matters below, because SetShape(kPolygon) keeps a polygon that is already
    // held.
    m_shape = source.m_shape;
    if (m_shape != kPolygon)
        m_polygon = nullptr;
    if (source.m_shape == kPolygon) {
        TRkPtr<CContour> polygon = source.m_polygon ? source.m_polygon->CloneTransformed(matrix) : nullptr;
        // The contour's bounds replace the area set above. If the source holds no contour, null
        // turns this hotspot into a rectangle over that area.
        SetPolygon(polygon.Get());
    } else if (matrix != nullptr && !matrix->IsTranslation() && !cornersTransformed) {
        // The outline is first taken at the source's untransformed position and only then put
        // through the matrix, so a rotated rectangle keeps its slanted edges.
        SetShape(kPolygon);
        TRkPtr<CContour> outline = GetOutlineContour()->CloneTransformed(matrix);
        SetPolygon(outline.Get());
    }
    m_color = source.m_color;
    CopyBehaviors(source, flags);
    m_secondText = source.m_secondText;
    m_thirdText = source.m_thirdText;
    return overlayStale;
}

// A source without a vector leaves this hotspot's own behaviours in place. Without the share flag
// each behaviour is cloned, so later edits to one hotspot do not reach the other, and entries that
// are not behaviours are left out.
void CDbURL::CopyBehaviors(const CDbURL& source, uint32_t flags) {
    if (!source.m_behaviors)
        return;
    if (flags & kCopyShareBehaviors) {
        m_behaviors = source.m_behaviors->Copy();
        return;
    }
    TRkPtr<IVector> copies = CVector::CreateEmpty();
    for (int32_t i = 0; i < source.m_behaviors->GetCount(); ++i)
        if (TRkPtr<CDbBehavior> behavior = RkCast<CDbBehavior>(source.m_behaviors->GetAt(i)))
            copies->Append(TRkPtr<IRkObject>(behavior->Clone()));
    m_behaviors = std::move(copies);
}

void CDbURL::CopyFrom(const CDbElement& source, const CMatrix3x3* matrix, uint32_t flags) {
    m_overlay = nullptr;
    CDbElement::CopyFrom(source, matrix, flags);
    // An element of another kind supplies only the element part copied above.
    const CDbURL* from = dynamic_cast<const CDbURL*>(&source);
    if (from == nullptr)
        return;
    const bool geometry = (flags & kCopyGeometry) != 0;
    const bool overlayStale = geometry && CopyGeometry(*from, matrix, flags);
    m_firstText = from->m_firstText;
    // The source's overlay fits only a copy of the same geometry and the
    // same looks; anything else builds its own on first need.
    if (geometry && !overlayStale && from->m_overlay && from->GetTypeCode() == GetTypeCode())
        m_overlay = RkCast<CDbPath>(from->m_overlay->CloneTransformed(matrix, flags));
}

void CDbURL::CopyIntoClone(CDbURL& clone, const CMatrix3x3* matrix, uint32_t flags) const {
    CMatrix3x3 rounded;
    // Rounding once here makes the area, polygon, overlay and element part all use the same
    // whole-pixel move. The local is declared outside the block because matrix points to it until
    // the end.
    if (matrix != nullptr && matrix->IsTranslation()) {
        rounded = RoundedTranslation(*matrix);
        matrix = &rounded;
    }
    clone.CopyFrom(*this, matrix, flags | kCopyGeometry);
    // A translation is already integral at this point, so only other matrices, such as a scale or
    // rotation, drop the renderings.
    if (matrix != nullptr && !matrix->IsIdentity() && !matrix->IsIntegralTranslation())
        clone.Invalidate(kInvalidateBoth);
}

TRkPtr<CDbElement> CDbURL::CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const {
    TRkPtr<CDbURL> clone = CreateFromRect(Area());
    CopyIntoClone(*clone, matrix, flags);
    return clone;
}

TRkPtr<CDbURL> CDbURL::CutPiece(const FRect& overlap, const CContour& contour) const {
    TRkPtr<CDbURL> piece = CreateFromRect(overlap);
    // This copies the full area over the overlap; SetPolygon then sets the area from the piece's
    // own contour.
    piece->CopyFrom(*this, nullptr, kCopyGeometry);
    piece->SetPolygon(&contour);
    return piece;
}

TRkPtr<IRkObject> CDbURL::IntersectWithRect(const FRect& rect) {
    const FRect area = Area();
    if (UGeom::RectContainsRect(rect, area))
        return TRkPtr<IRkObject>(this);
    if (!UGeom::RectsIntersect(area, rect))
        return nullptr;
    if (m_shape != kRectangle && m_shape != kEllipse && m_shape != kPolygon)
        return nullptr;
    FRect overlap = area;
    UGeom::IntersectRect(overlap, rect);
    TRkPtr<CDbURL> copy = CreateFromRect(overlap);
    // Saved now because CopyFrom overwrites the copy's area with the full one. An overlap of {10,
    // 10, 20.5, 30} is kept as {10, 10, 21, 30}.
    const FRect cutArea = {copy->m_x, copy->m_y, float(double(copy->m_x) + copy->m_width),
                           float(double(copy->m_y) + copy->m_height)};
    copy->CopyFrom(*this, nullptr, kCopyGeometry);
    if (m_shape == kRectangle) {
        // Touching edges meet but share no area: nothing to answer.
        if (cutArea.left == cutArea.right || cutArea.top == cutArea.bottom)
            return nullptr;
        copy->m_x = cutArea.left;
        copy->m_y = cutArea.top;
        copy->m_width = cutArea.right - cutArea.left;
        copy->m_height = cutArea.bottom - cutArea.top;
        // The fields were written directly, without SetSize, so an overlay cloned from the source
        // would still show the uncut area.
        copy->m_overlay = nullptr;
        return copy;
    }
    // Turns a circle into corner points; a polygon taken over by CopyFrom stays as it is.
    copy->SetShape(kPolygon);
    TRkPtr<CContourList> shapeList = CContourList::CreateWithStamp(nullptr);
    shapeList->AppendContour(copy->m_polygon);
    TRkPtr<CContourList> rectList = CContourList::CreateWithStamp(nullptr);
    // The cut uses rect's exact edges, not the outward-rounded area used for rectangles.
    rectList->MoveTo({rect.left, rect.top});
    rectList->LineTo({rect.right, rect.top});
    rectList->LineTo({rect.right, rect.bottom});
    rectList->LineTo({rect.left, rect.bottom});
    rectList->ClosePath();
    TRkPtr<CApuPath> shapePath = shapeList->MakeApuPath(true);
    TRkPtr<CApuPath> rectPath = rectList->MakeApuPath(true);
    TRkPtr<CApuPath> common = CApuPath::Create(UPathEngine::Intersect(
        shapePath->GetPath(), rectPath->GetPath(), UPathEngine::kTouchFollowParent));
    TRkPtr<CDbPath> pieces = CDbPath::CreateForIntersection(nullptr, nullptr, nullptr, common.Get());
    if (!pieces)
        return nullptr;
    if (pieces->GetContourCount() == 1) {
        copy->SetPolygon(pieces->GetContour(0).Get());
        return CoversAPixel(*copy) ? TRkPtr<IRkObject>(copy) : nullptr;
    }
    TRkPtr<IVector> result = CVector::CreateEmpty();
    for (int32_t i = 0; i < pieces->GetContourCount(); ++i) {
        // The first piece reuses copy; the others are made from this hotspot, so each has its own
        // behaviours and contour.
        TRkPtr<CDbURL> piece = i == 0 ? copy : CutPiece(overlap, *pieces->GetContour(i));
        if (i == 0)
            piece->SetPolygon(pieces->GetContour(0).Get());
        // Pieces under one pixel in either direction are skipped, so the vector can hold fewer
        // entries than there are contours.
        if (CoversAPixel(*piece))
            result->Append(TRkPtr<IRkObject>(piece));
    }
    return result;
}
