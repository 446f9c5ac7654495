#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// What every fuzz target shares: the libFuzzer entry point, a check that
// aborts (so libFuzzer keeps the input and the replay program fails), and a
// reader that takes the leading bytes of an input as parameters.

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// An invariant that must hold for every input; a broken one aborts with the
// condition's text.
// Variadic, so a condition may hold template commas.
#define FUZZ_CHECK(...)                                                                        \
    do {                                                                                       \
        if (!(__VA_ARGS__)) {                                                                  \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #__VA_ARGS__); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

// Takes parameters from the front of the input; past its end every value is 0,
// so a short input is still a valid one.
class CFuzzInput {
public:
    CFuzzInput(const uint8_t* data, size_t size) noexcept : m_data(data), m_size(size) {}

    uint8_t TakeByte() noexcept { return m_position < m_size ? m_data[m_position++] : 0; }
    uint16_t TakeU16() noexcept { return uint16_t(TakeByte() | TakeByte() << 8); }
    uint32_t TakeU32() noexcept { return uint32_t(TakeU16()) | uint32_t(TakeU16()) << 16; }
    // One of count choices (count > 0).
    size_t TakeIndex(size_t count) noexcept { return TakeByte() % count; }

    const uint8_t* Rest() const noexcept { return m_data + m_position; }
    size_t RestSize() const noexcept { return m_size - m_position; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};
