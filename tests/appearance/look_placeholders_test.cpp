#include "document/look/pattern.h"
#include "document/look/texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "appearance/brush_mask_factory.h"
#include "appearance/case_file.h"
#include "appearance/pattern_tiling.h"
#include "document/bitmap/image.h"
#include "framework/core/interned_string.h"
#include "raster/mask.h"
#include "raster/stamp_processor.h"

namespace {

// The model's placeholder texture: a soft round tip of diameter 10 with a
// linear edge, 11 x 11.
constexpr uint8_t kPlaceholderMask[11][11] = {
    {  0,  25,  68,  96, 110, 110,  96,  68,  25,   0,   0},
    { 25,  82, 124, 153, 167, 167, 153, 124,  82,  25,   0},
    { 68, 124, 167, 195, 209, 209, 195, 167, 124,  68,   0},
    { 96, 153, 195, 224, 238, 238, 224, 195, 153,  96,  25},
    {110, 167, 209, 238, 252, 252, 238, 209, 167, 110,  39},
    {110, 167, 209, 238, 252, 252, 238, 209, 167, 110,  39},
    { 96, 153, 195, 224, 238, 238, 224, 195, 153,  96,  25},
    { 68, 124, 167, 195, 209, 209, 195, 167, 124,  68,   0},
    { 25,  82, 124, 153, 167, 167, 153, 124,  82,  25,   0},
    {  0,  25,  68,  96, 110, 110,  96,  68,  25,   0,   0},
    {  0,   0,   0,  25,  39,  39,  25,   0,   0,   0,   0}};

TEST(TexturePlaceholder, IsTheSoftTipOfTen) {
    const TRkPtr<CDbTexture> texture = CDbTexture::CreatePlaceholder();
    // Equal text is interned to one string object, so comparing pointers is enough to compare
    // names.
    EXPECT_EQ(texture->GetInternalName().Get(), CRkString::FromLiteral(u"bt_Bogus").Get());
    EXPECT_EQ(texture->GetUserName(), nullptr);
    const TRkPtr<CDbMask> mask = texture->GetMask();
    ASSERT_NE(mask, nullptr);
    const IRect& b = mask->GetBounds();
    // The size is asserted before the copy, because the array below holds exactly 11 x 11 bytes
    // and a larger mask would write past it.
    ASSERT_EQ(b.right - b.left, 11);
    ASSERT_EQ(b.bottom - b.top, 11);
    uint8_t bytes[11][11];
    mask->GetValues(b, &bytes[0][0], 11);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x)
            EXPECT_EQ(bytes[y][x], kPlaceholderMask[y][x]) << x << "," << y;

    // The same mask as the tip store's for that key.
    CDbBrushMaskRuntimeParms key;
    // The 10 is the diameter of the tip. The factory has to produce an equal mask for this key, so
    // a change to the tip's rendering shows up here as well as in the table.
    key.tip.Set(10, 0, 1000, 1000, 1, 1000, 1, 0);
    EXPECT_TRUE(mask->Equals(CDbBrushMaskFactory::Get()->GetMask(key)->GetImage().Get()));
    // Equality is by content, so two separately requested placeholders must be equal.
    EXPECT_TRUE(CDbTexture::CreatePlaceholder()->IsEqual(texture.Get()));
}

TEST(PatternPlaceholder, BlackOnWhiteThroughTheTexture) {
    const TRkPtr<CDbPattern> pattern = CDbPattern::CreatePlaceholder();
    EXPECT_EQ(pattern->GetInternalName().Get(), CRkString::FromLiteral(u"pn_Bogus").Get());
    EXPECT_EQ(pattern->GetUserName(), nullptr);
    const TRkPtr<CDbImage> image = pattern->GetImage();
    ASSERT_NE(image, nullptr);
    const IRect& b = image->GetBounds();
    // The pattern is 10 x 10 although the mask is 11 x 11, so the table's last row and column are
    // not used.
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.right, 10);
    EXPECT_EQ(b.bottom, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // Full mask means black: the centre value 252 gives grey 3 and the pixel 0xFF030303,
            // while the corner value 0 gives white. Multiplying by 0x010101 copies the grey into
            // the three channels.
            const uint32_t grey = 255u - kPlaceholderMask[y][x];
            EXPECT_EQ(image->GetPixel(x, y), 0xFF000000u | grey * 0x010101u) << x << "," << y;
        }
}

