/*
 * Checks MotionBlurBlock on tiny blocks whose results can be worked out by hand. Blurred runs it
 * and returns the whole output, which the tests compare with fixed pixels or with the output for
 * an angle some whole turns away. The last test calls the function directly, because it looks at
 * the output after a throw.
 */
#include "raster/motion_blur.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <vector>

#include "framework/core/errors.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The caller has to keep w * h equal to in.size(), since the output takes its size from the input.
// The filler differs from the hand-worked pixels, so one left unwritten shows.
std::vector<uint32_t> Blurred(const std::vector<uint32_t>& in, int32_t w, int32_t h, int32_t angle,
                              double distance) {
    std::vector<uint32_t> out(in.size(), 0xDEADBEEF);
    MotionBlurBlock(in.data(), out.data(), w, h, angle, distance);
    return out;
}

// Worked by hand: sums of the samples ahead along the angle, over their
// count, transparent samples adding 0 but counting.
TEST(MotionBlur, MatchesHandValues) {
    const std::vector<uint32_t> ramp = {0xFF000000, 0xFF000028, 0xFF000050, 0xFF000078};  // blue 0 40 80 120
    const std::vector<uint32_t> column = {0xFF0000F0, 0xFF000010, 0xFF000020};
    constexpr struct {
        int32_t angle;
        double distance;
        const char* why;
    } kRamp[] = {{0, kInfinity, "an endless distance stops at the block's edge"},
                 {360, 10, "360 is 0"},
                 {-360, 3, "so is -360"}};
    // The first pixel gets (0 + 40 + 80 + 120) / 4 = 60, or 0x3C; the last has itself alone and
    // stays 0x78. Distances 3 and 10 both reach the edge, so the cases share one result.
    for (const auto& c : kRamp) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Blurred(ramp, 4, 1, c.angle, c.distance),
                  (std::vector<uint32_t>{0xFF00003C, 0xFF000050, 0xFF000064, 0xFF000078}));
    }
    EXPECT_EQ(Blurred(ramp, 4, 1, 180, 1), (std::vector<uint32_t>{0xFF000000, 0xFF000014, 0xFF00003C, 0xFF000064}))
        << "180 degrees looks back along x, one step";
    EXPECT_EQ(Blurred(column, 1, 3, 90, 1), (std::vector<uint32_t>{0xFF0000F0, 0xFF000080, 0xFF000018}))
        << "90 degrees looks up";
    EXPECT_EQ(Blurred(column, 1, 3, -90, 1), Blurred(column, 1, 3, 270, 1)) << "-90 is 270";
    EXPECT_EQ(Blurred(column, 1, 3, 270, 1), (std::vector<uint32_t>{0xFF000080, 0xFF000018, 0xFF000020}));
    EXPECT_EQ(Blurred({0xFF0000FF, 0x00FFFFFF}, 2, 1, 0, 1), (std::vector<uint32_t>{0x7F00007F, 0x00000000}))
        << "a transparent sample adds 0 and counts";
    EXPECT_EQ(Blurred({0x00123456, 0x80654321}, 2, 1, 45, 0), (std::vector<uint32_t>{0x00000000, 0x80654321}))
        << "distance 0: only transparent pixels change";
    EXPECT_EQ(Blurred({0x00123456, 0x80654321}, 2, 1, 0, -0.5), (std::vector<uint32_t>{0x00123456, 0x80654321}))
        << "a negative distance copies";
}

TEST(MotionBlur, AnglesBeyondOneTurnWrapWithoutOverflow) {
    std::vector<uint32_t> pixels(25);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | uint32_t(i * 10);
    // INT_MIN = -5965232 * 360 - 128, which is 232 degrees.
    EXPECT_EQ(Blurred(pixels, 5, 5, INT_MIN, 3), Blurred(pixels, 5, 5, 232, 3));
    // INT_MAX leaves a remainder of 127, already within one turn.
    EXPECT_EQ(Blurred(pixels, 5, 5, INT_MAX, 3), Blurred(pixels, 5, 5, INT_MAX % 360, 3));
}

TEST(MotionBlur, RefusesADistanceThatIsNotANumber) {
    const uint32_t in = 0xFF000000;
    uint32_t out = 0;
    // The refusal has to come before the output is touched, so out keeps its 0.
    EXPECT_THROW(MotionBlurBlock(&in, &out, 1, 1, 0, std::numeric_limits<double>::quiet_NaN()), EBadParam);
    EXPECT_EQ(out, 0u);
}

}  // namespace
