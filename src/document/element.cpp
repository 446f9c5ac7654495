/*
 * Implements the shared base of the nodes in a document tree: copying, bounds, moving, cached
 * renderings, the mask, child access and tree walks. Child operations go through the virtual
 * GetChildren, which answers null here, so a container that overrides it gets counting, lookup,
 * enumeration and the recursive walks from this base. Copies funnel into the virtual
 * CloneTransformed, and CopyFrom carries the element-level state into such a clone. Changes to
 * mask or effects reach InvalidateCaches through the virtual Invalidate, so overrides see them; a
 * setter told not to invalidate leaves the caches as they were.
 */
#include "document/element.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "document/look/effect_vector.h"
#include "document/current_document.h"
#include "document/database.h"
#include "document/thumbnail_holder.h"
#include "framework/containers/dict.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/matrix.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "raster/resample_flags.h"

namespace {

// Without a matrix the effects are cloned as they are and flags play no part. A null list stays
// null, so an element without effects gets a copy without effects.
TRkPtr<CDbEffectVector> CloneEffects(const CDbEffectVector* effects, const CMatrix3x3* matrix,
                                     uint32_t flags) {
    if (effects == nullptr)
        return nullptr;
    TRkPtr<IDbLook> copy =
        matrix ? effects->CloneTransformed(matrix, flags) : UDbLook::Clone(effects);
    return RkCast<CDbEffectVector>(std::move(copy));
}

// Answers a dictionary even for null, which keeps the rule that an element's dictionary is never
// null.
TRkPtr<CRkDict> CloneDictionary(const CRkDict* dictionary) {
    return dictionary ? dictionary->Clone() : CRkDict::Create();
}

// Clone is virtual, so a mask keeps its concrete class. A class that does not override
// CloneTransformed makes this throw EInternalError.
TRkPtr<CDbElement> CloneOrNull(const CDbElement* element) {
    return element ? element->Clone() : nullptr;
}

TRkPtr<CDbImage> CopyOrNull(const CDbImage* image) {
    return image ? CDbImage::CreateCopy(*image) : nullptr;
}

}  // namespace

CDbElement::CDbElement() : m_dictionary(CRkDict::Create()) {}

// The bases are default-constructed, so the new object takes over no base state from the source.
// The id is copied along with the rest; RegisterChildId overwrites it when a container registers
// the copy.
CDbElement::CDbElement(const CDbElement& source)
    : IRkObject(),
      CRkObject(),
      m_effects(CloneEffects(source.m_effects.Get(), nullptr, 0)),
      m_name(source.m_name),
      m_mask(CloneOrNull(source.m_mask.Get())),
      m_thumbnails{source.m_thumbnails[0], source.m_thumbnails[1]},
      m_thumbnails32{source.m_thumbnails32[0], source.m_thumbnails32[1]},
      m_thumbnailKeys{source.m_thumbnailKeys[0], source.m_thumbnailKeys[1]},
      m_maskedImageCache(CopyOrNull(source.m_maskedImageCache.Get())),
      m_imageCache(CopyOrNull(source.m_imageCache.Get())),
      m_ownImageCache(CopyOrNull(source.m_ownImageCache.Get())),
      m_renderKey(source.m_renderKey),
      m_blendMode(source.m_blendMode),
      m_maskFlags(source.m_maskFlags),
      m_opacity(source.m_opacity),
      m_visible(source.m_visible),
      m_selected(source.m_selected),
      m_effectsEnabled(source.m_effectsEnabled),
      m_keepMaskedImage(source.m_keepMaskedImage),
      m_keepImage(source.m_keepImage),
      m_keepOwnImage(source.m_keepOwnImage),
      m_id(source.m_id),
      m_childIds(source.m_childIds),
      m_nextChildId(source.m_nextChildId),
      m_dictionary(CloneDictionary(source.m_dictionary.Get())) {}

