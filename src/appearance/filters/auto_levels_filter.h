#pragma once

#include <cstdint>

#include "appearance/filters/levels_filter.h"
#include "framework/core/object.h"
#include "raster/pixel_processor.h"

class CDbImage;

// How often each byte value was counted, and how many were counted in all.
class CLevelsHistogram final : public CRkObject {
public:
    // The channel numbers of CreateFromImage: red, green and blue together,
    // or one of them. Any other number counts nothing.
    enum EChannel : int32_t { kAllChannels, kRedChannel, kGreenChannel, kBlueChannel };

    // Cleared. EOutOfMem.
    static TRkPtr<CLevelsHistogram> Create();
    // The histogram of a channel over the image's whole pixel buffer (rect
    // only has to be given), counting pixels whose alpha is above the live
    // preference "PixelTrimThreshold" held to 0 .. 255 (0 without
    // preferences). A null image or rect throws EBadParam.
    static TRkPtr<CLevelsHistogram> CreateFromImage(const CDbImage* image, const FRect* rect, int32_t channel);
    // low and high are FindLowPoint and FindHighPoint of the channel's
    // histogram at the clip fraction, as bytes: an empty histogram gives 0
    // and 255.
    static void FindChannelRange(const CDbImage* image, const FRect* rect, int32_t channel, uint8_t& low,
                                 uint8_t& high);

    static constexpr double kClipFraction = 0.005;

    void Clear();
    void AddValue(uint8_t value) { AddValue(value, 1); }
    // count at once, as count single additions would.
    void AddValue(uint8_t value, uint32_t count) {
        m_counts[value] += count;
        m_total += count;
    }
    // The first value from 0 up at which the running count reaches
    // max(1, trunc(total * fraction)); 256 when none does.
    int32_t FindLowPoint(double fraction) const;
    // The same from 255 down; -1 when none does.
    int32_t FindHighPoint(double fraction) const;

    uint32_t GetCount(uint8_t value) const { return m_counts[value]; }
    uint32_t GetTotal() const { return m_total; }

private:
    CLevelsHistogram() = default;
    uint32_t Threshold(double fraction) const;

    uint32_t m_counts[256] = {};
    uint32_t m_total = 0;
};

// Counts red, green and blue (three values) of every pixel whose alpha is
// above the threshold; a uniform run counts its colour once per pixel
// without reading pixels. Stack object; the histogram outlives it.
class StHistogramRGBProcessor final : public TPixelReader {
public:
    StHistogramRGBProcessor(CLevelsHistogram& histogram, uint8_t alphaThreshold)
        : m_histogram(&histogram), m_alphaThreshold(alphaThreshold) {}
    bool Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                 uint32_t uniformValue) override;

private:
    TRkPtr<CLevelsHistogram> m_histogram;
    uint8_t m_alphaThreshold;
};

// The same for one channel, chosen by its getter.
inline uint8_t DoGetRed(uint32_t pixel) { return uint8_t(pixel >> 16); }
inline uint8_t DoGetGreen(uint32_t pixel) { return uint8_t(pixel >> 8); }
inline uint8_t DoGetBlue(uint32_t pixel) { return uint8_t(pixel); }

template <uint8_t (*GetChannel)(uint32_t)>
class THistogramProcessor final : public TPixelReader {
public:
    THistogramProcessor(CLevelsHistogram& histogram, uint8_t alphaThreshold)
        : m_histogram(&histogram), m_alphaThreshold(alphaThreshold) {}
    bool Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                 uint32_t uniformValue) override;

private:
    TRkPtr<CLevelsHistogram> m_histogram;
    uint8_t m_alphaThreshold;
};

// Levels found in the source: red, green and blue each stretched from the
// half-percent clip points of its histogram to 0 .. 255; the composite stays
// neutral and no gamma is applied. Its own dictionary stays empty.
class CAutoLevelsFilter final : public CLevelsFilter {
public:
    // With an empty dictionary. EOutOfMem.
    static TRkPtr<CAutoLevelsFilter> Create();
    // The levels run over levels ComputeLevels finds in the source.
    static void Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                    const FRect* rect);
    // Writes the twenty levels keys into params. A channel whose clip points
    // meet or cross (one value, or nearly all of one) is written 0 and 255,
    // so it stays as it is.
    static void ComputeLevels(CRkFilterMgr* run, const CDbImage& source, CRkDict& params, const FRect* rect);

    TRkPtr<CRkPixelFilter> Clone() override { return CloneInto(Create()); }

private:
    CAutoLevelsFilter();
};
