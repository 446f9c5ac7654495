// The instance towards its master and towards drawing: binding, the copy
// each frame shows, the per-copy images, bounds, hit test and the copies of
// the master's hotspots and slices.
#include "document/alias.h"

#include <algorithm>
#include <utility>

#include "document/bitmap/image.h"
#include "document/database.h"
#include "document/export/export_options.h"
#include "document/hotspot.h"
#include "document/pick_info.h"
#include "document/render/render_params.h"
#include "document/slice.h"
#include "document/text/text.h"
#include "framework/containers/unique_name.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "framework/geometry/value_holders.h"
#include "raster/mask.h"

namespace {

// White with zero alpha. It fills the shared empty image, the placeholder of an instance that
// shows nothing, and the margin added around a copy to make room for effects.
constexpr uint32_t kClear = 0x00FFFFFF;
// Hotspot copies are placed like vector elements and keep their slices'
// export settings.
constexpr uint32_t kHotspotCopyFlags = 0x18;
// Stands in for the bounds when nothing has any. UnionFrameBounds returns false along with it,
// while GetBounds for kOwnBounds has no return value, so its callers cannot tell this square from
// real bounds.
constexpr FRect kNothingBounds = {0.0f, 0.0f, 10.0f, 10.0f};

// The context that HoldsItself hands through ForEachElement to FindSelfUse: the master being
// searched, and the answer.
struct HoldsWalk {
    CDbMaster* master;
    bool found;
};

// Looks at one element of the master and gives it back unchanged. Names are compared by address,
// not by text. An instance counts when it uses the master directly or when its own master does so
// further down: if A holds an instance of B and B holds one of A, the walk over A finds it through
// UsesMaster.
TRkPtr<CDbElement> FindSelfUse(TRkPtr<CDbElement> element, uint8_t* goOn, void* context) {
    auto& walk = *static_cast<HoldsWalk*>(context);
    const CDbAlias* instance = dynamic_cast<const CDbAlias*>(element.Get());
    if (!instance)
        return element;
    const CUniqueName* own = walk.master->GetUniqueName().Get();
    const TRkPtr<CUniqueName> name = instance->GetMasterName();
    TRkPtr<CDbMaster> used = name.Get() == own ? nullptr : walk.master->FindMasterByName(name.Get());
    if (name.Get() == own || (used && used->UsesMaster(own))) {
        walk.found = true;
        if (goOn)
            *goOn = 0;
    }
    return element;
}

}  // namespace

// One shared 1x1 image marks each copy that shows nothing. It is recognised by its address, so it
// must be put in the lists itself, not as a clone, and must not be drawn into or moved.
TRkPtr<CDbImage> CDbAlias::GetEmptyFrameImage() {
    // Function-local: made on first use, gone at unload after every user.
    static const TRkPtr<CDbImage> empty = CDbImage::Create({0, 0, 1, 1}, kClear);
    return empty;
}

// An identity test: another fully transparent image, such as the one AddPlaceholder makes, does
// not count as empty.
bool CDbAlias::IsEmptyFrameImage(const IRkObject* image) {
    return image != nullptr && image == static_cast<const IRkObject*>(GetEmptyFrameImage().Get());
}

// Binding.

bool CDbAlias::HoldsItself(CDbMaster& master) {
    HoldsWalk walk{&master, false};
    master.ForEachElement(FindSelfUse, &walk, false);
    return walk.found;
}

// Without text the shared master itself is returned. With text, the first text of each frame in a
// duplicate takes the label, and the duplicate is returned instead. A null master gives null.
TRkPtr<CDbMaster> CDbAlias::ResolveMaster(TRkPtr<CDbMaster> master, const CRkString* text) {
    TRkPtr<CDbMaster> result = std::move(master);
    if (result && text) {
        // A button with its own label draws from a private copy, so the
        // shared master and the other instances keep their texts.
        TRkPtr<CDbMaster> copy = result->Duplicate(nullptr, true);
        TRkPtr<IVector> texts = copy->CollectFirstTextPerFrame();
        const int32_t count = texts->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            if (TRkPtr<CDbText> label = RkCast<CDbText>(texts->GetAt(i)))
                label->SetString(text, false);
        }
        if (copy->GetFlags().automaticSlice != 0)
            copy->EnsureButtonSlice();
        result = std::move(copy);
    }
    if (result)
        result->InvalidateAllGroups();
    return result;
}

