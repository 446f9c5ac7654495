/*
 * Draws bevel, emboss and glow effects onto a copy of an image, shading by each pixel's distance
 * and direction to the nearest edge. Apply prepares the working image, has a COutsetArray
 * classified from it, grown and, where angles count, smoothed, then hands both to ShadeImage. That
 * makes two passes over the rows: the first turns map cells into highlight and shadow bytes, the
 * second mixes colours through these two masks, which may be blurred in between. The map has to be
 * finished before shading starts, because the second pass overwrites the pixels it was classified
 * from.
 */
#include "appearance/bevel_effect.h"

#include <cmath>
#include <utility>
#include <vector>

#include "appearance/bevel_outset_array.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "document/database.h"
#include "framework/containers/progress.h"
#include "framework/core/errors.h"
#include "framework/geometry/math_utils.h"
#include "raster/compositing_math.h"
#include "raster/mask.h"

namespace {

// Alpha 0 makes this a neutral tint, since OverPixel then returns the bottom pixel; it is also the
// fill of an enlarged canvas.
constexpr uint32_t kTransparentWhite = 0x00FFFFFF;
constexpr uint8_t kBlendCopy = 1;
// 12 fraction bits; exactly 1/4096, so whole distances stay whole.
constexpr double kDistanceScale = 1.0 / 4096.0;
// 359 / 255: an angle byte back to degrees.
constexpr double kByteToDegrees = 1.407843137254902;
constexpr double kPi = 3.141592653589793;

void CheckCancel(CProgressIndicator* progress) {
    if (progress != nullptr)
        progress->CheckCancel();
}

// A computed mask byte, saturated: contrasts past 100 % would wrap it.
uint8_t ToMaskByte(double value) {
    // Written as a negated comparison so that NaN also ends as 0.
    if (!(value > 0.0))
        return 0;
    return value >= 255.0 ? 255 : uint8_t(value);
}

uint32_t Alpha(uint32_t argb) { return argb >> 24; }
uint32_t WithAlpha(uint32_t argb, uint32_t alpha) { return UCompositing::WithAlpha(argb, alpha); }

// top over bottom in straight alpha: result alpha b + t - mul8(b, t) (255
// over an opaque bottom), each channel moved from bottom to top by
// f = floor(255 t / result alpha), rounded as mul8 rounds.
uint32_t OverPixel(uint32_t top, uint32_t bottom) {
    const uint32_t ta = Alpha(top), ba = Alpha(bottom);
    // The two early returns for ta leave it at 1 to 254 below, so ra is at least 1 and the
    // division is defined.
    if (ba == 0 || ta == 255)
        return top;
    if (ta == 0)
        return bottom;
    uint32_t ra = 255, f = ta;
    if (ba != 255) {
        // With both alphas 128, ra is 128 + 128 - 64 = 192 and f is 128 * 255 / 192 = 170.
        ra = ba + ta - UCompositing::Mul8(ba, ta);
        f = ta * 255 / ra;
    }
    uint32_t out = ra << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t t = int32_t((top >> shift) & 0xFF), b = int32_t((bottom >> shift) & 0xFF);
        // Since f is at most 255 the sum equals t f + b (255 - f) + 128 and can't go negative,
        // even where t < b. The shifts on the next line then divide by 255 with rounding.
        const uint32_t v = uint32_t((t - b) * int32_t(f) + b * 255 + 128);
        out |= ((v + (v >> 8)) >> 8) << shift;
    }
    return out;
}

// What one map cell says of its pixel.
struct SCellState {
    double d, theta, t;
    bool inRange, covered;
};

// Splits pixels into three groups: in range of an edge, covered (not in range but not fully
// transparent), and neither. ShadeImage calls it in both passes and must get the same answer each
// time.
SCellState ReadCell(const COutsetCell& cell, uint32_t pixel, int32_t reach) {
    SCellState s{};
    // The markers are ruled out by value, because scaled like a distance they would read as just
    // under 8 pixels.
    const bool valid = cell.distance != 0 && cell.distance != COutsetArray::kCellUnreached &&
                       cell.distance != COutsetArray::kCellExcluded;
    s.d = cell.distance * kDistanceScale;
    s.theta = cell.angle * kByteToDegrees;
    s.inRange = valid && s.d < reach + 1;
    s.covered = !s.inRange && Alpha(pixel) != 0;
    // Fades the last pixel band: with reach 5, a cell at d = 5.25 gets t = 0.75, while cells up to
    // d = 5 keep 1.
    s.t = s.inRange && s.d > reach ? 1.0 - (s.d - reach) : 1.0;
    return s;
}

}  // namespace

bool CDbBevelEffect::UsesEdgeAngles() const { return m_params.type != kGlow; }

