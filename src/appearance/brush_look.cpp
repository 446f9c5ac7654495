/*
 * Turns a contour list into brush strokes on an image, either whole in one call or piece by piece
 * while the pen is still drawing. Rendering, measuring and hit testing first store the placement,
 * because the tip extent read afterwards follows it, and then walk the contours and hand the dabs
 * to a sink that paints, unites rectangles or looks for a first hit. A live stroke has to start
 * with BeginLiveStroke, which builds the runtime state; the later live calls go on from the
 * distance, time and direction kept there. The factories at the end build the one concrete look,
 * whose parameters are made usable in the base constructor before any method reads them.
 */
#include "document/look/brush_look.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "appearance/brush_dynamics.h"
#include "appearance/brush_paint.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "document/look/base_look.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/core/key_table.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "framework/geometry/matrix.h"
#include "geometry/contour_list.h"
#include "raster/blend_modes.h"
#include "raster/compositing_tables.h"
#include "raster/mask.h"

namespace {

// The values index kBrushKeyNames, so both lists must keep the same order; kBrushKeyCount stays
// last because it sizes the table.
enum EBrushKey {
    kKeyPencil, kKeyUnnatural, kKeyRandom, kKeyBasic, kKeyOnePixel, kKeyOnePixelAntiAliased, kKeySoftRounded,
    kBrushKeyCount
};
constexpr const char16_t* kBrushKeyNames[kBrushKeyCount] = {
    u"bc_Pencil", u"bc_Unnatural", u"bc_Random", u"bc_Basic", u"bn_1-Pixel", u"bn_1-Pixel Anti-Aliased",
    u"bn_Soft Rounded"};

// A function-local static is built on the first call, so a caller that runs during static
// initialisation still finds a finished table.
const TRkKeyTable<kBrushKeyCount>& BrushKeys() {
    static const TRkKeyTable<kBrushKeyCount> table(kBrushKeyNames);
    return table;
}

// Calls BrushKeys while the module's statics are initialised, so the table is normally built then
// and not in the middle of a stroke or factory call.
[[maybe_unused]] const TRkKeyTable<kBrushKeyCount>& sBrushKeysAtLoad = BrushKeys();

// The table hands out const strings while the look's constructor takes pointers to non-const ones,
// hence the cast.
TRkPtr<CRkString> BrushKey(EBrushKey key) {
    return TRkPtr<CRkString>(const_cast<CRkString*>(BrushKeys().Get(size_t(key))));
}

constexpr uint32_t kInvalidateAll = 3;
// Time-driven dabs one live rest may add: a rest reported as hours of
// time paints a saturated spot, not hours of dabs.
constexpr int64_t kMaxDwellRounds = 65536;

// The truncated larger side of the look's tip extent for its placement.
int32_t ExtentOf(const CDbBrushPathLook& look) {
    float width = 0.0f;
    float height = 0.0f;
    look.GetTipExtent(width, height);
    // Truncation drops the fraction: a tip of 12.7 by 9 gives 12. Painting, measuring and hit
    // testing all take their extent from here, so they agree on where a dab lies.
    return int32_t(std::max(width, height));
}

// The mask anti-aliased tips are shifted into: the tip's extent plus one
// pixel, filled with 255.
TRkPtr<CDbMask> CreateShiftedMask(const CDbBrushPathLook& look) {
    float width = 0.0f;
    float height = 0.0f;
    look.GetTipExtent(width, height);
    // The size is rounded up after the extra pixel is added: a width of 12.7 gives ceil(13.7) =
    // 14. PaintDab shifts a tip into this mask only when both have exactly the same size.
    const IRect bounds = {0, 0, int32_t(std::ceil(width + 1.0f)), int32_t(std::ceil(height + 1.0f))};
    return CDbMask::Create(bounds, 255);
}

// Invalidates the target once when a stroke stamped anything, also when a
// cancel ends it half way.
class CStrokeInvalidation {
public:
    // Both references are borrowed, so the target and the context must outlive this object.
    CStrokeInvalidation(CDbImage& target, const CBrushDabContext& context) : m_target(target), m_context(context) {}
    ~CStrokeInvalidation() {
        // Asked at destruction, since no dab has been painted yet when the object is made. A
        // stroke that stamped nothing leaves the target as valid as it was.
        if (m_context.HasStamped())
            m_target.Invalidate(kInvalidateAll);
    }
    // A copy would invalidate the target a second time.
    CStrokeInvalidation(const CStrokeInvalidation&) = delete;
    CStrokeInvalidation& operator=(const CStrokeInvalidation&) = delete;

private:
    CDbImage& m_target;
    const CBrushDabContext& m_context;
};

// The newest point of a live stroke and the one before it; false without
// points.
bool GetLivePoints(const CContourList& contours, CRealPt& start, CRealPt& end, bool& first) {
    // Only the last contour is looked at, as that is the one being drawn. When the result is
    // false, start, end and first are left unwritten.
    const int32_t count = contours.GetContourCount();
    if (count == 0)
        return false;
    const TRkPtr<CContour> contour = contours.GetContour(count - 1);
    // A null contour counts as one without points.
    const int32_t points = contour ? contour->GetPointCount() : 0;
    if (points == 0)
        return false;
    end = contour->GetPoint(points - 1)->GetRealPt(0);
    first = points == 1;
    // A single point is its own start, which gives a segment of no length and keeps the index from
    // going to -1.
    start = first ? end : contour->GetPoint(points - 2)->GetRealPt(0);
    return true;
}

// A length through the matrix, rounded half away and kept a legal diameter:
// a tiny scale must not make a tip without size.
uint16_t TransformDiameter(const CMatrix3x3& matrix, uint16_t diameter) {
    const double length = UMath::RoundHalfAway(matrix.TransformLength(double(diameter)));
    // Written as a negated comparison so that NaN also ends up as 1. A diameter of 20 scaled by
    // 0.01 is 0.2, rounds to 0 and becomes 1.
    if (!(length >= 1.0))
        return 1;
    // Converting a double beyond the range of uint16_t is undefined, so larger lengths stop at
    // 65535.
    return length >= 65535.0 ? uint16_t(65535) : uint16_t(length);
}

// The direction through the matrix in whole degrees, brought into 0 .. 359.
uint16_t TransformAngle(const CMatrix3x3& matrix, uint16_t angle) {
    const double turned = UMath::RoundHalfAway(matrix.TransformAngle(double(angle)));
    // An infinite or NaN result has no remainder to reduce, so the old direction is kept.
    if (!std::isfinite(turned))
        return angle;
    // fmod keeps the sign of its first operand: -450 gives -90, which the next step lifts to 270,
    // while 360 gives 0. Without that step a negative value would reach the unsigned conversion.
    double reduced = std::fmod(turned, 360.0);
    if (reduced < 0.0)
        reduced += 360.0;
    return uint16_t(reduced);
}

// The concrete look, joining the names held by CDbBaseLook with the parameters and walking of
// CDbBrushPathLook. It is local to this file, so other code obtains one through the Create
// functions or by cloning.
class CBrushLookBody final : public CDbBaseLook, public CDbBrushPathLook {
public:
    CBrushLookBody(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName,
                   uint8_t flag, const CDbBrushParms& parms)
        : CDbBaseLook(std::move(category), std::move(internalName), std::move(userName), flag),
          CDbBrushPathLook(parms) {}

