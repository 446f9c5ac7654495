#pragma once

// Hand-built GIF bytes for the codec tests, written from the format's
// layout, independent of the codec.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace gif_bytes {

using Bytes = std::vector<uint8_t>;

// A w x h screen with a two-colour global table (black, white), then the
// body, then the trailer.
inline Bytes Screen(const Bytes& body, uint8_t width = 4, uint8_t height = 4) {
    Bytes bytes = {'G', 'I', 'F', '8', '9', 'a', width, 0, height, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    bytes.insert(bytes.end(), body.begin(), body.end());
    bytes.push_back(0x3B);
    return bytes;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace gif_bytes
