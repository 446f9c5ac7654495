#pragma once

#include <cstdint>

#include "appearance/filters/table_filter.h"
#include "raster/pixel_processor.h"

// Sharpen, sharpen more, find edges and the unsharp mask. Run functions
// have the RkFilterRunFn contract: a null rect throws EOutOfMem, null params
// read as an empty dictionary.

// The sharpen convolution: weight -1 on the eight neighbours, 19 - a on the
// centre, divisor 11 - a, alpha convolved too; a = "sharpen_amount" clamped
// to 1 .. 10 (missing reads 1).
class CSharpenFilter : public CTableFilter {
public:
    static constexpr int32_t kAmount = 4;
    // With "sharpen_amount" = 4. EOutOfMem.
    static TRkPtr<CSharpenFilter> Create();
    static void Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                    const FRect* rect);
    // "sharpen_amount" at the class's amount, so that a filter rebuilt from
    // its defaults sharpens as a new one does.
    TRkPtr<CRkDict> GetDefaultParams() const override;
    TRkPtr<CRkPixelFilter> Clone() override { return CloneInto(Create()); }

protected:
    CSharpenFilter(EPixelFilterRow row, int32_t amount);

private:
    int32_t m_amount;
};

// The same convolution at amount 8.
class CSharpenMoreFilter final : public CSharpenFilter {
public:
    static constexpr int32_t kAmount = 8;
    static TRkPtr<CSharpenMoreFilter> Create();
    TRkPtr<CRkPixelFilter> Clone() override { return CloneInto(Create()); }

private:
    CSharpenMoreFilter();
};

// The Laplacian: each colour channel clamp(sum of the eight neighbours - 8
// centre, 0, 255), alpha kept. No parameters.
class CFindEdgeFilter final : public CTableFilter {
public:
    // With null parameters. EOutOfMem.
    static TRkPtr<CFindEdgeFilter> Create();
    static void Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                    const FRect* rect);
    TRkPtr<CRkPixelFilter> Clone() override { return CloneInto(Create()); }

private:
    CFindEdgeFilter();
};

// Pushes each channel (alpha too) of the source away from the blurred value
// in the destination where the source is brighter by more than threshold:
//     d = s - b;  d > threshold ? min(255, s + ((scaledAmount d) >> 8)) : s
// scaledAmount is 256 for 100 %. A channel below its blur keeps its value.
class StUnsharpMaskProcessor final : public TPixelSourceToDestination {
public:
    StUnsharpMaskProcessor(int32_t scaledAmount, int32_t threshold)
        : m_scaledAmount(scaledAmount), m_threshold(threshold) {}
    bool Process(const IRect& run, const uint32_t* source, uint32_t sourceRowBytes, bool sourceUniform,
                 uint32_t sourceUniformValue, uint32_t* destination, uint32_t destinationRowBytes) override;
    uint32_t Pixel(uint32_t source, uint32_t blurred) const;

private:
    int32_t m_scaledAmount;
    int32_t m_threshold;
};

// The unsharp mask: the Gaussian of radius "unsharp_mask_radius" (above 70
// as 70, then clamped to 0.1 .. 250), then StUnsharpMaskProcessor with
// k = floor(amount 2.55 + 0.5), amount "unsharp_mask_amount" clamped to
// 1 .. 500, threshold "unsharp_mask_threshold" clamped to 0 .. 255. Pixels
// outside rect keep the source, though the blur reaches past it. The blur's
// EBadParam, EOutOfMem and (with the run's progress) EUserCanceled pass
// through before the target changes.
class CUnsharpMaskFilter final : public CTableFilter {
public:
    static constexpr double kDefaultRadius = 4.1;
    static constexpr int32_t kDefaultAmount = 50;
    static constexpr int32_t kDefaultThreshold = 0;

    // With the default parameters. EOutOfMem.
    static TRkPtr<CUnsharpMaskFilter> Create();
    static void Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                    const FRect* rect);
    // floor(amount 0.01 255 + 0.5) of the clamped amount: 50 gives 128.
    static int32_t ScaledAmount(int32_t amount);

    // Radius 4.1, amount 50, threshold 0 and "EffectZelID".
    TRkPtr<CRkDict> GetDefaultParams() const override;
    // Both present, holding all three keys, with equal values.
    bool ParamsEqual(const CRkDict* a, const CRkDict* b) const override;
    // Null when other is null or lacks a key; else a copy of other with each
    // value own + (theirs - own) t (amount and threshold truncated), clamped.
    TRkPtr<CRkDict> InterpolateParams(const CRkDict* other, double t) const override;
    TRkPtr<CRkPixelFilter> Clone() override { return CloneInto(Create()); }

private:
    CUnsharpMaskFilter();
};
