#pragma once

#include <cstdint>
#include <vector>

#include "codecs/jpeg_quantise.h"

class IZelStream;

// What a JPEG is written with. Tables are in row-by-row (natural) order, as
// libjpeg keeps them; entries are forced into 1..255.
struct CJpegEncodeSettings {
    uint32_t width = 0;
    uint32_t height = 0;
    // Luminance 2 x 2 with chrominance 1 x 1; otherwise no subsampling.
    bool subsample = false;
    // libjpeg's smoothing factor, 0 (none) to 112.
    int32_t smoothing = 0;
    bool progressive = false;
    bool optimiseHuffman = false;
    // JFIF density in dots per inch.
    uint16_t xDensity = 72;
    uint16_t yDensity = 72;
    uint32_t luminanceTable[UJpegQuantise::kBlockSize] = {};
    uint32_t chrominanceTable[UJpegQuantise::kBlockSize] = {};
    // Selective quality: unmarked blocks are coarsened by the multiplier
    // (1..128), the fraction (0..64) of their highest positions by one more.
    // The defaults leave every block at the tables' quality.
    int32_t multiplier = 1;
    int32_t fraction = 0;
};

// A baseline or progressive YCbCr JPEG written through libjpeg's public
// coefficient interface: the colour conversion, downsampling (with libjpeg's
// smoothing), forward DCT and the quarter-step selective quantiser are our
// own, so a standard libjpeg writes files that any decoder reads at the
// coarser precision of unmarked blocks. Rows are kept until Finish, which
// codes the whole image.
class CJpegSelectiveEncoder {
public:
    // Throws EBadParam for an empty or oversized image (sides up to 65500)
    // or settings out of range, EOutOfMem when the planes cannot be held.
    explicit CJpegSelectiveEncoder(const CJpegEncodeSettings& settings);

    // The next pixel row: width RGB triples, and width mask bytes (non-zero
    // keeps a block at full quality) or null. Past the last row throws
    // EBadParam.
    void WriteScanline(const uint8_t* rgb, const uint8_t* mask);
    // The file. Throws EBadParam before the last row, ENotMyType when libjpeg
    // fails, EOutOfMem when memory runs out. The encoder is spent after it.
    std::vector<uint8_t> Finish();
    // As Finish, the file written to the stream through 4096-byte buffers; a
    // failed write throws EZelErr with the stream's status. The stream is
    // flushed at the end.
    void FinishInto(IZelStream& stream);

private:
    void Compress(IZelStream* stream, std::vector<uint8_t>* output);

    CJpegEncodeSettings m_settings;
    int m_maxFactor;
    uint32_t m_rowsWritten = 0;
    bool m_finished = false;
    // Full-resolution Y, Cb and Cr planes of the rows written.
    std::vector<uint8_t> m_planes[3];
    std::vector<UJpegQuantise::CCodingRowMarks> m_marks;
};
