#include "geometry/poly_drawer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "contour_test_support.h"
#include "framework/geometry/geometry.h"
#include "geometry/contour_list.h"
#include "poly_drawer_cairo.h"
#include "raster/mask.h"

namespace {

using UCairoFill::Polygon;

TRkPtr<CContourPtArray> ArrayOf(const Polygon& polygon) {
    TRkPtr<CContourPtArray> array = CContourPtArray::Create(nullptr);
    for (const FPoint& point : polygon)
        array->Append(point);
    return array;
}

Polygon Rectangle(float left, float top, float right, float bottom) {
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

std::vector<uint8_t> Fill(const Polygon& polygon, const IRect& rect, int32_t shift) {
    TRkPtr<CDbMask> mask = CDbMask::Create(rect, 0);
    UPolyDrawer::DrawIntoMaskWithShift(*ArrayOf(polygon), *mask, shift);
    std::vector<uint8_t> bytes(size_t(rect.right - rect.left) * size_t(rect.bottom - rect.top));
    mask->GetValues(rect, bytes.data(), uint32_t(rect.right - rect.left));
    return bytes;
}

int64_t Sum(const std::vector<uint8_t>& bytes) {
    int64_t sum = 0;
    for (const uint8_t value : bytes)
        sum += value;
    return sum;
}

// A circle of four cubics (k = 0.55229187012) as a closed contour.
TRkPtr<CContour> CircleContour(float cx, float cy, float r) {
    const float k = float(0.55229187012 * r);
    return ContourOf({Curved({cx + r, cy - k}, {cx + r, cy}, {cx + r, cy + k}),
                      Curved({cx + k, cy + r}, {cx, cy + r}, {cx - k, cy + r}),
                      Curved({cx - r, cy + k}, {cx - r, cy}, {cx - r, cy - k}),
                      Curved({cx - k, cy - r}, {cx, cy - r}, {cx + k, cy - r})},
                     true);
}

class ScopedAntiAliasPref {
public:
    explicit ScopedAntiAliasPref(int32_t value) : m_pref(kPrefAntiAliasFillAmount, value) {
        UPolyDrawer::ForgetAntiAliasAmount();
    }
    ~ScopedAntiAliasPref() { UPolyDrawer::ForgetAntiAliasAmount(); }

private:
    ScopedLivePref m_pref;
};

}  // namespace

// Weights by hand: 256 / n per sub-scanline, one less on the first; c of n
// units of a pixel give (c * 2^(8 - s)) >> s.
TEST(PolyFill, GivesTheSubScanlineWeights) {
    const struct {
        Polygon polygon;
        IRect rect;
        int32_t shift;
        std::vector<uint8_t> want;
        const char* why;
    } kCases[] = {
        {Rectangle(0, 0, 2.5f, 1), {0, 0, 3, 1}, 2, {255, 255, 127}, "half a pixel: 31 + 3 * 32"},
        {Rectangle(0.25f, 0, 0.75f, 1), {0, 0, 1, 1}, 2, {127}, "a span inside one pixel"},
        {Rectangle(0, 0, 3, 0.5f), {0, 0, 3, 1}, 2, {127, 127, 127}, "two of four sub-scanlines: 63 + 64"},
        {Rectangle(0.6f, 0.2f, 3.4f, 0.8f), {0, 0, 4, 1}, 0, {0, 255, 255, 0}, "one sample at the centre"},
        {Rectangle(0, 0.6f, 3, 1), {0, 0, 3, 1}, 0, {0, 0, 0}, "the row's centre outside"},
        {Rectangle(0, 0, 10.05f, 1), {0, 0, 11, 1}, 5,
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0}, "2 of 32 units truncate to 0, never -1"},
        {Rectangle(10, 0, 10.09375f, 1), {10, 0, 11, 1}, 5, {0}, "3 units truncate to 0 at amount 5"},
        {Rectangle(10, 0, 10.09375f, 1), {10, 0, 11, 1}, 4, {31}, "the same at amount 4: 2 per sub-scanline"},
        {Rectangle(-3e9f, 0, 5, 1), {0, 0, 7, 1}, 5, {255, 255, 255, 255, 255, 0, 0}, "far coordinates clip"},
        {Rectangle(5, 0, 3e9f, 1), {0, 0, 7, 1}, 5, {0, 0, 0, 0, 0, 255, 255}, "far coordinates clip"},
        {Rectangle(0, -1e30f, 1, 1e30f), {0, 0, 1, 2}, 3, {255, 255}, "far rows clip"},
        {{{0, 0}, {2, 0}, {2, NAN}, {0, 2}}, {0, 0, 2, 2}, 2, {0, 0, 0, 0}, "NaN draws nothing"},
        {{{1, 0}, {2, 2}, {1, 0}, {0, 2}}, {0, 0, 2, 2}, 2, {0, 0, 0, 0}, "a spike walked twice has no width"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Fill(c.polygon, c.rect, c.shift), c.want);
    }
    EXPECT_EQ(CodeOf([] { Fill(Rectangle(0, 0, 1, 1), {0, 0, 1, 1}, 6); }), EBadParam::kCode);
}