CDbElement& CDbElement::operator=(const CDbElement& source) {
    if (this == &source)
        return *this;
    // Everything that can throw is built aside first.
    TRkPtr<CDbEffectVector> effects = CloneEffects(source.m_effects.Get(), nullptr, 0);
    // Cloning the mask copies its whole subtree and may throw. At this point nothing in the target
    // has changed, so a failure leaves it as it was.
    TRkPtr<CDbElement> mask = CloneOrNull(source.m_mask.Get());
    TRkPtr<CRkDict> dictionary = CloneDictionary(source.m_dictionary.Get());
    std::unordered_map<uint32_t, CDbElement*> childIds = source.m_childIds;

    m_effects = std::move(effects);
    m_name = source.m_name;
    m_mask = std::move(mask);
    for (int i = 0; i < 2; ++i) {
        m_thumbnails[i] = source.m_thumbnails[i];
        m_thumbnails32[i] = source.m_thumbnails32[i];
        m_thumbnailKeys[i] = source.m_thumbnailKeys[i];
    }
    m_maskedImageCache = source.m_maskedImageCache;
    m_imageCache = source.m_imageCache;
    m_ownImageCache = source.m_ownImageCache;
    m_renderKey = source.m_renderKey;
    m_blendMode = source.m_blendMode;
    m_maskFlags = source.m_maskFlags;
    m_opacity = source.m_opacity;
    m_visible = source.m_visible;
    m_selected = source.m_selected;
    m_effectsEnabled = source.m_effectsEnabled;
    m_keepMaskedImage = source.m_keepMaskedImage;
    m_keepImage = source.m_keepImage;
    m_keepOwnImage = source.m_keepOwnImage;
    m_id = source.m_id;
    // The map was copied above, where an allocation failure does no harm. Swapping it in allocates
    // nothing, and the old registry goes away with the local.
    m_childIds.swap(childIds);
    m_nextChildId = source.m_nextChildId;
    m_dictionary = std::move(dictionary);
    return *this;
}

// Member destruction alone would run in reverse order of declaration. That gives the same sequence
// except within the thumbnail arrays, where entry 1 would go before entry 0.
CDbElement::~CDbElement() {
    // A fixed release order: what the element derived first, what it was
    // given last.
    m_dictionary.Reset();
    m_childIds.clear();
    m_ownImageCache.Reset();
    m_imageCache.Reset();
    m_maskedImageCache.Reset();
    m_thumbnails32[0].Reset();
    m_thumbnails32[1].Reset();
    m_thumbnails[0].Reset();
    m_thumbnails[1].Reset();
    m_mask.Reset();
    m_name.Reset();
    m_effects.Reset();
}

TRkPtr<CDbEffectVector> CDbElement::GetEffects() const { return m_effects; }

bool CDbElement::HasVisibleEffects() const { return m_effects && m_effects->HasVisibleEffect(); }

// Both conditions matter to where effects are applied: they belong to the unmasked rendering while
// the mask is inactive, and come after the mask once it is active.
bool CDbElement::HasEffectsWithoutMask() const { return !IsMaskActive() && HasVisibleEffects(); }

TRkPtr<CRkString> CDbElement::GetName() const { return m_name; }

void CDbElement::SetName(TRkPtr<CRkString> name) { m_name = std::move(name); }

TRkPtr<CRkDict> CDbElement::GetDictionary() const { return m_dictionary; }

// Null is replaced by an empty dictionary here so that callers of GetDictionary need no null
// check.
void CDbElement::SetDictionary(TRkPtr<CRkDict> dictionary) {
    m_dictionary = dictionary ? std::move(dictionary) : CRkDict::Create();
}

// The flags can stay set after the mask element is gone, so the pointer has to be tested as well
// as the bit.
bool CDbElement::IsMaskActive() const { return m_mask && (m_maskFlags & kMaskActive) != 0; }

// All three bits of kMaskClipOnly (0x15) must be set. Flags 0x05 give 0x05 after masking and fail;
// 0x17 gives 0x15 and passes, since the follow bit is not looked at.
bool CDbElement::IsMaskClipOnly() const {
    return m_mask && (m_maskFlags & kMaskClipOnly) == kMaskClipOnly;
}

// For operations that make no sense without a child vector. GetChildCount and the recursive walks
// call GetChildren themselves and treat null as having no children.
TRkPtr<IVector> CDbElement::RequireChildren() const {
    TRkPtr<IVector> children = GetChildren();
    if (!children)
        throw EInternalError();
    return children;
}

// Changes the child vector and nothing else: the child gets no id and no cache is dropped, so both
// are left to the caller.
void CDbElement::InsertChildAt(TRkPtr<CDbElement> child, int32_t index) {
    TRkPtr<IVector> children = RequireChildren();
    // The sentinel must become the real count before the vector sees it. Other indexes are passed
    // on unchanged.
    if (index == kAppendIndex)
        index = children->GetCount();
    children->InsertAt(std::move(child), index);
}

