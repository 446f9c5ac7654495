/*
 * Builds small cached pictures and works out how a document's canvas maps into a thumbnail square.
 * Images and masks take the same route: the source is clipped to the thumbnail's rectangle,
 * written into a temporary image already filled with the background, then copied into a memory
 * block that the holder keeps. GetImage goes the other way and turns the block, or the plain
 * colour, back into an image. The fitting functions are static and separate from this: both public
 * variants pass through one helper to ComputeFit, which takes nothing but the canvas rectangle
 * from the database.
 */
#include "document/thumbnail_holder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "document/bitmap/image.h"
#include "document/database.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/files/memory_handle.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "raster/mask.h"
#include "raster/rect_utils.h"

namespace {

constexpr uint32_t kTransparentWhite = 0x00FFFFFF;
constexpr uint32_t kOpaqueBlack = 0xFF000000;

IRect IntRectOf(const FRect& rect) {
    IRect out;
    UGeom::FloatRectToIntRect(out, rect);
    return out;
}

}  // namespace

CThumbnailHolder::CThumbnailHolder(uint32_t colour, const FRect& rect) : m_rect(rect), m_colour(colour) {}

CThumbnailHolder::~CThumbnailHolder() = default;

TRkPtr<CThumbnailHolder> CThumbnailHolder::Create(uint32_t colour, const FRect& rect) {
    return RkAdopt(new (std::nothrow) CThumbnailHolder(colour, rect));
}

TRkPtr<CThumbnailHolder> CThumbnailHolder::CreateFromScratch(const CDbImage& scratch, const FRect& rect) {
    const IRect area = IntRectOf(rect);
    const int64_t bytes = URect::Width(area) * URect::Height(area) * 4;
    // The handle is created with a 32-bit size, so the product is checked before it is narrowed. A
    // 200 by 200 area needs 160000 bytes; an empty area is refused in the same way as one that is
    // too large.
    if (bytes <= 0 || bytes > int64_t(UINT32_MAX))
        ThrowOutOfMemory();
    TRkPtr<CRkHandle> pixels = CRkHandle::Create(uint32_t(bytes));
    {
        // The inner block destroys the lock before the handle is moved into the holder.
        CRkHandleLock lock(pixels);
        scratch.CopyPixelsOut(area, static_cast<uint32_t*>(lock.GetPointer()), uint32_t(URect::Width(area) * 4));
    }
    TRkPtr<CThumbnailHolder> holder = Create(kTransparentWhite, rect);
    // Create gives a holder without pixels. Setting the block here makes GetImage read it and
    // ignore the colour.
    holder->m_pixels = std::move(pixels);
    return holder;
}

TRkPtr<CThumbnailHolder> CThumbnailHolder::CreateFromImage(const CDbImage& image, const FRect& rect) {
    FRect ownBounds = kEmptyFRect;
    const_cast<CDbImage&>(image).GetBounds(CDbElement::kOwnBounds, ownBounds);
    const IRect bounds = IntRectOf(ownBounds);
    TRkPtr<CDbImage> scratch = CDbImage::Create(IntRectOf(rect), kTransparentWhite);
    // Only the part of the image over the thumbnail is copied: the image may
    // reach far beyond it.
    IRect part = bounds;
    UGeom::IntersectIntRect(part, scratch->GetPixelBounds());
    // MakeBlock throws for an empty rectangle, so an image wholly outside the thumbnail skips the
    // copy and leaves the scratch image transparent.
    if (!UGeom::IntRectIsEmpty(part)) {
        std::vector<uint32_t> pixels = UThumbnail::MakeBlock<uint32_t>(part, 0);
        const uint32_t rowBytes = uint32_t(URect::Width(part) * 4);
        image.CopyPixelsOut(part, pixels.data(), rowBytes);
        scratch->WritePixels(part, pixels.data(), rowBytes);
    }
    return CreateFromScratch(*scratch, rect);
}

