/*
 * Lays text out in columns, in a single pass that measures, paints pixels or builds outlines
 * according to context.mode. For each column, MeasureColumn decides how many characters it takes,
 * PlaceColumn turns the justification into a top, a gap and a scale, and the inner loop walks y
 * down from cell to cell. One underliner serves all the columns, and placeBar passes on the bars
 * it completes. The styles in the context must be resolved beforehand, since sizes, spacing and
 * justification are read from them. The box is fitted to the columns only after the last one is
 * set.
 */
#include "document/text/text.h"

#include <algorithm>
#include <cmath>

#include "document/path/path.h"
#include "document/text/text_layout_context.h"
#include "document/text/text_underliner.h"
#include "framework/geometry/math_utils.h"
#include "text/text_break.h"

namespace {

// Where a column starts down the box, its gap and its scale.
struct ColumnPlacement {
    double top = 0.0;
    double gap = 0.0;
    double scale = 1.0;
};

// Length is the column's extent as MeasureColumn returns it, and visible counts the characters
// that share the gaps. Only one of top, gap and scale departs from plain top alignment for a given
// justification.
ColumnPlacement PlaceColumn(int32_t justification, const FRect& box, double length, double indent,
                            uint32_t visible) {
    const double height = double(box.bottom) - box.top;
    ColumnPlacement place;
    place.top = box.top + indent;
    switch (justification) {
    case 1:
        // Centres in what the indent leaves: with height 100, indent 10 and length 40 the column
        // starts 35 down and ends at 75, midway between 10 and 100.
        place.top = box.top + (height - length + indent) * 0.5;
        break;
    case 2:
        place.top = box.top + height - length;
        break;
    case 3:
        // Four characters have three gaps: height 100, indent 10 and length 60 give 10 each. A
        // single character has none, and the test also avoids dividing by zero.
        if (visible > 1)
            place.gap = (height - length - indent) / (visible - 1);
        break;
    case 4:
        // Height 90 after the indent and length 60 ask for a scale of 1.5, which is then held
        // within the line scale limits. A zero length or no room keeps the scale at 1.
        if (height - indent != 0.0 && length != 0.0)
            place.scale = std::clamp((height - indent) / length, kMinLineScale, kMaxLineScale);
        break;
    default:
        break;
    }
    return place;
}

}  // namespace

