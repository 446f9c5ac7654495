#pragma once

#include <cstdint>

#include "framework/core/object.h"

// A behaviour of a hotspot or a master (a popup menu, a swap of images, a
// jump to a frame). The objects come from the document reader; the document
// model only keeps, clones and asks them for the frame they refer to.
class CDbBehavior : public CRkObject {
public:
    // A new behaviour equal to this one, holding the only reference.
    virtual TRkPtr<CDbBehavior> Clone() const = 0;
    // The frame number this behaviour shows or jumps to; 0 when none. Taken
    // from the file as it stands, so any value may come back.
    virtual int32_t GetFrameNumber() const = 0;

protected:
    CDbBehavior() = default;
};

// The behaviour that opens a popup menu. Unlike other behaviours, a copy of
// a slice for another document takes a copy of it rather than sharing it.
class CDbPopupMenu : public CDbBehavior {
protected:
    CDbPopupMenu() = default;
};
