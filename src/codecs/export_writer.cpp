/*
 * Chooses the image writer for an export format and works out how a document rectangle maps onto
 * an image. Writers come from one process-wide lookup pointer, null until SetWriterLookup installs
 * one. The mapping is plain arithmetic and touches no shared state.
 */
#include "codecs/export_writer.h"

#include <utility>

#include "codecs/image_writer.h"
#include "document/bitmap/image.h"

namespace {

constexpr uint16_t kGifFormatId = 0;
constexpr uint16_t kJpegFormatId = 1;

IWriterLookup*& InstalledLookup() noexcept {
    static IWriterLookup* lookup = nullptr;
    return lookup;
}

}  // namespace

namespace UExportColor {

uint16_t GetWriterFormatId(int32_t format) noexcept {
    return format == 0 || format == 2 || format == 4 ? kGifFormatId : kJpegFormatId;
}

TRkPtr<IWriter> GetWriterForFormat(int32_t format) {
    IWriterLookup* lookup = InstalledLookup();
    return lookup ? lookup->GetWriter(GetWriterFormatId(format)) : nullptr;
}

CExportRectScale ComputeRectToImageScale(const FRect* rect, const CDbImage* image) noexcept {
    const FRect area = rect ? *rect : FRect{0.0f, 0.0f, 10.0f, 10.0f};
    double imageWidth = 10.0;
    double imageHeight = 10.0;
    if (image) {
        const IRect& bounds = image->GetPixelBounds();
        // Subtracting in 64 bits keeps wide bounds exact: -2000000000 to 2000000000 gives
        // 4000000000.
        imageWidth = double(int64_t(bounds.right) - bounds.left);
        imageHeight = double(int64_t(bounds.bottom) - bounds.top);
    }
    const double width = double(area.right) - area.left;
    const double height = double(area.bottom) - area.top;
    // A rectangle from 10 to 60 over a 200 pixel wide image gives offset -10 and scale 4, so 35
    // lands on 100.
    return {-double(area.left), -double(area.top), width != 0.0 ? imageWidth / width : 0.0,
            height != 0.0 ? imageHeight / height : 0.0};
}

IWriterLookup* SetWriterLookup(IWriterLookup* lookup) noexcept { return std::exchange(InstalledLookup(), lookup); }

}  // namespace UExportColor
