#include "document/path/shape_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "document/path/path.h"
#include "document/path/path_look_fakes.h"
#include "document/path_attributes.h"
#include "framework/core/interned_string.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "geometry/contour.h"

namespace {

constexpr double kK = 0.55229187012;

std::vector<CBezPt> PointsOf(const CDbPath& path) {
    const TRkPtr<CContour> contour = path.GetContour(0);
    std::vector<CBezPt> points(size_t(contour->GetPointCount()));
    contour->GetBezPts(0, contour->GetPointCount(), points.data());
    return points;
}

void ExpectPoint(const FPoint& got, double x, double y, double tolerance) {
    EXPECT_NEAR(got.x, x, tolerance);
    EXPECT_NEAR(got.y, y, tolerance);
}

// The rounded rectangle built another way: each corner is a quarter arc
// about the centre inset by rho from the corner, whose two ends lie rho from
// the centre along the sides and whose handles run k * rho along the
// tangents towards the corner. Walking clockwise from the top edge, every
// corner gives an end point (after the straight edge) and a start point.
struct ExpectedPoint {
    double px, py, ax, ay, sx, sy;
};
std::vector<ExpectedPoint> ArcConstruction(double l, double t, double r, double b, double rho) {
    const double h = kK * rho;
    // Corner centres clockwise from top right; the incoming and outgoing
    // tangent directions at the two arc ends.
    struct Corner { double cx, cy, inX, inY, outX, outY; } corners[4] = {
        {r - rho, t + rho, 1, 0, 0, 1},   // top right: arrive moving +x, leave moving +y
        {r - rho, b - rho, 0, 1, -1, 0},  // bottom right
        {l + rho, b - rho, -1, 0, 0, -1}, // bottom left
        {l + rho, t + rho, 0, -1, 1, 0}}; // top left
    std::vector<ExpectedPoint> points(8);
    for (int i = 0; i < 4; ++i) {
        const Corner& c = corners[i];
        // Arc start: back from the corner along the incoming direction; its
        // successor handle runs on towards the corner.
        const double sx = c.cx - c.outX * rho, sy = c.cy - c.outY * rho;
        const double ex = c.cx + c.inX * rho, ey = c.cy + c.inY * rho;
        // Point 2i + 1 starts corner i's arc, point 2i + 2 ends it.
        points[size_t(2 * i + 1)] = {sx, sy, sx, sy, sx + c.inX * h, sy + c.inY * h};
        points[size_t((2 * i + 2) % 8)] = {ex - c.outX * h, ey - c.outY * h, ex, ey, ex, ey};
    }
    return points;
}

TEST(EllipseBuilder, PointsOfAWideEllipse) {
    TRkPtr<CDbPath> path = BuildEllipsePath({0, 0, 100, 50}, nullptr);
    const std::vector<CBezPt> points = PointsOf(*path);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_TRUE(path->GetContour(0)->IsClosed());
    const double anchors[4][2] = {{0, 25}, {50, 0}, {100, 25}, {50, 50}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ExpectPoint(points[size_t(i)].anchor, anchors[i][0], anchors[i][1], 0.0);
        EXPECT_EQ(points[size_t(i)].flags & CBezPt::kSmooth, CBezPt::kSmooth);
    }
    // rx = 50 * k = 27.6146
    ExpectPoint(points[1].predecessor, 22.3854, 0, 1e-4);
    ExpectPoint(points[1].successor, 77.6146, 0, 1e-4);
    ExpectPoint(points[0].predecessor, 0, 25 + 25 * kK, 1e-4);
    EXPECT_EQ(path->GetSecondWordAttribute(), 1u);
}

TEST(RectBuilder, SquareCornersSitOnTheirAnchors) {
    TRkPtr<CDbPath> path = BuildRectPath({10, 20, 110, 70}, 0.0, nullptr, nullptr);
    const std::vector<CBezPt> points = PointsOf(*path);
    ASSERT_EQ(points.size(), 4u);
    const double corners[4][2] = {{10, 20}, {110, 20}, {110, 70}, {10, 70}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ExpectPoint(points[size_t(i)].anchor, corners[i][0], corners[i][1], 0.0);
        ExpectPoint(points[size_t(i)].predecessor, corners[i][0], corners[i][1], 0.0);
        ExpectPoint(points[size_t(i)].successor, corners[i][0], corners[i][1], 0.0);
    }
    EXPECT_TRUE(path->GetContour(0)->IsClosed());
    EXPECT_EQ(path->GetSecondWordAttribute(), 1u);
    EXPECT_EQ(PointsOf(*BuildRectPath({0, 0, 10, 10}, 0.000001, nullptr, nullptr)).size(), 8u);
}

TEST(RectBuilder, TheStampGivenIsKept) {
    const uint32_t stamp = 1234;
    EXPECT_EQ(BuildRectPath({0, 0, 1, 1}, 0.0, nullptr, &stamp)->GetStamp(), 1234u);
}

// The stamp given seeds the points: point i of the four inserted at 0 gets
// ((4 * 16 + stamp) * 16 + 0 + (3 - i)) as 16 bits; without one every seed
// is 0.
TEST(RectBuilder, SeedsComeFromTheStampGiven) {
    const uint32_t stamp = 1000;
    TRkPtr<CDbPath> stamped = BuildRectPath({0, 0, 5, 5}, 0.0, nullptr, &stamp);
    TRkPtr<CDbPath> unstamped = BuildRectPath({0, 0, 5, 5}, 0.0, nullptr, nullptr);
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        CBazInfo samples[64];
        uint16_t seed = 1;
        stamped->GetContour(0)->GetPointBazInfos(i, samples, &seed);
        EXPECT_EQ(seed, uint16_t((64 + 1000) * 16 + 3 - i));
        unstamped->GetContour(0)->GetPointBazInfos(i, samples, &seed);
        EXPECT_EQ(seed, 0);
    }
}

