/*
 * Mask values are read, combined, shifted and transformed here, with results going to a new mask
 * or to a given destination. The set operations, inversion and the pattern product share one path:
 * Combine lays its inputs out as equally sized blocks and runs a row kernel over them. Sub-pixel
 * shifts and general matrices work through scratch memory, the latter by way of a pixel buffer
 * whose alpha carries the values. Whole-pixel moves just copy the mask and change its position.
 * The edge fields travel beside the values and are set separately from them.
 */
#include "raster/mask.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "framework/geometry/matrix.h"
#include "framework/core/temp_buffer.h"
#include "raster/compositing_math.h"
#include "raster/pixel_buffer.h"
#include "raster/rect_utils.h"
#include "raster/resample_flags.h"
#include "raster/transform_pixels.h"

using UCompositing::Mul8;

namespace {

// Without another mask (b null) the set operations are decided per row:
// intersecting gives 0, the others keep a.
void IntersectRow(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t width, int64_t, const uint8_t*) {
    if (!b) {
        std::fill_n(out, width, uint8_t(0));
        return;
    }
    for (size_t i = 0; i < width; ++i)
        out[i] = uint8_t(Mul8(a[i], b[i]));
}

void UniteRow(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t width, int64_t, const uint8_t*) {
    if (!b) {
        std::copy_n(a, width, out);
        return;
    }
    for (size_t i = 0; i < width; ++i)
        out[i] = std::max(a[i], b[i]);
}

// The comparison keeps the difference from wrapping: 100 minus 180 gives 0, where a plain byte
// subtraction would leave 176.
void SubtractRow(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t width, int64_t, const uint8_t*) {
    if (!b) {
        std::copy_n(a, width, out);
        return;
    }
    for (size_t i = 0; i < width; ++i)
        out[i] = uint8_t(a[i] > b[i] ? a[i] - b[i] : 0);
}

// This is a bitwise xor, not a difference of coverage. Equal values cancel to 0 and 255 ^ 128
// gives 127, but two half-covered values such as 128 and 127 give 255.
void ExclusiveOrRow(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t width, int64_t,
                    const uint8_t*) {
    if (!b) {
        std::copy_n(a, width, out);
        return;
    }
    for (size_t i = 0; i < width; ++i)
        out[i] = uint8_t(a[i] ^ b[i]);
}

void InvertRow(const uint8_t* a, const uint8_t*, uint8_t* out, size_t width, int64_t, const uint8_t*) {
    for (size_t i = 0; i < width; ++i)
        out[i] = uint8_t(255 - a[i]);
}

// Factors p0, p1 in even rows and p2, p3 in odd rows, from the row's start.
void PatternRow(const uint8_t* a, const uint8_t*, uint8_t* out, size_t width, int64_t row,
                const uint8_t* pattern) {
    // Row 3, column 4 takes pattern[2]: the odd row selects the second pair and the even column
    // its first entry.
    const uint8_t* factors = pattern + ((row & 1) != 0 ? 2 : 0);
    for (size_t i = 0; i < width; ++i)
        out[i] = uint8_t(Mul8(a[i], factors[i & 1]));
}

// T[i] = round(i * 255 / 16): the shift weights of sixteenths of a pixel.
constexpr uint8_t kSubpixelWeights[16] = {0,   16,  32,  48,  64,  80,  96,  112,
                                          128, 143, 159, 175, 191, 207, 223, 239};

}  // namespace

CDbMask::CDbMask(const IRect& rect, uint8_t fill) : m_plane(rect, fill) {}

// The base class is left out of the initialiser list, so the new object gets a default-constructed
// base instead of a copy of the other's. A field added to the mask must be added here too, or
// copies lose it.
CDbMask::CDbMask(const CDbMask& other)
    : m_plane(other.m_plane),
      m_edgeKind(other.m_edgeKind),
      m_edgeXRadius(other.m_edgeXRadius),
      m_edgeYRadius(other.m_edgeYRadius) {}

// The nothrow form covers just the allocation of the object itself; an exception thrown while the
// constructor builds the plane still reaches the caller.
TRkPtr<CDbMask> CDbMask::Create(const IRect& rect, uint8_t fill) {
    return RkAdopt(new (std::nothrow) CDbMask(rect, fill));
}

