// Paths for the illustration host: whether the host can take a path as an
// editable object, and the host paths, compound paths and rounded
// rectangles built for it.

#include <algorithm>
#include <utility>

#include "document/look/brush_look.h"
#include "document/look/effect_look.h"
#include "document/look/effect_vector.h"
#include "document/path/path.h"
#include "document/path_attributes.h"
#include "document/primitive/primitive_rect.h"
#include "framework/core/errors.h"
#include "framework/geometry/matrix.h"
#include "geometry/contour.h"
#include "geometry/path_bridges.h"
#include "host/ambrel_translation.h"
#include "host/host_object_guard.h"
#include "host/larkspire_import.h"

namespace {

// Decides how a document path reaches the host and builds the host object when it goes as an
// editable one. TranslatePathElement first settles which path to use, then AnalyzePathLook
// classifies it as empty, native or to be rasterized and fills in the look on the way. A native
// path goes with that look through TranslatePath to BuildHostPath, which hands back an element
// that its caller must release; TranslatePath does so after adding it to the host. The small
// struct here carries a count through the void pointer of the segment callbacks.
struct CSubpathCount {
    int64_t moves = 0;
};

// The data pointer must be the CSubpathCount that CountSubpaths passes in; the cast is unchecked.
void CountMove(const FPoint*, void* data) { ++static_cast<CSubpathCount*>(data)->moves; }
void IgnoreLine(const FPoint*, void*) {}
void IgnoreCurve(const FPoint*, const FPoint*, const FPoint*, void*) {}
void IgnoreClose(void*) {}

// These two terms make the divisor depend on x and y, which an affine host matrix cannot express.
bool HasPerspective(const CMatrix3x3& matrix) { return matrix.m02 != 0.0 || matrix.m12 != 0.0; }

}  // namespace

// --- classification -------------------------------------------------------------

bool CAmbrelTranslationContext::CountSubpaths(CDbPath& path) {
    // Only moves are counted, so a path whose enumeration reports none is empty to
    // AnalyzePathLook.
    CSubpathCount count;
    UPathUtils::EnumerateSegments(&path, &CountMove, &IgnoreLine, &IgnoreCurve, &IgnoreClose, &count);
    return count.moves > 0;
}

bool CAmbrelTranslationContext::IsStrokeNative(const CDbBrushParms& brush) {
    if (brush.textureBlend != 0 || brush.textureEdge != 0 || brush.tipCount >= 2)
        return false;
    // A pixelStepping of 1 skips both the spacing and the timeFlow test.
    if (brush.pixelStepping != 1 && (brush.spacing > 300 || brush.timeFlow != 0))
        return false;
    // Small tips pass whatever their softness or aspect: with softness 500, diameter 4 is accepted
    // and diameter 5 is refused.
    if (brush.tip.diameter > 4 && (brush.tip.softness > 100 || brush.tip.aspect < 1000))
        return false;
    return true;
}

bool CAmbrelTranslationContext::IsFillNative(const CDbStdFillParms& fill) {
    if (fill.textureAmount != 0 || fill.feather > 1 || fill.ditherTransparency != 0)
        return false;
    switch (fill.fillKind) {
        case UDbFillKind::kSolid:
        case UDbFillKind::kWebDither:
            return true;
        case UDbFillKind::kLinear:
        case UDbFillKind::kRadial:
        case UDbFillKind::kConical:
        case UDbFillKind::kElliptical:
        case UDbFillKind::kRectangular:
        case UDbFillKind::kRipple:
            // A missing gradient is accepted; otherwise the stop count may reach kMaxStops but not
            // exceed it.
            return !fill.gradient || fill.gradient->GetStopCount(true) <= CAmbrelGradient::kMaxStops;
        // Kinds not listed above are refused, so a newly added fill kind is rasterized until it
        // gets a case here.
        default:
            return false;
    }
}

