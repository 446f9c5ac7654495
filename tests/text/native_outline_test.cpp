/*
 * Checks how a native glyph outline, a byte buffer of polygons and their curve records, is turned
 * into path calls, and how the 16.16 fixed point helpers round. CNativeWriter assembles a buffer,
 * Walk runs the code under test on it, and CRecordingAdder keeps the calls so that a test can
 * compare their kinds and points. The malformed cases use the same writer to spoil one property of
 * a buffer and expect EInternalError.
 */
#include "text/native_outline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/core/errors.h"
#include "framework/geometry/matrix.h"
#include "geometry/contour.h"
#include "platform/text_gdi.h"

namespace {

using UGlyphOutline::SPoint;

// Records what the walk builds, one line of text per call.
class CRecordingAdder final : public CRkObject, public IBezAdder {
public:
    // M and L use only the first point, C uses all three as control, control, end, and Z uses
    // none.
    struct Call {
        char kind;
        FPoint points[3];
    };
    std::vector<Call> calls;

    void MoveTo(const FPoint& p) override { calls.push_back({'M', {p}}); }
    void LineTo(const FPoint& p) override { calls.push_back({'L', {p}}); }
    void CurveTo(const FPoint& a, const FPoint& b, const FPoint& e) override { calls.push_back({'C', {a, b, e}}); }
    void ClosePath() override { calls.push_back({'Z', {}}); }
    // Counts recorded calls, not points: a curve adds one, and so does a close.
    int32_t GetPointCount() const override { return int32_t(calls.size()); }
};

// A native outline written by hand: points in font units as 16.16.
class CNativeWriter {
public:
    // Starts a polygon with a 16-byte header: byte count, type and start point. The count is
    // written as 0 and patched by Fix, which needs m_polygon to hold this header's offset, so
    // Polygon must come before its records.
    void Polygon(double x, double y, uint32_t type = platform::kPolygonType) {
        m_polygon = bytes.size();
        U32(0);
        U32(type);
        Point(x, y);
        Fix();
    }
    // A countOverride of 0 or more is written in place of the real number of points, while the
    // points themselves stay as given; this is how a record can claim more than it holds.
    void Record(uint16_t type, std::initializer_list<SPoint> points, int countOverride = -1) {
        U16(type);
        U16(uint16_t(countOverride >= 0 ? countOverride : int(points.size())));
        for (const SPoint& p : points)
            Point(p.x, p.y);
        // Each record extends the polygon, so its byte count is brought up to date: a header and
        // one record of three points make 16 + 4 + 24 = 44.
        Fix();
    }
    // Call it after the last Record, since Record sets the count again. The copy uses the host's
    // byte order, which matches the low byte first order of U32 on a little-endian host.
    void SetPolygonBytes(uint32_t cb) { std::memcpy(bytes.data() + m_polygon, &cb, 4); }
    std::vector<uint8_t> bytes;

private:
    void Fix() { SetPolygonBytes(uint32_t(bytes.size() - m_polygon)); }
    void U16(uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    // Writing the 16.16 value low byte first puts the fraction before the integer part: 1.5 is
    // 0x00018000, stored as 00 80 01 00. Negative values go through int32_t to keep their two's
    // complement bits.
    void Point(double x, double y) {
        U32(uint32_t(int32_t(x * 65536)));
        U32(uint32_t(int32_t(y * 65536)));
    }
    size_t m_polygon = 0;
};

// The size is that of the em: font units are scaled by size / 1000 and y is turned over about the
// size, so at size 12 the point (200, 500) becomes (2.4, 6).
std::vector<CRecordingAdder::Call> Walk(const std::vector<uint8_t>& bytes, double size,
                                        const CMatrix3x3* matrix = nullptr) {
    CRecordingAdder adder;
    UGlyphOutline::WalkNativeOutline(bytes.data(), bytes.size(), size, matrix, adder);
    return adder.calls;
}

void ExpectPoint(const FPoint& got, double x, double y) {
    EXPECT_NEAR(got.x, x, 1e-4);
    EXPECT_NEAR(got.y, y, 1e-4);
}

TEST(NativeOutlineWalk, QuadraticSplineOfThreeControlsGivesTwoCubics) {
    CNativeWriter w;
    w.Polygon(0, 0);
    w.Record(platform::kPrimQSpline, {{0, 300}, {300, 300}, {300, 600}});
    // Size 1000: x stays, y becomes 1000 − y.
    const auto calls = Walk(w.bytes, 1000.0);
    // A spline of n points gives n - 1 cubics, here two, between the move and the close.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, 'M');
    ExpectPoint(calls[0].points[0], 0, 1000);
    // First quadratic: p (0,0), c (0,300), e = midpoint of (0,300),(300,300) = (150,300).
    // Cubic controls p + 2/3 (c − p) = (0,200); e + 2/3 (c − e) = (50,300).
    ASSERT_EQ(calls[1].kind, 'C');
    ExpectPoint(calls[1].points[0], 0, 800);
    ExpectPoint(calls[1].points[1], 50, 700);
    ExpectPoint(calls[1].points[2], 150, 700);
    // Second: p (150,300), c (300,300), e (300,600): controls (250,300), (300,400).
    ASSERT_EQ(calls[2].kind, 'C');
    ExpectPoint(calls[2].points[0], 250, 700);
    ExpectPoint(calls[2].points[1], 300, 600);
    ExpectPoint(calls[2].points[2], 300, 400);
    EXPECT_EQ(calls[3].kind, 'Z');
}

TEST(NativeOutlineWalk, LinesCubicsAndOneContourPerPolygon) {
    CNativeWriter w;
    w.Polygon(100, 0);
    w.Record(platform::kPrimLine, {{200, 0}, {200, 500}});
    // Six points make two cubics, each starting where the one before ended: the first ends at
    // (100, 500), the second at (100, 200).
    w.Record(platform::kPrimCSpline, {{150, 600}, {120, 600}, {100, 500}, {100, 400}, {100, 300}, {100, 200}});
    w.Polygon(10, 20);
    w.Record(platform::kPrimLine, {{30, 40}});
    // Size 12: (x, y) → (x × 0.012, 12 − y × 0.012).
    const auto calls = Walk(w.bytes, 12.0);
    // The first polygon is closed before the second one moves.
    const char kinds[] = {'M', 'L', 'L', 'C', 'C', 'Z', 'M', 'L', 'Z'};
    ASSERT_EQ(calls.size(), std::size(kinds));
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].kind, kinds[i]) << i;
    ExpectPoint(calls[0].points[0], 1.2, 12.0);
    ExpectPoint(calls[2].points[0], 2.4, 6.0);
    ExpectPoint(calls[3].points[0], 1.8, 4.8);
    ExpectPoint(calls[4].points[2], 1.2, 9.6);
    ExpectPoint(calls[6].points[0], 0.12, 11.76);
    ExpectPoint(calls[7].points[0], 0.36, 11.52);
}

