/*
 * Turns the contours of a stroke into dabs and hands them to a sink. WalkStroke chooses the route:
 * outline mode stamps the edge pixels of a coverage mask, the other modes walk each contour
 * segment by segment, spaced or pixel by pixel. A CBrushCarry takes distance, time and the
 * smoothed direction from one segment to the next, while m_runtime holds the pen and dash state of
 * the contour. Both segment walkers place their dabs through PlaceTips, which draws the random
 * values and asks for the dash state. A false from the sink there, or in the outline walk, ends
 * the whole walk.
 */
#include "document/look/brush_look.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "appearance/brush_dynamics.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "geometry/contour_list.h"
#include "raster/mask.h"

namespace {

// Far beyond any canvas; 1/16-pixel positions of such points stay well
// inside 64 bits and a walk of one segment stays finite. Segments that
// reach further, or hold a coordinate that is not a number, paint nothing.
constexpr double kMaxStrokeCoordinate = double(1 << 24);

// One pixel of path length in 16.16. Distances use this scale, while the x16 and y16 positions are
// in 1/16 pixel; the two must not be mixed.
constexpr int64_t kOnePixel16 = 65536;

bool IsWalkable(const CRealPt& point) {
    return std::isfinite(point.x) && std::isfinite(point.y) && std::fabs(point.x) <= kMaxStrokeCoordinate &&
           std::fabs(point.y) <= kMaxStrokeCoordinate;
}

// A Bresenham line from (x0, y0) by (dx, dy): the major axis moves one unit
// a step, the minor axis lies at the nearest unit to the exact line, halves
// kept toward the start (the midpoint test of the classic form).
struct CLineSteps {
    int64_t x0 = 0;
    int64_t y0 = 0;
    int64_t dx = 0;
    int64_t dy = 0;
    // The number of unit steps, 0 when both ends fall on the same unit. It has to stay declared
    // after dx and dy, since members are initialised in declaration order and this one is computed
    // from them.
    int64_t major = 0;

    CLineSteps(int64_t fromX, int64_t fromY, int64_t toX, int64_t toY)
        : x0(fromX), y0(fromY), dx(toX - fromX), dy(toY - fromY), major(std::max(std::abs(dx), std::abs(dy))) {}

    void At(int64_t i, int64_t& x, int64_t& y) const {
        if (major == 0) {
            x = x0;
            y = y0;
            return;
        }
        const auto minor = [this, i](int64_t d) {
            // Working on the absolute value makes lines in opposite directions round alike. With
            // major = 4 and d = 2, the steps i = 1 .. 4 give 0, 1, 1, 2: the exact 0.5 and 1.5
            // both fall back toward the start.
            const int64_t along = (2 * i * std::abs(d) + major - 1) / (2 * major);
            return d < 0 ? -along : along;
        };
        // On an exact diagonal x takes the major branch and y the minor one, which then yields i
        // as well, so both axes move together.
        x = x0 + (std::abs(dx) == major ? (dx < 0 ? -i : i) : minor(dx));
        y = y0 + (std::abs(dx) == major ? minor(dy) : (dy < 0 ? -i : i));
    }
};

// The direction moves an eighth of the way toward the segment's own, once
// a segment.
void SmoothDirection(CBrushCarry& carry, double dx, double dy, double length) {
    // The target has length 128, and a segment without length pulls the direction toward 0. From
    // rest, a first segment to the right gives dirX = 16 and a second one 16 + 16 - 2 = 30.
    int32_t tx = 0;
    int32_t ty = 0;
    if (length > 0.0) {
        tx = int32_t(std::trunc(dx * 128.0 / length));
        ty = int32_t(std::trunc(dy * 128.0 / length));
    }
    carry.dirX += (tx >> 3) - (carry.dirX >> 3);
    carry.dirY += (ty >> 3) - (carry.dirY >> 3);
}

// Pressure and speed from the start's values to the end's over the steps,
// in 16.16.
struct CPenRamp {
    // The constructor divides by steps, so callers raise a count of 0 to 1 first. Values are read
    // before Advance: from 100 to 200 in 4 steps the dabs see 100, 125, 150 and 175, and the end
    // value is left to the start of the next segment.
    int64_t pressure;
    int64_t speed;
    int64_t pressureStep;
    int64_t speedStep;

