#pragma once

#include "document/look/base_look.h"
#include "document/look/effect_look.h"

class CRkString;

// Stands for a stored effect whose kind has no creator: it keeps the stored
// dictionary for writing back and draws nothing (Apply gives a copy of the
// source). Its three names are the name it was given; flag 1. Copies of an
// effect list share it, since every copy asked of it hands back itself.
class CDbPlaceholderEffect final : public CDbBaseLook, public IDbEffectLook {
public:
    // Keeps a copy of params (null: none) without
    // "EffectPlaceholderNameString". EOutOfMem.
    static TRkPtr<CDbPlaceholderEffect> Create(TRkPtr<CRkDict> params, TRkPtr<CRkString> name);

    // The kept dictionary itself, not a copy; null when there is none.
    TRkPtr<CRkDict> GetParams() const override;
    // Keeps the caller's dictionary (no copy); null changes nothing.
    void SetParams(const CRkDict* params) override;
    // "EffectIsVisible" of the kept dictionary, false when absent.
    bool IsVisible() const override;
    // A copy of the kept dictionary with "EffectPlaceholderNameString" set to
    // the user name (the internal name when it has none); null without one.
    TRkPtr<CRkDict> GetStoredParams() const override;
    // False whatever the dictionary: nothing is known of the kind.
    bool MatchesParams(const CRkDict* params) const override;
    // This effect, whatever the dictionary and t.
    TRkPtr<IDbEffectLook> Interpolate(const CRkDict* other, double t) const override;
    TRkPtr<CDbImage> Apply(TRkPtr<CDbDatabase> context, const CDbImage& source,
                           CProgressIndicator* progress) const override;
    // in, unchanged.
    void GetAffectedRect(TRkPtr<CDbDatabase> context, const IRect& in, IRect& out) const override;

    // The category: the name given at creation.
    TRkPtr<CRkString> GetDisplayName() const override;
    // Only itself: two placeholders say nothing of what their kinds draw.
    bool IsEqual(const IDbLook* other) const override;
    // This effect, whatever the matrix and flags.
    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override;

    // "EffectPlaceholderNameString".
    static const CRkString* NameKey();

private:
    CDbPlaceholderEffect(TRkPtr<CRkString> name, TRkPtr<CRkDict> params);

    TRkPtr<CRkDict> m_params;
};
