#pragma once

#include <cstdint>

#include "document/look/look.h"
#include "framework/containers/dict.h"
#include "framework/core/guid.h"
#include "framework/geometry/geometry_types.h"

class CDbDatabase;
class CDbImage;
class CProgressIndicator;

// A live effect: an image operation that stays attached to an element and
// runs on every render. It describes itself as a parameter dictionary (with
// "EffectZelID" and "EffectIsVisible"), takes parameters back from one, and
// renders onto an image. Dictionaries passed in are borrowed. The context of
// Apply and GetAffectedRect is the document being worked on, or null;
// effects only hand it on.
class IDbEffectLook : public virtual IDbLook {
public:
    virtual TRkPtr<CRkDict> GetParams() const = 0;
    // Resets to the defaults, then takes each key present; null keeps the
    // defaults.
    virtual void SetParams(const CRkDict* params) = 0;
    virtual bool IsVisible() const = 0;
    // The dictionary that stands for the effect when stored.
    virtual TRkPtr<CRkDict> GetStoredParams() const { return GetParams(); }
    // Same kind and variant as the dictionary describes.
    virtual bool MatchesParams(const CRkDict* params) const = 0;
    // Parameters at t between this effect (0) and the dictionary (1); null
    // gives this effect.
    virtual TRkPtr<IDbEffectLook> Interpolate(const CRkDict* other, double t) const = 0;
    // A new image (or null); the source is never changed.
    virtual TRkPtr<CDbImage> Apply(TRkPtr<CDbDatabase> context, const CDbImage& source,
                                   CProgressIndicator* progress) const = 0;
    // The rectangle Apply covers for a source of bounds in; in and out may be
    // the same rectangle.
    virtual void GetAffectedRect(TRkPtr<CDbDatabase> context, const IRect& in, IRect& out) const = 0;
    virtual bool HasEditableParams() const { return true; }
    // False when the effect needs an outside plug-in host.
    virtual bool IsHostIndependent() const { return true; }
};

// The factory of one effect kind, found by the kind's class identifier.
class IDbEffectLookCreator : public virtual IRkObject {
public:
    // The identifier of the kind it makes.
    virtual RkGuid GetClassId() const = 0;
    // A new effect of its kind from the dictionary (the defaults for null).
    virtual TRkPtr<IDbEffectLook> CreateEffect(TRkPtr<CRkDict> params) const = 0;
};