// Binds the instance and derives from the master what later calls rely on: kind, frame counts,
// origin, info and hotspot copies. A master that would contain itself is treated like no master,
// since drawing it would not end. Both cases return true, so the result does not tell whether a
// master was bound.
bool CDbAlias::SetMaster(TRkPtr<CDbMaster> master, CDbDatabase* database, bool buildNow, bool invalidate) {
    if (master && HoldsItself(*master))
        master.Reset();
    m_master = ResolveMaster(std::move(master), m_links.buttonText.Get());
    m_effectiveLinksValid = 0;
    if (!m_master) {
        // The database is told before ClearFrameBounds, while the bounds of what was shown so far
        // are still there.
        if (database && HasFrameImages())
            database->InvalidateElement(this, nullptr);
        Invalidate(kInvalidateBoth);
        ClearFrameBounds();
        return true;
    }
    m_kind = m_master->GetKind();
    m_masterFlag = m_master->GetFlag();
    // At least one frame: the copies of plain symbols repeat modulo it.
    m_masterFrameCount = std::clamp(m_master->GetFrameCountWithInstances(), 1, kMaxFrameSpan);
    // An animation has as many copies as its own span, whatever the length of its master; the
    // other kinds have one copy for each master frame. A span of 10 over a master of 3 frames
    // gives 10 copies, which DrawCopies takes from master frames 0, 1, 2, 0, 1 and so on.
    m_frameCount = m_kind == kAnimation ? m_frameSpan : m_masterFrameCount;
    if (database && HasFrameImages())
        database->InvalidateElement(this, nullptr);
    m_masterOrigin = m_master->GetPair();
    CDbMasterInfo info;
    m_master->CopyInfoTo(&info);
    m_masterInfo = info;
    m_containsButton = m_master->TestByKind() ? 1 : 0;
    m_hotspots.Reset();
    m_hotspotSources.Reset();
    TRkPtr<IVector> masterHotspots = m_master->CollectHotspots(nullptr, true, true, false);
    // Only a button puts its own links on the copies. The other kinds pass
    // kCloneTranslatedPartial, which also makes BuildHotspotCopies keep the file names of their
    // slices.
    m_hotspotSources = BuildHotspotCopies(masterHotspots.Get(), nullptr, m_kind == kButton,
                                          m_kind == kButton ? 0 : kCloneTranslatedPartial);
    // Must run between the two builds: it clears clashing file names in the sources, and the
    // placed copies are then cloned from the cleared ones.
    MakeSliceNamesUnique(database);
    // With a null matrix PlaceHotspots works from the sources; the old placed list has already
    // been dropped above.
    m_hotspots = PlaceHotspots(m_hotspotSources.Get(), m_hotspots.Get(), nullptr, kCloneTranslatedPartial);
    m_effectiveLinksValid = 1;
    if (invalidate) {
        Invalidate(kInvalidateBoth);
        ClearFrameBounds();
    }
    // Caches are built here only if no bounds are left. A caller that passes invalidate as false
    // and still has bounds keeps the old copies.
    if (buildNow && !HasFrameBounds()) {
        RebuildFrameCaches(m_master.Get());
        if (database)
            database->InvalidateElement(this, nullptr);
    }
    return true;
}

// Frames.

int32_t CDbAlias::FrameToCopyOffset(int32_t frame) {
    // Frame 7 of an instance that starts at 5 is copy 2, and frame 3 gives -2, so callers must
    // expect negative results. If the start frame cannot be found, the first copy is used.
    try {
        return frame - GetStartFrame();
    } catch (...) {
        return 0;
    }
}

// Turns a frame into an index into the copy lists, or -1 if no copy is shown there. It builds the
// caches when they are missing, which replaces the image vectors, so a reference to one of them
// must be taken after this call.
int32_t CDbAlias::FrameToCopy(int32_t frame) {
    if (!HasFrameImages()) {
        if (!m_master)
            return -1;
        RebuildFrameCaches(m_master.Get());
    }
    const int32_t n = m_frameCount;
    // A list whose length differs from the current frame count belongs to an earlier state and
    // must not be indexed.
    if (n < 1 || m_frameImages->GetCount() != n)
        return -1;
    int32_t index = 0;
    // A button's frame is its state and is used as the index directly. An animation ends with its
    // span. A plain symbol repeats: with start 2 and 3 copies, frame 6 gives 4 % 3 = 1. Frame 1
    // gives -1 % 3 = -1, so nothing shows before the start, while the special frame -1 means copy
    // 0.
    if (m_kind == kButton)
        index = frame;
    else if (m_kind == kAnimation)
        index = FrameToCopyOffset(frame);
    else
        index = frame == -1 ? 0 : FrameToCopyOffset(frame) % n;
    return index >= 0 && index < n ? index : -1;
}