void CDbElement::InvalidateCaches(uint32_t flags) {
    if (flags & kInvalidateMasked) {
        m_maskedImageCache.Reset();
        m_thumbnails[1].Reset();
        m_thumbnails32[1].Reset();
    }
    if (flags & kInvalidateImage) {
        m_imageCache.Reset();
        m_thumbnails[0].Reset();
        m_thumbnails32[0].Reset();
    }
    // Runs for every flags value, so even a call with 0, which drops nothing, resets the key.
    m_renderKey = kAnyFrame;
}

// Numbers start at 1, which leaves 0 free for "not registered". After children 1 and 2, removing 2
// still makes the next one 3.
void CDbElement::RegisterChildId(CDbElement& child) {
    const uint32_t id = m_nextChildId;
    // The map entry is made first because it can throw; the child's id and the counter are then
    // still unchanged.
    m_childIds[id] = &child;
    child.m_id = id;
    ++m_nextChildId;
}

// Ids are unique within one container only. The child must be registered here, or the entry of
// another child with the same number is erased. An id of 0 matches no entry.
void CDbElement::UnregisterChildId(CDbElement* child) {
    if (child == nullptr)
        return;
    m_childIds.erase(child->m_id);
    child->m_id = 0;
}

void CDbElement::AddEffectBounds(FRect& rect) {
    // The mask comes before the effects, so the effects are measured from the rectangle already
    // widened by the mask.
    if (IsMaskClipOnly()) {
        FRect maskBounds = kEmptyFRect;
        m_mask->GetBounds(kEffectBounds, maskBounds);
        UGeom::UnionRect(rect, maskBounds);
    }
    if (HasVisibleEffects()) {
        IRect own;
        UGeom::FloatRectToIntRect(own, rect);
        // The effects work on whole pixels, hence the conversion to an integer rectangle and back.
        // The result is united with rect rather than replacing it.
        const IRect affected = m_effects->GetAffectedRect(GetDocument(), own);
        FRect grown;
        UGeom::IntRectToFloat(grown, affected);
        UGeom::UnionRect(rect, grown);
    }
}

// Kind 0 goes back through the virtual call, so an override that supplies only kind 1 also answers
// kind 0. An override must not compute kind 1 by asking this base for kind 0, or the two call each
// other without end.
void CDbElement::GetBounds(int32_t kind, FRect& rect) {
    switch (kind) {
    case kOwnBounds:
        GetBounds(kEffectBounds, rect);
        break;
    case kEffectBounds:
        rect = kEmptyFRect;
        break;
    case kPixelBounds:
        GetPixelBounds(rect);
        break;
    default:
        break;
    }
}

void CDbElement::GetPixelBounds(FRect& rect) {
    rect = kEmptyFRect;
    // The key -1 is 0xFFFF in 16 bits, the value of kAnyFrame, so no particular frame is asked
    // for.
    if (TRkPtr<CDbImage> masked = GetMaskedImageCached(nullptr, -1, false)) {
        const CRkPrefs* prefs = UPrefs::GetLivePrefs();
        const int32_t threshold = prefs ? prefs->GetLong(PrefKey(kPrefPixelTrimThreshold)) : 0;
        // Clamped before narrowing: a preference of 300 becomes 255 and -5 becomes 0, where a bare
        // cast would turn 300 into 44.
        const uint8_t clamped = uint8_t(std::clamp<int32_t>(threshold, 0, 255));
        UGeom::IntRectToFloat(rect, UImageUtils::CalcAlphaBounds(*masked, clamped));
    }
    // Catches both an element without a rendering, where rect is still the empty rectangle, and a
    // rendering with no pixel above the threshold.
    if (UGeom::RectIsInverted(rect))
        GetBounds(kEffectBounds, rect);
}

// Turns the target into a distance and leaves the work to the virtual Offset. With the left edge
// at 10 and point.x at 25, dx is 15.
void CDbElement::MoveTo(const FPoint& point, uint32_t flags) {
    FRect bounds = kEmptyFRect;
    GetBounds(kOwnBounds, bounds);
    Offset(double(point.x) - bounds.left, double(point.y) - bounds.top, flags);
}

