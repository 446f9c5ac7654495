/*
 * Implements a text style as values plus one flag per attribute that says whether the value
 * counts. Merging and comparing expand the shared attribute list, so their code follows that list,
 * while the flag bytes are copied and masked by hand. Changes are merged into a style by
 * ApplySetAttributes, or folded into plain values by CopySetValuesTo.
 */
#include "text/text_style.h"

TRkPtr<CRkString> CTextStyleValues::GetDefaultFontName() {
    // Built on the first call and shared by later ones, which the identity comparison of font
    // names relies on.
    static TRkPtr<CRkString> holder = CRkString::FromLiteral(u"Arial");
    return holder;
}

void CTextStyleValues::SetDefaults() {
    // A fresh record has a null font name, so the default face is filled in before the assignment.
    CTextStyleValues defaults;
    defaults.fontName = GetDefaultFontName();
    *this = defaults;
}

bool CTextStyleValues::IsEqual(const CTextStyleValues& other) const {
#define LARKSPIRE_TEXT_SAME(Name, field, Type, index, paragraph) \
    if (!UTextAttr::SameValue(field, other.field))               \
        return false;
    LARKSPIRE_TEXT_ATTRIBUTES(LARKSPIRE_TEXT_SAME)
#undef LARKSPIRE_TEXT_SAME
    return true;
}

CTextStyle::CTextStyle(const CTextStyle& source) : CTextStyleValues(source) {
    m_flags[0] = source.m_flags[0];
    m_flags[1] = source.m_flags[1];
    m_flags[2] = uint8_t(source.m_flags[2] & ~kSpareBits);
}

CTextStyle& CTextStyle::operator=(const CTextStyle& source) {
    if (this == &source)
        return *this;
    CTextStyleValues::operator=(source);
    m_flags[0] = source.m_flags[0];
    m_flags[1] = source.m_flags[1];
    // With own byte 0x80 and source byte 0x41 the result is 0x81: the spare bit stays and only the
    // low six bits are taken over.
    m_flags[2] = uint8_t((m_flags[2] & kSpareBits) | (source.m_flags[2] & ~kSpareBits));
    return *this;
}

void CTextStyle::CopyConstruct(const CTextStyle& source) {
    // Assignment preserves this byte's spare bits, so undefined ones must be cleared beforehand.
    m_flags[2] = 0;
    *this = source;
}

void CTextStyle::SetDefaultStyle(bool withKerning) {
    SetDefaults();
    SetAllAttributeFlags(true);
    if (!withKerning)
        ClearKerning();
}

void CTextStyle::SetAllAttributeFlags(bool set) {
    m_flags[0] = set ? 0xFF : 0x00;
    m_flags[1] = set ? 0xFF : 0x00;
    m_flags[2] = uint8_t((m_flags[2] & kSpareBits) | (set ? 0x3F : 0x00));
}

bool CTextStyle::HasNoAttributes() const {
    return m_flags[0] == 0 && m_flags[1] == 0 && (m_flags[2] & ~kSpareBits) == 0;
}

void CTextStyle::ApplySetAttributes(const CTextStyle& source) {
    if (this == &source)
        return;
#define LARKSPIRE_TEXT_APPLY(Name, field, Type, index, paragraph) \
    if (source.IsFlagSet(index))                                  \
        Set##Name(source.field);
    LARKSPIRE_TEXT_ATTRIBUTES(LARKSPIRE_TEXT_APPLY)
#undef LARKSPIRE_TEXT_APPLY
}

// Unset attributes leave the target alone, so when several styles are folded in turn the last one
// to set an attribute wins.
void CTextStyle::CopySetValuesTo(CTextStyleValues& target) const {
#define LARKSPIRE_TEXT_COPY(Name, field, Type, index, paragraph) \
    if (IsFlagSet(index))                                        \
        target.field = field;
    LARKSPIRE_TEXT_ATTRIBUTES(LARKSPIRE_TEXT_COPY)
#undef LARKSPIRE_TEXT_COPY
}

// Compared attribute by attribute rather than through a changed copy, so
// values the change does not touch (a NaN among them) cannot make it count.
bool CTextStyle::IsUnchangedBy(const CTextStyle& change) const {
// An attribute that change sets but this record does not counts as a difference, even when the
// values are equal.
#define LARKSPIRE_TEXT_UNCHANGED(Name, field, Type, index, paragraph)                          \
    if (change.IsFlagSet(index) && (!IsFlagSet(index) || !UTextAttr::SameValue(field, change.field))) \
        return false;
    LARKSPIRE_TEXT_ATTRIBUTES(LARKSPIRE_TEXT_UNCHANGED)
#undef LARKSPIRE_TEXT_UNCHANGED
    return true;
}

bool CTextStyle::IsEqual(const CTextStyle& other, bool compareFlags) const {
    if (!CTextStyleValues::IsEqual(other))
        return false;
    if (!compareFlags)
        return true;
    // Testing flag by flag keeps the spare bits out of the comparison.
    for (int flag = 0; flag < kAttributeCount; ++flag)
        if (IsFlagSet(flag) != other.IsFlagSet(flag))
            return false;
    return true;
}