// Fills look even when the answer is kRasterize, because TranslateText ignores the answer and uses
// the look anyway. Only kEmpty leaves it at its defaults.
EPathLook CAmbrelTranslationContext::AnalyzePathLook(CDbPath& path, bool withFill, CAmbrelPathLook& look) const {
    look = CAmbrelPathLook();
    if (!CountSubpaths(path))
        return EPathLook::kEmpty;
    CDbPathAttributes attributes;
    path.GetPathAttributes(attributes);
    look.strokeColor = attributes.brushColor;
    look.fillColor = attributes.fillColor;
    bool lookedAt = false;
    bool acceptable = true;
    // A brush look of another type fails the cast: it leaves hasStroke unset and does not count
    // against the path.
    if (const auto* brush = dynamic_cast<const IDbStdBrushParms*>(attributes.brushLook.Get())) {
        brush->GetBrushParms(look.brush);
        look.hasStroke = true;
        lookedAt = true;
        acceptable = IsStrokeNative(look.brush);
    }
    if (withFill) {
        if (const auto* fill = dynamic_cast<const IDbStdFillParms*>(attributes.fillLook.Get())) {
            fill->GetFillParms(look.fill);
            look.fillShape = &path;
            lookedAt = true;
            // The earlier verdict is combined in, so a good fill cannot override a refused stroke.
            acceptable = IsFillNative(look.fill) && acceptable;
        }
    }
    // Tested after the look is read, since the native route still needs the brush and fill. The
    // setting overrides both style limits and blocking effects, but not the empty answer above.
    const bool keepEditable = CLarkspireImport::GetSettings().keepPathsEditable != 0;
    if (keepEditable)
        return EPathLook::kNative;
    if (lookedAt && !acceptable)
        return EPathLook::kRasterize;
    return HasBlockingEffect(path) ? EPathLook::kRasterize : EPathLook::kNative;
}

void CAmbrelTranslationContext::TranslatePathElement(CDbPath& pathIn, bool withLook, CDbPrimitiveRect* primitive) {
    // Holds whichever path is used, the original or the copy made below, until the function ends.
    TRkPtr<CDbPath> held(&pathIn);
    if (primitive) {
        CMatrix3x3 transform;
        primitive->GetTransform(transform);
        // The host's rounded rectangle has no perspective: such a rectangle
        // goes as the path it draws.
        if (HasPerspective(transform)) {
            held = primitive->CreatePathCopy();
            // With no primitive, BuildHostPath takes its contour branch instead of making a
            // rounded rectangle.
            primitive = nullptr;
        }
    }
    // Bound only after the possible swap; bound earlier, it would still refer to the original
    // path.
    CDbPath& path = *held;
    const CStandIn standIn(pathIn, path);
    CAmbrelPathLook look;
    const EPathLook answer = AnalyzePathLook(path, withLook, look);
    if (answer == EPathLook::kRasterize && withLook) {
        RasterizeElement(path);
    } else if (answer == EPathLook::kNative) {
        // With withLook set, the fill record is passed even if no standard fill was found;
        // fillShape is then null. An empty path matches neither branch and sends nothing.
        m_translator.TranslatePath(path, primitive, look.hasStroke && withLook ? &look.brush : nullptr,
                                   look.strokeColor, withLook ? &look.fill : nullptr, look.fillShape,
                                   look.fillColor);
    }
}

// --- host objects -----------------------------------------------------------------

void CLarkspireImport::TranslatePath(CDbPath& path, CDbPrimitiveRect* primitive, const CDbBrushParms* brush,
                                     uint32_t strokeColor, const CDbStdFillParms* fill, IDbPathFillShape* fillShape,
                                     uint32_t fillColor) {
    IAbElement* object = BuildHostPath(path, primitive, brush, strokeColor, fill, fillShape, fillColor);
    if (object == nullptr)
        return;
    // Covers the element if AddObject throws; on success our hold is given back straight after the
    // host has it.
    CHostObjectGuard release(*m_host, object);
    m_host->AddObject(object, 1);
    release.Release();
}