// Caches.

void CDbAlias::DrawCopies(CDbMaster& master, IVector& images, IVector& sources) {
    // Tween progress runs from 0 at the first copy to 1 at the last, so 5 copies divide by 4. A
    // single copy divides by 1 instead of 0 and stays at progress 0.
    const double divisor = double(std::max(m_frameCount - 1, 1));
    for (int32_t i = 0; i < m_frameCount; ++i) {
        const int32_t m = i % m_masterFrameCount;
        // The bounds of the frame actually drawn (m), so that a repeated
        // animation copy is sanitised and reported for what it shows.
        const FRect rect = master.GetFrameBounds(m, true);
        CMatrix3x3 matrix;
        GetCopyTransform(matrix, i);
        bool vanished = false;
        bool reuses = false;
        double shiftX = 0.0;
        double shiftY = 0.0;
        if (m_kind == kAnimation) {
            const double t = i / divisor;
            // The scale runs from 1 to m_tweenScale percent. With a tween scale of 0 and 5 copies,
            // copy 2 is at 0.5 and copy 4 reaches 0, so there is nothing to draw for it.
            vanished = t * m_tweenScale * 0.01 + (1.0 - t) <= 0.0;
            // Without scaling or rotation, a repeat of a master frame differs from its first
            // showing by a shift alone, so the earlier image is moved instead of rendering again.
            // As m is below m_masterFrameCount and i is not, that image is already in the list.
            if (m_tweenScale == 100.0 && m_tweenRotation == 0 && i >= m_masterFrameCount) {
                reuses = true;
                // The shift is the part of the path between the two copies. With 3 master frames,
                // 5 copies and an x offset of 40, copy 4 repeats frame 1: 1 - 0.25 = 0.75, so it
                // moves by 30.
                const double dt = t - m / divisor;
                shiftX = float(m_tweenOffset.x * dt);
                shiftY = float(m_tweenOffset.y * dt);
            }
        }
        CMatrix3x3 sanitized;
        CMatrix3x3::SanitizeForRect(rect, matrix, sanitized);
        // Added for vanished copies too, so that images and sources keep one entry per copy and
        // share their indices.
        sources.Append(CRkRectHolder::Create(rect));
        TRkPtr<CDbImage> image;
        if (vanished) {
        } else if (reuses) {
            TRkPtr<IRkObject> earlier = images.GetAt(m);
            if (IsEmptyFrameImage(earlier.Get())) {
                image = GetEmptyFrameImage();
            } else if (TRkPtr<CDbImage> drawn = RkCast<CDbImage>(earlier)) {
                // Moved as a clone, because the earlier copy stays in the list at its own place.
                image = RkCast<CDbImage>(drawn->Clone());
                image->Offset(shiftX, shiftY, 0);
            }
        } else {
            image = master.RenderFrame(m, &sanitized, m_varXformMode == 0);
        }
        // A null image, from a vanished copy or a render without result, becomes the shared empty
        // image here.
        images.Append(image ? image : GetEmptyFrameImage());
    }
}

// When no copy shows anything, copy 0 becomes a transparent square around the master's origin,
// placed by the transform of that copy. The instance then still has bounds where it stands and can
// be hit there. One copy with content is enough to leave the list alone.
void CDbAlias::AddPlaceholder(IVector& images) {
    const int32_t count = images.GetCount();
    for (int32_t i = 0; i < count; ++i)
        if (!IsEmptyFrameImage(images.GetAt(i).Get()))
            return;
    if (count == 0)
        return;
    FRect rect = {m_masterOrigin.x - kPlaceholderHalfSide, m_masterOrigin.y - kPlaceholderHalfSide,
                  m_masterOrigin.x + kPlaceholderHalfSide, m_masterOrigin.y + kPlaceholderHalfSide};
    CMatrix3x3 matrix;
    GetCopyTransform(matrix, 0);
    CMatrix3x3 sanitized;
    CMatrix3x3::SanitizeForRect(rect, matrix, sanitized);
    FRect placed;
    sanitized.TransformRectBounds(rect, placed);
    // Rounded outwards first, so that the integer area covers the whole transformed square.
    UGeom::RoundRectOut(placed);
    IRect area;
    UGeom::FloatRectToIntRect(area, placed);
    images.SetAt(CDbImage::Create(area, kClear), 0);
}

