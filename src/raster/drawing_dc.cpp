/*
 * Builds and tears down an off-screen GDI surface. Create makes the memory DC, the bitmap and the
 * palette in that order and throws at the first that fails; the destructor tests each handle, so
 * it also copes with a surface that was only partly built. GetShared runs Create once against the
 * screen and hands out references to that one instance.
 */
#include "raster/drawing_dc.h"

#include <algorithm>
#include <new>

#include "framework/core/errors.h"

namespace {

constexpr int32_t kMinimumSide = 128;
constexpr int32_t kSharedSide = 256;

// The 6 x 6 x 6 colour cube, steps of 51.
platform::LogPalette CubePalette() {
    platform::LogPalette palette = {};
    palette.version = platform::kPaletteVersion;
    palette.numEntries = 216;
    // Red varies slowest: r = 1, g = 2, b = 3 lands at 36 + 12 + 3 = 51 and holds (51, 102, 153).
    for (uint32_t r = 0; r < 6; ++r)
        for (uint32_t g = 0; g < 6; ++g)
            for (uint32_t b = 0; b < 6; ++b)
                palette.entries[r * 36 + g * 6 + b] = {uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51), 0};
    return palette;
}

}  // namespace

TRkPtr<CRkDrawingDC> CRkDrawingDC::Create(int32_t width, int32_t height, platform::HDc reference,
                                          bool minimumSize) {
    if (reference == nullptr)
        throw EBadParam();
    TRkPtr<CRkDrawingDC> surface = RkAdopt(new (std::nothrow) CRkDrawingDC);
    surface->m_minimumSize = minimumSize;
    // The minimum also lifts zero and negative sides to 128, so with minimumSize only an oversized
    // request can be refused for its dimensions.
    surface->m_width = minimumSize ? std::max(width, kMinimumSide) : width;
    surface->m_height = minimumSize ? std::max(height, kMinimumSide) : height;
    surface->m_dc = platform::CreateCompatibleDC(reference);
    if (surface->m_dc == nullptr)
        ThrowOutOfMemory();
    surface->m_bitmap = platform::CreateCompatibleBitmap(reference, surface->m_width, surface->m_height);
    if (surface->m_bitmap == nullptr)
        throw EBadParam();
    surface->m_previousBitmap = platform::SelectObject(surface->m_dc, surface->m_bitmap);
    const platform::LogPalette cube = CubePalette();
    surface->m_palette = platform::CreatePalette(&cube);
    if (surface->m_palette == nullptr)
        ThrowOutOfMemory();
    return surface;
}

TRkPtr<CRkDrawingDC> CRkDrawingDC::GetShared() {
    // The screen always exists here, so only allocation can fail; a failed
    // first try is tried again on the next call.
    static const TRkPtr<CRkDrawingDC> shared = [] {
        platform::HDc screen = platform::GetScreenDC();
        TRkPtr<CRkDrawingDC> made = Create(kSharedSide, kSharedSide, screen, true);
        // The surface draws through its own compatible DC, so the screen's is needed only while
        // Create runs.
        platform::ReleaseDC(screen);
        return made;
    }();
    return shared;
}

CRkDrawingDC::~CRkDrawingDC() {
    // GDI does not delete a bitmap while it is selected into a DC, so the earlier one goes back
    // first and ours is deleted after the DC.
    if (m_dc != nullptr) {
        if (m_previousBitmap != nullptr)
            platform::SelectObject(m_dc, m_previousBitmap);
        platform::DeleteDC(m_dc);
    }
    if (m_bitmap != nullptr)
        platform::DeleteObject(m_bitmap);
    if (m_palette != nullptr)
        platform::DeleteObject(m_palette);
}
