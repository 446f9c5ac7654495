/*
 * Finds where a line or column ends and how much room it needs. MeasureLine and MeasureColumn run
 * the same template, which adds up advances and spacing character by character and remembers the
 * latest space and the latest break the rules allow. When a character no longer fits, it goes back
 * to one of these or breaks on the spot. The result keeps visible characters apart from consumed
 * ones: the next line starts after the consumed ones, which may include a space or paragraph end
 * that is not shown.
 */
#include "document/text/text.h"

#include <algorithm>

#include "document/text/text_raster_surface.h"
#include "framework/core/errors.h"
#include "framework/geometry/math_utils.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "text/font_services.h"
#include "text/text_break.h"

namespace {

// A place a line may end: the width before it, the largest size and pitch
// through it, and its index.
struct BreakCandidate {
    double width = 0.0;
    double size = 0.0;
    double leading = 0.0;
    uint32_t index = 0;
    bool found = false;
};

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

uint32_t StyleBits(const CTextStyleValues& values) {
    return (values.bold ? UTextGdi::kStyleBold : 0) | (values.italic ? UTextGdi::kStyleItalic : 0);
}

}  // namespace

// The gap before the next character, whose own kerning counts here. Range kerning 0.1, next
// kerning 0.05 and pair kern -0.03 at 20 points give 2.4. The last character has only its range
// kerning.
double CDbText::SpacingAfter(uint32_t index, const CTextStyleValues* styles, bool autoKern) {
    const CTextStyleValues& values = styles[index];
    if (uint64_t(index) + 1 >= m_chars.size())
        return values.rangeKerning * values.pointSize;
    double pair = 0.0;
    if (autoKern) {
        CTextChar& character = m_chars[index];
        // The cached kern depends on the face, the style bits and both codes, so a change to any
        // of these must clear the flag.
        if (!character.pairKernCached) {
            const TRkPtr<CRkString> face = values.GetFontName();
            character.pairKern =
                UTextGdi::GetPairKern(face.Get(), StyleBits(values), character.code, m_chars[index + 1].code);
            character.pairKernCached = 1;
        }
        pair = character.pairKern;
    }
    return (values.rangeKerning + styles[index + 1].kerning + pair) * values.pointSize;
}

CTextLineMeasure CDbText::MeasureLine(uint32_t start, double availableWidth, const CTextStyleValues* styles) {
    return MeasureRun<false>(start, availableWidth, styles);
}

CTextLineMeasure CDbText::MeasureColumn(uint32_t start, double availableHeight, const CTextStyleValues* styles) {
    return MeasureRun<true>(start, availableHeight, styles);
}

