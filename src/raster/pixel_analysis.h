#pragma once

#include <cstdint>

#include "framework/core/object.h"
#include "framework/core/temp_buffer.h"
#include "framework/geometry/geometry_types.h"
#include "raster/pixel_processor.h"
#include "raster/rect_utils.h"

class CDbMask;

// Read-only processors that answer questions about a region of 32-bit pixels
// while a container walks its runs. Uniform (solid) runs are answered without
// reading pixel memory: in constant time for the mono check and the bounds,
// by one fill of the destination for the component copy. Stack objects.

// Whether every visited pixel has one value. Stops the walk at the first
// difference. A walk that delivered nothing answers mono (value 0).
class StCheckForMonoProcessor : public TPixelReader {
public:
    StCheckForMonoProcessor() = default;
    bool Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                 uint32_t uniformValue) override;
    uint8_t IsMono() const { return m_isMono; }
    // The value taken from the first visited run.
    uint32_t GetValue() const { return m_value; }

private:
    uint32_t m_seen = 0;
    uint32_t m_value = 0;
    uint8_t m_isMono = 1;
};

// Whether every visited pixel is fully transparent (alpha 0). Stops the walk
// at the first pixel with alpha; a walk that delivered nothing answers
// transparent.
class StCheckForTransparent : public TPixelReader {
public:
    StCheckForTransparent() = default;
    bool Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                 uint32_t uniformValue) override;
    bool IsAllTransparent() const { return m_allTransparent; }

private:
    bool m_allTransparent = true;
};

// The average colour of the visited pixels under a mask: every pixel whose
// mask value m is not 0 counts once; weighted, its four bytes are added as
// Mul8(byte, m), else as they are. Pixels outside the mask's bounds count as
// uncovered. Sums are 64-bit, so no image the buffers allow can wrap them.
// The mask is borrowed and must outlive the processor; fetching its bytes
// allocates scratch memory (EOutOfMem).
class StCalcAverageProcessor : public TPixelReader {
public:
    StCalcAverageProcessor(const CDbMask& mask, bool weighted);
    bool Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                 uint32_t uniformValue) override;
    // Each byte sum / count (integer division, at most 255) packed as ARGB;
    // 0x00FFFFFF when no pixel counted.
    uint32_t GetAverage() const;

private:
    void AddPixel(uint32_t pixel, uint32_t coverage);

    const CDbMask* m_mask;  // borrowed
    bool m_weighted;
    uint64_t m_sumR = 0;
    uint64_t m_sumG = 0;
    uint64_t m_sumB = 0;
    uint64_t m_sumA = 0;
    uint64_t m_count = 0;
};

// The bounds of the visited pixels whose alpha is above a threshold.
class StCalcBoundsViaAlphaProcessor : public TPixelReader {
public:
    explicit StCalcBoundsViaAlphaProcessor(uint8_t threshold) : m_threshold(threshold) {}
    bool Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                 uint32_t uniformValue) override;
    // {min x, min y, max x + 1, max y + 1}; with no pixel above the threshold
    // {0x7FFFFFFF, 0x7FFFFFFF, 0x80000001, 0x80000001}, whose right is left
    // of its left (callers treat it as empty). The + 1 wraps as unsigned.
    IRect GetBounds() const { return m_bounds.GetBounds(); }

private:
    uint8_t m_threshold;
    CBoundsAccumulator m_bounds;
};

// Copies one byte of every visited pixel, or its alpha-weighted luma, into a
// mask at the same coordinates (clipped to the mask). Selector 0, 8, 16 or
// 24 picks B, G, R or A (the bit shift of the byte); kLumaSelector gives
// Mul8(luma, A), 0 for alpha 0. Any other selector throws EBadParam at
// construction. The processor holds a reference on the mask for its life;
// its scratch block (64 KB, banded) is allocated at construction
// (EOutOfMem).
class StCopyComponentProcessor : public TPixelReader {
public:
    static constexpr uint32_t kLumaSelector = 0xFFFFFFFF;

    StCopyComponentProcessor(uint32_t selector, CDbMask& mask);
    bool Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                 uint32_t uniformValue) override;

private:
    uint8_t ComponentOf(uint32_t pixel) const;

    TRkPtr<CDbMask> m_mask;
    uint32_t m_selector;
    CTempBuffer m_scratch;
};