TEST(PolyFill, FillsByTheEvenOddRule) {
    // The pentagram's centre is covered twice: empty.
    const std::vector<uint8_t> star = Fill(UCairoFill::Star(50, 50, 40, 5), {0, 0, 100, 100}, 2);
    EXPECT_EQ(star[50 * 100 + 50], 0);
    EXPECT_EQ(star[20 * 100 + 50], 255);  // inside the top tip
    // A square with a slanted spike walked out and back equals the square.
    Polygon spiked = Rectangle(2, 2, 8, 8);
    spiked.insert(spiked.begin() + 2, {{8, 8}, {15, 12.3f}});
    EXPECT_EQ(Fill(spiked, {0, 0, 20, 20}, 3), Fill(Rectangle(2, 2, 8, 8), {0, 0, 20, 20}, 3));
}

TEST(PolyFill, IsInvariantUnderWholePixelMovesAndReversal) {
    const Polygon shape = UCairoFill::Circle(20.3, 21.7, 12.2, 37);
    Polygon moved = shape;
    for (FPoint& point : moved) {
        point.x += 7;
        point.y -= 3;
    }
    Polygon reversed(shape.rbegin(), shape.rend());
    for (int32_t shift = 0; shift <= UPolyDrawer::kMaxShift; ++shift) {
        SCOPED_TRACE(shift);
        const std::vector<uint8_t> base = Fill(shape, {0, 0, 40, 40}, shift);
        EXPECT_EQ(Fill(moved, {7, -3, 47, 37}, shift), base);
        EXPECT_EQ(Fill(reversed, {0, 0, 40, 40}, shift), base);
    }
}

// Driven run by run, the functor gives the bytes of one whole-block run.
TEST(PolyFill, RunsGiveTheWholeBlock) {
    const Polygon shape = UCairoFill::Star(16.4, 15.2, 14, 7);
    TRkPtr<CContourPtArray> polygon = ArrayOf(shape);
    std::vector<uint32_t> order(shape.size());
    std::vector<UPolyDrawer::Edge> edges(shape.size());
    UPolyDrawer::SortVerticesByY(*polygon, order.data());
    UPolyDrawer::DrawAAPointList drawer(*polygon, edges.data(), order.data(), 3);
    constexpr int32_t kSide = 32;
    std::vector<uint8_t> whole(kSide * kSide, 0);
    drawer.Process({0, 0, kSide, kSide}, whole.data(), kSide);
    std::vector<uint8_t> parts(kSide * kSide, 0);
    const IRect runs[] = {{0, 0, 13, 9}, {13, 0, 32, 9}, {0, 9, 32, 10}, {0, 10, 5, 32}, {5, 10, 32, 32}};
    for (const IRect& run : runs)
        drawer.Process(run, parts.data() + run.top * kSide + run.left, kSide);
    EXPECT_EQ(parts, whole);
    EXPECT_GT(Sum(whole), 0);
}

