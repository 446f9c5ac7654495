// The instance's data, settings, links, transforms, moves and copies.
#include "document/alias.h"

#include <algorithm>
#include <new>
#include <utility>

#include "document/behavior.h"
#include "document/bitmap/image.h"
#include "document/hotspot.h"
#include "document/pick_info.h"
#include "document/root_elem.h"
#include "document/slice.h"
#include "framework/containers/unique_name.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "framework/geometry/value_holders.h"

namespace {

// The tween's angle factor: degrees to radians as the rotation is stored.
constexpr double kPi = 3.141592653589793;
constexpr double kOneOver180 = 0.005555555555555556;

// A new vector of clones of the behaviours in source; other entries are
// dropped.
TRkPtr<IVector> CloneBehaviors(const IVector& source) {
    TRkPtr<IVector> clones = CVector::CreateEmpty();
    // A dropped entry leaves no gap, so the result can be shorter than source and its indexes need
    // not match.
    const int32_t count = source.GetCount();
    for (int32_t i = 0; i < count; ++i)
        if (TRkPtr<CDbBehavior> behavior = RkCast<CDbBehavior>(source.GetAt(i)))
            clones->Append(behavior->Clone());
    return clones;
}

int32_t CountOf(const IVector* vector) { return vector ? vector->GetCount() : 0; }

// The rectangles of source moved by (dx, dy); empty ones stay.
TRkPtr<IVector> ShiftedRects(const IVector& source, double dx, double dy) {
    TRkPtr<IVector> shifted = CVector::CreateEmpty();
    const int32_t count = source.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CRkRectHolder> holder = RkCast<CRkRectHolder>(source.GetAt(i));
        // Every entry yields one entry, so index k still means copy k; one that is no rectangle
        // holder becomes the empty rectangle.
        FRect rect = holder ? holder->rect : kEmptyFRect;
        if (!UGeom::RectIsInverted(rect))
            rect = {float(rect.left + dx), float(rect.top + dy), float(rect.right + dx), float(rect.bottom + dy)};
        shifted->Append(CRkRectHolder::Create(rect));
    }
    return shifted;
}

}  // namespace

// The hotspot vectors start null, unlike these four, which other methods dereference unchecked;
// code using the hotspots has to accept null.
CDbAlias::CDbAlias()
    : m_rawFrameImages(CVector::CreateEmpty()), m_frameImages(CVector::CreateEmpty()),
      m_frameBounds(CVector::CreateEmpty()), m_sourceBounds(CVector::CreateEmpty()) {}

CDbAlias::~CDbAlias() = default;

TRkPtr<CDbAlias> CDbAlias::Create(TRkPtr<CUniqueName> masterName, const CMatrix3x3* matrix, int32_t varXformMode,
                                  TRkPtr<CUniqueName> sliceName) {
    if (!masterName)
        throw EBadParam();
    TRkPtr<CDbAlias> alias = RkAdopt(new (std::nothrow) CDbAlias());
    // The nothrow form of new returns null on failure, which is turned into the framework's own
    // error here.
    if (!alias)
        ThrowOutOfMemory();
    if (matrix)
        alias->m_transform = *matrix;
    alias->m_masterName = std::move(masterName);
    alias->m_varXformMode = varXformMode;
    alias->m_sliceName = std::move(sliceName);
    return alias;
}

// Own operations.

int32_t CDbAlias::GetStartFrame() {
    if (m_kind != kPlainSymbol && m_kind != kAnimation)
        return 0;
    try {
        TRkPtr<CPickInfo> record = MakePickInfo(nullptr);
        const int32_t frame = record ? record->GetFrame() : 0;
        // A missing record and a negative frame both end as 0, so GetEndFrame can add the span to
        // a start that is never negative.
        return frame < 0 ? 0 : frame;
    } catch (...) {
        // Outside a document (or not found in it) the instance starts at 0.
        return 0;
    }
}