int32_t CDbBevelEffect::GetAngleSoftness() const { return m_params.type == kGlow ? 0 : m_params.angleSoftness; }

// Bevels derive the blur from the angle softness Apply has already capped; the halving drops
// fractions, so softness 1 gives no blur.
int32_t CDbBevelEffect::GetMaskBlur(int32_t softness) const {
    switch (m_params.type) {
    case kInnerBevel:
    case kOuterBevel: return softness / 2;
    case kRaisedEmboss:
    case kInsetEmboss:
    case kGlow: return m_params.maskSoftness;
    default: return 0;
    }
}

// Maps a position across the slope to a signed height. The sign picks the side that faces the
// light and the size scales both masks; unknown slope types give a flat 1.
double CDbBevelEffect::GetSlopeHeight(double t) const {
    switch (m_params.slopeType) {
    case 1: return 1.0 - t;
    case 2: return t;
    case 3: return t <= 0.65 ? 1.0 : -1.0;
    case 4: return t <= 0.4 ? 1.0 : (t <= 0.7 ? 0.0 : -1.0);
    case 5: return std::cos(kPi * t);
    case 6: {
        // Three equal ridges, each falling from 1 to -1. The middle third is negated because the
        // plain cosine rises there: at t = 0.4 it is about -0.81 and becomes 0.81.
        const double c = std::cos(3.0 * kPi * t);
        return t <= 0.33333 ? c : (t < 0.66667 ? -c : c);
    }
    default: return 1.0;
    }
}

// phi is the edge direction seen from the light: the highlight is full at 0
// and gone at 90 degrees; the bevel shadow starts at 60, the emboss's at 90.
// The stored angle is reduced first, so any value costs at most two turns.
void CDbBevelEffect::Light(double theta, double h, bool embossShadow, uint8_t& m1, uint8_t& m2) const {
    double phi = double(m_params.lightAngle % 360) + theta;
    // A negative height faces the other way, so its direction is turned by half a circle; below,
    // only the size of h counts.
    if (h < 0)
        phi -= 180.0;
    while (phi < -180.0)
        phi += 360.0;
    while (phi > 180.0)
        phi -= 360.0;
    // At phi = 84 the highlight is 255 * (1 - 84/90) = 17. The bevel shadow there is already 255 *
    // (0.7 - 0.5) = 51, while the emboss shadow is still 0.
    const double hi = UMath::RoundHalfAway(255.0 * std::fmax(0.0, 1.0 - std::fabs(phi) * (1.0 / 90.0)));
    const double shade = embossShadow ? std::fabs(phi) * (1.0 / 90.0) - 1.0 : std::fabs(phi) * (1.0 / 120.0) - 0.5;
    const double sh = UMath::RoundHalfAway(255.0 * std::fmax(0.0, shade));
    const double c = m_params.contrast * 0.01;
    m1 = ToMaskByte(hi * std::fabs(h) * c);
    m2 = ToMaskByte(sh * std::fabs(h) * c);
}

void CDbBevelEffect::GetBevelMaskValues(double theta, double d, int32_t reach, bool inRange, bool, uint8_t& m1,
                                        uint8_t& m2) const {
    // Returns without touching m1 and m2, so the caller has to clear them first. The reach test
    // also guards the division below.
    if (!inRange || reach < 1)
        return;
    // In the fading last pixel d exceeds reach, so t can pass 1 slightly, and the reversed outer
    // value can fall just below 0.
    double t = d / reach;
    if (m_params.type == kOuterBevel)
        t = 1.0 - t;
    double h = GetSlopeHeight(t) * m_params.slopeMultiplier;
    // These button states swap the lit and the shaded sides by negating the height.
    if (m_params.buttonState == 2 || m_params.buttonState == 3)
        h = -h;
    // Heights beyond 1 are replaced by their reciprocal with the sign kept, so 2 becomes 0.5 and
    // Light gets no size above 1.
    if (std::fabs(h) > 1.0)
        h = 1.0 / h;
    Light(theta, h, false, m1, m2);
}

void CDbBevelEffect::GetEmbossMaskValues(double theta, double d, int32_t, bool inRange, bool, uint8_t& m1,
                                         uint8_t& m2) const {
    if (!inRange)
        return;
    // The relief ends one pixel past the width: with width 4 a cell at d = 4.9 is still lit, while
    // at d = 5 the height is 0 and both masks come out 0.
    const double h = d - 1.0 >= m_params.width ? 0.0 : (m_params.type == kInsetEmboss ? -1.0 : 1.0);
    Light(theta, h, true, m1, m2);
}