void CDbElement::Offset(double dx, double dy, uint32_t flags) {
    if (m_mask && (m_maskFlags & kMaskFollows))
        m_mask->Offset(dx, dy, flags);
    // A zero move drops nothing, whatever the keep flags say. On a real move a set keep flag means
    // the cached image is shifted below instead of being rendered again.
    if (dx != 0.0 || dy != 0.0) {
        if (!m_keepMaskedImage)
            m_maskedImageCache.Reset();
        if (!m_keepImage)
            m_imageCache.Reset();
        if (!m_keepOwnImage)
            m_ownImageCache.Reset();
    }
    for (TRkPtr<CDbImage>* cache : {&m_maskedImageCache, &m_imageCache, &m_ownImageCache}) {
        if (*cache)
            (*cache)->Offset(dx, dy, flags);
    }
}

// Answers 0 without a child vector, while the lookups and enumerations below throw. Checking the
// count first is therefore enough to keep leaves away from them.
int32_t CDbElement::GetChildCount() const {
    TRkPtr<IVector> children = GetChildren();
    return children ? children->GetCount() : 0;
}

TRkPtr<CDbElement> CDbElement::GetChildAt(int32_t index) const {
    return RkCast<CDbElement>(RequireChildren()->GetAt(index));
}

int32_t CDbElement::IndexOfChild(const CDbElement* child) const {
    return RequireChildren()->IndexOf(child, 0);
}

TRkPtr<IEnumeration> CDbElement::EnumerateChildren() const {
    return RequireChildren()->GetEnumeration();
}

TRkPtr<IEnumeration> CDbElement::EnumerateChildrenBackward() const {
    return RequireChildren()->GetReverseEnumeration();
}

// With invalidate false the cached renderings still show the old effects, and the caller has to
// invalidate them.
void CDbElement::SetEffects(TRkPtr<CDbEffectVector> effects, bool invalidate) {
    m_effects = std::move(effects);
    if (invalidate)
        InvalidateAll();
}

void CDbElement::RenderIntoClip(CRenderParams&) {}

// Clone, CloneWithFlags and CloneWithContext all end in CloneTransformed by default, so a concrete
// class that overrides that one method gets the others.
TRkPtr<CDbElement> CDbElement::Clone() const { return CloneTransformed(nullptr, 0); }

void CDbElement::Invalidate(uint32_t flags) { InvalidateCaches(flags); }

void CDbElement::InvalidateAll() { Invalidate(kInvalidateBoth); }

// Looks at descendants only and stops at the first hit. The base never answers true for itself, so
// a class that counts as an alias has to override this; the mask is not searched.
bool CDbElement::ContainsAlias() const {
    TRkPtr<IVector> children = GetChildren();
    if (!children)
        return false;
    const int32_t count = children->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbElement> child = RkCast<CDbElement>(children->GetAt(i));
        if (child && child->ContainsAlias())
            return true;
    }
    return false;
}

void CDbElement::SetOpacity(uint8_t opacity, int32_t) { m_opacity = opacity; }

void CDbElement::Select() { m_selected = 1; }

void CDbElement::Deselect() { m_selected = 0; }

bool CDbElement::DeselectParts() {
    bool any = false;
    if (TRkPtr<IVector> children = GetChildren()) {
        const int32_t count = children->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            TRkPtr<CDbElement> child = RkCast<CDbElement>(children->GetAt(i));
            // The call does the deselecting as well as the asking, so it must run for every child.
            // Testing "any" first would leave later children untouched.
            if (child && child->DeselectParts())
                any = true;
        }
    }
    if (m_mask && m_mask->DeselectParts())
        any = true;
    return any;
}

void CDbElement::ApplyToParts(const FRect&, uint32_t) {}

void CDbElement::CollectHidden(IVector& hidden) {
    if (TRkPtr<IVector> children = GetChildren()) {
        const int32_t count = children->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            if (TRkPtr<CDbElement> child = RkCast<CDbElement>(children->GetAt(i)))
                child->CollectHidden(hidden);
        }
    }
    if (m_mask)
        m_mask->CollectHidden(hidden);
    // Tested for this element alone: a pickable child of a hidden container is not appended.
    if (!IsPickable())
        hidden.Append(TRkPtr<IRkObject>(this));
}

TRkPtr<CDbElement> CDbElement::CopySelection(const CPickInfo*, bool, uint32_t) { return nullptr; }

TRkPtr<CDbElement> CDbElement::CloneWithContext(const CPickInfo*, CDbRootElem* root) {
    return CloneWithFlags(root);
}

bool CDbElement::HasPartSelection(const CPickInfo*, uint32_t) const { return false; }

