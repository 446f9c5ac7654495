#include "geometry/poly_drawer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "geometry/contour_enumeration.h"
#include "geometry/coverage_kernels.h"
#include "raster/mask.h"

namespace {

int32_t g_antiAliasAmount = -1;  // -1: not read yet

bool IsPolygonFinite(const IDbPointArrayAccessor& polygon) {
    for (int32_t i = 0; i < polygon.GetCount(); ++i) {
        const FPoint& p = *polygon.GetPoint(i);
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    }
    return true;
}

// A double known to be finite, clamped into [low, high] and converted.
int64_t ClampToInt64(double value, int64_t low, int64_t high) {
    return int64_t(std::clamp(value, double(low), double(high)));
}

// Rounds half away from zero after clamping into [low, high] (whole numbers
// far below 2^53), without a library call: the fraction of |v| is exact.
[[gnu::always_inline]] inline int64_t RoundClamped(double value, int64_t low, int64_t high) {
    const double clamped = std::clamp(value, double(low), double(high));
    const double magnitude = std::fabs(clamped);
    const int64_t whole = int64_t(magnitude);
    // Without branches: the half test and the sign are data, not jumps.
    const int64_t rounded = whole + int64_t(magnitude - double(whole) >= 0.5);
    const int64_t negative = -int64_t(clamped < 0.0);
    return (rounded ^ negative) - negative;
}

// The edge bookkeeping shared by filling and the coverage test: vertices are
// consumed in ascending y as the scan passes them; an edge starts where its
// upper vertex is consumed with the lower one still ahead and ends once the
// lower one is a whole scan step behind.
class CEdgeScan {
public:
    // With scale s, x and dx are kept multiplied by s (a power of two, so
    // exactly: every stepped x is s times the unscaled one).
    CEdgeScan(const IDbPointArrayAccessor& polygon, const uint32_t* order, UPolyDrawer::Edge* edges,
              double step, double scale = 1.0)
        : m_polygon(polygon), m_order(order), m_edges(edges), m_vertexCount(polygon.GetCount()), m_step(step),
          m_scale(scale) {
        if (m_vertexCount > 0)
            m_nextY = Y(m_order[0]);
    }

    double MinY() const { return Y(m_order[0]); }
    double MaxY() const { return Y(m_order[m_vertexCount - 1]); }

    // The bookkeeping at scan position y, then the edges sorted by x.
    [[gnu::always_inline]] void MoveTo(double y) {
        Pass(y);
        Sort();
    }
    // The same when the edges are known to be in order unless a vertex is
    // passed or inOrder is false.
    [[gnu::always_inline]] void MoveTo(double y, bool inOrder) {
        if (Pass(y) || !inOrder)
            Sort();
    }

    bool HasVertexAhead() const { return m_cursor < m_vertexCount; }
    // y of the next vertex to pass, while there is one.
    double NextVertexY() const { return m_nextY; }

    void Step() {
        for (int32_t i = 0; i < m_count; ++i)
            m_edges[i].x += m_edges[i].dx;
    }

    int32_t Count() const { return m_count; }
    const UPolyDrawer::Edge& At(int32_t i) const { return m_edges[i]; }
    UPolyDrawer::Edge* Edges() const { return m_edges; }

private:
    double Y(uint32_t vertex) const { return m_polygon.GetPoint(int32_t(vertex))->y; }

    // Consumes the vertices at y; true when there were any.
    [[gnu::always_inline]] bool Pass(double y) {
        // Most scan positions pass no vertex: one compare against the next.
        if (m_cursor < m_vertexCount && m_nextY <= y) {
            Consume(y);
            return true;
        }
        return false;
    }

    // Insertion sort: the order changes little from one step to the next.
    void Sort() {
        for (int32_t i = 1; i < m_count; ++i) {
            if (!(m_edges[i - 1].x > m_edges[i].x))
                continue;
            const UPolyDrawer::Edge edge = m_edges[i];
            int32_t j = i;
            for (; j > 0 && m_edges[j - 1].x > edge.x; --j)
                m_edges[j] = m_edges[j - 1];
            m_edges[j] = edge;
        }
    }

    void Consume(double y) {
        while (m_cursor < m_vertexCount && Y(m_order[m_cursor]) <= y) {
            const uint32_t v = m_order[m_cursor++];
            const uint32_t previous = v == 0 ? uint32_t(m_vertexCount - 1) : v - 1;
            const uint32_t next = v + 1 == uint32_t(m_vertexCount) ? 0 : v + 1;
            Touch(previous, previous, y);
            Touch(next, v, y);
        }
        if (m_cursor < m_vertexCount)
            m_nextY = Y(m_order[m_cursor]);
    }

