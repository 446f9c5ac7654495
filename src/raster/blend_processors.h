#pragma once

#include <cstdint>

#include "framework/geometry/geometry_types.h"
#include "raster/blend_modes.h"
#include "raster/pixel_processor.h"

class CDbMask;

// The compositing processors: each holds an opacity, a blend mode and that
// mode's kernels, fetched once at construction, and hands every run it
// receives to a kernel, writing the destination in place. Stack objects;
// Process always answers true. The mode-16 pixel kernel's EInternalError
// propagates out of Process; a run with a side past the 32-bit range (which
// no container delivers) throws EBadParam before anything is touched.
// UCompositing::InitTables must have run.

// A source container composited onto a destination: a uniform (solid) source
// run costs one constant-source kernel call.
class StBlendPixelsSrcNoMask : public TPixelSourceToDestination {
public:
    StBlendPixelsSrcNoMask(uint8_t opacity, uint8_t mode);
    bool Process(const IRect& run, const uint32_t* source, uint32_t sourceRowBytes, bool sourceUniform,
                 uint32_t sourceUniformValue, uint32_t* destination, uint32_t destinationRowBytes) override;

private:
    uint8_t m_opacity;
    uint8_t m_mode;
    ConstSourceKernel m_constKernel;
    PixelSourceKernel m_pixelKernel;
};

// The same through a raw 8-bit mask block given in destination coordinates.
// The caller guarantees the block covers every run; it is borrowed, not owned.
class StBlendPixelsSrcWithMaskPtr : public TPixelSourceToDestination {
public:
    StBlendPixelsSrcWithMaskPtr(const IRect& maskRect, const uint8_t* maskBase, int32_t maskRowBytes,
                                uint8_t opacity, uint8_t mode);
    bool Process(const IRect& run, const uint32_t* source, uint32_t sourceRowBytes, bool sourceUniform,
                 uint32_t sourceUniformValue, uint32_t* destination, uint32_t destinationRowBytes) override;

private:
    IRect m_maskRect;
    const uint8_t* m_maskBase;
    int32_t m_maskRowBytes;
    uint8_t m_opacity;
    uint8_t m_mode;
    ConstSourceKernel m_constKernel;
    PixelSourceKernel m_pixelKernel;
};

// The same through a mask: each run is weighted by the mask's values under
// its pixels, and pixels outside the mask's bounds count as uncovered (mask
// value 0). The mask is borrowed, not owned, and only read; it must outlive
// the processor. The mask bytes of a run are fetched into scratch memory in
// bands of whole rows; a failed allocation throws EOutOfMem.
class StBlendPixelsSrcWithMask : public TPixelSourceToDestination {
public:
    StBlendPixelsSrcWithMask(const CDbMask& mask, uint8_t opacity, uint8_t mode);
    bool Process(const IRect& run, const uint32_t* source, uint32_t sourceRowBytes, bool sourceUniform,
                 uint32_t sourceUniformValue, uint32_t* destination, uint32_t destinationRowBytes) override;

private:
    const CDbMask* m_mask;  // borrowed
    uint8_t m_opacity;
    uint8_t m_mode;
    ConstSourceKernel m_constKernel;
    PixelSourceKernel m_pixelKernel;
};

// One colour composited onto every run.
class StBlendPixelsConstSrcNoMask : public TPixelWriter {
public:
    StBlendPixelsConstSrcNoMask(uint32_t colour, uint8_t opacity, uint8_t mode);
    bool Process(const IRect& run, uint32_t* first, uint32_t rowBytes) override;

private:
    uint32_t m_colour;
    uint8_t m_opacity;
    uint8_t m_mode;
    ConstSourceKernel m_constKernel;
};

// One colour composited onto every run through a mask, read as for
// StBlendPixelsSrcWithMask (borrowed; 0 outside its bounds).
class StBlendPixelsConstSrcWithMask : public TPixelWriter {
public:
    StBlendPixelsConstSrcWithMask(const CDbMask& mask, uint32_t colour, uint8_t opacity, uint8_t mode);
    bool Process(const IRect& run, uint32_t* first, uint32_t rowBytes) override;

private:
    const CDbMask* m_mask;  // borrowed
    uint32_t m_colour;
    uint8_t m_opacity;
    uint8_t m_mode;
    ConstSourceKernel m_constKernel;
};

// Tints painted pixels only: the colour's own alpha is replaced by the
// opacity, transparent pixels stay untouched and no alpha ever changes.
class StBlendConstSrcPreserveAlpha : public TPixelWriter {
public:
    StBlendConstSrcPreserveAlpha(uint32_t colour, uint8_t opacity, uint8_t mode);
    bool Process(const IRect& run, uint32_t* first, uint32_t rowBytes) override;

private:
    uint32_t m_colour;
    uint8_t m_opacity;
    BlendOperator m_operator;  // the mode's, fetched once; the identity for mode 0
};
