/*
 * Computes the reference pixels that the tests compare with the bevel effect's output. Draw lays
 * the source into a work grid, Classify marks its edge and fillable cells, Propagate gives
 * fillable cells an offset and distance to the edge, and Smooth averages the directions. From that
 * map Draw builds a highlight and a shadow mask, blurs them and composes them with the source. The
 * order matters: Propagate needs Classify's markers, Smooth needs Propagate's offsets, and
 * ExactDistances must see the map before Propagate, since it measures only cells still unreached.
 */
#include "bevel_model.h"

#include <algorithm>
#include <cmath>

#include "framework/geometry/math_utils.h"
#include "raster/mask.h"

namespace UBevelModel {
namespace {

// Clockwise from the upper left, y downwards. The order decides which of several equally short
// offsets Propagate keeps as the first.
const int kOx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
const int kOy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

// Tested by equality, because real distances may be larger than the markers. They cannot hit one:
// a squared length of 63 gives 32510 and 64 gives 32768.
bool Marker(int d) { return d == kUnreached || d == kExcluded; }
int A(uint32_t p) { return int(p >> 24); }
int Ch(uint32_t p, int i) { return int((p >> (8 * i)) & 0xFF); }
uint32_t Pack(int a, int r, int g, int b) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}
uint32_t SetA(uint32_t p, int a) { return (p & 0xFFFFFF) | uint32_t(a) << 24; }

// a * b / 255 rounded to a whole number, for bytes: 200 and 128 give 25728, then (25728 + 100) /
// 256, so 100.
double Mul8(double a, double b) {
    const double p = a * b + 128.0;
    return std::floor((p + std::floor(p / 256.0)) / 256.0);
}

// Straight-alpha compositing. With both alphas 128 the result alpha is 256 - 64 = 192, and the
// top's colour weight f is 128 * 255 / 192 = 170. An empty bottom is tested first, so the top's
// colour survives even at alpha 0.
uint32_t Over(uint32_t top, uint32_t bottom) {
    const int ta = A(top), ba = A(bottom);
    if (ba == 0) return top;
    if (ta == 255) return top;
    if (ta == 0) return bottom;
    double ra, f;
    if (ba == 255) { ra = 255; f = ta; }
    else { ra = ba + ta - Mul8(ba, ta); f = std::floor(ta * 255.0 / ra); }
    int c[3];
    for (int i = 0; i < 3; ++i) {
        const double v = (Ch(top, i) - Ch(bottom, i)) * f + Ch(bottom, i) * 255.0 + 128.0;
        c[i] = int(std::floor((v + std::floor(v / 256.0)) / 256.0));
    }
    return Pack(int(ra), c[2], c[1], c[0]);
}

int ByteOf(double v) { return v <= 0 || std::isnan(v) ? 0 : (v >= 255 ? 255 : int(v)); }

// Height factor at t across the bevel. Type 6 falls from 1 to -1 in each third, the middle one by
// the flipped sign. t may leave 0 .. 1 slightly, as the fading last pixel lies past the reach.
double Slope(int type, double t) {
    const double pi = 3.141592653589793;
    if (type == 1) return 1 - t;
    if (type == 2) return t;
    if (type == 3) return t <= 0.65 ? 1 : -1;
    if (type == 4) return t <= 0.4 ? 1 : (t <= 0.7 ? 0 : -1);
    if (type == 5) return std::cos(pi * t);
    if (type == 6) {
        const double c = std::cos(3 * pi * t);
        if (t <= 0.33333) return c;
        if (t < 0.66667) return -c;
        return c;
    }
    return 1;
}

// Highlight falls linearly from 255 at phi 0 to 0 at 90 degrees. The shadow starts at 90 for an
// emboss but at 60 for a bevel, so at 150 it is 170 or 191. A negative h turns the light by half a
// circle.
void Lighting(const CDbBevelEffect::SParams& p, double theta, double h, bool emboss, int& m1, int& m2) {
    double phi = std::fmod(double(p.lightAngle), 360.0) + theta;
    if (h < 0) phi -= 180;
    phi = std::fmod(phi, 360.0);
    if (phi > 180) phi -= 360;
    if (phi < -180) phi += 360;
    const double hi = UMath::RoundHalfAway(255 * std::max(0.0, 1 - std::fabs(phi) * (1.0 / 90)));
    const double sh = emboss ? UMath::RoundHalfAway(255 * std::max(0.0, std::fabs(phi) * (1.0 / 90) - 1))
                             : UMath::RoundHalfAway(255 * std::max(0.0, std::fabs(phi) * (1.0 / 120) - 0.5));
    const double c = p.contrast * 0.01;
    m1 = ByteOf(hi * std::fabs(h) * c);
    m2 = ByteOf(sh * std::fabs(h) * c);
}

}  // namespace