FRect CDbAlias::GetSourceBounds(int32_t copy) const {
    TRkPtr<CRkRectHolder> holder = RkCast<CRkRectHolder>(m_sourceBounds->GetAt(copy));
    return holder ? holder->rect : kEmptyFRect;
}

void CDbAlias::GetCopyTransform(CMatrix3x3& matrix, int32_t copy) const {
    CMatrix3x3 toOrigin;
    // SetProduct applies its left operand first: the master origin goes to (0, 0), then through
    // the instance's transform. With origin (20, 10) and a transform that only moves by (100, 50),
    // master point (20, 10) lands on (100, 50).
    toOrigin.SetTranslation(-double(m_masterOrigin.x), -double(m_masterOrigin.y));
    matrix.SetProduct(toOrigin, m_transform);
    // Copies of a plain symbol or a button are alternatives shown in one place, so they share copy
    // 0's matrix; only an animation goes on to the tween.
    if (copy <= 0 || m_kind != kAnimation)
        return;
    // t runs from 0 at copy 0 to 1 at the last copy: with 5 frames, copy 2 gives 2 / 4 = 0.5. A
    // copy past the end is held at the last one, and the max keeps a single-frame animation from
    // dividing by zero.
    const int32_t last = m_frameCount - 1;
    const double t = double(std::min(copy, last)) / double(std::max(last, 1));
    // The scale is a percentage blended with full size: 50 at t = 0.5 gives 0.25 + 0.5 = 0.75.
    const double s = t * m_tweenScale * 0.01 + (1.0 - t);
    CMatrix3x3 move;
    // As the right operand below, the offset is applied after the instance's transform, so it
    // counts in document units and is not scaled by that transform.
    move.SetTranslation(m_tweenOffset.x * t, m_tweenOffset.y * t);
    // The product is written into matrix, so its old value is kept apart as the operand.
    const CMatrix3x3 placed = matrix;
    matrix.SetProduct(placed, move);
    matrix.ScaleRows(s, s);
    // The angle grows linearly: a rotation of 90 degrees gives 45 degrees at t = 0.5.
    matrix.PreRotate(kPi * kOneOver180 * m_tweenRotation * t);
}

void CDbAlias::GetFrameTransform(CMatrix3x3& matrix, int32_t frame) const {
    // frame is passed on as a copy index, so it counts from the instance's start and not from the
    // document's first frame.
    if (frame <= 0 || m_kind != kAnimation) {
        matrix = m_transform;
        return;
    }
    CMatrix3x3 copy;
    GetCopyTransform(copy, frame);
    CMatrix3x3 fromOrigin;
    fromOrigin.SetTranslation(double(m_masterOrigin.x), double(m_masterOrigin.y));
    // The copy matrix begins by subtracting the master origin; adding it first cancels that step.
    // The result can stand in for m_transform at this frame, and for copy 0 it would be
    // m_transform itself.
    matrix.SetProduct(fromOrigin, copy);
}

void CDbAlias::GetTweenEndPoints(FPoint* start, FPoint* end) const {
    CMatrix3x3 matrix;
    // Copy 0 carries no tween, and it takes the master origin to (0, 0) first, so the start is
    // where m_transform puts (0, 0). The end adds the offset alone; tween scale and rotation play
    // no part.
    GetCopyTransform(matrix, 0);
    FPoint point;
    matrix.TransformPoint(m_masterOrigin, point);
    if (start)
        *start = point;
    if (end)
        *end = {point.x + m_tweenOffset.x, point.y + m_tweenOffset.y};
}

void CDbAlias::GetInstanceSettings(int32_t* span, FPoint* offset, int32_t* rotation, double* scale,
                                   uint8_t* startOpacity, uint8_t* endOpacity) const {
    if (span)
        *span = m_frameSpan;
    if (offset)
        *offset = m_tweenOffset;
    if (rotation)
        *rotation = m_tweenRotation;
    if (scale)
        *scale = m_tweenScale;
    if (startOpacity)
        *startOpacity = m_startOpacity;
    if (endOpacity)
        *endOpacity = m_endOpacity;
}

