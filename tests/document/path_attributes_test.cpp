/*
 * Checks how a path's attribute record compares, merges under a bit mask and copies. Most tests
 * start from default records, change a field or two, and then read both the result of MergeMasked
 * and the record's state afterwards. Looks and textures are compared by content when merging,
 * while pointer checks show which object the record ends up holding. A small fake look supplies
 * equality that the tests control through a tag.
 */
#include "document/path_attributes.h"

#include <gtest/gtest.h>

#include <limits>

#include "document/look/base_look.h"
#include "document/look/look.h"
#include "document/look/texture.h"
#include "framework/code_of.h"
#include "framework/core/interned_string.h"
#include "raster/mask.h"

namespace {

// NaN compares unequal even to itself, which the handle test below relies on.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A look equal to every look of the same tag.
class CTagLook final : public CDbBaseLook {
public:
    static TRkPtr<IDbLook> Create(int32_t tag) { return RkAdopt(new (std::nothrow) CTagLook(tag)); }
    bool IsEqual(const IDbLook* other) const override {
        // The cast gives null for a null argument or another look type, so both count as unequal.
        const auto* look = dynamic_cast<const CTagLook*>(other);
        return look && look->m_tag == m_tag;
    }
    // The matrix is ignored: a clone is a new object that still equals its source.
    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3*, uint32_t) const override { return Create(m_tag); }

private:
    explicit CTagLook(int32_t tag) : CDbBaseLook(nullptr, nullptr, nullptr, 0), m_tag(tag) {}
    int32_t m_tag;
};

// Name and fill are what the tests vary: "t" with 3 equals another "t" with 3, but not "t" with 4.
TRkPtr<CDbTexture> MakeTexture(const char16_t* name, uint8_t fill) {
    return CDbTexture::Create(CRkString::FromText(name), nullptr, CDbMask::Create({0, 0, 2, 2}, fill));
}

TEST(PathAttributes, AFreshRecordHasTheDefaults) {
    const CDbPathAttributes record;
    EXPECT_FALSE(record.brushLook);
    EXPECT_FALSE(record.fillLook);
    EXPECT_FALSE(record.brushTexture);
    EXPECT_FALSE(record.fillTexture);
    EXPECT_EQ(record.brushColor, 0xFF000000u);
    EXPECT_EQ(record.fillColor, 0xFFFFFFFFu);
    for (const FPoint& handle : record.fillHandles) {
        EXPECT_EQ(handle.x, 0.0f);
        EXPECT_EQ(handle.y, 0.0f);
    }
    EXPECT_EQ(record.fillOverStroke, 0);
    // The default bounds are inside out, with left far above any usual minimum and bottom far
    // below any usual maximum.
    EXPECT_EQ(record.bounds.left, 32000.0f);
    EXPECT_EQ(record.bounds.bottom, -32000.0f);
    EXPECT_EQ(record.strokePlacement, 1u);
    const CDbPathAttributes other;
    EXPECT_TRUE(record.IsEqual(&other));
    // A null argument is simply unequal here, whereas MergeMasked throws on one.
    EXPECT_FALSE(record.IsEqual(nullptr));
}

TEST(PathAttributes, BoundsAreNeitherComparedNorMerged) {
    CDbPathAttributes record;
    CDbPathAttributes source;
    source.bounds = {1, 2, 3, 4};
    EXPECT_TRUE(record.IsEqual(&source));
    // Bounds are the sole difference, so even the full mask reports no change.
    EXPECT_FALSE(record.MergeMasked(&source, CDbPathAttributes::kAll));
    EXPECT_EQ(record.bounds.left, 32000.0f);
    // Assignment does take them.
    record = source;
    EXPECT_EQ(record.bounds.left, 1.0f);
}