// Outward offsets point back at the object, hence the half turn. A negative inward angle wraps in
// the mask: -90 gives -63, byte 193, while 270 would give 191.
int AngleByte(bool outward, int degrees) {
    int a = degrees;
    if (outward) {
        a -= 180;
        if (a < 0) a += 360;
    }
    return (a * 255 / 360) & 0xFF;
}

// Fillable cells become kUnreached; of the others, those touching a fillable cell among their
// eight neighbours become edges at 0 and the rest kExcluded. Outside the image alpha counts as 0,
// so an opaque image inward gets its edge ring in the added border.
SMap Classify(const std::vector<uint32_t>& pixels, int w, int h, bool outward, double e, bool) {
    if (std::isnan(e)) e = 0;
    e = std::min(1.0, std::max(0.0, e));
    // The limits keep alpha 0 fillable outward and alpha 255 fillable inward at either end of the
    // range. A threshold of 0.25 gives 191 outward and 63 inward.
    int T = outward ? std::max(1, int(std::trunc((1 - e) * 255))) : std::min(254, int(std::trunc(e * 255)));
    SMap map;
    map.width = w + 2;
    map.height = h + 2;
    map.outward = outward;
    map.cells.resize(size_t(map.width) * map.height);
    const auto alpha = [&](int x, int y) { return x < 0 || y < 0 || x >= w || y >= h ? 0 : A(pixels[size_t(y) * w + x]); };
    const auto reachable = [&](int a) { return outward ? a < T : a > T; };
    for (int r = 0; r < map.height; ++r)
        for (int c = 0; c < map.width; ++c) {
            SCell& cell = map.At(c, r);
            const int x = c - 1, y = r - 1;
            if (reachable(alpha(x, y))) { cell.distance = kUnreached; continue; }
            cell.distance = kExcluded;
            for (int k = 0; k < 8; ++k)
                if (reachable(alpha(x + kOx[k], y + kOy[k]))) cell.distance = 0;
        }
    return map;
}

