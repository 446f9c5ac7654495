#pragma once

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "document/element.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "raster/mask.h"
#include "document/render/render_params.h"

// A drawable element: a solid rectangle of one colour. It records what it
// was asked to draw and composite, so tests see the pipeline's decisions.
class CSolidElement : public CDbElement {
public:
    static TRkPtr<CSolidElement> Create(const IRect& rect, uint32_t colour) {
        return RkAdopt(new (std::nothrow) CSolidElement(rect, colour));
    }
    IRect rect;
    uint32_t colour;
    std::vector<int32_t> drawKeys;
    std::vector<std::pair<uint8_t, uint8_t>> composites;  // opacity, blend
    // The target of every composite.
    std::vector<const CDbImage*> compositeTargets;
    // When set, every Render appends this element to it.
    std::vector<const CDbElement*>* renderLog = nullptr;
    std::vector<int32_t> renderFrames;
    std::vector<uint32_t> invalidations;
    bool variesWithFrame = false;
    bool coverageIsMasked = false;

    void GetBounds(int32_t kind, FRect& out) override {
        if (kind == kOwnBounds || kind == kEffectBounds) {
            UGeom::IntRectToFloat(out, rect);
            if (kind == kEffectBounds)
                AddEffectBounds(out);
        } else {
            CDbElement::GetBounds(kind, out);
        }
    }
    void DrawInto(CDbImage& target, CProgressIndicator*, int32_t renderKey) override {
        drawKeys.push_back(renderKey);
        TRkPtr<CDbImage> solid = CDbImage::Create(rect, colour);
        UImageUtils::BlendImageNoMask(*solid, target, rect, 255, 1);
    }
    void CompositeInto(CRenderParams& params, uint8_t opacity, uint8_t blend) override {
        composites.emplace_back(opacity, blend);
        compositeTargets.push_back(params.target.Get());
        CDbElement::CompositeInto(params, opacity, blend);
    }
    void Render(CRenderParams& params) override {
        renderFrames.push_back(params.frameIndex);
        if (renderLog)
            renderLog->push_back(this);
        CDbElement::Render(params);
    }
    void Invalidate(uint32_t flags) override {
        invalidations.push_back(flags);
        CDbElement::Invalidate(flags);
    }
    bool VariesWithFrame() const override { return variesWithFrame; }
    bool IsCoverageMasked(uint32_t) const override { return coverageIsMasked; }
    TRkPtr<CDbElement> CloneTransformed(const CMatrix3x3*, uint32_t) const override {
        throw EInternalError();
    }
    uint16_t& RenderKeyField() { return m_renderKey; }
    uint8_t& KeepMaskedImage() { return m_keepMaskedImage; }
    uint8_t& KeepImage() { return m_keepImage; }
    uint8_t& EffectsEnabled() { return m_effectsEnabled; }
    uint8_t& KeepOwnImage() { return m_keepOwnImage; }
    TRkPtr<CDbImage>& ImageCache() { return m_imageCache; }
    TRkPtr<CDbImage>& OwnImageCache() { return m_ownImageCache; }

protected:
    CSolidElement(const IRect& r, uint32_t c) : rect(r), colour(c) {}
};

// Render options whose mode is given (1 is the plain mode).
class CPlainOptions final : public CRkObject, public IRenderOptions {
public:
    static TRkPtr<IRenderOptions> Create(int32_t mode) { return RkAdopt(new (std::nothrow) CPlainOptions(mode)); }
    double GetPickTolerance() const override { return 2.0; }
    int32_t GetMode() const override { return m_mode; }

private:
    explicit CPlainOptions(int32_t mode) : m_mode(mode) {}
    int32_t m_mode;
};

// A mask element whose coverage is one value over a fixed rectangle, or
// over the area when asked for one.
class CConstCoverage final : public CDbElement {
public:
    static TRkPtr<CDbElement> Create(uint8_t value, const IRect& rect) {
        return RkAdopt(new (std::nothrow) CConstCoverage(value, rect));
    }
    TRkPtr<CDbMask> RenderCoverageMask(const FRect* area, uint32_t, int32_t, const FRect*) override {
        IRect rect = m_rect;
        if (area)
            UGeom::FloatRectToIntRect(rect, *area);
        return CDbMask::Create(rect, m_value);
    }

private:
    CConstCoverage(uint8_t value, const IRect& rect) : m_value(value), m_rect(rect) {}
    uint8_t m_value;
    IRect m_rect;
};

// Plain params over rect of the target: no clip, options, progress, resume
// element or opacity override.
inline CRenderParams MakeParams(const TRkPtr<CDbImage>& target, const IRect& rect) {
    return CRenderParams(rect, target, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
}