TRkPtr<CDbMask> CDbMask::CopyUntransformed() const { return RkAdopt(new (std::nothrow) CDbMask(*this)); }

// Edge fields take no part, so a hard and a blurred mask with the same bounds and values are
// equal.
bool CDbMask::Equals(const CDbMask* other) const {
    if (other == this)
        return true;
    if (other == nullptr)
        return false;
    return m_plane.Equals(other->m_plane);
}

void CDbMask::SetShiftState(uint32_t kind, int32_t xRadius, int32_t yRadius) {
    m_edgeKind = kind;
    m_edgeXRadius = xRadius;
    m_edgeYRadius = yRadius;
}

void CDbMask::SetRowValues(int32_t row, const uint8_t* source, int32_t start, int32_t count) {
    const IRect& bounds = GetBounds();
    if (UGeom::IntRectIsEmpty(bounds) || row < 0 || row >= URect::Height(bounds))
        return;
    // Widened to 64 bits so that the sums with start and count below cannot overflow.
    int64_t first = start;
    int64_t length = count;
    if (first >= URect::Width(bounds))
        return;
    // Drop the bytes left of the mask only once some remain: the source is
    // never advanced past its count.
    if (first < 0) {
        length += first;
        if (length <= 0)
            return;
        // first is negative here, so this moves source forward. With start -3 and count 10, the
        // source advances by 3 bytes and 7 are left for column 0 onwards.
        source -= first;
        first = 0;
    }
    if (length <= 0)
        return;
    const int64_t left = bounds.left + first;
    // The right edge is cut in 64 bits before narrowing, so the casts below stay within the mask's
    // own coordinates.
    const int64_t right = std::min<int64_t>(left + length, bounds.right);
    const int64_t y = int64_t(bounds.top) + row;
    SetValues({int32_t(left), int32_t(y), int32_t(right), int32_t(y + 1)}, source, uint32_t(right - left));
}

IRect CDbMask::GetBoundsAbove(uint8_t threshold) const {
    if (UGeom::IntRectIsEmpty(GetBounds()))
        return {0, 0, 0, 0};
    StCalcBoundsProcessor bounds(threshold);
    VisitValues(GetBounds(), bounds);
    return bounds.GetBounds();
}

// Both inputs are expanded to the united rectangle first, so one index means the same pixel in a,
// b and out, and the kernels need no offsets. For masks spanning x 0 to 10 and 5 to 20, rows are
// 20 wide and a reads 0 from x = 10 on.
TRkPtr<CDbMask> CDbMask::Combine(const CDbMask* other, RowKernel kernel, const uint8_t* parameter) const {
    const IRect united = other ? URect::Union(GetBounds(), other->GetBounds()) : GetBounds();
    TRkPtr<CDbMask> result = Create(united, 0);
    // Done before the empty check, so even a result without area carries the other mask's edge
    // fields.
    if (other)
        result->SetShiftState(other->m_edgeKind, other->m_edgeXRadius, other->m_edgeYRadius);
    if (UGeom::IntRectIsEmpty(united))
        return result;
    // The result's own plane succeeded, so both blocks are within the plane cap.
    const uint32_t width = uint32_t(URect::Width(united));
    const int64_t height = URect::Height(united);
    const int64_t area = UGeom::IntRectArea(united);
    CTempBuffer aValues(area);
    GetValuesFilled(united, reinterpret_cast<uint8_t*>(aValues.Data()), width, 0);
    CTempBuffer bValues;
    if (other) {
        bValues.Allocate(area);
        other->GetValuesFilled(united, reinterpret_cast<uint8_t*>(bValues.Data()), width, 0);
    }
    const uint8_t* a = reinterpret_cast<const uint8_t*>(aValues.Data());
    const uint8_t* b = other ? reinterpret_cast<const uint8_t*>(bValues.Data()) : nullptr;
    uint8_t* out = result->m_plane.GetWritableValues(0);
    for (int64_t row = 0; row < height; ++row) {
        // Computed as size_t because row * width can exceed 32 bits.
        const size_t offset = size_t(row) * width;
        kernel(a + offset, b ? b + offset : nullptr, out + offset, width, row, parameter);
    }
    return result;
}

