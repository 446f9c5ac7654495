/*
 * Draws, measures and hit-tests a parametric shape by delegating to a path element generated from
 * its parameters. EnsurePath has the subclass build the path in the shape's own space, maps it
 * through m_transform and then gives it the attributes, stamp, fill handles and element look.
 * Setters that alter what the path is built from end in DropPath, so the next query rebuilds it,
 * while moves, effects, opacity and the second word update the existing path. Fill handles are
 * stored in own space through m_inverse, so m_transform and m_inverse have to change together.
 */
#include "document/primitive/primitive_base.h"

#include <chrono>
#include <utility>

#include "document/look/effect_vector.h"
#include "document/look/look.h"
#include "document/look/path_look.h"
#include "document/path/path.h"
#include "document/pick_info.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"

namespace {

// Milliseconds of the steady clock, truncated: only ever compared for
// equality by the contour list.
uint32_t TickStamp() {
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the value wraps after 4294967296 ms, about 49.7 days.
    // Later stamps can therefore be smaller than earlier ones.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

CDbPrimitiveBase::CDbPrimitiveBase(const CDbPathAttributes* attributes, TRkPtr<CRkString> description)
    : m_stamp(TickStamp()), m_description(std::move(description)) {
    if (attributes != nullptr) {
        m_attributes = *attributes;
        // Handles that arrive with attributes count as explicit and are taken as they stand,
        // without going through m_inverse.
        m_handlesSet = 1;
    }
}

CDbPrimitiveBase::~CDbPrimitiveBase() = default;

void CDbPrimitiveBase::ClearCachedBounds() {
    m_boundsValid = 0;
    m_cachedBounds = kEmptyFRect;
}

// Takes bounds in document space and answers handles in document space. With bounds left 10, top
// 20, right 110, bottom 70 the derived handles are (10, 70), (110, 70), (10, 20); under a
// transform that only moves by (10, 20) they are stored as (0, 50), (100, 50), (0, 0). Storing
// them leaves m_handlesSet at 0, so the next call derives them afresh. Explicit handles ignore
// bounds.
bool CDbPrimitiveBase::HandlesFor(const FRect& bounds, FPoint (&handles)[3]) {
    if (m_handlesSet == 0) {
        handles[0] = {bounds.left, bounds.bottom};
        handles[1] = {bounds.right, bounds.bottom};
        handles[2] = {bounds.left, bounds.top};
        // Kept in own space like explicit handles, so that a copy that
        // makes them explicit maps them only once.
        for (int i = 0; i < 3; ++i)
            m_inverse.TransformPoint(handles[i], m_attributes.fillHandles[i]);
        return false;
    }
    for (int i = 0; i < 3; ++i)
        m_transform.TransformPoint(m_attributes.fillHandles[i], handles[i]);
    return true;
}

CDbPath& CDbPrimitiveBase::EnsurePath() {
    if (m_path)
        return *m_path;
    TRkPtr<CDbPath> plain = BuildPath(m_attributes);
    if (!plain)
        throw EOutOfMem();
    // BuildPath works in the shape's own space; this clone is the version placed in the document.
    TRkPtr<CDbPath> path = RkCast<CDbPath>(plain->CloneTransformed(&m_transform, 8));
    if (!path)
        throw EOutOfMem();
    // Fill handles are left out because m_attributes holds them in own space, while the path is
    // already in document space. They follow below, once mapped.
    path->SetPathAttributes(m_attributes, CDbPathAttributes::kAll & ~CDbPathAttributes::kFillHandles, 1);
    if (m_secondWordSet != 0)
        path->SetSecondWordAttribute(m_secondWord);
    path->SetStampAndTextureOrigin(m_stamp, &m_refPoint);
    FRect bounds = kEmptyFRect;
    // Asks the new path directly. The primitive's own GetBounds would come back to EnsurePath
    // while m_path is still null and recurse without end.
    path->GetBounds(kOwnBounds, bounds);
    FPoint handles[3];
    HandlesFor(bounds, handles);
    path->SetFillHandles(handles[0], handles[1], handles[2]);
    TakeElementLook(*path);
    path->SetName(m_name);
    // Stored only when fully set up, so an exception in any step above leaves no half-dressed path
    // behind and the next call starts over.
    m_path = std::move(path);
    return *m_path;
}

void CDbPrimitiveBase::DropPath() {
    ClearCachedBounds();
    // Released before Invalidate, which would otherwise also pass the invalidation on to a path
    // that is about to go.
    m_path = nullptr;
    Invalidate(kInvalidateBoth);
}

// Effects, opacity and blend mode do not alter the geometry, so the path is kept and only handed
// the current values. The cached bounds still have to go because they include the effects.
void CDbPrimitiveBase::ReadoptPath() {
    ClearCachedBounds();
    Invalidate(kInvalidateBoth);
    if (m_path)
        TakeElementLook(*m_path);
}

// The builders give the path the new-object opacity (0 unless preferences
// say otherwise); the passes that draw through the path must see the
// primitive's own.
void CDbPrimitiveBase::TakeElementLook(CDbPath& path) const {
    path.SetEffects(m_effects, true);
    path.SetOpacity(m_opacity);
    path.SetBlendMode(m_blendMode);
}

// Only the effect bounds are cached here; own bounds are read from the path each time, building it
// if needed.
void CDbPrimitiveBase::GetBounds(int32_t kind, FRect& rect) {
    if (kind == kOwnBounds) {
        EnsurePath().GetBounds(kOwnBounds, rect);
    } else if (kind == kEffectBounds) {
        if (m_boundsValid != 0) {
            rect = m_cachedBounds;
            return;
        }
        // What the path paints without effects, so that the effects (which
        // the path also holds) are added once.
        FRect painted = kEmptyFRect;
        EnsurePath().ComputeBounds(painted, false);
        AddEffectBounds(painted);
        m_cachedBounds = painted;
        m_boundsValid = 1;
        rect = painted;
    } else {
        CDbElement::GetBounds(kind, rect);
    }
}

void CDbPrimitiveBase::GetOwnBounds(FRect& rect) { EnsurePath().GetBounds(kOwnBounds, rect); }

void CDbPrimitiveBase::Offset(double dx, double dy, uint32_t flags) {
    CMatrix3x3 move;
    move.SetTranslation(dx, dy);
    CMatrix3x3 moved;
    // The move is applied after the transform, so the shape shifts by exactly (dx, dy) in the
    // document. With a scale of 2 and a move of 10, x = 5 goes to 10 and then 20; the other order
    // would give 30.
    moved.SetProduct(m_transform, move);
    m_transform = moved;
    // The result needs no check: adding a translation to an invertible transform leaves it
    // invertible.
    m_inverse.SetInverse(m_transform);
    m_refPoint = {float(m_refPoint.x + dx), float(m_refPoint.y + dy)};
    // The path moves exactly as the transform did, fractions included, so
    // it stays what a rebuild would give.
    if (m_path)
        m_path->Offset(dx, dy, flags | CDbPath::kOffsetKeepFractions);
    // Valid bounds are shifted rather than recomputed, which holds because a move changes neither
    // the size nor the effects.
    if (m_boundsValid != 0)
        m_cachedBounds = {float(m_cachedBounds.left + dx), float(m_cachedBounds.top + dy),
                          float(m_cachedBounds.right + dx), float(m_cachedBounds.bottom + dy)};
    CDbElement::Offset(dx, dy, flags);
}

void CDbPrimitiveBase::SetEffects(TRkPtr<CDbEffectVector> effects, bool) {
    // The element has to take the effects first, since ReadoptPath hands the path whatever
    // m_effects holds by then. SetOpacity keeps the same order.
    CDbElement::SetEffects(std::move(effects), true);
    ReadoptPath();
}

void CDbPrimitiveBase::SetOpacity(uint8_t opacity, int32_t argument) {
    CDbElement::SetOpacity(opacity, argument);
    ReadoptPath();
}

void CDbPrimitiveBase::Invalidate(uint32_t flags) {
    if (flags & kInvalidateImage)
        ClearCachedBounds();
    CDbElement::Invalidate(flags);
    if (m_path)
        m_path->Invalidate(flags);
}

void CDbPrimitiveBase::RenderIntoClip(CRenderParams& params) { EnsurePath().RenderIntoClip(params); }

void CDbPrimitiveBase::RenderNormalBlend(CRenderParams& params) {
    if (IsVisible())
        EnsurePath().RenderNormalBlend(params);
}

void CDbPrimitiveBase::DrawInto(CDbImage& target, CProgressIndicator* progress, int32_t) {
    EnsurePath().DrawInto(target, progress, -1);
}

bool CDbPrimitiveBase::HitTest(const FRect& area, IVector* result, CPickInfo* record,
                               const IRenderOptions* options, uint32_t flags, int32_t value) {
    if (!IsPickable())
        return false;
    // The path is given no record; the caller's record is appended below, once, after a hit.
    // Without a result list or a record only the yes or no is reported.
    const bool hit = EnsurePath().HitTestMasked(area, result, nullptr, options, flags & ~kHitSkipMask, value);
    if (hit && result != nullptr && record != nullptr)
        result->Append(TRkPtr<IRkObject>(record));
    return hit;
}

TRkPtr<CDbPath> CDbPrimitiveBase::CreatePathCopy() {
    TRkPtr<CDbPath> copy = RkCast<CDbPath>(EnsurePath().Clone());
    if (!copy)
        throw EOutOfMem();
    // No matrix is passed because the cloned geometry is already in document space; only the
    // primitive's element state is to be taken over.
    copy->CopyFrom(*this, nullptr, 0);
    copy->Invalidate(kInvalidateBoth);
    return copy;
}

void CDbPrimitiveBase::SetStamp(uint32_t stamp) {
    m_stamp = stamp;
    // The stamp reaches the path in EnsurePath, so an existing path has to be rebuilt to carry the
    // new one. The reference point below works the same way.
    DropPath();
}

void CDbPrimitiveBase::SetRefPoint(const FPoint* point) {
    if (point != nullptr)
        m_refPoint = *point;
    DropPath();
}

void CDbPrimitiveBase::GetPathAttributes(CDbPathAttributes& attributes) {
    FRect bounds = kEmptyFRect;
    // Has to come before m_attributes is copied: if this call builds the path, HandlesFor writes
    // the derived handles into m_attributes on the way.
    GetBounds(kOwnBounds, bounds);
    attributes = m_attributes;
    attributes.bounds = bounds;
}

uint32_t CDbPrimitiveBase::GetValidAttributeMask() { return EnsurePath().GetValidAttributeMask(); }

uint32_t CDbPrimitiveBase::GetSecondWordAttribute() { return EnsurePath().GetSecondWordAttribute(); }

void CDbPrimitiveBase::SetPathAttributes(const CDbPathAttributes& attributes, uint32_t mask, uint32_t) {
    // Merging into a copy shows whether anything differs before the primitive is touched; with no
    // difference the path and the cached bounds survive.
    CDbPathAttributes merged = m_attributes;
    if (!merged.MergeMasked(&attributes, mask))
        return;
    m_attributes = std::move(merged);
    // The merge copied the handles unmapped. SetFillHandles overwrites them with their own-space
    // positions and marks them explicit.
    if (mask & CDbPathAttributes::kFillHandles)
        SetFillHandles(attributes.fillHandles[0], attributes.fillHandles[1], attributes.fillHandles[2]);
    DropPath();
}

void CDbPrimitiveBase::SetFlagAttribute(uint8_t value) {
    m_attributes.fillOverStroke = value;
    DropPath();
}

void CDbPrimitiveBase::SetWordAttribute(uint32_t placement) {
    m_attributes.strokePlacement = placement;
    DropPath();
}

void CDbPrimitiveBase::SetSecondWordAttribute(uint32_t value) {
    // Stored before EnsurePath so that a path built by this very call already receives it. An
    // existing path takes the value directly and is not dropped.
    m_secondWord = value;
    m_secondWordSet = 1;
    EnsurePath().SetSecondWordAttribute(value);
}

bool CDbPrimitiveBase::GetFillHandles(FPoint& origin, FPoint& firstAxis, FPoint& secondAxis) {
    FRect bounds = kEmptyFRect;
    // Bounds matter only for derived handles, so explicit ones are answered without building a
    // path.
    if (m_handlesSet == 0)
        GetBounds(kOwnBounds, bounds);
    FPoint handles[3];
    const bool explicitHandles = HandlesFor(bounds, handles);
    origin = handles[0];
    firstAxis = handles[1];
    secondAxis = handles[2];
    return explicitHandles;
}

// Expects document-space points and stores them mapped back through m_inverse, so later transforms
// carry the handles along with the shape.
void CDbPrimitiveBase::SetFillHandles(const FPoint& origin, const FPoint& firstAxis, const FPoint& secondAxis) {
    m_handlesSet = 1;
    m_inverse.TransformPoint(origin, m_attributes.fillHandles[0]);
    m_inverse.TransformPoint(firstAxis, m_attributes.fillHandles[1]);
    m_inverse.TransformPoint(secondAxis, m_attributes.fillHandles[2]);
    DropPath();
}

// Fills the quad in both cases, in the order left top, right top, right bottom, left bottom. The
// answer only tells whether a transform other than the identity was applied.
bool CDbPrimitiveBase::GetQuad(FQuad& quad) {
    const FRect rect = GetRect();
    const bool transformed = !m_transform.IsIdentity();
    if (transformed) {
        m_transform.TransformRectCorners(rect, quad);
    } else {
        quad.p[0] = {rect.left, rect.top};
        quad.p[1] = {rect.right, rect.top};
        quad.p[2] = {rect.right, rect.bottom};
        quad.p[3] = {rect.left, rect.bottom};
    }
    return transformed;
}

bool CDbPrimitiveBase::SetQuad(const FQuad& quad) {
    CMatrix3x3 matrix;
    if (!MapQuad(quad, matrix))
        return false;
    CMatrix3x3 inverse;
    // Tested here so that a flat quad is answered with false; SetTransform would throw EBadParam
    // for the same matrix.
    if (!inverse.SetInverse(matrix))
        return false;
    SetTransform(matrix);
    return true;
}

void CDbPrimitiveBase::SetTransform(const CMatrix3x3& matrix) {
    // Fill handles are mapped back through the inverse: a transform without
    // one would leave them mapped by a stale matrix.
    CMatrix3x3 inverse;
    if (!inverse.SetInverse(matrix))
        throw EBadParam();
    m_transform = matrix;
    m_inverse = inverse;
    DropPath();
}

// The matrix leads from the own-space rectangle straight to the quad, so it replaces the current
// transform and is not to be multiplied with it. A quad shrunk to one point is refused before the
// matrix is written.
bool CDbPrimitiveBase::MapQuad(const FQuad& quad, CMatrix3x3& matrix) {
    if (UGeom::QuadIsSinglePoint(quad))
        return false;
    const FRect rect = GetRect();
    return matrix.SetRectToQuad(&rect, quad);
}

void CDbPrimitiveBase::CopyFrom(const CDbElement& source, const CMatrix3x3* matrix, uint32_t flags) {
    CDbElement::CopyFrom(source, matrix, flags);
    const CDbPrimitiveBase* from = dynamic_cast<const CDbPrimitiveBase*>(&source);
    // A source that is not a primitive contributes its element part only; the parameters here stay
    // as they were.
    if (from == nullptr)
        return;
    m_attributes = from->m_attributes;
    m_transform = from->m_transform;
    m_inverse = from->m_inverse;
    m_handlesSet = from->m_handlesSet;
    m_stamp = from->m_stamp;
    m_refPoint = from->m_refPoint;
    m_secondWord = from->m_secondWord;
    m_secondWordSet = from->m_secondWordSet;
    // A cloned path is reused only for a plain copy or a whole-pixel move. For any other matrix
    // m_path stays null and the next EnsurePath builds it from the new transform.
    const bool keepsPath = matrix == nullptr || matrix->IsIntegralTranslation();
    // The reference point follows a whole-pixel move whether or not the
    // source had built its path yet.
    if (matrix != nullptr && keepsPath)
        m_refPoint = {float(m_refPoint.x + matrix->m20), float(m_refPoint.y + matrix->m21)};
    m_path = from->m_path && keepsPath ? RkCast<CDbPath>(from->m_path->CloneTransformed(matrix, flags)) : nullptr;
    // A plain copy has the same geometry and effects, so the source's cached bounds hold for it
    // too.
    if (matrix == nullptr) {
        m_boundsValid = from->m_boundsValid;
        m_cachedBounds = from->m_cachedBounds;
        return;
    }
    CMatrix3x3 product;
    // The source's transform comes first and the matrix after it, the same order as in Offset.
    product.SetProduct(m_transform, *matrix);
    // A product without an inverse (a matrix collapsing the shape) keeps
    // the transform it had, so the handles' inverse never goes stale.
    if (flags & kCopyFitQuad) {
        FQuad quad;
        // Maps the rectangle's corners through the full product, then fits a fresh transform from
        // the rectangle to those corners.
        product.TransformRectCorners(GetRect(), quad);
        CMatrix3x3 fit;
        CMatrix3x3 inverse;
        if (MapQuad(quad, fit) && inverse.SetInverse(fit)) {
            m_transform = fit;
            m_inverse = inverse;
        }
    } else {
        CMatrix3x3 inverse;
        if (inverse.SetInverse(product)) {
            m_transform = product;
            m_inverse = inverse;
        }
    }
    if (flags & kCopyTransformLooks) {
        // The looks are still shared with the source at this point, so transformed clones replace
        // the references here and the source keeps its own looks.
        if (m_attributes.brushLook)
            m_attributes.brushLook = m_attributes.brushLook->CloneTransformed(matrix, flags);
        if (m_attributes.fillLook)
            m_attributes.fillLook = m_attributes.fillLook->CloneTransformed(matrix, flags);
        // From here on the copied handles count as explicit. They are in own space, so the new
        // transform maps them and they no longer follow the bounds.
        m_handlesSet = 1;
    }
    // After a whole-pixel move the path was already cloned through the matrix and stays usable;
    // only the cached bounds are out of date.
    if (!matrix->IsIntegralTranslation())
        DropPath();
    else
        ClearCachedBounds();
}
