#pragma once

#include <cstdint>
#include <mutex>

#include "framework/core/object.h"
#include "platform/gdi.h"

// An off-screen drawing surface: a memory DC with its own bitmap selected,
// and a 216-colour palette (entry r * 36 + g * 6 + b is (51 r, 51 g, 51 b))
// kept beside it, not selected. The library draws GDI text through it and
// reads bitmaps back through its DC.
class CRkDrawingDC : public CRkObject {
public:
    // A bitmap of width x height in the reference DC's format, each side at
    // least 128 with minimumSize. EBadParam for a null reference or a bitmap
    // the platform cannot make (a side not above 0, or too large); EOutOfMem
    // when the DC or the palette cannot be made.
    static TRkPtr<CRkDrawingDC> Create(int32_t width, int32_t height, platform::HDc reference, bool minimumSize);
    // The process-wide instance over the screen, 256 x 256 at least, made on
    // first use and kept until unload. A new reference each call.
    static TRkPtr<CRkDrawingDC> GetShared();

    platform::HDc GetDC() const { return m_dc; }
    platform::HBitmap GetBitmap() const { return m_bitmap; }
    platform::HPalette GetPalette() const { return m_palette; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    // For callers that share the surface between threads; nothing here
    // takes it.
    std::mutex& GetLock() { return m_lock; }

    ~CRkDrawingDC() override;

private:
    CRkDrawingDC() = default;

    platform::HDc m_dc = nullptr;
    platform::HBitmap m_bitmap = nullptr;
    // Non-owning: the DC's bitmap before ours, selected back at destruction.
    platform::HGdiObj m_previousBitmap = nullptr;
    platform::HPalette m_palette = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::mutex m_lock;
    bool m_minimumSize = false;
};
