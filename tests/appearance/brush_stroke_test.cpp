#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "appearance/brush_dynamics.h"
#include "appearance/brush_stroke_support.h"
#include "document/bitmap/image.h"
#include "document/look/brush_look.h"
#include "framework/containers/progress.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "raster/mask.h"

namespace {

struct Position {
    int64_t x16;
    int64_t y16;
};

void ExpectPositions(const std::vector<CBrushDab>& dabs, const std::vector<Position>& want) {
    ASSERT_EQ(dabs.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(dabs[i].x16, want[i].x16) << "dab " << i;
        EXPECT_EQ(dabs[i].y16, want[i].y16) << "dab " << i;
    }
}

CDbBrushParms PencilParms() {
    CDbBrushParms parms;
    parms.SetDefaults();
    parms.pixelStepping = 1;
    parms.buildUp = 0;
    return parms;
}

CDbBrushParms SoftParms() {
    CDbBrushParms parms;
    parms.SetSoftRoundedDefaults();
    return parms;
}

// A step of 5 px (250 per mille of 20) from the start: dabs at 0, 5, .., 95;
// the end point is the next segment's to place.
TEST(BrushStrokeWalk, StraightSpacedStroke) {
    const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(SpacedParms(20, 250));
    const std::vector<CBrushDab> dabs = WalkDabs(*look, *MakeBrushPath({{0, 0}, {100, 0}}), 1);
    std::vector<Position> want;
    for (int64_t i = 0; i < 20; ++i)
        want.push_back({i * 80, 0});
    ExpectPositions(dabs, want);
    for (const CBrushDab& dab : dabs) {
        EXPECT_EQ(dab.pressure, 255);
        EXPECT_EQ(dab.speed, 32);
        EXPECT_EQ(dab.tipIndex, 0);
    }
    // The direction moves an eighth of the way to +x (128) once a segment.
    EXPECT_EQ(dabs[0].dirX, 16);
    EXPECT_EQ(dabs[0].dirY, 0);
}

// Pressure runs from 0 to 255 in 16.16 over the 1600 sixteenths; with an
// opacity pressure amount of 100 % each dab's opacity follows it.
TEST(BrushStrokeWalk, PressureRamp) {
    EnsureBrushTables();
    CDbBrushParms parms = SpacedParms(20, 250);
    parms.SetSensitivity(CDbBrushParms::kOpacity, CDbBrushSensitivity::kPressure, 1000);
    const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(parms);
    const std::vector<CBrushDab> dabs =
        WalkDabs(*look, *MakeBrushPath({{0, 0, 0}, {100, 0, 255}}), 1);
    // The model's pressures and opacities at the 20 dabs.
    constexpr int32_t kPressures[20] = {0,   12,  25,  38,  50,  63,  76,  89,  101, 114,
                                        127, 140, 152, 165, 178, 191, 203, 216, 229, 242};
    constexpr int32_t kOpacities[20] = {0,  9,  19, 29, 39, 49,  59,  69,  79,  89,
                                        99, 109, 119, 129, 139, 149, 159, 169, 179, 189};
    ASSERT_EQ(dabs.size(), 20u);
    const uint32_t flow = CDbBrushPathLook::ComputeFlow(parms.concentration, parms.buildUp, look->GetOverlapCount());
    for (size_t i = 0; i < dabs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dabs[i].x16, int64_t(i) * 80);
        // Hand check: floor(i * 80 * trunc((255 << 16) / 1600) / 65536).
        EXPECT_EQ(dabs[i].pressure, int32_t((int64_t(i) * 80 * ((255 << 16) / 1600)) >> 16));
        EXPECT_EQ(dabs[i].pressure, kPressures[i]);
        EXPECT_EQ(look->ComputeOpacity(flow, dabs[i].pressure, dabs[i].speed, dabs[i].dirX, dabs[i].dirY, 1),
                  kOpacities[i]);
    }
}

