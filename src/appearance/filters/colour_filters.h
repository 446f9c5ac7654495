#pragma once

#include <cstdint>

#include "appearance/filters/table_filter.h"

// Hue, saturation and lightness in the HLS model (bytes, UColor): the hue
// turned by "hue_amount" degrees (-180 .. 180), saturation and lightness
// pushed towards 0 or 255 by "saturation_amount" and "lightness_amount"
// percent (-100 .. 100); with "hls_colorize" every pixel takes the hue
// 0 .. 360 and saturation 0 .. 100 instead and keeps its adjusted lightness.
// Every pixel goes through HLS and back, so zero amounts still move some
// colours by one step. Alpha is kept.
class CHueFilter final : public CTableFilter {
public:
    // With the defaults. EOutOfMem.
    static TRkPtr<CHueFilter> Create();
    // Reads the target's pixels of rect and writes them back in place.
    static void Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                    const FRect* rect);
    // Both present and both holding the three amounts and the switch.
    static bool HasAllKeys(const CRkDict* a, const CRkDict* b);

    // The adjustment of one 0xAAHHLLSS value by clamped amounts, colorize
    // off; alpha kept.
    static uint32_t AdjustHls(uint32_t ahls, int32_t hue, int32_t saturation, int32_t lightness);

    // The three amounts 0, colorize false and "EffectZelID".
    TRkPtr<CRkDict> GetDefaultParams() const override;
    // HasAllKeys, then the hue equal read as doubles, the other amounts as
    // integers and the switch as booleans.
    bool ParamsEqual(const CRkDict* a, const CRkDict* b) const override;
    // A copy of other; when both hold every key, the amounts LerpInt'ed and
    // the switch kept from the start (written as 1 or 0). Null for null.
    TRkPtr<CRkDict> InterpolateParams(const CRkDict* other, double t) const override;
    TRkPtr<CRkPixelFilter> Clone() override { return CloneInto(Create()); }

private:
    CHueFilter();
};

// Brightness into transparency: every pixel becomes black, with alpha
// (255 - luminance) x alpha / 255 (rounded 8-bit product). No parameters;
// two create alpha filters never compare equal.
class CCreateAlphaFilter final : public CTableFilter {
public:
    // With no parameters set. EOutOfMem.
    static TRkPtr<CCreateAlphaFilter> Create();
    // Reads the target's pixels of rect and writes them back in place.
    static void Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                    const FRect* rect);
    TRkPtr<CRkPixelFilter> Clone() override { return CloneInto(Create()); }

private:
    CCreateAlphaFilter();
};