    void GetBrushParms(CDbBrushParms& parms) const override { parms = m_parms; }

    bool IsEqual(const IDbLook* other) const override {
        // A cast across to the other base class; a null pointer or a look that is no brush gives
        // null and compares unequal.
        const auto* brush = dynamic_cast<const CDbBrushPathLook*>(other);
        if (brush == nullptr)
            return false;
        if (brush == this)
            return true;
        // The names are compared by pointer, which works because interned strings with equal text
        // share one object.
        return GetCategory().Get() == other->GetCategory().Get() &&
               GetInternalName().Get() == other->GetInternalName().Get() &&
               GetUserName().Get() == other->GetUserName().Get() && m_parms.IsEqual(brush->GetParms());
    }

    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override {
        // A translation moves the path but alters neither lengths nor directions, so the brush can
        // stay as it is.
        const bool changes = matrix != nullptr && !matrix->IsIdentity() && !matrix->IsTranslation();
        // A new look is made only when kCloneCopy is set and either the matrix changes something
        // or kCloneAlways insists. Otherwise the caller gets this same object, so a change made
        // through the result would show here too.
        if ((flags & UDbLook::kCloneCopy) == 0 || ((flags & UDbLook::kCloneAlways) == 0 && !changes))
            return TRkPtr<IDbLook>(const_cast<CBrushLookBody*>(this));
        CDbBrushParms parms = m_parms;
        // Without a matrix, reached through kCloneAlways, the clone is a plain copy of the
        // parameters.
        if (matrix != nullptr) {
            parms.tip.diameter = TransformDiameter(*matrix, parms.tip.diameter);
            // An angle that follows the pen is turned per stamp, not here.
            if (parms.sensitivities[CDbBrushParms::kAngle].presentMask == 0)
                parms.tip.angle = TransformAngle(*matrix, parms.tip.angle);
        }
        // The new look goes through the usual constructor, so the transformed parameters are made
        // usable again. The flag is rebuilt from the name lock.
        return RkAdopt(new (std::nothrow) CBrushLookBody(GetCategory(), GetInternalName(), GetUserName(),
                                                         IsNameLocked() ? 1 : 0, parms));
    }

