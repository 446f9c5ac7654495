/*
 * Builds small fixture documents in memory, reads them back and checks what becomes of a cel's
 * list of elements: bitmaps, text, plain groups, mask groups and blocks of unknown kind. The tests
 * hand their elements to ReadCel, which wraps them in one layer with one cel and returns the
 * finished read. They compare read.code first and look into the document only after a successful
 * read. The fixture elements serve twice, as input and as the expected pixels for ExpectPixelsOf.
 */
#include <gtest/gtest.h>

#include "document/group.h"
#include "document/text/text.h"
#include "framework/containers/dict.h"
#include "reader/document_read_support.h"

namespace {

// Puts the position into the colour so that a shifted or swapped pixel shows up: (2, 1) gives
// 0xFF201042. Coordinates have to stay below 16 for this, because y = 16 gives 0x100, which spills
// from green into red.
uint32_t Opaque(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8 | 0x42; }
uint32_t Brown(int32_t, int32_t) { return 0xFF804020u; }

// The elements of one shared cel of one layer.
CReadFile ReadCel(std::vector<FixtureElement> elements, const CDbReadLimits& limits = {}) {
    FixtureLayer layer;
    layer.cels.push_back(FixtureCel{std::move(elements), false, std::nullopt});
    FixtureDocument document;
    document.layers.push_back(std::move(layer));
    return CReadFile(FileOf(document), CDbFileReader::kReadForHosts, limits);
}

// EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot stand
// in a function that returns one. A wrong count is reported and element 0 is still asked for.
// Check read.code before the call, as the document is dereferenced here.
TRkPtr<CDbElement> Only(const CReadFile& read) {
    const TRkPtr<CDbLayer> layer = LayerAt(*read.document, 0);
    EXPECT_EQ(ElementCount(*layer->GetCel(0)), 1);
    return ElementOf(*layer, 0, 0);
}

TEST(ElementList, UnknownKindsAreSkipped) {
    const auto block = [](const char* tag) {
        // The nested empty block makes the skip follow the nesting: one that stopped at the first
        // End would leave the outer End behind to be read as part of the list.
        return FixtureElement::Raw([tag](CObjectStreamWriter& out) { out.Begin(tag).Int("ABCi", 1).Begin("ELMv").End().End(); });
    };
    const auto first = FixtureElement::Bitmap(0, 0, 2, 1, Opaque);
    const auto last = FixtureElement::Bitmap(4, 4, 1, 2, Opaque);
    CReadFile read = ReadCel({first, block("TXTv"),
                              block("CELv"), block("QQQv"), last});
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbLayer> layer = LayerAt(*read.document, 0);
    ASSERT_EQ(ElementCount(*layer->GetCel(0)), 3);
    ExpectPixelsOf(ElementOf(*layer, 0, 0).Get(), first);
    // A text block's unknown items are skipped with it; the text stays.
    EXPECT_TRUE(RkCast<CDbText>(ElementOf(*layer, 0, 1)));
    ExpectPixelsOf(ElementOf(*layer, 0, 2).Get(), last);
}

TEST(PlainGroup, NestedGroupsKeepTheirValues) {
    auto inner = FixtureElement::Group({FixtureElement::Bitmap(0, 0, 3, 2, Opaque)});
    inner.name = u"inner";
    inner.visible = false;
    auto outer = FixtureElement::Group({inner, FixtureElement::Bitmap(5, 0, 1, 1, Opaque)});
    outer.name = u"outer";
    outer.blendMode = 4;
    outer.opacity = 250;
    CReadFile read = ReadCel({outer});
    ASSERT_EQ(read.code, 0u);
    const auto group = RkCast<CDbGroup>(Only(read));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetName(), Text(u"outer"));
    EXPECT_EQ(group->GetBlendMode(), 4);
    // Stored opacity is in thousandths, so 250 is 0.25. The 64 also shows rounding, since cutting
    // off the fraction would give 63.
    EXPECT_EQ(group->GetOpacity(), 64) << "0.25 x 255 = 63.75";
    EXPECT_TRUE(group->IsVisible());
    ASSERT_EQ(group->GetChildren()->GetCount(), 2);
    const auto child = RkCast<CDbGroup>(group->GetChildren()->GetAt(0));
    ASSERT_TRUE(child);
    EXPECT_EQ(child->GetName(), Text(u"inner"));
    EXPECT_FALSE(child->IsVisible());
    ExpectPixelsOf(RkCast<CDbElement>(child->GetChildren()->GetAt(0)).Get(), inner.children[0]);
    EXPECT_TRUE(group->GetDictionary()) << "an absent dictionary is an empty one";
}

