#include "framework/streams/adler32.h"

#include <zlib.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Against zlib's own adler32 on seeded random bytes: every length up to a
// few steps, lengths around the runs whose sums must stay in 32 bits (of
// sixteen- and thirty-two-byte steps), every start offset in a vector
// register, from 1 and from other values; the wide steps and the narrow.
TEST(Adler32, MatchesZlibAtEveryLengthAndOffset) {
    std::mt19937 random(3201);
    std::vector<uint8_t> bytes(200000);
    for (uint8_t& byte : bytes)
        byte = uint8_t(random());
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (size_t n : {5535u, 5536u, 5537u, 5551u, 5552u, 5553u, 5568u, 11071u, 11072u, 11073u, 11103u, 11104u, 11105u,
                     65536u, 199984u})
        lengths.push_back(n);
    int64_t wrong = 0;
    for (const size_t length : lengths)
        for (size_t offset = 0; offset < 16 && offset + length <= bytes.size(); ++offset) {
            const uint32_t start = offset % 3 == 0 ? UAdler32::kStart
                                                   : uint32_t(random() % 65521) << 16 | uint32_t(random() % 65521);
            const uint32_t want = uint32_t(adler32(start, bytes.data() + offset, uInt(length)));
            wrong += UAdler32::Update(start, bytes.data() + offset, length) != want;
            wrong += UAdler32::UpdateSse2(start, bytes.data() + offset, length) != want;
            wrong += UAdler32::UpdateReference(start, bytes.data() + offset, length) != want;
        }
    EXPECT_EQ(wrong, 0);
}

// All bytes 255 from the largest sums: the case the 32-bit lanes are sized
// for; and a value continued piece by piece is the value of the whole.
TEST(Adler32, LargestSumsAndPiecewiseUpdatesAgree) {
    const std::vector<uint8_t> full(5552 * 3 + 17, 0xFF);
    const uint32_t start = 65520u << 16 | 65520u;
    EXPECT_EQ(UAdler32::Update(start, full.data(), full.size()),
              uint32_t(adler32(start, full.data(), uInt(full.size()))));
    EXPECT_EQ(UAdler32::UpdateSse2(start, full.data(), full.size()),
              uint32_t(adler32(start, full.data(), uInt(full.size()))));
    std::mt19937 random(77);
    std::vector<uint8_t> bytes(50000);
    for (uint8_t& byte : bytes)
        byte = uint8_t(random());
    uint32_t pieces = UAdler32::kStart;
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = std::min<size_t>(1 + random() % 9000, bytes.size() - at);
        pieces = UAdler32::Update(pieces, bytes.data() + at, n);
        at += n;
    }
    EXPECT_EQ(pieces, uint32_t(adler32(1, bytes.data(), uInt(bytes.size()))));
}

}  // namespace
