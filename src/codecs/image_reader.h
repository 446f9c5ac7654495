#pragma once

#include <cstdint>
#include <string_view>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CDbDatabase;
class CDbExportOptions;
class CDbImage;
class CProgressIndicator;
class CRkString;
class IRkInputStream;

// The resolution a reader found in a file: dots per inch and a zero word.
struct CImageResolution {
    float dotsPerInch = 0.0f;
    uint32_t reserved = 0;
};

// What every image file format offers for opening. The GIF and JPEG readers
// implement it; the engine hands them out by format id (GIF 0, JPEG 1). The
// operations with a body here are the defaults a reader keeps unless it has
// something format-specific to say; they answer "nothing" (no image, not
// readable, false).
class IReader : public virtual IRkObject {
public:
    virtual uint16_t GetFormatId() const = 0;
    // The filter of an open dialog ("*.gif"), one interned string per class.
    virtual TRkPtr<CRkString> GetFileFilter() const = 0;
    // Loaded from the current resource module on every call.
    virtual TRkPtr<CRkString> GetDisplayName() const = 0;
    // Four-character code, the first character in the high byte.
    virtual uint32_t GetTypeCode() const = 0;
    // The file in the stream as a new document, or null when it is not of
    // this format. The three words are not read by either reader.
    virtual TRkPtr<CDbDatabase> ImportDocument(IRkInputStream& stream, uint32_t, uint32_t, uint32_t,
                                               CProgressIndicator* progress) = 0;
    // ImportDocument with the stream held for the length of the call. A null
    // stream throws EBadParam.
    virtual TRkPtr<CDbDatabase> ImportDocumentHeld(IRkInputStream* stream, uint32_t a, uint32_t b, uint32_t c,
                                                   CProgressIndicator* progress);
    // Whether the name ends in one of the format's extensions, case-blind
    // (each UTF-16 unit lowered). Null or shorter names never match.
    virtual bool AcceptsExtension(const char16_t* fileName) const = 0;
    virtual bool AcceptsTypeCode(uint32_t code) const = 0;
    // True when the code is this reader's type code.
    virtual bool MatchesTypeCode(uint32_t code) const;
    // The image of the file no larger than the box: read whole, then scaled
    // down by H / h when h >= w, else by W / w, when it is larger than the
    // box and that scale is below 1 (so an image tall against a wide box can
    // stay wider than the box). Null when the reader reads no images or the
    // file gives none; failures opening the file propagate. A box with a
    // side below 1 that the image does not fit throws EBadParam.
    virtual TRkPtr<CDbImage> ReadImageTransformed(const char16_t* path, int32_t maxWidth, int32_t maxHeight);
    // Base: leaves the size alone and both flags false.
    virtual void QueryImageSize(const char16_t* path, FPoint& size, bool& readable, uint32_t, bool& secondFlag);
    // Base: null.
    virtual TRkPtr<CDbImage> ReadImage(IRkInputStream& stream, const FRect& bounds);
    // Base: false.
    virtual bool CanReadImages() const;
    virtual bool IsEnabled() const;
    // Base: null. resolution and options (either may be null) receive what
    // the file says.
    virtual TRkPtr<CDbImage> ReadImageWithOptions(IRkInputStream& stream, CImageResolution* resolution,
                                                  CDbExportOptions* options, CProgressIndicator* progress);
};

namespace UImageCodecs {

// Format ids the engine registers the codecs under.
constexpr uint16_t kGifFormatId = 0;
constexpr uint16_t kJpegFormatId = 1;

// Four-character codes: "GIFf", "JPEG" and the creator of every written file,
// "VEKY".
constexpr uint32_t kGifTypeCode = 0x47494666;
constexpr uint32_t kJpegTypeCode = 0x4A504547;
constexpr uint32_t kCreatorCode = 0x56454B59;

// Whether name ends in suffix, each UTF-16 unit lowered (ASCII and Latin-1
// letters). Null or shorter names never match.
bool EndsWithNoCase(const char16_t* name, std::u16string_view suffix) noexcept;

// The format id of a file opened with a type code: "GIFf" gives GIF, "JPEG"
// gives JPEG, anything else kUnknownFormat. The file itself is not looked at.
// Installed as the stream factory's detector when the engine starts.
uint16_t DetectFormat(const char16_t* path, uint32_t typeCode);

}  // namespace UImageCodecs
