#pragma once

#include <cstdint>

#include "framework/core/errors.h"
#include "framework/core/guid.h"
#include "framework/core/object.h"
#include "framework/files/result_codes.h"

// The host's interfaces, laid out like COM: every operation returns a 32-bit
// result code (0 for success) and none throws. TZelPtr counts through
// AddRef and Release.
class IZelUnknown {
public:
    // Stores the interface with a reference added, or null and
    // kResultNoInterface.
    virtual uint32_t QueryInterface(const RkGuid& id, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IZelUnknown() = default;
};

// 00000000-0000-0000-C000-000000000046, the COM IUnknown id.
inline constexpr RkGuid kIidZelUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// AC734D52-005D-042A-0000-080007160DC3.
inline constexpr RkGuid kIidZelStream = {0xAC734D52, 0x005D, 0x042A, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};

// Open modes.
constexpr uint32_t kZelOpenRead = 0;
constexpr uint32_t kZelOpenReadWrite = 1;
constexpr uint32_t kZelOpenWrite = 2;
// Access modes: 0 means not opened; 1 and 2 are accepted.
constexpr uint32_t kZelAccessNone = 0;
constexpr uint32_t kZelAccessStream = 2;

// A host byte stream. Positions, sizes and counts are unsigned 32-bit byte
// values; positions beyond the end are accepted. A count pointer may be
// null: a read then reports a short count as kResultEndOfData.
class IZelStream : public IZelUnknown {
public:
    virtual uint32_t Open(uint32_t openMode, uint32_t accessMode) = 0;
    virtual uint32_t Close() = 0;
    virtual uint32_t Read(void* destination, uint32_t n, uint32_t* count) = 0;
    // A read that leaves the position where it was.
    virtual uint32_t ReadAhead(void* destination, uint32_t n, uint32_t* count) = 0;
    virtual uint32_t Write(const void* source, uint32_t n, uint32_t* count) = 0;
    virtual uint32_t GetPosition(uint32_t* position) = 0;
    virtual uint32_t SetPosition(uint32_t position) = 0;
    virtual uint32_t GetEnd(uint32_t* end) = 0;
    virtual uint32_t Flush() = 0;
    virtual uint32_t GetModes(uint32_t* openMode, uint32_t* accessMode) = 0;

protected:
    ~IZelStream() = default;
};

bool IsSameGuid(const RkGuid& a, const RkGuid& b) noexcept;

// The base of the library's own host streams: a plain (non-atomic) reference
// count starting at 1, and the query of the two ids above. Release at 0
// destroys the stream. Creation functions hand out that first reference
// (TZelPtr::Adopt).
class CRkZelStreamBase : public IZelStream {
public:
    uint32_t QueryInterface(const RkGuid& id, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    uint32_t Close() override { return kResultOk; }
    uint32_t Flush() override { return kResultOk; }

    CRkZelStreamBase(const CRkZelStreamBase&) = delete;
    CRkZelStreamBase& operator=(const CRkZelStreamBase&) = delete;

protected:
    CRkZelStreamBase() noexcept = default;
    virtual ~CRkZelStreamBase() = default;

private:
    uint32_t m_refCount = 1;
};

// The operations every input-only stream shares: Open accepts open mode 0 only
// and rewinds; ReadAhead is a Read with the position restored; Write is not
// supported; the modes are 0 and 2.
class CRkZelInputStreamBase : public CRkZelStreamBase {
public:
    uint32_t Open(uint32_t openMode, uint32_t accessMode) override;
    uint32_t ReadAhead(void* destination, uint32_t n, uint32_t* count) override;
    uint32_t Write(const void* source, uint32_t n, uint32_t* count) override;
    uint32_t GetModes(uint32_t* openMode, uint32_t* accessMode) override;
};

// Hands a fresh stream's first reference to a TZelPtr; a null stream (failed
// allocation) throws EOutOfMem.
template <class T>
TZelPtr<T> ZelAdopt(T* fresh) {
    if (fresh == nullptr)
        ThrowOutOfMemory();
    return TZelPtr<T>::Adopt(fresh);
}

// Runs a body that may throw and turns what it throws into a result code: an
// EZelErr's own code, anything else kResultInternalError. Host-stream
// operations never let an exception out.
template <class Body>
uint32_t ZelGuard(Body&& body) noexcept {
    try {
        return body();
    } catch (const EZelErr& error) {
        return error.GetCode();
    } catch (...) {
        return kResultInternalError;
    }
}

// Stores one out value of an operation; a null out pointer is kResultBadParam.
inline uint32_t ZelStore(uint32_t* out, uint32_t value) noexcept {
    if (out == nullptr)
        return kResultBadParam;
    *out = value;
    return kResultOk;
}

// Stores the modes of GetModes; either pointer may be null.
inline uint32_t ZelStoreModes(uint32_t* openOut, uint32_t* accessOut, uint32_t openMode,
                              uint32_t accessMode) noexcept {
    if (openOut)
        *openOut = openMode;
    if (accessOut)
        *accessOut = accessMode;
    return kResultOk;
}
