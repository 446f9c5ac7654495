#pragma once

#include <cstdint>

// Red-eye correction over a block of 32-bit pixels (0xAARRGGBB), in place.
//
// Each pixel is scored by how red-eye-like its colour is: with R, G, B in
// 0 .. 1, value V = max, saturation s = (V - min) / V, hue h in degrees
// (HSV) taken upward from 250 (hues below 250 count 360 more), a candidate
// has 260 <= h <= 400, s >= 0.4 and V >= 0.3, and scores
// trunc(2 (50 - |360 - h| + 100 s) + 100 B) (12 .. 300 for 8-bit colour).
// With mean the integer mean of the candidates' scores and max the largest,
// regions grow from every not yet visited pixel scoring at least
// trunc(mean + (max - mean) / 2), over 8-connected pixels scoring at least
// mean, so a uniform pupil is taken whole. A region's pixels touching a
// pixel outside it become edge pixels, the outside pixels touching it ring
// pixels; with grey = min((G + B) * 0.5 * 1.25, 1) * 255, interior pixels
// become trunc(grey), edge pixels trunc((c + 3 grey) / 4) and ring pixels
// trunc((c + grey) / 2) in each of red, green and blue; alpha is kept.
// Nothing changes without a candidate. Regions and rings stay inside the
// block. Throws EOutOfMem (the block is then unchanged).
void CorrectRedEye(uint32_t* pixels, int32_t width, int32_t height);

// The score of one pixel; 0 when it is not a candidate.
int32_t RedEyeScore(uint32_t pixel);
