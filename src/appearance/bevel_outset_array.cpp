/*
 * Builds a distance map of an image's edge: a grid of cells, one wider than the image on each
 * side, holding the distance to the nearest edge cell, the offset towards it and, on request, its
 * direction as a byte. CreateFromImage sorts the cells into edge, unreached and excluded ones.
 * Propagate then grows the distances outward from the edge band by band, with UpdateCell settling
 * one cell at a time. SmoothAngles comes last, since it averages the offsets Propagate has left
 * and passes over cells still unreached.
 */
#include "appearance/bevel_outset_array.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "document/bitmap/image.h"
#include "framework/containers/progress.h"
#include "framework/core/errors.h"
#include "framework/geometry/math_utils.h"

namespace {

constexpr uint32_t kTransparentWhite = 0x00FFFFFF;
constexpr double kPi = 3.141592653589793;

// The distance field doubles as the cell's state, so this test must come before a distance is used
// as a number.
bool IsMarker(int32_t distance) {
    return distance == COutsetArray::kCellUnreached || distance == COutsetArray::kCellExcluded;
}

uint8_t AlphaOf(uint32_t pixel) { return uint8_t(pixel >> 24); }

}  // namespace

// The limits keep both ends usable. Outward, a threshold of 1 would give 0 and no alpha lies below
// that, so 1 is returned and fully transparent pixels still count. Inward, 255 is lowered to 254
// so that opaque pixels still lie above it. A threshold of 0.5 gives 127 either way, and NaN is
// taken as 0.
uint8_t COutsetArray::ThresholdByte(bool outward, double edgeThreshold) {
    // Stored thresholds carry no limits; outside 0 .. 1 the byte would wrap.
    const double e = std::isnan(edgeThreshold) ? 0.0 : std::fmin(1.0, std::fmax(0.0, edgeThreshold));
    if (outward) {
        const int32_t t = int32_t((1.0 - e) * 255.0);
        return uint8_t(t < 1 ? 1 : t);
    }
    const int32_t t = int32_t(e * 255.0);
    return uint8_t(t > 254 ? 254 : t);
}

TRkPtr<COutsetArray> COutsetArray::CreateFromImage(const CDbImage& image, bool outward, double edgeThreshold,
                                                   bool computeAngles, bool bisectTies) {
    TRkPtr<COutsetArray> map = RkAdopt(new (std::nothrow) COutsetArray());
    if (!map)
        ThrowOutOfMemory();
    const IRect bounds = image.GetPixelBounds();
    const int64_t imageWidth = int64_t(bounds.right) - bounds.left;
    const int64_t imageHeight = int64_t(bounds.bottom) - bounds.top;
    const uint64_t cellCount = uint64_t(imageWidth + 2) * uint64_t(imageHeight + 2);
    // The handle's size is passed as a uint32_t, so a larger byte count would be cut short and the
    // loops would run past the block.
    if (imageWidth < 0 || imageHeight < 0 || cellCount * sizeof(COutsetCell) > UINT32_MAX)
        ThrowOutOfMemory();
    map->m_width = int32_t(imageWidth + 2);
    map->m_height = int32_t(imageHeight + 2);
    // Without angles the angle byte of each cell stays 0, and SmoothAngles returns at once.
    map->m_computeAngles = computeAngles ? 1 : 0;
    map->m_outward = outward ? 1 : 0;
    map->m_bisectTies = bisectTies ? 1 : 0;
    map->m_cells = CRkHandle::Create(uint32_t(cellCount * sizeof(COutsetCell)));
    const uint8_t threshold = ThresholdByte(outward, edgeThreshold);

    const int32_t width = map->m_width;
    const int32_t height = map->m_height;
    // Three rows of width + 2 pixels: a transparent column on either side of
    // the ring, so every cell has eight neighbours to look at.
    std::vector<uint32_t> previous(size_t(width) + 2, kTransparentWhite);
    // Cell c lies at index c + 1 of these rows, and image column 0 is cell 1, hence the copy to
    // index 2 below. An image 100 wide has cells 0 .. 101 and rows of 104 pixels.
    std::vector<uint32_t> current(previous), next(previous);
    CLockedCells lock(*map);
    COutsetCell* cells = lock.Get();
    // The pixels the map reaches into: the object's inward, its
    // surroundings outward.
    const auto toReach = [&](uint32_t pixel) {
        return outward ? AlphaOf(pixel) < threshold : AlphaOf(pixel) > threshold;
    };
    for (int32_t r = 0; r < height; ++r) {
        // The buffer still holds an older row after the swaps. Clearing it restores the
        // transparent margins and makes the row below the image transparent.
        std::fill(next.begin(), next.end(), kTransparentWhite);
        if (r < height - 2) {
            const IRect row{bounds.left, bounds.top + r, bounds.right, bounds.top + r + 1};
            image.CopyPixelsOut(row, next.data() + 2, uint32_t((width - 2) * 4));
        }
        for (int32_t c = 0; c < width; ++c) {
            COutsetCell& cell = cells[size_t(r) * width + c];
            // The zero offset matters for edge cells: they are their own nearest edge, and the
            // offsets of later cells add up from there.
            cell = {kCellExcluded, 0, 0, 0};
            if (toReach(current[c + 1])) {
                cell.distance = kCellUnreached;
                continue;
            }
            // Only cells outside the reached area get this far. One that touches it, even
            // diagonally, becomes an edge at distance 0; the others stay excluded.
            const uint32_t around[8] = {previous[c], previous[c + 1], previous[c + 2], current[c],
                                        current[c + 2], next[c], next[c + 1], next[c + 2]};
            for (uint32_t pixel : around)
                if (toReach(pixel)) {
                    cell.distance = 0;
                    break;
                }
        }
        // Moves the window down a row: current becomes previous, next becomes current, and the
        // oldest buffer is left in next for refilling.
        previous.swap(current);
        current.swap(next);
    }
    return map;
}

