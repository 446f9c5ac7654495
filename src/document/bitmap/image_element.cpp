/*
 * Keeps a bitmap element's pixels through selection, moving, hit testing, cloning and rendering.
 * The methods share three pieces of state: the main pixel buffer, an optional pixel mask that
 * marks the selection, and a floating buffer of pixels lifted out of the main one. FloatSelection
 * fills the floating buffer from the mask and MoveSelection shifts both, while Deselect and
 * CreatePlainCopy merge the floating pixels back. Rendering takes a short way through plain copies
 * or direct blends when neither effects nor an active mask ask for more, and otherwise hands over
 * to CDbElement.
 */
#include "document/bitmap/image.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "document/pick_info.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/temp_buffer.h"
#include "framework/geometry/color.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "framework/geometry/matrix.h"
#include "raster/blend_processors.h"
#include "document/bitmap/image_composite.h"
#include "document/bitmap/image_utils.h"
#include "raster/mask.h"
#include "raster/pixel_adapters.h"
#include "raster/pixel_analysis.h"
#include "raster/rect_utils.h"
#include "document/render/render_params.h"

namespace {

constexpr uint32_t kTransparentWhite = 0x00FFFFFF;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
constexpr uint8_t kModeReplace = 1;
constexpr uint32_t kAlphaSelector = 24;

int32_t RoundHalfAway(double v) { return int32_t(UMath::RoundHalfAway(v)); }

IRect Intersection(IRect a, const IRect& b) {
    UGeom::IntersectIntRect(a, b);
    return a;
}

// Answers whether every pixel's alpha equals the mask value at its place;
// stops at the first difference.
class StCompareMaskProcessor final : public TPixelReader {
public:
    explicit StCompareMaskProcessor(const CDbMask& mask) : m_mask(mask) {}

    // A uniform run has one value for all its pixels, so first is not touched then and
    // uniformValue stands in for each of them.
    bool Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                 uint32_t uniformValue) override {
        const uint32_t width = uint32_t(URect::Width(run));
        const int64_t height = URect::Height(run);
        // The area is multiplied in 64 bits, since a large run could pass the 32-bit range.
        CTempBuffer values(int64_t(width) * height);
        auto* block = static_cast<uint8_t*>(values.Data());
        m_mask.GetValuesFilled(run, block, width, 0);
        // The break below leaves only the inner loop, so the row loop has to test m_equal as well.
        for (int64_t y = 0; y < height && m_equal; ++y) {
            const uint8_t* row = block + y * width;
            const uint32_t* pixels = uniform ? nullptr : UPixels::RowAt(first, rowBytes, y);
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t pixel = uniform ? uniformValue : pixels[x];
                if ((pixel >> 24) != row[x]) {
                    m_equal = false;
                    break;
                }
            }
        }
        return m_equal;
    }
    bool Equal() const { return m_equal; }

private:
    // Held by reference, so the mask must outlive the processor.
    const CDbMask& m_mask;
    // Starts true, so a rectangle for which no run is visited counts as equal.
    bool m_equal = true;
};

}  // namespace

// Works on a copy, so the element itself keeps its mask and its floating pixels. The result has
// neither, which lets callers blend from it without a thought for the selection.
TRkPtr<CDbImage> CDbImage::CreatePlainCopy() const {
    TRkPtr<CDbImage> copy = CreateCopy(*this);
    if (!copy)
        ThrowOutOfMemory();
    copy->MergeFloatingPixels();
    copy->SetPixelMask(nullptr);
    return copy;
}

IRect CDbImage::GetBoundsWithFloating() const { return URect::Union(GetPixelBounds(), m_floating.GetBounds()); }

// Compares object identity, not content: a copy of this image does not match. A null pick gives
// false.
bool CDbImage::IsPickContainer(const CPickInfo* pick) const {
    return pick != nullptr && pick->GetPickedElement().Get() == this;
}

