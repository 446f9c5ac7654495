#pragma once

#include <cstdint>

#include "raster/mask.h"
#include "raster/pixel_processor.h"

// The threshold steps of CDbMask::ModifySelection: each turns every value of
// its runs into 0 or 255.

// 255 when v > threshold, else 0.
class StExpandOrMaskAreaOrSmoothProcessor : public TValueWriter {
public:
    explicit StExpandOrMaskAreaOrSmoothProcessor(uint8_t threshold) : m_threshold(threshold) {}
    bool Process(const IRect& run, uint8_t* first, uint32_t rowBytes) override;

private:
    uint8_t m_threshold;
};

// 0 when v < threshold, else 255.
class StContractProcessor : public TValueWriter {
public:
    explicit StContractProcessor(uint8_t threshold) : m_threshold(threshold) {}
    bool Process(const IRect& run, uint8_t* first, uint32_t rowBytes) override;

private:
    uint8_t m_threshold;
};

// 0 when v > high or v < low, else 255.
class StBorderProcessor : public TValueWriter {
public:
    StBorderProcessor(uint8_t low, uint8_t high) : m_low(low), m_high(high) {}
    bool Process(const IRect& run, uint8_t* first, uint32_t rowBytes) override;

private:
    uint8_t m_low;
    uint8_t m_high;
};
