// The drop shadow against the cases of an independent model of it
// (data/shadow_cases.txt): every pixel of every result.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "appearance/shadow_effect.h"
#include "document/bitmap/image.h"
#include "document/database.h"
#include "document/look/effect_keys.h"
#include "framework/containers/dict.h"
#include "raster/compositing_tables.h"

namespace {

// One record of the data file: the source image, the effect's stored parameters, and the offset
// and result expected from them. Pixels are 32-bit values stored row by row from the top left of
// their rectangle.
struct Case {
    std::string name;
    IRect source{}, result{};
    std::vector<uint32_t> sourcePixels, resultPixels;
    uint32_t colour = 0;
    int32_t blur = 0, distance = 0, angle = 0, type = 0, dx = 0, dy = 0;
};

// The rectangle must be read first, since its size sets how many values are taken: 0 0 18 18 takes
// 324. Switching back to decimal matters because the stream keeps its base, and the coordinates
// that follow are decimal. If the input runs out, the remaining pixels are 0.
std::vector<uint32_t> ReadPixels(std::istream& in, const IRect& rect) {
    std::vector<uint32_t> pixels(size_t(rect.right - rect.left) * size_t(rect.bottom - rect.top));
    for (uint32_t& pixel : pixels)
        in >> std::hex >> pixel >> std::dec;
    return pixels;
}

// Each keyword fills part of the newest case, so "case" has to come before the others. A file that
// cannot be opened gives an empty list.
std::vector<Case> ReadCases() {
    std::ifstream file(LARKSPIRE_APPEARANCE_DATA "/shadow_cases.txt");
    std::vector<Case> cases;
    std::string word;
    while (file >> word) {
        if (word == "#") {
            std::getline(file, word);
        } else if (word == "case") {
            cases.emplace_back();
            std::getline(file, cases.back().name);
        } else if (word == "source") {
            IRect& r = cases.back().source;
            file >> r.left >> r.top >> r.right >> r.bottom;
            cases.back().sourcePixels = ReadPixels(file, r);
        } else if (word == "params") {
            Case& c = cases.back();
            // Only the colour is hexadecimal.
            file >> std::hex >> c.colour >> std::dec >> c.blur >> c.distance >> c.angle >> c.type;
        } else if (word == "offset") {
            file >> cases.back().dx >> cases.back().dy;
        } else if (word == "result") {
            IRect& r = cases.back().result;
            file >> r.left >> r.top >> r.right >> r.bottom;
            cases.back().resultPixels = ReadPixels(file, r);
        } else if (word != "end") {
            // An unknown word means the reader has lost its place, so it stops; "end" needs no
            // action.
            ADD_FAILURE() << "unexpected " << word;
            break;
        }
    }
    return cases;
}

TEST(ShadowModelCases, EveryPixelAsTheModelGivesIt) {
    UCompositing::InitTables();
    const std::vector<Case> cases = ReadCases();
    // Without this count, a missing or shortened file would pass with few or no comparisons.
    ASSERT_EQ(cases.size(), 20u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRkPtr<CRkDict> params = CRkDict::Create();
        params->SetColor(EffectKeyObject(kKeyShadowColor), c.colour);
        params->SetLong(EffectKeyObject(kKeyShadowBlur), c.blur);
        params->SetLong(EffectKeyObject(kKeyShadowDistance), c.distance);
        params->SetLong(EffectKeyObject(kKeyShadowAngle), c.angle);
        params->SetLong(EffectKeyObject(kKeyShadowType), c.type);
        TRkPtr<CDbShadowEffect> shadow = CDbShadowEffect::Create(params.Get());
        EXPECT_EQ(shadow->GetOffsetX(), c.dx);
        EXPECT_EQ(shadow->GetOffsetY(), c.dy);

        TRkPtr<CDbImage> source = CDbImage::Create(c.source, 0x00FFFFFF);
        const int32_t width = c.source.right - c.source.left;
        source->WritePixels(c.source, c.sourcePixels.data(), uint32_t(width) * 4);
        TRkPtr<CDbImage> result = shadow->Apply(nullptr, *source, nullptr);
        ASSERT_TRUE(result);
        const IRect& got = result->GetPixelBounds();
        // Equal bounds are required before the pixel loop, because its running index is only valid
        // in the expected pixels when both rectangles agree.
        ASSERT_EQ(got.left, c.result.left);
        ASSERT_EQ(got.top, c.result.top);
        ASSERT_EQ(got.right, c.result.right);
        ASSERT_EQ(got.bottom, c.result.bottom);
        size_t i = 0;
        for (int32_t y = got.top; y < got.bottom; ++y)
            for (int32_t x = got.left; x < got.right; ++x, ++i)
                ASSERT_EQ(result->GetPixel(x, y), c.resultPixels[i]) << x << "," << y;
    }
}

}  // namespace
