#include "appearance/brush_tip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "appearance/brush_mask_factory.h"
#include "appearance/case_file.h"
#include "raster/mask.h"

namespace {

// The falloff table from its formula trunc(255 e^(-4.5 t / 255)), worked
// by hand at a few entries and taken whole from the model's list below.
TEST(BrushFalloff, HandValues) {
    constexpr uint32_t kCases[][2] = {{0, 255}, {1, 250}, {64, 82}, {128, 26}, {255, 2}};
    for (const auto& c : kCases)
        EXPECT_EQ(UBrushTip::Falloff(c[0]), c[1]) << c[0];
}

// Profiles worked by hand (1/16 px units, r = 8 d).
TEST(BrushProfiles, HandValues) {
    // Hard round d = 1 (r = 8): D = (dx^2 >> 4) + (dy^2 >> 4) against 64 >> 4 = 4.
    EXPECT_EQ(UBrushTip::RoundAlpha(0, 0, 8, 0, false), 255);
    EXPECT_EQ(UBrushTip::RoundAlpha(8, 0, 8, 0, false), 255) << "D = 4";
    EXPECT_EQ(UBrushTip::RoundAlpha(9, 0, 8, 0, false), 0) << "D = 5";
    // Soft d = 10 (r = 80, s = 255): outer = 96^2 >> 4 = 576, inner = 0.
    EXPECT_EQ(UBrushTip::RoundAlpha(0, 0, 80, 255, false), 255);
    EXPECT_EQ(UBrushTip::RoundAlpha(96, 0, 80, 255, false), 0) << "t = 255 at the outer limit";
    EXPECT_EQ(UBrushTip::RoundAlpha(96, 0, 80, 255, true), 2) << "the exponential edge ends at 2";
    EXPECT_EQ(UBrushTip::RoundAlpha(97, 0, 80, 255, true), 0) << "D = 588 > 576";
    EXPECT_EQ(UBrushTip::RoundAlpha(48, 0, 80, 255, false), 255 - 144 * 255 / 576);
    // Square r = 80, s = 128: inner = (127 * 80) >> 8 = 39.
    EXPECT_EQ(UBrushTip::SquareAlpha(-39, 20, 80, 128), 255);
    EXPECT_EQ(UBrushTip::SquareAlpha(60, -10, 80, 128), 255 - 21 * 255 / 41);
    EXPECT_EQ(UBrushTip::SquareAlpha(81, 0, 80, 128), 0);
    EXPECT_EQ(UBrushTip::SquareAlpha(80, 80, 80, 0), 255);
    // The largest tip: r = 32768 squares past 32 bits.
    EXPECT_EQ(UBrushTip::RoundAlpha(32768, 0, 32768, 0, false), 255);
    EXPECT_EQ(UBrushTip::RoundAlpha(32768, 3, 32768, 0, false), 255) << "3^2 >> 4 = 0";
    EXPECT_EQ(UBrushTip::RoundAlpha(32768, 4, 32768, 0, false), 0) << "4^2 >> 4 = 1 past 2^26";
    EXPECT_EQ(UBrushTip::RoundAlpha(32769, 0, 32768, 0, false), 0);
    // Offsets whose squares pass 64 bits, as a squashed tip maps its
    // corners: 0, without overflow.
    EXPECT_EQ(UBrushTip::RoundAlpha(int64_t(1) << 40, 0, 3200, 255, true), 0);
    EXPECT_EQ(UBrushTip::RoundAlpha(0, -(int64_t(1) << 40), 3200, 0, false), 0);
    EXPECT_EQ(UBrushTip::SquareAlpha(INT64_MIN / 2, 0, 3200, 100), 0);
    // Softness 65535 per mille (s = 16711): the inner limit is negative and
    // the ramp runs from the centre, still within a byte. r = 80: outer
    // 576, inner ((64^2 >> 4) (255 - 16711)) >> 8 = -16456.
    EXPECT_EQ(UBrushTip::RoundAlpha(0, 0, 80, 16711, false), 255 - 16456 * 255 / 17032);
    EXPECT_EQ(UBrushTip::RoundAlpha(96, 0, 80, 16711, false), 0);
    // Square: inner = ((255 - 16711) 80) >> 8 = -5143.
    EXPECT_EQ(UBrushTip::SquareAlpha(0, 0, 80, 16711), 255 - 5143 * 255 / 5223);
}

CDbBrushMaskRuntimeParms Key(const std::vector<int64_t>& v) {
    CDbBrushMaskRuntimeParms parms;
    parms.tip.Set(uint16_t(v[0]), uint16_t(v[1]), uint16_t(v[2]), uint16_t(v[3]), uint16_t(v[4]), uint16_t(v[5]),
                  uint32_t(v[6]), uint32_t(v[7]));
    parms.variant = int32_t(v[8]);
    parms.variantFlags = uint8_t((v[9] ? CDbBrushMaskRuntimeParms::kSizeVaries : 0) |
                                 (v[10] ? CDbBrushMaskRuntimeParms::kAngleVaries : 0));
    return parms;
}

struct TipCase {
    std::string name;
    std::vector<int64_t> key;
    int32_t width = 0, height = 0;
    std::vector<std::vector<uint32_t>> rows;
    bool hasStats = false;
    uint64_t sum = 0, nonZero = 0, fnv = 0, weighted = 0;
    std::vector<std::vector<uint32_t>> samples;
    std::vector<uint32_t> centre;
};

std::vector<TipCase> ReadTipCases(std::vector<uint32_t>& falloff) {
    std::vector<TipCase> cases;
    ReadCaseLines(LARKSPIRE_APPEARANCE_DATA "/brush_tip_cases.txt",
                  [&](const std::string& word, std::istringstream& in, const std::string& line) {
                      if (word == "case") {
                          cases.emplace_back();
                          cases.back().name = line.substr(5);
                          return true;
                      }
                      if (word == "falloff") {
                          falloff = ReadNumbers(in);
                          return true;
                      }
                      if (word == "end" || cases.empty())
                          return word == "end";
                      TipCase& c = cases.back();
                      if (word == "key") {
                          int64_t v = 0;
                          while (in >> v)
                              c.key.push_back(v);
                      } else if (word == "size") {
                          in >> c.width >> c.height;
                      } else if (word == "row") {
                          c.rows.push_back(ReadNumbers(in));
                      } else if (word == "stats") {
                          c.hasStats = true;
                          in >> c.sum >> c.nonZero >> c.fnv >> c.weighted;
                      } else if (word == "sample") {
                          c.samples.push_back(ReadNumbers(in));
                      } else if (word == "centre") {
                          c.centre = ReadNumbers(in);
                      } else {
                          return false;
                      }
                      return true;
                  });
    return cases;
}

std::vector<uint8_t> MaskBytes(const CDbMask& mask) {
    const IRect& b = mask.GetBounds();
    std::vector<uint8_t> bytes(size_t(b.right - b.left) * size_t(b.bottom - b.top));
    mask.GetValues(b, bytes.data(), uint32_t(b.right - b.left));
    return bytes;
}

// Every tip of the model: diameters 0 .. 5 and 8 pixel by pixel, 63, 64 and
// 1000 by their sums, hashes and samples; hard, soft, square, turned,
// squashed, varied and singular.
TEST(BrushTipMasks, MatchTheModel) {
    std::vector<uint32_t> falloff;
    const std::vector<TipCase> cases = ReadTipCases(falloff);
    ASSERT_EQ(cases.size(), 158u);
    ASSERT_EQ(falloff.size(), 256u);
    for (uint32_t t = 0; t < 256; ++t)
        EXPECT_EQ(UBrushTip::Falloff(t), falloff[t]) << t;
    for (const TipCase& c : cases) {
        SCOPED_TRACE(c.name + " d " + std::to_string(c.key[0]));
        const TRkPtr<CDbBrushMask> tip = CDbBrushMask::Create(Key(c.key));
        const TRkPtr<CDbMask> mask = tip->GetImage();
        const IRect& b = mask->GetBounds();
        ASSERT_EQ(b.left, 0);
        ASSERT_EQ(b.top, 0);
        ASSERT_EQ(b.right, c.width);
        ASSERT_EQ(b.bottom, c.height);
        const std::vector<uint8_t> bytes = MaskBytes(*mask);
        const auto at = [&](size_t x, size_t y) { return uint32_t(bytes[y * size_t(c.width) + x]); };
        if (!c.hasStats) {
            ASSERT_EQ(c.rows.size(), size_t(c.height));
            for (size_t y = 0; y < c.rows.size(); ++y)
                for (size_t x = 0; x < c.rows[y].size(); ++x)
                    EXPECT_EQ(at(x, y), c.rows[y][x]) << x << "," << y;
            continue;
        }
        uint64_t sum = 0, nonZero = 0, weighted = 0;
        uint32_t fnv = 0x811C9DC5u;
        for (size_t y = 0; y < size_t(c.height); ++y)
            for (size_t x = 0; x < size_t(c.width); ++x) {
                const uint32_t v = at(x, y);
                sum += v;
                nonZero += v != 0;
                weighted = (weighted + uint64_t(v) * (x + 1) * (y + 1)) & 0xFFFFFFFFu;
                fnv = (fnv ^ v) * 0x01000193u;
            }
        EXPECT_EQ(sum, c.sum);
        EXPECT_EQ(nonZero, c.nonZero);
        EXPECT_EQ(fnv, uint32_t(c.fnv));
        EXPECT_EQ(weighted, c.weighted);
        for (const auto& s : c.samples)
            EXPECT_EQ(at(s[0], s[1]), s[2]) << s[0] << "," << s[1];
        for (size_t x = 0; x < c.centre.size(); ++x) {
            EXPECT_EQ(at(x, size_t(c.height / 2)), c.centre[x]) << x;
        }
    }
}

TEST(BrushTipMasks, PencilAndEmptyTips) {
    CDbBrushMaskRuntimeParms pencil;
    pencil.tip.SetDefaults();
    const std::vector<uint8_t> bytes = MaskBytes(*CDbBrushMask::Create(pencil)->GetImage());
    EXPECT_EQ(bytes, (std::vector<uint8_t>{255, 0, 0, 0}));

    // A tip without size stamps nothing.
    CDbBrushMaskRuntimeParms none = pencil;
    none.tip.diameter = 0;
    for (uint8_t v : MaskBytes(*CDbBrushMask::Create(none)->GetImage()))
        EXPECT_EQ(v, 0);
}

// The transform cannot be inverted: nothing is drawn rather than a tip at
// nearly full size.
TEST(BrushTipMasks, SingularTransformDrawsNothing) {
    CDbBrushMaskRuntimeParms squashed;
    squashed.tip.Set(8, 0, 1000, 0, 0, 0, 1, 0);
    CDbBrushMaskRuntimeParms shrunk;
    shrunk.tip.Set(8, 0, 0, 1000, 4, 0, 1, 0);
    shrunk.variant = 4;
    shrunk.variantFlags = CDbBrushMaskRuntimeParms::kSizeVaries;
    for (const CDbBrushMaskRuntimeParms& key : {squashed, shrunk}) {
        const std::vector<uint8_t> bytes = MaskBytes(*CDbBrushMask::Create(key)->GetImage());
        EXPECT_EQ(bytes.size(), 81u);
        for (uint8_t v : bytes)
            EXPECT_EQ(v, 0);
    }
}

// Diameters past 4096 are drawn at 4096, so the mask stays 4097^2 bytes.
TEST(BrushTipMasks, HugeDiametersAreCapped) {
    CDbBrushMaskRuntimeParms capped;
    capped.tip.Set(4096, 0, 1000, 1000, 0, 0, 1, 0);
    CDbBrushMaskRuntimeParms huge = capped;
    huge.tip.diameter = 65535;
    const TRkPtr<CDbMask> a = CDbBrushMask::Create(capped)->GetImage();
    const TRkPtr<CDbMask> b = CDbBrushMask::Create(huge)->GetImage();
    EXPECT_EQ(b->GetBounds().right, 4097);
    EXPECT_TRUE(a->Equals(b.Get()));
    // The centre row of a hard round tip is full from edge to edge.
    std::vector<uint8_t> row(4097);
    b->GetValues({0, 2048, 4097, 2049}, row.data(), 4097);
    EXPECT_EQ(row[1], 255);
    EXPECT_EQ(row[4095], 255);
}

// The model's hashes: h = h * 33 + byte over the six u16 tip values.
TEST(BrushTipStore, KeyHash) {
    constexpr struct {
        uint16_t v[6];
        uint32_t round, exp;
        uint32_t hash;
    } kCases[] = {{{1, 0, 10, 1000, 15, 0}, 1, 1, 2297496389u},
                  {{13, 0, 10, 1000, 1, 1000}, 1, 1, 3562132590u},
                  {{10, 0, 1000, 1000, 0, 1000}, 1, 0, 159154507u},
                  {{1000, 359, 10, 500, 64, 1000}, 1, 0, 1968303581u},
                  {{65535, 65535, 65535, 65535, 64, 65535}, 1, 0, 269507222u}};
    for (const auto& c : kCases) {
        CDbBrushMaskRuntimeParms key;
        key.tip.Set(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5], c.round, c.exp);
        EXPECT_EQ(key.Hash(), c.hash);
        key.variant = 3;
        key.variantFlags = 3;
        key.tip.flags = 0;
        EXPECT_EQ(key.Hash(), c.hash) << "flags and variants are not hashed";
    }
}