TEST(NativeOutlineWalk, MatrixMapsAfterTheGlyphMapping) {
    CNativeWriter w;
    w.Polygon(500, 250);
    w.Record(platform::kPrimLine, {{0, 0}});
    CMatrix3x3 matrix;
    matrix.SetTranslation(10.0, -4.0);
    const auto calls = Walk(w.bytes, 2.0, &matrix);
    // At size 2 the point (500, 250) maps to (1, 1.5), and the translation then gives (11, -2.5).
    // Applied before the scaling, the shift of 10 would be worth only 0.02.
    ExpectPoint(calls[0].points[0], 1.0 + 10.0, 1.5 - 4.0);
    ExpectPoint(calls[1].points[0], 10.0, 2.0 - 4.0);
}

TEST(NativeOutlineWalk, EmptyBufferBuildsNothing) {
    // No bytes is a valid outline: no call is made and nothing is thrown.
    EXPECT_TRUE(Walk({}, 10.0).empty());
}

TEST(NativeOutlineWalk, MalformedRecordsFailCleanly) {
    struct Case {
        const char* why;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // A valid polygon of 44 bytes with one record. Each call returns a new writer, so a case can
    // spoil its own copy without touching the others.
    auto good = [] {
        CNativeWriter w;
        w.Polygon(0, 0);
        w.Record(platform::kPrimQSpline, {{0, 1}, {1, 1}, {1, 0}});
        return w;
    };
    {
        CNativeWriter w = good();
        w.SetPolygonBytes(0);
        cases.push_back({"cb 0 would never advance", w.bytes});
    }
    {
        CNativeWriter w = good();
        // Claims 52 bytes where the buffer has 44.
        w.SetPolygonBytes(uint32_t(w.bytes.size() + 8));
        cases.push_back({"cb past the buffer", w.bytes});
    }
    {
        CNativeWriter w = good();
        // One byte less than the 16-byte header.
        w.SetPolygonBytes(15);
        cases.push_back({"cb below the header", w.bytes});
    }
    {
        CNativeWriter w;
        w.Polygon(0, 0);
        // The count says five points, 40 bytes, but only the 8 bytes of one point follow.
        w.Record(platform::kPrimLine, {{1, 1}}, 5);
        cases.push_back({"cpfx past the polygon", w.bytes});
    }
    {
        CNativeWriter w;
        w.Polygon(0, 0);
        // A quadratic needs a control and an end point, so two points are the least a spline can
        // have.
        w.Record(platform::kPrimQSpline, {{1, 1}});
        cases.push_back({"a spline of one point", w.bytes});
    }
    {
        CNativeWriter w;
        w.Polygon(0, 0);
        w.Record(platform::kPrimLine, {});
        cases.push_back({"a record without points", w.bytes});
    }
    {
        CNativeWriter w;
        w.Polygon(0, 0);
        // Cubic points come in threes; the fourth would start a curve without an end.
        w.Record(platform::kPrimCSpline, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
        cases.push_back({"a cubic of four points", w.bytes});
    }
    {
        CNativeWriter w;
        w.Polygon(0, 0);
        w.Record(7, {{1, 1}, {2, 2}});
        cases.push_back({"an unknown record type", w.bytes});
    }
    {
        CNativeWriter w;
        // The record is well formed, so only the polygon type can cause the failure.
        w.Polygon(0, 0, 25);
        w.Record(platform::kPrimLine, {{1, 1}});
        cases.push_back({"a polygon of another type", w.bytes});
    }
    {
        CNativeWriter w = good();
        // erase, not resize(size - 2): GCC cannot see the size is at least 2
        // and warns of a memset past any object.
        w.bytes.erase(w.bytes.end() - 2, w.bytes.end());
        // The count is set to the shortened 42 bytes so that the polygon still fits the buffer.
        // The fault is then in the record alone, whose three points need 24 bytes and have 22.
        w.SetPolygonBytes(uint32_t(w.bytes.size()));
        cases.push_back({"a record cut short", w.bytes});
    }
    {
        CNativeWriter w = good();
        // The first polygon keeps its count of 44 and is walked in full; the two extra bytes are
        // then too few for another header.
        w.bytes.push_back(0);
        w.bytes.push_back(0);
        cases.push_back({"a polygon header cut short", w.bytes});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CRecordingAdder adder;
        // Only the exception is checked; the adder may already hold calls made before the fault
        // was reached.
        EXPECT_THROW(UGlyphOutline::WalkNativeOutline(c.bytes.data(), c.bytes.size(), 10.0, nullptr, adder),
                     EInternalError);
    }
}

TEST(GlyphFixedPoint, ConversionsRoundHalfAwayFromZero) {
    EXPECT_EQ(UGlyphOutline::FixedPointToDouble({0x8000, 3}), 3.5);
    // The fraction is added to the integer part even when that is negative: -4 + 0.5 = -3.5.
    EXPECT_EQ(UGlyphOutline::FixedPointToDouble({0x8000, -4}), -3.5);
    EXPECT_EQ(UGlyphOutline::FixedPointToDouble({0, -1}), -1.0);
    EXPECT_EQ(UGlyphOutline::FixedPointToDouble({1, 0}), 1.0 / 65536);
    // Negative values therefore carry the integer below them: -1.5 is -2 + 0.5. Half a step below
    // zero rounds to -1 / 65536, whose bits are all ones, read as fraction 0xFFFF and integer -1.
    constexpr struct { double value; uint16_t fraction; int16_t integer; } kCases[] = {
        {1.5, 0x8000, 1},
        {-1.5, 0x8000, -2},
        // Half a step rounds away from zero either side.
        {0.5 / 65536, 1, 0},
        {-0.5 / 65536, 0xFFFF, -1},
        {0.49 / 65536, 0, 0},
        {1000.0, 0, 1000},
        // Beyond 16.16 holds at the ends.
        {1e9, 0xFFFF, 32767},
        {-1e9, 0, -32768}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        const platform::FixedPoint fixed = UGlyphOutline::ToFixed16(c.value);
        EXPECT_EQ(fixed.fraction, c.fraction);
        EXPECT_EQ(fixed.value, c.integer);
    }
}

TEST(GlyphFixedPoint, QuadToCubicAndMidpoint) {
    SPoint c1, c2;
    // Each control lies two thirds of the way from an end to the quadratic's control: from (0, 0)
    // to (3, 6) gives (2, 4), and from (9, 0) gives (5, 4).
    UGlyphOutline::QuadToCubic({0, 0}, {3, 6}, {9, 0}, c1, c2);
    EXPECT_DOUBLE_EQ(c1.x, 2.0);
    EXPECT_DOUBLE_EQ(c1.y, 4.0);
    EXPECT_DOUBLE_EQ(c2.x, 5.0);
    EXPECT_DOUBLE_EQ(c2.y, 4.0);
    const SPoint mid = UGlyphOutline::Midpoint({1, -2}, {4, 6});
    EXPECT_DOUBLE_EQ(mid.x, 2.5);
    EXPECT_DOUBLE_EQ(mid.y, 2.0);
}

}  // namespace
