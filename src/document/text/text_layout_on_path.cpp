#include "document/text/text.h"

#include <algorithm>
#include <cmath>

#include "document/path/path.h"
#include "document/text/text_layout_context.h"
#include "document/text/text_underliner.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "geometry/contour.h"
#include "text/text_break.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

CMatrix3x3 Translation(double dx, double dy) {
    CMatrix3x3 move;
    move.SetTranslation(dx, dy);
    return move;
}

// a, then b.
CMatrix3x3 Then(const CMatrix3x3& a, const CMatrix3x3& b) {
    CMatrix3x3 product;
    product.SetProduct(a, b);
    return product;
}

bool IsFinite(const FPoint& point) { return std::isfinite(point.x) && std::isfinite(point.y); }

}  // namespace

// The flattened first contour and the walk along it. Distances run from
// the contour's first point; the line offset runs across the path (down
// from a path drawn left to right) and moves the lines of an open path.
struct CDbText::PathLayout {
    std::vector<FPoint> points;
    double length = 0.0;
    bool closed = false;
    bool columns = false;
    bool rightToLeft = false;
    // The rotation of an open contour's chord, first point to last.
    CMatrix3x3 chord;
    // One line's state.
    double walked = 0.0;
    uint32_t segment = 0;
    FPoint segmentStart = {0, 0};
    FPoint offset = {0, 0};
    double pen = 0.0;
    double gap = 0.0;
    double scale = 1.0;
    double columnWidth = 0.0;
    bool firstOfLine = true;
    bool roundSpacing = false;
    bool stretch = false;
    // Every character's bar is finished at once, in the glyph's own
    // coordinates.
    CTextUnderliner* underliner = nullptr;
    FRect lineBounds = kEmptyFRect;

    // False: nothing to lay out along (fewer than 2 points, no length, or
    // a point or length that is not finite).
    bool Load(const CDbPath& path) {
        const TRkPtr<CContour> contour = path.GetContourCount() > 0 ? path.GetContour(0) : nullptr;
        if (!contour)
            return false;
        const TRkPtr<IDbPointArrayAccessor> flattened = contour->GetPointArray();
        const int32_t count = flattened ? flattened->GetCount() : 0;
        if (count < 2)
            return false;
        points.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            const FPoint point = *flattened->GetPoint(i);
            if (!IsFinite(point))
                return false;
            points.push_back(point);
        }
        closed = contour->IsClosed();
        length = GetPathLength(*contour);
        if (!std::isfinite(length) || !(length > 0.0))
            return false;
        const FPoint& first = points.front();
        const FPoint& last = points.back();
        chord.SetRotation(PathDirectionDegrees(double(last.x) - first.x, double(first.y) - last.y) * kPi *
                          (-1.0 / 180.0));
        return true;
    }

    // The pen moves on after character index (a column's cell was entered
    // before it). Answers true.
    bool Advance(CDbText& text, LayoutContext& context, uint32_t index, double advance);

    void StartLine(double start, double lineOffset) {
        walked = 0.0;
        segment = 0;
        segmentStart = points.front();
        pen = start;
        firstOfLine = true;
        lineBounds = kEmptyFRect;
        offset = {0, 0};
        // Every line of a closed path lies on the path itself.
        if (!closed)
            chord.TransformVector(FPoint{0.0f, float(lineOffset)}, offset);
    }

    // A glyph anchored beyond the end of an open path is dropped.
    bool PastEnd(double distance) const { return !closed && distance > length; }

    // The placement at distance along the path, then the line's offset.
    CMatrix3x3 PlaceAt(double distance, int32_t mode) {
        CMatrix3x3 placement;
        PlaceOnPath(points.data(), uint32_t(points.size()), placement, distance, mode, walked, segment,
                    segmentStart, closed, length, columns);
        return Then(placement, Translation(offset.x, offset.y));
    }
};