namespace {

// The fill written straight from its definition, pixel by pixel: an edge is
// active on the sub-scanlines y with top.y <= y < bottom.y, its x set where
// it starts and stepped by slope / n; each span is rounded to 1/n units and
// every pixel it touches gets its weight. No runs, marks or row buffers.
std::vector<uint8_t> ModelFill(const Polygon& polygon, const IRect& rect, int32_t shift) {
    const int32_t width = rect.right - rect.left;
    std::vector<int32_t> sums(size_t(width) * size_t(rect.bottom - rect.top), 0);
    const int32_t n = 1 << shift;
    const size_t count = polygon.size();
    double minY = 1e30;
    double maxY = -1e30;
    for (const FPoint& p : polygon) {
        minY = std::min(minY, double(p.y));
        maxY = std::max(maxY, double(p.y));
    }
    const int64_t y0 = std::max<int64_t>(rect.top, int64_t(std::floor(minY)));
    const int64_t y1 = std::min<int64_t>(rect.bottom, int64_t(std::ceil(maxY)));
    std::map<size_t, double> x;  // active edges by id
    for (int64_t r = y0; r < y1; ++r) {
        for (int32_t k = 0; k < n; ++k) {
            const double y = double(r) + (k + 0.5) / n;
            std::vector<double> crossings;
            for (size_t i = 0; i < count; ++i) {
                const FPoint& a = polygon[i];
                const FPoint& b = polygon[(i + 1) % count];
                const FPoint& top = a.y < b.y ? a : b;
                const FPoint& bottom = a.y < b.y ? b : a;
                const bool active = top.y <= y && y < bottom.y;
                if (!active) {
                    x.erase(i);
                    continue;
                }
                if (x.find(i) == x.end())
                    x[i] = top.x + (y - top.y) * ((double(bottom.x) - top.x) / (double(bottom.y) - top.y));
                crossings.push_back(x[i]);
            }
            std::sort(crossings.begin(), crossings.end());
            const int32_t w = (256 >> shift) - (k == 0 ? 1 : 0);
            for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
                const auto roundAway = [](double v) { return int64_t(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); };
                int64_t xa = std::max<int64_t>(roundAway(crossings[i] * n), int64_t(rect.left) * n);
                int64_t xb = std::min<int64_t>(roundAway(crossings[i + 1] * n), int64_t(rect.right) * n);
                if (xa >= int64_t(rect.right) * n || xa >= xb)
                    continue;
                for (int64_t px = xa / n - 1; px * n < xb; ++px) {
                    const int64_t covered = std::min(xb, (px + 1) * n) - std::max(xa, px * n);
                    if (covered <= 0 || px < rect.left || px >= rect.right)
                        continue;
                    int64_t value = ((covered << (8 - shift)) >> shift) - (k == 0 ? 1 : 0);
                    value = std::clamp<int64_t>(value, 0, w);
                    sums[size_t((r - rect.top) * width + (px - rect.left))] += int32_t(value);
                }
            }
            for (auto& [id, value] : x) {
                const FPoint& a = polygon[id];
                const FPoint& b = polygon[(id + 1) % count];
                const FPoint& top = a.y < b.y ? a : b;
                const FPoint& bottom = a.y < b.y ? b : a;
                value += (double(bottom.x) - top.x) / (double(bottom.y) - top.y) / n;
            }
        }
    }
    std::vector<uint8_t> bytes(sums.size());
    for (size_t i = 0; i < sums.size(); ++i)
        bytes[i] = uint8_t(sums[i]);
    return bytes;
}

}  // namespace

// Random polygons, partly outside the mask, against the model at every amount.
TEST(PolyFill, MatchesThePixelByPixelModel) {
    std::mt19937 random(77);
    std::uniform_real_distribution<float> coordinate(-6.0f, 46.0f);
    std::uniform_int_distribution<int> vertices(3, 12);
    for (int trial = 0; trial < 120; ++trial) {
        Polygon polygon;
        const int count = vertices(random);
        for (int i = 0; i < count; ++i)
            polygon.push_back({coordinate(random), coordinate(random)});
        const int32_t shift = trial % 6;
        SCOPED_TRACE(testing::Message() << "trial " << trial << " shift " << shift);
        const IRect rect = {0, 0, 40, 40};
        EXPECT_EQ(Fill(polygon, rect, shift), ModelFill(polygon, rect, shift));
    }
}