// The pencil stamps every pixel of the Bresenham line between the floored
// ends (its extent is odd), the start included; a joint belongs to the
// segment it starts, and a repeated point paints nothing.
TEST(BrushStrokeWalk, PencilPixels) {
    const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(PencilParms());
    ExpectPositions(WalkDabs(*look, *MakeBrushPath({{0, 0}, {3, 0}, {3, 2}, {3, 2}}), 1),
                    {{0, 0}, {16, 0}, {32, 0}, {48, 0}, {48, 16}, {48, 32}});
    ExpectPositions(WalkDabs(*look, *MakeBrushPath({{0.4f, 0.6f}, {7.5f, 3.2f}}), 1),
                    {{0, 0}, {16, 0}, {32, 16}, {48, 16}, {64, 32}, {80, 32}, {96, 48}, {112, 48}});
    // An exact half stays with the start: (1, 0.5) is drawn at (1, 0).
    ExpectPositions(WalkDabs(*look, *MakeBrushPath({{0, 0}, {2, 1}}), 1), {{0, 0}, {16, 0}, {32, 16}});
}

// The soft rounded brush: a dab every pixel of length, at sub-pixel
// positions.
TEST(BrushStrokeWalk, SoftRoundedEveryPixel) {
    const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(SoftParms());
    std::vector<Position> want;
    for (int64_t i = 0; i < 10; ++i)
        want.push_back({i * 16, 0});
    ExpectPositions(WalkDabs(*look, *MakeBrushPath({{0, 0}, {10, 0}}), 1), want);
    EXPECT_EQ(look->GetOverlapCount(), 13);
    ExpectPositions(WalkDabs(*look, *MakeBrushPath({{0.25f, 0.5f}, {3.25f, 0.5f}}), 1),
                    {{4, 8}, {20, 8}, {36, 8}});
}

// A one-point contour places one set of tips; four tips on a circle of
// spread 20 round the last.
TEST(BrushStrokeWalk, OnePointPlacesEveryTipOnce) {
    CDbBrushParms parms = SpacedParms(20, 150);
    parms.tipCount = 4;
    parms.tipArrangement = 2;
    parms.tipSpread = 100;
    const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(parms);
    const std::vector<CBrushDab> dabs = WalkDabs(*look, *MakeBrushPath({{50, 50}}), 1);
    ExpectPositions(dabs, {{576, 576}, {720, 1104}, {1104, 720}, {800, 800}});
    for (int32_t t = 0; t < 4; ++t)
        EXPECT_EQ(dabs[size_t(t)].tipIndex, t);
}

// Dashes 8 on, 2 off, for a tip of diameter 1. The pixel walker paints 7,
// then 8 after every gap of 3 placements; the spaced walker counts the
// gap in 1/16-pixel placements (30 of them) and paints 8, then 9.
TEST(BrushStrokeWalk, Dashes) {
    CDbBrushParms pixels = PencilParms();
    pixels.dashCount = 1;
    const std::vector<CBrushDab> painted = WalkDabs(*MakeBrushLook(pixels), *MakeBrushPath({{0, 0}, {60, 0}}), 1);
    std::vector<Position> want;
    for (int64_t x = 0; x <= 60; ++x) {
        const bool firstDash = x < 7;
        const bool laterDash = x >= 10 && (x - 10) % 11 < 8;
        if (firstDash || laterDash)
            want.push_back({x * 16, 0});
    }
    ExpectPositions(painted, want);
    EXPECT_EQ(painted.size(), 46u);

    CDbBrushParms spaced = SpacedParms(1, 150);
    spaced.dashCount = 1;
    const std::vector<CBrushDab> dabs = WalkDabs(*MakeBrushLook(spaced), *MakeBrushPath({{0, 0}, {60, 0}}), 1);
    EXPECT_EQ(dabs.size(), 60u);
    ASSERT_GE(dabs.size(), 10u);
    for (int64_t i = 0; i < 8; ++i)
        EXPECT_EQ(dabs[size_t(i)].x16, i * 16);
    // The ninth placement (x16 128) lifts the pen, 29 more follow at every
    // sixteenth, and the thirtieth after it puts the pen down again.
    EXPECT_EQ(dabs[8].x16, 128 + 30);
}

