#pragma once

#include <cstdint>

// A variance-based median-cut quantiser over a histogram of b-bit channel
// values. Its state lives in process-wide storage from a mode 1 call to the
// matching mode 3 call (or within one mode 0 call), so only one run may be in
// progress at a time.
namespace UVarianceQuantizer {

enum : int32_t {
    kModeWhole = 0,   // start, accumulate and finish in one call
    kModeStart = 1,   // allocate and accumulate
    kModeAdd = 2,     // accumulate more pixels
    kModeFinish = 3,  // split and fill the colour map
};

// Flag bit 0: the values are 8-bit and are shifted right by 8 - bits first.
constexpr uint32_t kFlagShiftValues = 0x01;

// The colour map: colorMap[channel][i] for box i, channels red, green, blue.
using ColorMap = uint8_t[3][256];

// One call of the run. red, green and blue hold pixelCount values each, below
// 2^bits (or 8-bit with kFlagShiftValues); null only when pixelCount is 0.
// wantedColors is held to 1..256, bits must be 1..8. Modes 1 and 2 answer 0;
// modes 0 and 3 split, fill colorMap with
// trunc(mean x (255 / (2^bits - 1)) + 0.5) in single precision, release the
// storage and answer the number of colours. Throws EBadParam for bad bits, a
// value out of range, a mode outside 0..3, or mode 2 or 3 without a started
// run; EOutOfMem when allocation fails (the storage is released).
int32_t Run(const uint8_t* red, const uint8_t* green, const uint8_t* blue, uint32_t pixelCount,
            ColorMap& colorMap, int32_t wantedColors, int32_t bits, uint32_t flags, int32_t mode);

// Adds one colour of b-bit values as if given times pixels of it in a mode 2
// call (the same histogram, in constant time). EBadParam without a started
// run, for a value out of range or a total past 2^32 - 1.
void AddRepeated(uint8_t red, uint8_t green, uint8_t blue, uint32_t times);

// Frees a histogram or boxes left behind by a run that did not finish.
void Release() noexcept;

}  // namespace UVarianceQuantizer
