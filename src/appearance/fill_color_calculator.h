#pragma once

#include <cstdint>
#include <vector>

#include "document/look/gradient_look.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"
#include "framework/geometry/matrix.h"
#include "geometry/apu_path.h"
#include "geometry/path_distance_index.h"
#include "raster/color_calculator.h"

class CDbImage;
class CDbMask;
class IDbPathFillShape;

// The colours of one painting of a fill look: a gradient kind maps each
// pixel to t in [0, 1] and looks it up in the ramps, the pattern kind tiles
// an image laid out by the fill handles, web dither alternates the four
// colours in a checkerboard anchored at the start handle. Built once per
// painting; holds references on the image and gradient look it is given.
// Colours come out straight (not premultiplied) 0xAARRGGBB.
class CFillColorCalculator final : public IColorCalculator {
public:
    // The frame size of the gradient kinds.
    static constexpr double kFrameSide = 100.0;

    // handles null places all three handle points at (0, 0). The contour
    // gradient (kind 17) measures the outline of the element the handles
    // belong to (a path, a shape, or a text element's bounds) and colours
    // where shapeMask (the unfeathered coverage) is not 0; without such an
    // element it paints the colour at t = 1 everywhere. Allocates the
    // pattern's scratch copy and the contour's field (EOutOfMem).
    CFillColorCalculator(uint8_t fillKind, TRkPtr<CDbImage> patternImage, TRkPtr<CDbGradientLook> gradient,
                         IDbPathFillShape* handles, const uint32_t colours[4], TRkPtr<CDbMask> shapeMask);
    CFillColorCalculator(const FPoint& start, const FPoint& end, const FPoint& third, uint8_t fillKind,
                         TRkPtr<CDbImage> patternImage, TRkPtr<CDbGradientLook> gradient, const uint32_t colours[4]);

    // Kinds 0, 1, 6, 11 and above 17 leave the block as it was.
    void CalculateColors(const IRect& rect, uint32_t colour, uint32_t* pixels, int32_t rowBytes) override;

    // The gradient parameter of pixel (x, y) after mirroring and clamping;
    // 0 for kinds that are not gradients (the contour gradient included).
    double GradientParameter(int32_t x, int32_t y) const;
    const CMatrix3x3& GetInverseFrame() const { return m_inverseFrame; }

private:
    void Build();
    void BuildFrame(double width, double height, double z);
    double RawParameter(double x, double y) const;
    void CalculatePattern(const IRect& rect, uint32_t* pixels, int32_t rowBytes) const;
    void CalculateDither(const IRect& rect, uint32_t* pixels, int32_t rowBytes) const;
    void CalculateGradient(const IRect& rect, uint32_t* pixels, int32_t rowBytes) const;

    // The contour gradient (contour_gradient.cpp).
    void BuildContour(IDbPathFillShape* handles);
    void RescaleContourRamps();
    void BuildColourField();
    // Depth v = distance / half extent in [0, 1]; t = 1 - v.
    double ContourDepth(float distance) const;
    uint32_t ContourColour(double t) const;
    void CalculateContour(const IRect& rect, uint32_t* pixels, int32_t rowBytes) const;

    uint32_t m_colours[4];
    TRkPtr<CDbGradientLook> m_gradient;
    uint8_t m_fillKind;
    FPoint m_start{};
    FPoint m_end{};
    FPoint m_third{};
    TRkPtr<CDbImage> m_patternImage;
    int32_t m_patternWidth = 0;
    int32_t m_patternHeight = 0;
    CMatrix3x3 m_inverseFrame;
    TRkPtr<CDbMask> m_shapeMask;
    double m_handleLength = 0.0;
    CGradientRamps m_ramps;
    // The pattern's pixels, row by row, copied once.
    std::vector<uint32_t> m_tile;

    // Contour gradient: the outline (null without one) and its distances,
    // half the smaller side of its bounds, the bounds' centre less S.
    TRkPtr<CApuPath> m_contourPath;
    CPathDistanceIndex m_contourDistances;
    double m_halfExtent = 0.0;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
    // Off centre: the carried colours over m_fieldRect, row by row.
    std::vector<uint32_t> m_field;
    IRect m_fieldRect = kEmptyIRect;
};