// Band k finishes the cells whose nearest edge lies within k + 1 pixels:
// cells of band k hand their offsets on to unreached neighbours, and a cell
// finished in the same band spreads further when the scan reaches it.
void COutsetArray::Propagate(int32_t reach, CProgressIndicator* progress) {
    reach = reach > kMaxReach ? kMaxReach : reach;
    if (reach < 1)
        return;
    CLockedCells lock(*this);
    COutsetCell* cells = lock.Get();
    for (int32_t k = 0; k < reach; ++k) {
        // Distances are in 4096ths of a pixel, so band k covers 4096k to 4096k + 4095. The limit
        // below is in squared whole pixels, (k + 2) * (k + 2), to match the lengths UpdateCell
        // compares.
        const int32_t low = 4096 * k;
        const int32_t limit = (k + 2) * (k + 2);
        for (int32_t r = 0; r < m_height; ++r) {
            if (progress != nullptr)
                progress->CheckCancel();
            COutsetCell* row = cells + size_t(r) * m_width;
            for (int32_t c = 0; c < m_width; ++c) {
                const int32_t distance = row[c].distance;
                if (distance < low || distance > low + 4095 || IsMarker(distance))
                    continue;
                for (int dir = 0; dir < 8; ++dir) {
                    const int32_t nc = c + UOutsetDirections::kDx[dir];
                    const int32_t nr = r + UOutsetDirections::kDy[dir];
                    if (nc < 0 || nr < 0 || nc >= m_width || nr >= m_height)
                        continue;
                    // A settled cell is not revisited, so each distance is fixed by the first band
                    // that accepts it.
                    if (cells[size_t(nr) * m_width + nc].distance == kCellUnreached)
                        UpdateCell(cells, nc, nr, limit);
                }
            }
        }
    }
}

// The nearest of the neighbours' edges seen from this cell. Two equally near
// edges at most 90 degrees apart merge into their bisector (the rounded
// bisector offset becomes what later bands build on); more, or wider apart,
// keep the first in direction order.
void COutsetArray::UpdateCell(COutsetCell* cells, int32_t column, int32_t row, int32_t squaredLimit) const {
    int32_t best = -1, count = 0, firstX = 0, firstY = 0, sumX = 0, sumY = 0;
    for (int dir = 0; dir < 8; ++dir) {
        const int32_t nc = column + UOutsetDirections::kDx[dir];
        const int32_t nr = row + UOutsetDirections::kDy[dir];
        if (nc < 0 || nr < 0 || nc >= m_width || nr >= m_height)
            continue;
        const COutsetCell& neighbour = cells[size_t(nr) * m_width + nc];
        if (IsMarker(neighbour.distance))
            continue;
        // The step to the neighbour plus the neighbour's own offset leads from this cell to that
        // edge. A step of (-1, 0) to a cell with offset (-1, 1) gives (-2, 1), squared length 5
        // and distance 9158.
        const int32_t x = neighbour.dx + UOutsetDirections::kDx[dir];
        const int32_t y = neighbour.dy + UOutsetDirections::kDy[dir];
        const int32_t length = x * x + y * y;
        if (best < 0 || length < best) {
            best = length;
            count = 1;
            firstX = sumX = x;
            firstY = sumY = y;
        } else if (length == best && m_bisectTies) {
            ++count;
            sumX += x;
            sumY += y;
        }
    }
    if (count == 0)
        return;
    COutsetCell& cell = cells[size_t(row) * m_width + column];
    // Too far for this band, so the cell waits for a later one with a wider limit. In band 2 an
    // offset of (3, 3) has 18 against a limit of 16; band 3 allows up to 24.
    if (best >= squaredLimit) {
        cell.distance = kCellUnreached;
        return;
    }
    const double d = std::sqrt(double(best));
    int32_t dx = firstX, dy = firstY;
    int32_t degrees = 0;
    // Two vectors of length d at most 90 degrees apart have a sum of at least d times the root of
    // 2. For (3, 0) and (0, 3) the sum (3, 3) measures 4.243, which just passes, and the bisector
    // at 45 degrees rounds to (2, 2). The distance remains that of the original 3 pixels.
    if (m_bisectTies && count == 2 && 1.41421356 * d <= std::sqrt(double(sumX * sumX + sumY * sumY))) {
        degrees = UMath::Atan2Degrees(sumX, sumY);
        const double radians = double(degrees) * (kPi / 180.0);
        dx = int32_t(UMath::RoundHalfAway(std::cos(radians) * d));
        dy = int32_t(UMath::RoundHalfAway(std::sin(radians) * d));
    } else if (m_computeAngles) {
        degrees = UMath::Atan2Degrees(dx, dy);
    }
    if (m_computeAngles)
        cell.angle = AngleToByte(degrees);
    cell.distance = int32_t(4096.0 * d);
    // An accepted offset is shorter than the reach plus one pixel, which bounds what is narrowed
    // to int8_t here.
    cell.dx = int8_t(dx);
    cell.dy = int8_t(dy);
}

