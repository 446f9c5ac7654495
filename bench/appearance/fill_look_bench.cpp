// A solid fill of a 1000-vertex star into a 1024 x 1024 image through the
// fill look (coverage mask, then the stamp), beside cairo filling the same
// path in the same colour into an ARGB32 surface with its default
// anti-aliasing, single-threaded. Both start from a cleared target on every
// iteration. Amount 4 (16 sub-scanlines) is the quality closest to cairo's;
// 2 is the preference's default.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <vector>

#include "document/bitmap/image.h"
#include "document/look/path_look_factory.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "geometry/contour.h"
#include "geometry/contour_list.h"
#include "geometry/poly_drawer.h"
#include "raster/compositing_tables.h"

namespace {

// Compares two rasterisers on the same closed star, whose points both benchmarks take from
// StarPoints. One turns them into a contour list once and renders that repeatedly; the other
// traces the path again on each pass. Clearing the target lies inside both timed loops and so
// counts in both rows. The anti-aliasing amount travels through the live preferences, which are
// installed before the loop and removed after it.
constexpr int32_t kSide = 1024;
constexpr double kCentre = 512.0;
constexpr double kRadius = 480.0;
constexpr int kVertices = 1000;
constexpr uint32_t kColour = 0xFF3366CC;

std::vector<FPoint> StarPoints() {
    std::vector<FPoint> points;
    for (int i = 0; i < kVertices; ++i) {
        const double angle = 2.0 * M_PI * i / kVertices;
        // Tips lie at 480 and notches at 288. Neighbouring tips are only about 6 pixels apart (480
        // * 2 * pi / 500), so the spikes are thin and many pixels are partly covered.
        const double r = i % 2 == 0 ? kRadius : kRadius * 0.6;
        points.push_back({float(kCentre + r * std::cos(angle)), float(kCentre + r * std::sin(angle))});
    }
    return points;
}

void FillStarOurs(benchmark::State& state) {
    UCompositing::InitTables();
    TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
    prefs->SetLongByName(UPrefKeys::GetName(kPrefAntiAliasFillAmount), int32_t(state.range(0)));
    UPrefs::SetLivePrefs(prefs);
    // Follows SetLivePrefs both here and at the end, so that an amount kept from earlier
    // preferences does not outlive them.
    UPolyDrawer::ForgetAntiAliasAmount();
    const std::vector<FPoint> points = StarPoints();
    TRkPtr<CContour> contour = CContour::CreateSized(0);
    contour->MoveTo(points[0]);
    for (size_t i = 1; i < points.size(); ++i)
        contour->LineTo(points[i]);
    contour->SetClosed(true, true);
    TRkPtr<CContourList> star = CContourList::CreateWithStamp(nullptr);
    star->AppendContour(contour);
    const TRkPtr<IDbPathLook> solid = CDbFillPathLook::CreateSolid();
    const IRect bounds = {0, 0, kSide, kSide};
    TRkPtr<CDbImage> target = CDbImage::Create(bounds, 0);
    std::vector<uint32_t> clear(size_t(kSide) * kSide, 0);
    for (auto _ : state) {
        target->WritePixels(bounds, clear.data(), kSide * 4);
        solid->Render(*star, kColour, *target, nullptr, nullptr, nullptr, nullptr, 1, nullptr);
        benchmark::DoNotOptimize(target.Get());
    }
    UPrefs::SetLivePrefs(nullptr);
    UPolyDrawer::ForgetAntiAliasAmount();
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void FillStarCairo(benchmark::State& state) {
    const std::vector<FPoint> points = StarPoints();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    // The radius is a function of the angle, so the outline never crosses itself and even-odd
    // fills the same area as the winding rule would.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_source_rgba(cr, 0x33 / 255.0, 0x66 / 255.0, 0xCC / 255.0, 1.0);
    for (auto _ : state) {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        // The operator stays set on the context; left at CLEAR, the fill would erase instead of
        // paint.
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        // cairo_fill empties the current path, so it has to be traced again for each fill, and
        // that cost is part of this row.
        cairo_move_to(cr, points[0].x, points[0].y);
        for (size_t i = 1; i < points.size(); ++i)
            cairo_line_to(cr, points[i].x, points[i].y);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

}  // namespace

BENCHMARK(FillStarOurs)->Name("BM_SolidFillStar_Ours")->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(FillStarCairo)->Name("BM_SolidFillStar_Cairo")->Unit(benchmark::kMillisecond);