bool CDbImage::AlphaEqualsMask(const CDbMask& mask, const IRect& rect) const {
    StCompareMaskProcessor compare(mask);
    if (!UGeom::IntRectIsEmpty(rect))
        VisitPixels(rect, compare);
    return compare.Equal();
}

// Lifts the selected pixels into the floating buffer, and with cut set clears them from the main
// pixels. A mask is required, and a second call while pixels already float changes nothing. It
// does not invalidate, unlike MoveSelection when that moves floating pixels.
void CDbImage::FloatSelection(bool cut) {
    if (!m_pixelMask)
        throw EInternalError();
    if (HasFloatingPixels())
        return;
    // Keeps the old mask alive and at hand until the work is done, as m_pixelMask is replaced at
    // the end.
    const TRkPtr<CDbMask> mask = m_pixelMask;
    // Only pixels both selected and present can be lifted: a mask spanning x 10 to 50 over pixels
    // spanning 0 to 40 gives 10 to 40.
    const IRect area = Intersection(mask->GetBoundsAbove(0), GetPixelBounds());
    CPixelBuffer lifted;
    // All edits go to this copy and to lifted, so an exception before the swaps leaves the element
    // as it was.
    CPixelBuffer main = m_pixels;
    TRkPtr<CDbMask> liftedAlpha;
    if (!UGeom::IntRectIsEmpty(area)) {
        CPixelBuffer floating(area, kTransparentWhite);
        // When alpha already equals the mask, the soft edge is contained in the pixels. A plain
        // copy keeps it, where weighting by the mask would count the coverage twice.
        const bool exact = AlphaEqualsMask(*mask, area);
        if (exact) {
            floating.CopyToBuffer(m_pixels, area, area);
        } else {
            StBlendPixelsSrcWithMask weigh(*mask, 255, kModeReplace);
            UPixels::ProcessSourceIntoDestination(area, m_pixels, floating, weigh);
        }
        // The same reasoning holds for clearing: with equal alpha and mask the whole area can be
        // filled outright, because pixels outside the mask are transparent there anyway.
        if (cut && exact) {
            main.FillRect(area, kTransparentWhite);
        } else if (cut) {
            StBlendPixelsConstSrcWithMask erase(*mask, kTransparentWhite, 255, kModeReplace);
            main.ModifyPixels(area, erase);
        }
        // The new selection mask is read from the alpha of the lifted pixels, so mask and floating
        // buffer agree in bounds and coverage. For an empty area it stays null and the element
        // ends up without a mask.
        liftedAlpha = CDbMask::Create(area, 0);
        StCopyComponentProcessor alpha(kAlphaSelector, *liftedAlpha);
        floating.VisitPixels(area, alpha);
        lifted = floating;
    }
    // The members change only from here on, once everything that allocates has succeeded.
    m_pixels.Swap(main);
    m_floating.Swap(lifted);
    m_pixelMask = std::move(liftedAlpha);
    MarkOpaqueBoundsStale();
}

// Shifts the mask, the floating pixels or both, and answers the area to redraw. The main pixels
// stay where they are.
IRect CDbImage::MoveSelection(int32_t dx, int32_t dy, bool moveMask, bool moveFloating) {
    // Inverted on purpose: if nothing moves, the answer has left 32000 and right -32000, which
    // callers must take as empty.
    IRect touched = {32000, 32000, -32000, -32000};
    // Nothing touched stays the empty value the caller turns into a float
    // rectangle.
    const auto unite = [&touched](const IRect& r) {
        if (!UGeom::IntRectIsEmpty(r))
            UGeom::UnionIntRect(touched, r);
    };
    if (moveMask && m_pixelMask) {
        // Bounds are united before and after the shift, so the area left behind counts too: x 0 to
        // 10 moved by 5 gives 0 to 15.
        unite(m_pixelMask->GetBounds());
        m_pixelMask->Offset(dx, dy);
        unite(m_pixelMask->GetBounds());
    }
    if (moveFloating && HasFloatingPixels()) {
        unite(m_floating.GetBounds());
        m_floating.Offset(dx, dy);
        unite(m_floating.GetBounds());
        // Moving only the mask changes no pixel, so just this branch invalidates.
        Invalidate(kInvalidateBoth);
        MarkOpaqueBoundsStale();
    }
    return touched;
}

