/*
 * Checks the contour gradient, which colours a pixel by its depth inside an outline: the ramp is
 * read at t = 1 - d / h, with d the distance to the outline and h half the shorter side of the
 * bounds. Tests put fill handles on a path or shape, build a calculator from it with a coverage
 * mask, and paint a rectangle into a buffer. Centred starts are compared with distances computed
 * here in doubles. Off-centre starts, where colours are carried towards the start handle, are
 * compared with FieldModel, a separate model that uses the path engine's own distances.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "appearance/fill_color_calculator.h"
#include "appearance/gradient_lookup.h"
#include "document/bitmap/image.h"
#include "document/look/path_look_factory.h"
#include "document/path/path.h"
#include "document/path/path_test_support.h"
#include "document/primitive/primitive_rect.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "geometry/apu_path.h"
#include "geometry/path_distance.h"
#include "geometry/path_engine.h"
#include "raster/mask.h"

namespace {

// Passed wherever the calculator asks for its colours. The expected values come from the default
// gradient and never from these.
constexpr uint32_t kColours[4] = {0, 0, 0, 0};
constexpr uint8_t kContour = UDbFillKind::kContourGrad;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

// SetDefault gives a ramp that runs from black at t = 0, the deepest point, to white at t = 1, the
// outline.
CGradientRamps DefaultRamps() {
    CGradientRamps ramps;
    ramps.SetDefault();
    return ramps;
}

// The default ramp at t, straight from the lookup's definition.
uint32_t GreyAt(double t) { return UGradient::ColorAt(DefaultRamps(), t); }

// The values are row by row, one byte a pixel, with no padding: the row step passed on is the
// width. The vector must therefore hold width x height bytes.
TRkPtr<CDbMask> MaskOf(const IRect& rect, const std::vector<uint8_t>& values) {
    TRkPtr<CDbMask> mask = CDbMask::Create(rect, 0);
    mask->SetValues(rect, values.data(), uint32_t(rect.right - rect.left));
    return mask;
}

std::vector<uint32_t> Paint(CFillColorCalculator& calculator, const IRect& rect) {
    // The buffer starts as 0x12345678, which is no grey of the ramp, so a pixel that the
    // calculator leaves unwritten shows up as a mismatch.
    std::vector<uint32_t> pixels(size_t(rect.right - rect.left) * size_t(rect.bottom - rect.top), 0x12345678);
    calculator.CalculateColors(rect, 0, pixels.data(), (rect.right - rect.left) * 4);
    return pixels;
}

// The handles go onto the path before the calculator is built from it. The distance from s to e
// sets the scale of the ramp, and a distance of h leaves it as stored. The path is passed on by
// pointer, so callers keep it in a local that outlives the calculator.
CFillColorCalculator ContourOf(CDbPath& path, FPoint s, FPoint e, TRkPtr<CDbMask> mask) {
    path.SetFillHandles(s, e, e);
    return CFillColorCalculator(kContour, nullptr, CDbGradientLook::CreateDefault(nullptr), &path, kColours,
                                std::move(mask));
}

// Exact distance from p to the segment a-b, in doubles.
double SegmentDistance(const FPoint& a, const FPoint& b, double px, double py) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    // This is the squared length, which is what the projection divides by. A segment of no length
    // takes s = 0 and is measured as the point a.
    const double length = dx * dx + dy * dy;
    double s = length > 0.0 ? ((px - a.x) * dx + (py - a.y) * dy) / length : 0.0;
    // Holding s to 0 to 1 measures points beyond either end to that end, not to the endless line.
    s = std::clamp(s, 0.0, 1.0);
    return std::hypot(px - (a.x + s * dx), py - (a.y + s * dy));
}

// A plain reference shape that gives both the expected answers and the path under test. Rings must
// not be empty and do not repeat their first point, as closing is implied. Under the even-odd rule
// a ring within another one is a hole.
struct Polygon {
    std::vector<std::vector<FPoint>> rings;

    // The distance has no sign: it is the same measure inside and outside, so callers combine it
    // with Contains. The modulo adds the segment from the last point back to the first.
    double Distance(double x, double y) const {
        double best = 1e300;
        for (const auto& ring : rings)
            for (size_t i = 0; i < ring.size(); ++i)
                best = std::min(best, SegmentDistance(ring[i], ring[(i + 1) % ring.size()], x, y));
        return best;
    }
    // Even-odd crossings of a ray to the right.
    bool Contains(double x, double y) const {
        bool inside = false;
        for (const auto& ring : rings) {
            for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
                const FPoint& a = ring[i];
                const FPoint& b = ring[j];
                // An edge counts when exactly one of its ends lies below y. A shared vertex is
                // thus not counted twice, and horizontal edges drop out before the division by
                // their zero height. Points on a left or top edge are inside, those on a right or
                // bottom edge outside: the square from 0 to 100 covers pixels 0 to 99.
                if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y))
                    inside = !inside;
            }
        }
        return inside;
    }
    TRkPtr<CDbPath> Element() const {
        const uint32_t stamp = 5;
        TRkPtr<CDbPath> path = CDbPath::Create(nullptr, &stamp);
        for (const auto& ring : rings) {
            path->MoveTo(ring[0]);
            for (size_t i = 1; i < ring.size(); ++i)
                path->LineTo(ring[i]);
            // Closing each ring gives the path the last segment that Distance and Contains already
            // count.
            path->ClosePath();
        }
        return path;
    }
};

std::vector<FPoint> RegularRing(double cx, double cy, double radius, int sides) {
    std::vector<FPoint> ring;
    for (int i = 0; i < sides; ++i) {
        const double angle = i * 6.283185307179586 / sides;
        ring.push_back({float(cx + radius * std::cos(angle)), float(cy + radius * std::sin(angle))});
    }
    return ring;
}

// The largest difference over the four channels, alpha included: 0xFF101010 against 0xFF121110
// gives 2.
int ChannelGap(uint32_t a, uint32_t b) {
    int gap = 0;
    for (int shift = 0; shift < 32; shift += 8)
        gap = std::max(gap, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return gap;
}

// Centred: every covered pixel takes the ramp at 1 - d / h with d its exact
// distance from the outline (doubles, every segment), every other pixel the
// outline's colour. A float rounding of d may move the ramp by one step.
void ExpectExactField(const Polygon& polygon, const IRect& rect, double h) {
    // Coverage is sampled at whole pixel coordinates, the same points at which the distance is
    // taken below, with no half-pixel shift. The row order matches that of MaskOf and of Paint, so
    // the index i serves both arrays.
    std::vector<uint8_t> coverage;
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x)
            coverage.push_back(polygon.Contains(x, y) ? 255 : 0);
    const TRkPtr<CDbPath> path = polygon.Element();
    FRect bounds;
    path->GetBounds(nullptr, bounds);
    // Taking the centre from the path's own bounds makes the start handle count as centred, so no
    // colours are carried. The end handle lies h away, which keeps the ramp as stored; h must
    // therefore be half the shorter side of those bounds.
    const FPoint centre = {(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
    CFillColorCalculator calculator =
        ContourOf(*path, centre, {centre.x + float(h), centre.y}, MaskOf(rect, coverage));
    const std::vector<uint32_t> pixels = Paint(calculator, rect);
    int worst = 0;
    size_t i = 0;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        for (int32_t x = rect.left; x < rect.right; ++x, ++i) {
            // In the square with h = 50, the pixel (10, 50) is 10 deep and takes t = 0.8, while
            // (50, 50) takes t = 0. The min keeps t from falling below 0 through rounding.
            const uint32_t want =
                coverage[i] != 0 ? GreyAt(1.0 - std::min(polygon.Distance(x, y) / h, 1.0)) : kWhite;
            worst = std::max(worst, ChannelGap(pixels[i], want));
            if (ChannelGap(pixels[i], want) > 1)
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << pixels[i] << " want " << want;
        }
    }
    EXPECT_LE(worst, 1);
}

// The painted rectangle reaches past the square on all sides, so uncovered pixels are checked too.
TEST(ContourGradient, SquareMatchesTheExactDistanceField) {
    ExpectExactField({{{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}}, IRect{-2, -2, 102, 102}, 50.0);
}

TEST(ContourGradient, RingMatchesTheExactDistanceField) {
    // 128 sides put vertices at 0 and 90 degrees: the bounds are 90 wide.
    const Polygon ring = {{RegularRing(50, 50, 45, 128), RegularRing(50, 50, 20, 128)}};
    // h comes from the outer bounds, not from the width of the band. Midway, at radius 32.5, the
    // depth is about 12.5 and t is about 0.72, so the dark end of the ramp is never reached.
    ExpectExactField(ring, IRect{0, 0, 100, 100}, 45.0);
}

TEST(ContourGradient, RandomPolygonsMatchTheExactDistanceField) {
    // The fixed seed repeats the same sequence of raw numbers on each run.
    std::mt19937 random(1706);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const int sides = 3 + int(random() % 40);
        // Centres up to about 60000 put the outline where floats are coarse, about 0.004 apart,
        // which tries the precision of the distances. With a radius of at most 60 the coordinates
        // stay positive.
        const float cx = float(random() % 60000) + 100.0f;
        const float cy = float(random() % 60000) + 100.0f;
        std::uniform_real_distribution<float> radius(10.0f, 60.0f);
        Polygon polygon;
        polygon.rings.emplace_back();
        for (int i = 0; i < sides; ++i) {
            const double angle = i * 6.283185307179586 / sides;
            const float r = radius(random);
            // Rounded vertices are whole numbers that a float holds exactly, so the model and the
            // path start from the same outline. The radius changes from vertex to vertex, which
            // makes dents as well as corners.
            polygon.rings[0].push_back({std::round(cx + r * float(std::cos(angle))),
                                        std::round(cy + r * float(std::sin(angle)))});
        }
        FRect bounds = kEmptyFRect;
        for (const FPoint& p : polygon.rings[0])
            UGeom::RectIncludePointExact(bounds, p);
        const double h = std::min(double(bounds.right) - bounds.left, double(bounds.bottom) - bounds.top) / 2;
        // A polygon with no width or height would lead to a division by zero in the expected
        // depth.
        if (h <= 0.0)
            continue;
        // The casts lose nothing because the bounds are whole numbers. The rectangle takes in one
        // pixel beyond the bounds on each side; the + 2 allows for the exclusive right and bottom.
        ExpectExactField(polygon,
                         IRect{int32_t(bounds.left) - 1, int32_t(bounds.top) - 1, int32_t(bounds.right) + 2,
                               int32_t(bounds.bottom) + 2},
                         h);
    }
}

// Rectangle {0, 0, 100, 50}: h = 25. With E - S = 25 the ramp is as stored;
// with 50 black runs to 0.5 and white from there to 1, so depth 12.5 and
// beyond is black.
TEST(ContourGradient, HandleLengthRescalesTheRamp) {
    const std::vector<uint8_t> full(100 * 50, 255);
    constexpr struct {
        float endX;
        int32_t x;
        uint32_t want;
        const char* why;
    } kCases[] = {
        {75, 50, kBlack, "the centre is 25 deep: t = 0"},
        {75, 10, 0, "10 deep: t = 0.6"},
        {75, 0, kWhite, "on the outline: t = 1"},
        {100, 20, kBlack, "20 deep is past 12.5"},
        {100, 13, kBlack, "13 deep is past 12.5"},
        {100, 5, 0, "5 deep: t = 0.8, the rescaled ramp's 0.6"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CDbPath> path = RectPath(0, 0, 100, 50);
        CFillColorCalculator calculator =
            ContourOf(*path, {50, 25}, {c.endX, 25}, MaskOf(IRect{0, 0, 100, 50}, full));
        const std::vector<uint32_t> pixel = Paint(calculator, IRect{c.x, 25, c.x + 1, 26});
        // A want of 0 stands for the grey at 0.6. With length 25, 10 deep gives 1 - 10 / 25 = 0.6
        // directly. With length 50, 5 deep gives 0.8, and the rescaled ramp reads (0.8 - 0.5) /
        // 0.5 = 0.6.
        EXPECT_EQ(pixel[0], c.want != 0 ? c.want : GreyAt(0.6));
    }
}

// The carried field, written from its definition over the engine's own
// per-point distance walk.
std::vector<uint32_t> FieldModel(EnginePath* outline, const IRect& field, const std::vector<uint8_t>& shape,
                                 double ox, double oy, double h) {
    // Works in three passes: carry each covered pixel's colour to its new place, fill the covered
    // pixels that received none from their neighbours, then set whatever lies outside the shape to
    // white. ox and oy are the centre minus the start handle.
    const int32_t width = field.right - field.left;
    std::vector<uint32_t> colour(shape.size(), 0);
    std::vector<bool> covered(shape.size(), false);
    std::vector<uint32_t> own(shape.size(), 0);
    for (int32_t y = field.top; y < field.bottom; ++y) {
        for (int32_t x = field.left; x < field.right; ++x) {
            const size_t i = size_t(y - field.top) * width + size_t(x - field.left);
            if (shape[i] == 0)
                continue;
            FPoint hint = {0, 0};
            const double v = std::clamp(double(UPathEngine::DistanceToPoint(outline, x, y, hint)) / h, 0.0, 1.0);
            own[i] = GreyAt(1.0 - v);
            // The shift grows with depth: nothing at the outline, the full offset from centre to
            // start at v = 1. Narrowing to float comes before floor and ceil and can decide which
            // pixels are hit: 12.00000001 becomes 12, whereas as a double its ceil would be 13.
            const float px = float(x - ox * v);
            const float py = float(y - oy * v);
            const double xs[4] = {std::floor(px), std::floor(px), std::ceil(px), std::ceil(px)};
            const double ys[4] = {std::floor(py), std::ceil(py), std::ceil(py), std::floor(py)};
            for (int k = 0; k < 4; ++k) {
                // Targets outside the field are dropped before an index is formed from them.
                if (xs[k] < field.left || xs[k] >= field.right || ys[k] < field.top || ys[k] >= field.bottom)
                    continue;
                const size_t j = size_t(ys[k] - field.top) * width + size_t(xs[k] - field.left);
                // Where several pixels land on the same target the last one in row order wins, so
                // the direction of the loops is part of the result. A target may lie outside the
                // shape; the last pass paints over it.
                colour[j] = own[i];
                covered[j] = true;
            }
        }
    }
    for (int32_t y = field.top; y < field.bottom; ++y) {
        for (int32_t x = field.left; x < field.right; ++x) {
            const size_t i = size_t(y - field.top) * width + size_t(x - field.left);
            if (shape[i] == 0 || covered[i])
                continue;
            uint32_t sum[4] = {0, 0, 0, 0};
            uint32_t n = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int32_t nx = x + dx, ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < field.left || nx >= field.right || ny < field.top ||
                        ny >= field.bottom)
                        continue;
                    const size_t j = size_t(ny - field.top) * width + size_t(nx - field.left);
                    // Colours carried to places outside the shape do not count as neighbours.
                    if (shape[j] == 0 || !covered[j])
                        continue;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += (colour[j] >> (8 * c)) & 0xFF;
                    ++n;
                }
            }
            // Such a pixel is not marked as covered, so its neighbours do not draw on its colour
            // when their turn comes.
            if (n == 0) {
                colour[i] = own[i];  // reached by nothing: its own depth
                continue;
            }
            colour[i] = 0;
            // Each channel is averaged on its own and rounded down: 10 and 11 give 10.
            for (int c = 0; c < 4; ++c)
                colour[i] |= (sum[c] / n) << (8 * c);
            // A filled pixel counts as a neighbour for the ones after it, so this pass too depends
            // on the row order.
            covered[i] = true;
        }
    }
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 0)
            colour[i] = kWhite;
    return colour;
}

TEST(ContourGradient, OffCentreStartCarriesColoursTowardsIt) {
    constexpr struct {
        FPoint start;
        const char* why;
    } kStarts[] = {{{21, 15}, "one pixel right of the centre"},
                   {{8, 6}, "far up and left"},
                   {{20.5f, 26}, "half pixels, down"}};
    // The bounds are 40 x 30, so the centre is (20, 15) and h is 15. The corner at (22, 18) cuts a
    // notch into the lower side.
    const Polygon shape = {{{{0, 0}, {40, 0}, {40, 30}, {22, 18}, {0, 30}}}};
    const IRect field = {0, 0, 40, 30};
    std::vector<uint8_t> coverage;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            coverage.push_back(shape.Contains(x, y) ? 200 : 0);
    // A coverage of 200 checks that partly covered pixels are coloured like full ones, as the
    // model only asks whether coverage is 0.
    for (const auto& c : kStarts) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CDbPath> path = shape.Element();
        CFillColorCalculator calculator =
            ContourOf(*path, c.start, {c.start.x + 15, c.start.y}, MaskOf(field, coverage));
        // Held in a local because FieldModel works on the raw path obtained from it.
        const TRkPtr<CApuPath> outline = path->MakeApuPath(true);
        const std::vector<uint32_t> want = FieldModel(outline->GetPath(), field, coverage,
                                                      20.0 - c.start.x, 15.0 - c.start.y, 15.0);
        // No tolerance is allowed here: the model takes its distances from the same engine, so the
        // pixels must agree exactly.
        EXPECT_EQ(Paint(calculator, field), want);
        // Past the field and the mask: the outline's colour.
        EXPECT_EQ(Paint(calculator, IRect{-3, 5, -2, 6})[0], kWhite);
    }
}

// One covered pixel whose colour is carried away and that has no covered
// neighbour: nothing reaches it, so it keeps its own depth's colour.
TEST(ContourGradient, UnreachedFieldPixelKeepsItsOwnDepth) {
    const TRkPtr<CDbPath> path = RectPath(0, 0, 100, 50);
    std::vector<uint8_t> values(100 * 50, 0);
    // The index is y x width + x, which is the pixel (90, 25).
    values[25 * 100 + 90] = 255;
    CFillColorCalculator calculator = ContourOf(*path, {10, 25}, {35, 25}, MaskOf(IRect{0, 0, 100, 50}, values));
    // 10 deep of 25: t = 0.6; carried by 0.4 x 40 to (74, 25).
    EXPECT_EQ(Paint(calculator, IRect{90, 25, 91, 26})[0], GreyAt(0.6));
}

// Bounds {0.1, 0.1, 100.3, 50.3}: the start handle at the float centre
// misses the exact centre by a rounding step, which still counts as
// centred; the field would move every colour by one pixel.
TEST(ContourGradient, RoundingOffsetCountsAsCentred) {
    const TRkPtr<CDbPath> path = RectPath(0.1f, 0.1f, 100.3f, 50.3f);
    const std::vector<uint8_t> full(100 * 50, 255);
    // The edges are added as doubles and only the result is narrowed, so the handle is the float
    // closest to the exact centre.
    const FPoint centre = {float((double(0.1f) + double(100.3f)) / 2), float((double(0.1f) + double(50.3f)) / 2)};
    // E = S: a zero handle length leaves the ramp as stored.
    CFillColorCalculator calculator = ContourOf(*path, centre, centre, MaskOf(IRect{0, 0, 100, 50}, full));
    const std::vector<uint32_t> pixels = Paint(calculator, IRect{0, 0, 100, 50});
    const TRkPtr<CApuPath> outline = path->MakeApuPath(true);
    // A sample of rows and columns is enough, since a carried field would shift colours across the
    // whole shape.
    for (int32_t y = 1; y < 50; y += 7) {
        for (int32_t x = 1; x < 100; x += 3) {
            FPoint hint = {0, 0};
            const double v = std::clamp(double(UPathEngine::DistanceToPoint(outline->GetPath(), x, y, hint)) /
                                            ((double(50.3f) - double(0.1f)) / 2),
                                        0.0, 1.0);
            EXPECT_EQ(pixels[size_t(y) * 100 + size_t(x)], GreyAt(1.0 - v)) << x << ", " << y;
        }
    }
}

// Handles that belong to no path, shape or text: no outline, so every pixel
// takes the outline's colour, as a shape of no extent would.
TEST(ContourGradient, WithoutAnOutlineEveryPixelIsTheOutlineColour) {
    const std::vector<uint8_t> full(10 * 10, 255);
    CFillColorCalculator none(kContour, nullptr, CDbGradientLook::CreateDefault(nullptr), nullptr, kColours,
                              MaskOf(IRect{0, 0, 10, 10}, full));
    CFillColorCalculator bare({5, 5}, {9, 5}, {9, 5}, kContour, nullptr, CDbGradientLook::CreateDefault(nullptr),
                              kColours);
    // One calculator has a mask but no element, the other has bare handles and no mask. Both must
    // paint white, whatever the coverage.
    for (CFillColorCalculator* calculator : {&none, &bare})
        for (const uint32_t pixel : Paint(*calculator, IRect{0, 0, 10, 10}))
            EXPECT_EQ(pixel, kWhite);
}


// A shape element is measured by the path it generates: the rectangle
// {0, 0, 100, 50} gives the worked depths of the path case.
TEST(ContourGradient, ShapeElementsMeasureTheirGeneratedPath) {
    const TRkPtr<CDbPrimitiveRect> shape = CDbPrimitiveRect::Create(FRect{0, 0, 100, 50}, 0.0, nullptr);
    shape->SetFillHandles({50, 25}, {75, 25}, {75, 25});
    const std::vector<uint8_t> full(100 * 50, 255);
    CFillColorCalculator calculator(kContour, nullptr, CDbGradientLook::CreateDefault(nullptr), shape.Get(),
                                    kColours, MaskOf(IRect{0, 0, 100, 50}, full));
    // The depths are 25, 10 and 0 with h = 25, so t is 0, 0.6 and 1. The handles lie 25 apart,
    // which leaves the ramp as stored.
    EXPECT_EQ(Paint(calculator, IRect{50, 25, 51, 26})[0], kBlack);
    EXPECT_EQ(Paint(calculator, IRect{10, 25, 11, 26})[0], GreyAt(0.6));
    EXPECT_EQ(Paint(calculator, IRect{0, 25, 1, 26})[0], kWhite);
}

}  // namespace