// Fills the image lists and the bounds. If the unaffected images are still there, only mask and
// effects are applied again and the master is not rendered; otherwise everything is drawn anew.
// Results are collected in local vectors and moved in when complete, so a failure halfway leaves
// no partial list.
void CDbAlias::RebuildFrameCaches(CDbMaster* master) {
    if (!master)
        return;
    try {
        if (HasEffectsOrMask() && HasFrameBounds() && !m_rawFrameImages->IsEmpty()) {
            TRkPtr<IVector> finals = CVector::CreateEmpty();
            const int32_t count = m_rawFrameImages->GetCount();
            for (int32_t k = 0; k < count; ++k) {
                TRkPtr<IRkObject> raw = m_rawFrameImages->GetAt(k);
                if (IsEmptyFrameImage(raw.Get()))
                    finals->Append(raw);
                else
                    finals->Append(ApplyEffectsToFrame(RkCast<CDbImage>(raw), nullptr, k));
            }
            m_frameImages = std::move(finals);
            return;
        }
        m_rawFrameImages = CVector::CreateEmpty();
        m_frameImages = CVector::CreateEmpty();
        TRkPtr<IVector> images = CVector::CreateEmpty();
        TRkPtr<IVector> sources = CVector::CreateEmpty();
        m_masterOrigin = master->GetPair();
        DrawCopies(*master, *images, *sources);
        m_sourceBounds = sources;
        // The placeholder needs the finished list to know that all copies are empty, and it must
        // be in place before the bounds are measured. The bounds are those of the images without
        // effects; UnionFrameBounds adds the effect margins later, so measuring the final images
        // would count them twice.
        AddPlaceholder(*images);
        ComputeFrameBounds(*images);
        const bool effects = HasEffectsOrMask();
        TRkPtr<IVector> raws = CVector::CreateEmpty();
        TRkPtr<IVector> finals = CVector::CreateEmpty();
        const int32_t count = images->GetCount();
        for (int32_t k = 0; k < count; ++k) {
            TRkPtr<IRkObject> image = images->GetAt(k);
            // Without effects m_rawFrameImages stays empty. RenderImage takes that as a sign to
            // use m_frameImages, and the short path above is not entered.
            if (!effects) {
                finals->Append(image);
                continue;
            }
            raws->Append(image);
            if (IsEmptyFrameImage(image.Get()))
                finals->Append(image);
            else
                finals->Append(ApplyEffectsToFrame(RkCast<CDbImage>(image), nullptr, k));
        }
        m_rawFrameImages = std::move(raws);
        m_frameImages = std::move(finals);
    } catch (...) {
        // Both lists are emptied before the error goes on, so that a later call does not take the
        // remains for finished copies.
        m_rawFrameImages = CVector::CreateEmpty();
        m_frameImages = CVector::CreateEmpty();
        throw;
    }
}

// Makes one rectangle per copy, in the order of the images. An empty copy gets kEmptyFRect, which
// the readers skip as inverted. If the last copy of an animation is empty, it gets a small square
// around the end point of the tween, so the end of the path still counts in the bounds.
void CDbAlias::ComputeFrameBounds(const IVector& images) {
    TRkPtr<IVector> bounds = CVector::CreateEmpty();
    const int32_t count = images.GetCount();
    for (int32_t k = 0; k < count; ++k) {
        TRkPtr<IRkObject> entry = images.GetAt(k);
        FRect rect = kEmptyFRect;
        if (!IsEmptyFrameImage(entry.Get())) {
            if (TRkPtr<CDbElement> image = RkCast<CDbElement>(entry))
                image->GetBounds(kOwnBounds, rect);
        } else if (m_kind == kAnimation && k == count - 1) {
            FPoint end;
            GetTweenEndPoints(nullptr, &end);
            rect = {end.x - kEndMarkerHalfSide, end.y - kEndMarkerHalfSide, end.x + kEndMarkerHalfSide,
                    end.y + kEndMarkerHalfSide};
        }
        bounds->Append(CRkRectHolder::Create(rect));
    }
    m_frameBounds = std::move(bounds);
}