    void Touch(uint32_t neighbour, uint32_t edgeId, double y) {
        const double ny = Y(neighbour);
        if (ny <= y - m_step)
            m_count = UPolyDrawer::RemoveEdge(edgeId, m_edges, m_count);
        else if (ny > y && m_count < m_vertexCount) {
            m_count = UPolyDrawer::AddEdge(edgeId, y, m_edges, m_count, m_polygon, m_step);
            m_edges[m_count - 1].x *= m_scale;
            m_edges[m_count - 1].dx *= m_scale;
        }
    }

    const IDbPointArrayAccessor& m_polygon;
    const uint32_t* m_order;
    UPolyDrawer::Edge* m_edges;
    int32_t m_vertexCount;
    double m_step;
    double m_scale;
    int32_t m_cursor = 0;
    int32_t m_count = 0;
    double m_nextY = 0.0;  // y of the next vertex to consume
};

// Scratch arrays sized by the vertex count: the vertex order and the edges.
struct CScanBuffers {
    explicit CScanBuffers(const IDbPointArrayAccessor& polygon)
        : order(int64_t(polygon.GetCount()) * int64_t(sizeof(uint32_t))),
          edges(int64_t(polygon.GetCount()) * int64_t(sizeof(UPolyDrawer::Edge))) {
        UPolyDrawer::SortVerticesByY(polygon, Order());
    }
    uint32_t* Order() const { return static_cast<uint32_t*>(order.Data()); }
    UPolyDrawer::Edge* Edges() const { return static_cast<UPolyDrawer::Edge*>(edges.Data()); }

    CTempBuffer order;
    CTempBuffer edges;
};

// Coverage of one pixel row, collected over its sub-scanlines as cells: a
// cell's area goes to its own pixel only, its cover to its pixel and every
// pixel right of it. A bit per column marks the cells in use. Writing the row
// is one running sum over the marked columns, adding the constant between
// them in one stretch, so a wide interior costs a byte loop, not a sum per
// pixel.
class CRowCoverage {
public:
    // A cell's cover and area in one word, cover in the high half, so that
    // one addition adds both: the low half read as signed is the area.
    static constexpr int64_t Pack(int64_t cover, int64_t area) {
        return int64_t((uint64_t(cover) << 32) + uint64_t(area));
    }

    CRowCoverage(int32_t width, const UCoverageKernels& kernels)
        : m_addToBytes(kernels.addToBytes),
          m_width(width),
          m_wordCount((int64_t(width) + 1 + 63) / 64),
          m_buffer((int64_t(width) + 1) * int64_t(sizeof(int64_t)) + m_wordCount * int64_t(sizeof(uint64_t))) {
        m_marks = static_cast<uint64_t*>(m_buffer.Data());
        m_cells = reinterpret_cast<int64_t*>(m_marks + m_wordCount);
        std::fill(m_marks, m_marks + m_wordCount, uint64_t(0));
        std::fill(m_cells, m_cells + int64_t(width) + 1, int64_t(0));
    }

    void AddPixel(int64_t x, int32_t value) {
        AddCell(x, Pack(0, value));
        Extend(x, x);
    }
    // Pixels first .. last - 1 each get value.
    void AddRun(int64_t first, int64_t last, int32_t value) {
        AddCell(first, Pack(value, 0));
        AddCell(last, Pack(-value, 0));
        Extend(first, last);
    }
    // One cell's packed cover and area, leaving the marked range to Extend.
    [[gnu::always_inline]] void AddCell(int64_t x, int64_t packed) {
        m_cells[x] += packed;
        Mark(x);
    }
    // The columns low .. high hold every cell marked since the last Flush;
    // cells run from 0 to the width (the clamped right edges' column).
    [[gnu::always_inline]] void Extend(int64_t low, int64_t high) {
        assert(low >= 0 && high <= m_width);
        m_lowWord = std::min(m_lowWord, low >> 6);
        m_highWord = std::max(m_highWord, high >> 6);
    }

    // Adds the row onto the mask bytes (wrapping, as the callers start from
    // 0) and clears what it used.
    void Flush(uint8_t* row) {
        if (m_lowWord > m_highWord)
            return;
        int32_t running = 0;
        int64_t previous = -1;  // the last marked column written
        for (int64_t word = m_lowWord; word <= m_highWord; ++word) {
            // A wide interior's empty words four at a time.
            while (word + 4 <= m_highWord &&
                   (m_marks[word] | m_marks[word + 1] | m_marks[word + 2] | m_marks[word + 3]) == 0)
                word += 4;
            uint64_t bits = m_marks[word];
            if (bits == 0)
                continue;
            m_marks[word] = 0;
            while (bits != 0) {
                const int64_t x = word * 64 + __builtin_ctzll(bits);
                bits &= bits - 1;
                if (x > previous + 1)
                    AddConstant(row, previous + 1, x, running);
                const int64_t packed = m_cells[x];
                const int32_t area = int32_t(uint32_t(uint64_t(packed)));
                running += int32_t((packed - area) >> 32);
                if (x < m_width)
                    row[x] = uint8_t(row[x] + area + running);
                m_cells[x] = 0;
                previous = x;
            }
        }
        m_lowWord = INT64_MAX;
        m_highWord = -1;
    }

private:
    [[gnu::always_inline]] void Mark(int64_t x) { m_marks[x >> 6] |= uint64_t(1) << (x & 63); }

