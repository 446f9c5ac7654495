#pragma once

#include <cstdint>

#include "document/look/style.h"
#include "document/path_attributes.h"
#include "framework/core/interned_string.h"
#include "text/text_style.h"

class CDbEffectVector;
class CDbElement;
class CDbImage;
class IDbPathLook;

// One saved style. Its path part mirrors a path-attributes record (stroke
// colour always opaque), its text part the text values a style keeps
// (kerning, baseline shift, paragraph spacing and the text colour are not
// kept). Previews are drawn on demand and dropped when the flags change.
class CDbStyle final : public CRkObject, public IDbStyle {
public:
    static constexpr int32_t kSmallSide = 33;
    static constexpr int32_t kLargeSide = 69;
    // Preview kinds: the small swatch, the alternative one, the large one.
    static constexpr int32_t kSmallPreview = 0;
    static constexpr int32_t kAltPreview = 1;
    static constexpr int32_t kLargePreview = 2;
    // The string the text sample shows.
    static constexpr uint32_t kSampleStringId = 10516;

    // attributes null keeps the constructor's path part; text null takes
    // the text defaults. The point size is truncated toward zero. A preview
    // of exactly 33 x 33 becomes the small one, 69 x 69 the large one, any
    // other is dropped. EOutOfMem.
    static TRkPtr<CDbStyle> Create(const CDbPathAttributes* attributes, const CTextStyleValues* text,
                                   TRkPtr<CDbEffectVector> effects, TRkPtr<CRkString> name, uint32_t pathFlags,
                                   uint32_t textFlags, TRkPtr<CDbImage> firstPreview,
                                   TRkPtr<CDbImage> secondPreview);

    // Each handle p of the record moves from the saved bounds S onto B:
    // ((p.x - S centre x) sx + B centre x, likewise y), sx = B width / S
    // width (1 when S has no width), sy alike.
    static void FitHandles(CDbPathAttributes& attributes, const FRect& savedBounds, const FRect& bounds);

    // IDbStyle.
    void GetPathAttributes(CDbPathAttributes& attributes) const override;
    TRkPtr<CDbEffectVector> GetEffects() const override;
    TRkPtr<CRkString> GetFontName() const override { return m_fontName; }
    int32_t GetPointSize() const override { return m_pointSize; }
    void GetStyleBits(bool& bold, bool& italic, bool& underline) const override;
    int32_t GetJustification() const override { return m_justification; }
    double GetHorizontalScale() const override { return m_horizontalScale; }
    double GetRangeKerning() const override { return m_rangeKerning; }
    void GetLeading(double& leading, int32_t& mode) const override;
    bool GetAutoKern() const override { return m_autoKern != 0; }
    void GetAntiAlias(bool& antiAliased, int32_t& mode) const override;
    void GetAntiAliasLevels(int32_t& level1, int32_t& level2, int32_t& oversampling) const override;
    TRkPtr<IDbStyle> Clone() override;
    void GetFlags(uint32_t& pathFlags, uint32_t& textFlags) const override;
    void SetFlags(uint32_t pathFlags, uint32_t textFlags) override;
    TRkPtr<CRkString> GetName() const override { return m_name; }
    void SetName(TRkPtr<CRkString> name) override { m_name = std::move(name); }
    TRkPtr<CDbImage> GetLargePreview() override;
    TRkPtr<CDbImage> GetSmallPreview() override;
    TRkPtr<CDbImage> GetAltPreview(bool greyFill) override;

    // The text values the style keeps over the defaults (point size whole).
    CTextStyleValues GetTextValues() const;
    // Draws the swatch of the kind and stores it in its slot: the sample (a
    // square path, or a text when text attributes are set) rendered,
    // trimmed, scaled to fit two pixels inside and centred on white.
    // EInternalError when the sample draws nothing; EOutOfMem.
    void DrawPreview(int32_t kind, bool greyFill);

    // The path attributes the sample paints with: the style's, completed
    // where its flags leave a part unset (black stroke, grey fill, the
    // pencil for a bare stroke colour, else the solid fill). Allocates the
    // looks (EOutOfMem).
    CDbPathAttributes SampleAttributes(bool greyFill) const;

private:
    CDbStyle() = default;
    TRkPtr<CDbElement> MakeSample(int32_t side, const CDbPathAttributes& attributes) const;

    TRkPtr<IDbPathLook> m_strokeLook;
    uint32_t m_strokeColor = 0xFF000000;
    TRkPtr<IDbPathLook> m_fillLook;
    uint32_t m_fillColor = 0xFF000000;
    TRkPtr<CDbTexture> m_strokeTexture;
    TRkPtr<CDbTexture> m_fillTexture;
    FPoint m_fillHandles[3] = {};
    FRect m_savedBounds = kEmptyFRect;
    uint32_t m_placement = 1;
    uint8_t m_pathFlag = 0;
    TRkPtr<CDbEffectVector> m_effects;
    TRkPtr<CRkString> m_fontName;
    int32_t m_pointSize = 0;
    uint8_t m_bold = 0;
    uint8_t m_italic = 0;
    uint8_t m_underline = 0;
    int32_t m_justification = 0;
    double m_horizontalScale = 1.0;
    double m_rangeKerning = 0.0;
    double m_leading = 1.0;
    int32_t m_leadingMode = 0;
    uint8_t m_autoKern = 1;
    uint8_t m_antiAliased = 1;
    int32_t m_antiAliasMode = 0;
    int32_t m_antiAliasLevel1 = 192;
    int32_t m_antiAliasLevel2 = 64;
    int32_t m_oversampling = 8;
    TRkPtr<CRkString> m_name;
    TRkPtr<CDbImage> m_largePreview;
    TRkPtr<CDbImage> m_smallPreview;
    TRkPtr<CDbImage> m_altPreview;
    uint32_t m_pathFlags = 0;
    uint32_t m_textFlags = 0;
};

namespace UDbStyle {

// Gives the element what the style sets: the flagged path attributes (fill
// handles refitted from the style's saved bounds to the element's) to an
// element with path attributes, a copy of the effects (text flag 8), and to
// a text element the flagged text attributes over the whole text. Parts the
// element has no room for are skipped. Throws what the element's setters
// throw (EOutOfMem).
void ApplyStyle(const IDbStyle& style, CDbElement& element);

}  // namespace UDbStyle
