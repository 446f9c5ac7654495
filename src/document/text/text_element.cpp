/*
 * Keeps the geometry of a text element: its box, the bounds derived from layout, and the transform
 * on top. Queries call UpdateLayout, which refits an auto-size box, measures the ink, widens it
 * for looks and effects and marks the result valid until the next invalidation. SetQuad turns a
 * target quad into a scaled box and styles where it can and into a matrix otherwise, while MoveBy
 * shifts the cached bounds in place. Cloning builds on CopyFrom and SetQuad, and picking tests the
 * device bounds first, then the untransformed frame.
 */
#include "document/text/text.h"

#include <algorithm>
#include <cmath>

#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "document/group.h"
#include "document/look/effect_vector.h"
#include "document/path/path.h"
#include "document/pick_info.h"
#include "document/render/render_params.h"
#include "document/text/text_bbox_info.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "text/quad_angles.h"

namespace {

// The box of an auto-size text is measured against this extent, so only
// carriage returns end its lines.
constexpr double kRefitExtent = 32000.0;
constexpr double kRefitMargin = 2.0;
constexpr float kControlMargin = 4.0f;
constexpr double kDefaultPickTolerance = 5.0;
constexpr double kGrowFraction = 0.15;
constexpr float kGrowUnits = 2.0f;
constexpr double kUnitScaleSlack = 1e-6;

void OffsetRect(FRect& rect, double dx, double dy) {
    if (UGeom::RectIsInverted(rect))
        return;
    rect = {float(rect.left + dx), float(rect.top + dy), float(rect.right + dx), float(rect.bottom + dy)};
}

FRect Grown(const FRect& rect, double dx, double dy) {
    return {float(rect.left - dx), float(rect.top - dy), float(rect.right + dx), float(rect.bottom + dy)};
}

double Distance(const FPoint& a, const FPoint& b) { return std::hypot(double(b.x) - a.x, double(b.y) - a.y); }

void MapHandles(FPoint (&handles)[3], const CMatrix3x3& matrix) {
    for (FPoint& handle : handles)
        matrix.TransformPoint(handle, handle);
}

}  // namespace

// Layout cache.

void CDbText::RefitBox() {
    // Measures the text line by line and sets the box, in the direction the lines run, to the
    // longest line plus kRefitMargin. The other direction keeps its size. The old box is needed
    // afterwards to see how far the new one grew.
    const uint32_t n = GetCharCount();
    std::vector<CTextStyleValues> styles = StyleValuesArray(n + 1);
    ResolveStyles(styles.data(), n);
    const bool vertical = IsVertical();
    double longest = 0.0;
    for (uint32_t s = 0; s < n;) {
        const CTextLineMeasure line = vertical ? MeasureColumn(s, kRefitExtent, styles.data())
                                               : MeasureLine(s, kRefitExtent, styles.data());
        longest = std::max(longest, line.extent);
        // Advances by at least one character, so a line that consumes nothing cannot stall the
        // loop. The sum is taken in 64 bits and capped at n, so it cannot wrap around.
        s = uint32_t(std::min<uint64_t>(n, uint64_t(s) + std::max<uint32_t>(line.consumed, 1)));
    }
    const FRect old = m_box;
    if (vertical)
        m_box.bottom = float(m_box.top + longest + kRefitMargin);
    else
        m_box.right = float(m_box.left + longest + kRefitMargin);
    InvalidateLayout(true);

    int32_t justification = 0;
    GetJustification(justification, kScopeWholeText);
    // A box that fits its longest line leaves nothing to fill, so 3 and 4 are anchored like 0 in
    // orientation 0 and like 2 otherwise.
    if (justification == 3 || justification == 4)
        justification = m_orientation == 0 ? 0 : 2;
    const double grown = vertical ? (double(m_box.bottom) - m_box.top) - (double(old.bottom) - old.top)
                                  : (double(m_box.right) - m_box.left) - (double(old.right) - old.left);
    // Spreads the growth so that the anchor stays put. A box from 0 to 100 that grows by 40
    // becomes -20 to 120 for justification 1, keeping its middle, -40 to 100 for 2, keeping its
    // far edge, and 0 to 140 for 0.
    const double shift = justification == 1 ? -grown * 0.5 : justification == 2 ? -grown : 0.0;
    if (vertical) {
        const double height = double(m_box.bottom) - m_box.top;
        m_box = {old.left, float(old.top + shift), m_box.right, float(old.top + shift + height)};
    } else {
        const double width = double(m_box.right) - m_box.left;
        m_box = {float(old.left + shift), old.top, float(old.left + shift + width), m_box.bottom};
    }
    InvalidateLayout(true);
}

