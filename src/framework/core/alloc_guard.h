#pragma once

#include <cstdint>
#include <new>

#include "framework/core/errors.h"

// The standard containers inside library objects allocate through
// operator new; these helpers keep their failures in the library's own form.
namespace UAlloc {

// Runs work that may allocate; a std::bad_alloc becomes EOutOfMem.
template <class Work>
decltype(auto) TranslateBadAlloc(Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
}

// The first capacity + k * step (k >= 0) that holds needed entries; step >= 1.
inline int64_t GrowInWholeSteps(int64_t capacity, int64_t needed, int64_t step) {
    if (needed <= capacity)
        return capacity;
    return capacity + (needed - capacity + step - 1) / step * step;
}

}  // namespace UAlloc
