#include "appearance/bevel_outset_array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bevel_model.h"
#include "bevel_test_support.h"
#include "framework/geometry/math_utils.h"

namespace {

struct SCells {
    TRkPtr<COutsetArray> map;
    std::vector<COutsetCell> cells;
    const COutsetCell& At(int c, int r) const { return cells[size_t(r) * map->GetWidth() + c]; }
};

SCells Build(const SBevelFixture& f, bool outward, double threshold, int reach, int smooth = 0,
             bool angles = true) {
    TRkPtr<CDbImage> image = MakeBevelImage(f);
    SCells s{COutsetArray::CreateFromImage(*image, outward, threshold, angles, angles), {}};
    s.map->Propagate(reach, nullptr);
    if (smooth > 0)
        s.map->SmoothAngles(smooth);
    COutsetArray::CLockedCells lock(*s.map);
    s.cells.assign(lock.Get(), lock.Get() + size_t(s.map->GetWidth()) * s.map->GetHeight());
    return s;
}

SBevelFixture Filled(int32_t w, int32_t h, uint32_t pixel) {
    return {{0, 0, w, h}, std::vector<uint32_t>(size_t(w) * h, pixel)};
}

TEST(OutsetArrayClassify, TransparentAndOpaqueImages) {
    const SCells inward = Build(Filled(3, 2, 0x00FFFFFF), false, 0.0, 4);
    ASSERT_EQ(inward.map->GetWidth(), 5);
    ASSERT_EQ(inward.map->GetHeight(), 4);
    for (const COutsetCell& c : inward.cells)
        EXPECT_EQ(c.distance, COutsetArray::kCellExcluded);
    const SCells outward = Build(Filled(3, 2, 0x00FFFFFF), true, 0.0, 4);
    for (const COutsetCell& c : outward.cells)
        EXPECT_EQ(c.distance, COutsetArray::kCellUnreached);
    // Opaque 4 x 4 inward: a ring of edges, the centre at 2 px after two bands.
    const SCells square = Build(Filled(4, 4, 0xFF102030), false, 0.0, 2);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
            const bool ring = r == 0 || c == 0 || r == 5 || c == 5;
            const bool centre = r >= 2 && r <= 3 && c >= 2 && c <= 3;
            EXPECT_EQ(square.At(c, r).distance, ring ? 0 : centre ? 8192 : 4096) << c << "," << r;
        }
}

