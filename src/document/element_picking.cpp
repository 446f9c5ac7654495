// Picking and hit testing of the element base: the pick walk over children
// and masks, the hit tests through masks, bounds and crossed boxes, the
// pixel test through the masked rendering, and the rectangle queries.

#include <cmath>
#include <utility>

#include "document/database.h"
#include "document/element.h"
#include "document/pick_info.h"
#include "document/root_elem.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "document/bitmap/image.h"
#include "raster/pixel_analysis.h"
#include "document/render/render_params.h"

namespace {

// The element entries of a child vector, nulls and other objects left out.
template <class Fn>
void ForEachChild(const IVector& children, Fn&& fn) {
    // The count is read again on each pass, and the counted pointer keeps the child alive while fn
    // runs.
    for (int32_t i = 0; i < children.GetCount(); ++i) {
        if (TRkPtr<CDbElement> child = RkCast<CDbElement>(children.GetAt(i)))
            fn(child);
    }
}

// A point query arrives as a rectangle of zero width and height, so exact comparison is enough.
bool IsPointArea(const FRect& area) { return area.left == area.right && area.top == area.bottom; }

// The six segments of the crossed box that plain mode draws for bounds:
// four edges, then the two diagonals.
struct CrossedBox {
    FPoint from[6];
    FPoint to[6];
};

// Segment i runs from from[i] to to[i]. Entries 0 to 3 go round the edges from the top left
// corner; 4 is top left to bottom right and 5 is top right to bottom left.
CrossedBox CrossedBoxOf(const FRect& b) {
    const FPoint tl{b.left, b.top};
    const FPoint tr{b.right, b.top};
    const FPoint br{b.right, b.bottom};
    const FPoint bl{b.left, b.bottom};
    return {{tl, tr, br, bl, tl, tr}, {tr, br, bl, tl, br, bl}};
}

// A leaf's test in plain mode: near the crossed box for a point, touching it
// for a rectangle.
bool HitsCrossedBox(const FRect& bounds, const FRect& area, const IRenderOptions& options) {
    const CrossedBox box = CrossedBoxOf(bounds);
    if (IsPointArea(area)) {
        const double tolerance = options.GetPickTolerance();
        FRect grown = bounds;
        // A negative inset grows the bounds by the tolerance. All six segments lie within the
        // bounds, so a point outside the grown box is too far from each of them and can be
        // rejected early.
        UGeom::InsetRect(grown, -tolerance, -tolerance);
        const FPoint point{area.left, area.top};
        if (!UGeom::RectContainsPoint(grown, point))
            return false;
        for (int i = 0; i < 6; ++i) {
            if (UGeom::DistanceToSegment(box.from[i], box.to[i], point) <= tolerance)
                return true;
        }
        return false;
    }
    // Overlapping the bounds is necessary but not enough. With bounds 0,0 to 100,100, an area from
    // 40,5 to 60,10 lies between the top edge and the diagonals, touches no segment and misses.
    if (!UGeom::RectsIntersect(bounds, area))
        return false;
    for (int i = 0; i < 6; ++i) {
        if (UGeom::SegmentTouchesRect(box.from[i], box.to[i], area))
            return true;
    }
    return false;
}

// The pixel of image under a point area; transparent off the int32 range.
bool PixelHasAlpha(const CDbImage& image, const FRect& area) {
    // Floor, not a plain cast, keeps negative positions in the right pixel: -0.5 belongs to pixel
    // -1, while a cast would give 0.
    const double x = std::floor(double(area.left));
    const double y = std::floor(double(area.top));
    constexpr double kLow = -2147483648.0;
    constexpr double kHigh = 2147483647.0;
    // Written as a negated range test so that NaN fails too. Casting a value outside the int32
    // range would be undefined.
    if (!(x >= kLow && x <= kHigh && y >= kLow && y <= kHigh))
        return false;
    return (image.GetPixel(int32_t(x), int32_t(y)) >> 24) != 0;
}

}  // namespace

void CDbElement::DeselectTree(CDbElement* element) {
    if (element == nullptr)
        return;
    // The reference keeps the element alive through its own deselection and the recursion below
    // it.
    TRkPtr<CDbElement> held(element);
    held->Deselect();
    if (TRkPtr<IVector> children = held->GetChildren())
        ForEachChild(*children, [](const TRkPtr<CDbElement>& child) { DeselectTree(child.Get()); });
    if (TRkPtr<CDbElement> mask = held->GetMask())
        DeselectTree(mask.Get());
}

void CDbElement::Pick(IVector& result, const TRkPtr<CPickInfo>& record, bool expandSelected, bool insideSelected,
                      const IVector* listed) {
    // The walk starts with push and pushAsMask both false; further down, children are entered with
    // push set and masks with pushAsMask set.
    PickWorker(result, record, expandSelected, insideSelected, listed, false, false);
}

