#pragma once

#include <cstdint>

#include "document/look/base_look.h"
#include "document/look/effect_look.h"
#include "framework/core/guid.h"

class COutsetArray;
class CDbImage;

// The bevel family: one effect class drawing the kind its "BevelType" names
// (0 inner bevel, 1 outer bevel, 2 raised emboss, 3 inset emboss, 4 glow)
// from the edge distance map of the source. Pixels are straight 0xAARRGGBB.
//
// Stored values carry no limits, so they are held at use and never written
// back: the reach to 0 .. 60 (drawing and affected rectangle alike), the
// angle softness to 10, the light angle reduced modulo 360, every mask byte
// to 0 .. 255, the edge threshold to 0 .. 1. A kind outside 0 .. 4 draws
// nothing.
class CDbBevelEffect : public CDbBaseLook, public IDbEffectLook {
public:
    static constexpr RkGuid kClassId = {0x7fe61102, 0x6ce2, 0x11d1, {0x8c, 0x76, 0x00, 0x05, 0x02, 0x70, 0x18, 0x50}};
    enum EKind : int32_t { kInnerBevel = 0, kOuterBevel = 1, kRaisedEmboss = 2, kInsetEmboss = 3, kGlow = 4 };
    static constexpr int32_t kMaxReach = 60;
    static constexpr int32_t kMaxAngleSoftness = 10;

    // The 21 stored parameters, in declaration order, with their defaults.
    struct SParams {
        uint8_t visible = 1;
        int32_t type = kInnerBevel;
        int32_t contrast = 75;
        double edgeThreshold = 0.0;
        int32_t width = 10;
        int32_t lightDistance = 100;
        int32_t lightAngle = 135;
        int32_t angleSoftness = 25;
        uint32_t hiliteColor = 0xFFFFFFFF;
        uint32_t shadowColor = 0xFF000000;
        int32_t slopeType = 0;
        double slopeMultiplier = 1.0;
        uint32_t downBlendColor = 0x3F000000;
        uint32_t hitBlendColor = 0x3FFFFFFF;
        int32_t buttonState = 0;
        uint32_t outerBevelColor = 0xFFDF0000;
        uint32_t embossFaceColor = 0x00FFFFFF;
        uint8_t showObject = 0;
        int32_t maskSoftness = 0;
        int32_t glowStartDistance = 0;
        int32_t glowWidth = 0;
        bool operator==(const SParams&) const = default;
    };

    TRkPtr<CRkDict> GetParams() const override;
    void SetParams(const CRkDict* params) override;
    bool IsVisible() const override { return m_params.visible != 0; }
    // The family's dictionary with "BevelType", "SlopeType" and
    // "ButtonState" present and equal to this effect's.
    bool MatchesParams(const CRkDict* params) const override;
    // Colours by LerpColor8, threshold and slope factor on the straight line,
    // the integers truncated from it; kind, slope type, button state, visible
    // and show-object stay. Keys missing from other read as 0.
    TRkPtr<IDbEffectLook> Interpolate(const CRkDict* other, double t) const override;
    // The effect drawn onto a copy of the source over the affected rectangle.
    // EUserCanceled from the progress indicator; EOutOfMem.
    TRkPtr<CDbImage> Apply(TRkPtr<CDbDatabase> context, const CDbImage& source,
                           CProgressIndicator* progress) const override;
    // Outward kinds grow every side by the reach in use (0 .. 60); others
    // give in. in is read before out is written.
    void GetAffectedRect(TRkPtr<CDbDatabase> context, const IRect& in, IRect& out) const override;