TRkPtr<CDbImage> CDbImage::CreateFromFloatingPixels() const {
    TRkPtr<CDbImage> image = Create(m_floating.GetBounds(), kTransparentWhite);
    if (!image)
        ThrowOutOfMemory();
    image->m_pixels = m_floating;
    return image;
}

// Tests a single point by what can be seen there. Both hits and record are optional, and the
// answer is the same without them.
bool CDbImage::HitTestPixel(const FPoint& point, IVector* hits, IRkObject* record) {
    FRect bounds = kEmptyFRect;
    GetBounds(kOwnBounds, bounds);
    if (!UGeom::RectContainsPoint(bounds, point))
        return false;
    // Floor, not a cast, because a cast rounds toward zero: x = -0.5 lies in pixel -1, not in
    // pixel 0.
    const uint32_t pixel = GetPixel(int32_t(std::floor(point.x)), int32_t(std::floor(point.y)));
    // Alpha and opacity count together, so a faint pixel is clicked through: alpha 40 at opacity
    // 80 comes to about 12 of 255, below the limit of 16.
    if (UColor::MultiplyBytes(uint8_t(pixel >> 24), GetOpacity()) < 16)
        return false;
    if (hits && record)
        hits->Append(TRkPtr<IRkObject>(record));
    return true;
}

bool CDbImage::HitTest(const FRect& area, IVector* result, CPickInfo* record, const IRenderOptions* options,
                       uint32_t flags, int32_t value) {
    // The pixel test needs both the flag and an area of no size; a real rectangle goes to the base
    // class even with the flag set.
    if ((flags & kHitPointThroughPixel) && area.left == area.right && area.top == area.bottom)
        return HitTestPixel({area.left, area.top}, result, record);
    return CDbElement::HitTest(area, result, record, options, flags, value);
}

// The order matters: plain mode refuses even when something is attached, and an attached object
// accepts before mask and effects are looked at.
bool CDbImage::CanRenderItself(const IRenderOptions* options) const {
    if (URenderOptions::IsPlainMode(options))
        return false;
    if (m_attached)
        return true;
    return !IsMaskClipOnly() && !HasVisibleEffects();
}

// Answers the two kinds that follow from the pixels and leaves the others to the base class. An
// empty image gives kEmptyFRect for both, without any effect margin.
void CDbImage::GetBounds(int32_t kind, FRect& rect) {
    if (kind != kOwnBounds && kind != kEffectBounds) {
        CDbElement::GetBounds(kind, rect);
        return;
    }
    const IRect& bounds = GetPixelBounds();
    rect = UGeom::IntRectIsEmpty(bounds) ? kEmptyFRect : URect::ToFloat(bounds);
    if (kind == kEffectBounds && !UGeom::IntRectIsEmpty(bounds))
        AddEffectBounds(rect);
}