void CDbBevelEffect::GetGlowMaskValues(double d, int32_t, bool inRange, bool covered, int32_t, uint8_t& m1,
                                       uint8_t& m2) const {
    const uint8_t g = ToMaskByte(m_params.contrast * 0.01 * 255.0);
    const double start = m_params.glowStartDistance;
    // The band includes one extra pixel at its far end: start 2 and width 3 cover 2 <= d < 6.
    // Covered pixels beyond the range glow only when the band starts at the edge itself.
    if (inRange)
        m1 = start <= d && d - 1.0 < start + double(m_params.glowWidth) ? g : 0;
    else if (covered)
        m1 = m_params.glowStartDistance == 0 ? g : 0;
    m2 = 0;
}

uint32_t CDbBevelEffect::ComposeBevelPixel(uint8_t m1, uint8_t m2, uint32_t pixel, double t, bool inRange,
                                           bool) const {
    uint32_t result = pixel;
    // The light is laid over the pixel and the pixel's own alpha is put back, so an inner bevel
    // can't change the outline of the object.
    if (inRange && m_params.type == kInnerBevel) {
        if (t < 1.0) {
            m1 = uint8_t(m1 * t);
            m2 = uint8_t(m2 * t);
        }
        const uint32_t light = OverPixel(WithAlpha(m_params.hiliteColor, m1), WithAlpha(m_params.shadowColor, m2));
        result = WithAlpha(OverPixel(light, pixel), Alpha(pixel));
    } else if (inRange) {
        uint32_t plate = m_params.outerBevelColor;
        // The fading last pixel keeps the plate's own opacity.
        if (t < 1.0)
            plate = WithAlpha(plate, uint32_t(t * Alpha(plate)) & 0xFF);
        const uint32_t light = OverPixel(WithAlpha(m_params.hiliteColor, m1), WithAlpha(m_params.shadowColor, m2));
        // The stack from bottom to top is plate, light, pixel; the result takes the plate's alpha,
        // which already carries the fade.
        result = WithAlpha(OverPixel(pixel, OverPixel(light, plate)), Alpha(plate));
    }
    // The tint also reaches covered pixels outside the range, and the alpha of the result is kept.
    const uint32_t tint = m_params.buttonState == 1   ? m_params.hitBlendColor
                          : m_params.buttonState == 2 ? m_params.downBlendColor
                                                      : kTransparentWhite;
    return WithAlpha(OverPixel(tint, result), Alpha(result));
}

uint32_t CDbBevelEffect::ComposeEmbossPixel(uint8_t m1, uint8_t m2, uint32_t pixel, double t, bool inRange,
                                            bool) const {
    const uint32_t base = m_params.showObject ? pixel : m_params.embossFaceColor;
    if (!inRange)
        return base;
    if (t < 1.0) {
        m1 = uint8_t(m1 * t);
        m2 = uint8_t(m2 * t);
    }
    const uint32_t relief = OverPixel(WithAlpha(m_params.hiliteColor, m1), WithAlpha(m_params.shadowColor, m2));
    if (Alpha(pixel) == 0)
        return relief;
    // Relief shows only through the transparent share of the pixel: its alpha is scaled by 255
    // minus the pixel's, so under an opaque pixel it vanishes and base is returned.
    return OverPixel(WithAlpha(relief, UCompositing::Mul8(Alpha(relief), 255 - Alpha(pixel))), base);
}

uint32_t CDbBevelEffect::ComposeGlowPixel(uint8_t m1, uint8_t, uint32_t pixel, double t, bool inRange,
                                          bool) const {
    if (inRange && t < 1.0)
        m1 = uint8_t(m1 * t);
    // The glow lies beneath the pixel, with m1 replacing the alpha of the colour, so opaque pixels
    // hide it.
    return OverPixel(pixel, WithAlpha(m_params.outerBevelColor, m1));
}

