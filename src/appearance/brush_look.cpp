#include "document/look/brush_look.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "document/look/base_look.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/core/key_table.h"
#include "framework/geometry/math_utils.h"
#include "framework/geometry/matrix.h"
#include "geometry/contour_list.h"
#include "raster/mask.h"

namespace {

enum EBrushKey {
    kKeyPencil, kKeyUnnatural, kKeyRandom, kKeyBasic, kKeyOnePixel, kKeyOnePixelAntiAliased, kKeySoftRounded,
    kBrushKeyCount
};
constexpr const char16_t* kBrushKeyNames[kBrushKeyCount] = {
    u"bc_Pencil", u"bc_Unnatural", u"bc_Random", u"bc_Basic", u"bn_1-Pixel", u"bn_1-Pixel Anti-Aliased",
    u"bn_Soft Rounded"};

const TRkKeyTable<kBrushKeyCount>& BrushKeys() {
    static const TRkKeyTable<kBrushKeyCount> table(kBrushKeyNames);
    return table;
}

[[maybe_unused]] const TRkKeyTable<kBrushKeyCount>& sBrushKeysAtLoad = BrushKeys();

TRkPtr<CRkString> BrushKey(EBrushKey key) {
    return TRkPtr<CRkString>(const_cast<CRkString*>(BrushKeys().Get(size_t(key))));
}

// Stroking along a path (placing stamps, measuring, live strokes) comes with
// the brush stroker; until then these operations refuse rather than paint
// nothing and answer success.
[[noreturn]] void ThrowStrokingMissing() { throw EInternalError(); }

constexpr uint32_t kPlaceInside = 0;

// A length through the matrix, rounded half away and kept a legal diameter:
// a tiny scale must not make a tip without size.
uint16_t TransformDiameter(const CMatrix3x3& matrix, uint16_t diameter) {
    const double length = UMath::RoundHalfAway(matrix.TransformLength(double(diameter)));
    if (!(length >= 1.0))
        return 1;
    return length >= 65535.0 ? uint16_t(65535) : uint16_t(length);
}

// The direction through the matrix in whole degrees, brought into 0 .. 359.
uint16_t TransformAngle(const CMatrix3x3& matrix, uint16_t angle) {
    const double turned = UMath::RoundHalfAway(matrix.TransformAngle(double(angle)));
    if (!std::isfinite(turned))
        return angle;
    double reduced = std::fmod(turned, 360.0);
    if (reduced < 0.0)
        reduced += 360.0;
    return uint16_t(reduced);
}

class CBrushLookBody final : public CDbBaseLook, public CDbBrushPathLook {
public:
    CBrushLookBody(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName,
                   uint8_t flag, const CDbBrushParms& parms)
        : CDbBaseLook(std::move(category), std::move(internalName), std::move(userName), flag), m_parms(parms) {
        m_parms.MakeUsable();
    }

    const CDbBrushParms& GetParms() const override { return m_parms; }
    void GetBrushParms(CDbBrushParms& parms) const override { parms = m_parms; }

    bool IsEqual(const IDbLook* other) const override {
        const auto* brush = dynamic_cast<const CDbBrushPathLook*>(other);
        if (brush == nullptr)
            return false;
        if (brush == this)
            return true;
        return GetCategory().Get() == other->GetCategory().Get() &&
               GetInternalName().Get() == other->GetInternalName().Get() &&
               GetUserName().Get() == other->GetUserName().Get() && m_parms.IsEqual(brush->GetParms());
    }

    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override {
        const bool changes = matrix != nullptr && !matrix->IsIdentity() && !matrix->IsTranslation();
        if ((flags & UDbLook::kCloneCopy) == 0 || ((flags & UDbLook::kCloneAlways) == 0 && !changes))
            return TRkPtr<IDbLook>(const_cast<CBrushLookBody*>(this));
        CDbBrushParms parms = m_parms;
        if (matrix != nullptr) {
            parms.tip.diameter = TransformDiameter(*matrix, parms.tip.diameter);
            // An angle that follows the pen is turned per stamp, not here.
            if (parms.sensitivities[CDbBrushParms::kAngle].presentMask == 0)
                parms.tip.angle = TransformAngle(*matrix, parms.tip.angle);
        }
        return RkAdopt(new (std::nothrow) CBrushLookBody(GetCategory(), GetInternalName(), GetUserName(),
                                                         IsNameLocked() ? 1 : 0, parms));
    }