TEST(MaskGroup, FlagsFromTheItems) {
    // With no items the flags are 0x16. linked = 0 takes away 0x02, enabled = 0 takes away 0x04,
    // noAlpha = 1 takes away 0x10 and mrx = 1 adds 0x20. Type 2 adds 0x01, while type 7 gives the
    // same as type 1. The last row stores the defaults explicitly, so it must equal the first.
    constexpr struct {
        int32_t type;
        int linked, enabled, noAlpha, mrx;  // -1 absent
        uint8_t want;
    } kCases[] = {{1, -1, -1, -1, -1, 0x16}, {2, -1, -1, -1, -1, 0x17}, {1, 0, -1, -1, -1, 0x14},
                  {1, -1, 0, -1, -1, 0x12},  {1, -1, -1, 1, -1, 0x06}, {1, -1, -1, -1, 1, 0x36},
                  {7, 1, 1, 0, 0, 0x16}};
    const auto flag = [](int value) { return value < 0 ? std::nullopt : std::optional<bool>(value != 0); };
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.want));
        auto group = FixtureElement::Group(
            {FixtureElement::Bitmap(0, 0, 2, 2, Brown), FixtureElement::Bitmap(0, 0, 2, 2, Opaque)}, c.type);
        group.linked = flag(c.linked);
        group.enabled = flag(c.enabled);
        group.noAlpha = flag(c.noAlpha);
        group.mrx = flag(c.mrx);
        CReadFile read = ReadCel({group});
        ASSERT_EQ(read.code, 0u);
        EXPECT_EQ(Only(read)->GetMaskFlags(), c.want);
    }
}

// Grey 255 - ((109 R + 366 G + 37 B) >> 9): for 0x804020, 109 x 128 + 366 x
// 64 + 37 x 32 = 38560, >> 9 = 75, so 180 = 0xB4.
TEST(MaskGroup, SecondChildMaskedByTheFirstsInvertedLuma) {
    const auto content = FixtureElement::Bitmap(0, 0, 3, 2, Opaque);
    auto group = FixtureElement::Group({FixtureElement::Bitmap(0, 0, 3, 2, Brown), content}, 1);
    group.name = u"masked";
    group.opacity = 600;
    CReadFile read = ReadCel({group});
    ASSERT_EQ(read.code, 0u);
    // The mask group itself is gone from the result: its second child takes its place and carries
    // the group's name and opacity, with the first child turned into its mask.
    const TRkPtr<CDbElement> result = Only(read);
    ExpectPixelsOf(result.Get(), content);
    EXPECT_EQ(result->GetName(), Text(u"masked"));
    EXPECT_EQ(result->GetOpacity(), 153) << "0.6 x 255";
    const auto mask = RkCast<CDbImage>(result->GetMask());
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->GetPixel(0, 0), 0xFFB4B4B4u);
    EXPECT_EQ(mask->GetPixel(2, 1), 0xFFB4B4B4u);
}

// A mask element that is not a bitmap is drawn into one first.
TEST(MaskGroup, GroupAsMaskIsDrawnThenInverted) {
    auto maskElement = FixtureElement::Group({FixtureElement::Bitmap(1, 1, 2, 2, Brown)});
    CReadFile read = ReadCel({FixtureElement::Group({maskElement, FixtureElement::Bitmap(0, 0, 4, 4, Opaque)}, 1)});
    ASSERT_EQ(read.code, 0u);
    const auto mask = RkCast<CDbImage>(Only(read)->GetMask());
    ASSERT_TRUE(mask);
    // The mask keeps the place of what was drawn: a bitmap 2 wide at x = 1 spans 1 to 3, the right
    // edge being exclusive.
    EXPECT_EQ(mask->GetPixelBounds().left, 1);
    EXPECT_EQ(mask->GetPixelBounds().right, 3);
    EXPECT_EQ(mask->GetPixel(1, 1), 0xFFB4B4B4u);
}

