#pragma once

#include <cstdint>

// Runs of straight ARGB pixels mapped through one byte table per colour
// channel: red' = red table[red], and so for green and blue; alpha passes
// through untouched.
struct CChannelTables {
    // Builds every form the kernels read from the three tables.
    CChannelTables(const uint8_t* red, const uint8_t* green, const uint8_t* blue);

    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
    // The same entries already at their channel's bit position, so the
    // reference costs one lookup and one or per channel.
    uint32_t redWord[256];
    uint32_t greenWord[256];
    uint32_t blueWord[256];
};

// Maps count pixels (count >= 0) from in into out; in and out are either the
// same run or runs that do not overlap.
using ChannelLookupRowFn = void (*)(const uint32_t* in, uint32_t* out, int32_t count, const CChannelTables& tables);

struct UChannelLookupKernels {
    ChannelLookupRowFn row;
};

// The definition, one pixel at a time.
void FillReferenceChannelLookupKernels(UChannelLookupKernels& table);
// Replaces the row with one giving identical pixels, sixteen at a time; the
// CPU must support AVX-512 with byte permutes (CanRunChannelLookupAvx512).
void FillAvx512ChannelLookupKernels(UChannelLookupKernels& table);
bool CanRunChannelLookupAvx512();

// The reference table, and the table in use, chosen on first use as the
// blend kernels are (the same build option, environment switches and
// preference force the reference).
const UChannelLookupKernels& ReferenceChannelLookupKernels();
const UChannelLookupKernels& ActiveChannelLookupKernels();