    void AddConstant(uint8_t* row, int64_t from, int64_t to, int32_t value) const {
        if (value != 0)
            m_addToBytes(row + from, to - from, uint8_t(value));
    }

    AddToBytesFn m_addToBytes;
    int64_t m_width;
    int64_t m_wordCount;
    CTempBuffer m_buffer;
    uint64_t* m_marks = nullptr;
    int64_t* m_cells = nullptr;
    int64_t m_lowWord = INT64_MAX;
    int64_t m_highWord = -1;
};

// Weights of one sub-scanline k of n = 2^shift: w = 256 / n (one less on
// sub-scanline 0, so n sub-scanlines sum to 255); c of n sub-pixel units of
// a pixel give (c * 2^(8 - shift)) >> shift, less the same 1, within 0..w.
struct CSpanWeights {
    CSpanWeights(int32_t shift, int32_t k) : shift(shift), full((256 >> shift) - (k == 0 ? 1 : 0)), less(k == 0 ? 1 : 0) {}
    int32_t Partial(int64_t units) const {
        const int64_t value = ((units << (8 - shift)) >> shift) - less;
        return int32_t(std::clamp<int64_t>(value, 0, full));
    }
    int32_t shift;
    int32_t full;
    int32_t less;
};

// One span of a sub-scanline between edge positions low and high, in
// sub-pixel units, rounded half away from zero and clipped to the run's
// columns [left, right).
[[gnu::always_inline]] inline void AddSpan(CRowCoverage& row, double low, double high, int64_t left, int64_t right, const CSpanWeights& weights) {
    const int32_t shift = weights.shift;
    const int64_t n = int64_t(1) << shift;
    const int64_t leftUnits = left * n;
    const int64_t rightUnits = right * n;
    int64_t xa = RoundClamped(low, leftUnits - 1, rightUnits + 1);
    int64_t xb = RoundClamped(high, leftUnits - 1, rightUnits + 1);
    xa = std::max(xa, leftUnits);
    xb = std::min(xb, rightUnits);
    if (xa >= rightUnits || xa >= xb)
        return;
    const int64_t firstPixel = (xa - leftUnits) >> shift;
    const int64_t lastPixel = (xb - leftUnits) >> shift;
    const int64_t intoFirst = (xa - leftUnits) - (firstPixel << shift);
    const int64_t intoLast = (xb - leftUnits) - (lastPixel << shift);
    if (firstPixel == lastPixel) {
        row.AddPixel(firstPixel, weights.Partial(xb - xa));
        return;
    }
    row.AddPixel(firstPixel, weights.Partial(n - intoFirst));
    if (lastPixel > firstPixel + 1)
        row.AddRun(firstPixel + 1, lastPixel, weights.full);
    if (intoLast > 0)
        row.AddPixel(lastPixel, weights.Partial(intoLast));
}

// Rounds half away from zero a value already clamped into the run's units;
// with Positive the value is known not to be negative.
template <bool Positive>
[[gnu::always_inline]] inline int64_t RoundUnits(double value) {
    if constexpr (Positive) {
        return UPolyDrawer::RoundHalfUp(value);
    } else {
        return RoundClamped(value, INT64_MIN / 2, INT64_MAX / 2);
    }
}

// The cells of one span end on a sub-scanline at shifts 1 to 4, where c
// units of a pixel weigh exactly c * 2^(8 - 2 shift): cover 256 / n from the
// end's pixel on, less the units of that pixel left of the end; sign +1 for
// a span's start, -1 for its end.
template <int32_t Shift>
constexpr int64_t EndCell(int64_t units, int64_t sign) {
    constexpr int64_t kMask = (int64_t(1) << Shift) - 1;
    constexpr int64_t kUnit = 1 << (8 - 2 * Shift);
    return CRowCoverage::Pack(sign * (256 >> Shift), -sign * (units & kMask) * kUnit);
}

// The sum of count EndCells of one sign whose units, all in pixel cell,
// sum to units: each unit's offset into its pixel is its units less
// cell * n.
template <int32_t Shift>
constexpr int64_t SteepCell(int64_t sign, int64_t count, int64_t units, int64_t cell) {
    constexpr int64_t kUnit = 1 << (8 - 2 * Shift);
    const int64_t intoCell = units - count * cell * (1 << Shift);
    return CRowCoverage::Pack(sign * (256 >> Shift) * count, -sign * intoCell * kUnit);
}

// A row's first sub-scanline weighs one less on every pixel a span touches:
// -1 from the start's pixel to the pixel of the last unit covered. The +1
// after that pixel goes into its own cell as cover 1 and area -1, which
// leaves that pixel as it is and adds 1 to every pixel right of it, as a
// cover of 1 in the next cell would; it is most often the cell the span's
// end adds to anyway, so the row has one cell fewer to write.
template <int32_t Shift>
[[gnu::always_inline]] inline void AddFirstSubScanlineLess(CRowCoverage& row, int64_t xa, int64_t xb) {
    if (xa < xb) {
        row.AddCell(xa >> Shift, CRowCoverage::Pack(-1, 0));
        row.AddCell((xb - 1) >> Shift, CRowCoverage::Pack(1, -1));
    }
}

// Every sub-scanline but the first at shifts 1 to 4 weighs c units of a
// pixel as exactly c * 2^(8 - 2 shift), so a span is the difference of its
// two ends and each end one cell: cover 256 / n from its pixel on, less the
// units of its pixel left of it. The edges are sorted and stepped on.
template <int32_t Shift, bool Positive>
[[gnu::always_inline]] inline bool AddLinearSubScanline(CRowCoverage& row, UPolyDrawer::Edge* edges, int32_t count,
                                                        double leftUnits, double rightUnits) {
    static_assert(Shift >= 1 && Shift <= 4);
    const int64_t left = int64_t(leftUnits);
    const auto units = [leftUnits, rightUnits, left](double x) {
        const double low = x > leftUnits ? x : leftUnits;
        return RoundUnits<Positive>(low < rightUnits ? low : rightUnits) - left;
    };
    if (count < 2) {
        if (count == 1)
            edges[0].x += edges[0].dx;
        return true;
    }
    const int64_t lowest = units(edges[0].x);
    double previous = -HUGE_VAL;  // the stepped x before
    bool inOrder = true;
    int32_t i = 0;
    int64_t xb = 0;
    for (; i + 1 < count; i += 2) {
        const int64_t xa = units(edges[i].x);
        xb = units(edges[i + 1].x);
        const double nextA = edges[i].x + edges[i].dx;
        const double nextB = edges[i + 1].x + edges[i + 1].dx;
        edges[i].x = nextA;
        edges[i + 1].x = nextB;
        if (previous > nextA || nextA > nextB) [[unlikely]]
            inOrder = false;
        previous = nextB;
        row.AddCell(xa >> Shift, EndCell<Shift>(xa, 1));
        row.AddCell(xb >> Shift, EndCell<Shift>(xb, -1));
    }
    if (i < count) {
        edges[i].x += edges[i].dx;
        if (previous > edges[i].x)
            inOrder = false;
    }
    // The edges were in order: the first end is the lowest, the last the highest.
    row.Extend(lowest >> Shift, xb >> Shift);
    return inOrder;
}

// Whether a stretch of steps sub-scanlines from here can be walked edge by
// edge: every edge stays strictly left of the next on steps 0 .. steps - 1
// (ordered), and whether all stay within the columns [low, high] (inside).
// A stepped x is the exact one within 2 * steps * 2^-53 * (|x| + (steps + 1)
// |dx|), and each edge moves one way; so two lines whose computed gaps at
// both ends exceed max(2^-46, steps 2^-50) times their magnitudes (at least
// four times these errors, well above those of the gaps) cannot meet in
// between, and an edge whose ends keep that margin from a bound cannot
// cross it.
struct CStretchCheck {
    bool ordered;
    bool inside;
};

CStretchCheck CheckStretch(const UPolyDrawer::Edge* edges, int32_t count, int64_t steps, double low, double high) {
    const double reach = double(steps) + 1.0;
    const double span = double(steps - 1);
    const double scale = std::max(0x1p-46, double(steps) * 0x1p-50);
    bool inside = true;
    double previousX = 0.0;
    double previousLast = 0.0;
    double previousMagnitude = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        const UPolyDrawer::Edge& edge = edges[i];
        const double last = edge.x + span * edge.dx;
        const double magnitude = std::fabs(edge.x) + reach * std::fabs(edge.dx);
        const double own = magnitude * scale + 0x1p-1000;
        inside = inside && std::min(edge.x, last) - own >= low && std::max(edge.x, last) + own <= high;
        if (i > 0) {
            const double margin = (previousMagnitude + magnitude) * scale + 0x1p-1000;
            if (!(edge.x - previousX > margin && last - previousLast > margin))
                return {false, false};
        }
        previousX = edge.x;
        previousLast = last;
        previousMagnitude = magnitude;
    }
    return {true, inside};
}

