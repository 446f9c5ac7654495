// The separable tent blur of masks.
//
// Along one axis, with radius r and source values v (0 outside):
//     out[x] = floor(sum over d = -r .. r of (r + 1 - |d|) * v(x - r + d) / (r + 1)^2)
// for x = 0 .. n + 2r - 1. The tent is a box of r + 1 taps run twice, so both
// passes keep two running sums and cost a constant number of additions per
// value whatever the radius. Sums stay below 255 * 1025^2 < 2^32.

#include <algorithm>
#include <limits>

#include "framework/errors.h"
#include "framework/geometry.h"
#include "framework/temp_array.h"
#include "framework/temp_buffer.h"
#include "raster/mask.h"
#include "raster/rect_utils.h"

namespace {

// One row: n values in, n + 2r out; history holds n + 2r words.
void TentRow(const uint8_t* in, int64_t n, int32_t r, uint8_t* out, uint32_t* history) {
    const uint32_t divisor = uint32_t(r + 1) * uint32_t(r + 1);
    const int64_t outCount = n + 2 * int64_t(r);
    const int64_t lag = int64_t(r) + 1;
    uint32_t box = 0;   // sum of in[x - r .. x]
    uint32_t tent = 0;  // sum of box[x - r .. x]
    for (int64_t x = 0; x < outCount; ++x) {
        box += (x < n ? in[x] : 0u);
        box -= (x >= lag && x - lag < n ? in[x - lag] : 0u);
        history[x] = box;
        tent += box;
        tent -= (x >= lag ? history[x - lag] : 0u);
        out[x] = uint8_t(tent / divisor);
    }
}

// The same down the columns of h rows of width bytes (rows rowBytes apart),
// all columns at once: out gets h + 2r rows. Per column the box sum at y and
// at y - r - 1 are both kept running, which needs source rows y, y - r - 1
// and y - 2r - 2 only.
void TentColumns(const uint8_t* in, int64_t h, size_t width, int32_t r, uint8_t* out,
                 uint32_t rowBytes, uint32_t* sums) {
    const uint32_t divisor = uint32_t(r + 1) * uint32_t(r + 1);
    const int64_t lag = int64_t(r) + 1;
    uint32_t* lead = sums;              // box sum ending at y
    uint32_t* trail = sums + width;     // box sum ending at y - r - 1
    uint32_t* tent = sums + 2 * width;  // sum of the lead box over y - r .. y
    std::fill(sums, sums + 3 * width, 0u);
    const auto rowAt = [&](int64_t y) -> const uint8_t* {
        return y >= 0 && y < h ? in + size_t(y) * rowBytes : nullptr;
    };
    for (int64_t y = 0; y < h + 2 * int64_t(r); ++y) {
        const uint8_t* add = rowAt(y);
        const uint8_t* middle = rowAt(y - lag);
        const uint8_t* drop = rowAt(y - 2 * lag);
        uint8_t* target = out + size_t(y) * rowBytes;
        for (size_t c = 0; c < width; ++c) {
            const uint32_t m = middle ? middle[c] : 0u;
            lead[c] += (add ? add[c] : 0u) - m;
            trail[c] += m - (drop ? drop[c] : 0u);
            tent[c] += lead[c] - trail[c];
            target[c] = uint8_t(tent[c] / divisor);
        }
    }
}

int32_t ClampRadius(int32_t radius, int64_t size) {
    return int32_t(std::clamp<int64_t>(std::min<int64_t>(radius, CDbMask::kMaxBlurRadius), 0,
                                       std::max<int64_t>(size, 0)));
}

}  // namespace

TRkPtr<CDbMask> CDbMask::CreateBlurred(int32_t xRadius, int32_t yRadius) const {
    if (xRadius == 0 && yRadius == 0)
        return CopyUntransformed();
    const IRect bounds = GetBounds();
    const bool empty = UGeom::IntRectIsEmpty(bounds);
    const int64_t w = empty ? 0 : URect::Width(bounds);
    const int64_t h = empty ? 0 : URect::Height(bounds);
    const int32_t rx = ClampRadius(xRadius, w);
    const int32_t ry = ClampRadius(yRadius, h);
    const IRect grownBounds = empty ? bounds : URect::Grown(bounds, rx, ry);
    TRkPtr<CDbMask> result = Create(grownBounds, 0);
    result->SetShiftState(kEdgeBlurred, rx, ry);
    if (empty)
        return result;

    const size_t width = size_t(w + 2 * int64_t(rx));
    const uint32_t rowBytes = uint32_t(width);
    uint8_t* target = result->m_plane.GetWritableValues(0);
    const uint8_t* source = m_plane.GetValuesData();
    CTempWords history{int32_t(width)};
    // With a vertical pass the rows go to scratch first, which it then reads.
    CTempBuffer across;
    uint8_t* horizontal = target + size_t(ry) * width;
    if (ry > 0) {
        across.Allocate(h * int64_t(width));
        horizontal = reinterpret_cast<uint8_t*>(across.Data());
    }
    for (int64_t y = 0; y < h; ++y)
        TentRow(source + size_t(y) * size_t(w), w, rx, horizontal + size_t(y) * width, history.Elements());
    if (ry > 0) {
        CTempBuffer sums(int64_t(width) * 3 * int64_t(sizeof(uint32_t)));
        TentColumns(horizontal, h, width, ry, target, rowBytes, reinterpret_cast<uint32_t*>(sums.Data()));
    }
    return result;
}