    // A brush holds no colour.
    bool ReplaceColor(uint32_t, const uint32_t*) override { return false; }
    bool SnapColorsToWebSafe(bool) override { return false; }

    bool HasTimeFlow() const override { return m_parms.timeFlow != 0; }
    // A brush that does not step by pixels reports anti-aliasing even when its own antiAliased
    // field is 0.
    bool IsAntiAliased() const override { return m_parms.pixelStepping == 0 || m_parms.antiAliased != 0; }
    // The same field makes Composite blend through an alpha remap.
    bool NeedsFullRender() const override { return m_parms.edgeEffect != 0; }
    bool IsFill() const override { return false; }
    void FillImage(TRkPtr<CDbMask>, IDbPathFillShape*, uint32_t, CDbImage&, const CDbTexture*, const FPoint*, FRect*,
                   const FRect*, uint32_t) override {}
    // Ends the live stroke: DrawLiveSegment then throws EBadParam until BeginLiveStroke has run
    // again, and so does DrawLivePoint for brushes that do not step by pixels.
    void ClearCache() override { m_runtime = nullptr; }
    // Half the tip's own extent, whatever placement was asked last.
    double GetOutset() const override {
        float width = 0.0f;
        float height = 0.0f;
        m_parms.tip.GetExtent(width, height);
        // The larger side is truncated before it is halved: 13.7 by 9 gives 13 and an outset of
        // 6.5.
        return double(int32_t(std::max(width, height))) / 2.0;
    }