// One edge pair of a stretch: steps crossings each, a at +, b at -, the
// first on a row's first sub-scanline when FromFirst. With Steep (neither
// edge moves more than a pixel a step) an edge moves to the next cell or
// stays, so its crossings are summed per cell. With Inside both edges stay
// within the run's columns, so nothing clamps.
template <int32_t Shift, bool Positive, bool Steep, bool FromFirst, bool Inside>
[[gnu::always_inline]] inline void AddPairStretch(CRowCoverage& row, UPolyDrawer::Edge& edgeA, UPolyDrawer::Edge& edgeB,
                                                  int32_t steps, double leftUnits, double rightUnits) {
    const int64_t left = int64_t(leftUnits);
    const auto units = [leftUnits, rightUnits, left](double x) {
        if constexpr (Inside)
            return RoundUnits<Positive>(x) - left;
        const double low = x > leftUnits ? x : leftUnits;
        return RoundUnits<Positive>(low < rightUnits ? low : rightUnits) - left;
    };
    const auto add = [&row](int64_t xa, int64_t xb) {
        row.AddCell(xa >> Shift, EndCell<Shift>(xa, 1));
        row.AddCell(xb >> Shift, EndCell<Shift>(xb, -1));
    };
    double a = edgeA.x;
    double b = edgeB.x;
    const double da = edgeA.dx;
    const double db = edgeB.dx;
    const int64_t firstA = units(a);
    const int64_t firstB = units(b);
    int64_t xa = firstA;
    int64_t xb = firstB;
    a += da;
    b += db;
    if constexpr (FromFirst)
        AddFirstSubScanlineLess<Shift>(row, xa, xb);
    if constexpr (Steep) {
        // A steep edge stays in one cell for several steps: its crossings
        // there are counted and their units summed in registers, and the
        // cell gets their EndCells' sum (SteepCell) when the edge leaves
        // it, not one addition chained through memory on every step. Inside
        // the run the units are taken before subtracting left, a multiple
        // of n, so the cell and the units within it come out the same.
        const int64_t base = Inside ? left : 0;
        const int64_t basePixel = base >> Shift;
        // Inside, units rounds and then subtracts left in integers, so this
        // is the rounded x itself; outside, base is 0.
        const auto raw = [&units, base](double x) { return units(x) + base; };
        int64_t rawA = xa + base;
        int64_t rawB = xb + base;
        int64_t cellA = rawA >> Shift;
        int64_t cellB = rawB >> Shift;
        int64_t sumA = rawA;
        int64_t sumB = rawB;
        int32_t startA = 0;
        int32_t startB = 0;
        // An edge that left its cell on step k: the cell gets its sum.
        const auto leave = [&](int32_t k) {
            if (rawA >> Shift != cellA) {
                row.AddCell(cellA - basePixel, SteepCell<Shift>(1, k - startA, sumA, cellA));
                cellA = rawA >> Shift;
                sumA = 0;
                startA = k;
            }
            if (rawB >> Shift != cellB) {
                row.AddCell(cellB - basePixel, SteepCell<Shift>(-1, k - startB, sumB, cellB));
                cellB = rawB >> Shift;
                sumB = 0;
                startB = k;
            }
        };
        int32_t k = 1;
#if defined(__SSE2__)
        // Inside a run at or right of column 0 every rounded x is a whole
        // number from 0 to the run's right units; below 2^30 it fits a 32-bit
        // lane, where the conversion truncates as the 64-bit one does. Both
        // edges then step, round and test their cells in one register each
        // (a in the low lane), the same additions in the same order.
        if constexpr (Positive && Inside) {
            if (rightUnits < 0x1p30) {
                const __m128d step = _mm_set_pd(db, da);
                const __m128d half = _mm_set1_pd(UPolyDrawer::kJustBelowHalf);
                __m128d at = _mm_set_pd(b, a);
                __m128i cells = _mm_set_epi32(0, 0, int32_t(cellB), int32_t(cellA));
                __m128i sums = _mm_set_epi64x(sumB, sumA);
                __m128i raws = _mm_set_epi32(0, 0, int32_t(rawB), int32_t(rawA));
                for (; k < steps; ++k) {
                    raws = _mm_cvttpd_epi32(_mm_add_pd(at, half));
                    at = _mm_add_pd(at, step);
                    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srai_epi32(raws, Shift), cells)) != 0xFFFF)
                        [[unlikely]] {
                        rawA = _mm_cvtsi128_si32(raws);
                        rawB = _mm_cvtsi128_si32(_mm_srli_si128(raws, 4));
                        sumA = _mm_cvtsi128_si64(sums);
                        sumB = _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
                        leave(k);
                        cells = _mm_set_epi32(0, 0, int32_t(cellB), int32_t(cellA));
                        sums = _mm_set_epi64x(sumB, sumA);
                    }
                    // Whole numbers from 0: widened with zeros.
                    sums = _mm_add_epi64(sums, _mm_unpacklo_epi32(raws, _mm_setzero_si128()));
                }
                rawA = _mm_cvtsi128_si32(raws);
                rawB = _mm_cvtsi128_si32(_mm_srli_si128(raws, 4));
                a = _mm_cvtsd_f64(at);
                b = _mm_cvtsd_f64(_mm_unpackhi_pd(at, at));
                sumA = _mm_cvtsi128_si64(sums);
                sumB = _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
            }
        }
