#include "codecs/jpeg_codecs.h"

#include <new>

#include "document/bitmap/image.h"
#include "document/database.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"

namespace {

// Reading and writing files wait for the quality tables and the stream
// source and destination.
[[noreturn]] void ThrowNotBuilt() { throw EInternalError(); }

}  // namespace

TRkPtr<IReader> CJpegReader::Create() { return RkAdopt(new (std::nothrow) CJpegReader()); }

TRkPtr<CRkString> CJpegReader::GetFileFilter() const {
    static const TRkPtr<CRkString> filter = CRkString::FromLiteral(u"*.jpg;*.jpe;*.jpeg");
    return filter;
}

TRkPtr<CRkString> CJpegReader::GetDisplayName() const { return URkResource::LoadString(nullptr, kDisplayNameId); }

TRkPtr<CDbDatabase> CJpegReader::ImportDocument(IRkInputStream&, uint32_t, uint32_t, uint32_t,
                                                CProgressIndicator*) {
    ThrowNotBuilt();
}

bool CJpegReader::AcceptsExtension(const char16_t* fileName) const {
    return UImageCodecs::EndsWithNoCase(fileName, u".jpg") || UImageCodecs::EndsWithNoCase(fileName, u".jpe") ||
           UImageCodecs::EndsWithNoCase(fileName, u".jpeg");
}

TRkPtr<CDbImage> CJpegReader::ReadImage(IRkInputStream&, const FRect&) { ThrowNotBuilt(); }

TRkPtr<CDbImage> CJpegReader::ReadImageWithOptions(IRkInputStream&, CImageResolution*, CDbExportOptions*,
                                                   CProgressIndicator*) {
    ThrowNotBuilt();
}

TRkPtr<IWriter> CJpegWriter::Create() { return RkAdopt(new (std::nothrow) CJpegWriter()); }

TRkPtr<CRkString> CJpegWriter::GetFileFilter() const {
    static const TRkPtr<CRkString> filter = CRkString::FromLiteral(u"*.jpg");
    return filter;
}

TRkPtr<CRkString> CJpegWriter::GetDisplayName() const { return URkResource::LoadString(nullptr, kDisplayNameId); }

void CJpegWriter::WriteDocument(CDbImage&, CDbDatabase*, CDbExportOptions&, IRkOutputStream&, CProgressIndicator*) {
    ThrowNotBuilt();
}