    void Composite(CDbImage& source, CDbMask* mask, CDbImage& target, const FRect& area) override;
    void Render(const CContourList& contours, uint32_t colour, CDbImage& target, const CDbTexture* texture,
                const FPoint* textureOrigin, FRect* painted, const FRect* clip, uint32_t placement,
                CProgressIndicator* progress) override;
    bool BeginLiveStroke(const CContourList& contours, uint32_t colour) override;
    void DrawLiveSegment(const CContourList& contours, CDbImage& scratch, const CDbTexture* texture,
                         const FPoint& textureOrigin, FRect& touched) override;
    void DrawLivePoint(const CContourList& contours, uint32_t elapsed, CDbImage& scratch, const CDbTexture* texture,
                       const FPoint& textureOrigin, FRect& touched) override;
    void GetPaintBounds(const CContourList& contours, FRect& rect, uint32_t placement) override;
    void GetControlBounds(const CContour& contour, FRect& rect, int32_t first, int32_t count,
                          uint32_t placement) override;
    void GrowRectByOutset(FRect& rect, uint32_t placement) override;
    bool CoversAnyPixel(const CContourList& contours, const FRect& area, uint32_t placement) override;

private:
    // The live context over the runtime's colours, flow and scratch mask.
    CBrushDabContext LiveContext(CDbImage& scratch, const CDbTexture* texture, const FPoint& textureOrigin,
                                 FRect& touched);
};

void CBrushLookBody::Composite(CDbImage& source, CDbMask* mask, CDbImage& target, const FRect& area) {
    uint8_t mode = kBlendNormal;
    if (m_parms.edgeEffect != 0) {
        // The remap is selected before the blend that runs in the remapped mode. The concentration
        // goes in as a byte: 500 per mille becomes 127.
        UCompositing::SelectAlphaRemap(m_parms.edgeEffect, uint32_t(UBrushAmounts::PerMilleByte(m_parms.concentration)));
        mode = kBlendOverRemapped;
    }
    IRect rect;
    UGeom::FloatRectToIntRect(rect, area);
    if (mask != nullptr)
        UImageUtils::BlendImageWithMask(source, target, *mask, rect, 255, mode);
    else
        UImageUtils::BlendImageNoMask(source, target, rect, 255, mode);
}

void CBrushLookBody::Render(const CContourList& contours, uint32_t colour, CDbImage& target,
                            const CDbTexture* texture, const FPoint* textureOrigin, FRect* painted, const FRect* clip,
                            uint32_t placement, CProgressIndicator* progress) {
    // Comes first because the extent and the shifted mask's size are both taken for the placement
    // stored here. The placement stays in the look after the call.
    SetPlacement(placement);
    const uint32_t flow = ComputeFlow(m_parms.concentration, m_parms.buildUp, GetOverlapCount());
    TRkPtr<CDbMask> shifted;
    if (m_parms.antiAliased != 0)
        shifted = CreateShiftedMask(*this);
    uint32_t colours[CDbBrushRuntimeParms::kMaxTips];
    // The tip colours are derived from the contours' stamp, so rendering an unchanged path again
    // gives the same colours. BeginLiveStroke passes the stamp in the same way.
    ComputeTipColors(colours, int32_t(contours.GetStamp()), colour);
    const int32_t extent = ExtentOf(*this);
    // The context only borrows the colours, mask, texture and rectangles, so the locals it points
    // to are declared before it and outlive it.
    CBrushDabContext context(*this, target, extent, colours, flow);
    context.texture = texture;
    context.textureOrigin = textureOrigin;
    context.shiftedMask = shifted.Get();
    context.painted = painted;
    context.clip = clip;
    context.progress = progress;
    // Declared after the context and therefore destroyed before it, so its destructor can still
    // ask whether anything was stamped. This covers the early returns below and an exception from
    // the walk.
    const CStrokeInvalidation invalidation(target, context);
    // Only the outline walk can be limited to a window; the other modes go over the contours
    // whole, and PaintDab drops the dabs outside the clip.
    if (m_walkerMode != kWalkOutline) {
        WalkContours(contours, context);
        return;
    }
    // The coverage need reach no further than a dab can from what may be
    // painted; the outline's random values do not depend on where the walk
    // starts, so the dabs inside stay where they are.
    FRect window;
    UGeom::IntRectToFloat(window, target.GetPixelBounds());
    if (clip != nullptr)
        UGeom::IntersectRect(window, *clip);
    if (UGeom::RectIsInverted(window))
        return;
    const double margin = double(GetReach()) + 2.0;
    // A negative inset grows the rectangle: with a reach of 10 the window extends 12 pixels
    // further on each side, so a dab centred outside the clip can still paint its edge inside.
    UGeom::InsetRect(window, -margin, -margin);
    FRect bounds;
    contours.GetBounds(nullptr, bounds);
    UGeom::IntersectRect(bounds, window);
    if (UGeom::RectIsInverted(bounds))
        return;
    // Rounded out after the intersection, so the window handed to the walk has whole-pixel edges
    // and loses nothing of the part that counts.
    UGeom::RoundRectOut(bounds);
    WalkStroke(contours, &bounds, context);
}

bool CBrushLookBody::BeginLiveStroke(const CContourList& contours, uint32_t colour) {
    SetPlacement(kPlaceCentre);
    // Built aside and stored only when complete, so an exception on the way leaves the previous
    // runtime untouched.
    TRkPtr<CDbBrushRuntimeParms> runtime = CDbBrushRuntimeParms::Create();
    // The distance carry starts at one full spacing, not at zero.
    runtime->distanceCarry = GetSpacing16();
    ComputeTipOffsets(runtime->tipOffsets, int32_t(contours.GetStamp()));
    ComputeTipColors(runtime->tipColors, int32_t(contours.GetStamp()), colour);
    runtime->flow = ComputeFlow(m_parms.concentration, m_parms.buildUp, GetOverlapCount());
    if (m_parms.antiAliased != 0)
        runtime->scratchMask = CreateShiftedMask(*this);
    m_runtime = std::move(runtime);
    return true;
}

CBrushDabContext CBrushLookBody::LiveContext(CDbImage& scratch, const CDbTexture* texture,
                                             const FPoint& textureOrigin, FRect& touched) {
    // The context points into m_runtime and at the caller's touched and textureOrigin. Callers
    // must have checked that the runtime exists, and neither it nor those arguments may go away
    // before the walk ends.
    CBrushDabContext context(*this, scratch, ExtentOf(*this), m_runtime->tipColors, m_runtime->flow);
    context.texture = texture;
    context.textureOrigin = &textureOrigin;
    context.shiftedMask = m_runtime->scratchMask.Get();
    context.painted = &touched;
    return context;
}

void CBrushLookBody::DrawLiveSegment(const CContourList& contours, CDbImage& scratch, const CDbTexture* texture,
                                     const FPoint& textureOrigin, FRect& touched) {
    // Emptied before any check, so a caller finds an empty rectangle on each early exit, also when
    // EBadParam is thrown.
    touched = kEmptyFRect;
    // Only a live stroke holds the carries a segment goes on from.
    if (!m_runtime)
        throw EBadParam();
    SetPlacement(kPlaceCentre);
    CRealPt start;
    CRealPt end;
    bool first = false;
    if (!GetLivePoints(contours, start, end, first))
        return;
    CDbBrushRuntimeParms& state = *m_runtime;
    // The walk works on a copy of the carried state, written back after it returns. If a dab
    // throws, the runtime keeps the carries from before this segment.
    CBrushCarry carry;
    carry.distance = state.distanceCarry;
    carry.time = state.timeCarry;
    carry.dirX = state.dirX;
    carry.dirY = state.dirY;
    CBrushDabContext context = LiveContext(scratch, texture, textureOrigin, touched);
    const CStrokeInvalidation invalidation(scratch, context);
    // Spacing and the time threshold matter only to the spaced walk; any other mode steps by
    // pixels.
    if (m_walkerMode == kWalkSpaced)
        WalkSegmentSpaced(start, end, carry, GetSpacing16(), GetTimeThreshold(), state.tipOffsets, first, context);
    else
        WalkSegmentPixels(start, end, carry, state.tipOffsets, first, context);
    state.distanceCarry = carry.distance;
    state.timeCarry = carry.time;
    state.dirX = carry.dirX;
    state.dirY = carry.dirY;
}

void CBrushLookBody::DrawLivePoint(const CContourList& contours, uint32_t elapsed, CDbImage& scratch,
                                   const CDbTexture* texture, const FPoint& textureOrigin, FRect& touched) {
    touched = kEmptyFRect;
    // Only spaced brushes deposit paint while the pen rests.
    if (m_parms.pixelStepping == 1)
        return;
    if (!m_runtime)
        throw EBadParam();
    SetPlacement(kPlaceCentre);
    if (m_parms.timeFlow == 0 || elapsed == 0)
        return;
    CRealPt start;
    CRealPt end;
    bool first = false;
    if (!GetLivePoints(contours, start, end, first))
        return;
    CDbBrushRuntimeParms& state = *m_runtime;
    const int64_t threshold = GetTimeThreshold();
    // The added time is capped at 65536 thresholds: with a threshold of 10, one call adds at most
    // 655360. The carry is kept in the runtime, so rests too short for a dab add up over several
    // calls.
    state.timeCarry += std::min<int64_t>(elapsed, threshold * kMaxDwellRounds);
    CBrushDabContext context = LiveContext(scratch, texture, textureOrigin, touched);
    const CStrokeInvalidation invalidation(scratch, context);
    // The dabs are placed at the newest point, with the direction left by the last segment. That
    // point's own duration is passed along in whole thresholds.
    EmitDwellDabs(end, state.timeCarry, threshold, end.duration / threshold, state.tipOffsets, state.dirX,
                  state.dirY, context);
}

void CBrushLookBody::GetPaintBounds(const CContourList& contours, FRect& rect, uint32_t placement) {
    rect = kEmptyFRect;
    SetPlacement(placement);
    // A stroke inside the path paints within the path's own bounds.
    if (m_placement == kPlaceInside) {
        contours.GetBounds(nullptr, rect);
        return;
    }
    // No window is passed to the walk below, as the bounds have to take in the dabs of the whole
    // path.
    CBrushBoundsSink sink(rect, ExtentOf(*this), m_parms.antiAliased != 0);
    WalkStroke(contours, nullptr, sink);
}

void CBrushLookBody::GetControlBounds(const CContour& contour, FRect& rect, int32_t first, int32_t count,
                                      uint32_t placement) {
    rect = kEmptyFRect;
    SetPlacement(placement);
    if (count <= 0 || contour.GetPointCount() == 0)
        return;
    // Half the reach plus three pixels: a reach of 10 or 11 gives 8. GrowRectByOutset uses the
    // same amount.
    const double radius = double((GetReach() >> 1) + 3);
    const TRkPtr<IBezPointEnumeration> points = contour.GetBezPointEnumeration(first, 1);
    // Ends after count points or when the enumeration runs out, whichever comes first, so a count
    // that is too large does no harm.
    for (int32_t i = 0; i < count && points->HasMore(); ++i) {
        CBezPt point;
        points->Next(nullptr, point);
        // The two control points are included as well as the anchor, so the rectangle can be
        // larger than what the curve itself touches.
        UGeom::RectIncludePoint(rect, point.anchor, radius);
        UGeom::RectIncludePoint(rect, point.predecessor, radius);
        UGeom::RectIncludePoint(rect, point.successor, radius);
    }
}

void CBrushLookBody::GrowRectByOutset(FRect& rect, uint32_t placement) {
    SetPlacement(placement);
    const double outset = double((GetReach() >> 1) + 3);
    // Negative insets move each side outwards.
    UGeom::InsetRect(rect, -outset, -outset);
}

bool CBrushLookBody::CoversAnyPixel(const CContourList& contours, const FRect& area, uint32_t placement) {
    SetPlacement(placement);
    // The sink measures dabs with the same extent that painting uses. It ends the walk at the
    // first hit, so a path that covers the area early is answered quickly.
    CBrushHitSink sink(area, ExtentOf(*this), m_parms.antiAliased != 0);
    if (m_walkerMode != kWalkOutline) {
        WalkContours(contours, sink);
        return sink.HasHit();
    }
    // Only the outline near the area can reach it.
    FRect window = area;
    const double margin = double(GetReach()) + 2.0;
    // Grown as in Render, so that an outline passing beside the area is still walked when its dabs
    // could reach in.
    UGeom::InsetRect(window, -margin, -margin);
    FRect bounds;
    contours.GetBounds(nullptr, bounds);
    UGeom::IntersectRect(bounds, window);
    if (UGeom::RectIsInverted(bounds))
        return false;
    UGeom::RoundRectOut(bounds);
    WalkStroke(contours, &bounds, sink);
    return sink.HasHit();
}

}  // namespace