#endif
        for (; k < steps; ++k) {
            rawA = raw(a);
            rawB = raw(b);
            a += da;
            b += db;
            // Both edges usually stay in their cells: one test for the two.
            if ((((rawA >> Shift) ^ cellA) | ((rawB >> Shift) ^ cellB)) != 0) [[unlikely]]
                leave(k);
            sumA += rawA;
            sumB += rawB;
        }
        row.AddCell(cellA - basePixel, SteepCell<Shift>(1, steps - startA, sumA, cellA));
        row.AddCell(cellB - basePixel, SteepCell<Shift>(-1, steps - startB, sumB, cellB));
        xa = rawA - base;
        xb = rawB - base;
    } else {
        add(xa, xb);
        for (int32_t k = 1; k < steps; ++k) {
            xa = units(a);
            xb = units(b);
            a += da;
            b += db;
            add(xa, xb);
        }
    }
    edgeA.x = a;
    edgeB.x = b;
    // Each edge moves one way and a stays left of b: the pair's cells lie
    // between the lower end of a and the upper end of b.
    const int64_t lowA = std::min(firstA, xa) >> Shift;
    const int64_t highB = std::max(firstB, xb) >> Shift;
    row.Extend(lowA, highB);
}

// Sub-scanlines first .. first + steps - 1 with no vertex between them and
// the edges keeping their order: each pair of edges is walked down all of
// them at once, stepped exactly as one sub-scanline at a time would.
template <int32_t Shift, bool Positive, bool FromFirst>
void AddLinearStretch(CRowCoverage& row, UPolyDrawer::Edge* edges, int32_t count, int32_t steps, bool inside,
                      double leftUnits, double rightUnits) {
    constexpr double kPixel = double(1 << Shift);
    int32_t i = 0;
    for (; i + 1 < count; i += 2) {
        UPolyDrawer::Edge& a = edges[i];
        UPolyDrawer::Edge& b = edges[i + 1];
        const bool steep = std::fabs(a.dx) <= kPixel && std::fabs(b.dx) <= kPixel;
        if (steep && inside)
            AddPairStretch<Shift, Positive, true, FromFirst, true>(row, a, b, steps, leftUnits, rightUnits);
        else if (steep)
            AddPairStretch<Shift, Positive, true, FromFirst, false>(row, a, b, steps, leftUnits, rightUnits);
        else if (inside)
            AddPairStretch<Shift, Positive, false, FromFirst, true>(row, a, b, steps, leftUnits, rightUnits);
        else
            AddPairStretch<Shift, Positive, false, FromFirst, false>(row, a, b, steps, leftUnits, rightUnits);
    }
    if (i < count) {
        for (int32_t k = 0; k < steps; ++k)
            edges[i].x += edges[i].dx;
    }
}