    CPenRamp(const CRealPt& start, const CRealPt& end, int64_t steps)
        : pressure(int64_t(start.pressure) << 16),
          speed(int64_t(start.velocity) << 16),
          pressureStep((int64_t(end.pressure) - start.pressure) * 65536 / steps),
          speedStep((int64_t(end.velocity) - start.velocity) * 65536 / steps) {}

    int32_t Pressure() const { return int32_t(pressure >> 16); }
    int32_t Speed() const { return int32_t(speed >> 16); }
    void Advance() {
        pressure += pressureStep;
        speed += speedStep;
    }
};

// The look's runtime for the length of one contour when no stroke holds
// one, released also when a dab throws.
class CRuntimeScope {
public:
    // Keeps a reference to the look's own pointer, so the destructor clears that member itself. A
    // runtime that was already there is neither replaced nor released.
    explicit CRuntimeScope(TRkPtr<CDbBrushRuntimeParms>& runtime) : m_runtime(runtime) {
        if (!m_runtime) {
            m_runtime = CDbBrushRuntimeParms::Create();
            m_owned = true;
        }
    }
    ~CRuntimeScope() {
        if (m_owned)
            m_runtime = nullptr;
    }
    CRuntimeScope(const CRuntimeScope&) = delete;
    CRuntimeScope& operator=(const CRuntimeScope&) = delete;

private:
    TRkPtr<CDbBrushRuntimeParms>& m_runtime;
    bool m_owned = false;
};

// The jitter of a scattered tip from the two random values after the one
// the scatter drew.
IPoint Jitter(int32_t scatter, int32_t r2, int32_t r3) {
    // Also keeps the remainder below from dividing by 0. For random values of 0 or more, a scatter
    // of 5 gives offsets of -2 .. 2 and a scatter of 4 gives -2 .. 1.
    if (scatter == 0)
        return {0, 0};
    return {r2 % scatter - (scatter >> 1), r3 % scatter - (scatter >> 1)};
}

}  // namespace

// Counts one call and tells whether the pen is down after it. PlaceTips calls it once per tip, so
// several tips use up a dash faster. The clamp needs a dashCount of at least 1, which PlaceTips
// checks before calling.
bool CDbBrushPathLook::DashStep(bool spaced, CBrushCarry& carry) {
    CDbBrushRuntimeParms& state = *m_runtime;
    const int32_t dash = std::clamp<int32_t>(state.dashIndex, 0, int32_t(m_parms.dashCount) - 1);
    state.dashDabCount += 1;
    const int64_t diameter = m_parms.tip.diameter;
    const int64_t onLimit = spaced ? int64_t(m_parms.dashOn[dash]) + 1 : int64_t(m_parms.dashOn[dash]);
    const int64_t offLimit = spaced ? (diameter + m_parms.dashOff[dash]) * 10 : diameter + m_parms.dashOff[dash];
    // The call that reaches a limit already returns the new state. Without spacing and with dashOn
    // = 3, a fresh contour paints on two calls and the third lifts the pen. The index moves on
    // only when the pen comes down, so a dash and the gap after it use the same entry.
    if (state.penDown != 0 && state.dashDabCount >= onLimit) {
        state.dashDabCount = 0;
        state.penDown = 0;
    } else if (state.penDown == 0 && state.dashDabCount >= offLimit) {
        state.dashDabCount = 0;
        state.penDown = 1;
        state.dashIndex = (dash + 1) % int32_t(m_parms.dashCount);
        // Time gathered during the gap must not count toward the dabs of the new dash.
        if (spaced)
            carry.time = 0;
    }
    return state.penDown != 0;
}