void CDbText::UpdateLayout() {
    if (IsLayoutValid())
        return;
    if (GetAutoSize() && !HasAttachedPath() && !m_chars.empty()) {
        // A justified or stretched paragraph fills the box it has.
        bool filled = false;
        // The search reads the records from 1 on, so a default justification of 3 or 4 does not
        // stop the refit; RefitBox anchors such a text to an edge instead.
        for (uint32_t i = 1; i < GetCharCount() && !filled; ++i) {
            const CTextStyle& record = m_chars[i].style;
            filled = record.IsJustificationSet() && (record.justification == 3 || record.justification == 4);
        }
        if (!filled)
            RefitBox();
    }

    // The soft-wrapped flag and the ink bounds describe the layout being replaced, so both are
    // cleared before the new one runs.
    m_flags = uint8_t(m_flags & ~kFlagSoftWrapped);
    m_inkBounds = kEmptyFRect;
    CTextBboxInfo info;
    if (m_attachedPath) {
        // The transform is skipped because these bounds must stay in the text's own space; the
        // device bounds are transformed further down. RenderOutlines lets go of the group it
        // returns, so it is stored again below for the next drawing to reuse.
        TRkPtr<CDbGroup> group = RenderOutlines(true, nullptr, true, nullptr);
        FRect bounds = kEmptyFRect;
        if (group)
            group->GetBounds(kOwnBounds, bounds);
        info.SetBounds(bounds);
        m_outlineGroup = std::move(group);
    } else {
        LayOut(false, false, nullptr, &info, nullptr);
    }

    m_inkBounds = info.GetBounds();
    // Inverted bounds mean that no ink was measured. The path or the box stands in, and after that
    // a unit square, so the steps below do not start from an inverted rectangle.
    if (UGeom::RectIsInverted(m_inkBounds)) {
        if (m_attachedPath)
            m_attachedPath->GetBounds(kOwnBounds, m_inkBounds);
        else
            m_inkBounds = m_box;
    }
    if (UGeom::RectIsInverted(m_inkBounds))
        m_inkBounds = {0, 0, 1, 1};

    const double width = double(m_inkBounds.right) - m_inkBounds.left;
    const double height = double(m_inkBounds.bottom) - m_inkBounds.top;
    // A text on a path reports no metrics to info, so it takes the fixed margin of 2 units. Other
    // texts with ink grow in proportion: 100 by 20 gains 15 at the left and right and 3 above and
    // below.
    if ((info.GetMaxAdvance() <= 0.0f && info.GetMaxSize() <= 0.0f) || width <= 0.0 || height <= 0.0)
        m_grownInkBounds = Grown(m_inkBounds, kGrowUnits, kGrowUnits);
    else
        m_grownInkBounds = Grown(m_inkBounds, kGrowFraction * width, kGrowFraction * height);

    // Mode 0 transforms first, so the margins of looks and effects are added in device space; mode
    // 1 adds them first and transforms the sum. m_paintBounds stays untransformed in both, which
    // MapQuad depends on. The FRect copies keep source and destination apart.
    m_paintBounds = m_deviceBounds = m_grownInkBounds;
    const bool transformed = !m_varTransform.IsIdentity();
    if (m_varTransformMode == 0 && transformed)
        m_varTransform.TransformRectBounds(FRect(m_deviceBounds), m_deviceBounds);
    for (FRect* rect : {&m_paintBounds, &m_deviceBounds}) {
        GrowRectByLooks(*rect);
        AddEffectBounds(*rect);
    }
    if (m_varTransformMode == 1 && transformed)
        m_varTransform.TransformRectBounds(FRect(m_deviceBounds), m_deviceBounds);
    UGeom::RoundRectOut(m_deviceBounds);
    // Marked last, so an exception on the way leaves the layout to be done again.
    MarkLayoutValid();
}