namespace {

// A seeded random polygon of one of several kinds, placed around the window.
Polygon RandomPolygon(std::mt19937& random, int kind, const IRect& window) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double width = window.right - window.left;
    const double height = window.bottom - window.top;
    const double cx = window.left + width * (unit(random) * 1.4 - 0.2);
    const double cy = window.top + height * (unit(random) * 1.4 - 0.2);
    Polygon polygon;
    switch (kind) {
    case 0: {  // a simple wavy circle, a few to many vertices
        const int32_t vertices = 3 + int32_t(unit(random) * 300);
        const double radius = 0.3 + unit(random) * std::max(width, height);
        return UCairoFill::Circle(cx, cy, radius, vertices, radius * 0.2 * unit(random), 1 + int32_t(unit(random) * 9));
    }
    case 1: {  // a star of crossing lines
        const int32_t tips = 5 + 2 * int32_t(unit(random) * 20);
        return UCairoFill::Star(cx, cy, 1 + unit(random) * std::max(width, height), tips);
    }
    case 2: {  // self-crossing, anywhere around the window
        const int32_t vertices = 3 + int32_t(unit(random) * 40);
        for (int32_t i = 0; i < vertices; ++i)
            polygon.push_back({float(window.left + width * (unit(random) * 1.6 - 0.3)),
                               float(window.top + height * (unit(random) * 1.6 - 0.3))});
        return polygon;
    }
    case 3: {  // tiny, on a grid of 1/64 so that span ends fall on halves
        const int32_t vertices = 3 + int32_t(unit(random) * 8);
        for (int32_t i = 0; i < vertices; ++i)
            polygon.push_back({float(std::floor(cx) + std::floor(unit(random) * 128) / 64),
                               float(std::floor(cy) + std::floor(unit(random) * 128) / 64)});
        return polygon;
    }
    case 4: {  // huge: vertices anywhere on a 128,000-pixel canvas
        const int32_t vertices = 3 + int32_t(unit(random) * 12);
        for (int32_t i = 0; i < vertices; ++i)
            polygon.push_back({float(unit(random) * 128000 - 64000), float(unit(random) * 128000 - 64000)});
        return polygon;
    }
    case 5: {  // a wavy circle with spikes walked out and back: coincident edges
        Polygon base = UCairoFill::Circle(cx, cy, 0.5 + unit(random) * std::max(width, height),
                                          4 + int32_t(unit(random) * 60), 2.0 * unit(random), 5);
        for (size_t i = 0; i < base.size(); ++i) {
            polygon.push_back(base[i]);
            if (unit(random) < 0.3) {
                polygon.push_back({float(cx + (unit(random) - 0.5) * 3 * width), float(cy + (unit(random) - 0.5) * 3 * height)});
                polygon.push_back(base[i]);
            }
        }
        return polygon;
    }
    default: {  // quarter-pixel grid across the window: many exact ties
        const int32_t vertices = 3 + int32_t(unit(random) * 20);
        for (int32_t i = 0; i < vertices; ++i)
            polygon.push_back({float(window.left + std::floor(unit(random) * 4 * (width + 4)) / 4 - 2),
                               float(window.top + std::floor(unit(random) * 4 * (height + 4)) / 4 - 2)});
        return polygon;
    }
    }
}

// Fills one seeded polygon into a window of random bytes by the functor and
// by the plain span-by-span form, whole or cut at a random column and row
// into three runs; the bytes must be the same. True when coverage landed.
bool ExpectCellRowsEqualSpans(std::mt19937& random, const IRect& window, int kind, int32_t shift, bool cut) {
    std::uniform_int_distribution<int> byte(0, 255);
    const Polygon shape = RandomPolygon(random, kind, window);
    TRkPtr<CContourPtArray> polygon = ArrayOf(shape);
    std::vector<uint32_t> order(shape.size());
    std::vector<UPolyDrawer::Edge> edges(shape.size());
    UPolyDrawer::SortVerticesByY(*polygon, order.data());
    const int32_t width = window.right - window.left;
    const int32_t height = window.bottom - window.top;
    std::vector<uint8_t> cells(size_t(width) * size_t(height));
    for (uint8_t& value : cells)
        value = uint8_t(byte(random));
    std::vector<uint8_t> spans = cells;
    const std::vector<uint8_t> before = cells;
    std::vector<IRect> runs = {window};
    if (cut && width > 1 && height > 1) {
        const int32_t x = window.left + 1 + int32_t(random() % uint32_t(width - 1));
        const int32_t y = window.top + 1 + int32_t(random() % uint32_t(height - 1));
        runs = {{window.left, window.top, x, y}, {x, window.top, window.right, y},
                {window.left, y, window.right, window.bottom}};
    }
    UPolyDrawer::DrawAAPointList drawer(*polygon, edges.data(), order.data(), shift);
    for (const IRect& run : runs) {
        const size_t offset = size_t(run.top - window.top) * size_t(width) + size_t(run.left - window.left);
        drawer.Process(run, cells.data() + offset, uint32_t(width));
        UPolyDrawer::DrawRunBySpans(*polygon, edges.data(), order.data(), shift, run, spans.data() + offset,
                                    uint32_t(width));
    }
    EXPECT_EQ(cells, spans);
    return cells != before;
}

}  // namespace