bool CDbBrushPathLook::PlaceTips(int64_t x16, int64_t y16, int32_t pressure, int32_t speed, CBrushCarry& carry,
                                 const IPoint* offsets, int32_t& seed, ETipRule rule, int64_t spacing16,
                                 int64_t threshold, IBrushDabSink& sink) {
    for (int32_t tip = 0; tip < m_parms.tipCount; ++tip) {
        const int32_t r1 = UBrushRandom::Next(seed);
        const int32_t scatter = ComputeScatter(pressure, speed, carry.dirX, carry.dirY, r1, false);
        const int32_t r2 = UBrushRandom::Next(r1);
        const int32_t r3 = UBrushRandom::Next(r2);
        // The seed moves on even when the tip does not paint, so dash gaps leave the sequence of
        // random values unbroken. It passes to the next tip and, by reference, to the next
        // placement of the segment.
        seed = r3;
        const IPoint jitter = Jitter(scatter, r2, r3);
        // Without dashes the pen state decides alone; WalkContours puts the pen down at the start
        // of each contour.
        const bool paints =
            m_parms.dashCount > 0 ? DashStep(rule == kTipsSpaced, carry) : m_runtime->penDown != 0;
        if (paints) {
            CBrushDab dab;
            dab.x16 = x16 + (int64_t(offsets[tip].x) + jitter.x) * 16;
            dab.y16 = y16 + (int64_t(offsets[tip].y) + jitter.y) * 16;
            dab.dirX = carry.dirX;
            dab.dirY = carry.dirY;
            dab.pressure = pressure;
            dab.speed = speed;
            dab.tipIndex = tip;
            dab.random = r3;
            if (!sink.Dab(dab))
                return false;
            // A spaced dab spends its distance and its time; in a dash gap
            // neither drops, so every step of the gap counts a placement.
            if (rule == kTipsSpaced) {
                // Subtracting keeps the overshoot, so spacing does not drift: with a spacing of
                // 65536 and a distance of 70000, 4464 carries over. The test is needed because a
                // dab may be due by time while the distance is still short.
                if (carry.distance >= spacing16)
                    carry.distance -= spacing16;
                carry.time = carry.time < threshold ? 0 : carry.time - threshold;
            }
        }
        // Outside the paints test on purpose of pacing: in a dash gap the distance is spent too,
        // so placements there still come one pixel apart and the gap is counted in pixels.
        if (rule == kTipsPixelsAntiAliased && carry.distance >= kOnePixel16)
            carry.distance -= kOnePixel16;
    }
    return true;
}

bool CDbBrushPathLook::WalkSegmentSpaced(const CRealPt& start, const CRealPt& end, CBrushCarry& carry,
                                         int64_t spacing16, int64_t threshold, const IPoint* offsets, bool first,
                                         IBrushDabSink& sink) {
    // Returning true skips just this segment; false would end the stroke.
    if (!IsWalkable(start) || !IsWalkable(end))
        return true;
    // A full spacing in hand makes the first step of a run place a dab at once.
    if (first)
        carry.distance = spacing16;
    const double dx = double(end.x) - double(start.x);
    const double dy = double(end.y) - double(start.y);
    const double length = std::hypot(dx, dy);
    SmoothDirection(carry, dx, dy, length);
    // Speed in 1/256 units, so 256 covers a pixel in one time unit.
    const int64_t duration = end.velocity != 0 ? int64_t(length / (double(end.velocity) / 256.0)) : 0;

    const CLineSteps line(int64_t(start.x * 16.0), int64_t(start.y * 16.0), int64_t(end.x * 16.0),
                          int64_t(end.y * 16.0));
    int64_t steps = line.major;
    // Both ends lie in the same 1/16 pixel. A later segment adds nothing, but the first one still
    // needs its dab, which is how a single point gets painted.
    if (steps == 0) {
        if (!first)
            return true;
        steps = 1;
    }
    CPenRamp pen(start, end, steps);
    // True length per step of the major axis. A horizontal 10 px segment takes 160 steps of 4096;
    // a diagonal one over 10 px on each axis also takes 160, but of 5792, so spacing follows the
    // path and not the axis.
    const int64_t distanceStep = int64_t(65536.0 * length) / steps;
    // Comes out as 0 or 1: time advances by one unit a step at most, and not at all when the
    // segment lasts fewer units than it has steps.
    const int64_t timeStep = std::min<int64_t>(duration / steps, 1);
    const bool timeFlows = m_parms.timeFlow != 0;
    // Each segment starts over from the seed of its end point, so its random values do not depend
    // on the segments before it.
    int32_t seed = end.seed;
    for (int64_t i = 0; i < steps; ++i) {
        if (carry.distance >= spacing16 || (timeFlows && carry.time >= threshold)) {
            int64_t x = 0;
            int64_t y = 0;
            line.At(i, x, y);
            if (!PlaceTips(x, y, pen.Pressure(), pen.Speed(), carry, offsets, seed, kTipsSpaced, spacing16,
                           threshold, sink))
                return false;
        }
        carry.distance += distanceStep;
        carry.time += timeStep;
        pen.Advance();
    }
    // The pause at the end point adds to the time left over from the segment. EmitDwellDabs takes
    // it by reference and leaves the rest below the threshold for the next segment.
    if (timeFlows && end.duration != 0) {
        carry.time += end.duration;
        EmitDwellDabs(end, carry.time, threshold, 0, offsets, carry.dirX, carry.dirY, sink);
    }
    return true;
}

