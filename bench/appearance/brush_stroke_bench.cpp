// A 10,000-pixel straight stroke of a 30-pixel soft rounded brush (a dab
// every pixel, anti-aliased, building up) into a 10,040 x 40 image through
// the brush look, beside pixman compositing the same 31 x 31 tip mask in the
// same colour at the same 10,000 positions into an ARGB32 image with
// PIXMAN_OP_OVER, single-threaded. Both start from a cleared target on every
// iteration; items are dabs.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <vector>

#include "appearance/brush_mask_factory.h"
#include "appearance/brush_tip.h"
#include "document/bitmap/image.h"
#include "document/look/brush_look.h"
#include "framework/core/interned_string.h"
#include "geometry/contour_list.h"
#include "raster/compositing_tables.h"
#include "raster/mask.h"

namespace {

constexpr int32_t kLength = 10000;
constexpr int32_t kDiameter = 30;
constexpr int32_t kWidth = kLength + 40;
constexpr int32_t kHeight = 40;
constexpr float kTop = 20.0f;
constexpr uint32_t kColour = 0xFF3366CC;

CDbBrushParms SoftBrush() {
    CDbBrushParms parms;
    parms.SetSoftRoundedDefaults();
    parms.tip.diameter = kDiameter;
    return parms;
}

void BM_BrushStroke_Ours(benchmark::State& state) {
    UCompositing::InitTables();
    const TRkPtr<CDbBrushPathLook> brush = CDbBrushPathLook::Create(nullptr, nullptr, nullptr, SoftBrush(), 0);
    const uint32_t stamp = 1;
    const TRkPtr<CContourList> line = CContourList::CreateWithStamp(&stamp);
    line->MoveTo({20.0f, kTop});
    line->LineTo({20.0f + kLength, kTop});
    const IRect bounds = {0, 0, kWidth, kHeight};
    const TRkPtr<CDbImage> target = CDbImage::Create(bounds, 0);
    std::vector<uint32_t> clear(size_t(kWidth) * kHeight, 0);
    for (auto _ : state) {
        target->WritePixels(bounds, clear.data(), kWidth * 4);
        brush->Render(*line, kColour, *target, nullptr, nullptr, nullptr, nullptr, 1, nullptr);
        benchmark::DoNotOptimize(target.Get());
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

void BM_BrushStroke_Pixman(benchmark::State& state) {
    // The same tip mask the brush stamps, as an a8 image.
    CDbBrushMaskRuntimeParms key;
    key.tip = SoftBrush().tip;
    const TRkPtr<CDbMask> tip = CDbBrushMaskFactory::Get()->GetMask(key)->GetImage();
    const IRect& tipBounds = tip->GetBounds();
    const int32_t side = tipBounds.right - tipBounds.left;
    const int32_t stride = (side + 3) & ~3;
    std::vector<uint8_t> tipBytes(size_t(stride) * side, 0);
    tip->GetValues(tipBounds, tipBytes.data(), uint32_t(stride));
    pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, side, side,
                                                    reinterpret_cast<uint32_t*>(tipBytes.data()), stride);
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, 0);
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, pixels.data(), kWidth * 4);
    const pixman_color_t colour = {0x3333, 0x6666, 0xCCCC, 0xFFFF};
    pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
    const int32_t top = int32_t(kTop) - kDiameter / 2;
    for (auto _ : state) {
        std::memset(pixels.data(), 0, pixels.size() * 4);
        for (int32_t i = 0; i < kLength; ++i)
            pixman_image_composite32(PIXMAN_OP_OVER, solid, mask, target, 0, 0, 0, 0, 20 + i - kDiameter / 2, top,
                                     side, side);
        benchmark::DoNotOptimize(pixels.data());
    }
    pixman_image_unref(solid);
    pixman_image_unref(target);
    pixman_image_unref(mask);
    state.SetItemsProcessed(state.iterations() * kLength);
}

}  // namespace

BENCHMARK(BM_BrushStroke_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrushStroke_Pixman)->Unit(benchmark::kMillisecond);
