#include "codecs/gif_codecs.h"

#include <new>

#include "document/bitmap/image.h"
#include "document/database.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"

namespace {

TRkPtr<CRkString> GifFilter() {
    static const TRkPtr<CRkString> filter = CRkString::FromLiteral(u"*.gif");
    return filter;
}

// Decoding and encoding wait for the GIF LZW codec.
[[noreturn]] void ThrowNotBuilt() { throw EInternalError(); }

}  // namespace

TRkPtr<IReader> CGifReader::Create() { return RkAdopt(new (std::nothrow) CGifReader()); }

TRkPtr<CRkString> CGifReader::GetFileFilter() const { return GifFilter(); }

TRkPtr<CRkString> CGifReader::GetDisplayName() const { return URkResource::LoadString(nullptr, kDisplayNameId); }

TRkPtr<CDbDatabase> CGifReader::ImportDocument(IRkInputStream&, uint32_t, uint32_t, uint32_t, CProgressIndicator*) {
    ThrowNotBuilt();
}

bool CGifReader::AcceptsExtension(const char16_t* fileName) const {
    return UImageCodecs::EndsWithNoCase(fileName, u".gif");
}

void CGifReader::QueryImageSize(const char16_t*, FPoint&, bool&, uint32_t, bool&) { ThrowNotBuilt(); }

TRkPtr<CDbImage> CGifReader::ReadImage(IRkInputStream&, const FRect&) { ThrowNotBuilt(); }

TRkPtr<CDbImage> CGifReader::ReadImageWithOptions(IRkInputStream&, CImageResolution*, CDbExportOptions*,
                                                  CProgressIndicator*) {
    ThrowNotBuilt();
}

TRkPtr<IWriter> CGifWriter::Create() { return RkAdopt(new (std::nothrow) CGifWriter()); }

TRkPtr<CRkString> CGifWriter::GetFileFilter() const { return GifFilter(); }

TRkPtr<CRkString> CGifWriter::GetDisplayName() const { return URkResource::LoadString(nullptr, kDisplayNameId); }

void CGifWriter::WriteDocument(CDbImage&, CDbDatabase*, CDbExportOptions&, IRkOutputStream&, CProgressIndicator*) {
    ThrowNotBuilt();
}
