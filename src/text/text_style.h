#pragma once

#include <cstdint>

#include "framework/core/interned_string.h"
#include "framework/core/object.h"

// Every text attribute, in the order of its attribute-set flag: byte 1 bits
// 0..7, byte 2 bits 0..7, byte 3 bits 0..5 (flag index = 8 x byte + bit).
// The host importers read the flag bits directly, so the numbering is part of
// the interface. Columns: name, field, value type, flag index, paragraph
// level (widened to whole paragraphs by the range walkers).
#define LARKSPIRE_TEXT_ATTRIBUTES(X)                           \
    X(PointSize, pointSize, double, 0, false)                  \
    X(HorizontalScale, horizontalScale, double, 1, false)      \
    X(Kerning, kerning, double, 2, false)                      \
    X(RangeKerning, rangeKerning, double, 3, false)            \
    X(BaselineShift, baselineShift, double, 4, false)          \
    X(Leading, leading, double, 5, false)                      \
    X(FillColor, fillColor, uint32_t, 6, false)                \
    X(FontName, fontName, TRkPtr<CRkString>, 7, false)         \
    X(LeadingMode, leadingMode, int32_t, 8, false)             \
    X(Justification, justification, int32_t, 9, true)          \
    X(Bold, bold, bool, 10, false)                             \
    X(Italic, italic, bool, 11, false)                         \
    X(Underline, underline, bool, 12, false)                   \
    X(AutoKern, autoKern, bool, 13, false)                     \
    X(AntiAliased, antiAliased, bool, 14, false)               \
    X(AntiAliasMode, antiAliasMode, int32_t, 15, false)        \
    X(ParagraphIndent, paragraphIndent, double, 16, true)      \
    X(SpacingBefore, spacingBefore, double, 17, true)          \
    X(SpacingAfter, spacingAfter, double, 18, true)            \
    X(AntiAliasLevel1, antiAliasLevel1, int32_t, 19, false)    \
    X(AntiAliasLevel2, antiAliasLevel2, int32_t, 20, false)    \
    X(Oversampling, oversampling, int32_t, 21, false)

// The values of a text style. A plain value: copies share the font-name
// string. The units of the spacings, shifts and kerning belong to the layout.
struct CTextStyleValues {
    // The shared default face, "Arial": one string object for every record
    // that takes the default, so records compare font names by identity.
    static TRkPtr<CRkString> GetDefaultFontName();

    // Every value at its default, the font name included.
    void SetDefaults();
    // Every value equal: doubles as numbers (a NaN equals nothing), the font
    // name by identity, the rest by value.
    bool IsEqual(const CTextStyleValues& other) const;

    // A new reference to the font name, or null.
    TRkPtr<CRkString> GetFontName() const { return fontName; }
    // The value only; the flags live in CTextStyle.
    void SetFontNameValue(TRkPtr<CRkString> name) { fontName = std::move(name); }

    double pointSize = 12.0;
    double horizontalScale = 1.0;  // 1.0 unscaled
    // Carried by one character; never inherited by the next.
    double kerning = 0.0;
    double rangeKerning = 0.0;
    double baselineShift = 0.0;
    double leading = 1.0;  // read through leadingMode
    double paragraphIndent = 0.0;
    double spacingBefore = 0.0;
    double spacingAfter = 0.0;
    uint32_t fillColor = 0xFF000000;  // 0xAARRGGBB, straight alpha
    // Interned face name; null in a fresh record (no font name).
    TRkPtr<CRkString> fontName;
    int32_t leadingMode = 0;
    // 0 start side, 1 centre, 2 end side; 3 and 4 the layout interprets.
    int32_t justification = 0;
    bool autoKern = true;
    bool antiAliased = true;
    int32_t antiAliasMode = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int32_t antiAliasLevel1 = 192;  // thresholds 0..255
    int32_t antiAliasLevel2 = 64;
    int32_t oversampling = 8;
};

// A style with one attribute-set flag per attribute. One record is a complete
// style (every flag), a partial change (the changed attributes' flags) or an
// empty change (no flag); of a partial record only set attributes are read.
// Bits 6 and 7 of the third flag byte belong to nobody and are never changed.
class CTextStyle : public CTextStyleValues {
public:
    static constexpr int kAttributeCount = 22;
    enum Flag : int {
#define LARKSPIRE_TEXT_FLAG(Name, field, Type, index, paragraph) kFlag##Name = index,
        LARKSPIRE_TEXT_ATTRIBUTES(LARKSPIRE_TEXT_FLAG)
#undef LARKSPIRE_TEXT_FLAG
    };