// Band k starts from cells k to under k + 1 px away and fills their unreached neighbours in place,
// so cells filled earlier in the scan already count for later ones. A filled cell is never
// revised.
void Propagate(SMap& map, int reach, bool angles, bool bisect) {
    reach = std::min(reach, 60);
    for (int k = 0; k < reach; ++k) {
        // Squared bound: band k accepts offsets shorter than k + 2 px. A longer one leaves the
        // cell unreached for a later band.
        const int limit = (k + 2) * (k + 2);
        for (int r = 0; r < map.height; ++r)
            for (int c = 0; c < map.width; ++c) {
                const int d = map.At(c, r).distance;
                // The marker test is needed besides the range: both markers fall inside band 7
                // (28672 .. 32767) and would otherwise act as sources.
                if (Marker(d) || d < 4096 * k || d > 4096 * k + 4095) continue;
                for (int n = 0; n < 8; ++n) {
                    const int nc = c + kOx[n], nr = r + kOy[n];
                    if (nc < 0 || nr < 0 || nc >= map.width || nr >= map.height) continue;
                    if (map.At(nc, nr).distance != kUnreached) continue;
                    // UpdateCell of (nc, nr).
                    int best = -1, count = 0;
                    int fx = 0, fy = 0, sx = 0, sy = 0;
                    // Looks at all reached neighbours of the new cell, not just the one that led
                    // here, and keeps the shortest of their offsets extended by one step.
                    for (int m = 0; m < 8; ++m) {
                        const int mc = nc + kOx[m], mr = nr + kOy[m];
                        if (mc < 0 || mr < 0 || mc >= map.width || mr >= map.height) continue;
                        const SCell& q = map.At(mc, mr);
                        if (Marker(q.distance)) continue;
                        const int x = q.dx + kOx[m], y = q.dy + kOy[m];
                        const int L = x * x + y * y;
                        if (best < 0 || L < best) { best = L; count = 1; fx = sx = x; fy = sy = y; }
                        else if (L == best && bisect) { ++count; sx += x; sy += y; }
                    }
                    SCell& cell = map.At(nc, nr);
                    if (count == 0) continue;
                    if (best >= limit) continue;
                    const double dist = std::sqrt(double(best));
                    int a = 0;
                    // Two equal offsets at most 90 degrees apart are replaced by their rounded
                    // bisector; the constant lies just under the root of 2 so that a right angle
                    // passes. (0, -1) and (-1, 0) give (-1, -1), while the distance stays that of
                    // the shortest offset, 1 px.
                    if (bisect && count == 2 && 1.41421356 * dist <= std::hypot(double(sx), double(sy))) {
                        a = UMath::Atan2Degrees(sx, sy);
                        fx = int(UMath::RoundHalfAway(std::cos(a * 3.141592653589793 / 180) * dist));
                        fy = int(UMath::RoundHalfAway(std::sin(a * 3.141592653589793 / 180) * dist));
                    } else {
                        a = UMath::Atan2Degrees(fx, fy);
                    }
                    if (angles) cell.angle = AngleByte(map.outward, a);
                    cell.distance = int(4096.0 * dist);
                    cell.dx = fx;
                    cell.dy = fy;
                }
            }
    }
}

// Reads only offsets, which it leaves alone, so no cell's result depends on angles already
// smoothed.
void Smooth(SMap& map, int radius) {
    std::vector<int> out(map.cells.size());
    for (int r = 0; r < map.height; ++r)
        for (int c = 0; c < map.width; ++c) {
            const SCell& cell = map.At(c, r);
            out[size_t(r) * map.width + c] = cell.angle;
            if (Marker(cell.distance)) continue;
            const int a0 = UMath::Atan2Degrees(cell.dx, cell.dy);
            double sx = 0, sy = 0;
            for (int ox = -radius; ox <= radius; ++ox)
                for (int oy = -radius; oy <= radius; ++oy) {
                    const int mc = c + ox, mr = r + oy;
                    if (mc < 0 || mr < 0 || mc >= map.width || mr >= map.height) continue;
                    const SCell& m = map.At(mc, mr);
                    if (Marker(m.distance)) continue;
                    double delta = a0 - UMath::Atan2Degrees(m.dx, m.dy);
                    while (delta > 180) delta -= 360;
                    while (delta < -180) delta += 360;
                    // Directions more than a right angle from the cell's own are left out, so
                    // opposite sides of a thin shape do not cancel.
                    if (std::fabs(delta) > 90) continue;
                    // The signed maximum makes the weight uneven: at radius 3, (-3, 0) weighs 4
                    // but (3, 0) weighs 1.
                    const double wgt = radius + 1 - std::abs(std::max(ox, oy));
                    sx += m.dx * wgt;
                    sy += m.dy * wgt;
                }
            out[size_t(r) * map.width + c] =
                AngleByte(map.outward, UMath::Atan2Degrees(int(std::trunc(sx)), int(std::trunc(sy))));
        }
    for (size_t i = 0; i < out.size(); ++i) map.cells[i].angle = out[i];
}