void CDbText::Invalidate(uint32_t flags) {
    CDbElement::Invalidate(flags);
    // The layout goes stale whatever the flags are, but the renderings are dropped just when one
    // of the kInvalidateBoth bits is set.
    m_flags = uint8_t(m_flags & ~kFlagLayoutValid);
    if (flags & kInvalidateBoth) {
        m_renderedImage.Reset();
        m_outlineGroup.Reset();
        m_cachedRendering.Reset();
        m_cachedRenderingSecond.Reset();
        m_cachedRenderingRect = kEmptyFRect;
    }
}

void CDbText::SetEffects(TRkPtr<CDbEffectVector> effects, bool invalidate) {
    // UpdateLayout adds the effects' margins to the bounds, so new effects make those bounds out
    // of date.
    CDbElement::SetEffects(std::move(effects), invalidate);
    if (invalidate)
        m_flags = uint8_t(m_flags & ~kFlagLayoutValid);
}

void CDbText::SetCachedImage(TRkPtr<CDbImage> image) {
    UpdateLayout();
    CDbElement::SetCachedImage(std::move(image), -1);
}

TRkPtr<IRkObject> CDbText::GetCachedRendering(FRect& rect) {
    rect = m_cachedRenderingRect;
    return m_cachedRendering;
}

void CDbText::StoreCachedRendering(TRkPtr<IRkObject> object, TRkPtr<IRkObject> second, const FRect& rect) {
    m_cachedRendering = std::move(object);
    m_cachedRenderingSecond = std::move(second);
    m_cachedRenderingRect = rect;
}

// Bounds and quads.

void CDbText::MapCorners(const FRect& rect, FQuad& quad) const {
    // The corner order matters: SetQuad takes p[0] to p[1] as the width and p[0] to p[3] as the
    // height.
    quad.p[0] = {rect.left, rect.top};
    quad.p[1] = {rect.right, rect.top};
    quad.p[2] = {rect.right, rect.bottom};
    quad.p[3] = {rect.left, rect.bottom};
    if (!m_varTransform.IsIdentity())
        m_varTransform.TransformQuad(FQuad(quad), quad);
}

void CDbText::GetControlQuad(FQuad& quad) {
    UpdateLayout();
    // The margin is added before the transform, so it scales and turns with the text. A text on a
    // path is framed by its ink, since its glyphs follow the path and not the box.
    const FRect& frame = m_attachedPath ? m_inkBounds : m_box;
    MapCorners(Grown(frame, kControlMargin, kControlMargin), quad);
}

bool CDbText::GetQuad(FQuad& quad) {
    UpdateLayout();
    MapCorners(m_paintBounds, quad);
    return !m_varTransform.IsIdentity();
}

bool CDbText::MapQuad(const FQuad& quad, CMatrix3x3& matrix) {
    UpdateLayout();
    if (UGeom::QuadIsSinglePoint(quad))
        return false;
    // The matrix leads from the untransformed paint bounds to the quad. It therefore replaces the
    // current transform and must not be multiplied onto it.
    return matrix.SetRectToQuad(&m_paintBounds, quad);
}

void CDbText::GetBounds(int32_t kind, FRect& rect) {
    if (kind == kOwnBounds) {
        FQuad quad;
        GetControlQuad(quad);
        UGeom::QuadBounds(quad, rect);
        return;
    }
    if (kind != kEffectBounds && kind != kPixelBounds) {
        CDbElement::GetBounds(kind, rect);
        return;
    }
    // When a masked rendering exists, its pixels are measured instead of the layout. The alpha
    // threshold is 1 without preferences and is clamped to what a byte can hold.
    if (m_maskedImageCache) {
        const CRkPrefs* prefs = UPrefs::GetLivePrefs();
        const int32_t threshold = prefs ? prefs->GetLong(PrefKey(kPrefPixelTrimThreshold)) : 1;
        const IRect pixels =
            UImageUtils::CalcAlphaBounds(*m_maskedImageCache, uint8_t(std::clamp<int32_t>(threshold, 0, 255)));
        // A rendering without a visible pixel says nothing of where the
        // text is.
        if (!UGeom::IntRectIsEmpty(pixels)) {
            UGeom::IntRectToFloat(rect, pixels);
            return;
        }
    }
    UpdateLayout();
    rect = m_deviceBounds;
}