// The functor's cell rows against the plain span-by-span form: seeded random
// polygons of every kind, windows anywhere from -64,000 to 64,000 (so left
// edges below and above 0), every amount, onto random bytes (coverage adds),
// whole or cut into runs; the bytes must be the same.
TEST(PolyFill, CellRowsEqualTheSpanBySpanForm) {
    std::mt19937 random(8217);
    std::uniform_int_distribution<int32_t> place(-64000, 64000);
    std::uniform_int_distribution<int32_t> side(1, 160);
    int64_t covered = 0;
    for (int trial = 0; trial < 2100; ++trial) {
        const int32_t left = trial % 3 == 0 ? place(random) / 1000 : place(random);
        const int32_t top = place(random);
        const IRect window = {left, top, left + side(random), top + side(random)};
        const int kind = trial % 7;
        const int32_t shift = (trial / 7) % 6;
        SCOPED_TRACE(testing::Message() << "trial " << trial << " kind " << kind << " shift " << shift << " left "
                                        << left);
        covered += ExpectCellRowsEqualSpans(random, window, kind, shift, trial % 4 == 3);
        if (HasFailure())
            return;
    }
    // Most trials put coverage into their window.
    EXPECT_GT(covered, 1200);
}

// The same on wide and tall windows, where stretches run on over many rows
// and interiors are hundreds of bytes wide: circles, stars, spiked circles
// and self-crossing shapes at every amount.
TEST(PolyFill, CellRowsEqualTheSpanBySpanFormOnWideWindows) {
    std::mt19937 random(5113);
    std::uniform_int_distribution<int32_t> place(-64000, 64000);
    std::uniform_int_distribution<int32_t> side(100, 1500);
    constexpr int kKinds[] = {0, 1, 5, 2};
    int64_t covered = 0;
    for (int trial = 0; trial < 384; ++trial) {
        const int32_t left = trial % 3 == 0 ? place(random) / 1000 : place(random);
        const int32_t top = place(random);
        const int32_t width = side(random);
        const IRect window = {left, top, left + width, top + std::max(1, 60000 / width)};
        const int kind = kKinds[trial % 4];
        const int32_t shift = (trial / 4) % 6;
        SCOPED_TRACE(testing::Message() << "trial " << trial << " kind " << kind << " shift " << shift << " left "
                                        << left << " width " << width);
        covered += ExpectCellRowsEqualSpans(random, window, kind, shift, trial % 4 == 3);
        if (HasFailure())
            return;
    }
    EXPECT_GT(covered, 240);
}

// Rows whose cells (one per column and one more for the right edge) end a
// word of column marks exactly: width + 1 a multiple of 64, shapes reaching
// past the right column so that edges clamp there. The debug build also
// asserts that no marked range runs past the row's last cell.
TEST(PolyFill, CellRowsEqualTheSpanBySpanFormWhereTheCellsEndAMarkWord) {
    std::mt19937 random(40961);
    std::uniform_int_distribution<int32_t> place(-64000, 64000);
    constexpr int32_t kWidths[] = {63, 127, 191, 255, 511, 1023};
    constexpr int kKinds[] = {0, 1, 2, 5, 6};
    int64_t covered = 0;
    for (int trial = 0; trial < 360; ++trial) {
        const int32_t width = kWidths[trial % 6];
        const int32_t left = trial % 2 == 0 ? place(random) / 1000 : place(random);
        const int32_t top = place(random);
        const IRect window = {left, top, left + width, top + std::max(4, 6000 / width)};
        const int kind = kKinds[(trial / 6) % 5];
        const int32_t shift = (trial / 30) % 6;
        SCOPED_TRACE(testing::Message() << "trial " << trial << " kind " << kind << " shift " << shift << " left "
                                        << left << " width " << width);
        covered += ExpectCellRowsEqualSpans(random, window, kind, shift, false);
        if (HasFailure())
            return;
    }
    EXPECT_GT(covered, 200);
}

