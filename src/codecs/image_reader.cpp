/*
 * Supplies the behaviour image readers share: empty answers for the operations a reader does not
 * override, and a file read that shrinks its result into a box. That read is built on two virtual
 * calls, CanReadImages to decide whether to open the file at all and ReadImage to decode it, so a
 * reader that overrides both gets it for free. The free functions judge by name or type code alone
 * and do not open the file.
 */
#include "codecs/image_reader.h"

#include "document/bitmap/image.h"
#include "document/database.h"
#include "framework/core/errors.h"
#include "framework/geometry/matrix.h"
#include "framework/streams/rk_stream.h"

namespace {

// The resampling of a read shrunk into a box: bicubic at export quality.
constexpr uint32_t kShrinkResampleFlags = 0x480;

// Adding 0x20 lowers both ranges: 0x4A becomes 0x6A and 0xC9 becomes 0xE9. 0xD7 is the
// multiplication sign, which would otherwise turn into the division sign at 0xF7.
char16_t LowerUnit(char16_t unit) noexcept {
    if ((unit >= u'A' && unit <= u'Z') || (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7))
        return char16_t(unit + 0x20);
    return unit;
}

}  // namespace

TRkPtr<CDbDatabase> IReader::ImportDocumentHeld(IRkInputStream* stream, uint32_t a, uint32_t b, uint32_t c,
                                                CProgressIndicator* progress) {
    if (stream == nullptr)
        throw EBadParam();
    const TRkPtr<IRkInputStream> held(stream);
    return ImportDocument(*held, a, b, c, progress);
}

bool IReader::MatchesTypeCode(uint32_t code) const { return code == GetTypeCode(); }

TRkPtr<CDbImage> IReader::ReadImageTransformed(const char16_t* path, int32_t maxWidth, int32_t maxHeight) {
    if (!CanReadImages())
        return nullptr;
    const TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromFileWithFormatHook(path, 0, 0);
    // Decoding has to begin at the first byte, wherever opening left the position.
    stream->SetPosition(0);
    const FRect box{0.0f, 0.0f, float(maxWidth), float(maxHeight)};
    TRkPtr<CDbImage> image = ReadImage(*stream, box);
    if (image == nullptr)
        return nullptr;
    image->MoveTo(FPoint{0.0f, 0.0f}, 0);
    FRect bounds{};
    image->GetBounds(1, bounds);
    const double width = double(bounds.right) - bounds.left;
    const double height = double(bounds.bottom) - bounds.top;
    if (width <= maxWidth && height <= maxHeight)
        return image;
    // One axis decides: the height when the image is at least as tall as it
    // is wide, otherwise the width.
    const double scale = height >= width ? double(maxHeight) / height : double(maxWidth) / width;
    // A 200 by 300 image in a 100 by 400 box gives 400 / 300, above 1, and comes back unscaled.
    if (!(scale < 1.0))
        return image;
    // A box without area would scale to nothing or mirror the image.
    if (!(scale > 0.0))
        throw EBadParam();
    // Both axes take the same scale, so proportions hold: 800 by 600 in a 200 by 200 box gives
    // 0.25, hence 200 by 150.
    CMatrix3x3 matrix;
    matrix.SetScale(scale, scale);
    TRkPtr<CDbImage> scaled = RkCast<CDbImage>(image->CloneTransformed(&matrix, kShrinkResampleFlags));
    if (scaled == nullptr)
        throw EInternalError();
    return scaled;
}

void IReader::QueryImageSize(const char16_t* /*path*/, FPoint& /*size*/, bool& readable, uint32_t,
                             bool& secondFlag) {
    readable = false;
    secondFlag = false;
}

TRkPtr<CDbImage> IReader::ReadImage(IRkInputStream& /*stream*/, const FRect& /*bounds*/) { return nullptr; }

bool IReader::CanReadImages() const { return false; }

bool IReader::IsEnabled() const { return false; }

TRkPtr<CDbImage> IReader::ReadImageWithOptions(IRkInputStream& /*stream*/, CImageResolution* /*resolution*/,
                                               CDbExportOptions* /*options*/, CProgressIndicator* /*progress*/) {
    return nullptr;
}

namespace UImageCodecs {

bool EndsWithNoCase(const char16_t* name, std::u16string_view suffix) noexcept {
    if (name == nullptr)
        return false;
    const std::u16string_view text(name);
    // Without this test the subtraction below would wrap and substr would throw inside a noexcept
    // function.
    if (text.size() < suffix.size())
        return false;
    const std::u16string_view tail = text.substr(text.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i)
        if (LowerUnit(tail[i]) != LowerUnit(suffix[i]))
            return false;
    return true;
}

uint16_t DetectFormat(const char16_t* /*path*/, uint32_t typeCode) {
    if (typeCode == kGifTypeCode)
        return kGifFormatId;
    if (typeCode == kJpegTypeCode)
        return kJpegFormatId;
    return kUnknownFormat;
}

}  // namespace UImageCodecs