// Changes just the attributes the style sets, so inherited values are not scaled twice. The point
// size follows sy: 12 at 0.25 would give 3 and stops at 4, 3 at 0.5 stays 3, and 3 at 2 becomes 6.
void CDbText::ScaleStyle(CTextStyle& style, double sx, double sy, bool vertical, int32_t leadingMode) {
    const bool uneven = sx != sy;
    // Scaling stops shrinking at 4 points but never enlarges a smaller size.
    if (style.IsPointSizeSet())
        style.pointSize = std::max(std::min(4.0, style.pointSize), style.pointSize * sy);
    // Spacing and baseline shift run across the lines, which is down the page for horizontal text
    // and sideways for vertical text.
    const double across = vertical ? sx : sy;
    if (style.IsSpacingBeforeSet())
        style.spacingBefore *= across;
    if (style.IsSpacingAfterSet())
        style.spacingAfter *= across;
    if (style.IsBaselineShiftSet())
        style.baselineShift *= across;
    // Leading is scaled in mode 1 alone, so the caller has to pass the mode in force at this
    // style, which the style itself may not set.
    if (style.IsLeadingSet() && leadingMode == 1)
        style.leading *= sy;
    if (style.IsParagraphIndentSet()) {
        if (!vertical)
            style.paragraphIndent *= sx;
        else if (uneven)
            style.paragraphIndent *= sy;
    }
    // The point size has already taken sy, so the width ratio needs what is left, sx / sy. With sx
    // 2 and sy 1 a ratio of 1.0 becomes 2.0, while an even scale changes nothing. The result does
    // not go below 0.1.
    if (style.IsHorizontalScaleSet() && uneven)
        style.horizontalScale = std::max(0.1, style.horizontalScale * sx / sy);
    if (style.IsRangeKerningSet() && uneven)
        style.rangeKerning *= vertical ? sy : sx / sy;
}

void CDbText::ScaleAllStyles(double sx, double sy) {
    const bool vertical = IsVertical();
    ScaleStyle(m_typingStyle, sx, sy, vertical, m_typingStyle.IsLeadingModeSet() ? m_typingStyle.leadingMode : 0);
    // The leading mode is inherited, so the loop carries it forward: a record is scaled with the
    // latest mode set at or before it, beginning with the default's. Record 0 is not scaled,
    // because the default style supplies its values, but its cached pair kerning is cleared with
    // the rest.
    int32_t leadingMode = m_defaultStyle.leadingMode;
    ScaleStyle(m_defaultStyle, sx, sy, vertical, leadingMode);
    for (uint32_t i = 0; i < GetCharCount(); ++i) {
        CTextChar& character = m_chars[i];
        character.pairKernCached = 0;
        if (i == 0)
            continue;
        if (character.style.IsLeadingModeSet())
            leadingMode = character.style.leadingMode;
        ScaleStyle(character.style, sx, sy, vertical, leadingMode);
    }
}

void CDbText::TransformLooks(const CMatrix3x3& matrix, uint32_t flags) {
    const auto transformed = [&](const TRkPtr<IDbPathLook>& look) -> TRkPtr<IDbPathLook> {
        if (!look)
            return nullptr;
        TRkPtr<IDbPathLook> copy = RkCast<IDbPathLook>(look->CloneTransformed(&matrix, flags));
        // A path look's copy that is no path look is the look class's fault.
        if (!copy)
            throw EInternalError();
        return copy;
    };
    // Both copies are made before either member changes, so an exception leaves the old pair of
    // looks in place.
    TRkPtr<IDbPathLook> brush = transformed(m_brushLook);
    TRkPtr<IDbPathLook> fill = transformed(m_fillLook);
    m_brushLook = std::move(brush);
    m_fillLook = std::move(fill);
}