// Far right of the origin, where a row's sub-pixel units pass 2^30 and then
// 2^31: windows whose right edge lies just below, at and past those units at
// amounts 4 and 5, so steep edges inside the run are stepped both in 32-bit
// lanes and in 64-bit integers; the bytes must equal the span-by-span form.
TEST(PolyFill, CellRowsEqualTheSpanBySpanFormFarRightOfTheOrigin) {
    std::mt19937 random(2730);
    constexpr int kKinds[] = {0, 1, 2, 5};
    int64_t covered = 0;
    for (int trial = 0; trial < 96; ++trial) {
        const int32_t shift = 4 + trial % 2;
        // Right edges at 2^30 or 2^31 units, less 64 to plus 64 pixels.
        const int64_t limit = (int64_t(1) << (30 + (trial / 2) % 2)) >> shift;
        const int32_t width = 64 + int32_t(random() % 400);
        const int32_t right = int32_t(limit - 64 + int64_t(random() % 129));
        const int32_t top = int32_t(random() % 2000);
        const IRect window = {right - width, top, right, top + std::max(8, 20000 / width)};
        const int kind = kKinds[(trial / 4) % 4];
        SCOPED_TRACE(testing::Message() << "trial " << trial << " kind " << kind << " shift " << shift << " right "
                                        << right << " width " << width);
        covered += ExpectCellRowsEqualSpans(random, window, kind, shift, trial % 3 == 2);
        if (HasFailure())
            return;
    }
    EXPECT_GT(covered, 40);
}

// Against the C library's round (halves away from zero, so up here) on the
// values where one addition could go wrong: every double within a few steps
// of each half and whole number, the double just below 0.5, and seeded
// random values up to 2^40.
TEST(PolyFill, RoundsHalvesUpWithOneAddition) {
    std::vector<double> values = {0.0, 0.49999999999999994, 0.5, 1.0, 4503599627370495.5, 4503599627370496.0};
    const double bases[] = {0.0, 0.5, 1.0, 1.5, 2.5, 7.5, 1023.5, 65535.5, 2047999.5, 1048576.0, 4194303.5,
                            68719476735.5, 1099511627775.5};
    for (const double base : bases) {
        double below = base;
        double above = base;
        for (int step = 0; step < 6; ++step) {
            values.push_back(below);
            values.push_back(above);
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, HUGE_VAL);
        }
    }
    std::mt19937_64 random(31);
    std::uniform_real_distribution<double> anywhere(0.0, 1099511627776.0);
    std::uniform_int_distribution<int64_t> whole(0, int64_t(1) << 40);
    for (int i = 0; i < 200000; ++i) {
        values.push_back(anywhere(random));
        values.push_back(double(whole(random)) + 0.5);
    }
    for (const double value : values) {
        if (value < 0.0)
            continue;
        SCOPED_TRACE(testing::Message() << std::hexfloat << value);
        ASSERT_EQ(UPolyDrawer::RoundHalfUp(value), int64_t(std::round(value)));
    }
}

// The true area of the circle is the measure: pi r^2 within 0.5 percent.
TEST(PolyFill, CircleAreaAtAmountFive) {
    TRkPtr<CContour> circle = CircleContour(50.3f, 49.6f, 40);
    TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, 100, 100}, 0);
    UPolyDrawer::DrawIntoMaskWithShift(*circle->GetPointArray(), *mask, 5);
    std::vector<uint8_t> bytes(100 * 100);
    mask->GetValues({0, 0, 100, 100}, bytes.data(), 100);
    EXPECT_NEAR(double(Sum(bytes)) / 255.0, M_PI * 40 * 40, M_PI * 40 * 40 * 0.005);
}

