#pragma once

#include <cstdint>

#include "framework/core/object.h"

class CDbDatabase;
class CDbExportOptions;
class CDbImage;
class CProgressIndicator;
class CRkString;
class IRkOutputStream;

// What every image file format offers for saving. The GIF and JPEG writers
// implement it; the engine hands them out by format id (GIF 0, JPEG 1).
class IWriter : public virtual IRkObject {
public:
    virtual uint16_t GetFormatId() const = 0;
    // Four-character codes, the first character in the high byte.
    virtual uint32_t GetCreatorCode() const = 0;
    virtual uint32_t GetTypeCode() const = 0;
    virtual uint32_t GetFileTypeCode() const = 0;
    virtual TRkPtr<CRkString> GetFileFilter() const = 0;
    virtual TRkPtr<CRkString> GetDisplayName() const = 0;
    virtual void ReservedHook(uint32_t a, uint32_t b, uint32_t c) = 0;
    // Writes the image (the document's export rendering) to the stream with
    // the options.
    virtual void WriteDocument(CDbImage& image, CDbDatabase& document, CDbExportOptions& options,
                               IRkOutputStream& stream, CProgressIndicator* progress) = 0;
    virtual bool IsEnabled() const = 0;
    virtual bool QueryFlagA(uint32_t /*unused*/) const { return true; }
    virtual bool QueryFlagB() const { return false; }
    virtual bool QueryFlagC() const { return false; }
    virtual bool QueryFlagD(uint32_t /*unused*/) const { return true; }
    virtual int32_t GetMaxValue() const { return 0x7FFFFFFF; }
    void CallReservedHook(uint32_t a, uint32_t b, uint32_t c) { ReservedHook(a, b, c); }
};