// Anchor and both control points are mapped alike, so the curve keeps its shape. The result lists
// the predecessor before the successor.
CAmbrelPoint CLarkspireImport::MakeHostPoint(const CBezPt& point) const {
    const FPoint anchor = MapPoint(point.anchor);
    const FPoint previous = MapPoint(point.predecessor);
    const FPoint next = MapPoint(point.successor);
    return {anchor.x, anchor.y, previous.x, previous.y, next.x, next.y};
}

IAbElement* CLarkspireImport::BuildHostPath(CDbPath& path, CDbPrimitiveRect* primitive, const CDbBrushParms* brush,
                                            uint32_t strokeColor, const CDbStdFillParms* fill,
                                            IDbPathFillShape* fillShape, uint32_t fillColor) {
    const CAmbrelPathStyle style{brush, strokeColor, fill, fillShape, fillColor};
    if (primitive) {
        const FRect bounds = primitive->GetRect();
        // The rectangle goes in its own coordinates and the matrix places it, whereas contour
        // points are mapped one by one and need no matrix.
        const float rect[4] = {bounds.left, bounds.top, bounds.right, bounds.bottom};
        const double shorter = std::min(double(bounds.right) - bounds.left, double(bounds.bottom) - bounds.top);
        // Roundness scales half the shorter side: a 200 by 100 rectangle with roundness 0.5 gets a
        // radius of 25 on both axes.
        const float radius = float(shorter / 2.0 * primitive->GetRoundness());
        const float radii[2] = {radius, radius};
        CMatrix3x3 transform;
        primitive->GetTransform(transform);
        const CAmbrelMatrix matrix = MakeHostMatrix(transform, bounds);
        IAbElement* object = m_host->NewRoundedRect(rect, radii, &matrix);
        if (object == nullptr)
            throw EOutOfMem();
        // Guards the element while its attributes are sent; Keep then passes it to the caller.
        CHostObjectGuard release(*m_host, object);
        SendPathAttributes(*object, path, style);
        return release.Keep();
    }
    const int32_t contours = path.GetContourCount();
    IAbElement* compound = nullptr;
    CHostObjectGuard releaseCompound(*m_host, nullptr);
    // Outlives the loop so that a single contour's path can be returned after its own
    // per-iteration guard has gone.
    CHostObjectGuard releaseLast(*m_host, nullptr);
    for (int32_t i = 0; i < contours; ++i) {
        const TRkPtr<CContour> contour = path.GetContour(i);
        if (!contour)
            throw EInternalError();
        IAbElement* hostPath = m_host->NewPath(contour->IsClosed() ? 1 : 0);
        if (hostPath == nullptr)
            throw EOutOfMem();
        CHostObjectGuard releasePath(*m_host, hostPath);
        const int32_t points = contour->GetPointCount();
        for (int32_t p = 0; p < points; ++p) {
            CBezPt point;
            contour->GetBezPts(p, 1, &point);
            const CAmbrelPoint hostPoint = MakeHostPoint(point);
            AbAddPoint(*hostPath, hostPoint);
        }
        // Sent to every contour's path, and for several contours to the compound as well after the
        // loop.
        SendPathAttributes(*hostPath, path, style);
        if (contours < 2) {
            releaseLast.Take(releasePath);
            continue;
        }
        // Made once, at the first contour of several: three contours give one compound holding
        // three paths.
        if (compound == nullptr) {
            compound = m_host->NewCompoundPath();
            if (compound == nullptr)
                throw EOutOfMem();
            releaseCompound.Reset(compound);
        }
        AbAddPath(*compound, *hostPath);
        // The path now belongs to the compound, so our own hold on it ends here.
        releasePath.Release();
    }
    // A single contour is returned as a plain path. With no contours the guard still holds null,
    // and TranslatePath then adds nothing.
    if (contours < 2)
        return releaseLast.Keep();
    SendPathAttributes(*compound, path, style);
    return releaseCompound.Keep();
}
