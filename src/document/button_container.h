#pragma once

#include <cstdint>

#include "framework/core/object.h"

// The side interface of symbol instances through which frame walks and
// render-key checks reach the master they show.
class IDbButtonContainer : public virtual IRkObject {
public:
    // The frame count of the instance's master; 0 while unbound.
    virtual int32_t GetMasterFrameCount() const = 0;
};
