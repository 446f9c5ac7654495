/*
 * Lays out a text element as a group of glyph paths, an image, or measurements for a collector.
 * LayOut gathers bounds, attributes, mode, target and resolved styles in one LayoutContext, then
 * picks the engine for an attached path, vertical columns or horizontal lines. The horizontal
 * engine here takes the text line by line, gets each line's pen start, gap and scale from
 * PlaceLine, and walks its characters. Unless the collector stops it early, it ends by writing the
 * height it used into m_box.
 */
#include "document/text/text.h"

#include <algorithm>
#include <cmath>

#include "document/bitmap/image.h"
#include "document/group.h"
#include "document/look/path_look_factory.h"
#include "document/path/path.h"
#include "document/text/text_layout_context.h"
#include "document/text/text_raster_surface.h"
#include "document/text/text_underliner.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "text/font_services.h"
#include "text/text_break.h"

namespace {

// The platform's largest bitmap side.
constexpr double kMaxSurfaceSide = 65536.0;
// Everything but the fill handle geometry.
constexpr uint32_t kGlyphAttributeMask = 0x1BF;

// Pen start, gap and scale of one line.
struct LinePlacement {
    // The left edge of the line's first glyph, or its right edge in right-to-left text.
    double penX = 0.0;
    double gap = 0.0;
    double scale = 1.0;
};

LinePlacement PlaceLine(int32_t justification, bool rightToLeft, const FRect& box, double width, double indent,
                        uint32_t visible) {
    const double boxWidth = double(box.right) - box.left;
    LinePlacement place;
    switch (justification) {
    // Centres the line in the room the indent leaves: for a box from 0 to 100, width 60 and indent
    // 10, the pen starts at 25 left to right and at 75 right to left.
    case 1:
        place.penX = rightToLeft ? box.right - (boxWidth - width - indent) * 0.5 - indent
                                 : box.left + (boxWidth - width + indent) * 0.5;
        break;
    case 2:
        place.penX = rightToLeft ? box.right - indent : box.right - width;
        break;
    case 3:
        place.penX = rightToLeft ? box.right - indent : box.left + indent;
        // The leftover room is shared among the gaps between visible characters: box 100, width
        // 60, indent 10 and 4 characters give 30 / 3 = 10. A single character has no gap and would
        // divide by zero.
        if (visible > 1)
            place.gap = (boxWidth - width - indent) / (visible - 1);
        break;
    case 4:
        place.penX = rightToLeft ? box.right - indent : box.left + indent;
        // Stretches the line to fill its room: width 60 in a box of 100 with indent 10 gives 1.5.
        // A zero width cannot be divided by, so such a line keeps scale 1.
        if (boxWidth - indent != 0.0 && width != 0.0)
            place.scale = std::clamp((boxWidth - indent) / width, kMinLineScale, kMaxLineScale);
        break;
    default:
        place.penX = rightToLeft ? box.left + width : box.left + indent;
        break;
    }
    return place;
}

}  // namespace

