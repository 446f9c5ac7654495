#pragma once

#include <cstdint>

#include "document/look/brush_parms.h"
#include "document/look/path_look.h"

class CRkString;

// Hands out the brush record of a look, for hosts that translate strokes.
class IDbStdBrushParms : public virtual IRkObject {
public:
    // A copy of the record.
    virtual void GetBrushParms(CDbBrushParms& parms) const = 0;
};

// The stroke look: stamps a brush tip along the path. The whole brush is
// one CDbBrushParms held by value; the look never changes after creation
// apart from the state of a stroke in progress. Made only by the creation
// functions, which the looks' own folder implements.
class CDbBrushPathLook : public virtual IDbPathLook, public virtual IDbStdBrushParms {
public:
    // A new look with the names and flag byte and a copy of parms, made
    // usable (CDbBrushParms::MakeUsable: a diameter of 0 becomes 1, tip and
    // dash counts held to their slots). EOutOfMem.
    static TRkPtr<CDbBrushPathLook> Create(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName,
                                           TRkPtr<CRkString> userName, const CDbBrushParms& parms, uint8_t flag);
    // "bc_Pencil" / "bn_1-Pixel" or "bn_1-Pixel Anti-Aliased", no user name,
    // flag 1. parms is used as given; without it the pencil defaults with
    // antiAliased from the argument, pixelStepping 1 and, not anti-aliased,
    // buildUp 0.
    static TRkPtr<CDbBrushPathLook> CreatePencil(const CDbBrushParms* parms, bool antiAliased);
    // "bc_Basic" / "bn_Soft Rounded", no user name, flag 1; parms or the soft
    // rounded defaults.
    static TRkPtr<CDbBrushPathLook> CreateSoftRounded(const CDbBrushParms* parms);

    // The record as the look holds it, without a copy.
    virtual const CDbBrushParms& GetParms() const = 0;

protected:
    CDbBrushPathLook() = default;
};