void CDbAlias::SetInstanceSettings(int32_t span, const FPoint* offset, int32_t rotation, double scale,
                                   uint8_t startOpacity, uint8_t endOpacity) {
    // Each copy costs one master drawing and one image: the span is held to
    // the frames a document can have.
    m_frameSpan = std::clamp(span, 1, kMaxFrameSpan);
    // Only an animation has one copy per frame of its span; for the other kinds the span is stored
    // and the copy count stays as it was.
    if (m_kind == kAnimation)
        m_frameCount = m_frameSpan;
    // A null offset keeps the present one, while the other settings are overwritten on every call.
    if (offset)
        m_tweenOffset = *offset;
    m_tweenRotation = rotation;
    m_tweenScale = scale;
    m_startOpacity = startOpacity;
    m_endOpacity = endOpacity;
    // Invalidate drops images but not m_frameBounds, hence the separate call after it. The placed
    // hotspots can stay, since they go through copy 0, which no tween setting affects.
    Invalidate(kInvalidateBoth);
    ClearFrameBounds();
}

void CDbAlias::SetMasterName(TRkPtr<CUniqueName> name) {
    if (!name)
        throw EBadParam();
    m_masterName = std::move(name);
    // Only the pointer is dropped: the kind, the frame counts and the caches still describe the
    // former master.
    m_master.Reset();
}

// The end is exclusive: a start of 3 and a span of 5 cover frames 3 to 7 and give 8.
int32_t CDbAlias::GetEndFrame() { return m_kind == kAnimation ? GetStartFrame() + m_frameSpan : 0; }

// Links.

void CDbAlias::LinksChanged() {
    // Nothing else contributes to the effective values: they are the own
    // ones, so a button's copies do carry the instance's link texts.
    m_effectiveLinks = m_links;
    // The hotspot copies are not rebuilt here; the cleared flag records that they may hold older
    // values.
    m_effectiveLinksValid = 0;
}

// Like the setters below, this writes the own record before LinksChanged, which copies the whole
// record into the effective one; in the other order the effective value would lag one call behind.
void CDbAlias::SetButtonText(TRkPtr<CRkString> text) {
    m_links.buttonText = std::move(text);
    LinksChanged();
}

void CDbAlias::SetFirstText(TRkPtr<CRkString> text) {
    m_links.firstText = std::move(text);
    LinksChanged();
}

void CDbAlias::SetSecondText(TRkPtr<CRkString> text) {
    m_links.secondText = std::move(text);
    LinksChanged();
}

void CDbAlias::SetThirdText(TRkPtr<CRkString> text) {
    m_links.thirdText = std::move(text);
    LinksChanged();
}

void CDbAlias::SetSliceFileName(TRkPtr<CRkString> text) {
    m_links.sliceFileName = std::move(text);
    LinksChanged();
}

// The own and the effective record then point to the same vector. Changing its entries later shows
// in both, but does not clear the validity flag; only a setter does that.
void CDbAlias::SetBehaviors(TRkPtr<IVector> behaviors) {
    m_links.behaviors = std::move(behaviors);
    LinksChanged();
}

void CDbAlias::SetExclusiveFlag(uint8_t isSet, uint8_t value) {
    m_links.exclusiveSet = isSet;
    m_links.exclusiveValue = value;
    LinksChanged();
}

void CDbAlias::GetExclusiveFlag(uint8_t* isSet, uint8_t* value) const {
    if (isSet)
        *isSet = m_links.exclusiveSet;
    if (value)
        *value = m_links.exclusiveValue;
}