// The sub-scanlines from sub-scanline k of row r to the first one after it
// at or below vertexY, at most limit: estimated, then settled by the same
// comparisons the scan makes.
template <int32_t n, class SubScanline>
int64_t StepsToVertex(double vertexY, int64_t r, int32_t k, int64_t limit, const SubScanline& subScanline) {
    const auto at = [r, &subScanline](int64_t index) { return subScanline(r + index / n, int32_t(index % n)); };
    const double estimate = std::clamp((vertexY - double(r)) * n - 0.5, double(k + 1), double(k + limit));
    int64_t index = int64_t(std::ceil(estimate));
    while (index > k + 1 && at(index - 1) >= vertexY)
        --index;
    while (index < k + limit && at(index) < vertexY)
        ++index;
    return index - k;
}

// The run's rows at one shift, as cells: in stretches up to the next vertex
// where the edges keep their order (across rows, a row's first sub-scanline
// within them), else one sub-scanline at a time (a row's first through the
// general span).
template <int32_t Shift, bool Positive>
void FillRows(CEdgeScan& scan, CRowCoverage& coverage, const IRect& run, int64_t top, int64_t bottom, uint8_t* first,
              uint32_t rowBytes) {
    constexpr int32_t n = 1 << Shift;
    const double leftUnits = double(int64_t(run.left) * n);
    const double rightUnits = double(int64_t(run.right) * n);
    const CSpanWeights firstWeights(Shift, 0);
    // 1/n is a power of two, so the product equals the quotient (k + 0.5) / n.
    const auto subScanline = [](int64_t r, int32_t k) { return double(r) + (k + 0.5) * (1.0 / n); };
    bool inOrder = false;
    int64_t stretchLeft = 0;  // sub-scanlines of a checked stretch not walked yet
    bool stretchInside = false;
    for (int64_t r = top; r < bottom; ++r) {
        for (int32_t k = 0; k < n;) {
            if (stretchLeft == 0) {
                scan.MoveTo(subScanline(r, k), inOrder);
                const int64_t limit = (bottom - r) * n - k;
                const int64_t steps = scan.HasVertexAhead()
                                          ? StepsToVertex<n>(scan.NextVertexY(), r, k, limit, subScanline)
                                          : limit;
                const CStretchCheck check =
                    steps >= 3 ? CheckStretch(scan.Edges(), scan.Count(), steps, leftUnits, rightUnits)
                               : CStretchCheck{false, false};
                if (check.ordered) {
                    stretchLeft = steps;
                    stretchInside = check.inside;
                }
            }
            if (stretchLeft > 0) {
                const int32_t steps = int32_t(std::min<int64_t>(stretchLeft, n - k));
                if (k == 0)
                    AddLinearStretch<Shift, Positive, true>(coverage, scan.Edges(), scan.Count(), steps,
                                                            stretchInside, leftUnits, rightUnits);
                else
                    AddLinearStretch<Shift, Positive, false>(coverage, scan.Edges(), scan.Count(), steps,
                                                             stretchInside, leftUnits, rightUnits);
                stretchLeft -= steps;
                inOrder = false;
                k += steps;
                continue;
            }
            if (k == 0) {
                for (int32_t i = 0; i + 1 < scan.Count(); i += 2)
                    AddSpan(coverage, scan.At(i).x, scan.At(i + 1).x, run.left, run.right, firstWeights);
                scan.Step();
                inOrder = false;
            } else {
                inOrder = AddLinearSubScanline<Shift, Positive>(coverage, scan.Edges(), scan.Count(), leftUnits,
                                                                rightUnits);
            }
            ++k;
        }
        coverage.Flush(first + (r - run.top) * int64_t(rowBytes));
    }
}