// The map must have been built from an image of the same size as work, because cells are found by
// pixel position alone.
void CDbBevelEffect::ShadeImage(CDbImage& work, const COutsetArray& map, int32_t reach, int32_t maskBlur,
                                CProgressIndicator* progress) const {
    const IRect rect = work.GetPixelBounds();
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    const int32_t kind = m_params.type;
    TRkPtr<CDbMask> highlight = CDbMask::Create(rect, 0);
    TRkPtr<CDbMask> shadow = CDbMask::Create(rect, 0);
    COutsetArray::CLockedCells lock(map);
    const COutsetCell* cells = lock.Get();
    const int32_t stride = map.GetWidth();
    std::vector<uint8_t> m1(size_t(w) + 1), m2(size_t(w) + 1);
    std::vector<uint32_t> pixels(size_t(w) + 1);
    for (int32_t y = 0; y < h; ++y) {
        CheckCancel(progress);
        const IRect row{rect.left, rect.top + y, rect.right, rect.top + y + 1};
        work.CopyPixelsOut(row, pixels.data(), uint32_t(w) * 4);
        // Skips the ring row and the ring column: in an image 10 pixels wide the stride is 12, and
        // pixel (0, 0) is cell 13.
        const COutsetCell* cellRow = cells + size_t(y + 1) * stride + 1;
        for (int32_t x = 0; x < w; ++x) {
            // The row buffers are reused and the mask functions may return without writing, so old
            // values must be cleared here.
            m1[x] = m2[x] = 0;
            const SCellState s = ReadCell(cellRow[x], pixels[x], reach);
            if (!s.inRange && !s.covered)
                continue;
            if (kind == kInnerBevel || kind == kOuterBevel)
                GetBevelMaskValues(s.theta, s.d, reach, s.inRange, s.covered, m1[x], m2[x]);
            else if (kind == kRaisedEmboss || kind == kInsetEmboss)
                GetEmbossMaskValues(s.theta, s.d, reach, s.inRange, s.covered, m1[x], m2[x]);
            else if (kind == kGlow)
                GetGlowMaskValues(s.d, reach, s.inRange, s.covered, maskBlur, m1[x], m2[x]);
        }
        highlight->SetRowValues(y, m1.data(), 0, w);
        shadow->SetRowValues(y, m2.data(), 0, w);
    }
    if (maskBlur > 0) {
        highlight = highlight->CreateBlurred(maskBlur, maskBlur);
        shadow = shadow->CreateBlurred(maskBlur, maskBlur);
    }
    for (int32_t y = 0; y < h; ++y) {
        CheckCancel(progress);
        const IRect row{rect.left, rect.top + y, rect.right, rect.top + y + 1};
        highlight->GetValuesFilled(row, m1.data(), uint32_t(w), 0);
        shadow->GetValuesFilled(row, m2.data(), uint32_t(w), 0);
        work.CopyPixelsOut(row, pixels.data(), uint32_t(w) * 4);
        const COutsetCell* cellRow = cells + size_t(y + 1) * stride + 1;
        for (int32_t x = 0; x < w; ++x) {
            const SCellState s = ReadCell(cellRow[x], pixels[x], reach);
            // Blurring can spread mask values onto pixels outside the effect; this test keeps
            // those pixels unchanged.
            if (!s.inRange && !s.covered)
                continue;
            if (kind == kInnerBevel || kind == kOuterBevel)
                pixels[x] = ComposeBevelPixel(m1[x], m2[x], pixels[x], s.t, s.inRange, s.covered);
            else if (kind == kRaisedEmboss || kind == kInsetEmboss)
                pixels[x] = ComposeEmbossPixel(m1[x], m2[x], pixels[x], s.t, s.inRange, s.covered);
            else
                pixels[x] = ComposeGlowPixel(m1[x], m2[x], pixels[x], s.t, s.inRange, s.covered);
        }
        work.WritePixels(row, pixels.data(), uint32_t(w) * 4);
    }
}

TRkPtr<CDbImage> CDbBevelEffect::Apply(TRkPtr<CDbDatabase> context, const CDbImage& source,
                                       CProgressIndicator* progress) const {
    // A kind this family does not know draws nothing.
    if (m_params.type < kInnerBevel || m_params.type > kGlow)
        return CDbImage::CreateCopy(source);
    const int32_t reach = GetReachInUse();
    const int32_t soft = GetAngleSoftness() >= kMaxAngleSoftness ? kMaxAngleSoftness : GetAngleSoftness();
    const int32_t blur = GetMaskBlur(soft);
    const IRect sourceRect = source.GetPixelBounds();
    IRect affected;
    GetAffectedRect(std::move(context), sourceRect, affected);
    TRkPtr<CDbImage> work;
    // When the effect needs no extra room a plain copy will do; otherwise the source is placed at
    // its own coordinates on a transparent canvas covering the affected area.
    if (affected.left == sourceRect.left && affected.top == sourceRect.top &&
        affected.right == sourceRect.right && affected.bottom == sourceRect.bottom) {
        work = CDbImage::CreateCopy(source);
    } else {
        work = CDbImage::Create(affected, kTransparentWhite);
        UImageUtils::BlendImageNoMask(source, *work, sourceRect, 255, kBlendCopy);
    }
    const bool angles = UsesEdgeAngles();
    TRkPtr<COutsetArray> map =
        COutsetArray::CreateFromImage(*work, GrowsOutward(), m_params.edgeThreshold, angles, angles);
    CheckCancel(progress);
    map->Propagate(reach, progress);
    CheckCancel(progress);
    // Smoothing averages over the offsets that Propagate stores, so it can't run earlier.
    if (angles && soft > 0)
        map->SmoothAngles(soft);
    CheckCancel(progress);
    ShadeImage(*work, *map, reach, blur, progress);
    return work;
}
