/*
 * Supplies the GIF writer's instance and strings, and reads a GIF back one frame at a time.
 * CGifFrameReader keeps one decoder state for its whole life: the first ReadNextFrame call reads
 * the header, and each call then takes one descriptor and its rows, so frames come in file order
 * only. Once the trailer is met, later calls return false without reading the stream.
 */
#include "codecs/gif_codecs.h"

#include <algorithm>
#include <new>

#include "document/bitmap/image.h"
#include "document/database.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"

TRkPtr<CRkString> UImageCodecs::GifFilter() {
    static const TRkPtr<CRkString> filter = CRkString::FromLiteral(u"*.gif");
    return filter;
}

TRkPtr<IWriter> CGifWriter::Create() { return RkAdopt(new (std::nothrow) CGifWriter()); }

TRkPtr<CRkString> CGifWriter::GetFileFilter() const { return UImageCodecs::GifFilter(); }

TRkPtr<CRkString> CGifWriter::GetDisplayName() const { return URkResource::LoadString(nullptr, kDisplayNameId); }

// m_stream is declared before m_state, so it already holds the stream when the state is built on
// it.
CGifFrameReader::CGifFrameReader(TRkPtr<IRkInputStream> stream)
    : m_stream(std::move(stream)), m_state(new (std::nothrow) CGifDecodeState(*m_stream)) {}

TRkPtr<CGifFrameReader> CGifFrameReader::Create(TRkPtr<IRkInputStream> stream) {
    if (!stream)
        throw EBadParam();
    TRkPtr<CGifFrameReader> reader = RkAdopt(new (std::nothrow) CGifFrameReader(std::move(stream)));
    if (!reader->m_state)
        ThrowOutOfMemory();
    return reader;
}

bool CGifFrameReader::ReadNextFrame(CGifPreviewFrame& frame) {
    if (m_ended)
        return false;
    CGifDecodeState& state = *m_state;
    if (!m_headerRead) {
        UGifDecode::ReadHeader(state);
        m_headerRead = true;
    }
    try {
        UGifDecode::ReadImageDescriptor(state);
    } catch (const ENotMyType&) {
        // The decoder reports the trailer with the same exception as damage; only the error code
        // tells them apart.
        if (state.m_errorCode != UGifCodes::kNoMoreImages)
            throw;
        m_ended = true;
        return false;
    }
    frame.left = state.m_left;
    frame.top = state.m_top;
    frame.width = state.m_width;
    frame.height = state.m_height;
    frame.colours = UGifDecode::GetColourTable(state);
    frame.transparentIndex = UGifDecode::HasTransparency(state) ? int32_t(UGifDecode::GetTransparentIndex(state)) : -1;
    frame.delay = UGifDecode::GetDelay(state);
    frame.disposal = UGifDecode::GetDisposal(state);
    frame.indices.clear();
    // With no rows to read, nothing else would take the stream past this frame's data to the next
    // block.
    if (frame.width == 0 || frame.height == 0) {
        UGifDecode::SkipFrameData(state);
        return true;
    }
    // The decoder's limits bound the frame's area.
    try {
        frame.indices.resize(size_t(frame.width) * frame.height);
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
    for (uint32_t y = 0; y < frame.height; ++y) {
        // The row may lie in a buffer that the next ReadRow overwrites, so it is copied at once.
        const uint8_t* row = UGifDecode::ReadRow(state);
        std::copy(row, row + frame.width, frame.indices.begin() + std::ptrdiff_t(size_t(y) * frame.width));
    }
    return true;
}
