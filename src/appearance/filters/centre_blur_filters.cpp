/*
 * Blurs around a point: the zoom samples along the line through the centre, the radial blur along
 * an arc around it. Each picks an area, copies its pixels into a CCentreBlurFrame and gives the
 * frame's Run a callback that fills a CSamples for one pixel. Callbacks read only the copied
 * input, and the results reach the target in one write at the end, so a cancelled run leaves the
 * target untouched. Frame coordinates start at the area's top left corner, so centres must be
 * shifted to match.
 */
#include "appearance/filters/centre_blur_filters.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "document/look/effect_keys.h"
#include "framework/containers/progress.h"
#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "raster/rect_utils.h"

namespace {

// The samples of one output pixel. 64 bits: a pixel may take billions.
struct CSamples {
    // Two counts are kept because alpha is averaged over all samples taken and colour only over
    // those with alpha.
    int64_t taken = 0, visible = 0;
    int64_t alpha = 0, red = 0, green = 0, blue = 0;

    void Add(uint32_t pixel) {
        ++taken;
        // A transparent sample still counts as taken, so it lowers the resulting alpha without
        // darkening the colour.
        if ((pixel >> 24) == 0)
            return;
        ++visible;
        alpha += pixel >> 24;
        red += (pixel >> 16) & 0xFF;
        green += (pixel >> 8) & 0xFF;
        blue += pixel & 0xFF;
    }
    uint32_t Result(uint32_t sourcePixel) const {
        // No sample was taken, as at the zoom centre or with an amount of 0: the pixel stays as it
        // is, and the division by taken is avoided.
        if (taken == 0)
            return sourcePixel;
        // Two opaque samples of red 200 and two transparent ones give red 400 / 2 = 200 and alpha
        // 510 / 4 = 127. With nothing visible, colour and alpha are both 0.
        const auto colour = [&](int64_t sum) { return visible == 0 ? 0u : uint32_t(std::min<int64_t>(sum / visible, 255)); };
        return uint32_t(std::min<int64_t>(alpha / taken, 255)) << 24 | colour(red) << 16 | colour(green) << 8 |
               colour(blue);
    }
};

// R's pixels copied out, the results, and the row walk with progress.
class CCentreBlurFrame {
public:
    // The area must be non-empty and inside the source; the callers cut it with FrameArea and
    // return early when nothing is left.
    CCentreBlurFrame(const CDbImage& source, const IRect& area)
        : m_area(area), m_width(URect::Width(area)), m_height(URect::Height(area)) {
        const size_t count = size_t(m_width) * size_t(m_height);
        // Input and output are separate buffers, since a pixel's samples include neighbours whose
        // results may already be stored.
        UAlloc::TranslateBadAlloc([&] {
            m_in.resize(count);
            m_out.resize(count);
        });
        source.CopyPixelsOut(area, m_in.data(), uint32_t(m_width * 4));
    }
    bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    void SampleAt(CSamples& samples, int64_t x, int64_t y) const {
        // A position outside the area is dropped and not counted as transparent, so the blur does
        // not fade toward the area's edges. The test also guards the index, which is valid only
        // for inside positions.
        if (Inside(x, y))
            samples.Add(m_in[size_t(y * m_width + x)]);
    }
    // Every pixel through pixel(x, y, samples) row by row, then the
    // results into target.
    template <class PixelFn>
    void Run(CRkFilterMgr* run, CDbImage& target, PixelFn pixel) {
        CProgressIndicator* progress = run != nullptr ? run->GetProgress() : nullptr;
        if (progress != nullptr) {
            progress->SetRange(0, int32_t(m_height));
            progress->SetPosition(0);
            progress->Update();
        }
        for (int64_t y = 0; y < m_height; ++y) {
            for (int64_t x = 0; x < m_width; ++x) {
                CSamples samples;
                pixel(x, y, samples);
                const size_t at = size_t(y * m_width + x);
                m_out[at] = samples.Result(m_in[at]);
            }
            if (progress != nullptr) {
                progress->SetPosition(int32_t(y + 1));
                // Runs before the target is written, so cancelling discards the whole result.
                progress->CheckCancel();
            }
        }
        target.WritePixels(m_area, m_out.data(), uint32_t(m_width * 4));
    }
    const IRect& Area() const { return m_area; }

private:
    IRect m_area;
    int64_t m_width, m_height;
    std::vector<uint32_t> m_in, m_out;
};

// R: the rect, or the source's bounds for an empty one, cut to the source.
IRect FrameArea(const CDbImage& source, const IRect& rect) {
    // An empty rect stands for the whole source, but a non-empty one that misses the source ends
    // up empty and draws nothing.
    IRect area = UGeom::IntRectIsEmpty(rect) ? source.GetPixelBounds() : rect;
    UGeom::IntersectIntRect(area, source.GetPixelBounds());
    return area;
}

// The middle of the bounds as the filters define it: one past the centre
// for even sizes.
int32_t Middle(int32_t low, int32_t high) {
    // The bounds 0 .. 9 and 0 .. 10 both give 5. The 64-bit difference cannot overflow for extreme
    // bounds.
    return int32_t(std::clamp<int64_t>(low + (int64_t(high) - low + 1) / 2, INT32_MIN, INT32_MAX));
}

// The bounds of the pixels with alpha, or nothing.
bool OpaqueBounds(const CDbImage& source, IRect& bounds) {
    // bounds is overwritten even when the result is false, so a caller that goes on must set it
    // again, as the zoom's Run does.
    bounds = UImageUtils::CalcAlphaBounds(source, 0);
    return !UGeom::IntRectIsEmpty(bounds);
}

// One zoom pixel: walkers from (x, y), p toward the centre and q away.
void ZoomPixel(const CCentreBlurFrame& frame, int64_t x, int64_t y, int64_t cx, int64_t cy, int32_t amount,
               double interval, CSamples& samples) {
    // The sign chosen for a distance of 0 has no effect, because an axis with no distance is never
    // stepped.
    const int64_t stepX = cx >= x ? 1 : -1, stepY = cy >= y ? 1 : -1;
    const int64_t ax = std::abs(cx - x), ay = std::abs(cy - y);
    // The longer axis moves on every step and the shorter one only when err overflows, so the walk
    // leaves no gaps.
    const bool alongX = ax >= ay;
    const int64_t major = alongX ? ax : ay, minor = alongX ? ay : ax;
    // At most 2^33 x 2^31 x 0.005: inside 64 bits.
    const int64_t steps = int64_t(double(major) * (amount * 0.01) * 0.5);
    // Both walkers start on the pixel and share err, so they stay mirror images of each other
    // about it. With a distance of 100 and an amount of 50, each takes 100 * 0.5 * 0.5 = 25 steps.
    int64_t px = x, py = y, qx = x, qy = y;
    // Starting at half the distance centres the sideways steps. With major 4 and minor 2, err
    // starts at 2, reaches 4 on the first step and falls to 0, then steps sideways on every second
    // step.
    int64_t err = int64_t(0.5 * double(major));
    double count = 0.0;
    for (int64_t i = 0; i < steps; ++i) {
        count += 1.0;
        // Sampling comes before the move. With an interval of 4 the first samples lie three steps
        // out and then follow every four; with 1 the pixel itself is taken first, once for each
        // walker. A walk too short to reach the interval takes none.
        if (count >= interval) {
            count = 0.0;
            frame.SampleAt(samples, px, py);
            frame.SampleAt(samples, qx, qy);
        }
        err += minor;
        // minor is never larger than major, so one subtraction is enough and there is at most one
        // sideways move per step.
        if (err >= major) {
            err -= major;
            (alongX ? py : px) += alongX ? stepY : stepX;
            (alongX ? qy : qx) -= alongX ? stepY : stepX;
        }
        (alongX ? px : py) += alongX ? stepX : stepY;
        (alongX ? qx : qy) -= alongX ? stepX : stepY;
        // Each walker moves monotonically on both axes, so once out of R
        // it never comes back: the rest of the walk samples nothing.
        if (!frame.Inside(px, py) && !frame.Inside(qx, qy))
            break;
    }
}

}  // namespace