// Columns of one-em cells down the box. Orientation 1 sets them from the
// right edge leftwards, 3 from the left edge rightwards; x is the left edge
// of the column being set. A justified column scales its sizes and narrows
// its glyphs by the same factor, so they keep their width across.
void CDbText::LayOutVertical(LayoutContext& context) {
    // A reference, so m_box must keep its values until the last column has been placed.
    const FRect& box = m_box;
    const double height = double(box.bottom) - box.top;
    const bool leftwards = m_orientation == 1;
    const double side = leftwards ? -1.0 : 1.0;
    const bool autoKern = GetAutoKern();
    const uint32_t n = GetCharCount();
    const CTextStyleValues* styles = context.styles.data();
    CTextMeasureInfo* collector = context.collector;
    const bool measuring = context.mode == kRenderMeasure;
    const bool pixels = context.mode == kRenderPixels;
    CTextUnderliner underliner(m_orientation, m_creationStamp, m_referencePoint, pixels, measuring, false,
                               m_secondPathWord);
    // Does nothing in pixel mode, where the underliner draws its own bars at the end. The bar
    // argument is evaluated even so, which keeps the underliner's state up to date.
    const auto placeBar = [&](TRkPtr<CDbPath> bar, uint32_t index, int32_t column) {
        if (!bar || pixels)
            return;
        if (measuring) {
            FRect r = kEmptyFRect;
            bar->GetBounds(kOwnBounds, r);
            collector->AddCharBox(index, column, false, r);
        } else if (context.group) {
            context.group->InsertChildAt(bar, kAppendIndex);
        } else if (context.target != nullptr) {
            bar->DrawInto(*context.target, nullptr, -1);
        }
    };

    double x = leftwards ? box.right : box.left;
    int32_t column = -1;
    bool newParagraph = true;
    double pendingSpace = 0.0;
    CTextDescentCache descents;

    for (uint32_t s = 0; s < n;) {
        double available = height, indent = 0.0;
        if (newParagraph) {
            // Only the first column of a paragraph is indented, and the indent comes off the room
            // that is measured.
            indent = ClampIndent(styles[s].paragraphIndent, height);
            available -= indent;
        }
        x += side * ((newParagraph && s > 0 ? ClampSpacing(styles[s].spacingBefore) : 0.0) + pendingSpace);
        CTextLineMeasure measure = MeasureColumn(s, available, styles);
        ++column;
        // Makes sure s moves on, as the loop would otherwise not end.
        if (measure.consumed == 0)
            measure.consumed = 1;
        const uint32_t e = std::min<uint32_t>(n, s + measure.consumed);
        newParagraph = m_chars[e - 1].code == kParagraphEnd;
        if (e < n && !newParagraph)
            m_flags |= kFlagSoftWrapped;
        const double columnWidth = measure.largestSize;
        if (leftwards)
            x -= columnWidth;
        // Makes the step between columns the pitch instead of the width. Going leftwards with
        // width 10 and pitch 12, a column at x 90 is followed by one at 78, leaving 2 between
        // them. The first column has no neighbour and stays against the edge.
        if (column > 0)
            x += side * (measure.largestLeading - columnWidth);

        const ColumnPlacement place = PlaceColumn(styles[s].justification, box, measure.extent, indent,
                                                  measure.visible);
        double y = place.top;
        const bool trailing = collector != nullptr && collector->IncludesTrailing();
        // Characters consumed but not visible, such as the space at a break, are visited only when
        // the collector asks for them.
        const uint32_t end = std::min<uint32_t>(n, s + (trailing ? measure.consumed : measure.visible));
        bool first = true;
        double g = 0.0;
        // Where the next cell would start: an open bar ends there.
        double penEnd = y;
        for (uint32_t i = s; i < end; ++i) {
            const char16_t code = m_chars[i].code;
            if (code == kParagraphEnd)
                continue;
            const CTextStyleValues& values = styles[i];
            const TRkPtr<CRkString> face = values.GetFontName();
            const uint32_t bits = StyleBitsOf(values);
            const double descent = descents.At(face.Get(), values.pointSize, bits);
            const double size = values.pointSize * place.scale;
            const double h = values.horizontalScale > 0.0 ? values.horizontalScale : 1.0;
            // Divided by the column scale because the size below is multiplied by it, so the two
            // cancel in the glyph's width.
            const double across = h / place.scale;
            // Moves y to this character's baseline, 0.8 em into its cell. For two unspaced 10
            // point characters the baselines lie 8 and 18 below the top. The gap and spacing come
            // before the second cell, not the first.
            y += first ? 0.8 * size : size + place.gap + g;
            first = false;
            const double w = GetNormalizedWidth(face.Get(), bits, code) * across * size;
            // Narrower glyphs are centred: a width of 6 in a column of 10 starts 2 in.
            const double glyphX = x + (columnWidth - w) * 0.5;
            // A baseline shift moves a vertical glyph sideways.
            const double left = glyphX + values.baselineShift;
            const bool space = UTextBreak::IsBreakingSpace(code);
            if (measuring) {
                if (!space || collector->MeasuresSpaces() || values.underline) {
                    const bool last = EndsSoftLine(i, s, measure.consumed);
                    collector->AddCharBox(i, column, last,
                                          FRect{float(left), float(y - 0.8 * size), float(left + w),
                                                float(y + 0.2 * size + descent)});
                    collector->AddLineCell(i, column, last,
                                           FRect{float(x), float(y - 0.8 * size), float(x + columnWidth),
                                                 float(y + 0.2 * size)});
                    collector->AddMetrics(i, column, w, size);
                }
                // Bars run beside the column, not beside each glyph, so a
                // run of glyphs of several widths keeps one straight bar.
                placeBar(underliner.AddChar(float(x), float(y), values.underline, size, columnWidth,
                                            values.baselineShift, context.attributes),
                         i, column);
                // The collector can end the pass here, and the box is then not refitted.
                if (!collector->Continue(i, column))
                    return;
            } else if (pixels) {
                if (!context.plainBlack && values.fillColor != context.attributes.fillColor) {
                    // Glyphs drawn so far belong to the old colour, so they are flushed before the
                    // attributes take the new one. At index 0 nothing has been drawn yet.
                    if (i > 0)
                        context.surface.FlushToImage(context.target, this, &context.bounds, &context.attributes,
                                                     &m_referencePoint, m_creationStamp, true);
                    context.attributes.fillColor = values.fillColor;
                }
                // Only the drawn baseline is rounded. The running y stays fractional, so rounding
                // errors do not add up down the column.
                if (!space)
                    context.surface.DrawChar(face.Get(), bits, code, size, float(left),
                                             float(UMath::RoundHalfAway(y)), across, true);
                (void)underliner.AddChar(float(x), float(y), values.underline, size, columnWidth,
                                         values.baselineShift, context.attributes);
            } else {
                if (!context.plainBlack)
                    context.attributes.fillColor = values.fillColor;
                if (!space) {
                    // Offset by the character index, so each glyph path of this text gets its own
                    // stamp.
                    const uint32_t stamp = m_creationStamp + i;
                    CMatrix3x3 scale;
                    scale.SetScale(across, 1.0);
                    FPoint offset = {0, 0};
                    TRkPtr<CDbPath> path = GetGlyphPath(face.Get(), code, size, uint16_t(bits), &stamp,
                                                        across != 1.0 ? &scale : nullptr, &offset);
                    // A character with no outline in any font draws nothing but still takes up its
                    // cell.
                    if (path)
                        PlaceGlyphElement(context, std::move(path), left + offset.x * across,
                                          y - size - offset.y);
                }
                placeBar(underliner.AddChar(float(x), float(y), values.underline, size, columnWidth,
                                            values.baselineShift, context.attributes),
                         i, column);
            }
            // Spacing along a column is never rounded.
            g = SpacingAfter(i, styles, autoKern) * place.scale;
            penEnd = y + 0.2 * size + place.gap + g;
            if (context.notifier != nullptr)
                context.notifier->CharPlaced();
        }
        if (collector != nullptr)
            collector->EndLine(s + measure.visible, column,
                               FRect{float(x), box.top, float(x + columnWidth), box.bottom});
        // A bar does not carry on into the next column, so one still open is closed at penEnd.
        if (!measuring)
            placeBar(underliner.EndSegment(float(x), float(penEnd)), e - 1, column);
        if (!leftwards)
            x += columnWidth;
        s = e;
        // After a paragraph end, s - 1 is the paragraph mark and s - 2 the character before it,
        // whose spacing is used. The space is held over because it is added only if another column
        // follows.
        pendingSpace = newParagraph && s > 1 ? ClampSpacing(styles[s - 2].spacingAfter) : 0.0;
    }

    if (pixels) {
        // The bars go in before the flush that finishes the glyph surface.
        underliner.DrawInto(context.target, &context.bounds);
        context.surface.FlushToImage(context.target, this, &context.bounds, &context.attributes, &m_referencePoint,
                                     m_creationStamp, false);
    }
    // The box takes the columns' width; a closing carriage return opens one
    // more column.
    if (m_chars[n - 1].code == kParagraphEnd)
        x += side * LinePitch(styles[n - 1]);
    // Leftwards, x is the left edge of the last column; rightwards, it has already moved past its
    // right edge. The edge where the columns began stays put, and the box keeps a width of at
    // least 2.
    if (leftwards)
        m_box.left = float(std::min(x, double(m_box.right) - 2.0));
    else
        m_box.right = float(std::max(x, double(m_box.left) + 2.0));
}
