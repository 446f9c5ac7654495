// The separable tent blur of masks.
//
// Along one axis, with radius r and source values v (0 outside):
//     out[x] = floor(sum over d = -r .. r of (r + 1 - |d|) * v(x - r + d) / (r + 1)^2)
// for x = 0 .. n + 2r - 1. The tent is a box of r + 1 taps run twice, so both
// passes keep two running sums and cost a constant number of additions per
// value whatever the radius. Sums stay below 255 * 1025^2 < 2^32.

#include <algorithm>
#include <limits>

#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "framework/core/temp_buffer.h"
#include "raster/mask.h"
#include "raster/rect_utils.h"

namespace {

// floor(n / d) by a multiply and a shift, exact for n < 256 d with d up to
// 1025^2: m = ceil(2^50 / d) overshoots n / d by less than 256 d / 2^50,
// which is below 1 / d, the smallest gap between n / d and the next whole
// number; n * m stays below 2^59.
class CTentDivisor {
public:
    explicit CTentDivisor(int32_t radius)
        : m_multiplier(((uint64_t(1) << 50) + Square(radius) - 1) / Square(radius)) {}
    uint8_t Divide(uint32_t n) const { return uint8_t((uint64_t(n) * m_multiplier) >> 50); }

private:
    static uint64_t Square(int32_t radius) { return uint64_t(radius + 1) * uint64_t(radius + 1); }
    uint64_t m_multiplier;
};

// One row: n values in, n + 2r out. padded holds r + 1 + n + 2r bytes and
// history r + 1 + n + 2r words; both start with r + 1 zeros (and padded ends
// with zeros), so the sums read no value outside the row and test nothing.
void TentRow(const uint8_t* in, int64_t n, int32_t r, uint8_t* out, uint8_t* padded, uint32_t* history) {
    const CTentDivisor divisor(r);
    const int64_t outCount = n + 2 * int64_t(r);
    const int64_t lag = int64_t(r) + 1;
    std::copy(in, in + n, padded + lag);
    uint32_t box = 0;   // sum of in[x - r .. x]
    uint32_t tent = 0;  // sum of box[x - r .. x]
    for (int64_t x = 0; x < outCount; ++x) {
        box += uint32_t(padded[lag + x]) - padded[x];
        history[lag + x] = box;
        tent += box - history[x];
        out[x] = divisor.Divide(tent);
    }
}

// The same down the columns of h rows of width bytes (rows rowBytes apart),
// all columns at once: out gets h + 2r rows. Per column the box sum at y and
// at y - r - 1 are both kept running, which needs source rows y, y - r - 1
// and y - 2r - 2 only.
void TentColumns(const uint8_t* in, int64_t h, size_t width, int32_t r, uint8_t* out,
                 uint32_t rowBytes, uint32_t* sums, const uint8_t* zeroRow) {
    const CTentDivisor divisor(r);
    const int64_t lag = int64_t(r) + 1;
    uint32_t* lead = sums;              // box sum ending at y
    uint32_t* trail = sums + width;     // box sum ending at y - r - 1
    uint32_t* tent = sums + 2 * width;  // sum of the lead box over y - r .. y
    std::fill(sums, sums + 3 * width, 0u);
    // Rows outside the source read as a row of zeros: no test per value.
    const auto rowAt = [&](int64_t y) -> const uint8_t* {
        return y >= 0 && y < h ? in + size_t(y) * rowBytes : zeroRow;
    };
    for (int64_t y = 0; y < h + 2 * int64_t(r); ++y) {
        const uint8_t* add = rowAt(y);
        const uint8_t* middle = rowAt(y - lag);
        const uint8_t* drop = rowAt(y - 2 * lag);
        uint8_t* target = out + size_t(y) * rowBytes;
        for (size_t c = 0; c < width; ++c) {
            lead[c] += uint32_t(add[c]) - middle[c];
            trail[c] += uint32_t(middle[c]) - drop[c];
            tent[c] += lead[c] - trail[c];
            target[c] = divisor.Divide(tent[c]);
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
    // Scratch of the horizontal pass; the zeros around the row stay zero.
    const int64_t paddedLength = int64_t(rx) + 1 + int64_t(width);
    CTempBuffer padded{paddedLength};
    CTempBuffer history{paddedLength * int64_t(sizeof(uint32_t))};
    std::fill_n(padded.Bytes(), paddedLength, char(0));
    std::fill_n(reinterpret_cast<uint32_t*>(history.Data()), rx + 1, 0u);
    // With a vertical pass the rows go to scratch first, which it then reads.
    CTempBuffer across;
    uint8_t* horizontal = target + size_t(ry) * width;
    if (ry > 0) {
        across.Allocate(h * int64_t(width));
        horizontal = reinterpret_cast<uint8_t*>(across.Data());
    }
    for (int64_t y = 0; y < h; ++y)
        TentRow(source + size_t(y) * size_t(w), w, rx, horizontal + size_t(y) * width,
                reinterpret_cast<uint8_t*>(padded.Data()), reinterpret_cast<uint32_t*>(history.Data()));
    if (ry > 0) {
        CTempBuffer sums{int64_t(width) * 3 * int64_t(sizeof(uint32_t))};
        CTempBuffer zeros{int64_t(width)};
        std::fill_n(zeros.Bytes(), width, char(0));
        TentColumns(horizontal, h, width, ry, target, rowBytes, reinterpret_cast<uint32_t*>(sums.Data()),
                    reinterpret_cast<const uint8_t*>(zeros.Data()));
    }
    return result;
}
