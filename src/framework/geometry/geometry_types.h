#pragma once

#include <cstdint>

// The plain geometry records the whole library shares. Document coordinates
// are pixels with y growing downwards.

struct FPoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct IPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Right and bottom are the far edges. Inverted when top > bottom or
// left > right; equal edges are a line or a point and still count.
struct FRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// Right and bottom are exclusive; empty when top >= bottom or left >= right.
struct IRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The image of a rectangle: p[0] is (left, top), p[1] (right, top),
// p[2] (right, bottom), p[3] (left, bottom).
struct FQuad {
    FPoint p[4];
};

// The empty rectangles: inverted, so every operation treats them as nothing.
constexpr float kEmptyRectLow = 32000.0f;
constexpr float kEmptyRectHigh = -32000.0f;
constexpr FRect kEmptyFRect = {kEmptyRectLow, kEmptyRectLow, kEmptyRectHigh, kEmptyRectHigh};
constexpr IRect kEmptyIRect = {32000, 32000, -32000, -32000};