// The threshold byte as the edge threshold gives it, with the stored values
// outside 0 .. 1 (and NaN) held to the range instead of wrapping the byte.
TEST(OutsetArrayClassify, ThresholdBytes) {
    constexpr struct { bool outward; double e; uint8_t want; } kCases[] = {
        {true, 0.0, 255}, {true, 1.0, 1}, {false, 0.0, 0}, {false, 1.0, 254}, {false, 0.5, 127},
        {false, -0.5, 0}, {false, 1.5, 254}, {true, -1.0, 255}, {true, 2.0, 1},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(COutsetArray::ThresholdByte(c.outward, c.e), c.want) << c.outward << " " << c.e;
    EXPECT_EQ(COutsetArray::ThresholdByte(false, std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(COutsetArray::ThresholdByte(true, std::numeric_limits<double>::quiet_NaN()), 255);
    // Outward at 0 an alpha of 200 lies outside; at 1 only alpha 0 does.
    const SBevelFixture soft = Filled(1, 1, 0xC8000000);
    EXPECT_EQ(Build(soft, true, 0.0, 0).At(1, 1).distance, COutsetArray::kCellUnreached);
    EXPECT_EQ(Build(soft, true, 1.0, 0).At(1, 1).distance, 0);
    // Inward at 0 any alpha above 0 is inside.
    EXPECT_EQ(Build(Filled(1, 1, 0x01000000), false, 0.0, 0).At(1, 1).distance, COutsetArray::kCellUnreached);
}

TEST(OutsetArrayPropagate, CornerTiesAndBisectors) {
    const SCells bisect = Build(Filled(4, 4, 0xFF000000), false, 0.0, 1);
    const COutsetCell& corner = bisect.At(1, 1);
    EXPECT_EQ(corner.distance, 4096);
    EXPECT_EQ(corner.dx, -1);
    EXPECT_EQ(corner.dy, -1);
    EXPECT_EQ(corner.angle, 225 * 255 / 360);
    const SCells first = Build(Filled(4, 4, 0xFF000000), false, 0.0, 1, 0, false);
    EXPECT_EQ(first.At(1, 1).dx, 0);
    EXPECT_EQ(first.At(1, 1).dy, -1);
    // The rounded bisector is what later bands build on: pixel (2, 2) of an
    // opaque 10 x 10 comes out at 2.828 px (its true distance is 3), its
    // offset pointing at an object pixel. Stored bevels were drawn so.
    const SCells ten = Build(Filled(10, 10, 0xFF000000), false, 0.0, 6);
    EXPECT_EQ(ten.At(3, 3).distance, int(4096.0 * std::sqrt(8.0)));
    EXPECT_EQ(ten.At(3, 3).dx, -2);
    EXPECT_EQ(ten.At(3, 3).dy, -2);
}

TEST(OutsetArrayPropagate, ReachStopsTheBands) {
    const SCells s = Build(Filled(1, 1, 0xFF000000), true, 0.0, 3);
    // A 1-pixel object in a 3x3 grid: every other cell is one band out; a
    // wider image shows the stop.
    SBevelFixture wide = Filled(15, 1, 0x00FFFFFF);
    wide.pixels[0] = 0xFF000000;
    const SCells w = Build(wide, true, 0.0, 3);
    for (int c = 2; c < w.map->GetWidth(); ++c) {
        const int32_t d = w.At(c, 1).distance;
        EXPECT_EQ(d, c - 1 >= 4 ? COutsetArray::kCellUnreached : (c - 1) * 4096) << c;
    }
    EXPECT_EQ(s.At(0, 1).distance, 4096);
    EXPECT_EQ(s.At(0, 0).distance, int(4096.0 * std::sqrt(2.0)));
    // Nothing for a reach below 1.
    EXPECT_EQ(Build(wide, true, 0.0, 0).At(3, 1).distance, COutsetArray::kCellUnreached);
    EXPECT_EQ(Build(wide, true, 0.0, -5).At(3, 1).distance, COutsetArray::kCellUnreached);
}

TEST(OutsetArrayAngles, ByteRuleAndSmoothing) {
    TRkPtr<CDbImage> image = MakeBevelImage(Filled(2, 2, 0xFF000000));
    TRkPtr<COutsetArray> in = COutsetArray::CreateFromImage(*image, false, 0.0, true, true);
    TRkPtr<COutsetArray> out = COutsetArray::CreateFromImage(*image, true, 0.0, true, true);
    EXPECT_EQ(in->AngleToByte(-90), 193);
    EXPECT_EQ(in->AngleToByte(225), 159);
    EXPECT_EQ(out->AngleToByte(45), 159);
    EXPECT_EQ(out->AngleToByte(180), 0);
    EXPECT_EQ(out->AngleToByte(90), 191);
    // Radius 0 gives each cell its own direction.
    const SBevelFixture ring = Ring();
    const SCells plain = Build(ring, true, 0.0, 8);
    TRkPtr<CDbImage> img = MakeBevelImage(ring);
    TRkPtr<COutsetArray> smoothed = COutsetArray::CreateFromImage(*img, true, 0.0, true, true);
    smoothed->Propagate(8, nullptr);
    smoothed->SmoothAngles(0);
    COutsetArray::CLockedCells lock(*smoothed);
    for (size_t i = 0; i < plain.cells.size(); ++i) {
        const COutsetCell& c = lock.Get()[i];
        if (c.distance == COutsetArray::kCellUnreached || c.distance == COutsetArray::kCellExcluded)
            continue;
        EXPECT_EQ(c.angle, plain.map->AngleToByte(UMath::Atan2Degrees(c.dx, c.dy))) << i;
    }
}

// The weight r + 1 - |max(ox, oy)| leans to the upper left; one cell at
// radius 3 where the lean decides, against the model's loop.
TEST(OutsetArrayAngles, SmoothingAtRadiusThree) {
    const SBevelFixture f = Ring();
    const SCells got = Build(f, true, 0.0, 6, 3);
    UBevelModel::SMap map = UBevelModel::Classify(f.pixels, 40, 40, true, 0.0, true);
    UBevelModel::Propagate(map, 6, true, true);
    UBevelModel::SMap plain = map;
    UBevelModel::Smooth(map, 3);
    int changed = 0;
    for (int r = 0; r < map.height; ++r)
        for (int c = 0; c < map.width; ++c) {
            EXPECT_EQ(got.At(c, r).angle, map.At(c, r).angle) << c << "," << r;
            changed += map.At(c, r).angle != plain.At(c, r).angle;
        }
    EXPECT_GT(changed, 0);
}

// Every cell of the map against the model's classification and bands, and
// every reached distance against the exact nearest edge cell.
double ExpectMapMatches(const SBevelFixture& f, bool outward, double threshold, int reach, int smooth) {
    const int32_t w = f.bounds.right - f.bounds.left, h = f.bounds.bottom - f.bounds.top;
    const SCells got = Build(f, outward, threshold, reach, smooth);
    UBevelModel::SMap model = UBevelModel::Classify(f.pixels, w, h, outward, threshold, true);
    const std::vector<double> exact = UBevelModel::ExactDistances(model);
    UBevelModel::Propagate(model, reach, true, true);
    if (smooth > 0)
        UBevelModel::Smooth(model, smooth);
    double worst = 0.0;
    for (size_t i = 0; i < got.cells.size(); ++i) {
        const COutsetCell& c = got.cells[i];
        const UBevelModel::SCell& m = model.cells[i];
        EXPECT_EQ(c.distance, m.distance) << i;
        if (c.distance == COutsetArray::kCellUnreached || c.distance == COutsetArray::kCellExcluded)
            continue;
        EXPECT_EQ(c.dx, m.dx) << i;
        EXPECT_EQ(c.dy, m.dy) << i;
        EXPECT_EQ(c.angle, m.angle) << i;
        if (c.distance == 0)
            continue;
        const double d = c.distance / 4096.0;
        // Inside the reach every cell is reached; its distance is the exact
        // one up to the whole-pixel offsets the bands carry.
        EXPECT_GE(exact[i], 0.0);
        worst = std::max(worst, std::fabs(d - exact[i]));
    }
    for (size_t i = 0; i < exact.size(); ++i) {
        if (exact[i] >= 0 && exact[i] < reach - 0.5) {
            EXPECT_NE(got.cells[i].distance, COutsetArray::kCellUnreached) << i;
        }
    }
    return worst;
}

TEST(OutsetArrayDistances, MatchTheModelAndTheExactField) {
    // Within the 12-bit truncation of the distance, except where a tie's
    // rounded bisector carried on (corners of the square inward, the ring's
    // diagonals at threshold 0.6): there up to 0.28 px short, as stored
    // bevels were drawn.
    constexpr double kTruncation = 1.0 / 4096.0;
    constexpr struct { bool square, outward; double threshold; int reach, smooth; double bound; } kCases[] = {
        {true, false, 0.0, 20, 3, 0.28},        {true, true, 0.0, 12, 10, kTruncation},
        {false, false, 0.0, 6, 3, kTruncation}, {false, true, 0.0, 12, 3, kTruncation},
        {false, true, 0.6, 12, 0, 0.28},        {false, false, 0.5, 5, 2, kTruncation}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.square << c.outward << " " << c.threshold << " " << c.reach);
        const double worst = ExpectMapMatches(c.square ? OpaqueSquare(40) : Ring(), c.outward, c.threshold, c.reach, c.smooth);
        EXPECT_LE(worst, c.bound);
    }
}

}  // namespace
