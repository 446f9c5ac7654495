#pragma once

#include <cstdint>

#include "framework/core/object.h"

class CDbEffectVector;
class CDbImage;
class CRkString;
struct CDbPathAttributes;

// A saved style: path attributes, a selection of text attributes and a list
// of live effects, with two flag words saying which of them it sets. The
// document's style library holds these; the appearance layer implements them
// (CDbStyle) and draws their preview swatches on demand. Out results hand
// back one reference; nothing here throws but a preview drawing (EOutOfMem,
// EInternalError when the sample draws nothing).
class IDbStyle : public virtual IRkObject {
public:
    // The path part: looks and textures shared, the stroke colour opaque.
    virtual void GetPathAttributes(CDbPathAttributes& attributes) const = 0;
    virtual TRkPtr<CDbEffectVector> GetEffects() const = 0;
    virtual TRkPtr<CRkString> GetFontName() const = 0;
    virtual int32_t GetPointSize() const = 0;
    virtual void GetStyleBits(bool& bold, bool& italic, bool& underline) const = 0;
    virtual int32_t GetJustification() const = 0;
    virtual double GetHorizontalScale() const = 0;
    virtual double GetRangeKerning() const = 0;
    virtual void GetLeading(double& leading, int32_t& mode) const = 0;
    virtual bool GetAutoKern() const = 0;
    virtual void GetAntiAlias(bool& antiAliased, int32_t& mode) const = 0;
    virtual void GetAntiAliasLevels(int32_t& level1, int32_t& level2, int32_t& oversampling) const = 0;
    // A new style of the same parts, its small and large previews drawn
    // first when missing and copied; the alternative preview is not kept.
    virtual TRkPtr<IDbStyle> Clone() = 0;
    virtual void GetFlags(uint32_t& pathFlags, uint32_t& textFlags) const = 0;
    // Stores both words and drops every preview, even for the same values.
    virtual void SetFlags(uint32_t pathFlags, uint32_t textFlags) = 0;
    virtual TRkPtr<CRkString> GetName() const = 0;
    virtual void SetName(TRkPtr<CRkString> name) = 0;
    // The swatches, drawn when missing: 69 x 69, 33 x 33, and 33 x 33 of the
    // smaller sample (greyFill paints its fill grey).
    virtual TRkPtr<CDbImage> GetLargePreview() = 0;
    virtual TRkPtr<CDbImage> GetSmallPreview() = 0;
    virtual TRkPtr<CDbImage> GetAltPreview(bool greyFill) = 0;
};

namespace UDbStyle {

// The text flag word; the path flag word is the mask of CDbPathAttributes.
constexpr uint32_t kTextFontName = 0x01;
constexpr uint32_t kTextPointSize = 0x02;
constexpr uint32_t kTextStyleBits = 0x04;
constexpr uint32_t kTextEffects = 0x08;
// Justification, horizontal scale, range kerning, leading and its mode,
// auto-kern and the anti-alias settings.
constexpr uint32_t kTextOther = 0x10;
// The flags that make the sample a text.
constexpr uint32_t kTextAttributes = kTextFontName | kTextPointSize | kTextStyleBits | kTextOther;

// Both null: true; one null: false; the same object: true. Otherwise equal
// flag words, names (case-sensitive), path attributes, text fields and
// effect lists (their IsEqual). Previews take no part.
bool IsEqual(const IDbStyle* first, const IDbStyle* second);

}  // namespace UDbStyle
