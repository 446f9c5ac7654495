/*
 * Calls the shared factory's creation methods one after another and checks the state of each new
 * object before anything else touches it. Two themes run through the tests. Opacity is a fraction
 * for groups and layers, which convert it to a byte as OpacityToByte does, but already a byte for
 * images. Objects passed in are either kept as they are, like a group's children and the effects,
 * or copied, like a cel's element list.
 */
#include "reader/object_factory.h"

#include <gtest/gtest.h>

#include "document/look/effect_vector.h"
#include "document/cel.h"
#include "document/group.h"
#include "document/layer.h"
#include "document/root_elem.h"
#include "framework/containers/dict.h"
#include "framework/prefs/prefs.h"
#include "framework/containers/vector.h"
#include "framework/core/interned_string.h"
#include "document/bitmap/image.h"
#include "raster/tile_cache.h"

namespace {

// Clamping has to take effect before the value is narrowed to a byte: 1.002 * 255 = 255.51 rounds
// to 256, which would wrap to 0. The case 0.3 relies on double arithmetic, where the product comes
// out as exactly 76.5 although 0.3 itself is stored slightly too small.
TEST(ObjectFactoryOpacity, RoundsHalvesAwayFromZeroWithinTheByte) {
    // round(x * 255) worked by hand; values past the range are held at its ends.
    constexpr struct {
        double opacity;
        int want;
        const char* why;
    } kCases[] = {
        {0.5, 128, "127.5 rounds up"},
        {0.0, 0, "transparent"},
        {1.0, 255, "opaque"},
        {0.999, 255, "254.745 rounds up"},
        {0.001, 0, "0.255 rounds down"},
        {0.002, 1, "0.51 rounds up"},
        {0.3, 77, "76.5 rounds up"},
        {1.002, 255, "stored 1002 thousandths stays opaque instead of wrapping to 0"},
        {4.0, 255, "far past opaque"},
        {-0.001, 0, "a negative opacity is transparent, not nearly opaque"},
        {-2.0, 0, "far below"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(CDbObjectFactory::OpacityToByte(c.opacity), c.want);
    }
}

TEST(ObjectFactory, IsOneInstance) {
    EXPECT_EQ(&CDbObjectFactory::GetInstance(), &CDbObjectFactory::GetInstance());
}

// A null entry is accepted and counted like any other. The last check compares with a vector that
// is still held, so the new one cannot have reused its address.
TEST(ObjectFactory, NewVectorIsEmptyAndGrows) {
    TRkPtr<IVector> vector = CDbObjectFactory::GetInstance().NewVector();
    ASSERT_TRUE(vector);
    EXPECT_EQ(vector->GetCount(), 0);
    vector->Append(nullptr);
    EXPECT_EQ(vector->GetCount(), 1);
    EXPECT_NE(CDbObjectFactory::GetInstance().NewVector(), vector);
}

// One tile is filled from a whole 32-bit pixel, the other from a single byte repeated four times
// per pixel: 0x7F becomes 0x7F7F7F7F. The second also carries a flag saying that its bytes are all
// equal.
TEST(ObjectFactory, TilesHoldTheirFillWhenLocked) {
    const CDbObjectFactory& factory = CDbObjectFactory::GetInstance();
    TRkPtr<CTile> colour = factory.NewTile(0x80FF0102);
    TRkPtr<CTile> bytes = factory.NewUniformTile(0x7F);
    EXPECT_EQ(bytes->GetFillValue(), 0x7F7F7F7Fu);
    EXPECT_NE(bytes->GetFlags() & CTile::kRepeatedByte, 0);
    {
        // The pixel pointers are fetched after both locks are taken and used only inside this
        // block, since the guards release the tiles at its end.
        CTileLockGuard colour_lock(colour.Get(), false, false);
        CTileLockGuard bytes_lock(bytes.Get(), false, false);
        const uint32_t* pixels = colour->GetPixels();
        const auto* raw = reinterpret_cast<const uint8_t*>(bytes->GetPixels());
        ASSERT_NE(pixels, nullptr);
        ASSERT_NE(raw, nullptr);
        // Mismatches are counted and checked once, so a wrong fill gives one failure instead of
        // one for each pixel.
        int wrong_pixels = 0, wrong_bytes = 0;
        for (int i = 0; i < CTile::kPixelCount; ++i)
            wrong_pixels += pixels[i] != 0x80FF0102u;
        for (int i = 0; i < CTile::kByteCount; ++i)
            wrong_bytes += raw[i] != 0x7F;
        EXPECT_EQ(wrong_pixels, 0);
        EXPECT_EQ(wrong_bytes, 0);
    }
}

TEST(ObjectFactory, NewImageTakesItsSettingsAsGiven) {
    // A negative left edge shows that bounds need not start at zero. The image is 8 wide and 5
    // high.
    const IRect rect{-2, 3, 6, 8};
    TRkPtr<CDbImage> image = CDbObjectFactory::GetInstance().NewImage(false, 12, 200, rect, nullptr);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->IsVisible());
    EXPECT_EQ(image->GetBlendMode(), 12);
    EXPECT_EQ(image->GetOpacity(), 200);  // a byte, not converted
    EXPECT_EQ(image->GetEffects(), nullptr);
    const IRect& bounds = image->GetPixelBounds();
    EXPECT_EQ(bounds.left, -2);
    EXPECT_EQ(bounds.top, 3);
    EXPECT_EQ(bounds.right, 6);
    EXPECT_EQ(bounds.bottom, 8);
    EXPECT_EQ(image->GetPixel(-2, 3), 0x00FFFFFFu);
    // Right and bottom are exclusive, so (5, 7) is the last pixel inside the bounds. Together with
    // (-2, 3) it checks opposite corners of a new image, which starts with alpha 0 and white
    // colour.
    EXPECT_EQ(image->GetPixel(5, 7), 0x00FFFFFFu);

    TRkPtr<CDbEffectVector> effects =
        CDbEffectVector::Create(CRkString::GetEmpty(), CRkString::GetEmpty(), CRkString::GetEmpty(), 0);
    TRkPtr<CDbImage> with_effects = CDbObjectFactory::GetInstance().NewImage(true, 0, 255, rect, effects);
    EXPECT_TRUE(with_effects->IsVisible());
    // The image refers to the very effects object it was given, not to a copy.
    EXPECT_EQ(with_effects->GetEffects(), effects);
}

// The group keeps the caller's vector, so later changes to that vector also change the group.
// Opacity is passed as a fraction here, unlike the byte that NewImage takes.
TEST(ObjectFactory, NewGroupHoldsItsChildrenAndSetsItsLook) {
    const CDbObjectFactory& factory = CDbObjectFactory::GetInstance();
    TRkPtr<IVector> children = CVector::CreateEmpty();
    children->Append(factory.NewImage(true, 0, 255, IRect{0, 0, 2, 2}, nullptr));
    TRkPtr<CDbGroup> group = factory.NewGroup(false, 5, 0.999, children, nullptr);
    EXPECT_FALSE(group->IsVisible());
    EXPECT_EQ(group->GetBlendMode(), 5);
    EXPECT_EQ(group->GetOpacity(), 255);  // 254.745 rounds up
    EXPECT_EQ(group->GetEffects(), nullptr);
    EXPECT_EQ(group->GetChildren(), children);  // the vector itself

    TRkPtr<CDbEffectVector> effects =
        CDbEffectVector::Create(CRkString::GetEmpty(), CRkString::GetEmpty(), CRkString::GetEmpty(), 0);
    // Passing null for the children still gives the group a vector, an empty one, so callers can
    // read the count without a null check.
    TRkPtr<CDbGroup> with_effects = factory.NewGroup(true, 0, 0.5, nullptr, effects);
    EXPECT_TRUE(with_effects->IsVisible());
    EXPECT_EQ(with_effects->GetOpacity(), 128);
    EXPECT_EQ(with_effects->GetEffects(), effects);
    ASSERT_TRUE(with_effects->GetChildren());
    EXPECT_EQ(with_effects->GetChildren()->GetCount(), 0);
}

// Only canvas, resolution and colour are passed in. The single frame, the layers and the metadata
// are what a new root sets up by itself.
TEST(ObjectFactory, NewRootElemTakesCanvasResolutionAndColour) {
    const FRect canvas{0.0f, 0.0f, 640.0f, 480.0f};
    const DbResolution resolution{28.34f, 1};
    TRkPtr<CDbRootElem> root = CDbObjectFactory::GetInstance().NewRootElem(canvas, resolution, 0x00FFFFFF);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetCanvasRect().right, 640.0f);
    EXPECT_EQ(root->GetCanvasRect().bottom, 480.0f);
    EXPECT_EQ(root->GetResolution().value, 28.34f);
    EXPECT_EQ(root->GetResolution().units, 1u);
    EXPECT_EQ(root->GetCanvasColor(), 0x00FFFFFFu);
    EXPECT_EQ(root->GetFrameCount(), 1);
    EXPECT_EQ(root->GetLayerCount(), 2);  // the normal layer and the web layer
    EXPECT_TRUE(root->GetMetadata());     // a default one, none being given
}

