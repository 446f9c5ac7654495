#include "appearance/fill_color_calculator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "appearance/gradient_lookup.h"
#include "appearance/pattern_tiling.h"
#include "document/bitmap/image.h"
#include "document/look/path_look_factory.h"
#include "document/path_attributes.h"
#include "raster/mask.h"

namespace {

using namespace UDbFillKind;

constexpr uint32_t kNoGradient = 0x00FFFFFF;
// Stands in for a quotient whose divisor is 0.
constexpr double kNoDivisor = 9999999.9;
// 1 / 3.14159: the conical kind maps an angle of 0 .. pi onto about 0 .. 1.
constexpr double kConicalFactor = 0.31831015504887655;
constexpr double kPi = 3.141592653589793;

double Length(double x, double y) { return std::sqrt(x * x + y * y); }

// Rounding can push a cosine just past +-1, where acos is not defined; a NaN
// (a zero-length side) stays NaN.
double ClampedAcos(double cosine) {
    if (cosine > 1.0)
        cosine = 1.0;
    else if (cosine < -1.0)
        cosine = -1.0;
    return std::acos(cosine);
}

double QuotientOrFar(double numerator, double divisor) { return divisor == 0.0 ? kNoDivisor : numerator / divisor; }

bool MirrorsKind(uint8_t kind) {
    return kind == kSatin || kind == kPinch || kind == kFolds || kind == kBars || kind == kRipple;
}

bool IsGradientKind(uint8_t kind) { return CDbFillPathLook::GetFillKindClass(kind) == 1 && kind != kContourGrad; }

// Row y - rect.top of a caller block.
uint32_t* RowOf(uint32_t* pixels, int32_t rowBytes, int32_t row) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(pixels) + ptrdiff_t(row) * rowBytes);
}

// Parity of round(v) (halves away from zero); a value that is not finite
// counts as even.
bool RoundsOdd(double v) {
    if (!std::isfinite(v))
        return false;
    return std::fmod(std::round(v), 2.0) != 0.0;
}

}  // namespace

CFillColorCalculator::CFillColorCalculator(uint8_t fillKind, TRkPtr<CDbImage> patternImage,
                                           TRkPtr<CDbGradientLook> gradient, IDbPathFillShape* handles,
                                           const uint32_t colours[4], TRkPtr<CDbMask> shapeMask)
    : m_gradient(std::move(gradient)), m_fillKind(fillKind), m_patternImage(std::move(patternImage)),
      m_shapeMask(std::move(shapeMask)) {
    std::copy(colours, colours + 4, m_colours);
    if (handles != nullptr)
        handles->GetFillHandles(m_start, m_end, m_third);
    Build();
    if (m_fillKind == kContourGrad)
        BuildContour(handles);
}

CFillColorCalculator::CFillColorCalculator(const FPoint& start, const FPoint& end, const FPoint& third,
                                           uint8_t fillKind, TRkPtr<CDbImage> patternImage,
                                           TRkPtr<CDbGradientLook> gradient, const uint32_t colours[4])
    : m_gradient(std::move(gradient)), m_fillKind(fillKind), m_start(start), m_end(end), m_third(third),
      m_patternImage(std::move(patternImage)) {
    std::copy(colours, colours + 4, m_colours);
    Build();
}

void CFillColorCalculator::Build() {
    if (m_gradient)
        m_gradient->GetRamps(m_ramps);
    m_handleLength = Length(double(m_end.x) - m_start.x, double(m_end.y) - m_start.y);
    if (IsGradientKind(m_fillKind) || m_fillKind == kContourGrad) {
        BuildFrame(kFrameSide, kFrameSide, 0.0);
    } else if (m_fillKind == kPattern && m_patternImage) {
        const IRect& bounds = m_patternImage->GetPixelBounds();
        m_patternWidth = std::max(bounds.right - bounds.left, 0);
        m_patternHeight = std::max(bounds.bottom - bounds.top, 0);
        if (m_patternWidth == 0 || m_patternHeight == 0)
            return;
        BuildFrame(double(m_patternWidth), double(m_patternHeight), double(m_patternHeight));
        // Image sides are capped, so the tile's size cannot wrap.
        m_tile.assign(size_t(int64_t(m_patternWidth) * m_patternHeight), kNoGradient);
        m_patternImage->CopyPixelsOut(IRect{0, 0, m_patternWidth, m_patternHeight}, m_tile.data(),
                                      uint32_t(m_patternWidth) * 4);
    }
}