// The general form at any shift: every sub-scanline through the span with
// its weights.
void FillRowsBySpans(CEdgeScan& scan, CRowCoverage& coverage, const IRect& run, int32_t shift, int64_t top,
                     int64_t bottom, uint8_t* first, uint32_t rowBytes, double spanScale) {
    const int32_t n = 1 << shift;
    const CSpanWeights firstWeights(shift, 0);
    const CSpanWeights otherWeights(shift, 1);
    for (int64_t r = top; r < bottom; ++r) {
        for (int32_t k = 0; k < n; ++k) {
            scan.MoveTo(double(r) + (k + 0.5) * (1.0 / n));
            const CSpanWeights& weights = k == 0 ? firstWeights : otherWeights;
            for (int32_t i = 0; i + 1 < scan.Count(); i += 2)
                AddSpan(coverage, scan.At(i).x * spanScale, scan.At(i + 1).x * spanScale, run.left, run.right,
                        weights);
            scan.Step();
        }
        coverage.Flush(first + (r - run.top) * int64_t(rowBytes));
    }
}

// The rows of a run to scan, or false when there are none.
bool RunRows(const CEdgeScan& scan, const IRect& run, int64_t& top, int64_t& bottom) {
    top = ClampToInt64(std::floor(scan.MinY()), run.top, run.bottom);
    bottom = ClampToInt64(std::ceil(scan.MaxY()), run.top, run.bottom);
    return top < bottom;
}

template <bool Positive>
void FillRowsAtShift(CEdgeScan& scan, CRowCoverage& coverage, const IRect& run, int32_t shift, int64_t top,
                     int64_t bottom, uint8_t* first, uint32_t rowBytes) {
    switch (shift) {
    case 1: return FillRows<1, Positive>(scan, coverage, run, top, bottom, first, rowBytes);
    case 2: return FillRows<2, Positive>(scan, coverage, run, top, bottom, first, rowBytes);
    case 3: return FillRows<3, Positive>(scan, coverage, run, top, bottom, first, rowBytes);
    case 4: return FillRows<4, Positive>(scan, coverage, run, top, bottom, first, rowBytes);
    default: return FillRowsBySpans(scan, coverage, run, shift, top, bottom, first, rowBytes, 1.0);
    }
}

}  // namespace

namespace UPolyDrawer {

int32_t GetAntiAliasAmount() {
    if (g_antiAliasAmount < 0)
        g_antiAliasAmount = std::clamp(UPrefs::GetLiveLong(PrefKey(kPrefAntiAliasFillAmount), 0), 0, kMaxShift);
    return g_antiAliasAmount;
}

void ForgetAntiAliasAmount() { g_antiAliasAmount = -1; }

void SortVerticesByY(const IDbPointArrayAccessor& polygon, uint32_t* order) {
    const int32_t n = polygon.GetCount();
    for (int32_t i = 0; i < n; ++i)
        order[i] = uint32_t(i);
    // The same comparisons on a copy of the y values: one accessor call per
    // vertex instead of two per comparison, and the same order.
    CTempBuffer buffer(int64_t(n) * int64_t(sizeof(float)));
    float* ys = static_cast<float*>(buffer.Data());
    for (int32_t i = 0; i < n; ++i)
        ys[i] = polygon.GetPoint(i)->y;
    std::sort(order, order + n, [ys](uint32_t a, uint32_t b) { return ys[a] < ys[b]; });
}

// Top is the end with the smaller y (the next vertex on a tie), so the slope
// divides by the positive height of an edge whose far end lies ahead.
int32_t AddEdge(uint32_t id, double y, Edge* edges, int32_t count, const IDbPointArrayAccessor& polygon,
                double step) {
    const int32_t n = polygon.GetCount();
    const FPoint& a = *polygon.GetPoint(int32_t(id));
    const FPoint& b = *polygon.GetPoint(int32_t(id) + 1 == n ? 0 : int32_t(id) + 1);
    const FPoint& top = a.y < b.y ? a : b;
    const FPoint& bottom = a.y < b.y ? b : a;
    const double slope = (double(bottom.x) - top.x) / (double(bottom.y) - top.y);
    edges[count] = {top.x + (y - top.y) * slope, slope * step, id};
    return count + 1;
}

int32_t RemoveEdge(uint32_t id, Edge* edges, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (edges[i].id == id) {
            std::copy(edges + i + 1, edges + count, edges + i);
            return count - 1;
        }
    }
    return count;
}

