/*
 * Feeds libjpeg from an IZelStream, drains it into one, and turns its errors into the library's
 * exceptions. The callbacks get their own state back by casting libjpeg's pointer to a pub member,
 * which therefore has to stay first in each struct. A codec installs the error manager, sets its
 * jump point, creates the object and only then installs a source or destination, which allocate
 * from the object's pool. After a jump it cleans up and passes the manager to ThrowFailure.
 */
#include "codecs/jpeg_stream_io.h"

#include <jerror.h>

#include "framework/core/errors.h"
#include "framework/files/zel_stream.h"

namespace {

constexpr uint32_t kBufferSize = 4096;

struct CStreamSource {
    jpeg_source_mgr pub;
    IZelStream* stream;
    JOCTET* buffer;
    bool startOfFile;
};

struct CStreamDest {
    jpeg_destination_mgr pub;
    IZelStream* stream;
    JOCTET* buffer;
};

// The frame that called setjmp on this buffer must still be running when an error arrives.
void ErrorExit(j_common_ptr info) { std::longjmp(UJpegCodec::ErrorManagerOf(info).jump, 1); }

void OutputMessage(j_common_ptr) {}

CStreamSource& SourceOf(j_decompress_ptr info) { return *reinterpret_cast<CStreamSource*>(info->src); }

void InitSource(j_decompress_ptr info) { SourceOf(info).startOfFile = true; }

boolean FillInputBuffer(j_decompress_ptr info) {
    CStreamSource& source = SourceOf(info);
    uint32_t count = UCodecStream::Read(*source.stream, source.buffer, kBufferSize);
    // Keeps a stream that reports more than was asked from making libjpeg read past the buffer.
    if (count > kBufferSize)
        count = kBufferSize;
    // A failed read that delivers nothing also lands here, since UCodecStream::Read drops the
    // status.
    if (count == 0) {
        if (source.startOfFile)
            ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        source.buffer[0] = JOCTET(0xFF);
        source.buffer[1] = JOCTET(JPEG_EOI);
        count = 2;
    }
    source.pub.next_input_byte = source.buffer;
    source.pub.bytes_in_buffer = count;
    source.startOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
    CStreamSource& source = SourceOf(info);
    if (count <= 0)
        return;
    // Skipping 5000 with 1000 bytes held leaves 4000; a refill of 4096 then leaves 96 to read.
    // Past the end each refill supplies two marker bytes, so the loop still finishes.
    while (size_t(count) > source.pub.bytes_in_buffer) {
        count -= long(source.pub.bytes_in_buffer);
        FillInputBuffer(info);
    }
    source.pub.next_input_byte += count;
    source.pub.bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

CStreamDest& DestOf(j_compress_ptr info) { return *reinterpret_cast<CStreamDest*>(info->dest); }

void InitDestination(j_compress_ptr info) {
    CStreamDest& dest = DestOf(info);
    // The image pool is released after each file, so the buffer is taken afresh at every start and
    // Install only clears the pointer.
    dest.buffer = static_cast<JOCTET*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, kBufferSize));
    dest.pub.next_output_byte = dest.buffer;
    dest.pub.free_in_buffer = kBufferSize;
}

void WriteOrFail(j_compress_ptr info, uint32_t count) {
    CStreamDest& dest = DestOf(info);
    uint32_t written = 0;
    const uint32_t status = dest.stream->Write(dest.buffer, count, &written);
    // Stored before ERREXIT, which does not return. A short write with status 0 leaves 0 here, and
    // ThrowFailure then reports ENotMyType instead of EZelErr.
    UJpegCodec::ErrorManagerOf(reinterpret_cast<j_common_ptr>(info)).streamStatus = status;
    if (status != 0 || written != count)
        ERREXIT(info, JERR_FILE_WRITE);
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
    WriteOrFail(info, kBufferSize);
    CStreamDest& dest = DestOf(info);
    dest.pub.next_output_byte = dest.buffer;
    dest.pub.free_in_buffer = kBufferSize;
    return TRUE;
}