// A closed 64-gon of radius 50 with a 5-pixel step, against the points at
// every 5 pixels of its length measured independently along its sides.
TEST(BrushStrokeWalk, ClosedCircleDabCentres) {
    constexpr int kSides = 64;
    constexpr double kPi = 3.14159265358979323846;
    std::vector<BrushPathPoint> points;
    for (int i = 0; i < kSides; ++i)
        points.push_back({float(100.0 + 50.0 * std::cos(2 * kPi * i / kSides)),
                          float(100.0 + 50.0 * std::sin(2 * kPi * i / kSides))});
    TRkPtr<CContourList> path = CContourList::CreateWithStamp(nullptr);
    path->MoveTo({points[0].x, points[0].y});
    for (int i = 1; i < kSides; ++i)
        path->LineTo({points[size_t(i)].x, points[size_t(i)].y});
    path->ClosePath();
    const std::vector<CBrushDab> dabs = WalkDabs(*MakeBrushLook(SpacedParms(20, 250)), *path, 1);

    // Arc-length positions k * 5 along the closed polygon.
    std::vector<FPoint> want;
    double walked = 0.0;
    double next = 0.0;
    for (int i = 0; i < kSides; ++i) {
        const BrushPathPoint& a = points[size_t(i)];
        const BrushPathPoint& b = points[size_t((i + 1) % kSides)];
        const double length = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
        while (next < walked + length) {
            const double t = (next - walked) / length;
            want.push_back({float(a.x + t * (double(b.x) - a.x)), float(a.y + t * (double(b.y) - a.y))});
            next += 5.0;
        }
        walked += length;
    }
    ASSERT_EQ(dabs.size(), want.size());
    EXPECT_EQ(dabs.size(), 63u);
    for (size_t i = 0; i < dabs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(double(dabs[i].x16) / 16.0, want[i].x, 0.2);
        EXPECT_NEAR(double(dabs[i].y16) / 16.0, want[i].y, 0.2);
    }
}

// A hard outside stroke stamps a 3-pixel tip at each of the 18 boundary
// pixels of a 6 x 5 rectangle, row by row; an angle that follows the
// direction still paints there (the outline hands no direction).
TEST(BrushStrokeWalk, OutlineOfARectangle) {
    const TRkPtr<CContourList> path = MakeBrushPath({{0, 0}, {6, 0}, {6, 5}, {0, 5}}, true);
    const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(PencilParms());
    std::vector<Position> want;
    for (int64_t y = 0; y < 5; ++y)
        for (int64_t x = 0; x < 6; ++x)
            if (y == 0 || y == 4 || x == 0 || x == 5)
                want.push_back({x * 16, y * 16});
    ExpectPositions(WalkDabs(*look, *path, 2), want);
    EXPECT_EQ(look->GetEffectiveDiameter(), 3);
    FRect bounds;
    look->GetPaintBounds(*path, bounds, 2);
    EXPECT_TRUE(UGeom::RectsEqual(bounds, {-2, -2, 7, 6}));

    EnsureBrushTables();
    CDbBrushParms turning = PencilParms();
    turning.SetSensitivity(CDbBrushParms::kAngle, CDbBrushSensitivity::kHorizontal, 1000);
    const TRkPtr<CDbImage> target = CDbImage::Create({-4, -4, 10, 10}, 0);
    MakeBrushLook(turning)->Render(*path, 0xFF000000, *target, nullptr, nullptr, nullptr, nullptr, 2, nullptr);
    EXPECT_EQ(target->GetPixel(-1, -1), 0xFF000000u) << "the corner dab paints";
    EXPECT_EQ(target->GetPixel(2, 2), 0u) << "the middle stays clear";
}