TRkPtr<CDbElement> CDbElement::CloneTranslated(const CPickInfo*, uint32_t, const FPoint& delta,
                                               bool keepFlag, FRect& rect) {
    CMatrix3x3 translation;
    translation.SetTranslation(delta.x, delta.y);
    TRkPtr<CDbElement> clone = CloneTransformed(&translation, keepFlag ? 0 : kCloneTranslatedPartial);
    // Written after the clone exists, so a clone that throws leaves the caller's rectangle alone.
    rect = kEmptyFRect;
    return clone;
}

void CDbElement::SetVisible(bool visible) { m_visible = visible ? 1 : 0; }

// The matrix is written only when the answer is true; on false it keeps what the caller had in it.
bool CDbElement::MakeResolutionMatrix(const DbResolution& from, const DbResolution& to, CMatrix3x3& matrix) {
    if (ResolutionsEqual(from, to))
        return false;
    // Brings both values to pixels per inch. 28.35 per centimetre becomes about 72.009, so going
    // there from 72 per inch scales by about 1.0001 rather than 1.
    const auto perInch = [](const DbResolution& r) { return r.units == 1 ? double(r.value) * 2.54 : double(r.value); };
    const double fromPerInch = perInch(from);
    const double toPerInch = perInch(to);
    // Resolutions come from documents: one that is not a positive number
    // would give an infinite or NaN matrix.
    if (!(fromPerInch > 0.0) || !(toPerInch > 0.0) || !std::isfinite(fromPerInch) || !std::isfinite(toPerInch))
        return false;
    const double scale = toPerInch / fromPerInch;
    FRect bounds = kEmptyFRect;
    GetBounds(kOwnBounds, bounds);
    matrix.SetIdentity();
    // The step added last acts on a point first, and the two shifts cancel out to plain scaling
    // about the origin. With scale 2 and a left edge at 10, x = 10 goes to 0, stays 0, then moves
    // to 20.
    matrix.PreTranslate(bounds.left * scale, bounds.top * scale);
    matrix.ScaleRows(scale, scale);
    matrix.PreTranslate(-double(bounds.left), -double(bounds.top));
    return true;
}

TRkPtr<CDbElement> CDbElement::CloneForResolution(const DbResolution& from, const DbResolution& to) {
    CMatrix3x3 matrix;
    // Without a scale the caller gets this very element, not a copy, so changing the result
    // changes the original.
    if (!MakeResolutionMatrix(from, to, matrix))
        return TRkPtr<CDbElement>(this);
    return CloneTransformed(&matrix, UImageUtils::GetResampleFlags(UImageUtils::kResampleImageSize) | 1);
}

TRkPtr<CDbElement> CDbElement::CloneTransformed(const CMatrix3x3*, uint32_t) const {
    throw EInternalError();
}

TRkPtr<CDbElement> CDbElement::CloneWithFlags(CDbRootElem*) const { return Clone(); }

// The walk enters this element's own children even when the callback answered a replacement.
// Putting that replacement in place is up to the caller, as the loop below does for each child.
TRkPtr<CDbElement> CDbElement::MapTree(DbMapTreeFn callback, uint8_t* goOn, void* context) {
    TRkPtr<CDbElement> result = callback(TRkPtr<CDbElement>(this), goOn, context);
    const auto goingOn = [goOn] { return goOn == nullptr || *goOn == 1; };
    if (goingOn()) {
        if (TRkPtr<IVector> children = GetChildren()) {
            // The count is read again on every pass, since the callback may change the vector
            // during the walk.
            for (int32_t i = 0; i < children->GetCount(); ++i) {
                TRkPtr<CDbElement> child = RkCast<CDbElement>(children->GetAt(i));
                if (!child)
                    continue;
                TRkPtr<CDbElement> mapped = child->MapTree(callback, goOn, context);
                // When the walk was stopped inside the child, its answer is dropped and the old
                // child stays.
                if (goOn != nullptr && *goOn == 0)
                    break;
                if (mapped && mapped != child)
                    children->SetAt(std::move(mapped), i);
            }
        }
    }
    if (goingOn() && m_mask) {
        // A local reference keeps the mask alive while the callback runs, even if m_mask is
        // changed meanwhile.
        TRkPtr<CDbElement> mask = m_mask;
        TRkPtr<CDbElement> mapped = mask->MapTree(callback, goOn, context);
        if ((goOn == nullptr || *goOn != 0) && mapped && mapped != mask)
            SetMask(std::move(mapped), m_maskFlags, true);
    }
    return result;
}

