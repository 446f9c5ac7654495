// Whether a point or a rectangle hits the path: its painted pixels, what
// its looks cover, and its outline within the pick tolerance.
#include "document/path/path.h"

#include "document/bitmap/image.h"
#include "document/look/path_look.h"
#include "document/look/path_look_factory.h"
#include "document/pick_info.h"
#include "document/render/render_params.h"
#include "framework/containers/vector.h"
#include "framework/geometry/geometry.h"
#include "geometry/point_enumeration.h"

namespace {

constexpr double kDefaultPickTolerance = 5.0;
// Hit-test flag bits the path reads.
constexpr uint32_t kHitInsideOnly = 0x01;
constexpr uint32_t kHitClosedArea = 0x08;

bool IsPoint(const FRect& area) { return area.left == area.right && area.top == area.bottom; }

}  // namespace

bool CDbPath::HitTestOutline(const FRect& area, const IRenderOptions* options) {
    if (!IsVisible())
        return false;
    const double tolerance = options != nullptr ? options->GetPickTolerance() : kDefaultPickTolerance;
    FRect reach = kEmptyFRect;
    GetBounds(kEffectBounds, reach);
    if (UGeom::RectIsInverted(reach))
        return false;
    UGeom::InsetRect(reach, -tolerance, -tolerance);
    if (!UGeom::RectsIntersect(reach, area))
        return false;
    const bool point = IsPoint(area);
    const FPoint p = {area.left, area.top};
    const TRkPtr<IDbSegEnumeration> segments = GetDbSegEnumeration();
    while (segments->HasMore()) {
        CRealPt start, end;
        segments->Next(nullptr, start, end);
        const FPoint a = start.GetPoint(), b = end.GetPoint();
        if (point ? UGeom::DistanceToSegment(a, b, p) <= tolerance : UGeom::SegmentTouchesRect(a, b, area))
            return true;
    }
    return false;
}

bool CDbPath::HitTest(const FRect& area, IVector* result, CPickInfo* record, const IRenderOptions* options,
                      uint32_t flags, int32_t value) {
    const auto hit = [&] {
        if (result != nullptr && record != nullptr)
            result->Append(TRkPtr<IRkObject>(record));
        return true;
    };
    const auto outline = [&] { return HitTestOutline(area, options) && hit(); };

    if (!IsVisible())
        return false;
    // A path without a fill can still be picked by its closed area: when
    // asked to, or as (part of) a mask, whose area is what it masks with.
    TRkPtr<IDbPathLook> testFill = m_fillLook;
    if (!testFill && ((flags & kHitClosedArea) != 0 || (record != nullptr && record->IsInsideMask(0))))
        testFill = CDbFillPathLook::CreateSolid();

    const bool point = IsPoint(area);
    FRect bounds = kEmptyFRect;
    GetBounds(kEffectBounds, bounds);
    if (point && (flags & kHitInsideOnly) != 0) {
        if (!UGeom::RectContainsPoint(bounds, {area.left, area.top}))
            return false;
        TRkPtr<IDbPathLook> solid = CDbFillPathLook::CreateSolid();
        return solid && solid->CoversAnyPixel(*this, area, kPlaceCentred) && hit();
    }
    if (URenderOptions::IsPlainMode(options))
        return outline();
    if (point) {
        if (TRkPtr<CDbImage> masked = GetMaskedImageCache()) {
            if (masked->HitTestMasked(area, nullptr, nullptr, options, CDbImage::kHitPointThroughPixel, value))
                return hit();
            return outline();
        }
    }
    if (!UGeom::RectsIntersect(area, bounds))
        return outline();
    // Either look covering is a hit; the fill's exact polygon test is the
    // cheaper one and goes first.
    if (testFill && testFill->CoversAnyPixel(*this, area, kPlaceCentred))
        return hit();
    if (m_strokeLook && m_strokeLook->CoversAnyPixel(*this, area, GetEffectiveStrokePlacement()))
        return hit();
    return outline();
}
