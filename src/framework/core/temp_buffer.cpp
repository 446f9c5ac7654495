#include "framework/core/temp_buffer.h"

#include <cstdlib>
#include <cstring>

#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/core/text_conv.h"

// Nothing ever seeds a pool of 64 KB blocks, so requests above the inline
// area go straight to the heap.

void CTempBuffer::Allocate(int64_t size) {
    Free();
    if (size < 0)
        ThrowOutOfMemory();
    if (size <= kInlineSize) {
        m_data = m_inline;
        return;
    }
    if (uint64_t(size) >= SIZE_MAX / 2)
        ThrowOutOfMemory();
    m_data = std::malloc(size_t(size));
    if (m_data == nullptr)
        ThrowOutOfMemory();
}

void CTempBuffer::Free() noexcept {
    if (m_data != nullptr && m_data != m_inline)
        std::free(m_data);
    m_data = nullptr;
    m_fromPool = false;
}

namespace {

constexpr int kMaxAttempts = 1000;
constexpr int64_t kGrowStep = 512;

// Narrow and UTF-8 output of a text: a unit needs at most three bytes (a CR
// two), so the first capacity suffices; the growth loop is a safety net.
template <class Convert>
void ConvertGrowing(CTempBuffer& out, int32_t unitCount, Convert convert) {
    int64_t capacity = 3 * int64_t(unitCount) + 42;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt, capacity += kGrowStep) {
        if (capacity > int64_t(INT32_MAX))
            break;
        out.Allocate(capacity);
        int32_t bytes = 0;
        if (convert(out.Bytes(), int32_t(capacity - 1), &bytes)) {
            out.Bytes()[bytes] = 0;
            return;
        }
    }
    out.Free();
    throw EInternalError();
}

void SetEmptyText(CTempBuffer& out, size_t terminatorBytes) {
    out.Allocate(int64_t(terminatorBytes));
    std::memset(out.Data(), 0, terminatorBytes);
}

void ConvertToUtf8(CTempBuffer& out, const char16_t* units, int32_t unitCount) {
    if (units == nullptr || unitCount == 0) {
        SetEmptyText(out, 1);
        return;
    }
    ConvertGrowing(out, unitCount, [&](char* bytes, int32_t capacity, int32_t* written) {
        *written = UTextConv::WideToUtf8(bytes, capacity, unitCount, units);
        return *written > 0;
    });
}

}  // namespace

void CTempBuffer::FromStringNarrow(CTempBuffer& out, const CRkString* text) {
    if (text == nullptr || text->GetLength() == 0) {
        SetEmptyText(out, 1);
        return;
    }
    ConvertGrowing(out, text->GetLength(), [&](char* bytes, int32_t capacity, int32_t* written) {
        int32_t unitsUsed = 0;
        // A conversion that kept only a head of the text is a failure here:
        // the caller wants the whole text.
        return UTextConv::WideToMultiByte(text->GetText(), text->GetLength(), &unitsUsed, bytes, capacity, written,
                                          UTextConv::kDefaultCharset) &&
               unitsUsed == text->GetLength();
    });
}

void CTempBuffer::FromStringUtf8(CTempBuffer& out, const CRkString* text) {
    ConvertToUtf8(out, text ? text->GetText() : nullptr, text ? text->GetLength() : 0);
}

void CTempBuffer::FromWideUtf8(CTempBuffer& out, const char16_t* text) {
    const size_t length = UString::WideLength(text);
    if (length >= size_t(INT32_MAX) / 4)
        throw EInternalError();
    ConvertToUtf8(out, text, int32_t(length));
}

void CTempBuffer::FromStringWide(CTempBuffer& out, const CRkString* text) {
    const int32_t length = text ? text->GetLength() : 0;
    out.Allocate(2 * int64_t(length) + 2);
    if (length > 0)
        std::memcpy(out.Data(), text->GetText(), size_t(length) * sizeof(char16_t));
    static_cast<char16_t*>(out.Data())[length] = 0;
}