// Paint bounds, reach and hit tests of the measuring operations.
TEST(BrushStrokeMeasure, BoundsAndHits) {
    const TRkPtr<CDbBrushPathLook> soft = MakeBrushLook(SoftParms());
    const TRkPtr<CContourList> line = MakeBrushPath({{10, 10}, {30, 10}});
    FRect bounds;
    soft->GetPaintBounds(*line, bounds, 1);
    EXPECT_TRUE(UGeom::RectsEqual(bounds, {3, 3, 36, 17}));
    soft->GetPaintBounds(*line, bounds, 0);
    EXPECT_TRUE(UGeom::RectsEqual(bounds, {10, 10, 30, 10})) << "inside: the path's own bounds";

    EXPECT_TRUE(soft->CoversAnyPixel(*line, {20, 10, 20, 10}, 1));
    EXPECT_FALSE(soft->CoversAnyPixel(*line, {20, 40, 20, 40}, 1));
    EXPECT_FALSE(soft->CoversAnyPixel(*line, {100, 100, 200, 200}, 1));
    EXPECT_TRUE(soft->CoversAnyPixel(*line, {0, 0, 5, 5}, 1));

    constexpr struct {
        int kind;
        uint32_t placement;
        float grown;
        const char* why;
    } kCases[] = {
        {0, 1, 9, "soft rounded 13: (13 >> 1) + 3"},
        {1, 1, 3, "pencil: (1 >> 1) + 3"},
        {1, 2, 4, "pencil outside, D 3"},
        {2, 1, 50, "scatter 50 + 25, extent 10, 3 tips of spread 5: reach 95"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        CDbBrushParms parms = c.kind == 0 ? SoftParms() : PencilParms();
        if (c.kind == 2) {
            parms = SpacedParms(10, 150);
            parms.sensitivities[CDbBrushParms::kScatter].Set(500, 0, 0, 0, 250);
            parms.tipCount = 3;
            parms.tipSpread = 50;
        }
        FRect rect = {0, 0, 10, 10};
        MakeBrushLook(parms)->GrowRectByOutset(rect, c.placement);
        EXPECT_TRUE(UGeom::RectsEqual(rect, {-c.grown, -c.grown, 10 + c.grown, 10 + c.grown}));
    }

    // Control bounds: the anchors and handles of the points asked for,
    // grown by the same outset.
    FRect control;
    soft->GetControlBounds(*line->GetContour(0), control, 1, 1, 1);
    EXPECT_TRUE(UGeom::RectsEqual(control, {21, 1, 39, 19}));
}

// Time-driven dabs: along the segment the time does not reach the
// threshold at the default speed; at the end the rest of 350 gives three
// rounds, seeded by the point's value times 0, 1 and 2.
TEST(BrushStrokeWalk, DwellDabs) {
    CDbBrushParms parms = SpacedParms(10, 150);
    parms.timeFlow = 901;
    const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(parms);
    BrushPathPoint end{10, 0};
    end.dwell = 350;
    end.extra = 7;
    const std::vector<CBrushDab> dabs = WalkDabs(*look, *MakeBrushPath({{0, 0}, end}), 1);
    constexpr struct {
        int64_t x16;
        int32_t speed;
        int32_t random;
    } kWant[] = {{0, 32, 449829614},   {24, 32, 704006134},  {48, 32, 1804623190}, {72, 32, 1981546508},
                 {96, 32, 308016803},  {120, 32, 2073592676}, {144, 32, 171189310}, {160, 0, 2147483647},
                 {160, 0, 449829614},  {160, 0, 899659228}};
    ASSERT_EQ(dabs.size(), std::size(kWant));
    for (size_t i = 0; i < dabs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dabs[i].x16, kWant[i].x16);
        EXPECT_EQ(dabs[i].y16, 0);
        EXPECT_EQ(dabs[i].speed, kWant[i].speed);
        EXPECT_EQ(dabs[i].random, kWant[i].random);
    }
    // Round 0 seeds with 0, a fixed point of the generator.
    EXPECT_EQ(dabs[7].random, UBrushRandom::Next(UBrushRandom::Next(UBrushRandom::Next(0))));

    // A time flow above 1000 is read as 1000 (threshold 1): a rest of 5
    // gives 5 rounds and the walk ends.
    parms.timeFlow = 1001;
    end.dwell = 5;
    EXPECT_EQ(WalkDabs(*MakeBrushLook(parms), *MakeBrushPath({{0, 0}, end}), 1).size(), 12u);
}

// Scatter draws from the segment's seed: without pen data the seed is 0,
// which the generator keeps at 2^31 - 1, so every dab moves by the same
// offset; a seed of 1234 scatters them.
TEST(BrushStrokeWalk, ScatterSeeds) {
    CDbBrushParms parms = SpacedParms(10, 150);
    parms.sensitivities[CDbBrushParms::kScatter].Set(0, 0, 0, 0, 1000);
    const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(parms);
    const std::vector<CBrushDab> still = WalkDabs(*look, *MakeBrushPath({{0, 0}, {30, 0}}), 1);
    ASSERT_EQ(still.size(), 20u);
    for (size_t i = 0; i < still.size(); ++i) {
        EXPECT_EQ(still[i].x16, int64_t(i) * 24 - 48);
        EXPECT_EQ(still[i].y16, -48);
        EXPECT_EQ(still[i].random, 2147483647);
    }
    BrushPathPoint end{30, 0};
    end.extra = 1234;
    const std::vector<CBrushDab> moved = WalkDabs(*look, *MakeBrushPath({{0, 0}, end}), 1);
    constexpr Position kFirst[4] = {{16, 48}, {-216, -208}, {0, -144}, {424, 224}};
    ASSERT_EQ(moved.size(), 20u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(moved[i].x16, kFirst[i].x16) << i;
        EXPECT_EQ(moved[i].y16, kFirst[i].y16) << i;
    }
    EXPECT_EQ(moved[0].random, 148423250);
    EXPECT_EQ(moved[19].random, 1084356210);
}

