/*
 * Gives the exception classes their codes and messages and raises two of them; narrow texts become
 * library strings before the base class stores them.
 */
#include "framework/core/errors.h"

#include "framework/core/interned_string.h"
#include "platform/last_error.h"

EZelErr::EZelErr(uint32_t code) noexcept : m_code(code) {}

EZelErr::EZelErr(uint32_t code, TRkPtr<CRkString> message) noexcept
    : m_code(code), m_message(std::move(message)) {}

EZelErr::EZelErr(const EZelErr& other) noexcept = default;

EZelErr& EZelErr::operator=(const EZelErr& other) noexcept = default;

EZelErr::~EZelErr() = default;

TRkPtr<CRkString> EZelErr::GetInfo() const noexcept { return m_message; }

// Converting the message can itself throw, for example ECharConversionFailed, and that exception
// then reaches the caller instead of this one.
EBadParam::EBadParam(const char* narrowMessage) : EZelErr(kCode, CRkString::FromNarrow(narrowMessage)) {}

EDatabaseError::EDatabaseError(const char* narrowMessage)
    : EZelErr(kCode, CRkString::FromNarrow(narrowMessage)) {}

ELastError::ELastError() noexcept : EZelErr(platform::GetLastError()) {}

void ThrowOutOfMemory() { throw EOutOfMem(); }

void ThrowIfError(uint32_t code) {
    if (code != 0)
        throw EZelErr(code);
}
