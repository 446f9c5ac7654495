#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "framework/streams/input_channel.h"
#include "reader/file_reader.h"
#include "support/object_stream_writer.h"

// How a test stream reaches the reader: as plain bytes, or deflated and read
// back through the inflating channel as documents are.
enum class EStreamForm { kRaw, kDeflated };

inline const char* StreamFormName(const testing::TestParamInfo<EStreamForm>& info) {
    return info.param == EStreamForm::kRaw ? "Raw" : "Deflated";
}

// A reader over one stream. Open() builds the channel chain and opens the
// object stream (which measures it, so a limit can fail there).
class CStreamUnderTest {
public:
    CStreamUnderTest(const CObjectStreamWriter::Bytes& stream, EStreamForm form)
        : m_data(form == EStreamForm::kRaw ? stream : CObjectStreamWriter::Deflate(stream)),
          m_memory(m_data.data(), m_data.size()),
          m_inflate(m_memory),
          m_form(form),
          m_reader(m_memory) {}

    void Open(const CDbReadLimits& limits = {}) {
        m_reader.SetReadLimits(limits);
        IInputChannel& source = m_form == EStreamForm::kRaw ? static_cast<IInputChannel&>(m_memory)
                                                             : static_cast<IInputChannel&>(m_inflate);
        m_reader.OpenObjectStream(source, {}, 0x7FFFFCFF);
    }

    CDbFileReader& Reader() { return m_reader; }

private:
    CObjectStreamWriter::Bytes m_data;
    CMemInputChannel m_memory;
    CZlibInflateInputChannel m_inflate;
    EStreamForm m_form;
    CDbFileReader m_reader;
};