// The contour list's stamp seeds the tip arrangement; a tick count of 2^31
// or more enters as a negative seed.
TEST(BrushStrokeWalk, StampSeedsTheTips) {
    CDbBrushParms parms = SpacedParms(20, 150);
    parms.tipCount = 3;
    parms.tipSpread = 100;
    const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(parms);
    const std::vector<CBrushDab> dabs = WalkDabs(*look, *MakeBrushPath({{0, 0}}, false, 0xFFFFFFFFu), 1);
    ExpectPositions(dabs, {{96, 48}, {-144, 0}, {-64, -96}});
    // The same path walks the same way again.
    const std::vector<CBrushDab> again = WalkDabs(*look, *MakeBrushPath({{0, 0}}, false, 0xFFFFFFFFu), 1);
    ASSERT_EQ(again.size(), dabs.size());
    for (size_t i = 0; i < dabs.size(); ++i)
        EXPECT_EQ(again[i].x16, dabs[i].x16);
}

// Seeded random lines anywhere on a 64,000-pixel canvas, against the
// model's count, first and last dab and the last direction.
TEST(BrushStrokeWalk, RandomLinesAgainstTheModel) {
    std::ifstream file(std::string(LARKSPIRE_APPEARANCE_DATA) + "/brush_stroke_cases.txt");
    ASSERT_TRUE(file.good());
    std::string text;
    int lines = 0;
    while (std::getline(file, text)) {
        std::istringstream in(text);
        std::string word;
        in >> word;
        if (word != "line")
            continue;
        ++lines;
        SCOPED_TRACE(text);
        int64_t v[13];
        for (int64_t& value : v)
            in >> value;
        const auto asFloat = [](int64_t bits) {
            const uint32_t raw = uint32_t(bits);
            float f = 0.0f;
            std::memcpy(&f, &raw, sizeof f);
            return f;
        };
        const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(SpacedParms(uint16_t(v[0]), uint16_t(v[1])));
        const std::vector<CBrushDab> dabs = WalkDabs(
            *look, *MakeBrushPath({{asFloat(v[2]), asFloat(v[3])}, {asFloat(v[4]), asFloat(v[5])}}), 1);
        ASSERT_EQ(int64_t(dabs.size()), v[6]);
        EXPECT_EQ(dabs.front().x16, v[7]);
        EXPECT_EQ(dabs.front().y16, v[8]);
        EXPECT_EQ(dabs.back().x16, v[9]);
        EXPECT_EQ(dabs.back().y16, v[10]);
        EXPECT_EQ(dabs.back().dirX, v[11]);
        EXPECT_EQ(dabs.back().dirY, v[12]);
    }
    EXPECT_EQ(lines, 12);
}

// A 40,000-pixel segment: 16.16 distances of that length stay exact.
TEST(BrushStrokeWalk, LongSegment) {
    const std::vector<CBrushDab> dabs =
        WalkDabs(*MakeBrushLook(SpacedParms(30, 1000)), *MakeBrushPath({{0, 100}, {40000, 100}}), 1);
    ASSERT_EQ(dabs.size(), 1334u);
    EXPECT_EQ(dabs.front().x16, 0);
    EXPECT_EQ(dabs.back().x16, 639840);
    EXPECT_EQ(dabs.back().y16, 1600);
}

