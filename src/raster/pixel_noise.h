#pragma once

#include <cstdint>
#include <vector>

#include "raster/pixel_processor.h"

namespace UImageUtils {

// Fills [start, end) from the minimal standard generator (multiplier 48271,
// modulus 2^31 - 1, Schrage's method) seeded with seed: each entry is
// (next state mod range) - offset. range at least 1 and the results within
// 16 bits (EBadParam otherwise).
void FillNoiseTable(int16_t* start, int16_t* end, int32_t range, int32_t offset, int32_t seed);

}  // namespace UImageUtils

// One step of that generator from any 32-bit state, negative ones too; the
// answer lies in 1 .. 2^31 - 1 (0 and 2^31 - 1 both lead to 2^31 - 1).
int32_t NextNoiseState(int32_t state);

// Adds noise of up to amount percent of 255 to the red, green and blue of
// every pixel of its runs, clamped to 0 .. 255, alpha kept: one table value
// for all three channels, or three successive values with use colour. The
// table holds min(32768, pixel count) values in -h .. h (h = trunc(amount *
// 255 / 100)), seed 128991, used cyclically; each run starts at a place
// drawn from its top-left corner, so the noise of a run depends only on
// where it lies. The constructor throws EBadParam for an amount outside
// 0 .. 100 or a pixel count below 1, EOutOfMem when the table cannot be had.
class StAddNoiseProcessor : public TPixelWriter {
public:
    StAddNoiseProcessor(int32_t amount, bool useColour, int64_t pixelCount);

    bool Process(const IRect& run, uint32_t* first, uint32_t rowBytes) override;

    static constexpr int32_t kCapacity = 32768;
    static constexpr int32_t kSeed = 128991;

private:
    int16_t NextValue();

    std::vector<int16_t> m_table;
    int32_t m_cursor = 0;
    int32_t m_half;
    bool m_useColour;
};
