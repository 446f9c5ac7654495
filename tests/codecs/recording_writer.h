#pragma once

#include <new>
#include <vector>

#include "codecs/export_writer.h"
#include "codecs/image_writer.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/streams/rk_stream.h"

// A writer that records its writes: each one puts `bytes` bytes into the
// stream (failing with `failure` when that is not 0) and notes the stream's
// end.
class CFakeWriter final : public CRkObject, public IWriter {
public:
    static TRkPtr<CFakeWriter> Create(uint16_t id) { return RkAdopt(new (std::nothrow) CFakeWriter(id)); }
    uint16_t GetFormatId() const override { return m_id; }
    uint32_t GetCreatorCode() const override { return 0; }
    uint32_t GetTypeCode() const override { return 0; }
    uint32_t GetFileTypeCode() const override { return 0; }
    TRkPtr<CRkString> GetFileFilter() const override { return CRkString::GetEmpty(); }
    TRkPtr<CRkString> GetDisplayName() const override { return CRkString::GetEmpty(); }
    void ReservedHook(uint32_t a, uint32_t b, uint32_t c) override { hooked = a + b + c; }
    void WriteDocument(CDbImage&, CDbDatabase*, CDbExportOptions&, IRkOutputStream& stream,
                       CProgressIndicator*) override {
        ++writes;
        const std::vector<uint8_t> block(bytes, 0x5A);
        if (!block.empty())
            stream.Write(block.data(), uint32_t(block.size()));
        if (failure != 0)
            throw EZelErr(failure);
    }
    bool IsEnabled() const override { return true; }
    uint32_t hooked = 0;
    int writes = 0;
    size_t bytes = 0;
    uint32_t failure = 0;

private:
    explicit CFakeWriter(uint16_t id) : m_id(id) {}
    uint16_t m_id;
};

// Answers the GIF and JPEG writers and records every id asked for.
class CRecordingLookup final : public IWriterLookup {
public:
    TRkPtr<IWriter> GetWriter(uint16_t formatId) override {
        asked.push_back(formatId);
        if (formatId == 0)
            return gif;
        if (formatId == 1)
            return jpeg;
        return nullptr;
    }
    TRkPtr<IWriter> gif = CFakeWriter::Create(0);
    TRkPtr<IWriter> jpeg = CFakeWriter::Create(1);
    std::vector<uint16_t> asked;
};

// Installs a lookup for one test and puts the earlier one back after it.
class CLookupScope {
public:
    explicit CLookupScope(IWriterLookup* lookup) : m_previous(UExportColor::SetWriterLookup(lookup)) {}
    ~CLookupScope() { UExportColor::SetWriterLookup(m_previous); }

private:
    IWriterLookup* m_previous;
};
