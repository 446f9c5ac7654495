#pragma once

#include <cstdint>

#include "framework/core/errors.h"
#include "framework/files/result_codes.h"

// The code of the EZelErr a body throws, or kResultOk when it throws none.
template <class Body>
uint32_t CodeOf(Body&& body) {
    try {
        body();
    } catch (const EZelErr& error) {
        return error.GetCode();
    }
    return kResultOk;
}
