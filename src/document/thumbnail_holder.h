#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"
#include "raster/rect_utils.h"

class CDbDatabase;
class CDbImage;
class CDbMask;
class CRkHandle;

// One cached layers-list thumbnail: a small picture kept in a movable memory
// block (32-bit 0xAARRGGBB rows of (right - left) pixels over the
// rectangle), or a single colour without pixels. Never changed after
// creation. Rectangles are in thumbnail pixels.
class CThumbnailHolder final : public CRkObject {
public:
    // The layers list's thumbnail sides are clamped to this range.
    static constexpr int32_t kMinSize = 2;
    static constexpr int32_t kMaxSize = 200;
    static constexpr int32_t kFixedSize = 32;

    // Where the canvas lands in a thumbnail square: the thumbnail's
    // rectangle, the canvas origin and the scale from canvas units to
    // thumbnail pixels.
    struct SFit {
        FRect rect = kEmptyFRect;
        FPoint origin = {0.0f, 0.0f};
        double scale = 0.0;
    };

    // Without pixels: the colour over a copy of the rectangle. Throws
    // EOutOfMem.
    static TRkPtr<CThumbnailHolder> Create(uint32_t colour, const FRect& rect);
    // The part of image (already drawn at thumbnail scale) inside rect, over
    // transparent white 0x00FFFFFF. Throws EOutOfMem.
    static TRkPtr<CThumbnailHolder> CreateFromImage(const CDbImage& image, const FRect& rect);
    // The mask's values inside rect as opaque greys (v becomes 0xFF000000 +
    // v * 0x10101), opaque black wherever the mask has no value. Throws
    // EOutOfMem.
    static TRkPtr<CThumbnailHolder> CreateFromMask(const CDbMask& mask, const FRect& rect);

    // The four coordinates equal exactly (-0 equals 0; NaN equals nothing).
    bool HasRect(const FRect& rect) const;
    const FRect& GetRect() const { return m_rect; }
    uint32_t GetColour() const { return m_colour; }
    bool HasPixels() const { return static_cast<bool>(m_pixels); }
    // A new image over the rectangle holding the pixels, or filled with the
    // colour when there are none. Throws EOutOfMem.
    TRkPtr<CDbImage> GetImage() const;

    // The canvas of the document fitted into a square of size side (clamped
    // to kMinSize..kMaxSize): the longer canvas side fills it, the shorter
    // one is rounded half away from zero and kept at least kMinSize. False
    // (fit untouched) without a canvas or for a canvas side that is not a
    // positive finite number, which would give no finite scale.
    static bool ComputeFit(int32_t size, const CDbDatabase& database, SFit& fit);
    // ComputeFit at the live preference "LayersList_ThumbnailSize" (0 when
    // absent); a size below kMinSize gives false. Null outs are skipped.
    static bool GetLayersListFit(const CDbDatabase& database, FRect* rect, FPoint* origin, double* scale);
    // The same at kFixedSize.
    static bool GetFixedFit(const CDbDatabase& database, FRect* rect, FPoint* origin, double* scale);

    ~CThumbnailHolder() override;

private:
    CThumbnailHolder(uint32_t colour, const FRect& rect);
    // The holder of the scratch image's pixels over rect.
    static TRkPtr<CThumbnailHolder> CreateFromScratch(const CDbImage& scratch, const FRect& rect);

    TRkPtr<CRkHandle> m_pixels;
    FRect m_rect = kEmptyFRect;
    uint32_t m_colour;
};

namespace UThumbnail {

// A scratch block of one value per pixel of rect, every one fill. Rects come
// from element bounds, so the count is checked before anything is
// allocated: an empty rect or one past 2^28 pixels throws EOutOfMem.
template <class T>
std::vector<T> MakeBlock(const IRect& rect, T fill) {
    const int64_t count = URect::Width(rect) * URect::Height(rect);
    if (count <= 0 || count > (int64_t(1) << 28))
        ThrowOutOfMemory();
    std::vector<T> block;
    UAlloc::TranslateBadAlloc([&] { block.assign(size_t(count), fill); });
    return block;
}

}  // namespace UThumbnail
