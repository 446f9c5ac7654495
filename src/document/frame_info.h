#pragma once

#include <cstdint>

#include "framework/core/interned_string.h"
#include "framework/core/object.h"

// The export settings of one animation frame. Immutable once made: to change
// a frame, a new record replaces the entry in its frame list, so records can
// be shared between lists, slots and documents.
class CDbFrameInfo final : public CRkObject {
public:
    static constexpr int32_t kDefaultDelay = 7;
    static constexpr int32_t kDefaultDisposal = 0;

    // Disposal comes before delay here, while the record keeps delay first.
    // The name gains a reference. Throws EOutOfMem.
    static TRkPtr<CDbFrameInfo> Create(int32_t disposal, int32_t delay, uint8_t included,
                                       TRkPtr<CRkString> name, uint8_t extraFlag);

    // The name with a reference added, or null.
    TRkPtr<CRkString> GetName() const { return m_name; }

    int32_t GetDelay() const { return m_delay; }
    int32_t GetDisposal() const { return m_disposal; }
    uint8_t GetIncluded() const { return m_included; }
    uint8_t GetExtraFlag() const { return m_extraFlag; }

private:
    CDbFrameInfo(int32_t disposal, int32_t delay, uint8_t included, TRkPtr<CRkString> name,
                 uint8_t extraFlag) noexcept;

    // How long the frame shows, in hundredths of a second.
    const int32_t m_delay;
    // What happens to the frame's pixels before the next one (GIF disposal).
    const int32_t m_disposal;
    // The frame takes part in the animation.
    const uint8_t m_included;
    const TRkPtr<CRkString> m_name;
    // Passed at creation (always 0 here); nothing reads it.
    const uint8_t m_extraFlag;
};
