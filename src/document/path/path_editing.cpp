// The path's moves, copies, clones and part selection, and what it adds to
// the contour-list operations.
#include "document/path/path.h"

#include <utility>

#include "document/look/effect_vector.h"
#include "document/look/path_look.h"
#include "document/look/texture.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "framework/geometry/matrix.h"

namespace {

// The sum is formed in double and narrowed to float once, so the shift itself is not rounded to
// float before it is added.
void MovePoint(FPoint& point, double dx, double dy) {
    point.x = float(double(point.x) + dx);
    point.y = float(double(point.y) + dy);
}

// A look for transformed geometry; a copy that is no path look is a fault of
// the look class.
TRkPtr<IDbPathLook> TransformedLook(const TRkPtr<IDbPathLook>& look, const CMatrix3x3* matrix, uint32_t flags) {
    // A path may lack either look, so no look gives no copy and is not an error; only a failed
    // cast of a real copy throws.
    if (!look)
        return nullptr;
    TRkPtr<IDbPathLook> copy = RkCast<IDbPathLook>(look->CloneTransformed(matrix, flags));
    if (!copy)
        throw EInternalError();
    return copy;
}

}  // namespace

// Rounds the shift once and uses it for everything the path owns, while the element part gets the
// unrounded values. Without kOffsetKeepFractions a shift of (2.5, -2.5) moves handles, points,
// bounds and texture origin by (3, -3).
void CDbPath::Offset(double dx, double dy, uint32_t flags) {
    double x = dx;
    double y = dy;
    if (!(flags & kOffsetKeepFractions)) {
        x = UMath::RoundHalfAway(dx);
        y = UMath::RoundHalfAway(dy);
    }
    // A shift such as (0.4, -0.3) rounds to nothing, so geometry and cached bounds stay as they
    // are, but the element part must still hear of it.
    if (x == 0.0 && y == 0.0) {
        CDbElement::Offset(dx, dy, flags);
        return;
    }
    for (FPoint& handle : m_fillHandles)
        MovePoint(handle, x, y);
    // The painted bounds move with the geometry, so they are carried rather
    // than recomputed.
    if (HasCachedBounds()) {
        // The copy has to be taken first and stored last: MovePointsAll drops the cached bounds
        // whenever it moved something, so setting them before that call would lose them again.
        FRect moved = m_cachedBounds;
        moved.left = float(double(moved.left) + x);
        moved.right = float(double(moved.right) + x);
        moved.top = float(double(moved.top) + y);
        moved.bottom = float(double(moved.bottom) + y);
        MovePointsAll(x, y, false);
        SetCachedBounds(moved);
    } else {
        MovePointsAll(x, y, false);
    }
    MovePoint(m_textureOrigin, x, y);
    // Each element the base moves (mask, cached renderings) rounds by its
    // own rule.
    CDbElement::Offset(dx, dy, flags);
}

// The caller's invalidate argument is ignored and the element is always told true. The cached
// bounds include the reach of the visible effects, so they cannot outlive a change of effects.
void CDbPath::SetEffects(TRkPtr<CDbEffectVector> effects, bool) {
    ResetCachedBounds();
    CDbElement::SetEffects(std::move(effects), true);
}

void CDbPath::Invalidate(uint32_t flags) {
    if (flags & kInvalidateImage)
        ResetCachedBounds();
    CDbElement::Invalidate(flags);
}

// The element is updated first because the test below reads the new state. Showing the path
// invalidates nothing here.
void CDbPath::SetVisible(bool visible) {
    CDbElement::SetVisible(visible);
    if (!IsVisible())
        Invalidate(kInvalidateBoth);
}