bool CDbElement::GetMaskCenter(FPoint& center) {
    if (!IsMaskActive())
        return false;
    FRect bounds = kEmptyFRect;
    GetBounds(kOwnBounds, bounds);
    // Added as doubles so that large float coordinates do not lose precision before halving. Edges
    // 10 and 31 give 20.5.
    center.x = float((double(bounds.left) + bounds.right) / 2.0);
    center.y = float((double(bounds.top) + bounds.bottom) / 2.0);
    return true;
}

TRkPtr<CDbElement> CDbElement::GetMask() const { return m_mask; }

void CDbElement::SetMask(TRkPtr<CDbElement> mask, uint8_t flags, bool invalidate) {
    // Has to be read before the mask and flags are replaced, as it is compared with the new state
    // below.
    const bool wasActive = IsMaskActive();
    const uint8_t oldFlags = m_maskFlags;
    m_mask = std::move(mask);
    m_maskFlags = flags;
    if (!invalidate)
        return;
    constexpr uint8_t kLookBits = kMaskAlphaOnly | kMaskUnclippedHits;
    // Going from 0x04 to 0x06 changes only the follow bit, so just the masked rendering is
    // dropped. Going from 0x04 to 0x05 changes a look bit and drops both. Switching the active
    // state also drops both, because effects move between the two renderings.
    const bool looksChanged = wasActive != IsMaskActive() || ((oldFlags ^ flags) & kLookBits) != 0;
    Invalidate(looksChanged ? kInvalidateBoth : kInvalidateMasked);
}

void CDbElement::GetOwnBounds(FRect& rect) { GetBounds(kOwnBounds, rect); }

TRkPtr<IRkObject> CDbElement::QueryAuxObject() const { return nullptr; }

TRkPtr<CDbDatabase> CDbElement::GetDocument() const { return UDbEngine::GetCurrentDocument(); }

TRkPtr<IRkObject> CDbElement::QueryAuxObject2() const { return nullptr; }

void CDbElement::CopyFrom(const CDbElement& source, const CMatrix3x3* matrix, uint32_t flags) {
    m_effects = CloneEffects(source.m_effects.Get(), matrix, flags);

    m_opacity = source.m_opacity;
    m_blendMode = source.m_blendMode;
    m_visible = source.m_visible;
    m_selected = source.m_selected;
    m_effectsEnabled = source.m_effectsEnabled;
    m_name = source.m_name;
    m_maskFlags = source.m_maskFlags;
    m_renderKey = source.m_renderKey;
    m_keepMaskedImage = source.m_keepMaskedImage;
    m_keepImage = source.m_keepImage;
    m_keepOwnImage = source.m_keepOwnImage;

    if (!source.m_mask) {
        // The flags were copied all the same, so they may say "active" without a mask;
        // IsMaskActive tests the pointer for that reason.
        m_mask.Reset();
    } else {
        const uint8_t sourceMaskFlags = source.m_maskFlags;
        const uint32_t maskCloneFlags =
            flags | ((sourceMaskFlags & kMaskOutsideCovered) ? kCloneOutsideCoveredMask : 0);
        // A mask that does not follow is cloned without the matrix and stays where it was, unless
        // kCloneMaskAlways is given.
        const bool transformMask = (sourceMaskFlags & kMaskFollows) || (flags & kCloneMaskAlways);
        m_mask = source.m_mask->CloneTransformed(transformMask ? matrix : nullptr, maskCloneFlags);
    }

    // Cached pixels survive only a move by whole pixels.
    const bool cachesSurvive = matrix == nullptr || matrix->IsIntegralTranslation();
    const auto carry = [&](const TRkPtr<CDbImage>& cache, uint8_t keep) -> TRkPtr<CDbImage> {
        // A dropped cache is left null. The render key has been copied in either case.
        if (!keep || !cache || !cachesSurvive)
            return nullptr;
        return RkCast<CDbImage>(cache->CloneTransformed(matrix, flags));
    };
    m_maskedImageCache = carry(source.m_maskedImageCache, source.m_keepMaskedImage);
    m_imageCache = carry(source.m_imageCache, source.m_keepImage);
    m_ownImageCache = carry(source.m_ownImageCache, source.m_keepOwnImage);

    m_dictionary = CloneDictionary(source.m_dictionary.Get());
}

// The base is a leaf. Containers override this to give the other child operations something to
// work on.
TRkPtr<IVector> CDbElement::GetChildren() const { return nullptr; }

void CDbElement::SetChildren(TRkPtr<IVector>) {}

void CDbElement::DrawInto(CDbImage&, CProgressIndicator*, int32_t) {}
