// The element's layers-list thumbnails: built from its rendering and its
// mask's coverage, fitted to the canvas, and kept until invalidated.

#include "document/element.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "document/database.h"
#include "document/thumbnail_holder.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "raster/mask.h"
#include "raster/rect_utils.h"

namespace {

constexpr uint32_t kTransparentWhite = 0x00FFFFFF;
constexpr uint32_t kResampleCubic = 0x480;
// Renderings wider or taller than this many canvas units are sampled, not
// filtered, into their thumbnail.
constexpr double kMaxFilteredUnits = 1000.0;
// A filtered copy is made over the whole scaled rendering; past this side
// (a rendering lying mostly off the canvas, or a tiny canvas) only the part
// over the thumbnail is sampled instead, so the scratch stays bounded.
constexpr int64_t kMaxFilteredSide = 1024;
// Scaled coordinates are kept where no edge arithmetic can overflow.
constexpr double kCoordinateLimit = 1073741824.0;

int32_t ScaledEdge(double value, bool up) {
    double edge = up ? std::ceil(value) : std::floor(value);
    if (std::isnan(edge))
        edge = 0.0;
    return int32_t(std::clamp(edge, -kCoordinateLimit, kCoordinateLimit));
}

// Left and top scaled and floored, right and bottom scaled and raised.
IRect ScaleOut(double left, double top, double right, double bottom, double scale) {
    return {ScaledEdge(left * scale, false), ScaledEdge(top * scale, false), ScaledEdge(right * scale, true),
            ScaledEdge(bottom * scale, true)};
}

// The thumbnail's pixel rectangle placed in scaled canvas coordinates.
IRect VisibleArea(const FRect& rect, const IRect& origin) {
    IRect area;
    UGeom::FloatRectToIntRect(area, rect);
    return URect::Moved(area, origin.left, origin.top);
}

bool KeysDiffer(uint16_t stored, int32_t renderKey) { return int16_t(stored) != int16_t(renderKey); }

}  // namespace

TRkPtr<CThumbnailHolder> CDbElement::GetThumbnailEntry(int32_t index, bool fixedSize) const {
    if (index != 0 && index != 1)
        return nullptr;
    return fixedSize ? m_thumbnails32[index] : m_thumbnails[index];
}

TRkPtr<CDbImage> CDbElement::GetThumbnail(CDbDatabase* database, int32_t index, int32_t renderKey) {
    if (UPrefs::GetLiveLong(PrefKey(kPrefLayersList_ThumbnailSize), 0) == CThumbnailHolder::kFixedSize)
        return GetThumbnail32(database, index, renderKey);
    return GetThumbnailOfSize(database, index, renderKey, false);
}

TRkPtr<CDbImage> CDbElement::GetThumbnail32(CDbDatabase* database, int32_t index, int32_t renderKey) {
    return GetThumbnailOfSize(database, index, renderKey, true);
}

TRkPtr<CDbImage> CDbElement::GetThumbnailOfSize(CDbDatabase* database, int32_t index, int32_t renderKey,
                                                bool fixedSize) {
    if (database == nullptr || (index != 0 && index != 1))
        return nullptr;
    TRkPtr<CThumbnailHolder>& entry = fixedSize ? m_thumbnails32[index] : m_thumbnails[index];
    FRect rect;
    FPoint origin;
    double scale = 0.0;
    const bool fitted = fixedSize ? CThumbnailHolder::GetFixedFit(*database, &rect, &origin, &scale)
                                  : CThumbnailHolder::GetLayersListFit(*database, &rect, &origin, &scale);
    if (!fitted) {
        entry.Reset();
        return nullptr;
    }
    // Made for another frame, or for another fit: stale.
    if (m_thumbnailKeys[index] != kAnyFrame && KeysDiffer(m_thumbnailKeys[index], renderKey))
        entry.Reset();
    if (entry && !entry->HasRect(rect))
        entry.Reset();
    if (entry)
        return entry->GetImage();

    if (index == 0) {
        TRkPtr<CThumbnailHolder> built =
            BuildElementThumbnail(*database, renderKey, rect, scale, origin.x, origin.y);
        if (!built)
            return CThumbnailHolder::Create(kTransparentWhite, rect)->GetImage();
        entry = built;
        return built->GetImage();
    }
    TRkPtr<CThumbnailHolder> built = BuildMaskThumbnail(*database, renderKey, rect, scale, origin.x, origin.y);
    entry = built;
    return built ? built->GetImage() : nullptr;
}

