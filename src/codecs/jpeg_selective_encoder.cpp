/*
 * Collects RGB rows as full-resolution YCbCr planes and block marks, then codes the whole picture
 * as quantised DCT coefficients, leaving libjpeg only the entropy coding and file format.
 * WriteScanline has to deliver all rows, top to bottom, before Finish or FinishInto. Both go
 * through Compress, which hands pointers to the encoder's own data to RunCompress in a job; that
 * sets up libjpeg, fills its coefficient arrays block by block and ends the file. libjpeg's errors
 * return by a long jump, so Compress throws only after the job is torn down.
 */
#include "codecs/jpeg_selective_encoder.h"

#include <csetjmp>
#include <cstdio>
#include <new>
#include <stdexcept>

#include <jerror.h>
#include <jpeglib.h>

#include "codecs/jpeg_stream_io.h"
#include "framework/core/errors.h"
#include "framework/files/zel_stream.h"

namespace {

using UJpegQuantise::kBlockSize;

constexpr uint32_t kMaxSide = 65500;
constexpr int32_t kMaxSmoothing = 112;
constexpr size_t kDestinationBuffer = 4096;

// RGB to YCbCr as JFIF defines it, in libjpeg's 16-bit fixed point:
//     Y  =  0.299 R + 0.587 G + 0.114 B
//     Cb = -0.16874 R - 0.33126 G + 0.5 B + 128
//     Cr =  0.5 R - 0.41869 G - 0.08131 B + 128
// rounded by adding a half (a half less one for Cb and Cr, which keeps 255 the
// largest result).
constexpr int kScaleBits = 16;
constexpr int64_t Fix(double x) { return int64_t(x * (1 << kScaleBits) + 0.5); }
constexpr int64_t kOneHalf = int64_t(1) << (kScaleBits - 1);
constexpr int64_t kChromaOffset = int64_t(128) << kScaleBits;

void RgbToYcc(const uint8_t* rgb, uint8_t ycc[3]) noexcept {
    const int64_t r = rgb[0], g = rgb[1], b = rgb[2];
    // The weights become 19595, 38470 and 7471, exactly 65536 together, so white gives 255 and no
    // sum leaves the byte.
    ycc[0] = uint8_t((Fix(0.29900) * r + Fix(0.58700) * g + Fix(0.11400) * b + kOneHalf) >> kScaleBits);
    // Pure blue gives 32768 x 255 + 8388608 + 32767 = 16777215, which shifts down to 255. With a
    // full half it would be 16777216, so 256, and wrap to 0 in the byte.
    ycc[1] = uint8_t((-Fix(0.16874) * r - Fix(0.33126) * g + Fix(0.5) * b + kChromaOffset + kOneHalf - 1) >>
                     kScaleBits);
    ycc[2] = uint8_t((Fix(0.5) * r - Fix(0.41869) * g - Fix(0.08131) * b + kChromaOffset + kOneHalf - 1) >>
                     kScaleBits);
}

// A component plane at full resolution; samples outside it repeat the edge,
// as libjpeg pads a picture to whole blocks.
struct CPlaneView {
    const uint8_t* data;
    int64_t width;
    int64_t height;
    // Needs a plane of at least one pixel, as a zero side would clamp to -1; the constructor
    // refuses such sizes. Coordinates are 64-bit because y * width can pass the signed 32-bit
    // range at the largest sides.
    int32_t At(int64_t x, int64_t y) const noexcept {
        x = x < 0 ? 0 : (x >= width ? width - 1 : x);
        y = y < 0 ? 0 : (y >= height ? height - 1 : y);
        return data[y * width + x];
    }
};

// One sample of a component downsampled by ratio (1 or 2 on both axes),
// with libjpeg's smoothing when smoothing (its factor SF x 1024) is not 0.
// Full size: the pixel weighs 1 - 8 SF, each of its 8 neighbours SF. Halved:
// the average of four smoothed pixels, so the members weigh (1 - 5 SF) / 4,
// the 8 edge neighbours SF / 2 and the 4 corner ones SF / 4. Sums are in
// 16-bit fixed point and rounded. Plain halving adds a bias of 1 and 2 in
// turn by column so rounding does not drift.
int32_t DownsampledSample(const CPlaneView& plane, int ratio, int32_t smoothing, int64_t u, int64_t v) noexcept {
    if (ratio == 1) {
        const int32_t member = plane.At(u, v);
        if (smoothing == 0)
            return member;
        // Starts at minus the centre because the 3 x 3 loop adds the centre as well.
        int32_t neighbours = -member;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                neighbours += plane.At(u + dx, v + dy);
        // In 16-bit fixed point SF is smoothing x 64, so eight neighbours take smoothing x 512 and
        // the weights always total 65536: a flat area keeps its value. At the limit of 112 the
        // centre still weighs 8192 against 7168 for each neighbour.
        return (member * (65536 - smoothing * 512) + neighbours * (smoothing * 64) + 32768) >> 16;
    }
    const int64_t x = 2 * u, y = 2 * v;
    const int32_t members = plane.At(x, y) + plane.At(x + 1, y) + plane.At(x, y + 1) + plane.At(x + 1, y + 1);
    // A sum of 10, an average of 2.5, becomes 11 >> 2 = 2 in an even column and 12 >> 2 = 3 in an
    // odd one.
    if (smoothing == 0)
        return (members + ((u & 1) ? 2 : 1)) >> 2;
    const int32_t edges = plane.At(x, y - 1) + plane.At(x + 1, y - 1) + plane.At(x, y + 2) + plane.At(x + 1, y + 2) +
                          plane.At(x - 1, y) + plane.At(x + 2, y) + plane.At(x - 1, y + 1) + plane.At(x + 2, y + 1);
    const int32_t corners =
        plane.At(x - 1, y - 1) + plane.At(x + 2, y - 1) + plane.At(x - 1, y + 2) + plane.At(x + 2, y + 2);
    // The weights again total 65536: the members lose 4 x 80 = 320 times smoothing, and the edges
    // and corners gain (2 x 8 + 4) x 16 = 320 times.
    return (members * (16384 - smoothing * 80) + (2 * edges + corners) * (smoothing * 16) + 32768) >> 16;
}

// pub has to stay the first member: libjpeg keeps only a pointer to it, and DestinationOf casts
// that back to the whole struct.
struct CVectorDestination {
    jpeg_destination_mgr pub;
    std::vector<uint8_t>* output;
    bool outOfMemory;
    JOCTET buffer[kDestinationBuffer];
};

CVectorDestination& DestinationOf(j_compress_ptr info) { return *reinterpret_cast<CVectorDestination*>(info->dest); }

void InitDestination(j_compress_ptr info) {
    CVectorDestination& dest = DestinationOf(info);
    dest.pub.next_output_byte = dest.buffer;
    dest.pub.free_in_buffer = kDestinationBuffer;
}

// Appends the buffer's first count bytes; a failed allocation becomes
// libjpeg's out-of-memory error once the handler has left.
void AppendOrFail(j_compress_ptr info, size_t count) {
    CVectorDestination& dest = DestinationOf(info);
    // An exception must not travel through libjpeg's C frames, and a long jump out of the catch
    // block would skip the end of its handling, so the block only sets a flag.
    bool failed = false;
    try {
        dest.output->insert(dest.output->end(), dest.buffer, dest.buffer + count);
    } catch (...) {
        failed = true;
    }
    if (failed) {
        dest.outOfMemory = true;
        ERREXIT(info, JERR_OUT_OF_MEMORY);
    }
}

// libjpeg calls this when the buffer is full and may not have updated its pointer and count, so
// all 4096 bytes are appended whatever free_in_buffer says.
boolean EmptyOutputBuffer(j_compress_ptr info) {
    AppendOrFail(info, kDestinationBuffer);
    InitDestination(info);
    return TRUE;
}

void TermDestination(j_compress_ptr info) {
    AppendOrFail(info, kDestinationBuffer - DestinationOf(info).pub.free_in_buffer);
}

// Everything one Finish hands to libjpeg, plain data only.
struct CCompressJob {
    const CJpegEncodeSettings* settings;
    int maxFactor;
    const std::vector<uint8_t>* planes;
    const UJpegQuantise::CCodingRowMarks* marks;
    uint32_t codingRows;
    CJpegErrorManager error;
    // The file goes to the stream when one is given, else to the vector.
    IZelStream* stream;
    CVectorDestination destination;
    jpeg_compress_struct info;
    jvirt_barray_ptr arrays[3];
    JDIMENSION blockColumns[3];
};

uint32_t RoundUp(uint32_t value, uint32_t step) { return (value + step - 1) / step * step; }
uint32_t CeilDiv(uint32_t value, uint32_t divisor) { return (value + divisor - 1) / divisor; }

// Codes one block from the planes: downsampled samples, shifted by 128 to be centred on zero, then
// the DCT, then the quantiser. Blocks that only pad the picture need no special case, since
// CPlaneView repeats the edge for them.
void CodeBlock(const CCompressJob& job, int component, uint32_t codingRow, int blockRow, uint32_t blockColumn,
               JCOEF* out) noexcept {
    const jpeg_component_info& comp = job.info.comp_info[component];
    const CJpegEncodeSettings& settings = *job.settings;
    const CPlaneView plane{job.planes[component].data(), settings.width, settings.height};
    // With subsampling this is 2 / 2 = 1 for luminance and 2 / 1 = 2 for chrominance.
    const int ratio = job.maxFactor / comp.h_samp_factor;
    // In the component's own samples: coding row 3 with two block rows each, block row 1, starts
    // at (3 x 2 + 1) x 8 = 56.
    const int64_t top = (int64_t(codingRow) * comp.v_samp_factor + blockRow) * 8;
    const int64_t left = int64_t(blockColumn) * 8;
    int32_t samples[kBlockSize];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            samples[y * 8 + x] = DownsampledSample(plane, ratio, settings.smoothing, left + x, top + y) - 128;
    int32_t dct[kBlockSize];
    UJpegQuantise::ForwardDct(samples, dct);
    uint16_t steps[kBlockSize];
    // The steps are read back from libjpeg rather than from the settings, because it has forced
    // them into 1..255 and these are the values the file will carry.
    const JQUANT_TBL* table = job.info.quant_tbl_ptrs[comp.quant_tbl_no];
    for (int k = 0; k < kBlockSize; ++k)
        steps[k] = table->quantval[k];
    const bool marked = UJpegQuantise::IsBlockMarked(job.marks[codingRow], job.maxFactor, job.maxFactor,
                                                     comp.h_samp_factor, comp.v_samp_factor, blockRow, blockColumn);
    int16_t quantised[kBlockSize];
    UJpegQuantise::QuantiseBlock(dct, steps, marked, settings.multiplier, settings.fraction, quantised);
    for (int k = 0; k < kBlockSize; ++k)
        out[k] = quantised[k];
}

// Has to run between jpeg_write_coefficients, which makes the arrays accessible, and
// jpeg_finish_compress, which reads them. Each access asks for v block rows, the most the arrays
// were requested for, and passes TRUE because the blocks are written.
void CodeAllBlocks(CCompressJob& job) {
    j_common_ptr common = reinterpret_cast<j_common_ptr>(&job.info);
    for (uint32_t row = 0; row < job.codingRows; ++row)
        for (int c = 0; c < 3; ++c) {
            const int v = job.info.comp_info[c].v_samp_factor;
            JBLOCKARRAY blocks = job.info.mem->access_virt_barray(common, job.arrays[c], row * v, v, TRUE);
            for (int j = 0; j < v; ++j)
                for (JDIMENSION n = 0; n < job.blockColumns[c]; ++n)
                    CodeBlock(job, c, row, j, n, blocks[j][n]);
        }
}

// False when libjpeg failed; the caller destroys the compression object
// either way.
bool RunCompress(CCompressJob& job) {
    jpeg_compress_struct& info = job.info;
    // Comes before jpeg_create_compress, which can already report an error through it.
    UJpegCodec::InstallErrorManager(*reinterpret_cast<j_common_ptr>(&info), job.error);
    // libjpeg's errors leave by a long jump back here; no frame it crosses
    // holds anything with a destructor.
    if (setjmp(job.error.jump))
        return false;
    jpeg_create_compress(&info);
    info.mem->max_memory_to_use = UJpegCodec::kMemoryLimit;
    if (job.stream != nullptr) {
        UJpegDest::Install(&info, *job.stream);
    } else {
        job.destination.pub.init_destination = InitDestination;
        job.destination.pub.empty_output_buffer = EmptyOutputBuffer;
        job.destination.pub.term_destination = TermDestination;
        info.dest = &job.destination.pub;
    }

    const CJpegEncodeSettings& settings = *job.settings;
    info.image_width = settings.width;
    info.image_height = settings.height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Resets sampling factors, tables, density and Huffman options, and picks YCbCr from the RGB
    // input space set above, so the settings below have to follow it.
    jpeg_set_defaults(&info);
    info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = job.maxFactor;
    for (int c = 1; c < 3; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    // A scale of 100 leaves the entries as given; TRUE is what limits them to 255.
    jpeg_add_quant_table(&info, 0, settings.luminanceTable, 100, TRUE);
    jpeg_add_quant_table(&info, 1, settings.chrominanceTable, 100, TRUE);
    info.density_unit = 1;
    info.X_density = settings.xDensity;
    info.Y_density = settings.yDensity;
    info.optimize_coding = settings.optimiseHuffman ? TRUE : FALSE;
    if (settings.progressive)
        jpeg_simple_progression(&info);

    // Width 100 with subsampling gives luminance ceil(200 / 16) = 13 blocks, padded to 14, and
    // chrominance ceil(100 / 16) = 7, so both components cover the same seven coding units.
    const uint32_t blockUnit = 8 * uint32_t(job.maxFactor);
    for (int c = 0; c < 3; ++c) {
        const uint32_t factor = uint32_t(info.comp_info[c].h_samp_factor);
        const uint32_t widthInBlocks = CeilDiv(settings.width * factor, blockUnit);
        const uint32_t heightInBlocks = CeilDiv(settings.height * factor, blockUnit);
        job.blockColumns[c] = RoundUp(widthInBlocks, factor);
        job.arrays[c] = info.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, TRUE,
                                                      job.blockColumns[c], RoundUp(heightInBlocks, factor), factor);
    }
    // Realises the arrays requested above but does not read them yet, which is why they can be
    // filled afterwards.
    jpeg_write_coefficients(&info, job.arrays);
    CodeAllBlocks(job);
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

CJpegSelectiveEncoder::CJpegSelectiveEncoder(const CJpegEncodeSettings& settings)
    : m_settings(settings), m_maxFactor(settings.subsample ? 2 : 1) {
    if (settings.width == 0 || settings.height == 0 || settings.width > kMaxSide || settings.height > kMaxSide)
        throw EBadParam();
    if (settings.smoothing < 0 || settings.smoothing > kMaxSmoothing || settings.multiplier < 1 ||
        settings.multiplier > UJpegQuantise::kMaxMultiplier || settings.fraction < 0 ||
        settings.fraction > UJpegQuantise::kBlockSize)
        throw EBadParam();
    // Sides are capped at 65500: the plane size fits in 64 bits.
    const uint64_t planeBytes = uint64_t(settings.width) * settings.height;
    const uint32_t codingRows = CeilDiv(settings.height, 8 * uint32_t(m_maxFactor));
    // Padded to whole coding units like the luminance array: width 100 with subsampling gives 13
    // blocks, then 14.
    const uint32_t blockColumns = RoundUp(CeilDiv(settings.width, 8), uint32_t(m_maxFactor));
    try {
        for (std::vector<uint8_t>& plane : m_planes)
            plane.resize(size_t(planeBytes));
        m_marks.assign(codingRows, UJpegQuantise::CCodingRowMarks(blockColumns));
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    } catch (const std::length_error&) {
        ThrowOutOfMemory();
    }
}

void CJpegSelectiveEncoder::WriteScanline(const uint8_t* rgb, const uint8_t* mask) {
    if (m_finished || m_rowsWritten >= m_settings.height || rgb == nullptr)
        throw EBadParam();
    const uint32_t width = m_settings.width;
    const size_t rowStart = size_t(m_rowsWritten) * width;
    for (uint32_t x = 0; x < width; ++x) {
        uint8_t ycc[3];
        RgbToYcc(rgb + 3 * size_t(x), ycc);
        for (int c = 0; c < 3; ++c)
            m_planes[c][rowStart + x] = ycc[c];
    }
    // With subsampling a coding row is 16 pixel rows, so row 37 goes to coding row 2 as its row 5.
    const uint32_t rowsPerCodingRow = 8 * uint32_t(m_maxFactor);
    m_marks[m_rowsWritten / rowsPerCodingRow].AddRow(m_rowsWritten % rowsPerCodingRow, mask, width);
    ++m_rowsWritten;
}

void CJpegSelectiveEncoder::Compress(IZelStream* stream, std::vector<uint8_t>* output) {
    if (m_finished || m_rowsWritten != m_settings.height)
        throw EBadParam();
    // Set before any work, so a failed attempt spends the encoder too.
    m_finished = true;
    // The braces zero the job, so jpeg_destroy_compress finds no memory manager to free if
    // creation fails early. Living outside RunCompress's frame, its contents also stay defined
    // after the long jump.
    CCompressJob* job = new (std::nothrow) CCompressJob{};
    if (job == nullptr)
        ThrowOutOfMemory();
    job->settings = &m_settings;
    job->maxFactor = m_maxFactor;
    job->planes = m_planes;
    job->marks = m_marks.data();
    job->codingRows = uint32_t(m_marks.size());
    job->stream = stream;
    job->destination.output = output;
    const bool done = RunCompress(*job);
    // Both outcomes are copied out because the job is deleted before anything is thrown; it has to
    // outlive jpeg_destroy_compress, which works on the object inside it.
    const bool outOfMemory = job->destination.outOfMemory;
    const CJpegErrorManager error = job->error;
    jpeg_destroy_compress(&job->info);
    delete job;
    if (!done) {
        if (outOfMemory)
            ThrowOutOfMemory();
        UJpegCodec::ThrowFailure(error);
    }
}

std::vector<uint8_t> CJpegSelectiveEncoder::Finish() {
    std::vector<uint8_t> output;
    Compress(nullptr, &output);
    return output;
}

void CJpegSelectiveEncoder::FinishInto(IZelStream& stream) { Compress(&stream, nullptr); }
