#pragma once

#include <cstdint>

#include "framework/core/errors.h"
#include "framework/geometry/geometry_types.h"
#include "raster/blend_modes.h"
#include "raster/pixel_processor.h"

class CDbMask;

// Answers false at the first run that is not uniform.
class StFindWrittenRunProcessor : public TPixelReader {
public:
    bool Process(const IRect&, const uint32_t*, uint32_t, bool uniform, uint32_t) override {
        m_found = m_found || !uniform;
        return !m_found;
    }
    bool Found() const { return m_found; }

private:
    bool m_found = false;
};

namespace UBlendSource {

// Mode 16 composites constant colours only (its pixel-source kernel throws).
// A walk in that mode over a source with a written run under rect would
// throw halfway, the destination partly written; the source-to-destination
// drivers (UPixels::ProcessSourceIntoDestination) check it first and refuse
// it with EInternalError before any pixel is written or storage detached.
template <class Source>
void RefuseWrittenRuns(uint8_t mode, const Source& source, const IRect& rect) {
    if (mode != kBlendReplaceOutsideMask)
        return;
    StFindWrittenRunProcessor finder;
    source.VisitPixels(rect, finder);
    if (finder.Found())
        throw EInternalError();
}

}  // namespace UBlendSource

// The compositing processors: each holds an opacity, a blend mode and that
// mode's kernels, fetched once at construction, and hands every run it
// receives to a kernel, writing the destination in place. Stack objects;
// Process always answers true. The mode-16 pixel kernel's EInternalError
// propagates out of Process; a run with a side past the 32-bit range (which
// no container delivers) throws EBadParam before anything is touched.
// UCompositing::InitTables must have run. The source-to-destination
// processors offer CheckSource, which the adapter drivers call before a walk
// (see UBlendSource::RefuseWrittenRuns).

// A source container composited onto a destination: a uniform (solid) source
// run costs one constant-source kernel call.
class StBlendPixelsSrcNoMask : public TPixelSourceToDestination {
public:
    StBlendPixelsSrcNoMask(uint8_t opacity, uint8_t mode);
    bool Process(const IRect& run, const uint32_t* source, uint32_t sourceRowBytes, bool sourceUniform,
                 uint32_t sourceUniformValue, uint32_t* destination, uint32_t destinationRowBytes) override;

    template <class Source>
    void CheckSource(const Source& source, const IRect& rect) const {
        UBlendSource::RefuseWrittenRuns(m_mode, source, rect);
    }

private:
    uint8_t m_opacity;
    uint8_t m_mode;
    ConstSourceKernel m_constKernel;
    PixelSourceKernel m_pixelKernel;
};

// The same through a raw 8-bit mask block given in destination coordinates,
// borrowed, not owned, and trusted to hold maskRect's rows at maskRowBytes. A
// non-empty run the block does not wholly cover throws EBadParam before
// anything is read or written.
class StBlendPixelsSrcWithMaskPtr : public TPixelSourceToDestination {
public:
    StBlendPixelsSrcWithMaskPtr(const IRect& maskRect, const uint8_t* maskBase, int32_t maskRowBytes,
                                uint8_t opacity, uint8_t mode);
    bool Process(const IRect& run, const uint32_t* source, uint32_t sourceRowBytes, bool sourceUniform,
                 uint32_t sourceUniformValue, uint32_t* destination, uint32_t destinationRowBytes) override;

    template <class Source>
    void CheckSource(const Source& source, const IRect& rect) const {
        UBlendSource::RefuseWrittenRuns(m_mode, source, rect);
    }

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

    template <class Source>
    void CheckSource(const Source& source, const IRect& rect) const {
        UBlendSource::RefuseWrittenRuns(m_mode, source, rect);
    }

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