TRkPtr<CThumbnailHolder> CThumbnailHolder::CreateFromMask(const CDbMask& mask, const FRect& rect) {
    const IRect area = IntRectOf(rect);
    IRect part = mask.GetBounds();
    UGeom::IntersectIntRect(part, area);
    TRkPtr<CDbImage> scratch = CDbImage::Create(area, kOpaqueBlack);
    if (!UGeom::IntRectIsEmpty(part)) {
        std::vector<uint8_t> values = UThumbnail::MakeBlock<uint8_t>(part, 0);
        mask.GetValues(part, values.data(), uint32_t(URect::Width(part)));
        std::vector<uint32_t> greys = UThumbnail::MakeBlock<uint32_t>(part, 0);
        // Both blocks cover part, so one index serves both. Multiplying by 0x10101 repeats the
        // value in the three colour channels: 0x80 becomes 0xFF808080. The largest value, 0xFF,
        // adds 0xFFFFFF, so nothing carries into the alpha byte.
        for (size_t i = 0; i < values.size(); ++i)
            greys[i] = kOpaqueBlack + uint32_t(values[i]) * 0x10101u;
        scratch->WritePixels(part, greys.data(), uint32_t(URect::Width(part) * 4));
    }
    return CreateFromScratch(*scratch, rect);
}

bool CThumbnailHolder::HasRect(const FRect& rect) const {
    return m_rect.left == rect.left && m_rect.top == rect.top && m_rect.right == rect.right &&
           m_rect.bottom == rect.bottom;
}

TRkPtr<CDbImage> CThumbnailHolder::GetImage() const {
    const IRect area = IntRectOf(m_rect);
    if (!m_pixels)
        return CDbImage::Create(area, m_colour);
    TRkPtr<CDbImage> image = CDbImage::Create(area, kTransparentWhite);
    const int64_t rowBytes = URect::Width(area) * 4;
    // A block made for another rectangle is never read past its end.
    if (rowBytes * URect::Height(area) > int64_t(m_pixels->GetSize()))
        throw EInternalError();
    CRkHandleLock lock(m_pixels);
    image->WritePixels(area, static_cast<const uint32_t*>(lock.GetPointer()), uint32_t(rowBytes));
    return image;
}

bool CThumbnailHolder::ComputeFit(int32_t size, const CDbDatabase& database, SFit& fit) {
    const double side = std::clamp(size, kMinSize, kMaxSize);
    const FRect* canvas = database.GetCanvasRectPtr();
    if (canvas == nullptr)
        return false;
    const double width = double(canvas->right) - canvas->left;
    const double height = double(canvas->bottom) - canvas->top;
    // A canvas without area (or a damaged one) has no finite scale.
    if (!(width > 0.0) || !(height > 0.0) || !std::isfinite(width) || !std::isfinite(height))
        return false;
    FRect rect = {0.0f, 0.0f, float(side), float(side)};
    double scale;
    // With size 32, a 400 by 300 canvas gives a 32 by 24 rectangle and the scale 0.08. A 1000 by
    // 10 canvas would round to a height of 0, which is raised to 2. A square canvas takes the
    // other branch and fills both sides.
    if (width > height) {
        rect.bottom = float(std::min(side, std::max(double(kMinSize), UMath::RoundHalfAway(side * height / width))));
        scale = side / width;
    } else {
        rect.right = float(std::min(side, std::max(double(kMinSize), UMath::RoundHalfAway(side * width / height))));
        scale = side / height;
    }
    if (!(scale > 0.0) || !std::isfinite(scale))
        return false;
    // The result is written only after the last check, so a failed call leaves the caller's values
    // alone.
    fit.rect = rect;
    fit.origin = {canvas->left, canvas->top};
    fit.scale = scale;
    return true;
}

namespace {

// Fits into a local first and copies to the outputs after every check has passed, so a false
// result changes none of them.
bool FitAt(int32_t size, const CDbDatabase& database, FRect* rect, FPoint* origin, double* scale) {
    CThumbnailHolder::SFit fit;
    if (!CThumbnailHolder::ComputeFit(size, database, fit))
        return false;
    if (!(fit.scale > 0.0) || !(fit.rect.right - fit.rect.left > 0.0f) || !(fit.rect.bottom - fit.rect.top > 0.0f))
        return false;
    if (rect)
        *rect = fit.rect;
    if (origin)
        *origin = fit.origin;
    if (scale)
        *scale = fit.scale;
    return true;
}

}  // namespace

bool CThumbnailHolder::GetLayersListFit(const CDbDatabase& database, FRect* rect, FPoint* origin, double* scale) {
    const int32_t size = UPrefs::GetLiveLong(PrefKey(kPrefLayersList_ThumbnailSize), 0);
    // ComputeFit would clamp a size of 0 up to kMinSize and succeed, so an absent or too small
    // preference has to be turned away here.
    if (size < kMinSize)
        return false;
    return FitAt(size, database, rect, origin, scale);
}

bool CThumbnailHolder::GetFixedFit(const CDbDatabase& database, FRect* rect, FPoint* origin, double* scale) {
    return FitAt(kFixedSize, database, rect, origin, scale);
}