// Returns a new image with mask and effects applied and leaves the given one as it was, because
// RebuildFrameCaches keeps that one as the raw copy for later passes.
TRkPtr<CDbImage> CDbAlias::ApplyEffectsToFrame(TRkPtr<CDbImage> image, CProgressIndicator* progress,
                                               int32_t renderKey) {
    if (!image)
        return nullptr;
    FRect own = kEmptyFRect;
    image->GetBounds(kEffectBounds, own);
    FRect grown = own;
    AddEffectBounds(grown);
    // Effects such as those reaching past the edge need pixels to land on, so the image is
    // enlarged to the grown bounds. This happens in a copy, as the raw image must keep its size.
    if (!UGeom::RectContainsRect(own, grown)) {
        UGeom::RoundRectOut(grown);
        IRect area;
        UGeom::FloatRectToIntRect(area, grown);
        TRkPtr<CDbImage> larger = CDbImage::CreateCopy(*image);
        larger->GrowToInclude(area, kClear);
        image = std::move(larger);
    }
    // Holding a reference keeps this object alive, so the address comparison below cannot be
    // fooled by a new image at the same address.
    const TRkPtr<CDbImage> given = image;
    TRkPtr<CDbImage> result = ApplyMask(image, renderKey, progress, nullptr);
    result = ApplyEffects(result, progress);
    // If neither step made a new image, a copy is returned, so the raw and the final list do not
    // share one object.
    if (result.Get() == given.Get() && result)
        result = CDbImage::CreateCopy(*result);
    return result;
}

// Bounds.

bool CDbAlias::UnionFrameBounds(FRect& rect, bool withHotspots, int32_t frame) {
    rect = kEmptyFRect;
    // With neither bounds nor a master the answer is false and rect stays kEmptyFRect, not
    // kNothingBounds.
    if (!HasFrameBounds()) {
        if (!m_master)
            return false;
        RebuildFrameCaches(m_master.Get());
    }
    // A frame selects a single copy only for an animation: with start 3, frame 5 takes the bounds
    // of copy 2 alone. For the other kinds, and for frame -1, all copies are united.
    const bool all = frame == -1 || m_kind != kAnimation;
    const int32_t selected = all ? -1 : FrameToCopyOffset(frame);
    const int32_t count = m_frameBounds->GetCount();
    for (int32_t k = 0; k < count; ++k) {
        TRkPtr<CRkRectHolder> holder = RkCast<CRkRectHolder>(m_frameBounds->GetAt(k));
        if (!holder || UGeom::RectIsInverted(holder->rect) || !(all || k == selected))
            continue;
        FRect grown = holder->rect;
        AddEffectBounds(grown);
        UGeom::UnionRect(rect, grown);
    }
    // Hotspots are not tied to a copy, so they count whatever frame was asked for.
    if (withHotspots && m_hotspots) {
        const int32_t hotspotCount = m_hotspots->GetCount();
        for (int32_t i = 0; i < hotspotCount; ++i) {
            TRkPtr<CDbURL> hotspot = RkCast<CDbURL>(m_hotspots->GetAt(i));
            FRect bounds = kEmptyFRect;
            if (hotspot)
                hotspot->GetBounds(kEffectBounds, bounds);
            if (!UGeom::RectIsInverted(bounds))
                UGeom::UnionRect(rect, bounds);
        }
    }
    if (UGeom::RectIsInverted(rect)) {
        rect = kNothingBounds;
        return false;
    }
    return true;
}

void CDbAlias::GetBounds(int32_t kind, FRect& rect) {
    // Own bounds unite all copies without effect margins and without hotspots. kEffectBounds below
    // includes both, and the remaining kinds are left to the base class.
    if (kind == kOwnBounds) {
        rect = kEmptyFRect;
        if (!HasFrameBounds()) {
            if (!m_master)
                return;
            RebuildFrameCaches(m_master.Get());
        }
        const int32_t count = m_frameBounds->GetCount();
        for (int32_t k = 0; k < count; ++k)
            if (TRkPtr<CRkRectHolder> holder = RkCast<CRkRectHolder>(m_frameBounds->GetAt(k)))
                if (!UGeom::RectIsInverted(holder->rect))
                    UGeom::UnionRect(rect, holder->rect);
        if (UGeom::RectIsInverted(rect))
            rect = kNothingBounds;
        return;
    }
    if (kind == kEffectBounds) {
        UnionFrameBounds(rect, true, -1);
        return;
    }
    CDbElement::GetBounds(kind, rect);
}

// Rendering.

TRkPtr<CDbImage> CDbAlias::CopyImageFor(const IVector& images, int32_t renderKey) {
    // Null means that nothing is to be drawn: the frame lies outside the instance, or its copy is
    // the shared empty image, which must not reach a caller as if it were content.
    const int32_t copy = FrameToCopy(renderKey);
    if (copy < 0 || copy >= m_frameCount || copy >= images.GetCount())
        return nullptr;
    TRkPtr<IRkObject> entry = images.GetAt(copy);
    if (IsEmptyFrameImage(entry.Get()))
        return nullptr;
    return RkCast<CDbImage>(entry);
}

