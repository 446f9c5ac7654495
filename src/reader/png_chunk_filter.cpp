/*
 * Serves a PNG as a byte stream with the private chunks cut out. Read drains three counts in file
 * order: signature bytes, bytes of the saved chunk header, then data and CRC bytes. When all three
 * are zero it calls NextVisibleChunk, which deals with private chunks on the spot and refills the
 * last two. ReadToEnd continues from that same state once the signature has been read. All input
 * passes through Take or Discard, which keep the delivered total.
 */
#include "reader/png_chunk_filter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "framework/core/errors.h"

namespace {

constexpr uint32_t kPngChunkEnd = MakePngChunkType("IEND");
constexpr uint32_t kPngChunkImageData = MakePngChunkType("IDAT");
constexpr uint32_t kPngChunkText = MakePngChunkType("tEXt");
constexpr uint32_t kPngChunkCompressedText = MakePngChunkType("zTXt");
constexpr uint32_t kPngChunkInternationalText = MakePngChunkType("iTXt");
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;
// Private chunk data arrives in steps of this many bytes at most.
constexpr size_t kReadStep = 1 << 20;

}  // namespace

bool IsPrivatePngChunk(uint32_t type) noexcept {
    return type == kPngChunkHeader || type == kPngChunkTile || type == kPngChunkStream ||
           type == kPngChunkTopStream;
}

void CPngChunkFilter::Take(uint8_t* destination, size_t n) {
    while (n > 0) {
        // The channel counts in int32_t, so larger requests are split into rounds of at most 2^30
        // bytes.
        const int32_t step = int32_t(std::min<size_t>(n, 1 << 30));
        const int32_t got = m_input.Read(destination, step);
        if (got < 0 || got > step)
            throw EInternalError();
        // Counted before the short-read test, so that a 5-byte file leaves 5 here and throws
        // ENotMyType, while one cut at byte 20 throws EDatabaseError.
        m_delivered += uint64_t(got);
        if (got < step) {
            if (m_delivered < 8)
                throw ENotMyType();
            throw EDatabaseError("The file ends before its last chunk.");
        }
        destination += got;
        n -= size_t(got);
    }
}

void CPngChunkFilter::Discard(uint64_t n) {
    while (n > 0) {
        const int32_t step = int32_t(std::min<uint64_t>(n, 1 << 30));
        const int32_t got = m_input.Skip(step);
        if (got < 0 || got > step)
            throw EInternalError();
        m_delivered += uint64_t(got);
        if (got < step)
            throw EDatabaseError("The file ends before its last chunk.");
        n -= uint64_t(got);
    }
}

void CPngChunkFilter::ReadPrivateChunk(uint32_t type, uint32_t length) {
    // Checked before the handler is asked, so a bad length fails even for a chunk it would skip.
    if (length > kMaxChunkLength)
        throw ENotMyType();
    if (!m_handler.WantsChunk(type)) {
        Discard(uint64_t(length) + 4);
        return;
    }
    std::vector<uint8_t> data;
    if (!ReadChunkData(length, data))
        throw ENotMyType();
    m_handler.HandleChunk(type, data);
}

bool CPngChunkFilter::ReadChunkData(uint32_t length, std::vector<uint8_t>& data) {
    // A PNG CRC covers the type and the data but not the length, so it starts from the last four
    // bytes of m_header, which must still hold this chunk's header.
    uint32_t crc = uint32_t(crc32(0, m_header + 4, 4));
    for (size_t done = 0; done < length;) {
        const size_t step = std::min<size_t>(length - done, kReadStep);
        // Charged before the buffer grows: 2,500,000 bytes are charged as 1,048,576 twice and then
        // 402,848.
        m_budget.Charge(step);
        data.resize(done + step);
        Take(data.data() + done, step);
        crc = uint32_t(crc32(crc, data.data() + done, uInt(step)));
        done += step;
    }
    uint8_t stored[4];
    Take(stored, 4);
    return ReadPngU32(stored) == crc;
}

bool CPngChunkFilter::NextVisibleChunk(bool stopAtEnd) {
    for (;;) {
        Take(m_header, 8);
        const uint32_t length = ReadPngU32(m_header);
        const uint32_t type = ReadPngU32(m_header + 4);
        if (IsPrivatePngChunk(type)) {
            ReadPrivateChunk(type, length);
            continue;
        }
        if (type != kPngChunkImageData && length > kMaxStandardPngChunkBytes)
            throw ENotMyType();
        // Set once the header is read, while the CRC of IEND is still to come.
        if (type == kPngChunkEnd)
            m_sawEnd = true;
        if (stopAtEnd && type == kPngChunkEnd) {
            Discard(uint64_t(length) + 4);
            return false;
        }
        m_headerLeft = 8;
        // Widened first because image data has no length cap here: 0xFFFFFFFF + 4 would wrap to 3
        // in 32 bits.
        m_chunkLeft = uint64_t(length) + 4;
        return true;
    }
}

void CPngChunkFilter::Read(uint8_t* destination, size_t n) {
    while (n > 0) {
        if (m_signatureLeft > 0) {
            const size_t step = std::min<size_t>(n, m_signatureLeft);
            Take(destination, step);
            m_signatureLeft -= uint32_t(step);
            destination += step;
            n -= step;
        } else if (m_headerLeft > 0) {
            const size_t step = std::min<size_t>(n, m_headerLeft);
            // With 3 header bytes left, copying resumes at offset 5.
            std::memcpy(destination, m_header + (8 - m_headerLeft), step);
            m_headerLeft -= uint32_t(step);
            destination += step;
            n -= step;
        } else if (m_chunkLeft > 0) {
            const size_t step = size_t(std::min<uint64_t>(n, m_chunkLeft));
            Take(destination, step);
            m_chunkLeft -= step;
            destination += step;
            n -= step;
        } else {
            // libpng reads past IEND only on a broken file; give it what
            // follows as it stands.
            NextVisibleChunk(false);
        }
    }
}

void CPngChunkFilter::ReadToEnd() {
    if (m_signatureLeft > 0)
        throw EInternalError();
    m_headerLeft = 0;
    Discard(m_chunkLeft);
    m_chunkLeft = 0;
    // The chunk just discarded was IEND, so no further header is expected.
    if (m_sawEnd)
        return;
    while (NextVisibleChunk(true)) {
        const uint32_t length = ReadPngU32(m_header);
        const uint32_t type = ReadPngU32(m_header + 4);
        // Only image data can get here with such a length; NextVisibleChunk has already refused
        // other large chunks.
        if (length > kMaxChunkLength)
            throw ENotMyType();
        m_headerLeft = 0;
        if (type == kPngChunkText || type == kPngChunkCompressedText || type == kPngChunkInternationalText) {
            std::vector<uint8_t> data;
            if (ReadChunkData(length, data))
                m_handler.HandleLateText(type, data);
            // ReadChunkData has consumed the data and the CRC, so the count is cleared without a
            // Discard, which would swallow the chunks that follow.
            m_chunkLeft = 0;
            continue;
        }
        Discard(m_chunkLeft);
        m_chunkLeft = 0;
    }
}
