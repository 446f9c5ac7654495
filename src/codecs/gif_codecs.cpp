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

namespace {

// Writing waits for the palettised image.
[[noreturn]] void ThrowNotBuilt() { throw EInternalError(); }

}  // namespace

TRkPtr<IWriter> CGifWriter::Create() { return RkAdopt(new (std::nothrow) CGifWriter()); }

TRkPtr<CRkString> CGifWriter::GetFileFilter() const { return UImageCodecs::GifFilter(); }

TRkPtr<CRkString> CGifWriter::GetDisplayName() const { return URkResource::LoadString(nullptr, kDisplayNameId); }

void CGifWriter::WriteDocument(CDbImage&, CDbDatabase*, CDbExportOptions&, IRkOutputStream&, CProgressIndicator*) {
    ThrowNotBuilt();
}