TRkPtr<CDbImage> CDbAlias::RenderMaskedImage(CProgressIndicator*, int32_t renderKey, const FRect*, bool) {
    // Called for its side effect, with the index dropped. It builds missing caches, which replaces
    // m_frameImages; if that first happened inside CopyImageFor, the reference passed to it would
    // point to the released vector.
    FrameToCopy(renderKey);
    return CopyImageFor(*m_frameImages, renderKey);
}

TRkPtr<CDbImage> CDbAlias::RenderImage(CProgressIndicator*, int32_t renderKey, const FRect*) {
    // Needed before the vectors are chosen and dereferenced, as in RenderMaskedImage.
    FrameToCopy(renderKey);
    return CopyImageFor(m_rawFrameImages->IsEmpty() ? *m_frameImages : *m_rawFrameImages, renderKey);
}

TRkPtr<CDbImage> CDbAlias::GetRenderedImage(int32_t renderKey) { return GetMaskedImage(nullptr, renderKey, false); }

TRkPtr<CDbMask> CDbAlias::RenderCoverageMask(const FRect* area, uint32_t mode, int32_t renderKey, const FRect* clip) {
    if (TRkPtr<CDbImage> image = GetMaskedImage(nullptr, renderKey, false))
        return image->GetMaskedCoverage(area, mode, renderKey, clip);
    // With no image, the same square as kNothingBounds is returned as a mask filled with 255.
    return CDbMask::Create({0, 0, 10, 10}, 255);
}

// For an animation the opacity of the copy replaces the base value. It runs evenly from start to
// end: with 5 copies from 200 to 100, copy 2 has progress 0.5 and gets 150. Other kinds, a call
// without params and frames before the start keep the base value.
uint8_t CDbAlias::GetCompositeOpacity(const CRenderParams* params) const {
    const uint8_t base = CDbElement::GetCompositeOpacity(params);
    if (m_kind != kAnimation || params == nullptr)
        return base;
    const int32_t copy = const_cast<CDbAlias*>(this)->FrameToCopyOffset(params->GetFrameIndex());
    if (copy < 0)
        return base;
    const int32_t j = copy % m_frameCount;
    const double t = double(j) / double(std::max(m_frameCount - 1, 1));
    return uint8_t(UMath::RoundHalfAway((1.0 - t) * m_startOpacity + t * m_endOpacity));
}

bool CDbAlias::HitTest(const FRect& area, IVector* result, CPickInfo* record, const IRenderOptions* options,
                       uint32_t flags, int32_t value) {
    bool hit = false;
    // Each hotspot is tested, even after a hit, so that every one can enter its own level in the
    // record.
    if (m_hotspots && IsPickable()) {
        const int32_t count = m_hotspots->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            TRkPtr<CDbURL> hotspot = RkCast<CDbURL>(m_hotspots->GetAt(i));
            if (!hotspot)
                continue;
            TRkPtr<CPickInfo> level = record ? record->PushLevel(hotspot) : nullptr;
            if (hotspot->HitTestMasked(area, nullptr, level.Get(), options, 0, value))
                hit = true;
        }
    }
    if (URenderOptions::IsPlainMode(options))
        return CDbElement::HitTest(area, result, record, options, flags, value);
    FRect bounds;
    // Hotspots are left out of these bounds because they were tested above, and value serves as
    // the frame. When there are no bounds, UnionFrameBounds returns false, so the kNothingBounds
    // square cannot be hit.
    if (UnionFrameBounds(bounds, false, value) && UGeom::RectsIntersect(bounds, area)) {
        if (result && record)
            result->Append(TRkPtr<CPickInfo>(record));
        hit = true;
    }
    return hit;
}

// Hotspot and slice copies.