// Works in two modes. With a list, the elements in it are reported whatever their selection state;
// without one, selection decides. Records are appended in walk order: an element reported on
// entry, then its children, then its mask.
void CDbElement::PickWorker(IVector& result, const TRkPtr<CPickInfo>& record, bool expandSelected,
                            bool insideSelected, const IVector* listed, bool push, bool pushAsMask,
                            bool changeSelection) {
    TRkPtr<CDbElement> self(this);
    TRkPtr<IVector> children = GetChildren();
    TRkPtr<CPickInfo> own;
    // The record is made on first use and then shared by the report, the children and the mask, so
    // a leaf that is not reported and has no mask to walk costs none.
    const auto ownRecord = [&]() -> const TRkPtr<CPickInfo>& {
        if (!own)
            own = CPickInfo::Descend(record, self, push, pushAsMask);
        return own;
    };
    const auto report = [&] {
        if (const TRkPtr<CPickInfo>& made = ownRecord())
            result.Append(made);
    };
    const bool selected = IsSelected();

    if (listed != nullptr) {
        // A listed element does not end the walk, so listed elements below it are reported as
        // well.
        if (listed->Contains(this))
            report();
    } else if (children) {
        if (selected && !expandSelected) {
            // Reported as a whole: nothing below it is reported or stays
            // selected.
            report();
            if (changeSelection) {
                ForEachChild(*children, [](const TRkPtr<CDbElement>& child) { DeselectTree(child.Get()); });
                DeselectTree(m_mask.Get());
            }
            return;
        }
    } else if (selected || (expandSelected && insideSelected)) {
        // A leaf counts when it is selected itself or, while expanding, when some container above
        // it is.
        report();
    }

    const bool insideSelectedBelow = insideSelected || selected;
    if (children) {
        // The count shows whether the children added anything. If a selected empty group finds 4
        // entries before and 4 after, it appends itself as the fifth.
        const int32_t before = result.GetCount();
        const TRkPtr<CPickInfo>& level = ownRecord();
        ForEachChild(*children, [&](const TRkPtr<CDbElement>& child) {
            child->PickWorker(result, level, expandSelected, insideSelectedBelow, listed, true, false,
                              changeSelection);
        });
        // A selected container with no leaf below it stands for itself.
        if (listed == nullptr && selected && result.GetCount() == before)
            report();
    }
    if (TRkPtr<CDbElement> mask = m_mask) {
        // An inactive mask is walked only when looking for listed elements. When the selection may
        // change, its tree is deselected, so nothing stays selected inside a mask that is switched
        // off.
        const bool active = IsMaskActive();
        if (active || listed != nullptr)
            mask->PickWorker(result, ownRecord(), expandSelected, insideSelectedBelow, listed, false, true,
                             changeSelection);
        if (!active && changeSelection)
            DeselectTree(mask.Get());
    }
}

bool CDbElement::HitTestMasked(const FRect& area, IVector* result, CPickInfo* record, const IRenderOptions* options,
                               uint32_t flags, int32_t value) {
    if (!IsPickable())
        return false;
    bool maskHit = false;
    // The flags are handed on through HitTest to the children, so kHitSkipMask turns off mask
    // testing for the whole subtree, not just here.
    if (IsMaskActive() && (flags & kHitSkipMask) == 0) {
        FRect maskArea = area;
        if ((m_maskFlags & kMaskUnclippedHits) == 0) {
            FRect bounds = kEmptyFRect;
            GetBounds(kEffectBounds, bounds);
            // Unless kMaskUnclippedHits is set, parts of the mask beyond the element's effect
            // bounds cannot be hit.
            UGeom::IntersectRect(maskArea, bounds);
        }
        // The test is for an inverted rectangle, not an empty one, because a point area has no
        // size and must still reach the mask.
        if (!UGeom::RectIsInverted(maskArea)) {
            TRkPtr<CDbElement> mask = m_mask;
            if (result != nullptr && record != nullptr) {
                TRkPtr<CPickInfo> maskRecord = record->PushMaskLevel(mask);
                maskHit = mask->HitTestMasked(maskArea, result, maskRecord.Get(), options, flags, value);
            } else {
                maskHit = mask->HitTestMasked(maskArea, nullptr, nullptr, options, flags, value);
            }
        }
    }
    // Runs even after a mask hit, so that picks from both are collected, the mask's first.
    const bool ownHit = HitTest(area, result, record, options, flags, value);
    return ownHit || maskHit;
}