// Pixels move by whole steps, with halves going away from zero: 2.5 moves by 3 and -2.5 by -3. The
// base class still gets the exact distances, even when both round to 0.
void CDbImage::Offset(double dx, double dy, uint32_t flags) {
    const int32_t x = RoundHalfAway(dx);
    const int32_t y = RoundHalfAway(dy);
    if (x != 0 || y != 0) {
        // Checked first: the buffers refuse edges past the 32-bit range.
        const bool opaqueKnown = !m_opaqueBoundsStale && !UGeom::IntRectIsEmpty(m_opaqueBounds);
        const IRect movedOpaque = opaqueKnown ? URect::Moved(m_opaqueBounds, x, y) : m_opaqueBounds;
        // Both buffers are shifted as copies and swapped in afterwards, so a refused shift leaves
        // the main and floating pixels together at the old place.
        CPixelBuffer pixels = m_pixels;
        pixels.Offset(x, y);
        CPixelBuffer floating = m_floating;
        if (HasFloatingPixels())
            floating.Offset(x, y);
        // The mask is shifted in place, so it waits until both buffers have accepted the move.
        if (m_pixelMask)
            m_pixelMask->Offset(x, y);
        m_pixels.Swap(pixels);
        m_floating.Swap(floating);
        m_opaqueBounds = movedOpaque;
    }
    CDbElement::Offset(dx, dy, flags);
}

TRkPtr<CDbElement> CDbImage::Clone() const {
    TRkPtr<CDbImage> copy = CreateCopy(*this);
    if (!copy)
        ThrowOutOfMemory();
    return copy;
}

void CDbImage::Invalidate(uint32_t flags) {
    if (m_attached)
        m_attached->Invalidate(flags);
    CDbElement::Invalidate(flags);
}

void CDbImage::Deselect() {
    CDbElement::Deselect();
    SetPixelMask(nullptr);
    MergeFloatingPixels();
}

void CDbImage::CollectHidden(IVector& hidden) {
    if (!IsVisible())
        hidden.Append(TRkPtr<IRkObject>(this));
}

// Answers the image with its selection taken out. Without a mask it returns this very object and
// not a copy, so changes to the result would show here. A pick of another element gives null.
TRkPtr<CDbElement> CDbImage::CopySelection(const CPickInfo* pick, bool, uint32_t colour) {
    if (!IsPickContainer(pick))
        return nullptr;
    if (!m_pixelMask)
        return TRkPtr<CDbElement>(this);
    TRkPtr<CDbImage> copy = CreateCopy(*this);
    if (!copy)
        ThrowOutOfMemory();
    // Lifted pixels are the selection, so dropping them from the copy is enough and colour is not
    // used.
    if (copy->HasFloatingPixels()) {
        copy->SetFloatingPixels(CPixelBuffer());
        return copy;
    }
    IRect area = m_pixelMask->GetBoundsAbove(0);
    if (UGeom::IntRectIsEmpty(area))
        area = GetPixelBounds();
    // With alpha equal to the mask the fill goes in unmasked; through the mask, a half covered
    // edge pixel would keep part of its old colour.
    const bool exact = copy->AlphaEqualsMask(*m_pixelMask, area);
    copy->FillRect(area, colour, kModeReplace, exact ? nullptr : copy->m_pixelMask.Get());
    return copy;
}

// For a pick of this image, answers just the selected pixels as a new image. Null means there is
// nothing to take: no mask, an empty mask, or a selection that covers only transparent pixels. For
// another pick the whole image is cloned.
TRkPtr<CDbElement> CDbImage::CloneWithContext(const CPickInfo* pick, CDbRootElem*) {
    if (!IsPickContainer(pick))
        return Clone();
    if (!m_pixelMask)
        return nullptr;
    const IRect area = m_pixelMask->GetBoundsAbove(0);
    if (UGeom::IntRectIsEmpty(area))
        return nullptr;
    if (HasFloatingPixels())
        return CreateFromFloatingPixels();
    TRkPtr<CDbImage> selected = Create(area, kTransparentWhite);
    if (!selected)
        ThrowOutOfMemory();
    if (AlphaEqualsMask(*m_pixelMask, area))
        selected->BlendImageFrom(*this, area, 255, kModeReplace);
    else
        selected->BlendImageFromWithMask(*this, *m_pixelMask, area, 255, kModeReplace);
    if (UGeom::IntRectIsEmpty(UImageUtils::CalcAlphaBounds(*selected, 0)))
        return nullptr;
    return selected;
}

