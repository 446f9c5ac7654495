// The AVX-512 channel lookup: sixteen pixels per register, each colour byte
// looked up in its channel's 256-byte table with two 128-byte permutes (the
// index's top bit picks the half), written only into that channel's bytes.
// Alpha bytes are never written, so they pass through.
//
// Built with the baseline flags: only the code in the anonymous namespace
// carries the avx512 target (see blend_kernels_avx2.cpp).
#include "raster/channel_lookup.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define LARKSPIRE_KERNEL_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace {

// The bytes of each channel in sixteen pixels 0xAARRGGBB, lowest byte first.
constexpr __mmask64 kBlueBytes = 0x1111111111111111ull;
constexpr __mmask64 kGreenBytes = 0x2222222222222222ull;
constexpr __mmask64 kRedBytes = 0x4444444444444444ull;

struct CByteTable {
    __m512i quarter[4];  // entries 0 .. 63, 64 .. 127, 128 .. 191, 192 .. 255
};

LARKSPIRE_KERNEL_TARGET CByteTable LoadTable(const uint8_t* entries) {
    CByteTable table;
    for (int32_t k = 0; k < 4; ++k)
        table.quarter[k] = _mm512_loadu_si512(entries + 64 * k);
    return table;
}

// The bytes of v in lanes are replaced by their entries; the rest stay.
// high: the lanes whose byte is 128 or more.
LARKSPIRE_KERNEL_TARGET __m512i LookUp(__m512i v, __mmask64 lanes, __mmask64 high, const CByteTable& table) {
    // vpermi2b reads the index's low seven bits: bit 6 picks the register.
    v = _mm512_mask2_permutex2var_epi8(table.quarter[0], v, _kandn_mask64(high, lanes), table.quarter[1]);
    return _mm512_mask2_permutex2var_epi8(table.quarter[2], v, _kand_mask64(high, lanes), table.quarter[3]);
}

// Sixteen pixels. high is taken before any lane changes, so each lane is
// looked up once, from its own original byte.
LARKSPIRE_KERNEL_TARGET __m512i MapSixteen(__m512i v, const CByteTable& red, const CByteTable& green,
                                           const CByteTable& blue) {
    const __mmask64 high = _mm512_movepi8_mask(v);
    v = LookUp(v, kBlueBytes, high, blue);
    v = LookUp(v, kGreenBytes, high, green);
    return LookUp(v, kRedBytes, high, red);
}

LARKSPIRE_KERNEL_TARGET void Avx512Row(const uint32_t* in, uint32_t* out, int32_t count,
                                       const CChannelTables& tables) {
    const CByteTable red = LoadTable(tables.red);
    const CByteTable green = LoadTable(tables.green);
    const CByteTable blue = LoadTable(tables.blue);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16)
        _mm512_storeu_si512(out + i, MapSixteen(_mm512_loadu_si512(in + i), red, green, blue));
    if (i < count) {
        // The last few pixels through masked loads and stores, which touch
        // nothing past the run.
        const __mmask16 rest = __mmask16((1u << (count - i)) - 1u);
        _mm512_mask_storeu_epi32(out + i, rest,
                                 MapSixteen(_mm512_maskz_loadu_epi32(rest, in + i), red, green, blue));
    }
}

}  // namespace

void FillAvx512ChannelLookupKernels(UChannelLookupKernels& table) { table.row = Avx512Row; }

#else

void FillAvx512ChannelLookupKernels(UChannelLookupKernels&) {}

#endif
