/*
 * Supplies the reference counting and interface query behind the host streams, and builds the
 * input-only operations on the derived stream's own Read, GetPosition and SetPosition.
 */
#include "framework/files/zel_stream.h"

#include <cstring>

bool IsSameGuid(const RkGuid& a, const RkGuid& b) noexcept {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

uint32_t CRkZelStreamBase::QueryInterface(const RkGuid& id, void** out) {
    if (out == nullptr)
        return kResultBadParam;
    // One pointer serves both ids, because IZelStream derives singly from IZelUnknown.
    if (IsSameGuid(id, kIidZelUnknown) || IsSameGuid(id, kIidZelStream)) {
        AddRef();
        *out = static_cast<IZelStream*>(this);
        return kResultOk;
    }
    *out = nullptr;
    return kResultNoInterface;
}

uint32_t CRkZelStreamBase::AddRef() { return ++m_refCount; }

uint32_t CRkZelStreamBase::Release() {
    // Copied to a local first, since m_refCount no longer exists after delete this.
    const uint32_t count = --m_refCount;
    if (count == 0)
        delete this;
    return count;
}

uint32_t CRkZelInputStreamBase::Open(uint32_t openMode, uint32_t /*accessMode*/) {
    if (openMode != kZelOpenRead)
        return kResultNotSupported;
    SetPosition(0);
    return kResultOk;
}

uint32_t CRkZelInputStreamBase::ReadAhead(void* destination, uint32_t n, uint32_t* count) {
    if (count)
        *count = 0;
    uint32_t saved = 0;
    if (const uint32_t result = GetPosition(&saved))
        return result;
    // The position goes back whatever Read returns. The result is that of SetPosition, so a short
    // read shows only in count.
    Read(destination, n, count);
    return SetPosition(saved);
}

uint32_t CRkZelInputStreamBase::Write(const void* /*source*/, uint32_t /*n*/, uint32_t* count) {
    if (count)
        *count = 0;
    return kResultNotSupported;
}

uint32_t CRkZelInputStreamBase::GetModes(uint32_t* openMode, uint32_t* accessMode) {
    return ZelStoreModes(openMode, accessMode, kZelOpenRead, kZelAccessStream);
}
