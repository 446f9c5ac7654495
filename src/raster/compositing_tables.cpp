#include "raster/compositing_tables.h"

#include <algorithm>
#include <cstring>

#include "raster/blend_kernels.h"
#include "raster/compositing_math.h"
#include "raster/resample_rows.h"

namespace UCompositing {

uint8_t sDivideTable[256 * 256 + 4];
uint8_t sStampAlphaTable[kStampAlphaRowCount][256];
uint8_t sAlphaRemapRows[kAlphaRemapRowCount][256];
const uint8_t* sSelectedRemap = nullptr;
bool sUseVectorOps = false;

namespace {

void BuildDivideTable() {
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t b = 0; b < 256; ++b)
            sDivideTable[(a << 8) | b] = (b > 0 && a <= b) ? uint8_t(255 * a / b) : 0;
    std::memset(sDivideTable + 256 * 256, 0, 4);
}

// The alpha after `count` stamps of alpha a, each a over the stack so far.
uint32_t StackAlpha(uint32_t a, int32_t count) {
    uint32_t acc = 0;
    for (int32_t i = 0; i < count; ++i)
        acc = (acc + a - Mul8(acc, a)) & 0xFF;
    return acc;
}

// Row n holds, per target t, the least stamp alpha whose n-fold stack reaches
// t; the search resumes from the previous entry, so rows never decrease.
void BuildStampAlphaTable() {
    std::memset(sStampAlphaTable[0], 0, 256);
    for (int32_t n = 1; n < kStampAlphaRowCount; ++n) {
        uint32_t a = 0;
        for (uint32_t t = 0; t < 256; ++t) {
            while (a < 255 && StackAlpha(a, n) < t)
                ++a;
            sStampAlphaTable[n][t] = uint8_t(a);
        }
    }
}

uint8_t TruncByte(double value) { return uint8_t(int32_t(value)); }

// Kind 3 rises from 1 along 122 - v^2 with v stepping down from 11.
void BuildCurve3Head(uint8_t* curve) {
    double v = 11.0;
    for (int32_t i = 1; i < 64; ++i) {
        curve[i] = TruncByte(122.0 - v * v);
        v -= 0.29653;
    }
}

// The five base curves, entry 0 always 0. Kinds 1 and 5 rise, fall to 0 at
// 191, then (kind 1) rise again to 254; kind 2 is a softer version; kind 4 is
// a triangle wave of period 64.
void BuildBaseCurve(int32_t kind, uint8_t* curve) {
    curve[0] = 0;
    for (int32_t i = 1; i < 256; ++i) {
        const int32_t j = i - 128;
        double value = 0.0;
        switch (kind) {
        case 1:
        case 5:
            if (i < 128)
                value = 2.0 * i;
            else if (i < 192)
                value = (j + 255) - j * 5.047619047546939;
            else
                value = kind == 1 ? (i - 192) * 4.047619047609411 : 0.0;
            break;
        case 2:
            if (i < 128)
                value = 1.5 * i;
            else if (i < 192)
                value = (j + 191) - j * 1.5781989779932515;
            else
                value = (i - 38) * 0.8707482993197279;
            break;
        case 3:
            value = i;
            break;
        default: {
            const int32_t phase = i % 64;
            value = phase < 32 ? phase * 7.96875 : 255.0 - (phase - 32) * 7.96875;
            break;
        }
        }
        curve[i] = TruncByte(value);
    }
    if (kind == 3)
        BuildCurve3Head(curve);
}

// Strength r compresses the curve by (r + 1) / 50 on both axes and holds its
// last entry, scaled, beyond the compressed range; r = 49 is the curve itself.
void BuildAlphaRemapRows() {
    uint8_t curve[256];
    for (int32_t kind = 0; kind < kAlphaRemapKindCount; ++kind) {
        BuildBaseCurve(kind + 1, curve);
        for (int32_t r = 0; r < kAlphaRemapStrengthCount; ++r) {
            const double q = 50.0 / (r + 1);
            const double p = 1.0 / q;
            uint8_t* row = sAlphaRemapRows[kind * kAlphaRemapStrengthCount + r];
            for (int32_t x = 0; x < 256; ++x) {
                const int32_t at = std::min(int32_t(x * q), 255);
                row[x] = TruncByte(curve[at] * p);
            }
        }
    }
}

}  // namespace

void InitTables() {
    BuildDivideTable();
    BuildStampAlphaTable();
    BuildAlphaRemapRows();
    sSelectedRemap = nullptr;
    sUseVectorOps = SelectBlendKernels();
    SelectResampleKernels();
}

uint8_t GetStampAlpha(uint32_t targetAlpha, int32_t count) {
    if (count <= 0)
        return 0;
    return sStampAlphaTable[std::min(count, kStampAlphaRowCount - 1)][targetAlpha & 0xFF];
}

void SelectAlphaRemap(int32_t kind, uint32_t value) {
    if (kind < 1 || kind > kAlphaRemapKindCount) {
        sSelectedRemap = nullptr;
        return;
    }
    const uint32_t strength = std::min(value, 255u) * 49 / 255;
    sSelectedRemap = sAlphaRemapRows[(kind - 1) * kAlphaRemapStrengthCount + strength];
}

}  // namespace UCompositing