TEST(TextureEquality, NamesAndMaskBytes) {
    const TRkPtr<CRkString> name = CRkString::FromLiteral(u"grain");
    const TRkPtr<CDbMask> a = CDbMask::Create({0, 0, 2, 2}, 7);
    const TRkPtr<CDbMask> same = CDbMask::Create({0, 0, 2, 2}, 7);
    // Same size and same bytes as the first mask but one pixel to the right, which shows that the
    // bounds count and not just the values.
    const TRkPtr<CDbMask> moved = CDbMask::Create({1, 0, 3, 2}, 7);
    const TRkPtr<CDbMask> other = CDbMask::Create({0, 0, 2, 2}, 8);
    const TRkPtr<CDbTexture> t = CDbTexture::Create(name, nullptr, a);
    EXPECT_TRUE(t->IsEqual(CDbTexture::Create(name, nullptr, same).Get()));
    EXPECT_FALSE(t->IsEqual(CDbTexture::Create(name, nullptr, moved).Get()));
    EXPECT_FALSE(t->IsEqual(CDbTexture::Create(name, nullptr, other).Get()));
    // Differs in the user name alone, null against a name.
    EXPECT_FALSE(t->IsEqual(CDbTexture::Create(name, name, a).Get()));
    // The static form accepts null on either side: two nulls are equal, one is not.
    EXPECT_TRUE(CDbTexture::AreEqual(nullptr, nullptr));
    EXPECT_FALSE(CDbTexture::AreEqual(nullptr, t.Get()));
    EXPECT_FALSE(CDbTexture::AreEqual(t.Get(), nullptr));
    EXPECT_FALSE(t->IsEqual(nullptr));
}

// Patterns match by names alone: the library shares one by its names.
TEST(PatternEquality, NamesOnly) {
    const TRkPtr<CRkString> name = CRkString::FromLiteral(u"bricks");
    // Both colour and size differ from the blue pattern, and the two are still equal.
    const TRkPtr<CDbPattern> red = CDbPattern::Create(name, nullptr, CDbImage::Create({0, 0, 2, 2}, 0xFFFF0000));
    const TRkPtr<CDbPattern> blue = CDbPattern::Create(name, nullptr, CDbImage::Create({0, 0, 3, 3}, 0xFF0000FF));
    EXPECT_TRUE(red->IsEqual(blue.Get()));
    // Here the user name differs, which is enough to make them unequal.
    EXPECT_FALSE(red->IsEqual(CDbPattern::Create(name, name, nullptr).Get()));
    EXPECT_FALSE(red->IsEqual(nullptr));
}

