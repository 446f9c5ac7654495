// How the path paints itself through its looks: fill and stroke into
// scratch images, the placement masks, the plain outline and the coverage
// the path hands to masking.
#include "document/path/path.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "document/bitmap/image.h"
#include "document/look/path_look.h"
#include "document/look/path_look_factory.h"
#include "document/render/render_params.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "geometry/point_enumeration.h"
#include "raster/line_drawing.h"
#include "raster/mask.h"
#include "raster/rect_utils.h"

namespace {

constexpr uint32_t kTransparent = 0x00FFFFFF;
constexpr uint32_t kOutlineColour = 0xFF000000;
// Coverage-mode bits: 0 asks for the shape's own area, 4 for it unfeathered.
constexpr uint32_t kCoverageShape = 0x01;
constexpr uint32_t kCoverageUnfeathered = 0x10;
// Outline ends beyond this are held here before they become pixels: the
// line stepper works in 64 bits, and only the part inside the target is
// stepped.
constexpr double kOutlineReach = 1073741824.0;

FRect RoundedOut(const FRect& area) {
    FRect rounded = area;
    UGeom::RoundRectOut(rounded);
    return rounded;
}

// The painted bounds rounded outwards and cut to the target: nothing is
// painted where the target has no pixels.
bool PaintArea(CDbPath& path, const CDbImage& target, FRect& area) {
    FRect bounds = kEmptyFRect;
    path.GetBounds(CDbElement::kEffectBounds, bounds);
    if (UGeom::RectIsInverted(bounds))
        return false;
    UGeom::RoundRectOut(bounds);
    UGeom::IntersectRect(bounds, URect::ToFloat(target.GetPixelBounds()));
    // Rectangles that do not meet leave an inverted or zero-sized intersection, which has no pixel
    // to paint. On false, area is not written, so callers may read it only after true.
    if (UGeom::RectIsInverted(bounds) || bounds.left >= bounds.right || bounds.top >= bounds.bottom)
        return false;
    area = bounds;
    return true;
}

// Clamping comes first because converting a double outside the int32_t range is undefined. Floor
// sends -0.5 to pixel -1, where a plain cast would give 0. A NaN would pass through the clamp, so
// the caller has to drop it beforehand.
int32_t OutlinePixel(double value) { return int32_t(std::floor(std::clamp(value, -kOutlineReach, kOutlineReach))); }

}  // namespace

// Rounding outwards gives partly covered edge pixels a place: an area from 10.2 to 20.5 becomes 10
// to 21. The image starts transparent, so compositing it adds only what a look has painted.
TRkPtr<CDbImage> CDbPath::CreateScratch(const FRect& area) {
    IRect rect;
    UGeom::FloatRectToIntRect(rect, RoundedOut(area));
    return CDbImage::Create(rect, kTransparent);
}

// Paints the whole fill into a scratch image and then lets the look composite it, so that the mask
// acts once on the finished fill. Without a fill look the target stays unchanged.
void CDbPath::RenderFill(CDbImage& target, CDbMask* mask, const FRect& area, CProgressIndicator* progress) {
    if (!m_fillLook)
        return;
    TRkPtr<CDbImage> scratch = CreateScratch(area);
    // Fill looks are always asked centred.
    m_fillLook->Render(*this, m_fillColor, *scratch, m_fillTexture.Get(), &m_textureOrigin, nullptr, nullptr,
                       kPlaceCentred, progress);
    m_fillLook->Composite(*scratch, mask, target, area);
}

// Paints the stroke into a scratch image, builds the mask for its placement, joins that with the
// caller's mask and composites the result. Inside and outside strokes thus differ from a centred
// one in what the mask lets through.
void CDbPath::RenderStroke(CDbImage& target, CDbMask* mask, const FRect& area, CProgressIndicator* progress) {
    if (!m_strokeLook)
        return;
    TRkPtr<CDbImage> scratch = CreateScratch(area);
    const uint32_t placement = GetEffectiveStrokePlacement();
    m_strokeLook->Render(*this, m_strokeColor, *scratch, m_strokeTexture.Get(), &m_textureOrigin, nullptr, nullptr,
                         placement, progress);
    // The brush is laid centred; the placement keeps one side of it. Only
    // the area composited needs the mask.
    const bool antialias = m_strokeLook->IsAntiAliased();
    const FRect rounded = RoundedOut(area);
    // Stays null for a centred stroke, which is kept on both sides of the outline.
    TRkPtr<CDbMask> placementMask;
    if (placement == kPlaceOutside)
        placementMask = MakeOutsideMask(antialias, &rounded);
    else if (placement == kPlaceInside)
        placementMask = MakeMask(antialias, &rounded);
    // With two masks a pixel has to pass both, hence the intersection; with only a placement mask,
    // that one is used alone. A centred stroke takes the caller's mask as it is, which may be
    // null.
    TRkPtr<CDbMask> combined;
    if (placementMask && mask != nullptr)
        combined = placementMask->Intersect(mask);
    else if (placementMask)
        combined = std::move(placementMask);
    else
        combined = TRkPtr<CDbMask>(mask);
    m_strokeLook->Composite(*scratch, combined.Get(), target, area);
}