// The cel copies the list but shares the elements in it, so the image inside is the same object
// while the two lists can change independently.
TEST(ObjectFactory, NewCelCopiesTheElementList) {
    const CDbObjectFactory& factory = CDbObjectFactory::GetInstance();
    TRkPtr<IVector> elements = CVector::CreateEmpty();
    TRkPtr<CDbImage> image = factory.NewImage(true, 0, 255, IRect{0, 0, 1, 1}, nullptr);
    elements->Append(image);
    TRkPtr<CDbCel> cel = factory.NewCel(elements.Get());
    TRkPtr<IVector> children = cel->GetChildren();
    ASSERT_TRUE(children);
    EXPECT_NE(children, elements);  // a vector of its own
    ASSERT_EQ(children->GetCount(), 1);
    // The cast turns the image pointer into the interface type held by the vector, so that both
    // sides name the same base of the object.
    EXPECT_EQ(children->GetAt(0).Get(), static_cast<IRkObject*>(image.Get()));
    // Emptying the source list would empty the cel as well if the two shared one vector.
    elements->RemoveAll();
    EXPECT_EQ(cel->GetChildren()->GetCount(), 1);

    // A null list is allowed and gives an empty child list, not a null one.
    TRkPtr<CDbCel> empty = factory.NewCel(nullptr);
    ASSERT_TRUE(empty->GetChildren());
    EXPECT_EQ(empty->GetChildren()->GetCount(), 0);
}

TEST(ObjectFactory, NewLayerConvertsItsOpacity) {
    TRkPtr<CRkString> name = CRkString::FromText(u"Layer 1");
    const struct {
        double opacity;
        uint8_t want;
    } kCases[] = {{0.5, 128}, {1.002, 255}, {0.0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.opacity);
        TRkPtr<CDbLayer> layer = CDbObjectFactory::GetInstance().NewLayer(3, c.opacity, name, 2, 1);
        EXPECT_EQ(layer->GetOpacity(), c.want);
        EXPECT_EQ(layer->GetBlendMode(), 3);
        EXPECT_EQ(layer->GetKind(), 2);
        EXPECT_TRUE(layer->IsCelPerFrame());
        EXPECT_EQ(layer->GetName(), name);
        ASSERT_TRUE(layer->GetChildren());
        EXPECT_EQ(layer->GetChildren()->GetCount(), 0);
    }
    // The last argument sets the cel-per-frame flag: the layers above passed 1 and reported true,
    // this one passes 0.
    EXPECT_FALSE(CDbObjectFactory::GetInstance().NewLayer(0, 1.0, name, 1, 0)->IsCelPerFrame());
}

}  // namespace