std::vector<double> ExactDistances(const SMap& m) {
    std::vector<std::pair<int, int>> edges;
    for (int r = 0; r < m.height; ++r)
        for (int c = 0; c < m.width; ++c)
            if (m.cells[size_t(r) * m.width + c].distance == 0) edges.push_back({c, r});
    std::vector<double> out(m.cells.size(), -1);
    for (int r = 0; r < m.height; ++r)
        for (int c = 0; c < m.width; ++c) {
            if (m.cells[size_t(r) * m.width + c].distance != kUnreached) continue;
            // Stays 1e30 for a fillable cell when the map has no edge at all.
            double best = 1e30;
            for (auto [ec, er] : edges) best = std::min(best, std::hypot(double(ec - c), double(er - r)));
            out[size_t(r) * m.width + c] = best;
        }
    return out;
}

std::vector<uint32_t> Draw(const CDbBevelEffect::SParams& p, const std::vector<uint32_t>& source,
                           const IRect& src, IRect& rect) {
    const int K = p.type;
    const int sw = src.right - src.left, shh = src.bottom - src.top;
    rect = src;
    if (K < 0 || K > 4) return source;
    // Summed in double so that extreme stored integers cannot overflow before the clamp to 0 ..
    // 60.
    double reachRaw = K == 2 || K == 3 ? double(p.maskSoftness) + p.width
                      : K == 4 ? double(p.glowWidth) + p.glowStartDistance + p.maskSoftness : p.width;
    const int reach = int(std::min(60.0, std::max(0.0, reachRaw)));
    const bool outward = K >= 1;
    if (outward) rect = {src.left - reach, src.top - reach, src.right + reach, src.bottom + reach};
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    std::vector<uint32_t> work(size_t(w) * h, 0x00FFFFFF);
    for (int y = 0; y < shh; ++y)
        for (int x = 0; x < sw; ++x)
            work[size_t(y + src.top - rect.top) * w + (x + src.left - rect.left)] = source[size_t(y) * sw + x];
    // Capped before it is halved for the blur: a softness of 25 smooths at 10 and blurs at 5.
    const int soft = std::min(10, K == 4 ? 0 : p.angleSoftness);
    const int blur = K <= 1 ? soft / 2 : p.maskSoftness;
    const bool angles = K != 4;
    SMap map = Classify(work, w, h, outward, p.edgeThreshold, angles);
    Propagate(map, reach, angles, angles);
    if (angles && soft > 0) Smooth(map, soft);

    struct SState { bool inRange, covered; double d, theta, t; };
    // t is 1 up to the reach and falls towards 0 one pixel beyond: reach 4 and d 4.47 give 0.53.
    // Edge cells are never in range, but count as covered if they have alpha.
    const auto state = [&](int x, int y) {
        const SCell& c = map.At(x + 1, y + 1);
        SState s{};
        const bool valid = c.distance != 0 && !Marker(c.distance);
        s.d = c.distance / 4096.0;
        s.theta = c.angle * 1.407843137254902;  // the stored 359 / 255
        s.inRange = valid && s.d < reach + 1;
        s.covered = !s.inRange && A(work[size_t(y) * w + x]) != 0;
        s.t = s.inRange && s.d > reach ? 1 - (s.d - reach) : 1;
        return s;
    };
    std::vector<uint8_t> m1(size_t(w) * h, 0), m2(size_t(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const SState s = state(x, y);
            int a = 0, b = 0;
            if (s.inRange && K <= 1) {
                // No division by 0 here: a reach of 0 runs no bands, so no pixel is in range.
                double tt = s.d / reach;
                if (K == 1) tt = 1 - tt;
                double hh = Slope(p.slopeType, tt) * p.slopeMultiplier;
                if (p.buttonState == 2 || p.buttonState == 3) hh = -hh;
                if (std::fabs(hh) > 1) hh = 1 / hh;
                Lighting(p, s.theta, hh, false, a, b);
            } else if (s.inRange && K <= 3) {
                // The face is flat, so h is constant up to the width; beyond it h is 0 and both
                // masks are empty until the blur spreads into them.
                const double hh = s.d - 1 >= p.width ? 0 : (K == 3 ? -1 : 1);
                Lighting(p, s.theta, hh, true, a, b);
            } else if (K == 4 && (s.inRange || s.covered)) {
                const int g = ByteOf(p.contrast * 0.01 * 255.0);
                if (s.inRange)
                    a = p.glowStartDistance <= s.d && s.d - 1 < double(p.glowStartDistance) + p.glowWidth ? g : 0;
                else
                    a = p.glowStartDistance == 0 ? g : 0;
            }
            m1[size_t(y) * w + x] = uint8_t(a);
            m2[size_t(y) * w + x] = uint8_t(b);
        }
    if (blur > 0) {
        for (std::vector<uint8_t>* plane : {&m1, &m2}) {
            TRkPtr<CDbMask> mask = CDbMask::Create(rect, 0);
            for (int y = 0; y < h; ++y) mask->SetRowValues(y, plane->data() + size_t(y) * w, 0, w);
            TRkPtr<CDbMask> blurred = mask->CreateBlurred(blur, blur);
            blurred->GetValuesFilled(rect, plane->data(), uint32_t(w), 0);
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Still sees the source alpha: state reads only this pixel of work, which is not
            // written until below.
            const SState s = state(x, y);
            if (!s.inRange && !s.covered) continue;
            uint32_t& P = work[size_t(y) * w + x];
            int a = m1[size_t(y) * w + x], b = m2[size_t(y) * w + x];
            if (K <= 1) {
                uint32_t R = P;
                if (s.inRange && K == 0) {
                    if (s.t < 1) { a = int(a * s.t); b = int(b * s.t); }
                    // Restoring the pixel's own alpha keeps the inner bevel from changing the
                    // object's coverage.
                    R = SetA(Over(Over(SetA(p.hiliteColor, a), SetA(p.shadowColor, b)), P), A(P));
                } else if (s.inRange) {
                    uint32_t O = p.outerBevelColor;
                    // For the outer bevel the fade goes into the plate's alpha, which becomes the
                    // result's alpha, and not into the masks.
                    if (s.t < 1) O = SetA(O, int(s.t * A(O)));
                    R = SetA(Over(P, Over(Over(SetA(p.hiliteColor, a), SetA(p.shadowColor, b)), O)), A(O));
                }
                // State 3 swaps the lighting without a tint. Where R has alpha 0, Over returns T,
                // so the pixel takes T's colour and keeps alpha 0.
                const uint32_t T = p.buttonState == 1 ? p.hitBlendColor : p.buttonState == 2 ? p.downBlendColor : 0x00FFFFFF;
                P = SetA(Over(T, R), A(R));
            } else if (K <= 3) {
                const uint32_t base = p.showObject ? P : p.embossFaceColor;
                if (s.inRange) {
                    if (s.t < 1) { a = int(a * s.t); b = int(b * s.t); }
                    uint32_t E = Over(SetA(p.hiliteColor, a), SetA(p.shadowColor, b));
                    // Lighting shows only as far as the pixel is transparent: E at alpha 200 over
                    // a pixel of alpha 64 is cut to 150, and over an opaque one to 0.
                    if (A(P) == 0) P = E;
                    else P = Over(SetA(E, int(Mul8(A(E), 255 - A(P)))), base);
                } else {
                    P = base;
                }
            } else {
                if (s.inRange && s.t < 1) a = int(a * s.t);
                // The glow lies beneath the pixel, and the mask replaces the glow colour's own
                // alpha.
                P = Over(P, SetA(p.outerBevelColor, a));
            }
        }
    return work;
}

}  // namespace UBevelModel
