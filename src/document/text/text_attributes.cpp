/*
 * Stores attributes as runs: a record with an attribute's flag set starts a value that lasts until
 * the next flagged record, and the default style supplies it from index 0. RangeOf turns a scope
 * into a half-open range, GetAttribute reads across it and SetAttribute rewrites it, both leaning
 * on ValueInForceAt for inherited values. An empty range in a text that has characters is set on
 * the typing style instead of the records. The named getters forward to the templates, while the
 * setters for text-wide settings also update member fields and can invalidate the layout.
 */
#include "document/text/text.h"

#include <algorithm>

// Attribute access by range. Uniformity: a range is uniform when every
// character record inside it that sets the attribute agrees with the value in
// force at its start (for the whole text, DefaultStyle's), so a text whose
// characters all turn red after a black first character is not uniform.

void CDbText::GetSelectedParagraphs(uint32_t& start, uint32_t& end) const {
    // The closing kParagraphEnd stays outside the range. With paragraph ends at 2 and 5, a caret
    // at 4 gives start 3 and end 5. A selection from 0 to 3 also reaches 5, because its end
    // already lies in the second paragraph. An empty paragraph gives start equal to end.
    const uint32_t count = GetCharCount();
    start = std::min(m_selectionStart, count);
    while (start > 0 && m_chars[start - 1].code != kParagraphEnd)
        --start;
    end = m_selectionEnd;
    if (end >= count) {
        end = count;
        return;
    }
    while (end < count && m_chars[end].code != kParagraphEnd)
        ++end;
}

void CDbText::RangeOf(int32_t scope, bool paragraph, uint32_t& start, uint32_t& end, bool& whole) const {
    whole = scope == kScopeWholeText;
    if (whole) {
        start = 0;
        end = GetCharCount();
    } else if (paragraph) {
        GetSelectedParagraphs(start, end);
    } else {
        start = m_selectionStart;
        end = m_selectionEnd;
    }
}

// Walks back from index to the nearest record that sets the attribute. Record 0 is not consulted,
// because the default style holds the value there. An index past the end is pulled back to the
// last character, and an empty text goes straight to the default.
template <typename TAttr>
typename TAttr::Value CDbText::ValueInForceAt(uint32_t index) const {
    if (!m_chars.empty())
        for (uint32_t i = std::min<uint32_t>(index, GetCharCount() - 1); i >= 1; --i)
            if (m_chars[i].style.IsFlagSet(TAttr::kFlag))
                return TAttr::Get(m_chars[i].style);
    return TAttr::Get(m_defaultStyle);
}

template <typename TAttr>
bool CDbText::GetAttribute(typename TAttr::Value& value, int32_t scope) const {
    uint32_t start = 0, end = 0;
    bool whole = false;
    RangeOf(scope, TAttr::kParagraph, start, end, whole);
    if (!whole && start == end) {
        // Text typed at a caret continues the character before it, so without a pending typing
        // value the one in force at start - 1 is reported: character 4's for a caret at 5, the
        // default style's for a caret at 0.
        value = m_typingStyle.IsFlagSet(TAttr::kFlag) ? TAttr::Get(m_typingStyle)
                                                      : ValueInForceAt<TAttr>(start == 0 ? 0 : start - 1);
        return true;
    }
    value = whole ? TAttr::Get(m_defaultStyle) : ValueInForceAt<TAttr>(start);
    bool uniform = true;
    // value is already the one in force at start, so the comparison begins one record later.
    // Records without the flag inherit and cannot disagree. value keeps the starting value even
    // when the result is false.
    for (uint32_t i = std::max<uint32_t>(start + 1, 1); i < end; ++i)
        if (m_chars[i].style.IsFlagSet(TAttr::kFlag) && !UTextAttr::SameValue(TAttr::Get(m_chars[i].style), value))
            uniform = false;
    return uniform;
}

template <typename TAttr>
void CDbText::SetAttribute(const typename TAttr::Value& value, int32_t scope) {
    uint32_t start = 0, end = 0;
    bool whole = false;
    RangeOf(scope, TAttr::kParagraph, start, end, whole);
    const uint32_t count = GetCharCount();
    // Covering the whole text moves the value into the default style and clears the flags that
    // would override it. An empty text lands here too, since 0 >= 0, so its attributes go to the
    // default and not to the typing style.
    if (whole || (start == 0 && end >= count)) {
        m_typingStyle.ClearAttributeFlags();
        TAttr::Set(m_defaultStyle, value);
        for (CTextChar& character : m_chars) {
            character.style.ClearFlag(TAttr::kFlag);
            character.pairKernCached = 0;
        }
        return;
    }
    if (start == end) {
        TAttr::Set(m_typingStyle, value);
        return;
    }
    const bool restores = end < count;
    // Must be read before the writes below. With black text and red set on 3 to 6, record 3 turns
    // red and 4 and 5 lose their flags, so a later look-up at 6 could find red. The saved black is
    // written at 6 to end the run.
    const typename TAttr::Value following = restores ? ValueInForceAt<TAttr>(end) : value;
    SetAttributeAt<TAttr>(start, value);
    for (uint32_t i = start + 1; i < end; ++i)
        m_chars[i].style.ClearFlag(TAttr::kFlag);
    // Clearing starts one character early, because the pair formed by the character before the
    // range reaches into it.
    ClearPairKernMarkers(start == 0 ? 0 : start - 1, end);
    if (restores && !UTextAttr::SameValue(following, value))
        SetAttributeAt<TAttr>(end, following);
}