// A column counts in ems: every character is one em long, the first only
// the 0.8 em down to its baseline, and each length the 0.2 em tail of the
// character that ends it.
template <bool kColumn>
CTextLineMeasure CDbText::MeasureRun(uint32_t start, double available, const CTextStyleValues* styles) {
    if (styles == nullptr)
        ThrowOutOfMemory();
    CTextLineMeasure result;
    const uint32_t n = GetCharCount();
    if (start >= n)
        return result;
    const bool autoKern = GetAutoKern();
    const bool stretch = styles[start].justification == 4;
    const bool antialias = FillEdgeIsAntiAliased();
    // Measuring by the platform needs a surface for its oversampling.
    CTextRasterSurface surface;
    // This must match the case in which GetCharAdvance turns to the surface; its other branch does
    // not use one.
    if (!kColumn && !autoKern && !stretch)
        surface.Setup(antialias, m_antiAliasMode, {0, 0}, 10, 10, m_oversampling, m_antiAliasLevel1,
                      m_antiAliasLevel2);
    const bool rules = UPrefs::GetLiveBool(PrefKey(kPrefApplyTextLineBreak), true);
    const bool roundSpacing = !kColumn && !autoKern && !antialias && !stretch;

    const auto tailOf = [&](uint32_t index) { return kColumn ? 0.2 * styles[index].pointSize : 0.0; };
    // The tail of the character before a break at index, inside the line.
    const auto tailBefore = [&](uint32_t index) { return index > start ? tailOf(index - 1) : 0.0; };
    const auto finish = [&](double extent, double size, double leading, uint32_t visible, uint32_t consumed) {
        result = {visible, consumed, extent, size, leading};
        return result;
    };

    double a = 0.0, g = 0.0, largest = 0.0, pitch = 0.0;
    // The state before the previous character, for a break that must not
    // fall inside a surrogate pair.
    BreakCandidate beforePrevious;
    BreakCandidate atSpace, atRule;
    for (uint32_t i = start; i < n; ++i) {
        const CTextStyleValues& values = styles[i];
        const char16_t code = m_chars[i].code;
        const double sizeBefore = largest, pitchBefore = pitch;
        const double h = values.horizontalScale > 0.0 ? values.horizontalScale : 1.0;
        largest = std::max(largest, kColumn ? values.pointSize * h : values.pointSize);
        double d = 0.0;
        if (kColumn) {
            d = i == start ? 0.8 * values.pointSize : values.pointSize;
        } else {
            const TRkPtr<CRkString> face = values.GetFontName();
            d = GetCharAdvance(autoKern, stretch, face.Get(), StyleBits(values), code, values.pointSize, h, 0,
                               &surface);
        }
        pitch = std::max(pitch, LinePitch(values) * (kColumn ? h : 1.0));
        // The mark adds to the size and pitch but not to the extent, so an empty paragraph still
        // has a height. It is consumed without being visible: two letters and a mark give 2 and 3.
        if (code == kParagraphEnd)
            return finish(a + tailBefore(i), largest, pitch, i - start, i - start + 1);
        // The spacing is added only when another character follows, so the extent has none at its
        // end. Advances of 10 and 10 with spacing 1 give 10, then 21.
        const double x = a + g + d;
        bool space = UTextBreak::IsBreakingSpace(code);
        bool breakable = true;
        if (rules) {
            // The rules look one character back and two ahead.
            char16_t window[4] = {m_chars[i - (i > 0 ? 1 : 0)].code, code, 0, 0};
            uint32_t windowCount = 2;
            for (uint32_t k = 1; k <= 2 && i + k < n; ++k, ++windowCount)
                window[1 + k] = m_chars[i + k].code;
            breakable = i > start && UTextBreak::CanBreakBefore(window, 1, windowCount, space);
        }
        // A surrogate pair is one character: no line ends inside it.
        const bool insidePair = i > start && IsLowSurrogate(code) && IsHighSurrogate(m_chars[i - 1].code);
        if (insidePair)
            breakable = false;
        // A space where no break is allowed is treated as an ordinary character, so it can neither
        // end the line nor be swallowed.
        if (!breakable)
            space = false;
        // Ends the line before the candidate. Swallow also consumes the character there, so a
        // space at the break does not open the next line.
        const auto endAt = [&](const BreakCandidate& c, bool swallow) {
            return finish(c.width + tailBefore(c.index), c.size, c.leading, c.index - start,
                          c.index - start + (swallow ? 1 : 0));
        };
        if (x + tailOf(i) > available) {
            // A character too large for the line is still taken, so every line makes progress.
            if (i == start)
                return finish(x + tailOf(i), largest, pitch, 1, 1);
            // No break is allowed here, so the line goes back. Codes below 0x3000 prefer the last
            // space; the others go to the last allowed break, which may be nearer.
            if (!breakable && atRule.found)
                return atSpace.found && code < 0x3000 ? endAt(atSpace, true) : endAt(atRule, false);
            // The space that overflows is itself the break: it is consumed and its width left out.
            if (space)
                return finish(a + tailBefore(i), largest, pitch, i - start, i - start + 1);
            if (atSpace.found && code < 0x3000)
                return endAt(atSpace, true);
            // Moves the break before the high surrogate, unless the pair opens the line and there
            // is nothing to leave on it.
            if (insidePair && i - 1 > start)
                return endAt(beforePrevious, false);
            // The overflowing character moves to the next line, so its size and pitch must not
            // count in this one.
            return finish(a + tailBefore(i), sizeBefore, pitchBefore, i - start, i - start);
        }
        beforePrevious = {a, sizeBefore, pitchBefore, i, true};
        if (space)
            atSpace = {a, largest, pitch, i, true};
        // Without the rules no such candidate is kept, and a line ends at a space or at the
        // character that overflows.
        if (breakable && rules)
            atRule = {a, largest, pitch, i, true};
        a = x;
        g = SpacingAfter(i, styles, autoKern);
        if (roundSpacing)
            g = UMath::RoundHalfAway(g);
    }
    // A breaking space that closes the text is consumed but not visible: with five characters from
    // 0, visible is 4 and consumed 5.
    if (atSpace.found && atSpace.index == n - 1)
        return finish(atSpace.width + tailBefore(atSpace.index), largest, pitch, n - start - 1, n - start);
    return finish(a + tailOf(n - 1), largest, pitch, n - start, n - start);
}

// The template body is found only in this file, so both forms are instantiated here for code
// elsewhere to link to.
template CTextLineMeasure CDbText::MeasureRun<false>(uint32_t, double, const CTextStyleValues*);
template CTextLineMeasure CDbText::MeasureRun<true>(uint32_t, double, const CTextStyleValues*);
