#include "codecs/export_writer.h"

#include <utility>

#include "codecs/image_writer.h"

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

IWriterLookup* SetWriterLookup(IWriterLookup* lookup) noexcept { return std::exchange(InstalledLookup(), lookup); }

}  // namespace UExportColor
