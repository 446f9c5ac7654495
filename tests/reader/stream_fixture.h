#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "framework/streams/input_channel.h"
#include "reader/file_reader.h"
#include "support/object_stream_writer.h"

// How a test stream reaches the reader: as plain bytes, deflated and read
// back through the inflating channel as documents are, or plain bytes handed
// over a few at a time, so the reader's buffer never holds a whole item and
// every read takes the byte-wise way across refills.
enum class EStreamForm { kRaw, kDeflated, kTrickled };

inline const char* StreamFormName(const testing::TestParamInfo<EStreamForm>& info) {
    return info.param == EStreamForm::kRaw ? "Raw" : info.param == EStreamForm::kDeflated ? "Deflated" : "Trickled";
}

// Hands another channel's bytes over in reads of at most the next size of a
// repeating pattern (one byte at a time by default).
class CTrickleInputChannel final : public IInputChannel {
public:
    explicit CTrickleInputChannel(IInputChannel& source, std::vector<int32_t> sizes = {1})
        : m_source(source), m_sizes(std::move(sizes)) {}

    void Open() override {
        m_next = 0;
        m_source.Open();
    }
    int32_t Read(void* destination, int32_t n) override {
        const int32_t size = m_sizes[m_next++ % m_sizes.size()];
        return m_source.Read(destination, n < size ? n : size);
    }
    void Close() override { m_source.Close(); }

private:
    IInputChannel& m_source;
    std::vector<int32_t> m_sizes;
    size_t m_next = 0;
};

// A reader over one stream. Open() builds the channel chain and opens the
// object stream (which measures it, so a limit can fail there).
class CStreamUnderTest {
public:
    CStreamUnderTest(const CObjectStreamWriter::Bytes& stream, EStreamForm form, std::vector<int32_t> trickle = {1})
        : m_data(form == EStreamForm::kDeflated ? CObjectStreamWriter::Deflate(stream) : stream),
          m_memory(m_data.data(), m_data.size()),
          m_inflate(m_memory, CDbObjectStream::kInflateWindowSize),
          m_trickle(m_memory, std::move(trickle)),
          m_form(form),
          m_reader(m_memory) {}

    void Open(const CDbReadLimits& limits = {}) {
        m_reader.SetReadLimits(limits);
        IInputChannel& source = m_form == EStreamForm::kRaw        ? static_cast<IInputChannel&>(m_memory)
                                : m_form == EStreamForm::kDeflated ? static_cast<IInputChannel&>(m_inflate)
                                                                   : static_cast<IInputChannel&>(m_trickle);
        m_reader.OpenObjectStream(source, {}, 0x7FFFFCFF);
    }

    CDbFileReader& Reader() { return m_reader; }

private:
    CObjectStreamWriter::Bytes m_data;
    CMemInputChannel m_memory;
    CZlibInflateInputChannel m_inflate;
    CTrickleInputChannel m_trickle;
    EStreamForm m_form;
    CDbFileReader m_reader;
};