TRkPtr<CRkString> CDbAlias::GetEffectiveButtonText() const { return IsMode1() ? m_effectiveLinks.buttonText : nullptr; }
TRkPtr<CRkString> CDbAlias::GetEffectiveFirstText() const { return IsMode1() ? m_effectiveLinks.firstText : nullptr; }
TRkPtr<CRkString> CDbAlias::GetEffectiveSecondText() const { return IsMode1() ? m_effectiveLinks.secondText : nullptr; }
TRkPtr<CRkString> CDbAlias::GetEffectiveThirdText() const { return IsMode1() ? m_effectiveLinks.thirdText : nullptr; }
TRkPtr<CRkString> CDbAlias::GetEffectiveSliceFileName() const {
    return IsMode1() ? m_effectiveLinks.sliceFileName : nullptr;
}
TRkPtr<IVector> CDbAlias::GetEffectiveBehaviors() const { return IsMode1() ? m_effectiveLinks.behaviors : nullptr; }
// Only the value decides; whether the flag was stored in the document is not looked at.
bool CDbAlias::GetEffectiveExclusiveFlag() const { return IsMode1() && m_effectiveLinks.exclusiveValue != 0; }

// The shift is the number of inherited entries. With 5 effective and 2 own behaviours, index 3
// becomes 0 and index 1 becomes -2, a negative result meaning an inherited entry. On a button
// LinksChanged leaves both lists equal, so the index comes back unchanged.
int32_t CDbAlias::ToOwnBehaviorIndex(int32_t index) const {
    return index + CountOf(GetBehaviors().Get()) - CountOf(GetEffectiveBehaviors().Get());
}

bool CDbAlias::IsInheritedBehavior(int32_t index) const {
    return index < CountOf(GetEffectiveBehaviors().Get()) - CountOf(GetBehaviors().Get());
}

// Side interfaces.

void CDbAlias::SetVarXformMode(int32_t mode) {
    // Another mode leaves the stored one in place, but the caches are dropped all the same.
    if (mode == 0 || mode == 1)
        m_varXformMode = mode;
    Invalidate(kInvalidateBoth);
    ClearFrameBounds();
}

void CDbAlias::SetTransform(const CMatrix3x3& matrix) {
    m_transform = matrix;
    Invalidate(kInvalidateBoth);
    ClearFrameBounds();
    // Images and bounds are only emptied, but hotspots are placed again at once. The null matrix
    // asks for placement through copy 0, so m_transform must already hold the new value.
    m_hotspots = PlaceHotspots(m_hotspotSources.Get(), m_hotspots.Get(), nullptr, kCloneTranslatedPartial);
}

namespace {

// The union of the source bounds (only copy 0's for an animation).
FRect UnitedSourceBounds(const IVector& sources, bool firstOnly) {
    FRect united = kEmptyFRect;
    // The callers pair this rectangle with copy 0's matrix. That matrix fits every copy of a plain
    // symbol or a button, but only the first of an animation. The min also covers an empty vector.
    const int32_t count = firstOnly ? std::min(sources.GetCount(), 1) : sources.GetCount();
    for (int32_t i = 0; i < count; ++i)
        if (TRkPtr<CRkRectHolder> holder = RkCast<CRkRectHolder>(sources.GetAt(i)))
            UGeom::UnionRect(united, holder->rect);
    return united;
}

}  // namespace

// The result tells whether the quad differs from the plain source rectangle, not whether quad was
// written: with an identity matrix the corners are filled in and false is returned, while empty
// bounds leave quad untouched.
bool CDbAlias::GetQuad(FQuad& quad) {
    const FRect rect = UnitedSourceBounds(*m_sourceBounds, m_kind == kAnimation);
    if (UGeom::RectIsInverted(rect))
        return false;
    CMatrix3x3 matrix;
    GetCopyTransform(matrix, 0);
    if (matrix.IsIdentity())
        quad = {{{rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom}, {rect.left, rect.bottom}}};
    else
        matrix.TransformRectCorners(rect, quad);
    return !matrix.IsIdentity();
}

