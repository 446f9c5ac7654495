// An element carrying a drop shadow in its effect list, drawn through the
// render pipeline onto white.
#include <gtest/gtest.h>

#include "appearance/shadow_effect.h"
#include "appearance/shadow_model.h"
#include "document/bitmap/image.h"
#include "document/database.h"
#include "document/look/effect_keys.h"
#include "document/look/effect_vector.h"
#include "document/render/render_params.h"
#include "document/render_fakes.h"
#include "framework/containers/dict.h"
#include "framework/geometry/geometry.h"
#include "raster/blend_pixel_evaluator.h"
#include "raster/compositing_tables.h"

namespace {

// The compositing tables are filled once for the suite, before its first test draws anything.
class ShadowRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UCompositing::InitTables(); }
};

TEST_F(ShadowRender, TheShadowLiesUnderTheElementAndGoesWithEffectsOff) {
    constexpr uint32_t kSquare = 0xFF2060A0;
    TRkPtr<CRkDict> params = CRkDict::Create();
    params->SetColor(EffectKeyObject(kKeyShadowColor), 0x7F000000);
    params->SetLong(EffectKeyObject(kKeyShadowDistance), 5);
    UShadowModel::Input model;
    model.bounds = {0, 0, 10, 10};
    model.pixels.assign(100, kSquare);
    model.colour = 0x7F000000;
    // The parameters set no direction, so a move of 3 on both axes for a distance of 5 rests on
    // the effect's own default.
    model.dx = model.dy = 3;
    // Without blur the model's bounds are 0 to 13 on both axes; with 4 the shadow plane reaches
    // from -1 to 17.
    for (int32_t blur : {0, 4}) {
        SCOPED_TRACE(blur);
        params->SetLong(EffectKeyObject(kKeyShadowBlur), blur);
        model.blur = blur;
        const UShadowModel::Output shadow = UShadowModel::Evaluate(model);

        TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 10, 10}, kSquare);
        TRkPtr<CDbEffectVector> effects = CDbEffectVector::Create(nullptr, nullptr, nullptr, 0);
        effects->Append(CDbShadowEffect::Create(params.Get()));
        element->SetEffects(effects, false);
        FRect bounds;
        element->GetBounds(CDbElement::kEffectBounds, bounds);
        IRect area;
        UGeom::FloatRectToIntRect(area, bounds);
        EXPECT_EQ(area.left, shadow.bounds.left);
        EXPECT_EQ(area.bottom, shadow.bounds.bottom);

        // Wider than the larger shadow, so the background around it is compared too; there the
        // model's At answers transparent white.
        const IRect canvas{-6, -6, 24, 24};
        for (bool enabled : {true, false}) {
            SCOPED_TRACE(enabled);
            element->EffectsEnabled() = enabled;
            // Both passes share one element, so an image kept from the first must not be reused
            // once the effects are switched off.
            element->SetCachedImage(nullptr, 0);
            TRkPtr<CDbImage> target = CDbImage::Create(canvas, 0xFFFFFFFF);
            CRenderParams render = MakeParams(target, canvas);
            element->Render(render);
            for (int32_t y = canvas.top; y < canvas.bottom; ++y)
                for (int32_t x = canvas.left; x < canvas.right; ++x) {
                    const bool inside = x >= 0 && x < 10 && y >= 0 && y < 10;
                    uint32_t want = inside ? kSquare : 0xFFFFFFFF;
                    if (enabled) {
                        // The model's result already holds shadow and square together, so one more
                        // blend onto the white target gives the wanted pixel. The later check at
                        // (12, 12) takes the last pixel of the unblurred shadow, which covers 3 to
                        // 12 and so lies clear of the square.
                        UBlendModel::PixelCase c;
                        c.source = shadow.At(x, y);
                        c.destination = 0xFFFFFFFF;
                        want = UBlendModel::Evaluate(c);
                    }
                    ASSERT_EQ(target->GetPixel(x, y), want) << x << "," << y;
                }
            // The shadow shows past the square only with effects on.
            EXPECT_EQ(target->GetPixel(12, 12) != 0xFFFFFFFFu, enabled);
        }
    }
}

}  // namespace
