#include "raster/transform_pixels.h"

#include <cmath>

#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "raster/rect_utils.h"
#include "raster/resample_kernels.h"
#include "raster/resample_passes.h"
#include "raster/transform_sampling.h"

namespace UTransformPixels {
namespace {

constexpr double kWholePixelTolerance = 0.001;
constexpr double kPerspectiveTolerance = 1e-5;
constexpr double kMaxRowPixels = 1073741824.0;  // 2^30

FRect ToFloat(const IRect& rect) { return {float(rect.left), float(rect.top), float(rect.right), float(rect.bottom)}; }

// The matrix with the mapped bounds' top-left on whole pixels when it is
// more than the tolerance off (a translation after the matrix; skipped for
// a matrix without inverse), and near-identity perspective snapped away.
CMatrix3x3 Snap(const IRect& bounds, const CMatrix3x3& matrix) {
    CMatrix3x3 m = matrix;
    FRect mapped = kEmptyFRect;
    m.TransformRectBounds(ToFloat(bounds), mapped);
    const double left = UMath::RoundHalfAway(mapped.left);
    const double top = UMath::RoundHalfAway(mapped.top);
    CMatrix3x3 inverse;
    // m x T(rounded - left-top), through the inverse so that a singular
    // matrix is left alone.
    if ((std::fabs(mapped.left - left) > kWholePixelTolerance || std::fabs(mapped.top - top) > kWholePixelTolerance) &&
        inverse.SetInverse(m)) {
        inverse.PreTranslate(double(mapped.left) - left, double(mapped.top) - top);
        m.SetInverse(inverse);
    }
    const auto near = [](double v, double want) { return std::fabs(v - want) <= kPerspectiveTolerance; };
    m.SetValues(m.m00, m.m01, near(m.m02, 0.0) ? 0.0 : m.m02, m.m10, m.m11, near(m.m12, 0.0) ? 0.0 : m.m12, m.m20,
                m.m21, near(m.m22, 1.0) ? 1.0 : m.m22);
    return m;
}

// An edge of the result, rounded outward past the tolerance: float noise
// such as cos(pi / 2) adds no row or column.
double RoundEdge(double v, bool lowerEdge) {
    return lowerEdge ? std::floor(v + kWholePixelTolerance) : std::ceil(v - kWholePixelTolerance);
}

// The corners of bounds through m, moved in floats so that the first lies
// on whole pixels, and the result's rectangle around them. Throws as
// Transform documents.
IRect Place(const IRect& bounds, const CMatrix3x3& m, FQuad& quad) {
    m.TransformRectCorners(ToFloat(bounds), quad);
    const float dx = float(UMath::RoundHalfAway(quad.p[0].x)) - quad.p[0].x;
    const float dy = float(UMath::RoundHalfAway(quad.p[0].y)) - quad.p[0].y;
    for (FPoint& corner : quad.p) {
        corner.x += dx;
        corner.y += dy;
    }
    FRect around = kEmptyFRect;
    UGeom::QuadBounds(quad, around);
    const double edges[4] = {RoundEdge(around.left, true), RoundEdge(around.top, true),
                             RoundEdge(around.right, false), RoundEdge(around.bottom, false)};
    for (double edge : edges)
        if (!(edge >= -2147483648.0 && edge <= 2147483647.0))
            throw EBadParam();
    if (!(edges[2] > edges[0] && edges[3] > edges[1]))
        throw EBadParam();
    // Row bytes of the result's blocks are 32-bit.
    if ((edges[2] - edges[0]) * (edges[3] - edges[1]) > double(kMaxPixelBufferPixels) ||
        edges[2] - edges[0] >= kMaxRowPixels)
        ThrowOutOfMemory();
    return {int32_t(edges[0]), int32_t(edges[1]), int32_t(edges[2]), int32_t(edges[3])};
}

// The adjugate of the map from positions relative to origin to result
// pixels, scaled so that a22 is 1 when there is no perspective.
CMatrix3x3 InverseMapping(const CMatrix3x3& m, const IRect& origin) {
    CMatrix3x3 toResult = m;
    toResult.PreTranslate(origin.left, origin.top);
    CMatrix3x3 a;
    a.SetAdjugate(toResult);
    if (a.m02 == 0.0 && a.m12 == 0.0 && a.m22 != 0.0 && a.m22 != 1.0) {
        const double k = 1.0 / a.m22;
        a.SetValues(a.m00 * k, a.m01 * k, 0.0, a.m10 * k, a.m11 * k, 0.0, a.m20 * k, a.m21 * k, 1.0);
    }
    return a;
}

}  // namespace

uint32_t OutsideColour(uint32_t flags) { return (flags & kFlagOpaqueOutside) ? 0xFFFFFFFF : 0x00FFFFFF; }

STransformResult Transform(const CPixelBuffer& source, const CMatrix3x3& matrix, uint32_t flags) {
    STransformResult result{source, matrix, kTransformMoved};
    const IRect& bounds = source.GetBounds();
    if (UGeom::IntRectIsEmpty(bounds))
        return result;
    const CMatrix3x3 m = Snap(bounds, matrix);
    CMatrix3x3 inverse;
    if (!inverse.SetInverse(m))
        throw EBadParam();
    result.matrix = m;

    FQuad quad;
    IRect placed = Place(bounds, m, quad);
    const int64_t width = URect::Width(bounds);
    const int64_t height = URect::Height(bounds);
    const bool separable = UResample::KernelIndexFromFlags(flags) != UResample::kNearestKernel;
    if (UGeom::QuadIsUprightRect(quad, kWholePixelTolerance)) {
        if (URect::Width(placed) == width && URect::Height(placed) == height) {
            result.pixels.MakeUnique();
            result.pixels.Offset(placed.left - bounds.left, placed.top - bounds.top);
            return result;
        }
        if (separable) {
            result.pixels = UResample::CreateResampledPixels(source, placed, flags);
            result.path = kTransformResampled;
            return result;
        }
    }

    // Far from a scale of 1 the separable resampler first brings the source
    // near the result's scale, so the samplers see neighbouring pixels.
    CPixelBuffer work = source;
    CMatrix3x3 sampling = m;
    if (separable) {
        const double ratio = std::fabs(UGeom::QuadSignedArea(quad)) / (double(width) * double(height));
        if ((ratio > 0.0 && ratio < 0.9) || ratio > 1.1) {
            const double side = std::sqrt(ratio);
            const double newWidth = UMath::RoundHalfAway(double(width) * side);
            const double newHeight = UMath::RoundHalfAway(double(height) * side);
            if (!(newWidth >= 1.0 && newHeight >= 1.0))
                throw EBadParam();
            if (newWidth * newHeight > double(kMaxPixelBufferPixels) ||
                double(bounds.left) + newWidth > 2147483647.0 || double(bounds.top) + newHeight > 2147483647.0)
                ThrowOutOfMemory();
            const IRect smaller = {bounds.left, bounds.top, bounds.left + int32_t(newWidth),
                                   bounds.top + int32_t(newHeight)};
            // The smaller image maps onto the same quad: scaled back by the
            // old over the new sizes about the top-left, then m.
            sampling.PreTranslate(bounds.left, bounds.top);
            sampling.ScaleRows(double(width) / newWidth, double(height) / newHeight);
            sampling.PreTranslate(-double(bounds.left), -double(bounds.top));
            placed = Place(smaller, sampling, quad);
            work = UResample::CreateResampledPixels(source, smaller, flags);
        }
    }

    CPixelBuffer target(placed, OutsideColour(flags));
    const CImageSampleSource samples(work, OutsideColour(flags));
    UTransformSampling::SampleInto(samples, InverseMapping(sampling, work.GetBounds()),
                                   UTransformSampling::SamplerFromFlags(flags), target);
    result.pixels = target;
    result.path = kTransformSampled;
    return result;
}

}  // namespace UTransformPixels