// Starts from a full mask over the painted bounds and subtracts the shape's own coverage: a pixel
// well inside goes from 255 to 0, one well outside keeps 255. An area, when given, limits the work
// to the part that will be composited.
TRkPtr<CDbMask> CDbPath::MakeOutsideMask(bool antialias, const FRect* area) {
    FRect bounds = kEmptyFRect;
    GetBounds(kEffectBounds, bounds);
    UGeom::RoundRectOut(bounds);
    if (area != nullptr)
        UGeom::IntersectRect(bounds, RoundedOut(*area));
    IRect rect = {0, 0, 0, 0};
    if (!UGeom::RectIsInverted(bounds))
        UGeom::FloatRectToIntRect(rect, bounds);
    // Nothing to cover yields a mask of no size and not a null pointer. RenderStroke reads null as
    // having no placement mask and would then let the stroke through uncut.
    if (UGeom::IntRectIsEmpty(rect))
        return CDbMask::Create({0, 0, 0, 0}, 0);
    TRkPtr<CDbMask> outside = CDbMask::Create(rect, 255);
    // The shape's mask is requested for the same whole-pixel rectangle as the full mask, so that
    // the two line up for the subtraction.
    const FRect maskArea = URect::ToFloat(rect);
    TRkPtr<CDbMask> fill = MakeMask(antialias, &maskArea);
    return outside->Subtract(fill.Get());
}

void CDbPath::PaintLooks(CDbImage& target, const FRect& area, CProgressIndicator* progress) {
    if (m_fillOnTop) {
        RenderStroke(target, nullptr, area, progress);
        RenderFill(target, nullptr, area, progress);
    } else {
        RenderFill(target, nullptr, area, progress);
        RenderStroke(target, nullptr, area, progress);
    }
}

// Covers the target's whole own area and not just the path's bounds. The unnamed last parameter
// has no effect here.
void CDbPath::DrawInto(CDbImage& target, CProgressIndicator* progress, int32_t) {
    if (!m_fillLook && !m_strokeLook)
        return;
    FRect area = kEmptyFRect;
    target.GetBounds(kOwnBounds, area);
    if (UGeom::RectIsInverted(area))
        return;
    PaintLooks(target, area, progress);
}

void CDbPath::DrawIntoImage(CDbImage* target, CProgressIndicator* progress) {
    if (target == nullptr)
        throw EInternalError();
    DrawInto(*target, progress, -1);
}

// Paints the stroke alone, through the path's masked parameters; RenderNormalBlend does the same
// for the fill.
void CDbPath::RenderIntoClip(CRenderParams& params) {
    FRect area;
    if (!m_strokeLook || !params.target || !PaintArea(*this, *params.target, area))
        return;
    // This copy has to live until RenderStroke returns, because that call receives only a plain
    // pointer to its mask.
    CRenderParams clipped = MakeMaskedParams(params);
    RenderStroke(*params.target, clipped.clipMask.Get(), area, params.progress);
}

// Paints the fill alone and leaves the stroke to RenderIntoClip.
void CDbPath::RenderNormalBlend(CRenderParams& params) {
    FRect area;
    if (!m_fillLook || !params.target || !PaintArea(*this, *params.target, area))
        return;
    CRenderParams clipped = MakeMaskedParams(params);
    RenderFill(*params.target, clipped.clipMask.Get(), area, params.progress);
}