// Points from a document that are not numbers, or lie absurdly far out,
// walk nothing instead of walking for ever; a spacing of 0 still steps one
// pixel.
TEST(BrushStrokeWalk, HostilePointsEndTheWalk) {
    const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(SpacedParms(20, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(WalkDabs(*look, *MakeBrushPath({{0, 0}, {nan, 5}}), 1).empty());
    EXPECT_TRUE(WalkDabs(*look, *MakeBrushPath({{0, 0}, {3e30f, 5}}), 1).empty());
    EXPECT_EQ(WalkDabs(*look, *MakeBrushPath({{0, 0}, {10, 0}}), 1).size(), 10u) << "spacing 0: one pixel";
}

// A progress object that cancels at its third check.
class CCancelAfter final : public CProgressIndicator {
public:
    explicit CCancelAfter(int checks) : CProgressIndicator(false, 0, 0, 0), m_left(checks) {}
    void CheckCancel() override {
        if (--m_left <= 0)
            throw EUserCanceled();
    }

private:
    int m_left;
};

// Painting: the pencil paints its pixels opaque; rendering again gives the
// same pixels; a clip keeps dabs out; a cancel stops the stroke part way.
TEST(BrushStrokeRender, PaintsTheDabs) {
    EnsureBrushTables();
    const TRkPtr<CDbBrushPathLook> pencil = CDbBrushPathLook::CreatePencil(nullptr, false);
    const TRkPtr<CContourList> line = MakeBrushPath({{1, 1}, {5, 1}});
    const TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 8, 4}, 0);
    FRect painted = kEmptyFRect;
    pencil->Render(*line, 0xFF0000FF, *target, nullptr, nullptr, &painted, nullptr, 1, nullptr);
    for (int32_t x = 0; x < 8; ++x)
        EXPECT_EQ(target->GetPixel(x, 1), x >= 1 && x <= 5 ? 0xFF0000FFu : 0u) << x;
    EXPECT_EQ(target->GetPixel(3, 0), 0u);
    EXPECT_TRUE(UGeom::RectsEqual(painted, {1, 1, 6, 2}));

    const FRect clip = {0, 0, 3, 4};
    const TRkPtr<CDbImage> clipped = CDbImage::Create({0, 0, 8, 4}, 0);
    pencil->Render(*line, 0xFF0000FF, *clipped, nullptr, nullptr, nullptr, &clip, 1, nullptr);
    EXPECT_EQ(clipped->GetPixel(2, 1), 0xFF0000FFu);
    EXPECT_EQ(clipped->GetPixel(3, 1), 0u);

    // The soft brush renders the same pixels every time.
    const TRkPtr<CDbBrushPathLook> soft = CDbBrushPathLook::CreateSoftRounded(nullptr);
    const TRkPtr<CContourList> curve = MakeBrushPath({{5.3f, 7.1f}, {30.7f, 19.9f}, {12.2f, 28.4f}});
    const TRkPtr<CDbImage> first = CDbImage::Create({0, 0, 40, 40}, 0);
    const TRkPtr<CDbImage> second = CDbImage::Create({0, 0, 40, 40}, 0);
    soft->Render(*curve, 0xFF336699, *first, nullptr, nullptr, nullptr, nullptr, 1, nullptr);
    soft->Render(*curve, 0xFF336699, *second, nullptr, nullptr, nullptr, nullptr, 1, nullptr);
    int differing = 0;
    int covered = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            differing += first->GetPixel(x, y) != second->GetPixel(x, y);
            covered += (first->GetPixel(x, y) >> 24) != 0;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(covered, 200);
    EXPECT_NE(first->GetPixel(18, 13) >> 24, 0u) << "on the path";
    EXPECT_EQ(first->GetPixel(35, 3), 0u) << "far from it";

    CCancelAfter cancel(3);
    const TRkPtr<CDbImage> cancelled = CDbImage::Create({0, 0, 8, 4}, 0);
    EXPECT_THROW(pencil->Render(*line, 0xFF0000FF, *cancelled, nullptr, nullptr, nullptr, nullptr, 1, &cancel),
                 EUserCanceled);
    EXPECT_EQ(cancelled->GetPixel(2, 1), 0xFF0000FFu) << "two dabs went down before the cancel";
    EXPECT_EQ(cancelled->GetPixel(3, 1), 0u);
    // The walk's own state went with the cancel: the next render is whole.
    pencil->Render(*line, 0xFF0000FF, *cancelled, nullptr, nullptr, nullptr, nullptr, 1, nullptr);
    EXPECT_EQ(cancelled->GetPixel(5, 1), 0xFF0000FFu);
}