// The result is not trimmed to the overlap: it covers the union and holds 0 wherever just one mask
// reaches.
TRkPtr<CDbMask> CDbMask::Intersect(const CDbMask* other) const { return Combine(other, IntersectRow, nullptr); }
TRkPtr<CDbMask> CDbMask::Unite(const CDbMask* other) const { return Combine(other, UniteRow, nullptr); }
TRkPtr<CDbMask> CDbMask::Subtract(const CDbMask* other) const { return Combine(other, SubtractRow, nullptr); }
TRkPtr<CDbMask> CDbMask::ExclusiveOr(const CDbMask* other) const {
    return Combine(other, ExclusiveOrRow, nullptr);
}
// The bounds stay as they are, so pixels outside them still count as 0 rather than 255. The edge
// fields of the result are the plain ones.
TRkPtr<CDbMask> CDbMask::Invert() const { return Combine(nullptr, InvertRow, nullptr); }
TRkPtr<CDbMask> CDbMask::MultiplyByPattern(const uint8_t pattern[4]) const {
    return Combine(nullptr, PatternRow, pattern);
}

// out(x, y) = Mul8(w00, s(x, y)) + Mul8(w01, s(x, y - 1)) + Mul8(w10, s(x - 1, y))
//           + Mul8(w11, s(x - 1, y - 1)), s = 0 outside; each product rounds on
// its own and the four weights add up to 255, so the sum stays a byte.
bool CDbMask::ShiftSubpixel(CDbMask& destination, uint32_t xStep, uint32_t yStep) const {
    if (xStep > 15 || yStep > 15)
        throw EBadParam();
    const IRect bounds = GetBounds();
    if (UGeom::IntRectIsEmpty(bounds) || URect::Width(bounds) < 2 || URect::Height(bounds) < 2)
        return false;
    if (!UGeom::IntRectsEqual(destination.GetBounds(), bounds))
        throw EBadParam();
    // With xStep 8 and yStep 0, wx is 128 and wy is 0, giving w00 = 127, w10 = 128 and the other
    // two 0. A row 0, 255, 255 then becomes 0, 127, 255.
    const uint32_t wx = kSubpixelWeights[xStep];
    const uint32_t wy = kSubpixelWeights[yStep];
    const uint32_t w00 = Mul8(255 - wy, 255 - wx);
    const uint32_t w01 = Mul8(255 - wx, wy);
    const uint32_t w10 = Mul8(255 - wy, wx);
    const uint32_t w11 = Mul8(wx, wy);
    const size_t width = size_t(URect::Width(bounds));
    const int64_t height = URect::Height(bounds);
    const uint8_t* s = m_plane.GetValuesData();
    // Written to scratch first: destination may be this mask.
    CTempBuffer shifted(UGeom::IntRectArea(bounds));
    uint8_t* out = reinterpret_cast<uint8_t*>(shifted.Data());
    for (int64_t y = 0; y < height; ++y) {
        // Source rows are packed, exactly width bytes apart, so the row above starts at row -
        // width.
        const uint8_t* row = s + size_t(y) * width;
        const uint8_t* above = y > 0 ? row - width : nullptr;
        uint8_t* target = out + size_t(y) * width;
        for (size_t x = 0; x < width; ++x) {
            const uint32_t here = row[x];
            const uint32_t up = above ? above[x] : 0;
            const uint32_t left = x > 0 ? row[x - 1] : 0;
            const uint32_t upLeft = above && x > 0 ? above[x - 1] : 0;
            target[x] = uint8_t(Mul8(w00, here) + Mul8(w01, up) + Mul8(w10, left) + Mul8(w11, upLeft));
        }
    }
    // The source has been read completely by now, so overwriting it is harmless when destination
    // is this mask.
    destination.SetValues(bounds, out, uint32_t(width));
    destination.SetShiftState(kEdgeShifted, 0, 0);
    return true;
}