// The caller's parameters are copied and the copy is made usable, so the methods never work on the
// raw values.
CDbBrushPathLook::CDbBrushPathLook(const CDbBrushParms& parms) : m_parms(parms) { m_parms.MakeUsable(); }

TRkPtr<CDbBrushPathLook> CDbBrushPathLook::Create(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName,
                                                  TRkPtr<CRkString> userName, const CDbBrushParms& parms,
                                                  uint8_t flag) {
    return RkAdopt(new (std::nothrow)
                       CBrushLookBody(std::move(category), std::move(internalName), std::move(userName), flag, parms));
}

TRkPtr<CDbBrushPathLook> CDbBrushPathLook::CreatePencil(const CDbBrushParms* parms, bool antiAliased) {
    CDbBrushParms pencil;
    // Given parameters are taken as they are; antiAliased then selects only the internal name. The
    // defaults below apply only without them.
    if (parms != nullptr) {
        pencil = *parms;
    } else {
        pencil.SetDefaults();
        pencil.antiAliased = antiAliased ? 1 : 0;
        pencil.pixelStepping = 1;
        // The hard pencil turns build-up off, while the anti-aliased one keeps the value from
        // SetDefaults.
        if (!antiAliased)
            pencil.buildUp = 0;
    }
    return Create(BrushKey(kKeyPencil), BrushKey(antiAliased ? kKeyOnePixelAntiAliased : kKeyOnePixel), nullptr,
                  pencil, 1);
}

// The look is filed under the Soft Rounded name even when the caller supplies its own parameters.
TRkPtr<CDbBrushPathLook> CDbBrushPathLook::CreateSoftRounded(const CDbBrushParms* parms) {
    CDbBrushParms soft;
    if (parms != nullptr)
        soft = *parms;
    else
        soft.SetSoftRoundedDefaults();
    return Create(BrushKey(kKeyBasic), BrushKey(kKeySoftRounded), nullptr, soft, 1);
}
