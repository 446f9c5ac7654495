#include "appearance/filters/adjust_table.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "appearance/filters/filter_rows.h"
#include "framework/containers/vector.h"
#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "framework/geometry/value_holders.h"
#include "geometry/bezier.h"
#include "raster/channel_lookup.h"

namespace {

// A level already truncated (or rounded) to a whole number, held to a byte.
uint8_t ClampLevel(double level) { return uint8_t(std::clamp(level, 0.0, 255.0)); }

// The curve's points, each checked: a non-point entry or a coordinate that
// is not finite would make every later comparison and conversion undefined.
std::vector<FPoint> CheckedPoints(const IVector& list) {
    list.GetFirst();  // an empty list throws EArrayIndexOutOfBounds
    std::vector<FPoint> points;
    UAlloc::TranslateBadAlloc([&] { points.reserve(size_t(list.GetCount())); });
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        const TRkPtr<CRkPointHolder> holder = RkCast<CRkPointHolder>(list.GetAt(i));
        if (!holder || !std::isfinite(holder->point.x) || !std::isfinite(holder->point.y))
            throw EInternalError();
        points.push_back(holder->point);
    }
    return points;
}

// Whether an interior point may be drawn: inside 1 .. 254, strictly between
// neighbours that stay within 0 .. 255.
bool InteriorPointFits(const FPoint& before, const FPoint& point, const FPoint& after) {
    return before.x >= 0.0f && point.x >= 1.0f && point.x <= 254.0f && after.x <= 255.0f && before.x < point.x &&
           point.x < after.x;
}

// The cubic bezier list through the points: each end twice, each interior
// point between handles on the line parallel to its neighbours' chord, half
// the horizontal gap to each neighbour away. Empty when an interior point
// does not fit.
std::vector<FPoint> CurveControlPoints(const std::vector<FPoint>& points) {
    const size_t n = points.size();
    std::vector<FPoint> list;
    UAlloc::TranslateBadAlloc([&] { list.reserve(3 * n + 4); });
    list.push_back(points.front());
    list.push_back(points.front());
    for (size_t k = 1; k + 1 < n; ++k) {
        const FPoint& before = points[k - 1];
        const FPoint& point = points[k];
        const FPoint& after = points[k + 1];
        if (!InteriorPointFits(before, point, after))
            return {};
        const double dx = double(after.x) - before.x;
        const double dy = double(after.y) - before.y;
        FPoint handle;
        UGeom::PointAlongVector(dx, dy, 0.5 * (double(before.x) - point.x), point.x, point.y, handle);
        list.push_back(handle);
        list.push_back(point);
        UGeom::PointAlongVector(dx, dy, 0.5 * (double(after.x) - point.x), point.x, point.y, handle);
        list.push_back(handle);
    }
    list.push_back(points.back());
    list.push_back(points.back());
    return list;
}

// Draws one cubic into the row: the flattened points, rounded, joined by
// straight runs from the previous point; each entry rounded half away from
// zero and held to a byte. Points that do not move right, or lie past 255,
// are passed over.
void DrawSegment(uint8_t* row, const CBezCubic& cubic) {
    FPoint flat[UBezier::kFlattenBufferPoints];
    const int32_t count = UBezier::Flatten(cubic, flat);
    double px = cubic.p0.x;
    double py = cubic.p0.y;
    for (int32_t j = 0; j < count; ++j) {
        FPoint q = flat[j];
        UGeom::RoundPoint(q);
        if (!(q.x > px) || q.x > 255.0f)
            continue;
        const double width = q.x - px > 1.0 ? q.x - px : 1.0;
        const double slope = (q.y - py) / width;
        // Indexes below 0 are never written, so the walk starts at 0; px is
        // below q.x <= 255 here, so the start fits an int.
        for (int32_t i = std::max(0, UMath::ClampToInt32(px)); i < q.x; ++i) {
            const double v = py + (i - px) * slope;
            row[i] = ClampLevel(UMath::RoundHalfAway(v));
        }
        px = q.x;
        py = q.y;
    }
}

}  // namespace

