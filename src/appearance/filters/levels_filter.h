#pragma once

#include <cstdint>

#include "appearance/filters/table_filter.h"

// Levels: for the composite (rgb) and for red, green and blue, an input
// range (source low and high), an output range (destination low and high)
// and a gamma. Each colour channel goes through its own levels, then
// through the composite levels; alpha is kept. The integers count by their
// low 8 bits; an absent key reads as 0 (0.0 for a gamma).
class CLevelsFilter : public CTableFilter {
public:
    // With the defaults. EOutOfMem.
    static TRkPtr<CLevelsFilter> Create();
    static void Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                    const FRect* rect);
    // Both present and both holding all twenty keys.
    static bool HasAllKeys(const CRkDict* a, const CRkDict* b);

    // 0, 255, 0, 255 and gamma 1.0 for every group.
    TRkPtr<CRkDict> GetDefaultParams() const override;
    // HasAllKeys, then the integers equal as full 32-bit values and the
    // gammas equal as doubles.
    bool ParamsEqual(const CRkDict* a, const CRkDict* b) const override;
    // A copy of other; when both hold every key, each integer LerpInt'ed and
    // each gamma interpolated in doubles (the ends at t <= 0 and t >= 1).
    // Null for a null other.
    TRkPtr<CRkDict> InterpolateParams(const CRkDict* other, double t) const override;
    TRkPtr<CRkPixelFilter> Clone() override { return CloneInto(Create()); }

protected:
    // For a derived filter: its own row of the filter table and run.
    CLevelsFilter(EPixelFilterRow row, RkFilterRunFn runFunction);

private:
    CLevelsFilter();
};