TRkPtr<CDbGroup> CDbText::LayOut(bool groupFlag, bool plainBlack, ITextLayoutNotifier* notifier,
                                 CTextMeasureInfo* collector, CDbImage* target) {
    LayoutContext context;
    context.groupFlag = groupFlag;
    context.plainBlack = plainBlack;
    context.notifier = notifier;
    context.collector = collector;

    FRect bounds = m_box;
    GrowRectByLooks(bounds);
    bounds = {std::floor(bounds.left), std::floor(bounds.top), std::ceil(bounds.right), std::ceil(bounds.bottom)};
    // If either axis has no extent, all four sides move out by 1, so 5 to 5 becomes 4 to 6. The
    // tests are negated so that a NaN edge lands here too.
    if (!(bounds.left < bounds.right) || !(bounds.top < bounds.bottom))
        bounds = {bounds.left - 1, bounds.top - 1, bounds.right + 1, bounds.bottom + 1};
    context.bounds = bounds;

    CDbPathAttributes& attributes = context.attributes;
    if (plainBlack) {
        SetDefaultPathAttributes(attributes, true);
        attributes.fillColor = 0xFF000000;
    } else {
        attributes.brushLook = m_brushLook;
        attributes.fillLook = m_fillLook;
        attributes.brushTexture = m_strokeTexture;
        attributes.fillTexture = m_fillTexture;
        attributes.brushColor = m_strokeColor;
        for (int i = 0; i < 3; ++i)
            attributes.fillHandles[i] = m_fillHandles[i];
        attributes.fillOverStroke = GetFlagAttribute() ? 1 : 0;
        attributes.strokePlacement = m_strokePlacementWord;
        attributes.fillColor = m_defaultStyle.fillColor;
    }
    context.mode = GetRenderMode(attributes, groupFlag, collector);

    // Keeps the image alive during the layout, as context.target is only a raw pointer. The image
    // is stored before the early return below, so empty text still replaces the previous one.
    TRkPtr<CDbImage> image;
    if (!groupFlag && collector == nullptr) {
        image = target;
        if (!image) {
            IRect area;
            UGeom::FloatRectToIntRect(area, bounds);
            image = CDbImage::Create(area, 0x00FFFFFF);
        }
        if (plainBlack)
            m_renderedImage = image;
        else
            SetCachedImage(image, -1);
    }
    context.target = image.Get();
    // Empty text must leave here: LayOutHorizontal reads m_chars[n - 1] after its loop.
    if (context.mode == kRenderNothing || m_chars.empty())
        return nullptr;

    context.styles = StyleValuesArray(GetCharCount() + 1);
    ResolveStyles(context.styles.data(), GetCharCount());
    if (groupFlag)
        context.group = CDbGroup::Create();

    // Without auto kerning the surface is needed even when no pixels are drawn, because
    // GetCharAdvance is handed it. The horizontal engine then draws nothing on it, hence the 10 by
    // 10 size.
    if (context.mode == kRenderPixels || !GetAutoKern()) {
        const auto* parms = dynamic_cast<const IDbStdFillParms*>(attributes.fillLook.Get());
        if (parms != nullptr) {
            CDbStdFillParms values;
            parms->GetFillParms(values);
            context.antialias = values.edgeType == 1;
        }
        const bool pixels = context.mode == kRenderPixels;
        // A NaN side fails the <= tests below and throws as well, so no NaN reaches the int32_t
        // conversions.
        const double width = double(bounds.right) - bounds.left, height = double(bounds.bottom) - bounds.top;
        // A box from a document can be any size; no surface is that large.
        if (pixels && !(width <= kMaxSurfaceSide && height <= kMaxSurfaceSide))
            ThrowOutOfMemory();
        context.surface.Setup(context.antialias, m_antiAliasMode, {bounds.left, bounds.top},
                              pixels ? int32_t(width) : 10, pixels ? int32_t(height) : 10, m_oversampling,
                              m_antiAliasLevel1, m_antiAliasLevel2);
    }

    if (HasAttachedPath())
        LayOutAlongPath(context, IsVertical());
    else if (IsVertical())
        LayOutVertical(context);
    else
        LayOutHorizontal(context);

    // Also null when LayOutAlongPath found nothing to lay out along and dropped the group.
    if (!context.group)
        return nullptr;
    TRkPtr<CDbGroup> regrouped = CDbGroup::Create();
    for (int32_t i = 0, count = context.group->GetChildCount(); i < count; ++i)
        if (TRkPtr<CDbElement> child = context.group->GetChildAt(i))
            regrouped->InsertChildAt(child, kAppendIndex);
    return regrouped;
}

TRkPtr<CDbImage> CDbText::GetRenderedImage() const { return m_renderedImage; }

// Shifts the glyph by (dx, dy). MoveTo gets the new corner of the bounds, so their own offset is
// added: bounds starting at x 2, shifted by 100, go to 102.
void CDbText::PlaceGlyphElement(LayoutContext& context, TRkPtr<CDbPath> path, double dx, double dy) {
    FRect r = kEmptyFRect;
    path->GetBounds(kOwnBounds, r);
    // Glyphs keep their fractional positions.
    path->MoveTo(FPoint{float(dx + r.left), float(dy + r.top)}, CDbPath::kOffsetKeepFractions);
    HandOnGlyphElement(context, std::move(path));
}

void CDbText::HandOnGlyphElement(LayoutContext& context, TRkPtr<CDbPath> path) {
    path->SetSecondWordAttribute(m_secondPathWord);
    path->SetPathAttributes(context.attributes, kGlyphAttributeMask, 1);
    // The mask above leaves the fill handles out, so explicitly set ones are applied here, before
    // the glyph is drawn.
    if ((m_flags & kFlagHandlesExplicit) && !context.plainBlack)
        path->SetFillHandles(m_fillHandles[0], m_fillHandles[1], m_fillHandles[2]);
    if (context.group)
        context.group->InsertChildAt(path, kAppendIndex);
    else if (context.target != nullptr)
        path->DrawInto(*context.target, nullptr, -1);
}

