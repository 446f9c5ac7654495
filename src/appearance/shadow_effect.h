#pragma once

#include <cstdint>

#include "document/look/base_look.h"
#include "document/look/effect_look.h"
#include "framework/core/guid.h"

// What the drop shadow and the inner shadow share: the parameters, their
// keys and defaults, the offset, the dictionary, interpolation, copies and
// the colour operations. Each kind answers its own class id and draws its
// own way. Pixels are straight 0xAARRGGBB.
//
// Stored values carry no limits, so they are held at use (never written
// back): the blur to 0 .. 1024 (what the mask blur does), the distance to
// -32000 .. 32000, the angle reduced modulo 360. Results for values inside
// those ranges are the plain formulas.
class CDbShadowBase : public CDbBaseLook, public IDbEffectLook {
public:
    static constexpr uint32_t kDefaultColor = 0xA5000000;
    static constexpr int32_t kDefaultBlur = 4;
    static constexpr int32_t kDefaultDistance = 7;
    static constexpr int32_t kDefaultAngle = 315;
    static constexpr int32_t kTypeKnockOut = 1;
    static constexpr int32_t kMaxBlur = 1024;
    static constexpr int32_t kMaxDistance = 32000;

    TRkPtr<CRkDict> GetParams() const override;
    void SetParams(const CRkDict* params) override;
    bool IsVisible() const override { return m_visible != 0; }
    // A dictionary of this kind ("EffectZelID" compared first) whose
    // "ShadowType" is present and equal to this type.
    bool MatchesParams(const CRkDict* params) const override;
    // Colour by LerpColor8, blur, distance and angle truncated from the
    // straight line (the angle as a plain number); visible and type stay.
    // Keys missing from other read as 0. Null other gives this effect.
    TRkPtr<IDbEffectLook> Interpolate(const CRkDict* other, double t) const override;

    // String 10150 for types 0 and 1, else 10587.
    TRkPtr<CRkString> GetDisplayName() const override;
    // Without flag bit 0, or without bit 3 under no matrix, the identity or a
    // translation: this effect. Otherwise a new one of the same kind with the
    // same names, blur and distance through TransformLength rounded half away
    // (their signs kept), and the angle through TransformAngle brought into
    // 0 .. 359.
    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override;
    bool ReplaceColor(uint32_t colour, const uint32_t* replacement) override;
    // False for apply false; else whether the colour is not web-safe.
    bool SnapColorsToWebSafe(bool apply) override;

    uint32_t GetColor() const { return m_color; }
    int32_t GetBlur() const { return m_blur; }
    int32_t GetDistance() const { return m_distance; }
    int32_t GetAngle() const { return m_angle; }
    int32_t GetType() const { return m_type; }
    int32_t GetOffsetX() const { return m_dx; }
    int32_t GetOffsetY() const { return m_dy; }

protected:
    CDbShadowBase(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName);

    virtual const RkGuid& GetShadowClassId() const = 0;
    // A new effect of this kind with the same names and the defaults.
    virtual TRkPtr<CDbShadowBase> CreateSibling() const = 0;
    // The same names and parameters; the kinds are compared by the callers.
    bool HasSameValues(const CDbShadowBase& other) const;
    int32_t GetBlurInUse() const;

private:
    void ResetToDefaults();
    void ComputeOffset();

    uint8_t m_visible = 1;
    uint32_t m_color = kDefaultColor;
    int32_t m_blur = kDefaultBlur;
    int32_t m_distance = kDefaultDistance;
    int32_t m_angle = kDefaultAngle;
    int32_t m_type = 0;
    int32_t m_dx = 4;
    int32_t m_dy = 4;
};

// The drop shadow: a blurred copy of the source's silhouette in one colour,
// moved by the offset, with the source drawn over it; a knock-out shadow
// (type 1) instead has the source's area cut out of the shadow.
class CDbShadowEffect final : public CDbShadowBase {
public:
    static constexpr RkGuid kClassId = {0xa7944db8, 0x6ce2, 0x11d1, {0x8c, 0x76, 0x00, 0x05, 0x02, 0x70, 0x18, 0x50}};

    // Named by strings 10150 (category) and 10588 (both names), flag 0, with
    // the parameters of the dictionary (the defaults for null). EOutOfMem.
    static TRkPtr<CDbShadowEffect> Create(const CRkDict* params);

    // The shadow and the source over the affected rectangle. EBadParam for a
    // source without pixels.
    TRkPtr<CDbImage> Apply(TRkPtr<CDbDatabase> context, const CDbImage& source,
                           CProgressIndicator* progress) const override;
    // {min(l, l + dx - blur), min(t, t + dy - blur), max(r, r + dx + blur),
    // max(b, b + dy + blur)}, saturated to 32 bits; in is read whole before
    // out is written, so both may be one rectangle.
    void GetAffectedRect(TRkPtr<CDbDatabase> context, const IRect& in, IRect& out) const override;
    // Only another drop shadow with the same names and parameters.
    bool IsEqual(const IDbLook* other) const override;

private:
    using CDbShadowBase::CDbShadowBase;

    const RkGuid& GetShadowClassId() const override { return kClassId; }
    TRkPtr<CDbShadowBase> CreateSibling() const override;
};

// The inner shadow: the complement of the blurred, moved silhouette painted
// over the element inside its own shape, as if light fell into a hole; a
// knock-out shadow (type 1) keeps only the shadow, inside the shape. The
// result always has the source's bounds.
class CDbInnerShadow final : public CDbShadowBase {
public:
    static constexpr RkGuid kClassId = {0x5600f702, 0x774c, 0x11d3, {0xba, 0xad, 0x00, 0x00, 0x86, 0x1f, 0x4d, 0x01}};

    // Named by strings 10150 (category) and 10591 (both names), flag 0, with
    // the parameters of the dictionary (the defaults for null). EOutOfMem.
    static TRkPtr<CDbInnerShadow> Create(const CRkDict* params);

    // EBadParam for a source without pixels.
    TRkPtr<CDbImage> Apply(TRkPtr<CDbDatabase> context, const CDbImage& source,
                           CProgressIndicator* progress) const override;
    // in, unchanged.
    void GetAffectedRect(TRkPtr<CDbDatabase> context, const IRect& in, IRect& out) const override;
    // Only another inner shadow with the same names and parameters.
    bool IsEqual(const IDbLook* other) const override;

private:
    using CDbShadowBase::CDbShadowBase;

    const RkGuid& GetShadowClassId() const override { return kClassId; }
    TRkPtr<CDbShadowBase> CreateSibling() const override;
};