// Takes over the attributes only, never the contours: the Assign methods fill the contour list
// first and then call this. A source that is no path leaves it at the element part.
void CDbPath::CopyFrom(const CDbElement& source, const CMatrix3x3* matrix, uint32_t flags) {
    CDbElement::CopyFrom(source, matrix, flags);
    const CDbPath* path = dynamic_cast<const CDbPath*>(&source);
    if (path == nullptr)
        return;
    // The transformed looks are the step that can fail: made before
    // anything of the path changes.
    const bool transform = matrix != nullptr && (flags & kTransformAttributes);
    TRkPtr<IDbPathLook> strokeLook =
        transform ? TransformedLook(path->m_strokeLook, matrix, flags) : path->m_strokeLook;
    TRkPtr<IDbPathLook> fillLook = transform ? TransformedLook(path->m_fillLook, matrix, flags) : path->m_fillLook;

    SetStamp(path->GetStamp());
    SetHandles(path->m_fillHandles);
    // Only the explicit bit is taken here, so handles the source had merely derived from its
    // bounds still count as derived in the copy. The bounds bit is left to the matrix branches
    // below.
    m_state = uint8_t((m_state & ~kStateHandlesExplicit) | (path->m_state & kStateHandlesExplicit));
    m_placement = path->m_placement;
    m_typeWord = path->m_typeWord;
    m_fillOnTop = path->m_fillOnTop;
    m_textureOrigin = path->m_textureOrigin;
    m_strokeLook = std::move(strokeLook);
    m_fillLook = std::move(fillLook);
    m_strokeColor = path->m_strokeColor;
    m_fillColor = path->m_fillColor;
    m_strokeTexture = path->m_strokeTexture;
    m_fillTexture = path->m_fillTexture;

    if (matrix != nullptr) {
        // The texture origin stays where it was, as documents expect.
        if (transform)
            for (FPoint& handle : m_fillHandles)
                matrix->TransformPoint(handle, handle);
        if (!matrix->IsIdentity())
            Invalidate(kInvalidateBoth);
    } else {
        // Rectangle and valid bit travel together; a source without valid bounds therefore clears
        // the bit here too, and the next request computes them afresh.
        m_cachedBounds = path->m_cachedBounds;
        m_state = uint8_t((m_state & ~kStateBoundsValid) | (path->m_state & kStateBoundsValid));
    }
}

TRkPtr<CDbElement> CDbPath::CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const {
    TRkPtr<CDbPath> copy = RkCast<CDbPath>(SharedCopy());
    if (!copy)
        throw EInternalError();
    if (matrix == nullptr) {
        copy->AssignTransformed(*this, nullptr, flags);
    } else if (!matrix->IsIdentity() && matrix->IsIntegralTranslation()) {
        // For a move by (3, -2) the contours are first copied unchanged, which brings the cached
        // bounds along, and Offset then shifts both. On this route the handles and the texture
        // origin move whatever flags says, and the looks stay shared.
        copy->AssignTransformed(*this, nullptr, 0);
        copy->Offset(matrix->m20, matrix->m21, 0);
    } else {
        copy->AssignTransformed(*this, matrix, flags);
    }
    return copy;
}

// The contour-list operations. A list that is not a path brings contours
// but no attributes; the cached bounds then no longer describe them.

void CDbPath::AssignShared(const CContourList& source, bool empty) {
    CContourList::AssignShared(source, empty);
    if (const CDbPath* path = dynamic_cast<const CDbPath*>(&source))
        CopyFrom(*path, nullptr, 0);
    else if (!empty)
        Invalidate(kInvalidateBoth);
    // This has to follow CopyFrom, which has just taken over the source's cached bounds and their
    // valid bit.
    if (empty)
        Invalidate(kInvalidateBoth);
}

// The argument doubles as the CopyFrom flags, so kTransformAttributes in it decides whether
// handles and looks follow the matrix.
void CDbPath::AssignTransformed(const CContourList& source, const CMatrix3x3* matrix, uint32_t argument) {
    CContourList::AssignTransformed(source, matrix, argument);
    if (const CDbPath* path = dynamic_cast<const CDbPath*>(&source))
        CopyFrom(*path, matrix, argument);
    else
        Invalidate(kInvalidateBoth);
}

void CDbPath::AssignReversed(const CContourList& source) {
    CContourList::AssignReversed(source);
    if (const CDbPath* path = dynamic_cast<const CDbPath*>(&source))
        CopyFrom(*path, nullptr, 0);
    else
        Invalidate(kInvalidateBoth);
}

void CDbPath::RemoveContour(int32_t index) {
    CContourList::RemoveContour(index);
    Invalidate(kInvalidateBoth);
}