bool CDbAlias::MapQuad(const FQuad& quad, CMatrix3x3& matrix) {
    FRect rect = UnitedSourceBounds(*m_sourceBounds, m_kind == kAnimation);
    if (UGeom::RectIsInverted(rect))
        return false;
    // m_transform works on coordinates relative to the master origin, so the rectangle is shifted
    // the same way before solving. Bounds (10, 10, 50, 30) with origin (30, 20) become (-20, -10,
    // 20, 10), and the matrix found can be stored as m_transform directly.
    rect = {rect.left - m_masterOrigin.x, rect.top - m_masterOrigin.y, rect.right - m_masterOrigin.x,
            rect.bottom - m_masterOrigin.y};
    // Four identical corners are refused here by exact comparison; any other shape is left to
    // SetRectToQuad to accept or reject.
    const FPoint& first = quad.p[0];
    bool collapsed = true;
    for (const FPoint& point : quad.p)
        collapsed = collapsed && point.x == first.x && point.y == first.y;
    if (collapsed)
        return false;
    return matrix.SetRectToQuad(&rect, quad);
}

bool CDbAlias::SetQuad(const FQuad& quad) {
    // The mapping goes into a local matrix, so a refused quad leaves the transform and the caches
    // as they were.
    CMatrix3x3 matrix;
    if (!MapQuad(quad, matrix))
        return false;
    SetTransform(matrix);
    return true;
}

// Element operations.

void CDbAlias::Invalidate(uint32_t flags) {
    CDbElement::Invalidate(flags);
    // The vectors are replaced, not emptied in place, so whoever still holds the old one keeps its
    // entries. The effect images always go; the raw ones only with a bit of kInvalidateBoth.
    // Bounds are left to ClearFrameBounds.
    m_frameImages = CVector::CreateEmpty();
    if (flags & kInvalidateBoth)
        m_rawFrameImages = CVector::CreateEmpty();
}

// The base version is called by its qualified name because this class's Invalidate, given the same
// flag, would drop the raw images too.
void CDbAlias::InvalidateAll() {
    // Effects changed: the raw copies stay for the fast path.
    CDbElement::Invalidate(kInvalidateBoth);
    m_frameImages = CVector::CreateEmpty();
}

void CDbAlias::SetVisible(bool visible) {
    // Visibility is read back after the base call. Hiding releases the images, while the bounds
    // stay.
    CDbElement::SetVisible(visible);
    if (!IsVisible())
        Invalidate(kInvalidateBoth);
}

void CDbAlias::ClearFrameBounds() { m_frameBounds = CVector::CreateEmpty(); }

void CDbAlias::OffsetCaches(double dx, double dy, uint32_t flags) {
    for (IVector* images : {m_rawFrameImages.Get(), m_frameImages.Get()}) {
        const int32_t count = images->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            TRkPtr<CDbElement> image = RkCast<CDbElement>(images->GetAt(i));
            if (image && !IsEmptyFrameImage(image.Get()))
                image->Offset(dx, dy, flags);
        }
    }
    // m_sourceBounds is left out on purpose: it is in master space, which a move of the instance
    // does not change.
    m_frameBounds = ShiftedRects(*m_frameBounds, dx, dy);
    CMatrix3x3 move;
    move.SetTranslation(dx, dy);
    m_hotspots = PlaceHotspots(m_hotspotSources.Get(), m_hotspots.Get(), &move, kCloneTranslatedPartial);
}

void CDbAlias::Offset(double dx, double dy, uint32_t flags) {
    // Cached images move by whole units, so the transform is rounded to match them: 2.6 moves it
    // by 3, and 0.4 leaves transform and caches where they are while the element part still moves
    // by 0.4.
    const double wholeDx = UMath::RoundHalfAway(dx);
    const double wholeDy = UMath::RoundHalfAway(dy);
    CMatrix3x3 move;
    move.SetTranslation(wholeDx, wholeDy);
    const CMatrix3x3 placed = m_transform;
    m_transform.SetProduct(placed, move);
    if (wholeDx != 0.0 || wholeDy != 0.0)
        OffsetCaches(wholeDx, wholeDy, flags);
    // The element part (and a following mask) moves exactly; its caches go
    // whatever the keep flags say.
    const uint8_t keep[3] = {m_keepMaskedImage, m_keepImage, m_keepOwnImage};
    m_keepMaskedImage = m_keepImage = m_keepOwnImage = 0;
    try {
        CDbElement::Offset(dx, dy, flags);
    } catch (...) {
        // The keep flags are restored on this path as well, or a failed move would leave them at
        // 0. The transform and the copy caches have already moved by then and are not moved back.
        m_keepMaskedImage = keep[0];
        m_keepImage = keep[1];
        m_keepOwnImage = keep[2];
        throw;
    }
    m_keepMaskedImage = keep[0];
    m_keepImage = keep[1];
    m_keepOwnImage = keep[2];
}