    // String 10149 for kinds 0 .. 3, 10150 for 4, else 10587.
    TRkPtr<CRkString> GetDisplayName() const override;
    bool IsEqual(const IDbLook* other) const override;
    // Without flag bit 0, or without bit 3 under no matrix, the identity or
    // a translation: this effect. Otherwise a plain CDbBevelEffect with the
    // six lengths through TransformLength and the light angle turned.
    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override;
    // The outer bevel and glow colour only (kinds 1 and 4), alpha kept.
    bool ReplaceColor(uint32_t colour, const uint32_t* replacement) override;
    bool SnapColorsToWebSafe(bool apply) override;

    const SParams& GetParamValues() const { return m_params; }

    // The reach of the kind before the drawing's limit, in 64 bits so the
    // stored sums cannot wrap.
    int64_t GetReach() const;
    // The reach in use: GetReach held to 0 .. 60.
    int32_t GetReachInUse() const;
    bool GrowsOutward() const;
    bool UsesEdgeAngles() const;
    int32_t GetAngleSoftness() const;
    int32_t GetMaskBlur(int32_t softness) const;
    double GetSlopeHeight(double t) const;

    // The per-pixel steps of the shading, exposed for their tests. theta in
    // degrees, d in pixels.
    void GetBevelMaskValues(double theta, double d, int32_t reach, bool inRange, bool covered, uint8_t& m1,
                            uint8_t& m2) const;
    void GetEmbossMaskValues(double theta, double d, int32_t reach, bool inRange, bool covered, uint8_t& m1,
                             uint8_t& m2) const;
    void GetGlowMaskValues(double d, int32_t reach, bool inRange, bool covered, int32_t maskBlur, uint8_t& m1,
                           uint8_t& m2) const;
    uint32_t ComposeBevelPixel(uint8_t m1, uint8_t m2, uint32_t pixel, double t, bool inRange, bool covered) const;
    uint32_t ComposeEmbossPixel(uint8_t m1, uint8_t m2, uint32_t pixel, double t, bool inRange, bool covered) const;
    uint32_t ComposeGlowPixel(uint8_t m1, uint8_t m2, uint32_t pixel, double t, bool inRange, bool covered) const;
    // Both shading passes on the work image, in place.
    void ShadeImage(CDbImage& work, const COutsetArray& map, int32_t reach, int32_t maskBlur,
                    CProgressIndicator* progress) const;

protected:
    CDbBevelEffect(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName);

private:
    void Light(double theta, double h, bool embossShadow, uint8_t& m1, uint8_t& m2) const;

    SParams m_params;
};

// The kinds' identities; every operation is the family's, and what is drawn
// is always the stored "BevelType". Each Create builds the kind's creation
// defaults for a null dictionary, then SetParams. EOutOfMem.
class CDbInnerBevelEffect final : public CDbBevelEffect {
public:
    static TRkPtr<IDbEffectLook> Create(const CRkDict* params);
    CDbInnerBevelEffect(TRkPtr<CRkString> c, TRkPtr<CRkString> i, TRkPtr<CRkString> u);
};
class CDbOuterBevelEffect final : public CDbBevelEffect {
public:
    static TRkPtr<IDbEffectLook> Create(const CRkDict* params);
    CDbOuterBevelEffect(TRkPtr<CRkString> c, TRkPtr<CRkString> i, TRkPtr<CRkString> u);
};
class CDbGlowEffect final : public CDbBevelEffect {
public:
    static TRkPtr<IDbEffectLook> Create(const CRkDict* params);
    CDbGlowEffect(TRkPtr<CRkString> c, TRkPtr<CRkString> i, TRkPtr<CRkString> u);
};
// Raised (kind 2) and inset (kind 3) alike.
class CDbEmbossEffect final : public CDbBevelEffect {
public:
    static TRkPtr<IDbEffectLook> Create(const CRkDict* params, int32_t kind);
    CDbEmbossEffect(TRkPtr<CRkString> c, TRkPtr<CRkString> i, TRkPtr<CRkString> u);
};

// The creation dictionary of a kind (0 .. 4), as the creators build it.
TRkPtr<CRkDict> CreateBevelDefaultParams(int32_t kind);