// Hands the visible outline segments to lines and gathers in dirty the pixel area they touch. The
// result tells whether a line was added, which does not imply that dirty has an area.
bool CDbPath::CollectPlainLines(const IRect& clip, StLineDrawingProcessor& lines, IRect& dirty) const {
    const double left = clip.left, top = clip.top, right = clip.right, bottom = clip.bottom;
    bool anyLine = false;
    bool anyArea = false;
    // Starts inverted, so that it holds no pixels until the first box replaces it.
    dirty = {32000, 32000, -32000, -32000};
    const TRkPtr<IDbSegEnumeration> segments = GetDbSegEnumeration();
    while (segments->HasMore()) {
        CRealPt start, end;
        segments->Next(nullptr, start, end);
        const double x0 = start.x, y0 = start.y, x1 = end.x, y1 = end.y;
        // A NaN end has no pixel.
        if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1))
            continue;
        // Skips a segment only if both ends lie beyond the same side. With a clip of 0 to 100, a
        // segment from (-30, 20) to (20, -30) misses the clip but is kept, because its ends are
        // beyond different sides.
        if ((x0 < left && x1 < left) || (x0 > right && x1 > right) || (y0 < top && y1 < top) ||
            (y0 > bottom && y1 > bottom))
            continue;
        const IPoint from = {OutlinePixel(x0), OutlinePixel(y0)};
        const IPoint to = {OutlinePixel(x1), OutlinePixel(y1)};
        IRect box = {std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x), std::max(from.y, to.y)};
        // An upright or level line has a box without width or height, which would count as empty,
        // so it is made one pixel thick: (5, 2) to (5, 9) gets left 5 and right 6. If both ends
        // share a pixel the box stays empty and does not enlarge dirty.
        if (from.x == to.x && from.y != to.y)
            box.right = box.left + 1;
        else if (from.y == to.y && from.x != to.x)
            box.bottom = box.top + 1;
        if (!UGeom::IntRectIsEmpty(box)) {
            if (anyArea) {
                UGeom::UnionIntRect(dirty, box);
            } else {
                dirty = box;
                anyArea = true;
            }
        }
        lines.AddLine(from, to, kOutlineColour);
        anyLine = true;
    }
    return anyLine;
}

void CDbPath::RenderPlain(CRenderParams& params) {
    if (!params.target)
        return;
    StLineDrawingProcessor lines;
    IRect dirty;
    // CollectPlainLines has to run first because it fills in dirty. Both tests are needed, since a
    // segment within a single pixel counts as a line yet leaves dirty empty.
    if (CollectPlainLines(params.rect, lines, dirty) && !UGeom::IntRectIsEmpty(dirty))
        params.target->ModifyPixels(dirty, lines);
}

// The shape's own area does not carry the mask; the masked rendering does.
bool CDbPath::IsCoverageMasked(uint32_t mode) const {
    // A path without looks has no painted rendering to ask, so its shape counts whatever the mode.
    // With a look present, mode 0x10 alone lacks the shape bit and is answered from the masked
    // rendering.
    const bool shape = (mode & kCoverageShape) != 0 || (!m_fillLook && !m_strokeLook);
    return !shape;
}

// Answers from the bare shape or from the masked rendering, as IsCoverageMasked decides. The shape
// route makes no use of area, renderKey or clip. The masked route returns null when there is no
// masked image, so callers have to test the result.
TRkPtr<CDbMask> CDbPath::RenderCoverageMask(const FRect* area, uint32_t mode, int32_t renderKey,
                                            const FRect* clip) {
    if (!IsCoverageMasked(mode)) {
        TRkPtr<CDbMask> coverage = MakeMask(true, nullptr);
        if (!m_fillLook || (mode & kCoverageUnfeathered) != 0)
            return coverage;
        // Only a fill look that offers IDbStdFillParms has a feather to read; for other looks the
        // plain coverage is returned.
        if (const auto* fill = dynamic_cast<const IDbStdFillParms*>(m_fillLook.Get())) {
            CDbStdFillParms parms;
            fill->GetFillParms(parms);
            if (parms.feather > 0)
                coverage = coverage->CreateBlurred(parms.feather, parms.feather);
        }
        return coverage;
    }
    // What was painted, with the path's mask and effects.
    TRkPtr<CDbImage> masked = GetMaskedImage(nullptr, renderKey, false);
    if (!masked)
        return nullptr;
    return masked->GetMaskedCoverage(area, mode, renderKey, clip);
}
