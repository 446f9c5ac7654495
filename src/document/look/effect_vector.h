#pragma once

#include <cstdint>

#include "document/look/base_look.h"
#include "framework/containers/vector.h"
#include "framework/geometry/geometry_types.h"

class CDbDatabase;
class CDbImage;
class CProgressIndicator;
class IDbEffectLook;

// The effect list of an element: a look and a vector at once. Entries are
// effects (IDbEffectLook), applied from index 0 on. The vector operations
// accept any object, but every operation below throws EInternalError on
// reaching an entry that is not an effect (null included).
class CDbEffectVector final : public CDbBaseLook, public CVector {
public:
    // Empty, no storage, grow step 1. Throws EOutOfMem.
    static TRkPtr<CDbEffectVector> Create(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName,
                                          TRkPtr<CRkString> userName, uint8_t readOnly);
    // The same, for the reader's factory, which then appends the stored
    // effects.
    static TRkPtr<CDbEffectVector> CreateForReader(TRkPtr<CRkString> category,
                                                   TRkPtr<CRkString> internalName,
                                                   TRkPtr<CRkString> userName, uint8_t readOnly);

    // True at the first visible entry; false for an empty list.
    bool HasVisibleEffect() const;
    // Runs the visible effects in order, each on what the one before it
    // returned (the source again after an effect that returned null), then
    // trims the transparent margins of the result. Always a new image; the
    // source is neither handed back nor changed, also when an effect returns
    // its input.
    TRkPtr<CDbImage> ApplyEffects(TRkPtr<CDbDatabase> context, const CDbImage& source,
                                  CProgressIndicator* progress) const;
    // in, grown by each visible effect in turn; each effect is handed one
    // rectangle as its input and output.
    IRect GetAffectedRect(TRkPtr<CDbDatabase> context, const IRect& in) const;

    // Another effect list of the same count whose entries are equal pair by
    // pair, in order; names and flags take no part.
    bool IsEqual(const IDbLook* other) const override;
    // Always a new list (same names, flag 0) of each entry's own
    // CloneTransformed; an entry that hands back itself is shared.
    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override;
    // String 10727 for the category "ec_Multiple"; else the single entry's
    // display name; else "Error".
    TRkPtr<CRkString> GetDisplayName() const override;
    // Every entry is asked (no early stop); true when one answered true.
    bool ReplaceColor(uint32_t colour, const uint32_t* replacement) override;
    bool SnapColorsToWebSafe(bool apply) override;

    // The entry at index as an effect.
    TRkPtr<IDbEffectLook> GetEffectAt(int32_t index) const;

private:
    CDbEffectVector(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName,
                    TRkPtr<CRkString> userName, uint8_t readOnly);
};