TEST(BrushTipStore, InternsMasksByTheirWholeKey) {
    const TRkPtr<CDbBrushMaskFactory> store = CDbBrushMaskFactory::Get();
    EXPECT_EQ(store.Get(), CDbBrushMaskFactory::Get().Get());
    CDbBrushMaskRuntimeParms size;
    size.tip.Set(9, 30, 100, 500, 8, 500, 1, 1);
    size.variant = 4;
    size.variantFlags = CDbBrushMaskRuntimeParms::kSizeVaries;
    CDbBrushMaskRuntimeParms angle = size;
    angle.variantFlags = CDbBrushMaskRuntimeParms::kAngleVaries;
    EXPECT_EQ(size.Hash(), angle.Hash());
    const TRkPtr<CDbBrushMask> a = store->GetMask(size);
    EXPECT_EQ(store->GetMask(size).Get(), a.Get()) << "the last mask";
    const TRkPtr<CDbBrushMask> b = store->GetMask(angle);
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(store->GetMask(size).Get(), a.Get()) << "from the table";
    EXPECT_FALSE(a->GetImage()->Equals(b->GetImage().Get()));
    EXPECT_EQ(a->GetImage().Get(), a->GetImage().Get()) << "drawn once";
}

// A variant equal to the count shrinks the tip to minSize / 1000: a hard
// round tip of 40 at variant 8 of 8 and minSize 500 covers what a tip of 20
// covers, up to the corner sampling at its rim.
TEST(BrushTipMasks, LastSizeVariantIsTheMinimum) {
    CDbBrushMaskRuntimeParms varied;
    varied.tip.Set(40, 0, 500, 1000, 8, 0, 1, 0);
    varied.variant = 8;
    varied.variantFlags = CDbBrushMaskRuntimeParms::kSizeVaries;
    const std::vector<uint8_t> bytes = MaskBytes(*CDbBrushMask::Create(varied)->GetImage());
    uint32_t full = 0;
    uint64_t sum = 0;
    for (uint8_t v : bytes) {
        full += v == 255;
        sum += v;
    }
    // A disc of radius 10 px: pi 100 = 314 px; the full ones lie inside.
    EXPECT_NEAR(double(sum) / 255.0, M_PI * 100.0, 12.0);
    EXPECT_LT(full, 315u);
    EXPECT_GT(full, 260u);
}

// A tip squashed to 1/1000 and shrunk to 1/1000 at its last variant maps
// its corners about 10^6 times further out (the model's 1.03e19 square for
// d 400): drawn without overflow, and nothing but the thin centre line.
TEST(BrushTipMasks, FarMappedCornersDrawNothingThere) {
    CDbBrushMaskRuntimeParms thin;
    thin.tip.Set(400, 0, 1, 1, 15, 0, 1, 0);
    thin.variant = 15;
    thin.variantFlags = CDbBrushMaskRuntimeParms::kSizeVaries;
    const std::vector<uint8_t> bytes = MaskBytes(*CDbBrushMask::Create(thin)->GetImage());
    ASSERT_EQ(bytes.size(), 401u * 401u);
    uint64_t sum = 0;
    for (uint8_t v : bytes)
        sum += v;
    EXPECT_LT(sum, 255u * 401u);
}

}  // namespace