// The keys tell the two filters apart, so defaults, comparison and interpolation can be written
// once here.
CCentreBlurFilter::CCentreBlurFilter(EPixelFilterRow row, RkFilterRunFn runFunction, EFilterKey amountKey,
                                     EFilterKey qualityKey)
    : CTableFilter(row, runFunction), m_amountKey(amountKey), m_qualityKey(qualityKey) {}

int32_t CCentreBlurFilter::GetAmount() const { return UFilterParams::GetLong(PeekParams(), FilterKey(m_amountKey)); }

TRkPtr<CRkDict> CCentreBlurFilter::GetDefaultParams() const {
    TRkPtr<CRkDict> params = CRkDict::Create();
    params->SetLong(FilterKeyObject(m_amountKey), kDefaultAmount);
    params->SetLong(FilterKeyObject(m_qualityKey), kDefaultQuality);
    params->SetGUID(EffectKeyObject(kKeyEffectZelID), GetGuid());
    return params;
}

bool CCentreBlurFilter::ParamsEqual(const CRkDict* a, const CRkDict* b) const {
    return UFilterParams::LongsEqual(a, b, {m_amountKey, m_qualityKey});
}

TRkPtr<CRkDict> CCentreBlurFilter::InterpolateParams(const CRkDict* other, double t) const {
    return UFilterParams::FloorLerpLongs(PeekParams(), other, t, {m_amountKey, m_qualityKey});
}

