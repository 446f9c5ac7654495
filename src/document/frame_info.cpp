/*
 * Builds immutable frame records on the heap.
 */
#include "document/frame_info.h"

#include <new>
#include <utility>

// Disposal and delay have the same type, so swapped arguments still compile: a first pair of 0, 7
// means disposal 0 and delay 7.
CDbFrameInfo::CDbFrameInfo(int32_t disposal, int32_t delay, uint8_t included, TRkPtr<CRkString> name,
                           uint8_t extraFlag) noexcept
    : m_delay(delay), m_disposal(disposal), m_included(included), m_name(std::move(name)), m_extraFlag(extraFlag) {}

TRkPtr<CDbFrameInfo> CDbFrameInfo::Create(int32_t disposal, int32_t delay, uint8_t included,
                                          TRkPtr<CRkString> name, uint8_t extraFlag) {
    return RkAdopt(new (std::nothrow) CDbFrameInfo(disposal, delay, included, std::move(name), extraFlag));
}