TRkPtr<IVector> CDbAlias::BuildHotspotCopies(const IVector* hotspots, const CMatrix3x3* matrix, bool applyLinks,
                                             uint32_t flags) {
    // Null in gives null out, and so does a list from which no copy results. Callers therefore
    // test the pointer and do not meet an empty list.
    if (!hotspots)
        return nullptr;
    TRkPtr<IVector> copies = CVector::CreateEmpty();
    TRkPtr<CDbSliceURL> firstSlice;
    int32_t cloned = 0;
    bool plain = false;
    // Instances of these two kinds do not put links of their own on slices. Their slices lose the
    // file name unless the caller passes kCloneTranslatedPartial, as SetMaster does for them.
    const bool unlinked = m_kind == kPlainSymbol || m_kind == kAnimation;
    const uint32_t cloneFlags = flags | kHotspotCopyFlags | (unlinked ? kCloneTranslatedPartial : 0);
    const int32_t count = hotspots->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbURL> hotspot = RkCast<CDbURL>(hotspots->GetAt(i));
        if (!hotspot)
            continue;
        TRkPtr<CDbURL> copy = RkCast<CDbURL>(hotspot->CloneTransformed(matrix, cloneFlags));
        if (!copy)
            continue;
        ++cloned;
        TRkPtr<CDbSliceURL> slice = RkCopyCast<CDbSliceURL>(copy);
        if (!firstSlice)
            firstSlice = slice;
        if (unlinked && slice && (flags & kCloneTranslatedPartial) == 0)
            slice->SetText1(nullptr);
        if (!slice)
            plain = true;
        // The links of the instance replace those cloned from the master. Each copy gets its own
        // behaviour vector, so changing the list of one hotspot does not change another's.
        if (applyLinks) {
            TRkPtr<IVector> behaviors = GetEffectiveBehaviors();
            copy->SetBehaviors(behaviors ? behaviors->Copy() : nullptr);
            copy->SetFirstText(GetEffectiveFirstText());
            copy->SetSecondText(GetEffectiveSecondText());
            copy->SetThirdText(GetEffectiveThirdText());
            if (slice) {
                slice->SetText1(GetEffectiveSliceFileName());
                slice->SetExportOptions(nullptr, 0);
                // Only slots filled in the master's info are written; each goes through a local
                // options object.
                for (int32_t slot = 0; slot < CDbMasterInfo::kSlotCount; ++slot) {
                    if (!m_masterInfo.exportSlots[slot])
                        continue;
                    CDbExportOptions options;
                    m_masterInfo.exportSlots[slot]->GetOptions(options);
                    slice->SetExportOptions(&options, slot);
                }
            }
        }
        copies->Append(copy);
    }
    // If there is a plain hotspot as well, it carries the link and the slices give theirs up,
    // keeping file name and export options. This has to wait for the end of the loop, since the
    // plain hotspot may come after the slices.
    if (plain && applyLinks) {
        const int32_t copyCount = copies->GetCount();
        for (int32_t i = 0; i < copyCount; ++i) {
            if (TRkPtr<CDbSliceURL> slice = RkCast<CDbSliceURL>(copies->GetAt(i))) {
                slice->SetBehaviors(nullptr);
                slice->SetFirstText(nullptr);
                slice->SetSecondText(nullptr);
                slice->SetThirdText(nullptr);
            }
        }
    }
    if (copies->IsEmpty())
        return nullptr;
    // The first slice of a button, or a slice that is the sole hotspot, bears the name of the
    // instance. The name is made once and kept in m_sliceName, so rebuilt copies get the same one
    // again.
    if (firstSlice && (m_kind == kButton || cloned == 1)) {
        if (!m_sliceName)
            m_sliceName = NewUniqueName();
        firstSlice->SetUniqueName(m_sliceName);
    }
    return copies;
}

TRkPtr<IVector> CDbAlias::PlaceHotspots(const IVector* sources, const IVector* placed, const CMatrix3x3* matrix,
                                        uint32_t flags) {
    // A move by whole units shifts the copies already placed. For any other matrix, or none, they
    // are built again from the sources with the transform of copy 0, and the matrix itself is not
    // used.
    if (matrix && matrix->IsIntegralTranslation())
        return placed ? BuildHotspotCopies(placed, matrix, false, flags) : nullptr;
    CMatrix3x3 placement;
    GetCopyTransform(placement, 0);
    return sources ? BuildHotspotCopies(sources, &placement, false, flags) : nullptr;
}

