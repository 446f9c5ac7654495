/*
 * Answers questions about a text from its character records: where a style run ends, what a
 * substring holds, whether a line wraps, and how large a line is. The iterator keeps a position,
 * asks GetRunAt for the run there and steps on by its length. The line questions first resolve the
 * styles into a scratch array, which the measuring methods then read.
 */
#include "document/text/text.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "document/text/text_run_iterator.h"

// The count is read through m_text, which is declared first and so is already set; the parameter
// has been moved from by then.
CTextRunIterator::CTextRunIterator(TRkPtr<CDbText> text)
    : m_text(std::move(text)), m_count(m_text ? m_text->GetCharCount() : 0) {}

bool CTextRunIterator::Next(CTextStyle& style, uint32_t* start, uint32_t* length) {
    if (!m_text || m_next >= m_count)
        return false;
    const uint32_t run = m_text->GetRunAt(m_next, style);
    // A text shortened under the walk has no run here; stop rather than
    // stand still.
    if (run == 0) {
        m_next = m_count;
        return false;
    }
    if (start != nullptr)
        *start = m_next;
    if (length != nullptr)
        *length = run;
    m_next += run;
    return true;
}

uint32_t CDbText::GetRunAt(uint32_t start, CTextStyle& style) const {
    style.ClearAttributeFlags();
    const uint32_t n = GetCharCount();
    if (start >= n)
        return 0;
    // Character 0's changes are the whole-text values the host starts from,
    // so the first run carries none and stands alone.
    if (start == 0)
        return 1;
    const CTextStyle& first = m_chars[start].style;
    style = first;
    // Manual kerning belongs to its one character.
    if (first.IsKerningSet())
        return 1;
    // The run goes on while later records change nothing and carry no kerning. From start 1 with
    // the first difference at 4, end stops at 4 and the run is 3 long.
    uint32_t end = start + 1;
    for (; end < n; ++end) {
        const CTextStyle& record = m_chars[end].style;
        if (record.IsKerningSet() != first.IsKerningSet() || !first.IsUnchangedBy(record))
            break;
    }
    return end - start;
}

TRkPtr<CRkString> CDbText::GetSubstring(uint32_t start, uint32_t count) const {
    std::u16string units;
    if (start < m_chars.size()) {
        // Limited to what is left after start: 10 characters, start 7 and count 100 give 3.
        const uint32_t taken = uint32_t(std::min<uint64_t>(count, m_chars.size() - start));
        units.reserve(taken);
        for (uint32_t i = 0; i < taken; ++i)
            units.push_back(m_chars[start + i].code);
    }
    return CRkString::FromText(std::u16string_view(units));
}

bool CDbText::HasOnlyHardLineBreaks() {
    if (HasAttachedPath())
        return false;
    // A valid layout has the answer in its flags; otherwise the lines are measured afresh.
    if (IsLayoutValid())
        return (m_flags & kFlagSoftWrapped) == 0;
    return !HasSoftLineBreaks();
}

bool CDbText::HasSoftLineBreaks() {
    const uint32_t n = GetCharCount();
    if (n < 2)
        return false;
    std::vector<CTextStyleValues> styles = StyleValuesArray(n + 1);
    ResolveStyles(styles.data(), n);
    const bool vertical = IsVertical();
    const double extent = vertical ? double(m_box.bottom) - m_box.top : double(m_box.right) - m_box.left;
    for (uint32_t s = 0; s < n;) {
        const CTextLineMeasure line =
            vertical ? MeasureColumn(s, extent, styles.data()) : MeasureLine(s, extent, styles.data());
        // At least one character is consumed, so a line too narrow for anything still moves the
        // walk on.
        const uint32_t e = uint32_t(std::min<uint64_t>(n, uint64_t(s) + std::max<uint32_t>(line.consumed, 1)));
        // A line that ends before the text does, and not on a paragraph end, was broken by the
        // extent.
        if (e < n && m_chars[e - 1].code != kParagraphEnd)
            return true;
        s = e;
    }
    return false;
}

double CDbText::MeasureFirstLine(double* largestLeading) {
    if (m_chars.empty()) {
        if (largestLeading != nullptr)
            *largestLeading = 0.0;
        return 0.0;
    }
    const CTextLineMeasure line = MeasureLineAt(0, double(m_box.right) - m_box.left);
    if (largestLeading != nullptr)
        *largestLeading = line.largestLeading;
    return line.largestSize;
}

CTextLineMeasure CDbText::MeasureLineAt(uint32_t start, double maxWidth) {
    if (m_chars.empty())
        return CTextLineMeasure();
    std::vector<CTextStyleValues> styles = StyleValuesArray(GetCharCount() + 1);
    ResolveStyles(styles.data(), GetCharCount());
    return MeasureLine(start, maxWidth, styles.data());
}
