/*
 * Fills palettes from arithmetic and constant tables, without looking at an image. Each function
 * writes opaque colours from the start of the caller's array; the ramp and the cube answer how
 * many they wrote and leave the rest alone, while the two tables fill all 256 entries. The order
 * of the colours is part of the result, because CDb8BitImage computes ramp and cube positions from
 * it without searching.
 */
#include "codecs/palette/fixed_palettes.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr uint32_t Opaque(uint32_t red, uint32_t green, uint32_t blue) noexcept {
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

constexpr uint32_t kRampLevels[10] = {238, 221, 187, 170, 136, 119, 85, 68, 34, 17};

constexpr uint32_t kSystemHead[10] = {
    Opaque(0, 0, 0),       Opaque(128, 0, 0),     Opaque(0, 128, 0),     Opaque(128, 128, 0),
    Opaque(0, 0, 128),     Opaque(128, 0, 128),   Opaque(0, 128, 128),   Opaque(128, 128, 128),
    Opaque(192, 220, 192), Opaque(166, 202, 240)};
constexpr uint32_t kSystemTail[10] = {
    Opaque(255, 251, 240), Opaque(160, 160, 164), Opaque(128, 128, 128), Opaque(255, 0, 0),
    Opaque(0, 255, 0),     Opaque(255, 255, 0),   Opaque(0, 0, 255),     Opaque(255, 0, 255),
    Opaque(0, 255, 255),   Opaque(255, 255, 255)};
constexpr uint32_t kSystemInserted[6] = {Opaque(204, 204, 255), Opaque(255, 204, 255), Opaque(51, 255, 255),
                                         Opaque(102, 255, 255), Opaque(153, 255, 255), Opaque(204, 255, 255)};
constexpr uint32_t kGridRed[7] = {0, 42, 85, 127, 170, 212, 255};
constexpr uint32_t kGridGreen[9] = {0, 31, 63, 95, 127, 159, 191, 223, 255};
constexpr uint32_t kGridBlue[4] = {0, 85, 170, 255};
// The inserted colours follow grid position 250, (255, 255, 170).
constexpr int32_t kInsertAfter = 250;

// Blue runs fastest, then green, then red, over 7 * 9 * 4 = 252 positions, 0 to 251. Position 250
// gives 250 / 36 = 6, 62 % 9 = 8 and 250 % 4 = 2, so (255, 255, 170).
constexpr uint32_t GridColor(int32_t position) noexcept {
    return Opaque(kGridRed[position / 36], kGridGreen[position / 4 % 9], kGridBlue[position % 4]);
}

bool IsFixedSystemColor(uint32_t color) noexcept {
    return std::find(std::begin(kSystemHead), std::end(kSystemHead), color) != std::end(kSystemHead) ||
           std::find(std::begin(kSystemTail), std::end(kSystemTail), color) != std::end(kSystemTail);
}

}  // namespace

namespace UExportPalette {

void FillWebTable(uint32_t (&entries)[kMaxEntries]) noexcept {
    int32_t next = 0;
    for (int32_t red = 255; red >= 0; red -= 51)
        for (int32_t green = 255; green >= 0; green -= 51)
            for (int32_t blue = 255; blue >= 0; blue -= 51)
                if (red | green | blue)
                    entries[next++] = Opaque(uint32_t(red), uint32_t(green), uint32_t(blue));
    for (int shift = 16; shift >= 0; shift -= 8)
        for (uint32_t level : kRampLevels)
            entries[next++] = 0xFF000000u | level << shift;
    for (uint32_t level : kRampLevels)
        entries[next++] = Opaque(level, level, level);
    // The 215 cube colours, 30 entries of the three colour ramps and 10 greys bring next to 255,
    // the last place.
    entries[next] = Opaque(0, 0, 0);
}

void FillSystemTable(uint32_t (&entries)[kMaxEntries]) noexcept {
    std::copy(std::begin(kSystemHead), std::end(kSystemHead), entries);
    int32_t next = 10;
    const auto walk = [&](int32_t first, int32_t last) {
        for (int32_t position = first; position <= last; ++position) {
            const uint32_t color = GridColor(position);
            if (!IsFixedSystemColor(color))
                entries[next++] = color;
            if (position == kInsertAfter)
                for (uint32_t inserted : kSystemInserted)
                    entries[next++] = inserted;
        }
    };
    // The two walks cover 206 and 30 positions. Six of these are fixed colours and are skipped,
    // six colours are inserted, so next ends at 10 + 236 = 246 and the 10 tail colours fill the
    // array exactly.
    walk(46, 251);
    walk(16, 45);
    std::copy(std::begin(kSystemTail), std::end(kSystemTail), entries + next);
}

int32_t FillGreyRamp(int32_t levels, uint32_t (&entries)[kMaxEntries]) noexcept {
    // At least 2 levels keep steps from being 0 in the division below. Adding half of steps there
    // rounds to the nearest value: 3 levels give 255, (255 + 1) / 2 = 128 and 0.
    const int32_t count = std::clamp(levels, 2, kMaxEntries);
    const int32_t steps = count - 1;
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t grey = uint32_t((255 * (steps - k) + steps / 2) / steps);
        entries[k] = Opaque(grey, grey, grey);
    }
    return count;
}

int32_t FillUniformCube(int32_t levels, uint32_t (&entries)[kMaxEntries]) noexcept {
    // The upper bound keeps the cube inside the array: 6 levels make 216 entries, while 7 would
    // make 343.
    const int32_t perChannel = std::clamp(levels, 2, 6);
    const int32_t steps = perChannel - 1;
    int32_t next = 0;
    for (int32_t red = steps; red >= 0; --red)
        for (int32_t green = steps; green >= 0; --green)
            for (int32_t blue = steps; blue >= 0; --blue)
                entries[next++] = Opaque(uint32_t(255 * red / steps), uint32_t(255 * green / steps),
                                         uint32_t(255 * blue / steps));
    return next;
}

}  // namespace UExportPalette
