#pragma once

#include <cstdint>
#include <vector>

#include "document/look/look.h"

class CRkString;

// One stop of a ramp: 0xAARRGGBB at a place along the gradient, 0 at the
// start handle and 1 at the end. Colour ramps use red, green and blue,
// opacity ramps only alpha.
struct CGradientStop {
    uint32_t colour = 0;
    float position = 0.0f;
};

// The fixed record in which stop lists travel: the reader fills one, the
// standard fills start from the default, the colour calculation copies a
// look's stops into one. Counts above kMaxStops are never used past it.
struct CGradientRamps {
    static constexpr uint32_t kMaxStops = 256;
    struct CRamp {
        uint32_t count = 0;
        CGradientStop stops[kMaxStops];
    };

    CRamp colour;
    CRamp opacity;

    // Both counts 0, then the default.
    CGradientRamps();
    // Opaque black at 0 to opaque white at 1; fully opaque at 0 and 1.
    void SetDefault();
    // Same counts and, within them, the same colours and positions equal as
    // floats.
    bool IsEqual(const CGradientRamps& other) const;
};

// A gradient look: the colour and opacity stops of a gradient fill, kept in
// the document's gradient library. Neither list holds more than 256 stops.
// Made only by the creation functions, which the looks' own folder
// implements.
class CDbGradientLook : public virtual IDbLook {
public:
    // A new look of the record's stops, checked first since records come
    // from documents: a count above 256 is taken as 256, a position that is
    // not a number as 0, positions are held to 0 .. 1 and the stops sorted
    // by position (equal ones keep their order); an empty list stays empty.
    // A null internal name is "cn_Custom"; "cn_Custom" with no user name or
    // the one-blank string and (checked) default stops becomes
    // "cn_BlackWhite" with no user name. EBadParam for a null record,
    // EOutOfMem.
    static TRkPtr<CDbGradientLook> Create(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName,
                                          TRkPtr<CRkString> userName, const CGradientRamps* ramps,
                                          uint8_t flag);
    // Category "cc_GradientColors", no names, flag 1, the record or else the
    // default (which names it "cn_BlackWhite").
    static TRkPtr<CDbGradientLook> CreateDefault(const CGradientRamps* ramps);

    // The colour stops (true) or the opacity stops (false), for reading.
    virtual const std::vector<CGradientStop>& GetStopList(bool colour) const = 0;
    virtual uint32_t GetStopCount(bool colour) const = 0;
    // Each list's count and stops into its ramp; slots past the count stay.
    virtual void GetRamps(CGradientRamps& ramps) const = 0;

    // The same object as a gradient look; null for null or another look.
    static TRkPtr<CDbGradientLook> FromLook(const TRkPtr<IDbLook>& look) { return RkCopyCast<CDbGradientLook>(look); }

protected:
    CDbGradientLook() = default;
};