// A faint soft brush (concentration 10 per mille) still paints: its flow
// rounds to 3 per mille, its opacity to 1.
TEST(BrushStrokeRender, FaintBrushPaints) {
    EnsureBrushTables();
    CDbBrushParms parms = SoftParms();
    parms.concentration = 10;
    const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(parms);
    look->SetPlacement(1);
    const uint32_t flow = CDbBrushPathLook::ComputeFlow(10, 1, look->GetOverlapCount());
    EXPECT_EQ(flow, 3u);
    EXPECT_EQ(look->ComputeOpacity(flow, 255, 32, 0, 0, 1), 1);
    const TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 20, 20}, 0);
    look->Render(*MakeBrushPath({{5, 10}, {15, 10}}), 0xFF000000, *target, nullptr, nullptr, nullptr, nullptr, 1,
                 nullptr);
    EXPECT_NE(target->GetPixel(10, 10) >> 24, 0u);
}

// A live stroke paints segment by segment from the carries of the last,
// and a resting pen deposits time-driven dabs.
TEST(BrushStrokeLive, SegmentsAndRests) {
    EnsureBrushTables();
    CDbBrushParms parms = SpacedParms(3, 150);
    parms.timeFlow = 901;
    const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(parms);
    const TRkPtr<CDbImage> scratch = CDbImage::Create({0, 0, 40, 20}, 0);
    FRect touched;
    const TRkPtr<CContourList> path = MakeBrushPath({{5, 10}});
    EXPECT_THROW(look->DrawLiveSegment(*path, *scratch, nullptr, {0, 0}, touched), EBadParam)
        << "no live stroke begun";
    EXPECT_TRUE(look->BeginLiveStroke(*path, 0xFF000000));
    look->DrawLiveSegment(*path, *scratch, nullptr, {0, 0}, touched);
    EXPECT_TRUE(UGeom::RectsEqual(touched, {4, 9, 7, 12})) << "the first point is a dab";
    const TRkPtr<CContourList> longer = MakeBrushPath({{5, 10}, {25, 10}});
    look->DrawLiveSegment(*longer, *scratch, nullptr, {0, 0}, touched);
    // The first dab spent the distance: the next falls a pixel on, at 6,
    // the last at 24 (3-pixel tips from x - 1).
    EXPECT_TRUE(UGeom::RectsEqual(touched, {5, 9, 26, 12}));
    // Three stamps overlap each pixel, each at the alpha that builds up to
    // the concentration.
    EXPECT_GE(scratch->GetPixel(15, 10) >> 24, 250u);
    EXPECT_EQ(scratch->GetPixel(30, 10), 0u);

    look->DrawLivePoint(*longer, 250, *scratch, nullptr, {0, 0}, touched);
    EXPECT_TRUE(UGeom::RectsEqual(touched, {24, 9, 27, 12})) << "two rounds at the newest point";
    EXPECT_GT(scratch->GetPixel(25, 10) >> 24, 0u);
    look->ClearCache();
    EXPECT_THROW(look->DrawLivePoint(*longer, 250, *scratch, nullptr, {0, 0}, touched), EBadParam);

    // A long recorded rest starts the rounds at its own count: the seeds
    // (value times round) pass 32 bits and wrap, as the generator takes
    // any seed.
    parms.timeFlow = 1000;
    const TRkPtr<CDbBrushPathLook> resting = MakeBrushLook(parms);
    BrushPathPoint end{25, 10};
    end.dwell = 65535;
    end.extra = 65535;
    const TRkPtr<CContourList> rested = MakeBrushPath({{5, 10}, end});
    EXPECT_TRUE(resting->BeginLiveStroke(*rested, 0xFF000000));
    const TRkPtr<CDbImage> clear = CDbImage::Create({0, 0, 40, 20}, 0);
    resting->DrawLivePoint(*rested, 3, *clear, nullptr, {0, 0}, touched);
    EXPECT_TRUE(UGeom::RectsEqual(touched, {24, 9, 27, 12}));
}

}  // namespace

