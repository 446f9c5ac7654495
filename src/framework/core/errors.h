#pragma once

#include <cstdint>

#include "framework/core/object.h"

// The exception family. Every failure inside the library is one of these,
// thrown by value and caught either as its own class or as EZelErr. The
// classes carry only their result code and, for EBadParam with a text, a
// message.

class EZelErr {
public:
    explicit EZelErr(uint32_t code) noexcept;
    EZelErr(uint32_t code, TRkPtr<CRkString> message) noexcept;
    EZelErr(const EZelErr& other) noexcept;
    EZelErr& operator=(const EZelErr& other) noexcept;
    ~EZelErr();

    uint32_t GetCode() const noexcept { return m_code; }
    // The message with a reference added, or null.
    TRkPtr<CRkString> GetInfo() const noexcept;

private:
    uint32_t m_code;
    TRkPtr<CRkString> m_message;
};

#define LARKSPIRE_DECLARE_ERROR(Name, Code)                  \
    class Name : public EZelErr {                            \
    public:                                                  \
        static constexpr uint32_t kCode = Code;              \
        Name() noexcept : EZelErr(kCode) {}                  \
    };

class EBadParam : public EZelErr {
public:
    static constexpr uint32_t kCode = 0x80040001;
    EBadParam() noexcept : EZelErr(kCode) {}
    // Stores the narrow text (system encoding) as the message.
    explicit EBadParam(const char* narrowMessage);
};

LARKSPIRE_DECLARE_ERROR(EOutOfMem, 0x80040002)
LARKSPIRE_DECLARE_ERROR(EInternalError, 0x80040014)
LARKSPIRE_DECLARE_ERROR(EArrayIndexOutOfBounds, 0x80041410)

// Malformed or over-limit stored data. Syntax faults carry no message; a
// reading limit that was passed says which.
class EDatabaseError : public EZelErr {
public:
    static constexpr uint32_t kCode = 0x80041412;
    EDatabaseError() noexcept : EZelErr(kCode) {}
    explicit EDatabaseError(const char* narrowMessage);
};

LARKSPIRE_DECLARE_ERROR(ENoSuchElement, 0x80041414)
LARKSPIRE_DECLARE_ERROR(EResourceNotFound, 0x80041415)
LARKSPIRE_DECLARE_ERROR(ENotMyType, 0x80041419)
LARKSPIRE_DECLARE_ERROR(ECharConversionFailed, 0x80041424)
LARKSPIRE_DECLARE_ERROR(EUserInterrupted, 0x80041425)
LARKSPIRE_DECLARE_ERROR(EBadParamType, 0x80041429)
LARKSPIRE_DECLARE_ERROR(EOutOfBounds, 0x80041431)
LARKSPIRE_DECLARE_ERROR(EUserCanceled, 0x80045208)

#undef LARKSPIRE_DECLARE_ERROR

// A failed platform call: carries the Win32 error number of the thread's last
// error at construction, or the number given.
class ELastError : public EZelErr {
public:
    ELastError() noexcept;
    explicit ELastError(uint32_t win32Error) noexcept : EZelErr(win32Error) {}
};

// A full disk. Writers catch it beside EOutOfMem and throw it on; nothing in
// the library raises it.
class EDiskFull : public EZelErr {
public:
    EDiskFull() = delete;
};

// Every throw goes through these, so one breakpoint sees them all.
[[noreturn]] void ThrowOutOfMemory();
// Returns for 0; otherwise throws a plain EZelErr with the code.
void ThrowIfError(uint32_t code);