bool CDbBrushPathLook::WalkSegmentPixels(const CRealPt& start, const CRealPt& end, CBrushCarry& carry,
                                         const IPoint* offsets, bool first, IBrushDabSink& sink) {
    if (!IsWalkable(start) || !IsWalkable(end))
        return true;
    const double dx = double(end.x) - double(start.x);
    const double dy = double(end.y) - double(start.y);
    const double length = std::hypot(dx, dy);
    SmoothDirection(carry, dx, dy, length);
    int32_t seed = end.seed;

    if (m_parms.antiAliased == 0) {
        // Whole pixels: an even tip centres on a pixel corner, an odd one on
        // a pixel's middle.
        float width = 0.0f;
        float height = 0.0f;
        GetTipExtent(width, height);
        const bool even = (int32_t(std::max(width, height)) & 1) == 0;
        const auto pixel = [even](float v) {
            // At 10.6 an even tip goes to 11 and an odd one to 10.
            return int64_t(even ? UMath::RoundHalfAway(double(v)) : std::floor(double(v)));
        };
        const CLineSteps line(pixel(start.x), pixel(start.y), pixel(end.x), pixel(end.y));
        // A joint belongs to the segment it starts, so a later segment of
        // the run leaves out its start pixel.
        const int64_t positions = line.major + 1;
        CPenRamp pen(start, end, positions);
        for (int64_t i = 0; i < positions; ++i) {
            if (i > 0 || first) {
                int64_t x = 0;
                int64_t y = 0;
                line.At(i, x, y);
                if (!PlaceTips(x * 16, y * 16, pen.Pressure(), pen.Speed(), carry, offsets, seed, kTipsPixels, 0, 0,
                               sink))
                    return false;
            }
            // Advances for the left-out start pixel as well, so the ramp stays in step with the
            // positions.
            pen.Advance();
        }
        return true;
    }

    if (first)
        carry.distance = kOnePixel16;
    const CLineSteps line(int64_t(start.x * 16.0), int64_t(start.y * 16.0), int64_t(end.x * 16.0),
                          int64_t(end.y * 16.0));
    int64_t steps = line.major;
    if (steps == 0) {
        if (!first)
            return true;
        steps = 1;
    }
    CPenRamp pen(start, end, steps);
    const int64_t distanceStep = int64_t(65536.0 * length) / steps;
    // Steps are 1/16 pixel of the major axis and a placement waits for a full pixel of length.
    // With one tip, a first horizontal segment of 3 px has 48 steps of 4096 and places at i = 0,
    // 16 and 32.
    for (int64_t i = 0; i < steps; ++i) {
        if (carry.distance >= kOnePixel16) {
            int64_t x = 0;
            int64_t y = 0;
            line.At(i, x, y);
            if (!PlaceTips(x, y, pen.Pressure(), pen.Speed(), carry, offsets, seed, kTipsPixelsAntiAliased, 0, 0,
                           sink))
                return false;
        }
        carry.distance += distanceStep;
        pen.Advance();
    }
    return true;
}