// Cairo's anti-aliased even-odd fill of the same polygons: pixels no edge
// touches are equal; edge pixels stay within the figures measured for each
// amount (bounds a little above them; at amount 4 at most 4 levels on
// average and 24 at most, except the sliver, whose thin wedge averages 5.9).
TEST(PolyFill, AgreesWithCairo) {
    constexpr int32_t kW = 200;
    constexpr int32_t kH = 200;
    const struct {
        const char* name;
        Polygon polygon;
        double mean[6];
        int32_t max[6];
    } kShapes[] = {
        {"circle", UCairoFill::Circle(100.3, 99.6, 80, 400), {50.5, 18, 6.5, 2.5, 1, 7}, {130, 63, 29, 16, 10, 22}},
        {"star", UCairoFill::Star(100.2, 100.4, 90, 5), {56, 17, 9, 4, 4, 7.5}, {138, 50, 36, 20, 20, 29}},
        {"sliver", {{10.2f, 10.3f}, {190.7f, 14.1f}, {10.4f, 11.0f}}, {71, 33, 17, 9.5, 6.5, 6}, {231, 121, 57, 32, 21, 16}},
        {"bow-tie", {{20.5f, 20.25f}, {180.3f, 179.6f}, {180.1f, 20.7f}, {20.2f, 180.4f}},
         {48, 24, 11, 6, 3.5, 9}, {193, 74, 35, 18, 12, 30}},
        {"10000 vertices", UCairoFill::Circle(100.1, 100.2, 80, 10000, 5, 37), {47.5, 17.5, 6, 2.5, 1, 7},
         {138, 63, 36, 16, 14, 25}},
    };
    for (const auto& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const std::vector<uint8_t> cairo = UCairoFill::Fill(shape.polygon, kW, kH);
        // Edge pixels: those any polygon side touches (squares grown by 1e-3).
        std::vector<bool> edge(size_t(kW * kH), false);
        const size_t count = shape.polygon.size();
        for (size_t i = 0; i < count; ++i) {
            const FPoint& a = shape.polygon[i];
            const FPoint& b = shape.polygon[(i + 1) % count];
            const int32_t x0 = std::max(0, int32_t(std::floor(std::min(a.x, b.x))) - 1);
            const int32_t x1 = std::min(kW - 1, int32_t(std::floor(std::max(a.x, b.x))) + 1);
            const int32_t y0 = std::max(0, int32_t(std::floor(std::min(a.y, b.y))) - 1);
            const int32_t y1 = std::min(kH - 1, int32_t(std::floor(std::max(a.y, b.y))) + 1);
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x) {
                    const FRect square = {x - 1e-3f, y - 1e-3f, x + 1 + 1e-3f, y + 1 + 1e-3f};
                    if (UGeom::SegmentTouchesRect(a, b, square))
                        edge[size_t(y * kW + x)] = true;
                }
        }
        for (int32_t shift = 0; shift <= UPolyDrawer::kMaxShift; ++shift) {
            SCOPED_TRACE(shift);
            const std::vector<uint8_t> ours = Fill(shape.polygon, {0, 0, kW, kH}, shift);
            double total = 0;
            int32_t edges = 0;
            int32_t worst = 0;
            int32_t elsewhere = 0;
            for (size_t i = 0; i < ours.size(); ++i) {
                const int32_t difference = std::abs(int32_t(ours[i]) - int32_t(cairo[i]));
                if (edge[i]) {
                    total += difference;
                    ++edges;
                    worst = std::max(worst, difference);
                } else if (difference != 0) {
                    ++elsewhere;
                }
            }
            ASSERT_GT(edges, 0);
            EXPECT_EQ(elsewhere, 0);
            EXPECT_LE(total / edges, shape.mean[shift]);
            EXPECT_LE(worst, shape.max[shift]);
        }
    }
}

TEST(PolyFillAmount, IsReadOnceAndClamped) {
    constexpr struct {
        int32_t stored;
        int32_t want;
    } kCases[] = {{2, 2}, {9, 5}, {-3, 0}, {5, 5}, {0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stored);
        ScopedAntiAliasPref pref(c.stored);
        EXPECT_EQ(UPolyDrawer::GetAntiAliasAmount(), c.want);
    }
    {
        ScopedAntiAliasPref pref(2);
        TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, 3, 1}, 0);
        UPolyDrawer::DrawIntoMask(*ArrayOf(Rectangle(0, 0, 2.5f, 1)), *mask, true);
        std::vector<uint8_t> bytes(3);
        mask->GetValues({0, 0, 3, 1}, bytes.data(), 3);
        EXPECT_EQ(bytes, (std::vector<uint8_t>{255, 255, 127}));
        // Kept: a later preference changes nothing.
        TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
        prefs->SetLongByName(u"AntiAliasFillAmount", 0);
        UPrefs::SetLivePrefs(prefs);
        EXPECT_EQ(UPolyDrawer::GetAntiAliasAmount(), 2);
    }
}

