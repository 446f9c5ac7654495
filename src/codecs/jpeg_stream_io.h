#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

class IZelStream;

// What connects libjpeg to host streams: the error manager that leaves by a
// long jump with the stream's status at hand, and the data source and
// destination over an IZelStream with 4096-byte buffers.

namespace UCodecStream {
// One Read call on the stream; its status is ignored, the count returned.
uint32_t Read(IZelStream& stream, void* buffer, uint32_t count) noexcept;
}  // namespace UCodecStream

// libjpeg's standard error manager, its exit replaced by a long jump to the
// codec's handler, with the status of the latest failed stream write (0 until
// one fails). Warnings are counted by libjpeg and not printed. The handler's
// frame and every frame libjpeg crosses hold nothing with a destructor.
struct CJpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    uint32_t streamStatus;
};

namespace UJpegCodec {

// Large enough for every image within the readers' pixel budget; libjpeg
// here has no backing store, so its limit only bounds what a file can make
// it allocate.
constexpr long kMemoryLimit = long(1) << 30;

// Installs the manager on a codec object before it is created.
void InstallErrorManager(jpeg_common_struct& info, CJpegErrorManager& manager) noexcept;
CJpegErrorManager& ErrorManagerOf(j_common_ptr info) noexcept;

// The library's error for what libjpeg reported: EOutOfMem when memory ran
// out, an EZelErr with the stream status when a stream write failed,
// ENotMyType for the rest.
[[noreturn]] void ThrowFailure(const CJpegErrorManager& manager);

}  // namespace UJpegCodec

namespace UJpegSource {
// A source over the stream from the object's permanent pool: an empty stream
// fails with libjpeg's empty-input error; data that ends early gets an
// end-of-image marker after a premature-end warning, so a cut file still
// reads.
void Install(j_decompress_ptr info, IZelStream& stream);
}  // namespace UJpegSource

namespace UJpegDest {
// A destination over the stream: full buffers and the rest at the end are
// written with the stream's Write, whose status is kept in the error
// manager; a failed or short write fails with libjpeg's file-write error.
// The end flushes the stream.
void Install(j_compress_ptr info, IZelStream& stream);
}  // namespace UJpegDest
