#pragma once

#include <cstdint>

#include "framework/geometry/geometry_types.h"

// The stored records of a vector outline. Their widths and field order are
// those of the document format, which the reader fills field by field.

// One bezier point: the incoming handle, the anchor and the outgoing handle.
// A corner has both handles exactly on the anchor.
struct CBezPt {
    static constexpr uint32_t kSmooth = 1u << 0;    // handles kept collinear
    static constexpr uint32_t kSelected = 1u << 1;

    // Parts of a point that Offset moves.
    static constexpr uint8_t kMovePredecessor = 1;
    static constexpr uint8_t kMoveWhole = 2;
    static constexpr uint8_t kMoveSuccessor = 4;
    static constexpr uint8_t kMoveSymmetric = 8;
    static constexpr uint8_t kMoveAll = 7;

    FPoint predecessor;
    FPoint anchor;
    FPoint successor;
    uint32_t flags = 0;

    void Clear();
    // All three positions at (x, y), flags 0.
    void SetCorner(double x, double y);
    void SetCornerFromPoint(const FPoint& point);
    // All three positions at (x, y), flags kept.
    void SetAllPositions(double x, double y);
    // Bit kMoveWhole moves everything; else kMovePredecessor (or else
    // kMoveSuccessor) moves that handle and, on a smooth point, turns the
    // other one opposite it: same length, or mirrored with kMoveSymmetric.
    // Flags never change.
    void Offset(double dx, double dy, uint8_t parts);
    void OffsetAll(double dx, double dy) { Offset(dx, dy, kMoveAll); }
    // Smooth when neither handle sits on the anchor and the anchor lies on
    // the handles' segment within 0.1 percent of its squared length.
    void UpdateSmooth();

    bool IsSmooth() const { return (flags & kSmooth) != 0; }
    bool IsSelected() const { return (flags & kSelected) != 0; }
};
static_assert(sizeof(CBezPt) == 28);

// One pen sample: velocity in 1/256 units, duration, pressure 0..255.
struct CBazInfo {
    uint16_t velocity = 32;
    uint16_t duration = 0;
    uint8_t pressure = 255;

    friend bool operator==(const CBazInfo& a, const CBazInfo& b) {
        return a.velocity == b.velocity && a.duration == b.duration && a.pressure == b.pressure;
    }
};
static_assert(sizeof(CBazInfo) == 6);

// A point without samples behaves as if it had this one everywhere.
constexpr CBazInfo kDefaultBazInfo = {32, 0, 255};

// One flattened point with its interpolated sample and its seed. The seed
// sits between duration and pressure, as stored.
struct CRealPt {
    static constexpr uint8_t kSegmentStart = 1;  // the anchor of a contour point

    float x = 0.0f;
    float y = 0.0f;
    uint16_t velocity = 32;
    uint16_t duration = 0;
    uint16_t seed = 0;
    uint8_t pressure = 255;
    uint8_t flags = 0;

    // Both leave flags 0.
    void SetFromBaz(const FPoint& point, const CBazInfo& sample, uint16_t newSeed);
    void Set(const FPoint& point, uint16_t newVelocity, uint16_t newDuration, uint16_t newSeed,
             uint8_t newPressure);
    CBazInfo GetBazInfo() const { return {velocity, duration, pressure}; }
    FPoint GetPoint() const { return {x, y}; }
};
static_assert(sizeof(CRealPt) == 16);

// The longest run of one segment: 64 samples of its start point and the
// first sample of its end point.
constexpr int32_t kMaxSegmentSamples = 64;
constexpr int32_t kMaxRunSamples = kMaxSegmentSamples + 1;

// A run of samples for one segment: the first count - 1 belong to its start
// point, the last to its end point.
struct CBazInfoSamples {
    uint32_t count = 0;
    CBazInfo samples[kMaxRunSamples];
};