// Fits the text's paint bounds to the quad. A rectangular quad, turned or not, changes the box and
// the type sizes, for a text on a path just when the scale is uniform; otherwise the change ends
// up in the transform. A quad collapsed to one point resets the transform.
bool CDbText::SetQuad(const FQuad& quad) {
    if (UGeom::QuadIsSinglePoint(quad)) {
        SetTransform(kIdentityMatrix);
        return true;
    }
    CMatrix3x3 matrix;
    if (!MapQuad(quad, matrix))
        return false;
    FQuad current;
    GetQuad(current);
    const double width = Distance(current.p[0], current.p[1]);
    const double height = Distance(current.p[0], current.p[3]);
    double sx = 1.0, sy = 1.0;
    // A current quad without width or height gives no ratio to work with, so the scale stays 1.
    if (width != 0.0 && height != 0.0) {
        sx = Distance(quad.p[0], quad.p[1]) / width;
        sy = Distance(quad.p[0], quad.p[3]) / height;
    }
    // Float corners make a turned or moved quad differ from its text's by a
    // few parts in a billion; that is no scale, and the sizes must not move.
    if (std::fabs(sx - 1.0) < kUnitScaleSlack)
        sx = 1.0;
    if (std::fabs(sy - 1.0) < kUnitScaleSlack)
        sy = 1.0;
    // Likewise a uniform scale of a text on a path, whose quad comes from
    // its glyphs' fractional ink.
    const bool uniform = std::fabs(sx - sy) < kUnitScaleSlack * std::max(1.0, std::fabs(sx));
    if (UGeom::IsQuadRectangular(quad.p[0], quad.p[1], quad.p[2], quad.p[3]) && (!m_attachedPath || uniform)) {
        // The box grows from its left top corner, and the matrix fitted afterwards takes up the
        // offset this causes. Going from a quad of 100 by 50 to one of 200 by 100 gives sx and sy
        // of 2, so 12-point type becomes 24.
        m_box.right = float(m_box.left + (double(m_box.right) - m_box.left) * sx);
        m_box.bottom = float(m_box.top + (double(m_box.bottom) - m_box.top) * sy);
        ScaleAllStyles(sx, sy);
        // The looks need the full change from the old text to the quad, so this has to run before
        // matrix is replaced below.
        TransformLooks(matrix, 1);
        InvalidateLayout(true);
        if (m_attachedPath) {
            // The path itself takes on the change here, so the text keeps the transform it had.
            TRkPtr<CDbPath> path = RkCast<CDbPath>(m_attachedPath->CloneTransformed(&matrix, 8));
            if (!path)
                throw EInternalError();
            m_attachedPath = std::move(path);
            matrix = m_varTransform;
        } else {
            // Fits again, now against the paint bounds of the scaled text, for which MapQuad runs
            // a new layout. What remains in matrix is the turn, the shift and any small misfit, so
            // the scale is not applied twice.
            MapQuad(quad, matrix);
        }
    }
    // A plain shift goes into the geometry instead of the matrix. The transform is reset first,
    // because MoveBy shifts the box for an identity transform and extends the matrix for another
    // one.
    if (matrix.IsNearTranslation()) {
        SetTransform(kIdentityMatrix);
        MoveBy(matrix.m20, matrix.m21, false);
    } else {
        SetTransform(matrix);
    }
    return true;
}

// Moving, cloning and copying.

void CDbText::MoveBy(double dx, double dy, bool moveHandles) {
    if (dx == 0.0 && dy == 0.0)
        return;
    OffsetRect(m_deviceBounds, dx, dy);
    // Handles that stay behind change where the fill lies on the glyphs, so that case also
    // invalidates the layout.
    if (moveHandles) {
        for (FPoint& handle : m_fillHandles)
            handle = {float(handle.x + dx), float(handle.y + dy)};
    } else {
        InvalidateLayout(false);
    }
    // An untransformed text moves its own coordinates. A transformed one keeps them and gets the
    // shift appended after its matrix, so the distance counts in device units; the inverse is
    // refreshed because picking uses it.
    if (m_varTransform.IsIdentity()) {
        m_referencePoint = {float(m_referencePoint.x + dx), float(m_referencePoint.y + dy)};
        for (FRect* rect : {&m_box, &m_inkBounds, &m_grownInkBounds, &m_paintBounds})
            OffsetRect(*rect, dx, dy);
        if (m_outlineGroup)
            m_outlineGroup->Offset(dx, dy, 0);
        if (m_attachedPath)
            m_attachedPath->Offset(dx, dy, 0);
    } else {
        CMatrix3x3 translation;
        translation.SetTranslation(dx, dy);
        m_varTransform.SetProduct(m_varTransform, translation);
        m_varTransformInverse.SetInverse(m_varTransform);
    }
    if (m_renderedImage)
        m_renderedImage->Offset(dx, dy, 0);
}