TEST(MaskGroup, FarApartMaskElementPassesThePixelLimit) {
    auto maskElement = FixtureElement::Group(
        {FixtureElement::Bitmap(0, 0, 1, 1, Brown), FixtureElement::Bitmap(30000, 30000, 1, 1, Brown)});
    CDbReadLimits limits;
    // The two single pixels span a square 30001 on a side, about 900 million pixels. Even at one
    // byte each that is far above this limit of 67,108,864 bytes, so the read fails instead of
    // delivering a mask.
    limits.maxPixelBytes = int64_t(64) << 20;
    CReadFile read = ReadCel({FixtureElement::Group({maskElement, FixtureElement::Bitmap(0, 0, 4, 4, Opaque)}, 1)},
                             limits);
    EXPECT_EQ(read.code, kDatabaseErrorCode);
}

TEST(MaskGroup, TypeTwoWithThreeChildren) {
    const auto maskElement = FixtureElement::Bitmap(0, 0, 2, 2, Brown);
    const auto a = FixtureElement::Bitmap(0, 0, 1, 1, Opaque);
    const auto b = FixtureElement::Bitmap(3, 3, 1, 1, Opaque);
    CReadFile read = ReadCel({FixtureElement::Group({maskElement, a, b}, 2)});
    ASSERT_EQ(read.code, 0u);
    const auto content = RkCast<CDbGroup>(Only(read));
    ASSERT_TRUE(content);
    ASSERT_EQ(content->GetChildren()->GetCount(), 2);
    ExpectPixelsOf(RkCast<CDbElement>(content->GetChildren()->GetAt(0)).Get(), a);
    ExpectPixelsOf(RkCast<CDbElement>(content->GetChildren()->GetAt(1)).Get(), b);
    // Type 2 keeps the mask's pixels as they are, where type 1 inverts them. Two content elements
    // need a group to carry the shared mask.
    ExpectPixelsOf(content->GetMask().Get(), maskElement);
    EXPECT_EQ(content->GetMaskFlags(), 0x17);
}

// A lone child is the mask element with nothing to mask: it stays as the
// mask of an empty group instead of being lost, and draws nothing. Without
// children nothing is read.
TEST(MaskGroup, OneChildIsKeptAsTheMaskOfAnEmptyGroup) {
    auto group = FixtureElement::Group({FixtureElement::Bitmap(0, 0, 2, 2, Brown)}, 1);
    group.name = u"lone";
    CReadFile read = ReadCel({group});
    ASSERT_EQ(read.code, 0u);
    const auto kept = RkCast<CDbGroup>(Only(read));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetName(), Text(u"lone"));
    EXPECT_EQ(kept->GetChildren()->GetCount(), 0);
    const auto mask = RkCast<CDbImage>(kept->GetMask());
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->GetPixel(1, 1), 0xFFB4B4B4u);
    EXPECT_EQ(kept->GetMaskFlags(), 0x16);

    CReadFile empty = ReadCel({FixtureElement::Group({}, 1)});
    ASSERT_EQ(empty.code, 0u);
    EXPECT_EQ(ElementCount(*LayerAt(*empty.document, 0)->GetCel(0)), 0);
}

TEST(ElementList, GroupWithoutChildrenItemFails) {
    // A group block with VISb but no list of children is an error, whereas the childless group in
    // the test above reads with code 0 and adds no element.
    CReadFile read = ReadCel({FixtureElement::Raw([](CObjectStreamWriter& out) { out.Begin("GRPv").Bool("VISb", true).End(); })});
    EXPECT_EQ(read.code, kDatabaseErrorCode);
}

// Groups in groups are read by nested readers: the depth limit ends them.
TEST(ElementList, DeepNestingMeetsTheDepthLimit) {
    // Both depths stand well away from the limit of 100, so the test does not pin down the exact
    // number of levels one group costs.
    for (int32_t depth : {20, 200}) {
        SCOPED_TRACE(depth);
        FixtureElement element = FixtureElement::Bitmap(0, 0, 1, 1, Opaque);
        for (int32_t i = 0; i < depth; ++i)
            element = FixtureElement::Group({element});
        CDbReadLimits limits;
        limits.maxDepth = 100;
        CReadFile read = ReadCel({element}, limits);
        EXPECT_EQ(read.code, depth < 40 ? 0u : kDatabaseErrorCode);
    }
}

}  // namespace
