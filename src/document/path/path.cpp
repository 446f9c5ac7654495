/*
 * Implements a path element: contours painted by an optional stroke look and an optional fill
 * look, each with a texture and a colour. Attributes come in through the factories or the masked
 * setter and go out again as one record. Painted bounds are built from the looks and effects and
 * kept with a validity bit in the state byte, while a live image, when present, answers in their
 * place. A second state bit tells whether the fill handles were given or have to be placed over
 * those bounds.
 */
#include "document/path/path.h"

#include <utility>

#include "document/bitmap/image.h"
#include "document/look/brush_look.h"
#include "document/look/path_look.h"
#include "document/look/texture.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "geometry/apu_path.h"
#include "geometry/path_bridges.h"

CDbPath::CDbPath(uint32_t stamp) : CContourList(stamp) {}

TRkPtr<CRkString> CDbPath::AsString() const { return CDbElement::AsString(); }

CDbPath::~CDbPath() {
    // A live stroke leaves pen state in the brush; a destructor cannot
    // report a failure to drop it.
    if (m_liveState == kLiveStroke && m_strokeLook) {
        try {
            m_strokeLook->ClearCache();
        } catch (...) {
        }
    }
    m_liveImage.Reset();
    m_fillTexture.Reset();
    m_strokeTexture.Reset();
    m_fillLook.Reset();
    m_strokeLook.Reset();
}

void CDbPath::SetHandles(const FPoint (&handles)[3]) {
    for (int i = 0; i < 3; ++i)
        m_fillHandles[i] = handles[i];
}

// Each argument may be null: without attributes the members keep their defaults, without a stamp a
// new one is drawn, and without a texture origin the default one stays. The path has no contours
// yet.
TRkPtr<CDbPath> CDbPath::Create(const CDbPathAttributes* attributes, const uint32_t* stamp,
                                const FPoint* textureOrigin) {
    TRkPtr<CDbPath> path = RkAdopt(new (std::nothrow) CDbPath(stamp != nullptr ? *stamp : NewStamp()));
    if (attributes != nullptr) {
        path->m_strokeLook = UDbPathAttrs::PathLookOf(attributes->brushLook);
        path->m_fillLook = UDbPathAttrs::PathLookOf(attributes->fillLook);
        path->m_strokeTexture = attributes->brushTexture;
        path->m_fillTexture = attributes->fillTexture;
        // A stroke is always laid opaque; its opacity is the element's.
        path->m_strokeColor = attributes->brushColor | 0xFF000000u;
        // The fill keeps its own alpha: 0x80336699 is stored unchanged here, while as a stroke
        // colour it becomes 0xFF336699.
        path->m_fillColor = attributes->fillColor;
        path->SetHandles(attributes->fillHandles);
        // Without this bit GetFillHandles would overwrite the handles just stored with ones placed
        // over the bounds.
        path->m_state |= kStateHandlesExplicit;
        // Only the lowest bit counts: 3 puts the fill on top, 2 does not.
        path->m_fillOnTop = (attributes->fillOverStroke & 1) != 0;
        path->m_placement = attributes->strokePlacement;
    }
    if (textureOrigin != nullptr)
        path->m_textureOrigin = *textureOrigin;
    return path;
}

TRkPtr<CDbPath> CDbPath::CreateWithEmptyContour(const CDbPathAttributes* attributes, const uint32_t* stamp,
                                                const FPoint* textureOrigin) {
    TRkPtr<CDbPath> path = Create(attributes, stamp, textureOrigin);
    // Gives the path one contour without points, whereas Create alone leaves the contour count at
    // 0.
    path->AppendContour(CContour::CreateSized(0));
    return path;
}

TRkPtr<CDbPath> CDbPath::CreateForIntersection(const CDbPathAttributes* attributes, const uint32_t* stamp,
                                               const FPoint* textureOrigin, const CApuPath* path) {
    // Starts from Create and not from CreateWithEmptyContour, whose contour would keep the count
    // below from ever being 0. A null or empty source path thus gives null.
    TRkPtr<CDbPath> result = Create(attributes, stamp, textureOrigin);
    if (path != nullptr)
        UPathUtils::AppendPathToAdder(path->GetPath(), *result, false);
    if (result->GetContourCount() == 0)
        return nullptr;
    return result;
}

