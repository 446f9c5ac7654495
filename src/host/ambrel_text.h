#pragma once

#include <cstdint>

// The host's forms of text values. Values without a host form give the
// fallback named.

// Leading mode 0 -> 2, 1 -> 1, 2 -> 0; any other keeps previous.
uint32_t ToHostLeadingMode(int32_t mode, uint32_t previous);
// Justification 1 -> 2, 2 -> 1, 3 and 4 -> 3; the rest 0.
uint16_t ToHostAlignment(int32_t justification);
// How a text lies along its path: 0 -> 0, 1 -> 3, 2 -> 2, 3 -> 1; the rest 0.
uint32_t ToHostPathTextPlacement(int32_t tag);