// Maps a full turn onto 0 .. 255, rounding down. Offsets point towards the edge, so an outward map
// turns them by 180 degrees first: 90 gives 63 inward, but 270 and so 191 outward.
uint8_t COutsetArray::AngleToByte(int32_t degrees) const {
    int32_t a = degrees;
    if (m_outward) {
        a -= 180;
        if (a < 0)
            a += 360;
    }
    return uint8_t(a * 255 / 360);
}

// The weight r + 1 - |max(ox, oy)| is taken over the signed offsets, so the
// cells above and left of the centre weigh more than those below and right;
// stored bevels were drawn so.
void COutsetArray::SmoothAngles(int32_t radius) {
    if (!m_computeAngles)
        return;
    radius = radius < 0 ? 0 : radius;
    CLockedCells lock(*this);
    COutsetCell* cells = lock.Get();
    const size_t count = size_t(m_width) * m_height;
    // Each cell's own direction, once, for every comparison round it.
    std::vector<int16_t> directions(count);
    // Markers get a placeholder 0 that is not compared, as the loops below skip them.
    for (size_t i = 0; i < count; ++i)
        directions[i] = IsMarker(cells[i].distance) ? 0 : UMath::Atan2Degrees(cells[i].dx, cells[i].dy);
    for (int32_t r = 0; r < m_height; ++r) {
        for (int32_t c = 0; c < m_width; ++c) {
            COutsetCell& cell = cells[size_t(r) * m_width + c];
            if (IsMarker(cell.distance))
                continue;
            const int32_t a0 = directions[size_t(r) * m_width + c];
            double sx = 0.0, sy = 0.0;
            for (int32_t ox = -radius; ox <= radius; ++ox) {
                const int32_t mc = c + ox;
                if (mc < 0 || mc >= m_width)
                    continue;
                for (int32_t oy = -radius; oy <= radius; ++oy) {
                    const int32_t mr = r + oy;
                    if (mr < 0 || mr >= m_height)
                        continue;
                    const size_t index = size_t(mr) * m_width + mc;
                    const COutsetCell& other = cells[index];
                    if (IsMarker(other.distance))
                        continue;
                    int32_t delta = (a0 - directions[index]) % 360;
                    // Takes the shorter way round the circle, so 350 and 10 differ by 20 and not
                    // 340. Neighbours more than 90 degrees off belong to another side of the shape
                    // and would cancel this cell's direction.
                    delta = delta > 180 ? delta - 360 : (delta < -180 ? delta + 360 : delta);
                    if (delta > 90 || delta < -90)
                        continue;
                    const int32_t larger = ox > oy ? ox : oy;
                    // With a radius of 1 the cell to the left has max(-1, 0) = 0 and weight 2, the
                    // one to the right max(1, 0) = 1 and weight 1. The weight does not fall below
                    // 1 inside the square.
                    const int32_t weight = radius + 1 - (larger < 0 ? -larger : larger);
                    sx += double(other.dx) * weight;
                    sy += double(other.dy) * weight;
                }
            }
            // Only the angle byte is written, while the sums read offsets and the saved
            // directions, so the result does not depend on the order of the scan.
            cell.angle = AngleToByte(UMath::Atan2Degrees(int32_t(std::trunc(sx)), int32_t(std::trunc(sy))));
        }
    }
}