// The model's texture tiling: a 3 x 2 mask at three bounds and six origins,
// read over a block reaching left of and above every anchor.
TEST(TextureTiling, MatchesTheModel) {
    // The mask rows are read once, ahead of the cases, and stay for all of them; the expected rows
    // are cleared at each new case.
    std::vector<std::vector<uint32_t>> mask;
    std::vector<std::vector<uint32_t>> want;
    IRect bounds{}, block{};
    IPoint origin{};
    int cases = 0;
    bool inCase = false;
    // Runs one case after its last row has been read: builds the texture at the case's bounds,
    // tiles it over the block and compares the result with the expected rows.
    const auto check = [&] {
        const uint32_t width = uint32_t(block.right - block.left);
        std::vector<uint8_t> bytes(size_t(width) * size_t(block.bottom - block.top));
        std::vector<uint8_t> source;
        for (const auto& row : mask)
            source.insert(source.end(), row.begin(), row.end());
        const TRkPtr<CDbMask> texture = CDbMask::Create(bounds, 0);
        texture->SetValues(bounds, source.data(), uint32_t(bounds.right - bounds.left));
        UCompositing::TileTexture(bytes.data(), width, *texture, origin, block);
        // A failed assertion returns from this lambda and not from the test. The case is then not
        // counted, so the total at the end fails too.
        ASSERT_EQ(want.size(), size_t(block.bottom - block.top));
        for (size_t y = 0; y < want.size(); ++y)
            for (size_t x = 0; x < want[y].size(); ++x)
                EXPECT_EQ(bytes[y * width + x], want[y][x])
                    << "bounds " << bounds.left << "," << bounds.top << " origin " << origin.x << "," << origin.y
                    << " at " << x << "," << y;
        ++cases;
    };
    ReadCaseLines(LARKSPIRE_APPEARANCE_DATA "/texture_tiling_cases.txt",
                  [&](const std::string& word, std::istringstream& in, const std::string&) {
                      if (word == "row") {
                          (inCase ? want : mask).push_back(ReadNumbers(in));
                      } else if (word == "case") {
                          // Swallows the separator words between the bounds, the origin and the
                          // block.
                          std::string skip;
                          in >> bounds.left >> bounds.top >> bounds.right >> bounds.bottom >> skip >> origin.x >>
                              origin.y >> skip >> block.left >> block.top >> block.right >> block.bottom;
                          want.clear();
                          // From here on a row belongs to the expected result and no longer to the
                          // mask, until end switches back.
                          inCase = true;
                      } else if (word == "end") {
                          check();
                          inCase = false;
                      } else {
                          // The mask keyword carries nothing to store and is accepted; any other
                          // unknown word is reported as false.
                          return word == "mask";
                      }
                      return true;
                  });
    // Three bounds times six origins. Without this count an empty data file would pass.
    EXPECT_EQ(cases, 18);
}

// Floor, then modulo: columns left of the anchor continue the tiling
// (1e300 is an integer whose remainder by 7 is 1).
// Worked by hand for a tile of 10 and the model's pixels of a 10 x 10
// pattern anchored 10 above the origin (so row index = (y + 10) mod 10).
TEST(PatternTiling, TileIndex) {
    // Rounding must go down and not towards zero: -0.5 becomes -1 and lands on 9, and -2.5 in a
    // tile of 3 becomes -3 and lands on 0. The value 1e300 fits no integer type, so the remainder
    // has to be taken in floating point.
    constexpr struct {
        double offset;
        int32_t size, want;
    } kCases[] = {{0, 10, 0},       {9.999, 10, 9},  {10, 10, 0},     {-0.5, 10, 9},    {-1, 10, 9},
                  {-10, 10, 0},     {-11, 10, 9},    {63999, 10, 9},  {-64000, 10, 0},  {2.5, 3, 2},
                  {-2.5, 3, 0},     {1e300, 7, 1},   {5, 1, 0},       {-3.25, 1, 0}};
    for (const auto& c : kCases)
        EXPECT_EQ(UPattern::TileIndex(c.offset, c.size), c.want) << c.offset << " in " << c.size;
    // Values with no meaningful remainder give index 0, which is still inside the tile.
    EXPECT_EQ(UPattern::TileIndex(std::numeric_limits<double>::quiet_NaN(), 10), 0);
    EXPECT_EQ(UPattern::TileIndex(-std::numeric_limits<double>::infinity(), 10), 0);

    // Each row holds x, y, the expected column and the expected row. For y = 3 the anchor adds 10,
    // and 13 mod 10 is 3; for y = -1 it gives 9.
    constexpr int32_t kModel[][4] = {{0, 0, 0, 0},   {-1, 3, 9, 3},   {2, -1, 2, 9},    {9, 9, 9, 9},
                                     {10, 10, 0, 0}, {-10, -10, 0, 0}, {-11, -1, 9, 9}, {63999, -64000, 9, 0}};
    for (const auto& m : kModel) {
        EXPECT_EQ(UPattern::TileIndex(m[0], 10), m[2]) << m[0];
        EXPECT_EQ(UPattern::TileIndex(m[1] + 10.0, 10), m[3]) << m[1];
    }
}

}  // namespace