bool CDbElement::HitTest(const FRect& area, IVector* result, CPickInfo* record, const IRenderOptions* options,
                         uint32_t flags, int32_t value) {
    if (!IsPickable())
        return false;
    // A container is hit only through its children. Its own bounds are not consulted, so an empty
    // one is never hit.
    if (TRkPtr<IVector> children = GetChildren()) {
        bool hit = false;
        const bool recording = result != nullptr && record != nullptr;
        for (int32_t i = 0; i < children->GetCount(); ++i) {
            TRkPtr<CDbElement> child = RkCast<CDbElement>(children->GetAt(i));
            if (!child)
                continue;
            if (recording) {
                TRkPtr<CPickInfo> childRecord = record->PushLevel(child);
                // The call must stand to the left of the "or": the other way round, the first hit
                // would skip the remaining children and lose their picks.
                hit = child->HitTestMasked(area, result, childRecord.Get(), options, flags, value) || hit;
            } else if (child->HitTestMasked(area, nullptr, nullptr, options, flags, value)) {
                // With nothing to record, one hit settles the answer.
                return true;
            }
        }
        return hit;
    }
    FRect bounds = kEmptyFRect;
    GetBounds(kOwnBounds, bounds);
    // The plain mode branch dereferences options, so IsPlainMode has to answer false for a null
    // pointer.
    const bool hit = URenderOptions::IsPlainMode(options) ? HitsCrossedBox(bounds, area, *options)
                                                         : UGeom::RectsIntersect(bounds, area);
    // The caller has already pushed this leaf's level, so the record is appended as it stands.
    if (hit && result != nullptr && record != nullptr)
        result->Append(TRkPtr<IRkObject>(record));
    return hit;
}

// Without an active mask the answer is true at once. Otherwise a visible pixel in the cached
// masked image is enough, and a missing or transparent cache passes the question on to the mask
// itself.
bool CDbElement::HitTestOpaquePixels(const FRect& area, const IRenderOptions* options) {
    if (!IsMaskActive())
        return true;
    TRkPtr<CDbElement> mask = m_mask;
    if (TRkPtr<CDbImage> image = m_maskedImageCache) {
        if (IsPointArea(area)) {
            if (PixelHasAlpha(*image, area))
                return true;
        } else {
            IRect rect;
            UGeom::FloatRectToIntRect(rect, area);
            if (!UGeom::IntRectIsEmpty(rect)) {
                StCheckForTransparent check;
                image->VisitPixels(rect, check);
                if (!check.IsAllTransparent())
                    return true;
            }
        }
    }
    if (RkCast<CDbImage>(mask))
        return true;
    // Null result and record make this a yes or no query that leaves no picks behind.
    return mask->HitTestMasked(area, nullptr, nullptr, options, kHitPixelTest, -1);
}

// Looks at direct children only; a group is judged by its effect bounds as a whole, and masks are
// not visited.
void CDbElement::PickChildrenOutsideRect(const FRect& rect, IVector& result, CPickInfo& record) {
    TRkPtr<IVector> children = GetChildren();
    if (!children)
        return;
    ForEachChild(*children, [&](const TRkPtr<CDbElement>& child) {
        FRect bounds = kEmptyFRect;
        child->GetBounds(kEffectBounds, bounds);
        if (!UGeom::RectsIntersect(bounds, rect))
            result.Append(record.PushLevel(child));
    });
}

// Descends to the leaves, adding a level to the record for each step; containers are never
// reported themselves.
void CDbElement::PickLeavesCrossingRect(const FRect& rect, IVector& result, CPickInfo& record) {
    if (TRkPtr<IVector> children = GetChildren()) {
        ForEachChild(*children, [&](const TRkPtr<CDbElement>& child) {
            TRkPtr<CPickInfo> childRecord = record.PushLevel(child);
            child->PickLeavesCrossingRect(rect, result, *childRecord);
        });
        return;
    }
    FRect bounds = kEmptyFRect;
    GetBounds(kEffectBounds, bounds);
    // Keeps leaves that are partly inside. For a rectangle spanning 0 to 15 in both directions, a
    // leaf spanning 10 to 20 is added, while one spanning 5 to 12 is fully contained and left out.
    if (UGeom::RectsIntersect(bounds, rect) && !UGeom::RectContainsRect(rect, bounds))
        result.Append(TRkPtr<IRkObject>(&record));
}

// Gets the record by searching from the document's root with a list holding just this element, so
// the record carries the path down to it. An element the search does not find raises
// EBadParamType, and the result is never null.
TRkPtr<CPickInfo> CDbElement::MakePickInfo(CDbDatabase* document) {
    TRkPtr<CDbDatabase> held = document != nullptr ? TRkPtr<CDbDatabase>(document) : GetDocument();
    // Without a document there is nothing to find the element in.
    if (!held)
        throw EBadParamType();
    TRkPtr<CDbRootElem> root = held->GetRoot();
    if (!root)
        throw EBadParamType();
    TRkPtr<IVector> listed = CVector::CreateWithObject(TRkPtr<CDbElement>(this));
    TRkPtr<IVector> picks = root->CollectSelectableElements(listed.Get());
    if (picks->GetCount() == 0)
        throw EBadParamType();
    // If the search yields several picks, the first one stands for the element.
    TRkPtr<CPickInfo> record = RkCast<CPickInfo>(picks->GetFirst());
    if (!record)
        throw EBadParamType();
    return record;
}