namespace {

// Records with any values a document may hold, on paths with any pen data:
// no crash, no endless walk, and every painted pixel inside the painted
// bounds the look reports and hit by its hit test.
TEST(BrushStrokeRender, AnyRecordStaysInsideItsBounds) {
    EnsureBrushTables();
    uint32_t state = 51;
    const auto next = [&state](uint32_t limit) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % limit;
    };
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        CDbBrushParms parms;
        parms.SetDefaults();
        for (CDbBrushSensitivity& s : parms.sensitivities)
            if (next(3) == 0) {
                s.presentMask = uint8_t(next(32));
                for (int32_t field = 0; field < CDbBrushSensitivity::kFieldCount; ++field)
                    s.Amount(field) = uint8_t(next(256));
            }
        parms.tip.Set(uint16_t(1 + next(12)), uint16_t(next(360)), uint16_t(next(1200)), uint16_t(next(2000)),
                      uint16_t(next(80)), uint16_t(next(1200)), next(2), next(2));
        parms.pixelStepping = uint8_t(next(3));
        parms.buildUp = uint8_t(next(3));
        parms.tipArrangement = uint8_t(next(4));
        parms.tipColorMode = uint8_t(next(6));
        parms.spacing = uint16_t(next(3) == 0 ? 0 : next(3000));
        parms.timeFlow = uint16_t(next(2) == 0 ? 0 : next(1200));
        parms.tipCount = uint16_t(next(4) == 0 ? next(100) : 1 + next(3));
        parms.tipSpread = uint16_t(next(300));
        parms.blackness = uint16_t(next(1500));
        parms.concentration = uint16_t(next(1500));
        parms.antiAliased = uint8_t(next(2));
        parms.dashCount = next(6);
        for (uint32_t i = 0; i < CDbBrushParms::kMaxDashes; ++i) {
            parms.dashOn[i] = next(6);
            parms.dashOff[i] = next(6);
        }
        const TRkPtr<CDbBrushPathLook> look = MakeBrushLook(parms);
        const auto point = [&next]() {
            BrushPathPoint p{float(10 + next(600) / 10.0), float(10 + next(600) / 10.0)};
            p.pressure = uint8_t(next(256));
            p.speed = uint16_t(next(600));
            p.dwell = uint16_t(next(4) == 0 ? next(40) : 0);
            p.extra = uint16_t(next(65536));
            return p;
        };
        const TRkPtr<CContourList> path = next(4) == 0 ? MakeBrushPath({point()}, false, next(1u << 31))
                                                       : MakeBrushPath({point(), point(), point()}, next(2) == 1,
                                                                       next(1u << 31));
        const uint32_t placement = 1 + next(2);
        const TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 80, 80}, 0);
        look->Render(*path, 0xFF204080, *target, nullptr, nullptr, nullptr, nullptr, placement, nullptr);
        FRect bounds;
        look->GetPaintBounds(*path, bounds, placement);
        bool hitChecked = false;
        for (int32_t y = 0; y < 80; ++y)
            for (int32_t x = 0; x < 80; ++x) {
                if ((target->GetPixel(x, y) >> 24) == 0)
                    continue;
                ASSERT_TRUE(x >= bounds.left && x + 1 <= bounds.right && y >= bounds.top && y + 1 <= bounds.bottom)
                    << x << "," << y;
                if (!hitChecked) {
                    const FRect pixel = {float(x), float(y), float(x + 1), float(y + 1)};
                    EXPECT_TRUE(look->CoversAnyPixel(*path, pixel, placement));
                    hitChecked = true;
                }
            }
    }
}

// The stroke's own blend: plain source over, or through the alpha remap of
// an edge effect, within the area and the mask.
TEST(BrushStrokeRender, Composite) {
    EnsureBrushTables();
    const TRkPtr<CDbImage> source = CDbImage::Create({0, 0, 4, 4}, 0xFF0000FF);
    const TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 4, 4}, 0xFFFFFFFF);
    const TRkPtr<CDbBrushPathLook> plain = MakeBrushLook(PencilParms());
    plain->Composite(*source, nullptr, *target, {0, 0, 2, 4});
    EXPECT_EQ(target->GetPixel(1, 1), 0xFF0000FFu);
    EXPECT_EQ(target->GetPixel(2, 1), 0xFFFFFFFFu) << "outside the area";
    const TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, 4, 2}, 255);
    plain->Composite(*source, mask.Get(), *target, {0, 0, 4, 4});
    EXPECT_EQ(target->GetPixel(3, 1), 0xFF0000FFu);
    EXPECT_EQ(target->GetPixel(3, 3), 0xFFFFFFFFu) << "outside the mask";
}

}  // namespace
