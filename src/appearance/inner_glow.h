#pragma once

#include <cstdint>

#include "document/look/base_look.h"
#include "document/look/effect_look.h"
#include "framework/core/guid.h"

// The inner glow: a soft band of colour inside an object along its edge,
// built from the object's alpha by the selection operations of the mask
// (contract, border, blur) and filled through the result. With a start
// distance of 0 the glow runs from the edge inward and fades out about the
// width in; otherwise it is a band of about the width centred start +
// width / 2 inside the edge. Pixels are straight 0xAARRGGBB.
class CDbInnerGlow final : public CDbBaseLook, public IDbEffectLook {
public:
    static constexpr RkGuid kClassId = {0x2ba87123, 0x8220, 0x11d3, {0xba, 0xad, 0x00, 0x00, 0x86, 0x1f, 0x4d, 0x01}};
    static constexpr int32_t kMinGlowWidth = 2;

    // The six stored parameters, in declaration order, with their defaults.
    struct SParams {
        uint8_t visible = 1;
        uint32_t color = 0xFF000000;  // its alpha is not drawn
        int32_t maskSoftness = 4;     // blur radius of the glow mask
        int32_t glowWidth = 4;
        int32_t glowStartDistance = 0;
        int32_t contrast = 65;        // opacity of the glow, percent
        bool operator==(const SParams&) const = default;
    };

    // Named by strings 10150 (category) and 10853 (both names), flag 0, with
    // the parameters of the dictionary (the defaults for null). EOutOfMem.
    static TRkPtr<CDbInnerGlow> Create(const CRkDict* params);

    TRkPtr<CRkDict> GetParams() const override;
    // A "GlowWidth" read below 2 is stored as 2.
    void SetParams(const CRkDict* params) override;
    bool IsVisible() const override { return m_params.visible != 0; }
    // The inner glow's class id; nothing else is compared.
    bool MatchesParams(const CRkDict* params) const override;
    // Colour by LerpColor8, the four integers truncated from the straight
    // line; visible stays. Keys missing from other read as 0.
    TRkPtr<IDbEffectLook> Interpolate(const CRkDict* other, double t) const override;
    // The glow over a copy of the source; the source's bounds. The tolerance
    // of the selection steps is the live "SelectionAdjustTolerance". EBadParam
    // for a source without pixels.
    TRkPtr<CDbImage> Apply(TRkPtr<CDbDatabase> context, const CDbImage& source,
                           CProgressIndicator* progress) const override;
    // in, unchanged.
    void GetAffectedRect(TRkPtr<CDbDatabase> context, const IRect& in, IRect& out) const override;

    // String 10150.
    TRkPtr<CRkString> GetDisplayName() const override;
    bool IsEqual(const IDbLook* other) const override;
    // Without flag bit 0, or without bit 3 under no matrix, the identity or a
    // translation: this effect. Otherwise a new one with the same names and
    // the three lengths through TransformLength, rounded half away.
    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override;
    bool ReplaceColor(uint32_t colour, const uint32_t* replacement) override;
    // False for apply false; else whether the colour is not web-safe.
    bool SnapColorsToWebSafe(bool apply) override;

    const SParams& GetParamValues() const { return m_params; }
    // The glow colour as drawn: the colour's RGB under the contrast, held to
    // 0 .. 100, as alpha contrast x 255 / 100 (100 gives 255, 65 gives 165).
    uint32_t GetGlowColor() const;

private:
    CDbInnerGlow(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName);

    SParams m_params;
};