void CDbText::Offset(double dx, double dy, uint32_t flags) {
    // The text moves by whole units, 2.5 becoming 3 and -2.5 becoming -3, so its cached image
    // keeps its pixel grid.
    MoveBy(UMath::RoundHalfAway(dx), UMath::RoundHalfAway(dy), true);
    CDbElement::Offset(dx, dy, flags);
}

TRkPtr<CDbElement> CDbText::Clone() const {
    TRkPtr<CDbText> copy = New();
    copy->CopyFrom(*this, nullptr, 0);
    return copy;
}

TRkPtr<CDbElement> CDbText::CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const {
    TRkPtr<CDbText> copy = New();
    // These matrices go through SetQuad, so an even scale changes the type sizes and not just the
    // matrix. Translations, and matrices with a negative diagonal entry such as a mirror or a turn
    // of 120 degrees with m00 at -0.5, go through CopyFrom.
    if (matrix != nullptr && !matrix->IsTranslation() && matrix->m00 >= 0.0 && matrix->m11 >= 0.0) {
        copy->CopyFrom(*this, nullptr, flags);
        FQuad quad;
        copy->GetQuad(quad);
        FQuad mapped;
        matrix->TransformQuad(quad, mapped);
        copy->SetQuad(mapped);
        // SetQuad leaves the fill handles where they were, so they are mapped separately.
        MapHandles(copy->m_fillHandles, *matrix);
        copy->InvalidateLayout(true);
    } else {
        copy->CopyFrom(*this, matrix, flags);
    }
    return copy;
}