TEST(RectBuilder, RoundedCornerOfTheWorkedExample) {
    const std::vector<CBezPt> points = PointsOf(*BuildRectPath({0, 0, 100, 40}, 0.5, nullptr, nullptr));
    ASSERT_EQ(points.size(), 8u);
    // rho = 40 * 0.5 / 2 = 10, h = 5.5229
    ExpectPoint(points[1].anchor, 90, 0, 0.0);
    ExpectPoint(points[1].successor, 95.5229, 0, 1e-4);
    ExpectPoint(points[2].anchor, 100, 10, 0.0);
    ExpectPoint(points[0].anchor, 10, 0, 0.0);
    ExpectPoint(points[7].anchor, 0, 10, 0.0);
}

TEST(RectBuilder, CornerRadiusIsHeldToHalfTheShorterSide) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct { FRect rect; double roundness; double rho; const char* why; } kCases[] = {
        {{0, 0, 100, 40}, 0.5, 10, "a quarter of the shorter side"},
        {{0, 0, 100, 40}, 1.0, 20, "roundness 1: half the shorter side, semicircle ends"},
        {{0, 0, 100, 40}, 3.0, 20, "beyond 1 the radius stops at half the side"},
        {{0, 0, 40, 100}, 1.5, 20, "the shorter side vertical"},
        {{100, 40, 0, 0}, 0.5, 10, "an inverted rectangle measures its sides by size"},
        {{0, 0, 100, 40}, -0.5, 0, "a negative roundness gives square corners"},
        {{0, 0, 100, 40}, nan, 0, "NaN gives square corners"},
        {{0, 0, 100, 0}, 1.0, 0, "no height, no corner"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(UShapeBuilder::CornerRadius(c.rect, c.roundness), c.rho);
    }
    // The clamped corners of a 100 x 40 meet in the middle of the short sides.
    const std::vector<CBezPt> points = PointsOf(*BuildRectPath({0, 0, 100, 40}, 3.0, nullptr, nullptr));
    ExpectPoint(points[2].anchor, 100, 20, 0.0);
    ExpectPoint(points[3].anchor, 100, 20, 0.0);
}

TEST(RectBuilder, RoundedPointsMatchTheArcConstructionOnRandomRectangles) {
    std::mt19937 random(47);
    std::uniform_real_distribution<double> coordinate(-32000.0, 32000.0);
    std::uniform_real_distribution<double> size(0.5, 20000.0);
    std::uniform_real_distribution<double> roundness(0.0, 1.5);
    for (int i = 0; i < 500; ++i) {
        const double l = coordinate(random), t = coordinate(random);
        const FRect rect = {float(l), float(t), float(l + size(random)), float(t + size(random))};
        const double round = roundness(random);
        const double side = std::min(double(rect.right) - rect.left, double(rect.bottom) - rect.top);
        const double rho = std::min(side * round / 2.0, side / 2.0);
        CBezPt points[8];
        UShapeBuilder::BuildRoundRectPoints(rect, round, points);
        const std::vector<ExpectedPoint> want = ArcConstruction(rect.left, rect.top, rect.right, rect.bottom, rho);
        // Float storage of coordinates up to 52,000: a few thousandths.
        const double tolerance = 0.01;
        for (int p = 0; p < 8; ++p) {
            SCOPED_TRACE(testing::Message() << "case " << i << " point " << p);
            ExpectPoint(points[p].predecessor, want[size_t(p)].px, want[size_t(p)].py, tolerance);
            ExpectPoint(points[p].anchor, want[size_t(p)].ax, want[size_t(p)].ay, tolerance);
            ExpectPoint(points[p].successor, want[size_t(p)].sx, want[size_t(p)].sy, tolerance);
        }
    }
}