// Each row changes one field of the source; merging with the row's bit
// takes it once, merging with every other bit leaves the record equal to a
// fresh one.
TEST(PathAttributes, EachBitMergesItsOwnGroupOnce) {
    struct Case {
        uint32_t bit;
        void (*change)(CDbPathAttributes&);
        const char* why;
    };
    // The handle row alters only the y of the last handle, so a comparison that stopped before it
    // would fail.
    const Case kCases[] = {
        {0x001, [](CDbPathAttributes& r) { r.brushLook = CTagLook::Create(1); }, "brush look"},
        {0x002, [](CDbPathAttributes& r) { r.brushColor = 0xFF102030; }, "brush colour"},
        {0x004, [](CDbPathAttributes& r) { r.fillLook = CTagLook::Create(2); }, "fill look"},
        {0x008, [](CDbPathAttributes& r) { r.fillColor = 0x80FF0000; }, "fill colour"},
        {0x010, [](CDbPathAttributes& r) { r.brushTexture = MakeTexture(u"tb", 7); }, "brush texture"},
        {0x020, [](CDbPathAttributes& r) { r.fillTexture = MakeTexture(u"tf", 9); }, "fill texture"},
        {0x040, [](CDbPathAttributes& r) { r.fillHandles[2] = {0, 0.5f}; }, "third handle"},
        {0x080, [](CDbPathAttributes& r) { r.fillOverStroke = 1; }, "fill over stroke"},
        {0x100, [](CDbPathAttributes& r) { r.strokePlacement = 2; }, "stroke placement"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        CDbPathAttributes source;
        c.change(source);
        const CDbPathAttributes fresh;
        // Proves that the row really changed something; otherwise the merge checks below would
        // show nothing.
        EXPECT_FALSE(fresh.IsEqual(&source));

        CDbPathAttributes record;
        EXPECT_FALSE(record.MergeMasked(&source, CDbPathAttributes::kAll & ~c.bit));
        EXPECT_TRUE(record.IsEqual(&fresh));
        // The extra bits all lie above 0x100, the highest group bit. For the fill look the mask
        // becomes 0xFFFFFE04, and the result must be the same as with 0x004 alone.
        EXPECT_TRUE(record.MergeMasked(&source, c.bit | 0xFFFFFE00u));
        EXPECT_TRUE(record.IsEqual(&source));
        // The result reports a change, not a matching bit: the values are already equal, so a
        // repeat gives false.
        EXPECT_FALSE(record.MergeMasked(&source, c.bit));
    }
}

TEST(PathAttributes, LooksAndTexturesMergeByEqualityAndShare) {
    CDbPathAttributes record;
    record.brushLook = CTagLook::Create(1);
    record.brushTexture = MakeTexture(u"t", 3);
    CDbPathAttributes source;
    // A null brush look over a set one removes it; null over null is no change.
    EXPECT_TRUE(record.MergeMasked(&source, 0x001));
    EXPECT_FALSE(record.brushLook);
    EXPECT_FALSE(record.MergeMasked(&source, 0x001));

    // An equal but distinct look is no change: the record keeps its own.
    record.fillLook = CTagLook::Create(5);
    source.fillLook = CTagLook::Create(5);
    // Both looks are alive at this point, so their addresses differ and a swap would show in the
    // pointer check.
    const IDbLook* kept = record.fillLook.Get();
    EXPECT_FALSE(record.MergeMasked(&source, 0x004));
    EXPECT_EQ(record.fillLook.Get(), kept);
    source.fillLook = CTagLook::Create(6);
    EXPECT_TRUE(record.MergeMasked(&source, 0x004));
    // A differing look is taken by reference, not cloned.
    EXPECT_EQ(record.fillLook.Get(), source.fillLook.Get());

    // Textures of the same name and mask bytes are equal; another mask is not.
    source.brushTexture = MakeTexture(u"t", 3);
    EXPECT_FALSE(record.MergeMasked(&source, 0x010));
    source.brushTexture = MakeTexture(u"t", 4);
    EXPECT_TRUE(record.MergeMasked(&source, 0x010));
    EXPECT_EQ(record.brushTexture.Get(), source.brushTexture.Get());
}

TEST(PathAttributes, ANaNHandleIsNeverEqual) {
    for (int handle = 0; handle < 3; ++handle) {
        SCOPED_TRACE(handle);
        CDbPathAttributes source;
        source.fillHandles[handle] = {kNaN, 1};
        CDbPathAttributes record;
        EXPECT_FALSE(record.IsEqual(&source));
        EXPECT_TRUE(record.MergeMasked(&source, 0x040));
        EXPECT_FALSE(record.IsEqual(&source));
        // The record already holds the NaN from the first merge, yet the group still counts as
        // changed. This second merge isolates the NaN, since y = 1 alone would have made the first
        // one report a change.
        EXPECT_TRUE(record.MergeMasked(&source, 0x040));
        // Comparing a record with itself gets no shortcut by address.
        EXPECT_FALSE(source.IsEqual(&source));
    }
}

TEST(PathAttributes, ANullSourceThrowsBeforeAnyChange) {
    CDbPathAttributes record;
    // A colour other than the default makes a reset visible as well as a partial merge.
    record.fillColor = 0x12345678;
    EXPECT_EQ(CodeOf([&] { record.MergeMasked(nullptr, CDbPathAttributes::kAll); }), 0x80040001u);
    EXPECT_EQ(record.fillColor, 0x12345678u);
}

TEST(PathAttributes, CopiesShareTheReferences) {
    CDbPathAttributes source;
    source.brushLook = CTagLook::Create(1);
    source.fillTexture = MakeTexture(u"t", 1);
    source.fillHandles[1] = {3, 4};
    const CDbPathAttributes copy(source);
    EXPECT_EQ(copy.brushLook.Get(), source.brushLook.Get());
    EXPECT_EQ(copy.fillTexture.Get(), source.fillTexture.Get());
    EXPECT_EQ(copy.fillHandles[1].y, 4.0f);
    // One reference belongs to the source and one to the copy.
    EXPECT_EQ(source.brushLook->GetRefCount(), 2u);
    // Self-assignment must neither release the look nor leave an extra reference behind.
    source = source;
    EXPECT_EQ(source.brushLook->GetRefCount(), 2u);
}

TEST(PathAttributes, OnlyOneSetsFillOverStroke) {
    // 2 and 255 rule out a test for nonzero, and 255 also rules out a test of the lowest bit.
    constexpr struct { uint8_t value, want; } kCases[] = {{0, 0}, {1, 1}, {2, 0}, {255, 0}};
    // The value is streamed as an int because a uint8_t would print as a character.
    for (const auto& c : kCases)
        EXPECT_EQ(UDbPathAttrs::FillOverStrokeFromValue(c.value), c.want) << int(c.value);
}

}  // namespace
