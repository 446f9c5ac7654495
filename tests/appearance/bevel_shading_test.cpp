#include "appearance/bevel_effect.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

#include "bevel_model.h"
#include "bevel_test_support.h"
#include "document/database.h"
#include "document/look/effect_keys.h"
#include "framework/containers/dict.h"
#include "framework/containers/progress.h"
#include "framework/core/errors.h"
#include "raster/compositing_tables.h"

namespace {

class BevelShading : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UCompositing::InitTables(); }
};

using Tweak = std::function<void(CRkDict&)>;

// The kind's creation defaults with the tweak applied.
TRkPtr<IDbEffectLook> MakeEffect(int32_t kind, const Tweak& tweak = {}) {
    TRkPtr<CRkDict> params = CreateBevelDefaultParams(kind);
    if (tweak)
        tweak(*params);
    TRkPtr<IDbEffectLook> effect = CDbInnerBevelEffect::Create(params.Get());
    return effect;
}

const CDbBevelEffect& AsBevel(const TRkPtr<IDbEffectLook>& e) { return dynamic_cast<const CDbBevelEffect&>(*e); }

// Every pixel of Apply against the model, and the bounds.
void ExpectMatchesModel(const TRkPtr<IDbEffectLook>& effect, const SBevelFixture& f) {
    IRect rect;
    const std::vector<uint32_t> want = UBevelModel::Draw(AsBevel(effect).GetParamValues(), f.pixels, f.bounds, rect);
    TRkPtr<CDbImage> got = effect->Apply(nullptr, *MakeBevelImage(f), nullptr);
    ASSERT_TRUE(got);
    const IRect b = got->GetPixelBounds();
    ASSERT_EQ(b.left, rect.left);
    ASSERT_EQ(b.top, rect.top);
    ASSERT_EQ(b.right, rect.right);
    ASSERT_EQ(b.bottom, rect.bottom);
    const std::vector<uint32_t> pixels = ReadBevelImage(*got);
    const int32_t w = rect.right - rect.left;
    ASSERT_EQ(pixels.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(pixels[i], want[i]) << "x " << rect.left + int32_t(i % w) << " y " << rect.top + int32_t(i / w);
}

void SetLong(CRkDict& d, EEffectKey key, int32_t v) { d.SetLong(EffectKeyObject(key), v); }
void SetColor(CRkDict& d, EEffectKey key, uint32_t v) { d.SetColor(EffectKeyObject(key), v); }

struct SCase {
    const char* why;
    int32_t kind;
    Tweak tweak;
};

const SCase kCases[] = {
    {"inner bevel", CDbBevelEffect::kInnerBevel, {}},
    {"outer bevel", CDbBevelEffect::kOuterBevel, {}},
    {"raised emboss", CDbBevelEffect::kRaisedEmboss, {}},
    {"inset emboss", CDbBevelEffect::kInsetEmboss, {}},
    {"glow", CDbBevelEffect::kGlow, {}},
    {"inner, pressed", 0, [](CRkDict& d) { SetLong(d, kKeyButtonState, 2); }},
    {"inner, hit", 0, [](CRkDict& d) { SetLong(d, kKeyButtonState, 1); }},
    {"outer, swapped", 1, [](CRkDict& d) { SetLong(d, kKeyButtonState, 3); SetLong(d, kKeyBevelWidth, 6); }},
    {"inner, slope 5, factor 4", 0, [](CRkDict& d) { SetLong(d, kKeySlopeType, 5); d.SetDouble(EffectKeyObject(kKeySlopeMultiplier), 4.0); }},
    {"inner, slope 6", 0, [](CRkDict& d) { SetLong(d, kKeySlopeType, 6); SetLong(d, kKeyAngleSoftness, 25); }},
    {"outer, slope 4, light 300", 1, [](CRkDict& d) { SetLong(d, kKeySlopeType, 4); SetLong(d, kKeyLightAngle, 300); }},
    {"outer, slope 3, faint plate", 1, [](CRkDict& d) { SetLong(d, kKeySlopeType, 3); SetColor(d, kKeyOuterBevelColor, 0x40DF0000); }},
    {"inner, slope 1, contrast 200", 0, [](CRkDict& d) { SetLong(d, kKeySlopeType, 1); SetLong(d, kKeyBevelContrast, 200); }},
    {"inner, slope 2, threshold 0.5", 0, [](CRkDict& d) { SetLong(d, kKeySlopeType, 2); d.SetDouble(EffectKeyObject(kKeyEdgeThreshold), 0.5); }},
    {"raised, face, wide", 2, [](CRkDict& d) { d.SetBool(EffectKeyObject(kKeyShowObject), false); SetLong(d, kKeyBevelWidth, 5); SetLong(d, kKeyMaskSoftness, 0); }},
    {"inset, face", 3, [](CRkDict& d) { d.SetBool(EffectKeyObject(kKeyShowObject), false); }},
    {"glow start 3, sharp", 4, [](CRkDict& d) { SetLong(d, kKeyGlowStartDistance, 3); SetLong(d, kKeyMaskSoftness, 0); }},
    {"glow wide, contrast 101", 4, [](CRkDict& d) { SetLong(d, kKeyGlowWidth, 50); SetLong(d, kKeyBevelContrast, 101); }},
    {"outer, reach past 60", 1, [](CRkDict& d) { SetLong(d, kKeyBevelWidth, 70); SetLong(d, kKeyAngleSoftness, 0); }},
};

TEST_F(BevelShading, SquareAndRingMatchTheModel) {
    const SBevelFixture shapes[] = {OpaqueSquare(40), Ring()};
    for (const SCase& c : kCases)
        for (int s = 0; s < 2; ++s) {
            SCOPED_TRACE(std::string(c.why) + (s == 0 ? " / square" : " / ring"));
            ExpectMatchesModel(MakeEffect(c.kind, c.tweak), shapes[s]);
        }
}

// The worked pixel of the inner bevel's defaults: offset (-1, -1), angle
// byte 159, so theta = 223.85, phi = -1.15, hi = 252, sh = 0, m1 =
// trunc(252 x 0.75) = 189.
TEST_F(BevelShading, HandWorkedMaskValues) {
    const TRkPtr<IDbEffectLook> inner = MakeEffect(0);
    uint8_t m1 = 0, m2 = 0;
    AsBevel(inner).GetBevelMaskValues(159 * 1.407843137254902, 1.0, 10, true, false, m1, m2);
    EXPECT_EQ(m1, 189);
    EXPECT_EQ(m2, 0);
    // Contrast 100, 101, 200, -50 with hi 255 (phi 0): 255, then held at 255
    // and 0 instead of wrapping to 1, 254 and 129.
    constexpr struct { int32_t contrast; uint8_t m1, glow; } kContrasts[] = {
        {100, 255, 255}, {101, 255, 255}, {200, 255, 255}, {-50, 0, 0}, {50, 127, 127}};
    for (const auto& c : kContrasts) {
        SCOPED_TRACE(c.contrast);
        const TRkPtr<IDbEffectLook> e = MakeEffect(0, [&](CRkDict& d) {
            SetLong(d, kKeyBevelContrast, c.contrast);
            SetLong(d, kKeyLightAngle, 0);
        });
        m1 = m2 = 0;
        AsBevel(e).GetBevelMaskValues(0.0, 1.0, 10, true, false, m1, m2);
        EXPECT_EQ(m1, c.m1);
        const TRkPtr<IDbEffectLook> g = MakeEffect(4, [&](CRkDict& d) { SetLong(d, kKeyBevelContrast, c.contrast); });
        m1 = 0;
        AsBevel(g).GetGlowMaskValues(0.0, 5, false, true, 0, m1, m2);
        EXPECT_EQ(m1, c.glow);
    }
    // SlopeMultiplier 4: |h| = 1/4, so m1 = trunc(255 x 0.25 x 0.75) = 47.
    const TRkPtr<IDbEffectLook> flat = MakeEffect(0, [](CRkDict& d) {
        d.SetDouble(EffectKeyObject(kKeySlopeMultiplier), 4.0);
        SetLong(d, kKeyLightAngle, 0);
    });
    AsBevel(flat).GetBevelMaskValues(0.0, 1.0, 10, true, false, m1, m2);
    EXPECT_EQ(m1, 47);
}

// t = 0.5 halves the inner bevel's masks and gives the outer plate half its
// own alpha: 127 for an opaque plate, 32 (not 229) for alpha 0x40.
TEST_F(BevelShading, FadingLastPixel) {
    const TRkPtr<IDbEffectLook> inner = MakeEffect(0, [](CRkDict& d) {
        SetColor(d, kKeyHiliteColor, 0xFFFFFFFF);
        SetLong(d, kKeyButtonState, 0);
    });
    // H alpha trunc(200 x 0.5) = 100 over an opaque black pixel: channel
    // (255 x 100 + 128 + ...) >> 8 = 100.
    EXPECT_EQ(AsBevel(inner).ComposeBevelPixel(200, 0, 0xFF000000, 0.5, true, false), 0xFF646464u);
    const TRkPtr<IDbEffectLook> outer = MakeEffect(1);
    EXPECT_EQ(AsBevel(outer).ComposeBevelPixel(0, 0, 0x00FFFFFF, 0.5, true, false) >> 24, 127u);
    const TRkPtr<IDbEffectLook> faint = MakeEffect(1, [](CRkDict& d) { SetColor(d, kKeyOuterBevelColor, 0x40DF0000); });
    EXPECT_EQ(AsBevel(faint).ComposeBevelPixel(0, 0, 0x00FFFFFF, 0.9, true, false) >> 24, 57u);
    EXPECT_EQ(AsBevel(faint).ComposeBevelPixel(0, 0, 0x00FFFFFF, 1.0, true, false) >> 24, 64u);
}

// The pixel colours of a glow round a 4 x 4 opaque square (at 0, 0), sharp.
std::vector<uint32_t> GlowOfSquare(int32_t start, int32_t width, IRect& rect) {
    const TRkPtr<IDbEffectLook> glow = MakeEffect(4, [&](CRkDict& d) {
        SetLong(d, kKeyGlowStartDistance, start);
        SetLong(d, kKeyGlowWidth, width);
        SetLong(d, kKeyMaskSoftness, 0);
        SetLong(d, kKeyBevelContrast, 100);
    });
    TRkPtr<CDbImage> got = glow->Apply(nullptr, *MakeBevelImage(OpaqueSquare(4, 0, 0)), nullptr);
    rect = got->GetPixelBounds();
    return ReadBevelImage(*got);
}

// Whole distances are whole: the map's 12 fraction bits are divided by
// 4096 exactly, so the pixel 3 px out is in a band starting at 3, the
// pixels beside the object in one starting at 1.
TEST_F(BevelShading, WholeDistancesAreExact) {
    IRect r;
    std::vector<uint32_t> px = GlowOfSquare(3, 2, r);
    const auto at = [&](int32_t x, int32_t y) { return px[size_t(y - r.top) * (r.right - r.left) + (x - r.left)]; };
    EXPECT_EQ(r.left, -5);
    EXPECT_EQ(at(-3, 1) >> 24, 255u) << "3 px out";
    EXPECT_EQ(at(-2, 1) >> 24, 0u) << "2 px out";
    EXPECT_EQ(at(-5, 1) >> 24, 255u) << "5 px out: d - 1 < 5";
    px = GlowOfSquare(1, 2, r);
    EXPECT_EQ(at(-1, 1) >> 24, 255u) << "beside";
    EXPECT_EQ(at(-1, -1) >> 24, 255u) << "diagonal";
    // A raised emboss of width 2 lights d = 2 but not d = 3 (h = 0 there).
    const TRkPtr<IDbEffectLook> raised = MakeEffect(2, [](CRkDict& d) {
        SetLong(d, kKeyMaskSoftness, 1);
        SetLong(d, kKeyAngleSoftness, 0);
        SetLong(d, kKeyLightAngle, 180);
    });
    uint8_t m1 = 0, m2 = 0;
    AsBevel(raised).GetEmbossMaskValues(0.0, 3.0, 3, true, false, m1, m2);
    EXPECT_EQ(m1, 0);
    EXPECT_EQ(m2, 0);
    AsBevel(raised).GetEmbossMaskValues(0.0, 2.0, 3, true, false, m1, m2);
    EXPECT_EQ(m2, 191);  // phi 180: sh = 255, x 0.75
}

TEST_F(BevelShading, StoredExtremesAreHeld) {
    const SBevelFixture one = OpaqueSquare(1, 0, 0);
    // A reach past 60 grows by 60; 2147483647 does not overflow.
    for (int32_t width : {70, INT_MAX}) {
        SCOPED_TRACE(width);
        const TRkPtr<IDbEffectLook> e = MakeEffect(1, [&](CRkDict& d) { SetLong(d, kKeyBevelWidth, width); });
        IRect out;
        e->GetAffectedRect(nullptr, one.bounds, out);
        EXPECT_EQ(out.left, -60);
        EXPECT_EQ(out.bottom, 61);
        TRkPtr<CDbImage> got = e->Apply(nullptr, *MakeBevelImage(one), nullptr);
        EXPECT_EQ(got->GetPixelBounds().right, 61);
    }
    // A negative reach gives the source unchanged.
    const SBevelFixture six = OpaqueSquare(6, 0, 0);
    for (int32_t width : {-2, -3, INT_MIN}) {
        SCOPED_TRACE(width);
        const TRkPtr<IDbEffectLook> e = MakeEffect(1, [&](CRkDict& d) { SetLong(d, kKeyBevelWidth, width); });
        TRkPtr<CDbImage> got = e->Apply(nullptr, *MakeBevelImage(six), nullptr);
        const IRect b = got->GetPixelBounds();
        EXPECT_EQ(b.left, 0);
        EXPECT_EQ(b.right, 6);
        EXPECT_EQ(ReadBevelImage(*got), six.pixels);
    }
    // LightAngle 2147483647 draws as 127, its value modulo 360.
    const SBevelFixture ring = Ring();
    const auto drawn = [&](int32_t angle) {
        const TRkPtr<IDbEffectLook> e = MakeEffect(0, [&](CRkDict& d) { SetLong(d, kKeyLightAngle, angle); });
        return ReadBevelImage(*e->Apply(nullptr, *MakeBevelImage(ring), nullptr));
    };
    EXPECT_EQ(drawn(INT_MAX), drawn(127));
    EXPECT_EQ(drawn(INT_MIN), drawn(INT_MIN % 360));
    // A kind outside 0 .. 4 draws nothing.
    const SBevelFixture three = OpaqueSquare(3, 0, 0);
    const TRkPtr<IDbEffectLook> nine = MakeEffect(0, [](CRkDict& d) { SetLong(d, kKeyBevelType, 9); });
    TRkPtr<CDbImage> got = nine->Apply(nullptr, *MakeBevelImage(three), nullptr);
    EXPECT_EQ(ReadBevelImage(*got), three.pixels);
    EXPECT_EQ(got->GetPixelBounds().right, 3);
}

TEST_F(BevelShading, TransparentSourceStaysTransparent) {
    const SBevelFixture empty{{0, 0, 5, 5}, std::vector<uint32_t>(25, 0x00FFFFFF)};
    for (int32_t kind = 0; kind <= 4; ++kind) {
        SCOPED_TRACE(kind);
        TRkPtr<CDbImage> got = MakeEffect(kind)->Apply(nullptr, *MakeBevelImage(empty), nullptr);
        for (uint32_t p : ReadBevelImage(*got))
            ASSERT_EQ(p >> 24, 0u);
    }
}

}  // namespace

