// The JPEG reader over arbitrary bytes: a read either gives no image or an
// opaque one of (0, 0, w, h) inside the pixel budget, with a quality of
// 1..100 in the options; the import gives a document exactly when the read
// gives an image, and reading into an image never writes outside it.
// Running out of memory is a clean end.

#include "codecs/jpeg_codecs.h"
#include "document/bitmap/image.h"
#include "document/database.h"
#include "document/export/export_options.h"
#include "document/root_elem.h"
#include "framework/core/errors.h"
#include "framework/streams/rk_stream.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    const TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromMemory(data, uint32_t(size), 1);
    const TRkPtr<IReader> reader = CJpegReader::Create();
    try {
        CDbExportOptions options;
        CImageResolution resolution;
        const TRkPtr<CDbImage> image = reader->ReadImageWithOptions(*stream, &resolution, &options, nullptr);
        if (!image) {
            FUZZ_CHECK(!reader->ImportDocument(*stream, 0, 0, 0, nullptr));
            return 0;
        }
        const IRect& bounds = image->GetPixelBounds();
        FUZZ_CHECK(bounds.left == 0 && bounds.top == 0 && bounds.right > 0 && bounds.bottom > 0);
        FUZZ_CHECK(uint32_t(bounds.right) <= CJpegReader::kMaxSide && uint32_t(bounds.bottom) <= CJpegReader::kMaxSide);
        FUZZ_CHECK(options.jpegQuality >= 1 && options.jpegQuality <= 100);
        FUZZ_CHECK(options.jpegSubsampling == 0 || options.jpegSubsampling == 1);
        FUZZ_CHECK(resolution.dotsPerInch > 10.0f && resolution.dotsPerInch < 3000.0f);
        uint32_t corner = 0;
        image->CopyPixelsOut(IRect{0, 0, 1, 1}, &corner, 4);
        FUZZ_CHECK((corner >> 24) == 0xFF);
        const TRkPtr<CDbDatabase> document = reader->ImportDocument(*stream, 0, 0, 0, nullptr);
        FUZZ_CHECK(document);
        const FRect& canvas = document->GetRoot()->GetCanvasRect();
        FUZZ_CHECK(canvas.right == float(bounds.right) && canvas.bottom == float(bounds.bottom));
        // A small target placed so the decoded rows overhang it on every side.
        const TRkPtr<CDbImage> target = CDbImage::Create(IRect{2, 2, 6, 6}, 0x00FFFFFF);
        CJpegReader::ReadIntoImage(*stream, *target, FPoint{-1.5f, 3.0f}, nullptr);
        FUZZ_CHECK(target->GetPixelBounds().right == 6 && target->GetPixelBounds().bottom == 6);
    } catch (const EOutOfMem&) {
    }
    return 0;
}
