#pragma once

#include <cstdint>

#include "appearance/filters/table_filter.h"

// Brightness and contrast together. Brightness b adds to every colour
// channel (clamped); contrast moves channels from the reference level m,
// the luminance H(0.3 R + 0.6 G + 0.1 B) of the mean colour of the source's
// pixels with alpha above 0 in the rectangle (H rounds half away from 0),
// through a gain table for contrast above 0, a hard threshold at 100 and a
// pull toward m below 0. Alpha is kept. With no such pixel m does not exist
// and only brightness applies.
class CBrightnessFilter final : public CTableFilter {
public:
    // With the defaults. EOutOfMem.
    static TRkPtr<CBrightnessFilter> Create();
    // Row by row; with the run's progress, range 0 .. rows, position after
    // each row written and CheckCancel then, so a cancel (EUserCanceled)
    // leaves the rows done in the target. EOutOfMem for the row buffers.
    static void Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                    const FRect* rect);
    // One channel v at contrast 1 .. 100 about the level m:
    //     v >= m: 255 at 100, else min(255, v + H((v - m) gain))
    //     v <  m:   0 at 100, else max(0, v - H((m - v) gain))
    static int32_t ContrastChannel(int32_t contrast, int32_t value, double level);
    // Both present and both holding brightness and contrast.
    static bool HasBothKeys(const CRkDict* a, const CRkDict* b);
    // The gain of contrast 0 .. 99.
    static double Gain(int32_t contrast);

    // Contrast 0, brightness 0 and "EffectZelID".
    TRkPtr<CRkDict> GetDefaultParams() const override;
    bool ParamsEqual(const CRkDict* a, const CRkDict* b) const override;
    // A copy of other, with both amounts UMath::LerpInt'ed when HasBothKeys
    // holds for this filter's parameters and other; null for a null other.
    TRkPtr<CRkDict> InterpolateParams(const CRkDict* other, double t) const override;
    TRkPtr<CRkPixelFilter> Clone() override { return CloneInto(Create()); }

private:
    CBrightnessFilter();
};