CAdjustTable::CAdjustTable() {
    for (auto& row : m_entries)
        for (int32_t i = 0; i < 256; ++i)
            row[i] = uint8_t(i);
}

TRkPtr<CAdjustTable> CAdjustTable::Create() { return RkAdopt(new (std::nothrow) CAdjustTable()); }

uint8_t* CAdjustTable::MutableRow(int32_t channel) {
    if (channel < 0 || channel >= kRowCount)
        throw EBadParam();
    return m_entries[channel];
}

const uint8_t* CAdjustTable::GetRow(int32_t channel) const {
    if (channel < 0 || channel >= kRowCount)
        throw EBadParam();
    return m_entries[channel];
}

void CAdjustTable::SetEntry(int32_t channel, int32_t index, uint8_t value) {
    if (index < 0 || index > 255)
        throw EBadParam();
    MutableRow(channel)[index] = value;
}

uint8_t CAdjustTable::GetEntry(int32_t channel, int32_t index) const {
    if (index < 0 || index > 255)
        throw EBadParam();
    return GetRow(channel)[index];
}

void CAdjustTable::SetLevels(int32_t channel, uint8_t sourceLow, uint8_t sourceHigh, uint8_t destLow,
                             uint8_t destHigh, double gamma) {
    uint8_t* row = MutableRow(channel);
    if (!(gamma >= 0.1))
        gamma = 0.1;
    else if (gamma > 10.0)
        gamma = 10.0;
    const int32_t range = int32_t(sourceHigh) - sourceLow;
    const int32_t span = int32_t(destHigh) - destLow;
    if (range == 0) {
        // No range to scale over: a step at the one source level, where the
        // division would give NaN (and a black channel).
        for (int32_t i = 0; i < 256; ++i)
            row[i] = i < sourceLow ? destLow : destHigh;
        return;
    }
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t x = std::min<int32_t>(std::max<int32_t>(i, sourceLow), sourceHigh);
        double t = std::fabs(double(x - sourceLow) / range);
        if (gamma != 1.0)
            t = std::pow(t, 1.0 / gamma);
        row[i] = uint8_t(int32_t(span * t + destLow));
    }
}

void CAdjustTable::SetCurve(int32_t channel, const IVector& list) {
    uint8_t* row = MutableRow(channel);
    const std::vector<FPoint> points = CheckedPoints(list);
    const FPoint& first = points.front();
    if (first.x >= 255.0f)
        return;
    // Flat left of the first point (first.x < 255 bounds the walk).
    for (int32_t i = 0; i < first.x; ++i)
        row[i] = ClampLevel(std::trunc(first.y));
    const FPoint& last = points.back();
    if (last.x <= 0.0f)
        return;
    // Flat from the last point on.
    for (int32_t i = std::min(UMath::ClampToInt32(last.x), 256); i < 256; ++i)
        row[i] = ClampLevel(std::trunc(last.y));
    const std::vector<FPoint> control = CurveControlPoints(points);
    for (size_t s = 0; s + 3 < control.size(); s += 3)
        DrawSegment(row, {control[s], control[s + 1], control[s + 2], control[s + 3]});
}

void CAdjustTable::ApplyToImage(CRkFilterMgr*, const CDbImage& source, CDbImage& target,
                                const CAdjustTable& table, const FRect& rect) {
    // Each colour row composed with the composite row once, so a pixel
    // costs one lookup per channel.
    uint8_t composed[3][256];
    for (int32_t i = 0; i < 256; ++i)
        for (int32_t c = 0; c < 3; ++c)
            composed[c][i] = table.m_entries[kComposite][table.m_entries[kRed + c][i]];
    const CChannelTables tables(composed[0], composed[1], composed[2]);
    const ChannelLookupRowFn mapRow = ActiveChannelLookupKernels().row;
    UFilterRows::MapRect(source, target, rect, [&](const uint32_t* in, uint32_t* out, int32_t count) {
        mapRow(in, out, count, tables);
    });
}