TEST(RectBuilder, EllipsePointsMatchTheQuarterArcsOnRandomRectangles) {
    std::mt19937 random(4747);
    std::uniform_real_distribution<double> coordinate(-32000.0, 32000.0);
    std::uniform_real_distribution<double> size(0.0, 20000.0);
    for (int i = 0; i < 500; ++i) {
        const double l = coordinate(random), t = coordinate(random);
        const double w = size(random), h = size(random);
        const FRect rect = {float(l), float(t), float(l + w), float(t + h)};
        const double a = (double(rect.right) - rect.left) / 2.0, b = (double(rect.bottom) - rect.top) / 2.0;
        const double cx = rect.left + a, cy = rect.top + b;
        CBezPt points[4];
        UShapeBuilder::BuildEllipsePoints(rect, points);
        // Anchors at angles 180, 270, 0 and 90 degrees (y down); handles
        // k times the semi-axis along the clockwise tangent.
        const double angles[4] = {M_PI, 1.5 * M_PI, 0.0, 0.5 * M_PI};
        for (int p = 0; p < 4; ++p) {
            SCOPED_TRACE(testing::Message() << "case " << i << " point " << p);
            const double ax = cx + a * std::cos(angles[p]), ay = cy + b * std::sin(angles[p]);
            const double tx = -a * std::sin(angles[p]) * kK, ty = b * std::cos(angles[p]) * kK;
            ExpectPoint(points[p].anchor, ax, ay, 0.01);
            ExpectPoint(points[p].successor, ax + tx, ay + ty, 0.01);
            ExpectPoint(points[p].predecessor, ax - tx, ay - ty, 0.01);
        }
    }
}

TEST(NewObjectDefaults, OpacityIsAPercentRoundedHalfAway) {
    const struct { double percent; uint8_t want; } kCases[] = {{50, 128}, {100, 255}, {0, 0}, {150, 255}, {-5, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.percent);
        TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
        prefs->SetDouble(TRkPtr<IRkObject>(const_cast<CRkString*>(PrefKey(kPrefNewObjectOpacity))), c.percent);
        prefs->SetLong(TRkPtr<IRkObject>(const_cast<CRkString*>(PrefKey(kPrefNewObjectBlendMode))), 0x105);
        UPrefs::SetShapeDefaultPrefs(prefs);
        TRkPtr<CDbPath> path = BuildRectPath({0, 0, 1, 1}, 0.0, nullptr, nullptr);
        UPrefs::SetShapeDefaultPrefs(nullptr);
        EXPECT_EQ(path->GetOpacity(), c.want);
        EXPECT_EQ(path->GetBlendMode(), 5);
    }
}

// Neither embedded preference list holds the two keys: an absent key is
// the default, normal and fully opaque, also with a dictionary holding
// other keys.
TEST(NewObjectDefaults, AbsentKeysGiveAnOpaqueNormalShape) {
    UPrefs::SetShapeDefaultPrefs(nullptr);
    TRkPtr<CDbPath> withoutPrefs = BuildEllipsePath({0, 0, 4, 4}, nullptr);
    EXPECT_EQ(withoutPrefs->GetOpacity(), 255);
    EXPECT_EQ(withoutPrefs->GetBlendMode(), 0);
    TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
    prefs->SetLong(TRkPtr<IRkObject>(const_cast<CRkString*>(PrefKey(kPrefNewObjectBlendMode))), 7);
    UPrefs::SetShapeDefaultPrefs(prefs);
    TRkPtr<CDbPath> modeOnly = BuildRectPath({0, 0, 1, 1}, 0.0, nullptr, nullptr);
    UPrefs::SetShapeDefaultPrefs(nullptr);
    EXPECT_EQ(modeOnly->GetOpacity(), 255);
    EXPECT_EQ(modeOnly->GetBlendMode(), 7);
}

TEST(FillShapeReset, APathWithoutAFillLookKeepsItsHandles) {
    CDbPathAttributes record;
    record.fillHandles[0] = {1, 2};
    record.fillHandles[1] = {3, 4};
    record.fillHandles[2] = {5, 6};
    record.fillLook = CFakePathLook::Create();
    TRkPtr<CDbPath> path = BuildRectPath({0, 0, 10, 10}, 0.0, &record, nullptr);
    FPoint a, b, c;
    EXPECT_TRUE(path->GetFillHandles(a, b, c));
    ExpectPoint(a, 1, 2, 0);
    ExpectPoint(c, 5, 6, 0);
}

}  // namespace