TEST(PolyCoverage, TestsPixelCentresWithFarEdgesIncluded) {
    TRkPtr<CContourPtArray> triangle = ArrayOf({{1.2f, 1.2f}, {1.8f, 1.3f}, {1.5f, 1.9f}});
    EXPECT_TRUE(UPolyDrawer::CoversAnyPixel({0, 0, 1, 1}, *triangle, nullptr));
    EXPECT_FALSE(UPolyDrawer::CoversAnyPixel({0, 0, 0, 1}, *triangle, nullptr));
    const IRect clip = {0, 0, 1, 0};
    EXPECT_FALSE(UPolyDrawer::CoversAnyPixel({0, 0, 1, 1}, *triangle, &clip));
    EXPECT_FALSE(UPolyDrawer::CoversAnyPixel({3, 3, 4, 4}, *triangle, nullptr));
    EXPECT_FALSE(UPolyDrawer::CoversAnyPixel({0, 0, 1, 1}, *ArrayOf({}), nullptr));

    // The zero-width bridges of a list's polygon pass pixel centres without
    // covering them.
    TRkPtr<CContourList> list = CContourList::CreateWithStamp(nullptr);
    list->AppendContour(ContourOf({Corner(20, 20), Corner(30, 20), Corner(30, 30), Corner(20, 30)}, true));
    list->AppendContour(ContourOf({Corner(40, 40), Corner(50, 40), Corner(50, 50), Corner(40, 50)}, true));
    TRkPtr<IDbPointArrayAccessor> polygon = list->GetPointArray();
    EXPECT_FALSE(UPolyDrawer::CoversAnyPixel({5, 5, 6, 6}, *polygon, nullptr));
    EXPECT_TRUE(UPolyDrawer::CoversAnyPixel({24, 24, 25, 25}, *polygon, nullptr));
    EXPECT_TRUE(UPolyDrawer::CoversAnyPixel({44, 44, 45, 45}, *polygon, nullptr));
    EXPECT_FALSE(UPolyDrawer::CoversAnyPixel({33, 33, 35, 35}, *polygon, nullptr));
}

TEST(ContourListMask, CombinesContoursByExclusiveOr) {
    TRkPtr<CContourList> empty = CContourList::CreateWithStamp(nullptr);
    TRkPtr<CDbMask> nothing = empty->MakeMask(true, nullptr);
    EXPECT_TRUE(UGeom::IntRectsEqual(nothing->GetBounds(), {0, 0, 1, 1}));

    ScopedAntiAliasPref pref(2);
    TRkPtr<CContourList> list = CContourList::CreateWithStamp(nullptr);
    list->AppendContour(ContourOf({Corner(0, 0), Corner(6, 0), Corner(6, 6), Corner(0, 6)}, true));
    list->AppendContour(ContourOf({Corner(3, 3), Corner(9, 3), Corner(9, 9), Corner(3, 9)}, true));
    TRkPtr<CDbMask> mask = list->MakeMask(true, nullptr);
    EXPECT_TRUE(UGeom::IntRectsEqual(mask->GetBounds(), {0, 0, 9, 9}));
    std::vector<uint8_t> bytes(81);
    mask->GetValues({0, 0, 9, 9}, bytes.data(), 9);
    EXPECT_EQ(bytes[1 * 9 + 1], 255);
    EXPECT_EQ(bytes[4 * 9 + 4], 0);  // the overlap
    EXPECT_EQ(bytes[7 * 9 + 7], 255);
    EXPECT_EQ(bytes[1 * 9 + 7], 0);

    // Given bounds are rounded out to whole pixels.
    const FRect bounds = {-0.5f, 0.2f, 4.1f, 5};
    EXPECT_TRUE(UGeom::IntRectsEqual(list->MakeMask(false, &bounds)->GetBounds(), {-1, 0, 5, 5}));

    // Contours meeting inside a pixel: 127 xor 127 leaves the shared pixel
    // empty where the union would fill it.
    TRkPtr<CContourList> halves = CContourList::CreateWithStamp(nullptr);
    halves->AppendContour(ContourOf({Corner(0, 0), Corner(2.5f, 0), Corner(2.5f, 1), Corner(0, 1)}, true));
    halves->AppendContour(ContourOf({Corner(2.5f, 0), Corner(5, 0), Corner(5, 1), Corner(2.5f, 1)}, true));
    std::vector<uint8_t> row(5);
    halves->MakeMask(true, nullptr)->GetValues({0, 0, 5, 1}, row.data(), 5);
    EXPECT_EQ(row, (std::vector<uint8_t>{255, 255, 0, 255, 255}));
}