CZoomBlurFilter::CZoomBlurFilter()
    : CCentreBlurFilter(kFilterZoomBlur, &Run, kKeyZoomBlurAmount, kKeyZoomBlurQuality) {}

TRkPtr<CZoomBlurFilter> CZoomBlurFilter::Create() {
    TRkPtr<CZoomBlurFilter> filter = RkAdopt(new (std::nothrow) CZoomBlurFilter());
    filter->SetParams(filter->GetDefaultParams());
    return filter;
}

void CZoomBlurFilter::Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                          const FRect* rect) {
    if (rect == nullptr)
        throw EOutOfMem();
    IRect bounds;
    // Without visible pixels the whole image supplies the default centre.
    if (!OpaqueBounds(source, bounds))
        bounds = source.GetPixelBounds();
    const auto coordinate = [&](EFilterKey key, int32_t fallback) {
        // The key is tested for presence because 0 is a valid coordinate. Each axis falls back on
        // its own, so a dictionary may fix just one.
        return params != nullptr && params->ContainsKey(FilterKey(key)) ? params->GetLong(FilterKey(key)) : fallback;
    };
    ZoomPixels(run, source, target, URect::FromFloat(*rect), coordinate(kKeyZoomBlurCenterX, Middle(bounds.left, bounds.right)),
               coordinate(kKeyZoomBlurCenterY, Middle(bounds.top, bounds.bottom)),
               UFilterParams::GetLong(params, FilterKey(kKeyZoomBlurAmount)),
               UFilterParams::GetLong(params, FilterKey(kKeyZoomBlurQuality)));
}

void CZoomBlurFilter::ZoomPixels(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const IRect& rect,
                                 int32_t centreX, int32_t centreY, int32_t amount, int32_t quality) {
    const IRect area = FrameArea(source, rect);
    if (UGeom::IntRectIsEmpty(area))
        return;
    CCentreBlurFrame frame(source, area);
    // Moves the centre from image to frame coordinates. It may lie outside the area, even at
    // negative values, since it only gives the direction and length of the walk.
    const int64_t cx = int64_t(centreX) - area.left, cy = int64_t(centreY) - area.top;
    // No integer quality makes the divisor 0.
    const double interval = 1.0 / (quality * 0.0075 + 0.25);
    frame.Run(run, target, [&](int64_t x, int64_t y, CSamples& samples) {
        ZoomPixel(frame, x, y, cx, cy, amount, interval, samples);
    });
}