TRkPtr<CThumbnailHolder> CDbElement::BuildElementThumbnail(CDbDatabase&, int32_t renderKey, const FRect& rect,
                                                           double scale, double originX, double originY) {
    TRkPtr<CDbImage> image = GetRenderedImage(renderKey);
    if (!image)
        return nullptr;
    const IRect origin = ScaleOut(originX, originY, originX, originY, scale);
    FRect bounds = kEmptyFRect;
    image->GetBounds(kEffectBounds, bounds);
    IRect scaled = ScaleOut(bounds.left, bounds.top, bounds.right, bounds.bottom, scale);

    TRkPtr<CThumbnailHolder> holder;
    if (UGeom::IntRectIsEmpty(scaled) || UGeom::RectIsInverted(bounds)) {
        holder = CThumbnailHolder::Create(kTransparentWhite, FRect{0.0f, 0.0f, 1.0f, 1.0f});
    } else {
        const bool large = double(bounds.right) - bounds.left > kMaxFilteredUnits ||
                           double(bounds.bottom) - bounds.top > kMaxFilteredUnits ||
                           URect::Width(scaled) > kMaxFilteredSide || URect::Height(scaled) > kMaxFilteredSide;
        // Sampling gives each pixel on its own, so only the part over the
        // thumbnail is needed; filtering needs the whole scaled rendering.
        if (large)
            UGeom::IntersectIntRect(scaled, VisibleArea(rect, origin));
        if (UGeom::IntRectIsEmpty(scaled)) {
            holder = CThumbnailHolder::Create(kTransparentWhite, rect);
        } else {
            std::vector<uint32_t> pixels = UThumbnail::MakeBlock<uint32_t>(scaled, kTransparentWhite);
            const uint32_t rowBytes = uint32_t(URect::Width(scaled) * 4);
            if (large) {
                UImageUtils::CopyImageToBufferZoomed(*image, scaled, scale, pixels.data(), rowBytes);
            } else {
                TRkPtr<CDbImage> resampled = image->CreateResampled(scaled, kResampleCubic);
                resampled->CopyPixelsOut(scaled, pixels.data(), rowBytes);
            }
            const IRect placed = URect::Moved(scaled, -int64_t(origin.left), -int64_t(origin.top));
            TRkPtr<CDbImage> bitmap = CDbImage::Create(placed, kTransparentWhite);
            bitmap->WritePixels(placed, pixels.data(), rowBytes);
            holder = CThumbnailHolder::CreateFromImage(*bitmap, rect);
        }
    }
    m_thumbnailKeys[0] = VariesWithFrame() ? uint16_t(renderKey) : kAnyFrame;
    return holder;
}

TRkPtr<CThumbnailHolder> CDbElement::BuildMaskThumbnail(CDbDatabase& database, int32_t renderKey,
                                                        const FRect& rect, double scale, double originX,
                                                        double originY) {
    if (!m_mask)
        return nullptr;
    const FRect* canvas = database.GetCanvasRectPtr();
    TRkPtr<CDbMask> coverage = m_mask->GetMaskedCoverage(canvas, m_maskFlags, renderKey, nullptr);
    TRkPtr<CThumbnailHolder> holder;
    if (!coverage) {
        holder = CThumbnailHolder::Create(0xFFFFFFFF, rect);
    } else {
        const IRect origin = ScaleOut(originX, originY, originX, originY, scale);
        const IRect& bounds = coverage->GetBounds();
        IRect scaled = ScaleOut(bounds.left, bounds.top, bounds.right, bounds.bottom, scale);
        // Values are sampled one by one, so the part over the thumbnail is
        // all that shows.
        UGeom::IntersectIntRect(scaled, VisibleArea(rect, origin));
        if (UGeom::IntRectIsEmpty(scaled)) {
            holder = CThumbnailHolder::Create(0xFF000000, rect);
        } else {
            const uint8_t outside = (m_maskFlags & kMaskOutsideCovered) ? 255 : 0;
            std::vector<uint8_t> values = UThumbnail::MakeBlock<uint8_t>(scaled, outside);
            const uint32_t rowBytes = uint32_t(URect::Width(scaled));
            coverage->SampleValues(scaled, scale, values.data(), rowBytes);
            const IRect placed = URect::Moved(scaled, -int64_t(origin.left), -int64_t(origin.top));
            TRkPtr<CDbMask> mask = CDbMask::Create(placed, 0);
            mask->SetValues(placed, values.data(), rowBytes);
            holder = CThumbnailHolder::CreateFromMask(*mask, rect);
        }
    }
    m_thumbnailKeys[1] = VariesWithFrame() ? uint16_t(renderKey) : kAnyFrame;
    return holder;
}
