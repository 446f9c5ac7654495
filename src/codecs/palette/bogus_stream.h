#pragma once

#include <cstdint>
#include <utility>

#include "framework/core/object.h"
#include "framework/streams/rk_stream.h"

// An output stream that stores nothing and counts: encoders write into it to
// learn how large a file would be. Every operation forwards to the held
// CBogusZelStream; host results other than 0 throw as for CRkOutputStream.
class CBogusStream final : public CRkObject, public IRkOutputStream {
public:
    // EOutOfMem when allocation fails.
    static TRkPtr<CBogusStream> Create();

    TZelPtr<IZelStream> GetStream() const override { return m_output->GetStream(); }
    void SetPosition(uint32_t position) override { m_output->SetPosition(position); }
    uint32_t GetPosition() const override { return m_output->GetPosition(); }
    uint32_t Write(const void* source, uint32_t n) override { return m_output->Write(source, n); }
    void Flush() override { m_output->Flush(); }
    uint32_t GetEnd() const override { return m_output->GetEnd(); }
    // The highest position a write reached.
    uint32_t GetSize() const { return m_output->GetEnd(); }

private:
    explicit CBogusStream(TRkPtr<CRkOutputStream> output) noexcept : m_output(std::move(output)) {}

    TRkPtr<CRkOutputStream> m_output;  // over a CBogusZelStream, never null
};