void CDbBrushPathLook::EmitDwellDabs(const CRealPt& point, int64_t& time, int64_t threshold, int64_t firstRound,
                                     const IPoint* offsets, int32_t dirX, int32_t dirY, IBrushDabSink& sink) {
    if (!IsWalkable(point))
        return;
    int64_t round = firstRound;
    // Each round spends one threshold and stamps the full set of tips; the threshold must be above
    // 0 for the loop to end. Seeds come from the point's seed times the round number, so round 0
    // starts from seed 0 whatever the point holds.
    while (time >= threshold) {
        time -= threshold;
        // The product wraps in 32 bits, as the generator takes any seed.
        int32_t seed = int32_t(uint32_t(point.seed) * uint32_t(uint64_t(round)));
        ++round;
        for (int32_t tip = 0; tip < m_parms.tipCount; ++tip) {
            const int32_t r1 = UBrushRandom::Next(seed);
            const int32_t scatter = ComputeScatter(point.pressure, 0, dirX, dirY, r1, false);
            const int32_t r2 = UBrushRandom::Next(r1);
            const int32_t r3 = UBrushRandom::Next(r2);
            seed = r3;
            const IPoint jitter = Jitter(scatter, r2, r3);
            CBrushDab dab;
            dab.x16 = int64_t((double(point.x) + offsets[tip].x + jitter.x) * 16.0);
            dab.y16 = int64_t((double(point.y) + offsets[tip].y + jitter.y) * 16.0);
            dab.dirX = dirX;
            dab.dirY = dirY;
            dab.pressure = point.pressure;
            dab.speed = 0;
            dab.tipIndex = tip;
            dab.random = r3;
            sink.Dab(dab);
        }
    }
}

bool CDbBrushPathLook::WalkContours(const CContourList& contours, IBrushDabSink& sink) {
    const int64_t spacing16 = GetSpacing16();
    const int64_t threshold = GetTimeThreshold();
    IPoint offsets[CDbBrushRuntimeParms::kMaxTips];
    ComputeTipOffsets(offsets, int32_t(contours.GetStamp()));
    const bool spaced = m_walkerMode == kWalkSpaced;
    // Shared by all contours. Nothing leaks from one to the next, because a first segment refills
    // the distance and the code below clears time and direction.
    CBrushCarry carry;
    const auto walk = [&](const CRealPt& start, const CRealPt& end, bool first) {
        return spaced ? WalkSegmentSpaced(start, end, carry, spacing16, threshold, offsets, first, sink)
                      : WalkSegmentPixels(start, end, carry, offsets, first, sink);
    };
    for (const TRkPtr<CContour>& contour : contours.GetContours()) {
        if (!contour)
            continue;
        // Has to come before the resets, as m_runtime may be null until then. The resets also
        // apply to a runtime that a stroke already holds, so each contour begins with the first
        // dash.
        const CRuntimeScope scope(m_runtime);
        m_runtime->penDown = 1;
        m_runtime->dashDabCount = 0;
        m_runtime->dashIndex = 0;
        // A lone point is walked as a segment from itself to itself; with first set, the walkers
        // turn that into a single placement.
        if (contour->GetPointCount() == 1) {
            const TRkPtr<IDbPointEnumeration> points = contour->GetDbPointEnumeration();
            if (!points->HasMore())
                continue;
            CRealPt point;
            points->Next(nullptr, point);
            carry.time = 0;
            carry.dirX = carry.dirY = 0;
            if (!walk(point, point, true))
                return false;
            continue;
        }
        const TRkPtr<IDbSegEnumeration> segments = contour->GetDbSegEnumeration();
        while (segments->HasMore()) {
            bool first = false;
            CRealPt start;
            CRealPt end;
            segments->Next(&first, start, end);
            if (first) {
                carry.time = 0;
                carry.dirX = carry.dirY = 0;
            }
            if (!walk(start, end, first))
                return false;
        }
    }
    return true;
}