// F maps frame points to document points: T(0, -z), T(-S), a scale by
// (|E - S| / width, h / height) with h the distance of A from the line SE,
// a skew by tan(phi), the rotation by theta1 and T(S). The frame point
// S + (a width, z + b height) lands on S + a (E - S) +- b (A - S). The
// inverse stays the identity when F cannot be inverted (A on the line SE,
// S = E: the angles are then NaN).
void CFillColorCalculator::BuildFrame(double width, double height, double z) {
    const double x0 = m_start.x;
    const double y0 = m_start.y;
    const double ex = double(m_end.x) - x0;
    const double ey = double(m_end.y) - y0;
    const double ax = double(m_third.x) - x0;
    const double ay = double(m_third.y) - y0;
    const double e2 = ex * ex + ey * ey;
    const double s = (ax * ex + ay * ey) / e2;
    const double h = Length(ax - s * ex, ay - s * ey);
    // Angles against R = (x0 + width, y0), by the law of cosines; negative
    // above the start handle.
    const double reach = (x0 + width) - x0;
    const auto angleOf = [&](double px, double py) {
        const double toStart = Length(px - x0, py - y0);
        const double toReach = Length(px - (x0 + width), py - y0);
        const double angle =
            ClampedAcos((reach * reach + toStart * toStart - toReach * toReach) / (2.0 * reach * toStart));
        return py < y0 ? -angle : angle;
    };
    const double theta1 = angleOf(m_end.x, m_end.y);
    const double theta2 = angleOf(m_third.x, m_third.y);
    const double phi = theta2 - theta1 - kPi / 2.0;

    CMatrix3x3 frame;
    CMatrix3x3 step;
    frame.SetTranslation(0.0, -z);
    step.SetTranslation(-x0, -y0);
    frame.SetProduct(frame, step);
    step.SetScale(m_handleLength / width, h / height);
    frame.SetProduct(frame, step);
    step.SetSkew(-std::tan(phi), 0.0);
    frame.SetProduct(frame, step);
    step.SetRotation(theta1);
    frame.SetProduct(frame, step);
    step.SetTranslation(x0, y0);
    frame.SetProduct(frame, step);
    m_inverseFrame.SetInverse(frame);
}

// The kinds' own t, before mirroring and clamping; d = P - S, e = E - S,
// (u, v) the pixel in the fill frame (single precision) less S.
double CFillColorCalculator::RawParameter(double x, double y) const {
    const double x0 = m_start.x;
    const double y0 = m_start.y;
    const double dx = x - x0;
    const double dy = y - y0;
    const double ex = double(m_end.x) - x0;
    const double ey = double(m_end.y) - y0;
    const double e = m_handleLength;
    const double d = Length(dx, dy);
    const auto frame = [&](double& u, double& v) {
        FPoint q;
        m_inverseFrame.TransformPoint(FPoint{float(x), float(y)}, q);
        u = double(q.x) - x0;
        v = double(q.y) - y0;
    };
    const double a = QuotientOrFar(dy, ey);
    const double b = QuotientOrFar(dx, ex);
    double u = 0.0;
    double v = 0.0;
    switch (m_fillKind) {
    case kLinear:
    case kBars:
        return (dx * ex + dy * ey) / (e * e);
    case kRadial:
        return d / e;
    case kConical: {
        const double toEnd = Length(x - m_end.x, y - m_end.y);
        return ClampedAcos((e * e + d * d - toEnd * toEnd) / (2.0 * e * d)) * kConicalFactor;
    }
    case kSatin:
        return std::fabs(std::sin(a) * (b - a) - std::cos(3.0 * b)) * 0.5;
    case kWaves:
        return std::fabs(std::sin(a) * (b - a) * (b - a) - std::cos(3.0 * b) * (b - a)) * 0.5;
    case kFolds:
        return std::fabs(std::cos(3.0 * b * std::sin(std::sin(0.25) + b) * std::cos(a + b)) *
                         std::sin(24.0 * a * b) * (a + b * std::sin(a)) * 0.5);
    case kPinch:
        frame(u, v);
        return std::fabs(u) * std::fabs(v) / 10000.0;
    case kElliptical:
    case kRipple:
        frame(u, v);
        return std::sqrt((u * u + v * v) * 0.0001);
    case kRectangular:
        frame(u, v);
        return std::max(std::fabs(u) * 0.01, std::fabs(v) * 0.01);
    default:
        return 0.0;
    }
}

