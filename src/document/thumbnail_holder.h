#pragma once

#include <cstdint>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CRkHandle;

// One cached layers-list thumbnail: a small picture kept in a movable memory
// block (32-bit 0xAARRGGBB rows of (right - left) pixels over the
// rectangle), or a single colour without pixels. Never changed after
// creation.
class CThumbnailHolder final : public CRkObject {
public:
    // Without pixels: the colour over a copy of the rectangle. Throws
    // EOutOfMem.
    static TRkPtr<CThumbnailHolder> Create(uint32_t colour, const FRect& rect);

    // The four coordinates equal exactly (-0 equals 0; NaN equals nothing).
    bool HasRect(const FRect& rect) const;
    const FRect& GetRect() const { return m_rect; }
    uint32_t GetColour() const { return m_colour; }

    ~CThumbnailHolder() override;

private:
    CThumbnailHolder(uint32_t colour, const FRect& rect);

    TRkPtr<CRkHandle> m_pixels;
    FRect m_rect = kEmptyFRect;
    uint32_t m_colour;
};