bool CDbImage::HasPartSelection(const CPickInfo* pick, uint32_t flag) const {
    return flag != 0 && IsPickContainer(pick) && m_pixelMask != nullptr;
}

// Moves either the selected part inside a copy of the image or the whole element through the base
// class. In the first case this image stays unchanged and rect receives the area touched by the
// move.
TRkPtr<CDbElement> CDbImage::CloneTranslated(const CPickInfo* pick, uint32_t flag, const FPoint& delta,
                                             bool duplicate, FRect& rect) {
    if (HasPartSelection(pick, flag)) {
        TRkPtr<CDbImage> moved = CreateCopy(*this);
        if (!moved)
            ThrowOutOfMemory();
        // For a duplicate the pixels are lifted without cutting, so they also stay at their old
        // place in the copy.
        moved->FloatSelection(!duplicate);
        // The distance is floored to whole pixels: 2.7 moves by 2 and -0.5 by -1.
        const IRect touched = moved->MoveSelection(int32_t(std::floor(delta.x)), int32_t(std::floor(delta.y)),
                                                   true, true);
        rect = {float(touched.left), float(touched.top), float(touched.right), float(touched.bottom)};
        return moved;
    }
    TRkPtr<CDbImage> clone = RkCast<CDbImage>(CDbElement::CloneTranslated(pick, flag, delta, duplicate, rect));
    if (clone && IsPickContainer(pick)) {
        // The clone is grown to cover the bounds the element had before the move, so it has pixels
        // of its own at the place it left.
        FRect before = kEmptyFRect;
        pick->GetPickedElement()->GetBounds(kEffectBounds, before);
        // Inside a mask whose owner counts the outside as covered, the added pixels must be opaque
        // white; otherwise they are transparent.
        uint32_t fill = kTransparentWhite;
        if (pick->IsInsideMask(0)) {
            TRkPtr<CDbElement> owner = pick->PopMarkedLevels()->GetPickedElement();
            if (owner && (owner->GetMaskFlags() & kMaskOutsideCovered))
                fill = kOpaqueWhite;
        }
        clone->GrowToInclude(URect::FromFloat(before), fill);
    }
    return clone;
}

TRkPtr<CDbElement> CDbImage::CloneWithFlags(CDbRootElem* root) const {
    TRkPtr<CDbImage> clone = RkCast<CDbImage>(CDbElement::CloneWithFlags(root));
    if (clone)
        clone->TrimTransparentMargins();
    return clone;
}

TRkPtr<CDbImage> CDbImage::GetRenderedImage(int32_t renderKey) {
    if (CanRenderItself(nullptr))
        return CreatePlainCopy();
    return CDbElement::GetRenderedImage(renderKey);
}

TRkPtr<CDbImage> CDbImage::RenderOwnImage(CProgressIndicator*, int32_t) { return CreatePlainCopy(); }

void CDbImage::DrawInto(CDbImage& target, CProgressIndicator*, int32_t) {
    if (&target == this)
        return;
    // The floating pixels are merged in a temporary copy, so drawing does not end the selection of
    // this image.
    if (HasFloatingPixels())
        target.BlendImageFrom(*CreatePlainCopy(), GetPixelBounds(), 255, 0);
    else
        target.BlendImageFrom(*this, GetPixelBounds(), 255, 0);
}

// An empty clip means the whole image, not an empty result, just like a null clip or one equal to
// the pixel bounds.
TRkPtr<CDbImage> CDbImage::RenderPlainImage(const FRect* clip) const {
    if (!clip)
        return CreatePlainCopy();
    const IRect area = URect::FromFloat(*clip);
    if (UGeom::IntRectIsEmpty(area) || UGeom::IntRectsEqual(area, GetPixelBounds()))
        return CreatePlainCopy();
    // The floating pixels belong to the picture under every clip.
    TRkPtr<CDbImage> part = Create(area, kTransparentWhite);
    if (!part)
        ThrowOutOfMemory();
    // The merged copy is made only when pixels float; otherwise the blend reads this image
    // directly and saves a full copy.
    const TRkPtr<CDbImage> plain = HasFloatingPixels() ? CreatePlainCopy() : nullptr;
    UImageUtils::BlendImageNoMask(plain ? *plain : *this, *part, area, 255, kModeReplace);
    return part;
}