    // A brush holds no colour.
    bool ReplaceColor(uint32_t, const uint32_t*) override { return false; }
    bool SnapColorsToWebSafe(bool) override { return false; }

    bool HasTimeFlow() const override { return m_parms.timeFlow != 0; }
    bool IsAntiAliased() const override { return m_parms.pixelStepping == 0 || m_parms.antiAliased != 0; }
    bool NeedsFullRender() const override { return m_parms.edgeEffect != 0; }
    bool IsFill() const override { return false; }
    void FillImage(TRkPtr<CDbMask>, IDbPathFillShape*, uint32_t, CDbImage&, const CDbTexture*, const FPoint*, FRect*,
                   const FRect*, uint32_t) override {}
    // No stroke state is kept between calls yet.
    void ClearCache() override {}
    double GetOutset() const override {
        float width = 0.0f;
        float height = 0.0f;
        m_parms.tip.GetExtent(width, height);
        return double(int32_t(std::max(width, height))) / 2.0;
    }

    void Composite(CDbImage&, CDbMask*, CDbImage&, const FRect&) override { ThrowStrokingMissing(); }
    void Render(const CContourList&, uint32_t, CDbImage&, const CDbTexture*, const FPoint*, FRect*, const FRect*,
                uint32_t, CProgressIndicator*) override {
        ThrowStrokingMissing();
    }
    bool BeginLiveStroke(const CContourList&, uint32_t) override { ThrowStrokingMissing(); }
    void DrawLiveSegment(const CContourList&, CDbImage&, const CDbTexture*, const FPoint&, FRect&) override {
        ThrowStrokingMissing();
    }
    void DrawLivePoint(const CContourList&, uint32_t, CDbImage&, const CDbTexture*, const FPoint&, FRect&) override {
        ThrowStrokingMissing();
    }
    // A stroke inside the path paints within the path's own bounds; the
    // other placements walk the dabs.
    void GetPaintBounds(const CContourList& contours, FRect& rect, uint32_t placement) override {
        if (placement != kPlaceInside)
            ThrowStrokingMissing();
        contours.GetBounds(nullptr, rect);
    }
    void GetControlBounds(const CContour&, FRect&, int32_t, int32_t, uint32_t) override { ThrowStrokingMissing(); }
    void GrowRectByOutset(FRect&, uint32_t) override { ThrowStrokingMissing(); }
    bool CoversAnyPixel(const CContourList&, const FRect&, uint32_t) override { ThrowStrokingMissing(); }

private:
    CDbBrushParms m_parms;
};

}  // namespace

TRkPtr<CDbBrushPathLook> CDbBrushPathLook::Create(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName,
                                                  TRkPtr<CRkString> userName, const CDbBrushParms& parms,
                                                  uint8_t flag) {
    return RkAdopt(new (std::nothrow)
                       CBrushLookBody(std::move(category), std::move(internalName), std::move(userName), flag, parms));
}

TRkPtr<CDbBrushPathLook> CDbBrushPathLook::CreatePencil(const CDbBrushParms* parms, bool antiAliased) {
    CDbBrushParms pencil;
    if (parms != nullptr) {
        pencil = *parms;
    } else {
        pencil.SetDefaults();
        pencil.antiAliased = antiAliased ? 1 : 0;
        pencil.pixelStepping = 1;
        if (!antiAliased)
            pencil.buildUp = 0;
    }
    return Create(BrushKey(kKeyPencil), BrushKey(antiAliased ? kKeyOnePixelAntiAliased : kKeyOnePixel), nullptr,
                  pencil, 1);
}

TRkPtr<CDbBrushPathLook> CDbBrushPathLook::CreateSoftRounded(const CDbBrushParms* parms) {
    CDbBrushParms soft;
    if (parms != nullptr)
        soft = *parms;
    else
        soft.SetSoftRoundedDefaults();
    return Create(BrushKey(kKeyBasic), BrushKey(kKeySoftRounded), nullptr, soft, 1);
}