void CDbAlias::MakeSliceNamesUnique(CDbDatabase* database) {
    // Names are compared only for an instance that is already part of the database. Clashes are
    // settled by clearing the file name of this instance's slice; slices elsewhere in the document
    // keep theirs.
    if (!m_hotspotSources || !database || !database->ContainsElement(this))
        return;
    const int32_t count = m_hotspotSources->GetCount();
    // First pass, within the instance: of slices sharing the same name object, the first keeps it.
    // With names A, B, A the third slice loses its name.
    for (int32_t j = 0; j < count; ++j) {
        TRkPtr<CDbSliceURL> first = RkCast<CDbSliceURL>(m_hotspotSources->GetAt(j));
        for (int32_t k = j + 1; first && first->GetText1() && k < count; ++k) {
            TRkPtr<CDbSliceURL> second = RkCast<CDbSliceURL>(m_hotspotSources->GetAt(k));
            if (second && second->GetText1().Get() == first->GetText1().Get())
                second->SetText1(nullptr);
        }
    }
    TRkPtr<CDbRootElem> root = database->GetRoot();
    if (!root)
        return;
    TRkPtr<IVector> others = root->CollectHotspots(nullptr, true, true, false);
    // The instance's own placed copies carry the same names as their sources and would clash with
    // them, so they are taken out. Remove is repeated until it fails, in case an entry is listed
    // more than once.
    if (m_hotspots) {
        const int32_t own = m_hotspots->GetCount();
        for (int32_t i = 0; i < own; ++i)
            while (others->Remove(m_hotspots->GetAt(i).Get())) {
            }
    }
    const int32_t otherCount = others->GetCount();
    for (int32_t j = 0; j < count; ++j) {
        TRkPtr<CDbSliceURL> slice = RkCast<CDbSliceURL>(m_hotspotSources->GetAt(j));
        if (!slice || !slice->GetText1())
            continue;
        for (int32_t k = 0; k < otherCount; ++k) {
            TRkPtr<CDbSliceURL> other = RkCast<CDbSliceURL>(others->GetAt(k));
            if (other && other.Get() != slice.Get() && other->FileNameEquals(slice->GetText1().Get())) {
                slice->SetText1(nullptr);
                break;
            }
        }
    }
}

TRkPtr<CDbSliceURL> CDbAlias::GetFirstSlice() const {
    const int32_t count = m_hotspots ? m_hotspots->GetCount() : 0;
    for (int32_t i = 0; i < count; ++i)
        if (TRkPtr<CDbSliceURL> slice = RkCast<CDbSliceURL>(m_hotspots->GetAt(i)))
            return slice;
    return nullptr;
}

// Null for no slice and also for two or more, since then none of them can speak for the instance.
TRkPtr<CDbSliceURL> CDbAlias::GetOnlySlice() const {
    TRkPtr<CDbSliceURL> only;
    const int32_t count = m_hotspots ? m_hotspots->GetCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        if (TRkPtr<CDbSliceURL> slice = RkCast<CDbSliceURL>(m_hotspots->GetAt(i))) {
            if (only)
                return nullptr;
            only = slice;
        }
    }
    return only;
}

// A button is represented by its first slice, the other kinds only by a slice without rivals.
TRkPtr<CDbSliceURL> CDbAlias::GetSlice() const { return m_kind == kButton ? GetFirstSlice() : GetOnlySlice(); }

void CDbAlias::GetHotspots(IVector& result) {
    if (!m_hotspots)
        return;
    const int32_t count = m_hotspots->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbURL> hotspot = RkCast<CDbURL>(m_hotspots->GetAt(i));
        if (!hotspot)
            continue;
        // The copies have no selection of their own, so they take on the state of the instance
        // each time they are handed out.
        if (IsSelected())
            hotspot->Select();
        else
            hotspot->Deselect();
    }
    result.AppendVector(m_hotspots.Get(), true);
}

// Extends rect instead of setting it. If there are no bounds, rect stays unchanged and the
// kNothingBounds square does not get into the sum.
void CDbAlias::GetFrameBounds(FRect& rect, int32_t frame) {
    FRect own;
    if (UnionFrameBounds(own, true, frame))
        UGeom::UnionRect(rect, own);
}

void CDbAlias::DrawHotspots(CRenderParams& params) {
    const int32_t count = m_hotspots ? m_hotspots->GetCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbURL> hotspot = RkCast<CDbURL>(m_hotspots->GetAt(i));
        if (!hotspot)
            continue;
        // Hotspots whose bounds do not meet the area being drawn are skipped.
        FRect bounds = kEmptyFRect;
        hotspot->GetBounds(kEffectBounds, bounds);
        IRect area;
        UGeom::FloatRectToIntRect(area, bounds);
        if (UGeom::IntRectsIntersect(area, params.rect))
            hotspot->Render(params);
    }
}

// Can be true where GetSlice returns null: a plain symbol with two slices has slices but no single
// one.
bool CDbAlias::HasSlice() const { return GetFirstSlice() != nullptr; }