bool CDbBrushPathLook::WalkOutline(const CContourList& contours, const CDbMask& coverage, IBrushDabSink& sink) {
    IPoint offsets[CDbBrushRuntimeParms::kMaxTips];
    ComputeTipOffsets(offsets, int32_t(contours.GetStamp()));
    // Starts at 0, a fixed point of the generator: every outline dab draws
    // the same values, as strokes were drawn.
    int32_t random = 0;
    const IRect& bounds = coverage.GetBounds();
    // An empty mask gives the same false as a sink that stops the walk.
    if (UGeom::IntRectIsEmpty(bounds))
        return false;
    const int64_t width = int64_t(bounds.right) - bounds.left;
    const int64_t height = int64_t(bounds.bottom) - bounds.top;
    // Three rows with a clear guard byte each side: above, this one, below.
    std::vector<uint8_t> rows;
    try {
        rows.assign(size_t(3 * (width + 2)), 0);
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
    uint8_t* above = rows.data();
    uint8_t* row = above + (width + 2);
    uint8_t* below = row + (width + 2);
    const auto read = [&](uint8_t* into, int64_t y) {
        std::fill(into, into + width + 2, uint8_t(0));
        // Past the last row the buffer stays 0, so pixels on the bottom edge count as outline.
        if (y < height) {
            const IRect line = {bounds.left, int32_t(bounds.top + y), bounds.right, int32_t(bounds.top + y + 1)};
            coverage.GetValues(line, into + 1, uint32_t(width));
        }
    };
    read(row, 0);
    for (int64_t y = 0; y < height; ++y) {
        read(below, y + 1);
        for (int64_t x = 1; x <= width; ++x) {
            // An edge pixel is set and has a clear neighbour left, right, above or below;
            // diagonals do not count. In a filled 3 by 3 block the eight outer pixels are stamped
            // and the middle one is not.
            if (row[x] == 0 || (row[x - 1] != 0 && row[x + 1] != 0 && above[x] != 0 && below[x] != 0))
                continue;
            for (int32_t tip = 0; tip < m_parms.tipCount; ++tip) {
                const int32_t r1 = UBrushRandom::Next(random);
                const int32_t scatter = ComputeScatter(0, 0, 0, 0, r1, false);
                const int32_t r2 = UBrushRandom::Next(r1);
                const int32_t r3 = UBrushRandom::Next(r2);
                random = r3;
                const IPoint jitter = Jitter(scatter, r2, r3);
                CBrushDab dab;
                // The index x starts at 1 because of the guard byte, hence the - 1.
                dab.x16 = (bounds.left + x - 1 + int64_t(offsets[tip].x) + jitter.x) * 16;
                dab.y16 = (bounds.top + y + int64_t(offsets[tip].y) + jitter.y) * 16;
                dab.pressure = 0;
                dab.speed = 0;
                dab.tipIndex = tip;
                dab.random = r3;
                if (!sink.Dab(dab))
                    return false;
            }
        }
        // Moves the window down one row without copying; the old upper row becomes the buffer that
        // the next read overwrites.
        std::swap(above, row);
        std::swap(row, below);
    }
    return true;
}

// The bounds matter only in outline mode, where they go to MakeMask; the contour walks do not use
// them.
bool CDbBrushPathLook::WalkStroke(const CContourList& contours, const FRect* bounds, IBrushDabSink& sink) {
    if (m_walkerMode != kWalkOutline)
        return WalkContours(contours, sink);
    const TRkPtr<CDbMask> coverage = contours.MakeMask(false, bounds);
    return WalkOutline(contours, *coverage, sink);
}