namespace {

TRkPtr<IVector> CloneImages(const IVector& source, const CMatrix3x3* matrix, uint32_t flags) {
    TRkPtr<IVector> clones = CVector::CreateEmpty();
    const int32_t count = source.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<IRkObject> entry = source.GetAt(i);
        TRkPtr<CDbElement> image = RkCast<CDbElement>(entry);
        // The empty image is recognised by identity, so the same object is passed on instead of a
        // clone. Appending something for every entry keeps index k on copy k.
        if (image && !CDbAlias::IsEmptyFrameImage(entry.Get()))
            clones->Append(image->CloneTransformed(matrix, flags));
        else
            clones->Append(entry);
    }
    return clones;
}

}  // namespace

void CDbAlias::CopyFrom(const CDbElement& sourceElement, const CMatrix3x3* matrix, uint32_t flags) {
    const CDbAlias* source = dynamic_cast<const CDbAlias*>(&sourceElement);
    if (!source)
        throw EBadParamType();
    CMatrix3x3 rounded;
    if (matrix && matrix->IsTranslation()) {
        // A translation is rounded as in Offset, so (2.6, 1.2) becomes (3, 1). Here matrix is
        // redirected to the rounded one, so the element part, the images and the bounds all move
        // by the same whole units.
        rounded.SetTranslation(UMath::RoundHalfAway(matrix->m20), UMath::RoundHalfAway(matrix->m21));
        matrix = &rounded;
    }
    CDbElement::CopyFrom(sourceElement, matrix, flags);
    const bool share = (flags & kCloneTranslatedPartial) != 0;
    m_transform = source->m_transform;
    if (matrix) {
        const CMatrix3x3 placed = m_transform;
        m_transform.SetProduct(placed, *matrix);
    }
    m_master = source->m_master;
    m_masterName = source->m_masterName;
    m_sliceName = share ? source->m_sliceName : nullptr;
    m_varXformMode = source->m_varXformMode;
    m_masterOrigin = source->m_masterOrigin;
    m_rawFrameImages = CloneImages(*source->m_rawFrameImages, matrix, flags);
    m_frameImages = CloneImages(*source->m_frameImages, matrix, flags);
    // Rectangles can follow a translation exactly, and a shift by 0 simply makes new holders.
    // Under any other matrix the old bounds no longer fit, so the vector is left empty.
    if (!matrix)
        m_frameBounds = ShiftedRects(*source->m_frameBounds, 0.0, 0.0);
    else if (matrix->IsTranslation())
        m_frameBounds = ShiftedRects(*source->m_frameBounds, matrix->m20, matrix->m21);
    else
        m_frameBounds = CVector::CreateEmpty();
    // Source bounds and hotspot sources are in master space, so the matrix is not applied to
    // either.
    m_sourceBounds = source->m_sourceBounds->Copy();
    m_frameCount = source->m_frameCount;
    m_kind = source->m_kind;
    m_masterFrameCount = source->m_masterFrameCount;
    m_masterFlag = source->m_masterFlag;
    m_masterInfo = source->m_masterInfo;
    m_hotspotSources = BuildHotspotCopies(source->m_hotspotSources.Get(), nullptr, false, flags);
    // Placed as a binding places them: through copy 0, which carries the
    // shift by the master origin.
    CMatrix3x3 placement;
    // For copy 0 this reads only m_masterOrigin and m_transform, which must be assigned before
    // this point; the tween fields may follow later.
    GetCopyTransform(placement, 0);
    m_hotspots = BuildHotspotCopies(source->m_hotspotSources.Get(), &placement, false, flags);
    m_containsButton = source->m_containsButton;
    m_tweenOffset = source->m_tweenOffset;
    // The offset is a direction, not a position: a translation leaves it alone, while doubling the
    // size turns (10, 0) into (20, 0).
    if (matrix)
        matrix->TransformVector(source->m_tweenOffset, m_tweenOffset);
    m_tweenScale = source->m_tweenScale;
    m_startOpacity = source->m_startOpacity;
    m_endOpacity = source->m_endOpacity;
    m_frameSpan = source->m_frameSpan;
    m_tweenRotation = source->m_tweenRotation;
    m_links = source->m_links;
    // m_links so far shares the source's behaviour vector. Both branches replace it, so that
    // changing the list of one instance does not change the other's.
    if (!share) {
        m_links.exclusiveSet = 0;
        m_links.exclusiveValue = 0;
        if (m_links.behaviors)
            m_links.behaviors = CloneBehaviors(*m_links.behaviors);
    } else if (m_links.behaviors) {
        m_links.behaviors = m_links.behaviors->Copy();
    }
    m_effectiveLinksValid = share ? source->m_effectiveLinksValid : 0;
    // Taken from the finished own links, so it has to come after the branches above; otherwise the
    // effective record would keep the source's vector and exclusive flag.
    m_effectiveLinks = m_links;
}

