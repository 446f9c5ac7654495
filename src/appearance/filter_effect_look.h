#pragma once

#include <cstdint>

#include "appearance/filters/pixel_filter.h"
#include "document/look/base_look.h"
#include "document/look/effect_look.h"
#include "framework/core/guid.h"

// A filter hosted from an outside image editor's plug-ins. This library
// hosts none; the type stands so that effects over such a filter can be told
// apart.
class CLumbraeFilter : public CRkPixelFilter {
protected:
    using CRkPixelFilter::CRkPixelFilter;
};

// A pixel filter as a live effect. The effect owns its own clone of the
// filter (ignoring any target mask) and keeps its parameters in the filter's
// dictionary, which it shares with its callers: GetParams hands out that
// dictionary itself and SetParams keeps the caller's, so edits made through
// either reach the effect. Names come from the filter; flag 1.
class CFilterEffectLook final : public CDbBaseLook, public IDbEffectLook {
public:
    // Over a clone of filter, which is only read. EOutOfMem.
    static TRkPtr<CFilterEffectLook> CreateFromFilter(CRkPixelFilter& filter);
    // Null when effect is not one.
    static TRkPtr<CFilterEffectLook> AsFilterEffectLook(TRkPtr<IDbEffectLook> effect);

    // The filter's own dictionary with "EffectZelID" written into it; null
    // when the filter yields none.
    TRkPtr<CRkDict> GetParams() const override;
    // Writes "EffectZelID" into the caller's dictionary and keeps it (no
    // copy); null clears, and the filter's defaults come back on the next
    // GetParams.
    void SetParams(const CRkDict* params) override;
    // "EffectIsVisible", false when absent (so by default).
    bool IsVisible() const override;
    // True whatever the dictionary.
    bool MatchesParams(const CRkDict* params) const override;
    // The filter's InterpolateParams on a new effect; this effect when the
    // filter gives none or other is null.
    TRkPtr<IDbEffectLook> Interpolate(const CRkDict* other, double t) const override;
    // A copy of the source while invisible; else the filter run once over a
    // copy with the context and progress. The filter's exceptions pass.
    TRkPtr<CDbImage> Apply(TRkPtr<CDbDatabase> context, const CDbImage& source,
                           CProgressIndicator* progress) const override;
    // The filter's rectangle. out is written only when the filter answers;
    // its exceptions pass.
    void GetAffectedRect(TRkPtr<CDbDatabase> context, const IRect& in, IRect& out) const override;
    bool HasEditableParams() const override;
    // False only over an outside plug-in's filter.
    bool IsHostIndependent() const override;

    // Another filter effect of the same class id whose parameters the
    // filter's ParamsEqual finds equal.
    bool IsEqual(const IDbLook* other) const override;
    // Always a new effect, with the filter's CopyParams of the parameters.
    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override;

    CRkPixelFilter& GetFilter() const { return *m_filter; }

private:
    CFilterEffectLook(TRkPtr<CRkPixelFilter> filter);

    TRkPtr<CRkPixelFilter> m_filter;
};

// The creator of one filter's effects, holding a clone of the filter with
// its default parameters.
class CFilterEffectLookCreator final : public CRkObject, public IDbEffectLookCreator {
public:
    // Over a clone of filter, which is only read. EOutOfMem.
    static TRkPtr<CFilterEffectLookCreator> Create(CRkPixelFilter& filter);
    // A creator for a filter this library does not build yet: it answers the
    // class id and makes no effect, so a stored effect of the kind is kept as
    // a placeholder instead of being misread. EOutOfMem.
    static TRkPtr<CFilterEffectLookCreator> CreateWaiting(const RkGuid& classId);

    RkGuid GetClassId() const override { return m_classId; }
    // A new effect over the creator's filter with the dictionary (the
    // filter's defaults for null); null for a waiting creator.
    TRkPtr<IDbEffectLook> CreateEffect(TRkPtr<CRkDict> params) const override;

    // Null for a waiting creator.
    CRkPixelFilter* GetFilter() const { return m_filter.Get(); }

private:
    CFilterEffectLookCreator(const RkGuid& classId, TRkPtr<CRkPixelFilter> filter);

    RkGuid m_classId;
    TRkPtr<CRkPixelFilter> m_filter;
};
