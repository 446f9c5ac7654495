/*
 * Checks who owns and frees GDI objects, by counting the live ones and asking a device context
 * what is selected into it. A drawing surface holds a memory DC, a bitmap selected into that DC
 * and a palette, and all three go when its last reference does. The select guard puts an object
 * into a DC for the length of a scope and then restores the one before it.
 */
#include "raster/drawing_dc.h"

#include <gtest/gtest.h>

#include "framework/code_of.h"
#include "framework/core/errors.h"
#include "raster/gdi_guard.h"

TEST(DrawingSurface, HoldsItsBitmapAndTheColourCube) {
    // Counts are compared with this starting value because other objects, such as the shared
    // surface, may already be alive.
    const size_t before = platform::CountGdiObjects();
    {
        TRkPtr<CRkDrawingDC> surface = CRkDrawingDC::Create(10, 300, platform::GetScreenDC(), true);
        // The width of 10 was raised to 128 while the height of 300 was kept, so callers must ask
        // the surface for its size and not assume the one they passed.
        EXPECT_EQ(surface->GetWidth(), 128);
        EXPECT_EQ(surface->GetHeight(), 300);
        EXPECT_EQ(platform::GetCurrentBitmap(surface->GetDC()), surface->GetBitmap());
        EXPECT_EQ(platform::CountGdiObjects(), before + 3) << "DC, bitmap and palette";
        platform::PaletteEntry cube[217] = {};
        // Asking for 217 entries and getting 216 shows that the palette ends at 6 * 6 * 6 colours.
        ASSERT_EQ(platform::GetPaletteEntries(surface->GetPalette(), 0, 217, cube), 216u);
        for (uint32_t r = 0; r < 6; ++r)
            for (uint32_t g = 0; g < 6; ++g)
                for (uint32_t b = 0; b < 6; ++b) {
                    // Blue changes fastest and red slowest, and each of the six levels is a step
                    // of 51, from 0 to 255.
                    const platform::PaletteEntry& entry = cube[r * 36 + g * 6 + b];
                    ASSERT_EQ(entry.red, r * 51);
                    ASSERT_EQ(entry.green, g * 51);
                    ASSERT_EQ(entry.blue, b * 51);
                    ASSERT_EQ(entry.flags, 0);
                }
        EXPECT_EQ(cube[51].red, 0x33);  // 51 = 1 * 36 + 2 * 6 + 3
        EXPECT_EQ(cube[51].green, 0x66);
        EXPECT_EQ(cube[51].blue, 0x99);
        // GDI does not delete a bitmap that is selected into a DC, so this failed call also leaves
        // the surface intact.
        EXPECT_FALSE(platform::DeleteObject(surface->GetBitmap())) << "selected";
    }
    EXPECT_EQ(platform::CountGdiObjects(), before) << "all freed with the surface";
    EXPECT_EQ(CodeOf([] { CRkDrawingDC::Create(16, 16, nullptr, false); }), EBadParam::kCode);
    EXPECT_EQ(CodeOf([] { CRkDrawingDC::Create(0, 5, platform::GetScreenDC(), false); }), EBadParam::kCode);
    EXPECT_EQ(platform::CountGdiObjects(), before) << "a failed creation leaves nothing";
}

TEST(DrawingSurface, TheSharedOneIsMadeOnce) {
    TRkPtr<CRkDrawingDC> first = CRkDrawingDC::GetShared();
    TRkPtr<CRkDrawingDC> second = CRkDrawingDC::GetShared();
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(first->GetWidth(), 256);
    EXPECT_EQ(first->GetHeight(), 256);
    EXPECT_EQ(platform::GetDeviceCaps(first->GetDC(), platform::kDeviceCapsBitsPixel), 32);
}

TEST(SelectObjectGuard, PutsThePreviousObjectBack) {
    platform::HDc dc = platform::CreateCompatibleDC(nullptr);
    platform::HBitmap stock = platform::GetCurrentBitmap(dc);
    platform::HBitmap bitmap = platform::CreateCompatibleBitmap(platform::GetScreenDC(), 4, 4);
    {
        CSelectObjectGuard guard(dc, bitmap);
        // The guard has already selected the bitmap in its constructor and remembers the one it
        // replaced.
        EXPECT_EQ(guard.GetPrevious(), stock);
        EXPECT_EQ(platform::GetCurrentBitmap(dc), bitmap);
    }
    EXPECT_EQ(platform::GetCurrentBitmap(dc), stock);
    {
        CSelectObjectGuard none(nullptr, bitmap);
        EXPECT_EQ(none.GetPrevious(), nullptr);
    }
    // Deleting works only once the bitmap is selected nowhere, so success here confirms that the
    // guards let go of it. The second call fails because the handle is gone.
    EXPECT_TRUE(UGdi::DeleteObject(bitmap)) << "not left selected anywhere";
    EXPECT_FALSE(UGdi::DeleteObject(bitmap));
    EXPECT_TRUE(platform::DeleteDC(dc));
}