TRkPtr<CDbElement> CDbAlias::CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const {
    TRkPtr<CDbAlias> clone = RkAdopt(new (std::nothrow) CDbAlias());
    if (!clone)
        ThrowOutOfMemory();
    clone->CopyFrom(*this, matrix, flags);
    return clone;
}

TRkPtr<CDbElement> CDbAlias::CloneWithFlags(CDbRootElem* root) const {
    TRkPtr<CDbAlias> clone = RkCast<CDbAlias>(CloneTransformed(nullptr, kCloneTranslatedPartial));
    // The slice name is replaced only when a slice in root already bears it; with no root there is
    // nothing to collide with, and names and flags are kept.
    if (root && clone->m_sliceName && CDbSliceURL::FindSliceByUniqueName(*root, clone->m_sliceName.Get()))
        clone->m_sliceName = NewUniqueName();
    TRkPtr<CRkString> fileName = clone->IsMode1() ? clone->GetEffectiveSliceFileName() : nullptr;
    if (root) {
        TRkPtr<IVector> buttons = root->CollectInstancesOfKinds(nullptr, true, false, false, false);
        const int32_t count = buttons->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            TRkPtr<CDbAlias> other = RkCast<CDbAlias>(buttons->GetAt(i));
            if (!other)
                continue;
            // One button with the exclusive flag among those in root is enough for the clone to
            // give up its own. The instance being cloned counts too if it is in root.
            if (other->GetEffectiveExclusiveFlag())
                clone->SetExclusiveFlag(0, 0);
            // The names are compared by pointer. This write bypasses LinksChanged, so the
            // effective record is brought up to date only after the loop; fileName keeps the
            // original for the remaining comparisons.
            if (fileName && other->GetEffectiveSliceFileName().Get() == fileName.Get())
                clone->m_links.sliceFileName = CRkString::GetEmpty();
        }
    }
    // CopyFrom ran with the sharing flag and did not clone the behaviours one by one, so that is
    // done here.
    if (clone->m_links.behaviors)
        clone->m_links.behaviors = CloneBehaviors(*clone->m_links.behaviors);
    // Must follow the direct writes to m_links above. The validity flag may have been copied from
    // the source as set, so it is cleared too.
    clone->m_effectiveLinks = clone->m_links;
    clone->m_effectiveLinksValid = 0;
    return clone;
}