void TermDestination(j_compress_ptr info) {
    CStreamDest& dest = DestOf(info);
    const uint32_t held = kBufferSize - uint32_t(dest.pub.free_in_buffer);
    if (held > 0)
        WriteOrFail(info, held);
    // Flushed only after the held bytes are written; a failure here is reported just like a failed
    // write.
    const uint32_t status = dest.stream->Flush();
    if (status != 0) {
        UJpegCodec::ErrorManagerOf(reinterpret_cast<j_common_ptr>(info)).streamStatus = status;
        ERREXIT(info, JERR_FILE_WRITE);
    }
}

}  // namespace

namespace UCodecStream {

uint32_t Read(IZelStream& stream, void* buffer, uint32_t count) noexcept {
    uint32_t read = 0;
    stream.Read(buffer, count, &read);
    return read;
}

}  // namespace UCodecStream

namespace UJpegCodec {

void InstallErrorManager(jpeg_common_struct& info, CJpegErrorManager& manager) noexcept {
    // jpeg_std_error fills in every handler, so the two replacements have to come after it.
    info.err = jpeg_std_error(&manager.pub);
    manager.pub.error_exit = ErrorExit;
    manager.pub.output_message = OutputMessage;
    manager.streamStatus = 0;
}

CJpegErrorManager& ErrorManagerOf(j_common_ptr info) noexcept {
    return *reinterpret_cast<CJpegErrorManager*>(info->err);
}

void ThrowFailure(const CJpegErrorManager& manager) {
    const int code = manager.pub.msg_code;
    // Running into the memory limit without a backing store counts as running out of memory, not
    // as a bad file.
    if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE || code == JERR_TFILE_CREATE)
        ThrowOutOfMemory();
    if (code == JERR_FILE_WRITE && manager.streamStatus != 0)
        throw EZelErr(manager.streamStatus);
    throw ENotMyType();
}

}  // namespace UJpegCodec

namespace UJpegSource {

void Install(j_decompress_ptr info, IZelStream& stream) {
    j_common_ptr common = reinterpret_cast<j_common_ptr>(info);
    // The source is allocated once and lasts until the object is destroyed, so a later call only
    // points it at another stream. A src that is already set must have come from here, as it is
    // cast to CStreamSource.
    if (info->src == nullptr) {
        auto* source = static_cast<CStreamSource*>((*info->mem->alloc_small)(common, JPOOL_PERMANENT,
                                                                             sizeof(CStreamSource)));
        source->buffer = static_cast<JOCTET*>((*info->mem->alloc_small)(common, JPOOL_PERMANENT, kBufferSize));
        info->src = &source->pub;
    }
    CStreamSource& source = SourceOf(info);
    source.pub.init_source = InitSource;
    source.pub.fill_input_buffer = FillInputBuffer;
    source.pub.skip_input_data = SkipInputData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = TermSource;
    source.stream = &stream;
    // An empty buffer makes libjpeg's first read call FillInputBuffer and drops bytes held from an
    // earlier stream.
    source.pub.bytes_in_buffer = 0;
    source.pub.next_input_byte = nullptr;
    source.startOfFile = true;
}

}  // namespace UJpegSource

namespace UJpegDest {

void Install(j_compress_ptr info, IZelStream& stream) {
    // As with the source, a dest that is already set is reused and has to be a CStreamDest.
    if (info->dest == nullptr)
        info->dest = &static_cast<CStreamDest*>((*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info),
                                                                         JPOOL_PERMANENT, sizeof(CStreamDest)))
                          ->pub;
    CStreamDest& dest = DestOf(info);
    dest.pub.init_destination = InitDestination;
    dest.pub.empty_output_buffer = EmptyOutputBuffer;
    dest.pub.term_destination = TermDestination;
    dest.stream = &stream;
    dest.buffer = nullptr;
}

}  // namespace UJpegDest
