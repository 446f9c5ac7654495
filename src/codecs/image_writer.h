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
// implement it; the engine hands them out by format id (GIF 0, JPEG 1). The
// operations with a body are the defaults every writer keeps; nothing in the
// library calls IsEnabled, the flag queries, GetMaxValue or the hook pair,
// which exist for hosts of the interface.
class IWriter : public virtual IRkObject {
public:
    virtual uint16_t GetFormatId() const = 0;
    // Four-character codes, the first character in the high byte.
    virtual uint32_t GetCreatorCode() const = 0;
    virtual uint32_t GetTypeCode() const = 0;
    virtual uint32_t GetFileTypeCode() const = 0;
    // The filter of a save dialog ("*.gif"), one interned string per class.
    virtual TRkPtr<CRkString> GetFileFilter() const = 0;
    // Loaded from the current resource module on every call.
    virtual TRkPtr<CRkString> GetDisplayName() const = 0;
    virtual void ReservedHook(uint32_t a, uint32_t b, uint32_t c) = 0;
    // Writes the image (the document's export rendering) to the stream with
    // the options; the document may be null.
    virtual void WriteDocument(CDbImage& image, CDbDatabase* document, CDbExportOptions& options,
                               IRkOutputStream& stream, CProgressIndicator* progress) = 0;
    virtual bool IsEnabled() const = 0;
    virtual bool QueryFlagA(uint32_t /*unused*/) const { return true; }
    virtual bool QueryFlagB() const { return false; }
    virtual bool QueryFlagC() const { return false; }
    virtual bool QueryFlagD(uint32_t /*unused*/) const { return true; }
    virtual int32_t GetMaxValue() const { return 0x7FFFFFFF; }
    // Calls this object's ReservedHook with the same arguments.
    virtual void CallReservedHook(uint32_t a, uint32_t b, uint32_t c) { ReservedHook(a, b, c); }
};