namespace {

// Cancels at the n-th check.
class CCancelAt final : public CProgressIndicator {
public:
    explicit CCancelAt(int32_t n) : CProgressIndicator(false, 0, 100, 0), m_left(n) {}
    void CheckCancel() override {
        if (--m_left == 0)
            throw EUserCanceled();
    }
    int32_t m_left;
};

// A cancel between the stages, in a band and in each shading pass reaches
// the caller; with no cancel the checks change nothing.
TEST_F(BevelShading, CancelReachesTheCaller) {
    const SBevelFixture square = OpaqueSquare(8, 0, 0);
    const TRkPtr<IDbEffectLook> outer = MakeEffect(1, [](CRkDict& d) { SetLong(d, kKeyBevelWidth, 2); });
    CCancelAt never(-1);
    const std::vector<uint32_t> plain = ReadBevelImage(*outer->Apply(nullptr, *MakeBevelImage(square), nullptr));
    EXPECT_EQ(ReadBevelImage(*outer->Apply(nullptr, *MakeBevelImage(square), &never)), plain);
    // Three between the stages, the 14 map rows of each of the two bands,
    // and the 12 image rows of each shading pass.
    const int32_t checks = -1 - never.m_left;
    EXPECT_EQ(checks, 3 + 2 * 14 + 2 * 12);
    for (int32_t n : {1, 2, 20, 31, 32, 45, checks}) {
        CCancelAt cancel(n);
        EXPECT_THROW(outer->Apply(nullptr, *MakeBevelImage(square), &cancel), EUserCanceled) << n;
    }
}

}  // namespace
