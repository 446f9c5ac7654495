#pragma once

#include <cstdint>

// Process-wide byte tables that spare the kernels divisions and curve
// evaluations. They are zero until the first InitTables and identical after
// every rebuild. Built and read on the calling thread without locks; a
// rebuild must not overlap compositing.
namespace UCompositing {

constexpr int kStampAlphaRowCount = 101;  // row 0 (all zeros) and counts 1..100
constexpr int kAlphaRemapKindCount = 5;
constexpr int kAlphaRemapStrengthCount = 50;
constexpr int kAlphaRemapRowCount = kAlphaRemapKindCount * kAlphaRemapStrengthCount;

// T[a][b] at a * 256 + b: floor(255 a / b) for 0 < b and a <= b, else 0. Four
// spare zero bytes after the end let a vector gather read whole words.
extern uint8_t sDivideTable[256 * 256 + 4];
// Row n maps a target alpha to the alpha of one of n stacked stamps.
extern uint8_t sStampAlphaTable[kStampAlphaRowCount][256];
// Row kind * 50 + strength, kinds 0..4 (curves 1..5), strengths 0..49.
extern uint8_t sAlphaRemapRows[kAlphaRemapRowCount][256];
// The remap row mode 28 applies, or null. Not owned: points into the rows.
extern const uint8_t* sSelectedRemap;
// Whether the active kernel table is a vectorised one (its results are the
// scalar ones).
extern bool sUseVectorOps;

// Builds the division table, the stamp-alpha table and the remap rows in that
// order, clears the remap selection and chooses the kernel tables (blend and
// resampling).
void InitTables();

// T[a][b] for bytes a and b.
inline uint32_t Divide(uint32_t a, uint32_t b) { return sDivideTable[(a << 8) | b]; }

// Entry t of stamp row min(count, 100); a count of 0 or below gives 0.
uint8_t GetStampAlpha(uint32_t targetAlpha, int32_t count);

// Kind 1..5 selects row (kind - 1) * 50 + floor(value * 49 / 255) (value is
// clamped to 255); any other kind selects none. Stays in force until the
// next call or rebuild.
void SelectAlphaRemap(int32_t kind, uint32_t value);

}  // namespace UCompositing