TRkPtr<CDbMask> CDbMask::CreateTransformed(const CMatrix3x3* matrix) const {
    // A null matrix and whole-pixel translations skip resampling, which keeps the values exact and
    // lets the copy share its bytes.
    if (matrix && !matrix->IsIntegralTranslation())
        return CreateTransformedValues(*matrix);
    TRkPtr<CDbMask> copy = CopyUntransformed();
    if (matrix) {
        const double dx = UMath::RoundHalfAway(matrix->m20);
        const double dy = UMath::RoundHalfAway(matrix->m21);
        // Whole numbers; beyond 2^32 no edge could stay in range.
        if (std::fabs(dx) > 4294967296.0 || std::fabs(dy) > 4294967296.0)
            throw EBadParam();
        if (dx != 0.0 || dy != 0.0) {
            // The range check above has to come first: converting a double beyond the int64_t
            // range is undefined.
            const IRect moved = URect::Moved(GetBounds(), int64_t(dx), int64_t(dy));
            copy->MoveTo(moved.left, moved.top);
        }
    }
    return copy;
}

// The values pass through the alpha channel of a pixel buffer one row at a time, in and then out
// again. The width limit exists because 2^30 pixels of 4 bytes make 2^32 row bytes, one more than
// 32 bits can hold.
TRkPtr<CDbMask> CDbMask::CreateTransformedValues(const CMatrix3x3& matrix) const {
    const IRect& bounds = GetBounds();
    if (UGeom::IntRectIsEmpty(bounds))
        return CopyUntransformed();
    const int64_t width = URect::Width(bounds);
    const int64_t height = URect::Height(bounds);
    // Row bytes of the pixel rows are 32-bit.
    if (width >= (int64_t(1) << 30))
        ThrowOutOfMemory();
    CPixelBuffer pixels(bounds, 0xFFFFFFFF);
    {
        // One block serves both row formats: width * 4 bytes of pixels, then width bytes of
        // values. The pixels come first so that they sit at the start of the block, not at an odd
        // offset. The enclosing scope releases it before the transform runs.
        CTempBuffer row(width * 5);
        uint32_t* black = reinterpret_cast<uint32_t*>(row.Data());
        uint8_t* values = reinterpret_cast<uint8_t*>(row.Bytes() + width * 4);
        for (int64_t y = 0; y < height; ++y) {
            const IRect line = {bounds.left, int32_t(bounds.top + y), bounds.right, int32_t(bounds.top + y + 1)};
            GetValues(line, values, uint32_t(width));
            for (int64_t x = 0; x < width; ++x)
                black[x] = uint32_t(values[x]) << 24;
            // Value 0x80 has become 0x80000000 here: alpha 0x80 over black.
            pixels.SetPixels(line, black, uint32_t(width * 4));
        }
    }
    const UTransformPixels::STransformResult result = UTransformPixels::Transform(
        pixels, matrix, UImageUtils::GetResampleFlags(UImageUtils::kResampleEdit));
    const IRect& to = result.pixels.GetBounds();
    // Sized from the transformed pixels, whose bounds generally differ from this mask's. Being
    // newly created, it does not inherit the edge fields.
    TRkPtr<CDbMask> mask = Create(to, 0);
    const int64_t toWidth = URect::Width(to);
    CTempBuffer row(toWidth * 5);
    uint32_t* argb = reinterpret_cast<uint32_t*>(row.Data());
    uint8_t* values = reinterpret_cast<uint8_t*>(row.Bytes() + toWidth * 4);
    for (int32_t y = to.top; y < to.bottom; ++y) {
        const IRect line = {to.left, y, to.right, y + 1};
        result.pixels.CopyPixelsOut(line, argb, uint32_t(toWidth * 4));
        for (int64_t x = 0; x < toWidth; ++x)
            values[x] = uint8_t(argb[x] >> 24);
        mask->SetValues(line, values, uint32_t(toWidth));
    }
    return mask;
}

// Points are gathered in m_bounds, which is not reset here, so several runs add up to one
// rectangle; use a fresh processor for an independent result. In a uniform run first is not read
// and value stands for all pixels. The test is strict: with threshold 127, a value of 127 is left
// out and 128 counts.
bool StCalcBoundsProcessor::Process(const IRect& run, const uint8_t* first, uint32_t rowBytes,
                                    bool uniform, uint8_t value) {
    for (int32_t y = run.top; y < run.bottom; ++y) {
        const uint8_t* row = uniform ? nullptr : UPixels::RowAt(first, rowBytes, int64_t(y) - run.top);
        for (int32_t x = run.left; x < run.right; ++x)
            if ((uniform ? value : row[x - run.left]) > m_threshold)
                m_bounds.AddPoint(x, y);
    }
    return true;
}
