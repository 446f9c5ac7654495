#pragma once

#include <cstdint>
#include <cstring>

#include "framework/core/guid.h"

namespace UGuid {

// Compares the 16 bytes as four 32-bit words; effect class identifiers are
// matched this way.
inline bool IsEqual(const RkGuid& a, const RkGuid& b) {
    uint32_t wordsA[4];
    uint32_t wordsB[4];
    std::memcpy(wordsA, &a, sizeof wordsA);
    std::memcpy(wordsB, &b, sizeof wordsB);
    return wordsA[0] == wordsB[0] && wordsA[1] == wordsB[1] && wordsA[2] == wordsB[2] &&
           wordsA[3] == wordsB[3];
}

}  // namespace UGuid
