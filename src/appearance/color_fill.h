#pragma once

#include <cstdint>

#include "document/look/base_look.h"
#include "document/look/effect_look.h"
#include "framework/core/guid.h"

class CRkString;

// The colour fill: one colour blended over every pixel of the element in a
// blend mode at an opacity, the element's alpha (its shape) kept exactly.
// The colour's own alpha is not drawn: the opacity takes its place. Pixels
// are straight 0xAARRGGBB.
class CDbColorFill final : public CDbBaseLook, public IDbEffectLook {
public:
    static constexpr RkGuid kClassId = {0xdd54adc0, 0xa279, 0x11d3, {0xb9, 0x2a, 0x00, 0x05, 0x02, 0xf3, 0xfd, 0xbe}};

    struct SParams {
        uint8_t visible = 1;
        uint32_t color = 0xFFFF0000;
        int32_t opacity = 100;  // percent
        uint8_t blendMode = 0;  // the stored long's low byte
        bool operator==(const SParams&) const = default;
    };

    // Named by strings 10946 (category) and 11185 (both names), flag 0, with
    // the parameters of the dictionary (the defaults for null). EOutOfMem.
    static TRkPtr<CDbColorFill> Create(const CRkDict* params);

    TRkPtr<CRkDict> GetParams() const override;
    void SetParams(const CRkDict* params) override;
    bool IsVisible() const override { return m_params.visible != 0; }
    // A colour fill dictionary whose "Blendmode" is present and equal to the
    // blend mode (the byte as an unsigned number, so a stored value above
    // 255 never matches); colour and opacity take no part.
    bool MatchesParams(const CRkDict* params) const override;
    // Colour by LerpColor8, opacity truncated from the straight line;
    // visible and blend mode stay. Keys missing from other read as 0.
    TRkPtr<IDbEffectLook> Interpolate(const CRkDict* other, double t) const override;
    // A copy of the source with every pixel given the colour at the opacity
    // byte through the blend mode, alpha kept.
    TRkPtr<CDbImage> Apply(TRkPtr<CDbDatabase> context, const CDbImage& source,
                           CProgressIndicator* progress) const override;
    // in, unchanged.
    void GetAffectedRect(TRkPtr<CDbDatabase> context, const IRect& in, IRect& out) const override;

    // String 10946.
    TRkPtr<CRkString> GetDisplayName() const override;
    bool IsEqual(const IDbLook* other) const override;
    // Without flag bit 0, or without bit 3 under no matrix, the identity or a
    // translation: this effect; otherwise a new one with the same names and
    // parameters (nothing of it depends on geometry).
    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override;
    bool ReplaceColor(uint32_t colour, const uint32_t* replacement) override;
    // False for apply false; else whether the colour is not web-safe.
    bool SnapColorsToWebSafe(bool apply) override;

    const SParams& GetParamValues() const { return m_params; }
    // The opacity held to 0 .. 100, as a byte: opacity x 255 / 100 truncated
    // (100 gives 255, 50 gives 127).
    uint8_t GetOpacityByte() const;

    // The keys of its dictionary besides the common two.
    static const CRkString* ColorKey();
    static const CRkString* OpacityKey();
    static const CRkString* BlendModeKey();

private:
    CDbColorFill(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName);

    SParams m_params;
};