void CDbText::CopyFrom(const CDbElement& source, const CMatrix3x3* matrix, uint32_t flags) {
    const auto* text = dynamic_cast<const CDbText*>(&source);
    if (text == nullptr)
        throw EBadParamType();
    // Deep copies first, so a failure leaves this text as it was.
    TRkPtr<CDbImage> renderedImage = text->m_renderedImage ? CDbImage::CreateCopy(*text->m_renderedImage) : nullptr;
    TRkPtr<CDbGroup> outlineGroup;
    if (text->m_outlineGroup && !(outlineGroup = RkCast<CDbGroup>(text->m_outlineGroup->Clone())))
        throw EInternalError();
    TRkPtr<CDbPath> attachedPath;
    if (text->m_attachedPath && !(attachedPath = RkCast<CDbPath>(text->m_attachedPath->Clone())))
        throw EInternalError();
    std::vector<CTextChar> chars;
    try {
        chars = text->m_chars;
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }

    // Transform mode 1 leaves handles and looks where they are.
    if (text->m_varTransformMode == 1)
        flags &= ~uint32_t(1);
    CDbElement::CopyFrom(source, matrix, flags);

    // The bounds come over together with the layout-valid flag in m_flags, so a copy made without
    // a matrix can use them as they are.
    m_box = text->m_box;
    m_inkBounds = text->m_inkBounds;
    m_grownInkBounds = text->m_grownInkBounds;
    m_deviceBounds = text->m_deviceBounds;
    m_paintBounds = text->m_paintBounds;
    m_selectionStart = text->m_selectionStart;
    m_selectionEnd = text->m_selectionEnd;
    m_defaultStyle = text->m_defaultStyle;
    // Pending typing attributes belong to the source's caret, so the copy starts with none.
    m_typingStyle = CTextStyle();
    m_chars = std::move(chars);
    m_orientation = text->m_orientation;
    // The looks are shared with the source and must not be changed in place; TransformLooks swaps
    // in transformed copies.
    m_brushLook = text->m_brushLook;
    m_fillLook = text->m_fillLook;
    m_strokeColor = text->m_strokeColor;
    m_strokeTexture = text->m_strokeTexture;
    m_fillTexture = text->m_fillTexture;
    std::copy(std::begin(text->m_fillHandles), std::end(text->m_fillHandles), std::begin(m_fillHandles));
    m_strokePlacementWord = text->m_strokePlacementWord;
    m_secondPathWord = text->m_secondPathWord;
    m_referencePoint = text->m_referencePoint;
    m_creationStamp = text->m_creationStamp;
    m_pathPlacementMode = text->m_pathPlacementMode;
    m_pathOffset = text->m_pathOffset;
    m_varTransform = text->m_varTransform;
    m_varTransformInverse = text->m_varTransformInverse;
    m_varTransformMode = text->m_varTransformMode;
    // Layout valid, handles explicit, the path-attribute flag, auto-kern,
    // soft-wrapped and auto-size: every bit there is.
    m_flags = text->m_flags;
    m_antiAliasLevel1 = text->m_antiAliasLevel1;
    m_antiAliasLevel2 = text->m_antiAliasLevel2;
    m_oversampling = text->m_oversampling;
    m_antiAliasMode = text->m_antiAliasMode;
    m_cachedRendering = text->m_cachedRendering;
    m_cachedRenderingSecond = text->m_cachedRenderingSecond;
    m_cachedRenderingRect = text->m_cachedRenderingRect;
    m_renderedImage = std::move(renderedImage);
    m_outlineGroup = std::move(outlineGroup);
    m_attachedPath = std::move(attachedPath);

    if (matrix == nullptr)
        return;
    // A translation shifts the copied bounds and takes the handles along whatever the flags say.
    // Another matrix is appended to the transform and invalidates the layout, and its handles move
    // just when flag 1 is set.
    if (!matrix->IsTranslation()) {
        if (flags & 1)
            MapHandles(m_fillHandles, *matrix);
        m_varTransform.SetProduct(m_varTransform, *matrix);
        m_varTransformInverse.SetInverse(m_varTransform);
        InvalidateLayout(true);
    } else {
        MoveBy(UMath::RoundHalfAway(matrix->m20), UMath::RoundHalfAway(matrix->m21), true);
    }
    if (flags & 1)
        TransformLooks(*matrix, flags);
}

// Picking.

void CDbText::CollectHidden(IVector& hidden) {
    if (!IsVisible())
        hidden.Append(TRkPtr<IRkObject>(this));
}

bool CDbText::HitTest(const FRect& area, IVector* result, CPickInfo* record, const IRenderOptions* options,
                      uint32_t, int32_t) {
    if (!IsVisible())
        return false;
    UpdateLayout();
    const auto hit = [&] {
        if (result != nullptr && record != nullptr)
            result->Append(TRkPtr<IRkObject>(record));
        return true;
    };
    const bool point = area.left == area.right && area.top == area.bottom;
    // A selected text is picked anywhere in its box, where it is edited.
    if (IsSelected() && !m_attachedPath && point) {
        FPoint local;
        // The point arrives in device space while m_box is in the text's own, so it goes through
        // the inverse first.
        m_varTransformInverse.TransformPoint({area.left, area.top}, local);
        if (UGeom::RectContainsPoint(m_box, local))
            return hit();
    }
    const double tolerance = options != nullptr ? options->GetPickTolerance() : kDefaultPickTolerance;
    FRect bounds = kEmptyFRect;
    GetBounds(kEffectBounds, bounds);
    if (!UGeom::RectsIntersect(Grown(bounds, tolerance, tolerance), area))
        return false;
    FRect local = kEmptyFRect;
    // A second test in the text's own space, because the device bounds of a turned text have empty
    // corners that the first one accepts. With the default tolerance of 5, a point 4 units outside
    // an untransformed box still hits.
    m_varTransformInverse.TransformRectBounds(area, local);
    const FRect& frame = m_attachedPath ? m_inkBounds : m_box;
    if (!UGeom::RectsIntersect(Grown(frame, tolerance, tolerance), local))
        return false;
    return hit();
}