// Lines (or, with columns, one-em columns) laid along the attached path's
// first contour. Glyphs become paths in every mode but measuring: nothing
// is drawn through the raster surface along a path, and the box keeps its
// size.
void CDbText::LayOutAlongPath(LayoutContext& context, bool columns) {
    PathLayout path;
    path.columns = columns;
    path.rightToLeft = !columns && m_orientation == 2;
    if (!m_attachedPath || !path.Load(*m_attachedPath)) {
        context.group = nullptr;
        return;
    }
    CTextUnderliner underliner(m_orientation, m_creationStamp, m_referencePoint, false, true, true,
                               m_secondPathWord);
    path.underliner = &underliner;
    const double total = path.length;
    const uint32_t n = GetCharCount();
    const CTextStyleValues* styles = context.styles.data();
    CTextMeasureInfo* collector = context.collector;
    // A file may hold any offset; one that is not a number starts at 0.
    const double pathOffset = std::isfinite(m_pathOffset) ? m_pathOffset : 0.0;
    // Column offsets grow rightwards across the glyphs in orientation 1,
    // which is down from a path drawn left to right; columns of
    // orientation 3 go the other way.
    const double side = columns && m_orientation == 3 ? -1.0 : 1.0;

    double lineOffset = 0.0;
    double previousWidth = 0.0;
    int32_t line = -1;
    bool newParagraph = true;
    double pendingSpace = 0.0;
    for (uint32_t s = 0; s < n;) {
        const int32_t justification = styles[s].justification;
        double available = total;
        const double off = path.closed ? pathOffset : GetPathStartOffset(pathOffset, available, justification);
        double indent = 0.0;
        if (newParagraph) {
            indent = ClampIndent(styles[s].paragraphIndent, available);
            available -= indent;
        }
        lineOffset += side * ((newParagraph && s > 0 ? ClampSpacing(styles[s].spacingBefore) : 0.0) + pendingSpace);
        CTextLineMeasure measure =
            columns ? MeasureColumn(s, available, styles) : MeasureLine(s, available, styles);
        ++line;
        if (measure.consumed == 0)
            measure.consumed = 1;
        const uint32_t e = std::min<uint32_t>(n, s + measure.consumed);
        newParagraph = m_chars[e - 1].code == kParagraphEnd;
        if (e < n && !newParagraph)
            m_flags |= kFlagSoftWrapped;
        if (line > 0) {
            // Orientation 3 also steps over the previous column, as columns
            // in a box do; without it each column would cover most of the
            // one before.
            lineOffset += columns && m_orientation == 3
                              ? -(measure.largestLeading - measure.largestSize) - previousWidth
                              : measure.largestLeading;
        }
        previousWidth = measure.largestSize;

        const double w = measure.extent;
        double start = 0.0;
        path.gap = 0.0;
        path.scale = 1.0;
        if (justification == 3 && measure.visible > 1)
            path.gap = (available - w) / (measure.visible - 1);
        if (justification == 4 && available != 0.0 && w != 0.0)
            path.scale = std::clamp(available / w, kMinLineScale, kMaxLineScale);
        if (columns) {
            switch (justification) {
            case 1: start = (total - w + off) * 0.5 + indent; break;
            case 2: start = path.closed ? total - w - indent + off : available - w + off; break;
            default: start = off + indent; break;
            }
            if (!path.closed)
                start = std::min(std::max(start, 0.0), total - w);
        } else if (path.rightToLeft) {
            switch (justification) {
            case 1: start = (total - indent + w) * 0.5 - off; break;
            case 2: start = path.closed ? total - off : available; break;
            case 3:
            case 4: start = path.closed ? off + total : available; break;
            default: start = off + w; break;
            }
            if (!path.closed)
                start = std::min(std::max(start, w), total);
        } else {
            switch (justification) {
            case 1: start = (total - indent) * 0.5 - w * 0.5 + indent + off; break;
            case 2: start = path.closed ? total - w - off + indent : available - w + indent; break;
            default: start = off + indent; break;
            }
            // A line longer than the path starts before the path's start.
            if (!path.closed)
                start = std::min(std::max(start, 0.0), total - w);
        }
        path.StartLine(start, lineOffset);
        path.columnWidth = measure.largestSize;
        path.stretch = justification == 4;
        path.roundSpacing = !columns && !GetAutoKern() && !context.antialias && justification != 4;

        const bool trailing = collector != nullptr && collector->IncludesTrailing();
        const uint32_t end = std::min<uint32_t>(n, s + (trailing ? measure.consumed : measure.visible));
        for (uint32_t i = s; i < end; ++i) {
            if (m_chars[i].code == kParagraphEnd)
                continue;
            if (!PlaceGlyphOnPath(context, path, i, line, EndsSoftLine(i, s, measure.consumed)))
                return;
            if (context.notifier != nullptr)
                context.notifier->CharPlaced();
        }
        if (collector != nullptr)
            collector->EndLine(s + measure.visible, line, path.lineBounds);
        s = e;
        pendingSpace = newParagraph && s > 1 ? ClampSpacing(styles[s - 2].spacingAfter) : 0.0;
    }
}