// Passes nothing of this path on: looks, colours and handles of the result are the defaults.
TRkPtr<CContourList> CDbPath::CreateEmpty() const { return Create(); }

TRkPtr<CDbPath> CDbPath::CreateReversed() const { return RkCast<CDbPath>(ReversedCopy()); }

double CDbPath::GetStrokeOutset() const { return m_strokeLook ? m_strokeLook->GetOutset() : 0.0; }

void CDbPath::SetStampAndTextureOrigin(uint32_t stamp, const FPoint* textureOrigin) {
    SetStamp(stamp);
    if (textureOrigin != nullptr)
        m_textureOrigin = *textureOrigin;
}

// The stroke of an open contour has no inside or outside to keep to. A
// one-pixel outline of a built shape goes inside, so that the shape keeps
// to its rectangle.
uint32_t CDbPath::GetEffectiveStrokePlacement() const {
    if (!m_strokeLook)
        return kPlaceCentred;
    // One open contour centres the stroke of the whole path, its closed contours included.
    for (const TRkPtr<CContour>& contour : GetContours())
        if (contour && !contour->IsClosed())
            return kPlaceCentred;
    // Only a centred placement is replaced; one set to anything else is returned as stored.
    if (m_placement == kPlaceCentred && m_typeWord == 1) {
        if (const auto* brush = dynamic_cast<const IDbStdBrushParms*>(m_strokeLook.Get())) {
            CDbBrushParms parms;
            brush->GetBrushParms(parms);
            // A diameter of 1 gives inside, 2 stays centred. The answer is worked out on each call
            // and m_placement is left alone, so a wider brush set later is centred again.
            return parms.tip.diameter <= 1 ? kPlaceInside : kPlaceCentred;
        }
    }
    return m_placement;
}

void CDbPath::SetCachedBounds(const FRect& bounds) {
    m_cachedBounds = bounds;
    m_state |= kStateBoundsValid;
}

void CDbPath::ResetCachedBounds() {
    m_cachedBounds = kEmptyFRect;
    // Clears this one bit and leaves the others, such as the explicit-handles bit, as they are.
    m_state &= uint8_t(~kStateBoundsValid);
}

void CDbPath::ComputeBounds(FRect& out, bool withEffects) {
    FRect bounds = kEmptyFRect;
    // One rectangle grows through both looks, as each look grows what it is
    // given.
    FRect painted = kEmptyFRect;
    if (m_fillLook) {
        // The fill has no placement of its own, so it is always measured as centred; the stroke's
        // placement matters only in the next step.
        m_fillLook->GetPaintBounds(*this, painted, kPlaceCentred);
        UGeom::UnionRect(bounds, painted);
    }
    if (m_strokeLook) {
        m_strokeLook->GetPaintBounds(*this, painted, GetEffectiveStrokePlacement());
        UGeom::UnionRect(bounds, painted);
    }
    // Still inverted means that no look painted anything; the bare contours then give the bounds.
    if (UGeom::RectIsInverted(bounds))
        CContourList::GetBounds(nullptr, bounds);
    // Effects grow only an area: not a line or a point, and not the empty
    // rectangle, which they would turn into a different inverted one.
    if (withEffects && !UGeom::RectIsInverted(bounds) && bounds.left != bounds.right &&
        bounds.top != bounds.bottom)
        AddEffectBounds(bounds);
    // A line or a point still covers pixels.
    if (bounds.left == bounds.right) {
        // A vertical line at x = 10 from y = 0 to 50 becomes 9 to 11 wide and keeps its height; a
        // single point grows both ways.
        bounds.left = float(double(bounds.left) - 1.0);
        bounds.right = float(double(bounds.right) + 1.0);
    }
    if (bounds.top == bounds.bottom) {
        bounds.top = float(double(bounds.top) - 1.0);
        bounds.bottom = float(double(bounds.bottom) + 1.0);
    }
    // Only bounds with effects are cached, since GetBounds uses the cache for that kind alone. An
    // inverted result is not kept, so the next request computes it again.
    if (withEffects && !UGeom::RectIsInverted(bounds))
        SetCachedBounds(bounds);
    out = bounds;
}