TRkPtr<CDbImage> CDbImage::RenderImage(CProgressIndicator* progress, int32_t renderKey, const FRect* clip) {
    if (HasEffectsWithoutMask())
        return CDbElement::RenderImage(progress, renderKey, clip);
    return RenderPlainImage(clip);
}

TRkPtr<CDbImage> CDbImage::RenderMaskedImage(CProgressIndicator* progress, int32_t renderKey, const FRect* clip,
                                             bool useOwnImage) {
    const bool effects = HasVisibleEffects();
    // Without mask and effects the pixels are the result. With effects, or with a mask that only
    // clips, the base class does the work. What remains is an active mask alone, which Render can
    // draw straight into an image of the right size.
    if (!IsMaskActive() && !effects)
        return RenderPlainImage(clip);
    if (!IsMaskActive() || effects || IsMaskClipOnly())
        return CDbElement::RenderMaskedImage(progress, renderKey, clip, useOwnImage);
    // Floating pixels outside the main pixels are drawn too, as by Render.
    IRect area = GetBoundsWithFloating();
    if (clip)
        UGeom::IntersectIntRect(area, URect::FromFloat(*clip));
    if (UGeom::IntRectIsEmpty(area))
        return CreatePlainCopy();
    TRkPtr<CDbImage> masked = Create(area, kTransparentWhite);
    if (!masked)
        ThrowOutOfMemory();
    CRenderParams params(area, masked, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
    params.SetFrameIndex(renderKey);
    Render(params);
    return masked;
}

TRkPtr<CDbMask> CDbImage::RenderCoverageMask(const FRect* area, uint32_t mode, int32_t renderKey, const FRect*) {
    const uint32_t selector = (mode & kMaskAlphaOnly) ? kAlphaSelector : StCopyComponentProcessor::kLumaSelector;
    const uint8_t background = (mode & kMaskOutsideCovered) ? 255 : 0;
    FRect included = area ? *area : kEmptyFRect;
    // Rounded outward so that pixels only partly inside the requested area are included. Without
    // an area the rectangle stays as it is and adds nothing.
    if (!UGeom::RectIsInverted(included))
        UGeom::RoundRectOut(included);
    if (!IsMaskActive() && !HasVisibleEffects()) {
        const IRect united = URect::Union(GetPixelBounds(), UGeom::RectIsInverted(included) ? IRect{0, 0, 0, 0}
                                                                                            : URect::FromFloat(included));
        if (!UGeom::IntRectIsEmpty(united)) {
            TRkPtr<CDbMask> coverage = CDbMask::Create(united, background);
            // Only pixels that exist are read. The rest of the requested area keeps the background
            // value, 255 or 0, set when the mask was created.
            const IRect read = Intersection(united, GetBoundsWithFloating());
            if (!UGeom::IntRectIsEmpty(read)) {
                StSetCompsFromMergedProcessor values(*this, kTransparentWhite, selector);
                coverage->ModifyValues(read, values);
            }
            return coverage;
        }
    }
    // Reached with an active mask or visible effects, and also when there is no area to cover at
    // all. Coverage is then taken from the finished masked image, and a null image gives a null
    // mask.
    TRkPtr<CDbImage> masked = GetMaskedImageCached(nullptr, renderKey, false);
    if (!masked)
        return nullptr;
    IRect rect = masked->GetPixelBounds();
    if (!UGeom::RectIsInverted(included))
        rect = URect::Union(rect, URect::FromFloat(included));
    return UImageUtils::CreateMaskFromComponent(*masked, selector, background, rect);
}