bool DrawAAPointList::Process(const IRect& run, uint8_t* first, uint32_t rowBytes) {
    if (m_polygon.GetCount() == 0 || UGeom::IntRectIsEmpty(run) || first == nullptr)
        return true;
    const int32_t n = 1 << m_shift;
    CEdgeScan scan(m_polygon, m_order, m_edges, 1.0 / n, double(n));
    int64_t top = 0;
    int64_t bottom = 0;
    if (!RunRows(scan, run, top, bottom))
        return true;
    CRowCoverage coverage(run.right - run.left, ActiveCoverageKernels());
    if (run.left >= 0)
        FillRowsAtShift<true>(scan, coverage, run, m_shift, top, bottom, first, rowBytes);
    else
        FillRowsAtShift<false>(scan, coverage, run, m_shift, top, bottom, first, rowBytes);
    return true;
}

void DrawRunBySpans(const IDbPointArrayAccessor& polygon, Edge* edges, const uint32_t* order, int32_t shift,
                    const IRect& run, uint8_t* first, uint32_t rowBytes) {
    if (polygon.GetCount() == 0 || UGeom::IntRectIsEmpty(run) || first == nullptr)
        return;
    const int32_t n = 1 << shift;
    CEdgeScan scan(polygon, order, edges, 1.0 / n);
    int64_t top = 0;
    int64_t bottom = 0;
    if (!RunRows(scan, run, top, bottom))
        return;
    CRowCoverage coverage(run.right - run.left, ReferenceCoverageKernels());
    FillRowsBySpans(scan, coverage, run, shift, top, bottom, first, rowBytes, double(n));
}

void DrawIntoMask(const IDbPointArrayAccessor& polygon, CDbMask& mask, bool antialias) {
    DrawIntoMaskWithShift(polygon, mask, antialias ? GetAntiAliasAmount() : 0);
}

void DrawIntoMaskWithShift(const IDbPointArrayAccessor& polygon, CDbMask& mask, int32_t shift) {
    if (shift < 0 || shift > kMaxShift)
        throw EBadParam();
    if (polygon.GetCount() <= 0 || !IsPolygonFinite(polygon))
        return;
    CScanBuffers buffers(polygon);
    DrawAAPointList drawer(polygon, buffers.Edges(), buffers.Order(), shift);
    mask.ModifyValues(mask.GetBounds(), drawer);
}

bool CoversAnyPixel(const IRect& rect, const IDbPointArrayAccessor& polygon, const IRect* clip) {
    if (polygon.GetCount() <= 0 || UGeom::IntRectIsEmpty(rect))
        return false;
    IRect area = rect;
    if (clip != nullptr) {
        UGeom::IntersectIntRect(area, *clip);
        if (UGeom::IntRectIsEmpty(area))
            return false;
    }
    if (!IsPolygonFinite(polygon))
        return false;
    CScanBuffers buffers(polygon);
    CEdgeScan scan(polygon, buffers.Order(), buffers.Edges(), 1.0);
    const int64_t first = ClampToInt64(std::ceil(scan.MinY() - 0.5), area.top, int64_t(area.bottom) + 1);
    const int64_t last = ClampToInt64(std::floor(scan.MaxY() - 0.5), int64_t(area.top) - 1, area.bottom);
    for (int64_t r = first; r <= last; ++r) {
        scan.MoveTo(double(r) + 0.5);
        for (int32_t i = 0; i + 1 < scan.Count(); i += 2) {
            const double xa = scan.At(i).x;
            const double xb = scan.At(i + 1).x;
            // A span of no width (a bridge walked twice) covers nothing.
            if (!(xa < xb))
                continue;
            const double low = std::max(double(area.left), std::ceil(xa - 0.5));
            const double high = std::min(double(area.right), std::floor(xb - 0.5));
            if (low <= high)
                return true;
        }
        scan.Step();
    }
    return false;
}

}  // namespace UPolyDrawer
