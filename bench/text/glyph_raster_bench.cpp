// Rasterising 10,000 glyphs of DejaVu Sans into the text raster surface
// (mode 0, 4 x 4 oversampling, 12-unit text), beside FreeType rendering the
// same glyphs alone: unhinted 1-bit glyphs at the oversampled em 48 (the
// work the surface hands FreeType), and grey glyphs at the em 12 (what a
// caller rendering anti-aliased text with FreeType directly would do).

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <random>
#include <vector>

#include "document/text/text_raster_surface.h"
#include "raster/mask.h"
#include "support/freetype_oracle.h"

namespace {

constexpr int kGlyphs = 10000;
constexpr int kPerLine = 100;
constexpr double kSize = 12.0;
constexpr int kFactor = 4;

struct Glyph {
    char16_t code;
    float x, y;
};

const std::vector<Glyph>& Glyphs() {
    static const std::vector<Glyph> glyphs = [] {
        std::vector<Glyph> made;
        std::mt19937 random(10000);
        std::uniform_int_distribution<int> printable(0x21, 0x7E);
        for (int i = 0; i < kGlyphs; ++i)
            made.push_back({char16_t(printable(random)), float(2 + (i % kPerLine) * 9), float(14 + (i / kPerLine) * 15)});
        return made;
    }();
    return glyphs;
}

constexpr int32_t kWidth = 2 + kPerLine * 9 + 10;
constexpr int32_t kHeight = 14 + (kGlyphs / kPerLine) * 15;

void BM_RasterizeGlyphs_Ours(benchmark::State& state) {
    const TRkPtr<CRkString> face = CRkString::FromText(u"DejaVu Sans");
    CTextRasterSurface surface;
    surface.Setup(true, CTextRasterSurface::kModeLinear, {0, 0}, kWidth, kHeight, kFactor, 0, 0);
    // Finding the face (fontconfig's first scan) stays outside the timing.
    surface.DrawChar(face.Get(), 0, u'A', kSize, 0, 0, 1.0, false);
    for (auto _ : state) {
        for (const Glyph& glyph : Glyphs())
            surface.DrawChar(face.Get(), 0, glyph.code, kSize, glyph.x, glyph.y, 1.0, false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}

void RenderWithFreeType(benchmark::State& state, int em, FT_Render_Mode mode) {
    freetype_oracle::Face face(freetype_oracle::DejaVuSans(), em);
    if (!face.ok) {
        state.SkipWithError("DejaVu Sans not found");
        return;
    }
    for (auto _ : state) {
        for (const Glyph& glyph : Glyphs()) {
            FT_Load_Char(face.face, glyph.code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
            FT_Render_Glyph(face.face->glyph, mode);
            benchmark::DoNotOptimize(face.face->glyph->bitmap.buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}

void BM_RasterizeGlyphs_FreeTypeMono(benchmark::State& state) {
    RenderWithFreeType(state, int(kSize) * kFactor, FT_RENDER_MODE_MONO);
}

// The surface drawn and reduced to its coverage mask, beside FreeType's grey
// rendering at the text's own size.
void BM_RasterizeAndMask_Ours(benchmark::State& state) {
    const TRkPtr<CRkString> face = CRkString::FromText(u"DejaVu Sans");
    CTextRasterSurface surface;
    surface.Setup(true, CTextRasterSurface::kModeLinear, {0, 0}, kWidth, kHeight, kFactor, 0, 0);
    // Finding the face (fontconfig's first scan) stays outside the timing.
    surface.DrawChar(face.Get(), 0, u'A', kSize, 0, 0, 1.0, false);
    for (auto _ : state) {
        for (const Glyph& glyph : Glyphs())
            surface.DrawChar(face.Get(), 0, glyph.code, kSize, glyph.x, glyph.y, 1.0, false);
        TRkPtr<CDbMask> mask = surface.MakeMask();
        benchmark::DoNotOptimize(mask.Get());
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}

void BM_RasterizeAndMask_FreeTypeGrey(benchmark::State& state) {
    RenderWithFreeType(state, int(kSize), FT_RENDER_MODE_NORMAL);
}

BENCHMARK(BM_RasterizeGlyphs_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterizeGlyphs_FreeTypeMono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterizeAndMask_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterizeAndMask_FreeTypeGrey)->Unit(benchmark::kMillisecond);

}  // namespace