void CDbPath::GetBounds(int32_t kind, FRect& rect) {
    switch (kind) {
    case kOwnBounds:
        // The contours alone, without stroke width or effects.
        CContourList::GetBounds(nullptr, rect);
        break;
    // The live image goes before the cache, and the cache before a new computation, which may fill
    // the cache: this query can change the path's state.
    case kEffectBounds:
        if (m_liveState != kLiveNone && m_liveImage)
            m_liveImage->GetBounds(kOwnBounds, rect);
        else if (HasCachedBounds())
            rect = m_cachedBounds;
        else
            ComputeBounds(rect, true);
        break;
    default:
        CDbElement::GetBounds(kind, rect);
        break;
    }
}

void CDbPath::GetPathAttributes(CDbPathAttributes& attributes) {
    attributes.brushLook = m_strokeLook;
    attributes.fillLook = m_fillLook;
    attributes.brushTexture = m_strokeTexture;
    attributes.fillTexture = m_fillTexture;
    attributes.brushColor = m_strokeColor;
    attributes.fillColor = m_fillColor;
    for (int i = 0; i < 3; ++i)
        attributes.fillHandles[i] = m_fillHandles[i];
    attributes.fillOverStroke = m_fillOnTop ? 1 : 0;
    // The stored placement goes out, not the effective one, so writing the record back does not
    // turn a temporary centring into a lasting one.
    attributes.strokePlacement = m_placement;
    GetBounds(kOwnBounds, attributes.bounds);
}

// Fields whose mask bit is clear keep their values. The path is invalidated at the end whatever
// the mask holds.
void CDbPath::SetPathAttributes(const CDbPathAttributes& attributes, uint32_t mask, uint32_t) {
    // The only step that can fail comes first, so a refused look changes
    // nothing.
    UDbPathAttrs::TakeLooks(attributes, mask, m_strokeLook, m_fillLook);
    if (mask & CDbPathAttributes::kBrushColor)
        m_strokeColor = attributes.brushColor;
    if (mask & CDbPathAttributes::kFillColor)
        m_fillColor = attributes.fillColor;
    if (mask & CDbPathAttributes::kBrushTexture)
        m_strokeTexture = attributes.brushTexture;
    if (mask & CDbPathAttributes::kFillTexture)
        m_fillTexture = attributes.fillTexture;
    if (mask & CDbPathAttributes::kFillHandles) {
        SetHandles(attributes.fillHandles);
        // From here on the handles no longer follow the bounds.
        m_state |= kStateHandlesExplicit;
    }
    if (mask & CDbPathAttributes::kFillOverStroke)
        m_fillOnTop = (attributes.fillOverStroke & 1) != 0;
    if (mask & CDbPathAttributes::kStrokePlacement)
        m_placement = attributes.strokePlacement;
    Invalidate(kInvalidateBoth);
}

void CDbPath::SetFlagAttribute(uint8_t value) {
    m_fillOnTop = UDbPathAttrs::FillOverStrokeFromValue(value) != 0;
    Invalidate(kInvalidateBoth);
}

void CDbPath::SetWordAttribute(uint32_t placement) {
    m_placement = placement;
    Invalidate(kInvalidateBoth);
}

// The value 1 lets GetEffectiveStrokePlacement move a one-pixel centred stroke inside, so a change
// here can alter the painted area.
void CDbPath::SetSecondWordAttribute(uint32_t value) {
    m_typeWord = value;
    Invalidate(kInvalidateBoth);
}

// Returns whether the handles had been set explicitly. If not, they are placed anew over the
// effect bounds on every call; the state bit stays clear, so they keep following the shape.
bool CDbPath::GetFillHandles(FPoint& origin, FPoint& firstAxis, FPoint& secondAxis) {
    const bool explicitHandles = HasExplicitFillHandles();
    if (!explicitHandles) {
        FRect bounds = kEmptyFRect;
        GetBounds(kEffectBounds, bounds);
        UDbPathAttrs::PlaceHandlesOverBounds(bounds, m_fillHandles);
    }
    UDbPathAttrs::CopyHandlesOut(m_fillHandles, origin, firstAxis, secondAxis);
    return explicitHandles;
}

void CDbPath::SetFillHandles(const FPoint& origin, const FPoint& firstAxis, const FPoint& secondAxis) {
    UDbPathAttrs::StoreHandles(m_fillHandles, origin, firstAxis, secondAxis);
    m_state |= kStateHandlesExplicit;
}
