/*
 * Checks one path point: how an offset moves its anchor and handles, when its smooth flag is set,
 * and where the records keep their fields. Each offset case starts from the same fresh point, so
 * no case depends on an earlier one, and compares all three positions and the flags afterwards.
 * The smoothness cases build a point from given positions and let it recompute its flag from them.
 */
#include "geometry/bez_point.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "contour_test_support.h"

namespace {

// The float comparison allows 4 units in the last place, which a turned handle needs after its
// square root and division, and takes -0 as equal to 0.
void ExpectPoint(const FPoint& actual, float x, float y) {
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
}

// A smooth point at the origin with handles (-1, 0) and (2, 0).
CBezPt SmoothPoint() { return Curved({-1, 0}, {0, 0}, {2, 0}, CBezPt::kSmooth); }

}  // namespace

// Expected positions by hand: the turned handle is anchor - d * v / |v|.
TEST(BezPtOffset, MovesThePartsTheMaskNames) {
    constexpr struct {
        uint8_t mask;
        bool smooth;
        float dx, dy;
        FPoint predecessor, anchor, successor;
        const char* why;
    } kCases[] = {
        {6, true, 1, 1, {0, 1}, {1, 1}, {3, 1}, "bit 2 moves the whole point"},
        {7, false, 1, 1, {0, 1}, {1, 1}, {3, 1}, "mask 7 moves the whole point"},
        {1, true, 1, -1, {0, -1}, {0, 0}, {0, 2}, "the successor turns and keeps length 2"},
        {9, true, 1, -3, {0, -3}, {0, 0}, {0, 3}, "symmetric takes the predecessor's length 3"},
        {1, false, 1, -1, {0, -1}, {0, 0}, {2, 0}, "a corner's other handle stays"},
        {4, true, 0, 2, {-0.70710678f, -0.70710678f}, {0, 0}, {2, 2}, "the predecessor turns, length 1"},
        {1, true, 1, 0, {0, 0}, {0, 0}, {2, 0}, "a handle landing on the anchor leaves the other"},
        {9, true, 1, 0, {0, 0}, {0, 0}, {0, 0}, "symmetric with a zero handle puts both on the anchor"},
        {0, true, 5, 5, {-1, 0}, {0, 0}, {2, 0}, "no part named: nothing moves"},
        {8, true, 5, 5, {-1, 0}, {0, 0}, {2, 0}, "the symmetric bit alone moves nothing"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        CBezPt point = SmoothPoint();
        // Without the smooth flag, mask 1 leaves the successor at (2, 0) instead of turning it.
        if (!c.smooth)
            point.flags = 0;
        // Offset must not re-derive smoothness: with mask 1 and (1, 0) the predecessor lands on
        // the anchor and the flag still stays set, although UpdateSmooth would clear it.
        const uint32_t flagsBefore = point.flags;
        point.Offset(c.dx, c.dy, c.mask);
        ExpectPoint(point.predecessor, c.predecessor.x, c.predecessor.y);
        ExpectPoint(point.anchor, c.anchor.x, c.anchor.y);
        ExpectPoint(point.successor, c.successor.x, c.successor.y);
        EXPECT_EQ(point.flags, flagsBefore);
    }
}

// The cross product |u x w| against |u|^2 * 0.001 (u = (10, 0): 0.1), and
// the handles' box widened by |u| * 0.001 = 0.01.
TEST(BezPtSmoothness, FollowsTheCollinearityRule) {
    constexpr struct {
        FPoint predecessor, anchor, successor;
        bool smooth;
        const char* why;
    } kCases[] = {
        {{0, 0}, {5, 0.009f}, {10, 0}, true, "cross 0.09 < 0.1, inside the widened box"},
        {{0, 0}, {5, 0.02f}, {10, 0}, false, "cross 0.2 >= 0.1"},
        {{0, 0}, {12, 0}, {10, 0}, false, "collinear but beyond the successor handle"},
        {{0, 0}, {5, 5}, {10, 10}, true, "on an oblique line"},
        {{5, 5}, {5, 5}, {10, 10}, false, "predecessor handle on the anchor"},
        {{0, 0}, {10, 10}, {10, 10}, false, "successor handle on the anchor"},
        {{0, 0}, {0, 5}, {0, 10}, true, "vertical handles"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // Each point starts with the opposite of the expected flag, so an UpdateSmooth that did
        // nothing would fail every case.
        CBezPt point = Curved(c.predecessor, c.anchor, c.successor, c.smooth ? 0 : CBezPt::kSmooth);
        // The extra bit shows that the update leaves the selection alone.
        point.flags |= CBezPt::kSelected;
        point.UpdateSmooth();
        EXPECT_EQ(point.IsSmooth(), c.smooth);
        EXPECT_TRUE(point.IsSelected());
    }
}

// Each FPoint holds two 4-byte floats, so the anchor follows the predecessor at 8 and the flags
// follow three points at 24. Reordering or widening a field shifts these offsets.
TEST(BezPtRecords, KeepTheStoredLayout) {
    EXPECT_EQ(offsetof(CBezPt, anchor), 8u);
    EXPECT_EQ(offsetof(CBezPt, flags), 24u);
    EXPECT_EQ(offsetof(CRealPt, velocity), 8u);
    EXPECT_EQ(offsetof(CRealPt, seed), 12u);
    EXPECT_EQ(offsetof(CRealPt, pressure), 14u);
    EXPECT_EQ(offsetof(CRealPt, flags), 15u);
    const CRealPt fresh;
    EXPECT_EQ(fresh.velocity, 32);
    EXPECT_EQ(fresh.pressure, 255);
    EXPECT_EQ(fresh.seed, 0);
    EXPECT_EQ(fresh.flags, 0);
}
