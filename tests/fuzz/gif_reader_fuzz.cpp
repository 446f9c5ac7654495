// The GIF reader over arbitrary bytes: an import either gives no document or
// one whose frames each hold one image inside the 32,767 canvas, with one
// frame record each and a palette of at most 256 colours; the first frame
// alone reads the same way. A frame may take up to 2^28 pixels, so running
// out of memory is a clean end too.

#include <vector>

#include "codecs/gif_codecs.h"
#include "document/bitmap/image.h"
#include "document/database.h"
#include "document/export/export_options.h"
#include "document/frame_info.h"
#include "document/root_elem.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/streams/rk_stream.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    const TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromMemory(data, uint32_t(size), 0);
    const TRkPtr<IReader> reader = CGifReader::Create();
    try {
        std::vector<TRkPtr<CDbFrameInfo>> records;
        CDbExportOptions options;
        int32_t loopCount = -1;
        FRect screen;
        const std::vector<TRkPtr<CDbImage>> frames =
            CGifReader::ReadFrames(*stream, records, options, loopCount, false, screen);
        FUZZ_CHECK(!frames.empty() && frames.size() == records.size());
        FUZZ_CHECK(frames.size() <= CGifReader::kMaxFrames);
        FUZZ_CHECK(options.paletteCount >= 0 && options.paletteCount <= 256);
        FUZZ_CHECK(screen.right <= 32767 && screen.bottom <= 32767);
        for (size_t i = 1; i < frames.size(); ++i) {
            const IRect& bounds = frames[i]->GetBounds();
            FUZZ_CHECK(bounds.right <= 32767 && bounds.bottom <= 32767 && bounds.left < bounds.right);
        }
        const TRkPtr<CDbDatabase> document = reader->ImportDocument(*stream, 0, 0, 0, nullptr);
        FUZZ_CHECK(document);
        const FRect& canvas = document->GetRoot()->GetCanvasRect();
        FUZZ_CHECK(canvas.right <= 32767 && canvas.bottom <= 32767);
        FUZZ_CHECK(frames.size() == 1 || document->GetRoot()->GetFrameCount() == int32_t(frames.size()));
        FUZZ_CHECK(bool(reader->ReadImageWithOptions(*stream, nullptr, nullptr, nullptr)) == bool(frames[0]));
    } catch (const ENotMyType&) {
        FUZZ_CHECK(!reader->ImportDocument(*stream, 0, 0, 0, nullptr));
        FUZZ_CHECK(!reader->ReadImageWithOptions(*stream, nullptr, nullptr, nullptr));
    } catch (const EOutOfMem&) {
    }
    return 0;
}