    // No font name and no flags; the other values at their defaults, so
    // whole-record comparisons never read undefined values.
    CTextStyle() = default;
    CTextStyle(const CTextStyle& source);
    // The values, then the 22 flags; bits 6 and 7 of byte 3 stay this
    // record's.
    CTextStyle& operator=(const CTextStyle& source);
    // Copy construction into storage whose flag bytes are undefined (its
    // spare bits are cleared).
    void CopyConstruct(const CTextStyle& source);

    // SetDefaults and every flag; without kerning the Kerning flag is cleared
    // again (a text element's default style never carries kerning).
    void SetDefaultStyle(bool withKerning);
    void SetAllAttributeFlags(bool set);
    void ClearAttributeFlags() { SetAllAttributeFlags(false); }
    bool HasNoAttributes() const;

    bool IsFlagSet(int flag) const { return (m_flags[flag >> 3] >> (flag & 7)) & 1; }
    void SetFlag(int flag) { m_flags[flag >> 3] = uint8_t(m_flags[flag >> 3] | (1u << (flag & 7))); }
    void ClearFlag(int flag) { m_flags[flag >> 3] = uint8_t(m_flags[flag >> 3] & ~(1u << (flag & 7))); }
    // The raw flag byte (0..2), as the host importers read it.
    uint8_t GetFlagByte(int index) const { return m_flags[index]; }

    // Per attribute: the value, the is-set test, the clear (flag only; the
    // value stays) and the setter (value and flag; returns the value).
#define LARKSPIRE_TEXT_ACCESSORS(Name, field, Type, index, paragraph)         \
    Type Get##Name() const { return field; }                                  \
    bool Is##Name##Set() const { return IsFlagSet(kFlag##Name); }             \
    void Clear##Name() { ClearFlag(kFlag##Name); }                            \
    Type Set##Name(Type value) {                                              \
        field = value;                                                        \
        SetFlag(kFlag##Name);                                                 \
        return field;                                                         \
    }
    LARKSPIRE_TEXT_ATTRIBUTES(LARKSPIRE_TEXT_ACCESSORS)
#undef LARKSPIRE_TEXT_ACCESSORS

    // Copies the value and sets the flag of every attribute set in source,
    // in flag order; a record applied to itself is unchanged.
    void ApplySetAttributes(const CTextStyle& source);
    void ApplySetAttributesTo(CTextStyle& target) const { target.ApplySetAttributes(*this); }
    // The values set here into a plain value record: one step of resolving
    // the effective style along a text.
    void CopySetValuesTo(CTextStyleValues& target) const;
    // Whether applying change would alter nothing: every attribute set in
    // change is set here with an equal value (a NaN equals nothing).
    bool IsUnchangedBy(const CTextStyle& change) const;
    using CTextStyleValues::IsEqual;
    // The values and, when asked, the 22 flags.
    bool IsEqual(const CTextStyle& other, bool compareFlags) const;

private:
    static constexpr uint8_t kSpareBits = 0xC0;  // byte 3 bits 6 and 7
    uint8_t m_flags[3] = {0, 0, 0};
};

// One accessor family per attribute, for the generic range walkers of the
// text element: Value, the flag, the paragraph level, Get, Set.
namespace UTextAttr {
#define LARKSPIRE_TEXT_DESCRIPTOR(Name, field, Type, index, paragraph)                           \
    struct Name {                                                                                \
        using Value = Type;                                                                      \
        static constexpr int kFlag = index;                                                      \
        static constexpr bool kParagraph = paragraph;                                            \
        static Value Get(const CTextStyleValues& values) { return values.field; }                \
        static void Set(CTextStyle& style, const Value& value) { style.Set##Name(value); }       \
    };
LARKSPIRE_TEXT_ATTRIBUTES(LARKSPIRE_TEXT_DESCRIPTOR)
#undef LARKSPIRE_TEXT_DESCRIPTOR

// Exact equality as styles compare: doubles as numbers, strings by identity.
inline bool SameValue(double a, double b) { return a == b; }
inline bool SameValue(const TRkPtr<CRkString>& a, const TRkPtr<CRkString>& b) { return a.Get() == b.Get(); }
template <typename T>
bool SameValue(const T& a, const T& b) {
    return a == b;
}
}  // namespace UTextAttr