// Horizontal text: the glyph's anchor is the middle of its advance (of its
// outline when it has one) on the baseline. Columns: the anchor is the
// middle of the one-em cell, the column across it from 0 to its width.
bool CDbText::PlaceGlyphOnPath(LayoutContext& context, PathLayout& path, uint32_t index, int32_t line, bool last) {
    const CTextStyleValues& values = context.styles[index];
    const char16_t code = m_chars[index].code;
    const TRkPtr<CRkString> face = values.GetFontName();
    const uint32_t bits = StyleBitsOf(values);
    const double h = values.horizontalScale > 0.0 ? values.horizontalScale : 1.0;
    const double shift = values.baselineShift;
    const bool space = UTextBreak::IsBreakingSpace(code);
    const bool measuring = context.mode == kRenderMeasure;
    const int32_t mode = m_pathPlacementMode;

    double size = values.pointSize, advance = 0.0, xScale = 0.0, anchor = 0.0;
    if (path.columns) {
        size *= path.scale;
        xScale = h / path.scale;
        path.pen += path.firstOfLine ? 0.8 * size : size;
        anchor = path.pen - size * 0.5;
        advance = GetNormalizedWidth(face.Get(), bits, code) * xScale * size;
    } else {
        xScale = h * path.scale;
        advance = GetCharAdvance(GetAutoKern(), path.stretch, face.Get(), bits, code, size, xScale, 0,
                                 &context.surface);
    }
    path.firstOfLine = false;
    const double x0 = (path.columnWidth - advance) * 0.5 + shift;

    if (measuring) {
        const double half = advance * 0.5;
        if (!path.columns)
            anchor = path.rightToLeft ? path.pen - half : path.pen + half;
        if ((!space || context.collector->MeasuresSpaces() || values.underline) && !path.PastEnd(anchor)) {
            const CMatrix3x3 placement = path.PlaceAt(anchor, mode);
            const FRect box = path.columns ? FRect{float(x0), float(-0.3 * size), float(x0 + advance),
                                                   float(0.7 * size)}
                                           : FRect{float(-half), float(-(0.8 * size + shift)), float(half),
                                                   float(0.2 * size - shift)};
            FQuad quad;
            placement.TransformRectCorners(box, quad);
            FRect quadBounds;
            UGeom::QuadBounds(quad, quadBounds);
            UGeom::UnionRect(path.lineBounds, quadBounds);
            context.collector->AddQuad(index, line, last, quad, placement, box);
            context.collector->AddMetrics(index, line, advance, size);
        }
        if (!context.collector->Continue(index, line))
            return false;
    } else {
        if (!context.plainBlack)
            context.attributes.fillColor = values.fillColor;
        TRkPtr<CDbPath> glyph;
        FPoint vertical = {0, 0};
        if (!space) {
            const uint32_t stamp = m_creationStamp + index;
            CMatrix3x3 stretch;
            stretch.SetScale(xScale, 1.0);
            glyph = GetGlyphPath(face.Get(), code, size, uint16_t(bits), &stamp, xScale != 1.0 ? &stretch : nullptr,
                                 path.columns ? &vertical : nullptr);
        }
        // Where the glyph's own coordinates (pen at x 0, baseline at y =
        // size) go in the anchor's.
        CMatrix3x3 local;
        if (path.columns) {
            local = Translation(x0 + vertical.x * xScale, -0.5 * size - vertical.y);
        } else {
            double inkLeft = 0.0, half = advance * 0.5;
            if (glyph) {
                FRect r = kEmptyFRect;
                glyph->GetBounds(kOwnBounds, r);
                inkLeft = r.left;
                half = (double(r.right) - r.left) * 0.5;
            }
            anchor = path.rightToLeft ? path.pen - half : path.pen + half;
            local = Translation(-(inkLeft + half), -(shift + size));
        }
        if (path.PastEnd(anchor))
            return path.Advance(*this, context, index, advance);
        const CMatrix3x3 placement = path.PlaceAt(anchor, mode);
        const CMatrix3x3 matrix = Then(local, placement);
        if (glyph)
            if (TRkPtr<CDbPath> placed = RkCast<CDbPath>(glyph->CloneTransformed(&matrix, 0)))
                HandOnGlyphElement(context, std::move(placed));
        // Bars are built where the glyph's own coordinates would put them:
        // beside the column, or under the baseline from the pen.
        const CMatrix3x3 barMatrix = path.columns ? placement : Then(Translation(0, shift), matrix);
        TRkPtr<CDbPath> bar =
            path.underliner->AddChar(0.0f, float(path.columns ? 0.5 * size : size), values.underline, size,
                                     path.columns ? path.columnWidth : advance, shift, context.attributes);
        if (bar) {
            if (TRkPtr<CDbPath> placed = RkCast<CDbPath>(bar->CloneTransformed(&barMatrix, 0))) {
                if (context.group)
                    context.group->InsertChildAt(placed, kAppendIndex);
                else if (context.target != nullptr)
                    placed->DrawInto(*context.target, nullptr, -1);
            }
        }
    }

    return path.Advance(*this, context, index, advance);
}

bool CDbText::PathLayout::Advance(CDbText& text, LayoutContext& context, uint32_t index, double advance) {
    double g = text.SpacingAfter(index, context.styles.data(), text.GetAutoKern()) * scale;
    if (roundSpacing)
        g = UMath::RoundHalfAway(g);
    if (columns)
        pen += gap + g;
    else
        pen += (rightToLeft ? -1.0 : 1.0) * (advance + gap + g);
    return true;
}