// A whole-pixel move of every point leaves the cached renderings valid
// (the element moves them); anything else changes pixels.
bool CDbPath::MovePointsAll(double dx, double dy, bool selectedOnly) {
    const bool moved = CContourList::MovePointsAll(dx, dy, selectedOnly);
    if (moved) {
        if (selectedOnly || !CMatrix3x3::IsIntegral(dx) || !CMatrix3x3::IsIntegral(dy))
            Invalidate(kInvalidateBoth);
        // Still needed for a whole-pixel move, which skips the invalidation above: moving all
        // points by (3, 0) keeps the renderings but outdates the bounds. Offset puts shifted
        // bounds back afterwards.
        ResetCachedBounds();
    }
    return moved;
}

// Selection.

bool CDbPath::HasPartSelection(const CPickInfo*, uint32_t flag) const {
    const int32_t selected = CountSelected();
    return flag != 0 && selected > 0 && selected != GetPointCount();
}

bool CDbPath::DeselectParts() {
    // Counted before the selection is cleared, since the answer tells what was selected on entry.
    const int32_t selected = CountSelected();
    SelectAll(false);
    return selected > 0;
}

void CDbPath::ApplyToParts(const FRect& area, uint32_t toggle) {
    for (const TRkPtr<CContour>& contour : GetContours())
        contour->SelectInRect(area, toggle != 0);
}

void CDbPath::CollectHidden(IVector& hidden) {
    if (!IsVisible())
        hidden.Append(TRkPtr<IRkObject>(static_cast<IRkObject*>(this)));
}

// The selection is read from the clone's own points, so this path stays untouched. The delta is
// applied unrounded, and rect comes back empty on this route.
TRkPtr<CDbElement> CDbPath::CloneTranslated(const CPickInfo* pick, uint32_t partial, const FPoint& delta,
                                            bool keepFlag, FRect& rect) {
    if (!HasPartSelection(pick, partial))
        return CDbElement::CloneTranslated(pick, partial, delta, keepFlag, rect);
    TRkPtr<CDbPath> clone = RkCast<CDbPath>(Clone());
    if (!clone)
        throw EInternalError();
    for (const TRkPtr<CContour>& contour : clone->GetContours()) {
        const int32_t count = contour->GetPointCount();
        for (int32_t i = 0; i < count; ++i) {
            CBezPt point;
            contour->GetBezPts(i, 1, &point);
            if (!point.IsSelected())
                continue;
            // Both control points move with their anchor, which keeps the tangents: anchor (10,
            // 10) with successor (14, 10) moved by (2, 1) becomes (12, 11) and (16, 11).
            for (FPoint* position : {&point.predecessor, &point.anchor, &point.successor}) {
                position->x += delta.x;
                position->y += delta.y;
            }
            contour->SetBezPts(i, 1, &point, clone.Get(), nullptr);
        }
    }
    rect = kEmptyFRect;
    return clone;
}

TRkPtr<CDbElement> CDbPath::CopySelection(const CPickInfo*, bool flag, uint32_t) {
    if (flag)
        return nullptr;
    const int32_t selected = CountSelected();
    if (selected == 0 || selected == GetPointCount())
        return nullptr;
    TRkPtr<CDbPath> clone = RkCast<CDbPath>(Clone());
    if (!clone)
        throw EInternalError();
    // An empty contour has all of its no points selected: it goes too.
    for (int32_t c = clone->GetContourCount() - 1; c >= 0; --c) {
        // Going from the last index down, a removal does not shift the contours still to be
        // examined.
        const TRkPtr<CContour> contour = clone->GetContour(c);
        if (contour->CountSelected() == contour->GetPointCount())
            clone->RemoveContour(c);
    }
    for (const TRkPtr<CContour>& contour : clone->GetContours()) {
        int32_t i = 0;
        // The count is read anew each round, and i stays put after a deletion because the next
        // point slides into its place. With points A, B, C, D and B and C selected, both are
        // deleted at index 1, and D is then kept there.
        while (i < contour->GetPointCount()) {
            CBezPt point;
            contour->GetBezPts(i, 1, &point);
            if (point.IsSelected() && contour->GetPointCount() > 1)
                contour->DeletePoints(i, 1, true, clone.Get(), nullptr);
            else
                ++i;
        }
    }
    if (clone->GetContourCount() == 0)
        return nullptr;
    return clone;
}