void CZoomBlurFilter::GetAffectedRect(CDbDatabase* context, const IRect& in, IRect& out) const {
    // Without a context the rectangle is passed through and the amount is not read.
    if (context == nullptr) {
        out = in;
        return;
    }
    // Grows the rectangle by amount, takes the circle around the result and adds amount again. For
    // 0 .. 100 on both axes and amount 10 the grown size is 120, the half diagonal rounds to 85,
    // the reach is 95 and the result is -45 .. 145.
    const int64_t amount = GetAmount();
    const int64_t left = in.left - amount, top = in.top - amount;
    const int64_t width = int64_t(in.right) + amount - left, height = int64_t(in.bottom) + amount - top;
    const double halfW = double((width + 1) / 2), halfH = double((height + 1) / 2);
    const int64_t reach = int64_t(std::floor(std::sqrt(halfW * halfW + halfH * halfH) + 0.5)) + amount;
    const int64_t cx = left + width / 2, cy = top + height / 2;
    const auto edge = [](int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); };
    out = {edge(cx - reach), edge(cy - reach), edge(cx + reach), edge(cy + reach)};
}

CRadialBlurFilter::CRadialBlurFilter()
    : CCentreBlurFilter(kFilterRadialBlur, &Run, kKeyRadialBlurAmount, kKeyRadialBlurQuality) {}

TRkPtr<CRadialBlurFilter> CRadialBlurFilter::Create() {
    TRkPtr<CRadialBlurFilter> filter = RkAdopt(new (std::nothrow) CRadialBlurFilter());
    filter->SetParams(filter->GetDefaultParams());
    return filter;
}

void CRadialBlurFilter::Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                            const FRect* rect) {
    if (rect == nullptr)
        throw EOutOfMem();
    SpinPixels(run, source, target, URect::FromFloat(*rect),
               UFilterParams::GetLong(params, FilterKey(kKeyRadialBlurAmount)),
               UFilterParams::GetLong(params, FilterKey(kKeyRadialBlurQuality)));
}

void CRadialBlurFilter::SpinPixels(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const IRect& rect,
                                   int32_t amount, int32_t quality) {
    IRect opaque;
    // Without visible pixels there is no centre to turn about, and the target is left untouched.
    if (!OpaqueBounds(source, opaque))
        return;
    IRect area = FrameArea(source, rect);
    // Turning about the middle of the visible pixels keeps them within the circle around their
    // bounds, so pixels beyond its square are not computed.
    UGeom::IntersectIntRect(area, UGeom::CircumscribedSquare(opaque));
    if (UGeom::IntRectIsEmpty(area))
        return;
    CCentreBlurFrame frame(source, area);
    // The centre comes from the visible pixels and not from rect, so a smaller rect shows a part
    // of the same blur.
    const double cx = double(Middle(opaque.left, opaque.right)) - area.left;
    const double cy = double(Middle(opaque.top, opaque.bottom)) - area.top;
    // An amount of 100 gives about 0.785 radians, or 45 degrees, to either side.
    const double halfArc = amount * 0.01 * 1.570795 * 0.5;
    // After the cap, a quality of 2 gives 0.6 + 0.5 and so one pair, while 1 gives none and leaves
    // every pixel as it is.
    const int32_t pairs = int32_t(std::floor(std::min(quality, kMaxQuality) * 0.01 * 30.0 + 0.5));
    frame.Run(run, target, [&](int64_t x, int64_t y, CSamples& samples) {
        const double dx = double(x) - cx, dy = double(y) - cy;
        // At the centre the radius is 0, so every sample falls on the centre itself and it keeps
        // its colour, whatever angle atan2 returns.
        const double radius = std::sqrt(dx * dx + dy * dy), angle = std::atan2(dy, dx);
        for (int32_t i = 0; i < pairs; ++i) {
            // The first pair has turn 0 and takes the pixel itself twice. The last one stops one
            // step short of halfArc: with 15 pairs it reaches 14 / 15 of it.
            const double turn = halfArc * i / pairs;
            // Nearest, not truncated: a sample a rounding error below a
            // whole pixel would land on its neighbour.
            for (const double at : {angle - turn, angle + turn})
                frame.SampleAt(samples, int64_t(std::round(radius * std::cos(at) + cx)),
                               int64_t(std::round(radius * std::sin(at) + cy)));
        }
    });
}

void CRadialBlurFilter::GetAffectedRect(CDbDatabase*, const IRect& in, IRect& out) const {
    // Depends on neither amount nor context: however far the turn goes, the content stays within
    // the circle around in.
    out = UGeom::CircumscribedSquare(in);
}
