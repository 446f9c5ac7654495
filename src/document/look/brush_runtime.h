#pragma once

#include <cstdint>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CDbMask;

// The state of one brush stroke: what a live stroke keeps from segment to
// segment, and what a render keeps while it walks one contour.
class CDbBrushRuntimeParms final : public CRkObject {
public:
    static constexpr int32_t kMaxTips = 64;

    // Pen down, everything else 0. EOutOfMem.
    static TRkPtr<CDbBrushRuntimeParms> Create();
    ~CDbBrushRuntimeParms() override;

    // Anti-aliased live strokes shift tips by sub-pixel amounts into it.
    TRkPtr<CDbMask> scratchMask;
    IPoint tipOffsets[kMaxTips];
    uint32_t tipColors[kMaxTips] = {};
    // Time toward the next time-driven dab.
    int64_t timeCarry = 0;
    // 16.16 pixels travelled since the last dab; 64 bits, since dash gaps
    // let it grow without bound.
    int64_t distanceCarry = 0;
    // The smoothed stroke direction, 128 per unit.
    int32_t dirX = 0;
    int32_t dirY = 0;
    // Per-dab opacity base, per mille.
    uint32_t flow = 0;
    // Whether the dash pattern paints at the moment.
    uint8_t penDown = 1;
    // Placements counted in the current dash or gap.
    int64_t dashDabCount = 0;
    // The current dash, 0 .. dashCount - 1.
    int32_t dashIndex = 0;

private:
    CDbBrushRuntimeParms();
};
