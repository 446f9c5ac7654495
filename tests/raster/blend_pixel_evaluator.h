#pragma once

#include <cstdint>

// A one-pixel model of the compositing rules, written from the rules
// themselves in the plainest arithmetic (doubles where they are exact, the
// division and interpolation formulas spelled out) rather than from the
// kernels. Tests compare every kernel table with it.
namespace UBlendModel {

struct PixelCase {
    uint8_t mode = 0;          // any number; 30 and above act as 1
    bool constantSource = false;
    bool hasMask = false;
    bool inPlace = true;       // output is the destination
    uint32_t source = 0;       // the colour, for a constant source
    uint32_t destination = 0;
    uint8_t mask = 255;        // read only when hasMask
    uint8_t opacity = 255;
};

// The output pixel after the kernel call. Not for the mode-16 pixel kernel,
// which throws. Reads the canvas colour and the selected remap row.
uint32_t Evaluate(const PixelCase& c);

uint32_t Mul8(uint32_t a, uint32_t b);
uint32_t Mix8(uint32_t x, uint32_t y, uint32_t w);
uint32_t Lerp8(uint32_t x, uint32_t y, uint32_t w);
uint32_t DivideEntry(uint32_t a, uint32_t b);

}  // namespace UBlendModel
