#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "document/look/base_look.h"
#include "document/look/path_look.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/matrix.h"
#include "geometry/contour_list.h"
#include "raster/mask.h"

// A path look for tests: GetPaintBounds unites a settable rectangle (or
// one made from the geometry) into the one it is given and records the rectangle and mode it was asked with;
// GetOutset answers a settable value; CloneTransformed hands back a new look
// that remembers its source, matrix and flags. A settable error code makes
// GetPaintBounds throw it. Painting operations paint nothing; FillImage
// records its arguments, the others record nothing.
class CFakePathLook final : public CDbBaseLook, public IDbPathLook {
public:
    static TRkPtr<CFakePathLook> Create(const FRect& paints = kEmptyFRect, double outset = 0.0) {
        return RkAdopt(new (std::nothrow) CFakePathLook(paints, outset));
    }
    // Paints from the geometry instead: a fill its bounds grown by reach, a
    // stroke its bounds in mode 0 (inside) and its bounds grown by reach in
    // the other modes.
    static TRkPtr<CFakePathLook> CreateFromGeometry(double reach, bool isFill) {
        TRkPtr<CFakePathLook> look = Create(kEmptyFRect, reach);
        look->fromGeometry = true;
        look->isFill = isFill;
        return look;
    }

    FRect paints;
    double outset;
    bool fromGeometry = false;
    bool isFill = false;
    // Thrown by GetPaintBounds when not 0.
    uint32_t failWith = 0;
    // The rectangle each GetPaintBounds was given, and its mode.
    mutable std::vector<FRect> paintBoundsGiven;
    mutable std::vector<uint32_t> paintBoundsModes;
    int32_t clearCacheCalls = 0;
    // Set on copies made by CloneTransformed.
    const CFakePathLook* clonedFrom = nullptr;
    bool clonedWithMatrix = false;
    CMatrix3x3 cloneMatrix;
    uint32_t cloneFlags = 0;

    bool IsEqual(const IDbLook* other) const override { return other == this; }
    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override {
        TRkPtr<CFakePathLook> copy = Create(paints, outset);
        copy->fromGeometry = fromGeometry;
        copy->isFill = isFill;
        copy->grows = grows;
        copy->clonedFrom = this;
        copy->clonedWithMatrix = matrix != nullptr;
        if (matrix != nullptr)
            copy->cloneMatrix = *matrix;
        copy->cloneFlags = flags;
        return copy;
    }

    bool HasTimeFlow() const override { return false; }
    bool IsAntiAliased() const override { return true; }
    void Composite(CDbImage&, CDbMask*, CDbImage&, const FRect&) override {}
    bool NeedsFullRender() const override { return false; }
    void Render(const CContourList&, uint32_t, CDbImage&, const CDbTexture*, const FPoint*, FRect*, const FRect*,
                uint32_t, CProgressIndicator*) override {}
    // What IsFill answers: a fill look to the element that asks.
    bool answersIsFill = false;
    bool IsFill() const override { return answersIsFill; }
    // What each FillImage was given (the mask is kept).
    struct FillImageCall {
        TRkPtr<CDbMask> coverage;
        IDbPathFillShape* handles;
        uint32_t colour;
        CDbImage* target;
        FPoint textureOrigin;
        uint32_t value;
    };
    std::vector<FillImageCall> fillImageCalls;
    void FillImage(TRkPtr<CDbMask> coverage, IDbPathFillShape* handles, uint32_t colour, CDbImage& target,
                   const CDbTexture*, const FPoint* textureOrigin, FRect*, const FRect*, uint32_t value) override {
        fillImageCalls.push_back({coverage, handles, colour, &target,
                                  textureOrigin != nullptr ? *textureOrigin : FPoint{-1e9f, -1e9f}, value});
    }
    bool BeginLiveStroke(const CContourList&, uint32_t) override { return false; }
    void ClearCache() override { ++clearCacheCalls; }
    void DrawLiveSegment(const CContourList&, CDbImage&, const CDbTexture*, const FPoint&, FRect& touched) override {
        touched = kEmptyFRect;
    }
    void DrawLivePoint(const CContourList&, uint32_t, CDbImage&, const CDbTexture*, const FPoint&,
                       FRect& touched) override {
        touched = kEmptyFRect;
    }
    void GetPaintBounds(const CContourList& contours, FRect& rect, uint32_t mode) override {
        paintBoundsGiven.push_back(rect);
        paintBoundsModes.push_back(mode);
        if (failWith != 0)
            ThrowIfError(failWith);
        if (!fromGeometry) {
            UGeom::UnionRect(rect, paints);
            return;
        }
        FRect geometry;
        contours.GetBounds(nullptr, geometry);
        if (isFill || mode != 0)
            UGeom::InsetRect(geometry, -outset, -outset);
        UGeom::UnionRect(rect, geometry);
    }
    void GetControlBounds(const CContour&, FRect& rect, int32_t, int32_t, uint32_t) override { rect = kEmptyFRect; }
    // Grows the rectangle by grows on every side.
    double grows = 0.0;
    void GrowRectByOutset(FRect& rect, uint32_t) override {
        if (grows != 0.0)
            UGeom::InsetRect(rect, -grows, -grows);
    }
    bool CoversAnyPixel(const CContourList&, const FRect&, uint32_t) override { return false; }
    double GetOutset() const override { return outset; }

private:
    CFakePathLook(const FRect& paintsRect, double outsetValue)
        : CDbBaseLook(nullptr, nullptr, nullptr, 0), paints(paintsRect), outset(outsetValue) {}
};

// A look that cannot paint a path.
class CFakePlainLook final : public CDbBaseLook {
public:
    static TRkPtr<CFakePlainLook> Create() { return RkAdopt(new (std::nothrow) CFakePlainLook()); }
    bool IsEqual(const IDbLook* other) const override { return other == this; }
    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3*, uint32_t) const override { return Create(); }

private:
    CFakePlainLook() : CDbBaseLook(nullptr, nullptr, nullptr, 0) {}
};