// Here y is the current line's baseline and grows downwards, and s to e are the characters the
// line consumes. The line's first character supplies its justification, indent and spacing before.
// Measuring, pixel and path modes share the line breaks and pen moves, so a change to either must
// suit all three.
void CDbText::LayOutHorizontal(LayoutContext& context) {
    const FRect& box = m_box;
    const double width = double(box.right) - box.left;
    const bool rightToLeft = m_orientation == 2;
    const bool autoKern = GetAutoKern();
    const uint32_t n = GetCharCount();
    const CTextStyleValues* styles = context.styles.data();
    CTextMeasureInfo* collector = context.collector;
    const bool pixels = context.mode == kRenderPixels;
    // Bars are built in document coordinates; pixel layouts keep them to
    // draw after the glyphs.
    CTextUnderliner underliner(m_orientation, m_creationStamp, m_referencePoint, pixels,
                               context.mode == kRenderMeasure, false, m_secondPathWord);
    const auto placeBar = [&](TRkPtr<CDbPath> bar) {
        if (!bar || pixels || context.mode == kRenderMeasure)
            return;
        if (context.group)
            context.group->InsertChildAt(bar, kAppendIndex);
        else if (context.target != nullptr)
            bar->DrawInto(*context.target, nullptr, -1);
    };

    double y = box.top;
    int32_t line = -1;
    bool newParagraph = true;
    double pendingSpace = 0.0;
    double lastLargest = 0.0;
    CTextDescentCache descents;

    for (uint32_t s = 0; s < n;) {
        double available = width, indent = 0.0;
        if (newParagraph) {
            indent = ClampIndent(styles[s].paragraphIndent, width);
            available -= indent;
        }
        // The text's first line gets no space above it. Between paragraphs both amounts count: a
        // spacingAfter of 6 and a spacingBefore of 4 add 10.
        y += (newParagraph && s > 0 ? ClampSpacing(styles[s].spacingBefore) : 0.0) + pendingSpace;
        CTextLineMeasure measure = MeasureLine(s, available, styles);
        ++line;
        // A line that consumed nothing would leave s unchanged and loop forever.
        if (measure.consumed == 0)
            measure.consumed = 1;
        const uint32_t e = std::min<uint32_t>(n, s + measure.consumed);
        newParagraph = m_chars[e - 1].code == kParagraphEnd;
        if (e < n && !newParagraph)
            m_flags |= kFlagSoftWrapped;
        // With box top 100, largest size 20 and leading 24, the first baseline is at 116 and the
        // second at 140.
        y += s == 0 ? 0.8 * measure.largestSize : measure.largestLeading;
        const double largest = measure.largestSize;
        lastLargest = largest;

        const LinePlacement place = PlaceLine(styles[s].justification, rightToLeft, box, measure.extent, indent,
                                              measure.visible);
        double x = place.penX;
        const bool trailing = collector != nullptr && collector->IncludesTrailing();
        const uint32_t end = std::min<uint32_t>(n, s + (trailing ? measure.consumed : measure.visible));
        // A stretched line keeps fractional spacing, since rounding would make it miss the width
        // it has to fill.
        const bool roundSpacing = !autoKern && !context.antialias && styles[s].justification != 4;
        for (uint32_t i = s; i < end; ++i) {
            const char16_t code = m_chars[i].code;
            if (code == kParagraphEnd)
                continue;
            const CTextStyleValues& values = styles[i];
            const TRkPtr<CRkString> face = values.GetFontName();
            const uint32_t bits = StyleBitsOf(values);
            const double descent = descents.At(face.Get(), values.pointSize, bits);
            const double h = values.horizontalScale > 0.0 ? values.horizontalScale : 1.0;
            const double eh = h * place.scale;
            const double d = GetCharAdvance(autoKern, styles[s].justification == 4, face.Get(), bits, code,
                                            values.pointSize, eh, 0, &context.surface);
            // From here x is the glyph's left edge in both directions, which is why the pen move
            // below leaves d out for right-to-left text.
            if (rightToLeft)
                x -= d;
            const bool space = UTextBreak::IsBreakingSpace(code);
            const double baseline = y - values.baselineShift;
            if (context.mode == kRenderMeasure) {
                if (!space || collector->MeasuresSpaces() || values.underline) {
                    const bool last = EndsSoftLine(i, s, measure.consumed);
                    const double size = values.pointSize;
                    collector->AddCharBox(i, line, last,
                                          FRect{float(x), float(baseline - 0.8 * size), float(x + d),
                                                float(baseline + 0.2 * size + descent)});
                    // Uses the unshifted y and the line's largest size, so the line's cells share
                    // one top and bottom whatever each glyph's size or shift.
                    collector->AddLineCell(i, line, last,
                                           FRect{float(x), float(y - 0.8 * largest), float(x + d),
                                                 float(y + 0.2 * largest)});
                    collector->AddMetrics(i, line, d, size);
                }
                // Leaves without EndLine for this line and without changing m_box.bottom.
                if (!collector->Continue(i, line))
                    return;
            } else if (context.mode == kRenderPixels) {
                // Glyphs gather on the surface in one colour. Those already there are flushed
                // before fillColor changes, or they would take on the new colour.
                if (!context.plainBlack && values.fillColor != context.attributes.fillColor) {
                    if (i > 0)
                        context.surface.FlushToImage(context.target, this, &context.bounds, &context.attributes,
                                                     &m_referencePoint, m_creationStamp, true);
                    context.attributes.fillColor = values.fillColor;
                }
                if (!space)
                    context.surface.DrawChar(face.Get(), bits, code, values.pointSize, float(x),
                                             float(UMath::RoundHalfAway(baseline)), eh, false);
                (void)underliner.AddChar(float(x), float(y), values.underline, values.pointSize, d,
                                         values.baselineShift, context.attributes);
            } else {
                if (!context.plainBlack)
                    context.attributes.fillColor = values.fillColor;
                if (!space) {
                    const uint32_t stamp = m_creationStamp + i;
                    CMatrix3x3 scale;
                    scale.SetScale(eh, 1.0);
                    TRkPtr<CDbPath> path = GetGlyphPath(face.Get(), code, values.pointSize, uint16_t(bits), &stamp,
                                                        eh != 1.0 ? &scale : nullptr, nullptr);
                    // The glyph's own coordinates put its baseline at y = pointSize, so its origin
                    // goes that far above the baseline.
                    if (path)
                        PlaceGlyphElement(context, std::move(path), x, baseline - values.pointSize);
                }
                placeBar(underliner.AddChar(float(x), float(y), values.underline, values.pointSize, d,
                                            values.baselineShift, context.attributes));
            }
            double g = SpacingAfter(i, styles, autoKern) * place.scale;
            if (roundSpacing)
                g = UMath::RoundHalfAway(g);
            if (rightToLeft)
                x -= place.gap + g;
            else
                x += d + place.gap + g;
            if (context.notifier != nullptr)
                context.notifier->CharPlaced();
        }
        if (collector != nullptr)
            collector->EndLine(s + measure.visible, line,
                               FRect{box.left, float(y - 0.8 * largest), box.left, float(y + 0.2 * largest)});
        // Ends the underline with the line, so that no bar runs on into the next one.
        if (context.mode != kRenderMeasure)
            placeBar(underliner.EndSegment(float(x), float(y)));
        s = e;
        // By now s is the next line's start, so s - 1 is the paragraph end and s - 2 the character
        // before it. For "ab" and a paragraph end, s is 3 and styles[1] is read.
        pendingSpace = newParagraph && s > 1 ? ClampSpacing(styles[s - 2].spacingAfter) : 0.0;
    }

    if (pixels) {
        underliner.DrawInto(context.target, &context.bounds);
        // Colour changes flush only the earlier runs, so the last run's glyphs are still waiting
        // on the surface.
        context.surface.FlushToImage(context.target, this, &context.bounds, &context.attributes, &m_referencePoint,
                                     m_creationStamp, false);
    }
    double bottom = y + 0.2 * lastLargest;
    // A closing paragraph end adds one empty line, measured with that character's own size. With y
    // 116, largest size 20, last size 10 and pitch 12, bottom is 120 + 12 - 2 = 130, which is y +
    // pitch + 0.2 * 10.
    if (m_chars[n - 1].code == kParagraphEnd) {
        const CTextStyleValues& last = styles[n - 1];
        bottom += LinePitch(last) - 0.2 * (lastLargest - last.pointSize);
    }
    // The height follows from the text but stays at least 2, so the box is not left flat.
    m_box.bottom = float(std::max(bottom, double(m_box.top) + 2.0));
}