double CFillColorCalculator::GradientParameter(int32_t x, int32_t y) const {
    if (!IsGradientKind(m_fillKind))
        return 0.0;
    double t = RawParameter(double(x), double(y));
    if (MirrorsKind(m_fillKind)) {
        if (t < 0.0)
            t = -t;
        if (t > 1.0) {
            // In doubles: t may be far beyond any integer type.
            const double n = std::floor(t);
            const double f = t - n;
            t = std::fmod(n, 2.0) == 0.0 ? f : 1.0 - f;
        }
    }
    if (std::isnan(t))
        return 0.0;
    return std::clamp(t, 0.0, 1.0);
}

void CFillColorCalculator::CalculateColors(const IRect& rect, uint32_t, uint32_t* pixels, int32_t rowBytes) {
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    if (m_fillKind == kPattern)
        CalculatePattern(rect, pixels, rowBytes);
    else if (m_fillKind == kWebDither)
        CalculateDither(rect, pixels, rowBytes);
    else if (IsGradientKind(m_fillKind))
        CalculateGradient(rect, pixels, rowBytes);
    else if (m_fillKind == kContourGrad)
        CalculateContour(rect, pixels, rowBytes);
}

void CFillColorCalculator::CalculateGradient(const IRect& rect, uint32_t* pixels, int32_t rowBytes) const {
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        uint32_t* row = RowOf(pixels, rowBytes, y - rect.top);
        for (int32_t x = rect.left; x < rect.right; ++x)
            row[x - rect.left] = m_gradient ? UGradient::ColorAt(m_ramps, GradientParameter(x, y)) : kNoGradient;
    }
}

// The tile position of a pixel is floor of its frame offset from S, modulo
// the tile's size, so the tiles before S repeat like those after it.
void CFillColorCalculator::CalculatePattern(const IRect& rect, uint32_t* pixels, int32_t rowBytes) const {
    if (m_tile.empty())
        return;
    const double x0 = m_start.x;
    const double y0 = m_start.y;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        uint32_t* row = RowOf(pixels, rowBytes, y - rect.top);
        for (int32_t x = rect.left; x < rect.right; ++x) {
            FPoint q;
            m_inverseFrame.TransformPoint(FPoint{float(x), float(y)}, q);
            const int32_t ix = UPattern::TileIndex(double(q.x) - x0, m_patternWidth);
            const int32_t iy = UPattern::TileIndex(double(q.y) - y0, m_patternHeight);
            row[x - rect.left] = m_tile[size_t(iy) * size_t(m_patternWidth) + size_t(ix)];
        }
    }
}

// Colours 1 and 2 alternate along even rows, 3 and 4 along odd ones,
// counted from the start handle.
void CFillColorCalculator::CalculateDither(const IRect& rect, uint32_t* pixels, int32_t rowBytes) const {
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        uint32_t* row = RowOf(pixels, rowBytes, y - rect.top);
        const int32_t oddRow = RoundsOdd(double(y) - double(m_start.y)) ? 2 : 0;
        for (int32_t x = rect.left; x < rect.right; ++x)
            row[x - rect.left] = m_colours[oddRow + (RoundsOdd(double(x) - double(m_start.x)) ? 1 : 0)];
    }
}
