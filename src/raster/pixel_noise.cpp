/*
 * Adds repeatable noise to pixels from a table that is filled once by a linear congruential
 * generator. The constructor sizes and fills the table; Process then picks a starting entry from
 * the run's corner and reads on cyclically, so equal runs get equal noise in any order of visits.
 */
#include "raster/pixel_noise.h"

#include <algorithm>

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"

namespace {

uint32_t AddClamped(uint32_t channel, int32_t noise) {
    return uint32_t(std::clamp(int32_t(channel) + noise, 0, 255));
}

}  // namespace

// s' = 48271 (s mod 44488) - 3399 (s div 44488), plus 2^31 - 1 when not
// above 0: 44488 and 3399 are the quotient and remainder of 2^31 - 1 by
// 48271, so no product leaves 32 bits, for negative states too.
int32_t NextNoiseState(int32_t state) {
    // The result lies in 1 to 2147483647. State 1 gives 48271; state 0 gives 2147483647, which
    // then repeats itself.
    const int32_t next = 48271 * (state % 44488) - 3399 * (state / 44488);
    return next <= 0 ? next + 2147483647 : next;
}

namespace UImageUtils {

void FillNoiseTable(int16_t* start, int16_t* end, int32_t range, int32_t offset, int32_t seed) {
    // Entries run from -offset to range - 1 - offset, and both ends must fit 16 bits.
    if (range < 1 || int64_t(range) - 1 - offset > 32767 || -int64_t(offset) < -32768)
        throw EBadParam();
    int32_t state = seed;
    for (int16_t* entry = start; entry < end; ++entry) {
        state = NextNoiseState(state);
        *entry = int16_t(state % range - offset);
    }
}

}  // namespace UImageUtils

StAddNoiseProcessor::StAddNoiseProcessor(int32_t amount, bool useColour, int64_t pixelCount)
    : m_half(0), m_useColour(useColour) {
    if (amount < 0 || amount > 100 || pixelCount < 1)
        throw EBadParam();
    // An amount of 50 gives 127, so the range of 255 values spans -127 to 127.
    m_half = amount * 255 / 100;
    // At least one entry, as pixelCount is at least 1; the modulo in Process relies on that.
    UAlloc::TranslateBadAlloc([&] { m_table.resize(size_t(std::min<int64_t>(kCapacity, pixelCount))); });
    UImageUtils::FillNoiseTable(m_table.data(), m_table.data() + m_table.size(), 2 * m_half + 1, m_half, kSeed);
}

int16_t StAddNoiseProcessor::NextValue() {
    const int16_t value = m_table[size_t(m_cursor)];
    if (++m_cursor == int32_t(m_table.size()))
        m_cursor = 0;
    return value;
}

bool StAddNoiseProcessor::Process(const IRect& run, uint32_t* first, uint32_t rowBytes) {
    // (left << 16) | top as the 32-bit word the signed shift would give,
    // without its overflow.
    const uint32_t corner = uint32_t(run.left) << 16 | uint32_t(run.top);
    // Left 2 and top 3 form 0x00020003. Splitting an area into different runs changes its noise.
    const int32_t state = NextNoiseState(int32_t(corner));
    m_cursor = state % int32_t(m_table.size());
    const int64_t width = int64_t(run.right) - run.left;
    for (int64_t y = run.top; y < run.bottom; ++y) {
        uint32_t* pixel = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(first) + (y - run.top) * rowBytes);
        for (int64_t x = 0; x < width; ++x, ++pixel) {
            // Grey noise uses one entry per pixel, colour noise three.
            const int32_t red = NextValue();
            const int32_t green = m_useColour ? NextValue() : red;
            const int32_t blue = m_useColour ? NextValue() : red;
            const uint32_t p = *pixel;
            *pixel = (p & 0xFF000000u) | AddClamped((p >> 16) & 0xFF, red) << 16 |
                     AddClamped((p >> 8) & 0xFF, green) << 8 | AddClamped(p & 0xFF, blue);
        }
    }
    return true;
}