// The template bodies live in this source file, so the listed attributes are instantiated here for
// callers elsewhere. The macro uses just Name; its other parameters match what the list passes.
#define LARKSPIRE_TEXT_WALKERS(Name, field, Type, index, paragraph)                                    \
    template UTextAttr::Name::Value CDbText::ValueInForceAt<UTextAttr::Name>(uint32_t) const;           \
    template bool CDbText::GetAttribute<UTextAttr::Name>(UTextAttr::Name::Value&, int32_t) const;       \
    template void CDbText::SetAttribute<UTextAttr::Name>(const UTextAttr::Name::Value&, int32_t);
LARKSPIRE_TEXT_ATTRIBUTES(LARKSPIRE_TEXT_WALKERS)
#undef LARKSPIRE_TEXT_WALKERS

bool CDbText::GetPointSize(double& value, int32_t scope) const {
    return GetAttribute<UTextAttr::PointSize>(value, scope);
}
bool CDbText::GetFontName(TRkPtr<CRkString>& value, int32_t scope) const {
    return GetAttribute<UTextAttr::FontName>(value, scope);
}
bool CDbText::GetBold(bool& value, int32_t scope) const { return GetAttribute<UTextAttr::Bold>(value, scope); }
bool CDbText::GetItalic(bool& value, int32_t scope) const { return GetAttribute<UTextAttr::Italic>(value, scope); }
bool CDbText::GetUnderline(bool& value, int32_t scope) const {
    return GetAttribute<UTextAttr::Underline>(value, scope);
}
bool CDbText::GetFillColor(uint32_t& value, int32_t scope) const {
    return GetAttribute<UTextAttr::FillColor>(value, scope);
}
bool CDbText::GetJustification(int32_t& value, int32_t scope) const {
    return GetAttribute<UTextAttr::Justification>(value, scope);
}
bool CDbText::GetParagraphIndent(double& value, int32_t scope) const {
    return GetAttribute<UTextAttr::ParagraphIndent>(value, scope);
}
bool CDbText::GetSpacingBefore(double& value, int32_t scope) const {
    return GetAttribute<UTextAttr::SpacingBefore>(value, scope);
}
bool CDbText::GetSpacingAfter(double& value, int32_t scope) const {
    return GetAttribute<UTextAttr::SpacingAfter>(value, scope);
}
bool CDbText::GetBaselineShift(double& value, int32_t scope) const {
    return GetAttribute<UTextAttr::BaselineShift>(value, scope);
}
bool CDbText::GetHorizontalScale(double& value, int32_t scope) const {
    return GetAttribute<UTextAttr::HorizontalScale>(value, scope);
}

// The result speaks for the leading amount alone; whether the mode is uniform is not reported.
bool CDbText::GetLeading(double& leading, int32_t& mode, int32_t scope) const {
    GetAttribute<UTextAttr::LeadingMode>(mode, scope);
    return GetAttribute<UTextAttr::Leading>(leading, scope);
}

bool CDbText::GetRangeKerning(double& value, int32_t scope) const {
    const uint32_t caret = m_selectionStart;
    if (scope == kScopeWholeText || caret != m_selectionEnd)
        return GetAttribute<UTextAttr::RangeKerning>(value, scope);
    // At a caret the manual kerning of the character there is what a user
    // would change.
    const bool inside = caret > 0 && caret < GetCharCount() && m_chars[caret].style.IsKerningSet();
    // This reads the character's own kerning, not rangeKerning. A caret at 0 or at the end of the
    // text gives 0.
    value = inside ? m_chars[caret].style.kerning : 0.0;
    return true;
}

void CDbText::SetFillColor(uint32_t color, int32_t scope) {
    InvalidateLayout(true);
    SetAttribute<UTextAttr::FillColor>(color, scope);
}

void CDbText::SetAntiAliasMode(int32_t mode) {
    m_antiAliasMode = mode;
    SetAttribute<UTextAttr::AntiAliasMode>(mode, kScopeWholeText);
    InvalidateLayout(true);
}

void CDbText::SetAntiAliasLevel1(int32_t level) {
    // A level of 300 is stored as 255, and field and attribute receive the same capped number.
    m_antiAliasLevel1 = std::min(level, 255);
    SetAttribute<UTextAttr::AntiAliasLevel1>(m_antiAliasLevel1, kScopeWholeText);
    InvalidateLayout(true);
}

void CDbText::SetAntiAliasLevel2(int32_t level) {
    m_antiAliasLevel2 = std::min(level, 255);
    SetAttribute<UTextAttr::AntiAliasLevel2>(m_antiAliasLevel2, kScopeWholeText);
    InvalidateLayout(true);
}

void CDbText::SetOversampling(int32_t factor) {
    m_oversampling = factor;
    SetAttribute<UTextAttr::Oversampling>(factor, kScopeWholeText);
    InvalidateLayout(true);
}

void CDbText::SetAutoKern(bool autoKern) {
    // Compared before the flag is rewritten. Setting the same value again still clears
    // per-character overrides but does not invalidate the layout.
    const bool changed = autoKern != GetAutoKern();
    m_flags = uint8_t(autoKern ? (m_flags | kFlagAutoKern) : (m_flags & ~kFlagAutoKern));
    SetAttribute<UTextAttr::AutoKern>(autoKern, kScopeWholeText);
    if (changed)
        InvalidateLayout(true);
}
