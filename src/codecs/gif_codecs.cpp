#include "codecs/gif_codecs.h"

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
